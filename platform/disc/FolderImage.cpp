/*
 * Builds an ISO image from a folder with libisofs and hands it out as a source for the recorder or
 * copies it into a file. The FolderImage constructor starts the libraries and adds the folder tree
 * to the image; CreateSource then makes a readable source from it, and WriteTo pulls that source
 * sector by sector into a temporary file. The file gets its real name only after the last sector,
 * so an error or a cancel leaves no partial file under that name.
 */
#include "platform/disc/FolderImage.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <vector>

#include <libburn/libburn.h>
#include <libisofs/libisofs.h>

namespace fs = std::filesystem;
using burn::burn_source_free;
using burn::burn_initialize;
using burn::burn_msgs_set_severities;
using burn::burn_set_signal_handling;

namespace disc {

namespace {

constexpr int sector_bytes = 2048;
// The image source hands out whole reads only: a read larger than what is
// left at the end returns nothing, so it is read sector by sector.
constexpr std::int64_t sectors_per_event = 256;

std::string iso_message(int code) {
  // A code the library has no text for is shown as its number.
  const char* text = iso_error_to_msg(code);
  return text != nullptr ? text : std::to_string(code);
}

// Removes the half-written file unless the write completed.
class TempFile {
 public:
  // The temporary name lies beside the target, so the later rename stays within one directory. A
  // remainder from an earlier run is cut to zero length.
  explicit TempFile(const std::string& target) : path_(target + ".part") {
    fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd_ < 0)
      throw DiscError(DiscErrorCode::write, "Die Datei " + target + " kann nicht geschrieben werden: " +
                                                std::strerror(errno));
  }
  // Runs on success as well; after Keep there is neither a descriptor to close nor a file to
  // remove.
  ~TempFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!kept_) ::unlink(path_.c_str());
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  // The system may take less than was offered: if 2000 of 2048 bytes went out, the loop offers the
  // other 48. An interrupted call is repeated, and a result of zero counts as failure so that the
  // loop cannot spin.
  bool Write(const unsigned char* data, std::size_t size) {
    while (size > 0) {
      const ssize_t n = ::write(fd_, data, size);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      data += n;
      size -= static_cast<std::size_t>(n);
    }
    return true;
  }
  bool Keep(const std::string& target) {
    // The data must reach the disk before the file gets its final name. Close is called even if
    // the sync failed, and its own error counts too.
    const bool synced = ::fsync(fd_) == 0;
    const bool closed = ::close(fd_) == 0;
    // Keeps the destructor from closing the same descriptor again.
    fd_ = -1;
    // On failure kept_ stays false, and the destructor removes the temporary file.
    if (!synced || !closed || ::rename(path_.c_str(), target.c_str()) != 0) return false;
    kept_ = true;
    return true;
  }

 private:
  std::string path_;
  int fd_ = -1;
  bool kept_ = false;
};

// Owns one reference to a source and gives it back when the scope ends, including by an exception.
// It cannot be copied, since two holders would free the same reference.
class SourceHolder {
 public:
  explicit SourceHolder(burn::burn_source* source) : source_(source) {}
  ~SourceHolder() { burn_source_free(source_); }
  SourceHolder(const SourceHolder&) = delete;
  SourceHolder& operator=(const SourceHolder&) = delete;
  burn::burn_source* get() const { return source_; }

 private:
  burn::burn_source* source_;
};

}  // namespace

void init_libraries() {
  // The libraries start once per process, and the results are kept: if the start failed, later
  // calls throw the same error without trying again.
  static std::once_flag once;
  static int iso_result = 0;
  static int burn_result = 0;
  std::call_once(once, [] {
    iso_result = iso_init();
    // Messages are neither queued nor printed below the severity FATAL; failures reach the caller
    // as result codes.
    if (iso_result >= 0) iso_set_msgs_severities(const_cast<char*>("NEVER"), const_cast<char*>("FATAL"),
                                                 const_cast<char*>("libisofs: "));
    burn_result = burn_initialize();
    if (burn_result == 1) {
      burn_msgs_set_severities(const_cast<char*>("NEVER"), const_cast<char*>("FATAL"),
                               const_cast<char*>("libburn: "));
      // The program's own signal handling stays in force.
      burn_set_signal_handling(nullptr, nullptr, 1);
    }
  });
  if (iso_result < 0)
    throw DiscError(DiscErrorCode::image, "Die ISO-Bibliothek startet nicht: " + iso_message(iso_result));
  if (burn_result != 1) throw DiscError(DiscErrorCode::no_recorder, "Die Brenner-Bibliothek startet nicht.");
}

FolderImage::FolderImage(const std::string& folder, const std::string& volume_name, const WriteEvents& events)
    : folder_(folder) {
  // Has to come before the first image call, as libisofs must be initialised.
  init_libraries();
  std::error_code ec;
  if (!fs::is_directory(folder, ec))
    throw DiscError(DiscErrorCode::source, "Der Ordner " + folder + " existiert nicht.");
  const int result = iso_image_new(volume_name.c_str(), &image_);
  if (result < 0) throw DiscError(DiscErrorCode::image, "Das Image kann nicht angelegt werden: " + iso_message(result));
  iso_image_set_volume_id(image_, volume_name.c_str());
  try {
    AddTree(folder, iso_image_get_root(image_), events);
  } catch (...) {
    // The destructor does not run for an object whose constructor throws, so the image is released
    // here.
    iso_image_unref(image_);
    throw;
  }
}

