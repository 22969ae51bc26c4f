/*
 * Builds a price list from the chosen articles, texts and dates and shows it as a preview, prints
 * it or mails it as a PDF. A change in a control leads through render_preview to render, which
 * sets the destination, and on to printpreisliste, which collects the settings and draws. The PDF
 * is mailed from inside printpreisliste, so the mail button only has to render to a file.
 * printsperre suppresses previews while the form fills its own controls, and render puts RW back
 * to the preview after each run. myfilename and pages_ carry results of a run to fillin and to the
 * page controls.
 */
#include "app/masterdata/A39_.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <filesystem>
#include <set>

#include "app/data/C1_.h"
#include "app/data/D1_.h"
#include "app/masterdata/KundenRegeln.h"
#include "app/masterdata/Preisliste.h"
#include "app/report/DocumentOutput.h"
#include "app/report/HeldOutput.h"
#include "app/report/TextVariables.h"
#include "platform/os/ShellOpen.h"
#include "platform/print/SystemPrinter.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Strings.h"

namespace {

constexpr int kFirmenname = 1, kEigenerName = 32, kSpracheVorgabe = 58;
constexpr int kSmtpServer = 101, kPasswort = 103, kAnmeldename = 102, kPdfAutolaunch = 96;
constexpr int kKorrespondenzdrucker = 1;
constexpr const char* kNichtGedruckt = "Die Preisliste wurde nicht gedruckt: ";
// The offer's print defaults give the letterhead.
constexpr int kArtAngebot = 70;
constexpr const char* kBegleittext = "14";
constexpr int kGueltigTage = 90;
constexpr int kMaxKopien = 10;
constexpr int kZoom = 130;

std::string text_of(const QLineEdit& edit) { return edit.text().toStdString(); }

// Empty or unreadable input gives the fallback, so callers get a usable date in either case.
TDateTime date_or(const QLineEdit& edit, TDateTime fallback) {
  TDateTime value = 0;
  return TryStrToDate(Trim(text_of(edit)), value) ? value : fallback;
}

}  // namespace

