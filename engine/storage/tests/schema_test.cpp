/*
 * Checks how field, index and constraint definitions behave in memory and in a stream, down to
 * single bytes and error numbers. Round-trip tests fill a list, turn it into bytes with Saved,
 * read those into a fresh list with Load, and compare the two by field, by resaving, or both.
 * Failure tests cut or alter the bytes, or write into a stream with limited room, and compare the
 * error number raised. Other tests stay in memory: record offsets, name matching, shared
 * definitions and the search for an index. Byte positions are spelled out as sums of item sizes,
 * so a change of the stored order or width must be carried into them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/foundation/VDRError.h"
#include "engine/foundation/VDRStream.h"
#include "engine/foundation/testing/NativeError.h"
#include "engine/storage/tables/VDRSchema.h"
#include "engine/storage/testing/FieldDefs.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/Strings.h"

using engine_test::native_error_of;

namespace {

// Copies from the start of the stream's memory up to its size, wherever the stream is positioned,
// so it can be called right after a save. The result stays valid once the stream is gone.
std::vector<uint8_t> Bytes(TVDRMemoryStream& s) {
  const auto* p = static_cast<const uint8_t*>(s.Memory());
  return {p, p + s.GetSize()};
}

// Takes a list or a single definition, whatever has SaveToStream. Comparing two results is how the
// tests show that two lists are stored alike.
template <class Defs>
std::vector<uint8_t> Saved(const Defs& defs) {
  TVDRMemoryStream s;
  defs.SaveToStream(s);
  return Bytes(s);
}

template <class Defs>
void Load(Defs& defs, const std::vector<uint8_t>& bytes) {
  TVDRMemoryStream s;
  s.Write(bytes.data(), static_cast<int64_t>(bytes.size()));
  // Writing leaves the position at the end; without going back, the load would find nothing to
  // read.
  s.Seek(0, soBeginning);
  defs.LoadFromStream(s);
}

TStringList List(std::initializer_list<const char*> items) {
  TStringList list;
  for (const char* item : items) list.Add(item);
  return list;
}

// Every declared type that has a storage type, with a size where it takes one.
void AddAllTypes(TVDRFieldDefs& defs) {
  // The name uses n before it is raised and the id uses it after, so the first field is "F0" with
  // id 101 and the next "F1" with id 102.
  int n = 0;
  for (int t = aftChar; t <= aftGuid; ++t) {
    const auto aft = static_cast<TVDRAdvancedFieldType>(t);
    // A type without a storage type can't be given to a definition: SetFieldDefDataType raises an
    // error for it. Skipping it before AddCreated keeps a half-made entry out of the list.
    if (AdvancedFieldTypeToBaseFieldType(aft) == bftUnknown) continue;
    TVDRFieldDef* def = defs.AddCreated();
    def->FName = "F" + std::to_string(n++);
    def->FObjectID = 100 + n;
    def->SetFieldDefDataType(aft, IsSizebleFieldType(aft) ? 12 : 0);
  }
}

// Compares settings and sizes but not offsets, which RecalcFieldOffsets works out from the whole
// list. A test that cares about offsets must compare them itself.
void ExpectSameField(const TVDRFieldDef& a, const TVDRFieldDef& b) {
  EXPECT_EQ(a.FName, b.FName);
  EXPECT_EQ(a.FObjectID, b.FObjectID);
  EXPECT_EQ(a.FBaseFieldType, b.FBaseFieldType);
  EXPECT_EQ(a.FAdvancedFieldType, b.FAdvancedFieldType);
  EXPECT_EQ(a.FFieldSize, b.FFieldSize);
  EXPECT_EQ(a.FMemoryDataSize, b.FMemoryDataSize);
  EXPECT_EQ(a.FDiskDataSize, b.FDiskDataSize);
  EXPECT_EQ(a.FBLOBCompressionAlgorithm, b.FBLOBCompressionAlgorithm);
  EXPECT_EQ(a.FBLOBCompressionMode, b.FBLOBCompressionMode);
  EXPECT_EQ(a.FBLOBBlockSize, b.FBLOBBlockSize);
  EXPECT_EQ(a.FAutoincIncrement, b.FAutoincIncrement);
  EXPECT_EQ(a.FAutoincInitialValue, b.FAutoincInitialValue);
  EXPECT_EQ(a.FAutoincMinValue, b.FAutoincMinValue);
  EXPECT_EQ(a.FAutoincMaxValue, b.FAutoincMaxValue);
  EXPECT_EQ(a.FAutoincCycled, b.FAutoincCycled);
  EXPECT_EQ(a.FDefaultValue.IsNull(), b.FDefaultValue.IsNull());
  // Values are compared only when there is one; two null defaults already count as the same
  // through the check above.
  if (!a.FDefaultValue.IsNull()) {
    EXPECT_EQ(a.FDefaultValue.DataType(), b.FDefaultValue.DataType());
    EXPECT_EQ(a.FDefaultValue.Compare(b.FDefaultValue, false, false, false), cmprEqual);
  }
}

TEST(FieldDefinitions, NewDefinitionHasTheDocumentedDefaults) {
  TVDRFieldDef def;
  EXPECT_EQ(def.FAutoincIncrement, 1);
  EXPECT_EQ(def.FAutoincInitialValue, 0);
  EXPECT_EQ(def.FAutoincMinValue, 0);
  EXPECT_EQ(def.FAutoincMaxValue, INT64_MAX);
  EXPECT_FALSE(def.FAutoincCycled);
  EXPECT_EQ(def.FBLOBBlockSize, 102400);
  EXPECT_EQ(def.FObjectID, -1);
  EXPECT_TRUE(def.FDefaultValue.IsNull());
}

// Gives settings values that differ from those of a new definition, since a loader that skipped an
// item would otherwise go unnoticed.
TEST(FieldDefinitions, EveryTypeSurvivesTheStream) {
  TVDRFieldDefs defs;
  AddAllTypes(defs);
  // Names run from F0 without gaps, so more than 30 fields also means that the "F12" looked up
  // below exists.
  ASSERT_GT(defs.GetCount(), 30);
  TVDRFieldDef* blob = nullptr;
  defs.GetFieldDef(0)->FDefaultValue.SetAsAnsiString("abc");
  // The default's type is stored along with its value, so the cast must come before saving for the
  // loaded default to be compared as bftChar.
  defs.GetFieldDef(0)->FDefaultValue.Cast(bftChar);
  TVDRFieldDef* counter = defs.GetFieldDef(defs.GetDefNumberByName("F12"));
  // None of these five values is the one a new definition starts with (1, 0, 0, INT64_MAX, false).
  // The type of F12 doesn't matter, as autoinc settings are stored for plain fields too.
  counter->FAutoincIncrement = 5;
  counter->FAutoincInitialValue = -7;
  counter->FAutoincMinValue = 3;
  counter->FAutoincMaxValue = 1000;
  counter->FAutoincCycled = true;
  for (int32_t i = 0; i < defs.GetCount(); ++i) {
    TVDRFieldDef* def = defs.GetFieldDef(i);
    if (def->IsBLOB()) {
      def->FBLOBCompressionAlgorithm = acaBZIP;
      def->FBLOBCompressionMode = 7;
      def->FBLOBBlockSize = 4096;
      blob = def;
    }
  }
  // The pointer only proves that the loop met a BLOB type; without one the compression settings
  // would go untested.
  ASSERT_NE(blob, nullptr);

  TVDRFieldDefs loaded;
  Load(loaded, Saved(defs));
  ASSERT_EQ(loaded.GetCount(), defs.GetCount());
  EXPECT_EQ(loaded.FLoadedItemCount, defs.GetCount());
  for (int32_t i = 0; i < defs.GetCount(); ++i) ExpectSameField(*defs.GetFieldDef(i), *loaded.GetFieldDef(i));
  // Resaving covers the order and width of everything stored, beyond the members that
  // ExpectSameField looks at.
  EXPECT_EQ(Saved(loaded), Saved(defs));
}

TEST(FieldDefinitions, BLOBSettingsAreStoredOnlyForBLOBTypes) {
  // name "A" (1 + 1), object id 4, types 1 + 1, size 4, [blob 1 + 1 + 4],
  // autoinc 4 x 8 + 1, default: type 1, null 1.
  TVDRFieldDef plain;
  plain.FName = "A";
  plain.SetFieldDefDataType(aftInteger, 0);
  TVDRFieldDef blob;
  blob.FName = "A";
  blob.SetFieldDefDataType(aftBlob, 0);
  // Four different bytes make the byte order visible: the lowest, 0x04, is expected first and 0x01
  // last.
  blob.FBLOBBlockSize = 0x01020304;
  TVDRMemoryStream a, b;
  plain.SaveToStream(a);
  blob.SaveToStream(b);
  // The sum is 47 bytes, and the BLOB definition takes 53. Both names have one character, so the
  // six extra bytes can come only from the BLOB settings.
  EXPECT_EQ(a.GetSize(), 2 + 4 + 2 + 4 + 33 + 2);
  EXPECT_EQ(b.GetSize(), a.GetSize() + 6);
  const std::vector<uint8_t> bytes = Bytes(b);
  // This is 12: the algorithm is at 12, the mode at 13, the block size at 14 to 17 and the
  // increment from 18.
  const size_t after_size = 2 + 4 + 2 + 4;
  EXPECT_EQ(bytes[after_size], acaNone);
  EXPECT_EQ(bytes[after_size + 2], 0x04);
  EXPECT_EQ(bytes[after_size + 5], 0x01);
  // The increment (1) follows the block size.
  EXPECT_EQ(bytes[after_size + 6], 1);
}

// Cuts a valid stream just before or inside an item and expects the number belonging to that item,
// so a failed load tells where the data ended.
TEST(FieldDefinitions, ShortReadsRaiseTheirOwnCodes) {
  TVDRFieldDefs defs;
  AddAllTypes(defs);
  const std::vector<uint8_t> bytes = Saved(defs);
  struct Case {
    // Bytes left in the stream. The count takes 0 to 3, "F0" with its length byte 4 to 6, the
    // object id 7 to 10, the two types 11 and 12, the size 13 to 16, and the four autoinc numbers
    // 17 to 48. Keeping 49 bytes therefore stops at the cycled flag. This holds because F0 is no
    // BLOB, which would put six more bytes after the size.
    size_t keep;
    int32_t code;
  } cases[] = {
      {2, 10159},           // the item count
      {4, 10166},           // first name's length byte
      {4 + 1 + 2, 10169},   // the object id ("F0")
      {4 + 3 + 4, 10187},   // the storage type
      {4 + 3 + 4 + 2, 10189},
      {4 + 3 + 4 + 2 + 4 + 8 * 4, 30411},  // the cycled flag
  };
  for (const Case& c : cases) {
    TVDRFieldDefs loaded;
    const std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(c.keep));
    EXPECT_EQ(native_error_of([&] { Load(loaded, cut); }), c.code) << "cut at " << c.keep;
  }
}

// A target that takes its first Room bytes and no more.
class FullStream : public TVDRMemoryStream {
 public:
  // Room counts from the start of the stream, not from the current position.
  explicit FullStream(int64_t Room) : room_(Room) {}
  int64_t Write(const void* Buffer, int64_t Count) override {
    // Reports fewer bytes than asked instead of raising an error, which leaves it to the caller to
    // notice. With room 6, a write of 10 bytes at position 0 takes 6, and the next one at position
    // 6 takes 0. The lower bound of 0 keeps the count from going negative once the position is
    // past the room.
    return TVDRMemoryStream::Write(Buffer, std::clamp<int64_t>(room_ - Position(), 0, Count));
  }

 private:
  int64_t room_;
};

// Items are written together: a write that falls short still names the
// item it stopped in, where that item began, its size and its bytes written.
TEST(FieldDefinitions, ShortWritesRaiseTheirOwnCodes) {
  TVDRFieldDefs defs;
  AddAllTypes(defs);
  // For room 6, the item count fills 0 to 3 and the length byte 4, so the two characters of "F0"
  // begin at 5 and only one fits: position 5, block size 2, one byte written. Where room ends
  // exactly between two items, the later one is named, with 0 bytes written.
  struct Case {
    int64_t room;
    int32_t code;
    const char* where;  // position, stream size, block size, bytes written
  } cases[] = {
      {2, 10158, "Position = 0, Stream size = 2, Block size = 4, Bytes Write = 2"},  // the item count
      {4, 10164, "Position = 4, Stream size = 4, Block size = 1, Bytes Write = 0"},  // first name's length byte
      {6, 10165, "Position = 5, Stream size = 6, Block size = 2, Bytes Write = 1"},  // its characters
      {4 + 3 + 2, 10168, "Position = 7, Stream size = 9, Block size = 4, Bytes Write = 2"},  // the object id
      {4 + 3 + 4, 10170, "Position = 11, Stream size = 11, Block size = 1, Bytes Write = 0"},  // the storage type
      {4 + 3 + 4 + 2 + 4 + 8 * 4, 30416, "Position = 49, Stream size = 49, Block size = 1, Bytes Write = 0"},  // the cycled flag
  };
  for (const Case& c : cases) {
    FullStream full(c.room);
    try {
      defs.SaveToStream(full);
      // Reached only if the save returned normally, that is, if the short write went unnoticed.
      ADD_FAILURE() << "room " << c.room;
    } catch (const EVDRException& e) {
      EXPECT_EQ(e.NativeError(), c.code) << "room " << c.room;
      // The figures are looked for within the message, so other text around them is allowed.
      EXPECT_NE(e.Message().find(c.where), std::string::npos) << e.Message();
    }
  }
}

// The null bitmap has one bit for each field, rounded up to whole bytes, and stands ahead of the
// first field. Counts on both sides of a multiple of 8 are tried: 8 fields need 1 byte, 9 need 2.
TEST(RecordLayout, BitmapAndOffsetsFollowTheFieldCount) {
  struct Case {
    int fields;
    int bitmap;
  } cases[] = {{1, 1}, {8, 1}, {9, 2}, {16, 2}, {17, 3}};
  for (const Case& c : cases) {
    TVDRFieldDefs defs;
    for (int i = 0; i < c.fields; ++i) defs.AddCreated()->SetFieldDefDataType(aftInteger, 0);
    // Offsets depend on the number of fields, so they are worked out only after the last one is
    // added.
    defs.RecalcFieldOffsets();
    EXPECT_EQ(defs.NullBitmapSize(), c.bitmap);
    EXPECT_EQ(defs.GetFieldDef(0)->FMemoryOffset, c.bitmap);
    EXPECT_EQ(defs.GetFieldDef(0)->FDiskOffset, c.bitmap);
    // Each integer takes 4 bytes with no padding between: 17 fields give 3 + 68 = 71.
    EXPECT_EQ(defs.GetMemoryRecordBufferSize(), c.bitmap + 4 * c.fields);
  }
}

TEST(RecordLayout, BLOBTakesSixBytesOnDiskAndShiftsLaterFields) {
  TVDRFieldDefs defs;
  // The builder adds to the list it is given, so defs itself holds the three fields afterwards.
  storage_test::field_defs(defs)
      .add("Text", aftString, 10)  // 11 bytes
      .add("Memo", aftMemo)        // BLOB
      .add("Gross", aftLargeint);
  defs.RecalcFieldOffsets();
  const TVDRFieldDef& memo = *defs.GetFieldDef(1);
  EXPECT_EQ(memo.FDiskDataSize, 6);
  // The size in memory is asked for rather than written as a number, unlike the 6 bytes on disk;
  // the two layouts part ways after this field.
  EXPECT_EQ(memo.FMemoryDataSize, GetDataSizeInMemory(bftClob, 0));
  EXPECT_EQ(memo.FMemoryOffset, 1 + 11);
  EXPECT_EQ(memo.FDiskOffset, 1 + 11);
  EXPECT_EQ(defs.GetFieldDef(2)->FMemoryOffset, 1 + 11 + memo.FMemoryDataSize);
  // On disk the third field starts at 18 and, being 8 bytes long, ends the record at 26. Three
  // fields need a single bitmap byte.
  EXPECT_EQ(defs.GetFieldDef(2)->FDiskOffset, 1 + 11 + 6);
  EXPECT_EQ(defs.GetDiskRecordBufferSize(), 1 + 11 + 6 + 8);
  EXPECT_EQ(defs.GetMemoryRecordBufferSize(), 1 + 11 + memo.FMemoryDataSize + 8);
}

TEST(FieldDefinitions, TypesWithoutCounterpartAreRefused) {
  TVDRFieldDef def;
  EXPECT_EQ(native_error_of([&] { def.SetFieldDefDataType(aftUnknown, 0); }), 30007);
  // The same method also takes a storage type and looks for the declared type to go with it; a
  // failure in that direction has its own number.
  EXPECT_EQ(native_error_of([&] { def.SetFieldDefDataType(bftBFile, 0); }), 30008);
  def.SetFieldDefDataType(bftVarchar, 20);
  EXPECT_EQ(def.FAdvancedFieldType, aftString);
  // A string of 20 takes 21 bytes, one more than its declared size, just as 10 takes 11 in the
  // record layout. The two refused calls before don't stop the definition from being set.
  EXPECT_EQ(def.FMemoryDataSize, 21);
}

TEST(DefinitionLists, LookupsIgnoreCaseAndAssignRefusesDuplicates) {
  TVDRFieldDefs defs;
  defs.AddCreated()->FName = "NAME";
  defs.AddCreated()->FName = "Straße";
  defs.GetDef(1)->FObjectID = 9;
  EXPECT_EQ(defs.GetDefNumberByName("Name"), 0);
  EXPECT_EQ(defs.GetDefNumberByName("straße"), 1);
  EXPECT_EQ(defs.GetDefNumberByObjectId(9), 1);
  // An unknown object id gives a null pointer, not an error, so callers must check.
  EXPECT_EQ(defs.GetDefByObjectId(10), nullptr);

  TVDRFieldDefs twice;
  twice.AddCreated()->FName = "a";
  twice.AddCreated()->FName = "A";
  TVDRFieldDefs target;
  EXPECT_EQ(native_error_of([&] { target.Assign(twice); }), 10424);
  // Found without case beyond ASCII too, among few names and among many
  // (which are checked another way); what came before the duplicate stays.
  for (const size_t filler : {size_t{0}, TVDRMetaObjectDefs::kNamesComparedPairwise}) {
    SCOPED_TRACE(filler);
    TVDRFieldDefs late;
    for (size_t k = 0; k < filler; ++k) late.AddCreated()->FName = "F" + std::to_string(k);
    // The first and third name differ only in the case of "ü", with another name between them so
    // that the match isn't between neighbours.
    for (const char* name : {"M\xC3\xBCller", "Nr", "M\xC3\x9CLLER"}) late.AddCreated()->FName = name;
    const int32_t count = late.GetCount();
    EXPECT_EQ(native_error_of([&] { target.Assign(late); }), 10424);
    // The duplicate comes last, so all entries but that one have been copied when the error is
    // raised. A caller that catches the error is left with a partly filled target.
    EXPECT_EQ(target.GetCount(), count - 1);
    late.GetDef(count - 1)->FName = "Menge";
    // The target still holds the entries of the failed call. Ending up with exactly count entries
    // shows that Assign replaces the content instead of adding to it.
    target.Assign(late);
    EXPECT_EQ(target.GetCount(), count);
    EXPECT_EQ(target.GetDefNumberByName("MENGE"), count - 1);
    late.GetDef(count - 1)->FName = "\xC4\xB1";  // "ı" is "I": not the same as "Nr" or "F1"
    EXPECT_NO_THROW(target.Assign(late));
    late.GetDef(count - 1)->FName = "f0";
    // "f0" has a partner only when filler names exist, as the first of those is "F0". Without them
    // the copy succeeds, and native_error_of gives 0 for a call that raises nothing.
    EXPECT_EQ(native_error_of([&] { target.Assign(late); }), filler > 0 ? 10424 : 0);
  }
  // The base list can't create an entry, since it has no concrete definition type to make; lists
  // of a given kind can.
  EXPECT_EQ(native_error_of([&] { TVDRMetaObjectDefs().InternalAddCreated(); }), 30339);
}

// Object names match when their upper-case forms do; ASCII names take a
// shortcut that must give the same answers, also beside letters whose upper
// case is ASCII ("ı" is "I", "ſ" is "S").
TEST(DefinitionLists, NameMatchingAgreesWithUpperCasing) {
  // Some literals are split because a hex escape runs on over every hex digit that follows:
  // "\x9Fe" would be read as one escape, while "\x9F" "e" is two characters.
  const std::vector<std::string> names = {"", "Nr", "NR", "nr", "Nr2", "Name", "NAMEN", "I", "i", "S", "s",
                                          "\xC4\xB1", "K\xC4\xB1nd", "KIND", "kind", "\xC5\xBF", "Stra\xC3\x9F" "e",
                                          "STRASSE", "STRA\xC3\x9F" "E", "M\xC3\xBCller", "M\xC3\x9CLLER", "Muller",
                                          // Signs a case bit apart that are no letters, first and later.
                                          "@nr", "`nr", "[x", "{x", "n@", "n`"};
  // Runs through all ordered pairs, so each name also meets itself and both argument orders are
  // covered.
  for (const std::string& a : names)
    for (const std::string& b : names) {
      EXPECT_EQ(vdr::same_name(a, b), AnsiUpperCase(a) == AnsiUpperCase(b)) << "'" << a << "' vs '" << b << "'";
      // Keys must be equal exactly when same_name says so, or a search by key and a direct
      // comparison would disagree about duplicates.
      EXPECT_EQ(vdr::same_name(a, b), vdr::name_key(a) == vdr::name_key(b)) << "'" << a << "' vs '" << b << "'";
    }
}

// Copying a list refuses two names exactly when they match: names alike in
// their first bytes, their length or but for case beyond ASCII included.
TEST(DefinitionLists, AssignRefusesJustTheNamesThatMatch) {
  const std::vector<std::string> names = {"", "Nr", "NR", "Bestellnummer", "BESTELLNUMMER", "Bestellnummern",
                                          "Bestellmenge", "BestellX", "bestellx", "ID", "\xC4\xB1" "d", "@nr", "`nr",
                                          "M\xC3\xBCller", "M\xC3\x9CLLER", "Muller"};
  for (const std::string& a : names)
    for (const std::string& b : names) {
      TVDRFieldDefs pair;
      // Matches none of the names above, so an error can come only from a and b.
      pair.AddCreated()->FName = "Vorher";
      pair.AddCreated()->FName = a;
      pair.AddCreated()->FName = b;
      TVDRFieldDefs target;
      EXPECT_EQ(native_error_of([&] { target.Assign(pair); }), vdr::same_name(a, b) ? 10424 : 0)
          << "'" << a << "' vs '" << b << "'";
    }
}

// Lists that share definitions see the same objects; the list that takes
// its own copy of one before changing it leaves the others as they were,
// and the copy stays where the shared one stood.
TEST(DefinitionLists, AnUnsharedDefinitionChangesInOneListOnly) {
  TVDRFieldDefs source;
  AddAllTypes(source);
  // Done before sharing so that the definitions carry real offsets, which the copy is checked for
  // further down.
  source.RecalcFieldOffsets();
  TVDRFieldDefs a;
  TVDRFieldDefs b;
  a.Share(source);
  b.Share(source);
  ASSERT_EQ(a.GetCount(), source.GetCount());
  for (int32_t i = 0; i < source.GetCount(); ++i) {
    // Compares pointers: sharing adds another holder of the same object and copies nothing.
    EXPECT_EQ(a.GetDef(i), source.GetDef(i));
    EXPECT_TRUE(a.IsShared(i));
  }
  for (const int32_t at : {int32_t{0}, source.GetCount() / 2, source.GetCount() - 1}) {
    SCOPED_TRACE(at);
    // Kept as a copy, because a reference would follow any change to the source and hide it.
    const std::string name = source.GetDef(at)->FName;
    TVDRMetaObjectDef* own = a.Unshare(at);
    EXPECT_EQ(a.GetDef(at), own);
    EXPECT_NE(own, source.GetDef(at));
    ExpectSameField(*a.GetFieldDef(at), *source.GetFieldDef(at));
    // Checked separately because ExpectSameField leaves offsets out. A copy that lost them would
    // read the record at the wrong place.
    EXPECT_EQ(a.GetFieldDef(at)->FMemoryOffset, source.GetFieldDef(at)->FMemoryOffset);
    own->FName = "Neu" + std::to_string(at);
    EXPECT_EQ(source.GetDef(at)->FName, name);
    EXPECT_EQ(b.GetDef(at)->FName, name);
    // Finding the new name at the old position shows both that the lookup sees the rename and that
    // the order of fields is kept.
    EXPECT_EQ(a.GetDefNumberByName("NEU" + std::to_string(at)), at);
  }
  EXPECT_EQ(a.GetCount(), source.GetCount());
  // Dropping the source leaves the lists that share with it whole.
  const std::string first = source.GetDef(0)->FName;
  // Definition 0 was held by source and b, as a has its own copy, so b alone remains. Definition 1
  // wasn't among the three positions copied, so a and b still hold it together.
  source.Clear();
  EXPECT_EQ(b.GetDef(0)->FName, first);
  EXPECT_FALSE(b.IsShared(0)) << "a has a copy of its own, so b is the last holder";
  EXPECT_TRUE(b.IsShared(1));
}

// A name's length is stored in one byte, which can't count beyond 255. The cut is silent: saving
// and loading 300 characters raises no error.
TEST(DefinitionLists, LongNamesAreCutAt255Characters) {
  const storage_test::field_defs defs = storage_test::field_defs().add(std::string(300, 'x'), aftInteger);
  TVDRFieldDefs loaded;
  Load(loaded, Saved(defs.defs()));
  EXPECT_EQ(loaded.GetDef(0)->FName, std::string(255, 'x'));
}

TEST(IndexDefinitions, CompoundDescendingIndexesSurviveAndTemporaryOnesAreNotStored) {
  TVDRIndexDefs defs;
  TVDRIndexDef* stored = defs.AddCreated();
  stored->FName = "idxKundeDatum";
  stored->FObjectID = 7;
  stored->FUnique = true;
  stored->FRootPageNo = 42;
  // A column gives its name, whether it is descending, whether it ignores case, and a size. The
  // two columns use opposite flags, so swapped flags would show.
  stored->FIndexColumns = {{"Kunde", false, true, 20}, {"Datum", true, false, 8}};
  // Stands between the two stored indexes, so that leaving it out must not leave a gap: the
  // primary index moves from position 2 to 1.
  TVDRIndexDef* temporary = defs.AddCreated();
  temporary->FName = "TEMPORARY_INDEX_1";
  temporary->FTemporary = true;
  temporary->FIndexColumns = {{"Kunde", false, false, 20}};
  TVDRIndexDef* primary = defs.AddCreated();
  primary->FName = "PK";
  primary->FPrimary = true;
  primary->FIndexColumns = {{"Nr", false, false, 4}};

  const std::vector<uint8_t> bytes = Saved(defs);
  int32_t count = 0;
  // The leading count must be the number of entries written, 2, and not the 3 in the list;
  // otherwise the loader would read past the last one.
  std::memcpy(&count, bytes.data(), 4);
  EXPECT_EQ(count, 2);

  TVDRIndexDefs loaded;
  Load(loaded, bytes);
  ASSERT_EQ(loaded.GetCount(), 2);
  const TVDRIndexDef& a = *loaded.GetIndexDef(0);
  EXPECT_EQ(a.FName, "idxKundeDatum");
  EXPECT_EQ(a.FObjectID, 7);
  EXPECT_TRUE(a.FUnique);
  EXPECT_FALSE(a.FPrimary);
  EXPECT_EQ(a.FRootPageNo, 42);
  EXPECT_EQ(a.FIndexColumns, stored->FIndexColumns);
  EXPECT_FALSE(a.FTemporary);
  EXPECT_TRUE(loaded.GetIndexDef(1)->FPrimary);
}

TEST(IndexDefinitions, AssignByNamesReadsOrderAndCase) {
  TVDRIndexDef def;
  // The words are matched exactly: "DESC" makes b descending, but "desc" leaves c ascending, and
  // the unknown "x" leaves it sensitive to case.
  def.AssignByNames(List({"a", "b", "c"}), List({"ASC", "DESC", "desc"}), List({"CASE", "NO_CASE", "x"}));
  ASSERT_EQ(def.GetColumnCount(), 3);
  EXPECT_EQ(def.FIndexColumns[1], (TVDRIndexColumn{"b", true, true, 20}));
  EXPECT_EQ(def.FIndexColumns[2], (TVDRIndexColumn{"c", false, false, 20}));
  // Both word lists need an entry for each column name, and each has its own number for a wrong
  // length.
  EXPECT_EQ(native_error_of([&] { def.AssignByNames(List({"a"}), List({}), List({"CASE"})); }), 10278);
  EXPECT_EQ(native_error_of([&] { def.AssignByNames(List({"a"}), List({"ASC"}), List({})); }), 10279);
}

TEST(IndexDefinitions, FindIndexServesPrefixesWithMatchingOrderAndCase) {
  TVDRFieldDefs fields;
  storage_test::field_defs(fields).add("a", aftString, 10).add("b", aftInteger).add("n", aftInteger);

  TVDRIndexDefs defs;
  // The id doubles as the expected search result. Session -1 stands for an index that belongs to
  // no session.
  const auto add = [&](int32_t id, std::vector<TVDRIndexColumn> columns, bool temporary = false, int32_t session = -1) {
    TVDRIndexDef* def = defs.AddCreated();
    def->FName = "i" + std::to_string(id);
    def->FObjectID = id;
    def->FIndexColumns = std::move(columns);
    def->FTemporary = temporary;
    def->FSessionID = session;
  };
  add(1, {{"a", false, true, 20}});                            // case-insensitive a
  // Written "A" while the field and the searches say "a", so column names must be matched without
  // case here.
  add(2, {{"A", false, false, 20}, {"b", false, false, 4}});  // a, b
  add(3, {{"b", true, false, 4}});                            // b descending
  add(4, {{"n", false, false, 4}}, true, 5);                   // temporary of session 5
  add(5, {{"n", false, true, 4}});                            // n, case flag set

  // An index serves when the wanted columns are its first ones, in that order, and -1 means that
  // none does. A search for b ascending fails although index 2 contains b, because it comes second
  // there. Index 4 is tried only for session 5; session 6 goes on to index 5, whose case flag
  // doesn't matter for an integer.
  struct Case {
    std::initializer_list<const char*> names, orders, cases;
    int32_t session;
    int32_t expected;
  } cases[] = {
      {{"a"}, {"ASC"}, {"CASE"}, 0, 2},         // case-insensitive index skipped, (a, b) serves (a)
      {{"a"}, {"ASC"}, {"NO_CASE"}, 0, 1},
      {{"a"}, {""}, {""}, 0, 1},                 // no demands: the first index
      {{"a", "b"}, {"ASC", "ASC"}, {"CASE", "CASE"}, 0, 2},
      {{"b"}, {"ASC"}, {"CASE"}, 0, -1},         // only a descending index on b
      {{"b"}, {"DESC"}, {"CASE"}, 0, 3},
      {{"n"}, {"ASC"}, {"CASE"}, 5, 4},          // own temporary index
      {{"n"}, {"ASC"}, {"CASE"}, 6, 5},          // "CASE" binds only string fields
      {{"a", "b", "n"}, {"", "", ""}, {"", "", ""}, 0, -1},
  };
  for (const Case& c : cases) {
    // The lists are named because FindIndex takes pointers to them, so they have to live through
    // the call.
    const TStringList names = List(c.names), orders = List(c.orders), sens = List(c.cases);
    EXPECT_EQ(defs.FindIndex(&names, &orders, fields, c.session, &sens), c.expected)
        << "first name " << *c.names.begin() << ", session " << c.session;
  }
  const TStringList one = List({"a"}), none = List({});
  // Null lists are told apart from lists of the wrong length, and each argument has its own number
  // for either case.
  EXPECT_EQ(native_error_of([&] { defs.FindIndex(nullptr, &one, fields, 0, &one); }), 10389);
  EXPECT_EQ(native_error_of([&] { defs.FindIndex(&one, nullptr, fields, 0, &one); }), 10390);
  EXPECT_EQ(native_error_of([&] { defs.FindIndex(&one, &one, fields, 0, nullptr); }), 10391);
  EXPECT_EQ(native_error_of([&] { defs.FindIndex(&one, &none, fields, 0, &one); }), 10276);
  EXPECT_EQ(native_error_of([&] { defs.FindIndex(&one, &one, fields, 0, &none); }), 10277);
}

TEST(ConstraintDefinitions, EveryKindSurvivesTheStream) {
  TVDRConstraintDefs defs;
  TVDRConstraintDefPrimary* pk = defs.AddPK();
  pk->FName = "C_PK$Nr$Pos";
  pk->FObjectID = 1;
  pk->FTableName = "Rechnung";
  pk->FTableObjectID = 2;
  pk->FIndexName = "PK";
  pk->FIndexObjectID = 3;
  pk->Columns = {{"Nr", 11}, {"Pos", 12}};
  TVDRConstraintDefUnique* unique = defs.AddUnique();
  unique->FName = "C_Unique$Kurz";
  unique->FTableSchemaName = "dbo";
  unique->Columns = {{"Kurz", 13}};
  TVDRConstraintDefNotNull* notnull = defs.AddNotNull();
  notnull->SetNames("Kunde", "Rechnung", "dbo");
  notnull->FColumnObjectID = 14;
  notnull->FTableSchemaName = "dbo";
  TVDRConstraintDefCheck* check = defs.AddCheck();
  check->SetNames("Menge", "Rechnung", "");
  // The limits get different value types, so a loader that assumed one type for both would fail.
  check->FMinValue.SetAsInteger(1);
  check->FMaxValue.SetAsDouble(99.5);

  TVDRConstraintDefs loaded;
  Load(loaded, Saved(defs));
  ASSERT_EQ(loaded.GetCount(), 4);
  // A cast to a reference throws if the loaded object is of another class, so this also checks
  // that the loader picked the class from the stored type.
  const auto& lpk = dynamic_cast<const TVDRConstraintDefPrimary&>(*loaded.GetDef(0));
  EXPECT_EQ(lpk.FConstraintType, ctPK);
  EXPECT_EQ(lpk.FName, pk->FName);
  EXPECT_EQ(lpk.FTableName, "Rechnung");
  EXPECT_EQ(lpk.FTableObjectID, 2);
  EXPECT_EQ(lpk.FIndexName, "PK");
  EXPECT_EQ(lpk.FIndexObjectID, 3);
  EXPECT_EQ(lpk.Columns, pk->Columns);
  const auto& lunique = dynamic_cast<const TVDRConstraintDefUnique&>(*loaded.GetDef(1));
  EXPECT_EQ(lunique.FConstraintType, ctUnique);
  EXPECT_EQ(lunique.FTableSchemaName, "dbo");
  EXPECT_EQ(lunique.Columns, unique->Columns);
  const auto& lnotnull = dynamic_cast<const TVDRConstraintDefNotNull&>(*loaded.GetDef(2));
  EXPECT_EQ(lnotnull.FConstraintType, ctNotNull);
  EXPECT_EQ(lnotnull.FColumnName, "Kunde");
  EXPECT_EQ(lnotnull.FTableName, "Rechnung");
  EXPECT_EQ(lnotnull.FTableSchemaName, "dbo");
  EXPECT_EQ(lnotnull.FColumnObjectID, 14);
  const auto& lcheck = dynamic_cast<const TVDRConstraintDefCheck&>(*loaded.GetDef(3));
  EXPECT_EQ(lcheck.FColumnName, "Menge");
  EXPECT_EQ(lcheck.FMinValue.AsInteger(), 1);
  EXPECT_DOUBLE_EQ(lcheck.FMaxValue.AsDouble(), 99.5);
  // Covers what isn't compared one by one above, such as the names of the later constraints.
  EXPECT_EQ(Saved(loaded), Saved(defs));

  TVDRConstraintDefs copy;
  copy.Assign(defs);
  EXPECT_EQ(Saved(copy), Saved(defs));
}

TEST(ConstraintDefinitions, NamesCarryACountAheadOfTheirLengthByte) {
  TVDRConstraintDefNotNull notnull;
  notnull.FName = "N";
  notnull.SetNames("Col", "Tab", "S");
  notnull.FTableSchemaName = "S";
  TVDRMemoryStream a;
  notnull.SaveToStream(a);
  const std::vector<uint8_t> bytes = Bytes(a);
  // "N" (2), object id (4), three ids (12), then count, length, characters.
  const std::vector<uint8_t> names(bytes.begin() + 18, bytes.end());
  // The count includes the length byte, so it is one more than the length: "Tab" gives 4, 3 and
  // then three characters. Here the count is a single byte.
  EXPECT_EQ(names, (std::vector<uint8_t>{2, 1, 'S', 4, 3, 'T', 'a', 'b', 4, 3, 'C', 'o', 'l'}));

  TVDRConstraintDefUnique unique;
  unique.FName = "U";
  unique.FIndexName = "I";
  unique.Columns = {{"K", 9}};
  TVDRMemoryStream b;
  unique.SaveToStream(b);
  const std::vector<uint8_t> u = Bytes(b);
  // "U" (2), object id (4), three ids (12), schema "" (4 + 1), table "" (4 + 1),
  // index "I" (4 + 2), one column: id 9, count 2, length 1, "K".
  ASSERT_EQ(u.size(), 18u + 5 + 5 + 6 + 4 + 4 + 4 + 2);
  // For this kind of constraint the count is four bytes, lowest first. The index name starts at 18
  // + 5 + 5 = 28, as an empty name still takes its count and its length byte.
  EXPECT_EQ(std::vector<uint8_t>(u.begin() + 28, u.begin() + 34), (std::vector<uint8_t>{2, 0, 0, 0, 1, 'I'}));
  EXPECT_EQ(std::vector<uint8_t>(u.begin() + 34, u.end()),
            (std::vector<uint8_t>{1, 0, 0, 0, 9, 0, 0, 0, 2, 0, 0, 0, 1, 'K'}));
}

TEST(ConstraintDefinitions, UnknownTypeByteFailsToLoad) {
  TVDRConstraintDefs defs;
  defs.AddNotNull()->SetNames("a", "t", "");
  std::vector<uint8_t> bytes = Saved(defs);
  // The first four bytes are the number of entries, so the byte at 4 is the first constraint's
  // type. A declared type that the loader can't build fails just like the number 9 below.
  bytes[4] = ctFK;
  TVDRConstraintDefs loaded;
  EXPECT_EQ(native_error_of([&] { Load(loaded, bytes); }), 30316);
  bytes[4] = 9;
  EXPECT_EQ(native_error_of([&] { Load(loaded, bytes); }), 30316);
}

TEST(ConstraintDefinitions, IndexConstraintsAreNamedAfterTheirColumns) {
  struct Case {
    bool primary, unique;
    const char* name;  // nullptr: no constraint
    TVDRConstraintType type;
  } cases[] = {
      {true, false, "C_PK$Nr$Pos", ctPK},
      {true, true, "C_PK$Nr$Pos", ctPK},
      {false, true, "C_Unique$Nr$Pos", ctUnique},
      {false, false, nullptr, ctPK},
  };
  // When both flags are set, primary wins and only one constraint is made. With neither flag the
  // result is null and the list stays empty.
  for (const Case& c : cases) {
    TVDRIndexDef index;
    index.FName = "idx";
    index.FObjectID = 77;
    index.FPrimary = c.primary;
    index.FUnique = c.unique;
    index.FIndexColumns = {{"Nr", false, false, 4}, {"Pos", true, false, 4}};
    TVDRConstraintDefs defs;
    TVDRConstraintDef* made = AddConstraintForIndex(index, defs);
    if (c.name == nullptr) {
      EXPECT_EQ(made, nullptr);
      EXPECT_EQ(defs.GetCount(), 0);
      continue;
    }
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->FName, c.name);
    EXPECT_EQ(made->FConstraintType, c.type);
    const auto& u = static_cast<const TVDRConstraintDefUnique&>(*made);
    EXPECT_EQ(u.FIndexName, "idx");
    EXPECT_EQ(u.FIndexObjectID, 77);
    // An index knows its columns by name only, so their object ids are left at -1. The descending
    // flag of "Pos" has no effect on the constraint.
    EXPECT_EQ(u.Columns, (std::vector<TVDRConstraintColumn>{{"Nr", -1}, {"Pos", -1}}));
  }
}

}  // namespace
