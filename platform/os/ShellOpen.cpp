#include "platform/os/ShellOpen.h"

#include <chrono>

#include "platform/os/OsError.h"
#include "platform/os/Process.h"

namespace os {

namespace {

// Openers that hand the document to a running desktop return at once; some
// run the viewer themselves and return only when it closes.
constexpr std::chrono::seconds opener_grace{3};

}  // namespace

bool shell_open(const std::string& target, const std::string& opener) {
  if (target.empty()) return false;
  // A name beginning with "-" must not read as an option of the opener.
  const std::string argument = target.front() == '-' ? "./" + target : target;
  try {
    Process process = Process::start({opener, argument});
    const auto status = process.wait_for(opener_grace);
    return !status || (status->signal == 0 && status->exit_code == 0);
  } catch (const OsError&) {
    return false;
  }
}

}  // namespace os
