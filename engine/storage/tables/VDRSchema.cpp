/*
 * Defines the schema objects of a table (fields, indexes, constraints), the lists that hold them,
 * and their binary form in a stream. A list writes a count and then lets each definition write
 * itself; loading reads the same items in the same order, so each load and save pair must change
 * together. Small helpers do the reading and writing and pass an error code for each item. Names
 * are kept as UTF-8 in memory, stored as cp1252 bytes, and matched without regard to case. Field
 * sizes and offsets are not stored: sizes are worked out when a field is loaded or typed, offsets
 * by a separate pass over the field list.
 */
#include "engine/storage/tables/VDRSchema.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <string>
#include <typeinfo>
#include <unordered_set>

#include "engine/foundation/VDRError.h"
#include "engine/foundation/VDRStream.h"
#include "engine/storage/tables/VDRSearchExpression.h"
#include "platform/rtl/Ascii.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/Strings.h"

namespace vdr {

// Limits a name to 255 bytes in the code page, the most a length byte can express. The cut is made
// on the cp1252 form, where a character is one byte, so it cannot split a UTF-8 sequence. Text
// that already fits comes back untouched, without the round trip through the code page.
std::string short_string(const std::string& Text) {
  std::string ansi = rtl::utf8_to_cp1252(Text);
  if (ansi.size() <= 255) return Text;
  ansi.resize(255);
  return rtl::cp1252_to_utf8(ansi);
}

namespace {

// Upper case may change a character's byte length ("ı" is "I"). Apart, so
// that the common comparison keeps a light frame: every definition list
// copied compares its names pairwise.
[[gnu::noinline]] bool same_upper_case(std::string_view A, std::string_view B) {
  return AnsiUpperCase(A) == AnsiUpperCase(B);
}

}  // namespace

bool same_name(const std::string& A, const std::string& B) {
  // Names are mostly looked up as they were written: the same bytes need
  // no walk through the case of each character.
  if (A == B) return true;
  // Most unequal names part at the first character, so this settles them before any prefix is
  // measured.
  if (!A.empty() && !B.empty() && rtl::ascii_unlike(A[0], B[0])) return false;
  const size_t same = rtl::ascii_same_prefix(A, B);
  // One name ended inside the shared prefix: "ab" against "abc" gives 2, the whole of the first
  // name, and the unequal sizes make them different.
  if (same == A.size() || same == B.size()) return A.size() == B.size();
  const auto ascii = [](char c) { return static_cast<unsigned char>(c) < 0x80; };
  // Two ASCII characters that differ here differ for good. If either byte is beyond ASCII the
  // upper-case forms may still agree, so only the remaining tails go to the slower comparison.
  if (ascii(A[same]) && ascii(B[same])) return false;
  return same_upper_case(std::string_view(A).substr(same), std::string_view(B).substr(same));
}

// Upper case maps each character on its own, so the ASCII prefix above
// changes nothing.
std::string name_key(const std::string& Name) { return AnsiUpperCase(Name); }

}  // namespace vdr

