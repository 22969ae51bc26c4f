/*
 * Runs the form on which a supplier's invoice is confirmed, or a credit note written, for one
 * purchase operation. Showing the form or choosing a number loads a new or stored document row
 * into B1->EKRECH and then rebuilds the temporary line table from the operation's positions and
 * extra costs. The grid edits that table, the totals are fields of it, and the print reads it
 * through lines(). Changes of date, currency, factor or discount end in a refresh or rewrite of
 * the table. FormCreate has to bind the controls before FormShow loads anything.
 */
#include "app/purchasing/U1_.h"

#include <QEvent>
#include <algorithm>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QRegularExpressionValidator>
#include <QTimer>
#include <QVBoxLayout>

#include "app/data/B1_.h"
#include "app/data/C1_.h"
#include "app/data/D1_.h"
#include "app/data/Sizes_.h"
#include "app/mainwindow/TR_.h"
#include "app/rules/Tracking.h"
#include "app/sales/Belegformular.h"
#include "engine/access/VDRQuery.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Strings.h"
#include "app/data/CompanyData.h"
#include "platform/ui/Dialogs.h"

namespace {

constexpr int kSmtpServer = 101, kPasswort = 103, kAnmeldename = 102;
constexpr int kMaxKopien = 10, kMaxSkonto = 10;
// Upper limit for the rows of the grid; formset() shows fewer when the form is low.
constexpr int kZeilen = 18;
// Tax statuses of the operation whose extra costs bear no VAT.
constexpr int kOhneSteuer[] = {2, 3, 4};

bool editing(const TDataSet& table) { return table.State() == dsEdit || table.State() == dsInsert; }

// False for blank or half-typed text, so callers can run it on each keystroke and just wait.
bool read_date(const std::string& text, TDateTime& datum) { return !Trim(text).empty() && TryStrToDate(text, datum); }

}  // namespace

TU1::TU1()
    : Label8(this), Label1(this), Label2(this), Label3(this), Label9(this), Label10(this), Label11(this),
      Label12(this), Label13(this), Label7(this), Label14(this), Label15(this), ComboBox1(this), DBEdit2(this),
      DBEdit8(this), DBEdit13(this), DBEdit9(this), DBEdit10(this), DBEdit11(this), DBEdit12(this), UpDown2(this),
      SpeedButton4(this), SpeedButton5(this), SpeedButton1(this), SpeedButton2(this), SpeedButton3(this),
      CheckBox11(this), UpDown1(this), BitBtn20(this), BitBtn1(this), BitBtn2(this), DBText1(this), Edit3(this),
      Edit4(this), HeaderControl1(this), DBCtrlGrid1(this), RW(nullptr) {
  // The starting values are set before the signals are connected, so they call no handler.
  build();
  connect_controls();
}

// The body of a destructor runs before the members are destroyed, so the controls let go of the
// line source, and the data module of the two currency fields, while these still exist.
TU1::~TU1() {
  U1datenmodul.SetForm(nullptr, nullptr);
  DBCtrlGrid1.SetDataSource(nullptr);
  for (TDBEdit* e : {&DBEdit9, &DBEdit10, &DBEdit11, &DBEdit12, &DBEdit3, &DBEdit7, &DBEdit1})
    e->SetDataSource(nullptr);
  for (TDBText* t : {&DBText2, &DBText3, &DBText4}) t->SetDataSource(nullptr);
}

