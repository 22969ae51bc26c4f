#pragma once
// Thin wrappers of zlib and bzip2 used by the compression dispatch. They raise
// on failure; the dispatch turns that into a false result.

#include <cstdint>

#include "engine/foundation/VDRCompress.h"
#include "platform/rtl/Exceptions.h"

class EZLIBError : public Exception { using Exception::Exception; };
class EZLIBCompressionError : public EZLIBError { using EZLIBError::EZLIBError; };
class EBZIPError : public Exception { using Exception::Exception; };
class EBZIPCompressionError : public EBZIPError { using EBZIPError::EBZIPError; };
class EBZIPDecompressionError : public EBZIPError { using EBZIPError::EBZIPError; };

void ZLIBCompressBuf(const void* input, int32_t input_size, TVDRCompressedBuffer& output, int32_t& output_size,
                     int level);
// On failure returns with no output and output_size 0. A size_hint above 0
// bounds the output.
void ZLIBDecompressBuf(const void* input, int32_t input_size, int32_t size_hint, TVDRCompressedBuffer& output,
                       int32_t& output_size);
void BZCompressBuf(const void* input, int32_t input_size, TVDRCompressedBuffer& output, int32_t& output_size,
                   int block_size_100k);
void BZDecompressBuf(const void* input, int32_t input_size, int32_t size_hint, TVDRCompressedBuffer& output,
                     int32_t& output_size);
