/*
 * Runs a letter form: options beside a preview that is drawn anew when a letterhead button or
 * "Fax" is clicked or another page is chosen, while a language choice goes through
 * option_changed(), which a form can override. Output goes through render(), which sets
 * RW.Destination, calls the form's dokument() and puts the destination back to dPreview.
 * output_frame() branches on that destination, so a PDF is written and mailed only while a
 * render(dFile) is running. The customer comes from the current row of B1->VK, the language from
 * spr. The constructor creates and labels the controls; build() lays them out and connects them.
 */
#include "app/sales/Briefformular.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <algorithm>

#include "app/data/B1_.h"
#include "app/data/C1_.h"
#include "app/data/D1_.h"
#include "app/report/DocumentOutput.h"
#include "app/sales/Belegformular.h"
#include "platform/os/ShellOpen.h"
#include "platform/print/SystemPrinter.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Strings.h"

namespace {

constexpr int kSpracheVorgabe = 58;
// Setting 96 must read exactly "TRUE" for the finished PDF to be opened; 97 is taken as resolution
// only when it is a whole number above 0.
constexpr int kPdfAutolaunch = 96, kPdfAufloesung = 97;
constexpr int kMaxKopien = 10;

// True for a stored row being changed and for a new one; choose_text() and set_date() call Edit()
// only when it is false.
bool editing(const TDataSet& table) { return table.State() == dsEdit || table.State() == dsInsert; }

}  // namespace

TBriefformular::TBriefformular(const beschriftung& b)
    : Panel4(this),
      SpeedButton1(&Panel4),
      SpeedButton2(&Panel4),
      SpeedButton3(&Panel4),
      SpeedButton4(&Panel4),
      CheckBox1(&Panel4),
      CheckBox2(&Panel4),
      CheckBox3(&Panel4),
      CheckBox4(&Panel4),
      CheckBox5(&Panel4),
      CheckBox6(&Panel4),
      CheckBox11(&Panel4),
      Label1(&Panel4),
      Label2(&Panel4),
      Label3(&Panel4),
      DBEdit1(&Panel4),
      DBEdit2(&Panel4),
      DBEdit3(&Panel4),
      Label4(&Panel4),
      Label5(&Panel4),
      Label6(&Panel4),
      DBComboBox1(&Panel4),
      DBComboBox2(&Panel4),
      DBComboBox3(&Panel4),
      Label7(&Panel4),
      Kopien(&Panel4),
      BitBtn20(&Panel4),
      BitBtn1(&Panel4),
      Seite(&Panel4),
      ComboBox1(this),
      ScrollBox1(this),
      RW(nullptr) {
  SetName(b.name);
  SetCaption(b.caption);
  SetClientSize(1000, 760);
  const std::pair<QToolButton*, const char*> modes[] = {{&SpeedButton1, "Briefbögen verwenden"},
                                                        {&SpeedButton2, "Briefkopf mit Graphik verwenden"},
                                                        {&SpeedButton3, "Standardbriefkopf"}};
  // The ids 1 to 3 follow the order of modes, and mode() and press_mode() rely on them.
  int id = 1;
  for (const auto& [button, hint] : modes) {
    button->setCheckable(true);
    button->setToolTip(QString::fromUtf8(hint));
    button->setText(QString::number(id));
    modes_.addButton(button, id++);
  }
  // The button group is exclusive, so one of these three lifts the others; "Fax" stays out of the
  // group and toggles by itself.
  SpeedButton3.setChecked(true);
  SpeedButton4.setText("Fax");
  SpeedButton4.setCheckable(true);
  const std::pair<QCheckBox*, const char*> boxes[] = {
      {&CheckBox1, "Position Nr."}, {&CheckBox2, "Artikelnummer"}, {&CheckBox3, "Anzahl"},
      {&CheckBox4, "Einheit"},      {&CheckBox5, "Bezeichnung"},   {&CheckBox6, "Beschreibung"},
      {&CheckBox11, "Stempel und Unterschrift"}};
  for (const auto& [box, caption] : boxes) box->setText(QString::fromUtf8(caption));
  QLabel* const field_labels[] = {&Label1, &Label2, &Label3};
  QLineEdit* const fields[] = {&DBEdit1, &DBEdit2, &DBEdit3};
  QLabel* const text_labels[] = {&Label4, &Label5, &Label6};
  QComboBox* const texts[] = {&DBComboBox1, &DBComboBox2, &DBComboBox3};
  for (int i = 0; i < 3; ++i) {
    field_labels[i]->setText(QString::fromUtf8(b.felder[i]));
    field_labels[i]->setBuddy(fields[i]);
    // A null entry in b.texte means the form has no such list: label and list are hidden together.
    text_labels[i]->setVisible(b.texte[i] != nullptr);
    texts[i]->setVisible(b.texte[i] != nullptr);
    if (b.texte[i] != nullptr) text_labels[i]->setText(QString::fromUtf8(b.texte[i]));
    text_labels[i]->setBuddy(texts[i]);
  }
  Label7.setText("Kopien");
  Label7.setBuddy(&Kopien);
  sales::ausgabe_einrichten(Kopien, kMaxKopien, BitBtn20, BitBtn1, Seite, RW, ScrollBox1);
}