void TU1::build() {
  SetName("U1");
  SetCaption("Rechnungseingang / Gutschrifterteilung");
  SetClientSize(900, 620);
  const std::tuple<QLabel*, const char*, QWidget*> labels[] = {
      {&Label8, "Nr. (intern)", &ComboBox1},     {&Label1, "Datum", &DBEdit2},
      {&Label2, "Rechnung Nr.", &DBEdit8},       {&Label3, "Fällig am", &DBEdit13},
      {&Label9, "Netto", &DBEdit9},              {&Label10, "Vorsteuer", &DBEdit10},
      {&Label11, "Gesamt", &DBEdit11},           {&Label12, "Zahlungsbetrag", &DBEdit12},
      {&Label13, "% Skonto", &UpDown2},          {&Label7, "Kopien", &UpDown1},
      {&Label14, "Rechnungswährung", &Edit3},    {&Label15, "Umrechnungsfaktor", &Edit4}};
  for (const auto& [label, text, buddy] : labels) {
    label->setText(QString::fromUtf8(text));
    label->setBuddy(buddy);
    // Lets eventFilter() turn a click on the label into focus for its buddy.
    label->installEventFilter(this);
  }
  SpeedButton4.setText(QString::fromUtf8("Bestätigung"));
  SpeedButton5.setText("Gutschrift");
  sales::knoepfe_gruppieren({&SpeedButton4, &SpeedButton5});
  SpeedButton4.setChecked(true);
  sales::briefkopf_knoepfe_einrichten(SpeedButton1, SpeedButton2, SpeedButton3);
  CheckBox11.setText("Stempel");
  UpDown1.setRange(0, kMaxKopien);
  UpDown1.setValue(1);
  UpDown2.setRange(0, kMaxSkonto);
  BitBtn20.setText("Drucken");
  BitBtn20.setDefault(true);
  BitBtn1.setText("EMail (PDF)");
  BitBtn2.setText("Speichern");
  // These four show calculated sums and are not for typing.
  for (TDBEdit* e : {&DBEdit9, &DBEdit10, &DBEdit11, &DBEdit12}) e->SetReadOnly(true);
  // Only digits and the decimal comma; backspace edits as ever.
  Edit4.setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9,]*"), &Edit4));
  RW.setVisible(false);
  build_grid();

  auto* top = new QGridLayout();
  int column = 0;
  for (auto [label, field] : {std::pair<QLabel*, QWidget*>{&Label8, &ComboBox1}, {&Label1, &DBEdit2},
                              {&Label2, &DBEdit8}, {&Label3, &DBEdit13}, {&Label14, &Edit3}, {&Label15, &Edit4}}) {
    top->addWidget(label, 0, column);
    top->addWidget(field, 1, column++);
  }
  // A long supplier name is cut, not a reason to widen the form.
  DBText1.setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  top->addWidget(&DBText1, 2, 0, 1, column);
  auto* side = new QVBoxLayout();
  for (auto [label, field] : {std::pair<QLabel*, QWidget*>{&Label9, &DBEdit9}, {&Label10, &DBEdit10},
                              {&Label11, &DBEdit11}, {&Label13, &UpDown2}, {&Label12, &DBEdit12}}) {
    side->addWidget(label);
    side->addWidget(field);
  }
  side->addStretch();
  auto* kinds = new QHBoxLayout();
  kinds->addWidget(&SpeedButton4);
  kinds->addWidget(&SpeedButton5);
  side->addLayout(kinds);
  auto* heads = new QHBoxLayout();
  for (QToolButton* b : {&SpeedButton1, &SpeedButton2, &SpeedButton3}) heads->addWidget(b);
  side->addLayout(heads);
  side->addWidget(&CheckBox11);
  side->addWidget(&Label7);
  side->addWidget(&UpDown1);
  for (QPushButton* b : {&BitBtn20, &BitBtn1, &BitBtn2}) side->addWidget(b);
  auto* lines = new QVBoxLayout();
  lines->setSpacing(0);
  lines->addWidget(&HeaderControl1);
  // The lines take the width of their heading from the layout: a width
  // set from the heading's would widen the column it stands in and so the
  // heading and the form, at every relayout.
  lines->addWidget(&DBCtrlGrid1, 1);
  auto* body = new QHBoxLayout();
  body->addLayout(lines, 1);
  body->addLayout(side);
  auto* main = new QVBoxLayout(this);
  main->addLayout(top);
  main->addLayout(body, 1);
}

void TU1::build_grid() {
  // The sections stand in the same order as HSub below. Painting, clicking and resizing pair them
  // by index, so a new column has to go into both at the same place.
  HeaderControl1.SetSections({{"Anzahl", 48, true}, {"Position", 224, false}, {"Einzelpreis", 72, true},
                              {"Steuer", 25, true}});
  HeaderControl1.setFixedHeight(20);
  // The lines come from the operation's positions; the user may change them but not add or remove
  // any.
  DBCtrlGrid1.AllowInsert = false;
  DBCtrlGrid1.AllowDelete = false;
  DBCtrlGrid1.SetPanelHeight(pheight);
  DBCtrlGrid1.SetRowCount(kZeilen);
  TPanel& row = DBCtrlGrid1.Panel();
  const std::tuple<TDBEdit*, const char*, int> edits[] = {
      {&DBEdit3, "Anzahl", 48}, {&DBEdit7, "Preis", 72}, {&DBEdit1, "Steuer", 25}};
  for (const auto& [edit, field, width] : edits) {
    edit->setParent(&row);
    edit->SetDataField(field);
    edit->resize(width, pheight - 4);
    edit->installEventFilter(this);
  }
  DBEdit7.setToolTip("Doppelclick für Taschenrechner");
  Panel5.setParent(&row);
  Panel5.resize(224, pheight - 2);
  for (auto [text, field] : {std::pair{&DBText2, "UPos"}, {&DBText3, "Artikel"}, {&DBText4, "Bezeichnung"}}) {
    text->setParent(&Panel5);
    text->SetDataField(field);
  }
  HSub = {&DBEdit3, &Panel5, &DBEdit7, &DBEdit1};
}

