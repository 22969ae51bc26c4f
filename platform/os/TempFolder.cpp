/*
 * Makes uniquely named folders and files for temporary use. The constructor builds a folder below
 * the base and records the process id, which the destructor compares before removing anything;
 * make_file places its files inside that folder.
 */
#include "platform/os/TempFolder.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "platform/os/OsError.h"

namespace os {

namespace {

std::string temp_base() {
  const char* tmpdir = std::getenv("TMPDIR");
  // A relative or empty TMPDIR is ignored, since its meaning would change with the working folder.
  if (tmpdir != nullptr && tmpdir[0] == '/') return tmpdir;
  return "/tmp";
}

// mkdtemp and mkostemps write the unique name over the X's, so they need a modifiable copy.
std::vector<char> writable(const std::string& text) { return {text.begin(), text.end() + 1}; }

}  // namespace

TempFolder::TempFolder(std::string_view prefix) : owner_(::getpid()) {
  auto name = writable(temp_base() + "/" + std::string(prefix) + "XXXXXX");
  if (::mkdtemp(name.data()) == nullptr) throw_errno("create temp folder", name.data());
  path_ = name.data();
}

TempFolder::~TempFolder() {
  // A forked child that exits must not take its parent's folder along.
  if (::getpid() != owner_) return;
  // The error_code overload reports a failed removal without throwing out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

FileHandle TempFolder::make_file(std::string_view prefix, std::string_view suffix, Keep keep) const {
  auto name = writable(path_ + "/" + std::string(prefix) + "XXXXXX" + std::string(suffix));
  // The suffix length tells mkostemps where the six X's end.
  const int fd = ::mkostemps(name.data(), static_cast<int>(suffix.size()), O_CLOEXEC);
  if (fd < 0) throw_errno("create temp file", name.data());
  FileHandle handle = FileHandle::adopt(fd, name.data(), Access::read_write);
  if (keep == Keep::unlink_now && ::unlink(name.data()) != 0) throw_errno("delete", name.data());
  return handle;
}

const TempFolder& private_temp_folder() {
  static const TempFolder folder;
  return folder;
}

}  // namespace os
