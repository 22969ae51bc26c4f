// How the engine drives the PPM coder: header word, mode clamping, the
// expected size, and the damage checks of the decoder.

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "engine/foundation/VDRCompress.h"
#include "engine/foundation/VDRPPM.h"
#include "platform/rtl/Exceptions.h"

namespace {

std::vector<uint8_t> text(size_t n) {
  static const std::string words = "Lieferschein Rechnung Angebot Kunde Artikel Menge Preis ";
  std::vector<uint8_t> v(n);
  std::mt19937 gen(5);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(words[(i + gen() % 3) % words.size()]);
  return v;
}

uint32_t header_of(const TVDRCompressedBuffer& data) {
  return data[0] | (data[1] << 8) | (data[2] << 16) | (static_cast<uint32_t>(data[3]) << 24);
}

TEST(PPMDriver, HeaderWordNamesOrderMemoryAndVariant) {
  const auto in = text(5000);
  struct {
    int mode;
    uint32_t header;
  } cases[] = {{9, 26175}, {1, 24593}, {0, 24593}, {12, 26175}, {5, 0x6156}, {8, 0x663C}};
  for (const auto& c : cases) {
    TVDRCompressedBuffer out;
    int32_t size = 0;
    PPMCompressBuf(in.data(), static_cast<int32_t>(in.size()), out, size, c.mode);
    ASSERT_GE(size, 4);
    EXPECT_EQ(header_of(out), c.header) << "mode " << c.mode;
  }
}

TEST(PPMDriver, OneByteIsHeaderAndAFewCodedBytes) {
  const uint8_t one = 'x';
  TVDRCompressedBuffer out;
  int32_t size = 0;
  PPMCompressBuf(&one, 1, out, size, 3);
  EXPECT_GT(size, 4);
  EXPECT_LE(size, 12);
  int32_t decoded = 1;
  TVDRCompressedBuffer back;
  PPMDecompressBuf(out.get(), size, back, decoded);
  ASSERT_EQ(decoded, 1);
  EXPECT_EQ(back[0], 'x');
}

// The decoder takes order and memory from the header, not from the caller.
TEST(PPMDriver, DecoderFollowsTheHeaderOfEachMode) {
  const auto in = text(30000);
  for (int mode = 1; mode <= 9; ++mode) {
    TVDRCompressedBuffer out;
    int32_t size = 0;
    PPMCompressBuf(in.data(), static_cast<int32_t>(in.size()), out, size, mode);
    std::vector<uint8_t> back(in.size());
    ASSERT_EQ(PPMDecompressBuffer(out.get(), size, back.data(), static_cast<int32_t>(back.size())),
              static_cast<int32_t>(in.size()))
        << mode;
    EXPECT_EQ(back, in);
  }
}

TEST(PPMDriver, RefusedInput) {
  const auto in = text(2000);
  TVDRCompressedBuffer out;
  int32_t size = 0;
  PPMCompressBuf(in.data(), static_cast<int32_t>(in.size()), out, size, 4);
  std::vector<uint8_t> coded(out.get(), out.get() + size);

  TVDRCompressedBuffer back;
  int32_t expected = 0;
  EXPECT_THROW(PPMDecompressBuf(coded.data(), size, back, expected), Exception);

  std::vector<uint8_t> other_variant = coded;
  other_variant[1] = static_cast<uint8_t>((other_variant[1] & 0x0F) | 0x70);  // 'H'
  expected = 2000;
  EXPECT_THROW(PPMDecompressBuf(other_variant.data(), size, back, expected), Exception);
  EXPECT_EQ(back, nullptr);

  expected = 1999;  // one byte short of what the data holds
  EXPECT_THROW(PPMDecompressBuf(coded.data(), size, back, expected), Exception);

  std::vector<uint8_t> header_only(coded.begin(), coded.begin() + 3);
  EXPECT_EQ(PPMDecompressBuffer(header_only.data(), 3, coded.data(), 10), 0);
}

// Random bytes barely compress; the coder must never write past the room
// it was given, and a round trip must still hold when it fits.
TEST(PPMDriver, OutputNeverPassesItsCapacity) {
  std::mt19937 gen(9);
  std::vector<uint8_t> in(100000);
  for (auto& b : in) b = static_cast<uint8_t>(gen());
  std::vector<uint8_t> out(in.size() + 64, 0xEE);
  const int32_t limit = 1000;
  EXPECT_EQ(PPMCompressBuffer(in.data(), static_cast<int32_t>(in.size()), out.data(), limit, 4, 7), 0);
  for (size_t i = limit; i < out.size(); ++i) ASSERT_EQ(out[i], 0xEE) << i;
}

// Coded data is untrusted: whatever follows a valid header, decoding ends
// in a result no longer than expected or in a refusal.
TEST(PPMDriver, GarbageAfterAValidHeaderNeverOverrunsTheExpectedSize) {
  std::mt19937 gen(77);
  for (int round = 0; round < 200; ++round) {
    std::vector<uint8_t> coded(4 + gen() % 300);
    for (auto& b : coded) b = static_cast<uint8_t>(gen());
    const uint32_t header = vdr::ppm_header_word(1 + static_cast<int>(gen() % 16), 1);
    for (int i = 0; i < 4; ++i) coded[i] = static_cast<uint8_t>(header >> (8 * i));
    const int32_t expected = 1 + static_cast<int32_t>(gen() % 2000);
    std::vector<uint8_t> out(static_cast<size_t>(expected) + 16, 0xCD);
    const int32_t n = PPMDecompressBuffer(coded.data(), static_cast<int32_t>(coded.size()), out.data(), expected);
    ASSERT_LE(n, expected);
    for (size_t i = static_cast<size_t>(expected); i < out.size(); ++i) ASSERT_EQ(out[i], 0xCD);
  }
}

// Mode 1 has 2 MiB of model memory; a megabyte of varied bytes fills it
// several times, and coder and decoder must restart at the same points.
TEST(PPMDriver, RoundTripThroughModelRestarts) {
  std::mt19937 gen(7);
  std::vector<uint8_t> in(1 << 20);
  for (auto& b : in) b = static_cast<uint8_t>(gen() % 64 + (gen() % 2) * 'a');
  TVDRCompressedBuffer out;
  int32_t size = 0;
  PPMCompressBuf(in.data(), static_cast<int32_t>(in.size()), out, size, 1);
  TVDRCompressedBuffer back;
  int32_t decoded = static_cast<int32_t>(in.size());
  PPMDecompressBuf(out.get(), size, back, decoded);
  ASSERT_EQ(decoded, static_cast<int32_t>(in.size()));
  EXPECT_EQ(0, std::memcmp(back.get(), in.data(), in.size()));
}

// The model starts as if the text were preceded by zero bytes: a run of
// zeros is predicted from its first byte on, so a longer run costs no more
// than one zero, and less than a run of another byte, which first has to
// escape the chain of zero contexts. A model started from the order-0
// context alone pays for each of the first zeros.
TEST(PPMDriver, TheModelStartsFromAChainOfZeroContexts) {
  for (const int mode : {1, 5, 9}) {
    const auto coded_size = [mode](size_t length, uint8_t byte) {
      const std::vector<uint8_t> run(length, byte);
      TVDRCompressedBuffer out;
      int32_t size = 0;
      PPMCompressBuf(run.data(), static_cast<int32_t>(run.size()), out, size, mode);
      int32_t decoded = static_cast<int32_t>(run.size());
      TVDRCompressedBuffer back;
      PPMDecompressBuf(out.get(), size, back, decoded);
      EXPECT_EQ(std::vector<uint8_t>(back.get(), back.get() + decoded), run) << "mode " << mode;
      return size;
    };
    SCOPED_TRACE(mode);
    const int32_t one_zero = coded_size(1, 0x00);
    EXPECT_EQ(coded_size(3, 0x00), one_zero);
    EXPECT_EQ(coded_size(8, 0x00), one_zero);
    EXPECT_LT(coded_size(8, 0x00), coded_size(8, 0x02));
  }
}

// The coded bytes are stored in BLOBs: the same input must code to the same
// bytes in every later build.
TEST(PPMDriver, FrozenOutputPerMode) {
  std::string text;
  for (int i = 0; i < 400; ++i)
    text += "Pos. " + std::to_string(i) + ": Schraube M" + std::to_string(4 + i % 9) + " verzinkt, Menge " +
            std::to_string(i * 7 % 100) + "\r\n";
  ASSERT_EQ(text.size(), 16782u);
  struct {
    int mode;
    int32_t size;
    uint32_t crc;
  } cases[] = {{1, 1555, 0xB580D04A}, {2, 1276, 0x5AFB7F5A}, {3, 1223, 0x39E84E44},
               {4, 1219, 0xDEC245C0}, {5, 1222, 0x6CFBBB50}, {6, 1276, 0x8E63184D},
               {7, 1246, 0x2CF98B8F}, {8, 1263, 0xA5882F74}, {9, 1277, 0x26FAB9BB}};
  for (const auto& c : cases) {
    TVDRCompressedBuffer out;
    int32_t size = 0;
    PPMCompressBuf(text.data(), static_cast<int32_t>(text.size()), out, size, c.mode);
    EXPECT_EQ(size, c.size) << "mode " << c.mode;
    EXPECT_EQ(CRC32(0, out.get(), size), c.crc) << "mode " << c.mode;
  }
}

}  // namespace
