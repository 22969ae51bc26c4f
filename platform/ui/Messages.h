// Window messages: numbered messages posted to a form (handled after the
// running handler returns, also inside modal loops) or sent to it (handled
// at once). The numbers are the forms' own, WM_USER + n.
#pragma once

#include <cstdint>

#include <QEvent>

class QObject;

constexpr unsigned WM_USER = 0x0400;

struct TMessage {
  unsigned Msg = 0;
  std::intptr_t WParam = 0;
  std::intptr_t LParam = 0;
  std::intptr_t Result = 0;
};

void PostMessage(QObject* target, unsigned message, std::intptr_t wparam = 0,
                 std::intptr_t lparam = 0);
std::intptr_t SendMessage(QObject* target, unsigned message, std::intptr_t wparam = 0,
                          std::intptr_t lparam = 0);

namespace ui {

// The Qt event that carries a window message.
class WindowMessageEvent : public QEvent {
 public:
  explicit WindowMessageEvent(const TMessage& message);
  static QEvent::Type type();
  TMessage& message() { return message_; }

 private:
  TMessage message_;
};

}  // namespace ui
