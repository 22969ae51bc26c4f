/*
 * Builds and compares index keys, records the way from the root to a leaf entry, and wraps cached
 * index pages in views that read and write their B-tree fields. A record key reference first lays
 * out its parts from an index definition, then turns records into short keys that may hold only
 * the start of a long value. When two short keys tie on such a cut value, the comparison can fetch
 * the records and compare full keys instead. Page views hold their page until they are destroyed,
 * check its layout when it is opened, and pass tree operations to a leaf or node controller. Key
 * paths hold one item per level, deepest last, and can be stepped to the next or previous entry
 * through the links between neighbouring pages.
 */
#include "engine/storage/btree/VDRBTreePage.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "engine/foundation/VDRArrays.h"
#include "engine/foundation/VDRError.h"
#include "engine/foundation/VDRValueConvert.h"
#include "engine/storage/btree/VDRBTreeFormat.h"
#include "engine/storage/pages/VDRPageHeader.h"
#include "engine/storage/tables/VDRTableData.h"

namespace bf = vdr::btree_format;

// ---------------------------------------------------------- key references

int TVDRBTreeKeyRef::CompareReferences(const uint8_t* Reference1, const uint8_t* Reference2, int32_t Size) {
  // A six-byte reference is a 4-byte page number and a 2-byte item number, both little-endian, so
  // it has to be compared as numbers. Bytewise, page 256 (00 01 00 00) would sort before page 1
  // (01 00 00 00). Other sizes have no such order here and go by their bytes.
  if (Size == 6) {
    const auto page1 = vdr::get_le<int32_t>(Reference1), page2 = vdr::get_le<int32_t>(Reference2);
    if (page1 != page2) return page1 < page2 ? -1 : 1;
    const auto item1 = vdr::get_le<uint16_t>(Reference1 + 4), item2 = vdr::get_le<uint16_t>(Reference2 + 4);
    return item1 == item2 ? 0 : (item1 < item2 ? -1 : 1);
  }
  const int c = std::memcmp(Reference1, Reference2, static_cast<size_t>(Size));
  return c == 0 ? 0 : (c < 0 ? -1 : 1);
}

// A compare length of -1 means no limit. Resizing drops the limits an earlier SetPartialCompare
// has set.
void TVDRRecordKeyRef::SetPartCount(int32_t Count) {
  TVDRBTreeKeyRef::SetPartCount(Count);
  FCompareLengths.assign(Count, -1);
}

// Remembers the table data, so that full keys can later be read through its record manager, and
// then lays out the parts from its field definitions. The table must already have its fields,
// since offsets and sizes come from them.
void TVDRRecordKeyRef::Assign(const TVDRIndexDef& IndexDef, TVDRTableData* aTableData) {
  SetPartCount(IndexDef.GetColumnCount());
  FCompareFieldCount = PartCount();
  FShortKeySize = FFullKeySize = 0;
  LTableData = aTableData;
  if (aTableData == nullptr || !aTableData->FFieldManager) throw EVDRException(20044, "Pointer is nil");
  if (aTableData->FFieldManager->FFieldDefs.GetCount() == 0) throw EVDRException(20045, "Pointer is nil");
  Assign(IndexDef, aTableData->FFieldManager->FFieldDefs);
}

// Places the parts one after another in both key forms, each behind a one-byte null flag. For a
// 4-byte integer followed by a 41-byte string indexed to 20 bytes, the short sizes are 5 and 23
// and the full sizes 5 and 42. The string then starts at offset 5 in both, and the keys take 28
// and 47 bytes.
void TVDRRecordKeyRef::Assign(const TVDRIndexDef& IndexDef, const TVDRFieldDefs& FieldDefs) {
  SetPartCount(IndexDef.GetColumnCount());
  FCompareFieldCount = PartCount();
  FShortKeySize = FFullKeySize = 0;
  for (int32_t i = 0; i < PartCount(); ++i) {
    const TVDRIndexColumn& column = IndexDef.FIndexColumns[i];
    const int32_t fieldNo = FieldDefs.GetDefNumberByName(column.FFieldName);
    if (fieldNo < 0) throw EVDRException(20043, "Cannot find index field '%s'", column.FFieldName);
    const TVDRFieldDef& field = *FieldDefs.GetFieldDef(fieldNo);
    if (field.IsBLOB())
      throw EVDRException(20295,
                          "Cannot index BLOB field '%s'. Direct indexing of BLOB fields is not supported yet, please "
                          "use CAST(blob_field, string) function to convert BLOB field to a string expression before "
                          "indexing.",
                          column.FFieldName);
    TVDRKeyPart& part = Parts[i];
    part.OffsetInShortKeyBuffer = FShortKeySize;
    part.OffsetInFullKeyBuffer = FFullKeySize;
    part.OffsetInRecordBuffer = field.FMemoryOffset;
    part.FieldNo = fieldNo;
    // A value longer than the indexed size is cut. The 3 extra bytes are the null flag and two
    // bytes that MakeKey leaves zero, enough to end a text of one-byte or two-byte characters. A
    // non-zero AddedSize is also what marks the part as cut for the comparisons.
    if (column.FMaxIndexedSize < field.FMemoryDataSize) {
      part.AddedSize = 2;
      part.ShortSize = column.FMaxIndexedSize + 3;
    } else {
      part.AddedSize = 0;
      part.ShortSize = field.FMemoryDataSize + 1;
    }
    part.FullSize = field.FMemoryDataSize + 1;
    FShortKeySize += part.ShortSize;
    FFullKeySize += part.FullSize;
    part.DataType = field.FBaseFieldType;
    part.Descending = column.FDescending;
    part.CaseInsensitive = column.FCaseInsensitive;
  }
}

