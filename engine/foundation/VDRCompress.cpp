/*
 * Routes whole-buffer compression and decompression to the zlib, bzip2 or PPM coder that the
 * algorithm selects. Whatever a coder throws is caught here, so callers see only a bool, a buffer
 * and a size. On success the output owns the coder's buffer, and a failure leaves it empty with
 * size 0. Error text is one string for the whole process, shared by all threads under a mutex.
 */
#include "engine/foundation/VDRCompress.h"

#include <zlib.h>

#include <algorithm>
#include <mutex>

#include "engine/foundation/VDRCompressLibs.h"
#include "engine/foundation/VDRPPM.h"

namespace {

std::mutex last_error_lock;
std::string last_error;

void set_last_error(const std::string& text) {
  std::lock_guard<std::mutex> guard(last_error_lock);
  last_error = text;
}

// The zlib wrappers keep no error text of their own; a zlib failure leaves
// that empty text behind.
const std::string zlib_wrapper_error_text;

bool fail(TVDRCompressionAlgorithm algorithm, TVDRCompressedBuffer& output, int32_t& output_size) {
  if (algorithm == acaZLIB) set_last_error(zlib_wrapper_error_text);
  output.reset();
  output_size = 0;
  return false;
}

}  // namespace

bool VDRInternalCompressBuffer(TVDRCompressionAlgorithm algorithm, uint8_t mode, const void* input,
                               int32_t input_size, TVDRCompressedBuffer& output, int32_t& output_size) {
  output.reset();
  output_size = 0;
  if (algorithm == acaNone || input_size <= 0 || input == nullptr) return false;
  try {
    switch (algorithm) {
      case acaZLIB: ZLIBCompressBuf(input, input_size, output, output_size, mode); break;
      case acaBZIP: BZCompressBuf(input, input_size, output, output_size, mode); break;
      case acaPPM: PPMCompressBuf(input, input_size, output, output_size, mode); break;
      default: return false;
    }
  } catch (...) {
    return fail(algorithm, output, output_size);
  }
  // A coder that returns normally with no bytes counts as failed, so true means at least one byte
  // of output.
  if (output_size <= 0) return fail(algorithm, output, output_size);
  return true;
}

bool VDRInternalDecompressBuffer(TVDRCompressionAlgorithm algorithm, const void* input, int32_t input_size,
                                 TVDRCompressedBuffer& output, int32_t& output_size) {
  // The expected size arrives in output_size, so it must be saved before that variable is zeroed.
  const int32_t expected = output_size;
  output.reset();
  output_size = 0;
  if (algorithm == acaNone || input_size <= 0 || input == nullptr) return false;
  try {
    switch (algorithm) {
      case acaZLIB: ZLIBDecompressBuf(input, input_size, expected, output, output_size); break;
      case acaBZIP: BZDecompressBuf(input, input_size, expected, output, output_size); break;
      case acaPPM:
        // PPM takes the expected size through the in-out parameter, while the other two get it by
        // value and keep output_size as a pure result.
        output_size = expected;
        PPMDecompressBuf(input, input_size, output, output_size);
        break;
      default: return false;
    }
  } catch (...) {
    return fail(algorithm, output, output_size);
  }
  // ZLIBDecompressBuf reports bad data by returning with size 0 instead of throwing; this test
  // turns that into false. A stream that decodes to nothing fails here too.
  if (output_size <= 0) return fail(algorithm, output, output_size);
  return true;
}

std::string VDRCompressionGetLastError() {
  std::lock_guard<std::mutex> guard(last_error_lock);
  return last_error;
}

TVDRCompressionAlgorithm GetCompressionAlgorithm(std::string_view name) {
  auto same = [name](std::string_view known) {
    // Only the caller's letters are raised to upper case, as the table is already in capitals. The
    // four-iterator form compares lengths as well, so "zlib" finds index 1, while "ZLI" matches
    // nothing.
    return std::equal(name.begin(), name.end(), known.begin(), known.end(),
                      [](char a, char b) { return (a >= 'a' && a <= 'z' ? a - 32 : a) == b; });
  };
  for (size_t i = 0; i < std::size(VDRCompressionAlgorithmNames); ++i)
    if (same(VDRCompressionAlgorithmNames[i])) return static_cast<TVDRCompressionAlgorithm>(i);
  return acaNone;
}

uint32_t CRC32(uint32_t crc, const void* data, int64_t data_size) {
  // zlib's routine conditions the value on entry and exit; undo both.
  uLong value = ~crc & 0xFFFFFFFFu;
  const auto* bytes = static_cast<const Bytef*>(data);
  // zlib's length is a 32-bit uInt, so larger data goes in pieces of 1 GiB with the running value
  // carried over. With no data the two inversions cancel and crc comes back unchanged.
  while (data_size > 0) {
    const uInt chunk = static_cast<uInt>(std::min<int64_t>(data_size, 1 << 30));
    value = crc32(value, bytes, chunk);
    bytes += chunk;
    data_size -= chunk;
  }
  return ~static_cast<uint32_t>(value);
}
