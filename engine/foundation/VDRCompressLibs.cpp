/*
 * Wraps zlib and bzip2 so that one input buffer becomes one malloc-family buffer whose ownership
 * passes to the caller. Each function clears its outputs first, works in a local buffer and moves
 * that to the output only on success. Compression starts from an estimate of the result size,
 * while decompression grows its buffer under a limit. Sizes are computed in 64 bits and capped at
 * what int32_t can report. Failures are thrown, except that zlib decoding reports bad data as an
 * empty result.
 */
#include "engine/foundation/VDRCompressLibs.h"

#include <bzlib.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <string>

#include "platform/rtl/Rounding.h"

namespace {

constexpr int64_t kMaxOutput = std::numeric_limits<int32_t>::max();
// A deflate stream cannot expand more than this many times.
constexpr int64_t kDeflateMaxRatio = 1032;

// Expects a value of 0 or more and a positive multiple: 257 with 256 gives 512, and 256 stays 256.
int64_t round_up(int64_t value, int64_t multiple) { return (value + multiple - 1) / multiple * multiple; }

// Asks for at least one byte, because malloc(0) may return null and would then look like exhausted
// memory.
TVDRCompressedBuffer allocate(int64_t size, bool zeroed) {
  void* p = zeroed ? std::calloc(static_cast<size_t>(std::max<int64_t>(size, 1)), 1)
                   : std::malloc(static_cast<size_t>(std::max<int64_t>(size, 1)));
  if (!p) throw std::bad_alloc();
  return TVDRCompressedBuffer(static_cast<uint8_t*>(p));
}

void resize(TVDRCompressedBuffer& buffer, int64_t size) {
  void* p = std::realloc(buffer.get(), static_cast<size_t>(std::max<int64_t>(size, 1)));
  if (!p) throw std::bad_alloc();
  // realloc has already freed or reused the old block, so ownership is dropped before the new
  // pointer goes in; reset alone would free the old one again. When realloc fails, the throw above
  // leaves the old block with its owner.
  buffer.release();
  buffer.reset(static_cast<uint8_t*>(p));
}

voidpf zlib_alloc(voidpf, uInt items, uInt size) { return std::calloc(items, size); }
void zlib_free(voidpf, voidpf address) { std::free(address); }

z_stream new_zlib_stream(const void* input, int32_t input_size) {
  z_stream zs{};
  zs.zalloc = zlib_alloc;
  zs.zfree = zlib_free;
  zs.next_in = static_cast<Bytef*>(const_cast<void*>(input));
  zs.avail_in = static_cast<uInt>(input_size);
  return zs;
}

[[noreturn]] void raise_zlib(int code) { throw EZLIBCompressionError("error " + std::to_string(code)); }

// A deflate stream kept by each thread for its next buffer: making one
// allocates and clears a few hundred KiB, many times what a small buffer
// (a table's definitions) takes to compress. A reset stream compresses
// exactly as a new one.
class reused_deflate {
 public:
  reused_deflate() = default;
  // A copy would share the deflate state, and both destructors would end it.
  reused_deflate(const reused_deflate&) = delete;
  reused_deflate& operator=(const reused_deflate&) = delete;
  ~reused_deflate() {
    if (ready_) deflateEnd(&zs_);
  }

  z_stream& start(const void* input, int32_t input_size, int level) {
    // The level is fixed when the stream is set up, so another level needs a new stream. ready_ is
    // cleared first, so that a failing deflateInit2 leaves nothing for the destructor to end.
    if (ready_ && level_ != level) {
      deflateEnd(&zs_);
      ready_ = false;
    }
    if (ready_) {
      // The reset also sets total_out back to 0, which ZLIBCompressBuf relies on for its offsets.
      // It also clears whatever a call that threw midway left in the stream.
      if (int rc = deflateReset(&zs_); rc < 0) raise_zlib(rc);
    } else {
      zs_ = new_zlib_stream(nullptr, 0);
      if (int rc = deflateInit2(&zs_, level, Z_DEFLATED, MAX_WBITS, 8, Z_DEFAULT_STRATEGY); rc < 0) raise_zlib(rc);
      ready_ = true;
      level_ = level;
    }
    zs_.next_in = static_cast<Bytef*>(const_cast<void*>(input));
    zs_.avail_in = static_cast<uInt>(input_size);
    return zs_;
  }