void TVDRRecordKeyRef::MakeKey(const uint8_t* RecordBuffer, uint8_t* KeyBuffer, bool Full) const {
  for (const TVDRKeyPart& part : Parts) {
    uint8_t* out = KeyBuffer + (Full ? part.OffsetInFullKeyBuffer : part.OffsetInShortKeyBuffer);
    const int32_t size = Full ? part.FullSize : part.ShortSize;
    // Clearing the whole part first gives null values and the bytes behind a cut value a fixed
    // content, so nothing left in the buffer gets into the key.
    std::memset(out, 0, static_cast<size_t>(size));
    if (CheckNullFlag(part.FieldNo, RecordBuffer)) {
      out[0] = 1;
      continue;
    }
    // For a short part of 23 bytes with AddedSize 2 this copies 20 bytes and leaves the last two
    // zero. A full part copies everything but the flag.
    const int32_t dataSize = size - 1 - (Full ? 0 : part.AddedSize);
    std::memcpy(out + 1, RecordBuffer + part.OffsetInRecordBuffer, static_cast<size_t>(dataSize));
  }
}

void TVDRRecordKeyRef::MakeShortKeyFromRecordBuffer(const uint8_t* RecordBuffer, uint8_t* KeyBuffer) {
  MakeKey(RecordBuffer, KeyBuffer, false);
  // Only the pointer is kept. CompareShortKeys builds the full key from this buffer when it gets
  // no first reference, so the record must stay in place and unchanged as long as the key is being
  // searched for.
  LRecordBuffer = RecordBuffer;
}

void TVDRRecordKeyRef::MakeFullKeyFromRecordBuffer(const uint8_t* RecordBuffer, uint8_t* KeyBuffer) const {
  MakeKey(RecordBuffer, KeyBuffer, true);
}

// Reads the record into a buffer of its own and makes the full key from it. A record manager set
// directly goes before the one of the table data. RecordID must point to a whole record ID, and
// any result but grrOK raises an error, because a tie cannot be decided without the record.
void TVDRRecordKeyRef::RetrieveFullKeyByRecordID(const uint8_t* RecordID, uint8_t* KeyBuffer, int32_t SessionID) {
  TVDRBaseRecordManager* records = LRecordManager;
  if (records == nullptr && LTableData != nullptr) records = LTableData->FRecordManager.get();
  if (records == nullptr) throw EVDRException(20170, "Cannot retrieve record for index");
  std::vector<uint8_t> record(static_cast<size_t>(records->FRecordBufferSize), 0);
  TVDRNavigationInfo info;
  info.GetRecordMode = grmCurrent;
  std::memcpy(&info.RecordID, RecordID, sizeof info.RecordID);
  info.RecordBuffer = record.data();
  records->GetRecordBuffer(SessionID, info);
  if (info.GetRecordResult != grrOK) throw EVDRException(20170, "Cannot retrieve record for index");
  MakeFullKeyFromRecordBuffer(record.data(), KeyBuffer);
}

// Limits each text part to the length of the value in the record, so that a search for "abc"
// compares three characters and also matches "abcd". Lengths count characters, two bytes each for
// wide strings. Null values and parts of other types keep -1 and are compared whole, as are all
// parts when PartialCompare is false.
void TVDRRecordKeyRef::SetPartialCompare(const uint8_t* RecordBuffer, bool PartialCompare) {
  for (int32_t i = 0; i < PartCount(); ++i) {
    const TVDRKeyPart& part = Parts[i];
    FCompareLengths[i] = -1;
    if (!PartialCompare || CheckNullFlag(part.FieldNo, RecordBuffer) || !IsStringFieldType(part.DataType)) continue;
    const uint8_t* value = RecordBuffer + part.OffsetInRecordBuffer;
    int32_t length = 0;
    if (IsWideStringFieldType(part.DataType)) {
      while (value[2 * length] != 0 || value[2 * length + 1] != 0) ++length;
    } else {
      length = static_cast<int32_t>(std::strlen(reinterpret_cast<const char*>(value)));
    }
    FCompareLengths[i] = length;
  }
}

