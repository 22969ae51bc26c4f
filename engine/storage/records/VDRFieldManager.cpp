/*
 * Hands out and tracks autoincrement values, fills defaults into new records and converts records
 * between their memory and disk layouts. One counter per field lives in FLastAutoIncValues, and
 * each value generated, or inserted above the counter, is also noted in the session, where
 * GetLastAutoinc looks first. The field definitions drive everything: loading them recomputes
 * offsets and resets the counters, so saved counters must be loaded after the metadata.
 */
#include "engine/storage/records/VDRFieldManager.h"

#include <cstring>

#include "engine/foundation/VDRArrays.h"
#include "engine/foundation/VDRError.h"
#include "engine/storage/database/VDRBaseSession.h"
#include "engine/storage/tables/VDRSearchExpression.h"

namespace {

bool is_autoinc(const TVDRFieldDef& Def) { return IsAutoincFieldType(Def.FAdvancedFieldType); }

bool is_signed(TVDRBaseFieldType Type) {
  return Type == bftSignedInt8 || Type == bftSignedInt16 || Type == bftSignedInt32 || Type == bftSignedInt64;
}

// The integer held in a field of 1 to 8 bytes.
int64_t stored_integer(const uint8_t* Data, int32_t Size, TVDRBaseFieldType Type) {
  uint64_t raw = 0;
  std::memcpy(&raw, Data, static_cast<size_t>(std::min(Size, 8)));
  if (is_signed(Type) && Size < 8 && (raw >> (Size * 8 - 1)) & 1) raw |= ~uint64_t{0} << (Size * 8);
  return static_cast<int64_t>(raw);
}

}  // namespace

int64_t TVDRBaseFieldManager::GetNextAutoincVal(int32_t FieldNo) {
  if (FieldNo < 0 || FieldNo >= FFieldDefs.GetCount()) throw EVDRException(30402, "Field #%d not found", FieldNo);
  if (FieldNo >= static_cast<int32_t>(FLastAutoIncValues.size()))
    throw EVDRException(30403, "Field #%d not found", FieldNo);
  const TVDRFieldDef& def = *FFieldDefs.GetFieldDef(FieldNo);
  // An increment of 0 counts as 1, otherwise the counter would hand out the same value forever.
  const int64_t step = def.FAutoincIncrement == 0 ? 1 : def.FAutoincIncrement;
  int64_t next = 0;
  const bool overflow = __builtin_add_overflow(FLastAutoIncValues[FieldNo], step, &next);
  // A maximum of 0 means no limit, so then only 64-bit overflow stops the counter. With last value
  // 9, increment 5 and maximum 10, next is 14: a cycled field restarts at its minimum value, any
  // other raises an error.
  if (def.FAutoincMaxValue != 0 && (overflow || next > def.FAutoincMaxValue)) {
    if (!def.FAutoincCycled) throw EVDRException(20160, "Autoinc max value exceeded for field '%s'", def.FName);
    next = def.FAutoincMinValue;
  } else if (overflow) {
    throw EVDRException(20160, "Autoinc max value exceeded for field '%s'", def.FName);
  }
  // Stored only after both checks, so a failed call leaves the counter as it was.
  FLastAutoIncValues[FieldNo] = next;
  return next;
}

// Filed under the field's object ID, the same key GetLastAutoinc searches by. Without a session
// nothing is kept.
void TVDRBaseFieldManager::RecordSequenceValue(TVDRBaseSession* Session, int32_t FieldNo, int64_t Value) {
  if (Session == nullptr) return;
  Session->SetObject(
      std::make_unique<TVDRSessionNamedObjectSequenceValue>(FFieldDefs.GetFieldDef(FieldNo)->FObjectID, Value));
}

int64_t TVDRBaseFieldManager::GetNextAutoinc(TVDRBaseSession* Session, int32_t FieldNo) {
  const int64_t value = GetNextAutoincVal(FieldNo);
  RecordSequenceValue(Session, FieldNo, value);
  return value;
}

// The session's own last value wins over the table's counter, which other sessions may have moved
// on. A multi-user session that has generated none gets an error; a single-user or absent session
// falls back to the counter, or to 0 if the field has none.
int64_t TVDRBaseFieldManager::GetLastAutoinc(TVDRBaseSession* Session, int32_t FieldNo) {
  if (FieldNo < 0 || FieldNo >= FFieldDefs.GetCount()) throw EVDRException(30402, "Field #%d not found", FieldNo);
  const TVDRFieldDef& def = *FFieldDefs.GetFieldDef(FieldNo);
  if (Session != nullptr) {
    if (const auto* seq = dynamic_cast<const TVDRSessionNamedObjectSequenceValue*>(
            Session->GetObjectByID(def.FObjectID)))
      return seq->Value;
    if (Session->FMultiUser)
      throw EVDRException(30012, "No SequenceLastValue in session for sequence '%s'. Call GetNextVal first",
                          def.FName);
  }
  return FieldNo < static_cast<int32_t>(FLastAutoIncValues.size()) ? FLastAutoIncValues[FieldNo] : 0;
}

