#include "platform/os/NamedMutex.h"

#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/os/OsError.h"

namespace os {

namespace {

bool is_plain_name(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\0') == std::string::npos;
}

// A folder that only its owner can enter: anyone else could swap the lock
// file under us and make two instances believe they are alone.
void require_private_folder(const std::string& folder) {
  struct stat info {};
  if (::lstat(folder.c_str(), &info) != 0) throw_errno("runtime folder", folder);
  if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid() || (info.st_mode & 077) != 0) {
    throw OsError(EACCES, "runtime folder", folder);
  }
}

}  // namespace

std::string user_runtime_folder() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && runtime[0] == '/') {
    struct stat info {};
    if (::stat(runtime, &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid()) {
      return runtime;
    }
  }
  // Fixed below /tmp rather than $TMPDIR, so that every process of the user
  // finds the same folder.
  const std::string folder = "/tmp/zr45-" + std::to_string(::geteuid());
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) throw_errno("create folder", folder);
  require_private_folder(folder);
  return folder;
}

NamedMutex::NamedMutex(const std::string& name) {
  if (!is_plain_name(name)) throw OsError(EINVAL, "named mutex", name);
  file_ = FileHandle(user_runtime_folder() + "/" + name + ".lock", Access::read_write,
                     Disposition::open_always);
  int result;
  do {
    result = ::flock(file_.fd(), LOCK_EX | LOCK_NB);
  } while (result != 0 && errno == EINTR);
  if (result == 0) {
    owned_ = true;
  } else if (errno != EWOULDBLOCK) {
    throw_errno("lock", file_.path());
  }
}

}  // namespace os
