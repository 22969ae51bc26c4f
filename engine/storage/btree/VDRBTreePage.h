#pragma once
// B-tree pages and keys: the page layout, key parts and key references that
// build and compare keys, and the key path that names a position in a tree.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/foundation/VDRTypes.h"
#include "engine/storage/btree/VDRBTreeController.h"
#include "engine/storage/btree/VDRBTreeFormat.h"
#include "engine/storage/btree/VDRIndex.h"
#include "engine/storage/pages/VDRPageHeader.h"
#include "engine/storage/pages/VDRPageManager.h"

class TVDRTableData;
class TVDRBaseRecordManager;

enum TVDRKeyPathPosition : uint8_t { kppUnknown, kppOnKey, kppBeforeKey, kppAfterKey, kppBOF, kppEOF };

struct TVDRKeyPart {
  int32_t OffsetInShortKeyBuffer = 0;
  int32_t OffsetInFullKeyBuffer = 0;
  int32_t OffsetInRecordBuffer = 0;
  int32_t FieldNo = 0;
  int32_t ShortSize = 0;
  int32_t FullSize = 0;
  int32_t AddedSize = 0;
  TVDRBaseFieldType DataType = bftUnknown;
  bool Descending = false;
  bool CaseInsensitive = false;
};

using TVDRKeyBuffer = std::vector<uint8_t>;

// Two values of a key of one signed 32-bit part (SingleInt32Part), null
// flag first, in the order the key comparison gives them. Inline: a page
// search makes a dozen of them, and a call costs as much as the compare.
inline int CompareInt32KeyValues(const uint8_t* Value1, const uint8_t* Value2) {
  const bool null1 = Value1[0] == 1, null2 = Value2[0] == 1;
  if (null1 || null2) return null1 == null2 ? 0 : (null1 ? -1 : 1);
  int32_t a, b;
  std::memcpy(&a, Value1 + 1, sizeof a);
  std::memcpy(&b, Value2 + 1, sizeof b);
  return a < b ? -1 : (b < a ? 1 : 0);
}

class TVDRBTreeKeyRef {
 public:
  TVDRBTreeKeyRef() = default;
  TVDRBTreeKeyRef(const TVDRBTreeKeyRef&) = delete;
  TVDRBTreeKeyRef& operator=(const TVDRBTreeKeyRef&) = delete;
  virtual ~TVDRBTreeKeyRef() = default;

  virtual void SetPartCount(int32_t Count) { Parts.resize(Count); }
  // Reference1 and Reference2 are the record ids behind the keys, or nullptr.
  virtual int CompareShortKeys(const uint8_t* KeyBuffer1, const uint8_t* KeyBuffer2, bool MayUseFullKeys,
                               int32_t SessionID, const uint8_t* Reference1, const uint8_t* Reference2) = 0;
  virtual int CompareFullKeys(const uint8_t* KeyBuffer1, const uint8_t* KeyBuffer2) = 0;

  // The key's one part when it is a signed 32-bit value (number, date,
  // time) stored whole and compared: such keys need no general comparison.
  virtual const TVDRKeyPart* SingleInt32Part() const { return nullptr; }
  // The key's one part when it is a code-page text, and the length its
  // stored values are compared to (negative: to their end): a page search
  // can then take the searched text apart once instead of per entry. A part
  // cut short (AddedSize) decides an equal stored start only with the
  // general comparison.
  virtual const TVDRKeyPart* SingleAnsiTextPart(int32_t& CompareLength) const {
    CompareLength = -1;
    return nullptr;
  }

  int32_t PartCount() const { return static_cast<int32_t>(Parts.size()); }
  TVDRKeyBuffer AllocShortKeyBuffer() const { return TVDRKeyBuffer(FShortKeySize, 0); }
  TVDRKeyBuffer AllocFullKeyBuffer() const { return TVDRKeyBuffer(FFullKeySize, 0); }
  static int CompareReferences(const uint8_t* Reference1, const uint8_t* Reference2, int32_t Size);
  bool HasCutParts() const { return FShortKeySize != FFullKeySize; }

  int32_t FShortKeySize = 0;
  int32_t FFullKeySize = 0;
  uint16_t FReferenceSize = 0;
  bool FKeyIsReference = false;
  int32_t FCompareFieldCount = 0;
  std::vector<TVDRKeyPart> Parts;
};

