#pragma once
// Field and index definitions carrying everything the engine can store;
// callers fill them to create or restructure a table.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/foundation/VDRTypes.h"
#include "engine/foundation/VDRVariant.h"
#include "platform/db/IndexDefs.h"

class TDataSet;

// Compression of a BLOB field as the application sees it.
// Scoped: the window layer's close actions spell `caNone` too, and app code includes both.
enum class TCompressionAlgorithm : uint8_t { caNone, caZLIB, caBZIP, caPPM };

class TVDRAdvFieldDef {
 public:
  TVDRAdvFieldDef();
  void Assign(const TVDRAdvFieldDef& Source);

  std::string FName;
  int32_t FObjectID = -1;
  TVDRAdvancedFieldType FDataType = aftUnknown;
  bool FRequired = false;
  int32_t FSize = 0;
  TVDRVariant FDefaultValue;
  TVDRVariant FMinValue;
  TVDRVariant FMaxValue;
  int64_t FAutoincIncrement = 1;
  int64_t FAutoincInitialValue = 0;
  int64_t FAutoincMinValue = 0;
  int64_t FAutoincMaxValue = INT64_MAX;
  bool FAutoincCycled = false;
  TCompressionAlgorithm FBLOBCompressionAlgorithm = TCompressionAlgorithm::caNone;
  uint8_t FBLOBCompressionMode = 0;
  int32_t FBLOBBlockSize = 102400;
};

class TVDRAdvFieldDefs {
 public:
  TVDRAdvFieldDefs() = default;
  TVDRAdvFieldDefs(const TVDRAdvFieldDefs&) = delete;
  TVDRAdvFieldDefs& operator=(const TVDRAdvFieldDefs&) = delete;

  void Assign(const TVDRAdvFieldDefs& Source);
  void Swap(TVDRAdvFieldDefs& Other) noexcept { FItems.swap(Other.FItems); }
  int32_t GetCount() const { return static_cast<int32_t>(FItems.size()); }
  TVDRAdvFieldDef& GetDef(int32_t Index) const { return *FItems.at(Index); }
  void SetDef(int32_t Index, std::unique_ptr<TVDRAdvFieldDef> Def) { FItems.at(Index) = std::move(Def); }
  TVDRAdvFieldDef& AddFieldDef();
  TVDRAdvFieldDef& Add(const std::string& Name, TVDRAdvancedFieldType DataType, int32_t Size, bool Required,
                       TCompressionAlgorithm BLOBCompressionAlgorithm = TCompressionAlgorithm::caNone, uint8_t BLOBCompressionMode = 0);
  // 30349 when no field has the name.
  void DeleteFieldDef(const std::string& FieldName);
  // ASCII case ignored; nullptr when none.
  TVDRAdvFieldDef* Find(const std::string& Name) const;
  void Clear() { FItems.clear(); }

 private:
  std::vector<std::unique_ptr<TVDRAdvFieldDef>> FItems;
};

class TVDRAdvIndexDef {
 public:
  void Assign(const TVDRAdvIndexDef& Source) { *this = Source; }

  std::string FName;
  std::string FFields;
  std::string FDescFields;
  std::string FCaseInsFields;
  TIndexOptions FOptions = 0;
  std::string FMaxIndexedSizes;
  bool FTemporary = false;
};

class TVDRAdvIndexDefs {
 public:
  explicit TVDRAdvIndexDefs(TDataSet* ADataSet = nullptr) : FDataset(ADataSet) {}
  TVDRAdvIndexDefs(const TVDRAdvIndexDefs&) = delete;
  TVDRAdvIndexDefs& operator=(const TVDRAdvIndexDefs&) = delete;

  // With SkipTemporaryIndexes, indexes marked temporary or named with
  // "TEMPORARY" in any case are left out.
  void Assign(const TVDRAdvIndexDefs& Source, bool SkipTemporaryIndexes);
  int32_t GetCount() const { return static_cast<int32_t>(FItems.size()); }
  TVDRAdvIndexDef& GetDef(int32_t Index) const { return *FItems.at(Index); }
  void SetDef(int32_t Index, std::unique_ptr<TVDRAdvIndexDef> Def) { FItems.at(Index) = std::move(Def); }
  TVDRAdvIndexDef& AddIndexDef();
  TVDRAdvIndexDef& Add(const std::string& Name, const std::string& Fields, TIndexOptions Options,
                       bool Temporary = false, const std::string& DescFields = {},
                       const std::string& CaseInsFields = {}, const std::string& MaxIndexedSizes = {});
  // 20190 when no index has the name.
  void DeleteIndexDef(const std::string& IndexName);
  TVDRAdvIndexDef* Find(const std::string& Name) const;
  void Clear() { FItems.clear(); }
  TDataSet* DataSet() const { return FDataset; }
  // Asks the dataset to bring its index definitions up to date.
  void Update();

 private:
  TDataSet* FDataset;
  std::vector<std::unique_ptr<TVDRAdvIndexDef>> FItems;
};