TA39::TA39() : Panel1(this), ScrollBox1(this), RW(nullptr) {
  SetName("A39");
  SetCaption("Preisliste");
  SetClientSize(1000, 760);
  auto* column = new QVBoxLayout(&Panel1);
  // The label is created with the panel as its parent and is deleted by it; the control is a
  // member of the form and is only placed there. Call order is the order from top to bottom.
  auto labelled = [&](const char* caption, QWidget& control) {
    auto* label = new QLabel(QString::fromUtf8(caption), &Panel1);
    label->setBuddy(&control);
    column->addWidget(label);
    control.setParent(&Panel1);
    column->addWidget(&control);
  };
  labelled("Eröffnungstext", ComboBox1);
  labelled("Schlußtext", ComboBox2);
  labelled("Gültig bis", Edit3);
  labelled("Stand", Edit4);
  for (auto [box, caption] : {std::pair{&CheckBox1, "Bilder"}, std::pair{&CheckBox2, "Beschreibungen"}}) {
    box->setParent(&Panel1);
    box->setText(QString::fromUtf8(caption));
    // Set before the signals are connected further down, so it starts no preview.
    box->setChecked(true);
    column->addWidget(box);
  }
  auto* row = new QHBoxLayout();
  int id = 1;
  for (auto [button, hint] : {std::pair{&SpeedButton1, "Briefbögen verwenden"},
                              std::pair{&SpeedButton2, "Briefkopf mit Graphik verwenden"},
                              std::pair{&SpeedButton3, "Standardbriefkopf"}}) {
    button->setParent(&Panel1);
    button->setCheckable(true);
    button->setToolTip(QString::fromUtf8(hint));
    button->setText(QString::number(id));
    // The ids 1, 2 and 3 are the letterhead numbers that mode() reads back and FormShow looks up.
    modes_.addButton(button, id++);
    row->addWidget(button);
  }
  column->addLayout(row);
  labelled("Artikel", ListBox1);
  ListBox1.setSelectionMode(QAbstractItemView::MultiSelection);
  column->setStretchFactor(&ListBox1, 1);
  labelled("Kopien", UpDown1);
  UpDown1.setRange(0, kMaxKopien);
  UpDown1.setValue(1);
  BitBtn20.setParent(&Panel1);
  BitBtn20.setText("Drucken");
  column->addWidget(&BitBtn20);
  labelled("EMail an", Edit5);
  BitBtn1.setParent(&Panel1);
  BitBtn1.setText("EMail");
  column->addWidget(&BitBtn1);
  auto* pages = new QHBoxLayout();
  Edit2.setParent(&Panel1);
  UpDown2.setParent(&Panel1);
  // One page until the first run knows the real number; printpreisliste then raises the maximum.
  UpDown2.setRange(1, 1);
  pages->addWidget(&Edit2);
  pages->addWidget(&UpDown2);
  column->addLayout(pages);
  Panel1.setFixedWidth(260);

  RW.Destination = dPreview;
  RW.ZoomPercent = kZoom;
  ScrollBox1.setWidget(&RW);
  auto* main = new QHBoxLayout(this);
  main->addWidget(&Panel1);
  main->addWidget(&ScrollBox1, 1);
  installEventFilter(this);

  auto changed = [this] { ui::guarded([this] { render_preview(); }); };
  for (QToolButton* b : {&SpeedButton1, &SpeedButton2, &SpeedButton3}) connect(b, &QToolButton::clicked, this, changed);
  for (QComboBox* box : {&ComboBox1, &ComboBox2}) connect(box, &QComboBox::currentIndexChanged, this, changed);
  for (QCheckBox* box : {&CheckBox1, &CheckBox2}) connect(box, &QCheckBox::toggled, this, changed);
  connect(&ListBox1, &QListWidget::itemSelectionChanged, this, changed);
  // editingFinished and not textChanged: a half-typed date would fail to parse and be overwritten
  // by the fallback during the redraw.
  for (QLineEdit* edit : {&Edit3, &Edit4}) connect(edit, &QLineEdit::editingFinished, this, changed);
  connect(&BitBtn20, &QPushButton::clicked, this, [this] { ui::guarded([this] { BitBtn20Click(); }); });
  connect(&BitBtn1, &QPushButton::clicked, this, [this] { ui::guarded([this] { BitBtn1Click(); }); });
  connect(&Edit2, &QLineEdit::textChanged, this, [this] { ui::guarded([this] { Edit2Change(); }); });
  // Paging goes through the text: the new text fires Edit2Change, which moves RW to the page and
  // redraws.
  connect(&UpDown2, &QSpinBox::valueChanged, this, [this](int page) {
    Edit2.setText(QString::number(page) + "/" + QString::number(pages_));
  });
  OnMessage(WM_Neuzeichnen, [this](TMessage&) {
    // A redraw request for a hidden form is dropped; FormShow draws anew anyway.
    if (isVisible()) render_preview();
  });
  C1->getsetprinter(kKorrespondenzdrucker, "");
  ApplyProgramLook();
}

// RW is a member, but setWidget made it the scroll area's child; taking it back keeps the area
// from deleting it.
TA39::~TA39() { ScrollBox1.takeWidget(); }

// Turns the wheel into steps of a twentieth of the visible height, 35 pixels at 700, and uses up
// the event. Without a visible scroll bar the event goes on to the base class.
bool TA39::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Wheel) {
    QScrollBar* bar = ScrollBox1.verticalScrollBar();
    if (bar->isVisible()) {
      const int step = ScrollBox1.height() / 20;
      const int delta = static_cast<QWheelEvent*>(event)->angleDelta().y();
      bar->setValue(std::clamp(bar->value() + (delta > 0 ? -step : step), 0, bar->maximum()));
      return true;
    }
  }
  return TForm::eventFilter(watched, event);
}

void TA39::FormShow() {
  // Filling the boxes and selecting the articles fires signals that would each draw the whole
  // list. The lock holds them back until the one preview at the end.
  printsperre = true;
  UpDown1.setValue(1);
  // Starting values for what getStandard may replace; formular starts at 3, the standard
  // letterhead.
  int eroeffnung = 0, schluss = 0, anlage = 0, positionen = 0, formular = 3, kopien = 1, offset = 0;
  C1->getStandard(kArtAngebot, eroeffnung, schluss, anlage, positionen, formular, kopien, offset);
  // The low byte is the button's id. An id without a button gives null and leaves the choice as it
  // was.
  if (QAbstractButton* button = modes_.button(formular % 256)) button->setChecked(true);
  for (auto [box, list] : {std::pair{&ComboBox1, &Eroeffnungstexte}, std::pair{&ComboBox2, &Schlusstexte}}) {
    box->clear();
    for (int i = 0; i < list->Count(); ++i) box->addItem(QString::fromStdString((*list)[i]));
  }
  ListBox1.clear();
  TVDRTable& ast = C1->AST;
  for (ast.First(); !ast.Eof(); ast.Next()) {
    const std::string nummer = ast.FieldByName("Artikelnummer").AsString();
    // Only articles that are in the price list are offered. The entry text built here is also the
    // key by which printpreisliste recognises the selected articles, so both places must build it
    // the same way.
    if (C1->isanyinpreisliste(nummer))
      ListBox1.addItem(QString::fromStdString(
          masterdata::preislisten_eintrag(nummer, ast.FieldByName("Kurzbezeichnung").AsString())));
  }
  ListBox1.selectAll();
  BitBtn1.setEnabled(mail_settings());
  printsperre = false;
  render_preview();
}