void TVDRBaseFieldManager::UpdateLastAutoinc(TVDRBaseSession* Session, int32_t FieldNo, int64_t InsertedValue) {
  if (FieldNo < 0 || FieldNo >= static_cast<int32_t>(FLastAutoIncValues.size()))
    throw EVDRException(30403, "Field #%d not found", FieldNo);
  // The counter only rises here: inserting 5 when it stands at 8 changes neither the counter nor
  // the session's value, while inserting 12 makes the next generated value follow 12.
  if (InsertedValue <= FLastAutoIncValues[FieldNo]) return;
  FLastAutoIncValues[FieldNo] = InsertedValue;
  RecordSequenceValue(Session, FieldNo, InsertedValue);
}

void TVDRBaseFieldManager::ApplyAutoincsToRecordBuffer(TVDRBaseSession* Session, uint8_t* RecordBuffer) {
  for (const int32_t i : FAutoincFieldNos) {
    const TVDRFieldDef& def = *FFieldDefs.GetFieldDef(i);
    uint8_t* data = RecordBuffer + def.FMemoryOffset;
    const int32_t size = std::min(def.FMemoryDataSize, 8);
    // A null field asks for a generated value; one the caller has filled keeps its value and only
    // pushes the counter up, so that later generated values don't repeat it.
    if (CheckNullFlag(i, RecordBuffer)) {
      const int64_t value = GetNextAutoinc(Session, i);
      std::memcpy(data, &value, static_cast<size_t>(size));
      SetNullFlag(false, i, RecordBuffer);
    } else {
      UpdateLastAutoinc(Session, i, stored_integer(data, size, def.FBaseFieldType));
    }
  }
}

// Overwrites whatever the buffer holds for every non-BLOB field with a default. An expression is
// evaluated anew for each record and takes precedence over the stored constant.
void TVDRBaseFieldManager::ApplyDefaultValuesToRecordBuffer(TVDRBaseSession* Session, uint8_t* RecordBuffer) {
  for (int32_t i = 0; i < FFieldDefs.GetCount(); ++i) {
    const TVDRFieldDef& def = *FFieldDefs.GetFieldDef(i);
    if (def.IsBLOB() || def.FDefaultValue.IsNull()) continue;
    TVDRVariant value(def.FBaseFieldType);
    if (def.FDefaultValueExpr)
      def.FDefaultValueExpr->Evaluate(Session, value);
    else
      value.Assign(def.FDefaultValue, true);
    value.Cast(def.FBaseFieldType);
    // An expression may yield null; the field's bytes and null flag then stay untouched.
    if (value.IsNull()) continue;
    // Zeroing first leaves no old bytes behind a value shorter than the field, which matters
    // because records are compared byte by byte.
    std::memset(RecordBuffer + def.FMemoryOffset, 0, static_cast<size_t>(def.FMemoryDataSize));
    std::memcpy(RecordBuffer + def.FMemoryOffset, value.pData(),
                static_cast<size_t>(std::min(value.DataSize(), def.FMemoryDataSize)));
    SetNullFlag(false, i, RecordBuffer);
  }
}

void TVDRBaseFieldManager::LoadMetadata(TStream& Stream) {
  // The order is fixed: offsets are computed from the definitions, and the counters and field
  // number lists are sized and filled from them.
  FFieldDefs.LoadFromStream(Stream);
  RecalcFieldOffsets();
  InitLastAutoIncValues();
}

void TVDRBaseFieldManager::SaveMetadata(TStream& Stream) const { FFieldDefs.SaveToStream(Stream); }

void TVDRBaseFieldManager::SaveMostUpdated(std::vector<uint8_t>& Buf, int32_t& Offset) const {
  const int32_t count = static_cast<int32_t>(FLastAutoIncValues.size());
  // Four bytes for the count and eight for each counter: two counters take 20 bytes. The buffer
  // only grows, so data already beyond this block survives.
  const size_t end = static_cast<size_t>(Offset) + 4 + 8 * static_cast<size_t>(count);
  if (Buf.size() < end) Buf.resize(end);
  std::memcpy(Buf.data() + Offset, &count, 4);
  Offset += 4;
  for (const int64_t value : FLastAutoIncValues) {
    std::memcpy(Buf.data() + Offset, &value, 8);
    Offset += 8;
  }
}