namespace {

// The null flag in front puts values at odd addresses, so they are copied out instead of being
// read through a cast pointer.
template <class T>
int OrderOf(const uint8_t* Value1, const uint8_t* Value2) {
  T a, b;
  std::memcpy(&a, Value1, sizeof a);
  std::memcpy(&b, Value2, sizeof b);
  return a < b ? -1 : (b < a ? 1 : 0);
}

// One key part of two keys, each behind its null flag. Numbers, dates,
// times and code-page texts are compared here, in the order the general
// comparison gives them: a search compares a key with every entry it
// passes, and most keys are numbers or names.
inline int CompareKeyValues(const TVDRKeyPart& Part, const uint8_t* Value1, const uint8_t* Value2, int32_t Length) {
  // A null sorts before every value and two nulls are equal. This is the ascending order; the
  // callers turn the result round for descending parts.
  const bool null1 = Value1[0] == 1, null2 = Value2[0] == 1;
  if (null1 || null2) return null1 == null2 ? 0 : (null1 ? -1 : 1);
  const uint8_t* a = Value1 + 1;
  const uint8_t* b = Value2 + 1;
  switch (Part.DataType) {
    case bftSignedInt8: return OrderOf<int8_t>(a, b);
    case bftSignedInt16: return OrderOf<int16_t>(a, b);
    case bftSignedInt32:
    case bftDate:
    case bftTime: return OrderOf<int32_t>(a, b);
    case bftSignedInt64: return OrderOf<int64_t>(a, b);
    case bftUnsignedInt8: return OrderOf<uint8_t>(a, b);
    case bftUnsignedInt16: return OrderOf<uint16_t>(a, b);
    case bftUnsignedInt32: return OrderOf<uint32_t>(a, b);
    case bftDouble:
    case bftCurrency: return OrderOf<double>(a, b);
    case bftChar:
    case bftVarchar: return CompareAnsiTextBuffers(a, b, Length, Part.CaseInsensitive);
    default: return CompareSameTypeBuffersForOrder(a, b, Part.DataType, false, false, Length, Part.CaseInsensitive);
  }
}

}  // namespace


// Whether value 1 ended inside the stored prefix, so that the cut decides
// nothing. Asked directly: a marker byte behind the prefix would be ignored
// by the collation like any control character.
bool TVDRRecordKeyRef::ValueEndsInPrefix(const TVDRKeyPart& Part, const uint8_t* Value, int32_t CompareLength) {
  if (Value[0] == 1) return true;
  // The value bytes the short key really holds: 23 - 2 - 1 = 20 for a part cut to 20 bytes.
  const int32_t bytes = Part.ShortSize - Part.AddedSize - 1;
  const int32_t charSize = IsWideStringFieldType(Part.DataType) ? 2 : 1;
  // A partial compare that stops within the prefix never looks at the missing bytes. With 20 bytes
  // stored, 9 wide characters take 18 and are decided here; 10 take all 20 and go on to the search
  // for an end below.
  if (CompareLength >= 0 && static_cast<int64_t>(CompareLength) * charSize < bytes) return true;
  for (int32_t at = 0; at + charSize <= bytes; at += charSize)
    if (Value[1 + at] == 0 && (charSize == 1 || Value[2 + at] == 0)) return true;
  return false;
}

// Compares part by part until one differs. A tie on a cut part is the difficult case, because the
// stored bytes do not show which value is greater. It is then settled by the full keys, passed
// over, or reported as equal, depending on what the caller allows and supplies.
int TVDRRecordKeyRef::CompareShortKeys(const uint8_t* KeyBuffer1, const uint8_t* KeyBuffer2, bool MayUseFullKeys,
                                       int32_t SessionID, const uint8_t* Reference1, const uint8_t* Reference2) {
  for (int32_t i = 0; i < FCompareFieldCount && i < PartCount(); ++i) {
    const TVDRKeyPart& part = Parts[i];
    const uint8_t* v1 = KeyBuffer1 + part.OffsetInShortKeyBuffer;
    const uint8_t* v2 = KeyBuffer2 + part.OffsetInShortKeyBuffer;
    const int32_t stored = part.ShortSize - part.AddedSize;
    const int32_t length = FCompareLengths[i];
    // The limit of a partial compare never reaches past the stored bytes, and -1 stays -1.
    int result = CompareKeyValues(part, v1, v2, length < stored ? length : stored);
    if (result == 0 && part.AddedSize != 0) {
      // Without full keys the order behind the cut is unknown, so the later parts must not decide
      // either and the keys count as equal.
      if (!MayUseFullKeys) return 0;
      // With no reference for the second key there is no record to read, so the remaining parts
      // decide.
      if (Reference2 == nullptr) continue;
      if (ValueEndsInPrefix(part, v1, FCompareLengths[i])) continue;
      TVDRKeyBuffer full1 = AllocFullKeyBuffer(), full2 = AllocFullKeyBuffer();
      // The first key is either an entry with a reference or one just made from a record that may
      // not be stored yet; the latter is rebuilt from the remembered record buffer.
      if (Reference1 != nullptr)
        RetrieveFullKeyByRecordID(Reference1, full1.data(), SessionID);
      else if (LRecordBuffer != nullptr)
        MakeFullKeyFromRecordBuffer(LRecordBuffer, full1.data());
      else
        throw EVDRException(20170, "Cannot retrieve record for index");
      RetrieveFullKeyByRecordID(Reference2, full2.data(), SessionID);
      // The full comparison covers all parts again and already applies their descending flags, so
      // its result is returned as it is.
      return CompareFullKeys(full1.data(), full2.data());
    }
    if (part.Descending) result = -result;
    if (result != 0) return result;
  }
  return 0;
}

