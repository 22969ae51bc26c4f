/*
 * Turns the program's dialog calls into requests and sends them through one function to the
 * installed handler, or to the on-screen Qt dialogs when none is installed. The public functions
 * and Execute methods fill a request, run it and copy the answer back only when it is mrOk. A
 * pending quit is answered as a cancel before a handler is asked for an answer. The handler
 * pointer, the sink for unexpected dialogs and the default file folder are shared by the whole
 * process.
 */
#include "platform/ui/Dialogs.h"
#include "platform/ui/FileDialog.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QInputDialog>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QStringList>

#include "platform/ui/Forms.h"

namespace ui {
namespace {

// The order in which a message box gets its buttons, so the first one present becomes the default.
// It is also the list result_button searches, so a button missing here could be neither shown nor
// scripted.
constexpr TMsgDlgButtons kButtonOrder[] = {mbYes,  mbNo,    mbOK,  mbCancel,  mbAbort,
                                           mbRetry, mbIgnore, mbAll, mbNoToAll, mbYesToAll};

// Expects a single button bit; a combination of bits falls through to mrNone.
TModalResult button_result(TMsgDlgButtons button) {
  switch (button) {
    case mbYes: return mrYes;
    case mbNo: return mrNo;
    case mbOK: return mrOk;
    case mbCancel: return mrCancel;
    case mbAbort: return mrAbort;
    case mbRetry: return mrRetry;
    case mbIgnore: return mrIgnore;
    case mbAll: return mrAll;
    case mbNoToAll: return mrNoToAll;
    case mbYesToAll: return mrYesToAll;
    default: return mrNone;
  }
}

QString qs(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }
std::string us(const QString& text) { return text.toUtf8().toStdString(); }

// Filters match regardless of case, as the program's users expect: each
// letter of a pattern stands for both of its cases ("*.ZIP" -> "*.[zZ][iI][pP]").
QString any_case(const QString& patterns) {
  QString out;
  for (const QChar c : patterns) {
    // Digits, wildcards and dots have no second case and pass unchanged, so "*.mp3" becomes
    // "*.[mM][pP]3".
    if (c.isLetter() && c.toLower() != c.toUpper())
      out += QString("[") + c.toLower() + c.toUpper() + "]";
    else
      out += c;
  }
  return out;
}

}  // namespace

// Reads the filter as pairs of description and patterns separated by '|', and builds Qt's form,
// where patterns are separated by spaces and entries by ";;". "Text|*.txt;*.md" becomes "Text
// (*.[tT][xX][tT] *.[mM][dD])". A last part without a partner is dropped, and an empty filter
// gives an empty string.
std::string file_dialog_filter(const std::string& filter) {
  const QStringList parts = qs(filter).split(u'|');
  QStringList entries;
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    QString patterns = any_case(parts[i + 1]);
    patterns.replace(u';', u' ');
    entries << parts[i] + " (" + patterns + ")";
  }
  return us(entries.join(";;"));
}

namespace {

QMessageBox::Icon message_icon(TMsgDlgType type) {
  switch (type) {
    case mtWarning: return QMessageBox::Warning;
    case mtError: return QMessageBox::Critical;
    case mtInformation: return QMessageBox::Information;
    case mtConfirmation: return QMessageBox::Question;
    case mtCustom: return QMessageBox::NoIcon;
  }
  return QMessageBox::NoIcon;
}

// Every button is added with the same role and its own caption, so Qt cannot tell which one means
// cancel. The escape button is therefore set explicitly to the one whose result equals
// cancel_result; the Escape key and closing the window then count as pressing it.
DialogAnswer show_message(const DialogRequest& request) {
  QMessageBox box(message_icon(request.type), qs(request.caption), qs(request.text));
  QAbstractButton* escape = nullptr;
  std::vector<std::pair<QAbstractButton*, TModalResult>> results;
  for (const TMsgDlgButtons button : kButtonOrder) {
    if ((request.buttons & button) == 0) continue;
    QPushButton* push = box.addButton(qs(button_text(button)), QMessageBox::ActionRole);
    results.emplace_back(push, button_result(button));
    if (results.size() == 1) box.setDefaultButton(push);
    if (button_result(button) == cancel_result(request.buttons)) escape = push;
  }
  if (escape != nullptr) box.setEscapeButton(escape);
  box.exec();
  // The clicked button is found by pointer, since for custom buttons the return value of exec does
  // not identify a result.
  for (const auto& [button, result] : results) {
    if (button == box.clickedButton()) return {result, {}, 1};
  }
  return {cancel_result(request.buttons), {}, 1};
}

DialogAnswer show_input(const DialogRequest& request) {
  QInputDialog dialog;
  dialog.setWindowTitle(qs(request.caption));
  dialog.setLabelText(qs(request.text));
  dialog.setTextValue(qs(request.value));
  dialog.setOkButtonText(qs(button_text(mbOK)));
  dialog.setCancelButtonText(qs(button_text(mbCancel)));
  if (dialog.exec() != QDialog::Accepted) return {mrCancel, request.value, 1};
  return {mrOk, us(dialog.textValue()), 1};
}

DialogAnswer show_file(const DialogRequest& request) {
  const std::unique_ptr<QFileDialog> made = make_file_dialog(request);
  QFileDialog& dialog = *made;
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
    return {mrCancel, request.value, 1};
  }
  return {mrOk, us(dialog.selectedFiles().front()), 1};
}

