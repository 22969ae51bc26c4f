/*
 * Checks reading blobs from a hand-built .MB image, including damaged references, and that what
 * BlobWriter stores comes back through BlobFile. The first test depends on no writer, so an error
 * shared by reader and writer cannot hide; the second covers the round trip.
 */
#include "platform/paradox/BlobFile.h"

#include <gtest/gtest.h>

#include "platform/paradox/BlobWriter.h"
#include "platform/paradox/ParadoxError.h"
#include "platform/paradox/tests/Helpers.h"

namespace {

using BlobFileTest = paradox::test::FolderTest;

// A blob field of one leader byte: leader, offset, length, modification.
std::string field(char leader, uint32_t offset, uint32_t length) {
  // Offset and length are little-endian: 4096 | 3 = 0x1003 is stored as 03 10 00 00.
  std::string f(11, '\0');
  f[0] = leader;
  for (int i = 0; i < 4; ++i) f[1 + i] = static_cast<char>(offset >> (8 * i));
  for (int i = 0; i < 4; ++i) f[5 + i] = static_cast<char>(length >> (8 * i));
  f[9] = 1;
  return f;
}

TEST_F(BlobFileTest, ReadsSharedAndOwnBlocksAndTheLeader) {
  // A shared block at 4096 with entry 3: 20 bytes at offset 0x150.
  std::string mb(3 * 4096, '\0');
  mb[4096] = 3;
  // Entries of 5 bytes start 12 bytes into the block, so entry 3 is at 4096 + 12 + 15 = 4123.
  const size_t entry = 4096 + 12 + 3 * 5;
  // Offset and size count in units of 16 bytes: 0x15 * 16 = 0x150. Two units with 4 bytes used in
  // the last make 16 + 4 = 20.
  mb[entry] = 0x15;
  mb[entry + 1] = 2;
  mb[entry + 4] = 4;
  mb.replace(4096 + 0x150, 20, "zwanzig Zeichen lang");
  // A block of its own at 8192 with 5 bytes.
  mb[8192] = 2;
  mb[8192 + 1] = 1;
  mb[8192 + 3] = 5;
  mb.replace(8192 + 9, 5, "eigen");
  touch("T.MB", mb);
  const paradox::BlobFile file(folder_ / "T.MB");
  EXPECT_EQ(file.read(field('z', 4096 | 3, 20)), "zwanzig Zeichen lang");
  EXPECT_EQ(file.read(field('e', 8192 | 0xFF, 5)), "eigen");
  // With a leader of one byte, a one-byte value sits entirely in the field and needs no block.
  EXPECT_EQ(file.read(field('k', 0, 1)), "k");
  EXPECT_EQ(file.read(field('\0', 0, 0)), "");

  // Each case breaks one thing. Entry 64 is the first past a table of 64, and the huge length
  // would wrap in 32 bits if added to the offset.
  const std::vector<std::pair<const char*, std::string>> damaged{
      {"past the end", field('z', 64 * 4096 | 0xFF, 5)},
      {"wrong length for the own block", field('e', 8192 | 0xFF, 6)},
      {"wrong length for the entry", field('z', 4096 | 3, 40)},
      {"entry past the table", field('z', 4096 | 64, 20)},
      {"not a blob block", field('z', 0 | 3, 20)},
      {"huge length", field('z', 8192 | 0xFF, 0xFFFFFFF0u)},
  };
  for (const auto& [what, bytes] : damaged) EXPECT_THROW(file.read(bytes), paradox::ParadoxError) << what;
  EXPECT_THROW(paradox::BlobFile().read(field('z', 4096 | 3, 20)), paradox::ParadoxError);
}

TEST_F(BlobFileTest, WrittenBlobsReadBack) {
  std::vector<std::string> fields;
  // 5000 bytes exceed one 4096-byte block.
  const std::vector<std::string> contents{"", "a", std::string(5000, 'x'), "zwölf Bytes"};
  {
    paradox::BlobWriter writer(folder_ / "W.MB");
    for (const std::string& c : contents) {
      std::string f(11, '\0');
      writer.put(f.data(), 11, c);
      fields.push_back(f);
    }
    writer.close();
  }
  const paradox::BlobFile file(folder_ / "W.MB");
  for (size_t i = 0; i < contents.size(); ++i) EXPECT_EQ(file.read(fields[i]), contents[i]) << i;
}

}  // namespace