// Gives the part when the whole key is one uncut 4-byte signed value, 5 bytes with its null flag,
// so that it can be compared as a plain integer. Dates and times qualify because they are ordered
// as int32 too. The null flag and the descending flag still have to be applied to the result.
const TVDRKeyPart* TVDRRecordKeyRef::SingleInt32Part() const {
  if (PartCount() != 1 || FCompareFieldCount < 1) return nullptr;
  const TVDRKeyPart& part = Parts[0];
  const bool int32 = part.DataType == bftSignedInt32 || part.DataType == bftDate || part.DataType == bftTime;
  return int32 && part.AddedSize == 0 && part.ShortSize == 5 ? &part : nullptr;
}

// Gives the part when the key is a single code-page text, with the length limit CompareShortKeys
// would use. The part may be cut, so a tie on it is not yet proof that the full values are equal.
const TVDRKeyPart* TVDRRecordKeyRef::SingleAnsiTextPart(int32_t& CompareLength) const {
  CompareLength = -1;
  if (PartCount() != 1 || FCompareFieldCount < 1) return nullptr;
  const TVDRKeyPart& part = Parts[0];
  if (part.DataType != bftChar && part.DataType != bftVarchar) return nullptr;
  // As CompareShortKeys bounds it.
  const int32_t stored = part.ShortSize - part.AddedSize;
  CompareLength = FCompareLengths[0] < stored ? FCompareLengths[0] : stored;
  return &part;
}

// Nothing is cut in a full key, so the first differing part decides, and the partial compare
// lengths apply without a bound. Only the first FCompareFieldCount parts count, which lets a
// search use the leading columns alone.
int TVDRRecordKeyRef::CompareFullKeys(const uint8_t* KeyBuffer1, const uint8_t* KeyBuffer2) {
  for (int32_t i = 0; i < FCompareFieldCount && i < PartCount(); ++i) {
    const TVDRKeyPart& part = Parts[i];
    const uint8_t* v1 = KeyBuffer1 + part.OffsetInFullKeyBuffer;
    const uint8_t* v2 = KeyBuffer2 + part.OffsetInFullKeyBuffer;
    int result = CompareKeyValues(part, v1, v2, FCompareLengths[i]);
    if (part.Descending) result = -result;
    if (result != 0) return result;
  }
  return 0;
}

// The key is a bare 4-byte integer without a null flag, so short and full form are the same and
// the part sizes are 4, not 5. For that reason it has its own comparison and must not go through
// CompareKeyValues.
TVDRPageKeyRef::TVDRPageKeyRef() {
  SetPartCount(1);
  Parts[0].ShortSize = Parts[0].FullSize = 4;
  Parts[0].DataType = bftSignedInt32;
  FShortKeySize = FFullKeySize = 4;
  FReferenceSize = 2;
  FCompareFieldCount = 1;
}

// No part is ever cut, so the full key option, the session and the references have no influence.
int TVDRPageKeyRef::CompareShortKeys(const uint8_t* KeyBuffer1, const uint8_t* KeyBuffer2, bool, int32_t,
                                     const uint8_t*, const uint8_t*) {
  return CompareFullKeys(KeyBuffer1, KeyBuffer2);
}

int TVDRPageKeyRef::CompareFullKeys(const uint8_t* KeyBuffer1, const uint8_t* KeyBuffer2) {
  const auto a = vdr::get_le<int32_t>(KeyBuffer1), b = vdr::get_le<int32_t>(KeyBuffer2);
  return a == b ? 0 : (a < b ? -1 : 1);
}

// ---------------------------------------------------------------- key path

void TVDRKeyPath::Assign(const TVDRKeyPath& KeyPath) {
  Count = KeyPath.Count;
  ItemNo = KeyPath.ItemNo;
  PositionType = KeyPath.PositionType;
  IndexState = KeyPath.IndexState;
  // Only the items in use are copied; those from Count on keep their old content and must not be
  // read.
  for (int32_t i = 0; i < Count; ++i) Items[i] = KeyPath.Items[i];
}

void TVDRKeyPath::AddItem(int32_t aPageNo, int32_t aEntryNo, int32_t aEntryCount) {
  // A tree never gets this deep; a deeper path comes from circular links.
  if (ItemNo < 0 || ItemNo >= bf::kMaxDepth) throw EVDRException(20051, "Invalid index key path");
  Items[ItemNo] = {aPageNo, aEntryNo, aEntryCount};
  ++ItemNo;
  ++Count;
}

// Only the counters go back; the next AddItem overwrites the item. The path must not be empty.
void TVDRKeyPath::DeleteLastItem() {
  --ItemNo;
  --Count;
}

