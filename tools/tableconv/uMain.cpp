/*
 * Runs the conversion wizard in both directions between Paradox tables and an engine database.
 * StepPage is the hub: it picks the next page from the current one, and entering a process page
 * runs the whole import or export inside that same call. Both directions share VDRDb, VDRTable and
 * Table, so each run closes them before pointing them at new names. During a run the progress
 * callbacks let window messages through, and a Stop click reaches the table loops through
 * IsStopped. An unattended start fills in the same fields a user would and then takes the same
 * StepPage path.
 */
#include "tools/tableconv/uMain.h"

#include <cstring>
#include <fstream>

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "engine/access/VDRDatabase.h"
#include "engine/access/VDRTable.h"
#include "platform/paradox/Aliases.h"
#include "platform/paradox/ParadoxError.h"
#include "platform/paradox/ParadoxFolder.h"
#include "platform/paradox/ParadoxTable.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/StringList.h"
#include "platform/ui/Dialogs.h"
#include "tools/tableconv/CommandLine.h"
#include "tools/tableconv/RadioGroup.h"
#include "tools/tableconv/ValidityChecks.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kCaption = "Datenbankkonvertierung";
// VDRDb and VDRTable are both given this name in the constructor; no pointer is passed between
// them there, so the two settings must stay equal.
constexpr const char* kDatabaseName = "Db";
constexpr const char* kSessionName = "Default";
constexpr uint32_t kMaxConnections = 500;
constexpr const char* kDefaultDestination = "dest.vdr";
// Pairs of shown text and file pattern, divided by bars: first the database files, then all files.
constexpr const char* kDatabaseFilter = "*.vdr|*.vdr|*.*|*.*";
constexpr const char* kDatabaseExtension = "vdr";

constexpr const char* kNext = "Weiter >";
constexpr const char* kFinished = "Fertig";
constexpr const char* kCancelQuestion = "Soll die Operation abgebrochen und das Programm beendet werden?";

// This line and the next take the source first and the database second, so ImportTables can choose
// between them and pass one argument list.
constexpr const char* kImportFolderLine = "Import der Tabellen im Verzeichnis \"%s\" in \"%s\"";
constexpr const char* kImportAliasLine = "Import der Tabellen im Datenbankalias \"%s\" in \"%s\"";
constexpr const char* kCannotOpenDatabase = "Die Datenbankdatei \"%s\" kann nicht geöffnet werden";
constexpr const char* kImportingTable = "Importiere Tabelle \"%s\"";
constexpr const char* kNoErrors = "Keine Fehler";
// Takes the table, the records that arrived, the source count less that number, and the log or
// kNoErrors. The order of the arguments must match the placeholders.
constexpr const char* kTableImported =
    "Die Tabelle \"%s\" wurde importiert. %d Datensätze übertragen,\r\n %d Datensätze wurden verworfen. FehlerLog: %s";
constexpr const char* kSourceKept =
    "Die Paradox-Tabelle \"%s\" bleibt erhalten, weil sie nicht vollständig und fehlerfrei übertragen wurde.";
constexpr const char* kTargetKept = "Die Tabelle \"%s\" der Datenbank bleibt unverändert.";
// The copy of a table is made under its name with this ending and renamed
// when whole.
constexpr const char* kStagingSuffix = "_tcneu";
constexpr const char* kTableFailed = "Der Import der TabelleTable \"%s\" ist fehlgeschlagen. Fehler: %s. FehlerLog: %s";
constexpr const char* kValidityUnreadable = "Die Gültigkeitsprüfungen können nicht gelesen werden: %s\r\n";
constexpr const char* kImportStopped = "Import durch den Anwender abgebrochen";
constexpr const char* kImportDone = "Import abgeschlossen";
constexpr const char* kLogSaved = "Der Importverlauf wurde in %s gespeichert!";

constexpr const char* kExportFrom = "Exportiere Tabellen aus \"%s\"";
constexpr const char* kExportCannotOpen = "\"%s\" kann nicht geöffnet werden";
constexpr const char* kInvalidDatabase = "Invalid database %s.";
constexpr const char* kOverwrite =
    "Die Tabelle \"%s\" gibt es in der Datenbank \"%s\" bereits. Soll sie überschrieben werden?";
constexpr const char* kExportRefused = "Tabelle \"%s\" existiert bereits, der Export wurde vom Anwender abgebrochen";
constexpr const char* kExporting = "Exporting table \"%s\"";
constexpr const char* kTableExported =
    "Tabelle \"%s\" exportiert. %d Datensätze übertragen, %d Datensätze verworfen. FehlerLog: %s";
constexpr const char* kExportFailed = "Table \"%s\" Export failed. Error: %s. ErrorLog: %s";
constexpr const char* kExportStopped = "Export wurde vom Anwender gestoppt";
constexpr const char* kExportDone = "Export fertiggestellt";

// Text inside the form is UTF-8, which is what fromStdString and toStdString assume. It is turned
// into code page 1252 only on its way to the log file or into the engine's field definitions.
QString q(const std::string& text) { return QString::fromStdString(text); }
std::string s(const QString& text) { return text.toStdString(); }

