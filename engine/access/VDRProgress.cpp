/*
 * Runs the wait window of one operation: begin closes any earlier window and opens one through the
 * registered hook, progress updates it and reads back a stop request, and end closes it.
 */
#include "engine/access/VDRProgress.h"

namespace vdr {

void default_progress::begin(const std::string& text, bool show_now) {
  end();
  const auto& create = ui_hooks().create_wait_window;
  if (!create) return;
  window_ = create();
  if (!window_) return;
  window_->set_position(0);
  window_->show(text);
  if (show_now) window_->show_now();
  window_->process_messages();
}

void default_progress::progress(int32_t percent, bool& Continue, bool make_visible) {
  if (!window_) return;
  if (make_visible) window_->show_now();
  window_->set_position(percent);
  window_->process_messages();
  Continue = !window_->terminated();
}

void default_progress::end() {
  if (!window_) return;
  // Moving it out first leaves window_ null while close runs, so a nested end returns at once.
  std::unique_ptr<wait_window> window = std::move(window_);
  window->close();
}

}  // namespace vdr