void TU1::connect_controls() {
  auto guarded = [](auto fn) { return [fn] { ui::guarded(fn); }; };
  // activated reports a choice made by the user, not a change made in code. Filling the list
  // therefore loads nothing, and FormShow does the first load itself.
  connect(&ComboBox1, &QComboBox::activated, this, guarded([this] { ComboBox1Exit(); }));
  // What the user enters; a date shown on loading a document is its own.
  connect(&DBEdit2, &QLineEdit::textEdited, this, guarded([this] { DBEdit2Change(); }));
  // valueChanged and textChanged also fire when code sets a value. The loading methods block the
  // signals for that reason, while DBEdit2Change lets them through and so gets its refresh.
  connect(&UpDown2, &QSpinBox::valueChanged, this, guarded([this] { Edit2Change(); }));
  connect(&Edit3, &QLineEdit::textChanged, this, guarded([this] { Edit4Change(); }));
  connect(&Edit4, &QLineEdit::textChanged, this, guarded([this] { Edit4Change(); }));
  for (QPushButton* b : {&BitBtn20, &BitBtn1, &BitBtn2})
    connect(b, &QPushButton::clicked, this, [this, b] { ui::guarded([&] { BitBtn20Click(*b); }); });
  HeaderControl1.OnDrawSection = [this](QPainter& painter, int section, const QRect& rect) {
    draw_section(painter, section, rect);
  };
  HeaderControl1.OnSectionClick = [this](int section) { section_click(section); };
  // The controls first take over the widths the user has dragged; HCResize() then reads those
  // widths as proportions and fits the whole to the room there is.
  HeaderControl1.OnSectionResize = [this](int) {
    for (int i = 0; i < HeaderControl1.SectionCount(); ++i)
      HSub[static_cast<size_t>(i)]->setGeometry(HeaderControl1.SectionLeft(i), HSub[static_cast<size_t>(i)]->y(),
                                                HeaderControl1.SectionWidth(i), HSub[static_cast<size_t>(i)]->height());
    HCResize();
  };
  HeaderControl1.OnResize = [this] { HCResize(); };
}

// Watches the three edits of a grid line and the labels. Apart from a double click on the price,
// events go on to the base class, so normal handling still takes place.
bool TU1::eventFilter(QObject* watched, QEvent* event) {
  auto* edit = dynamic_cast<TDBEdit*>(watched);
  if (edit != nullptr && (edit == &DBEdit3 || edit == &DBEdit7 || edit == &DBEdit1)) {
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
      QPalette palette = edit->palette();
      palette.setColor(QPalette::Text, event->type() == QEvent::FocusIn ? QColor(Qt::darkBlue) : QColor(Qt::black));
      edit->setPalette(palette);
      // The heading has to be painted again because draw_section() marks the column whose edit has
      // the focus.
      HeaderControl1.viewport()->update();
      // Put off until the event loop is back: selecting at once would be undone by the mouse press
      // that brought the focus.
      if (event->type() == QEvent::FocusIn) QTimer::singleShot(0, edit, &QLineEdit::selectAll);
    }
    if (edit == &DBEdit7 && event->type() == QEvent::MouseButtonDblClick) {
      ui::guarded([this] { DBEdit7DblClick(); });
      // The double click ends here, otherwise the edit would also select the word under the mouse.
      return true;
    }
  }
  if (auto* label = dynamic_cast<QLabel*>(watched); label != nullptr && event->type() == QEvent::MouseButtonPress) {
    if (label->buddy() != nullptr) label->buddy()->setFocus();
  }
  return TForm::eventFilter(watched, event);
}

void TU1::draw_section(QPainter& painter, int section, const QRect& rect) {
  // Section 1 stands over a panel of plain texts and is never marked as active.
  const bool active = HSub[static_cast<size_t>(section)] == focusWidget() && section != 1;
  painter.fillRect(rect, active ? QColor(Qt::white) : palette().color(QPalette::Button));
  painter.setPen(active ? QColor(Qt::blue) : HeaderControl1.palette().color(QPalette::ButtonText));
  const QString text = QString::fromStdString(HeaderControl1.Section(section).Text);
  const int width = painter.fontMetrics().horizontalAdvance(text);
  // Centres the text but keeps 2 pixels on the left: in a section of 72, a text of 40 starts at 16
  // and one of 80 at 2.
  const int x = std::max(2, (rect.width() - width) / 2);
  painter.drawText(rect.adjusted(x, 2, 0, 0), Qt::AlignLeft | Qt::AlignTop, text);
}

void TU1::section_click(int section) {
  if (section == 1) return;
  QWidget* control = HSub[static_cast<size_t>(section)];
  control->setFocus();
  if (auto* edit = dynamic_cast<TDBEdit*>(control); edit != nullptr && !edit->ReadOnly()) edit->selectAll();
}

// Fits the number of rows to the height left after the heading and 200 pixels, between 1 and
// kZeilen. At a height of 620 with rows of 25 that gives 400 / 25 = 16; rows of 20 would give 20
// and are cut to 18.
void TU1::formset() {
  const int room = std::max(0, DBCtrlGrid1.parentWidget()->height() - HeaderControl1.height() - 200);
  const int rows = std::max(1, std::min(kZeilen, room / pheight));
  DBCtrlGrid1.SetPanelHeight(pheight);
  DBCtrlGrid1.SetRowCount(rows);
}