bool TVDRKeyPath::PageExists(int32_t aPageNo) const {
  for (int32_t i = 0; i < Count; ++i)
    if (Items[i].PageNo == aPageNo) return true;
  return false;
}

// Orders two positions in the same tree. The first level with different entries decides, and as
// long as the entries agree both paths must lead through the same pages. Different depths or pages
// mean that the paths do not belong together, which is an error and not an order.
int TVDRKeyPath::Compare(const TVDRKeyPath& aKeyPath) const {
  if (Count != aKeyPath.Count) throw EVDRException(20051, "Invalid index key path");
  for (int32_t i = 0; i < Count; ++i) {
    if (Items[i].PageNo != aKeyPath.Items[i].PageNo) throw EVDRException(20052, "Invalid index key path");
    if (Items[i].EntryNo != aKeyPath.Items[i].EntryNo) return Items[i].EntryNo < aKeyPath.Items[i].EntryNo ? -1 : 1;
  }
  return 0;
}

// Works from the leaf up, treating each level as a digit whose base is its entry count. Entry 1 of
// 4 in the root and entry 5 of 10 in the leaf give n = 5 + 1 * 10 = 15 and d = 40, so 0.375. The
// result is a fraction, not a number out of 100. An empty path gives 0, and a level without
// entries counts as one.
double TVDRKeyPath::GetApproxRecNoInPercents() const {
  int64_t n = 0, d = 1;
  for (int32_t level = Count - 1; level >= 0; --level) {
    n += Items[level].EntryNo * d;
    d *= Items[level].EntryCount > 0 ? Items[level].EntryCount : 1;
  }
  return static_cast<double>(n) / static_cast<double>(d);
}

// Packs the entry numbers into one number with base MaxEntriesPerPage + 1, the root as the highest
// digit. With 99 entries per page, entries 2 and 7 give 3 * 100 + 8 = 308. Adding 1 to each entry
// keeps every digit above zero, so the depth can be recovered from the number. The 0.5 rounds the
// power from pow to the nearest integer.
int64_t TVDRKeyPath::GetBitmapRecNoByIndexPosition(int32_t MaxEntriesPerPage) const {
  const double base = MaxEntriesPerPage + 1.0;
  int64_t result = 0;
  for (int32_t k = 0; k < Count; ++k)
    result += (Items[k].EntryNo + 1) * static_cast<int64_t>(std::pow(base, Count - 1 - k) + 0.5);
  return result;
}

// The reverse of GetBitmapRecNoByIndexPosition, and it needs the same MaxEntriesPerPage. With 99,
// 308 yields the digits 8 and 3, lowest first, which are turned round and lowered by 1 to entries
// 2 and 7. Zero or a negative number gives an empty path.
void TVDRKeyPath::FillItemsByBitmapRecNo(int64_t RecordNo, int32_t MaxEntriesPerPage) {
  const int64_t base = MaxEntriesPerPage + 1;
  std::array<int32_t, bf::kMaxDepth> digits{};
  int32_t count = 0;
  for (int64_t rest = RecordNo; rest > 0; rest /= base) {
    if (count == bf::kMaxDepth) throw EVDRException(20051, "Invalid index key path");
    digits[count++] = static_cast<int32_t>(rest % base);
  }
  Count = ItemNo = count;
  // The number holds entries only, so page number and entry count are set to -1 and 0 and have to
  // be looked up before the path can be stepped.
  for (int32_t k = 0; k < count; ++k) Items[k] = {-1, digits[count - 1 - k] - 1, 0};
}

// Looks from the leaf upwards for the deepest level that can still move, moves it by one entry,
// and sets every level below to the near end of its neighbouring page. Going forward from root
// entry 1 of 3 and leaf entry 9 of 10, the leaf is at its end, so the root goes to 2 and the leaf
// to entry 0 of its right neighbour. The entry counts in the path must match the pages.
bool vdr::step_key_path(TVDRPageManager& PageManager, TVDRBTreeKeyRef& KeyRef, int32_t SessionID, TVDRKeyPath& Path,
                        bool Forward, const step_codes& Codes) {
  if (Path.Count <= 0) throw EVDRException(Codes.empty_path, "Index error: invalid position");
  int32_t level = Path.Count - 1;
  for (; level >= 0; --level) {
    const TVDRKeyPathItem& item = Path.Items[level];
    if (Forward ? item.EntryNo < item.EntryCount - 1 : item.EntryNo > 0) break;
  }
  // The path is at the first or last entry of the tree and is left as it was.
  if (level < 0) return false;
  // From here on the path is changed in place. If a neighbour below proves missing or empty, it
  // stays half moved and must not be used further.
  Path.Items[level].EntryNo += Forward ? 1 : -1;
  for (int32_t k = level + 1; k < Path.Count; ++k) {
    int32_t neighbour = -1;
    {
      // The inner block gives this page back before the neighbour is fetched, so the step holds
      // one page at a time.
      TVDRBTreePagePtr page = TVDRBTreePage::GetIndexPage(PageManager, KeyRef, SessionID, Path.Items[k].PageNo);
      neighbour = Forward ? page->RightPageNo() : page->LeftPageNo();
    }
    if (neighbour == -1) throw EVDRException(Codes.missing_neighbour, "Index error: invalid page number");
    TVDRBTreePagePtr next = TVDRBTreePage::GetIndexPage(PageManager, KeyRef, SessionID, neighbour);
    const int32_t count = next->EntryCount();
    // An empty page has no entry to stand on; going backward, count - 1 would be -1.
    if (count == 0) throw EVDRException(Codes.missing_neighbour, "Index error: invalid page number");
    Path.Items[k] = {neighbour, Forward ? 0 : count - 1, count};
  }
  return true;
}

