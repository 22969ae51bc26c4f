// Driving forms in tests under the offscreen platform: typing, clicking,
// focus changes, running posted work, and grabbing a form as an image.
// Like a person's input, each typing or click is followed by the work it
// posted (settle).
#pragma once

#include <functional>
#include <string>

#include <QColor>
#include <QImage>

class QApplication;
class QWidget;

namespace ui::test {

// The application object of the test process, created on first use
// (offscreen unless QT_QPA_PLATFORM says otherwise).
QApplication& application();

// Gives widget the keyboard focus, activating its window first.
void focus(QWidget& widget);
// Focuses widget and types text into it, key by key.
void type_text(QWidget& widget, const std::string& text);
void press_key(QWidget& widget, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
// A left click in the middle of widget.
void click(QWidget& widget);
// Closes widget's window as the window manager's close box or Alt+F4 does:
// a close that comes from outside the program.
void close_by_window_manager(QWidget& widget);
// Runs everything that is posted and due now.
void settle();
// Forgets a quit asked for by an earlier test of the same process.
void clear_quit_request();
// Processes events until condition holds or max_ms have passed; for real
// timers. Answers whether the condition held.
bool run_until(const std::function<bool()>& condition, int max_ms);

// Grabs run the layout check (LayoutCheck.h) on the widget's window first.
QImage grab(QWidget& widget);
bool save_png(QWidget& widget, const std::string& path);
QColor pixel(QWidget& widget, int x, int y);

}  // namespace ui::test