// Shares the width of the heading among the columns in the ratio of their controls' present
// widths, then lays the controls under their sections. It does nothing while the heading is hidden
// or has less than a pixel per column.
void TU1::HCResize() {
  const int count = HeaderControl1.SectionCount();
  if (!HeaderControl1.isVisible() || HeaderControl1.width() < count) return;
  // The width the scroll bar takes from the lines. Where grid and panel do not yet differ, the
  // bar's preferred width is used.
  int s = DBCtrlGrid1.width() - DBCtrlGrid1.PanelWidth();
  if (s <= 0) s = DBCtrlGrid1.ScrollBar().sizeHint().width();
  int sum = 0;
  for (QWidget* w : HSub) sum += w->width();
  const int room = HeaderControl1.width() - s;
  if (sum <= 0 || room < count) return;
  for (int i = 0; i < count; ++i)
    HeaderControl1.SetSectionWidth(i, HSub[static_cast<size_t>(i)]->width() * room / sum);
  int others = 0;
  for (int i = 0; i < count - 1; ++i) others += HeaderControl1.SectionWidth(i);
  // The divisions above round down, so the last column takes what is left. Controls of 48, 224, 72
  // and 25 in a room of 500 give 65, 303 and 97, and the last gets 35 instead of 33.
  HeaderControl1.SetSectionWidth(count - 1, std::max(0, room - others));
  for (int i = 0; i < count; ++i) {
    QWidget* control = HSub[static_cast<size_t>(i)];
    control->setGeometry(HeaderControl1.SectionLeft(i), control->y(), HeaderControl1.SectionWidth(i),
                         control->height());
  }
  const int w = Panel5.contentsRect().width();
  const int h = Panel5.contentsRect().height();
  // Group, article and description share the panel as 5 : 7 : 11. The description is counted from
  // the right edge, so it absorbs the rounding: at 224 the widths are 48, 68 and 108.
  DBText2.setGeometry(0, 0, w * 5 / 23, h);
  DBText3.setGeometry(w * 5 / 23, 0, w * 7 / 23, h);
  DBText4.setGeometry(w * 12 / 23, 0, w - w * 12 / 23, h);
}

void TU1::FormResize() {
  formset();
  HCResize();
}

void TU1::FormCreate() {
  pheight = DBCtrlGrid1.PanelHeight();
  // Holds Edit2Change() back until FormShow has loaded a document; before that there is no row for
  // the discount to go to.
  at_formshow = true;
  U1datenmodul.SetForm(&Edit4, &Edit3);
  TDataSource* const lines = &U1datenmodul.TMP_EK_Rsource;
  DBCtrlGrid1.SetDataSource(lines);
  for (TDBEdit* e : {&DBEdit3, &DBEdit7, &DBEdit1}) e->SetDataSource(lines);
  for (TDBText* t : {&DBText2, &DBText3, &DBText4}) t->SetDataSource(lines);
  // The sums are bound to the line table and not to the document row, which is why handlers
  // refresh that table to bring them up to date.
  for (auto [edit, field] : {std::pair{&DBEdit9, "netto"}, {&DBEdit10, "vorsteuer"}, {&DBEdit11, "brutto"},
                             {&DBEdit12, "zb"}}) {
    edit->SetDataSource(lines);
    edit->SetDataField(field);
  }
  for (auto [edit, field] : {std::pair{&DBEdit2, "Datum"}, {&DBEdit8, "Rechnung"}, {&DBEdit13, "Faellig"}}) {
    edit->SetDataSource(&B1->EKRECHsource);
    edit->SetDataField(field);
  }
  DBText1.SetDataSource(&B1->EKsource);
  DBText1.SetDataField("Langname");
  ApplyProgramLook();
}

void TU1::FormShow() {
  // An operation that is a return cannot be confirmed as an invoice, so that button is disabled.
  // load_stored() checks this state again.
  const bool retoure = B1->EK.FieldByName("Retoure").AsInteger() >= 1;
  SpeedButton4.setEnabled(!retoure);
  if (retoure) SpeedButton5.setChecked(true);
  Label10.setText(retoure ? "Umsatzsteuer" : "Vorsteuer");
  UpDown1.setValue(C1->getKopien(kArtRechnung));
  fill_choice();
  const QString first = ComboBox1.currentText();
  // The first entry decides: "new" if there is one, otherwise the lowest stored number. With an
  // empty list nothing is loaded and the line table stays empty.
  if (first == kNeu) {
    load_new(false);
    UpDown2.blockSignals(true);
    UpDown2.setValue(0);
    UpDown2.blockSignals(false);
    rdat = Now();
  } else if (!first.isEmpty()) {
    load_stored(first.toInt());
  }
  EKmakeBerechnetListe(B1->EK.FieldByName("Nr").AsInteger(), first.toStdString());
  // Remembers the claim the stored document already carries; a new one starts from zero.
  altford = B1->EKRECH.State() == dsInsert ? 0 : B1->EKRECH.FieldByName("Forderung").AsFloat();
  HeaderControl1.viewport()->update();
  at_formshow = false;
  // Called by hand because the signals were held back while loading. It writes the discount to the
  // document row and refreshes the sums.
  Edit2Change();
  // Only takes the button away when one of the three mail settings is empty; a button already
  // disabled is not enabled here.
  if (BitBtn1.isEnabled())
    BitBtn1.setEnabled(!C1->geteinstellungstr(kSmtpServer, 0, Date()).empty() &&
                       !C1->geteinstellungstr(kPasswort, 0, Date()).empty() &&
                       !C1->geteinstellungstr(kAnmeldename, 0, Date()).empty());
  formset();
  HCResize();
}