// ------------------------------------------------------------- index pages

TVDRBTreePage::TVDRBTreePage(TVDRPage* Page, TVDRBTreeKeyRef* KeyRef, TVDRPageManager* PageManager,
                             int32_t SessionID)
    : TVDRPageController(Page),
      LKeyRef(KeyRef),
      LPageManager(PageManager),
      FSessionID(SessionID),
      FLeafController(this),
      FNodeController(this) {}

namespace {

// Set when the thread's kept blocks are gone; a view dropped after that
// (by the destructor of another object of the thread) is freed at once.
thread_local bool kept_views_gone = false;

// Blocks of dropped page views of this thread, reserved up front so that
// keeping one never allocates.
class view_blocks {
 public:
  static constexpr size_t kKept = 32;
  view_blocks() { blocks_.reserve(kKept); }
  ~view_blocks() {
    // The flag is a plain bool without a destructor, so it can still be read after this object is
    // gone. operator new and operator delete check it before they touch kept_views.
    kept_views_gone = true;
    for (void* block : blocks_) ::operator delete(block);
  }
  view_blocks(const view_blocks&) = delete;
  view_blocks& operator=(const view_blocks&) = delete;

  void* take() {
    if (blocks_.empty()) return nullptr;
    void* block = blocks_.back();
    blocks_.pop_back();
    return block;
  }
  // False when 32 blocks are already kept; the block then remains the caller's to free. Below that
  // limit push_back stays within the reserved room and cannot throw, which the noexcept operator
  // delete relies on.
  bool keep(void* Block) {
    if (blocks_.size() == kKept) return false;
    blocks_.push_back(Block);
    return true;
  }

 private:
  std::vector<void*> blocks_;
};

thread_local view_blocks kept_views;

}  // namespace

// Only blocks of exactly this size are reused, so an object of a derived, larger class can never
// get one that is too small. The memory is raw either way; the constructor runs as usual.
void* TVDRBTreePage::operator new(std::size_t Size) {
  if (Size == sizeof(TVDRBTreePage) && !kept_views_gone)
    if (void* block = kept_views.take()) return block;
  return ::operator new(Size);
}

void TVDRBTreePage::operator delete(void* Block, std::size_t Size) noexcept {
  if (Size == sizeof(TVDRBTreePage) && !kept_views_gone && kept_views.keep(Block)) return;
  ::operator delete(Block);
}

// A view owns one hold on its page and gives it back here, so the page manager must outlive the
// view. An exception must not leave a destructor, as it would end the program.
TVDRBTreePage::~TVDRBTreePage() {
  try {
    LPageManager->PutPage(LPage);
  } catch (...) {
    // Giving a page back only fails on a broken cache list; nothing to undo here.
  }
}

// The new page has no entries and a key prefix size of 0, which CheckLayout refuses for a real
// key. It needs InitAsRoot, or a header taken over by CopyFrom, before GetIndexPage can open it.
TVDRBTreePagePtr TVDRBTreePage::AddIndexPage(TVDRPageManager& PageManager, TVDRBTreeKeyRef& KeyRef,
                                             int32_t SessionID) {
  TVDRPage* page = PageManager.AddPage(SessionID, vdr::page_header::ptTableIndex);
  auto view = std::make_unique<TVDRBTreePage>(page, &KeyRef, &PageManager, SessionID);
  view->Init();
  return view;
}

std::vector<TVDRBTreePagePtr> TVDRBTreePage::AddIndexPages(TVDRPageManager& PageManager, TVDRBTreeKeyRef& KeyRef,
                                                           int32_t SessionID, int32_t Count) {
  const std::vector<TVDRPage*> added = PageManager.AddPages(SessionID, vdr::page_header::ptTableIndex, Count);
  std::vector<TVDRBTreePagePtr> views;
  // With the room reserved, push_back cannot fail after a view has taken its page. Otherwise that
  // page would be given back twice, by the view and by the handler below.
  views.reserve(added.size());
  for (size_t k = 0; k < added.size(); ++k) {
    try {
      views.push_back(std::make_unique<TVDRBTreePage>(added[k], &KeyRef, &PageManager, SessionID));
    } catch (...) {
      // The pages no view took yet go back as a view's end would give them.
      for (size_t rest = k; rest < added.size(); ++rest) PageManager.PutPage(added[rest]);
      // Pages before k already have views, which give them back when the vector is destroyed.
      throw;
    }
    views.back()->Init();
  }
  return views;
}