FolderImage::~FolderImage() { iso_image_unref(image_); }

// Adds the entries of one folder below parent, an IsoDir, and calls itself for subfolders. The
// first entry that fails ends the whole build.
void FolderImage::AddTree(const std::string& path, void* parent, const WriteEvents& events) {
  std::error_code ec;
  std::vector<fs::directory_entry> entries;
  // Stops at the first read error, which the next line turns into an exception instead of
  // producing an image with entries missing.
  for (fs::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec)) entries.push_back(*it);
  if (ec) throw DiscError(DiscErrorCode::source, "Der Ordner " + path + " kann nicht gelesen werden: " + ec.message());
  // Sorted, so that the same tree always gives the same image.
  std::sort(entries.begin(), entries.end(),
            [](const fs::directory_entry& a, const fs::directory_entry& b) { return a.path() < b.path(); });
  auto* dir = static_cast<IsoDir*>(parent);
  for (const fs::directory_entry& entry : entries) {
    const std::string item = entry.path().string();
    if (events.image_import) events.image_import(item);
    // Does not follow links: a link to a folder is stored as a link, so a link back to a parent
    // cannot cause endless recursion.
    const fs::file_status status = entry.symlink_status(ec);
    if (fs::is_directory(status)) {
      IsoDir* sub = nullptr;
      const int result = iso_tree_add_new_dir(dir, entry.path().filename().c_str(), &sub);
      if (result < 0) throw DiscError(DiscErrorCode::image, item + ": " + iso_message(result));
      AddTree(item, sub, events);
    } else if (fs::is_regular_file(status) || fs::is_symlink(status)) {
      const int result = iso_tree_add_node(image_, dir, item.c_str(), nullptr);
      if (result < 0) throw DiscError(DiscErrorCode::image, item + ": " + iso_message(result));
    }
    // Devices, sockets and pipes have no place on a data disc.
  }
}

// The caller owns the returned source and frees it with burn_source_free.
burn::burn_source* FolderImage::CreateSource() {
  IsoWriteOpts* opts = nullptr;
  int result = iso_write_opts_new(&opts, 0);
  if (result < 0) throw DiscError(DiscErrorCode::image, iso_message(result));
  iso_write_opts_set_iso_level(opts, 2);
  iso_write_opts_set_joliet(opts, 1);
  // Rock Ridge beside Joliet keeps names and modes whole on Linux readers.
  iso_write_opts_set_rockridge(opts, 1);
  // The volume name stays as given ("GDPdU-CD"), not reduced to upper case.
  iso_write_opts_set_relaxed_vol_atts(opts, 1);
  ::burn_source* source = nullptr;
  result = iso_image_create_burn_source(image_, opts, &source);
  // Freed before the result is tested, so that the options are released on failure too.
  iso_write_opts_free(opts);
  if (result < 0) throw DiscError(DiscErrorCode::image, "Das Image kann nicht erzeugt werden: " + iso_message(result));
  // libisofs declares the recorder library's source outside its namespace;
  // both name the same C structure.
  return reinterpret_cast<burn::burn_source*>(source);
}

void FolderImage::WriteTo(const std::string& iso_file, const WriteEvents& events) {
  SourceHolder source(CreateSource());
  const std::int64_t total = source.get()->get_size(source.get()) / sector_bytes;
  TempFile file(iso_file);
  std::vector<unsigned char> buffer(sector_bytes);
  std::int64_t copied = 0;
  // Starts one interval below zero so that the first sector already reports: with 256 per event,
  // updates come at 1, 257, 513 and so on, and at the last sector.
  std::int64_t reported = -sectors_per_event;
  while (true) {
    const int n = source.get()->read_xt(source.get(), buffer.data(), static_cast<int>(buffer.size()));
    if (n < 0) throw DiscError(DiscErrorCode::image, "Das Image " + iso_file + " kann nicht erzeugt werden.");
    // Zero marks the end of the image; negative values were handled above as errors.
    if (n == 0) break;
    if (!file.Write(buffer.data(), static_cast<std::size_t>(n)))
      throw DiscError(DiscErrorCode::write, "Die Datei " + iso_file + " kann nicht geschrieben werden: " +
                                                std::strerror(errno));
    copied += n / sector_bytes;
    // Sent for each sector, unlike image_update, which comes at intervals and is the one that can
    // cancel.
    if (events.image_write) events.image_write(copied, total);
    if (copied - reported >= sectors_per_event || copied >= total) {
      reported = copied;
      bool cancel = false;
      if (events.image_update) events.image_update(folder_, copied, total, cancel);
      if (cancel) {
        // Tells the image source to stop producing. The exception then removes the temporary file
        // before the source is freed, as file was declared after source.
        source.get()->cancel(source.get());
        throw DiscError(DiscErrorCode::cancelled, "Abgebrochen: " + iso_file);
      }
    }
  }
  if (!file.Keep(iso_file))
    throw DiscError(DiscErrorCode::write, "Die Datei " + iso_file + " kann nicht geschrieben werden.");
}

}  // namespace disc
