/*
 * Writes one letter to a list of customers and suppliers and sends it to the printer, as HTML mail
 * or as PDF attachment. The current SBR record drives the form. When its Index changes,
 * DBEdit3Change sets the letterhead button and posts WM_lb1akt, whose handler refills ListBox1
 * from the stored party numbers and redraws the preview. The way back is speichern(), which turns
 * the selected rows into numbers again and posts the record; the print and mail buttons call it
 * before they read the letter. Printing, PDF and preview share printSB and the one RW, so
 * RW.Destination has to be set before printSB and put back to the preview afterwards.
 */
#include "app/masterdata/A34_.h"

#include <QButtonGroup>
#include <tuple>
#include <algorithm>
#include <optional>
#include <vector>

#include "app/data/B1_.h"
#include "app/data/C1_.h"
#include "app/data/D1_.h"
#include "app/data/Sizes_.h"
#include "app/mainwindow/F1_.h"
#include "app/mainwindow/ListBoxPort.h"
#include "app/mainwindow/PickerCaller.h"
#include "app/masterdata/Bedienung.h"
#include "app/masterdata/KundenRegeln.h"
#include "app/masterdata/Notizbrief.h"
#include "app/report/DocumentOutput.h"
#include "app/report/TextVariables.h"
#include "platform/print/SystemPrinter.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Format.h"

namespace {

constexpr int kKorrespondenzdrucker = 1;
constexpr int kMailServer = 101, kMailLogin = 102, kMailPasswort = 103;
constexpr const char* kBegleittext = "01";
// Where the mail merge's letter text begins and how its stamp sits.
constexpr double kTextOben = 10.3, kStempelAbstand = 1;
constexpr int kVorschauZoom = 130;

// Splits at line feeds and drops carriage returns, so "12\r\n40\r\n" and "12\n40" both give "12"
// and "40". Empty lines in the middle come out as empty strings, which lb1akt skips; a last line
// without a line feed still counts.
std::vector<std::string> zeilen(const std::string& text) {
  std::vector<std::string> out;
  std::string zeile;
  for (char c : text) {
    if (c == '\r') continue;
    if (c == '\n') {
      out.push_back(zeile);
      zeile.clear();
    } else {
      zeile += c;
    }
  }
  if (!zeile.empty()) out.push_back(zeile);
  return out;
}

}  // namespace

namespace masterdata {

// Reads the text before the first space, so "1024 Muster" gives 1024. An entry without a space is
// taken whole, because substr accepts npos as its length. Text that is no integer gives nullopt,
// which the callers skip or turn into party 0.
std::optional<int> partei_von(const std::string& eintrag) {
  const std::string nummer = eintrag.substr(0, eintrag.find(' '));
  int n = 0;
  if (!TryStrToInt(nummer, n)) return std::nullopt;
  return n;
}

}  // namespace masterdata

TA34::TA34() : RW(nullptr) {
  SetName("A34");
  SetCaption("Serienbrief");
  SetClientSize(960, 680);
  build();
  A34 = this;
  OnMessage(WM_lb1akt, [this](TMessage&) { ui::guarded([this] { lb1akt(); }); });
  // The count travels in LParam. The handler runs while BitBtn3Click is still inside the picker's
  // ShowModal, the one time picker_ is set.
  OnMessage(ZR_Serienliste, [this](TMessage& m) { ui::guarded([this, &m] { serienliste(m.LParam); }); });
  C1->getsetprinter(kKorrespondenzdrucker, "");
  ApplyProgramLook();
}

// The global is cleared only if it still points here, so a newer form that has taken it over stays
// registered. setWidget gave RW to the scroll area, which would delete it as its child; RW is a
// member, so it is taken back first.
TA34::~TA34() {
  if (A34 == this) A34 = nullptr;
  ScrollBox1.takeWidget();
}

TB1& TA34::b1() { return *B1; }

