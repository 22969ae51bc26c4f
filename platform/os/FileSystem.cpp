/*
 * Offers file and folder operations by path. Copying combines several of them: bytes go to a
 * temporary file beside the target, which is synced, closed and then renamed over it, and the
 * rename also syncs the parent folder. Look-ups that ignore case work on a FolderNames, a snapshot
 * of one folder reading that later changes on disk do not reach. Most failures become OsError,
 * while the plain yes-or-no tests answer false.
 */
#include "platform/os/FileSystem.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <vector>

#include "platform/os/FileHandle.h"
#include "platform/os/OsError.h"
#include "platform/rtl/Strings.h"

namespace os {

namespace {

std::string parent_folder(const std::string& path) {
  const std::string parent = std::filesystem::path(path).parent_path().string();
  // A bare "a.txt" has an empty parent, which stands for the current folder.
  return parent.empty() ? "." : parent;
}

struct stat stat_or_throw(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) throw_errno("stat", path);
  return info;
}

// A new, empty file beside `target`, hidden by a leading dot, with a name no
// one else uses.
FileHandle create_sibling_temp(const std::string& target) {
  // One generator per thread, seeded once, needs no lock.
  thread_local std::mt19937_64 random{std::random_device{}()};
  const std::filesystem::path path(target);
  // The temporary file must share the target's folder, because a rename cannot cross file systems.
  const std::string stem = parent_folder(target) + "/." + path.filename().string() + ".tmp-";
  for (int attempt = 0;; ++attempt) {
    const std::string candidate = stem + std::to_string(random() % 1000000000u);
    try {
      // Exclusive creation both tests and claims the name, so two writers cannot get the same
      // file.
      return FileHandle(candidate, Access::read_write, Disposition::create_new);
    } catch (const OsError& error) {
      // Only a taken name is worth another try; after 101 tries, or on another error such as a
      // missing folder, the exception passes on.
      if (error.code() != EEXIST || attempt >= 100) throw;
    }
  }
}

struct DirCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};

// Not copyable, since two owners would close the same number twice, and by the second time it may
// belong to another file.
struct FdCloser {
  const int fd;
  explicit FdCloser(int descriptor) : fd(descriptor) {}
  FdCloser(const FdCloser&) = delete;
  FdCloser& operator=(const FdCloser&) = delete;
  ~FdCloser() { ::close(fd); }
};

// As much as one read of a folder's entries takes, as opendir reads them.
constexpr std::size_t kFolderReadBytes = 32 * 1024;

// Callers pass 0 or O_DIRECTORY as flags; the latter makes a path that is no folder fail. Opening
// for reading is enough for fsync.
void sync_path(const std::string& path, int flags) {
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | flags);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) throw_errno("sync", path);
  // A bare descriptor: flushing needs no identity of the file, which a
  // handle would take with a status call.
  const FdCloser closer(fd);
  if (::fsync(fd) != 0) throw_errno("sync", path);
}

