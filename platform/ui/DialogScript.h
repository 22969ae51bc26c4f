// Scripted dialogs for tests: a queue of the dialogs a test expects, in
// order, each with its answer. A dialog that is not the next one expected
// is reported with its text (ui::report_unscripted) and answered as if it
// had been closed, so that no test ever waits for a person.
#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/Dialogs.h"

class TForm;

namespace ui {

class DialogScript : public DialogHandler {
 public:
  // Installs the script as the dialog handler until it is destroyed.
  DialogScript();
  ~DialogScript() override;
  DialogScript(const DialogScript&) = delete;
  DialogScript& operator=(const DialogScript&) = delete;

  // A message box or question with exactly this text, answered with result.
  DialogScript& answer(std::string text, TModalResult result);
  // An input box with this prompt; nullopt cancels it.
  DialogScript& input(std::string prompt, std::optional<std::string> typed);
  // A file, folder or printer dialog; nullopt cancels it. For the printer
  // dialog, value is the printer name and copies the number of copies.
  DialogScript& choose(DialogKind kind, std::optional<std::string> value, int copies = 1);
  // A printer dialog answered with printing to this PDF file.
  DialogScript& print_to_file(std::string file, int copies = 1);
  // A form shown modally: the form really opens, action runs inside its
  // modal loop and is expected to end it (SetModalResult, a button click).
  DialogScript& form(std::string name, std::function<void(TForm&)> action);
  // A form shown modally and closed at once with result.
  DialogScript& form(std::string name, TModalResult result);

  // Every expectation was met.
  bool done() const { return expected_.empty(); }
  // Texts of the dialogs that came, in order: "<kind>: <text>".
  const std::vector<std::string>& seen() const { return seen_; }
  // Dialogs that were not shown because a quit was pending, in order:
  // "<kind> \"<text>\"".
  const std::vector<std::string>& cancelled() const { return cancelled_; }
  // Reports every expectation still waiting, and forgets them.
  void verify();

  DialogAnswer answer(const DialogRequest& request) override;
  void cancelled(const DialogRequest& request) override;

 private:
  struct Expected {
    DialogKind kind;
    std::string text;
    TModalResult result = mrCancel;
    std::string value;
    int copies = 1;
    std::function<void(TForm&)> action;
    std::string file;
  };

  DialogAnswer run_form(TForm& form, std::function<void(TForm&)> action);
  static std::string describe(DialogKind kind, const std::string& text);

  DialogHandler* previous_;
  std::deque<Expected> expected_;
  std::vector<std::string> seen_;
  std::vector<std::string> cancelled_;
};

}  // namespace ui
