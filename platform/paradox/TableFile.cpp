/*
 * Rejects a Paradox table file whose sizes, counts or block links do not fit the file itself.
 * check_table_file takes the fixed part of the header through reader, finds where the field pairs
 * lie, and then walks the chain of data blocks. The steps build on each other: block and record
 * sizes must be accepted before the walk computes with them. A misfit ends in a ParadoxError;
 * otherwise the header's record count and the one found in the blocks are returned without being
 * compared.
 */
#include "platform/paradox/TableFile.h"

#include <array>
#include <fstream>
#include <string>
#include <vector>

#include "platform/paradox/ParadoxError.h"

namespace paradox {
namespace {

// The order matters: element 0 is tried first, sets how much of the header is read and marks the
// extended layout, while element 1 is the smallest header size accepted.
constexpr std::uint32_t kFieldInfoOffsets[] = {0x78, 0x58};
constexpr std::uint32_t kBlockHeader = 6;
// The password checksum: at 0x25, where the files with an extended header
// put a mark that sends the reader to the one at 0x5C.
constexpr size_t kEncryption = 0x25, kEncryptionExtended = 0x5C;
constexpr std::uint32_t kSeeExtendedChecksum = 0xFF00FF00;
constexpr int kBlockSizesKiB[] = {1, 2, 3, 4, 8, 16, 32};
// Paradox field types run from 0x01 (alpha) to 0x18 (bytes).
constexpr int kLastFieldType = 0x18;
constexpr int kFileTypeIndexedData = 0, kFileTypeNonIndexedData = 2;

class reader {
 public:
  explicit reader(const std::filesystem::path& file) : file_(file), in_(file, std::ios::binary) {
    if (!in_) fail("nicht lesbar");
    in_.seekg(0, std::ios::end);
    size_ = static_cast<std::uint64_t>(in_.tellg());
  }
  std::uint64_t size() const { return size_; }
  // Checks the range before allocating, so a wrong count cannot request a huge buffer, and seeks
  // absolutely, so calls may come in any order.
  std::vector<unsigned char> bytes(std::uint64_t at, std::uint64_t count) {
    if (at + count > size_) fail("zu kurz für seinen Kopf oder Block bei Byte " + std::to_string(at));
    std::vector<unsigned char> data(static_cast<size_t>(count));
    in_.seekg(static_cast<std::streamoff>(at));
    in_.read(reinterpret_cast<char*>(data.data()), static_cast<std::streamsize>(count));
    if (!in_) fail("nicht lesbar bei Byte " + std::to_string(at));
    return data;
  }
  [[noreturn]] void fail(const std::string& why) const {
    throw ParadoxError(file_.string() + ": Tabellendatei beschädigt: " + why);
  }