bool TA39::mail_settings() const {
  return !C1->geteinstellungstr(kSmtpServer, 0, Date()).empty() &&
         !C1->geteinstellungstr(kPasswort, 0, Date()).empty() &&
         !C1->geteinstellungstr(kAnmeldename, 0, Date()).empty();
}

// checkedId() is -1 while no button is pressed, which becomes 1.
int TA39::mode() const { return std::max(1, modes_.checkedId()); }

TDateTime TA39::stand() const { return date_or(Edit4, Date()); }

// Customer 0 is used for the list's own texts, the real number for a mail. ANHANG gives the file
// name without its folder, taken from myfilename, so that has to be set before this is called.
std::string TA39::fillin(int kunde, const std::string& text) const {
  const TDateTime datum = stand();
  const std::string anhang = std::filesystem::path(myfilename).filename().string();
  return report::fill_in(text, {
                                   {"ABSENDER", false, [] { return std::string(); }},
                                   {"ANREDE", false, [kunde] { return C1->getBriefAnrede(kunde, 0); }},
                                   {"EIGENERNAME", true, [datum] { return C1->geteinstellungstr(kEigenerName, 0, datum); }},
                                   {"DATUM", true, [datum] { return DateToStr(datum); }},
                                   {"ANHANG", true, [anhang] { return anhang; }},
                               });
}

void TA39::render_preview() {
  if (!printsperre) render(dPreview);
}

// Remembers the page, as a run draws the whole list again. It is restored only if it still exists:
// from page 3 of 5, a selection that leaves 2 pages does not go back to 3.
void TA39::render(TDestination destination) {
  RW.Destination = destination;
  const int page = RW.CurrentPage();
  printpreisliste();
  if (destination == dPreview && page > 1 && page <= pages_) RW.SetCurrentPage(page);
  RW.Destination = dPreview;
}

