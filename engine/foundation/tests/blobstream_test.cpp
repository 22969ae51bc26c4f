// The compressed BLOB stream: block chain layout, reading across blocks,
// appending, truncating, damage detection and repair.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/foundation/VDRCompressedBLOBStream.h"
#include "engine/foundation/VDRError.h"
#include "engine/foundation/testing/NativeError.h"

using engine_test::native_error_of;

namespace {

// Small enough that 2500 bytes already span three blocks, the last one half full.
constexpr int32_t kBlock = 1000;

// Each byte depends only on its index and the seed, so pattern(2000) equals the first 2000 bytes
// of pattern(2500). The truncation and repair tests rely on this. The largest value is 250 + 2,
// which fits a byte.
std::vector<uint8_t> pattern(size_t n, int seed = 1) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>((i * 31 + seed) % 251 + (i / 100) % 3);
  return v;
}

// Fields not set here start at zero, including the block count and the uncompressed size. A
// block_size of 0 leaves the choice to the stream.
TVDRBLOBDescriptor descriptor(TVDRCompressionAlgorithm algorithm, int32_t block_size = kBlock, int64_t start = 0) {
  TVDRBLOBDescriptor d{};
  d.BlockSize = block_size;
  d.StartPosition = start;
  d.CompressionAlgorithm = algorithm;
  d.CompressionMode = 6;
  return d;
}

// Returns a copy, so the header stays usable after the stream is rewritten or resized. The
// position is not checked: a whole header must lie there.
TVDRCompressedStreamBlockHeader header_at(TVDRMemoryStream& stream, int64_t position) {
  TVDRCompressedStreamBlockHeader h;
  std::memcpy(&h, static_cast<uint8_t*>(stream.Memory()) + position, sizeof h);
  return h;
}

// Rewinds first and asks for the full size in one Read, so the result does not depend on the
// earlier position. The position is left at the end.
std::vector<uint8_t> read_all(TVDRCompressedBLOBStream& blob) {
  std::vector<uint8_t> out(static_cast<size_t>(blob.Size()));
  blob.Seek(0, soBeginning);
  EXPECT_EQ(blob.Read(out.data(), static_cast<int64_t>(out.size())), static_cast<int64_t>(out.size()));
  return out;
}

// Fields of the packed on-disk records, by value (the test macros would
// bind references to them).
template <class T>
T field(T value) {
  return value;
}

// A stored BLOB: the underlying bytes and the descriptor written back.
struct stored_blob {
  // Streams returned by open() work on this object directly, so a stored_blob must outlive them,
  // and the tests can watch their changes here.
  TVDRMemoryStream stream;
  // A snapshot, not a live view. After changing the BLOB through an open stream, a test must copy
  // BLOBDescriptor() back here before it opens the BLOB again.
  TVDRBLOBDescriptor d;

  // Creates a new BLOB (third argument true) and writes the content in one call. The descriptor is
  // fetched after the write, since only then does it hold the final block count and size.
  explicit stored_blob(TVDRCompressionAlgorithm algorithm, const std::vector<uint8_t>& content) : d(descriptor(algorithm)) {
    TVDRCompressedBLOBStream blob(stream, d, true, false);
    EXPECT_EQ(blob.Write(content.data(), static_cast<int64_t>(content.size())), static_cast<int64_t>(content.size()));
    d = blob.BLOBDescriptor();
  }
  std::unique_ptr<TVDRCompressedBLOBStream> open(bool repair = false) {
    return std::make_unique<TVDRCompressedBLOBStream>(stream, d, false, repair);
  }
};

class BLOBStream : public testing::TestWithParam<TVDRCompressionAlgorithm> {};

