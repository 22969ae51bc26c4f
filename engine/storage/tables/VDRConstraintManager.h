#pragma once
// The constraints of an open table and the check of a record against them.

#include <cstdint>
#include <string>

#include "engine/storage/tables/VDRSchema.h"

class TVDRTableData;
class EVDRException;

// What a second record of one key of a primary-key (Primary) or unique
// constraint raises.
EVDRException DuplicateKeyError(bool Primary, const std::string& ConstraintName);

class TVDRBaseConstraintManager {
 public:
  explicit TVDRBaseConstraintManager(TVDRTableData* TableData) : FTableData(TableData) {}
  TVDRBaseConstraintManager(const TVDRBaseConstraintManager&) = delete;
  TVDRBaseConstraintManager& operator=(const TVDRBaseConstraintManager&) = delete;
  virtual ~TVDRBaseConstraintManager() = default;

  void LoadMetadata(TStream& Stream) { FConstraintDefs.LoadFromStream(Stream); }
  void SaveMetadata(TStream& Stream) const { FConstraintDefs.SaveToStream(Stream); }
  // The first violation raises (RaiseException) or answers false.
  bool CheckConstraints(int32_t SessionID, const uint8_t* NewRecordBuffer, const uint8_t* OldRecordBuffer,
                        bool ToInsert, const TVDRPageItemID& CurrentRecordID, bool RaiseException,
                        bool CheckUniqueIndexes);
  void LinkObjectId(TVDRConstraintDef& ConstraintDef);
  void LinkObjectIds();
  void FillConstraintAutoNames();
  void AddConstraintFromIndex(const TVDRIndexDef& IndexDef);
  void DeleteConstraintForIndexID(int32_t IndexObjectID);

  TVDRConstraintDefs FConstraintDefs;
  TVDRTableData* FTableData;
};
