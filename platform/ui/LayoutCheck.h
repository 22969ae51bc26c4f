// The layout check of the test driver: a window as the program opens it
// shows no two visible sibling controls over each other, no control
// reaching out of its parent, no caption, label or column header cut, and
// at most one control drawn with the focus. Every grab of the test driver
// (grab, save_png, pixel) runs it on the grabbed widget's window at the
// size the window was first shown with (taken when its show has run its
// handlers), and reports each fault to the
// layout sink; FormTest makes every fault a failure of the running test.
#pragma once

#include <functional>
#include <string>
#include <vector>

class QWidget;

namespace ui::test {

// The faults of window at its current size, each naming the form, the
// control(s) and their rectangles; empty when the layout is sound.
std::vector<std::string> layout_faults(QWidget& window);

// Runs layout_faults on widget's window, resized for the check to the
// client size it was first shown with (a form the test resized is checked
// as the program opens it) and put back afterwards; each fault goes to the
// sink, once.
void check_layout(QWidget& widget);

// Where check_layout reports; without a sink the faults go to stderr.
void set_layout_sink(std::function<void(const std::string&)> sink);

// Lets the check see which controls the style draws with the focus and
// the size each window was first shown with; application() calls it once.
void install_layout_check();

}  // namespace ui::test
