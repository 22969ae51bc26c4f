/*
 * Gathers the audit data in one folder, lets the user burn it from a modal window and then empties
 * the folder again. BitBtn4Click drives the whole run: it clears the folder, copies the document
 * type, runs the writers through schritt, which shows progress on the check boxes, and hands over
 * to brennen. The writers share sammlung, which the invoice step fills and the party and article
 * steps read, so the invoices have to come first. A throw from a writer ends the run before the
 * disc window opens.
 */
#include "app/settings/D_X6_.h"

#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <system_error>

#include "app/data/C1_.h"
#include "app/data/SessionPort.h"
#include "app/session/Burner_.h"
#include "app/settings/PruefFelder.h"
#include "app/settings/PruefIndex.h"
#include "platform/rtl/Exceptions.h"
#include "platform/ui/Dialogs.h"

namespace settings {

namespace fs = std::filesystem;

void loeschedateien(const fs::path& ordner) {
  std::error_code ec;
  // With the error code a folder that cannot be opened gives an empty loop instead of a throw.
  for (const fs::directory_entry& eintrag : fs::directory_iterator(ordner, ec))
    if (!eintrag.is_directory()) fs::remove(eintrag.path(), ec);
}

}  // namespace settings

namespace {

namespace fs = std::filesystem;

// The export folder of the accounting files (setting 43): the image goes
// there, where the cleanup of "pruefcd" cannot take it.
fs::path exportvz() { return C1->getqm17path(); }

constexpr const char* kOhneVorgang = "Diese Rechnungen wurden ausgelassen, weil ihr Vorgang fehlt:";

void fett(QCheckBox& box, bool an) {
  QFont schrift = box.font();
  schrift.setBold(an);
  box.setFont(schrift);
}

}  // namespace

TD_X6::TD_X6()
    : CheckBox1("Firma", this),
      CheckBox2("Kunden/ Lieferanten", this),
      CheckBox3("Rechnungseingänge", this),
      CheckBox4("Artikel", this),
      CheckBox5("Rechnungsausgänge", this),
      BitBtn4("CD schreiben", this) {
  SetName("D_X6");
  SetCaption("Prüf-CD GDPdU");
  Edit1.setText("01");
  Edit3.setText("12");
  // The months are only shown: the run takes its period from the two year boxes alone, so 01 and
  // 12 must stay fixed.
  for (QLineEdit* monat : {&Edit1, &Edit3}) {
    monat->setReadOnly(true);
    monat->setMaximumWidth(monat->fontMetrics().horizontalAdvance("0000"));
  }
  for (QSpinBox* jahr : {&UpDown1, &UpDown2}) {
    jahr->setRange(settings::kErstesJahr, settings::kLetztesJahr);
    jahr->setValue(settings::kVorgabeJahr);
    // The years move only by their arrows.
    if (auto* text = jahr->findChild<QLineEdit*>()) text->setReadOnly(true);
    // Connected after range and value are set, so the preset itself does not run Edit4Change.
    connect(jahr, &QSpinBox::valueChanged, this, [this] { Edit4Change(); });
  }
  auto* layout = new QVBoxLayout(this);
  auto* zeitraum = new QGridLayout;
  zeitraum->addWidget(new QLabel("Prüfzeitraum", this), 0, 0);
  zeitraum->addWidget(&Edit1, 0, 1);
  zeitraum->addWidget(&UpDown1, 0, 2);
  zeitraum->addWidget(new QLabel("bis", this), 0, 3);
  zeitraum->addWidget(&Edit3, 0, 4);
  zeitraum->addWidget(&UpDown2, 0, 5);
  layout->addLayout(zeitraum);
  for (QCheckBox* box : {&CheckBox1, &CheckBox2, &CheckBox3, &CheckBox4, &CheckBox5}) {
    layout->addWidget(box);
    connect(box, &QCheckBox::clicked, this, [this, box] { CheckBox5Click(*box); });
  }
  layout->addWidget(&BitBtn4);
  connect(&BitBtn4, &QPushButton::clicked, this, [this] { ui::guarded([this] { BitBtn4Click(); }); });
}

void TD_X6::FormShow() { ApplyProgramLook(); }

fs::path TD_X6::pruefvz() const { return fs::path(C1->getaliaspath()) / settings::kPruefOrdner; }