// Two and a half blocks: read back, truncate inside the second block,
// append again; the chain stays back to back with valid checksums.
TEST_P(BLOBStream, TwoAndAHalfBlocksReadTruncateAppend) {
  const auto content = pattern(2500);
  stored_blob s(GetParam(), content);
  EXPECT_EQ(field(s.d.NumBlocks), 3);
  EXPECT_EQ(field(s.d.UncompressedSize), 2500);
  EXPECT_EQ(field(s.d.BlockSize), kBlock);
  const auto h0 = header_at(s.stream, 0);
  EXPECT_EQ(field(h0.UncompressedSize), kBlock);
  // The offset counts from the start of the header itself: 20 header bytes plus the compressed
  // data, with no gap before the next header.
  EXPECT_EQ(field(h0.OffsetToNextHeader), field(h0.CompressedSize) + 20);
  // The checksum covers the uncompressed bytes, so it can only be compared after decompression.
  EXPECT_EQ(field(h0.Crc32), CRC32(0, content.data(), kBlock));
  // The offsets are relative, so the third header is found by adding those of the first two.
  const auto h2 = header_at(s.stream, h0.OffsetToNextHeader + header_at(s.stream, h0.OffsetToNextHeader).OffsetToNextHeader);
  EXPECT_EQ(field(h2.UncompressedSize), 500);

  auto blob = s.open();
  EXPECT_EQ(blob->Size(), 2500);
  EXPECT_EQ(read_all(*blob), content);
  // A read across a block boundary.
  std::vector<uint8_t> middle(120);
  // Takes 60 bytes from the first block and 60 from the second.
  blob->Seek(940, soBeginning);
  EXPECT_EQ(blob->Read(middle.data(), 120), 120);
  EXPECT_EQ(0, std::memcmp(middle.data(), content.data() + 940, 120));
  EXPECT_EQ(blob->Position(), 1060);

  // The cut falls inside the second block, so its first 500 bytes must be stored again with a new
  // size and checksum, and the underlying stream must end right after them.
  blob->SetSize(1500);
  EXPECT_EQ(field(blob->BLOBDescriptor().NumBlocks), 2);
  EXPECT_EQ(blob->Size(), 1500);
  const int64_t second = h0.OffsetToNextHeader;
  const auto h1 = header_at(s.stream, second);
  EXPECT_EQ(field(h1.UncompressedSize), 500);
  EXPECT_EQ(field(h1.Crc32), CRC32(0, content.data() + 1000, 500));
  EXPECT_EQ(s.stream.Size(), second + 20 + field(h1.CompressedSize));

  const auto tail = pattern(700, 9);
  blob->Seek(0, soEnd);
  // Of the 700 bytes, 500 fill up the second block and 200 start a third.
  EXPECT_EQ(blob->Write(tail.data(), 700), 700);
  EXPECT_EQ(field(blob->BLOBDescriptor().NumBlocks), 3);
  // Without this, open() would use the old descriptor, which still says 2500 bytes.
  s.d = blob->BLOBDescriptor();

  std::vector<uint8_t> expected(content.begin(), content.begin() + 1500);
  expected.insert(expected.end(), tail.begin(), tail.end());
  EXPECT_EQ(read_all(*s.open()), expected);
}

TEST_P(BLOBStream, FlippedByteIsFoundWhenItsBlockIsRead) {
  const auto content = pattern(2500);
  for (bool in_checksum : {true, false}) {
    SCOPED_TRACE(in_checksum ? "checksum byte" : "data byte");
    stored_blob s(GetParam(), content);
    const int64_t second = header_at(s.stream, 0).OffsetToNextHeader;
    // Byte 8 of the header belongs to the checksum. The other case hits the middle of the
    // compressed data, which starts after the 20 header bytes.
    const int64_t flip_at = second + (in_checksum ? 8 : 20 + header_at(s.stream, second).CompressedSize / 2);
    static_cast<uint8_t*>(s.stream.Memory())[flip_at] ^= 0x10;

    // Opening succeeds because the sizes and offsets are intact; the damage only shows once the
    // second block is read.
    auto blob = s.open();
    std::vector<uint8_t> buffer(100);
    const int32_t code = native_error_of([&] {
      blob->Seek(1200, soBeginning);
      blob->Read(buffer.data(), 100);
    });
    // With a damaged checksum the data still decompresses, so only the comparison can fail.
    // Damaged data can show in more than one way, depending on the algorithm, so three codes are
    // accepted.
    if (in_checksum)
      EXPECT_EQ(code, 10089);
    else
      EXPECT_TRUE(code == 10087 || code == 10088 || code == 10089) << code;
    // The blocks around it stay readable.
    blob->Seek(0, soBeginning);
    // An error in one block must not spoil the open stream: blocks one and three are read through
    // the same object after the failure.
    EXPECT_EQ(blob->Read(buffer.data(), 100), 100);
    blob->Seek(2100, soBeginning);
    EXPECT_EQ(blob->Read(buffer.data(), 100), 100);
    EXPECT_EQ(0, std::memcmp(buffer.data(), content.data() + 2100, 100));
  }
}

