#include "engine/storage/btree/VDRBTreeRecordIndex.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <functional>
#include <typeinfo>
#include <vector>

#include "engine/foundation/VDRError.h"
#include "engine/foundation/VDRScopeExit.h"
#include "engine/storage/btree/VDRBTreeBuilder.h"
#include "engine/storage/btree/VDRBTreeFormat.h"
#include "engine/storage/btree/VDRIndexManager.h"
#include "engine/storage/records/VDRRecordBitmap.h"
#include "engine/storage/tables/VDRConstraintManager.h"
#include "engine/storage/tables/VDRCursor.h"
#include "engine/storage/tables/VDRScanCondition.h"
#include "engine/storage/tables/VDRTableData.h"
#include "platform/rtl/Rounding.h"

namespace bf = vdr::btree_format;

namespace {

// A split halves a full page and moves a separator into the parent: the tree
// stays sound only while every page takes a few entries.
constexpr int32_t kLeastEntriesPerPage = 4;

// Narrows comparisons to a key prefix for one search and restores them.
class compare_scope {
 public:
  compare_scope(TVDRRecordKeyRef& KeyRef, int32_t FieldCount) : key_(KeyRef), saved_(KeyRef.FCompareFieldCount) {
    key_.FCompareFieldCount = std::min(FieldCount, key_.PartCount());
  }
  ~compare_scope() {
    key_.FCompareFieldCount = saved_;
    std::fill(key_.FCompareLengths.begin(), key_.FCompareLengths.end(), -1);
  }
  compare_scope(const compare_scope&) = delete;
  compare_scope& operator=(const compare_scope&) = delete;

 private:
  TVDRRecordKeyRef& key_;
  int32_t saved_;
};

const uint8_t* Ref(const TVDRPageItemID& RecordID) { return reinterpret_cast<const uint8_t*>(&RecordID); }

// Short keys as CompareShortKeys orders them; a key of one signed 32-bit
// part (Int32Part, as SingleInt32Part gives it) is compared in place: the
// general comparison costs calls per part, and searches compare a key with
// one entry after another. Reference2: the record of Key2, where a key cut
// short is compared in full.
int compare_short_keys(TVDRRecordKeyRef& KeyRef, const TVDRKeyPart* Int32Part, const uint8_t* Key1,
                       const uint8_t* Key2, int32_t SessionID, const uint8_t* Reference2) {
  if (Int32Part != nullptr) {
    const int32_t offset = Int32Part->OffsetInShortKeyBuffer;
    const int c = CompareInt32KeyValues(Key1 + offset, Key2 + offset);
    return Int32Part->Descending ? -c : c;
  }
  return KeyRef.CompareShortKeys(Key1, Key2, Reference2 != nullptr, SessionID, nullptr, Reference2);
}

const TVDRKeyPath& PathOf(const TVDRIndexPosition& Position) { return static_cast<const TVDRKeyPath&>(Position); }
TVDRKeyPath& PathOf(TVDRIndexPosition& Position) { return static_cast<TVDRKeyPath&>(Position); }

// Leaf entries as a number that sorts them: the leading key parts that are
// whole numbers (dates and times too), each a null bit and the value
// biased to sort unsigned (inverted when descending), and the record id
// after them when it fits too. A sort compares these numbers where the key
// comparison would read part after part of two entries far apart in memory.
class entry_sort_numbers {
 public:
  using number = unsigned __int128;

  explicit entry_sort_numbers(const TVDRRecordKeyRef& KeyRef) : key_size_(KeyRef.FShortKeySize) {
    int32_t bits = 0;
    for (const TVDRKeyPart& part : KeyRef.Parts) {
      const int32_t width = WidthOf(part);
      if (width == 0 || bits + 8 * width + 1 > kBits) return;
      parts_.push_back({part.OffsetInShortKeyBuffer, width, IsSigned(part.DataType), part.Descending});
      bits += 8 * width + 1;
    }
    keys_whole_ = true;
    references_in_ = KeyRef.FReferenceSize == kReferenceSize && bits + 8 * kReferenceSize <= kBits;
  }

  // Whether equal numbers mean equal keys; and equal entries besides.
  bool keys_whole() const { return keys_whole_; }
  bool references_in() const { return references_in_; }

  number of(const uint8_t* Entry) const {
    number n = 0;
    for (const part& p : parts_) {
      const int32_t bits = 8 * p.width + 1;
      const uint8_t* value = Entry + p.offset;
      number encoded = 0;
      if (value[0] != 1) encoded = (number{1} << (8 * p.width)) | ValueOf(p, value + 1);
      if (p.descending) encoded = ((number{1} << bits) - 1) - encoded;
      n = (n << bits) | encoded;
    }
    if (references_in_) {
      const uint8_t* reference = Entry + key_size_;
      const auto page = static_cast<uint32_t>(vdr::get_le<int32_t>(reference)) ^ 0x80000000u;
      n = (n << 48) | (number{page} << 16) | vdr::get_le<uint16_t>(reference + 4);
    }
    return n;
  }

 private:
  static constexpr int32_t kBits = 128;
  static constexpr int32_t kReferenceSize = 6;
  struct part {
    int32_t offset;
    int32_t width;
    bool is_signed;
    bool descending;
  };

  static int32_t WidthOf(const TVDRKeyPart& Part) {
    if (Part.AddedSize != 0) return 0;
    const int32_t width = NumberWidth(Part.DataType);
    return Part.ShortSize == width + 1 ? width : 0;
  }
  static int32_t NumberWidth(TVDRBaseFieldType Type) {
    switch (Type) {
      case bftSignedInt8:
      case bftUnsignedInt8: return 1;
      case bftSignedInt16:
      case bftUnsignedInt16: return 2;
      case bftSignedInt32:
      case bftUnsignedInt32:
      case bftDate:
      case bftTime: return 4;
      case bftSignedInt64: return 8;
      default: return 0;
    }
  }
  static bool IsSigned(TVDRBaseFieldType Type) {
    return Type != bftUnsignedInt8 && Type != bftUnsignedInt16 && Type != bftUnsignedInt32;
  }
  // The value as stored in the key (the machine's order, as the key
  // comparison reads it), biased so that unsigned order is its order: a
  // signed value's sign bit flipped.
  static uint64_t ValueOf(const part& Part, const uint8_t* Value) {
    static_assert(std::endian::native == std::endian::little, "a key's number is read as its low bytes");
    uint64_t value = 0;
    std::memcpy(&value, Value, static_cast<size_t>(Part.width));
    return Part.is_signed ? value ^ (uint64_t{1} << (8 * Part.width - 1)) : value;
  }

  int32_t key_size_;
  std::vector<part> parts_;
  bool keys_whole_ = false;
  bool references_in_ = false;
};

constexpr vdr::step_codes kStepCodes{20069, 20070};
constexpr vdr::step_codes kStepBackCodes{20069, 20071};

}  // namespace

TVDRPageManager& TVDRBTreeRecordIndex::Pages() const {
  vdr::page_transactions* transactions = FIndexManager->GetPageManager(*this);
  TVDRPageManager* pages = transactions != nullptr ? transactions->PageCache() : nullptr;
  if (pages == nullptr) throw EVDRException(20044, "Pointer is nil");
  return *pages;
}

void TVDRBTreeRecordIndex::CheckHasRoot(int32_t Code) const {
  if (!FIndexDef || FIndexDef->FRootPageNo == -1) throw EVDRException(Code, "Invalid page number");
}

TVDRBTreePagePtr TVDRBTreeRecordIndex::Root(int32_t SessionID, int32_t Code) const {
  CheckHasRoot(Code);
  return TVDRBTreePage::GetIndexPage(Pages(), *FKeyRef, SessionID, FIndexDef->FRootPageNo);
}

