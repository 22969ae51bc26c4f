/*
 * Fetches the contents of a memo or blob field, from the record itself when they fit and otherwise
 * from the .MB file. read takes the pointer at the field's end apart, checks the block it names
 * against the length in the record, and leaves the bytes to read_at, which refuses ranges outside
 * the file. The file size is taken once at opening, so contents appended later are out of reach.
 * Reads share one stream position, so an object must not be read from several threads at once.
 */
#include "platform/paradox/BlobFile.h"

#include <algorithm>

#include "platform/paradox/ParadoxError.h"

namespace paradox {

namespace {

constexpr size_t kPointerSize = 10;
constexpr std::uint64_t kBlockSize = 4096;
constexpr unsigned kOwnBlock = 0xFF;
constexpr uint8_t kSingleBlob = 2;
constexpr uint8_t kSubAllocated = 3;
constexpr std::uint64_t kSingleHeader = 9;
constexpr std::uint64_t kEntryTable = 12;
constexpr std::uint64_t kEntrySize = 5;
constexpr unsigned kEntries = 64;

std::uint32_t u32(std::string_view bytes, size_t at) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + at);
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

}  // namespace

BlobFile::BlobFile(const std::filesystem::path& file) : file_(file) {
  std::error_code ec;
  size_ = std::filesystem::file_size(file, ec);
  if (ec) throw ParadoxError(file.string() + ": " + ec.message());
  in_.open(file, std::ios::binary);
  if (!in_) throw ParadoxError(file.string() + ": nicht lesbar");
}

std::string BlobFile::read_at(std::uint64_t offset, std::uint64_t length) const {
  // Subtracting after the first test avoids the overflow that offset + length could have.
  if (offset > size_ || length > size_ - offset) throw ParadoxError(file_.string() + ": Verweis außerhalb der Datei");
  std::string bytes(static_cast<size_t>(length), '\0');
  // A failed earlier read leaves error bits that would make this seek and read fail too.
  in_.clear();
  in_.seekg(static_cast<std::streamoff>(offset));
  in_.read(bytes.data(), static_cast<std::streamsize>(length));
  if (!in_) throw ParadoxError(file_.string() + ": nicht lesbar");
  return bytes;
}

std::string BlobFile::read(std::string_view field) const {
  if (field.size() < kPointerSize) return {};
  const size_t leader = field.size() - kPointerSize;
  const std::uint32_t pointer = u32(field, leader);
  const std::uint32_t length = u32(field, leader + 4);
  if (length <= leader) return std::string(field.substr(0, length));
  if (file_.empty()) throw ParadoxError("Blob ohne .MB-Datei");
  // A pointer of 0x10FF means block offset 4096 with index 0xFF.
  const std::uint64_t block = pointer & ~std::uint64_t{0xFF};
  const unsigned index = pointer & 0xFF;
  if (block >= size_) throw ParadoxError(file_.string() + ": Verweis außerhalb der Datei");
  const std::string head = read_at(block, std::min<std::uint64_t>(kEntryTable + kEntries * kEntrySize, size_ - block));
  if (head.size() < kEntryTable) throw ParadoxError(file_.string() + ": Blob-Block abgeschnitten");
  const uint8_t type = static_cast<uint8_t>(head[0]);
  if (index == kOwnBlock) {
    if (type != kSingleBlob || u32(head, 3) != length) throw ParadoxError(file_.string() + ": Blob-Block passt nicht");
    return read_at(block + kSingleHeader, length);
  }
  if (type != kSubAllocated || index >= kEntries || head.size() < kEntryTable + (index + 1) * kEntrySize) throw ParadoxError(file_.string() + ": Blob-Block passt nicht");
  const auto* entry = reinterpret_cast<const unsigned char*>(head.data() + kEntryTable + index * kEntrySize);
  const std::uint64_t data = block + std::uint64_t{entry[0]} * 16;
  // The entry keeps the length in sixteenths, rounded up.
  const std::uint64_t sixteenths = entry[1];
  // With 3 sixteenths stored, lengths 33 to 48 pass; 32 would have been stored as 2. The contents
  // must also end inside the 4096-byte block.
  if (length > sixteenths * 16 || length + 16 <= sixteenths * 16 || data + length > block + kBlockSize)
    throw ParadoxError(file_.string() + ": Blob-Eintrag passt nicht");
  return read_at(data, length);
}

}  // namespace paradox
