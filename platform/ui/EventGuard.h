// The one place where an exception a handler let through ends. The
// application object of the program and of the tests delivers every event
// through it: input, timers, posted window messages and the callbacks of
// the dialog service. A failure there undoes what its action had begun,
// is logged, and is told to the user in German; the window and the session
// stay as they were, since Qt's own code cannot be unwound safely and the
// program would otherwise end with the session's work unsaved.
#pragma once

#include <exception>
#include <functional>
#include <string>

#include <QApplication>

namespace ui {

class guarded_application : public QApplication {
 public:
  guarded_application(int& argc, char** argv);
  bool notify(QObject* receiver, QEvent* event) override;
};

// Shown when a handler failed: what was not done, then the error itself.
inline constexpr const char* kAktionNichtAusgefuehrt =
    "Die Aktion wurde wegen eines Fehlers nicht ausgeführt; ihre begonnenen Änderungen wurden nicht "
    "gespeichert. Das Fenster und die Sitzung bleiben geöffnet.";
std::string failure_message(const std::string& error);

// The layer that began a change undoes it: the data layer rolls back a
// write transaction that no running routine owns any more. One hook; a new
// one replaces the old, an empty one removes it.
void set_failure_rollback(std::function<void()> rollback);
// Where failures are logged; stderr unless set (tests read the lines).
void set_failure_log(std::function<void(const std::string&)> log);

// Rolls back and logs a failed handler's error (not for EAbort, which is
// silent by design); the caller tells the user.
void note_failure(std::exception_ptr error);
// All of it for an exception that left a handler: rolls back, logs and
// shows failure_message through the dialog service. An EAbort is only
// logged: it stays silent, but a handler should have taken it.
void report_escaped(std::exception_ptr error);

}  // namespace ui
