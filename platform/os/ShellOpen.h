#pragma once

#include <string>

namespace os {

// Opens a document or web address with the desktop's registered program
// (xdg-open, started without a shell). True when the opener started and has
// not reported a failure within a few seconds; a viewer that keeps the opener
// running counts as opened. `opener` replaces xdg-open, for tests.
bool shell_open(const std::string& target, const std::string& opener = "xdg-open");

}  // namespace os
