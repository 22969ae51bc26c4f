#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace os {

// Path helpers. Every failure throws OsError with the path concerned.

bool exists(const std::string& path);
bool is_folder(const std::string& path);
std::uint64_t file_size(const std::string& path);

struct CopyOptions {
  std::size_t block_size = 1024 * 1024;
  // Called after each block with the bytes copied so far; an exception it
  // throws aborts the copy like a failing read or write.
  std::function<void(std::uint64_t copied)> after_block;
};

class FileHandle;

// Copies the bytes of `from` from its start into `to` at the same places,
// block by block; a failing read or write throws with its own reason.
void copy_bytes(const FileHandle& from, const FileHandle& to, const CopyOptions& options = {});

// Copies `source` over `target` through a temporary file beside the target
// that replaces it only when complete and on disk: a failure leaves the old
// target untouched and no partial file behind. The source is opened first,
// so an unreadable source fails before the target is touched.
void copy_file(const std::string& source, const std::string& target, const CopyOptions& options = {});

enum class Replace { no, yes };

// Renames atomically in one file system. With Replace::no an existing
// target makes it fail (EEXIST); with Replace::yes the target is replaced.
void rename_file(const std::string& from, const std::string& to, Replace replace);

void remove_file(const std::string& path);

// Creates one folder; fails when it exists or its parent is missing.
void create_folder(const std::string& path);
// Creates the folder and every missing level above it; an existing folder is fine.
void create_folders(const std::string& path);
// Removes an empty folder.
void remove_folder(const std::string& path);

struct FolderEntry {
  std::string name;
  bool is_folder = false;
};

// The entries directly in a folder, without "." and "..", sorted by name.
std::vector<FolderEntry> list_folder(const std::string& path);

// The path of the entry of `folder` whose name equals `name` ignoring the case
// of letters (Unicode case folding); an exact match wins. No value when none.
std::optional<std::string> find_case_insensitive(const std::string& folder, const std::string& name);

// The names of a folder's entries as one reading of it found them: several
// look-ups that must agree (a file and the one beside it) or a name that is
// most likely missing cost that one reading, not a status call each.
class FolderNames {
 public:
  // Throws OsError when the folder cannot be read.
  explicit FolderNames(const std::string& folder);
  // No value when the folder is missing or is no folder; other failures throw.
  static std::optional<FolderNames> of_existing(const std::string& folder);

  // As find_case_insensitive, among the names read.
  std::optional<std::string> find_case_insensitive(std::string_view name) const;
  bool contains(std::string_view name) const;

 private:
  FolderNames(std::string folder, std::vector<std::string> names);

  std::string folder_;
  std::vector<std::string> names_;
};

// Flushes a file, or a folder's entries, to the disk.
void sync_file(const std::string& path);
void sync_folder(const std::string& path);

}  // namespace os
