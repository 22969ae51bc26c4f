#pragma once
// The PPM compressor as the engine drives it: parameters per compression
// mode, a 32-bit header word before the coded data, one coder at a time.

#include <cstdint>

#include "engine/foundation/VDRCompress.h"

namespace vdr {

struct ppm_parameters {
  int order;
  int memory_mb;
};

// Indexed by compression mode - 1 (modes are clamped to 1..9).
inline constexpr ppm_parameters kPPMModeParameters[9] = {{2, 2},  {3, 3},  {4, 7},   {5, 16},  {7, 22},
                                                          {8, 25}, {10, 40}, {13, 100}, {16, 100}};

// Header word, little-endian: bits 0-3 order - 1, bits 4-11 memory in MiB - 1,
// bits 12-15 the model variant.
inline constexpr uint32_t kPPMVariant = 6;
inline constexpr int kPPMHeaderSize = 4;

inline constexpr uint32_t ppm_header_word(int order, int memory_mb) {
  return static_cast<uint32_t>(order - 1) | (static_cast<uint32_t>(memory_mb - 1) << 4) | (kPPMVariant << 12);
}

}  // namespace vdr

// Raise Exception "PPM Compression error" / "PPM Decompression error" (and
// "PPM DecpmpressBuf: OutSize must be set" without an expected size).
void PPMCompressBuf(const void* input, int32_t input_size, TVDRCompressedBuffer& output, int32_t& output_size,
                    int mode);
// output_size: the expected size on entry, the decoded size on return.
void PPMDecompressBuf(const void* input, int32_t input_size, TVDRCompressedBuffer& output, int32_t& output_size);

// The coder proper, header included; the number of bytes written, 0 on
// failure (no model memory, output would pass its capacity, damaged data).
int32_t PPMCompressBuffer(const uint8_t* input, int32_t input_size, uint8_t* output, int32_t output_capacity,
                          int model_order, int model_memory_mb);
int32_t PPMDecompressBuffer(const uint8_t* input, int32_t input_size, uint8_t* output, int32_t output_capacity);

// The process-wide lock every PPM coding runs under.
void LockForPPMCompression();
void UnlockForPPMCompression();