// A QScrollArea deletes the widget it holds. Taking it out first keeps the scroll box from
// deleting a member of this form.
TBriefformular::~TBriefformular() { ScrollBox1.takeWidget(); }

// CheckBox11 gets a place here only when the form passes it in options. One call per form: a
// widget takes a single layout, and a second call would connect the signals twice.
void TBriefformular::build(std::initializer_list<QWidget*> options) {
  auto* column = new QVBoxLayout(&Panel4);
  auto* row = new QHBoxLayout();
  for (QToolButton* b : {&SpeedButton1, &SpeedButton2, &SpeedButton3, &SpeedButton4}) row->addWidget(b);
  column->addLayout(row);
  for (QCheckBox* box : {&CheckBox1, &CheckBox2, &CheckBox3, &CheckBox4, &CheckBox5, &CheckBox6}) column->addWidget(box);
  for (QWidget* w : options) column->addWidget(w);
  for (QWidget* w : std::initializer_list<QWidget*>{&Label1, &DBEdit1, &Label2, &DBEdit2, &Label3, &DBEdit3, &Label4,
                                                    &DBComboBox1, &Label5, &DBComboBox2, &Label6, &DBComboBox3,
                                                    &Label7, &Kopien, &BitBtn20, &BitBtn1, &Seite})
    column->addWidget(w);
  column->addStretch();
  sales::neben_vorschau(*this, Panel4, ComboBox1, ScrollBox1);
  installEventFilter(this);

  // fn is copied into the returned lambda because the connections outlive build().
  auto guarded = [](auto fn) { return [fn] { ui::guarded(fn); }; };
  for (QToolButton* b : {&SpeedButton1, &SpeedButton2, &SpeedButton3, &SpeedButton4})
    connect(b, &QToolButton::clicked, this, guarded([this] { render_preview(); }));
  // activated comes only from the user's choice, so select_language() can set the list without
  // rendering.
  connect(&ComboBox1, &QComboBox::activated, this, [this](int index) {
    ui::guarded([&] {
      spr = index;
      option_changed();
    });
  });
  connect(&Seite, &QSpinBox::valueChanged, this, [this](int page) {
    ui::guarded([&] {
      // pages_ is 0 until the first render, so until then no page number gets through.
      if (page > pages_) return;
      RW.SetCurrentPage(page);
      render_preview();
    });
  });
}

void TBriefformular::FormCreate() {
  // The list has to be filled before an entry can be selected. A setting that is no number gives
  // index 0.
  sales::korrespondenz_vorbereiten(ComboBox1);
  select_language(sales::einstellung_zahl(kSpracheVorgabe, Date()));
  ApplyProgramLook();
}

bool TBriefformular::eventFilter(QObject* watched, QEvent* event) {
  return sales::vorschau_rollen(ScrollBox1, event) || TForm::eventFilter(watched, event);
}

void TBriefformular::render(TDestination destination) {
  BitBtn20.setEnabled(false);
  BitBtn1.setEnabled(false);
  RW.Destination = destination;
  // A destructor does the restoring, so the destination and the buttons come back even when
  // dokument() throws.
  struct after {
    TBriefformular& f;
    ~after() {
      f.RW.Destination = dPreview;
      f.enable_buttons();
    }
  } restore{*this};
  const int page = RW.CurrentPage();
  dokument();
  pages_ = RW.PageTotal();
  // Lowering the maximum can change the spinner's value; unblocked, that would call render() again
  // from within itself.
  const QSignalBlocker quiet(Seite);
  Seite.setMaximum(std::max(1, pages_));
  // Drawing anew should not lose the reader's place: on page 3, a document that still has 4 pages
  // shows page 3 again, but one shrunk to 2 is left as drawn.
  if (destination == dPreview && page > 1 && page <= pages_) RW.SetCurrentPage(page);
}

void TBriefformular::enable_buttons() {
  BitBtn20.setEnabled(true);
  sales::email_freigeben(BitBtn1, true);
}

