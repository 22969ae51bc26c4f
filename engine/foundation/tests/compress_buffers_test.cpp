// Whole-buffer compression: round trips through every algorithm and mode,
// the engine's CRC-32, and refusal of damaged or oversized input.

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "engine/foundation/VDRCompress.h"
#include "engine/foundation/VDRPPM.h"
#include "engine/foundation/tests/bounded_child.h"

namespace {

// The C++ standard fixes the sequence of mt19937, so a seed gives the same bytes on every
// platform. Each draw supplies one byte, its low eight bits.
std::vector<uint8_t> random_bytes(size_t n, uint32_t seed) {
  std::mt19937 gen(seed);
  std::vector<uint8_t> v(n);
  for (auto& b : v) b = static_cast<uint8_t>(gen());
  return v;
}

// Text-like data: one line over and over, with a little variation.
std::vector<uint8_t> repetitive_bytes(size_t n) {
  static const std::string line = "Artikel 4711;Schraube M6x30 verzinkt;Menge 100;Preis 12,34 EUR\r\n";
  std::vector<uint8_t> v(n);
  // Of every three stretches of 4096 bytes the first repeats the line exactly. In the other two,
  // each byte whose index divides by 7 is raised by one: index 4102 = 7 * 586 lies in the second
  // stretch and is changed.
  for (size_t i = 0; i < n; ++i)
    v[i] = static_cast<uint8_t>(line[i % line.size()] + ((i / 4096) % 3 == 0 ? 0 : (i % 7 == 0)));
  return v;
}

// Long runs of one byte, as in padded records and sparse images.
std::vector<uint8_t> runs_of_bytes(size_t n) {
  std::vector<uint8_t> v(n);
  size_t run = 0;
  for (size_t i = 0; i < n; ++i) {
    // The count goes up at index 0 already, so the first 1000 bytes are 'a', the letter at index
    // 1. The 'L' first appears at run 13, bytes 12000 to 12999.
    if (i % 1000 == 0) ++run;
    v[i] = static_cast<uint8_t>("Lagerbestand "[run % 13]);
  }
  return v;
}

// The size works in both directions for decoding: it goes in as the expected size and comes back
// as the size produced.
struct compressed {
  bool ok;
  TVDRCompressedBuffer data;
  int32_t size;
};

compressed compress(TVDRCompressionAlgorithm algorithm, int mode, const std::vector<uint8_t>& in) {
  // The size starts at -1, so the callers' check for a positive size passes only if the call has
  // really set it.
  compressed c{false, nullptr, -1};
  c.ok = VDRInternalCompressBuffer(algorithm, static_cast<uint8_t>(mode), in.data(), static_cast<int32_t>(in.size()),
                                   c.data, c.size);
  return c;
}

compressed decompress(TVDRCompressionAlgorithm algorithm, const uint8_t* in, int32_t size, int32_t expected) {
  compressed c{false, nullptr, expected};
  c.ok = VDRInternalDecompressBuffer(algorithm, in, size, c.data, c.size);
  return c;
}

// The size is asserted before memcmp, which would otherwise read past the end of a shorter result.
// A failed ASSERT leaves only this helper, and the calling test goes on with its next buffer.
void expect_round_trip(TVDRCompressionAlgorithm algorithm, int mode, const std::vector<uint8_t>& in) {
  SCOPED_TRACE("algorithm " + std::to_string(algorithm) + " mode " + std::to_string(mode) + " size " +
               std::to_string(in.size()));
  compressed c = compress(algorithm, mode, in);
  ASSERT_TRUE(c.ok);
  ASSERT_GT(c.size, 0);
  compressed d = decompress(algorithm, c.data.get(), c.size, static_cast<int32_t>(in.size()));
  ASSERT_TRUE(d.ok);
  ASSERT_EQ(d.size, static_cast<int32_t>(in.size()));
  EXPECT_EQ(0, std::memcmp(d.data.get(), in.data(), in.size()));
}

struct algorithm_mode {
  TVDRCompressionAlgorithm algorithm;
  int mode;
};

// Three algorithms with nine modes each give 27 cases. acaNone is left out, as compressing with it
// gives false and no output.
std::vector<algorithm_mode> every_algorithm_and_mode() {
  std::vector<algorithm_mode> all;
  for (auto algorithm : {acaZLIB, acaBZIP, acaPPM})
    for (int mode = 1; mode <= 9; ++mode) all.push_back({algorithm, mode});
  return all;
}

// GoogleTest accepts only letters, digits and underscores in these names, and each must be unique.
// The mode has to be part of the name because an algorithm appears nine times.
std::string name_of(const testing::TestParamInfo<algorithm_mode>& info) {
  return std::string(VDRCompressionAlgorithmNames[info.param.algorithm]) + std::to_string(info.param.mode);
}

class CompressRoundTrip : public testing::TestWithParam<algorithm_mode> {};

TEST_P(CompressRoundTrip, SmallAndRandomBuffers) {
  const auto [algorithm, mode] = GetParam();
  expect_round_trip(algorithm, mode, {0x41});
  expect_round_trip(algorithm, mode, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  // Random bytes offer nothing to shrink, so the coded form may be longer than the input. This
  // catches an output buffer sized with no room for that.
  expect_round_trip(algorithm, mode, random_bytes(1 << 20, 7));
}

TEST_P(CompressRoundTrip, FiftyMebibytesOfRepetitiveData) {
  const auto [algorithm, mode] = GetParam();
  // Static, so that the 52428800 bytes are built once per process and shared by the cases that run
  // in it.
  static const std::vector<uint8_t> big = runs_of_bytes(50u << 20);
  expect_round_trip(algorithm, mode, big);
}

INSTANTIATE_TEST_SUITE_P(AllModes, CompressRoundTrip, testing::ValuesIn(every_algorithm_and_mode()), name_of);

TEST(CompressBuffer, NothingToCompressGivesFalseAndNoOutput) {
  const std::vector<uint8_t> some = {1, 2, 3};
  struct {
    TVDRCompressionAlgorithm algorithm;
    int32_t size;
  } cases[] = {{acaNone, 3}, {acaZLIB, 0}, {acaBZIP, 0}, {acaPPM, 0}, {static_cast<TVDRCompressionAlgorithm>(4), 3}};
  for (const auto& c : cases) {
    TVDRCompressedBuffer out;
    // Starts at a value other than zero to prove that a refused call resets the size. The same is
    // done with 3 before decoding.
    int32_t out_size = 77;
    EXPECT_FALSE(VDRInternalCompressBuffer(c.algorithm, 5, some.data(), c.size, out, out_size));
    EXPECT_EQ(out_size, 0);
    EXPECT_EQ(out, nullptr);
    out_size = 3;
    EXPECT_FALSE(VDRInternalDecompressBuffer(c.algorithm, some.data(), c.size, out, out_size));
    EXPECT_EQ(out_size, 0);
  }
}

TEST(CompressBuffer, BzipRejectsBlockSizesOutsideOneToNine) {
  const auto in = repetitive_bytes(1000);
  // compress passes the mode on as a uint8_t, so 255 is the largest value that can be tried
  // without wrapping.
  for (int mode : {0, 10, 255}) EXPECT_FALSE(compress(acaBZIP, mode, in).ok) << mode;
}

TEST(CompressBuffer, ZlibAndBzipDecodeWithoutKnownSize) {
  const auto in = repetitive_bytes(1 << 20);  // far more than the first guess of either library
  for (auto algorithm : {acaZLIB, acaBZIP}) {
    compressed c = compress(algorithm, 9, in);
    ASSERT_TRUE(c.ok);
    // An expected size of 0 stands for an unknown size, not for a limit of zero bytes. The real
    // size comes back in d.size.
    compressed d = decompress(algorithm, c.data.get(), c.size, 0);
    ASSERT_TRUE(d.ok) << algorithm;
    ASSERT_EQ(d.size, static_cast<int32_t>(in.size()));
    EXPECT_EQ(0, std::memcmp(d.data.get(), in.data(), in.size()));
  }
}

// An expected size bounds what decoding may produce: a stream that would
// yield more is refused rather than allowed to grow without limit.
TEST(CompressBuffer, DecodingNeverExceedsTheExpectedSize) {
  const auto in = repetitive_bytes(100000);
  for (auto algorithm : {acaZLIB, acaBZIP, acaPPM}) {
    compressed c = compress(algorithm, 6, in);
    ASSERT_TRUE(c.ok);
    // The limit is inclusive: the stream holds 100000 bytes, so 99999 is refused and 100000 is
    // accepted.
    EXPECT_FALSE(decompress(algorithm, c.data.get(), c.size, 99999).ok) << algorithm;
    EXPECT_TRUE(decompress(algorithm, c.data.get(), c.size, 100000).ok) << algorithm;
  }
}

// An expected size read from a damaged file may be far larger than the
// stream: memory follows what the stream decodes, not the expectation.
TEST(CompressBuffer, AnExpectedSizeFarBeyondTheStreamTakesNoMemoryForIt) {
  const auto in = repetitive_bytes(100000);
  for (auto algorithm : {acaZLIB, acaBZIP, acaPPM}) {
    compressed c = compress(algorithm, 6, in);
    ASSERT_TRUE(c.ok);
    // The limit of 256 << 20 is 268435456 bytes, while the expected size is 2000000000. A decoder
    // that reserved the expected size at the start could not finish under it.
    const auto outcome = test_bounds::run_bounded(
        [&] {
          const compressed d = decompress(algorithm, c.data.get(), c.size, 2000000000);
          // The size must come back as the 100000 bytes decoded and not as the figure passed in.
          return d.ok && d.size == static_cast<int32_t>(in.size()) &&
                 std::memcmp(d.data.get(), in.data(), in.size()) == 0;
        },
        int64_t{256} << 20, 60);
    EXPECT_TRUE(outcome.finished) << VDRCompressionAlgorithmNames[algorithm] << ", status " << outcome.status;
  }
}

// zlib and bzip2 check their own streams; PPM has no checksum, so damage
// there may decode, but never to the original bytes (the BLOB blocks' CRC
// is what catches it).
TEST(CompressBuffer, DamagedStreamsAreRefusedOrDecodeToOtherBytes) {
  const auto in = random_bytes(20000, 3);
  for (auto algorithm : {acaZLIB, acaBZIP, acaPPM}) {
    SCOPED_TRACE(std::string(VDRCompressionAlgorithmNames[algorithm]));
    compressed c = compress(algorithm, 5, in);
    ASSERT_TRUE(c.ok);
    std::vector<uint8_t> noisy(c.data.get(), c.data.get() + c.size);
    const auto noise = random_bytes(noisy.size(), 11);
    // The first six bytes stay as they were, so the damage begins behind the start of the stream.
    // The noise has the length of the stream, and the copy therefore ends exactly at its end.
    std::copy(noise.begin() + 6, noise.end(), noisy.begin() + 6);
    struct {
      const uint8_t* data;
      int32_t size;
    } damaged[] = {{c.data.get(), c.size / 2}, {noisy.data(), c.size}};
    // Two kinds of damage are tried: a stream cut off at half its length, and one of full length
    // with changed content.
    for (const auto& d : damaged) {
      compressed out = decompress(algorithm, d.data, d.size, 20000);
      if (algorithm != acaPPM) {
        EXPECT_FALSE(out.ok);
      } else if (out.ok) {
        EXPECT_FALSE(out.size == 20000 && std::memcmp(out.data.get(), in.data(), 20000) == 0);
      }
    }
  }
}

TEST(CompressBuffer, AlgorithmNames) {
  struct {
    const char* name;
    TVDRCompressionAlgorithm expected;
  } cases[] = {{"NONE", acaNone}, {"zlib", acaZLIB}, {"Bzip", acaBZIP}, {"ppm", acaPPM},
               {"LZMA", acaNone}, {"", acaNone},     {"PPMD", acaNone}, {"zli", acaNone}};
  // Case does not matter, but the whole name must match: neither "zli" nor "PPMD" is taken for its
  // neighbour. An unknown name gives acaNone just as "NONE" does, so a caller cannot tell the two
  // apart by the result.
  for (const auto& c : cases) EXPECT_EQ(GetCompressionAlgorithm(c.name), c.expected) << c.name;
}

TEST(CompressBuffer, ZlibFailureLeavesTheEmptyWrapperText) {
  const std::vector<uint8_t> junk = {1, 2, 3, 4, 5};
  TVDRCompressedBuffer out;
  int32_t out_size = 5;
  EXPECT_FALSE(VDRInternalDecompressBuffer(acaZLIB, junk.data(), 5, out, out_size));
  // The text stays empty even though decoding has failed, so callers must go by the returned false
  // and not by the text.
  EXPECT_EQ(VDRCompressionGetLastError(), "");
}

TEST(CRC32, EngineChecksumStartsAtZeroWithoutInversion) {
  const std::string digits = "123456789";
  EXPECT_EQ(CRC32(0, digits.data(), 9), 0x2DFD2D88u);
  // With no bytes to add, the first argument comes back unchanged. It is the running checksum, and
  // because no inversion is applied at either end, a result can be passed straight into the next
  // call.
  EXPECT_EQ(CRC32(0, digits.data(), 0), 0u);
  // Chained calls equal one call.
  EXPECT_EQ(CRC32(CRC32(0, digits.data(), 4), digits.data() + 4, 5), 0x2DFD2D88u);
  // From 0xFFFFFFFF with a final inversion it is the conditioned CRC-32.
  EXPECT_EQ(~CRC32(0xFFFFFFFFu, digits.data(), 9), 0xCBF43926u);
}

}  // namespace