namespace {

// A record's short key for one insert, delete or unique check. Keys of
// usual indexes fit on the stack: a heap buffer each was two allocations per
// index and row of a bulk insert.
class stack_short_key {
 public:
  stack_short_key(TVDRRecordKeyRef& KeyRef, const uint8_t* RecordBuffer)
      : size_(static_cast<size_t>(KeyRef.FShortKeySize)) {
    const size_t size = size_;
    if (size > local_.size()) {
      heap_.assign(size, 0);
      data_ = heap_.data();
    } else {
      std::memset(local_.data(), 0, size);
      data_ = local_.data();
    }
    KeyRef.MakeShortKeyFromRecordBuffer(RecordBuffer, data_);
  }
  stack_short_key(const stack_short_key&) = delete;
  stack_short_key& operator=(const stack_short_key&) = delete;

  const uint8_t* data() const { return data_; }
  bool equals(const TVDRKeyBuffer& other) const {
    return other.size() == size_ && std::memcmp(other.data(), data_, size_) == 0;
  }

 private:
  static constexpr size_t kOnStack = 256;
  size_t size_;
  std::array<uint8_t, kOnStack> local_;
  std::vector<uint8_t> heap_;
  uint8_t* data_;
};

}  // namespace

TVDRKeyBuffer TVDRBTreeRecordIndex::ShortKey(const uint8_t* RecordBuffer) {
  TVDRKeyBuffer key = FKeyRef->AllocShortKeyBuffer();
  FKeyRef->MakeShortKeyFromRecordBuffer(RecordBuffer, key.data());
  return key;
}

void TVDRBTreeRecordIndex::BuildKeyRef() {
  auto key = std::make_unique<TVDRRecordKeyRef>();
  key->Assign(*FIndexDef, FIndexManager->FTableData);
  key->FReferenceSize = 6;
  FKeyRef = std::move(key);
}

void TVDRBTreeRecordIndex::CheckKeyFitsPage() const {
  const int64_t entry = int64_t{FKeyRef->FShortKeySize} + FKeyRef->FReferenceSize;
  if (bf::kHeaderSize + kLeastEntriesPerPage * entry > Pages().GetPageDataSize())
    throw EVDRException(20174,
                        "Cannot create index. Key is too large to fit in current database page. Please increase "
                        "page size of database file or decrease key size");
}

// ------------------------------------------------------------- lifecycle

void TVDRBTreeRecordIndex::CreateIndex(TVDRCursor* Cursor, const TVDRIndexDef& aIndexDef) {
  TreeChanging();
  TVDRIndex::CreateIndex(Cursor, aIndexDef);
  BuildKeyRef();
  CheckKeyFitsPage();
  const int32_t sid = Cursor != nullptr ? Cursor->GetSessionID() : -2;
  // Where a key is cut short, entries whose stored prefixes tie stand in
  // the order of their full values, read back from their records, and a
  // value that ends inside its prefix ties with a longer one only when it
  // is the one compared first: no sort reproduces that, only insertion.
  if (Cursor != nullptr && !FKeyRef->HasCutParts()) {
    BuildFromRecords(sid);
    return;
  }
  {
    TVDRBTreePagePtr root = TVDRBTreePage::AddIndexPage(Pages(), *FKeyRef, sid);
    root->InitAsRoot();
    root->SetDirty();
    FIndexDef->FRootPageNo = root->PageNo();
  }
  if (Cursor == nullptr) return;
  const bool unique = FIndexDef->FUnique || FIndexDef->FPrimary;
  VisitEveryRecord(sid, [&](const uint8_t* RecordBuffer, const TVDRPageItemID& RecordID) {
    if (unique && !CanInsertRecord(sid, RecordBuffer)) RefuseDuplicateKeys();
    InsertEntry(sid, RecordBuffer, RecordID);
  });
}

void TVDRBTreeRecordIndex::VisitEveryRecord(
    int32_t SessionID, const std::function<void(const uint8_t*, const TVDRPageItemID&)>& Visit) const {
  TVDRBaseRecordManager& records = *FIndexManager->FTableData->FRecordManager;
  std::vector<uint8_t> buffer(static_cast<size_t>(records.FRecordBufferSize), 0);
  if (records.VisitRecords(SessionID, buffer.data(),
                           [&](const TVDRPageItemID& RecordID) { Visit(buffer.data(), RecordID); }))
    return;
  TVDRNavigationInfo nav;
  nav.GetRecordMode = grmNext;
  nav.FirstPosition = true;
  nav.RecordBuffer = buffer.data();
  for (records.GetRecordBuffer(SessionID, nav); nav.GetRecordResult == grrOK; records.GetRecordBuffer(SessionID, nav))
    Visit(buffer.data(), nav.RecordID);
}

// The keys are read once, sorted as the leaves order their entries, and the
// tree is written from them; a unique index is refused before any page of
// it is written.
void TVDRBTreeRecordIndex::BuildFromRecords(int32_t SessionID) {
  const size_t key_size = static_cast<size_t>(FKeyRef->FShortKeySize);
  const size_t entry_size = key_size + FKeyRef->FReferenceSize;
  std::vector<uint8_t> entries;
  entries.reserve(static_cast<size_t>(std::max<int64_t>(FIndexManager->FTableData->FRecordManager->FRecordCount, 0)) *
                  entry_size);
  VisitEveryRecord(SessionID, [&](const uint8_t* RecordBuffer, const TVDRPageItemID& RecordID) {
    const size_t at = entries.size();
    entries.resize(at + entry_size);
    FKeyRef->MakeShortKeyFromRecordBuffer(RecordBuffer, entries.data() + at);
    std::memcpy(entries.data() + at + key_size, Ref(RecordID), FKeyRef->FReferenceSize);
  });
  // The buffer the keys were made from is gone.
  FKeyRef->LRecordBuffer = nullptr;
  struct sort_item {
    entry_sort_numbers::number number;
    const uint8_t* entry;
  };
  const entry_sort_numbers numbers(*FKeyRef);
  std::vector<sort_item> items(entries.size() / entry_size);
  for (size_t k = 0; k < items.size(); ++k) {
    const uint8_t* entry = entries.data() + k * entry_size;
    items[k] = {numbers.of(entry), entry};
  }
  std::vector<const uint8_t*> order;
  {
    const compare_scope scope(*FKeyRef, FKeyRef->PartCount());
    const TVDRKeyPart* int32_part = FKeyRef->SingleInt32Part();
    const auto compare_keys = [&](const uint8_t* A, const uint8_t* B) {
      return compare_short_keys(*FKeyRef, int32_part, A, B, SessionID, nullptr);
    };
    std::sort(items.begin(), items.end(), [&](const sort_item& A, const sort_item& B) {
      if (A.number != B.number) return A.number < B.number;
      if (!numbers.keys_whole()) {
        const int c = compare_keys(A.entry, B.entry);
        if (c != 0) return c < 0;
      }
      return !numbers.references_in() &&
             TVDRBTreeKeyRef::CompareReferences(A.entry + key_size, B.entry + key_size, FKeyRef->FReferenceSize) < 0;
    });
    // Keys a unique index's search takes as equal stand side by side now.
    if ((FIndexDef->FUnique || FIndexDef->FPrimary) &&
        std::adjacent_find(items.begin(), items.end(), [&](const sort_item& A, const sort_item& B) {
          return compare_keys(A.entry, B.entry) == 0;
        }) != items.end())
      RefuseDuplicateKeys();
    order.reserve(items.size());
    for (const sort_item& item : items) order.push_back(item.entry);
  }
  // Gone before the pages are: the build holds the entries, their order
  // and the tree's pages, not the sort's numbers as well.
  std::vector<sort_item>().swap(items);
  FIndexDef->FRootPageNo = vdr::build_btree(Pages(), *FKeyRef, SessionID, order);
}

// A unique index over records that share a key would hold a constraint the
// table breaks: it is refused as the second record would be.
void TVDRBTreeRecordIndex::RefuseDuplicateKeys() const {
  throw DuplicateKeyError(FIndexDef->FPrimary, KeyConstraintName(*FIndexDef));
}

void TVDRBTreeRecordIndex::OpenIndex(const TVDRIndexDef& aIndexDef) {
  TreeChanging();
  TVDRIndex::OpenIndex(aIndexDef);
  BuildKeyRef();
}

void TVDRBTreeRecordIndex::DropIndex(int32_t SessionID) {
  TreeChanging();
  Root(SessionID, 20119)->FreeAllPages(false);
  FIndexDef->FRootPageNo = -1;
}