// Returns a negative value with errno still set, so that each caller can decide which failures
// matter.
int open_folder(const std::string& folder) {
  int fd;
  do {
    fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// A name look-up reads the entries straight from the kernel: it needs
// neither their kinds nor an order, nor the status call opendir makes.
std::vector<std::string> entry_names(int fd, const std::string& folder) {
  // Takes over the descriptor at once, so it is closed even if reading or an allocation throws.
  const FdCloser closer{fd};
  std::vector<std::string> names;
  // Left unfilled: the kernel writes what is read.
  const auto buffer = std::make_unique_for_overwrite<char[]>(kFolderReadBytes);
  for (;;) {
    const ssize_t filled = ::getdents64(fd, buffer.get(), kFolderReadBytes);
    if (filled < 0) throw_errno("list folder", folder);
    if (filled == 0) return names;
    for (ssize_t at = 0; at < filled;) {
      const auto* entry = reinterpret_cast<const dirent64*>(buffer.get() + at);
      const std::string_view entry_name(entry->d_name);
      if (entry_name != "." && entry_name != "..") names.emplace_back(entry_name);
      // Records vary in length with the name, so the next one is found by the record's own length
      // rather than by the structure's size.
      at += entry->d_reclen;
    }
  }
}

}  // namespace

// Follows links, so a dangling link counts as missing, and so does a path that cannot be examined.
bool exists(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0;
}

bool is_folder(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::uint64_t file_size(const std::string& path) {
  const struct stat info = stat_or_throw(path);
  if (S_ISDIR(info.st_mode)) throw OsError(EISDIR, "size", path);
  return static_cast<std::uint64_t>(info.st_size);
}

void copy_bytes(const FileHandle& from, const FileHandle& to, const CopyOptions& options) {
  // A block size of 0 is raised to 1: a read of no bytes would look like the end of the file and
  // copy nothing.
  std::vector<char> block(std::max<std::size_t>(options.block_size, 1));
  std::uint64_t copied = 0;
  for (;;) {
    const std::size_t n = from.read_at(block.data(), block.size(), copied);
    if (n == 0) break;
    to.write_at(block.data(), n, copied);
    copied += n;
    if (options.after_block) options.after_block(copied);
    // A short block is the last one and saves a further read. With 1 MiB blocks, 2.5 MiB ends here
    // after the third block, while exactly 2 MiB needs a third read that returns 0.
    if (n < block.size()) break;
  }
}

void copy_file(const std::string& source, const std::string& target, const CopyOptions& options) {
  const FileHandle from(source, Access::read_only, Disposition::open_existing);
  FileHandle temp = create_sibling_temp(target);
  // Copied, because the handle loses its path when it is reset below.
  const std::string temp_path = temp.path();
  try {
    copy_bytes(from, temp, options);
    // The order matters: the data must be on disk, and a failing close noticed, before the name of
    // the old target passes to the new file.
    temp.sync();
    temp.close();
    rename_file(temp_path, target, Replace::yes);
  } catch (...) {
    // Assigning an empty handle closes the descriptor, if still open, without throwing, so the
    // original exception is the one passed on.
    temp = FileHandle();
    ::unlink(temp_path.c_str());
    throw;
  }
}

void rename_file(const std::string& from, const std::string& to, Replace replace) {
  const int result = replace == Replace::yes
                         ? ::rename(from.c_str(), to.c_str())
                         : ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
  if (result != 0) throw_errno("rename '" + from + "' to", to);
  // The new name lives in the folder, so the folder must be flushed for the rename to survive a
  // crash.
  sync_folder(parent_folder(to));
}

void remove_file(const std::string& path) {
  if (::unlink(path.c_str()) != 0) throw_errno("delete", path);
}

void create_folder(const std::string& path) {
  if (::mkdir(path.c_str(), 0777) != 0) throw_errno("create folder", path);
}

void create_folders(const std::string& path) {
  std::error_code error;
  std::filesystem::create_directories(path, error);
  if (error) throw OsError(error.value(), "create folder", path);
  // Checked separately, so that a path occupied by something other than a folder never counts as
  // success.
  if (!is_folder(path)) throw OsError(ENOTDIR, "create folder", path);
}

void remove_folder(const std::string& path) {
  if (::rmdir(path.c_str()) != 0) throw_errno("remove folder", path);
}

std::vector<FolderEntry> list_folder(const std::string& path) {
  const std::unique_ptr<DIR, DirCloser> dir(::opendir(path.c_str()));
  if (!dir) throw_errno("list folder", path);
  std::vector<FolderEntry> entries;
  for (;;) {
    // readdir returns null both at the end and on failure; only an errno cleared beforehand tells
    // them apart.
    errno = 0;
    const dirent* entry = ::readdir(dir.get());
    if (entry == nullptr) {
      if (errno != 0) throw_errno("list folder", path);
      break;
    }
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    bool folder = entry->d_type == DT_DIR;
    // Some file systems do not report the kind, and a link reports itself. The status call follows
    // links, so a link to a folder counts as a folder and a dangling one does not.
    if (entry->d_type == DT_UNKNOWN || entry->d_type == DT_LNK) {
      struct stat info {};
      folder = ::fstatat(::dirfd(dir.get()), entry->d_name, &info, 0) == 0 && S_ISDIR(info.st_mode);
    }
    entries.push_back({name, folder});
  }
  // Names compare by bytes, so "B" comes before "a".
  std::sort(entries.begin(), entries.end(),
            [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
  return entries;
}

std::optional<std::string> find_case_insensitive(const std::string& folder, const std::string& name) {
  const std::string exact = folder + "/" + name;
  struct stat info {};
  // An exact name is answered without reading the folder. Links are not followed here, so a
  // dangling link is still found.
  if (::lstat(exact.c_str(), &info) == 0) return exact;
  return FolderNames(folder).find_case_insensitive(name);
}

FolderNames::FolderNames(std::string folder, std::vector<std::string> names)
    : folder_(std::move(folder)), names_(std::move(names)) {}

FolderNames::FolderNames(const std::string& folder) : folder_(folder) {
  const int fd = open_folder(folder);
  if (fd < 0) throw_errno("list folder", folder);
  names_ = entry_names(fd, folder);
}

std::optional<FolderNames> FolderNames::of_existing(const std::string& folder) {
  const int fd = open_folder(folder);
  if (fd < 0) {
    // Must come straight after the failed open, before anything else can change errno.
    if (errno == ENOENT || errno == ENOTDIR) return std::nullopt;
    throw_errno("list folder", folder);
  }
  return FolderNames(folder, entry_names(fd, folder));
}

std::optional<std::string> FolderNames::find_case_insensitive(std::string_view name) const {
  // The smallest matching name wins, as it would first in a sorted listing,
  // so that the same file is found whatever order the folder keeps.
  const std::string* found = nullptr;
  for (const std::string& entry : names_) {
    // An exact match returns at once, even if a smaller match was noted earlier. Looking for
    // "DATA.txt" among "data.txt" and "Data.txt" finds no exact one and gives "Data.txt", as "D"
    // sorts before "d".
    if (entry == name) return folder_ + "/" + entry;
    if ((found == nullptr || entry < *found) && AnsiSameText(entry, name)) found = &entry;
  }
  if (found == nullptr) return std::nullopt;
  return folder_ + "/" + *found;
}

// Compares exactly, unlike the look-up above.
bool FolderNames::contains(std::string_view name) const { return std::ranges::find(names_, name) != names_.end(); }

void sync_file(const std::string& path) { sync_path(path, 0); }

void sync_folder(const std::string& path) { sync_path(path, O_DIRECTORY); }

}  // namespace os
