/*
 * Moves bytes between caller buffers, memory, files and other streams. TStream builds exact-count
 * transfers and copying on the virtual Read, Write and Seek, so each concrete stream gets them by
 * supplying those primitives. TMemoryStream works on a byte vector with its own position, while
 * TFileStream leaves the position to the kernel's file offset. Read and Write report short
 * transfers by their count; ReadBuffer and WriteBuffer turn them into exceptions.
 */
#include "platform/rtl/Stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

namespace {

constexpr int64_t kCopyChunk = 1 << 20;

// The English text of an errno value; strerror would follow the process
// locale.
std::string os_reason(int error) {
  // The glibc call gives null for a number it does not know; 9999 then reads "Error 9999".
  const char* text = strerrordesc_np(error);
  return text ? text : "Error " + std::to_string(error);
}

}  // namespace

// ---- TStream ----

int64_t TStream::GetSize() {
  // Measuring moves the position, so it is noted first and put back at the end.
  int64_t pos = Seek(0, soCurrent);
  int64_t size = Seek(0, soEnd);
  Seek(pos, soBeginning);
  return size;
}

void TStream::ReadBuffer(void* buffer, int64_t count) {
  // A count of zero or less succeeds without a call to Read. On a short read the bytes already
  // fetched stay consumed.
  if (count > 0 && Read(buffer, count) != count) throw EReadError("Stream read error");
}

void TStream::WriteBuffer(const void* buffer, int64_t count) {
  if (count > 0 && Write(buffer, count) != count) throw EWriteError("Stream write error");
}

int64_t TStream::CopyFrom(TStream& source, int64_t count) {
  if (count == 0) {
    source.SetPosition(0);
    count = source.Size();
  }
  // Every byte of the buffer is read into before it is written out: it
  // needs no zeros first.
  const int64_t chunk = std::min(count, kCopyChunk);
  // A copy of 2.5 MiB goes through one 1 MiB buffer in three rounds: 1, 1 and 0.5 MiB. A negative
  // count gets an empty buffer and skips the loop.
  const auto buffer = std::make_unique_for_overwrite<uint8_t[]>(static_cast<size_t>(std::max<int64_t>(chunk, 0)));
  int64_t left = count;
  while (left > 0) {
    int64_t n = std::min<int64_t>(left, chunk);
    source.ReadBuffer(buffer.get(), n);
    WriteBuffer(buffer.get(), n);
    left -= n;
  }
  return count;
}

// ---- TMemoryStream ----

int64_t TMemoryStream::Read(void* buffer, int64_t count) {
  const int64_t size = GetSize();
  // Seek does not clamp, so the position can lie outside the data; such a read moves nothing.
  if (count <= 0 || position_ < 0 || position_ >= size) return 0;
  int64_t n = std::min(count, size - position_);
  std::memcpy(buffer, data_.data() + position_, static_cast<size_t>(n));
  position_ += n;
  return n;
}

int64_t TMemoryStream::Write(const void* buffer, int64_t count) {
  if (count <= 0 || position_ < 0) return 0;
  // With 4 bytes held and the position at 10, writing 3 bytes resizes to 13 and leaves bytes 4 to
  // 9 zero.
  if (position_ + count > GetSize()) SetSize(position_ + count);
  std::memcpy(data_.data() + position_, buffer, static_cast<size_t>(count));
  position_ += count;
  return count;
}

int64_t TMemoryStream::Seek(int64_t offset, TSeekOrigin origin) {
  switch (origin) {
    case soBeginning: position_ = offset; break;
    case soCurrent: position_ += offset; break;
    case soEnd: position_ = GetSize() + offset; break;
  }
  return position_;
}

void TMemoryStream::SetSize(int64_t new_size) {
  data_.resize(static_cast<size_t>(std::max<int64_t>(new_size, 0)));
  if (position_ > new_size) position_ = new_size;
}

void TMemoryStream::Clear() {
  data_.clear();
  data_.shrink_to_fit();
  position_ = 0;
}

