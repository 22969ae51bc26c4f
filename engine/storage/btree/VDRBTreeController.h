#pragma once
// The B+-tree algorithms on index pages: search by key, exact entry or
// condition, insert with splits, delete with merges, root growth and
// shrinking, freeing and the integrity check. A leaf and a node controller
// serve each page view; the view hands every call to the one that fits.

#include <cstdint>
#include <memory>

#include "engine/storage/tables/VDRScanCondition.h"

class TVDRBTreePage;
using TVDRBTreePagePtr = std::unique_ptr<TVDRBTreePage>;
class TVDRKeyPath;
enum TVDRKeyPathPosition : uint8_t;

// Which of several equal keys a page search lands on.
enum TVDRKeySearchType : uint8_t { kstFirst = 0, kstLast = 1, kstAny = 2 };

class TVDRBTreePageController {
 public:
  explicit TVDRBTreePageController(TVDRBTreePage* Page) : FPage(Page) {}
  virtual ~TVDRBTreePageController() = default;

  virtual int CompareEntries(bool MayUseFullKeys, const uint8_t* Key, const uint8_t* Reference,
                             int32_t RefPosition) = 0;
  virtual void InsertLeafEntry(const uint8_t* Key, const uint8_t* Reference, TVDRKeyPath& KeyPath) = 0;
  virtual bool DeleteLeafEntry(const uint8_t* Key, const uint8_t* Reference, TVDRKeyPath& KeyPath) = 0;
  virtual void FreeAllPages(bool KeepRootPage) = 0;
  virtual void CheckIntegrity(TVDRKeyPath& KeyPath) = 0;
  virtual bool FindEntry(const uint8_t* Key, const uint8_t* Reference, TVDRKeyPath& Position) = 0;
  // Leaf, when not null, takes the view of the leaf the descent ended on
  // below this page (a leaf page itself is its caller's to hand on).
  virtual bool GetFirstPosition(TVDRKeyPath& Position, TVDRBTreePagePtr* Leaf) = 0;
  virtual bool GetLastPosition(TVDRKeyPath& Position, TVDRBTreePagePtr* Leaf) = 0;
  virtual bool FindByCondition(bool First, const uint8_t* Key, TVDRSearchCondition Operator, TVDRKeyPath& Position,
                               TVDRBTreePagePtr* Leaf) = 0;
  virtual bool GetFirstKey(uint8_t* Key) = 0;
  virtual bool GetLastKey(uint8_t* Key) = 0;
  virtual bool GetFirstEntry(uint8_t* Key, uint8_t* Reference) = 0;
  virtual bool GetLastEntry(uint8_t* Key, uint8_t* Reference) = 0;
  // True when Key sorts after every key of the tree below the page; false
  // also when that takes a search (an empty page on the right edge).
  virtual bool SortsAfterLastKey(const uint8_t* Key) = 0;

  int32_t GetKeyPosition(bool MayUseFullKeys, const uint8_t* Key, const uint8_t* Reference, int32_t StartPos,
                         TVDRKeyPathPosition& PositionType, TVDRKeySearchType SearchType);
  int CompareKeys(bool MayUseFullKeys, const uint8_t* Key, int32_t RefPosition);
  int CompareReferences(const uint8_t* Reference, int32_t RefPosition) const;
  // True when the pair sorts after the page's last entry, as the page search
  // from StartPos compares them: keys arriving in ascending order find their
  // place with this one comparison instead of a search.
  bool SortsAfterLastEntry(bool MayUseFullKeys, const uint8_t* Key, const uint8_t* Reference, int32_t StartPos);
  bool CanAddEntry() const;
  bool IsOverflow() const;
  bool CanUnderflow() const;
  bool CanMergeWithPage(const TVDRBTreePage& Page) const;
  void EnlargePageBuffer();
  void InsertEntry(const uint8_t* Key, const uint8_t* Reference, int32_t KeyPosition);
  void DeleteEntry(int32_t KeyPosition);
  // GrewAtEnd: the entry that overflowed the page was added after its last.
  void Split(TVDRKeyPath& KeyPath, bool GrewAtEnd);
  // Kept: the entries that stay on the left of the split.
  void RootSplit(int32_t Kept);
  void NonRootSplit(TVDRKeyPath& KeyPath, int32_t Kept);
  bool TryMerge(TVDRKeyPath& KeyPath);
  bool TryMergeWithPage(int32_t PageNo, TVDRKeyPath& KeyPath);
  void MergeWithLeftPage(TVDRBTreePage& Left, TVDRKeyPath& KeyPath);
  void MergeWithRightPage(TVDRBTreePage& Right, TVDRKeyPath& KeyPath);

