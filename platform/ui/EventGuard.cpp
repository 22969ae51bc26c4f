#include "platform/ui/EventGuard.h"

#include <cstdio>
#include <optional>
#include <utility>

#include "platform/rtl/Exceptions.h"
#include "platform/ui/Dialogs.h"

namespace ui {

namespace {

std::function<void()>& rollback_hook() {
  static std::function<void()> hook;
  return hook;
}

std::function<void(const std::string&)>& log_hook() {
  static std::function<void(const std::string&)> hook;
  return hook;
}

// The error's own text; nullopt for the silent EAbort.
std::optional<std::string> error_text(std::exception_ptr error) {
  try {
    std::rethrow_exception(std::move(error));
  } catch (const EAbort&) {
    return std::nullopt;
  } catch (const std::exception& e) {
    return std::string(e.what());
  } catch (...) {
    return std::string("Unbekannter Fehler");
  }
}

void log_line(const std::string& line) {
  if (log_hook()) {
    log_hook()(line);
    return;
  }
  std::fprintf(stderr, "ZR45: %s\n", line.c_str());
  std::fflush(stderr);
}

void roll_back() {
  if (!rollback_hook()) return;
  try {
    rollback_hook()();
  } catch (const std::exception& e) {
    log_line(std::string("rollback after a failed handler failed: ") + e.what());
  } catch (...) {
    log_line("rollback after a failed handler failed");
  }
}

}  // namespace

guarded_application::guarded_application(int& argc, char** argv) : QApplication(argc, argv) {}

bool guarded_application::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (...) {
    report_escaped(std::current_exception());
    // The event counts as handled: nobody else is to act on it half done.
    return true;
  }
}

std::string failure_message(const std::string& error) {
  return std::string(kAktionNichtAusgefuehrt) + "\n\nFehler: " + error;
}

void set_failure_rollback(std::function<void()> rollback) { rollback_hook() = std::move(rollback); }

void set_failure_log(std::function<void(const std::string&)> log) { log_hook() = std::move(log); }

void note_failure(std::exception_ptr error) {
  const std::optional<std::string> text = error_text(std::move(error));
  if (!text) return;
  roll_back();
  log_line("a handler failed: " + *text);
}

void report_escaped(std::exception_ptr error) {
  const std::optional<std::string> text = error_text(error);
  if (!text) {
    // Silent for the user, as an abort is meant; the log names the handler
    // that let it through.
    log_line("an abort left an unguarded handler");
    return;
  }
  note_failure(std::move(error));
  try {
    MessageDlg(failure_message(*text), mtError, mbOK);
  } catch (...) {
    // Telling the user failed as well; the log has it.
    log_line("the failure could not be shown");
  }
}

}  // namespace ui
