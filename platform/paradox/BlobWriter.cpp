/*
 * Writes blob fields and the .MB file behind them: put fills the record's field and, when the
 * contents exceed the leader, appends a block of their own. The constructor writes a header block
 * first, and size_ tracks the file's end in whole 4096-byte blocks, which gives the next blob its
 * offset. close must come last, as it reports a failed final flush.
 */
#include "platform/paradox/BlobWriter.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/paradox/ParadoxError.h"

namespace paradox {

namespace {

constexpr std::uint64_t kBlockSize = 4096;
constexpr int kPointerSize = 10;
constexpr std::uint8_t kHeaderBlock = 0;
constexpr std::uint8_t kSingleBlob = 2;
constexpr std::uint64_t kSingleHeader = 9;
// Offsets are kept in 32 bits.
constexpr std::uint64_t kMaxFileSize = 0xFFFFFF00u;

void put_u16(char* at, std::uint16_t v) {
  at[0] = static_cast<char>(v & 0xFF);
  at[1] = static_cast<char>(v >> 8);
}

void put_u32(char* at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

}  // namespace

BlobWriter::BlobWriter(const std::filesystem::path& file) : file_(file), out_(file, std::ios::binary | std::ios::trunc) {
  std::vector<char> header(kBlockSize, '\0');
  header[0] = static_cast<char>(kHeaderBlock);
  put_u16(header.data() + 1, 1);
  out_.write(header.data(), static_cast<std::streamsize>(header.size()));
  if (!out_) throw ParadoxError(file.string() + ": nicht schreibbar");
  size_ = kBlockSize;
}

void BlobWriter::put(char* field, int length, const std::string& contents) {
  const size_t leader = static_cast<size_t>(std::max(length - kPointerSize, 0));
  // Zeros fill the unused part of the leader, and an empty blob stays entirely zero.
  std::memset(field, 0, static_cast<size_t>(length));
  if (contents.empty()) return;
  std::memcpy(field, contents.data(), std::min(leader, contents.size()));
  char* pointer = field + leader;
  put_u32(pointer + 4, static_cast<std::uint32_t>(contents.size()));
  put_u16(pointer + 8, ++modification_);
  if (contents.size() <= leader) return;

  const std::uint64_t used = kSingleHeader + contents.size();
  // Rounds up: 4087 bytes plus the 9-byte header fill one chunk, 4088 need two.
  const std::uint64_t chunks = (used + kBlockSize - 1) / kBlockSize;
  // The chunk count is stored in 16 bits, so more than 65535 is refused before the blob reaches
  // the file.
  if (size_ + chunks * kBlockSize > kMaxFileSize || chunks > 0xFFFF)
    throw ParadoxError(file_.string() + ": Blob zu groß");
  std::vector<char> block(static_cast<size_t>(chunks * kBlockSize), '\0');
  block[0] = static_cast<char>(kSingleBlob);
  put_u16(block.data() + 1, static_cast<std::uint16_t>(chunks));
  put_u32(block.data() + 3, static_cast<std::uint32_t>(contents.size()));
  put_u16(block.data() + 7, modification_);
  std::memcpy(block.data() + kSingleHeader, contents.data(), contents.size());
  out_.write(block.data(), static_cast<std::streamsize>(block.size()));
  if (!out_) throw ParadoxError(file_.string() + ": nicht schreibbar");
  // size_ is a multiple of 4096, so its low byte is free for 0xFF, the mark of a block of its own.
  put_u32(pointer, static_cast<std::uint32_t>(size_ | 0xFF));
  size_ += block.size();
}

void BlobWriter::close() {
  out_.close();
  if (!out_) throw ParadoxError(file_.string() + ": nicht schreibbar");
}

}  // namespace paradox