 protected:
  TVDRBTreePage* FPage;
};

class TVDRBTreeLeafController : public TVDRBTreePageController {
 public:
  using TVDRBTreePageController::TVDRBTreePageController;
  int CompareEntries(bool MayUseFullKeys, const uint8_t* Key, const uint8_t* Reference, int32_t RefPosition) override;
  void InsertLeafEntry(const uint8_t* Key, const uint8_t* Reference, TVDRKeyPath& KeyPath) override;
  bool DeleteLeafEntry(const uint8_t* Key, const uint8_t* Reference, TVDRKeyPath& KeyPath) override;
  void FreeAllPages(bool KeepRootPage) override;
  void CheckIntegrity(TVDRKeyPath& KeyPath) override;
  bool FindEntry(const uint8_t* Key, const uint8_t* Reference, TVDRKeyPath& Position) override;
  bool GetFirstPosition(TVDRKeyPath& Position, TVDRBTreePagePtr* Leaf) override;
  bool GetLastPosition(TVDRKeyPath& Position, TVDRBTreePagePtr* Leaf) override;
  bool FindByCondition(bool First, const uint8_t* Key, TVDRSearchCondition Operator, TVDRKeyPath& Position,
                       TVDRBTreePagePtr* Leaf) override;
  bool GetFirstKey(uint8_t* Key) override;
  bool GetLastKey(uint8_t* Key) override;
  bool GetFirstEntry(uint8_t* Key, uint8_t* Reference) override;
  bool GetLastEntry(uint8_t* Key, uint8_t* Reference) override;
  bool SortsAfterLastKey(const uint8_t* Key) override;

  // As InsertLeafEntry, at Position, which a search of the page for the
  // entry has given.
  void InsertLeafEntryAt(const uint8_t* Key, const uint8_t* Reference, int32_t Position, TVDRKeyPath& KeyPath);
  bool FindEntryOnPage(const uint8_t* Key, const uint8_t* Reference, int32_t& Position);
  bool FindFirstByCondition(const uint8_t* Key, TVDRSearchCondition Operator, int32_t& Position);
  bool FindLastByCondition(const uint8_t* Key, TVDRSearchCondition Operator, int32_t& Position);

 private:
  bool CopyEntry(int32_t Position, uint8_t* Key, uint8_t* Reference) const;
};

class TVDRBTreeNodeController : public TVDRBTreePageController {
 public:
  using TVDRBTreePageController::TVDRBTreePageController;
  int CompareEntries(bool MayUseFullKeys, const uint8_t* Key, const uint8_t* Reference, int32_t RefPosition) override;
  void InsertLeafEntry(const uint8_t* Key, const uint8_t* Reference, TVDRKeyPath& KeyPath) override;
  bool DeleteLeafEntry(const uint8_t* Key, const uint8_t* Reference, TVDRKeyPath& KeyPath) override;
  void FreeAllPages(bool KeepRootPage) override;
  void CheckIntegrity(TVDRKeyPath& KeyPath) override;
  bool FindEntry(const uint8_t* Key, const uint8_t* Reference, TVDRKeyPath& Position) override;
  bool GetFirstPosition(TVDRKeyPath& Position, TVDRBTreePagePtr* Leaf) override;
  bool GetLastPosition(TVDRKeyPath& Position, TVDRBTreePagePtr* Leaf) override;
  bool FindByCondition(bool First, const uint8_t* Key, TVDRSearchCondition Operator, TVDRKeyPath& Position,
                       TVDRBTreePagePtr* Leaf) override;
  bool GetFirstKey(uint8_t* Key) override;
  bool GetLastKey(uint8_t* Key) override;
  bool GetFirstEntry(uint8_t* Key, uint8_t* Reference) override;
  bool GetLastEntry(uint8_t* Key, uint8_t* Reference) override;
  bool SortsAfterLastKey(const uint8_t* Key) override;

  void InsertNodeEntry(const uint8_t* Key, const uint8_t* Reference, TVDRKeyPath& KeyPath);
  void DeleteNodeEntry(TVDRKeyPath& KeyPath, bool MergeWithLeft);
  void DecreaseTreeDepth();
  void GetChildPagesToCheck(const uint8_t* Key, TVDRSearchCondition Condition, int32_t& FirstChild,
                            int32_t& LastChild);

 private:
  // Child position for an exact (key, reference) descent.
  int32_t DescentPosition(const uint8_t* Key, const uint8_t* Reference);
  void CheckSeparators();
  void SetSeparatorAt(int32_t PageNo, int32_t EntryNo, const uint8_t* Key);
};
