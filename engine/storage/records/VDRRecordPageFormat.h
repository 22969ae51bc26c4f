#pragma once
// Layout of a record page's data area: a slot bitmap (slot n owns bit n mod 8
// of byte n div 8, a set bit marks a slot in use), then M slots of one disk
// record buffer each. The page header carries page type 10 and the table id.

#include <cstdint>

namespace vdr::record_page {

inline constexpr uint16_t ptTableRecord = 10;
// Page states above this mark pages that could not be read.
inline constexpr int32_t kMaxValidPageState = 2147483645;

inline constexpr int32_t bitmap_size(int32_t MaxRecordsOnPage) { return (MaxRecordsOnPage + 7) / 8; }

// Each record costs its bytes plus one bitmap bit; one byte is held back.
inline int32_t max_records_on_page(int32_t PageDataSize, int32_t DiskRecordBufferSize) {
  return static_cast<int32_t>((PageDataSize - 1) / (DiskRecordBufferSize + 0.125));
}

inline constexpr int32_t slot_offset(int32_t MaxRecordsOnPage, int32_t RecordBufferSize, int32_t SlotNo) {
  return bitmap_size(MaxRecordsOnPage) + SlotNo * RecordBufferSize;
}

}  // namespace vdr::record_page