QLabel* label(const char* text, QWidget* parent) { return new QLabel(QString::fromUtf8(text), parent); }

// In MultiSelection mode a plain click toggles one row and selectAll works; the alias lists use
// single selection because one run has one source or one destination.
QListWidget* list(QWidget* parent, bool multi) {
  auto* box = new QListWidget(parent);
  box->setSelectionMode(multi ? QAbstractItemView::MultiSelection : QAbstractItemView::SingleSelection);
  return box;
}

QProgressBar* bar(QWidget* parent) {
  auto* b = new QProgressBar(parent);
  b->setRange(0, 100);
  b->setValue(0);
  return b;
}

QPlainTextEdit* details(QWidget* parent) {
  auto* box = new QPlainTextEdit(parent);
  box->setReadOnly(true);
  return box;
}

// The old items go, and any selection with them, so a caller has to select after filling, and has
// to bring the Next button up to date itself.
void fill(QListWidget& box, const std::vector<std::string>& names) {
  box.clear();
  for (const std::string& name : names) box.addItem(q(name));
}

std::vector<std::string> selected(const QListWidget& box) {
  std::vector<std::string> names;
  for (int i = 0; i < box.count(); ++i)
    if (box.item(i)->isSelected()) names.push_back(s(box.item(i)->text()));
  return names;
}

// Taking the common base class lets the Paradox table and the engine table be counted through the
// same call, so the two numbers can be compared.
int64_t count_of(TDataSet& set) { return set.RecordCount(); }

// The engine's note on an index it did not take, up to the index name.
constexpr const char* kSkippedIndexStart = "Cannot import index '";
constexpr const char* kSkippedIndexEnd = "'. Index type is not supported, index skipped";

// Whether the log holds nothing but notes on skipped indexes.
bool only_skipped_indexes(std::string log) {
  // Cuts out one complete note per round and then looks at what is left. For an index named ByName
  // the start text has 21 characters, so the end text is found at 27 and 27 + 45 = 72 characters
  // are erased, which empties a log holding just that note. An empty log passes at once. A note
  // without its end, or any other text left over, even a line break between notes, gives false.
  for (size_t at = log.find(kSkippedIndexStart); at != std::string::npos; at = log.find(kSkippedIndexStart)) {
    const size_t end = log.find(kSkippedIndexEnd, at);
    if (end == std::string::npos) return false;
    log.erase(at, end + std::strlen(kSkippedIndexEnd) - at);
  }
  return log.empty();
}

}  // namespace

// BuildPages has to run before BuildButtons, which adds its row to the layout made there. The
// table callbacks reach the progress bars through this, so they must not fire before the pages
// exist.
TfMain::TfMain(std::vector<std::string> args, fs::path data_folder, fs::path start_folder)
    : args_(std::move(args)), data_folder_(std::move(data_folder)), start_folder_(std::move(start_folder)) {
  SetName("fMain");
  SetCaption(kCaption);
  SetKeyPreview(true);
  VDRDb = std::make_unique<TVDRDatabase>(this);
  VDRDb->SetDatabaseName(kDatabaseName);
  VDRDb->SetSessionName(kSessionName);
  VDRDb->SetExclusive(false);
  VDRDb->SetMultiUser(false);
  VDRDb->SetMaxConnections(kMaxConnections);
  VDRTable = std::make_unique<TVDRTable>();
  VDRTable->SetDatabaseName(kDatabaseName);
  Table = std::make_unique<TParadoxTable>();
  BuildPages();
  BuildButtons();
  OnMessage(WM_RUNUNATTENDED, [this](TMessage&) { RunUnattended(); });

  // The records of one table arrive in one transaction: a commit per record
  // would make every row wait for the disc.
  VDRTable->BeforeImport = [this](const void*) {
    gTableImport->setValue(0);
    if (!VDRDb->InTransaction()) VDRDb->StartTransaction();
  };
  VDRTable->AfterImport = [this](const void*) {
    if (VDRDb->InTransaction()) VDRDb->Commit();
  };
  VDRTable->OnImportProgress = [this](const void*, int32_t percent, bool& Continue) {
    // OnProgress sets Continue, which is how a Stop click gets back to the engine in the middle of
    // a table.
    OnProgress(*gTableImport, percent, Continue);
  };
  VDRTable->BeforeExport = [this](const void*) { gTableExport->setValue(0); };
  VDRTable->OnExportProgress = [this](const void*, int32_t percent, bool& Continue) {
    OnProgress(*gTableExport, percent, Continue);
  };
  VDRTable->AfterExport = [this](const void*) { gTableExport->setValue(100); };
}

TfMain::~TfMain() {
  // The tables are released before the database they are tied to by name.
  Table.reset();
  VDRTable.reset();
  VDRDb.reset();
}

// ---------------------------------------------------------------- layout

