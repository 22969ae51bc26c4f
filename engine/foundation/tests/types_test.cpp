/*
 * Pins the field type tables and the functions that read them: names, mappings between base and
 * advanced types, sizes in memory and type predicates, and then the copying of one value into a
 * fresh block. Several tests walk an enum range as integers, so they depend on the order of the
 * enumerators and reach types that have no expectation of their own. The last test compares the
 * memory manager's byte count before and after to show that the blocks it frees are the ones it
 * was given.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "engine/foundation/VDRError.h"
#include "engine/foundation/VDRMemoryManager.h"
#include "engine/foundation/VDRSQLTypeTable.h"
#include "engine/foundation/VDRTypes.h"
#include "engine/foundation/testing/NativeError.h"

using engine_test::native_error_of;

namespace {

TEST(EngineTypes, FirstMatchingRowDecidesLookups) {
  EXPECT_EQ(AftToStr(aftTimeStamp), "TIMESTAMP");
  EXPECT_EQ(AftToStr(aftUnknown), "Unknown");
  EXPECT_EQ(AftToStr(aftDouble), "FLOAT");
  EXPECT_EQ(BftToStr(bftSignedInt8), "SHORTINT");
  EXPECT_EQ(BftToStr(bftVarchar), "STRING");
  EXPECT_EQ(BftToStr(bftClob), "MEMO");
  EXPECT_EQ(BftToStr(bftWideClob), "WIDEMEMO");
  EXPECT_EQ(BftToStr(bftLogical), "LOGICAL");
  // A type without a name gives the text "Unknown" instead of an error; the same type has no
  // advanced counterpart below.
  EXPECT_EQ(BftToStr(bftBFile), "Unknown");

  // The two mappings are not inverses, because several advanced types share one base type.
  // aftTimeStamp goes to bftDateTime, which comes back as aftDateTime; aftGuid goes to bftChar,
  // which comes back as aftChar.
  EXPECT_EQ(BaseFieldTypeToAdvancedFieldType(bftBFile), aftUnknown);
  EXPECT_EQ(BaseFieldTypeToAdvancedFieldType(bftSignedInt32), aftInteger);
  EXPECT_EQ(BaseFieldTypeToAdvancedFieldType(bftDateTime), aftDateTime);
  EXPECT_EQ(BaseFieldTypeToAdvancedFieldType(bftChar), aftChar);
  EXPECT_EQ(BaseFieldTypeToAdvancedFieldType(bftClob), aftMemo);
  EXPECT_EQ(AdvancedFieldTypeToBaseFieldType(aftGuid), bftChar);
  EXPECT_EQ(AdvancedFieldTypeToBaseFieldType(aftAutoIncLargeint), bftSignedInt64);
  EXPECT_EQ(AdvancedFieldTypeToBaseFieldType(aftTimeStamp), bftDateTime);
  EXPECT_EQ(AdvancedFieldTypeToBaseFieldType(aftUnknown), bftUnknown);

  // SQL names are found in lower, mixed and upper case, and an unmatched name yields aftUnknown
  // without raising.
  EXPECT_EQ(SqlNameToAdvancedFieldType("varchar2"), aftString);
  EXPECT_EQ(SqlNameToAdvancedFieldType("Bit"), aftBoolean);
  EXPECT_EQ(SqlNameToAdvancedFieldType("CLOB"), aftMemo);
  EXPECT_EQ(SqlNameToAdvancedFieldType("NUMBER"), aftUnknown);
}

TEST(EngineTypes, EveryDeclaredTypeHasARowAndStorage) {
  // Starts after aftUnknown, whose name really is "Unknown". A type added inside this range
  // without a table row fails here.
  for (int a = aftChar; a <= aftGuid; ++a) {
    const auto aft = static_cast<TVDRAdvancedFieldType>(a);
    SCOPED_TRACE(a);
    EXPECT_NE(AftToStr(aft), "Unknown");
    EXPECT_NE(AdvancedFieldTypeToBaseFieldType(aft), bftUnknown);
  }
  // The opposite direction: if an advanced type had two rows with different base types, the lookup
  // could agree with only one of them.
  for (const auto& row : SQLFieldTypes) EXPECT_EQ(AdvancedFieldTypeToBaseFieldType(row.AdvancedFieldType), row.BaseFieldType);
}

TEST(EngineTypes, SizesInMemory) {
  struct Case {
    TVDRBaseFieldType type;
    int32_t size;
    int32_t bytes;
  };
  // Text sizes count characters plus a terminator: 10 narrow characters take 11 bytes, 10 wide
  // ones (10 + 1) * 2 = 22. Fixed types ignore the given size, so bftSignedInt8 with 99 is still
  // 1, and a blob of 500 counts as 10. Byte fields add one, 16 becoming 17.
  const Case cases[] = {
      {bftChar, 10, 11},       {bftVarchar, 0, 1},       {bftWideChar, 3, 8},     {bftWideVarchar, 10, 22},
      {bftSignedInt8, 99, 1},  {bftUnsignedInt8, 0, 1},  {bftSignedInt16, 0, 2},  {bftUnsignedInt16, 0, 2},
      {bftLogical, 0, 2},      {bftSignedInt32, 0, 4},   {bftUnsignedInt32, 0, 4}, {bftSingle, 0, 4},
      {bftDate, 0, 4},         {bftTime, 0, 4},          {bftSignedInt64, 0, 8},  {bftDouble, 0, 8},
      {bftDateTime, 0, 8},     {bftCurrency, 0, 8},      {bftExtended, 0, 10},    {bftBlob, 500, 10},
      {bftClob, 0, 10},        {bftWideClob, 0, 10},     {bftBytes, 16, 17},      {bftVarBytes, 16, 17},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(BftToStr(c.type));
    EXPECT_EQ(GetDataSizeInMemory(c.type, c.size), c.bytes);
  }
  try {
    (void)GetDataSizeInMemory(bftBFile, 0);
    // Returns from the test without throwing, so the handler below sees only what the call itself
    // raised.
    FAIL();
  } catch (const EVDRException& e) {
    EXPECT_EQ(e.Message(), "Unknown DataType: 'Unknown' - Native error: 30050");
  }
  EXPECT_EQ(native_error_of([] { (void)GetDataSizeInMemory(bftUnknown, 0); }), 30050);
}

TEST(EngineTypes, Predicates) {
  using BP = bool (*)(TVDRBaseFieldType);
  using AP = bool (*)(TVDRAdvancedFieldType);
  struct BaseCase {
    const char* name;
    // The pointer type picks the overload: the same predicate names exist for base and for
    // advanced types.
    BP pred;
    std::vector<TVDRBaseFieldType> yes;
  };
  const BaseCase base[] = {
      {"blob", IsBLOBFieldType, {bftBlob, bftClob, bftWideClob}},
      {"string", IsStringFieldType, {bftChar, bftWideChar, bftVarchar, bftWideVarchar}},
      {"wide", IsWideStringFieldType, {bftWideChar, bftWideVarchar}},
      {"numeric",
       IsNumericFieldType,
       {bftSignedInt8, bftSignedInt16, bftSignedInt32, bftSignedInt64, bftUnsignedInt8, bftUnsignedInt16,
        bftUnsignedInt32, bftSingle, bftDouble, bftExtended, bftCurrency}},
      {"datetime", IsDateTimeFieldType, {bftDate, bftTime, bftDateTime}},
  };
  for (const auto& c : base) {
    SCOPED_TRACE(c.name);
    // Types missing from the list must be refused, so bftLogical, which is in no list, has to fail
    // every predicate here.
    for (int t = bftUnknown; t <= bftBFile; ++t) {
      const auto bft = static_cast<TVDRBaseFieldType>(t);
      EXPECT_EQ(c.pred(bft), std::find(c.yes.begin(), c.yes.end(), bft) != c.yes.end()) << BftToStr(bft);
    }
  }
  struct AdvCase {
    const char* name;
    AP pred;
    std::vector<TVDRAdvancedFieldType> yes;
  };
  std::vector<TVDRAdvancedFieldType> convertable;
  // Relies on enum order: a type inserted between aftChar and aftTimeStamp is expected to be
  // convertable too.
  for (int a = aftChar; a <= aftTimeStamp; ++a) convertable.push_back(static_cast<TVDRAdvancedFieldType>(a));
  convertable.insert(convertable.end(), {aftMemo, aftFormattedMemo, aftWideMemo});
  // The groups overlap on purpose: autoinc types are numeric as well, while aftGuid is a string
  // type but not a sizeble one.
  const AdvCase adv[] = {
      {"blob", IsBLOBFieldType, {aftBlob, aftGraphic, aftMemo, aftFormattedMemo, aftWideMemo}},
      {"string", IsStringFieldType, {aftChar, aftString, aftWideChar, aftWideString, aftGuid}},
      {"wide", IsWideStringFieldType, {aftWideChar, aftWideString}},
      {"numeric",
       IsNumericFieldType,
       {aftShortint, aftSmallint, aftInteger, aftLargeint, aftByte, aftWord, aftCardinal, aftAutoInc,
        aftAutoIncShortint, aftAutoIncSmallint, aftAutoIncInteger, aftAutoIncLargeint, aftAutoIncByte, aftAutoIncWord,
        aftAutoIncCardinal, aftSingle, aftDouble, aftExtended, aftCurrency}},
      {"datetime", IsDateTimeFieldType, {aftDate, aftTime, aftDateTime, aftTimeStamp}},
      {"bytes", IsBytesFieldType, {aftBytes, aftVarBytes}},
      {"autoinc",
       IsAutoincFieldType,
       {aftAutoInc, aftAutoIncShortint, aftAutoIncSmallint, aftAutoIncInteger, aftAutoIncLargeint, aftAutoIncByte,
        aftAutoIncWord, aftAutoIncCardinal}},
      {"sizeble", IsSizebleFieldType, {aftChar, aftString, aftWideChar, aftWideString, aftBytes, aftVarBytes}},
      {"convertable", IsConvertableFieldType, convertable},
  };
  for (const auto& c : adv) {
    SCOPED_TRACE(c.name);
    for (int t = aftUnknown; t <= aftGuid; ++t) {
      const auto aft = static_cast<TVDRAdvancedFieldType>(t);
      EXPECT_EQ(c.pred(aft), std::find(c.yes.begin(), c.yes.end(), aft) != c.yes.end()) << AftToStr(aft);
    }
  }
}

TEST(EngineTypes, AllocMemAndSetDataCopiesOneValue) {
  const int64_t before = MemoryManager.TotalMemAllocated();
  const char* text = "abc";
  void* dest = nullptr;
  int32_t size = 0;
  // For text the source is the address of the pointer, not the characters. The size comes back as
  // 4, three characters and the terminator.
  AllocMemAndSetData(bftVarchar, &text, dest, size);
  EXPECT_EQ(size, 4);
  EXPECT_STREQ(static_cast<const char*>(dest), "abc");
  MemoryManager.FreeAndNillMem(dest);

  const char16_t* wide = u"äö";
  // Two UTF-16 units and a terminator make 6 bytes. The call hands out a new block through dest,
  // so the previous one has to be freed first.
  AllocMemAndSetData(bftWideVarchar, &wide, dest, size);
  EXPECT_EQ(size, 6);
  EXPECT_EQ(std::u16string(static_cast<const char16_t*>(dest)), u"äö");
  MemoryManager.FreeAndNillMem(dest);

  const double d = 2.5;
  // For a fixed-size type the source is the address of the value itself.
  AllocMemAndSetData(bftDouble, &d, dest, size);
  EXPECT_EQ(size, 8);
  EXPECT_EQ(*static_cast<const double*>(dest), 2.5);
  MemoryManager.FreeAndNillMem(dest);
  EXPECT_EQ(MemoryManager.TotalMemAllocated(), before);
}

}  // namespace
