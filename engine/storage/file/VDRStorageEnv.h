#pragma once
// Every file, lock, sync and clock call of the disk engine goes through this
// interface, so that tests can put I/O errors, a full disk and crashes
// between the engine and the operating system.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "platform/os/FileHandle.h"

namespace vdr {

// One open file. Failures throw (os::OsError from the system environment).
class env_file {
 public:
  virtual ~env_file() = default;
  // Reads up to count bytes; fewer only at the end of the file.
  virtual size_t read_at(void* buffer, size_t count, uint64_t offset) = 0;
  // Writes all bytes or throws.
  virtual void write_at(const void* buffer, size_t count, uint64_t offset) = 0;
  // Writes the pieces one after the other from offset, all or throws. Here
  // one write of the pieces joined; the system gathers them without a copy.
  virtual void write_pieces_at(std::span<const os::WritePiece> pieces, uint64_t offset);
  virtual uint64_t size() = 0;
  // True: no other handle or process changes the file from now on, so that
  // its size, and bytes it wrote or read, may be answered from this
  // handle's own writes and cuts instead of asking the system each time;
  // false ends that.
  virtual void set_sole_writer(bool) {}
  // Grows (with zeros) or cuts the file.
  virtual void truncate(uint64_t new_size) = 0;
  virtual void sync() = 0;
  // May begin a sync of what was written so far and return before it ends;
  // promises nothing: only sync makes bytes durable (and waits for it).
  virtual void start_sync() {}
  // Byte-range locks: false when the range is locked already (also by this
  // handle) or, for unlock, not held.
  virtual bool lock(uint64_t offset, uint64_t length) = 0;
  virtual bool unlock(uint64_t offset, uint64_t length) = 0;
  // Closes the file and throws when the system reports a failure (the file
  // is closed all the same); destroying an open file closes it quietly.
  virtual void close() = 0;
};

enum class env_open { read_only, read_write, create_new };

class storage_env {
 public:
  virtual ~storage_env() = default;
  // create_new fails when the file exists.
  virtual std::unique_ptr<env_file> open(const std::string& path, env_open mode) = 0;
  virtual bool exists(const std::string& path) = 0;
  // The size of the file at path, nothing when there is none; throws when
  // that cannot be told. Opens the file unless the environment knows better.
  virtual std::optional<uint64_t> size_of(const std::string& path);
  // Whether the file could be opened for writing; never writes to it.
  virtual bool is_writable(const std::string& path) = 0;
  virtual void remove(const std::string& path) = 0;
  virtual void rename(const std::string& from, const std::string& to) = 0;
  // As rename, but the new entry becomes durable only with the next sync of
  // its folder (a later rename into it, sync_folder_of); by default the
  // same as rename.
  virtual void rename_unsynced(const std::string& from, const std::string& to) { rename(from, to); }
  // Makes the entries of the folder holding path durable.
  virtual void sync_folder_of(const std::string& path) = 0;
  // Bytes free to this process on the file system that holds path (an
  // existing file or folder); throws when they cannot be read.
  virtual uint64_t free_space(const std::string& path) = 0;
  virtual void sleep_ms(int32_t milliseconds) = 0;
  virtual uint64_t now_ms() = 0;
  // A pseudo-random number in 0 .. below - 1.
  virtual uint32_t random(uint32_t below) = 0;

  // The operating system.
  static storage_env& system();
};

}  // namespace vdr