namespace {

// Read and write error codes of one stored item.
struct codes {
  int32_t read;
  int32_t write;
};

// Writes the value's bytes exactly as they lie in memory, so T must be a plain type of fixed
// width. The width is part of the stored format.
template <class T>
void put(TStream& Stream, const T& Value, codes Codes) {
  SaveDataToStream(&Value, sizeof(T), Stream, Codes.write);
}

template <class T>
T get(TStream& Stream, codes Codes) {
  // The counterpart of put: T must have the width that was written, or every later item is read
  // from the wrong position.
  T value{};
  LoadDataFromStream(&value, sizeof(T), Stream, Codes.read);
  return value;
}

// Same call shape as the stream version, but the value joins a group of items that goes out with
// Flush(). The write code travels with the item, so a failure can still be told apart by item.
template <class T>
void put(TVDRStreamItems& Items, const T& Value, codes Codes) {
  Items.AddValue(Value, Codes.write);
}

// A flag takes one byte, 0 or 1. Reading takes any value other than 0 as true.
void put_bool(TVDRStreamItems& Items, bool Value, codes Codes) { put<uint8_t>(Items, Value ? 1 : 0, Codes); }
bool get_bool(TStream& Stream, codes Codes) { return get<uint8_t>(Stream, Codes) != 0; }

// A count that no stored list can exceed before its data runs out; anything
// else is a damaged stream.
int32_t get_count(TStream& Stream, codes Codes) {
  const int32_t count = get<int32_t>(Stream, Codes);
  // Only a negative count is refused here. The callers add items one at a time and reserve nothing
  // from the count, so a count that is too large ends in a read error and not in a huge
  // allocation.
  if (count < 0) throw EVDRException(Codes.read, "Stream read error");
  return count;
}

std::string ansi_of(const std::string& Text, size_t MaxLength) {
  // Conversion comes before the cut because MaxLength counts code-page bytes, not UTF-8 bytes.
  std::string ansi = rtl::utf8_to_cp1252(Text);
  if (ansi.size() > MaxLength) ansi.resize(MaxLength);
  return ansi;
}

// The code-page bytes of Text, cut to MaxLength. Names are mostly ASCII,
// the same bytes in the code page: those are Text's own, with no copy made.
std::string_view ansi_view(const std::string& Text, size_t MaxLength, std::string& Converted) {
  // The result points either into Text or into Converted, so both must outlive it. That is why
  // callers pass in a string of their own and do not receive one.
  if (rtl::all_ascii(Text)) return std::string_view(Text).substr(0, MaxLength);
  Converted = ansi_of(Text, MaxLength);
  return Converted;
}

// Length byte and characters.
void put_short(TVDRStreamItems& Items, const std::string& Text, codes Length, codes Chars) {
  std::string converted;
  const std::string_view ansi = ansi_view(Text, 255, converted);
  // The limit of 255 above is what keeps this cast from losing anything.
  put<uint8_t>(Items, static_cast<uint8_t>(ansi.size()), Length);
  Items.Add(ansi.data(), static_cast<int64_t>(ansi.size()), Chars.write);
}

std::string get_short(TStream& Stream, codes Length, codes Chars) {
  // The string is sized from the length byte first and then filled in place. A length of 0 yields
  // an empty name.
  std::string ansi(get<uint8_t>(Stream, Length), '\0');
  LoadDataFromStream(ansi.data(), static_cast<int64_t>(ansi.size()), Stream, Chars.read);
  return rtl::cp1252_to_utf8(ansi);
}

// A short string prefixed by a count n = L + 1 of the bytes that follow
// (length byte and characters); Count is 1 or 4 bytes wide.
template <class Count>
void put_counted(TVDRStreamItems& Items, const std::string& Text, codes CountCodes, codes Body) {
  std::string converted;
  // The count is one more than the text length, so a one-byte count allows only 254 characters:
  // 255 would need a count of 256, which wraps to 0. With a four-byte count the inner length byte
  // sets the limit of 255.
  const std::string_view ansi = ansi_view(Text, sizeof(Count) == 1 ? 254 : 255, converted);
  put<Count>(Items, static_cast<Count>(ansi.size() + 1), CountCodes);
  std::array<char, 256> body;
  // The body is the length byte followed by the characters. "ID" is stored as count 3, then the
  // bytes 2, 'I', 'D'. The array of 256 holds the longest case, 1 + 255.
  body[0] = static_cast<char>(ansi.size());
  std::memcpy(body.data() + 1, ansi.data(), ansi.size());
  Items.Add(body.data(), static_cast<int64_t>(ansi.size() + 1), Body.write);
}

template <class Count>
std::string get_counted(TStream& Stream, codes CountCodes, codes Body) {
  const int64_t n = static_cast<int64_t>(get<Count>(Stream, CountCodes));
  // Even an empty name has its length byte, so 1 is the least valid count; 256 is the length byte
  // plus 255 characters.
  if (n < 1 || n > 256) throw EVDRException(CountCodes.read, "Stream read error");
  std::string body(static_cast<size_t>(n), '\0');
  LoadDataFromStream(body.data(), n, Stream, Body.read);
  // The inner length is held to the bytes really read. With a count of 3 and a length byte of 9,
  // min(9, 2) keeps 2 characters.
  const size_t length = std::min<size_t>(static_cast<uint8_t>(body[0]), body.size() - 1);
  return rtl::cp1252_to_utf8(body.substr(1, length));
}

// Writes what TVDRMetaObjectDef::LoadFromStream reads. Derived definitions call this in place of
// the base SaveToStream, so that the common part and their own items go out in one group.
void put_name_and_id(TVDRStreamItems& Items, const TVDRMetaObjectDef& Def) {
  put_short(Items, Def.FName, {10166, 10164}, {10167, 10165});
  put<int32_t>(Items, Def.FObjectID, {10169, 10168});
}

// A name's length and its first seven bytes, a-z upper-cased, in one word:
// ASCII names alike but for case have the same key, so ASCII names whose
// keys differ differ. 0 for a name the key cannot stand for (empty, or with
// a byte beyond ASCII), which is compared in full.
uint64_t ascii_name_key(const std::string& Name) {
  if (Name.empty() || !rtl::all_ascii(Name)) return 0;
  // The length fills the lowest byte and the characters the seven above it. "Id" gives 2, then 'I'
  // (0x49) and 'D' (0x44), so 0x444902. As the name is not empty here, the key cannot come out as
  // the reserved 0.
  uint64_t key = std::min<size_t>(Name.size(), 255);
  const size_t bytes = std::min<size_t>(Name.size(), 7);
  for (size_t i = 0; i < bytes; ++i)
    key |= uint64_t{static_cast<uint8_t>(rtl::ascii_upper(Name[i]))} << (8 * (i + 1));
  return key;
}

template <class T>
const T& same_kind(const TVDRMetaObjectDef& Source) {
  // Mostly the very class: no walk through the class tree.
  if (typeid(Source) == typeid(T)) return static_cast<const T&>(Source);
  // Reached for a derived class, which is accepted, or for an unrelated one, for which the
  // reference cast throws std::bad_cast. Callers that cast first therefore fail before they have
  // changed anything.
  return dynamic_cast<const T&>(Source);
}

}  // namespace

// ---- definitions ----------------------------------------------------------

void TVDRMetaObjectDef::Assign(const TVDRMetaObjectDef& Source) {
  // The schema name and id are copied between definitions in memory but are not part of the
  // stream, so after a load they still have whatever value they had before.
  FName = Source.FName;
  FObjectID = Source.FObjectID;
  FSchemaName = Source.FSchemaName;
  FSchemaID = Source.FSchemaID;
}

void TVDRMetaObjectDef::LoadFromStream(TStream& Stream) {
  FName = get_short(Stream, {10166, 10164}, {10167, 10165});
  FObjectID = get<int32_t>(Stream, {10169, 10168});
}

void TVDRMetaObjectDef::SaveToStream(TStream& Stream) const {
  TVDRStreamItems items(Stream);
  put_name_and_id(items, *this);
  items.Flush();
}

TVDRFieldDef::TVDRFieldDef() = default;

TVDRFieldDef::~TVDRFieldDef() = default;

void TVDRFieldDef::Assign(const TVDRMetaObjectDef& Source) {
  // The cast comes first so that a source of the wrong class leaves this field as it was.
  const auto& src = same_kind<TVDRFieldDef>(Source);
  TVDRMetaObjectDef::Assign(src);
  FBaseFieldType = src.FBaseFieldType;
  FAdvancedFieldType = src.FAdvancedFieldType;
  FFieldSize = src.FFieldSize;
  FDiskDataSize = src.FDiskDataSize;
  FMemoryDataSize = src.FMemoryDataSize;
  FDiskOffset = src.FDiskOffset;
  FMemoryOffset = src.FMemoryOffset;
  FFieldNoReference = src.FFieldNoReference;
  FDefaultValue.Assign(src.FDefaultValue, true);
  // The expression is built anew from the copied value and not taken from the source, so it must
  // follow the assignment of FDefaultValue.
  CreateDefaultValueExprIfNeeded();
  FBLOBCompressionAlgorithm = src.FBLOBCompressionAlgorithm;
  FBLOBCompressionMode = src.FBLOBCompressionMode;
  FBLOBBlockSize = src.FBLOBBlockSize;
  FAutoincIncrement = src.FAutoincIncrement;
  FAutoincInitialValue = src.FAutoincInitialValue;
  FAutoincMinValue = src.FAutoincMinValue;
  FAutoincMaxValue = src.FAutoincMaxValue;
  FAutoincCycled = src.FAutoincCycled;
}