void TVDRBTreeRecordIndex::EmptyIndex(int32_t SessionID) {
  TreeChanging();
  TVDRBTreePagePtr root = Root(SessionID, 20120);
  root->FreeAllPages(true);
  root->InitAsRoot();
  root->SetDirty();
}

void TVDRBTreeRecordIndex::RebuildTemporaryIndex(TVDRCursor* Cursor) {
  DropIndex(Cursor != nullptr ? Cursor->GetSessionID() : -2);
  const TVDRIndexDef definition = [this] {
    TVDRIndexDef copy;
    copy.Assign(*FIndexDef);
    return copy;
  }();
  CreateIndex(Cursor, definition);
}

// --------------------------------------------------------------- entries

void TVDRBTreeRecordIndex::InsertEntry(int32_t SessionID, const uint8_t* RecordBuffer,
                                       const TVDRPageItemID& RecordID) {
  // An index of a file made elsewhere may hold keys no page can take: it is
  // read, never grown.
  CheckKeyFitsPage();
  CheckHasRoot(20127);
  const stack_short_key key(*FKeyRef, RecordBuffer);
  // The unique check of this key took the session's look-up that missed it,
  // and since then only the record checked was added (the table's state one
  // on): the insert starts on the leaf the look-up ended on.
  const bool kept = FKept.Missed && FKept.Checked && FKept.Valid && FKept.SessionID == SessionID &&
                    FKept.TreeChanges == FTreeChanges && FKept.SessionEnds == Pages().SessionEnds() &&
                    TableState() == FKept.TableState + 1 && key.equals(FKept.Key);
  TVDRKeyPath path;
  TVDRBTreePagePtr leaf;
  if (kept) {
    const TVDRKeyPathItem& at = FKept.Path.Items[FKept.Path.Count - 1];
    leaf = TVDRBTreePage::GetIndexPage(Pages(), *FKeyRef, SessionID, at.PageNo);
    if (leaf->IsLeaf() && leaf->EntryCount() == at.EntryCount && at.EntryNo >= 0 && at.EntryNo <= at.EntryCount) {
      path.Assign(FKept.Path);
      path.DeleteLastItem();
    } else {
      leaf.reset();
    }
  }
  TreeChanging();
  if (!leaf) {
    Root(SessionID, 20127)->InsertLeafEntry(key.data(), Ref(RecordID), path);
    return;
  }
  const int32_t nodes = path.Count;
  // No entry of a unique index has the key: the look-up's place for it is
  // where the insert's own search of the leaf puts it.
  leaf->FLeafController.InsertLeafEntryAt(key.data(), Ref(RecordID), FKept.Path.Items[nodes].EntryNo, path);
  // Without a split the path ends on the new entry: the next look-up, mostly
  // of the key after it, starts there.
  if (path.Count == nodes + 1) KeepPosition(SessionID, path, false, key.data());
}

bool TVDRBTreeRecordIndex::DeleteEntry(int32_t SessionID, const uint8_t* RecordBuffer,
                                       const TVDRPageItemID& RecordID) {
  TreeChanging();
  TVDRBTreePagePtr root = Root(SessionID, 20127);
  const stack_short_key key(*FKeyRef, RecordBuffer);
  TVDRKeyPath path;
  return root->DeleteLeafEntry(key.data(), Ref(RecordID), path);
}

void TVDRBTreeRecordIndex::InsertRecord(TVDRCursor* Cursor) {
  InsertEntry(Cursor->GetSessionID(), Cursor->FCurrentRecordBuffer, Cursor->CurrentRecordID);
}

void TVDRBTreeRecordIndex::DeleteRecord(TVDRCursor* Cursor) {
  if (!DeleteEntry(Cursor->GetSessionID(), Cursor->FCurrentRecordBuffer, Cursor->CurrentRecordID))
    throw EVDRException(20027, "Index error: cannot delete entry. Entry not found");
}

void TVDRBTreeRecordIndex::UpdateRecord(TVDRCursor* Cursor, bool BeforeNewRecordIsStored) {
  if (Cursor->FEditRecordBuffer == nullptr) {
    ReplaceEntryOfStoredRecord(*Cursor, BeforeNewRecordIsStored);
    return;
  }
  if (CompareRecordBuffersByIndex(Cursor->FEditRecordBuffer, Cursor->FCurrentRecordBuffer,
                                  FKeyRef->PartCount()) == 0)
    return;
  const int32_t sid = Cursor->GetSessionID();
  if (!BeforeNewRecordIsStored) {
    InsertEntry(sid, Cursor->FCurrentRecordBuffer, Cursor->CurrentRecordID);
    return;
  }
  if (!DeleteEntry(sid, Cursor->FEditRecordBuffer, Cursor->CurrentRecordID))
    throw EVDRException(20250, "Index error: cannot delete entry. Entry not found");
}

// Without the record as it was before the edit, the entry of the stored
// record is taken out before and the new one put in after.
void TVDRBTreeRecordIndex::ReplaceEntryOfStoredRecord(TVDRCursor& Cursor, bool BeforeNewRecordIsStored) {
  const int32_t sid = Cursor.GetSessionID();
  if (!BeforeNewRecordIsStored) {
    InsertEntry(sid, Cursor.FCurrentRecordBuffer, Cursor.CurrentRecordID);
    return;
  }
  std::vector<uint8_t> stored(static_cast<size_t>(FIndexManager->FTableData->FRecordManager->FRecordBufferSize));
  TVDRNavigationInfo nav;
  nav.RecordID = Cursor.CurrentRecordID;
  nav.RecordBuffer = stored.data();
  ReadRecord(sid, nav);
  if (nav.GetRecordResult != grrOK || !DeleteEntry(sid, stored.data(), Cursor.CurrentRecordID))
    throw EVDRException(20250, "Index error: cannot delete entry. Entry not found");
}

bool TVDRBTreeRecordIndex::CanInsertRecord(int32_t SessionID, const uint8_t* RecordBuffer) {
  if (!FIndexDef->FUnique && !FIndexDef->FPrimary) return true;
  CheckHasRoot(20126);
  const stack_short_key key(*FKeyRef, RecordBuffer);
  // The session's look-up of this key missed, and the tree is as it was.
  if (FKept.Missed && KeptPositionHolds(SessionID) && key.equals(FKept.Key)) {
    FKept.Checked = true;
    return true;
  }
  TVDRBTreePagePtr root = Root(SessionID, 20126);
  // A key after the last one (numbers counted up) cannot be taken yet.
  if (root->SortsAfterLastKey(key.data())) return true;
  TVDRKeyPath path;
  return !root->FindByCondition(true, key.data(), scEqual, path);
}

bool TVDRBTreeRecordIndex::CanUpdateRecord(int32_t SessionID, const uint8_t* OldRecordBuffer,
                                           const uint8_t* NewRecordBuffer) {
  if (CompareRecordBuffersByIndex(OldRecordBuffer, NewRecordBuffer, FKeyRef->PartCount()) == 0) return true;
  return CanInsertRecord(SessionID, NewRecordBuffer);
}

int TVDRBTreeRecordIndex::CompareRecordBuffersByIndex(const uint8_t* Buffer1, const uint8_t* Buffer2,
                                                      int32_t IndexFieldCount) {
  // A search compares the bounds of its ranges: keys of the usual sizes are
  // made on the stack, not in two buffers on the heap per comparison.
  constexpr size_t kOnStack = 512;
  const size_t size = static_cast<size_t>(FKeyRef->FFullKeySize);
  std::array<uint8_t, 2 * kOnStack> stack;
  TVDRKeyBuffer heap;
  if (size > kOnStack) heap.assign(2 * size, 0);
  uint8_t* const full1 = size > kOnStack ? heap.data() : stack.data();
  uint8_t* const full2 = full1 + size;
  if (size <= kOnStack) std::memset(full1, 0, 2 * size);
  FKeyRef->MakeFullKeyFromRecordBuffer(Buffer1, full1);
  FKeyRef->MakeFullKeyFromRecordBuffer(Buffer2, full2);
  compare_scope scope(*FKeyRef, IndexFieldCount);
  return FKeyRef->CompareFullKeys(full1, full2);
}