// A file in the request preselects PDF output and takes precedence over a printer name.
DialogAnswer show_print(const DialogRequest& request) {
  QPrinter printer(QPrinter::HighResolution);
  if (!request.file.empty()) {
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(qs(request.file));
  } else if (!request.value.empty()) {
    printer.setPrinterName(qs(request.value));
  }
  printer.setCopyCount(request.copies);
  QPrintDialog dialog(&printer);
  if (dialog.exec() != QDialog::Accepted) return {mrCancel, request.value, request.copies, request.file};
  // The user may have switched between printer and PDF in the dialog, so the outcome is read from
  // the printer object and not from the request. For PDF the requested printer name is kept; for a
  // real printer the file comes back empty.
  if (printer.outputFormat() == QPrinter::PdfFormat) {
    return {mrOk, request.value, printer.copyCount(), us(printer.outputFileName())};
  }
  return {mrOk, us(printer.printerName()), printer.copyCount(), {}};
}

class ScreenDialogs : public DialogHandler {
 public:
  DialogAnswer answer(const DialogRequest& request) override {
    // Under the offscreen platform nobody could answer a window.
    if (QGuiApplication::platformName() == QLatin1String("offscreen")) {
      // Without a sink this call ends the process; with one, the caller gets the answer of a
      // closed dialog and its own value back.
      report_unscripted(std::string("Unscripted ") + dialog_kind_name(request.kind) + ": \"" +
                        request.text + "\"");
      return {request.kind == DialogKind::message ? cancel_result(request.buttons) : mrCancel,
              request.value, request.copies};
    }
    switch (request.kind) {
      case DialogKind::message: return show_message(request);
      case DialogKind::input: return show_input(request);
      case DialogKind::open_file:
      case DialogKind::save_file:
      case DialogKind::select_folder: return show_file(request);
      case DialogKind::print: return show_print(request);
      case DialogKind::form: return {request.form->RunModal(), {}, 1};
    }
    return {};
  }
};

ScreenDialogs& screen_dialogs() {
  static ScreenDialogs handler;
  return handler;
}

// Null selects the on-screen dialogs. The pointer does not own the handler, which must stay alive
// while installed.
DialogHandler* current_handler = nullptr;
std::function<void(const std::string&)> unscripted_sink;
std::string file_dialog_folder;

}  // namespace

const char* dialog_kind_name(DialogKind kind) {
  switch (kind) {
    case DialogKind::message: return "message box";
    case DialogKind::input: return "input box";
    case DialogKind::open_file: return "file-open dialog";
    case DialogKind::save_file: return "file-save dialog";
    case DialogKind::select_folder: return "folder dialog";
    case DialogKind::print: return "printer dialog";
    case DialogKind::form: return "modal form";
  }
  return "dialog";
}

// Returns the handler it replaces so the caller can put it back. Nested handlers must be removed
// in reverse order of installation, or a restored pointer may refer to one already destroyed.
DialogHandler* set_dialog_handler(DialogHandler* handler) {
  return std::exchange(current_handler, handler);
}

// The quit check comes before the handler's answer, so a dialog suppressed by a quit uses up no
// scripted expectation and opens no form. Application must exist by the time this is called.
DialogAnswer run_dialog(const DialogRequest& request) {
  DialogHandler& handler = current_handler != nullptr ? *current_handler : screen_dialogs();
  if (Application->QuitPending()) {
    handler.cancelled(request);
    return {request.kind == DialogKind::message ? cancel_result(request.buttons) : mrCancel,
            request.value, request.copies};
  }
  return handler.answer(request);
}