// Key of a table index: record fields, strings cut to their indexed size.
class TVDRRecordKeyRef : public TVDRBTreeKeyRef {
 public:
  void SetPartCount(int32_t Count) override;
  int CompareShortKeys(const uint8_t* KeyBuffer1, const uint8_t* KeyBuffer2, bool MayUseFullKeys, int32_t SessionID,
                       const uint8_t* Reference1, const uint8_t* Reference2) override;
  int CompareFullKeys(const uint8_t* KeyBuffer1, const uint8_t* KeyBuffer2) override;
  const TVDRKeyPart* SingleInt32Part() const override;
  const TVDRKeyPart* SingleAnsiTextPart(int32_t& CompareLength) const override;

  void Assign(const TVDRIndexDef& IndexDef, TVDRTableData* aTableData);
  // Part layout from field definitions; the table data supplies the records.
  void Assign(const TVDRIndexDef& IndexDef, const TVDRFieldDefs& FieldDefs);
  void MakeShortKeyFromRecordBuffer(const uint8_t* RecordBuffer, uint8_t* KeyBuffer);
  void MakeFullKeyFromRecordBuffer(const uint8_t* RecordBuffer, uint8_t* KeyBuffer) const;
  void RetrieveFullKeyByRecordID(const uint8_t* RecordID, uint8_t* KeyBuffer, int32_t SessionID);
  void SetPartialCompare(const uint8_t* RecordBuffer, bool PartialCompare);

  const uint8_t* LRecordBuffer = nullptr;
  TVDRTableData* LTableData = nullptr;
  // Where full keys of stored records are read; the table's by default.
  TVDRBaseRecordManager* LRecordManager = nullptr;
  std::vector<int32_t> FCompareLengths;

 private:
  void MakeKey(const uint8_t* RecordBuffer, uint8_t* KeyBuffer, bool Full) const;
  static bool ValueEndsInPrefix(const TVDRKeyPart& Part, const uint8_t* Value, int32_t CompareLength);
};

// Key of a page map: one signed 32-bit page number.
class TVDRPageKeyRef : public TVDRBTreeKeyRef {
 public:
  TVDRPageKeyRef();
  int CompareShortKeys(const uint8_t* KeyBuffer1, const uint8_t* KeyBuffer2, bool MayUseFullKeys, int32_t SessionID,
                       const uint8_t* Reference1, const uint8_t* Reference2) override;
  int CompareFullKeys(const uint8_t* KeyBuffer1, const uint8_t* KeyBuffer2) override;
};

// Plain numbers, set by whoever adds the level: a path is made for every
// search, and setting each of its levels up front cost more than the search
// of a small tree.
struct TVDRKeyPathItem {
  int32_t PageNo;
  int32_t EntryNo;
  int32_t EntryCount;
};

class TVDRKeyPath : public TVDRIndexPosition {
 public:
  void Clear() { Count = ItemNo = 0; }
  void Assign(const TVDRKeyPath& KeyPath);
  void AddItem(int32_t aPageNo, int32_t aEntryNo, int32_t aEntryCount);
  void DeleteLastItem();
  void IncLevel() { ++ItemNo; }
  void DecLevel() { --ItemNo; }
  int32_t CurrentPageNo() const { return Items[ItemNo].PageNo; }
  void SetCurrentPageNo(int32_t PageNo) { Items[ItemNo].PageNo = PageNo; }
  bool PageExists(int32_t aPageNo) const;
  int Compare(const TVDRKeyPath& aKeyPath) const;
  double GetApproxRecNoInPercents() const;
  int64_t GetBitmapRecNoByIndexPosition(int32_t MaxEntriesPerPage) const;
  void FillItemsByBitmapRecNo(int64_t RecordNo, int32_t MaxEntriesPerPage);

  std::array<TVDRKeyPathItem, 32> Items{};
  int32_t Count = 0;
  int32_t ItemNo = 0;
  TVDRKeyPathPosition PositionType = kppUnknown;
  int32_t IndexState = 0;
};