void TVDRBTreeRecordIndex::OrderKey(const uint8_t* RecordBuffer, std::vector<uint8_t>& Key) {
  Key.resize(static_cast<size_t>(FKeyRef->FShortKeySize));
  FKeyRef->MakeShortKeyFromRecordBuffer(RecordBuffer, Key.data());
}

// As the leaves order their entries: by the whole key, then by reference.
void TVDRBTreeRecordIndex::OrderRecords(std::vector<TVDROrderedRecord>& Records) {
  const compare_scope scope(*FKeyRef, FKeyRef->PartCount());
  const TVDRKeyPart* int32_part = FKeyRef->SingleInt32Part();
  std::sort(Records.begin(), Records.end(), [&](const TVDROrderedRecord& A, const TVDROrderedRecord& B) {
    const int c = compare_short_keys(*FKeyRef, int32_part, A.Key.data(), B.Key.data(), -1, nullptr);
    if (c != 0) return c < 0;
    return TVDRBTreeKeyRef::CompareReferences(Ref(A.RecordID), Ref(B.RecordID), FKeyRef->FReferenceSize) < 0;
  });
}

// ------------------------------------------------------------ navigation

TVDRBTreePagePtr TVDRBTreeRecordIndex::LeafOf(int32_t SessionID, const TVDRKeyPath& Path, TVDRBTreePagePtr Held) const {
  const TVDRKeyPathItem& item = Path.Items[Path.Count - 1];
  TVDRBTreePagePtr leaf = Held && Held->PageNo() == item.PageNo
                              ? std::move(Held)
                              : TVDRBTreePage::GetIndexPage(Pages(), *FKeyRef, SessionID, item.PageNo);
  if (!leaf->IsLeaf() || item.EntryNo < 0 || item.EntryNo >= leaf->EntryCount())
    throw EVDRException(20069, "Index error: invalid position");
  return leaf;
}

TVDRPageItemID TVDRBTreeRecordIndex::ReferenceIn(const TVDRBTreePage& Leaf, const TVDRKeyPath& Path) {
  TVDRPageItemID id;
  std::memcpy(&id, Leaf.GetPReference(Path.Items[Path.Count - 1].EntryNo), sizeof id);
  return id;
}

void TVDRBTreeRecordIndex::ReadRecord(int32_t SessionID, TVDRNavigationInfo& NavigationInfo) const {
  const TVDRGetRecordMode mode = NavigationInfo.GetRecordMode;
  NavigationInfo.GetRecordMode = grmCurrent;
  FIndexManager->FTableData->FRecordManager->GetRecordBuffer(SessionID, NavigationInfo);
  NavigationInfo.GetRecordMode = mode;
}

const TVDRKeyPath* TVDRIndexPositionCache::Find(int32_t IndexID, const TVDRPageItemID& RecordID,
                                                int32_t TableState) const {
  for (const int k : {FNewest, 1 - FNewest}) {
    const entry& e = FEntries[k];
    if (e.IndexID == IndexID && e.RecordID == RecordID && e.TableState == TableState) return &e.Position;
  }
  return nullptr;
}

void TVDRIndexPositionCache::Clear() {
  for (entry& e : FEntries) {
    e.IndexID = -1;
    e.RecordID = {};
    e.TableState = -1;
  }
  FNewest = 0;
}

void TVDRIndexPositionCache::Keep(int32_t IndexID, const TVDRPageItemID& RecordID, int32_t TableState,
                                  const TVDRKeyPath& Position) {
  // The same record again replaces its own entry, so the one before stays.
  const entry& newest = FEntries[FNewest];
  if (!(newest.IndexID == IndexID && newest.RecordID == RecordID)) FNewest = 1 - FNewest;
  entry& e = FEntries[FNewest];
  e.IndexID = IndexID;
  e.RecordID = RecordID;
  e.TableState = TableState;
  e.Position.Assign(Position);
}

void TVDRBTreeRecordIndex::Deliver(int32_t SessionID, const TVDRKeyPath& Path, TVDRNavigationInfo& NavigationInfo,
                                   TVDRIndexPositionCache* Cache, int32_t TableState, TVDRBTreePagePtr Leaf) const {
  NavigationInfo.GetRecordResult = grrOK;
  NavigationInfo.FirstPosition = NavigationInfo.LastPosition = false;
  NavigationInfo.RecordID = ReferenceIn(*LeafOf(SessionID, Path, std::move(Leaf)), Path);
  ReadRecord(SessionID, NavigationInfo);
  if (Cache != nullptr) Cache->Keep(IndexID(), NavigationInfo.RecordID, TableState, Path);
}

bool TVDRBTreeRecordIndex::GetPosition(int32_t SessionID, bool First, TVDRKeyPath& KeyPath, bool GoForward,
                                       TVDRBTreePagePtr* Leaf) {
  if (First) {
    KeyPath.Clear();
    TVDRBTreePagePtr root = Root(SessionID, 20123);
    const bool found = GoForward ? root->GetFirstPosition(KeyPath, Leaf) : root->GetLastPosition(KeyPath, Leaf);
    return vdr::hand_on_leaf(found, root, Leaf);
  }
  return vdr::step_key_path(Pages(), *FKeyRef, SessionID, KeyPath, GoForward, GoForward ? kStepCodes : kStepBackCodes);
}

void TVDRBTreeRecordIndex::GetRecordBuffer(int32_t SessionID, TVDRNavigationInfo& NavigationInfo,
                                           TVDRIndexPositionCache* IndexPositionCache, int32_t TableState) {
  if (NavigationInfo.GetRecordMode == grmCurrent)
    throw EVDRException(20053, "Invalid 'get record' mode for index: grmCurrent");
  // Every way below reads the root or the pages of a known path itself: a
  // step of a scan need not read the root page as well.
  CheckHasRoot(20123);
  const bool forward = NavigationInfo.GetRecordMode == grmNext;
  TVDRKeyPath path;
  TVDRBTreePagePtr leaf;
  bool found = false, step = false;
  if (NavigationInfo.FirstPosition || NavigationInfo.LastPosition) {
    found = GetPosition(SessionID, true, path, NavigationInfo.FirstPosition, &leaf);
  } else if (const TVDRKeyPath* cached = IndexPositionCache != nullptr
                                             ? IndexPositionCache->Find(IndexID(), NavigationInfo.RecordID, TableState)
                                             : nullptr) {
    path.Assign(*cached);
    found = step = true;
  } else {
    found = step = GetIndexPosition(SessionID, NavigationInfo.RecordID, NavigationInfo.RecordBuffer, path);
  }
  if (!found) {
    NavigationInfo.GetRecordResult = grrError;
    return;
  }
  if (step && !GetPosition(SessionID, false, path, forward)) {
    NavigationInfo.GetRecordResult = forward ? grrEOF : grrBOF;
    NavigationInfo.LastPosition = forward;
    NavigationInfo.FirstPosition = !forward;
    return;
  }
  Deliver(SessionID, path, NavigationInfo, IndexPositionCache, TableState, std::move(leaf));
}

void TVDRBTreeRecordIndex::GetClosestRecordBuffer(int32_t SessionID, TVDRNavigationInfo& NavigationInfo,
                                                  TVDRIndexPositionCache* IndexPositionCache, int32_t TableState) {
  TVDRBTreePagePtr root = Root(SessionID, 20293);
  const bool forward = NavigationInfo.GetRecordMode == grmNext;
  const TVDRKeyBuffer key = ShortKey(NavigationInfo.RecordBuffer);
  TVDRKeyPath path;
  TVDRBTreePagePtr leaf;
  const bool found = root->FindByCondition(forward, key.data(), forward ? scGreater : scLower, path, &leaf);
  vdr::hand_on_leaf(found, root, &leaf);
  root.reset();
  if (!found) {
    NavigationInfo.GetRecordResult = forward ? grrEOF : grrBOF;
    NavigationInfo.LastPosition = forward;
    NavigationInfo.FirstPosition = !forward;
    return;
  }
  Deliver(SessionID, path, NavigationInfo, IndexPositionCache, TableState, std::move(leaf));
}

