/*
 * Plays the part of the user for modal dialogs: expectations are queued in advance, and each
 * incoming request is compared with the front of the queue. A match yields the scripted answer,
 * while a mismatch is reported and answered as a closed dialog. Form requests are different,
 * because the real form is opened and its scripted action runs inside the modal loop. The object
 * is the installed handler from construction to destruction, and leftover expectations are
 * reported before the previous handler returns.
 */
#include "platform/ui/DialogScript.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

#include "platform/ui/Forms.h"

namespace ui {

DialogScript::DialogScript() : previous_(set_dialog_handler(this)) {}

DialogScript::~DialogScript() {
  verify();
  set_dialog_handler(previous_);
}

DialogScript& DialogScript::answer(std::string text, TModalResult result) {
  expected_.push_back({DialogKind::message, std::move(text), result, {}, 1, {}});
  return *this;
}

DialogScript& DialogScript::input(std::string prompt, std::optional<std::string> typed) {
  expected_.push_back({DialogKind::input, std::move(prompt), typed ? mrOk : mrCancel,
                       typed.value_or(std::string()), 1, {}});
  return *this;
}

DialogScript& DialogScript::choose(DialogKind kind, std::optional<std::string> value,
                                   int copies) {
  expected_.push_back({kind, {}, value ? mrOk : mrCancel, value.value_or(std::string()), copies, {}});
  return *this;
}

DialogScript& DialogScript::print_to_file(std::string file, int copies) {
  expected_.push_back({DialogKind::print, {}, mrOk, {}, copies, {}, std::move(file)});
  return *this;
}

DialogScript& DialogScript::form(std::string name, std::function<void(TForm&)> action) {
  expected_.push_back({DialogKind::form, std::move(name), mrNone, {}, 1, std::move(action)});
  return *this;
}

// The result is set from inside the modal loop, through the same path as a scripted action.
DialogScript& DialogScript::form(std::string name, TModalResult result) {
  return form(std::move(name), [result](TForm& f) { f.SetModalResult(result); });
}

// Clearing the queue keeps the destructor from reporting the same expectations again after an
// explicit call.
void DialogScript::verify() {
  for (const Expected& expected : expected_) {
    report_unscripted("Expected " + describe(expected.kind, expected.text) + " never came");
  }
  expected_.clear();
}

std::string DialogScript::describe(DialogKind kind, const std::string& text) {
  std::string description = dialog_kind_name(kind);
  if (!text.empty()) description += " \"" + text + "\"";
  return description;
}

void DialogScript::cancelled(const DialogRequest& request) {
  cancelled_.push_back(describe(request.kind, request.text));
}

DialogAnswer DialogScript::answer(const DialogRequest& request) {
  // File and printer dialogs are known by their kind, the others by text.
  const bool by_kind = request.kind != DialogKind::message && request.kind != DialogKind::input &&
                       request.kind != DialogKind::form;
  const std::string text = by_kind ? std::string() : request.text;
  seen_.push_back(describe(request.kind, request.text));
  // The answer for every failure below; a Yes/No message box gives mrNo, and the request's own
  // value, copies and file go back unchanged.
  const DialogAnswer closed{request.kind == DialogKind::message ? cancel_result(request.buttons)
                                                                  : mrCancel,
                            request.value, request.copies, request.file};
  if (expected_.empty()) {
    report_unscripted("Unscripted " + describe(request.kind, request.text));
    return closed;
  }
  // A mismatched expectation stays at the front, so one unexpected dialog does not shift the
  // answers of those that follow.
  Expected next = expected_.front();
  if (next.kind != request.kind || next.text != text) {
    report_unscripted("Unscripted " + describe(request.kind, request.text) + " where " +
                      describe(next.kind, next.text) + " was expected");
    return closed;
  }
  expected_.pop_front();
  // A scripted mrYes for a box with only OK and Cancel is reported here and answered mrCancel; its
  // expectation is already used up.
  if (request.kind == DialogKind::message && (request.buttons & result_button(next.result)) == 0) {
    report_unscripted("The answer scripted for " + describe(request.kind, request.text) +
                      " is none of its buttons");
    return closed;
  }
  if (request.kind == DialogKind::form) return run_form(*request.form, std::move(next.action));
  if (!next.file.empty()) return {next.result, request.value, next.copies, next.file};
  return {next.result, next.value, next.copies, {}};
}

DialogAnswer DialogScript::run_form(TForm& form, std::function<void(TForm&)> action) {
  const std::string name = describe(DialogKind::form, form.Name());
  // The zero timer is queued before RunModal blocks, so the action fires once the form's loop
  // runs. With the form as context, it is dropped if the form is destroyed first.
  QTimer::singleShot(0, &form, [&form, action = std::move(action), name] {
    // The action or the events it posted may delete the form, so it is checked before being
    // touched again.
    const QPointer<TForm> alive(&form);
    try {
      action(form);
    } catch (const std::exception& e) {
      report_unscripted("The script of " + name + " failed: " + e.what());
    }
    // What the action posted runs before the form is judged.
    QCoreApplication::processEvents();
    if (alive && form.Modal()) {
      report_unscripted(name + " stayed open after its script");
      form.EndModalLoop(mrCancel);
    }
  });
  return {form.RunModal(), {}, 1};
}

}  // namespace ui