void TfMain::BuildPages() {
  auto* layout = new QVBoxLayout(this);
  nbWizard = new QStackedWidget(this);
  layout->addWidget(nbWizard);
  // Builds one page: the callback creates the controls as children of the page, and the loop then
  // lays them out from top to bottom in the order they were created. The order of the statements
  // in each callback is therefore the order on screen.
  auto page = [this](const std::function<void(QWidget*)>& build) {
    auto* p = new QWidget(nbWizard);
    auto* v = new QVBoxLayout(p);
    build(p);
    for (QObject* child : p->children())
      if (auto* w = qobject_cast<QWidget*>(child)) v->addWidget(w);
    // The stack index is the order of these calls, and StepPage uses the Page values as indexes. A
    // page added or moved here needs the same change in the enum.
    nbWizard->addWidget(p);
  };
  page([this](QWidget* p) {
    label("Bitte wählen Sie die durchzuführende Operation", p);
    // The second entry, index 1, means export; StepPage tests for exactly that number, so the
    // order of the texts matters.
    rgImportExport = new TRadioGroup({"Importiere Tabellen aus der BDE", "Exportiere Tabellen in das BDE Format"}, 0, p);
  });
  page([this](QWidget* p) {
    label("Wählen Sie die Importquelle", p);
    // Index 1 is the folder source, which FolderSource tests for, and it is also the choice set at
    // the start.
    rgImportSource = new TRadioGroup(
        {"Import (BDE Alias wird angegeben)", "Import (Verzeichnis/Ordner wird angegeben)"}, 1, p);
  });
  page([this](QWidget* p) {
    label("Import Aliasse:", p);
    lbImportAliases = list(p, false);
    label("Markieren Sie die zu importierenden Tabellen", p);
    lbImportAliasTables = list(p, true);
  });
  page([this](QWidget* p) {
    label("Import Verzeichnis/ Ordner:", p);
    dlbImport = new QLineEdit(p);
    btImportFolder = new QPushButton("...", p);
    label("Markieren Sie die zu importierenden Dateien", p);
    lbImportFolderTables = list(p, true);
  });
  page([this](QWidget* p) {
    label("Wählen Sie eine neue oder auch eine bereits existierende Datenbank für den Import", p);
    edImportDestDB = new QLineEdit(kDefaultDestination, p);
    btImportDestDB = new QPushButton("...", p);
  });
  page([this](QWidget* p) {
    lImportTable = label("Importiere Tabelle ...", p);
    gTableImport = bar(p);
    gOverallImport = bar(p);
    btStopImport = new QPushButton("Stop", p);
    label("Details:", p);
    mImportDetails = details(p);
  });
  page([this](QWidget* p) {
    label("Wählen Sie eine Datenbank, deren Tabellen exportiert werden sollen", p);
    edExportedDB = new QLineEdit(p);
    btExportedDB = new QPushButton("...", p);
  });
  page([this](QWidget* p) {
    label("Markieren Sie die zu exportierenden Tabellen:", p);
    lbExportTables = list(p, true);
  });
  page([this](QWidget* p) {
    label("Markieren Sie den BDE Alias in den exportiert werden soll:", p);
    lbExportAlias = list(p, false);
  });
  page([this](QWidget* p) {
    lExportTable = label("Exportiere Tabelle ...", p);
    gTableExport = bar(p);
    gOverallExport = bar(p);
    btStopExport = new QPushButton("Stop", p);
    label("Details:", p);
    mExportDetails = details(p);
  });

  connect(lbImportAliases, &QListWidget::itemSelectionChanged, this, [this] { FillAliasTables(); });
  connect(lbImportAliasTables, &QListWidget::itemSelectionChanged, this, [this] { UpdateNext(*lbImportAliasTables); });
  // Fires on every change of the text, typed or set by code, so the folder is read again after
  // each keystroke.
  connect(dlbImport, &QLineEdit::textChanged, this, [this] { FillFolderTables(); });
  connect(btImportFolder, &QPushButton::clicked, this, [this] { ChooseFolder(); });
  connect(lbImportFolderTables, &QListWidget::itemSelectionChanged, this,
          [this] { UpdateNext(*lbImportFolderTables); });
  connect(btImportDestDB, &QPushButton::clicked, this, [this] { ChooseDatabase(*edImportDestDB); });
  connect(btExportedDB, &QPushButton::clicked, this, [this] { ChooseDatabase(*edExportedDB); });
  connect(lbExportTables, &QListWidget::itemSelectionChanged, this, [this] { UpdateNext(*lbExportTables); });
  connect(lbExportAlias, &QListWidget::itemSelectionChanged, this, [this] { UpdateNext(*lbExportAlias); });
  // Sets the flag and nothing more. The run notices it at the next progress report or before the
  // next table, whichever comes first.
  connect(btStopImport, &QPushButton::clicked, this, [this] { IsStopped = true; });
  connect(btStopExport, &QPushButton::clicked, this, [this] { IsStopped = true; });
}

void TfMain::BuildButtons() {
  auto* row = new QHBoxLayout();
  btBack = new QPushButton("< Zurück", this);
  btNext = new QPushButton(kNext, this);
  btCancel = new QPushButton("Abbruch", this);
  btBack->setEnabled(false);
  row->addStretch();
  row->addWidget(btBack);
  row->addWidget(btNext);
  row->addWidget(btCancel);
  // The cast relies on BuildPages having given the form a QVBoxLayout.
  static_cast<QVBoxLayout*>(layout())->addLayout(row);
  connect(btBack, &QPushButton::clicked, this, [this] { StepPage(-1); });
  connect(btNext, &QPushButton::clicked, this, [this] { StepPage(+1); });
  connect(btCancel, &QPushButton::clicked, this, [this] { btCancelClick(); });
}