// Binds the controls to the SBR source and connects the buttons. The slots run inside ui::guarded,
// apart from the closing button, which just sets the modal result.
void TA34::build() {
  TDataSource& sbr = b1().SBRsource;
  DBGrid1.setParent(this);
  DBGrid1.SetDataSource(&sbr);
  DBGrid1.SetColumns({{"Datum", "Datum", 90, true, {}}, {"Betreff", "Betreff", 260, true, {}}});
  DBGrid1.SetOptions(dgRowSelect);
  const std::pair<QPushButton*, const char*> knoepfe[] = {
      {&BitBtn7, "Neu"},        {&BitBtn6, "Löschen"}, {&BitBtn3, "Empfänger"},  {&BitBtn2, "Vorschau"},
      {&BitBtn45, "Drucken"},   {&BitBtn5, "EMail"},   {&BitBtn4, "EMail (PDF)"}, {&BitBtn1, "Schließen"},
      {&Button1, "..."}};
  for (auto [knopf, text] : knoepfe) {
    knopf->setParent(this);
    knopf->setText(QString::fromUtf8(text));
  }
  for (auto [edit, feld] : {std::pair{&DBEdit1, "Datum"}, std::pair{&DBEdit2, "Betreff"}, std::pair{&DBEdit3, "Index"}}) {
    edit->setParent(this);
    edit->SetDataSource(&sbr);
    edit->SetDataField(feld);
  }
  // Hidden but still bound: the edit's textChanged is how the form learns that another letter has
  // become current.
  DBEdit3.hide();
  const std::tuple<QLabel*, const char*, QWidget*> beschriftungen[] = {
      {&Label1, "Datum", &DBEdit1}, {&Label2, "Betreff", &DBEdit2}, {&Label3, "Kopien", &Kopien},
      {&Label4, "Dateianlage für EMail", &Edit1}};
  for (auto [label, text, buddy] : beschriftungen) {
    label->setParent(this);
    label->setText(QString::fromUtf8(text));
    label->setBuddy(buddy);
    masterdata::fokus_bei_klick(*label);
  }
  connect(&DBEdit3, &QLineEdit::textChanged, this, [this] { ui::guarded([this] { DBEdit3Change(); }); });
  DBMemo1.setParent(this);
  DBMemo1.SetDataSource(&sbr);
  DBMemo1.SetDataField("Text");
  ListBox1.setParent(this);
  ListBox1.setSelectionMode(QAbstractItemView::MultiSelection);
  // A button group is exclusive by default, so checking one letterhead releases the other two.
  // drueckeBriefkopf and briefkopf rely on that.
  auto* gruppe = new QButtonGroup(this);
  int formular = 1;
  for (auto [knopf, text] : {std::pair{&SpeedButton1, "Briefbögen verwenden"},
                             std::pair{&SpeedButton2, "Briefkopf mit Graphik verwenden"},
                             std::pair{&SpeedButton3, "Standardbriefkopf"}}) {
    knopf->setParent(this);
    knopf->setText(QString::fromUtf8(text));
    knopf->setCheckable(true);
    gruppe->addButton(knopf);
    // formular is captured by value, so the three buttons keep 1, 2 and 3 although the counter
    // goes on. These are the numbers stored in the field Formular and returned by briefkopf().
    connect(knopf, &QToolButton::clicked, this, [this, formular] { ui::guarded([this, formular] { SpeedButton1Click(formular); }); });
    ++formular;
  }
  DBCheckBox1.setParent(this);
  DBCheckBox1.setText("Stempel und Unterschrift");
  // The box writes this number into Positionen when checked and 0 when not, so the stamp choice is
  // kept with the letter.
  DBCheckBox1.ValueChecked = std::to_string(masterdata::stamp_positions);
  DBCheckBox1.ValueUnchecked = "0";
  DBCheckBox1.SetDataSource(&sbr);
  DBCheckBox1.SetDataField("Positionen");
  connect(&DBCheckBox1, &QCheckBox::toggled, this, [this] { ui::guarded([this] { vorschau_neu(); }); });
  ComboBox1.setParent(this);
  ComboBox1.addItems({"1", QString::fromUtf8("1½"), "2"});
  // The position in this list is the index into masterdata::line_steps in printSB, so both must
  // keep the same order; index 1 is the 1½ spacing.
  ComboBox1.setCurrentIndex(1);
  CheckBox1.setParent(this);
  CheckBox1.setText("Steuernummern angeben");
  Kopien.setParent(this);
  Kopien.setRange(1, masterdata::highest_copies);
  Edit1.setParent(this);
  Edit1.setReadOnly(true);
  connect(&BitBtn7, &QPushButton::clicked, this, [this] { ui::guarded([this] { BitBtn7Click(); }); });
  connect(&BitBtn6, &QPushButton::clicked, this, [this] { ui::guarded([this] { BitBtn6Click(); }); });
  connect(&BitBtn3, &QPushButton::clicked, this, [this] { ui::guarded([this] { BitBtn3Click(); }); });
  connect(&BitBtn2, &QPushButton::clicked, this, [this] { ui::guarded([this] { BitBtn2Click(); }); });
  connect(&BitBtn45, &QPushButton::clicked, this, [this] { ui::guarded([this] { BitBtn45Click(); }); });
  connect(&BitBtn5, &QPushButton::clicked, this, [this] { ui::guarded([this] { BitBtn5Click(); }); });
  connect(&BitBtn4, &QPushButton::clicked, this, [this] { ui::guarded([this] { BitBtn4Click(); }); });
  connect(&Button1, &QPushButton::clicked, this, [this] { ui::guarded([this] { Button1Click(); }); });
  connect(&BitBtn1, &QPushButton::clicked, this, [this] { SetModalResult(mrCancel); });
  ScrollBox1.setParent(this);
  ScrollBox1.setWidget(&RW);
  ScrollBox1.hide();
  masterdata::rad_zwanzigstel(ScrollBox1);
  RW.ZoomPercent = kVorschauZoom;
}