void TVDRBaseFieldManager::LoadMostUpdated(const std::vector<uint8_t>& Buf, int32_t& Offset) {
  int32_t count = 0;
  const auto fits = [&](int64_t bytes) { return Offset >= 0 && Offset + bytes <= static_cast<int64_t>(Buf.size()); };
  if (!fits(4)) throw EVDRException(30403, "Field #%d not found", 0);
  std::memcpy(&count, Buf.data() + Offset, 4);
  // Checked before Offset or the counters change, so a truncated buffer leaves both intact. The
  // product is computed in 64 bits, since a damaged count could overflow 32.
  if (count < 0 || !fits(4 + int64_t{8} * count)) throw EVDRException(30403, "Field #%d not found", count);
  Offset += 4;
  FLastAutoIncValues.assign(static_cast<size_t>(count), 0);
  for (int64_t& value : FLastAutoIncValues) {
    std::memcpy(&value, Buf.data() + Offset, 8);
    Offset += 8;
  }
}

// Every field gets a counter, so a field number indexes the vector directly; fields without
// autoincrement hold 0. The initial value is stored as the last one used, so initial value 0 with
// increment 1 yields 1 first. The number lists are rebuilt here too and would go stale if
// definitions changed without this call.
void TVDRBaseFieldManager::InitLastAutoIncValues() {
  FLastAutoIncValues.assign(static_cast<size_t>(FFieldDefs.GetCount()), 0);
  FAutoincFieldNos.clear();
  FBlobFieldNos.clear();
  for (int32_t i = 0; i < FFieldDefs.GetCount(); ++i) {
    const TVDRFieldDef& def = *FFieldDefs.GetFieldDef(i);
    if (def.IsBLOB()) FBlobFieldNos.push_back(i);
    if (!is_autoinc(def)) continue;
    FLastAutoIncValues[i] = def.FAutoincInitialValue;
    FAutoincFieldNos.push_back(i);
  }
}

void TVDRBaseFieldManager::DiskRecordBufferToMemRecordBuffer(const uint8_t* DiskRecordBuffer,
                                                             uint8_t* MemRecordBuffer) const {
  // The target must hold a full memory record. Clearing it first gives fixed contents to bytes the
  // disk form lacks: only FDiskDataSize bytes of each field are copied, at offsets that may differ
  // between the layouts. The null bitmap leads both.
  std::memset(MemRecordBuffer, 0, static_cast<size_t>(FFieldDefs.GetMemoryRecordBufferSize()));
  std::memcpy(MemRecordBuffer, DiskRecordBuffer, static_cast<size_t>(FFieldDefs.NullBitmapSize()));
  for (int32_t i = 0; i < FFieldDefs.GetCount(); ++i) {
    const TVDRFieldDef& def = *FFieldDefs.GetFieldDef(i);
    std::memcpy(MemRecordBuffer + def.FMemoryOffset, DiskRecordBuffer + def.FDiskOffset,
                static_cast<size_t>(def.FDiskDataSize));
  }
}

void TVDRBaseFieldManager::MemRecordBufferToDiskRecordBuffer(const uint8_t* MemRecordBuffer,
                                                             uint8_t* DiskRecordBuffer) const {
  // Clears gaps as well, so no leftover memory reaches the page.
  std::memset(DiskRecordBuffer, 0, static_cast<size_t>(FFieldDefs.GetDiskRecordBufferSize()));
  std::memcpy(DiskRecordBuffer, MemRecordBuffer, static_cast<size_t>(FFieldDefs.NullBitmapSize()));
  for (int32_t i = 0; i < FFieldDefs.GetCount(); ++i) {
    const TVDRFieldDef& def = *FFieldDefs.GetFieldDef(i);
    std::memcpy(DiskRecordBuffer + def.FDiskOffset, MemRecordBuffer + def.FMemoryOffset,
                static_cast<size_t>(def.FDiskDataSize));
  }
}

// Both buffers must be in the memory layout. The null bitmaps are compared first, then the
// FDiskDataSize bytes of each field, so memory-only bytes never make two records differ.
bool TVDRBaseFieldManager::CompareRecordBuffers(const uint8_t* RecordBuffer1, const uint8_t* RecordBuffer2) const {
  if (std::memcmp(RecordBuffer1, RecordBuffer2, static_cast<size_t>(FFieldDefs.NullBitmapSize())) != 0) return false;
  for (int32_t i = 0; i < FFieldDefs.GetCount(); ++i) {
    const TVDRFieldDef& def = *FFieldDefs.GetFieldDef(i);
    if (std::memcmp(RecordBuffer1 + def.FMemoryOffset, RecordBuffer2 + def.FMemoryOffset,
                    static_cast<size_t>(def.FDiskDataSize)) != 0)
      return false;
  }
  return true;
}

// Stops at the first BLOB field and raises an error if that field's block size isn't positive.
bool TVDRBaseFieldManager::BlobFieldsPresent() const {
  for (int32_t i = 0; i < FFieldDefs.GetCount(); ++i) {
    const TVDRFieldDef& def = *FFieldDefs.GetFieldDef(i);
    if (!def.IsBLOB()) continue;
    if (def.FBLOBBlockSize <= 0) throw EVDRException(10421, "BLOB block size should be > 0 for field %s", def.FName);
    return true;
  }
  return false;
}