void TVDRFieldDef::LoadFromStream(TStream& Stream) {
  TVDRMetaObjectDef::LoadFromStream(Stream);
  FBaseFieldType = static_cast<TVDRBaseFieldType>(get<uint8_t>(Stream, {10187, 10170}));
  FAdvancedFieldType = static_cast<TVDRAdvancedFieldType>(get<uint8_t>(Stream, {10188, 10171}));
  FFieldSize = get<int32_t>(Stream, {10189, 10172});
  // The three BLOB items exist in the stream only for BLOB fields, so the types must be read
  // before this test. For other fields the BLOB members keep their earlier values.
  if (IsBLOB()) {
    FBLOBCompressionAlgorithm = static_cast<TVDRCompressionAlgorithm>(get<uint8_t>(Stream, {10192, 10175}));
    FBLOBCompressionMode = get<uint8_t>(Stream, {10193, 10176});
    FBLOBBlockSize = get<int32_t>(Stream, {10194, 10177});
  }
  FAutoincIncrement = get<int64_t>(Stream, {30407, 30412});
  FAutoincInitialValue = get<int64_t>(Stream, {30408, 30413});
  FAutoincMinValue = get<int64_t>(Stream, {30409, 30414});
  FAutoincMaxValue = get<int64_t>(Stream, {30410, 30415});
  FAutoincCycled = get_bool(Stream, {30411, 30416});
  // The value is set to the field's own type before it is read, which needs FBaseFieldType to be
  // loaded already.
  FDefaultValue.Clear(FBaseFieldType);
  FDefaultValue.LoadFromStream(Stream);
  CreateDefaultValueExprIfNeeded();
  // Sizes follow from the type and field size just read. Offsets depend on the neighbouring fields
  // and are left to TVDRFieldDefs::RecalcFieldOffsets.
  RecalcInternalSizes();
}

void TVDRFieldDef::SaveToStream(TStream& Stream) const {
  TVDRStreamItems items(Stream);
  put_name_and_id(items, *this);
  put<uint8_t>(items, FBaseFieldType, {10187, 10170});
  put<uint8_t>(items, FAdvancedFieldType, {10188, 10171});
  put<int32_t>(items, FFieldSize, {10189, 10172});
  if (IsBLOB()) {
    put<uint8_t>(items, FBLOBCompressionAlgorithm, {10192, 10175});
    put<uint8_t>(items, FBLOBCompressionMode, {10193, 10176});
    put<int32_t>(items, FBLOBBlockSize, {10194, 10177});
  }
  put<int64_t>(items, FAutoincIncrement, {30407, 30412});
  put<int64_t>(items, FAutoincInitialValue, {30408, 30413});
  put<int64_t>(items, FAutoincMinValue, {30409, 30414});
  put<int64_t>(items, FAutoincMaxValue, {30410, 30415});
  put_bool(items, FAutoincCycled, {30411, 30416});
  // The default value writes straight to the stream, so the gathered items have to go out first;
  // otherwise it would land ahead of them and the load order would no longer match.
  items.Flush();
  FDefaultValue.SaveToStream(Stream);
}

// The two overloads differ in which type is given and which is derived. Both look up the partner
// type and throw before touching a member, so a refused type leaves the field intact, and both end
// by renewing the sizes.
void TVDRFieldDef::SetFieldDefDataType(TVDRAdvancedFieldType AdvancedFieldType, int32_t FieldSize) {
  const TVDRBaseFieldType base = AdvancedFieldTypeToBaseFieldType(AdvancedFieldType);
  if (base == bftUnknown) throw EVDRException(30007, "Unsupported data type '%s'", AftToStr(AdvancedFieldType));
  FAdvancedFieldType = AdvancedFieldType;
  FBaseFieldType = base;
  FFieldSize = FieldSize;
  RecalcInternalSizes();
}

void TVDRFieldDef::SetFieldDefDataType(TVDRBaseFieldType BaseFieldType, int32_t FieldSize) {
  const TVDRAdvancedFieldType advanced = BaseFieldTypeToAdvancedFieldType(BaseFieldType);
  if (advanced == aftUnknown) throw EVDRException(30008, "Unsupported data type '%s'", BftToStr(BaseFieldType));
  FBaseFieldType = BaseFieldType;
  FAdvancedFieldType = advanced;
  FFieldSize = FieldSize;
  RecalcInternalSizes();
}

// Must run after each change of base type or field size. It does not move the fields that follow,
// so the list's offsets need recalculating too.
void TVDRFieldDef::RecalcInternalSizes() {
  FMemoryDataSize = GetDataSizeInMemory(FBaseFieldType, FFieldSize);
  // The disk record holds a BLOB reference in place of the BLOB.
  FDiskDataSize = IsBLOB() ? 6 : FMemoryDataSize;
}

void TVDRFieldDef::CreateDefaultValueExprIfNeeded() {
  // The old expression is dropped first, so if parsing throws, the field is left with none and not
  // with one that belongs to a former value.
  FDefaultValueExpr.reset();
  FDefaultValueExpr = vdr::parse_default_value(FDefaultValue);
}

void TVDRIndexDef::Assign(const TVDRMetaObjectDef& Source) {
  const auto& src = same_kind<TVDRIndexDef>(Source);
  TVDRMetaObjectDef::Assign(src);
  // Session, table state and the temporary and rebuild marks are copied here although SaveToStream
  // does not write them.
  FIndexType = src.FIndexType;
  FIndexColumns = src.FIndexColumns;
  FUnique = src.FUnique;
  FPrimary = src.FPrimary;
  FRootPageNo = src.FRootPageNo;
  FTemporary = src.FTemporary;
  FSessionID = src.FSessionID;
  FTableState = src.FTableState;
  FNeedRebuild = src.FNeedRebuild;
}

