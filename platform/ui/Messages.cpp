/*
 * Carries numbered messages as Qt events, either queued by PostMessage or delivered by SendMessage
 * before it returns.
 */
#include "platform/ui/Messages.h"

#include <QCoreApplication>

namespace ui {

WindowMessageEvent::WindowMessageEvent(const TMessage& message)
    : QEvent(type()), message_(message) {}

QEvent::Type WindowMessageEvent::type() {
  // Registered once on first use; a handler compares event types with this one number.
  static const auto registered = static_cast<QEvent::Type>(QEvent::registerEventType());
  return registered;
}

}  // namespace ui

void PostMessage(QObject* target, unsigned message, std::intptr_t wparam, std::intptr_t lparam) {
  if (target == nullptr) return;
  // The event queue takes ownership of the event.
  QCoreApplication::postEvent(target,
                              new ui::WindowMessageEvent(TMessage{message, wparam, lparam, 0}));
}

std::intptr_t SendMessage(QObject* target, unsigned message, std::intptr_t wparam,
                          std::intptr_t lparam) {
  if (target == nullptr) return 0;
  ui::WindowMessageEvent event(TMessage{message, wparam, lparam, 0});
  QCoreApplication::sendEvent(target, &event);
  // The event lives on this stack, so a handler's Result is still readable here; unhandled, it
  // stays 0.
  return event.message().Result;
}