// The upper controls have fixed places; the memo and the preview take the remaining height. At a
// height of 680 the memo starts at 196, is 440 high and ends at 636, above the buttons at 644.
void TA34::FormResize() {
  const int w = ClientWidth(), h = ClientHeight();
  DBGrid1.setGeometry(8, 8, 380, 150);
  BitBtn7.setGeometry(396, 8, 100, 26);
  BitBtn6.setGeometry(396, 40, 100, 26);
  BitBtn3.setGeometry(396, 72, 100, 26);
  Label1.setGeometry(8, 166, 50, 22);
  DBEdit1.setGeometry(60, 166, 100, 22);
  Label2.setGeometry(168, 166, 52, 22);
  DBEdit2.setGeometry(222, 166, 274, 22);
  DBMemo1.setGeometry(8, 196, 488, h - 240);
  ListBox1.setGeometry(504, 8, w - 512, 180);
  SpeedButton1.setGeometry(504, 196, 220, 24);
  SpeedButton2.setGeometry(504, 224, 220, 24);
  SpeedButton3.setGeometry(504, 252, 220, 24);
  DBCheckBox1.setGeometry(732, 196, 200, 22);
  ComboBox1.setGeometry(732, 224, 60, 22);
  CheckBox1.setGeometry(732, 252, 200, 22);
  Label3.setGeometry(800, 224, 50, 22);
  Kopien.setGeometry(852, 224, 60, 22);
  Label4.setGeometry(504, 284, 150, 22);
  Edit1.setGeometry(656, 284, w - 704, 22);
  Button1.setGeometry(w - 44, 284, 36, 22);
  ScrollBox1.setGeometry(504, 314, w - 512, h - 356);
  int x = 8;
  for (QPushButton* knopf : {&BitBtn2, &BitBtn45, &BitBtn5, &BitBtn4}) {
    knopf->setGeometry(x, h - 36, 110, 28);
    x += 116;
  }
  // "Schließen" keeps 16 pixels from the right edge.
  BitBtn1.setGeometry(w - 16 - 110, h - 36, 110, 28);
}

void TA34::FormShow() {
  Kopien.setValue(1);
  // Moving to the last letter may change the hidden Index and so post a reload of its own; the
  // direct call at the end covers the case that it does not.
  b1().SBR.Last();
  ScrollBox1.hide();
  BitBtn2.setText("Vorschau");
  // Mail needs server, password and login together; if one of them is empty for today, both mail
  // buttons stay off.
  const bool mail = !C1->geteinstellungstr(kMailServer, 0, Date()).empty() &&
                    !C1->geteinstellungstr(kMailPasswort, 0, Date()).empty() &&
                    !C1->geteinstellungstr(kMailLogin, 0, Date()).empty();
  BitBtn5.setEnabled(mail);
  BitBtn4.setEnabled(mail);
  // textChanged does not fire when the form is shown again on the same letter, so the handler is
  // called by hand to reload recipients and letterhead.
  DBEdit3Change();
}

