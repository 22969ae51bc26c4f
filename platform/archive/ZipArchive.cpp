/*
 * Writes, lists and unpacks zip archives with libzip and reports failures as ArchiveError.
 * zip_writer only collects entries; close builds the archive under a temporary name beside the
 * target and renames it into place. extract_all works out its limits from the archive's size,
 * checks the entry headers, unpacks into a staging folder and moves the files out only when all of
 * them are whole. Entry names lose their folders both when added and when extracted, while
 * list_entries returns them as stored.
 */
#include "platform/archive/ZipArchive.h"

#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <random>
#include <set>
#include <system_error>

namespace archive {
namespace {

namespace fs = std::filesystem;

// The text belongs to the handle, so it has to be fetched before the handle is discarded.
std::string library_error(zip_t* handle) {
  const char* text = handle != nullptr ? zip_strerror(handle) : nullptr;
  return text != nullptr ? text : "unknown error";
}

std::string opening_error(int code) {
  zip_error_t error;
  zip_error_init_with_code(&error, code);
  // Copied into a string first, because zip_error_fini releases what the text may point to.
  std::string text = zip_error_strerror(&error);
  zip_error_fini(&error);
  return text;
}

// zip_discard drops the handle without writing, so an exception on the way never commits a
// half-built archive.
struct discard_archive {
  void operator()(zip_t* handle) const { zip_discard(handle); }
};
using archive_handle = std::unique_ptr<zip_t, discard_archive>;

archive_handle open_for_reading(const fs::path& archive) {
  int code = 0;
  // ZIP_CHECKCONS makes libzip compare the archive's headers with each other and refuse to open it
  // if they disagree.
  zip_t* handle = zip_open(archive.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
  if (handle == nullptr)
    throw ArchiveError(ArchiveErrorCode::open, "Archiv " + archive.string() + " nicht lesbar: " + opening_error(code));
  return archive_handle(handle);
}

// A name beside the target that no other writer picks.
fs::path temporary_beside(const fs::path& archive) {
  // The name is in the target's own folder so that the later rename stays within one file system.
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    fs::path candidate = archive;
    candidate += ".tmp" + std::to_string(::getpid()) + "_" + std::to_string(random());
    std::error_code ignored;
    if (!fs::exists(candidate, ignored)) return candidate;
  }
  throw ArchiveError(ArchiveErrorCode::write, "Kein temporärer Name neben " + archive.string());
}

bool is_link(zip_t* handle, zip_uint64_t index) {
  zip_uint8_t system = 0;
  zip_uint32_t attributes = 0;
  if (zip_file_get_external_attributes(handle, index, 0, &system, &attributes) != 0) return false;
  if (system != ZIP_OPSYS_UNIX) return false;
  // For entries made on Unix the upper 16 bits hold the file mode. With attributes 0xA1FF0000 the
  // shift gives 0xA1FF, the mask leaves 0xA000, and that is S_IFLNK.
  return ((attributes >> 16) & S_IFMT) == S_IFLNK;
}

// The bytes extracted so far against the limits; the bytes an entry really
// yields count, whatever its header declared.
class extraction_budget {
 public:
  explicit extraction_budget(const extract_limits& limits) : limits_(limits) {}
  // entry_bytes is what the current entry has yielded so far, more only its latest piece. With a
  // total limit of 100, an entry of 60 bytes followed by a piece of 50 makes 110 and is refused,
  // even if each is within the entry limit.
  void add(std::uint64_t entry_bytes, std::uint64_t more, const std::string& name) {
    total_ += more;
    if (entry_bytes > limits_.entry || total_ > limits_.total) refuse(name);
  }
  // Takes the full size from an entry's header, once per entry, and sums it apart from the bytes
  // really read.
  void check_declared(std::uint64_t entry_bytes, const std::string& name) {
    declared_ += entry_bytes;
    if (entry_bytes > limits_.entry || declared_ > limits_.total) refuse(name);
  }

