/*
 * Keeps a B-tree that maps page numbers to a 16-bit fill value, which is a record count in one
 * derived map and bytes in use in the other. A caller asks for a page with room, then reports the
 * item added or removed, and the value in that page's leaf entry follows; an entry goes away when
 * a removal brings its value to zero. FindPageForNewItem and AddPageItemAt share a kept place that
 * spares the search during bulk inserts, so a method here that changes the tree in another way
 * must raise FChanges. CreateIndex or OpenIndex has to supply a root page number before the map is
 * read or changed. The record map also turns record numbers into places on pages by summing counts
 * along the leaves.
 */
#include "engine/storage/btree/VDRBTreePageIndex.h"

#include <array>

#include "engine/foundation/VDRError.h"
#include "engine/storage/pages/VDRPageHeader.h"

namespace {

// Four bytes with no null flag in front, so GetPageNo can read a stored key straight back as a
// number.
std::array<uint8_t, 4> PageKey(int32_t PageNo) {
  std::array<uint8_t, 4> key{};
  vdr::put_le(key.data(), PageNo);
  return key;
}

// Values must lie within 0 to 65535, since the cast keeps just the low 16 bits: 65536 would be
// stored as 0.
std::array<uint8_t, 2> PageValue(int32_t Value) {
  std::array<uint8_t, 2> ref{};
  vdr::put_le(ref.data(), static_cast<uint16_t>(Value));
  return ref;
}

}  // namespace

// -1 stands for a map without a root. The caller's code tells which operation met it.
TVDRBTreePagePtr TVDRBTreePageIndex::Root(int32_t SessionID, int32_t Code, const char* Message) {
  if (FRootPageNo == -1) throw EVDRException(Code, Message);
  return TVDRBTreePage::GetIndexPage(*LPageManager, FKeyRef, SessionID, FRootPageNo);
}

// The last path item names the leaf entry. The page type and entry range are checked before anyone
// computes an address from them, but not that the entry still stands for the same page: a position
// kept across an insert or delete can pass here and point at a neighbour.
TVDRBTreePagePtr TVDRBTreePageIndex::Leaf(int32_t SessionID, const TVDRKeyPath& Position, int32_t Code) {
  if (Position.Count <= 0) throw EVDRException(Code, "Index error: invalid position");
  const TVDRKeyPathItem& item = Position.Items[Position.Count - 1];
  TVDRBTreePagePtr leaf = TVDRBTreePage::GetIndexPage(*LPageManager, FKeyRef, SessionID, item.PageNo);
  if (!leaf->IsLeaf() || item.EntryNo < 0 || item.EntryNo >= leaf->EntryCount())
    throw EVDRException(Code, "Index error: invalid position");
  return leaf;
}

void TVDRBTreePageIndex::CreateIndex(int32_t SessionID) {
  TVDRBTreePagePtr root = TVDRBTreePage::AddIndexPage(*LPageManager, FKeyRef, SessionID);
  root->InitAsRoot();
  root->SetDirty();
  FRootPageNo = root->PageNo();
  ++FChanges;
}

void TVDRBTreePageIndex::DropIndex(int32_t SessionID) {
  if (FRootPageNo == -1) return;
  ++FChanges;
  Root(SessionID, 20115, "Index error: invalid page number")->FreeAllPages(false);
  // Cleared after the pages are freed, so an exception on the way leaves the root number in place.
  FRootPageNo = -1;
}

void TVDRBTreePageIndex::EmptyIndex(int32_t SessionID) {
  ++FChanges;
  TVDRBTreePagePtr root = Root(SessionID, 20115, "Index error: invalid page number");
  // The root page itself is kept, so FRootPageNo stays valid and the tree merely starts again as
  // an empty root.
  root->FreeAllPages(true);
  root->InitAsRoot();
  root->SetDirty();
}

bool TVDRBTreePageIndex::GetFirstPosition(int32_t SessionID, TVDRKeyPath& Position) {
  Position.Clear();
  return Root(SessionID, 20115, "Index error: invalid page number")->GetFirstPosition(Position);
}