// There is no set-up step that can fail, so the wizard always starts on
// its first page.
void TfMain::FormCreate() {
  nbWizard->setCurrentIndex(pgStart);
  CenterOnScreen();
}

void TfMain::FormShow() { ReadCommandLine(); }

void TfMain::FormKeyDown(int& key, Qt::KeyboardModifiers) {
  // During a run the Cancel button is disabled, so Escape does nothing then and cannot close the
  // form while tables are being copied.
  if (key != Qt::Key_Escape || !btCancel->isEnabled()) return;
  // A key set to zero counts as handled, so Escape is not passed on.
  key = 0;
  btCancelClick();
}

// ---------------------------------------------------------------- command line

void TfMain::ReadCommandLine() {
  // Prepares an unattended import by filling in the controls as a user would, then puts the wizard
  // on the destination page. A folder without tables or an unknown alias ends the program here,
  // before the start message is posted.
  const tableconv::CommandLine line = tableconv::parse_command_line(args_);
  if (!line.unattended) return;
  param1 = line.param1;
  param2 = line.param2;
  param3 = line.param3;
  edImportDestDB->setText(q(param2));
  if (tableconv::is_folder_source(param1)) {
    rgImportSource->SetItemIndex(1);
    dlbImport->setText(q(param1));
    // Setting the text already fills the list through textChanged, but that signal is sent only
    // when the text differs; this call makes sure the list matches before it is counted.
    FillFolderTables();
    if (lbImportFolderTables->count() == 0) {
      EndProgram();
      return;
    }
    lbImportFolderTables->selectAll();
  } else {
    rgImportSource->SetItemIndex(0);
    FillAliases(*lbImportAliases);
    // MatchFixedString compares whole names without regard to case, so an alias or table may be
    // written in either case on the command line.
    const auto found = lbImportAliases->findItems(q(param1), Qt::MatchFixedString);
    if (found.isEmpty()) {
      EndProgram();
      return;
    }
    // FillAliasTables asks for the current item, not the selected one, so the alias has to be made
    // current before the tables are listed.
    lbImportAliases->setCurrentItem(found.front());
    found.front()->setSelected(true);
    FillAliasTables();
    // With the table mark in the third argument only the tables named there are selected; without
    // it the whole alias is imported. Names that match no table select nothing.
    if (tableconv::has_option(param3, tableconv::kTableMark)) {
      for (const std::string& word : tableconv::table_words(param3))
        for (QListWidgetItem* item : lbImportAliasTables->findItems(q(word), Qt::MatchFixedString))
          item->setSelected(true);
    } else {
      lbImportAliasTables->selectAll();
    }
  }
  nbWizard->setCurrentIndex(pgImportDestinationDB);
  btBack->setEnabled(true);
  // Posted rather than called, so the import starts from the message loop after this method has
  // returned.
  PostMessage(this, WM_RUNUNATTENDED);
  if (tableconv::has_option(param3, tableconv::kNoScreen)) {
    SetHeight(0);
    SetWidth(0);
  }
}

void TfMain::RunUnattended() {
  // The first step leaves the destination page and returns when the whole import is over, with the
  // wizard on the process page. The second step, taken from there, ends the program. That holds as
  // well when the database could not be opened, since the page has changed by then.
  StepPage(+1);
  StepPage(+1);
}

void TfMain::EndProgram() {
  // Set before Close so that Ended() already answers true while the window is closing.
  ended_ = true;
  Close();
}

// ---------------------------------------------------------------- wizard

bool TfMain::FolderSource() const { return rgImportSource->ItemIndex() == 1; }

// Gives an empty path when no alias is current. An alias may point to a relative folder, so its
// path is resolved against the start folder just like a typed one.
fs::path TfMain::SourceFolder() const {
  if (FolderSource()) return tableconv::resolve(s(dlbImport->text()), start_folder_);
  const QListWidgetItem* alias = lbImportAliases->currentItem();
  if (alias == nullptr) return {};
  return tableconv::resolve(paradox::alias_folder(data_folder_, s(alias->text())).string(), start_folder_);
}

void TfMain::FillFolderTables() {
  const std::string text = s(dlbImport->text());
  // An empty field gives an empty list without any folder being looked up.
  fill(*lbImportFolderTables,
       text.empty() ? std::vector<std::string>{} : paradox::table_names(tableconv::resolve(text, start_folder_)));
  UpdateNext(*lbImportFolderTables);
}

void TfMain::FillAliasTables() {
  const QListWidgetItem* alias = lbImportAliases->currentItem();
  fs::path folder = alias == nullptr ? fs::path() : paradox::alias_folder(data_folder_, s(alias->text()));
  fill(*lbImportAliasTables, folder.empty() ? std::vector<std::string>{}
                                            : paradox::table_names(tableconv::resolve(folder.string(), start_folder_)));
  UpdateNext(*lbImportAliasTables);
}