void set_file_dialog_folder(const std::string& folder) { file_dialog_folder = folder; }

// The request's value may be a folder or a full path; with a path Qt opens its folder and
// preselects the file name. The returned dialog is configured but not yet run.
std::unique_ptr<QFileDialog> make_file_dialog(const DialogRequest& request) {
  auto dialog = std::make_unique<QFileDialog>(nullptr, qs(request.caption), qs(request.value),
                                              qs(file_dialog_filter(request.filter)));
  // Set ahead of the other properties, because Qt asks for this option before the dialog is
  // changed or shown.
  dialog->setOption(QFileDialog::DontUseNativeDialog);
  // The grip lay over the corner of the button column; the window frame
  // resizes the dialog as well.
  dialog->setSizeGripEnabled(false);
  // The patterns spelt for both cases are no reading for the user.
  dialog->setOption(QFileDialog::HideNameFilterDetails);
  if (!request.default_ext.empty()) dialog->setDefaultSuffix(qs(request.default_ext));
  switch (request.kind) {
    case DialogKind::save_file:
      dialog->setAcceptMode(QFileDialog::AcceptSave);
      // The two flags have opposite meanings: Qt is told not to confirm exactly when
      // ofOverwritePrompt is missing.
      dialog->setOption(QFileDialog::DontConfirmOverwrite,
                        (request.options & ofOverwritePrompt) == 0);
      break;
    case DialogKind::select_folder:
      dialog->setFileMode(QFileDialog::Directory);
      dialog->setOption(QFileDialog::ShowDirsOnly);
      break;
    default:
      // Without ofFileMustExist the user may also type the name of a file that does not exist yet.
      dialog->setFileMode((request.options & ofFileMustExist) != 0 ? QFileDialog::ExistingFile
                                                                  : QFileDialog::AnyFile);
      break;
  }
  return dialog;
}

// Picks the wanted path first, then the folder set for the process, then the user's home
// directory.
std::string file_dialog_start(const std::string& wanted) {
  if (!wanted.empty()) return wanted;
  return file_dialog_folder.empty() ? us(QDir::homePath()) : file_dialog_folder;
}

void set_unscripted_sink(std::function<void(const std::string&)> sink) {
  unscripted_sink = std::move(sink);
}

// Returns only when a sink is set; otherwise the message goes to stderr and the process aborts.
// Callers still need a valid answer for the case where it returns.
void report_unscripted(const std::string& what) {
  if (unscripted_sink) {
    unscripted_sink(what);
    return;
  }
  std::fprintf(stderr, "%s\n", what.c_str());
  std::abort();
}

// The inverse of button_result. A result no button produces, such as mrNone, gives 0, which
// matches no button set when masked.
TMsgDlgButtons result_button(TModalResult result) {
  for (const TMsgDlgButtons button : kButtonOrder) {
    if (button_result(button) == result) return button;
  }
  return 0;
}

// Decides what closing a box means, in the order Cancel, No, Abort, OK. Yes with No gives mrNo,
// and Abort with Retry and Ignore gives mrAbort. A set with none of the four still gives mrCancel,
// although no button carries it.
TModalResult cancel_result(TMsgDlgButtons buttons) {
  if ((buttons & mbCancel) != 0) return mrCancel;
  if ((buttons & mbNo) != 0) return mrNo;
  if ((buttons & mbAbort) != 0) return mrAbort;
  if ((buttons & mbOK) != 0) return mrOk;
  return mrCancel;
}

std::string dialog_caption(TMsgDlgType type) {
  switch (type) {
    case mtWarning: return "Warnung";
    case mtError: return "Fehler";
    case mtInformation: return "Information";
    case mtConfirmation: return "Bestätigen";
    case mtCustom: break;
  }
  return Application->Title();
}

std::string button_text(TMsgDlgButtons button) {
  switch (button) {
    case mbYes: return "Ja";
    case mbNo: return "Nein";
    case mbOK: return "OK";
    case mbCancel: return "Abbrechen";
    // Same caption as mbCancel, so a button cannot be identified by its text alone.
    case mbAbort: return "Abbrechen";
    case mbRetry: return "Wiederholen";
    case mbIgnore: return "Ignorieren";
    case mbAll: return "Alle";
    case mbNoToAll: return "Alle Nein";
    case mbYesToAll: return "Alle Ja";
    default: return {};
  }
}

}  // namespace ui

