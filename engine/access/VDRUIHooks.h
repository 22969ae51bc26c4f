// How the engine's components reach the engine's own windows (the progress
// window of long operations, the password window and its message boxes)
// without knowing the window layer: the window library registers its
// handlers here at start; with none registered, operations run without
// windows, a refused password is not asked again and no question is asked.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace vdr {

// The progress window of one long database operation.
class wait_window {
 public:
  virtual ~wait_window() = default;
  // Shows text; the window itself appears only after a short delay, and
  // not at all when it is closed or past half of the work by then.
  virtual void show(const std::string& text) = 0;
  // Makes the window visible at once.
  virtual void show_now() = 0;
  virtual void set_position(int percent) = 0;
  // Lets the application handle what is pending; clicks on the window's
  // buttons arrive here.
  virtual void process_messages() = 0;
  // The user asked to abort the operation.
  virtual bool terminated() const = 0;
  virtual void close() = 0;
};

enum class message_kind { information, warning, confirmation };

struct ui_handlers {
  std::function<std::unique_ptr<wait_window>()> create_wait_window;
  // Asks for the password of a database file; on OK the typed text goes
  // into password and the answer is true.
  std::function<bool(const std::string& database_name, std::string& password)> ask_password;
  // A message box of the engine (repair question, conversion notice, repair
  // log): OK for information and warning, Yes and No for a confirmation,
  // whose answer is true for Yes.
  std::function<bool(message_kind kind, const std::string& text)> show_message;
};

inline ui_handlers& ui_hooks() {
  static ui_handlers handlers;
  return handlers;
}

}  // namespace vdr