void TU1::FormHide() {
  // A document that was never stored leaves no row behind.
  if (B1 != nullptr && B1->EKRECH.State() == dsInsert) B1->EKRECH.Cancel();
}

// Offers the "new" entry first if something is left to invoice, then the stored documents in
// ascending order. Numbers are shown with the offset added and load_stored() takes it off again:
// with an offset of 1000, number 12 is listed as 1012.
void TU1::fill_choice() {
  const int vg = B1->EK.FieldByName("Nr").AsInteger();
  neuevorhanden = C1->EKneueVorhanden(vg, C1->EKRECH);
  ComboBox1.clear();
  if (neuevorhanden) ComboBox1.addItem(kNeu);
  TVDRTable& rech = B1->EKRECH;
  // A row still being inserted is left alone by the refresh.
  if (rech.State() != dsInsert) rech.Refresh();
  const int offset = C1->getOffset(kArtRechnung);
  std::vector<int> numbers;
  const auto query = data::company_query("SELECT nr FROM ekrech WHERE vorgang=" + IntToStr(vg) + " ORDER BY nr");
  query->Open();
  for (; !query->Eof(); query->Next()) ComboBox1.addItem(QString::number(query->Fields()[0].AsInteger() + offset));
  ComboBox1.setCurrentIndex(0);
}

void TU1::press_mode(int m) { sales::briefkopf_druecken(SpeedButton1, SpeedButton2, SpeedButton3, m); }

int TU1::mode() const { return sales::briefkopf_modus(SpeedButton1, SpeedButton2); }

// Puts the stored row into edit state and carries its values to the controls that are not bound to
// data. If the row is not found, the controls stay as they were.
void TU1::load_stored(int shown) {
  TVDRTable& rech = B1->EKRECH;
  const int vg = B1->EK.FieldByName("Nr").AsInteger();
  if (!rech.Locate("Vorgang;Nr", TVariant::ArrayOf({TVariant(vg), TVariant(shown - C1->getOffset(kArtRechnung))}),
                   {}))
    return;
  rech.Edit();
  // The letterhead mode is the low byte of the field: 258 gives mode 2.
  press_mode(rech.FieldByName("Formular").AsInteger() % 256);
  // Without the block, setting the value would run Edit2Change() and write to the row that is just
  // being read.
  UpDown2.blockSignals(true);
  UpDown2.setValue(rech.FieldByName("Skonto").AsInteger());
  UpDown2.blockSignals(false);
  const int positionen = rech.FieldByName("Positionen").AsInteger();
  // Positionen is a set of bits. Without the confirmation bit, or with that button disabled, the
  // document is shown as a credit note.
  if ((positionen & kBestaetigung) != 0 && SpeedButton4.isEnabled())
    SpeedButton4.setChecked(true);
  else
    SpeedButton5.setChecked(true);
  CheckBox11.setChecked((positionen & kStempel) != 0);
  std::string waehrung = rech.FieldByName("W").AsString();
  // A row without a currency of its own gets the one that applied on its date.
  if (waehrung.empty()) C1->wf(rech.FieldByName("Datum").AsDateTime(), waehrung);
  const double kurs = rech.FieldByName("Kurs").AsFloat();
  Edit3.blockSignals(true);
  Edit4.blockSignals(true);
  Edit3.setText(QString::fromStdString(waehrung));
  // A missing or zero factor is shown as 1, so the currencies count as equal.
  Edit4.setText(kurs <= 0 ? "1" : QString::fromStdString(FloatToStr(kurs)));
  Edit3.blockSignals(false);
  Edit4.blockSignals(false);
  // DBEdit2Change() compares the next date typed with this one to see whether the currency has
  // changed.
  rdat = rech.FieldByName("Datum").AsDateTime();
  altford = rech.FieldByName("Forderung").AsFloat();
}

