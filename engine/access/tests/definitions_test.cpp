/*
 * Converts field, index and constraint definitions between the declared form (TVDRAdv...), the
 * engine's form (TVDR...) and the platform's form (TFieldDefs, TIndexDefs), and checks what
 * survives each way. The lists are built in memory and no table is opened. Index columns are
 * resolved against a platform field list, which therefore has to be filled first. Required flags
 * and value ranges travel in a separate constraint list beside the engine's fields, and both are
 * needed to get them back. Refused definitions are recognised by the native error number of the
 * EVDRException.
 */
#include <gtest/gtest.h>

#include "engine/access/VDRMain.h"
#include "engine/foundation/VDRError.h"
#include "engine/sql/statements/VDRAdvDefs.h"
#include "engine/storage/tables/VDRSchema.h"
#include "platform/db/FieldDefs.h"
#include "platform/db/IndexDefs.h"
#include "platform/rtl/StringList.h"

namespace {

// Declared type, its storage type, its platform type, and whether a platform
// field of that platform type converts back to this declared type.
struct TypeRow {
  TVDRAdvancedFieldType declared;
  TVDRBaseFieldType storage;
  TFieldType platform;
  // False where several declared types share one platform type and another of them is chosen on
  // the way back.
  bool platform_maps_back;
};

// The platform has fewer types than the declarations, so width is lost there: aftShortint and
// aftSmallint both become ftSmallint, which comes back as aftSmallint. aftAutoIncLargeint is the
// one autoincrement type that becomes ftLargeint instead of ftAutoInc, so it comes back as a plain
// aftLargeint. A new declared type needs a row here to be covered.
const TypeRow kTypeRows[] = {
    {aftChar, bftChar, ftFixedChar, true},
    {aftString, bftVarchar, ftString, true},
    {aftWideChar, bftWideChar, ftWideString, true},
    {aftWideString, bftWideVarchar, ftWideString, false},
    {aftShortint, bftSignedInt8, ftSmallint, false},
    {aftSmallint, bftSignedInt16, ftSmallint, true},
    {aftInteger, bftSignedInt32, ftInteger, true},
    {aftLargeint, bftSignedInt64, ftLargeint, true},
    {aftByte, bftUnsignedInt8, ftWord, false},
    {aftWord, bftUnsignedInt16, ftWord, true},
    {aftCardinal, bftUnsignedInt32, ftLargeint, false},
    {aftAutoInc, bftSignedInt32, ftAutoInc, true},
    {aftAutoIncShortint, bftSignedInt8, ftAutoInc, false},
    {aftAutoIncSmallint, bftSignedInt16, ftAutoInc, false},
    {aftAutoIncInteger, bftSignedInt32, ftAutoInc, false},
    {aftAutoIncLargeint, bftSignedInt64, ftLargeint, false},
    {aftAutoIncByte, bftUnsignedInt8, ftAutoInc, false},
    {aftAutoIncWord, bftUnsignedInt16, ftAutoInc, false},
    {aftAutoIncCardinal, bftUnsignedInt32, ftAutoInc, false},
    {aftSingle, bftSingle, ftFloat, false},
    {aftDouble, bftDouble, ftFloat, true},
    {aftExtended, bftExtended, ftFloat, false},
    {aftBoolean, bftLogical, ftBoolean, true},
    {aftCurrency, bftCurrency, ftCurrency, true},
    {aftDate, bftDate, ftDate, true},
    {aftTime, bftTime, ftTime, true},
    {aftDateTime, bftDateTime, ftDateTime, true},
    {aftTimeStamp, bftDateTime, ftTimeStamp, true},
    {aftBytes, bftBytes, ftBytes, true},
    {aftVarBytes, bftVarBytes, ftVarBytes, true},
    {aftBlob, bftBlob, ftBlob, true},
    {aftGraphic, bftBlob, ftGraphic, true},
    {aftMemo, bftClob, ftMemo, true},
    {aftFormattedMemo, bftClob, ftFmtMemo, true},
    {aftWideMemo, bftWideClob, ftWideMemo, true},
    {aftGuid, bftChar, ftGuid, true},
};

// Gives a declaration the size its type calls for: 10 for types IsAdvSizedType accepts, otherwise
// 38 for aftGuid and 0 for the rest.
int size_for(TVDRAdvancedFieldType t) { return IsAdvSizedType(t) ? 10 : (t == aftGuid ? 38 : 0); }

TEST(TypeMapping, EveryDeclaredTypeThroughTheConversions) {
  for (const TypeRow& row : kTypeRows) {
    SCOPED_TRACE(AftToStr(row.declared));
    TVDRAdvFieldDefs adv;
    adv.Add("F", row.declared, size_for(row.declared), false);
    TVDRFieldDefs engine;
    TVDRIndexDefs no_indexes;
    TVDRConstraintDefs constraints;
    ConvertAdvFieldDefsToVDRFieldDefs(adv, engine, no_indexes, false, constraints);
    ASSERT_EQ(engine.GetCount(), 1);
    // The engine's form keeps the declared type next to the storage type. Storage alone couldn't
    // tell aftAutoInc from aftInteger, since both are bftSignedInt32.
    EXPECT_EQ(engine.GetFieldDef(0)->FAdvancedFieldType, row.declared);
    EXPECT_EQ(engine.GetFieldDef(0)->FBaseFieldType, row.storage);

    TFieldDefs platform;
    ConvertAdvFieldDefsToFieldDefs(adv, platform);
    EXPECT_EQ(platform[0].DataType(), row.platform);
    // The platform type must be the same whether it is reached directly from the declaration or by
    // way of the engine's form.
    ConvertVDRFieldDefsToFieldDefs(engine, constraints, platform);
    EXPECT_EQ(platform[0].DataType(), row.platform);

    TVDRAdvFieldDefs back;
    ConvertFieldDefsToAdvFieldDefs(platform, back);
    // Compared with the flag in both directions, so a type that unexpectedly maps back fails as
    // well as one that no longer does.
    EXPECT_EQ(back.GetDef(0).FDataType == row.declared, row.platform_maps_back);
  }
}

TEST(TypeMapping, PlatformTypesWithTheirDeclaredType) {
  // Platform types without a counterpart of their own fall to a near one: ftBCD to aftDouble, the
  // OLE, typed binary and Oracle large object types to aftBlob. ftWideString gives aftWideChar,
  // which is why aftWideString doesn't map back in kTypeRows.
  const std::pair<TFieldType, TVDRAdvancedFieldType> cases[] = {
      {ftWideString, aftWideChar}, {ftBCD, aftDouble},        {ftFloat, aftDouble},    {ftParadoxOle, aftBlob},
      {ftTypedBinary, aftBlob},    {ftDBaseOle, aftBlob},     {ftOraBlob, aftBlob},    {ftOraClob, aftBlob},
      {ftGuid, aftGuid},           {ftFixedChar, aftChar},    {ftAutoInc, aftAutoInc}, {ftLargeint, aftLargeint},
  };
  for (const auto& [platform, declared] : cases) {
    TFieldDefs defs;
    defs.Add("F", platform, platform == ftGuid ? 38 : 0);
    TVDRAdvFieldDefs adv;
    ConvertFieldDefsToAdvFieldDefs(defs, adv);
    EXPECT_EQ(adv.GetDef(0).FDataType, declared) << FieldTypeName(platform);
    TVDRFieldDefs engine;
    // The direct way to the engine's form has to choose the same declared type as the conversion
    // to the declared form.
    ConvertFieldDefsToVDRFieldDefs(defs, engine);
    EXPECT_EQ(engine.GetFieldDef(0)->FAdvancedFieldType, declared) << FieldTypeName(platform);
  }
}

TEST(TypeMapping, RefusedPlatformTypesNameTheirNumber) {
  for (const TFieldType refused : {ftUnknown, ftCursor, ftADT, ftArray, ftReference, ftDataSet, ftVariant,
                                   ftInterface, ftIDispatch, ftFMTBcd, ftFixedWideChar, ftLongWord, ftShortint,
                                   ftByte, ftExtended, ftSingle}) {
    TFieldDefs defs;
    defs.Add("F", refused);
    TVDRAdvFieldDefs adv;
    TVDRFieldDefs engine;
    // The unary plus turns each lambda into a plain function pointer. Without it the two would
    // have different closure types and the braced list could not be deduced. Each takes both
    // target lists and fills just one, which gives them a common signature.
    for (auto convert : {+[](const TFieldDefs& d, TVDRAdvFieldDefs& a, TVDRFieldDefs&) {
                           ConvertFieldDefsToAdvFieldDefs(d, a);
                         },
                         +[](const TFieldDefs& d, TVDRAdvFieldDefs&, TVDRFieldDefs& e) {
                           ConvertFieldDefsToVDRFieldDefs(d, e);
                         }}) {
      try {
        convert(defs, adv, engine);
        ADD_FAILURE() << "accepted " << FieldTypeName(refused);
      } catch (const EVDRException& e) {
        EXPECT_EQ(e.NativeError(), 30289);
        // rfind with position 0 tests for a prefix, so whatever the message says after the number
        // is left open.
        EXPECT_EQ(e.Message().rfind("Unknown DataType: '" + std::to_string(static_cast<int>(refused)) + "'", 0), 0u)
            << e.Message();
      }
    }
  }
}

// The length 40 of the string survives every step, whereas the 38 given for the GUID is dropped:
// its size is 0 in the platform's form and again in the declared form.
TEST(TypeMapping, SizesOnlyForSizedTypes) {
  TVDRAdvFieldDefs adv;
  adv.Add("Name", aftString, 40, false);
  adv.Add("Id", aftGuid, 38, false);
  adv.Add("Menge", aftDouble, 0, false);
  TVDRFieldDefs engine;
  TVDRIndexDefs indexes;
  TVDRConstraintDefs constraints;
  ConvertAdvFieldDefsToVDRFieldDefs(adv, engine, indexes, false, constraints);
  TFieldDefs platform;
  ConvertVDRFieldDefsToFieldDefs(engine, constraints, platform);
  EXPECT_EQ(platform[0].Size(), 40);
  EXPECT_EQ(platform[1].Size(), 0);
  EXPECT_EQ(platform[2].Size(), 0);
  TVDRAdvFieldDefs back;
  ConvertVDRFieldDefsToAdvFieldDefs(engine, engine, constraints, back);
  EXPECT_EQ(back.GetDef(0).FSize, 40);
  EXPECT_EQ(back.GetDef(1).FSize, 0);
}

// ---------------------------------------------------------------- constraints

TVDRIndexDef& add_index(TVDRIndexDefs& defs, const TFieldDefs& fields, const std::string& name,
                        const std::string& columns, TIndexOptions options) {
  // The entry is made in the list and then filled in place, so the reference returned points into
  // defs. The columns are looked up in fields, which has to hold them already.
  TVDRIndexDef& def = *defs.AddCreated();
  FillVDRIndexDef(def, name, columns, options, false, "", "", "", fields);
  return def;
}

TEST(Constraints, RequiredRangesAndIndexesBecomeConstraints) {
  TVDRAdvFieldDefs adv;
  adv.Add("Kunde", aftInteger, 0, true);
  adv.Add("Nr", aftInteger, 0, false);
  TVDRAdvFieldDef& rabatt = adv.Add("Rabatt", aftDouble, 0, false);
  // Lower and upper bound of one field become a single check constraint, not two.
  rabatt.FMinValue.SetAsDouble(0);
  rabatt.FMaxValue.SetAsDouble(100);
  TFieldDefs platform;
  ConvertAdvFieldDefsToFieldDefs(adv, platform);
  TVDRIndexDefs indexes;
  // Primary and unique together give one constraint, the primary key; the unique flag adds no
  // second one.
  add_index(indexes, platform, "Primaer", "Nr", ixPrimary | ixUnique);
  add_index(indexes, platform, "KundeNr", "Kunde;Nr", ixUnique);
  add_index(indexes, platform, "Plain", "Kunde", 0);

  TVDRFieldDefs engine;
  TVDRConstraintDefs constraints;
  ConvertAdvFieldDefsToVDRFieldDefs(adv, engine, indexes, false, constraints);
  // One for the required Kunde, one for the range of Rabatt, one for each of the two unique
  // indexes, and none for Plain: 1 + 1 + 2 = 4. Those of the fields come first, then those of the
  // indexes in list order.
  ASSERT_EQ(constraints.GetCount(), 4);
  EXPECT_EQ(constraints.GetConstraintDef(0)->FConstraintType, ctNotNull);
  EXPECT_EQ(static_cast<TVDRConstraintDefNotNull*>(constraints.GetConstraintDef(0))->FColumnName, "Kunde");
  // The cast holds only for a check constraint, so the type is asserted before the members that
  // belong to a check are read.
  auto* check = static_cast<TVDRConstraintDefCheck*>(constraints.GetConstraintDef(1));
  ASSERT_EQ(check->FConstraintType, ctCheck);
  EXPECT_EQ(check->FColumnName, "Rabatt");
  EXPECT_DOUBLE_EQ(check->FMinValue.AsDouble(), 0);
  EXPECT_DOUBLE_EQ(check->FMaxValue.AsDouble(), 100);
  // The generated name is built from a prefix and the columns joined by "$", not from the index
  // name: "Kunde;Nr" gives C_Unique$Kunde$Nr. The index KundeNr is found through FIndexName
  // instead.
  EXPECT_EQ(constraints.GetConstraintDef(2)->FName, "C_PK$Nr");
  EXPECT_EQ(constraints.GetConstraintDef(3)->FName, "C_Unique$Kunde$Nr");
  EXPECT_EQ(static_cast<TVDRConstraintDefUnique*>(constraints.GetConstraintDef(3))->FIndexName, "KundeNr");

  // A temporary table keeps only the index constraints.
  ConvertAdvFieldDefsToVDRFieldDefs(adv, engine, indexes, true, constraints);
  // The not-null and check constraints are gone. The list still held four entries before the call,
  // so a count of 2 also shows that the conversion replaces its content instead of adding to it.
  EXPECT_EQ(constraints.GetCount(), 2);
}

TEST(Constraints, StoredConstraintsComeBackAsRequiredAndRange) {
  TVDRFieldDefs stored;
  // The fields F0 to F2 get the object IDs 100 to 102; the last is an autoincrement field.
  for (int i = 0; i < 3; ++i) {
    TVDRFieldDef* f = stored.AddCreated();
    f->FName = "F" + std::to_string(i);
    f->FObjectID = 100 + i;
    f->FFieldNoReference = i;
    f->SetFieldDefDataType(i == 2 ? aftAutoInc : aftInteger, 0);
  }
  TVDRConstraintDefs constraints;
  // These constraints name their column by object ID alone, so the conversion has to find the
  // field by that number: 101 is F1 and 102 is F2.
  constraints.AddNotNull()->FColumnObjectID = 101;
  constraints.AddNotNull()->FColumnObjectID = 102;
  TVDRConstraintDefCheck* check = constraints.AddCheck();
  check->FColumnObjectID = 100;
  // Only the lower bound is set. The missing upper bound must come back as null, not as 0, which
  // would be a real limit.
  check->FMinValue.SetAsInteger(1);

  TVDRAdvFieldDefs adv;
  ConvertVDRFieldDefsToAdvFieldDefs(stored, stored, constraints, adv);
  EXPECT_FALSE(adv.GetDef(0).FRequired);
  EXPECT_EQ(adv.GetDef(0).FMinValue.AsInteger(), 1);
  EXPECT_TRUE(adv.GetDef(0).FMaxValue.IsNull());
  EXPECT_TRUE(adv.GetDef(1).FRequired);
  EXPECT_EQ(adv.GetDef(1).FObjectID, 101);

  TFieldDefs platform;
  ConvertVDRFieldDefsToFieldDefs(stored, constraints, platform);
  EXPECT_FALSE(platform[0].Required());
  EXPECT_TRUE(platform[1].Required());
  EXPECT_FALSE(platform[2].Required()) << "an autoincrement field is never required for the application";

  // No field has the ID 999. A constraint whose column can't be found stops the conversion with an
  // error and isn't skipped.
  constraints.AddNotNull()->FColumnObjectID = 999;
  try {
    ConvertVDRFieldDefsToAdvFieldDefs(stored, stored, constraints, adv);
    FAIL();
  } catch (const EVDRException& e) {
    EXPECT_EQ(e.NativeError(), 30032);
    EXPECT_EQ(e.Message().rfind("Field #999 not found", 0), 0u);
  }
}

// ---------------------------------------------------------------- indexes

TEST(IndexDefinitions, ColumnsFromFieldListsAndOptions) {
  TFieldDefs fields;
  fields.Add("Name", ftString, 20);
  fields.Add("Vorname", ftString, 20);
  // The expected columns list name, descending, case-insensitive and indexed size. With an empty
  // size list, the size is that of the field, here 20.
  struct Case {
    const char* list;
    TIndexOptions options;
    // A list of descending fields takes the place of the index-wide option: with ixDescending and
    // "vorname", Name stays ascending. The names in it match in any case.
    const char* desc;
    const char* caseins;
    // Sizes go by position: "5;7" gives 5 to the first column and 7 to the second.
    const char* sizes;
    std::vector<TVDRIndexColumn> columns;
  } cases[] = {
      {"Name,Vorname", 0, "", "", "", {{"Name", false, false, 20}, {"Vorname", false, false, 20}}},
      {" Name ; Vorname", 0, "", "", "", {{"Name", false, false, 20}, {"Vorname", false, false, 20}}},
      {"Name;Vorname", ixDescending, "", "", "", {{"Name", true, false, 20}, {"Vorname", true, false, 20}}},
      {"Name;Vorname", ixDescending, "vorname", "", "", {{"Name", false, false, 20}, {"Vorname", true, false, 20}}},
      {"Name;Vorname", ixCaseInsensitive, "", "", "5;7", {{"Name", false, true, 5}, {"Vorname", false, true, 7}}},
      {"Name;Vorname", 0, "", "Name", "", {{"Name", false, true, 20}, {"Vorname", false, false, 20}}},
  };
  for (const Case& c : cases) {
    TVDRIndexDef def;
    FillVDRIndexDef(def, "I", c.list, c.options, false, c.desc, c.caseins, c.sizes, fields);
    EXPECT_EQ(def.FIndexColumns, c.columns) << c.list << " / " << c.desc << " / " << c.caseins;
  }
}

TEST(IndexDefinitions, RefusedIndexes) {
  TFieldDefs fields;
  fields.Add("Name", ftString, 20);
  // Three refusals with a code each: an index without a name, one without columns, and one with an
  // unknown column. In the last, Name is found and Ort isn't, so a single bad column refuses the
  // whole index.
  const struct {
    const char* name;
    const char* list;
    int code;
  } cases[] = {{"", "Name", 20048}, {"I", "", 20049}, {"I", "Name;Ort", 20050}};
  for (const auto& c : cases) {
    TVDRIndexDef def;
    try {
      FillVDRIndexDef(def, c.name, c.list, 0, false, "", "", "", fields);
      ADD_FAILURE() << c.list;
    } catch (const EVDRException& e) {
      EXPECT_EQ(e.NativeError(), c.code);
    }
  }
}

// A column names its field in any case, as upper-casing both names would
// find it: ASCII letters, letters beyond ASCII, and names that differ only
// in length or in a letter beyond ASCII are told apart.
TEST(IndexDefinitions, ColumnsFindTheirFieldInAnyCase) {
  TFieldDefs fields;
  for (const char* name : {"Name", "Größe", "Ösen"}) fields.Add(name, ftString, 20);
  // Upper-casing leaves the sharp s as it is, so "GRÖßE" finds Größe while "Grösse" doesn't. An
  // umlaut isn't equal to its base letter either: "Osen" misses Ösen.
  const struct {
    const char* column;
    bool found;
  } cases[] = {{"name", true},   {"NAME", true},  {"GRÖßE", true},  {"größe", true},  {"öSEN", true},
               {"Nam", false},   {"Names", false}, {"Grösse", false}, {"Osen", false}, {"ÖSENÄ", false}};
  for (const auto& c : cases) {
    TVDRIndexDef def;
    try {
      FillVDRIndexDef(def, "I", c.column, 0, false, "", "", "", fields);
      // Reached only when the column was accepted, as the handler is only when it was refused.
      // Both check found, so a wrong answer in either direction is reported.
      EXPECT_TRUE(c.found) << c.column;
      // The column keeps the spelling it was given, not that of the field: "name" stays "name"
      // although the field is Name.
      EXPECT_EQ(def.FIndexColumns.at(0).FFieldName, c.column);
    } catch (const EVDRException& e) {
      EXPECT_FALSE(c.found) << c.column;
      EXPECT_EQ(e.NativeError(), 20050);
    }
  }
}

TEST(IndexDefinitions, RoundTripThroughAllForms) {
  TFieldDefs fields;
  fields.Add("Kunde", ftInteger);
  fields.Add("Nr", ftInteger);
  TVDRAdvIndexDefs adv;
  // Both columns are descending through the field list, while the options hold only ixUnique. The
  // two ways of saying it must not be mixed up on the way through the engine's form.
  adv.Add("KN", "Kunde;Nr", ixUnique, false, "Kunde;Nr", "", "4;8");
  TVDRIndexDefs engine;
  ConvertAdvIndexDefsToVDRIndexDefs(adv, engine, fields);
  TVDRAdvIndexDefs back;
  ConvertVDRIndexDefsToAdvIndexDefs(engine, back);
  const TVDRAdvIndexDef& def = back.GetDef(0);
  EXPECT_EQ(def.FFields, "Kunde;Nr");
  EXPECT_EQ(def.FDescFields, "Kunde;Nr");
  EXPECT_EQ(def.FCaseInsFields, "");
  EXPECT_EQ(def.FMaxIndexedSizes, "4;8");
  EXPECT_EQ(def.FOptions, static_cast<TIndexOptions>(ixUnique));

  TIndexDefs platform;
  ConvertAdvIndexDefsToIndexDefs(back, platform);
  // The platform's options have one descending flag for the whole index. It is set here because
  // the list of descending fields covers both columns.
  EXPECT_EQ(platform[0].Options(), static_cast<TIndexOptions>(ixUnique | ixDescending))
      << "descending on every field shows as a descending index";
  TVDRAdvIndexDefs again;
  ConvertIndexDefsToAdvIndexDefs(platform, again);
  // Coming back, the single flag is spread over all columns of the index again. The sizes "4;8"
  // are lost, as they don't survive the platform's form.
  EXPECT_EQ(again.GetDef(0).FDescFields, "Kunde;Nr");
  EXPECT_EQ(again.GetDef(0).FMaxIndexedSizes, "");
}

// ---------------------------------------------------------------- lists

TEST(DefinitionLists, FindDeleteAndAssign) {
  TVDRAdvFieldDefs fields;
  // Add returns the entry in the list, so the default value is set on the stored definition
  // itself.
  fields.Add("Bezeichnung", aftString, 40, true).FDefaultValue.SetAsAnsiString("x");
  EXPECT_EQ(fields.Find("bezeichnung"), &fields.GetDef(0));
  // Names match in any case but only as a whole; the beginning of a name finds nothing, and that
  // is a null pointer, not an error.
  EXPECT_EQ(fields.Find("Bez"), nullptr);
  TVDRAdvFieldDefs copy;
  copy.Assign(fields);
  fields.GetDef(0).FDefaultValue.SetAsAnsiString("changed");
  EXPECT_EQ(copy.GetDef(0).FDefaultValue.AsAnsiString(), "x") << "values are copied, not shared";
  EXPECT_TRUE(copy.GetDef(0).FRequired);
  try {
    // Deleting a name that isn't there throws, where Find merely returns null.
    copy.DeleteFieldDef("Ort");
    FAIL();
  } catch (const EVDRException& e) {
    EXPECT_EQ(e.NativeError(), 30349);
  }
  copy.DeleteFieldDef("BEZEICHNUNG");
  EXPECT_EQ(copy.GetCount(), 0);

  TVDRAdvIndexDefs indexes;
  indexes.Add("Nr", "Nr", ixPrimary);
  indexes.Add("SortTemporaryX", "Name", 0);
  indexes.Add("ByOrt", "Ort", 0, true);
  TVDRAdvIndexDefs kept;
  // With true, Assign leaves out SortTemporaryX and also ByOrt, which was added with true as its
  // fourth argument. Only Nr is kept.
  kept.Assign(indexes, true);
  ASSERT_EQ(kept.GetCount(), 1);
  EXPECT_EQ(kept.GetDef(0).FName, "Nr");
  kept.Assign(indexes, false);
  // All three entries come over this time. The Nr kept from the call before isn't doubled, so
  // Assign starts from an empty list.
  EXPECT_EQ(kept.GetCount(), 3);
  EXPECT_NE(kept.Find("byort"), nullptr);
  kept.DeleteIndexDef("BYORT");
  EXPECT_EQ(kept.Find("ByOrt"), nullptr);
  // The entry was deleted two lines up under another spelling, so a second delete finds nothing
  // and throws.
  EXPECT_THROW(kept.DeleteIndexDef("ByOrt"), EVDRException);
}

TEST(DefinitionLists, NamesListSplitsOnBothSeparators) {
  TStringList list;
  // An entry from before the call; it must be gone afterwards, since the list is replaced and not
  // extended.
  list.Add("old");
  // Blanks around a name are trimmed and empty parts are skipped, so the closing ";;" adds no
  // entries.
  GetNamesList(&list, " A, B ;C;;");
  EXPECT_EQ(list.CommaText(), "A,B,C");
  // A null list is accepted; the call only has to return.
  GetNamesList(nullptr, "A");
}

}  // namespace
