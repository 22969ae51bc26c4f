#pragma once
// Runs a handler when a control gains (or loses) the focus to another
// control of its window; a window that merely gives the focus to a message
// box or takes it back is no entering or leaving.

#include <functional>
#include <utility>

#include <QEvent>
#include <QFocusEvent>
#include <QObject>
#include <QWidget>

#include "platform/ui/Forms.h"

namespace mainwindow {

class focus_hook : public QObject {
 public:
  focus_hook(QWidget& watched, QEvent::Type type, std::function<void()> handler)
      : type_(type), handler_(std::move(handler)) {
    watched.installEventFilter(this);
  }

  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() != type_) return false;
    const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
    if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) ui::guarded(handler_);
    return false;
  }

 private:
  QEvent::Type type_;
  std::function<void()> handler_;
};

}  // namespace mainwindow
