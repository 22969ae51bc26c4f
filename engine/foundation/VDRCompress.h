#pragma once
// Whole-buffer compression of BLOB blocks and internal files, and the
// engine's CRC-32.

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

enum TVDRCompressionAlgorithm : uint8_t { acaNone = 0, acaZLIB = 1, acaBZIP = 2, acaPPM = 3 };
enum TVDRCompressionLevel : uint8_t { aclNone = 0, aclFastest = 1, aclNormal = 2, aclMaximum = 3 };

#pragma pack(push, 1)
struct TVDRCompression {
  TVDRCompressionAlgorithm CompressionAlgorithm;
  uint8_t CompressionMode;
  TVDRCompressionLevel CompressionLevel;
};
#pragma pack(pop)
static_assert(sizeof(TVDRCompression) == 3);

// Indexed by TVDRCompressionAlgorithm.
inline constexpr std::string_view VDRCompressionAlgorithmNames[] = {"NONE", "ZLIB", "BZIP", "PPM"};

namespace vdr {
struct platform_free {
  void operator()(uint8_t* p) const noexcept { std::free(p); }
};
}  // namespace vdr

// Output of the compressors: memory of the platform heap, released by its owner.
using TVDRCompressedBuffer = std::unique_ptr<uint8_t[], vdr::platform_free>;

// Never raise: false on any failure, with output empty and output_size 0.
bool VDRInternalCompressBuffer(TVDRCompressionAlgorithm algorithm, uint8_t mode, const void* input,
                               int32_t input_size, TVDRCompressedBuffer& output, int32_t& output_size);
// output_size is in and out: the expected uncompressed size on entry (0 when
// unknown, which PPM refuses); the decoded size on return. Decoding never
// produces more than an expected size that is given, and takes memory for
// what it decodes, not for the expectation (which may come from a damaged
// file).
bool VDRInternalDecompressBuffer(TVDRCompressionAlgorithm algorithm, const void* input, int32_t input_size,
                                 TVDRCompressedBuffer& output, int32_t& output_size);

std::string VDRCompressionGetLastError();

// The algorithm named (case-insensitive) "NONE", "ZLIB", "BZIP" or "PPM";
// acaNone for any other name.
TVDRCompressionAlgorithm GetCompressionAlgorithm(std::string_view name);

// Reflected CRC-32 (0xEDB88320) without inversion on entry or exit; the
// engine starts from 0, so "123456789" gives 0x2DFD2D88.
uint32_t CRC32(uint32_t crc, const void* data, int64_t data_size);