// Sets the form to the defaults for a new document and appends its row. The row keeps the insert
// state until it is saved; choosing another document or hiding the form cancels it.
void TU1::load_new(bool append_always) {
  int eroeffnung = 0, schluss = 0, anlage = 0, positionen = 0, formular = 0, kopien = 1, offset = 0;
  C1->getStandard(kArtRechnung, eroeffnung, schluss, anlage, positionen, formular, kopien, offset);
  press_mode(formular % 256);
  CheckBox11.setChecked((positionen & kStempel) != 0);
  SpeedButton4.setChecked(true);
  TVDRTable& rech = B1->EKRECH;
  // FormShow passes false, so a row already being inserted is used again. ComboBox1Exit() has
  // cancelled such a row beforehand and passes true.
  if (append_always || rech.State() != dsInsert) {
    rech.Append();
    rech.FieldByName("Vorgang").SetAsInteger(B1->EK.FieldByName("Nr").AsInteger());
    rech.FieldByName("Eroeffnung").SetAsInteger(eroeffnung);
    rech.FieldByName("Schluss").SetAsInteger(schluss);
    rech.FieldByName("Anlage").SetAsInteger(anlage);
  }
  std::string waehrung;
  C1->wf(Date(), waehrung);
  Edit3.blockSignals(true);
  Edit4.blockSignals(true);
  Edit3.setText(QString::fromStdString(waehrung));
  Edit4.setText("1");
  Edit3.blockSignals(false);
  Edit4.blockSignals(false);
  altford = 0;
}

void TU1::ComboBox1Exit() {
  const QString text = ComboBox1.currentText();
  bool number = false;
  const int shown = text.toInt(&number);
  // Text that is neither a number nor the "new" entry changes nothing.
  if (!number && text != kNeu) return;
  // Has to come before loading, which moves the same table to another row.
  if (B1->EKRECH.State() == dsInsert) B1->EKRECH.Cancel();
  if (number)
    load_stored(shown);
  else
    load_new(true);
  EKmakeBerechnetListe(B1->EK.FieldByName("Nr").AsInteger(), text.toStdString());
  U1datenmodul.TMP_EK_R.Refresh();
  HeaderControl1.viewport()->update();
}

// Writes one line to the temporary table. A line the database refuses is reported and dropped, and
// the caller goes on with the next one.
void TU1::append_line(const line& l) {
  TVDRTable& t = U1datenmodul.TMP_EK_R;
  try {
    t.Append();
    t.FieldByName("I1").SetAsInteger(l.i1);
    t.FieldByName("UPosNr").SetAsInteger(l.uposnr);
    t.FieldByName("UPos").SetAsString(l.upos);
    t.FieldByName("Artikel").SetAsString(l.artikel);
    t.FieldByName("Anzahl").SetAsFloat(l.anzahl);
    t.FieldByName("Einheit").SetAsString(l.einheit);
    t.FieldByName("Bezeichnung").SetAsString(l.bezeichnung);
    t.FieldByName("Altanzahl").SetAsFloat(l.altanzahl);
    t.FieldByName("Preis").SetAsFloat(l.preis);
    t.FieldByName("AltPreis").SetAsFloat(l.altpreis);
    t.FieldByName("Steuer").SetAsFloat(l.steuer);
    t.FieldByName("AltSteuer").SetAsFloat(l.altsteuer);
    t.FieldByName("Datum").SetAsDateTime(l.datum);
    t.FieldByName("ArtSteuer").SetAsInteger(l.artsteuer);
    t.Post();
  } catch (const EDatabaseError& e) {
    // If Append() itself failed there is no open row, and nothing to cancel.
    if (editing(t)) t.Cancel();
    MessageDlg(e.what(), mtInformation, mbOK);
  }
}