bool TVDRBTreePageIndex::GetLastPosition(int32_t SessionID, TVDRKeyPath& Position) {
  Position.Clear();
  return Root(SessionID, 20116, "Index error: invalid page number")->GetLastPosition(Position);
}

bool TVDRBTreePageIndex::GetNextPosition(int32_t SessionID, TVDRKeyPath& Position) {
  // The first code reports an empty path, the second a missing neighbour leaf; reaching the end is
  // no error and answers false.
  return vdr::step_key_path(*LPageManager, FKeyRef, SessionID, Position, true, {20099, 20100});
}

bool TVDRBTreePageIndex::GetPriorPosition(int32_t SessionID, TVDRKeyPath& Position) {
  return vdr::step_key_path(*LPageManager, FKeyRef, SessionID, Position, false, {20101, 20102});
}

bool TVDRBTreePageIndex::GetPosition(int32_t SessionID, int32_t PageNo, TVDRKeyPath& Position) {
  Position.Clear();
  // The key array and the root view are temporaries that live to the end of this statement.
  // Keeping the data pointer for a later statement would leave it dangling.
  return Root(SessionID, 20117, "Index error: invalid page number")
      ->FindByCondition(true, PageKey(PageNo).data(), scEqual, Position);
}

int32_t TVDRBTreePageIndex::GetPageNo(int32_t SessionID, const TVDRKeyPath& Position) {
  TVDRBTreePagePtr leaf = Leaf(SessionID, Position, 20103);
  return vdr::get_le<int32_t>(leaf->GetPKey(Position.Items[Position.Count - 1].EntryNo));
}

int32_t TVDRBTreePageIndex::GetPageValue(int32_t SessionID, const TVDRKeyPath& Position) {
  TVDRBTreePagePtr leaf = Leaf(SessionID, Position, 20107);
  return vdr::get_le<uint16_t>(leaf->GetPReference(Position.Items[Position.Count - 1].EntryNo));
}

void TVDRBTreePageIndex::SetPageValue(int32_t SessionID, const TVDRKeyPath& Position, int32_t Value) {
  // Drops the kept place, whose remembered value may no longer match the leaf.
  ++FChanges;
  TVDRBTreePagePtr leaf = Leaf(SessionID, Position, 20108);
  leaf->UpdateReference(Position.Items[Position.Count - 1].EntryNo, PageValue(Value).data());
  leaf->SetDirty();
}

// Tries up to n - 1 entries (at least one) of the first or last leaf.
bool TVDRBTreePageIndex::TryLeaf(int32_t SessionID, bool Last, int32_t ItemSize, int32_t& PageNo,
                                 TVDRKeyPath* Position) {
  TVDRKeyPath path;
  if (!(Last ? GetLastPosition(SessionID, path) : GetFirstPosition(SessionID, path))) return false;
  TVDRBTreePagePtr leaf = Leaf(SessionID, path, 20107);
  const int32_t n = leaf->EntryCount();
  // With 5 entries the last leaf is tried at 4, 3, 2, 1 and the first leaf at 0, 1, 2, 3. A single
  // entry is still tried.
  const int32_t tries = n > 1 ? n - 1 : 1;
  for (int32_t t = 0; t < tries; ++t) {
    const int32_t entry = Last ? n - 1 - t : t;
    if (CanAddNewItem(vdr::get_le<uint16_t>(leaf->GetPReference(entry)), ItemSize)) {
      PageNo = vdr::get_le<int32_t>(leaf->GetPKey(entry));
      if (Position != nullptr) {
        // The path came back pointing at the end entry of the leaf, so it is moved to the entry
        // that was chosen.
        path.Items[path.Count - 1].EntryNo = entry;
        Position->Assign(path);
      }
      return true;
    }
  }
  return false;
}

