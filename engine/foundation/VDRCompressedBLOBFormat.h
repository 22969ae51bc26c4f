#pragma once
// Layout of a compressed BLOB: a chain of blocks, each a 20-byte header
// (little-endian) followed by that many bytes of compressed data.

#include <cstdint>

#include "engine/foundation/VDRCompress.h"

#pragma pack(push, 1)
struct TVDRCompressedStreamBlockHeader {
  int32_t CompressedSize;       // bytes of compressed data after the header
  int32_t UncompressedSize;     // bytes the block holds uncompressed
  uint32_t Crc32;               // CRC32 (from 0) of the uncompressed bytes
  int64_t OffsetToNextHeader;   // from this header's start to the next one's
};

// Handed in by the table engine and kept up to date by the stream.
struct TVDRBLOBDescriptor {
  int32_t BlockSize;
  int64_t NumBlocks;
  int64_t UncompressedSize;  // read only for an uncompressed BLOB
  int64_t StartPosition;
  TVDRCompressionAlgorithm CompressionAlgorithm;
  uint8_t CompressionMode;
  uint8_t Reserved[2];
};
#pragma pack(pop)

inline constexpr int32_t kVDRBlockHeaderSize = 20;
static_assert(sizeof(TVDRCompressedStreamBlockHeader) == kVDRBlockHeaderSize);
static_assert(sizeof(TVDRBLOBDescriptor) == 32);

// Block size of a new compressed BLOB whose descriptor carries none.
inline constexpr int32_t VDRDefaultBLOBBlockSize(uint8_t compression_mode) {
  if (compression_mode == 0) return 102400;
  if (compression_mode <= 3) return 524288;
  if (compression_mode <= 6) return 1048576;
  return 1572864;
}
