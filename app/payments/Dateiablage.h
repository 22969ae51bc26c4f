#pragma once
// Payment files replace their target only when complete: the bytes go to a
// temporary file beside it, which is then renamed over the target. A failure
// leaves the older file as it was and no temporary file behind.

#include <string>
#include <string_view>

namespace payments {

// Creates the target's folder when missing; raises EFCreateError or
// EWriteError.
void datei_ersetzen(const std::string& pfad, std::string_view bytes);

}  // namespace payments