bool TVDRBTreePageIndex::TryOpenedPage(int32_t SessionID, int32_t ItemSize, int32_t& PageNo,
                                       TVDRKeyPath* Position) {
  TVDRKeyPath path;
  // The hint is looked up in the map each time, because the page may have lost its entry or filled
  // up since.
  if (FOpenedPageNo < 0 || !GetPosition(SessionID, FOpenedPageNo, path) ||
      !CanAddNewItem(GetPageValue(SessionID, path), ItemSize))
    return false;
  PageNo = FOpenedPageNo;
  if (Position != nullptr) Position->Assign(path);
  return true;
}

bool TVDRBTreePageIndex::TryKeptPlace(int32_t SessionID, int32_t ItemSize, int32_t& PageNo,
                                      TVDRKeyPath& Position) const {
  // Answers from memory without reading a page, so each condition under which the remembered value
  // could be out of date has to be tested here.
  if (!FKept.Valid || FKept.SessionID != SessionID || FKept.SessionEnds != LPageManager->SessionEnds() ||
      FKept.Changes != FChanges || LPageManager->FMultiUser || !CanAddNewItem(FKept.Value, ItemSize))
    return false;
  PageNo = FKept.PageNo;
  Position.Assign(FKept.Position);
  return true;
}

bool TVDRBTreePageIndex::FindPageForNewItem(int32_t SessionID, int32_t ItemSize, int32_t& PageNo,
                                            TVDRKeyPath* Position) {
  // Asked just for callers that take a position. The others follow with a plain AddPageItem, which
  // raises FChanges and so ends the kept place anyway.
  if (Position != nullptr && TryKeptPlace(SessionID, ItemSize, PageNo, *Position)) return true;
  // Each attempt runs when the ones before it failed, and PageNo is set on success alone.
  return TryLeaf(SessionID, true, ItemSize, PageNo, Position) || TryOpenedPage(SessionID, ItemSize, PageNo, Position) ||
         TryLeaf(SessionID, false, ItemSize, PageNo, Position);
}

void TVDRBTreePageIndex::AddPageItem(int32_t SessionID, int32_t ItemSize, int32_t PageNo) {
  ++FChanges;
  TVDRBTreePagePtr root = Root(SessionID, 20118, "Index error: invalid page number");
  TVDRKeyPath path;
  // A page not yet in the map enters with ItemSize as its whole value; the room check further down
  // concerns pages already listed.
  if (!root->FindByCondition(true, PageKey(PageNo).data(), scEqual, path)) {
    TVDRKeyPath insertPath;
    root->InsertLeafEntry(PageKey(PageNo).data(), PageValue(ItemSize).data(), insertPath);
    FOpenedPageNo = PageNo;
    return;
  }
  // The root view is given back first, as the calls below fetch the leaf themselves, and in a
  // small tree that leaf is the root.
  root.reset();
  const int32_t value = GetPageValue(SessionID, path);
  // The derived map sets the limit. With page data of 4096 bytes, a BLOB page holding 4000 takes
  // 93 more (4093 is below 4094) but not 94. A record page is judged by its present count,
  // whatever ItemSize is.
  if (!CanAddNewItem(value, ItemSize)) throw EVDRException(20106, "Cannot add data item to page. Page is full");
  SetPageValue(SessionID, path, value + ItemSize);
}

void TVDRBTreePageIndex::AddPageItemAt(int32_t SessionID, int32_t ItemSize, int32_t PageNo,
                                       const TVDRKeyPath& Position) {
  TVDRBTreePagePtr leaf = Leaf(SessionID, Position, 20118);
  const int32_t entry = Position.Items[Position.Count - 1].EntryNo;
  // Leaf checks the entry's range; comparing the key catches a position whose entry has since
  // moved, before another page's value is changed.
  if (vdr::get_le<int32_t>(leaf->GetPKey(entry)) != PageNo)
    throw EVDRException(20118, "Index error: invalid position");
  const int32_t value = vdr::get_le<uint16_t>(leaf->GetPReference(entry));
  if (!CanAddNewItem(value, ItemSize)) throw EVDRException(20106, "Cannot add data item to page. Page is full");
  leaf->UpdateReference(entry, PageValue(value + ItemSize).data());
  leaf->SetDirty();
  // FChanges is not raised here, because the kept place already includes this change. If it is 7
  // now, the next AddPageItemAt records 7 again, while a SetPageValue makes it 8 and the place is
  // no longer used. Filled in last, so a refused item leaves the earlier place as it was.
  FKept.Valid = true;
  FKept.SessionID = SessionID;
  FKept.SessionEnds = LPageManager->SessionEnds();
  FKept.Changes = FChanges;
  FKept.PageNo = PageNo;
  FKept.Value = value + ItemSize;
  FKept.Position.Assign(Position);
}

