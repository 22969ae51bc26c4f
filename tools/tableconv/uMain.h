#pragma once
// The conversion tool's one window: a ten-page wizard that imports Paradox
// tables of a folder or an alias into a database file of the engine, or
// exports engine tables into an alias; with two or more command-line
// arguments it imports without any user action.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Forms.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class TParadoxTable;
class TRadioGroup;
class TVDRDatabase;
class TVDRTable;

// Window message that starts the unattended import.
constexpr unsigned WM_RUNUNATTENDED = WM_USER + 1;

class TfMain : public TForm {
 public:
  enum Page {
    pgStart, pgImportSource, pgImportFromAlias, pgImportFromFolder, pgImportDestinationDB, pgImportProcess,
    pgExportSourceDB, pgExportTables, pgExportDest, pgExportProcess
  };

  // args: the command line without the program and without "--" options;
  // data_folder holds the aliases and the import log; start_folder is the
  // folder relative names on the command line and in the fields mean.
  TfMain(std::vector<std::string> args, std::filesystem::path data_folder, std::filesystem::path start_folder);
  ~TfMain() override;

  // Reads the command line (what showing the window does); with two or more
  // arguments it prepares the unattended import and posts its start.
  void ReadCommandLine();
  void StepPage(int direction);
  void ImportTables();
  void ExportTables();
  void RunUnattended();
  // The program has ended (the last "Fertig", "Abbruch" answered Yes, or
  // an unattended start with nothing to import).
  bool Ended() const { return ended_; }
  // A table of the last import failed, stayed incomplete, or the import
  // could not start or was stopped.
  bool Failed() const { return failed_; }
  // The log file the last import wrote; empty when it wrote none.
  const std::filesystem::path& LogFile() const { return log_file_; }

  std::string param1, param2, param3;
  bool IsStopped = false;

  QStackedWidget* nbWizard;
  TRadioGroup* rgImportExport;
  TRadioGroup* rgImportSource;
  QListWidget* lbImportAliases;
  QListWidget* lbImportAliasTables;
  QLineEdit* dlbImport;
  QPushButton* btImportFolder;
  QListWidget* lbImportFolderTables;
  QLineEdit* edImportDestDB;
  QPushButton* btImportDestDB;
  QLabel* lImportTable;
  QProgressBar* gTableImport;
  QProgressBar* gOverallImport;
  QPushButton* btStopImport;
  QPlainTextEdit* mImportDetails;
  QLineEdit* edExportedDB;
  QPushButton* btExportedDB;
  QListWidget* lbExportTables;
  QListWidget* lbExportAlias;
  QLabel* lExportTable;
  QProgressBar* gTableExport;
  QProgressBar* gOverallExport;
  QPushButton* btStopExport;
  QPlainTextEdit* mExportDetails;
  QPushButton* btBack;
  QPushButton* btNext;
  QPushButton* btCancel;

 protected:
  void FormCreate() override;
  void FormShow() override;
  // Escape answers "Abbruch".
  void FormKeyDown(int& key, Qt::KeyboardModifiers shift) override;

 private:
  void BuildPages();
  void BuildButtons();
  void btCancelClick();
  void EndProgram();
  bool FolderSource() const;
  std::filesystem::path SourceFolder() const;
  void FillFolderTables();
  void FillAliasTables();
  void FillAliases(QListWidget& list) const;
  void UpdateNext(const QListWidget& list);
  void ChooseDatabase(QLineEdit& field);
  void ChooseFolder();

  void ImportEntry(const std::string& entry, const std::filesystem::path& folder);
  void CopyValidityChecks(std::string& log);
  void DeleteSource(const std::string& entry, const std::filesystem::path& folder);
  void FinishImport();
  void WriteLog(const std::filesystem::path& file) const;
  void ExportEntry(const std::string& entry, const std::string& alias, bool& ask);
  void CreateExportTarget();
  void AddDetail(QPlainTextEdit& details, const std::string& line);
  // Disables every control but the two "Stop" buttons while a run lets
  // window messages through, and restores them afterwards.
  void SetRunning(bool running);
  void OnProgress(QProgressBar& bar, int percent, bool& Continue);

  std::vector<std::string> args_;
  std::filesystem::path data_folder_;
  std::filesystem::path start_folder_;
  std::filesystem::path log_file_;
  std::vector<std::string> import_details_;
  std::vector<std::pair<QWidget*, bool>> saved_enabled_;
  std::unique_ptr<TVDRDatabase> VDRDb;
  std::unique_ptr<TVDRTable> VDRTable;
  std::unique_ptr<TParadoxTable> Table;
  bool ended_ = false;
  bool failed_ = false;
};
