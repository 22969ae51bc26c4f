#pragma once
// Schema objects of a table: field, index and constraint definitions, their
// ordered lists, the record buffer layout and the stream form kept in a
// table's metadata.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/foundation/VDRCompress.h"
#include "engine/foundation/VDRTypes.h"
#include "engine/foundation/VDRVariant.h"
#include "platform/rtl/Stream.h"

class TStringList;

namespace vdr {
class value_expression;
}

#pragma pack(push, 1)
// Address of a record, interpreted only by the engine that issued it.
struct TVDRPageItemID {
  int32_t PageNo = -1;
  uint16_t ItemNo = 0;
  bool operator==(const TVDRPageItemID&) const = default;
};
#pragma pack(pop)
static_assert(sizeof(TVDRPageItemID) == 6);

enum TVDRIndexType : uint8_t { itBTree = 0, itAnotherOne = 1 };
enum TVDRConstraintType : uint8_t { ctPK = 0, ctFK = 1, ctUnique = 2, ctNotNull = 3, ctCheck = 4 };

namespace vdr {
// Names are kept as UTF-8 and stored as Windows-1252 with a length byte, so
// they hold at most 255 characters.
std::string short_string(const std::string& Text);
// Case-insensitive name equality as every definition lookup uses it.
bool same_name(const std::string& A, const std::string& B);
// What two names have in common exactly when same_name holds, for indexes.
std::string name_key(const std::string& Name);
}  // namespace vdr

class TVDRMetaObjectDef {
 public:
  virtual ~TVDRMetaObjectDef() = default;
  virtual void Assign(const TVDRMetaObjectDef& Source);
  virtual void LoadFromStream(TStream& Stream);
  virtual void SaveToStream(TStream& Stream) const;

  std::string FName;
  int32_t FObjectID = -1;
  std::string FSchemaName;
  int32_t FSchemaID = -1;
};

class TVDRFieldDef : public TVDRMetaObjectDef {
 public:
  TVDRFieldDef();
  ~TVDRFieldDef() override;
  void Assign(const TVDRMetaObjectDef& Source) override;
  void LoadFromStream(TStream& Stream) override;
  void SaveToStream(TStream& Stream) const override;

  void SetFieldDefDataType(TVDRAdvancedFieldType AdvancedFieldType, int32_t FieldSize);
  void SetFieldDefDataType(TVDRBaseFieldType BaseFieldType, int32_t FieldSize);
  void RecalcInternalSizes();
  void CreateDefaultValueExprIfNeeded();
  bool IsBLOB() const { return IsBLOBFieldType(FBaseFieldType); }

  TVDRBaseFieldType FBaseFieldType = bftUnknown;
  TVDRAdvancedFieldType FAdvancedFieldType = aftUnknown;
  int32_t FFieldSize = 0;
  int32_t FDiskDataSize = 0;
  int32_t FMemoryDataSize = 0;
  int32_t FDiskOffset = 0;
  int32_t FMemoryOffset = 0;
  int32_t FFieldNoReference = 0;
  // Held in place: a table's creation copies each of its definitions
  // several times, and a block of its own was one allocation more each.
  TVDRVariant FDefaultValue;
  std::unique_ptr<vdr::value_expression> FDefaultValueExpr;
  TVDRCompressionAlgorithm FBLOBCompressionAlgorithm = acaNone;
  uint8_t FBLOBCompressionMode = 0;
  int32_t FBLOBBlockSize = 102400;
  int64_t FAutoincIncrement = 1;
  int64_t FAutoincInitialValue = 0;
  int64_t FAutoincMinValue = 0;
  int64_t FAutoincMaxValue = INT64_MAX;
  bool FAutoincCycled = false;
};

struct TVDRIndexColumn {
  std::string FFieldName;
  bool FDescending = false;
  bool FCaseInsensitive = false;
  int32_t FMaxIndexedSize = 0;
  bool operator==(const TVDRIndexColumn&) const = default;
};

class TVDRIndexDef : public TVDRMetaObjectDef {
 public:
  void Assign(const TVDRMetaObjectDef& Source) override;
  void LoadFromStream(TStream& Stream) override;
  void SaveToStream(TStream& Stream) const override;

  int32_t GetColumnCount() const { return static_cast<int32_t>(FIndexColumns.size()); }
  void SetColumnCount(int32_t Count) { FIndexColumns.resize(Count); }
  // One column per name: descending for "DESC", case-insensitive for
  // "NO_CASE", 20 bytes in the short key.
  void AssignByNames(const TStringList& FieldNames, const TStringList& AscDescList,
                     const TStringList& CaseSensitivityList);

