#pragma once
// Layout of a database file before its pages: database header, encryption
// header, lock-byte area and object-id counter, little-endian and packed.
// Offsets count from the database header, which may stand anywhere in a
// host file. Also the page types of the pages that follow.

#include <bit>
#include <cstddef>
#include <cstdint>

static_assert(std::endian::native == std::endian::little, "file records are read in place");

#pragma pack(push, 1)
struct TVDRDBHeader {
  char Signature[16];
  int16_t HeaderSize;
  double Version;
  uint16_t PageSize;
  uint16_t PageCountInExtent;
  int32_t TotalPageCount;
  int32_t LastUsedPageNo;
  int32_t State;
  uint8_t WriteChangesState;
  uint8_t Encrypted;
  uint8_t Reserved[32];
};

struct TVDRCryptoHeader {
  int16_t CryptoHeaderSize;
  uint8_t CryptoAlgorithm;
  uint8_t CryptoMode;
  uint8_t ControlBlock[256];
  uint32_t ControlBlockCRC;
  uint8_t Reserverd[16];
};

struct TVDRLockedBytes {
  int16_t LockedByteSize;
  uint8_t FSMByte;
  uint8_t TablesByte;
  uint8_t DBHeaderByte;
  uint8_t Reserved[15];
};
#pragma pack(pop)

static_assert(sizeof(TVDRDBHeader) == 76 && offsetof(TVDRDBHeader, TotalPageCount) == 30 &&
              offsetof(TVDRDBHeader, WriteChangesState) == 42);
static_assert(sizeof(TVDRCryptoHeader) == 280 && offsetof(TVDRCryptoHeader, ControlBlockCRC) == 260);
static_assert(sizeof(TVDRLockedBytes) == 20);

namespace vdr::db_format {

inline constexpr int32_t kSignatureSize = 16;
inline constexpr char kSignatureText[kSignatureSize + 1] = "VANDREL0DATABASE";
inline constexpr int16_t kHeaderSize = 76;
inline constexpr int16_t kCryptoHeaderSize = 280;
inline constexpr int16_t kLockedByteSize = 20;
inline constexpr int32_t kLastObjectIDSize = 4;
inline constexpr int32_t kStateOffset = offsetof(TVDRDBHeader, State);

inline constexpr double kVersionValue = 7.92;
inline constexpr double kOldFormatBelow = 2.99;
inline constexpr uint8_t kWritingChanges = 1;
inline constexpr uint8_t kChangesWritten = 2;
inline constexpr uint8_t kEncryptedValue = 255;

// Offsets of the lock bytes inside the lock-byte area.
inline constexpr int32_t kFSMByte = offsetof(TVDRLockedBytes, FSMByte);
inline constexpr int32_t kTablesByte = offsetof(TVDRLockedBytes, TablesByte);
inline constexpr int32_t kDBHeaderByte = offsetof(TVDRLockedBytes, DBHeaderByte);

inline constexpr int32_t kPageHeaderSize = 40;
// A released page number; in memory also a page that could not be read.
inline constexpr int32_t kReleasedPageState = 2147483647;
inline constexpr int32_t kPageStateWrap = 2147483645;

}  // namespace vdr::db_format

namespace vdr::page_type {
inline constexpr uint16_t ptUnknown = 0;
inline constexpr uint16_t ptEmpty = 1;
inline constexpr uint16_t ptEAM = 2;
inline constexpr uint16_t ptPFS = 3;
inline constexpr uint16_t ptFileSystemDirectory = 4;
inline constexpr uint16_t ptActiveSessionList = 5;
inline constexpr uint16_t ptTableList = 6;
inline constexpr uint16_t ptTableLocks = 7;
inline constexpr uint16_t ptTableMetaData = 8;
inline constexpr uint16_t ptTableMostUpdated = 9;
inline constexpr uint16_t ptTableRecord = 10;
inline constexpr uint16_t ptTableBlob = 11;
inline constexpr uint16_t ptTableIndex = 12;
inline constexpr uint16_t ptLast = 12;
}  // namespace vdr::page_type