// Keeps the end year from falling before the start year. With 2006 to 2006, raising the start to
// 2007 moves the end to 2007 as well; lowering the end below the start puts it back to the start.
void TD_X6::Edit4Change() {
  if (UpDown2.value() < UpDown1.value()) UpDown2.setValue(UpDown1.value());
}

// Qt toggles the box before it emits clicked, so unticking here takes the user's tick back.
// setChecked emits no clicked, so the handler does not call itself.
void TD_X6::CheckBox5Click(QCheckBox& box) {
  if (erlaubt) box.setChecked(false);
}

void TD_X6::holedatei(const std::string& name, const fs::path& ordner) {
  const data::company_session* sitzung = data::running_session();
  const fs::path reserve = fs::path(sitzung != nullptr ? sitzung->tempvz() : "") / settings::kReserveOrdner;
  std::error_code ec;
  // Without a session the first test already decides, and no copy is tried from the path built on
  // an empty string.
  if (sitzung == nullptr || !fs::copy_file(reserve / name, ordner / name, fs::copy_options::overwrite_existing, ec))
    throw Exception("Die Datei \"" + name + "\" fehlt im Ordner \"" + reserve.lexically_normal().string() +
                    "\" oder konnte nicht kopiert werden.");
}

// If arbeit throws, the second loop is skipped and the boxes stay bold, which shows the step that
// stopped.
void TD_X6::schritt(std::initializer_list<QCheckBox*> boxes, const std::function<void()>& arbeit) {
  for (QCheckBox* box : boxes) fett(*box, true);
  arbeit();
  for (QCheckBox* box : boxes) {
    box->setChecked(true);
    fett(*box, false);
  }
}

void TD_X6::BitBtn4Click() {
  const ui::HourglassCursor sanduhr;
  const int von = UpDown1.value(), bis = UpDown2.value();
  beginn = EncodeDate(von, 1, 1);
  std::string waehrung;
  const double faktor = C1->wf(beginn, waehrung);
  const fs::path ordner = pruefvz();
  fs::create_directories(ordner);
  // brennen hands the whole folder to the disc window, so files left by a run that broke off must
  // go first.
  settings::loeschedateien(ordner);
  holedatei(settings::kGdpduDtd, ordner);
  // A second run on the same form starts with empty lists.
  sammlung = {};

  erlaubt = false;
  const settings::zeichenpruefung zeichen;
  schritt({&CheckBox1}, [&] { settings::erzeugefirmafile(ordner / settings::kFirmaDatei); });
  // One call writes both invoice files, so their two boxes share a step.
  schritt({&CheckBox3, &CheckBox5}, [&] {
    settings::erzeugerechnungsfiles(ordner / settings::kEingangMuster, ordner / settings::kAusgangMuster, von, bis,
                                    faktor, sammlung);
  });
  schritt({&CheckBox2}, [&] { settings::erzeugekundenlieferantenfile(ordner / settings::kKundenLieferantenDatei, sammlung); });
  schritt({&CheckBox4}, [&] { settings::erzeugeartikelfile(ordner / settings::kArtikelDatei, sammlung); });
  settings::erzeugeindexfile(ordner / settings::kIndexDatei, von, bis);
  if (zeichen.anzahl() > 0) MessageDlg(zeichen.meldung(), mtWarning, mbOK);

  Hide();
  brennen();
  // brennen returns only when the modal window has closed; deleting earlier would take the files
  // away from under it.
  settings::loeschedateien(ordner);
  meldung_ohne_vorgang();
  if (Modal())
    SetModalResult(mrOk);
  else
    Close();
}

void TD_X6::brennen() {
  auto brenner = CreateForm<TBurner>();
  brenner->farbe = ui::program_colour;
  brenner->eVolLabel.setText(settings::kPruefVolume);
  brenner->isofilename = (exportvz() / settings::kPruefAbbild).string();
  brenner->startdir = pruefvz().string();
  brenner->StaticText1.setText(QString::fromStdString(brenner->startdir));
  brenner->RadioButton1.setChecked(true);
  brenner->RadioButton1.setEnabled(false);
  brenner->RadioButton2.setEnabled(false);
  brenner->Button1.setEnabled(false);
  brenner->ShowModal();
}

void TD_X6::meldung_ohne_vorgang() {
  if (sammlung.ohne_vorgang.empty()) return;
  std::string text = kOhneVorgang;
  for (const std::string& rechnung : sammlung.ohne_vorgang) text += "\n" + rechnung;
  MessageDlg(text, mtInformation, mbOK);
}