void TVDRIndexDef::LoadFromStream(TStream& Stream) {
  TVDRMetaObjectDef::LoadFromStream(Stream);
  FIndexType = static_cast<TVDRIndexType>(get<uint8_t>(Stream, {10349, 10344}));
  FUnique = get_bool(Stream, {10350, 10345});
  FPrimary = get_bool(Stream, {10351, 10346});
  // The column count comes before the root page number, while the columns themselves come after
  // it. The count has to be kept until then.
  const int32_t count = get_count(Stream, {10352, 10347});
  FRootPageNo = get<int32_t>(Stream, {10353, 10348});
  FIndexColumns.clear();
  for (int32_t i = 0; i < count; ++i) {
    TVDRIndexColumn column;
    column.FFieldName = get_short(Stream, {10358, 10354}, {10359, 10355});
    column.FDescending = get_bool(Stream, {10360, 10356});
    column.FCaseInsensitive = get_bool(Stream, {10361, 10357});
    column.FMaxIndexedSize = get<int32_t>(Stream, {20168, 20169});
    FIndexColumns.push_back(std::move(column));
  }
  // The list does not write temporary indexes, so whatever comes from a stream is a permanent one.
  FTemporary = false;
}

void TVDRIndexDef::SaveToStream(TStream& Stream) const {
  TVDRStreamItems items(Stream);
  put_name_and_id(items, *this);
  put<uint8_t>(items, FIndexType, {10349, 10344});
  put_bool(items, FUnique, {10350, 10345});
  put_bool(items, FPrimary, {10351, 10346});
  put<int32_t>(items, GetColumnCount(), {10352, 10347});
  put<int32_t>(items, FRootPageNo, {10353, 10348});
  for (const TVDRIndexColumn& column : FIndexColumns) {
    put_short(items, column.FFieldName, {10358, 10354}, {10359, 10355});
    put_bool(items, column.FDescending, {10360, 10356});
    put_bool(items, column.FCaseInsensitive, {10361, 10357});
    put<int32_t>(items, column.FMaxIndexedSize, {20168, 20169});
  }
  items.Flush();
}

void TVDRIndexDef::AssignByNames(const TStringList& FieldNames, const TStringList& AscDescList,
                                 const TStringList& CaseSensitivityList) {
  // The three lists run in parallel, one entry per column. Their lengths are checked before the
  // old columns are cleared, so a mismatch leaves the index unchanged.
  if (FieldNames.Count() != AscDescList.Count())
    throw EVDRException(10278, "Error - different list lengths. L1 = %d, L2 = %d", FieldNames.Count(),
                        AscDescList.Count());
  if (FieldNames.Count() != CaseSensitivityList.Count())
    throw EVDRException(10279, "Error - different list lengths. L1 = %d, L2 = %d", FieldNames.Count(),
                        CaseSensitivityList.Count());
  FIndexColumns.clear();
  // Only the exact words "DESC" and "NO_CASE" switch the flags on; anything else means ascending
  // and case-sensitive. Each column starts with a maximum indexed size of 20.
  for (int i = 0; i < FieldNames.Count(); ++i)
    FIndexColumns.push_back({FieldNames[i], AscDescList[i] == "DESC", CaseSensitivityList[i] == "NO_CASE", 20});
}

void TVDRConstraintDef::Assign(const TVDRMetaObjectDef& Source) {
  TVDRMetaObjectDef::Assign(Source);
  FConstraintType = same_kind<TVDRConstraintDef>(Source).FConstraintType;
}

// Codes of the column part: three ids, then three counted names (count and
// body alternating).
struct TVDRConstraintDefNotNull::stream_codes {
  // In order: table schema, table, column. The names below follow the same order, so names[2] and
  // names[3] are the count and body of the table name.
  codes ids[3];
  codes names[6];
};


void TVDRConstraintDefNotNull::Assign(const TVDRMetaObjectDef& Source) {
  const auto& src = same_kind<TVDRConstraintDefNotNull>(Source);
  TVDRConstraintDef::Assign(src);
  FTableSchemaName = src.FTableSchemaName;
  FTableSchemaObjectID = src.FTableSchemaObjectID;
  FTableName = src.FTableName;
  FTableObjectID = src.FTableObjectID;
  FColumnName = src.FColumnName;
  FColumnObjectID = src.FColumnObjectID;
}

void TVDRConstraintDefNotNull::LoadColumnPart(TStream& Stream, const stream_codes& Codes) {
  // The base version is named outright because LoadFromStream is overridden: a virtual call would
  // come back to this method. NOT NULL and CHECK constraints share this layout and differ only in
  // the error codes passed in.
  TVDRMetaObjectDef::LoadFromStream(Stream);
  FTableSchemaObjectID = get<int32_t>(Stream, Codes.ids[0]);
  FTableObjectID = get<int32_t>(Stream, Codes.ids[1]);
  FColumnObjectID = get<int32_t>(Stream, Codes.ids[2]);
  FTableSchemaName = get_counted<uint8_t>(Stream, Codes.names[0], Codes.names[1]);
  FTableName = get_counted<uint8_t>(Stream, Codes.names[2], Codes.names[3]);
  FColumnName = get_counted<uint8_t>(Stream, Codes.names[4], Codes.names[5]);
}

void TVDRConstraintDefNotNull::SaveColumnPart(TStream& Stream, const stream_codes& Codes) const {
  TVDRStreamItems items(Stream);
  put_name_and_id(items, *this);
  put<int32_t>(items, FTableSchemaObjectID, Codes.ids[0]);
  put<int32_t>(items, FTableObjectID, Codes.ids[1]);
  put<int32_t>(items, FColumnObjectID, Codes.ids[2]);
  // The one-byte count used for these names stores at most 254 characters of each.
  put_counted<uint8_t>(items, FTableSchemaName, Codes.names[0], Codes.names[1]);
  put_counted<uint8_t>(items, FTableName, Codes.names[2], Codes.names[3]);
  put_counted<uint8_t>(items, FColumnName, Codes.names[4], Codes.names[5]);
  items.Flush();
}