void TVDRBTreePageIndex::DeletePageItem(int32_t SessionID, int32_t ItemSize, int32_t PageNo, int32_t NewValue) {
  ++FChanges;
  TVDRBTreePagePtr root = Root(SessionID, 20110, "Invalid page number");
  TVDRKeyPath path;
  if (!root->FindByCondition(true, PageKey(PageNo).data(), scEqual, path))
    throw EVDRException(20111, "Invalid page number");
  const int32_t stored = GetPageValue(SessionID, path);
  int32_t value = NewValue;
  // A negative NewValue means subtract: 300 stored and an ItemSize of 120 leave 180. Otherwise
  // NewValue replaces the stored value and ItemSize plays no part.
  if (NewValue < 0) {
    if (stored == 0) throw EVDRException(20112, "Index error: page is empty");
    value = stored - ItemSize;
  }
  if (value != 0) {
    SetPageValue(SessionID, path, value);
    return;
  }
  TVDRKeyPath deletePath;
  // The entry still holds the old value, so that is the reference passed along with the key. This
  // removes the map entry and does not free the page it stands for.
  root->DeleteLeafEntry(PageKey(PageNo).data(), PageValue(stored).data(), deletePath);
}

void TVDRBTreePageIndex::ForEachPage(int32_t SessionID,
                                     const std::function<bool(int32_t PageNo, int32_t Value)>& Visit) {
  TVDRKeyPath path;
  // An empty map ends here without a call to Visit.
  if (!GetFirstPosition(SessionID, path)) return;
  // A chain longer than the store has pages runs in a circle.
  int64_t budget = static_cast<int64_t>(LPageManager->GetPageCount()) + 1;
  // One descent finds the first leaf, then the right links lead on until -1. With a page count of
  // 3 the budget starts at 4, so five leaves can be read and a sixth raises the error.
  for (int32_t pageNo = path.Items[path.Count - 1].PageNo; pageNo != -1; --budget) {
    if (budget < 0) throw EVDRException(20032, "Index integrity error. Circular links. PageNo=%d EntryNo=%d", pageNo, 0);
    TVDRBTreePagePtr leaf = TVDRBTreePage::GetIndexPage(*LPageManager, FKeyRef, SessionID, pageNo);
    for (int32_t i = 0; i < leaf->EntryCount(); ++i)
      if (!Visit(vdr::get_le<int32_t>(leaf->GetPKey(i)), vdr::get_le<uint16_t>(leaf->GetPReference(i)))) return;
    pageNo = leaf->RightPageNo();
  }
}

// ------------------------------------------------------- record page index

// The key is the page number: one descent reads it.
bool TVDRBTreeRecordPageIndex::EndPage(int32_t SessionID, bool Last, int32_t& PageNo) {
  std::array<uint8_t, 4> key{};
  TVDRBTreePagePtr root = Root(SessionID, Last ? 20116 : 20115, "Index error: invalid page number");
  if (!(Last ? root->GetLastKey(key.data()) : root->GetFirstKey(key.data()))) return false;
  PageNo = vdr::get_le<int32_t>(key.data());
  return true;
}

bool TVDRBTreeRecordPageIndex::GetFirstRecordPage(int32_t SessionID, int32_t& PageNo) {
  return EndPage(SessionID, false, PageNo);
}

bool TVDRBTreeRecordPageIndex::GetLastRecordPage(int32_t SessionID, int32_t& PageNo) {
  return EndPage(SessionID, true, PageNo);
}

