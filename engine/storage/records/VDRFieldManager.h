#pragma once
// The fields of an open table with their autoincrement counters and default
// values.

#include <cstdint>
#include <vector>

#include "engine/storage/tables/VDRSchema.h"

class TVDRTableData;
class TVDRBaseSession;

class TVDRBaseFieldManager {
 public:
  explicit TVDRBaseFieldManager(TVDRTableData* TableData) : FTableData(TableData) {}
  TVDRBaseFieldManager(const TVDRBaseFieldManager&) = delete;
  TVDRBaseFieldManager& operator=(const TVDRBaseFieldManager&) = delete;
  virtual ~TVDRBaseFieldManager() = default;

  virtual int64_t GetNextAutoincVal(int32_t FieldNo);
  virtual void ApplyDefaultValuesToRecordBuffer(TVDRBaseSession* Session, uint8_t* RecordBuffer);
  virtual void ApplyAutoincsToRecordBuffer(TVDRBaseSession* Session, uint8_t* RecordBuffer);
  virtual int64_t GetNextAutoinc(TVDRBaseSession* Session, int32_t FieldNo);
  virtual int64_t GetLastAutoinc(TVDRBaseSession* Session, int32_t FieldNo);

  void LoadMetadata(TStream& Stream);
  void SaveMetadata(TStream& Stream) const;
  // Counter count (32-bit) and every counter (64-bit) at Offset, which moves
  // on.
  void SaveMostUpdated(std::vector<uint8_t>& Buf, int32_t& Offset) const;
  void LoadMostUpdated(const std::vector<uint8_t>& Buf, int32_t& Offset);
  void InitLastAutoIncValues();
  void RecalcFieldOffsets() { FFieldDefs.RecalcFieldOffsets(); }
  void DiskRecordBufferToMemRecordBuffer(const uint8_t* DiskRecordBuffer, uint8_t* MemRecordBuffer) const;
  void MemRecordBufferToDiskRecordBuffer(const uint8_t* MemRecordBuffer, uint8_t* DiskRecordBuffer) const;
  bool CompareRecordBuffers(const uint8_t* RecordBuffer1, const uint8_t* RecordBuffer2) const;
  bool BlobFieldsPresent() const;
  // The BLOB fields' numbers, in field order.
  const std::vector<int32_t>& BlobFieldNos() const { return FBlobFieldNos; }
  void UpdateLastAutoinc(TVDRBaseSession* Session, int32_t FieldNo, int64_t InsertedValue);

  TVDRFieldDefs FFieldDefs;
  TVDRTableData* FTableData;
  std::vector<int64_t> FLastAutoIncValues;

 private:
  // Most tables have no autoincrement field; a new record of theirs, one of
  // every row a statement's result holds, then skips the pass over its fields.
  // Made along with the counters, as every new set of definitions makes them.
  std::vector<int32_t> FAutoincFieldNos;
  // Every record buffer a cursor frees asks for these; most tables have none.
  std::vector<int32_t> FBlobFieldNos;

  void RecordSequenceValue(TVDRBaseSession* Session, int32_t FieldNo, int64_t Value);
};
