/*
 * Wraps the PPM model in a stream of a 4-byte header followed by range-coded data. PPMCompressBuf
 * and PPMDecompressBuf take the lock, allocate the result and throw on failure, while
 * PPMCompressBuffer and PPMDecompressBuffer code into the caller's memory, take no lock and return
 * 0 on failure. The header carries the model's order and memory size, so decoding rebuilds the
 * same model without knowing the compression mode. Both directions end at symbol -1, which the
 * model codes as an escape out of its last context.
 */
#include "engine/foundation/VDRPPM.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include "engine/foundation/VDRPPMModel.h"
#include "platform/rtl/Exceptions.h"

namespace {

// Not recursive: a thread that already holds it through LockForPPMCompression must not call
// PPMCompressBuf or PPMDecompressBuf.
std::mutex ppm_lock;

// Releases the lock on the throwing paths too.
struct ppm_guard {
  ppm_guard() { LockForPPMCompression(); }
  ~ppm_guard() { UnlockForPPMCompression(); }
  ppm_guard(const ppm_guard&) = delete;
  ppm_guard& operator=(const ppm_guard&) = delete;
};

// Mode 0 gives the entry for mode 1 (order 2, 2 MiB), and mode 12 the entry for mode 9 (order 16,
// 100 MiB).
vdr::ppm_parameters parameters_for_mode(int mode) {
  return vdr::kPPMModeParameters[std::clamp(mode, 1, 9) - 1];
}

void write_header(uint8_t* out, uint32_t word) {
  for (int i = 0; i < vdr::kPPMHeaderSize; ++i) out[i] = static_cast<uint8_t>(word >> (8 * i));
}

uint32_t read_header(const uint8_t* in) {
  uint32_t word = 0;
  for (int i = vdr::kPPMHeaderSize - 1; i >= 0; --i) word = (word << 8) | in[i];
  return word;
}

// Decodes the whole stream, handing each byte to Put, which refuses bytes
// beyond its room; false for a damaged stream or a refused byte.
template <class Sink>
bool decode(const uint8_t* input, int32_t input_size, Sink&& Put) {
  if (input_size < vdr::kPPMHeaderSize) return false;
  const uint32_t word = read_header(input);
  // The shift keeps all bits from 12 up, so a set bit in the upper half of the word is rejected
  // along with a wrong variant.
  if ((word >> 12) != vdr::kPPMVariant) return false;
  // Order 5 with 16 MiB is stored as 0x60F4: 4 + 1 gives the order back, and 0x0F + 1 the memory.
  const int order = static_cast<int>(word & 0xF) + 1;
  const uint32_t memory_mb = ((word >> 4) & 0xFF) + 1;
  vdr::ppm_model model;
  if (!model.allocate(memory_mb << 20)) return false;
  model.start(order);
  vdr::ppm_range_decoder coder(input + vdr::kPPMHeaderSize, input_size - vdr::kPPMHeaderSize);
  for (;;) {
    const int symbol = model.decode_symbol(coder);
    if (symbol == -1) return true;
    if (symbol < 0 || !Put(static_cast<uint8_t>(symbol))) return false;
  }
}

}  // namespace

void LockForPPMCompression() { ppm_lock.lock(); }
void UnlockForPPMCompression() { ppm_lock.unlock(); }

int32_t PPMCompressBuffer(const uint8_t* input, int32_t input_size, uint8_t* output, int32_t output_capacity,
                          int model_order, int model_memory_mb) {
  if (output_capacity < vdr::kPPMHeaderSize) return 0;
  write_header(output, vdr::ppm_header_word(model_order, model_memory_mb));
  vdr::ppm_model model;
  if (!model.allocate(static_cast<uint32_t>(model_memory_mb) << 20)) return 0;
  model.start(model_order);
  vdr::ppm_range_encoder coder(output + vdr::kPPMHeaderSize, output_capacity - vdr::kPPMHeaderSize);
  for (int32_t i = 0; i < input_size && !coder.failed(); ++i) model.encode_symbol(coder, input[i]);
  // The value -1 equals no byte, so it escapes from every context; the decoder returns -1 at the
  // same point.
  model.encode_symbol(coder, -1);
  coder.flush();
  if (coder.failed()) return 0;
  return static_cast<int32_t>(vdr::kPPMHeaderSize + coder.written());
}

// A stream that holds no bytes also returns 0, just as a failure does.
int32_t PPMDecompressBuffer(const uint8_t* input, int32_t input_size, uint8_t* output, int32_t output_capacity) {
  int32_t written = 0;
  const bool ok = decode(input, input_size, [&](uint8_t symbol) {
    if (written == output_capacity) return false;
    output[written++] = symbol;
    return true;
  });
  return ok ? written : 0;
}

void PPMCompressBuf(const void* input, int32_t input_size, TVDRCompressedBuffer& output, int32_t& output_size,
                    int mode) {
  // The old output goes before the input is read, so input must not point into it.
  output.reset();
  output_size = 0;
  // Leaves room for data that does not shrink: 1000 input bytes get 1000 + 50 + 50 = 1100.
  const int64_t capacity = int64_t{input_size} + input_size / 20 + 50;
  ppm_guard guard;
  TVDRCompressedBuffer buffer(static_cast<uint8_t*>(std::calloc(static_cast<size_t>(capacity), 1)));
  if (!buffer) throw std::bad_alloc();
  const vdr::ppm_parameters p = parameters_for_mode(mode);
  const int32_t written = PPMCompressBuffer(static_cast<const uint8_t*>(input), input_size, buffer.get(),
                                            static_cast<int32_t>(capacity), p.order, p.memory_mb);
  if (written <= 0) throw Exception("PPM Compression error");
  if (void* shrunk = std::realloc(buffer.get(), static_cast<size_t>(written))) {
    // realloc has already disposed of the old block, so ownership is dropped before the new
    // pointer is stored. When realloc returns null, the old block stays valid and is handed out at
    // its full capacity.
    buffer.release();
    buffer.reset(static_cast<uint8_t*>(shrunk));
  }
  output = std::move(buffer);
  output_size = written;
}

void PPMDecompressBuf(const void* input, int32_t input_size, TVDRCompressedBuffer& output, int32_t& output_size) {
  // Read before output_size is cleared, because a throw must leave the size at 0.
  const int32_t expected = output_size;
  output.reset();
  output_size = 0;
  if (expected <= 0) throw Exception("PPM DecpmpressBuf: OutSize must be set");
  ppm_guard guard;
  // The expected size may come from a damaged file: it bounds the output,
  // and memory grows with what the stream really decodes.
  std::vector<uint8_t> plain;
  const bool ok = decode(static_cast<const uint8_t*>(input), input_size, [&](uint8_t symbol) {
    // A stream longer than expected fails here, while a shorter one is accepted and reports its
    // real size.
    if (plain.size() == static_cast<size_t>(expected)) return false;
    plain.push_back(symbol);
    return true;
  });
  if (!ok || plain.empty()) throw Exception("PPM Decompression error");
  TVDRCompressedBuffer buffer(static_cast<uint8_t*>(std::malloc(plain.size())));
  if (!buffer) throw std::bad_alloc();
  std::memcpy(buffer.get(), plain.data(), plain.size());
  output = std::move(buffer);
  output_size = static_cast<int32_t>(plain.size());
}