TVDRBTreePagePtr TVDRBTreePage::GetIndexPage(TVDRPageManager& PageManager, TVDRBTreeKeyRef& KeyRef,
                                             int32_t SessionID, int32_t PageNo) {
  TVDRPage* page = PageManager.GetPage(SessionID, PageNo, vdr::page_header::ptTableIndex, true);
  auto view = std::make_unique<TVDRBTreePage>(page, &KeyRef, &PageManager, SessionID);
  // Checked only once the view exists, so that a refused page is given back by the view's
  // destructor.
  view->CheckLayout();
  return view;
}

// Opens a page one level further down. Depths run from 0 to 31, so a descent caught in a loop of
// child links ends in an error instead of going on forever.
TVDRBTreePagePtr TVDRBTreePage::GetChildPage(int32_t PageNo) const {
  if (FDepth + 1 >= bf::kMaxDepth)
    throw EVDRException(20032, "Index integrity error. Circular links. PageNo=%d EntryNo=%d", this->PageNo(), -1);
  TVDRBTreePagePtr child = GetIndexPage(FSessionID, PageNo);
  child->FDepth = FDepth + 1;
  return child;
}

// Everything later read from the page is sized by these fields.
void TVDRBTreePage::CheckLayout() const {
  const uint8_t* d = PageData();
  // The bytes left for B-tree data behind the page's own header. The entry offset is compared with
  // it first, so the room for entries in the last test is not negative, and the product is taken
  // in 64 bits so that it cannot overflow.
  const int32_t room = LPage->FBufferSize - LPage->GetPageHeaderSize();
  const bool flagsOk = d[bf::kIsRoot] <= 1 && d[bf::kIsLeaf] <= 1 && d[bf::kHasSuffixes] <= 1;
  if (!flagsOk || KeyPrefixSize() != LKeyRef->FShortKeySize || EntriesOffset() > room ||
      static_cast<int64_t>(EntryCount()) * EntrySize() > room - EntriesOffset())
    throw EVDRException(20028, "Index integrity error. PageNo=%d EntryNo=%d", PageNo(), -1);
}

void TVDRBTreePage::SetIsRoot(bool Value) { Field(bf::kIsRoot)[0] = Value ? 1 : 0; }
void TVDRBTreePage::SetIsLeaf(bool Value) { Field(bf::kIsLeaf)[0] = Value ? 1 : 0; }
int32_t TVDRBTreePage::LeftPageNo() const { return vdr::get_le<int32_t>(Field(bf::kLeftPageNo)); }
void TVDRBTreePage::SetLeftPageNo(int32_t Value) { vdr::put_le(Field(bf::kLeftPageNo), Value); }
int32_t TVDRBTreePage::RightPageNo() const { return vdr::get_le<int32_t>(Field(bf::kRightPageNo)); }
void TVDRBTreePage::SetRightPageNo(int32_t Value) { vdr::put_le(Field(bf::kRightPageNo), Value); }
// The count is stored in two bytes, so it must lie between 0 and 65535.
void TVDRBTreePage::SetEntryCount(int32_t Value) {
  vdr::put_le(Field(bf::kEntryCount), static_cast<uint16_t>(Value));
}

// Zeroes the 18 header bytes, which makes the page a node that is not the root and has no entries.
// The links are then set to -1, the value that stands for no neighbour, because 0 would read as a
// page number.
void TVDRBTreePage::Init() {
  std::memset(PageData(), 0, bf::kHeaderSize);
  SetLeftPageNo(-1);
  SetRightPageNo(-1);
}

// A new tree is a single page that is root and leaf at once. Init has to come first because it
// clears the fields set here. The key prefix size must equal the short key size, or CheckLayout
// will refuse the page when it is next opened.
void TVDRBTreePage::InitAsRoot() {
  Init();
  SetIsRoot(true);
  SetIsLeaf(true);
  Field(bf::kHasKeys)[0] = 1;
  vdr::put_le(Field(bf::kKeyPrefixSize), static_cast<uint16_t>(LKeyRef->FShortKeySize));
}

// Replaces the key and leaves the reference beside it alone. memmove also allows Key to point into
// this page.
void TVDRBTreePage::UpdateKey(int32_t Position, const uint8_t* Key) {
  std::memmove(GetPKey(Position), Key, static_cast<size_t>(KeyPrefixSize()));
}

void TVDRBTreePage::UpdateReference(int32_t Position, const uint8_t* Reference) {
  std::memmove(GetPReference(Position), Reference, static_cast<size_t>(ReferenceSize()));
}

// Takes over the header and page prefix of Source as well, so the root and leaf flags and both
// neighbour links are copied too, and the caller must set those that should differ. The header
// goes first because it determines where the entries lie; the copied entry count is then replaced.
void TVDRBTreePage::CopyFrom(const TVDRBTreePage& Source, int32_t StartNo, int32_t Count) {
  std::memmove(PageData(), Source.PageData(), static_cast<size_t>(Source.EntriesOffset()));
  std::memmove(GetPKey(0), Source.GetPKey(StartNo), static_cast<size_t>(Count) * EntrySize());
  SetEntryCount(Count);
}