 private:
  z_stream zs_{};
  bool ready_ = false;
  int level_ = 0;
};

[[noreturn]] void raise_bzip(int code) { throw EBZIPDecompressionError("error " + std::to_string(code)); }

// Ends the bzip2 decoding on every path out of it.
struct bz_guard {
  bz_stream& bz;
  ~bz_guard() { BZ2_bzDecompressEnd(&bz); }
};

}  // namespace

void ZLIBCompressBuf(const void* input, int32_t input_size, TVDRCompressedBuffer& output, int32_t& output_size,
                     int level) {
  output.reset();
  output_size = 0;
  // Room for the input plus a tenth plus 12, in steps of 256: 1000 bytes give 1112, rounded up to
  // 1280. Widening to 64 bits first keeps inputs near 2 GiB from overflowing.
  int64_t capacity = round_up(int64_t{input_size} + input_size / 10 + 12, 256);
  TVDRCompressedBuffer buffer = allocate(capacity, true);
  thread_local reused_deflate stream;
  z_stream& zs = stream.start(input, input_size, level);
  zs.next_out = buffer.get();
  zs.avail_out = static_cast<uInt>(capacity);
  for (;;) {
    // Z_FINISH returns Z_STREAM_END once everything is written. Z_OK means the room ran out, and
    // the call is repeated after growing.
    int rc = deflate(&zs, Z_FINISH);
    if (rc == Z_STREAM_END) break;
    if (rc < 0) raise_zlib(rc);
    capacity += 256;
    if (capacity > kMaxOutput) raise_zlib(Z_BUF_ERROR);
    resize(buffer, capacity);
    // resize may have moved the block, so the write position is rebuilt from the bytes written so
    // far.
    zs.next_out = buffer.get() + zs.total_out;
    zs.avail_out = static_cast<uInt>(capacity - static_cast<int64_t>(zs.total_out));
  }
  resize(buffer, static_cast<int64_t>(zs.total_out));
  output = std::move(buffer);
  output_size = static_cast<int32_t>(zs.total_out);
}

void ZLIBDecompressBuf(const void* input, int32_t input_size, int32_t size_hint, TVDRCompressedBuffer& output,
                       int32_t& output_size) {
  output.reset();
  output_size = 0;
  const int64_t step = round_up(input_size, 256);
  // An expected size is a bound: one spare byte reveals a longer stream. It
  // may come from a damaged file, so memory follows what the input can decode.
  const int64_t most = std::min(kMaxOutput, int64_t{input_size} * kDeflateMaxRatio + step);
  // For 100 input bytes, step is 256 and most is 103456. An expected size of 5000 gives a limit of
  // 5001, one of a million is cut to 103456, and with none the buffer starts at 256 and grows by
  // 256.
  const int64_t limit = size_hint > 0 ? std::min(most, int64_t{size_hint} + 1) : most;
  int64_t capacity = size_hint > 0 ? limit : std::min(step, limit);
  TVDRCompressedBuffer buffer = allocate(capacity, false);
  z_stream zs = new_zlib_stream(input, input_size);
  if (inflateInit2(&zs, MAX_WBITS) < 0) return;
  zs.next_out = buffer.get();
  zs.avail_out = static_cast<uInt>(capacity);
  bool ok = false;
  for (;;) {
    int rc = inflate(&zs, Z_NO_FLUSH);
    if (rc == Z_STREAM_END) {
      // A stream shorter than expected is accepted; one that used the spare byte is refused.
      ok = size_hint <= 0 || static_cast<int64_t>(zs.total_out) <= size_hint;
      break;
    }
    // Z_NEED_DICT is a positive code, so the test for negative ones would miss it.
    if (rc < 0 || rc == Z_NEED_DICT) break;
    if (zs.avail_out > 0) continue;  // more input wanted: the next call reports its absence
    if (capacity >= limit) break;
    capacity = std::min(capacity + step, limit);
    // The exception is caught here so that inflateEnd below still runs and frees zlib's state.
    try {
      resize(buffer, capacity);
    } catch (const std::bad_alloc&) {
      break;
    }
    zs.next_out = buffer.get() + zs.total_out;
    zs.avail_out = static_cast<uInt>(capacity - static_cast<int64_t>(zs.total_out));
  }
  // inflateEnd stands first in the condition so that it runs even when decoding failed.
  if (inflateEnd(&zs) < 0 || !ok) return;
  const int64_t total = static_cast<int64_t>(zs.total_out);
  resize(buffer, total);
  output = std::move(buffer);
  output_size = static_cast<int32_t>(total);
}