const TVDRConstraintDefNotNull::stream_codes& TVDRConstraintDefNotNull::NotNullCodes() {
  // Built once, on the first call, and shared by all later loads and saves. The first group holds
  // the id codes, the second the six name codes.
  static const stream_codes c{{{10249, 10240}, {10250, 10241}, {10251, 10242}},
                              {{10252, 10243}, {10253, 10244}, {10254, 10245}, {10255, 10246}, {10256, 10247},
                               {10257, 10248}}};
  return c;
}

const TVDRConstraintDefNotNull::stream_codes& TVDRConstraintDefNotNull::CheckCodes() {
  static const stream_codes c{{{10230, 10227}, {10231, 10228}, {10232, 10229}},
                              {{10233, 10221}, {10234, 10222}, {10235, 10223}, {10236, 10224}, {10237, 10225},
                               {10238, 10226}}};
  return c;
}

void TVDRConstraintDefNotNull::LoadFromStream(TStream& Stream) { LoadColumnPart(Stream, NotNullCodes()); }

void TVDRConstraintDefNotNull::SaveToStream(TStream& Stream) const { SaveColumnPart(Stream, NotNullCodes()); }

void TVDRConstraintDefNotNull::SetNames(const std::string& ColumnName, const std::string& TableName,
                                        const std::string& SchemaName) {
  FColumnName = vdr::short_string(ColumnName);
  FTableName = vdr::short_string(TableName);
  FSchemaName = SchemaName;
}

TVDRConstraintDefCheck::TVDRConstraintDefCheck()
    : TVDRConstraintDefNotNull(ctCheck), FMinValue(bftUnknown), FMaxValue(bftUnknown) {}

void TVDRConstraintDefCheck::Assign(const TVDRMetaObjectDef& Source) {
  const auto& src = same_kind<TVDRConstraintDefCheck>(Source);
  TVDRConstraintDefNotNull::Assign(src);
  FMinValue.Assign(src.FMinValue, true);
  FMaxValue.Assign(src.FMaxValue, true);
}

void TVDRConstraintDefCheck::LoadFromStream(TStream& Stream) {
  // The two bounds follow the column part, minimum first. Saving keeps the same order, and
  // SaveColumnPart has flushed its items before the bounds are written.
  LoadColumnPart(Stream, CheckCodes());
  FMinValue.LoadFromStream(Stream);
  FMaxValue.LoadFromStream(Stream);
}

void TVDRConstraintDefCheck::SaveToStream(TStream& Stream) const {
  SaveColumnPart(Stream, CheckCodes());
  FMinValue.SaveToStream(Stream);
  FMaxValue.SaveToStream(Stream);
}

void TVDRConstraintDefUnique::Assign(const TVDRMetaObjectDef& Source) {
  const auto& src = same_kind<TVDRConstraintDefUnique>(Source);
  TVDRConstraintDef::Assign(src);
  FTableSchemaName = src.FTableSchemaName;
  FTableSchemaObjectID = src.FTableSchemaObjectID;
  FTableName = src.FTableName;
  FTableObjectID = src.FTableObjectID;
  FIndexName = src.FIndexName;
  FIndexObjectID = src.FIndexObjectID;
  Columns = src.Columns;
}

// The layout is three ids, three names, a column count and then an id and name per column. Names
// here have a four-byte count, unlike the one-byte count of the column constraints, so the two
// forms cannot be read with each other's code.
void TVDRConstraintDefUnique::LoadFromStream(TStream& Stream) {
  TVDRMetaObjectDef::LoadFromStream(Stream);
  FTableSchemaObjectID = get<int32_t>(Stream, {30303, 30313});
  FTableObjectID = get<int32_t>(Stream, {30304, 30314});
  FIndexObjectID = get<int32_t>(Stream, {30317, 30318});
  FTableSchemaName = get_counted<int32_t>(Stream, {30305, 30315}, {30306, 30316});
  FTableName = get_counted<int32_t>(Stream, {30307, 30317}, {30308, 30318});
  FIndexName = get_counted<int32_t>(Stream, {30321, 30323}, {30322, 30324});
  const int32_t count = get_count(Stream, {30309, 30319});
  // Emptied first, so that loading into a used definition replaces its columns and does not add to
  // them.
  Columns.clear();
  for (int32_t i = 0; i < count; ++i) {
    TVDRConstraintColumn column;
    column.ColumnObjectID = get<int32_t>(Stream, {30310, 30320});
    column.ColumnName = get_counted<int32_t>(Stream, {30311, 30321}, {30312, 30322});
    Columns.push_back(std::move(column));
  }
}

void TVDRConstraintDefUnique::SaveToStream(TStream& Stream) const {
  TVDRStreamItems items(Stream);
  put_name_and_id(items, *this);
  put<int32_t>(items, FTableSchemaObjectID, {30303, 30313});
  put<int32_t>(items, FTableObjectID, {30304, 30314});
  put<int32_t>(items, FIndexObjectID, {30317, 30318});
  put_counted<int32_t>(items, FTableSchemaName, {30305, 30315}, {30306, 30316});
  put_counted<int32_t>(items, FTableName, {30307, 30317}, {30308, 30318});
  put_counted<int32_t>(items, FIndexName, {30321, 30323}, {30322, 30324});
  put<int32_t>(items, static_cast<int32_t>(Columns.size()), {30309, 30319});
  for (const TVDRConstraintColumn& column : Columns) {
    put<int32_t>(items, column.ColumnObjectID, {30310, 30320});
    put_counted<int32_t>(items, column.ColumnName, {30311, 30321}, {30312, 30322});
  }
  items.Flush();
}

// ---- lists ----------------------------------------------------------------

TVDRMetaObjectDef* TVDRMetaObjectDefs::Add(std::unique_ptr<TVDRMetaObjectDef> Def) {
  // The list takes over ownership. The pointer handed back is only a view, good for as long as
  // some list still holds the definition.
  return AddShared(std::move(Def));
}