  TVDRIndexType FIndexType = itBTree;
  std::vector<TVDRIndexColumn> FIndexColumns;
  bool FUnique = false;
  bool FPrimary = false;
  int32_t FRootPageNo = -1;
  bool FTemporary = false;
  int32_t FSessionID = -1;
  int32_t FTableState = 0;
  bool FNeedRebuild = false;
};

class TVDRConstraintDef : public TVDRMetaObjectDef {
 public:
  explicit TVDRConstraintDef(TVDRConstraintType Type) : FConstraintType(Type) {}
  void Assign(const TVDRMetaObjectDef& Source) override;

  TVDRConstraintType FConstraintType;
};

// NOT NULL on one column; CHECK adds its range.
class TVDRConstraintDefNotNull : public TVDRConstraintDef {
 public:
  TVDRConstraintDefNotNull() : TVDRConstraintDef(ctNotNull) {}
  void Assign(const TVDRMetaObjectDef& Source) override;
  void LoadFromStream(TStream& Stream) override;
  void SaveToStream(TStream& Stream) const override;
  void SetNames(const std::string& ColumnName, const std::string& TableName, const std::string& SchemaName);

  std::string FTableSchemaName;
  int32_t FTableSchemaObjectID = -1;
  std::string FTableName;
  int32_t FTableObjectID = -1;
  std::string FColumnName;
  int32_t FColumnObjectID = -1;

 protected:
  struct stream_codes;
  TVDRConstraintDefNotNull(TVDRConstraintType Type) : TVDRConstraintDef(Type) {}
  void LoadColumnPart(TStream& Stream, const stream_codes& Codes);
  void SaveColumnPart(TStream& Stream, const stream_codes& Codes) const;
  static const stream_codes& NotNullCodes();
  static const stream_codes& CheckCodes();
};

class TVDRConstraintDefCheck : public TVDRConstraintDefNotNull {
 public:
  TVDRConstraintDefCheck();
  void Assign(const TVDRMetaObjectDef& Source) override;
  void LoadFromStream(TStream& Stream) override;
  void SaveToStream(TStream& Stream) const override;

  TVDRVariant FMinValue;
  TVDRVariant FMaxValue;
};

struct TVDRConstraintColumn {
  std::string ColumnName;
  int32_t ColumnObjectID = -1;
  bool operator==(const TVDRConstraintColumn&) const = default;
};

class TVDRConstraintDefUnique : public TVDRConstraintDef {
 public:
  TVDRConstraintDefUnique() : TVDRConstraintDef(ctUnique) {}
  void Assign(const TVDRMetaObjectDef& Source) override;
  void LoadFromStream(TStream& Stream) override;
  void SaveToStream(TStream& Stream) const override;

  std::string FTableSchemaName;
  int32_t FTableSchemaObjectID = -1;
  std::string FTableName;
  int32_t FTableObjectID = -1;
  std::string FIndexName;
  int32_t FIndexObjectID = -1;
  std::vector<TVDRConstraintColumn> Columns;

 protected:
  explicit TVDRConstraintDefUnique(TVDRConstraintType Type) : TVDRConstraintDef(Type) {}
};

class TVDRConstraintDefPrimary : public TVDRConstraintDefUnique {
 public:
  TVDRConstraintDefPrimary() : TVDRConstraintDefUnique(ctPK) {}
};

// Ordered list that owns its definitions.
class TVDRMetaObjectDefs {
 public:
  TVDRMetaObjectDefs() = default;
  TVDRMetaObjectDefs(const TVDRMetaObjectDefs&) = delete;
  TVDRMetaObjectDefs& operator=(const TVDRMetaObjectDefs&) = delete;
  virtual ~TVDRMetaObjectDefs() = default;

  virtual int32_t GetCount() const { return static_cast<int32_t>(FItems.size()); }
  virtual TVDRMetaObjectDef* Add(std::unique_ptr<TVDRMetaObjectDef> Def);
  virtual TVDRMetaObjectDef* InternalAddCreated();
  virtual void LoadFromStream(TStream& Stream);
  virtual void SaveToStream(TStream& Stream) const;
  // Refuses a source holding two definitions of one name (10424).
  virtual void Assign(const TVDRMetaObjectDefs& Source);
  // Refers to Source's definitions instead of copying them. Nobody changes
  // a definition that lists share: a list takes its own copy (Unshare)
  // before it changes one.
  void Share(const TVDRMetaObjectDefs& Source) { FItems = Source.FItems; }
  // Whether both lists hold the very same definitions, shared, in order.
  bool SharesAll(const TVDRMetaObjectDefs& Other) const { return FItems == Other.FItems; }
  // Puts a copy of its own in place of the definition at Index, for a list
  // whose items InternalAddCreated makes; answers the copy.
  TVDRMetaObjectDef* Unshare(int32_t Index);
  // Up to this many names are checked against each other pairwise, more
  // through a set of their keys.
  static constexpr size_t kNamesComparedPairwise = 48;
  virtual void Delete(int32_t Index);
  virtual void Insert(int32_t Index, std::unique_ptr<TVDRMetaObjectDef> Def);
  virtual void Move(int32_t FromIndex, int32_t ToIndex);
  virtual void Clear();