namespace vdr {
// Page, found holding the leaf a descent ended on, goes to Leaf when asked
// for and nothing below took it there: it is then the leaf itself.
inline bool hand_on_leaf(bool Found, TVDRBTreePagePtr& Page, TVDRBTreePagePtr* Leaf) {
  if (Found && Leaf != nullptr && !*Leaf) *Leaf = std::move(Page);
  return Found;
}

// Native codes of one caller's leaf stepping.
struct step_codes {
  int32_t empty_path;
  int32_t missing_neighbour;
};
// Moves a position one entry along the leaves; false at the end. Empty
// paths and broken links raise the caller's codes.
bool step_key_path(TVDRPageManager& PageManager, TVDRBTreeKeyRef& KeyRef, int32_t SessionID, TVDRKeyPath& Path,
                   bool Forward, const step_codes& Codes);
}  // namespace vdr

// A short-lived view of one cached index page; the page goes back to the
// cache when the view is destroyed.
class TVDRBTreePage : public TVDRPageController {
 public:
  TVDRBTreePage(TVDRPage* Page, TVDRBTreeKeyRef* KeyRef, TVDRPageManager* PageManager, int32_t SessionID);
  ~TVDRBTreePage() override;
  // A view is made and dropped for every index page a search reads: a
  // thread keeps a few blocks of dropped views for the next ones.
  static void* operator new(std::size_t Size);
  static void operator delete(void* Block, std::size_t Size) noexcept;

  static TVDRBTreePagePtr AddIndexPage(TVDRPageManager& PageManager, TVDRBTreeKeyRef& KeyRef, int32_t SessionID);
  // Count pages as AddIndexPage gives them, allocated in one go.
  static std::vector<TVDRBTreePagePtr> AddIndexPages(TVDRPageManager& PageManager, TVDRBTreeKeyRef& KeyRef,
                                                     int32_t SessionID, int32_t Count);
  static TVDRBTreePagePtr GetIndexPage(TVDRPageManager& PageManager, TVDRBTreeKeyRef& KeyRef, int32_t SessionID,
                                       int32_t PageNo);
  TVDRBTreePagePtr AddIndexPage(int32_t SessionID) const { return AddIndexPage(*LPageManager, *LKeyRef, SessionID); }
  // A page on the same level or above.
  TVDRBTreePagePtr GetIndexPage(int32_t SessionID, int32_t PageNo) const {
    TVDRBTreePagePtr page = GetIndexPage(*LPageManager, *LKeyRef, SessionID, PageNo);
    page->FDepth = FDepth;
    return page;
  }
  void RemoveIndexPage(int32_t SessionID, int32_t PageNo) const { LPageManager->RemovePage(SessionID, PageNo); }
  // A child one level down; a descent deeper than any tree means the links
  // run in a circle.
  TVDRBTreePagePtr GetChildPage(int32_t PageNo) const;

  bool IsRoot() const;
  void SetIsRoot(bool Value);
  bool IsLeaf() const;
  void SetIsLeaf(bool Value);
  int32_t LeftPageNo() const;
  void SetLeftPageNo(int32_t Value);
  int32_t RightPageNo() const;
  void SetRightPageNo(int32_t Value);
  bool HasKeys() const;
  bool HasSuffixes() const;
  int32_t KeyPrefixSize() const;
  int32_t EntryCount() const;
  void SetEntryCount(int32_t Value);
  int32_t PagePrefixSize() const;
  int32_t EntriesOffset() const;
  int32_t ReferenceSize() const;
  int32_t EntrySize() const;

  void Init();
  void InitAsRoot();
  uint8_t* GetPKey(int32_t KeyPosition) const;
  uint8_t* GetPReference(int32_t RefPosition) const;
  int32_t GetChildPageNo(int32_t Position) const;
  void UpdateKey(int32_t Position, const uint8_t* Key);
  void UpdateReference(int32_t Position, const uint8_t* Reference);
  void CopyFrom(const TVDRBTreePage& Source, int32_t StartNo, int32_t Count);
  void AppendFrom(const TVDRBTreePage& Source, int32_t StartNo, int32_t Count);
  void InsertFrom(const TVDRBTreePage& Source, int32_t StartNo, int32_t Count);