void TfMain::FillAliases(QListWidget& box) const { fill(box, paradox::alias_names(data_folder_)); }

void TfMain::UpdateNext(const QListWidget& box) {
  // Only the list of the page shown decides; lists filled behind it do not.
  if (nbWizard->currentWidget()->isAncestorOf(&box)) btNext->setEnabled(!box.selectedItems().isEmpty());
}

void TfMain::ChooseDatabase(QLineEdit& field) {
  TOpenDialog odVdrDb;
  odVdrDb.DefaultExt = kDatabaseExtension;
  odVdrDb.Filter = kDatabaseFilter;
  if (odVdrDb.Execute()) field.setText(q(odVdrDb.FileName));
}

void TfMain::ChooseFolder() {
  std::string folder = s(dlbImport->text());
  // The folder variable goes in with the field's text and comes back with the choice. Setting the
  // field then refills the table list through textChanged.
  if (SelectDirectory("Import Verzeichnis/ Ordner:", "", folder)) dlbImport->setText(q(folder));
}

void TfMain::btCancelClick() {
  if (MessageDlg(kCancelQuestion, mtConfirmation, mbYesNo) == mrYes) EndProgram();
}

// Moves one page forward (+1) or back (-1). The Next button is enabled first, and a page with a
// list may disable it again through UpdateNext while nothing is selected.
void TfMain::StepPage(int direction) {
  const int page = nbWizard->currentIndex();
  // On a process page the Next button reads "Fertig", so a step forward ends the program.
  if ((page == pgImportProcess || page == pgExportProcess) && direction > 0) {
    EndProgram();
    return;
  }
  btNext->setEnabled(true);
  const bool forward = direction > 0;
  switch (page) {
    case pgStart:
      if (forward) nbWizard->setCurrentIndex(rgImportExport->ItemIndex() == 1 ? pgExportSourceDB : pgImportSource);
      break;
    case pgImportSource:
      if (!forward) {
        nbWizard->setCurrentIndex(pgStart);
      } else if (FolderSource()) {
        // The page has to change before UpdateNext is called, because UpdateNext ignores a list
        // that is not on the current page. The other branches keep the same order.
        nbWizard->setCurrentIndex(pgImportFromFolder);
        UpdateNext(*lbImportFolderTables);
      } else {
        FillAliases(*lbImportAliases);
        nbWizard->setCurrentIndex(pgImportFromAlias);
        UpdateNext(*lbImportAliasTables);
      }
      break;
    case pgImportFromAlias:
    case pgImportFromFolder:
      nbWizard->setCurrentIndex(forward ? pgImportDestinationDB : pgImportSource);
      break;
    case pgImportDestinationDB:
      if (forward) {
        // The page is shown first so that progress is visible. ImportTables returns when the run
        // is over, so the code after the switch sees a finished import.
        nbWizard->setCurrentIndex(pgImportProcess);
        ImportTables();
      } else {
        nbWizard->setCurrentIndex(FolderSource() ? pgImportFromFolder : pgImportFromAlias);
        UpdateNext(FolderSource() ? *lbImportFolderTables : *lbImportAliasTables);
      }
      break;
    case pgExportSourceDB:
      if (!forward) {
        nbWizard->setCurrentIndex(pgStart);
        break;
      }
      try {
        // The file name is changed on a closed database; an earlier visit to this page may have
        // left another one open.
        VDRDb->Close();
        VDRDb->SetDatabaseFileName(tableconv::resolve(s(edExportedDB->text()), start_folder_).string());
        // Opening first: the list of a file that is no database is empty,
        // not an error.
        VDRDb->Open();
        TStringList tables;
        VDRDb->GetTablesList(tables);
        std::vector<std::string> names;
        for (int i = 0; i < tables.Count(); ++i) names.push_back(tables[i]);
        fill(*lbExportTables, names);
        // Reached only when the database has opened and its tables were listed. An exception
        // before this leaves the user on the source page with a warning.
        nbWizard->setCurrentIndex(pgExportTables);
        UpdateNext(*lbExportTables);
      } catch (const std::exception&) {
        MessageDlg(Format(kInvalidDatabase, {s(edExportedDB->text())}), mtWarning, mbOK);
      }
      break;
    case pgExportTables:
      if (forward) {
        FillAliases(*lbExportAlias);
        nbWizard->setCurrentIndex(pgExportDest);
        UpdateNext(*lbExportAlias);
      } else {
        nbWizard->setCurrentIndex(pgExportSourceDB);
      }
      break;
    case pgExportDest:
      if (forward) {
        nbWizard->setCurrentIndex(pgExportProcess);
        ExportTables();
      } else {
        nbWizard->setCurrentIndex(pgExportTables);
        UpdateNext(*lbExportTables);
      }
      break;
    default:
      break;
  }
  // Runs after the page change and, for a process page, after the run itself. It then hides the
  // progress controls and leaves "Fertig" as the step that remains.
  const int now = nbWizard->currentIndex();
  btBack->setEnabled(now != pgStart);
  const bool process = now == pgImportProcess || now == pgExportProcess;
  btNext->setText(process ? kFinished : kNext);
  if (process) {
    btBack->setEnabled(false);
    btCancel->setEnabled(false);
    btNext->setEnabled(true);
    for (QWidget* w : std::initializer_list<QWidget*>{lImportTable, btStopImport, gTableImport, gOverallImport,
                                                      lExportTable, btStopExport, gTableExport, gOverallExport})
      w->setVisible(false);
  }
}

