#include "app/session/Versions_.h"

#include <cctype>
#include <string_view>

// Defined by the program ZR45V2 from its project version; absent in
// anything else that links this library.
extern "C" const char* zr45_version_stamp() __attribute__((weak));

namespace session {
namespace {

bool is_version(std::string_view text) {
  int numbers = 0;
  size_t digits = 0;
  for (const char c : text) {
    if (std::isdigit(static_cast<unsigned char>(c)) != 0) {
      ++digits;
    } else if (c == '.' && digits > 0) {
      ++numbers;
      digits = 0;
    } else {
      return false;
    }
  }
  return digits > 0 && numbers == 3;
}

}  // namespace

std::string versionstext(const char* stamp) {
  if (stamp == nullptr || !is_version(stamp)) return keine_versionsinformationen;
  return stamp;
}

}  // namespace session

std::string getversioninfo() {
  return session::versionstext(zr45_version_stamp != nullptr ? zr45_version_stamp() : nullptr);
}