  // Tree operations, carried out by the controller that fits the page.
  void InsertLeafEntry(const uint8_t* Key, const uint8_t* Reference, TVDRKeyPath& KeyPath);
  bool DeleteLeafEntry(const uint8_t* Key, const uint8_t* Reference, TVDRKeyPath& KeyPath);
  bool FindEntry(const uint8_t* Key, const uint8_t* Reference, TVDRKeyPath& Position);
  // Leaf, when given, takes the view of the leaf the descent ends on, this
  // page's own view excepted (a leaf root stays its holder's).
  bool GetFirstPosition(TVDRKeyPath& Position, TVDRBTreePagePtr* Leaf = nullptr);
  bool GetLastPosition(TVDRKeyPath& Position, TVDRBTreePagePtr* Leaf = nullptr);
  bool FindByCondition(bool First, const uint8_t* Key, TVDRSearchCondition Operator, TVDRKeyPath& Position,
                       TVDRBTreePagePtr* Leaf = nullptr);
  void FreeAllPages(bool KeepRootPage);
  void CheckIntegrity(TVDRKeyPath& KeyPath);
  bool GetFirstKey(uint8_t* Key);
  bool GetLastKey(uint8_t* Key);
  bool GetFirstEntry(uint8_t* Key, uint8_t* Reference);
  bool GetLastEntry(uint8_t* Key, uint8_t* Reference);
  bool SortsAfterLastKey(const uint8_t* Key);
  void InsertNodeEntry(const uint8_t* Key, const uint8_t* Reference, TVDRKeyPath& KeyPath);
  void DeleteNodeEntry(TVDRKeyPath& KeyPath, bool MergeWithLeft);

  TVDRBTreePageController& Controller();

  TVDRBTreeKeyRef* LKeyRef;
  TVDRPageManager* LPageManager;
  // The session on whose behalf the page was fetched.
  int32_t FSessionID;
  // Levels below the page where the descent started.
  int32_t FDepth = 0;
  TVDRBTreeLeafController FLeafController;
  TVDRBTreeNodeController FNodeController;

 private:
  void CheckLayout() const;
  uint8_t* Field(int32_t Offset) const { return PageData() + Offset; }
};

// Inline: a page search reads an entry's key through these for every
// comparison.
inline bool TVDRBTreePage::IsRoot() const { return Field(vdr::btree_format::kIsRoot)[0] == 1; }
inline bool TVDRBTreePage::IsLeaf() const { return Field(vdr::btree_format::kIsLeaf)[0] == 1; }
inline bool TVDRBTreePage::HasKeys() const { return Field(vdr::btree_format::kHasKeys)[0] == 1; }
inline bool TVDRBTreePage::HasSuffixes() const { return Field(vdr::btree_format::kHasSuffixes)[0] == 1; }
inline int32_t TVDRBTreePage::KeyPrefixSize() const {
  return vdr::get_le<uint16_t>(Field(vdr::btree_format::kKeyPrefixSize));
}
inline int32_t TVDRBTreePage::EntryCount() const {
  return vdr::get_le<uint16_t>(Field(vdr::btree_format::kEntryCount));
}
inline int32_t TVDRBTreePage::PagePrefixSize() const {
  return vdr::get_le<uint16_t>(Field(vdr::btree_format::kPagePrefixSize));
}
inline int32_t TVDRBTreePage::EntriesOffset() const { return vdr::btree_format::kHeaderSize + PagePrefixSize(); }
inline int32_t TVDRBTreePage::ReferenceSize() const {
  return IsLeaf() ? LKeyRef->FReferenceSize : vdr::btree_format::kNodeReferenceSize;
}
inline int32_t TVDRBTreePage::EntrySize() const {
  return KeyPrefixSize() + ReferenceSize() + (HasSuffixes() ? vdr::btree_format::kSuffixPtrSize : 0);
}
inline uint8_t* TVDRBTreePage::GetPKey(int32_t KeyPosition) const {
  return PageData() + EntriesOffset() + KeyPosition * EntrySize();
}
inline uint8_t* TVDRBTreePage::GetPReference(int32_t RefPosition) const {
  return GetPKey(RefPosition) + KeyPrefixSize();
}
inline int32_t TVDRBTreePage::GetChildPageNo(int32_t Position) const {
  return vdr::get_le<int32_t>(GetPReference(Position));
}
