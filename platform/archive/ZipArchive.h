#pragma once
// Zip archives of plain files, stored by name without folder. Entry names
// coming from outside are reduced to their last path element, so neither a
// written nor an extracted entry can point outside its folder.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/archive/ArchiveError.h"

namespace archive {

// The last element of an entry name, with "/" and "\" both separating;
// throws ArchiveError(bad_name) when nothing usable is left ("", ".", "..").
std::string plain_entry_name(const std::string& name);

// Collects entries and writes the archive on close(): first under a
// temporary name beside the target, then renamed over it, so a failure
// leaves the previous file (or none) and never a half-written archive.
// Source files are read when the archive is closed.
class zip_writer {
 public:
  explicit zip_writer(std::filesystem::path archive);
  // Without close() nothing is written.
  ~zip_writer();
  zip_writer(const zip_writer&) = delete;
  zip_writer& operator=(const zip_writer&) = delete;

  // Adds a file under entry_name (reduced to its plain name); an entry of
  // the same name is replaced.
  void add_file(const std::filesystem::path& file, const std::string& entry_name);
  void add_bytes(const std::string& entry_name, std::string bytes);
  // Adds the regular files directly in folder whose names match mask
  // ("*.kto"; "*" and "?" as wildcards, case-insensitive), no recursion,
  // leaving out the archive itself. The number of files added.
  int add_folder(const std::filesystem::path& folder, const std::string& mask);
  // The entry names in the order they will be written.
  std::vector<std::string> entry_names() const;
  void close();

 private:
  struct entry {
    std::string name;
    std::filesystem::path file;  // empty: bytes
    std::string bytes;
  };
  void put(entry item);

  std::filesystem::path archive_;
  std::vector<entry> entries_;
  bool closed_ = false;
};

// One entry of an archive's listing.
struct zip_entry {
  std::string name;
  std::uint64_t size = 0;
};

std::vector<zip_entry> list_entries(const std::filesystem::path& archive);

// What one extraction may write. The defaults suit the archives extracted
// here, a company's database pair and files: absolute limits far above a
// company's data and far below a disk, and a ratio to the archive's own
// size, since a database packs to a few hundredths at most; an archive that
// expands further is a bomb. Below the floor the ratio does not apply.
struct extract_limits {
  std::uint64_t total = std::uint64_t{16} << 30;
  std::uint64_t entry = std::uint64_t{8} << 30;
  std::uint64_t ratio = 200;
  std::uint64_t floor = std::uint64_t{256} << 20;

  // The limits for an archive of this many bytes: total and entry lowered
  // to ratio times its size, but not below the floor.
  extract_limits for_archive(std::uint64_t archive_size) const;
};

// Extracts every file entry into folder under its plain name ("../x" lands
// as "x", "a/b" as "b"); folder entries are skipped. Refused before anything
// is written: a symbolic link (link), two entries of one plain name
// (duplicate), declared sizes past the limits (too_large). The entries are
// extracted into a hidden folder inside folder and moved in only once all
// of them were read whole and within the limits; a damaged entry (read),
// bytes past a limit (too_large) or a write error leave folder as it was.
// The paths written.
std::vector<std::filesystem::path> extract_all(const std::filesystem::path& archive,
                                               const std::filesystem::path& folder,
                                               const extract_limits& limits = {});

}  // namespace archive