// Rebuilds the line table for the chosen entry. A new document lists what is still to be invoiced
// at the present price and rate; a stored one lists its own quantities with the prices and rates
// kept for it. The two extra costs follow once at least one position is listed.
void TU1::EKmakeBerechnetListe(int vg, const std::string& choice) {
  U1datenmodul.leeren();
  TVDRTable& t = U1datenmodul.TMP_EK_R;
  t.DisableControls();
  // The destructor runs on each of the early returns and on an exception too, so the grid cannot
  // stay cut off from its table.
  struct enable {
    TVDRTable& t;
    ~enable() {
      t.First();
      t.EnableControls();
    }
  } again{t};
  C1->EKgetNumTitel(vg);
  if (!C1->EK.FindKey({TVariant(vg)})) return;
  const bool neu = choice == kNeu;
  int nr = 0;
  if (!neu && !TryStrToInt(choice, nr)) return;
  nr -= neu ? 0 : C1->getOffset(kArtRechnung);
  TVDRTable& rech = C1->EKRECH;
  const bool stored = !neu && rech.FindKey({TVariant(vg), TVariant(nr)});
  if (!neu && !stored) return;
  // Holds the prices and rates that belong to the single lines; they are looked up below by line
  // number.
  const std::string stabw = stored ? rech.FieldByName("StAbw").AsString() : std::string();
  const TDateTime datum = stored ? rech.FieldByName("Datum").AsDateTime() : Now();
  // Lines are numbered over all positions, listed or not, so that a rate
  // entry finds its line again when the document is loaded.
  int k = 0, listed = 0;
  for (const rules::position& p : rules::positions_by_group("ekpos", vg)) {
    ++k;
    if (!C1->EKPOS.FindKey({TVariant(vg), TVariant(p.index)})) continue;
    line l;
    l.i1 = k;
    l.uposnr = p.uposnr;
    l.upos = p.upos;
    l.artikel = p.artikel;
    l.einheit = p.einheit;
    l.bezeichnung = p.bezeichnung;
    l.datum = datum;
    l.artsteuer = C1->EKPOS.FieldByName("Steuer").AsInteger();
    const double epreis = C1->EKPOS.FieldByName("EPreis").AsFloat();
    // Takes no argument and so depends on the EKPOS record found just above; keep it after
    // FindKey.
    const double satz = C1->EKgetsteuersatz();
    if (neu) {
      double bestaetigt = 0, erhalten = 0, berechnet = 0;
      C1->EKcheckForSchriftlich(vg, p.uposnr, p.artikel, bestaetigt, erhalten, berechnet);
      const double offen = p.anzahl - berechnet;
      // Only what is still open is offered, with its sign: 10 ordered and 4 invoiced leaves 6, -3
      // ordered and 0 invoiced leaves -3, and 5 of 5 is skipped.
      if (!((p.anzahl > 0 && berechnet < p.anzahl && offen > 0) || (p.anzahl < 0 && berechnet > p.anzahl))) continue;
      l.anzahl = offen;
      l.preis = epreis;
      l.steuer = satz;
    } else {
      // Every stored line comes back, a credit line's negative one too, so
      // that saving the invoice unchanged books the same claim.
      const double q = C1->EKistInRechnung(nr, p.artikel, p.uposnr, vg);
      if (q == 0) continue;
      l.anzahl = l.altanzahl = q;
      double gebucht = 0;
      // The price entry lies at kPreisSchluessel + k and the rate entry at k, so the two never
      // share a key for one line. Without an entry, the position's own price or rate is used.
      l.preis = l.altpreis = C1->getsteuereintrag(stabw, kPreisSchluessel + k, gebucht) ? gebucht : epreis;
      double eintrag = 0;
      l.steuer = l.altsteuer = C1->getsteuereintrag(stabw, k, eintrag) ? eintrag : satz;
    }
    append_line(l);
    ++listed;
  }
  if (listed == 0) return;
  const bool retoure = C1->EK.FieldByName("Retoure").AsInteger() > 0;
  const int lsteuer = C1->EK.FieldByName("LSteuer").AsInteger();
  const bool untaxed = std::find(std::begin(kOhneSteuer), std::end(kOhneSteuer), lsteuer) != std::end(kOhneSteuer);
  const double base_rate = C1->getUstSatz(Date(), untaxed ? 0 : 1);
  const struct {
    const char* artikel;
    const char* bezeichnung;
    const char* brutto;
    int slot;
  } extras[] = {{kVersand, "Versandkosten", "VK", kSlotVersand},
                {kVerpackung, "Verpackung, Versicherung", "VPK", kSlotVerpackung}};
  for (const auto& e : extras) {
    line l;
    // Numbering goes on after the positions: with five of them the extra costs become 6 and 7.
    l.i1 = ++k;
    // Marks a line that belongs to no position.
    l.uposnr = -1;
    l.upos = "Nebenkosten";
    l.artikel = e.artikel;
    l.bezeichnung = e.bezeichnung;
    l.anzahl = l.altanzahl = 1;
    l.datum = datum;
    l.artsteuer = 1;
    if (neu) {
      double r = base_rate;
      if (retoure && e.slot == kSlotVersand) {
        const int v = C1->getVskUst(C1->EK.FieldByName("VA").AsInteger()) ? 1 : 0;
        // On a return, the shipping type decides whether shipping bears tax: the factor is 1 or 0,
        // and with 0 both the rate and the line's tax class become zero.
        r *= v;
        l.artsteuer = v;
      }
      // The operation holds the cost with tax and the line needs it without: 11.90 at a rate of
      // 0.19 gives 10.
      l.preis = C1->EK.FieldByName(e.brutto).AsFloat() / (1 + r);
      l.steuer = l.altsteuer = r;
    } else {
      double satz = 0;
      l.preis = l.altpreis = C1->EKUSTwerte(nr, e.slot, satz);
      l.steuer = l.altsteuer = satz;
    }
    append_line(l);
  }
}

// Follows a typed date. If the currency differs between the old and the new date, the currency
// name and factor are adapted; after that the lines get the new date.
void TU1::DBEdit2Change() {
  TDateTime neu = 0;
  if (!read_date(DBEdit2.text().toStdString(), neu)) return;
  // A date below 1 counts as not set, and today takes its place.
  const TDateTime old = rdat < 1 ? Now() : rdat;
  std::string name1, name2;
  const double f1 = C1->wf(old, name1);
  const double f2 = C1->wf(neu, name2);
  if (name1 != name2) {
    const std::string shown = Edit3.text().toStdString();
    // A document in the old date's own currency moves on to the new one, and the factor starts
    // again at 1.
    if (shown == name1) {
      Edit3.setText(QString::fromStdString(name2));
      Edit4.setText("1");
    } else if (shown == name2) {
      Edit4.setText("1");
    } else {
      double k = 0;
      if (!TryStrToFloat(wbereinigt(Edit4.text().toStdString()), k))
        Edit4.setText("1");
      else
        Edit4.setText(QString::fromStdString(FloatToStr(f1 == 1 ? k / f2 : k * f1)));
    }
  }
  TVDRTable& t = U1datenmodul.TMP_EK_R;
  // Saves the line being edited before the loop over the table leaves it.
  if (editing(t)) t.Post();
  tmp_ek_rnewdate(neu);
  // Last, because the comparison above needs the date from before.
  rdat = neu;
}