void TA34::DBEdit3Change() {
  int index = 0;
  // No reload is posted while Index holds no number; BitBtn7Click therefore empties the recipient
  // list itself.
  if (!TryStrToInt(DBEdit3.text().toStdString(), index)) return;
  // Only the low byte of Formular names the letterhead: 258 % 256 is 2, the second button.
  drueckeBriefkopf(b1().SBR.FieldByName("Formular").AsInteger() % 256);
  // Posted, not called, so that the list is refilled from the message loop, after the record
  // change that triggered this has run to its end.
  PostMessage(this, WM_lb1akt);
}

// A number outside 1 to 3 leaves the pressed button as it is. setChecked does not emit clicked, so
// showing a letter does not put it into edit mode through SpeedButton1Click.
void TA34::drueckeBriefkopf(int formular) {
  QToolButton* knoepfe[] = {&SpeedButton1, &SpeedButton2, &SpeedButton3};
  if (formular >= 1 && formular <= 3) knoepfe[formular - 1]->setChecked(true);
}

// Letter paper, 1, is also the answer while no button is pressed.
int TA34::briefkopf() const {
  if (SpeedButton2.isChecked()) return 2;
  if (SpeedButton3.isChecked()) return 3;
  return 1;
}

// Rebuilds the list from the bare numbers in Empfaenger, one per line, and passes it through the
// port to C1. The preview comes last because it reads the first row.
void TA34::lb1akt() {
  ListBox1.clear();
  for (const std::string& zeile : zeilen(b1().SBR.FieldByName("Empfaenger").AsString()))
    if (!zeile.empty()) ListBox1.addItem(QString::fromStdString(zeile));
  mainwindow::list_box_port port(ListBox1);
  C1->addkundendata(port);
  vorschau_neu();
}

void TA34::serienliste(std::intptr_t anzahl) {
  // Without an open picker there is no list to copy from, so a late message is ignored. The count
  // only has to be positive; the rows copied are those in the picker's own list.
  if (anzahl <= 0 || picker_ == nullptr) return;
  for (int i = 0; i < picker_->ListBox1.Count(); ++i)
    ListBox1.addItem(QString::fromStdString(picker_->ListBox1[i]));
  mainwindow::list_box_port port(ListBox1);
  C1->addkundendata(port);
  speichern();
}

// Stores the selection, not the whole list: a row that is not selected is missing from the letter
// after the next save. Numbers are joined as "12\r\n40\r\n", the form zeilen() takes apart, and no
// selection stores an empty text.
void TA34::speichern() {
  TVDRTable& sbr = b1().SBR;
  // A letter being inserted or edited is already writable; only from browsing does it have to be
  // opened first. The Post below also ends that pending insert or edit.
  if (sbr.State() == dsBrowse) sbr.Edit();
  std::string empfaenger;
  for (int row = 0; row < ListBox1.count(); ++row) {
    if (!ListBox1.item(row)->isSelected()) continue;
    const std::optional<int> n = masterdata::partei_von(ListBox1.item(row)->text().toStdString());
    if (n) empfaenger += std::to_string(*n) + "\r\n";
  }
  sbr.FieldByName("Empfaenger").SetAsString(empfaenger);
  sbr.Post();
}

// Uses the letter's own date, not today's, and whatever path is in Edit1 at this moment.
// BitBtn4Click therefore has to set Edit1 before it renders or builds the mail text.
std::string TA34::fillin(int n, const std::string& text) {
  return masterdata::brief_fillin(n, text, b1().SBR.FieldByName("Datum").AsDateTime(), Edit1.text().toStdString());
}