void BZCompressBuf(const void* input, int32_t input_size, TVDRCompressedBuffer& output, int32_t& output_size,
                   int block_size_100k) {
  output.reset();
  output_size = 0;
  // One percent more plus 600 bytes holds bzip2's worst case, so a single call is enough: 1000
  // bytes get 1610. The buffer is not trimmed afterwards.
  const int64_t capacity = std::min(kMaxOutput, Round(input_size * 1.01) + 600);
  TVDRCompressedBuffer buffer = allocate(capacity, false);
  unsigned int dest_length = static_cast<unsigned int>(capacity);
  // dest_length carries the room in and the compressed size out. A block size outside 1 to 9 is
  // refused by the library and ends in the throw below.
  int rc = BZ2_bzBuffToBuffCompress(reinterpret_cast<char*>(buffer.get()), &dest_length,
                                    static_cast<char*>(const_cast<void*>(input)),
                                    static_cast<unsigned int>(input_size), block_size_100k, 0, 0);
  if (rc < 0) throw EBZIPCompressionError("error " + std::to_string(rc));
  output = std::move(buffer);
  output_size = static_cast<int32_t>(dest_length);
}

void BZDecompressBuf(const void* input, int32_t input_size, int32_t size_hint, TVDRCompressedBuffer& output,
                     int32_t& output_size) {
  output.reset();
  output_size = 0;
  // An expected size may come from a damaged file: it bounds the output, and
  // memory grows with what the stream really decodes.
  const int64_t limit = size_hint > 0 ? size_hint : kMaxOutput;
  // Starts at about ten times the input in 64 KiB steps, never above the limit: 10000 bytes
  // without an expected size get 131072, with one of 5000 just 5000.
  int64_t capacity = std::min(limit, round_up(int64_t{input_size} * 10 + 1, 65536));
  TVDRCompressedBuffer buffer = allocate(capacity, false);
  bz_stream bz{};
  if (int rc = BZ2_bzDecompressInit(&bz, 0, 0); rc != BZ_OK) raise_bzip(rc);
  // Declared after the successful init, so the end call never meets a stream that was not set up.
  const bz_guard guard{bz};
  bz.next_in = static_cast<char*>(const_cast<void*>(input));
  bz.avail_in = static_cast<unsigned int>(input_size);
  for (int64_t total = 0;;) {
    bz.next_out = reinterpret_cast<char*>(buffer.get() + total);
    bz.avail_out = static_cast<unsigned int>(capacity - total);
    const int rc = BZ2_bzDecompress(&bz);
    total = capacity - bz.avail_out;
    if (rc == BZ_STREAM_END) {
      output = std::move(buffer);
      output_size = static_cast<int32_t>(total);
      return;
    }
    if (rc != BZ_OK) raise_bzip(rc);
    if (bz.avail_out > 0) {
      // BZ_OK with room left and no input means the stream was cut short; without this test the
      // loop would never end.
      if (bz.avail_in == 0) raise_bzip(BZ_UNEXPECTED_EOF);
      continue;
    }
    // The buffer is full at the limit and the stream has not ended, so it is refused. Below the
    // limit, capacity doubles and decoding goes on at total.
    if (capacity >= limit) raise_bzip(BZ_OUTBUFF_FULL);
    capacity = std::min(limit, capacity * 2);
    resize(buffer, capacity);
  }
}