  TVDRMetaObjectDef* GetDef(int32_t Index) const { return FItems.at(Index).get(); }
  void SetDef(int32_t Index, std::unique_ptr<TVDRMetaObjectDef> Def) { FItems.at(Index) = std::move(Def); }
  // Whether the definition at Index is also held by another list.
  bool IsShared(int32_t Index) const { return FItems.at(Index).use_count() > 1; }
  int32_t GetDefNumberByName(const std::string& Name) const;
  TVDRMetaObjectDef* GetDefByName(const std::string& Name) const;
  int32_t GetDefNumberByObjectId(int32_t ObjectID) const;
  TVDRMetaObjectDef* GetDefByObjectId(int32_t ObjectID) const;

  int32_t FLoadedItemCount = 0;

 protected:
  TVDRMetaObjectDef* AddShared(std::shared_ptr<TVDRMetaObjectDef> Def);

  std::vector<std::shared_ptr<TVDRMetaObjectDef>> FItems;
};

class TVDRFieldDefs : public TVDRMetaObjectDefs {
 public:
  TVDRMetaObjectDef* InternalAddCreated() override;
  void LoadFromStream(TStream& Stream) override;
  void SaveToStream(TStream& Stream) const override;
  virtual void RecalcFieldOffsets();

  TVDRFieldDef* AddCreated() { return static_cast<TVDRFieldDef*>(InternalAddCreated()); }
  TVDRFieldDef* GetFieldDef(int32_t Index) const { return static_cast<TVDRFieldDef*>(GetDef(Index)); }
  TVDRFieldDef* GetFieldDefByName(const std::string& Name) const {
    return static_cast<TVDRFieldDef*>(GetDefByName(Name));
  }
  int32_t NullBitmapSize() const { return (GetCount() + 7) / 8; }
  int32_t GetMemoryRecordBufferSize() const;
  int32_t GetDiskRecordBufferSize() const;
};

class TVDRIndexDefs : public TVDRMetaObjectDefs {
 public:
  TVDRMetaObjectDef* InternalAddCreated() override;
  void LoadFromStream(TStream& Stream) override;
  void SaveToStream(TStream& Stream) const override;
  virtual TVDRIndexDef* GetIndexDef(int32_t Index) const { return static_cast<TVDRIndexDef*>(GetDef(Index)); }
  virtual void SetIndexDef(int32_t Index, std::unique_ptr<TVDRIndexDef> Def) { SetDef(Index, std::move(Def)); }

  TVDRIndexDef* AddCreated() { return static_cast<TVDRIndexDef*>(InternalAddCreated()); }
  TVDRIndexDef* GetIndexDefByName(const std::string& Name) const {
    return static_cast<TVDRIndexDef*>(GetDefByName(Name));
  }
  TVDRIndexDef* GetIndexDefByObjectId(int32_t ObjectID) const {
    return static_cast<TVDRIndexDef*>(GetDefByObjectId(ObjectID));
  }
  // Object id of the first index that serves the key, -1 when none does.
  int32_t FindIndex(const TStringList* FieldNames, const TStringList* AscDescList, const TVDRFieldDefs& FieldDefs,
                    int32_t SessionID, const TStringList* CaseSensitivityList) const;
  bool IsIndexExists(const TStringList* FieldNames, const TStringList* AscDescList, const TVDRFieldDefs& FieldDefs,
                     int32_t SessionID, const TStringList* CaseSensitivityList) const {
    return FindIndex(FieldNames, AscDescList, FieldDefs, SessionID, CaseSensitivityList) != -1;
  }
};

class TVDRConstraintDefs : public TVDRMetaObjectDefs {
 public:
  void LoadFromStream(TStream& Stream) override;
  void SaveToStream(TStream& Stream) const override;
  void Assign(const TVDRMetaObjectDefs& Source) override;

  TVDRConstraintDef* GetConstraintDef(int32_t Index) const { return static_cast<TVDRConstraintDef*>(GetDef(Index)); }
  TVDRConstraintDefNotNull* AddNotNull();
  TVDRConstraintDefCheck* AddCheck();
  TVDRConstraintDefPrimary* AddPK();
  TVDRConstraintDefUnique* AddUnique();
};

// Primary-key or unique constraint for an index that asks for one; nullptr
// for other indexes.
TVDRConstraintDef* AddConstraintForIndex(const TVDRIndexDef& IndexDef, TVDRConstraintDefs& ConstraintDefs);
// The name of the constraint a primary or unique index carries.
std::string KeyConstraintName(const TVDRIndexDef& IndexDef);