 private:
  [[noreturn]] void refuse(const std::string& name) const {
    throw ArchiveError(ArchiveErrorCode::too_large, "Archiv zu groß zum Entpacken (bei " + name + ")");
  }
  extract_limits limits_;
  std::uint64_t total_ = 0;
  std::uint64_t declared_ = 0;
};

void write_entry(zip_t* handle, zip_uint64_t index, const fs::path& target, const std::string& name,
                 extraction_budget& budget) {
  struct close_file {
    void operator()(zip_file_t* file) const { zip_fclose(file); }
  };
  // The owner closes the entry on every way out, including the throws below.
  std::unique_ptr<zip_file_t, close_file> file(zip_fopen_index(handle, index, 0));
  if (!file) throw ArchiveError(ArchiveErrorCode::read, "Eintrag nicht lesbar: " + library_error(handle));
  std::ofstream out(target, std::ios::binary | std::ios::trunc);
  if (!out) throw ArchiveError(ArchiveErrorCode::write, "Datei nicht schreibbar: " + target.string());
  char buffer[65536];
  std::uint64_t written = 0;
  for (;;) {
    const zip_int64_t got = zip_fread(file.get(), buffer, sizeof buffer);
    if (got < 0) throw ArchiveError(ArchiveErrorCode::read, "Eintrag nicht lesbar: " + name);
    if (got == 0) break;
    written += static_cast<std::uint64_t>(got);
    // Counted before it is written, so the piece that passes a limit does not reach the disk.
    budget.add(written, static_cast<std::uint64_t>(got), name);
    out.write(buffer, got);
  }
  // libzip checks the check sum only once the entry is read to its end.
  out.close();
  // A write that failed in the loop leaves its mark on the stream, and close flushes the rest, so
  // this one check covers both.
  if (!out) throw ArchiveError(ArchiveErrorCode::write, "Datei nicht schreibbar: " + target.string());
}

// A hidden folder inside folder for the entries until all are whole; it
// goes with everything in it when the extraction ends either way.
class staging_folder {
 public:
  explicit staging_folder(const fs::path& folder) {
    std::random_device random;
    for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
      const fs::path candidate =
          folder / (".entpacken" + std::to_string(::getpid()) + "_" + std::to_string(random()));
      std::error_code error;
      // An existing name returns false without an error and leads to another attempt; a real
      // error, such as a missing folder, ends the search at once.
      if (fs::create_directory(candidate, error)) path_ = candidate;
      else if (error) throw ArchiveError(ArchiveErrorCode::write, "Ordner nicht beschreibbar: " + folder.string());
    }
    if (path_.empty()) throw ArchiveError(ArchiveErrorCode::write, "Kein temporärer Ordner in " + folder.string());
  }
  ~staging_folder() {
    std::error_code ignored;
    // The error code form is used because a destructor must not throw.
    fs::remove_all(path_, ignored);
  }
  // A copy would remove the folder while the other object still uses it.
  staging_folder(const staging_folder&) = delete;
  staging_folder& operator=(const staging_folder&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

struct file_entry {
  zip_uint64_t index;
  std::string name;
};

// The file entries to extract, checked before a byte is written.
std::vector<file_entry> entries_to_extract(zip_t* handle, const fs::path& archive, const extract_limits& limits) {
  const zip_int64_t count = zip_get_num_entries(handle, 0);
  std::vector<file_entry> files;
  std::set<std::string> names;
  extraction_budget declared(limits);
  for (zip_int64_t index = 0; index < count; ++index) {
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(handle, index, 0, &stat) != 0 || stat.name == nullptr)
      throw ArchiveError(ArchiveErrorCode::read, "Archiv " + archive.string() + ": " + library_error(handle));
    const std::string name = stat.name;
    if (is_link(handle, index))
      throw ArchiveError(ArchiveErrorCode::link, "Archiv " + archive.string() + " enthält eine Verknüpfung: " + name);
    // Folder entries end in a separator and yield no file. The link check stands before this, so a
    // link named like a folder is refused and not skipped.
    if (!name.empty() && (name.back() == '/' || name.back() == '\\')) continue;
    std::string plain = plain_entry_name(name);
    // Compared after the folders are gone: "a/x.txt" and "b/x.txt" both become "x.txt", and the
    // second would overwrite the first.
    if (!names.insert(plain).second)
      throw ArchiveError(ArchiveErrorCode::duplicate, "Archiv " + archive.string() + " enthält " + plain + " mehrfach");
    // An entry without a declared size passes here; its bytes are counted while they are read.
    if (stat.valid & ZIP_STAT_SIZE) declared.check_declared(stat.size, plain);
    files.push_back(file_entry{static_cast<zip_uint64_t>(index), std::move(plain)});
  }
  return files;
}

}  // namespace

std::string plain_entry_name(const std::string& name) {
  // Both separators count, whichever comes last: "a\b/c.txt" gives "c.txt". A name ending in a
  // separator leaves nothing and is refused.
  const std::size_t cut = name.find_last_of("/\\");
  std::string plain = cut == std::string::npos ? name : name.substr(cut + 1);
  if (plain.empty() || plain == "." || plain == "..")
    throw ArchiveError(ArchiveErrorCode::bad_name, "Ungültiger Name im Archiv: \"" + name + "\"");
  return plain;
}

zip_writer::zip_writer(fs::path archive) : archive_(std::move(archive)) {}

// Destroying the writer does not write the archive; without close the collected entries are simply
// dropped.
zip_writer::~zip_writer() = default;

void zip_writer::put(entry item) {
  // An entry of the same name is replaced at its old position, so names stay unique and the last
  // one added wins.
  auto same = std::find_if(entries_.begin(), entries_.end(), [&](const entry& e) { return e.name == item.name; });
  if (same != entries_.end())
    *same = std::move(item);
  else
    entries_.push_back(std::move(item));
}

void zip_writer::add_file(const fs::path& file, const std::string& entry_name) {
  std::error_code error;
  if (!fs::is_regular_file(file, error))
    throw ArchiveError(ArchiveErrorCode::read, "Keine lesbare Datei: " + file.string());
  // Only the path is kept. The content is read in close, so the file must stay in place until
  // then.
  put(entry{plain_entry_name(entry_name), file, {}});
}

void zip_writer::add_bytes(const std::string& entry_name, std::string bytes) {
  put(entry{plain_entry_name(entry_name), {}, std::move(bytes)});
}

int zip_writer::add_folder(const fs::path& folder, const std::string& mask) {
  std::error_code error;
  fs::directory_iterator it(folder, error);
  if (error) throw ArchiveError(ArchiveErrorCode::read, "Ordner nicht lesbar: " + folder.string());
  std::vector<fs::path> found;
  for (const fs::directory_entry& item : it) {
    std::error_code ignored;
    if (!item.is_regular_file(ignored)) continue;
    const std::string name = item.path().filename().string();
    // Upper and lower case are treated alike: the mask "*.DAT" also takes "a.dat".
    if (::fnmatch(mask.c_str(), name.c_str(), FNM_CASEFOLD) != 0) continue;
    // An earlier archive lying in the same folder is not packed into its successor. A target that
    // does not exist yet matches nothing.
    if (fs::equivalent(item.path(), archive_, ignored)) continue;
    found.push_back(item.path());
  }
  // Directory order is the file system's; name order keeps archives alike.
  std::sort(found.begin(), found.end());
  for (const fs::path& file : found) put(entry{file.filename().string(), file, {}});
  // Counts the files found, including those that replaced an entry of the same name.
  return static_cast<int>(found.size());
}

std::vector<std::string> zip_writer::entry_names() const {
  std::vector<std::string> names;
  for (const entry& item : entries_) names.push_back(item.name);
  return names;
}

void zip_writer::close() {
  // closed_ is set only after the rename, so a failed close can be tried again, while a second
  // close after success does nothing.
  if (closed_) return;
  const fs::path temporary = temporary_beside(archive_);
  int code = 0;
  // ZIP_EXCL fails if the file has appeared since temporary_beside looked, so a foreign file is
  // not overwritten.
  zip_t* raw = zip_open(temporary.c_str(), ZIP_CREATE | ZIP_EXCL, &code);
  if (raw == nullptr)
    throw ArchiveError(ArchiveErrorCode::write, "Archiv " + archive_.string() + " nicht anlegbar: " + opening_error(code));
  archive_handle handle(raw);
  // The order matters: the error text comes from the handle, so it is read before the discard, and
  // the temporary file is removed after it.
  auto fail = [&](ArchiveErrorCode kind, const std::string& what) {
    const std::string text = what + ": " + library_error(handle.get());
    handle.reset();
    std::error_code ignored;
    fs::remove(temporary, ignored);
    throw ArchiveError(kind, text);
  };
  for (const entry& item : entries_) {
    // libzip opens a source file only while writing; a file gone since it
    // was added is a read failure, not a write failure.
    if (!item.file.empty() && !std::ifstream(item.file, std::ios::binary))
      fail(ArchiveErrorCode::read, "Datei " + item.file.string() + " nicht lesbar");
    // The buffer source does not copy the bytes, and the 0 tells libzip not to free them; they
    // stay in entries_, which must not change before zip_close.
    zip_source_t* source =
        item.file.empty() ? zip_source_buffer(handle.get(), item.bytes.data(), item.bytes.size(), 0)
                          : zip_source_file(handle.get(), item.file.c_str(), 0, -1);
    if (source == nullptr) fail(ArchiveErrorCode::read, "Datei " + item.file.string() + " nicht lesbar");
    if (zip_file_add(handle.get(), item.name.c_str(), source, ZIP_FL_ENC_UTF_8) < 0) {
      // libzip takes over the source only when zip_file_add succeeds; after a failure it still
      // belongs to this code.
      zip_source_free(source);
      fail(ArchiveErrorCode::write, "Eintrag " + item.name + " nicht hinzufügbar");
    }
  }
  // zip_close writes every entry; on failure the handle stays open and is
  // discarded with whatever libzip had begun.
  if (zip_close(handle.get()) != 0) fail(ArchiveErrorCode::write, "Archiv " + archive_.string() + " nicht schreibbar");
  // A successful zip_close has already freed the handle, so the owner must let go of it without
  // discarding it again.
  handle.release();
  std::error_code renamed;
  if (entries_.empty() && !fs::exists(temporary)) {
    // libzip writes no file for an archive without entries.
    std::ofstream empty(temporary, std::ios::binary);
    // The elements not listed are zero, and all 22 bytes are written.
    static constexpr char end_of_directory[22] = {'P', 'K', 5, 6};
    empty.write(end_of_directory, sizeof end_of_directory);
  }
  // An existing archive is replaced only here, so a failure before this point leaves it as it was.
  fs::rename(temporary, archive_, renamed);
  if (renamed) {
    std::error_code ignored;
    fs::remove(temporary, ignored);
    throw ArchiveError(ArchiveErrorCode::write, "Archiv " + archive_.string() + " nicht schreibbar: " + renamed.message());
  }
  closed_ = true;
}

std::vector<zip_entry> list_entries(const fs::path& archive) {
  archive_handle handle = open_for_reading(archive);
  std::vector<zip_entry> entries;
  const zip_int64_t count = zip_get_num_entries(handle.get(), 0);
  for (zip_int64_t index = 0; index < count; ++index) {
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(handle.get(), index, 0, &stat) != 0 || stat.name == nullptr)
      throw ArchiveError(ArchiveErrorCode::read, "Archiv " + archive.string() + ": " + library_error(handle.get()));
    // A size libzip does not know is reported as 0, just like that of an empty entry.
    entries.push_back(zip_entry{stat.name, (stat.valid & ZIP_STAT_SIZE) ? stat.size : 0});
  }
  return entries;
}