// Fills a brief from the record and the form's controls and draws it on RW. Party 0 stands for a
// preview without a usable recipient.
void TA34::printSB(int n) {
  TVDRTable& sbr = b1().SBR;
  masterdata::notiz_brief brief;
  brief.kunde = n;
  brief.betreff = sbr.FieldByName("Betreff").AsString();
  brief.titel = std::to_string(n) + " - " + brief.betreff;
  brief.datum = sbr.FieldByName("Datum").AsDateTime();
  brief.text = fillin(n, sbr.FieldByName("Text").AsString());
  brief.formular = briefkopf();
  // currentIndex is -1 when nothing is chosen; the clamp turns that into the first spacing instead
  // of reading outside the table.
  brief.zeilenabstand = masterdata::line_steps[std::clamp(ComboBox1.currentIndex(), 0, 2)];
  brief.stempel = DBCheckBox1.isChecked();
  brief.bankverbindung = true;
  brief.steuernummern = CheckBox1.isChecked();
  brief.text_oben = kTextOben;
  brief.stempel_abstand = kStempelAbstand;
  brief.stempel_spielraum = 0;
  masterdata::drucke_notizbrief(RW, brief);
  // The scroll area works from the size of its widget, so RW takes the size of the drawn page.
  // There may be no page image, and for printer or file output the size is left alone.
  if (const QImage* seite = RW.PageBitMap(); seite != nullptr && RW.Destination == dPreview) RW.resize(seite->size());
}

// Draws the first row of the list, selected or not. An empty list and a row without a number both
// end at party 0. isVisibleTo asks whether the scroll box itself is switched on, whatever the
// state of the form around it.
void TA34::vorschau_neu() {
  if (!ScrollBox1.isVisibleTo(this)) return;
  const std::optional<int> erste =
      ListBox1.count() > 0 ? masterdata::partei_von(ListBox1.item(0)->text().toStdString()) : std::optional<int>(0);
  printSB(erste.value_or(0));
}

void TA34::BitBtn2Click() {
  if (ScrollBox1.isVisibleTo(this)) {
    ScrollBox1.hide();
    BitBtn2.setText("Vorschau");
    return;
  }
  // Has to be shown before the redraw, since vorschau_neu returns at once while the box is hidden.
  ScrollBox1.show();
  BitBtn2.setText("Schliessen");
  vorschau_neu();
}

void TA34::BitBtn3Click() {
  std::unique_ptr<TF1> picker = CreateForm<TF1>();
  if (Sizes != nullptr) Sizes->sset(*picker);
  // The form has two base classes, so the pointer is converted to TForm* before it becomes a
  // number; casting the tag back to TForm* is then valid.
  picker->SetTag(reinterpret_cast<std::intptr_t>(static_cast<TForm*>(this)));
  picker->SetEnthaltenIndex(0);
  picker->SetCaption("Kunden und Lieferanten");
  picker_ = picker.get();
  // Resets picker_ on every way out, an exception included. It is declared after the picker and so
  // destroyed before it, which leaves no moment with a dangling pointer.
  struct vergessen {
    TF1*& picker;
    ~vergessen() { picker = nullptr; }
  } danach{picker_};
  picker->ShowModal();
  if (Sizes != nullptr) Sizes->sstore(*picker);
}

// The number of copies comes from the form, is replaced by the dialog's if one is shown, and falls
// to 1 when nureinekopie() says so. Cancelling the dialog leaves before anything is saved or
// printed.
void TA34::BitBtn45Click() {
  int kopien = Kopien.value();
  PrintDialog1.Copies = kopien;
  if (C1->drnf()) {
    if (!report::run_printer_dialog(PrintDialog1)) return;
    kopien = PrintDialog1.Copies;
  }
  speichern();
  if (nureinekopie()) kopien = 1;
  print::SystemPrinter::instance().set_copies(kopien);
  RW.Destination = dPrinter;
  for (int row = 0; row < ListBox1.count(); ++row) {
    if (!ListBox1.item(row)->isSelected()) continue;
    const std::optional<int> n = masterdata::partei_von(ListBox1.item(row)->text().toStdString());
    // A number whose party is no longer in the database gets no letter.
    if (n && C1->isInDatabase(*n)) printSB(*n);
  }
  RW.Destination = dPreview;
}

std::string TA34::empfaengername(int n) {
  std::string name = C1->getAdressZeile(1, n) + " " + C1->getAdressZeile(2, n);
  name.erase(0, name.find_first_not_of(' ') == std::string::npos ? name.size() : name.find_first_not_of(' '));
  return masterdata::header_value(name);
}

