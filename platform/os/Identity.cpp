/*
 * Finds the current user's name and the host name through system calls, with fallbacks for a user
 * the account database does not know: LOGNAME, then USER, then the numeric id.
 */
#include "platform/os/Identity.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "platform/os/OsError.h"

namespace os {

std::string user_name() {
  const uid_t uid = ::geteuid();
  long hint = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(hint > 0 ? static_cast<std::size_t>(hint) : 1024);
  struct passwd entry {};
  struct passwd* found = nullptr;
  int code;
  // ERANGE means the buffer is too small for the entry's strings, so it doubles, for example from
  // 1024 to 2048, and the call is repeated.
  while ((code = ::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found)) == ERANGE) {
    buffer.resize(buffer.size() * 2);
  }
  if (code == 0 && found != nullptr && found->pw_name[0] != '\0') return found->pw_name;
  // Containers often run with a user id that has no passwd entry.
  const char* logname = std::getenv("LOGNAME");
  if (logname != nullptr && logname[0] != '\0') return logname;
  const char* user = std::getenv("USER");
  if (user != nullptr && user[0] != '\0') return user;
  return std::to_string(uid);
}

std::string computer_name() {
  char buffer[256] = {};
  // The last byte is held back and stays zero, so the text is terminated even if the name fills
  // the rest.
  if (::gethostname(buffer, sizeof buffer - 1) != 0) throw_errno("host name", "");
  return buffer;
}

}  // namespace os
