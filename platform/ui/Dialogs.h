// The dialog service. Every message box, question, input box, file,
// folder and printer dialog, and every ShowModal of a form goes through one
// handler: on screen the Qt dialogs with German button texts, in tests a
// script of expected dialogs and their answers (ui/DialogScript.h).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/ui/Controls.h"

class TForm;

enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };

using TMsgDlgButtons = std::uint32_t;
constexpr TMsgDlgButtons mbYes = 1u << 0;
constexpr TMsgDlgButtons mbNo = 1u << 1;
constexpr TMsgDlgButtons mbOK = 1u << 2;
constexpr TMsgDlgButtons mbCancel = 1u << 3;
constexpr TMsgDlgButtons mbAbort = 1u << 4;
constexpr TMsgDlgButtons mbRetry = 1u << 5;
constexpr TMsgDlgButtons mbIgnore = 1u << 6;
constexpr TMsgDlgButtons mbAll = 1u << 7;
constexpr TMsgDlgButtons mbNoToAll = 1u << 8;
constexpr TMsgDlgButtons mbYesToAll = 1u << 9;
constexpr TMsgDlgButtons mbYesNo = mbYes | mbNo;
constexpr TMsgDlgButtons mbYesNoCancel = mbYes | mbNo | mbCancel;
constexpr TMsgDlgButtons mbOKCancel = mbOK | mbCancel;

// Flags and answers of TApplication-style message boxes; the answers have
// the values of the modal results.
constexpr int MB_OK = 0x00;
constexpr int MB_OKCANCEL = 0x01;
constexpr int MB_ABORTRETRYIGNORE = 0x02;
constexpr int MB_YESNOCANCEL = 0x03;
constexpr int MB_YESNO = 0x04;
constexpr int MB_RETRYCANCEL = 0x05;
constexpr int MB_ICONERROR = 0x10;
constexpr int MB_ICONQUESTION = 0x20;
constexpr int MB_ICONWARNING = 0x30;
constexpr int MB_ICONINFORMATION = 0x40;
constexpr int IDOK = mrOk;
constexpr int IDCANCEL = mrCancel;
constexpr int IDABORT = mrAbort;
constexpr int IDRETRY = mrRetry;
constexpr int IDIGNORE = mrIgnore;
constexpr int IDYES = mrYes;
constexpr int IDNO = mrNo;

int MessageDlg(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons,
               int help_context = 0);
void ShowMessage(const std::string& text);
int MessageBox(const std::string& text, const std::string& caption, int flags);
std::string InputBox(const std::string& caption, const std::string& prompt,
                     const std::string& default_value);
// value carries the proposal in and the typed text out (OK only).
bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value);
// directory carries the start folder in and the chosen folder out.
bool SelectDirectory(const std::string& caption, const std::string& root,
                     std::string& directory);

enum TOpenOption : std::uint32_t {
  ofOverwritePrompt = 1u << 0,
  ofFileMustExist = 1u << 1,
};

class TOpenDialog {
 public:
  virtual ~TOpenDialog() = default;
  // Runs the dialog; on OK FileName holds the chosen file.
  bool Execute();

  std::string FileName;
  // "Text|*.txt|Alle|*.*"
  std::string Filter;
  std::string DefaultExt;
  std::string InitialDir;
  std::string Title;
  std::uint32_t Options = 0;

 protected:
  virtual bool Saving() const { return false; }
};

class TSaveDialog : public TOpenDialog {
 protected:
  bool Saving() const override { return true; }
};

class TPrintDialog {
 public:
  // Runs the dialog; on OK PrinterName and Copies hold the choice, and
  // FileName the PDF file when the output goes to a file (empty for a
  // printer). A FileName set before proposes printing to that file.
  bool Execute();

  std::string PrinterName;
  int Copies = 1;
  std::string FileName;
};

class TPrinterSetupDialog {
 public:
  bool Execute();

  std::string PrinterName;
};

namespace ui {

enum class DialogKind { message, input, open_file, save_file, select_folder, print, form };

const char* dialog_kind_name(DialogKind kind);

struct DialogRequest {
  DialogKind kind = DialogKind::message;
  std::string caption;
  // Message text, input prompt, or the form's name.
  std::string text;
  TMsgDlgType type = mtCustom;
  TMsgDlgButtons buttons = mbOK;
  // Input proposal, start file or folder, printer name.
  std::string value;
  std::string filter;
  std::string default_ext;
  std::uint32_t options = 0;
  int copies = 1;
  TForm* form = nullptr;
  // Printer dialog: the PDF file proposed for printing to a file; empty
  // proposes the printer named by value.
  std::string file;
};

struct DialogAnswer {
  TModalResult result = mrCancel;
  std::string value;
  int copies = 1;
  // Printer dialog: the PDF file chosen instead of a printer.
  std::string file;
};

class DialogHandler {
 public:
  virtual ~DialogHandler() = default;
  virtual DialogAnswer answer(const DialogRequest& request) = 0;
  // A dialog asked for while the program is ending: it is answered with its
  // cancel result without being shown, and the handler only learns of it.
  virtual void cancelled(const DialogRequest& request) { (void)request; }
};

// Installs a handler; returns the one it replaces. nullptr restores the
// on-screen dialogs.
DialogHandler* set_dialog_handler(DialogHandler* handler);
// While a quit is pending (Application->QuitPending) every dialog ends at
// once as closed without choosing, as a modal loop ends on a queued quit.
DialogAnswer run_dialog(const DialogRequest& request);

// Where a dialog that nobody expected is reported (the test framework's
// failure in tests). Without a sink such a report ends the process, so that
// an unattended run never hangs on a window nobody answers.
void set_unscripted_sink(std::function<void(const std::string&)> sink);
void report_unscripted(const std::string& what);

// The button that gives a modal result (0 for none).
TMsgDlgButtons result_button(TModalResult result);
// The answer that stands for "closed without choosing" for these buttons.
TModalResult cancel_result(TMsgDlgButtons buttons);

// The file dialog's filter in Qt's form: "Text|*.txt|Alle|*.*" gives
// "Text (*.[tT][xX][tT]);;Alle (*.*)". Patterns match regardless of case,
// as the program's users expect of a file dialog.
std::string file_dialog_filter(const std::string& filter);

// Where a file or folder dialog starts when its caller names no file or
// folder: the program's data folder once it is known, the home folder
// before; never the working directory, which may be the root.
void set_file_dialog_folder(const std::string& folder);
std::string file_dialog_start(const std::string& wanted);

// German caption and button texts of the message boxes.
std::string dialog_caption(TMsgDlgType type);
std::string button_text(TMsgDlgButtons button);

}  // namespace ui
