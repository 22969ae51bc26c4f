/*
 * Keeps the main window's messages in Qt's event queue: what is posted to the inner target object
 * waits there until run_posted sends it, and the target then logs it and looks up its handler.
 */
#include "app/data/testing/FakePorts.h"

#include <QCoreApplication>
#include <QObject>

#include "platform/rtl/StringList.h"
#include "platform/ui/Messages.h"
#include "platform/ui/TestDriver.h"

namespace data::testing {

class fake_main_window::target : public QObject {
 public:
  explicit target(fake_main_window& window) : window_(window) {}

  bool event(QEvent* event) override {
    if (event->type() != ui::WindowMessageEvent::type()) return QObject::event(event);
    const TMessage& m = static_cast<ui::WindowMessageEvent*>(event)->message();
    window_.received_.push_back({m.Msg, m.LParam});
    // A number without a handler is still logged and counts as handled.
    if (auto handler = window_.handlers.find(m.Msg); handler != window_.handlers.end()) handler->second(m.LParam);
    return true;
  }

 private:
  fake_main_window& window_;
};

fake_main_window::fake_main_window() {
  // Posted messages need the application's event queue.
  ui::test::application();
  target_ = std::make_unique<target>(*this);
  A1 = this;
}

fake_main_window::~fake_main_window() { A1 = nullptr; }

void fake_main_window::run_posted() {
  // Naming receiver and event type leaves other pending events in the queue.
  QCoreApplication::sendPostedEvents(target_.get(), ui::WindowMessageEvent::type());
}

QObject* fake_main_window::message_target() { return target_.get(); }

void fake_main_window::getTMP_RETsl(TStrings& list) {
  list.Clear();
  for (const std::string& line : returned_lines) list.Add(line);
}

}  // namespace data::testing