bool TVDRBTreeRecordIndex::GetIndexPosition(int32_t SessionID, const TVDRPageItemID& RecordID,
                                            const uint8_t* RecordBuffer, TVDRIndexPosition& IndexPosition) {
  TVDRKeyPath& path = PathOf(IndexPosition);
  path.Clear();
  TVDRBTreePagePtr root = Root(SessionID, 20124);
  const TVDRKeyBuffer key = ShortKey(RecordBuffer);
  return root->FindEntry(key.data(), Ref(RecordID), path);
}

int TVDRBTreeRecordIndex::CompareRecordPositionsInIndex(const TVDRIndexPosition& RecordPosition1,
                                                        const TVDRIndexPosition& RecordPosition2) {
  return PathOf(RecordPosition1).Compare(PathOf(RecordPosition2));
}

// -------------------------------------------------------- record numbers

int64_t TVDRBTreeRecordIndex::GetRecNoByRecordID(int32_t SessionID, const TVDRPageItemID& RecordID,
                                                 const uint8_t* RecordBuffer) {
  TVDRKeyPath path;
  if (!GetIndexPosition(SessionID, RecordID, RecordBuffer, path)) return -1;
  const TVDRKeyPathItem& item = path.Items[path.Count - 1];
  int64_t recNo = item.EntryNo + 1;
  int64_t budget = Pages().GetPageCount();
  int32_t pageNo = item.PageNo;
  for (;;) {
    TVDRBTreePagePtr leaf = TVDRBTreePage::GetIndexPage(Pages(), *FKeyRef, SessionID, pageNo);
    if (pageNo != item.PageNo) recNo += leaf->EntryCount();
    pageNo = leaf->LeftPageNo();
    if (pageNo == -1) break;
    if (--budget < 0)
      throw EVDRException(20032, "Index integrity error. Circular links. PageNo=%d EntryNo=%d", pageNo, 0);
  }
  return recNo;
}

TVDRPageItemID TVDRBTreeRecordIndex::GetRecordIDByRecNo(int32_t SessionID, int64_t RecNo) {
  TVDRKeyPath path;
  if (!GetPosition(SessionID, true, path, true))
    throw EVDRException(20074, "Cannot retrieve record from empty index");
  int64_t sum = 0, budget = Pages().GetPageCount();
  for (int32_t pageNo = path.Items[path.Count - 1].PageNo; pageNo != -1 && RecNo >= 1; --budget) {
    if (budget < 0)
      throw EVDRException(20032, "Index integrity error. Circular links. PageNo=%d EntryNo=%d", pageNo, 0);
    TVDRBTreePagePtr leaf = TVDRBTreePage::GetIndexPage(Pages(), *FKeyRef, SessionID, pageNo);
    if (sum + leaf->EntryCount() >= RecNo) {
      TVDRPageItemID id;
      std::memcpy(&id, leaf->GetPReference(static_cast<int32_t>(RecNo - sum - 1)), sizeof id);
      return id;
    }
    sum += leaf->EntryCount();
    pageNo = leaf->RightPageNo();
  }
  throw EVDRException(20075, "Cannot set RecNo greater than RecordCount");
}

int32_t TVDRBTreeRecordIndex::GetMaxEntriesPerPage() { return Pages().GetPageDataSize() / (FKeyRef->FShortKeySize + 4); }

int64_t TVDRBTreeRecordIndex::GetBitNoByIndexPosition(const TVDRIndexPosition& IndexPos) {
  return PathOf(IndexPos).GetBitmapRecNoByIndexPosition(GetMaxEntriesPerPage());
}

void TVDRBTreeRecordIndex::GetIndexPositionByBitNo(int64_t BitNo, TVDRIndexPosition& IndexPos) {
  PathOf(IndexPos).FillItemsByBitmapRecNo(BitNo, GetMaxEntriesPerPage());
}

void TVDRBTreeRecordIndex::GetRecordIDByIndexPosition(int32_t SessionID, const TVDRIndexPosition& IndexPos,
                                                      TVDRPageItemID& RecordID) {
  const TVDRKeyPath& path = PathOf(IndexPos);
  if (path.Count <= 0) throw EVDRException(20069, "Index error: invalid position");
  TVDRBTreePagePtr page = Root(SessionID, 20123);
  for (int32_t level = 0; level < path.Count; ++level) {
    const int32_t entry = path.Items[level].EntryNo;
    const bool last = level == path.Count - 1;
    if (entry < 0 || entry >= page->EntryCount() || page->IsLeaf() != last)
      throw EVDRException(20069, "Index error: invalid position");
    if (last) {
      std::memcpy(&RecordID, page->GetPReference(entry), sizeof RecordID);
      return;
    }
    page = page->GetIndexPage(SessionID, page->GetChildPageNo(entry));
  }
}

// ----------------------------------------------------------------- views

void TVDRBTreeRecordIndex::ApplyDistinctToRecordBitmap(int32_t SessionID, TVDRRecordBitmap& Bitmap,
                                                       int32_t DistinctFieldCount) {
  compare_scope scope(*FKeyRef, DistinctFieldCount);
  TVDRKeyPath path;
  bool have = false;
  TVDRKeyBuffer kept = FKeyRef->AllocShortKeyBuffer();
  TVDRPageItemID keptID;
  for (bool more = GetPosition(SessionID, true, path, true); more; more = GetPosition(SessionID, false, path, true)) {
    if (!Bitmap.IsRecordVisible(IndexID(), path)) continue;
    const TVDRKeyPathItem& item = path.Items[path.Count - 1];
    TVDRBTreePagePtr leaf = TVDRBTreePage::GetIndexPage(Pages(), *FKeyRef, SessionID, item.PageNo);
    const uint8_t* key = leaf->GetPKey(item.EntryNo);
    const uint8_t* ref = leaf->GetPReference(item.EntryNo);
    if (have && FKeyRef->CompareShortKeys(key, kept.data(), true, SessionID, ref, Ref(keptID)) == 0) {
      Bitmap.HideRecord(IndexID(), path);
      continue;
    }
    std::memcpy(kept.data(), key, kept.size());
    std::memcpy(&keptID, ref, sizeof keptID);
    have = true;
  }
}

bool TVDRBTreeRecordIndex::FindOnLeafOf(int32_t SessionID, bool First, const TVDRKeyPath& Near, const uint8_t* Key,
                                        TVDRSearchCondition Operator, TVDRKeyPath& Path, TVDRBTreePagePtr* Leaf) {
  if (Near.Count <= 0 || Operator == scNone) return false;
  const TVDRKeyPathItem& item = Near.Items[Near.Count - 1];
  TVDRBTreePagePtr leaf = TVDRBTreePage::GetIndexPage(Pages(), *FKeyRef, SessionID, item.PageNo);
  const int32_t count = leaf->EntryCount();
  if (!leaf->IsLeaf() || count == 0 || count != item.EntryCount) return false;
  int32_t p = 0;
  const bool here = First ? leaf->FLeafController.FindFirstByCondition(Key, Operator, p) && p > 0
                          : leaf->FLeafController.FindLastByCondition(Key, Operator, p) && p < count - 1;
  if (!here) return false;
  Path.Assign(Near);
  Path.Items[Path.Count - 1].EntryNo = p;
  if (Leaf != nullptr && !*Leaf) *Leaf = std::move(leaf);
  return true;
}