void TMemoryStream::LoadFromStream(TStream& stream) {
  // The source is rewound first: the whole of it is loaded, wherever its position was.
  stream.SetPosition(0);
  int64_t size = stream.Size();
  SetSize(size);
  stream.ReadBuffer(data_.data(), size);
  position_ = 0;
}

void TMemoryStream::SaveToStream(TStream& stream) const {
  stream.WriteBuffer(data_.data(), static_cast<int64_t>(data_.size()));
}

void TMemoryStream::LoadFromFile(const std::string& file_name) {
  TFileStream file(file_name, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(file);
}

void TMemoryStream::SaveToFile(const std::string& file_name) const {
  TFileStream file(file_name, fmCreate);
  SaveToStream(file);
}

// ---- TFileStream ----

TFileStream::TFileStream(const std::string& file_name, uint16_t mode) : file_name_(file_name) {
  // The whole mask is compared, since fmCreate is several bits and not a single flag.
  if ((mode & fmCreate) == fmCreate) {
    fd_ = ::open(file_name.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd_ < 0) {
      throw EFCreateError("Cannot create file \"" + file_name + "\". " + os_reason(errno));
    }
    return;
  }
  int flags = O_CLOEXEC;
  // Only the two access bits count here: fmOpenRead | fmShareDenyWrite is 0x20, which masks to 0
  // and opens read-only.
  switch (mode & 0x3) {
    case fmOpenWrite: flags |= O_WRONLY; break;
    case fmOpenReadWrite: flags |= O_RDWR; break;
    default: flags |= O_RDONLY; break;
  }
  fd_ = ::open(file_name.c_str(), flags);
  if (fd_ >= 0) {
    // Opening a directory read-only succeeds on POSIX systems, so it has to be turned down
    // separately.
    struct stat st {};
    if (::fstat(fd_, &st) == 0 && S_ISDIR(st.st_mode)) {
      ::close(fd_);
      fd_ = -1;
      // Set after close, which may itself change errno; the message below is made from it.
      errno = EISDIR;
    }
  }
  if (fd_ < 0) throw EFOpenError("Cannot open file \"" + file_name + "\". " + os_reason(errno));
}

TFileStream::~TFileStream() {
  if (fd_ >= 0) ::close(fd_);
}

int64_t TFileStream::Read(void* buffer, int64_t count) {
  int64_t total = 0;
  auto* p = static_cast<uint8_t*>(buffer);
  while (total < count) {
    // One call may deliver less than asked, so the loop goes on until the count is reached, the
    // file ends or an error occurs. An interrupted call is repeated.
    ssize_t n = ::read(fd_, p + total, static_cast<size_t>(std::min<int64_t>(count - total, 1 << 30)));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    total += n;
  }
  return total;
}

int64_t TFileStream::Write(const void* buffer, int64_t count) {
  int64_t total = 0;
  const auto* p = static_cast<const uint8_t*>(buffer);
  while (total < count) {
    ssize_t n = ::write(fd_, p + total, static_cast<size_t>(std::min<int64_t>(count - total, 1 << 30)));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    total += n;
  }
  return total;
}

int64_t TFileStream::Seek(int64_t offset, TSeekOrigin origin) {
  int whence = origin == soCurrent ? SEEK_CUR : origin == soEnd ? SEEK_END : SEEK_SET;
  return ::lseek(fd_, offset, whence);
}

void TFileStream::SetSize(int64_t new_size) {
  int64_t pos = Position();
  if (::ftruncate(fd_, new_size) != 0) {
    // Building the message may change errno, so it is kept first.
    int error = errno;
    throw EOSError("Cannot resize file \"" + file_name_ + "\". " + os_reason(error), error);
  }
  // ftruncate leaves the file offset alone; after shrinking from 100 to 40 bytes a position of 70
  // becomes 40.
  SetPosition(std::min(pos, new_size));
}

int64_t TFileStream::GetSize() {
  struct stat st {};
  // fstat gets the size without moving the offset; seeking is the fallback.
  if (::fstat(fd_, &st) != 0) return TStream::GetSize();
  return st.st_size;
}
