#pragma once
// Layout of the B-tree fields in the data area of an index page.

#include <cstdint>

namespace vdr::btree_format {

inline constexpr int32_t kIsRoot = 0;
inline constexpr int32_t kIsLeaf = 1;
inline constexpr int32_t kLeftPageNo = 2;
inline constexpr int32_t kRightPageNo = 6;
inline constexpr int32_t kHasKeys = 10;
inline constexpr int32_t kHasSuffixes = 11;
inline constexpr int32_t kKeyPrefixSize = 12;
inline constexpr int32_t kEntryCount = 14;
inline constexpr int32_t kPagePrefixSize = 16;
inline constexpr int32_t kHeaderSize = 18;  // the page prefix follows

inline constexpr int32_t kNodeReferenceSize = 4;
inline constexpr int32_t kSuffixPtrSize = 6;
inline constexpr int32_t kMaxDepth = 32;

}  // namespace vdr::btree_format