bool TVDRBTreeRecordIndex::FindByCondition(int32_t SessionID, bool First, const TVDRScanSearchCondition& Condition,
                                           TVDRKeyPath& Path, TVDRBTreePagePtr* Leaf, const TVDRKeyPath* Near) {
  if (const kept_descent* kept = KeptDescent(SessionID, First, Condition)) {
    Path.Assign(kept->Path);
    return kept->Found;
  }
  FConditionKey.resize(static_cast<size_t>(FKeyRef->FShortKeySize));
  FKeyRef->MakeShortKeyFromRecordBuffer(Condition.KeyRecordBuffer, FConditionKey.data());
  compare_scope scope(*FKeyRef, Condition.KeyFieldCount);
  FKeyRef->SetPartialCompare(Condition.KeyRecordBuffer, Condition.PartialCompare);
  bool found = Near != nullptr &&
               FindOnLeafOf(SessionID, First, *Near, FConditionKey.data(), Condition.Condition, Path, Leaf);
  if (!found) {
    Path.Clear();
    TVDRBTreePagePtr root = Root(SessionID, 20123);
    found = root->FindByCondition(First, FConditionKey.data(), Condition.Condition, Path, Leaf);
    vdr::hand_on_leaf(found, root, Leaf);
  }
  if (FKeepDescents && Condition.KeyRecordBuffer != nullptr) {
    // A range's two bounds, and a second range's, are all a search keeps;
    // the oldest one's room serves the next.
    constexpr size_t kMostKept = 4;
    if (FKeptCount == kMostKept) std::rotate(FKeptDescents.begin(), FKeptDescents.begin() + 1, FKeptDescents.end());
    else if (++FKeptCount > FKeptDescents.size()) FKeptDescents.emplace_back();
    kept_descent& kept = FKeptDescents[FKeptCount - 1];
    kept.First = First;
    kept.Condition = Condition.Condition;
    kept.KeyFieldCount = Condition.KeyFieldCount;
    kept.PartialCompare = Condition.PartialCompare;
    kept.SessionID = SessionID;
    kept.TableState = TableState();
    kept.Key.assign(Condition.KeyRecordBuffer, Condition.KeyRecordBuffer + Condition.KeyRecordBufferSize);
    kept.Found = found;
    kept.Path.Assign(Path);
  }
  return found;
}

void TVDRBTreeRecordIndex::KeepDescents(bool Keep) {
  FKeepDescents = Keep;
  FKeptCount = 0;
}

int32_t TVDRBTreeRecordIndex::TableState() const {
  return FIndexManager != nullptr && FIndexManager->FTableData != nullptr ? FIndexManager->FTableData->GetTableState()
                                                                          : 0;
}

const TVDRBTreeRecordIndex::kept_descent* TVDRBTreeRecordIndex::KeptDescent(
    int32_t SessionID, bool First, const TVDRScanSearchCondition& Condition) const {
  if (!FKeepDescents || Condition.KeyRecordBuffer == nullptr) return nullptr;
  for (size_t k = 0; k < FKeptCount; ++k) {
    const kept_descent& kept = FKeptDescents[k];
    if (kept.First == First && kept.Condition == Condition.Condition && kept.KeyFieldCount == Condition.KeyFieldCount &&
        kept.PartialCompare == Condition.PartialCompare && kept.SessionID == SessionID &&
        kept.Key.size() == static_cast<size_t>(Condition.KeyRecordBufferSize) && kept.TableState == TableState() &&
        std::memcmp(kept.Key.data(), Condition.KeyRecordBuffer, kept.Key.size()) == 0)
      return &kept;
  }
  return nullptr;
}

bool TVDRBTreeRecordIndex::FindRecord(int32_t SessionID, bool Restart, bool GoForward,
                                      const TVDRScanSearchCondition* StartCondition,
                                      const TVDRScanSearchCondition* EndCondition, uint8_t* RecordBuffer,
                                      TVDRPageItemID& RecordID, TVDRIndexSearchInfo& SearchInfo) {
  // The info is this index's own, made for the search: the exact type
  // tells it as a cast would, for less.
  if (typeid(SearchInfo) != typeid(TVDRBTreeSearchInfo)) throw EVDRException(20077, "Pointer is nil");
  auto* info = static_cast<TVDRBTreeSearchInfo*>(&SearchInfo);
  if (Restart && info->Started) throw EVDRException(20078, "Index error: invalid params");
  TVDRKeyPath& current = info->CurrentPosition;
  // The leaf a descent below or the last hit ended on; read again only
  // when the position moved off it.
  TVDRBTreePagePtr leaf = std::move(info->Leaf);
  bool step = !Restart;
  if (Restart || !info->Started) {
    bool found = false;
    if (StartCondition != nullptr) {
      found = FindByCondition(SessionID, GoForward, *StartCondition, current, &leaf);
      if (found && !Restart) {
        TVDRKeyPath own;
        const bool ownFound = PositionOf(SessionID, RecordID, RecordBuffer, *info, own);
        const int c = ownFound ? own.Compare(current) : -1;
        if (ownFound && (GoForward ? c >= 0 : c <= 0)) {
          current.Assign(own);
        } else {
          // Land on the condition's first entry with the step below.
          TVDRKeyPath before;
          before.Assign(current);
          if (GetPosition(SessionID, false, before, !GoForward))
            current.Assign(before);
          else
            step = false;
        }
      }
    } else if (Restart) {
      found = GetPosition(SessionID, true, current, GoForward, &leaf);
    } else {
      found = PositionOf(SessionID, RecordID, RecordBuffer, *info, current);
    }
    if (!found) return false;
    if (!info->Started && StartCondition != nullptr) {
      if (EndCondition == nullptr && StartCondition->Condition == scEqual) {
        info->EndsWithEqualKeys = true;
      } else {
        const TVDRScanSearchCondition& end = EndCondition != nullptr ? *EndCondition : *StartCondition;
        // The end compares as the start does; copied (with its key) only
        // where it does not already.
        const bool recompare = end.PartialCompare != StartCondition->PartialCompare;
        TVDRScanSearchCondition recompared;
        if (recompare) {
          recompared.Assign(end);
          recompared.PartialCompare = StartCondition->PartialCompare;
        }
        const TVDRScanSearchCondition& bound = recompare ? recompared : end;
        auto endPath = std::make_unique<TVDRKeyPath>();
        // A narrow range ends on the leaf it starts on: no second descent.
        if (!FindByCondition(SessionID, !GoForward, bound, *endPath, nullptr, &current)) return false;
        info->EndPosition = std::move(endPath);
      }
    }
  }
  if (step && !GetPosition(SessionID, false, current, GoForward)) return false;
  // The leaf of the step is read once for the run's end and the reference.
  if (step && info->EndsWithEqualKeys) {
    if (StartCondition == nullptr) throw EVDRException(20078, "Index error: invalid params");
    leaf = LeafOf(SessionID, current, std::move(leaf));
    if (!EntryMatches(SessionID, *StartCondition, *leaf, current, info->StartKey)) return false;
  }
  if (info->EndPosition) {
    const int c = current.Compare(*info->EndPosition);
    if (GoForward ? c > 0 : c < 0) return false;
  }
  info->Leaf = LeafOf(SessionID, current, std::move(leaf));
  RecordID = ReferenceIn(*info->Leaf, current);
  if (RecordBuffer != nullptr) {
    TVDRNavigationInfo nav;
    nav.RecordID = RecordID;
    nav.RecordBuffer = RecordBuffer;
    ReadRecord(SessionID, nav);
  }
  if (!info->Started) info->GoForward = GoForward;
  info->Started = true;
  if (info->PositionCache != nullptr) info->PositionCache->Keep(IndexID(), RecordID, info->TableState, current);
  return true;
}