// Lets several lists hold one definition. A change made through one of them shows in all, so call
// Unshare before altering a shared entry.
TVDRMetaObjectDef* TVDRMetaObjectDefs::AddShared(std::shared_ptr<TVDRMetaObjectDef> Def) {
  FItems.push_back(std::move(Def));
  return FItems.back().get();
}

TVDRMetaObjectDef* TVDRMetaObjectDefs::Unshare(int32_t Index) {
  // This refers to the definition and not to its slot in the vector, so it stays valid when the
  // next line makes the vector grow.
  const TVDRMetaObjectDef& shared = *FItems.at(Index);
  TVDRMetaObjectDef* own = InternalAddCreated();
  own->Assign(shared);
  // The copy was added at the end; the swap puts it in the old place and the shared one is popped.
  // With three items and Index 1, the copy goes from 3 to 1, and the order of the others is kept.
  std::swap(FItems[Index], FItems.back());
  FItems.pop_back();
  return own;
}

TVDRMetaObjectDef* TVDRMetaObjectDefs::InternalAddCreated() {
  // The base list does not know which class to create. A list that relies on the shared Assign or
  // on Unshare has to override this.
  throw EVDRException(30339, "The method '%s' is not overrided in class '%s'", "InternalAddCreated",
                      "TVDRMetaObjectDefs");
}

void TVDRMetaObjectDefs::LoadFromStream(TStream&) {}
void TVDRMetaObjectDefs::SaveToStream(TStream&) const {}

void TVDRMetaObjectDefs::Assign(const TVDRMetaObjectDefs& Source) {
  // Source must be a different list, since clearing comes before reading. If a duplicate turns up
  // later, the definitions copied up to then remain.
  Clear();
  const std::vector<std::shared_ptr<TVDRMetaObjectDef>>& items = Source.FItems;
  FItems.reserve(items.size());
  // Definitions are copied on every open of a table: a few names compare
  // against each other at less cost than building a key for each. The keys
  // taken so far serve thousands of columns, each looked up along the list,
  // which took seconds.
  // Pairwise, a key of each name's start tells most pairs apart at once.
  const bool pairwise = items.size() <= kNamesComparedPairwise;
  // Left unset on purpose: taken_before(i) fills slot i and reads only those below it, so it has
  // to be called for 0, 1, 2 and so on without gaps. Longer lists do not touch the array.
  std::array<uint64_t, kNamesComparedPairwise> keys;
  std::unordered_set<std::string> Taken;
  const auto taken_before = [&](size_t i) {
    const std::string& name = items[i]->FName;
    keys[i] = ascii_name_key(name);
    // Equal keys are no proof. "CustomerA" and "CustomerB" share length 9 and the first seven
    // letters, so same_name decides; "Id" and "Name" already differ in the length byte.
    for (size_t j = 0; j < i; ++j)
      if ((keys[i] == keys[j] || keys[i] == 0 || keys[j] == 0) && vdr::same_name(items[j]->FName, name)) return true;
    return false;
  };
  for (size_t i = 0; i < items.size(); ++i) {
    const std::string& name = items[i]->FName;
    // insert reports false in second when the key was there already, so a single look-up both
    // tests and records the name.
    const bool taken = pairwise ? taken_before(i) : !Taken.insert(vdr::name_key(name)).second;
    if (taken) throw EVDRException(10424, "Duplicate field name %s", name);
    // Creates an entry of this list's own class and copies into it, so the two lists share no
    // definitions afterwards.
    InternalAddCreated()->Assign(*items[i]);
  }
}

void TVDRMetaObjectDefs::Delete(int32_t Index) {
  // at() throws on a bad index before anything is removed. Only this list's hold on the definition
  // ends; another list sharing it keeps it.
  FItems.at(Index).reset();
  FItems.erase(FItems.begin() + Index);
}

void TVDRMetaObjectDefs::Insert(int32_t Index, std::unique_ptr<TVDRMetaObjectDef> Def) {
  // An index outside the list is drawn to the nearest end: a negative one puts the definition
  // first, one past the end appends it.
  FItems.insert(FItems.begin() + std::clamp<int32_t>(Index, 0, GetCount()), std::move(Def));
}

void TVDRMetaObjectDefs::Move(int32_t FromIndex, int32_t ToIndex) {
  auto item = std::move(FItems.at(FromIndex));
  FItems.erase(FItems.begin() + FromIndex);
  // ToIndex counts positions after the removal, so it is where the item ends up: Move(0, 2) on A,
  // B, C, D gives B, C, A, D. GetCount() is already one less here, so a larger target means the
  // end.
  FItems.insert(FItems.begin() + std::clamp<int32_t>(ToIndex, 0, GetCount()), std::move(item));
}

void TVDRMetaObjectDefs::Clear() {
  // From the end, as deleting one by one went; without the look-up and
  // the check of each index, as every open and close of a dataset clears
  // a few of these lists.
  while (!FItems.empty()) FItems.pop_back();
}

// A plain walk along the list that returns the first match, or -1. Positions shift with Insert,
// Move and Delete, so the number should not be kept across them.
int32_t TVDRMetaObjectDefs::GetDefNumberByName(const std::string& Name) const {
  for (size_t i = 0; i < FItems.size(); ++i)
    if (vdr::same_name(FItems[i]->FName, Name)) return static_cast<int32_t>(i);
  return -1;
}

TVDRMetaObjectDef* TVDRMetaObjectDefs::GetDefByName(const std::string& Name) const {
  const int32_t i = GetDefNumberByName(Name);
  // No match gives a null pointer, not an exception; callers must test for it.
  return i == -1 ? nullptr : FItems[i].get();
}

int32_t TVDRMetaObjectDefs::GetDefNumberByObjectId(int32_t ObjectID) const {
  for (size_t i = 0; i < FItems.size(); ++i)
    if (FItems[i]->FObjectID == ObjectID) return static_cast<int32_t>(i);
  return -1;
}