INSTANTIATE_TEST_SUITE_P(Algorithms, BLOBStream, testing::Values(acaZLIB, acaBZIP, acaPPM),
                         [](const testing::TestParamInfo<TVDRCompressionAlgorithm>& info) {
                           // The name becomes part of the test name, so it must be unique and hold
                           // only letters, digits or underscores.
                           return std::string(VDRCompressionAlgorithmNames[info.param]);
                         });

TEST(BLOBStreamBlocks, AppendingOneByteToTwoFullBlocksAddsAThirdBlock) {
  stored_blob s(acaZLIB, pattern(2000));
  // 2000 bytes fill exactly two blocks; no empty third block is stored in advance.
  EXPECT_EQ(field(s.d.NumBlocks), 2);
  auto blob = s.open();
  blob->Seek(0, soEnd);
  const uint8_t one = 42;
  EXPECT_EQ(blob->Write(&one, 1), 1);
  EXPECT_EQ(field(blob->BLOBDescriptor().NumBlocks), 3);
  const int64_t second = header_at(s.stream, 0).OffsetToNextHeader;
  const int64_t third = second + header_at(s.stream, second).OffsetToNextHeader;
  EXPECT_EQ(field(header_at(s.stream, third).UncompressedSize), 1);
}

TEST(BLOBStreamBlocks, AppendToPartialLastBlockRewritesItInPlace) {
  stored_blob s(acaZLIB, pattern(1300));
  auto blob = s.open();
  blob->Seek(0, soEnd);
  const auto more = pattern(1000, 4);
  // The 300 bytes in the second block are joined by 700 new ones, and the remaining 300 go to a
  // third block.
  blob->Write(more.data(), 1000);
  const int64_t second = header_at(s.stream, 0).OffsetToNextHeader;
  const auto rewritten = header_at(s.stream, second);
  EXPECT_EQ(field(rewritten.UncompressedSize), kBlock);
  const auto third = header_at(s.stream, second + rewritten.OffsetToNextHeader);
  EXPECT_EQ(field(third.UncompressedSize), 300);
  // The stream ends right after the third block, so nothing of the old, shorter second block is
  // left over.
  EXPECT_EQ(s.stream.Size(), second + field(rewritten.OffsetToNextHeader) + 20 + field(third.CompressedSize));
}

TEST(BLOBStreamBlocks, WritingPastTheEndFillsWithZeros) {
  stored_blob s(acaZLIB, {1, 2, 3, 4, 5});
  auto blob = s.open();
  blob->Seek(10, soBeginning);
  const uint8_t x = 9;
  // The gap from 5 to 9 is filled with zeros, but the return value counts only the caller's one
  // byte.
  EXPECT_EQ(blob->Write(&x, 1), 1);
  s.d = blob->BLOBDescriptor();
  EXPECT_EQ(read_all(*s.open()), (std::vector<uint8_t>{1, 2, 3, 4, 5, 0, 0, 0, 0, 0, 9}));
}

TEST(BLOBStreamBlocks, WritingInsideTheBlobChangesNothing) {
  const auto content = pattern(1500);
  stored_blob s(acaZLIB, content);
  const std::vector<uint8_t> before(static_cast<uint8_t*>(s.stream.Memory()),
                                    static_cast<uint8_t*>(s.stream.Memory()) + s.stream.Size());
  auto blob = s.open();
  blob->Seek(700, soBeginning);
  const uint8_t x = 1;
  // Writing only appends: a position before the end gives 0 bytes written and no exception. The
  // stored bytes are compared as well, to prove that no block was touched.
  EXPECT_EQ(blob->Write(&x, 1), 0);
  EXPECT_EQ(blob->Size(), 1500);
  const std::vector<uint8_t> after(static_cast<uint8_t*>(s.stream.Memory()),
                                   static_cast<uint8_t*>(s.stream.Memory()) + s.stream.Size());
  EXPECT_EQ(after, before);
  EXPECT_EQ(read_all(*blob), content);
}

TEST(BLOBStreamBlocks, TruncatingToWholeBlocksKeepsTheUnderlyingLength) {
  stored_blob s(acaZLIB, pattern(2500));
  const int64_t length = s.stream.Size();
  auto blob = s.open();
  blob->SetSize(2000);
  // The cut falls on a block boundary, so no block has to be rewritten and the third block's bytes
  // stay behind. Only the descriptor's block count now ends the chain.
  EXPECT_EQ(s.stream.Size(), length);
  EXPECT_EQ(field(blob->BLOBDescriptor().NumBlocks), 2);
  s.d = blob->BLOBDescriptor();
  EXPECT_EQ(read_all(*s.open()), pattern(2000));
}