void TVDRBTreeRecordIndex::AppendEqualKeys(int32_t SessionID, const TVDRScanSearchCondition& Key, bool Single,
                                           std::vector<TVDRPageItemID>& Found, TVDRIndexPosition& Near) {
  TVDRKeyPath& path = PathOf(Near);
  FConditionKey.resize(static_cast<size_t>(FKeyRef->FShortKeySize));
  FKeyRef->MakeShortKeyFromRecordBuffer(Key.KeyRecordBuffer, FConditionKey.data());
  compare_scope scope(*FKeyRef, Key.KeyFieldCount);
  FKeyRef->SetPartialCompare(Key.KeyRecordBuffer, Key.PartialCompare);
  const TVDRKeyPart* int32_part = FKeyRef->SingleInt32Part();
  const auto compare = [&](const TVDRBTreePage& Leaf, int32_t Entry) {
    return compare_short_keys(*FKeyRef, int32_part, FConditionKey.data(), Leaf.GetPKey(Entry), SessionID,
                              Leaf.GetPReference(Entry));
  };
  // A batch's position holds the leaf of the key before: read again only
  // when this key's search leaves it, and handed on to the next key.
  auto* held =
      typeid(Near) == typeid(TVDRBTreeLookUpPosition) ? static_cast<TVDRBTreeLookUpPosition*>(&Near) : nullptr;
  TVDRBTreePagePtr leaf;
  const vdr::scope_exit hand_on([&] {
    if (held != nullptr) held->Leaf = std::move(leaf);
  });
  if (path.Count > 0) {
    const int32_t page_no = path.Items[path.Count - 1].PageNo;
    leaf = held != nullptr && held->Leaf && held->Leaf->PageNo() == page_no
               ? std::move(held->Leaf)
               : TVDRBTreePage::GetIndexPage(Pages(), *FKeyRef, SessionID, page_no);
    const int32_t count = leaf->EntryCount();
    // Equal keys before the leaf's first one may lie on the leaf before.
    bool here = leaf->IsLeaf() && count > 0 && compare(*leaf, 0) > 0;
    if (here && compare(*leaf, count - 1) > 0) {
      // Past the leaf's last key the run starts on a leaf after it: keys
      // looked up in ascending order mostly find theirs on the next one.
      // After the last leaf's last key there is none.
      path.Items[path.Count - 1] = {path.Items[path.Count - 1].PageNo, count - 1, count};
      leaf.reset();
      if (!GetPosition(SessionID, false, path, true)) return;
      leaf = LeafOf(SessionID, path);
      here = compare(*leaf, leaf->EntryCount() - 1) <= 0;
    }
    if (here) {
      int32_t entry = 0;
      if (!leaf->FLeafController.FindFirstByCondition(FConditionKey.data(), scEqual, entry)) return;
      path.Items[path.Count - 1].EntryNo = entry;
    } else {
      leaf.reset();
    }
  }
  if (!leaf) {
    path.Clear();
    if (held != nullptr) held->Leaf.reset();
    if (!Root(SessionID, 20123)->FindByCondition(true, FConditionKey.data(), scEqual, path, &leaf)) {
      path.Clear();
      leaf.reset();
      return;
    }
    leaf = LeafOf(SessionID, path, std::move(leaf));
  }
  for (;;) {
    Found.push_back(ReferenceIn(*leaf, path));
    if (Single) return;
    TVDRKeyPathItem& item = path.Items[path.Count - 1];
    if (item.EntryNo + 1 < leaf->EntryCount()) {
      ++item.EntryNo;
      if (compare(*leaf, item.EntryNo) != 0) return;
      continue;
    }
    // The run may go on on the next leaf; Near stays on this one when not.
    TVDRKeyPath next;
    next.Assign(path);
    leaf.reset();
    if (!GetPosition(SessionID, false, next, true)) return;
    leaf = LeafOf(SessionID, next);
    if (compare(*leaf, next.Items[next.Count - 1].EntryNo) != 0) return;
    path.Assign(next);
  }
}

TVDRBTreeRecordIndex::key_look_up TVDRBTreeRecordIndex::LookUpWholeKey(int32_t SessionID,
                                                                        const TVDRScanSearchCondition& Key,
                                                                        TVDRPageItemID& Found, TVDRKeyPath& Path) {
  if (!FIndexDef || (!FIndexDef->FUnique && !FIndexDef->FPrimary) || FKeyRef->HasCutParts() ||
      Key.PartialCompare || Key.KeyFieldCount < FKeyRef->PartCount() || Key.KeyRecordBuffer == nullptr)
    return key_look_up::undecided;
  FConditionKey.resize(static_cast<size_t>(FKeyRef->FShortKeySize));
  FKeyRef->MakeShortKeyFromRecordBuffer(Key.KeyRecordBuffer, FConditionKey.data());
  compare_scope scope(*FKeyRef, FKeyRef->PartCount());
  FKeyRef->SetPartialCompare(Key.KeyRecordBuffer, false);
  const uint8_t* key = FConditionKey.data();
  TVDRBTreePagePtr leaf;
  if (!KeptLeafOf(SessionID, key, Path, leaf) && !DescendAsInsert(SessionID, key, Path, leaf))
    return key_look_up::undecided;
  const bool hit = Path.PositionType == kppOnKey;
  if (hit) Found = ReferenceIn(*leaf, Path);
  KeepPosition(SessionID, Path, !hit, key);
  return hit ? key_look_up::found : key_look_up::missing;
}

bool TVDRBTreeRecordIndex::KeptPositionHolds(int32_t SessionID) const {
  return FKept.Valid && FKept.SessionID == SessionID && FKept.TreeChanges == FTreeChanges &&
         FKept.SessionEnds == Pages().SessionEnds() && FKept.TableState == TableState();
}

void TVDRBTreeRecordIndex::KeepPosition(int32_t SessionID, const TVDRKeyPath& Path, bool Missed, const uint8_t* Key) {
  FKept.Valid = true;
  FKept.SessionID = SessionID;
  FKept.TreeChanges = FTreeChanges;
  FKept.SessionEnds = Pages().SessionEnds();
  FKept.TableState = TableState();
  FKept.Path.Assign(Path);
  FKept.Missed = Missed;
  FKept.Checked = false;
  FKept.Key.assign(Key, Key + FKeyRef->FShortKeySize);
}

int TVDRBTreeRecordIndex::CompareWithEntry(const uint8_t* Key, const TVDRBTreePage& Page, int32_t Entry,
                                           int32_t SessionID) const {
  return compare_short_keys(*FKeyRef, FKeyRef->SingleInt32Part(), Key, Page.GetPKey(Entry), SessionID,
                            Page.IsLeaf() ? Page.GetPReference(Entry) : nullptr);
}

// The leaves split the keys in order: a key from the leaf's first entry to
// its last belongs there. A key past the last belongs there too while it
// stays below the separator of the subtree after it, at the nearest level
// where the path has one (none: the leaf is the tree's last).
bool TVDRBTreeRecordIndex::KeptLeafOf(int32_t SessionID, const uint8_t* Key, TVDRKeyPath& Path,
                                      TVDRBTreePagePtr& Leaf) {
  if (!KeptPositionHolds(SessionID) || FKept.Path.Count <= 0) return false;
  const TVDRKeyPathItem& at = FKept.Path.Items[FKept.Path.Count - 1];
  TVDRBTreePagePtr leaf = TVDRBTreePage::GetIndexPage(Pages(), *FKeyRef, SessionID, at.PageNo);
  const int32_t count = leaf->EntryCount();
  if (!leaf->IsLeaf() || count == 0 || count != at.EntryCount) return false;
  TVDRKeyPathPosition type = kppUnknown;
  const int32_t entry = leaf->FLeafController.GetKeyPosition(true, Key, nullptr, 0, type, kstFirst);
  if (type != kppOnKey && entry == 0) return false;
  if (type != kppOnKey && entry == count) {
    for (int32_t level = FKept.Path.Count - 2; level >= 0; --level) {
      const TVDRKeyPathItem& up = FKept.Path.Items[level];
      if (up.EntryNo + 1 >= up.EntryCount) continue;
      TVDRBTreePagePtr node = TVDRBTreePage::GetIndexPage(Pages(), *FKeyRef, SessionID, up.PageNo);
      if (node->IsLeaf() || node->EntryCount() != up.EntryCount ||
          CompareWithEntry(Key, *node, up.EntryNo + 1, SessionID) >= 0)
        return false;
      break;
    }
  }
  Path.Assign(FKept.Path);
  Path.Items[Path.Count - 1] = {at.PageNo, entry, count};
  Path.PositionType = type;
  Leaf = std::move(leaf);
  return true;
}