// Adds entries behind the last one and leaves the rest of the header alone. Both pages must have
// the same entry layout, and the caller must see to the room. The count is raised last because it
// gives the target position: with 3 entries, 2 more go to positions 3 and 4.
void TVDRBTreePage::AppendFrom(const TVDRBTreePage& Source, int32_t StartNo, int32_t Count) {
  std::memmove(GetPKey(EntryCount()), Source.GetPKey(StartNo), static_cast<size_t>(Count) * EntrySize());
  SetEntryCount(EntryCount() + Count);
}

void TVDRBTreePage::InsertFrom(const TVDRBTreePage& Source, int32_t StartNo, int32_t Count) {
  // The page's own entries move up first, or the new ones would overwrite them. With 3 entries and
  // 2 to insert, the old ones go to positions 2 to 4 and the new ones to 0 and 1. The ranges can
  // overlap, hence memmove.
  std::memmove(GetPKey(Count), GetPKey(0), static_cast<size_t>(EntryCount()) * EntrySize());
  std::memmove(GetPKey(0), Source.GetPKey(StartNo), static_cast<size_t>(Count) * EntrySize());
  SetEntryCount(EntryCount() + Count);
}

// The leaf flag is read at each call, so a page that turns from leaf to node, or back, is served
// by the other controller from the next call on.
TVDRBTreePageController& TVDRBTreePage::Controller() {
  if (IsLeaf()) return FLeafController;
  return FNodeController;
}

void TVDRBTreePage::InsertLeafEntry(const uint8_t* Key, const uint8_t* Reference, TVDRKeyPath& KeyPath) {
  Controller().InsertLeafEntry(Key, Reference, KeyPath);
}
bool TVDRBTreePage::DeleteLeafEntry(const uint8_t* Key, const uint8_t* Reference, TVDRKeyPath& KeyPath) {
  return Controller().DeleteLeafEntry(Key, Reference, KeyPath);
}
bool TVDRBTreePage::FindEntry(const uint8_t* Key, const uint8_t* Reference, TVDRKeyPath& Position) {
  return Controller().FindEntry(Key, Reference, Position);
}
bool TVDRBTreePage::GetFirstPosition(TVDRKeyPath& Position, TVDRBTreePagePtr* Leaf) {
  return Controller().GetFirstPosition(Position, Leaf);
}
bool TVDRBTreePage::GetLastPosition(TVDRKeyPath& Position, TVDRBTreePagePtr* Leaf) {
  return Controller().GetLastPosition(Position, Leaf);
}
bool TVDRBTreePage::FindByCondition(bool First, const uint8_t* Key, TVDRSearchCondition Operator,
                                    TVDRKeyPath& Position, TVDRBTreePagePtr* Leaf) {
  // An empty page has no entry that could meet a condition, so the controllers are called only
  // with at least one entry.
  if (EntryCount() == 0) return false;
  return Controller().FindByCondition(First, Key, Operator, Position, Leaf);
}
void TVDRBTreePage::FreeAllPages(bool KeepRootPage) { Controller().FreeAllPages(KeepRootPage); }
void TVDRBTreePage::CheckIntegrity(TVDRKeyPath& KeyPath) { Controller().CheckIntegrity(KeyPath); }
bool TVDRBTreePage::GetFirstKey(uint8_t* Key) { return Controller().GetFirstKey(Key); }
bool TVDRBTreePage::GetLastKey(uint8_t* Key) { return Controller().GetLastKey(Key); }
bool TVDRBTreePage::SortsAfterLastKey(const uint8_t* Key) { return Controller().SortsAfterLastKey(Key); }
bool TVDRBTreePage::GetFirstEntry(uint8_t* Key, uint8_t* Reference) {
  return Controller().GetFirstEntry(Key, Reference);
}
bool TVDRBTreePage::GetLastEntry(uint8_t* Key, uint8_t* Reference) { return Controller().GetLastEntry(Key, Reference); }

// Separator entries exist on nodes only and the common controller interface has no call for them,
// so this goes straight to the node controller. The leaf test stops entries with child references
// from being written among leaf entries.
void TVDRBTreePage::InsertNodeEntry(const uint8_t* Key, const uint8_t* Reference, TVDRKeyPath& KeyPath) {
  if (IsLeaf()) throw EVDRException(20020, "Internal index error");
  FNodeController.InsertNodeEntry(Key, Reference, KeyPath);
}

// Like InsertNodeEntry, for nodes only; the separate error number tells which of the two was
// called on a leaf.
void TVDRBTreePage::DeleteNodeEntry(TVDRKeyPath& KeyPath, bool MergeWithLeft) {
  if (IsLeaf()) throw EVDRException(20024, "Internal index error");
  FNodeController.DeleteNodeEntry(KeyPath, MergeWithLeft);
}