TEST(BLOBStreamBlocks, GrowingAndShrinkingMoveThePosition) {
  stored_blob s(acaBZIP, pattern(100));
  auto blob = s.open();
  // Growing from 100 to 2345 bytes pads with zeros, filling the first block and adding two more.
  blob->SetSize(2345);
  EXPECT_EQ(blob->Size(), 2345);
  std::vector<uint8_t> expected = pattern(100);
  expected.resize(2345, 0);
  EXPECT_EQ(read_all(*blob), expected);
  blob->Seek(0, soEnd);
  blob->SetSize(50);
  // The position was 2345, past the new end, so it is pulled back to 50.
  EXPECT_EQ(blob->Position(), 50);
  blob->SetSize(0);
  EXPECT_EQ(field(blob->BLOBDescriptor().NumBlocks), 0);
  // An empty BLOB has a rate of 0.0, with no division by its zero size.
  EXPECT_EQ(blob->GetCompressionRate(), 0.0);
}

TEST(BLOBStreamBlocks, ChainEndingInsideAHeaderNeedsRepair) {
  stored_blob s(acaZLIB, pattern(2500));
  const int64_t second = header_at(s.stream, 0).OffsetToNextHeader;
  const int64_t third = second + header_at(s.stream, second).OffsetToNextHeader;
  // Leaves only 10 of the third header's 20 bytes. Both offsets are read before this cut.
  s.stream.SetSize(third + 10);
  EXPECT_EQ(native_error_of([&] { s.open(); }), 10082);

  auto repaired = s.open(true);
  // Repair keeps the blocks that are whole and drops the rest, so the size falls from 2500 to
  // 2000.
  EXPECT_EQ(field(repaired->BLOBDescriptor().NumBlocks), 2);
  EXPECT_EQ(repaired->Size(), 2000);
  EXPECT_EQ(read_all(*repaired), pattern(2000));
}

