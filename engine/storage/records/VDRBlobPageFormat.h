#pragma once
// BLOB pages (page type 11). A shared page holds small BLOBs: a 16-bit count,
// then the items back to back, each a 22-byte header and its stored bytes.
// A large BLOB owns its pages: the first carries the header and a 10-byte
// link to the page list at offset 22 and data from offset 32; further data
// pages hold data from offset 0. The page list (32-bit page numbers of all
// data pages in data order) starts in the free tail of the last data page,
// or on a new page, and goes on over pages chained by NextPageNo.
// A memory record buffer keeps the 6-byte address and a 32-bit cache
// reference; a disk record buffer the address alone.

#include <cstdint>

namespace vdr::blob_page {

inline constexpr uint16_t ptTableBlob = 11;

inline constexpr int32_t kCountSize = 2;
inline constexpr int32_t kHeaderSize = 22;
inline constexpr int32_t kItemNo = 0;            // 16-bit
inline constexpr int32_t kNumBlocks = 2;         // 32-bit
inline constexpr int32_t kCompressedSize = 6;    // 64-bit
inline constexpr int32_t kUncompressedSize = 14; // 64-bit

inline constexpr int32_t kLinkOffset = 22;
inline constexpr int32_t kLinkStartPageNo = 0;   // 32-bit
inline constexpr int32_t kLinkStartOffset = 4;   // 16-bit
inline constexpr int32_t kLinkPageCount = 6;     // 32-bit
inline constexpr int32_t kFirstDataOffset = 32;

inline constexpr uint16_t kLargeItemNo = 65535;
// Item number that older files used for either kind.
inline constexpr uint16_t kAmbiguousItemNo = 255;

inline constexpr int32_t kCacheRefOffset = 6;  // in the memory record buffer

// Small BLOBs must fit an empty shared page with room to spare.
inline constexpr bool is_small(int64_t CompressedSize, int32_t PageDataSize) {
  return CompressedSize + kHeaderSize + kCountSize < PageDataSize;
}

}  // namespace vdr::blob_page