void TA34::BitBtn5Click() {
  speichern();
  // Stays off until the next FormShow sets it again, so the mails go out once per showing of the
  // form.
  BitBtn5.setEnabled(false);
  const TVDRTable& sbr = b1().SBR;
  for (int row = 0; row < ListBox1.count(); ++row) {
    const int n = masterdata::partei_von(ListBox1.item(row)->text().toStdString()).value_or(0);
    const std::string adresse = C1->getEmail(n);
    if (adresse.empty()) continue;
    std::string text = sbr.FieldByName("Text").AsString();
    // Plain text is converted, HTML is taken as written; the sender's variables are then filled in
    // before those of the recipient.
    if (!report::is_html(text)) text = makehtml(text);
    report::document_mail mail;
    mail.address = masterdata::header_value(adresse);
    mail.name = empfaengername(n);
    mail.body = fillin(n, fillinabsender(text));
    mail.subject = masterdata::header_value(sbr.FieldByName("Betreff").AsString());
    mail.attachment = Edit1.text().toStdString();
    report::send_document(mail);
  }
}

// Makes a PDF for each selected recipient and mails it with the standard covering text. The letter
// itself is the attachment; the mail body comes from getbegleitmail.
void TA34::BitBtn4Click() {
  speichern();
  const TVDRTable& sbr = b1().SBR;
  const std::string betreff = sbr.FieldByName("Betreff").AsString();
  for (int row = 0; row < ListBox1.count(); ++row) {
    if (!ListBox1.item(row)->isSelected()) continue;
    try {
      const std::optional<int> n = masterdata::partei_von(ListBox1.item(row)->text().toStdString());
      if (!n) continue;
      const std::filesystem::path pdf = report::pdf_path(C1->getpdfpath(), masterdata::pdf_name(*n, betreff));
      // fillin reads the attachment's path from here, both for the letter drawn below and for the
      // mail text.
      Edit1.setText(QString::fromStdString(pdf.string()));
      RW.PDFautolaunch = false;
      RW.Destination = dFile;
      // The callback draws to the file name it is handed; afterwards RW gets the final path again.
      // The mail is built only if write_pdf reports success.
      const bool geschrieben = report::write_pdf(pdf, [&](const std::string& datei) {
        RW.SetFilename(datei);
        printSB(*n);
      });
      RW.SetFilename(pdf.string());
      if (geschrieben) {
        report::document_mail mail;
        mail.address = masterdata::header_value(C1->getEmail(*n));
        mail.name = empfaengername(*n);
        mail.body = fillin(*n, C1->getbegleitmail(kBegleittext, 0));
        mail.subject = masterdata::header_value(betreff);
        mail.attachment = pdf;
        // Without an address the PDF is still written, but nothing is sent.
        if (!mail.address.empty()) report::send_document(mail);
      }
    } catch (const std::exception&) {
      // A recipient whose PDF or mail fails is passed over; the others go on.
    }
    Edit1.clear();
  }
  RW.Destination = dPreview;
}

void TA34::BitBtn7Click() {
  ListBox1.clear();
  b1().SBR.Append();
}

// A letter not yet saved is dropped by cancelling the insert; a stored one is deleted, and an
// empty table is left alone.
void TA34::BitBtn6Click() {
  TVDRTable& sbr = b1().SBR;
  if (sbr.State() == dsInsert) {
    sbr.Cancel();
  } else if (!sbr.IsEmpty()) {
    sbr.Delete();
  }
}

void TA34::Button1Click() {
  TOpenDialog dialog;
  dialog.Title = "Dateianlage";
  dialog.Options = ofFileMustExist;
  if (dialog.Execute()) Edit1.setText(QString::fromStdString(dialog.FileName));
  Edit1.setToolTip(Edit1.text());
}

// An empty table stays in browse state, so the choice then affects the preview but is written
// nowhere. With a letter present the record is opened for editing and stays so until it is posted.
void TA34::SpeedButton1Click(int formular) {
  TVDRTable& sbr = b1().SBR;
  if (sbr.State() == dsBrowse && !sbr.IsEmpty()) sbr.Edit();
  if (sbr.State() != dsBrowse) sbr.FieldByName("Formular").SetAsInteger(formular);
  vorschau_neu();
}