extract_limits extract_limits::for_archive(std::uint64_t archive_size) const {
  // Saturating: a ratio times a huge size must not wrap below the limits.
  const std::uint64_t by_ratio =
      ratio != 0 && archive_size > UINT64_MAX / ratio ? UINT64_MAX : ratio * archive_size;
  extract_limits limits = *this;
  // With ratio 100, floor 1000 and total 5000, an archive of 20 bytes gets max(1000, 2000) = 2000,
  // below 5000. An entry limit of 3000 is then lowered to 2000 as well. A ratio of 0 leaves the
  // floor to decide.
  limits.total = std::min(total, std::max(floor, by_ratio));
  limits.entry = std::min(entry, limits.total);
  return limits;
}

std::vector<fs::path> extract_all(const fs::path& archive, const fs::path& folder, const extract_limits& given) {
  std::error_code size_error;
  const std::uint64_t archive_size = fs::file_size(archive, size_error);
  // An unreadable size counts as 0, which gives the floor as the limit; a missing archive is then
  // reported by open_for_reading.
  const extract_limits limits = given.for_archive(size_error ? 0 : archive_size);
  archive_handle handle = open_for_reading(archive);
  const std::vector<file_entry> files = entries_to_extract(handle.get(), archive, limits);
  const staging_folder staging(folder);
  // A fresh budget for the bytes really read; the declared sizes were summed in
  // entries_to_extract.
  extraction_budget budget(limits);
  for (const file_entry& item : files) write_entry(handle.get(), item.index, staging.path() / item.name, item.name, budget);
  std::vector<fs::path> written;
  // Starts only after every entry was unpacked, so a damaged entry leaves the target folder's
  // files as they were. The rename replaces files of the same name; those moved before a failing
  // rename stay.
  for (const file_entry& item : files) {
    const fs::path target = folder / item.name;
    std::error_code error;
    fs::rename(staging.path() / item.name, target, error);
    if (error) throw ArchiveError(ArchiveErrorCode::write, "Datei nicht schreibbar: " + target.string());
    written.push_back(target);
  }
  return written;
}

}  // namespace archive