 private:
  std::filesystem::path file_;
  std::ifstream in_;
  std::uint64_t size_ = 0;
};

std::uint32_t u16(const std::vector<unsigned char>& b, size_t at) {
  return static_cast<std::uint32_t>(b[at] | (b[at + 1] << 8));
}
std::uint32_t u32(const std::vector<unsigned char>& b, size_t at) {
  return u16(b, at) | (u16(b, at + 2) << 16);
}

}  // namespace

table_file_facts check_table_file(const std::filesystem::path& file) {
  reader in(file);
  const std::vector<unsigned char> head = in.bytes(0, kFieldInfoOffsets[0]);
  const std::uint32_t record_size = u16(head, 0x00);
  const std::uint32_t header_size = u16(head, 0x02);
  const int file_type = head[0x04];
  const int block_kib = head[0x05];
  const std::uint32_t file_blocks = u16(head, 0x0C);
  const std::uint32_t first_block = u16(head, 0x0E);
  const std::uint32_t fields = u16(head, 0x21);
  table_file_facts facts;
  facts.header_records = u32(head, 0x06);

  if (file_type != kFileTypeIndexedData && file_type != kFileTypeNonIndexedData)
    in.fail("Dateityp " + std::to_string(file_type) + " ist keine Datentabelle");
  bool known_block = false;
  for (const int kib : kBlockSizesKiB) known_block = known_block || kib == block_kib;
  if (!known_block) in.fail("Blockgröße " + std::to_string(block_kib) + " KiB");
  const std::uint32_t block_size = static_cast<std::uint32_t>(block_kib) * 1024;
  if (header_size < kFieldInfoOffsets[1] || header_size > in.size())
    in.fail("Kopfgröße " + std::to_string(header_size) + " bei " + std::to_string(in.size()) + " Bytes Datei");
  // A block must have room for at least one record after its 6-byte header. Zero is refused here
  // because the walk below divides by record_size.
  if (record_size == 0 || record_size + kBlockHeader > block_size)
    in.fail("Satzlänge " + std::to_string(record_size));
  if (fields == 0) in.fail("keine Felder");

  // The field lengths add up to the record size at one of the layouts.
  std::uint32_t layout = 0;
  for (const std::uint32_t at : kFieldInfoOffsets) {
    if (layout != 0) break;
    // Pairs that would run past the header rule this layout out. As the header lies within the
    // file, the read below does too.
    if (at + 2 * fields > header_size) continue;
    const std::vector<unsigned char> info = in.bytes(at, 2 * fields);
    std::uint32_t sum = 0;
    bool types = true;
    for (std::uint32_t i = 0; i < fields; ++i) {
      types = types && info[2 * i] >= 1 && info[2 * i] <= kLastFieldType;
      sum += info[2 * i + 1];
    }
    if (types && sum == record_size) layout = at;
  }
  if (layout == 0) in.fail(std::to_string(fields) + " Felder passen nicht zur Satzlänge " + std::to_string(record_size));

  // pxlib looks for the password of an encrypted table and does not come
  // back; the tool has none to give.
  const std::uint32_t checksum = u32(head, kEncryption);
  // Only the extended header has a checksum at 0x5C. In the older layout those bytes belong to the
  // field pairs, the third starting at 0x58 + 2 * 2, so they must not be tested there.
  const bool extended = layout == kFieldInfoOffsets[0];
  if ((checksum != 0 && !(extended && checksum == kSeeExtendedChecksum)) ||
      (extended && u32(head, kEncryptionExtended) != 0))
    in.fail("verschlüsselt");

  if (static_cast<std::uint64_t>(header_size) + static_cast<std::uint64_t>(file_blocks) * block_size > in.size())
    in.fail(std::to_string(file_blocks) + " Blöcke zu " + std::to_string(block_size) + " Bytes passen nicht in " +
            std::to_string(in.size()) + " Bytes");

  // Blocks count from 1 and 0 ends the chain, hence the extra element. Refusing a block already
  // seen limits the walk to file_blocks steps.
  std::vector<bool> seen(file_blocks + 1, false);
  for (std::uint32_t block = first_block; block != 0;) {
    if (block > file_blocks) in.fail("Block " + std::to_string(block) + " liegt hinter dem letzten");
    if (seen[block]) in.fail("Blockkette läuft im Kreis bei Block " + std::to_string(block));
    seen[block] = true;
    const std::vector<unsigned char> b =
        in.bytes(header_size + static_cast<std::uint64_t>(block - 1) * block_size, kBlockHeader);
    const auto last = static_cast<std::int16_t>(u16(b, 4));
    if (last >= 0) {
      const auto offset = static_cast<std::uint32_t>(last);
      // With 100-byte records in a 2048-byte block, an offset of 1900 passes: it is a multiple of
      // 100, and 1900 + 100 + 6 = 2006 fits. It counts as 1900 / 100 + 1 = 20 records.
      if (offset % record_size != 0 || offset + record_size + kBlockHeader > block_size)
        in.fail("Block " + std::to_string(block) + " nennt einen Satz bei " + std::to_string(offset));
      facts.block_records += offset / record_size + 1;
    }
    block = u16(b, 0);
  }
  return facts;
}

}  // namespace paradox
