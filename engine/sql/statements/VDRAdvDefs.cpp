/*
 * Fills, copies and searches the lists of field and index definitions. Each list owns its
 * definitions through unique pointers, and copying a list makes new definitions, so source and
 * copy can be changed independently. The Add methods return a reference into the list for the
 * caller to complete, while removal and lookup go by name.
 */
#include "engine/sql/statements/VDRAdvDefs.h"

#include <algorithm>

#include "engine/foundation/VDRError.h"
#include "platform/db/DB.h"
#include "platform/rtl/Strings.h"

TVDRAdvFieldDef::TVDRAdvFieldDef() : FDefaultValue(bftUnknown), FMinValue(bftUnknown), FMaxValue(bftUnknown) {}

// Copies member by member, so a member added to the class must be added here too or copies will
// silently keep its default.
void TVDRAdvFieldDef::Assign(const TVDRAdvFieldDef& Source) {
  if (&Source == this) return;
  FName = Source.FName;
  FObjectID = Source.FObjectID;
  FDataType = Source.FDataType;
  FRequired = Source.FRequired;
  FSize = Source.FSize;
  FDefaultValue.Assign(Source.FDefaultValue, true);
  FMinValue.Assign(Source.FMinValue, true);
  FMaxValue.Assign(Source.FMaxValue, true);
  FAutoincIncrement = Source.FAutoincIncrement;
  FAutoincInitialValue = Source.FAutoincInitialValue;
  FAutoincMinValue = Source.FAutoincMinValue;
  FAutoincMaxValue = Source.FAutoincMaxValue;
  FAutoincCycled = Source.FAutoincCycled;
  FBLOBCompressionAlgorithm = Source.FBLOBCompressionAlgorithm;
  FBLOBCompressionMode = Source.FBLOBCompressionMode;
  FBLOBBlockSize = Source.FBLOBBlockSize;
}

void TVDRAdvFieldDefs::Assign(const TVDRAdvFieldDefs& Source) {
  // Without this test, assigning a list to itself would clear the source before it is read.
  if (&Source == this) return;
  Clear();
  for (const auto& def : Source.FItems) AddFieldDef().Assign(*def);
}

TVDRAdvFieldDef& TVDRAdvFieldDefs::AddFieldDef() {
  // The definition lives on the heap, so the returned reference survives growth of the vector; it
  // dangles once the definition is deleted, replaced through SetDef or cleared.
  FItems.push_back(std::make_unique<TVDRAdvFieldDef>());
  return *FItems.back();
}

TVDRAdvFieldDef& TVDRAdvFieldDefs::Add(const std::string& Name, TVDRAdvancedFieldType DataType, int32_t Size,
                                       bool Required, TCompressionAlgorithm BLOBCompressionAlgorithm,
                                       uint8_t BLOBCompressionMode) {
  // Members without a parameter keep their defaults, such as FObjectID -1 and a BLOB block size of
  // 102400, until the caller sets them through the returned reference.
  TVDRAdvFieldDef& def = AddFieldDef();
  def.FName = Name;
  def.FDataType = DataType;
  def.FSize = Size;
  def.FRequired = Required;
  def.FBLOBCompressionAlgorithm = BLOBCompressionAlgorithm;
  def.FBLOBCompressionMode = BLOBCompressionMode;
  return def;
}

void TVDRAdvFieldDefs::DeleteFieldDef(const std::string& FieldName) {
  auto it = std::find_if(FItems.begin(), FItems.end(),
                         [&](const auto& def) { return AnsiSameText(def->FName, FieldName); });
  // Thrown before anything is erased, so a failed delete leaves the list as it was. A successful
  // one moves later definitions down one position.
  if (it == FItems.end()) throw EVDRException(30349, "Field '%s' not found", FieldName);
  FItems.erase(it);
}

// The first match wins, and the list still owns what the pointer refers to.
TVDRAdvFieldDef* TVDRAdvFieldDefs::Find(const std::string& Name) const {
  for (const auto& def : FItems)
    if (SameText(def->FName, Name)) return def.get();
  return nullptr;
}

// Replaces the definitions only: the dataset this list was constructed with stays, whatever the
// source is bound to.
void TVDRAdvIndexDefs::Assign(const TVDRAdvIndexDefs& Source, bool SkipTemporaryIndexes) {
  if (&Source == this) return;
  Clear();
  for (const auto& def : Source.FItems) {
    // Either sign is enough: an index named MyTemporaryIdx is skipped even when its FTemporary is
    // false.
    if (SkipTemporaryIndexes && (def->FTemporary || Pos("TEMPORARY", UpperCase(def->FName)) > 0)) continue;
    AddIndexDef().Assign(*def);
  }
}

TVDRAdvIndexDef& TVDRAdvIndexDefs::AddIndexDef() {
  FItems.push_back(std::make_unique<TVDRAdvIndexDef>());
  return *FItems.back();
}

TVDRAdvIndexDef& TVDRAdvIndexDefs::Add(const std::string& Name, const std::string& Fields, TIndexOptions Options,
                                       bool Temporary, const std::string& DescFields,
                                       const std::string& CaseInsFields, const std::string& MaxIndexedSizes) {
  TVDRAdvIndexDef& def = AddIndexDef();
  def.FName = Name;
  def.FFields = Fields;
  def.FOptions = Options;
  def.FTemporary = Temporary;
  def.FDescFields = DescFields;
  def.FCaseInsFields = CaseInsFields;
  def.FMaxIndexedSizes = MaxIndexedSizes;
  return def;
}

void TVDRAdvIndexDefs::DeleteIndexDef(const std::string& IndexName) {
  auto it = std::find_if(FItems.begin(), FItems.end(),
                         [&](const auto& def) { return AnsiSameText(def->FName, IndexName); });
  if (it == FItems.end()) throw EVDRException(20190, "Index '%s' not found", IndexName);
  FItems.erase(it);
}

TVDRAdvIndexDef* TVDRAdvIndexDefs::Find(const std::string& Name) const {
  for (const auto& def : FItems)
    if (AnsiSameText(def->FName, Name)) return def.get();
  return nullptr;
}

void TVDRAdvIndexDefs::Update() {
  // A list constructed without a dataset has nothing to ask, and the call does nothing.
  if (FDataset != nullptr) FDataset->UpdateIndexDefs();
}