// ---------------------------------------------------------------- runs

void TfMain::SetRunning(bool running) {
  if (running) {
    saved_enabled_.clear();
    for (QWidget* w : findChildren<QWidget*>()) {
      // Disabling a widget disables its children as well, so the pages and the stack that hold the
      // Stop buttons have to be passed over too, or Stop could not be clicked.
      if (w == btStopImport || w == btStopExport || w->isAncestorOf(btStopImport) || w->isAncestorOf(btStopExport))
        continue;
      saved_enabled_.emplace_back(w, w->isEnabled());
      w->setEnabled(false);
    }
  } else {
    for (auto it = saved_enabled_.rbegin(); it != saved_enabled_.rend(); ++it) it->first->setEnabled(it->second);
    saved_enabled_.clear();
  }
}

void TfMain::OnProgress(QProgressBar& progress, int percent, bool& Continue) {
  progress.setValue(percent);
  Continue = !IsStopped;
  // The Stop click is delivered inside this call, so the flag is tested again after it; otherwise
  // the engine would go on until the next report. Since other clicks could arrive here as well,
  // the controls are disabled with SetRunning for the length of a run.
  Application->ProcessMessages();
  Continue = Continue && !IsStopped;
}

void TfMain::AddDetail(QPlainTextEdit& box, const std::string& line) {
  box.appendPlainText(q(line));
  // Import lines are kept a second time for WriteLog and for the closing message. Export lines are
  // only shown.
  if (&box == mImportDetails) import_details_.push_back(line);
}

// ---------------------------------------------------------------- import

void TfMain::ImportTables() {
  // Clears what an earlier run left behind, since the flag, the detail lines and the log path all
  // outlive a run.
  IsStopped = false;
  failed_ = false;
  VDRDb->Close();
  Table->Close();
  mImportDetails->clear();
  import_details_.clear();
  log_file_.clear();
  const std::string database = s(edImportDestDB->text());
  VDRDb->SetDatabaseFileName(tableconv::resolve(database, start_folder_).string());
  const bool folder_source = FolderSource();
  const std::string source = folder_source ? s(dlbImport->text())
                                           : (lbImportAliases->currentItem() ? s(lbImportAliases->currentItem()->text())
                                                                             : std::string());
  AddDetail(*mImportDetails, Format(folder_source ? kImportFolderLine : kImportAliasLine, {source, database}));
  try {
    // A database file that does not exist yet is created, so the destination field may name a new
    // one.
    if (!VDRDb->Exists()) VDRDb->CreateDatabase();
    VDRDb->Open();
  } catch (const std::exception&) {
    // Leaves before FinishImport, so no log file is written and LogFile() stays empty while
    // Failed() is true.
    failed_ = true;
    MessageDlg(Format(kCannotOpenDatabase, {database}), mtError, mbOK);
    btBack->setEnabled(true);
    return;
  }
  const fs::path folder = SourceFolder();
  Table->SetFolder(folder);
  QListWidget& tables = folder_source ? *lbImportFolderTables : *lbImportAliasTables;
  // The names are copied before the run, so the loop does not depend on the list while messages
  // are handled.
  const std::vector<std::string> entries = selected(tables);
  gOverallImport->setMaximum(static_cast<int>(entries.size()));
  gOverallImport->setValue(0);
  SetRunning(true);
  for (const std::string& entry : entries) {
    // Tested between tables; a stop inside a table ends that copy through OnProgress and then the
    // loop here.
    if (IsStopped) break;
    ImportEntry(entry, folder);
    gOverallImport->setValue(gOverallImport->value() + 1);
  }
  SetRunning(false);
  FinishImport();
}