// Stored sizes are untrusted: a chain that does not move forward, or a
// block that claims more than a block's bytes, is an engine error, not a
// hang or a huge allocation.
TEST(BLOBStreamBlocks, ImpossibleHeadersAreRefused) {
  // Each case overwrites one field of the first header. The offsets are 0 for the compressed size,
  // 4 for the uncompressed size and 12 for the distance to the next header; a code of 0 means no
  // error is expected at that step.
  struct {
    const char* what;
    size_t offset;
    int64_t value;
    int32_t open_code;
    int32_t read_code;
  } cases[] = {
      {"next header points back", 12, 0, 10083, 0},
      {"next header inside own data", 12, 25, 10083, 0},
      {"negative compressed size", 0, -1, 10083, 0},
      {"uncompressed size above the block", 4, 0x7FFFFFFF, 0, 10087},
      {"compressed size beyond the stream", 0, 0x7FFFFF00, 10083, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    stored_blob s(acaZLIB, pattern(2500));
    auto* raw = static_cast<uint8_t*>(s.stream.Memory());
    const size_t width = c.offset == 12 ? 8 : 4;
    // Writes the value lowest byte first, 8 bytes wide for the next-header offset and 4 for the
    // sizes. The cast to unsigned turns -1 into all FF bytes.
    for (size_t i = 0; i < width; ++i) raw[c.offset + i] = static_cast<uint8_t>(static_cast<uint64_t>(c.value) >> (8 * i));
    EXPECT_EQ(native_error_of([&] { s.open(); }), c.open_code);
    if (c.open_code != 0) {
      // The damage is in the very first header, so repair has no valid block before it to keep.
      EXPECT_EQ(field(s.open(true)->BLOBDescriptor().NumBlocks), 0);
      continue;
    }
    auto blob = s.open();
    uint8_t byte;
    // Opening follows the chain but does not reject the uncompressed size; that check comes when
    // the block is read.
    EXPECT_EQ(native_error_of([&] { blob->Read(&byte, 1); }), c.read_code);
  }
}

TEST(BLOBStreamBlocks, NewBlobWithoutBlockSizeTakesTheOneOfItsMode) {
  struct {
    uint8_t mode;
    int32_t block;
  } cases[] = {{1, 524288}, {3, 524288}, {4, 1048576}, {6, 1048576}, {7, 1572864}, {9, 1572864}};
  for (const auto& c : cases) {
    TVDRMemoryStream stream;
    TVDRBLOBDescriptor d = descriptor(acaZLIB, 0);
    d.CompressionMode = c.mode;
    d.NumBlocks = 5;  // ignored for a new BLOB
    TVDRCompressedBLOBStream blob(stream, d, true, false);
    EXPECT_EQ(field(blob.BLOBDescriptor().BlockSize), c.block) << int(c.mode);
    EXPECT_EQ(field(blob.BLOBDescriptor().NumBlocks), 0);
  }
}

TEST(BLOBStreamPlain, UncompressedBytesFollowTheStartPosition) {
  TVDRMemoryStream stream;
  const std::vector<uint8_t> prefix(16, 0xAB);
  stream.Write(prefix.data(), 16);
  // The BLOB starts after 16 foreign bytes. Its own size and positions count from there, so 300
  // bytes of content make a stream of 316.
  TVDRBLOBDescriptor d = descriptor(acaNone, 0, 16);
  {
    TVDRCompressedBLOBStream blob(stream, d, true, false);
    const auto content = pattern(300);
    EXPECT_EQ(blob.Write(content.data(), 300), 300);
    EXPECT_EQ(blob.Size(), 300);
    EXPECT_EQ(blob.Position(), 300);
    // Seek returns the new position within the BLOB, 300 - 100, without the 16-byte prefix.
    EXPECT_EQ(blob.Seek(-100, soEnd), 200);
    d = blob.BLOBDescriptor();
  }
  EXPECT_EQ(field(d.UncompressedSize), 300);
  EXPECT_EQ(stream.Size(), 316);

  TVDRCompressedBLOBStream blob(stream, d, false, false);
  EXPECT_EQ(read_all(blob), pattern(300));
  blob.SetSize(120);
  // Truncating shortens the underlying stream too: 16 + 120.
  EXPECT_EQ(stream.Size(), 136);
  EXPECT_EQ(blob.GetCompressionRate(), 0.0);

  // The descriptor now claims 500 bytes where only 120 follow the start position. Opening refuses
  // that with 10081 unless repair is requested.
  d.UncompressedSize = 500;
  EXPECT_EQ(native_error_of([&] { TVDRCompressedBLOBStream(stream, d, false, false); }), 10081);
  EXPECT_EQ(native_error_of([&] { TVDRCompressedBLOBStream(stream, d, false, true); }), 0);
}

TEST(BLOBStreamBlocks, CompressionRateOfRepetitiveContent) {
  stored_blob s(acaZLIB, std::vector<uint8_t>(5000, 'a'));
  auto blob = s.open();
  EXPECT_GT(blob->GetCompressionRate(), 90.0);
  // The compressed size includes the block headers, since it equals the whole underlying stream.
  // Five headers take 100 bytes, 2 percent of the 5000, which still leaves room for a rate above
  // 90.
  EXPECT_EQ(blob->GetCompressedSize(), s.stream.Size());
}

// Stored bytes are untrusted: any damage gives an engine error or other
// bytes, never a crash, a hang or a read outside the block.
TEST(BLOBStreamBlocks, RandomDamageGivesEngineErrorsOnly) {
  // The fixed seed makes each run damage the same positions, so a failure can be repeated.
  std::mt19937 gen(2026);
  for (auto algorithm : {acaZLIB, acaBZIP, acaPPM}) {
    stored_blob original(algorithm, pattern(2500));
    const auto* raw = static_cast<const uint8_t*>(original.stream.Memory());
    // A clean copy, so that damage does not add up from round to round.
    const std::vector<uint8_t> bytes(raw, raw + original.stream.Size());
    for (int round = 0; round < 60; ++round) {
      TVDRMemoryStream stream;
      stream.Write(bytes.data(), static_cast<int64_t>(bytes.size()));
      auto* target = static_cast<uint8_t*>(stream.Memory());
      // One to four hits per round. The XOR value is between 1 and 255, never 0, so each hit
      // really changes its byte.
      for (int k = 0; k < 1 + round % 4; ++k) target[gen() % bytes.size()] ^= static_cast<uint8_t>(1 + gen() % 255);
      // Both passes share one stream, so the plain open comes first and sees the damage before
      // repair can alter anything.
      for (bool repair : {false, true}) {
        try {
          TVDRCompressedBLOBStream blob(stream, original.d, false, repair);
          std::vector<uint8_t> out(4096);
          blob.Seek(0, soBeginning);
          // Reads of 333 bytes do not line up with 1000-byte blocks: the fourth starts at 999 and
          // crosses into the second block.
          while (blob.Read(out.data(), 333) > 0) {
          }
        } catch (const EVDRException&) {
        }
      }
    }
  }
}

}  // namespace