void TU1::tmp_ek_rnewdate(TDateTime datum) {
  TVDRTable& t = U1datenmodul.TMP_EK_R;
  if (t.IsEmpty()) return;
  // The loop moves the record the user stands on; its line number brings the grid back there
  // afterwards.
  const int current = t.FieldByName("I1").AsInteger();
  t.DisableControls();
  for (t.First(); !t.Eof(); t.Next()) {
    // Lines that already carry the date are not written again.
    if (t.FieldByName("Datum").AsDateTime() == datum) continue;
    t.Edit();
    t.FieldByName("Datum").SetAsDateTime(datum);
    t.Post();
  }
  t.Locate("I1", TVariant(current), {});
  t.EnableControls();
}

void TU1::Edit2Change() {
  if (at_formshow) return;
  TVDRTable& rech = B1->EKRECH;
  // The discount is a field of the document row, so that row has to be open for editing first.
  if (!editing(rech)) rech.Edit();
  rech.FieldByName("Skonto").SetAsInteger(UpDown2.value());
  U1datenmodul.TMP_EK_R.Refresh();
}

void TU1::Edit4Change() {
  // The text can change while the line table is still closed, and there is nothing to refresh
  // then.
  if (U1datenmodul.TMP_EK_R.Active()) U1datenmodul.TMP_EK_R.Refresh();
}

// Opens the calculator on the price and writes the result to the line if it is confirmed with OK.
void TU1::DBEdit7DblClick() {
  TVDRTable& t = U1datenmodul.TMP_EK_R;
  if (t.IsEmpty()) return;
  double start = 0;
  // Starts from the text as typed, which may not be stored yet; unreadable text falls back on the
  // line's price.
  if (!TryStrToFloat(wbereinigt(DBEdit7.text().toStdString()), start)) start = t.FieldByName("Preis").AsFloat();
  const auto rechner = CreateForm<TTR>();
  rechner->SetTag(reinterpret_cast<std::intptr_t>(this));
  if (Sizes != nullptr) Sizes->sset(*rechner);
  rechner->updatebereich(this, start);
  if (rechner->ShowModal() == mrOk) {
    if (!editing(t)) t.Edit();
    t.FieldByName("Preis").SetText(FloatToStr(rechner->aktuellergebnis));
    DBEdit7.ShowField();
  }
  // The window's size is kept whether or not the result was taken.
  if (Sizes != nullptr) Sizes->sstore(*rechner);
}

// Returns copies of the lines in table order, extra costs included, and puts the cursor back where
// it was. The grid is cut off meanwhile so that it does not follow the loop.
std::vector<TU1::line> TU1::lines() {
  TVDRTable& t = U1datenmodul.TMP_EK_R;
  std::vector<line> out;
  // 0 can stand for "no line" because I1 is counted from 1.
  const int current = t.IsEmpty() ? 0 : t.FieldByName("I1").AsInteger();
  t.DisableControls();
  for (t.First(); !t.Eof(); t.Next()) {
    line l;
    l.i1 = t.FieldByName("I1").AsInteger();
    l.uposnr = t.FieldByName("UPosNr").AsInteger();
    l.upos = t.FieldByName("UPos").AsString();
    l.artikel = t.FieldByName("Artikel").AsString();
    l.einheit = t.FieldByName("Einheit").AsString();
    l.bezeichnung = t.FieldByName("Bezeichnung").AsString();
    l.anzahl = t.FieldByName("Anzahl").AsFloat();
    l.altanzahl = t.FieldByName("Altanzahl").AsFloat();
    l.preis = t.FieldByName("Preis").AsFloat();
    l.altpreis = t.FieldByName("AltPreis").AsFloat();
    l.steuer = t.FieldByName("Steuer").AsFloat();
    l.altsteuer = t.FieldByName("AltSteuer").AsFloat();
    l.datum = t.FieldByName("Datum").AsDateTime();
    l.artsteuer = t.FieldByName("ArtSteuer").AsInteger();
    out.push_back(std::move(l));
  }
  if (current != 0) t.Locate("I1", TVariant(current), {});
  t.EnableControls();
  return out;
}

// The offset is added here as in fill_choice(), so callers get a number for display, not the key
// of the row.
int TU1::shown_number() const {
  return C1->VKGetNextNr("EKRechnung", B1->EKRECH.FieldByName("Nr").AsInteger()) + C1->getOffset(kArtRechnung);
}
