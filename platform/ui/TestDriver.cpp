/*
 * Turns a test's requests into Qt events on real widgets and lets the event loop run before
 * returning, so the results can be checked on the next line. application() has to come first,
 * because the widgets need the QApplication it builds. type_text() takes the focus itself, while
 * press_key() and click() send to the widget as it stands. Images and pixels go through grab(),
 * which checks the layout before it renders.
 */
#include "platform/ui/TestDriver.h"

#include <cstdlib>
#include <memory>

#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QPixmap>
#include <QTest>
#include <QThread>
#include <QWidget>
#include <QWindow>

#include "platform/ui/EventGuard.h"
#include "platform/ui/Forms.h"
#include "platform/ui/LayoutCheck.h"

namespace ui::test {

QApplication& application() {
  // Static, because QApplication keeps a reference to argc and reads argv for as long as it lives.
  static int argc = 1;
  static char name[] = "zr45-test";
  static char* argv[] = {name, nullptr};
  // Lives to the end of the process: destroying it among the static
  // destructors would run after Qt's own statics are gone.
  static QApplication* const app = [] {
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication* created = std::make_unique<guarded_application>(argc, argv).release();
    install_layout_check();
    Application->Initialize();
    return created;
  }();
  return *app;
}

void focus(QWidget& widget) {
  QWidget* window = widget.window();
  // A hidden window cannot be activated, so it is shown first.
  if (!window->isVisible()) window->show();
  window->activateWindow();
  QApplication::setActiveWindow(window);
  widget.setFocus(Qt::OtherFocusReason);
  settle();
}

void type_text(QWidget& widget, const std::string& text) {
  focus(widget);
  QTest::keyClicks(&widget, QString::fromUtf8(text.c_str()));
  settle();
}

void press_key(QWidget& widget, int key, Qt::KeyboardModifiers modifiers) {
  QTest::keyClick(&widget, static_cast<Qt::Key>(key), modifiers);
  settle();
}

void click(QWidget& widget) {
  QTest::mouseClick(&widget, Qt::LeftButton, Qt::NoModifier, widget.rect().center());
  settle();
}

void close_by_window_manager(QWidget& widget) {
  QWidget* window = widget.window();
  // Delivered to the native window as the platform delivers the window
  // manager's request; QWindow::close() would be the program's own close.
  if (QWindow* handle = window->windowHandle()) {
    QCloseEvent event;
    QCoreApplication::sendEvent(handle, &event);
  }
  settle();
}

void clear_quit_request() {
  Application->terminated_ = false;
  Application->quit_pending_ = false;
}

void settle() {
  // Timers that are not yet due are not waited for; run_until() does that.
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents(QEventLoop::AllEvents);
}

bool run_until(const std::function<bool()>& condition, int max_ms) {
  QElapsedTimer clock;
  clock.start();
  while (!condition()) {
    // The condition is asked before the clock, so one that already holds succeeds even with max_ms
    // 0.
    if (clock.elapsed() > max_ms) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QThread::msleep(5);
  }
  return true;
}

QImage grab(QWidget& widget) {
  check_layout(widget);
  return widget.grab().toImage();
}

bool save_png(QWidget& widget, const std::string& path) {
  return grab(widget).save(QString::fromUtf8(path.c_str()), "PNG");
}

// Renders the whole widget on each call; for many pixels, call grab() once and read from its
// image.
QColor pixel(QWidget& widget, int x, int y) { return grab(widget).pixelColor(x, y); }

}  // namespace ui::test
