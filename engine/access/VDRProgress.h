#pragma once
// Events of long database operations (copies, restructures, maintenance)
// and the engine's wait window behind an event the caller left unset.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/access/VDRUIHooks.h"

// Sender identifies the reporting component; a table's record copies
// report their source dataset.
using TVDRNotifyEvent = std::function<void(const void* Sender)>;
using TVDRProgressEvent = std::function<void(const void* Sender, int32_t PercentDone, bool& Continue)>;

namespace vdr {

// The wait window of one running operation; without a registered window
// layer every call does nothing.
class default_progress {
 public:
  // Shows text; with show_now the window appears without the usual delay.
  void begin(const std::string& text, bool show_now);
  // Without a window Continue keeps its value; else it becomes false when
  // the user pressed Abort.
  void progress(int32_t percent, bool& Continue, bool make_visible);
  void end();

 private:
  std::unique_ptr<wait_window> window_;
};

}  // namespace vdr