bool TVDRBTreeRecordIndex::DescendAsInsert(int32_t SessionID, const uint8_t* Key, TVDRKeyPath& Path,
                                           TVDRBTreePagePtr& Leaf) {
  Path.Clear();
  TVDRBTreePagePtr page = Root(SessionID, 20127);
  while (!page->IsLeaf()) {
    const int32_t count = page->EntryCount();
    if (count == 0) return false;
    TVDRKeyPathPosition type = kppUnknown;
    // As DescentPosition, which a last separator below the key also comes to.
    int32_t pos = page->FNodeController.GetKeyPosition(false, Key, nullptr, 1, type, kstAny);
    if (type == kppOnKey) return false;
    if (type == kppBeforeKey) --pos;
    pos = std::clamp(pos, 0, count - 1);
    Path.AddItem(page->PageNo(), pos, count);
    page = page->GetChildPage(page->GetChildPageNo(pos));
  }
  TVDRKeyPathPosition type = kppUnknown;
  const int32_t entry = page->FLeafController.GetKeyPosition(true, Key, nullptr, 0, type, kstFirst);
  Path.AddItem(page->PageNo(), entry, page->EntryCount());
  Path.PositionType = type;
  Leaf = std::move(page);
  return true;
}

void TVDRBTreeRecordIndex::AppendAllReferences(int32_t SessionID, std::vector<TVDRPageItemID>& Records) {
  TVDRKeyPath path;
  TVDRBTreePagePtr leaf;
  if (!GetPosition(SessionID, true, path, true, &leaf)) return;
  leaf = LeafOf(SessionID, path, std::move(leaf));
  for (int64_t budget = Pages().GetPageCount();; --budget) {
    const int32_t count = leaf->EntryCount();
    for (int32_t entry = 0; entry < count; ++entry) {
      TVDRPageItemID id;
      std::memcpy(&id, leaf->GetPReference(entry), sizeof id);
      Records.push_back(id);
    }
    const int32_t next = leaf->RightPageNo();
    if (next == -1) return;
    if (budget < 0) throw EVDRException(20032, "Index integrity error. Circular links. PageNo=%d EntryNo=%d", next, 0);
    leaf.reset();
    leaf = TVDRBTreePage::GetIndexPage(Pages(), *FKeyRef, SessionID, next);
  }
}

// The comparison a leaf search makes: equal keys lie together in the
// index, so the first entry that differs ends an equality's run.
bool TVDRBTreeRecordIndex::EntryMatches(int32_t SessionID, const TVDRScanSearchCondition& Condition,
                                        const TVDRBTreePage& Leaf, const TVDRKeyPath& Path,
                                        TVDRKeyBuffer& ConditionKey) {
  const int32_t entry = Path.Items[Path.Count - 1].EntryNo;
  if (ConditionKey.empty()) {
    ConditionKey.resize(static_cast<size_t>(FKeyRef->FShortKeySize));
    FKeyRef->MakeShortKeyFromRecordBuffer(Condition.KeyRecordBuffer, ConditionKey.data());
  }
  compare_scope scope(*FKeyRef, Condition.KeyFieldCount);
  FKeyRef->SetPartialCompare(Condition.KeyRecordBuffer, Condition.PartialCompare);
  // Each hit of a run is compared: a key of one number in place.
  return compare_short_keys(*FKeyRef, FKeyRef->SingleInt32Part(), ConditionKey.data(), Leaf.GetPKey(entry), SessionID,
                            Leaf.GetPReference(entry)) == 0;
}

bool TVDRBTreeRecordIndex::PositionOf(int32_t SessionID, const TVDRPageItemID& RecordID, const uint8_t* RecordBuffer,
                                      const TVDRIndexSearchInfo& SearchInfo, TVDRKeyPath& Path) {
  if (SearchInfo.PositionCache != nullptr) {
    if (const TVDRKeyPath* kept = SearchInfo.PositionCache->Find(IndexID(), RecordID, SearchInfo.TableState)) {
      Path.Assign(*kept);
      return true;
    }
  }
  return GetIndexPosition(SessionID, RecordID, RecordBuffer, Path);
}

// The search's path is kept whole at every level as it steps, so it is the
// path a fresh descent to the hit would give.
const TVDRIndexPosition* TVDRBTreeRecordIndex::FoundPosition(const TVDRIndexSearchInfo& SearchInfo) const {
  if (typeid(SearchInfo) != typeid(TVDRBTreeSearchInfo)) return nullptr;
  const auto& info = static_cast<const TVDRBTreeSearchInfo&>(SearchInfo);
  return info.Started ? &info.CurrentPosition : nullptr;
}

bool TVDRBTreeRecordIndex::FoundKeyStartsWith(const TVDRIndexSearchInfo& SearchInfo, int32_t FieldNo,
                                              const uint8_t* Bytes, size_t Size) const {
  if (typeid(SearchInfo) != typeid(TVDRBTreeSearchInfo) || !FKeyRef) return false;
  const auto& info = static_cast<const TVDRBTreeSearchInfo&>(SearchInfo);
  const TVDRKeyPath& path = info.CurrentPosition;
  if (!info.Started || !info.Leaf || path.Count == 0) return false;
  const TVDRKeyPathItem& at = path.Items[path.Count - 1];
  if (info.Leaf->PageNo() != at.PageNo || at.EntryNo >= info.Leaf->EntryCount()) return false;
  const uint8_t* key = info.Leaf->GetPKey(at.EntryNo);
  for (const TVDRKeyPart& part : FKeyRef->Parts) {
    if (part.FieldNo != FieldNo || !IsStringFieldType(part.DataType)) continue;
    const uint8_t* value = key + part.OffsetInShortKeyBuffer;
    const size_t stored = static_cast<size_t>(part.ShortSize - 1 - part.AddedSize);
    return value[0] != 1 && Size <= stored && std::memcmp(value + 1, Bytes, Size) == 0;
  }
  return false;
}

int TVDRBTreeRecordIndex::CompareConditions(const TVDRScanSearchCondition& Condition1,
                                            const TVDRScanSearchCondition&) {
  switch (Condition1.Condition) {
    case scGreater:
    case scGreaterEqual:
      return -1;
    case scLower:
    case scLowerEqual:
      return 1;
    default:
      return 0;
  }
}

int64_t TVDRBTreeRecordIndex::GetApproxRangeRecordCount(int32_t SessionID, int64_t TableRecordCount,
                                                        const TVDRScanSearchCondition* RangeCondition1,
                                                        const TVDRScanSearchCondition* RangeCondition2) {
  // The descents below read the root; here it need only exist.
  CheckHasRoot(20125);
  // A one-sided range leaves the other end open; an equality bounds both.
  const TVDRScanSearchCondition* lower = RangeCondition1;
  const TVDRScanSearchCondition* upper = RangeCondition2;
  if (RangeCondition1 != nullptr && RangeCondition2 != nullptr) {
    if (CompareConditions(*RangeCondition1, *RangeCondition2) >= 0) std::swap(lower, upper);
  } else if (RangeCondition1 != nullptr) {
    const int c = CompareConditions(*RangeCondition1, *RangeCondition1);
    if (c > 0) std::swap(lower, upper);
    if (c == 0) upper = lower;
  }
  double f1 = 0.0, f2 = 1.0;
  TVDRKeyPath path;
  if (lower != nullptr) {
    if (!FindByCondition(SessionID, true, *lower, path)) return 0;
    f1 = path.GetApproxRecNoInPercents();
  }
  if (upper != nullptr) {
    // The upper bound is searched over as many key fields as the lower
    // one; a copy (with its key record) only where the counts differ.
    const int32_t fields = lower != nullptr ? lower->KeyFieldCount : upper->KeyFieldCount;
    TVDRScanSearchCondition recounted;
    if (upper->KeyFieldCount != fields) {
      recounted.Assign(*upper);
      recounted.KeyFieldCount = fields;
    }
    const TVDRScanSearchCondition& bound = upper->KeyFieldCount != fields ? recounted : *upper;
    // A narrow range ends on the leaf it starts on: no second descent.
    TVDRKeyPath end;
    if (!FindByCondition(SessionID, false, bound, end, nullptr, lower != nullptr ? &path : nullptr)) return 0;
    f2 = end.GetApproxRecNoInPercents();
  }
  const int64_t n = Round((f2 - f1) * static_cast<double>(TableRecordCount));
  return std::clamp<int64_t>(n, 0, TableRecordCount);
}

void TVDRBTreeRecordIndex::CheckIntegrity(int32_t SessionID) {
  TVDRKeyPath path;
  Root(SessionID, 20123)->CheckIntegrity(path);
}
