#pragma once
// Layout of the 40-byte header in front of every database page, and the
// little-endian access to page bytes used by every page kind.

#include <bit>
#include <cstdint>
#include <cstring>

namespace vdr::page_header {

static_assert(std::endian::native == std::endian::little, "page images are read in place");

inline constexpr int32_t kSize = 40;
inline constexpr int32_t kSignature = 0;  // "VDRP"
inline constexpr int32_t kState = 4;
inline constexpr int32_t kPageType = 8;
inline constexpr int32_t kNextPageNo = 10;
inline constexpr int32_t kCRC32 = 14;
inline constexpr int32_t kCRCType = 18;
inline constexpr int32_t kHashType = 19;
inline constexpr int32_t kCipherType = 20;
inline constexpr int32_t kMACType = 21;
inline constexpr int32_t kObjectID = 22;
inline constexpr int32_t kRecordID = 26;  // page number (32) then item number (16)
inline constexpr int32_t kReserved = 32;

inline constexpr char kSignatureText[4] = {'V', 'D', 'R', 'P'};

// Page types.
inline constexpr uint16_t ptUnknown = 0;
inline constexpr uint16_t ptTableIndex = 12;
// Asks GetPage to accept any type.
inline constexpr uint16_t ptAny = 255;

}  // namespace vdr::page_header

namespace vdr {

template <class T>
T get_le(const uint8_t* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

template <class T>
void put_le(uint8_t* p, T v) {
  std::memcpy(p, &v, sizeof v);
}

}  // namespace vdr