int MessageDlg(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons,
               int /*help_context*/) {
  ui::DialogRequest request;
  request.kind = ui::DialogKind::message;
  request.caption = ui::dialog_caption(type);
  request.text = text;
  request.type = type;
  request.buttons = buttons;
  return ui::run_dialog(request).result;
}

void ShowMessage(const std::string& text) { MessageDlg(text, mtCustom, mbOK); }

int MessageBox(const std::string& text, const std::string& caption, int flags) {
  // Indexed by the low four bits of the flags, so the order of the entries matters. For flags 0x24
  // the index is 4, which picks mbYesNo, and the remaining 0x20 goes to the icon switch below.
  // Values 6 to 15 have no entry and fall back to a single OK button.
  static constexpr TMsgDlgButtons kSets[] = {mbOK,          mbOKCancel, mbAbort | mbRetry | mbIgnore,
                                             mbYesNoCancel, mbYesNo,    mbRetry | mbCancel};
  const int set = flags & 0x0F;
  TMsgDlgType type = mtCustom;
  switch (flags & 0xF0) {
    case MB_ICONERROR: type = mtError; break;
    case MB_ICONQUESTION: type = mtConfirmation; break;
    case MB_ICONWARNING: type = mtWarning; break;
    case MB_ICONINFORMATION: type = mtInformation; break;
    default: break;
  }
  ui::DialogRequest request;
  request.kind = ui::DialogKind::message;
  request.caption = caption;
  request.text = text;
  request.type = type;
  request.buttons = set < 6 ? kSets[set] : mbOK;
  return ui::run_dialog(request).result;
}

// The value serves as the initial text and is overwritten only on OK; after a cancel it is
// unchanged. An empty text confirmed with OK still returns true.
bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value) {
  ui::DialogRequest request;
  request.kind = ui::DialogKind::input;
  request.caption = caption;
  request.text = prompt;
  request.value = value;
  const ui::DialogAnswer answer = ui::run_dialog(request);
  if (answer.result != mrOk) return false;
  value = answer.value;
  return true;
}

// A cancel returns the default, so the caller cannot tell it from confirming the default;
// InputQuery makes that distinction.
std::string InputBox(const std::string& caption, const std::string& prompt,
                     const std::string& default_value) {
  std::string value = default_value;
  return InputQuery(caption, prompt, value) ? value : default_value;
}

bool SelectDirectory(const std::string& caption, const std::string& root,
                     std::string& directory) {
  ui::DialogRequest request;
  request.kind = ui::DialogKind::select_folder;
  request.caption = caption;
  request.text = caption;
  // A directory already chosen takes precedence over root as the starting point.
  request.value = ui::file_dialog_start(directory.empty() ? root : directory);
  const ui::DialogAnswer answer = ui::run_dialog(request);
  if (answer.result != mrOk) return false;
  directory = answer.value;
  return true;
}

bool TOpenDialog::Execute() {
  ui::DialogRequest request;
  request.kind = Saving() ? ui::DialogKind::save_file : ui::DialogKind::open_file;
  request.caption = Title;
  request.text = Title;
  // A file name from an earlier run takes precedence over InitialDir, so a reused dialog starts at
  // the last file.
  request.value = ui::file_dialog_start(FileName.empty() ? InitialDir : FileName);
  request.filter = Filter;
  request.default_ext = DefaultExt;
  request.options = Options;
  const ui::DialogAnswer answer = ui::run_dialog(request);
  if (answer.result != mrOk) return false;
  FileName = answer.value;
  return true;
}

bool TPrintDialog::Execute() {
  ui::DialogRequest request;
  request.kind = ui::DialogKind::print;
  request.value = PrinterName;
  request.copies = Copies;
  request.file = FileName;
  const ui::DialogAnswer answer = ui::run_dialog(request);
  if (answer.result != mrOk) return false;
  PrinterName = answer.value;
  Copies = answer.copies;
  // Empty after a real printer was chosen, so the next run does not start with PDF output again.
  FileName = answer.file;
  return true;
}

// Runs the full print dialog but keeps only the printer name; copies and any PDF file chosen there
// are discarded.
bool TPrinterSetupDialog::Execute() {
  TPrintDialog dialog;
  dialog.PrinterName = PrinterName;
  if (!dialog.Execute()) return false;
  PrinterName = dialog.PrinterName;
  return true;
}