bool TVDRBTreeRecordPageIndex::NeighbourPage(int32_t SessionID, int32_t CurrentPageNo, bool Forward,
                                             int32_t& PageNo) {
  // CurrentPageNo must still be in the map. Removing a page's last record also removes its entry,
  // so a caller that empties pages while stepping has to fetch the neighbour first.
  TVDRKeyPath path;
  if (!GetPosition(SessionID, CurrentPageNo, path))
    throw EVDRException(Forward ? 20104 : 20105, "Invalid page number");
  if (!(Forward ? GetNextPosition(SessionID, path) : GetPriorPosition(SessionID, path))) return false;
  PageNo = GetPageNo(SessionID, path);
  return true;
}

bool TVDRBTreeRecordPageIndex::GetNextRecordPage(int32_t SessionID, int32_t CurrentPageNo, int32_t& NextPageNo) {
  return NeighbourPage(SessionID, CurrentPageNo, true, NextPageNo);
}

bool TVDRBTreeRecordPageIndex::GetPriorRecordPage(int32_t SessionID, int32_t CurrentPageNo, int32_t& PriorPageNo) {
  return NeighbourPage(SessionID, CurrentPageNo, false, PriorPageNo);
}

void TVDRBTreeRecordPageIndex::GetRecordByRecNo(int32_t SessionID, int64_t RecNo, int32_t& PageNo,
                                                int32_t& RecNoOnPage) {
  int64_t sum = 0;
  bool found = false;
  ForEachPage(SessionID, [&](int32_t Page, int32_t Count) {
    // With counts 10, 5, 8 and RecNo 12, the first page fails (10 is not above 12), the second
    // passes (15 is), and RecNoOnPage becomes 12 - 10 = 2.
    if (sum + Count > RecNo) {
      PageNo = Page;
      RecNoOnPage = static_cast<int32_t>(RecNo - sum);
      found = true;
      return false;
    }
    sum += Count;
    return true;
  });
  // A negative RecNo passes the test above on the first page, so it is refused here, after the
  // outputs may already have been set.
  if (!found || RecNo < 0) throw EVDRException(20113, "Cannot set RecNo greater than RecordCount");
}

void TVDRBTreeRecordPageIndex::GetRecNoByRecord(int32_t SessionID, int32_t PageNo, int32_t RecNoOnPage,
                                                int64_t& RecNo) {
  int64_t sum = 0;
  bool found = false;
  // The reverse of GetRecordByRecNo: with counts 10, 5, 8, place 3 on the third page gives 10 + 5
  // + 3 = 18. The time grows with the number of pages before the one sought.
  ForEachPage(SessionID, [&](int32_t Page, int32_t Count) {
    if (Page == PageNo) {
      found = true;
      return false;
    }
    sum += Count;
    return true;
  });
  if (!found) throw EVDRException(20114, "Invalid page number");
  RecNo = sum + RecNoOnPage;
}

void TVDRBTreeRecordPageIndex::Validate(int32_t SessionID, int64_t StoredRecordCount) {
  int64_t sum = 0;
  // Reads the whole map; an empty one sums to 0 and so agrees with a stored count of 0.
  ForEachPage(SessionID, [&](int32_t, int32_t Count) {
    sum += Count;
    return true;
  });
  if (sum != StoredRecordCount)
    throw EVDRException(20292,
                        "Invalid table RecordPageIndex or MostUpdated. RecordPageIndex.RecordCount=%d, "
                        "MostUpdated.RecordCount=%d",
                        sum, StoredRecordCount);
}

// --------------------------------------------------------- BLOB page index

int32_t TVDRBTreeBlobPageIndex::GetBlobPageAllocatedSpace(int32_t SessionID, int32_t PageNo) {
  TVDRKeyPath path;
  // Stored values are read as unsigned 16-bit numbers, so -1 cannot be mistaken for one.
  if (!GetPosition(SessionID, PageNo, path)) return -1;
  return GetPageValue(SessionID, path);
}