TVDRMetaObjectDef* TVDRMetaObjectDefs::GetDefByObjectId(int32_t ObjectID) const {
  const int32_t i = GetDefNumberByObjectId(ObjectID);
  return i == -1 ? nullptr : FItems[i].get();
}

TVDRMetaObjectDef* TVDRFieldDefs::InternalAddCreated() { return AddShared(std::make_shared<TVDRFieldDef>()); }

void TVDRFieldDefs::LoadFromStream(TStream& Stream) {
  Clear();
  FLoadedItemCount = get_count(Stream, {10159, 10158});
  for (int32_t i = 0; i < FLoadedItemCount; ++i) {
    auto def = std::make_unique<TVDRFieldDef>();
    // A definition joins the list only once it is fully read, so a read error leaves just the
    // complete ones before it.
    def->LoadFromStream(Stream);
    Add(std::move(def));
  }
}

void TVDRFieldDefs::SaveToStream(TStream& Stream) const {
  put<int32_t>(Stream, GetCount(), {10159, 10158});
  for (const auto& item : FItems) item->SaveToStream(Stream);
}

namespace {

// Fields that each fit can still add up past the int range, which wrapped
// into a small record buffer that the field offsets then ran past.
int32_t add_record_size(int32_t Total, int32_t FieldSize) {
  // Added in 64 bits so that the test sees the true sum: 2,000,000,000 + 200,000,000 is over
  // 2,147,483,647 and throws, where a 32-bit sum would have overflowed.
  const int64_t sum = static_cast<int64_t>(Total) + FieldSize;
  if (sum > std::numeric_limits<int32_t>::max())
    throw EVDRException(20174, "Record size %s is too large", std::to_string(sum));
  return static_cast<int32_t>(sum);
}

}  // namespace

void TVDRFieldDefs::RecalcFieldOffsets() {
  // Both record forms begin with the null bitmap, and the fields follow in list order without
  // gaps. They part after the first BLOB: with a 1-byte bitmap, a 4-byte field, a BLOB of 8 bytes
  // in memory and a last field, the offsets are 1, 5, 13 in memory but 1, 5, 11 on disk. Run this
  // again whenever fields are added, moved or resized.
  int32_t memory = NullBitmapSize();
  int32_t disk = memory;
  for (int32_t i = 0; i < GetCount(); ++i) {
    TVDRFieldDef* def = GetFieldDef(i);
    def->FMemoryOffset = memory;
    def->FDiskOffset = disk;
    memory = add_record_size(memory, def->FMemoryDataSize);
    disk = add_record_size(disk, def->FDiskDataSize);
  }
}

int32_t TVDRFieldDefs::GetMemoryRecordBufferSize() const {
  // Sums the sizes just as RecalcFieldOffsets does, so the result is the end of the last field. It
  // uses sizes only and does not depend on the offsets being current.
  int32_t size = NullBitmapSize();
  for (int32_t i = 0; i < GetCount(); ++i) size = add_record_size(size, GetFieldDef(i)->FMemoryDataSize);
  return size;
}

int32_t TVDRFieldDefs::GetDiskRecordBufferSize() const {
  // Asked on every record search: the list is walked as it is held.
  int32_t size = NullBitmapSize();
  // The unchecked cast relies on this list holding nothing but field definitions.
  for (const auto& def : FItems) size = add_record_size(size, static_cast<const TVDRFieldDef&>(*def).FDiskDataSize);
  return size;
}

TVDRMetaObjectDef* TVDRIndexDefs::InternalAddCreated() { return AddShared(std::make_shared<TVDRIndexDef>()); }

// Only the written count has a code of its own; reading uses the one below it.
void TVDRIndexDefs::LoadFromStream(TStream& Stream) {
  Clear();
  FLoadedItemCount = get_count(Stream, {10342, 10343});
  for (int32_t i = 0; i < FLoadedItemCount; ++i) {
    auto def = std::make_unique<TVDRIndexDef>();
    def->LoadFromStream(Stream);
    Add(std::move(def));
  }
}

void TVDRIndexDefs::SaveToStream(TStream& Stream) const {
  // The count must leave out the same indexes as the loop below. With three indexes, one of them
  // temporary, 2 is written and two definitions follow; a count of 3 would make loading read past
  // them.
  const auto stored = std::count_if(FItems.begin(), FItems.end(), [](const auto& item) {
    return !static_cast<const TVDRIndexDef&>(*item).FTemporary;
  });
  put<int32_t>(Stream, static_cast<int32_t>(stored), {10342, 10343});
  for (const auto& item : FItems)
    if (!static_cast<const TVDRIndexDef&>(*item).FTemporary) item->SaveToStream(Stream);
}

int32_t TVDRIndexDefs::FindIndex(const TStringList* FieldNames, const TStringList* AscDescList,
                                 const TVDRFieldDefs& FieldDefs, int32_t SessionID,
                                 const TStringList* CaseSensitivityList) const {
  // Each missing list has its own error code, and all checks come before the search, so the loops
  // can index the three lists with one counter.
  if (FieldNames == nullptr) throw EVDRException(10389, "Nil pointer occured");
  if (AscDescList == nullptr) throw EVDRException(10390, "Nil pointer occured");
  if (CaseSensitivityList == nullptr) throw EVDRException(10391, "Nil pointer occured");
  const int n = FieldNames->Count();
  if (n != AscDescList->Count())
    throw EVDRException(10276, "Error - different list lengths. L1 = %d, L2 = %d", n, AscDescList->Count());
  if (n != CaseSensitivityList->Count())
    throw EVDRException(10277, "Error - different list lengths. L1 = %d, L2 = %d", n, CaseSensitivityList->Count());
  for (int32_t i = 0; i < GetCount(); ++i) {
    const TVDRIndexDef& def = *GetIndexDef(i);
    // The request has to match the leading columns only; an index may have more. A request for (A)
    // is met by an index on (A, B), but one for (B) is not. An empty request matches the first
    // index the session may use.
    if (def.GetColumnCount() < n) continue;
    // A temporary index belongs to the session that made it and is hidden from the others.
    if (def.FTemporary && def.FSessionID != SessionID) continue;
    bool matches = true;
    for (int j = 0; j < n && matches; ++j) {
      const TVDRIndexColumn& column = def.FIndexColumns[j];
      const std::string order = (*AscDescList)[j];
      const std::string sensitivity = (*CaseSensitivityList)[j];
      const TVDRFieldDef* field = FieldDefs.GetFieldDefByName((*FieldNames)[j]);
      // A field that is not found counts as not text, which only relaxes the "CASE" test below.
      const bool text = field != nullptr && IsStringFieldType(field->FBaseFieldType);
      // "ASC" and "DESC" each demand that direction, and any other word accepts both. "CASE"
      // refuses a case-insensitive column only when the field is text, since case means nothing
      // for a number. "NO_CASE" demands a case-insensitive column whatever the type.
      matches = SameText(column.FFieldName, (*FieldNames)[j]) && !(order == "ASC" && column.FDescending) &&
                !(order == "DESC" && !column.FDescending) &&
                !(text && sensitivity == "CASE" && column.FCaseInsensitive) &&
                !(sensitivity == "NO_CASE" && !column.FCaseInsensitive);
    }
    // The first match in list order wins, even if a later index fits the request more closely.
    if (matches) return def.FObjectID;
  }
  return -1;
}