void TA39::printpreisliste() {
  BitBtn20.setEnabled(false);
  BitBtn1.setEnabled(false);
  // Runs at every exit, an exception included. Printing is always switched on again, mailing only
  // if its three settings are present.
  struct after {
    TA39& f;
    ~after() {
      f.BitBtn20.setEnabled(true);
      f.BitBtn1.setEnabled(f.mail_settings());
    }
  } restore{*this};
  ui::HourglassCursor hourglass;
  masterdata::preisliste liste;
  liste.stand = stand();
  liste.gueltig_bis = date_or(Edit3, Date() + kGueltigTage);
  {
    // The former state is put back instead of a plain false, so a run started under the lock does
    // not lift it.
    const bool held = printsperre;
    printsperre = true;
    // Both fields show the dates really used: an empty validity field is filled with today plus 90
    // days, and an unreadable effective date becomes today.
    Edit4.setText(QString::fromStdString(datetostring(liste.stand)));
    Edit3.setText(QString::fromStdString(datetostring(liste.gueltig_bis)));
    printsperre = held;
  }
  liste.stand_text = text_of(Edit4);
  // Set before the opening and closing texts are built below, because fillin takes the
  // attachment's name from it.
  myfilename = report::pdf_path(C1->getpdfpath(), masterdata::header_value(entferneUngueltigeZeichen(
                                                      "Preisliste " + C1->geteinstellungstr(kFirmenname, 0, Date()))))
                   .string();
  liste.formular = mode();
  auto block = [this](const QComboBox& box) {
    // From the chosen name to the text's number, from there to its content, and then the variables
    // are filled in.
    return fillin(0, C1->getTextInhalt(C1->getTextNr(box.currentText().toStdString()), 0));
  };
  liste.eroeffnung = block(ComboBox1);
  liste.schluss = block(ComboBox2);
  liste.bilder = CheckBox1.isChecked();
  liste.beschreibungen = CheckBox2.isChecked();
  std::set<std::string> selected;
  for (const QListWidgetItem* item : ListBox1.selectedItems()) selected.insert(item->text().toStdString());
  // Refers to the local set, so the predicate may be used only while this method runs, as the
  // drawing calls below do.
  liste.gewaehlt = [&selected](const std::string& nummer, const std::string& name) {
    return selected.count(masterdata::preislisten_eintrag(nummer, name)) > 0;
  };

  RW.PDFautolaunch = false;
  if (RW.Destination != dFile) {
    masterdata::drucke_preisliste(RW, liste);
  } else {
    // The list is drawn to the name the callback receives, and RW gets the final name afterwards.
    // Opening and mailing depend on the file having been written.
    const bool written = report::write_pdf(myfilename, [&](const std::string& file) {
      RW.SetFilename(file);
      masterdata::drucke_preisliste(RW, liste);
    });
    RW.SetFilename(myfilename);
    if (written) {
      if (C1->geteinstellungstr(kPdfAutolaunch, 0, Date()) == "TRUE") os::shell_open(myfilename);
      mail(myfilename);
    }
  }
  pages_ = RW.PageTotal();
  // Without the blockers a lower maximum could move the page number, and the new text would call
  // Edit2Change, which starts another run from inside this one.
  const QSignalBlocker quiet_page(UpDown2);
  const QSignalBlocker quiet_text(Edit2);
  UpDown2.setMaximum(std::max(1, pages_));
  Edit2.setText(QString::number(UpDown2.value()) + "/" + QString::number(pages_));
}

// The field takes a customer number or an address: "1024" looks up the address of customer 1024
// and uses that customer's salutation, while other text is the address itself with customer 0. The
// subject is the file's name without folder and extension.
void TA39::mail(const std::string& attachment) {
  const std::string an = Trim(text_of(Edit5));
  int kunde = 0;
  if (!TryStrToInt(an, kunde) || kunde < 1) kunde = 0;
  report::document_mail m;
  m.address = masterdata::header_value(kunde > 0 ? C1->getEmail(kunde) : an);
  int sprache = 0;
  // A language setting that is no number counts as 0.
  if (!TryStrToInt(C1->geteinstellungstr(kSpracheVorgabe, 0, Date()), sprache)) sprache = 0;
  m.body = fillin(kunde, C1->getbegleitmail(kBegleittext, sprache));
  m.attachment = attachment;
  m.subject = masterdata::header_value(std::filesystem::path(attachment).stem().string());
  report::send_document(m);
}

// The copies from the form may be replaced by the print dialog and then be forced to 1 by
// nureinekopie(). Cancelling the dialog prints nothing and leaves the form open.
void TA39::BitBtn20Click() {
  int copies = UpDown1.value();
  if (C1->drnf()) {
    PrintDialog1.Copies = copies;
    if (!report::run_printer_dialog(PrintDialog1)) return;
    copies = PrintDialog1.Copies;
  }
  if (nureinekopie()) copies = 1;
  print::SystemPrinter::instance().set_copies(copies);
  // A list the printer refused did not come out: the form says so and stays.
  const std::string fehler = report::held_output_failure(RW, [this] { render(dPrinter); });
  if (!fehler.empty()) {
    MessageDlg(kNichtGedruckt + fehler, mtError, mbOK);
    return;
  }
  SetModalResult(mrOk);
}

// Rendering to a file writes the PDF and sends the mail in the same run; the form closes
// afterwards.
void TA39::BitBtn1Click() {
  render(dFile);
  SetModalResult(mrOk);
}

// Reads the part before the slash, so "3/7" and "3" both mean page 3. While typing, anything that
// is no page from 1 to pages_ is ignored and the preview stays.
void TA39::Edit2Change() {
  const std::string text = text_of(Edit2);
  int page = 0;
  if (!TryStrToInt(Trim(text.substr(0, text.find('/'))), page) || page < 1 || page > pages_) return;
  RW.SetCurrentPage(page);
  {
    // The page number is brought into line silently; its handler would otherwise rewrite the text
    // being typed and call this method again.
    const QSignalBlocker quiet(UpDown2);
    UpDown2.setValue(page);
  }
  render_preview();
}