void TBriefformular::print_copies(int copies) {
  if (copies < 1) return;
  if (C1->drnf()) {
    PrintDialog1.Copies = copies;
    report::choose_printer(PrintDialog1);
    copies = PrintDialog1.Copies;
  }
  // Comes after the dialog so that it also overrides a number chosen there: 5 copies become 1.
  if (nureinekopie()) copies = 1;
  print::SystemPrinter::instance().set_copies(copies);
  render(dPrinter);
}

void TBriefformular::output_frame(const std::string& name, const std::string& begleittext,
                                  const std::function<void()>& draw,
                                  const std::function<std::string(int, const std::string&)>& fill) {
  myFilename = report::pdf_path(C1->getpdfpath(), name).string();
  int resolution = 0;
  if (TryStrToInt(C1->geteinstellungstr(kPdfAufloesung, 0, Date()), resolution) && resolution > 0)
    RW.PDFResolution = resolution;
  // The component would open its temporary file; the finished one is opened here.
  RW.PDFautolaunch = false;
  // Preview and printer need only the drawing; what follows is for the PDF.
  if (RW.Destination != dFile) {
    draw();
    return;
  }
  const bool written = report::write_pdf(myFilename, [&](const std::string& file) {
    RW.SetFilename(file);
    draw();
  });
  // Drawing pointed the component at the name write_pdf() passed in; it gets the final name back
  // whether or not writing succeeded. Without a finished file nothing is opened or mailed.
  RW.SetFilename(myFilename);
  if (!written) return;
  if (C1->geteinstellungstr(kPdfAutolaunch, 0, Date()) == "TRUE") os::shell_open(myFilename);
  const int kunde = B1->VK.FieldByName("Kunde").AsInteger();
  report::document_mail mail;
  mail.address = C1->getEmail(kunde);
  // With an empty first address line the joining blank would lead the name, hence TrimLeft.
  mail.name = TrimLeft(C1->getAdressZeile(1, kunde) + " " + C1->getAdressZeile(2, kunde));
  mail.body = fill(kunde, C1->getbegleitmail(begleittext, spr));
  mail.attachment = myFilename;
  mail.subject = name;
  report::send_document(mail);
}

// checkedId() is -1 when no button is down, which becomes 1.
int TBriefformular::mode() const { return std::max(1, modes_.checkedId()); }

void TBriefformular::press_mode(int m) {
  // Other values leave the pressed button as it is. setChecked() emits no clicked, so nothing is
  // rendered here.
  if (m >= 1 && m <= 3) modes_.button(m)->setChecked(true);
}

void TBriefformular::select_language(int index) { spr = sales::sprache_waehlen(ComboBox1, index); }

int TBriefformular::offset(int art) const { return C1->getOffset(art); }

void TBriefformular::show_fax() { SpeedButton4.setVisible(C1->isInDatabase(B1->VK.FieldByName("Kunde").AsInteger())); }

// fields holds at most three names, in the order opening, closing, attachment, since each picks
// its list by position.
void TBriefformular::show_text_lists(TDataSet& table, std::initializer_list<const char*> fields) {
  QComboBox* const boxes[] = {&DBComboBox1, &DBComboBox2, &DBComboBox3};
  TStringList* const lists[] = {&Eroeffnungstexte, &Schlusstexte, &Anlagetexte};
  int i = 0;
  for (const char* field : fields) {
    QComboBox& box = *boxes[i];
    const QSignalBlocker quiet(box);
    box.clear();
    for (int k = 0; k < lists[i]->Count(); ++k) box.addItem(QString::fromUtf8((*lists[i])[k].c_str()));
    // The row stores the text's number, the list its wording. A wording not in the list gives -1,
    // which leaves nothing selected.
    box.setCurrentIndex(box.findText(QString::fromUtf8(C1->getTextText(table.FieldByName(field).AsInteger()).c_str())));
    ++i;
  }
}

void TBriefformular::choose_text(TDataSet& table, QComboBox& box, const char* field) {
  // The row is left open for editing; posting it is up to the caller.
  if (!editing(table)) table.Edit();
  table.FieldByName(field).SetAsInteger(C1->getTextNr(box.currentText().toStdString()));
}

std::string TBriefformular::date_text(TDataSet& table, const char* field) {
  const TField& f = table.FieldByName(field);
  // A stored 0 counts as no date, just like null.
  return f.IsNull() || f.AsDateTime() == 0 ? std::string() : f.AsString();
}

void TBriefformular::set_date(TDataSet& table, const char* field, const QString& text) {
  if (!editing(table)) table.Edit();
  TDateTime value = 0;
  if (TryStrToDate(Trim(text.toStdString()), value))
    table.FieldByName(field).SetAsDateTime(value);
  else
    table.FieldByName(field).Clear();
}