// Imports one table by way of a staging table. An exception is caught here and reported as a
// detail line, so one failed table does not keep the next from being tried.
void TfMain::ImportEntry(const std::string& entry, const fs::path& folder) {
  VDRTable->Close();
  Table->Close();
  // A skipped entry leaves no detail line and does not count as a failure, though the overall bar
  // still moves on.
  if (tableconv::skipped_table(entry)) return;
  const std::string target = tableconv::target_table_name(entry);
  // For a target named Kunden the copy is built as Kunden_tcneu.
  const std::string staging = target + kStagingSuffix;
  Table->SetTableName(entry);
  VDRTable->SetTableName(staging);
  const std::string importing = Format(kImportingTable, {entry});
  lImportTable->setText(q(importing));
  AddDetail(*mImportDetails, importing);
  std::string log;
  try {
    // The source is read whole (its file checked against its blocks) before
    // anything of the target is touched; the copy goes to a table of its
    // own that replaces the target only when it is whole and clean.
    Table->Open();
    Table->UpdateIndexDefs();
    const int64_t source_count = count_of(*Table);
    // Removes a staging table of the same name left by an earlier run, so the count below covers
    // this copy alone.
    if (VDRTable->Exists()) VDRTable->DeleteTable();
    VDRTable->ImportTable(*Table, log, &Table->IndexDefs());
    // Done before the log is judged, so trouble with the checks also makes the copy incomplete,
    // and before the rename, so the checks arrive under the target name together with the records.
    CopyValidityChecks(log);
    VDRTable->Open();
    const int64_t target_count = count_of(*VDRTable);
    // Anything the engine refused, a stop or a short count keeps the
    // Paradox table, and a target that was there before. A secondary index
    // the engine could not take loses no data.
    const bool complete = only_skipped_indexes(log) && target_count == source_count && !IsStopped;
    // With 120 records in the source and 117 in the copy this reports 117 transferred and 3
    // rejected; the copy is then incomplete even if the log is empty.
    AddDetail(*mImportDetails, Format(kTableImported, {entry, target_count, source_count - target_count,
                                                       log.empty() ? std::string(kNoErrors) : log}));
    VDRTable->Close();
    Table->Close();
    // Despite its name, true means that the source is deleted once its copy is complete. With the
    // option given the source stays in any case, so the note that it was kept is left out.
    const bool keep_source = !tableconv::has_option(param3, tableconv::kNoDeleteTable);
    if (!complete) {
      failed_ = true;
      if (keep_source) AddDetail(*mImportDetails, Format(kSourceKept, {entry}));
    }
    VDRTable->SetTableName(target);
    const bool had_target = VDRTable->Exists();
    // An incomplete copy is thrown away only if the target existed before. Without an earlier
    // target it is still renamed below, so the records that did arrive can be used, while failed_
    // marks the run and the source stays.
    if (had_target && !complete) {
      VDRTable->SetTableName(staging);
      VDRTable->DeleteTable();
      AddDetail(*mImportDetails, Format(kTargetKept, {target}));
      return;
    }
    // The old target goes first because the rename needs its name free. It is touched only now,
    // when the copy is complete.
    if (had_target) VDRTable->DeleteTable();
    VDRTable->SetTableName(staging);
    VDRTable->RenameTable(target);
    // Comes last, after the copy has taken the target name, so the source is still there if any
    // step before this throws.
    if (complete && keep_source) DeleteSource(entry, folder);
  } catch (const std::exception& e) {
    failed_ = true;
    AddDetail(*mImportDetails, Format(kTableFailed, {entry, std::string(e.what()), log}));
    if (!tableconv::has_option(param3, tableconv::kNoDeleteTable))
      AddDetail(*mImportDetails, Format(kSourceKept, {entry}));
    try {
      VDRTable->Close();
      Table->Close();
      // VDRTable may carry either name when the exception arrives, so the name is set again before
      // anything is deleted.
      VDRTable->SetTableName(staging);
      if (VDRTable->Exists()) VDRTable->DeleteTable();
      VDRTable->SetTableName(target);
      if (VDRTable->Exists()) AddDetail(*mImportDetails, Format(kTargetKept, {target}));
    } catch (const std::exception&) {
      // a copy that was never made needs no deletion
    }
  }
}

// Carries default, minimum and maximum values from the Paradox table over to the staging table.
// The new values sit in the field definitions until RestructureTable applies them in one go.
void TfMain::CopyValidityChecks(std::string& log) {
  VDRTable->Open();
  VDRTable->Close();
  TVDRAdvFieldDefs& defs = VDRTable->RestructureFieldDefs();
  bool changed = false;
  try {
    for (int i = 0; i < Table->FieldDefs().Count(); ++i) {
      TVChk check;
      if (!ReadValidityCheck(*Table, i, check)) continue;
      TVDRAdvFieldDef* def = defs.Find(Table->FieldDefs()[i].Name());
      // Fields are matched by name; one the engine table does not have is passed over.
      if (def == nullptr) continue;
      // The engine reads its own forms of dates, times and numbers.
      const int type = paradox::logical_type(Table->Descriptors()[static_cast<size_t>(i)].type);
      auto engine_text = [type](const std::string& text) { return rtl::utf8_to_cp1252(EngineCheckText(text, type)); };
      if (check.HasDefault) def->FDefaultValue.SetAsAnsiString(engine_text(check.DefValue));
      if (check.HasMin) def->FMinValue.SetAsAnsiString(engine_text(check.MinValue));
      if (check.HasMax) def->FMaxValue.SetAsAnsiString(engine_text(check.MaxValue));
      changed = changed || check.HasDefault || check.HasMin || check.HasMax;
    }
  } catch (const paradox::ParadoxError& e) {
    // This text in the log makes only_skipped_indexes return false, so the copy counts as
    // incomplete and the source is kept. The return also skips the restructuring, so values
    // already set for earlier fields are not applied.
    log += Format(kValidityUnreadable, {std::string(e.what())});
    return;
  }
  // A table without defaults or limits is not rebuilt. The log is passed on, so whatever the
  // engine writes there also decides whether the copy is complete.
  if (changed) VDRTable->RestructureTable(log);
}

