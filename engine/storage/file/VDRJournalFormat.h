#pragma once
// Layout of the side journal "<database file>-journal": the after-images of
// one group of writes to the database file, replayed when a process died
// while writing them. An empty or invalid journal stands for no group.

#include <cstdint>

namespace vdr::journal_format {

inline constexpr char kSuffix[] = "-journal";
inline constexpr char kMagic[8] = {'V', 'D', 'R', 'J', 'R', 'N', 'L', '1'};

// Header, little-endian.
inline constexpr int32_t kMagicOffset = 0;
inline constexpr int32_t kLowestSize = 8;   // u64: file cut to this size first
inline constexpr int32_t kFinalSize = 16;   // u64: file size after the group
inline constexpr int32_t kEntryCount = 24;  // u32
inline constexpr int32_t kBodyLength = 28;  // u64: bytes after the header
inline constexpr int32_t kBodyCRC = 36;     // u32: CRC-32 of the body
inline constexpr int32_t kHeaderCRC = 40;   // u32: CRC-32 of bytes 0..39
inline constexpr int32_t kHeaderSize = 44;

// Each body entry: u64 file offset, u32 length, then the bytes.
inline constexpr int32_t kEntryHeaderSize = 12;

}  // namespace vdr::journal_format