namespace {
std::unique_ptr<TVDRConstraintDef> new_constraint(TVDRConstraintType Type) {
  switch (Type) {
    case ctPK:
      return std::make_unique<TVDRConstraintDefPrimary>();
    case ctUnique:
      return std::make_unique<TVDRConstraintDefUnique>();
    case ctNotNull:
      return std::make_unique<TVDRConstraintDefNotNull>();
    case ctCheck:
      return std::make_unique<TVDRConstraintDefCheck>();
    default:
      // The type may come from a stream byte and so have any value; null leaves it to the caller
      // to choose the error.
      return nullptr;
  }
}
}  // namespace

void TVDRConstraintDefs::LoadFromStream(TStream& Stream) {
  Clear();
  FLoadedItemCount = get_count(Stream, {10220, 10219});
  for (int32_t i = 0; i < FLoadedItemCount; ++i) {
    // The type byte precedes each constraint and is consumed here, because the class must be known
    // before the object can read the rest. The constraint's own LoadFromStream starts after it.
    const uint8_t type = get<uint8_t>(Stream, {10220, 10219});
    auto def = new_constraint(static_cast<TVDRConstraintType>(type));
    if (!def) throw EVDRException(30316, "Unknown Constraint Type: '%d'", static_cast<int>(type));
    def->LoadFromStream(Stream);
    Add(std::move(def));
  }
}

void TVDRConstraintDefs::SaveToStream(TStream& Stream) const {
  put<int32_t>(Stream, GetCount(), {10220, 10219});
  for (int32_t i = 0; i < GetCount(); ++i) {
    // Written by the list and not by the constraint, to match the order in which loading needs it.
    put<uint8_t>(Stream, GetConstraintDef(i)->FConstraintType, {10220, 10219});
    GetConstraintDef(i)->SaveToStream(Stream);
  }
}

void TVDRConstraintDefs::Assign(const TVDRMetaObjectDefs& Source) {
  // Replaces the shared copying because one list mixes several constraint classes: the class of
  // each copy is chosen from the type of its source. Names are not tested for duplicates here.
  Clear();
  for (int32_t i = 0; i < Source.GetCount(); ++i) {
    const auto& src = same_kind<TVDRConstraintDef>(*Source.GetDef(i));
    auto def = new_constraint(src.FConstraintType);
    if (!def) throw EVDRException(30035, "Not implemented yet");
    def->Assign(src);
    Add(std::move(def));
  }
}

TVDRConstraintDefNotNull* TVDRConstraintDefs::AddNotNull() {
  // The cast back is sound because Add returns the very object just created.
  return static_cast<TVDRConstraintDefNotNull*>(Add(std::make_unique<TVDRConstraintDefNotNull>()));
}
TVDRConstraintDefCheck* TVDRConstraintDefs::AddCheck() {
  return static_cast<TVDRConstraintDefCheck*>(Add(std::make_unique<TVDRConstraintDefCheck>()));
}
TVDRConstraintDefPrimary* TVDRConstraintDefs::AddPK() {
  return static_cast<TVDRConstraintDefPrimary*>(Add(std::make_unique<TVDRConstraintDefPrimary>()));
}
TVDRConstraintDefUnique* TVDRConstraintDefs::AddUnique() {
  return static_cast<TVDRConstraintDefUnique*>(Add(std::make_unique<TVDRConstraintDefUnique>()));
}

std::string KeyConstraintName(const TVDRIndexDef& IndexDef) {
  // A primary index on ID and Code gives "C_PK$ID$Code". The parts follow the order of the index
  // columns, and a long result is cut, so two long names with the same start can come out equal.
  std::string name = IndexDef.FPrimary ? "C_PK" : "C_Unique";
  for (const TVDRIndexColumn& column : IndexDef.FIndexColumns) name += "$" + column.FFieldName;
  return vdr::short_string(name);
}

TVDRConstraintDef* AddConstraintForIndex(const TVDRIndexDef& IndexDef, TVDRConstraintDefs& ConstraintDefs) {
  TVDRConstraintDefUnique* def = nullptr;
  // Primary is tested first, so an index marked both primary and unique gets a primary key
  // constraint and not two. An index that is neither enforces no key, and the result is null.
  if (IndexDef.FPrimary)
    def = ConstraintDefs.AddPK();
  else if (IndexDef.FUnique)
    def = ConstraintDefs.AddUnique();
  else
    return nullptr;
  def->FIndexName = IndexDef.FName;
  def->FIndexObjectID = IndexDef.FObjectID;
  // An index column knows its field by name only, so the column id is set to -1. The table's name
  // and ids are not filled in here either.
  for (const TVDRIndexColumn& column : IndexDef.FIndexColumns) def->Columns.push_back({column.FFieldName, -1});
  def->FName = KeyConstraintName(IndexDef);
  return def;
}