void TfMain::DeleteSource(const std::string& entry, const fs::path& folder) {
  try {
    paradox::delete_table(folder, entry);
  } catch (const std::exception&) {
    // The fallback removes the file named exactly like the entry. It is limited to a folder source
    // and to a plain name, so that joining the entry to the folder cannot lead to another place.
    if (!FolderSource() || !paradox::plain_name(entry)) return;
    std::error_code ignored;
    // The form with an error code does not throw. An exception here would reach ImportEntry and
    // report a failure for a table that has already been imported.
    fs::remove(folder / entry, ignored);
  }
}

void TfMain::FinishImport() {
  // A stop counts as a failure even when it came after the last table was copied.
  failed_ = failed_ || IsStopped;
  // Added before the log is written, so the outcome is the last line of the file. It also means
  // that import_details_ is not empty when back() is read below.
  AddDetail(*mImportDetails, IsStopped ? kImportStopped : kImportDone);
  const std::string name = tableconv::log_file_name(Now());
  const fs::path file = data_folder_ / name;
  if (!tableconv::has_option(param3, tableconv::kNoLogFile)) {
    WriteLog(file);
    log_file_ = file;
  }
  if (tableconv::has_option(param3, tableconv::kNoMessage)) return;
  // Names the log file when one was written; otherwise the message is the outcome line itself.
  const std::string message =
      log_file_.empty() ? import_details_.back() : Format(kLogSaved, {file.string()});
  MessageDlg(message, mtInformation, mbOK);
}

void TfMain::WriteLog(const fs::path& file) const {
  // Binary mode keeps the "\r\n" below as it is; in text mode Windows would turn it into "\r\r\n".
  // An existing file of the same name is replaced.
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  for (const std::string& line : import_details_) out << rtl::utf8_to_cp1252(line) << "\r\n";
}

// ---------------------------------------------------------------- export

// The engine's export has put its table's field definitions on the
// Paradox table before it asks for the table.
void TfMain::CreateExportTarget() { Table->CreateTable(); }

void TfMain::ExportTables() {
  IsStopped = false;
  VDRDb->Close();
  Table->Close();
  mExportDetails->clear();
  const std::string database = s(edExportedDB->text());
  AddDetail(*mExportDetails, Format(kExportFrom, {database}));
  try {
    VDRDb->SetDatabaseFileName(tableconv::resolve(database, start_folder_).string());
    VDRDb->Open();
  } catch (const std::exception&) {
    MessageDlg(Format(kExportCannotOpen, {database}), mtError, mbOK);
    btBack->setEnabled(true);
    return;
  }
  const QListWidgetItem* alias_item = lbExportAlias->currentItem();
  const std::string alias = alias_item != nullptr ? s(alias_item->text()) : std::string();
  Table->SetFolder(tableconv::resolve(paradox::alias_folder(data_folder_, alias).string(), start_folder_));
  const std::vector<std::string> entries = selected(*lbExportTables);
  gOverallExport->setMaximum(static_cast<int>(entries.size()));
  gOverallExport->setValue(0);
  // Handed to ExportEntry by reference, so the answer "All" for one table holds for the rest of
  // this run. The next run asks again.
  bool ask = true;
  SetRunning(true);
  for (const std::string& entry : entries) {
    if (IsStopped) break;
    ExportEntry(entry, alias, ask);
    gOverallExport->setValue(gOverallExport->value() + 1);
  }
  SetRunning(false);
  AddDetail(*mExportDetails, IsStopped ? kExportStopped : kExportDone);
}

void TfMain::ExportEntry(const std::string& entry, const std::string& alias, bool& ask) {
  VDRTable->Close();
  Table->Close();
  VDRTable->SetTableName(entry);
  Table->SetTableName(entry);
  if (ask && Table->Exists()) {
    const int answer = MessageDlg(Format(kOverwrite, {entry, alias}), mtConfirmation, mbYes | mbNo | mbAll);
    if (answer == mrNo) {
      AddDetail(*mExportDetails, Format(kExportRefused, {entry}));
      return;
    }
    if (answer == mrAll) ask = false;
    // Any other answer, such as closing the question, skips the table without a detail line, while
    // a plain No is noted.
    if (answer != mrYes && answer != mrAll) return;
  }
  const std::string exporting = Format(kExporting, {entry});
  lExportTable->setText(q(exporting));
  AddDetail(*mExportDetails, exporting);
  std::string log;
  try {
    // The engine calls back to have the Paradox table created, because that can happen only after
    // it has handed over the field definitions.
    VDRTable->ExportTable(*Table, [this] { CreateExportTarget(); }, log);
    // Closed and opened again so that the count is taken from the table as it was written.
    Table->Close();
    Table->Open();
    VDRTable->Open();
    const int64_t paradox_count = count_of(*Table);
    const int64_t engine_count = count_of(*VDRTable);
    // The rejected number is the engine's count less the Paradox count: 120 records in the engine
    // and 118 in Paradox are reported as 118 transferred and 2 rejected.
    AddDetail(*mExportDetails, Format(kTableExported, {entry, paradox_count, engine_count - paradox_count,
                                                       log.empty() ? std::string(kNoErrors) : log}));
  } catch (const std::exception& e) {
    AddDetail(*mExportDetails, Format(kExportFailed, {entry, std::string(e.what()), log}));
  }
}
