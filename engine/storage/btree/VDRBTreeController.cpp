/*
 * Searches, changes and checks the pages of a B+-tree, each controller working on the one page it
 * points to. Leaves hold keys with references; nodes hold separator keys with child page numbers
 * and hand searches and changes down to a child. On the way down the nodes record page and entry
 * in a TVDRKeyPath. Splits and merges climb back through that path, one DecLevel per parent, so it
 * must come from the descent just made. Entries are ordered by key, then by reference, and the way
 * down does not depend on the key of a node's first entry.
 */
#include "engine/storage/btree/VDRBTreeController.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

#include "engine/foundation/VDRCollation.h"
#include "engine/foundation/VDRError.h"
#include "engine/storage/btree/VDRBTreeBuilder.h"
#include "engine/storage/btree/VDRBTreeFormat.h"
#include "engine/storage/btree/VDRBTreePage.h"
#include "engine/storage/pages/VDRPageHeader.h"

namespace bf = vdr::btree_format;

namespace {

// The code tells which rule broke: 20032 a page reached again from below, 20033 and 20034 a left
// or right link that disagrees with the parent. It never returns, so callers may rely on the
// checked condition in their next statement.
[[noreturn]] void IntegrityError(int32_t Code, int32_t PageNo, int32_t EntryNo) {
  if (Code == 20032)
    throw EVDRException(Code, "Index integrity error. Circular links. PageNo=%d EntryNo=%d", PageNo, EntryNo);
  if (Code == 20033 || Code == 20034)
    throw EVDRException(Code, "Index integrity error. Invlaid leaf link. PageNo=%d EntryNo=%d", PageNo, EntryNo);
  throw EVDRException(Code, "Index integrity error. PageNo=%d EntryNo=%d", PageNo, EntryNo);
}

// A node entry carries a child's page number where a leaf entry carries its reference; this packs
// the number little-endian. Callers take data() from the temporary, which lives until their whole
// call expression ends.
std::vector<uint8_t> NodeReference(int32_t PageNo) {
  std::vector<uint8_t> ref(bf::kNodeReferenceSize);
  vdr::put_le(ref.data(), PageNo);
  return ref;
}

}  // namespace

// ------------------------------------------------------------ common parts

namespace {

// Binary search of a page's entries for Key: CompareAt(pos) orders Key
// against the entry's key, TiedAt(pos) against the whole entry when the keys
// are equal.
template <class Compare, class Tied>
int32_t KeyPosition(int32_t Count, int32_t StartPos, TVDRKeyPathPosition& PositionType, TVDRKeySearchType SearchType,
                    const Compare& CompareAt, const Tied& TiedAt) {
  // An empty page gives position 0 and kppEOF: a test for kppOnKey fails, and an insertion goes to
  // position 0.
  if (Count == 0) {
    PositionType = kppEOF;
    return 0;
  }
  int32_t lo = StartPos, hi = Count - 1;
  // The body runs once even when StartPos lies past the last entry. With one entry and StartPos 1,
  // lo is 1 and hi 0, so entry 0 is compared and the result is 0 or 1; the node methods bring both
  // to child 0.
  do {
    const int32_t mid = (lo + hi) / 2;
    int cmp = CompareAt(mid);
    if (cmp == 0) cmp = TiedAt(mid);
    if (cmp < 0) {
      hi = mid - 1;
    } else if (cmp > 0) {
      lo = mid + 1;
    } else {
      PositionType = kppOnKey;
      // The hit may lie inside a run of equal keys. These walks compare keys alone, without
      // TiedAt, so even when a reference was given kstFirst ends on the key's first entry and not
      // on the pair that was found.
      int32_t pos = mid;
      if (SearchType == kstFirst)
        while (pos - 1 >= StartPos && CompareAt(pos - 1) == 0) --pos;
      else if (SearchType == kstLast)
        while (pos + 1 < Count && CompareAt(pos + 1) == 0) ++pos;
      return pos;
    }
  } while (lo <= hi);
  // No match: lo is the first entry sorting after the key, or Count when there is none, and both
  // are reported as kppBeforeKey. Searching 10, 20, 30 for 25: mid 1 moves lo to 2, mid 2 moves hi
  // to 1, result 2. Searching for 40 gives 3.
  PositionType = kppBeforeKey;
  return lo;
}

// A code-page text value as the key comparison bounds it: to its end, or to
// Length bytes when that comes first.
std::string_view AnsiTextValue(const uint8_t* Value, int32_t Length) {
  const char* text = reinterpret_cast<const char*>(Value);
  // A text that fills its Length bytes may have no terminator, so the scan must stop there; a
  // negative Length means no such bound.
  return {text, Length >= 0 ? strnlen(text, static_cast<size_t>(Length)) : std::strlen(text)};
}

}  // namespace

int32_t TVDRBTreePageController::GetKeyPosition(bool MayUseFullKeys, const uint8_t* Key, const uint8_t* Reference,
                                                int32_t StartPos, TVDRKeyPathPosition& PositionType,
                                                TVDRKeySearchType SearchType) {
  const int32_t count = FPage->EntryCount();
  // Without a reference, equal keys are a match. With one, the page kind decides the tie: a leaf
  // compares the stored reference, a node the first entry below the child.
  const auto tied = [&](int32_t Position) {
    return Reference != nullptr ? CompareEntries(MayUseFullKeys, Key, Reference, Position) : 0;
  };
  // A search passes a dozen entries per page: a key of one number is
  // compared in place, without the general comparison's calls per entry.
  // The entries' place and size and the key's own number are read once,
  // not for each entry compared; a null key (rare) takes the general way.
  const TVDRKeyPart* part = FPage->LKeyRef->SingleInt32Part();
  // The byte at the part's offset is the null flag, 1 for null, and the value starts one byte
  // later; hence the + 1 in the reads below.
  if (part != nullptr && Key[part->OffsetInShortKeyBuffer] != 1) {
    const int32_t offset = part->OffsetInShortKeyBuffer;
    int32_t key;
    // Copied rather than read through a pointer, because a value that follows a flag byte need not
    // be aligned.
    std::memcpy(&key, Key + offset + 1, sizeof key);
    const uint8_t* values = FPage->GetPKey(0) + offset;
    const int32_t stride = FPage->EntrySize();
    const int sign = part->Descending ? -1 : 1;
    const auto compare = [&](int32_t Position) {
      const uint8_t* value = values + Position * stride;
      // A null sorts first, before the key.
      if (value[0] == 1) return sign;
      int32_t entry;
      std::memcpy(&entry, value + 1, sizeof entry);
      // The sign turns the order round for a descending part: key 5 against entry 7 gives -1
      // ascending and 1 descending, so there 5 belongs to the right of 7.
      return key < entry ? -sign : (entry < key ? sign : 0);
    };
    return KeyPosition(count, StartPos, PositionType, SearchType, compare, tied);
  }
  // A key of one text: the searched text is measured once, and each entry
  // goes straight to the collation, in the order CompareShortKeys gives. Of
  // a text cut short in the index, an entry whose stored start equals the
  // key's takes the general way, which may look at the whole texts.
  int32_t length = -1;
  const TVDRKeyPart* text = FPage->LKeyRef->SingleAnsiTextPart(length);
  if (text != nullptr && Key[text->OffsetInShortKeyBuffer] != 1) {
    const int32_t offset = text->OffsetInShortKeyBuffer;
    const std::string_view key = AnsiTextValue(Key + offset + 1, length);
    const uint8_t* values = FPage->GetPKey(0) + offset;
    const int32_t stride = FPage->EntrySize();
    const int sign = text->Descending ? -1 : 1;
    const bool caseInsensitive = text->CaseInsensitive;
    const bool cut = text->AddedSize != 0;
    const auto compare = [&](int32_t Position) {
      const uint8_t* value = values + Position * stride;
      if (value[0] == 1) return sign;
      const int order = VDRCompareAnsiText(key, AnsiTextValue(value + 1, length), caseInsensitive);
      // The result is returned without the sign, since CompareKeys already gives the order in the
      // part's own direction.
      if (order == 0 && cut) return CompareKeys(MayUseFullKeys, Key, Position);
      return sign * order;
    };
    return KeyPosition(count, StartPos, PositionType, SearchType, compare, tied);
  }
  // Keys of several parts, of other types, or with a null in their single part are compared here
  // by the key reference's own rules.
  return KeyPosition(
      count, StartPos, PositionType, SearchType,
      [&](int32_t Position) { return CompareKeys(MayUseFullKeys, Key, Position); }, tied);
}

// The entry's reference goes along for a comparison that looks at full keys. In a node that
// reference is a child page number and leads to no row, which is why the node methods pass false
// for MayUseFullKeys.
int TVDRBTreePageController::CompareKeys(bool MayUseFullKeys, const uint8_t* Key, int32_t RefPosition) {
  return FPage->LKeyRef->CompareShortKeys(Key, FPage->GetPKey(RefPosition), MayUseFullKeys, FPage->FSessionID,
                                          nullptr, FPage->GetPReference(RefPosition));
}

// One comparison with the last entry spares the binary search when keys arrive in ascending order.
// A page with no entry at or after StartPos answers false, which sends the caller to the ordinary
// search; so does a pair equal to the last entry.
bool TVDRBTreePageController::SortsAfterLastEntry(bool MayUseFullKeys, const uint8_t* Key, const uint8_t* Reference,
                                                  int32_t StartPos) {
  const int32_t last = FPage->EntryCount() - 1;
  if (last < StartPos) return false;
  int cmp = CompareKeys(MayUseFullKeys, Key, last);
  if (cmp == 0 && Reference != nullptr) cmp = CompareEntries(MayUseFullKeys, Key, Reference, last);
  return cmp > 0;
}

int TVDRBTreePageController::CompareReferences(const uint8_t* Reference, int32_t RefPosition) const {
  return TVDRBTreeKeyRef::CompareReferences(Reference, FPage->GetPReference(RefPosition), FPage->ReferenceSize());
}

// An entry that ends exactly at the page's data size still fits. With a data size of 100, entries
// from offset 10 and 30 bytes each, a third entry ends at 100 and is accepted, a fourth is not.
bool TVDRBTreePageController::CanAddEntry() const {
  return FPage->EntriesOffset() + (FPage->EntryCount() + 1) * FPage->EntrySize() <= FPage->PageDataSize();
}

// True only between InsertEntry, which may write one entry too many into an enlarged buffer, and
// the split that must follow.
bool TVDRBTreePageController::IsOverflow() const {
  return FPage->EntriesOffset() + FPage->EntryCount() * FPage->EntrySize() > FPage->PageDataSize();
}

// Less than half of the room for entries is used. With 90 bytes of room and 30 per entry the limit
// is 45, so one entry is too few and two are enough.
bool TVDRBTreePageController::CanUnderflow() const {
  return FPage->EntryCount() * FPage->EntrySize() < (FPage->PageDataSize() - FPage->EntriesOffset()) / 2;
}

// Both pages are on the same level, so one entry size serves for both. The strict comparison
// refuses a merge that would fill the page to its last byte.
bool TVDRBTreePageController::CanMergeWithPage(const TVDRBTreePage& Page) const {
  return (FPage->EntryCount() + Page.EntryCount()) * FPage->EntrySize() + FPage->EntriesOffset() < Page.PageDataSize();
}

// Adds room for exactly one entry beyond the page size, so an overflowing page must be split
// before another entry is added.
void TVDRBTreePageController::EnlargePageBuffer() { FPage->EnlargePageBuffer(FPage->PageSize() + FPage->EntrySize()); }

// Opens a gap at KeyPosition, which may equal the entry count to append. The buffer is enlarged
// first, as the move would otherwise run past its end. The page may be left overflowing and is not
// marked dirty: both are the caller's part.
void TVDRBTreePageController::InsertEntry(const uint8_t* Key, const uint8_t* Reference, int32_t KeyPosition) {
  if (!CanAddEntry()) EnlargePageBuffer();
  const int32_t count = FPage->EntryCount(), size = FPage->EntrySize();
  std::memmove(FPage->GetPKey(KeyPosition + 1), FPage->GetPKey(KeyPosition),
               static_cast<size_t>(count - KeyPosition) * size);
  // Clears what the move left in the gap. A null Key keeps these zeros, as RootSplit wants for its
  // first entry, whose key no descent depends on.
  std::memset(FPage->GetPKey(KeyPosition), 0, static_cast<size_t>(FPage->KeyPrefixSize()));
  if (Key != nullptr) FPage->UpdateKey(KeyPosition, Key);
  FPage->UpdateReference(KeyPosition, Reference);
  FPage->SetEntryCount(count + 1);
}

// KeyPosition must be an existing entry. Underflow is not looked at here; the callers check it
// after marking the page dirty.
void TVDRBTreePageController::DeleteEntry(int32_t KeyPosition) {
  const int32_t count = FPage->EntryCount();
  if (count == 0) throw EVDRException(20025, "Index error: page is empty");
  std::memmove(FPage->GetPKey(KeyPosition), FPage->GetPKey(KeyPosition + 1),
               static_cast<size_t>(count - KeyPosition - 1) * FPage->EntrySize());
  FPage->SetEntryCount(count - 1);
}

// A page that overflowed by an entry added at its end, with no page to its
// right, is where keys counting up keep arriving: it keeps the share of
// entries the builder leaves in a page, so that such an index's pages end
// three quarters full instead of half. Any other page splits in the middle.
void TVDRBTreePageController::Split(TVDRKeyPath& KeyPath, bool GrewAtEnd) {
  // The page counts one entry too many here. With n = 100 it keeps 75 after growing at the right
  // edge of its level and 50 otherwise. The clamp leaves at least one entry on either side, as the
  // new page's first key becomes the separator.
  const int32_t n = FPage->EntryCount();
  const int32_t kept = GrewAtEnd && FPage->RightPageNo() == -1
                           ? std::clamp(n * vdr::kBuiltPageFillPercent / 100, 1, n - 1)
                           : n / 2;
  if (FPage->IsRoot())
    RootSplit(kept);
  else
    NonRootSplit(KeyPath, kept);
}

// Moves both halves to new pages and turns the root into a node over them, so the root keeps its
// page number and the tree gains one level. This is the only way it grows in height, and no parent
// has to be told.
void TVDRBTreePageController::RootSplit(int32_t Kept) {
  const int32_t n = FPage->EntryCount();
  TVDRBTreePagePtr left = FPage->AddIndexPage(FPage->FSessionID);
  TVDRBTreePagePtr right = FPage->AddIndexPage(FPage->FSessionID);
  left->CopyFrom(*FPage, 0, Kept);
  right->CopyFrom(*FPage, Kept, n - Kept);
  left->SetIsRoot(false);
  right->SetIsRoot(false);
  left->SetRightPageNo(right->PageNo());
  right->SetLeftPageNo(left->PageNo());
  left->SetDirty();
  right->SetDirty();
  // Copied out before the root is rewritten. It comes from entry Kept, which is at least 1, so in
  // a node it is a real separator and not the unused key of entry 0.
  std::vector<uint8_t> separator(right->GetPKey(0), right->GetPKey(0) + right->KeyPrefixSize());
  // Only now may the root be changed: both halves have been copied from it, and the insertions
  // below must lay out their entries as node entries.
  FPage->SetIsLeaf(false);
  FPage->SetEntryCount(0);
  InsertEntry(nullptr, NodeReference(left->PageNo()).data(), 0);
  InsertEntry(separator.data(), NodeReference(right->PageNo()).data(), 1);
  FPage->SetDirty();
}

// Keeps the first Kept entries, moves the rest to a new right neighbour and enters that page in
// the parent, which may overflow and split in turn up to the root.
void TVDRBTreePageController::NonRootSplit(TVDRKeyPath& KeyPath, int32_t Kept) {
  const int32_t n = FPage->EntryCount();
  TVDRBTreePagePtr fresh = FPage->AddIndexPage(FPage->FSessionID);
  fresh->CopyFrom(*FPage, Kept, n - Kept);
  // Read before the link is overwritten below. The new page goes between this page and its old
  // right neighbour, so four links must agree afterwards; CheckIntegrity tests them against the
  // parent.
  const int32_t oldRight = FPage->RightPageNo();
  fresh->SetRightPageNo(oldRight);
  fresh->SetLeftPageNo(FPage->PageNo());
  if (oldRight != -1) {
    TVDRBTreePagePtr right = FPage->GetIndexPage(FPage->FSessionID, oldRight);
    right->SetLeftPageNo(fresh->PageNo());
    right->SetDirty();
  }
  FPage->SetEntryCount(Kept);
  FPage->SetRightPageNo(fresh->PageNo());
  FPage->SetDirty();
  fresh->SetDirty();
  std::vector<uint8_t> separator(fresh->GetPKey(0), fresh->GetPKey(0) + fresh->KeyPrefixSize());
  const int32_t freshNo = fresh->PageNo();
  // The separator and page number are saved, so the new page is let go before the work climbs to
  // the parent.
  fresh.reset();
  // The path's level stands at this page; one step up it gives the parent and the entry this page
  // was reached through, which InsertNodeEntry reads. IncLevel puts the level back for the caller.
  KeyPath.DecLevel();
  {
    TVDRBTreePagePtr parent = FPage->GetIndexPage(FPage->FSessionID, KeyPath.CurrentPageNo());
    parent->InsertNodeEntry(separator.data(), NodeReference(freshNo).data(), KeyPath);
  }
  KeyPath.IncLevel();
}

// Tries the left neighbour, then the right. After true this page has been removed from the index,
// and callers must not use it further; false leaves everything as it was.
bool TVDRBTreePageController::TryMerge(TVDRKeyPath& KeyPath) {
  if (FPage->IsRoot()) return false;
  if (FPage->LeftPageNo() != -1 && TryMergeWithPage(FPage->LeftPageNo(), KeyPath)) return true;
  return FPage->RightPageNo() != -1 && TryMergeWithPage(FPage->RightPageNo(), KeyPath);
}

// The entries go into the neighbour and this page is the one given up, so that only its own entry
// in the parent has to be deleted. Its page is removed last, as the merge still reads its links
// and entries.
bool TVDRBTreePageController::TryMergeWithPage(int32_t PageNo, TVDRKeyPath& KeyPath) {
  TVDRBTreePagePtr neighbour = FPage->GetIndexPage(FPage->FSessionID, PageNo);
  if (!CanMergeWithPage(*neighbour)) return false;
  if (PageNo == FPage->LeftPageNo())
    MergeWithLeftPage(*neighbour, KeyPath);
  else
    MergeWithRightPage(*neighbour, KeyPath);
  FPage->RemoveIndexPage(FPage->FSessionID, FPage->PageNo());
  return true;
}

// Appends this page's entries to the left neighbour, which keeps its separator because its first
// entry does not change.
void TVDRBTreePageController::MergeWithLeftPage(TVDRBTreePage& Left, TVDRKeyPath& KeyPath) {
  const int32_t sid = FPage->FSessionID;
  if (FPage->RightPageNo() != -1) {
    TVDRBTreePagePtr right = FPage->GetIndexPage(sid, FPage->RightPageNo());
    right->SetLeftPageNo(FPage->LeftPageNo());
    right->SetDirty();
  }
  // In a node the key of entry 0 may be empty or out of date, as it is not needed while it stands
  // first. Appended, it stands in the middle of the left page and guides searches, so the first
  // key from the leaves below is filled in beforehand.
  if (!FPage->IsLeaf() && FPage->EntryCount() > 0) {
    std::vector<uint8_t> first(FPage->KeyPrefixSize());
    if (FPage->GetFirstKey(first.data())) FPage->UpdateKey(0, first.data());
  }
  Left.AppendFrom(*FPage, 0, FPage->EntryCount());
  Left.SetRightPageNo(FPage->RightPageNo());
  Left.SetDirty();
  FPage->SetDirty();
  KeyPath.DecLevel();
  {
    TVDRBTreePagePtr parent = FPage->GetIndexPage(sid, KeyPath.CurrentPageNo());
    parent->DeleteNodeEntry(KeyPath, true);
  }
  KeyPath.IncLevel();
}

// Puts this page's entries in front of the right neighbour's. That page now starts lower, so its
// separator must take over this page's key; DeleteNodeEntry does so when told that the merge was
// not with the left.
void TVDRBTreePageController::MergeWithRightPage(TVDRBTreePage& Right, TVDRKeyPath& KeyPath) {
  const int32_t sid = FPage->FSessionID;
  if (FPage->LeftPageNo() != -1) {
    TVDRBTreePagePtr left = FPage->GetIndexPage(sid, FPage->LeftPageNo());
    left->SetRightPageNo(FPage->RightPageNo());
    left->SetDirty();
  }
  // Here it is the right page's entry 0 that moves to the middle, so its key needs filling in
  // before the entries are put in front of it.
  if (!Right.IsLeaf() && Right.EntryCount() > 0) {
    std::vector<uint8_t> first(Right.KeyPrefixSize());
    if (Right.GetFirstKey(first.data())) Right.UpdateKey(0, first.data());
  }
  Right.InsertFrom(*FPage, 0, FPage->EntryCount());
  Right.SetLeftPageNo(FPage->LeftPageNo());
  Right.SetDirty();
  FPage->SetDirty();
  KeyPath.DecLevel();
  {
    TVDRBTreePagePtr parent = FPage->GetIndexPage(sid, KeyPath.CurrentPageNo());
    parent->DeleteNodeEntry(KeyPath, false);
  }
  KeyPath.IncLevel();
}

// -------------------------------------------------------------------- leaf

int TVDRBTreeLeafController::CompareEntries(bool, const uint8_t*, const uint8_t* Reference, int32_t RefPosition) {
  return CompareReferences(Reference, RefPosition);
}

void TVDRBTreeLeafController::InsertLeafEntry(const uint8_t* Key, const uint8_t* Reference, TVDRKeyPath& KeyPath) {
  TVDRKeyPathPosition type;
  // On a full match the new entry goes in front of the equal one; no duplicate is refused here.
  const int32_t p = SortsAfterLastEntry(true, Key, Reference, 0) ? FPage->EntryCount()
                                                                 : GetKeyPosition(true, Key, Reference, 0, type, kstAny);
  InsertLeafEntryAt(Key, Reference, p, KeyPath);
}

// Position must be where the pair belongs, as nothing is compared again. A split adds no item for
// the leaf and leaves the items above unchanged, so after it the path does not give the new
// entry's position; otherwise the leaf's item is added last.
void TVDRBTreeLeafController::InsertLeafEntryAt(const uint8_t* Key, const uint8_t* Reference, int32_t Position,
                                                TVDRKeyPath& KeyPath) {
  InsertEntry(Key, Reference, Position);
  if (IsOverflow()) {
    // The count already includes the new entry, so count - 1 means that it was added at the end.
    Split(KeyPath, Position == FPage->EntryCount() - 1);
    return;
  }
  FPage->SetDirty();
  KeyPath.AddItem(FPage->PageNo(), Position, FPage->EntryCount());
}

// Without a key the page is scanned for the reference. With one, the search must first hit the
// exact pair; kstFirst then goes back to the start of the key's run, from where the loop walks
// right to the wanted reference.
bool TVDRBTreeLeafController::FindEntryOnPage(const uint8_t* Key, const uint8_t* Reference, int32_t& Position) {
  const int32_t count = FPage->EntryCount();
  if (Key == nullptr) {
    for (int32_t p = 0; p < count; ++p)
      if (CompareReferences(Reference, p) == 0) {
        Position = p;
        return true;
      }
    return false;
  }
  TVDRKeyPathPosition type;
  int32_t p = GetKeyPosition(true, Key, Reference, 0, type, kstFirst);
  if (type != kppOnKey) return false;
  while (CompareReferences(Reference, p) != 0) {
    if (++p >= count || CompareKeys(false, Key, p) != 0) return false;
  }
  Position = p;
  return true;
}

bool TVDRBTreeLeafController::DeleteLeafEntry(const uint8_t* Key, const uint8_t* Reference, TVDRKeyPath& KeyPath) {
  int32_t p = 0;
  if (!FindEntryOnPage(Key, Reference, p)) return false;
  DeleteEntry(p);
  FPage->SetDirty();
  // Nothing may touch the page after this, as a merge removes it. When neither neighbour has room
  // the leaf stays as it is, even if empty, and so do root leaves.
  if (CanUnderflow()) TryMerge(KeyPath);
  return true;
}

void TVDRBTreeLeafController::FreeAllPages(bool KeepRootPage) {
  if (FPage->PageNo() == -1 || (KeepRootPage && FPage->IsRoot())) return;
  FPage->RemoveIndexPage(FPage->FSessionID, FPage->PageNo());
}

void TVDRBTreeLeafController::CheckIntegrity(TVDRKeyPath&) {
  TVDRBTreeKeyRef& keyRef = *FPage->LKeyRef;
  for (int32_t i = 0; i + 1 < FPage->EntryCount(); ++i) {
    const int c = keyRef.CompareShortKeys(FPage->GetPKey(i), FPage->GetPKey(i + 1), false, -1, nullptr, nullptr);
    // Neighbours must ascend strictly by key and reference, so an equal pair is an error too. With
    // cut parts, equal stored starts may stand in the order of their full texts, and the
    // references then prove nothing.
    if (c > 0 || (c == 0 && !keyRef.HasCutParts() && CompareReferences(FPage->GetPReference(i), i + 1) >= 0))
      IntegrityError(20028, FPage->PageNo(), i);
  }
}

bool TVDRBTreeLeafController::FindEntry(const uint8_t* Key, const uint8_t* Reference, TVDRKeyPath& Position) {
  int32_t p = 0;
  if (!FindEntryOnPage(Key, Reference, p)) return false;
  Position.AddItem(FPage->PageNo(), p, FPage->EntryCount());
  return true;
}

// The unnamed parameter is for the caller's leaf pointer: a leaf leaves it alone, and the node
// above hands on the page pointer it holds.
bool TVDRBTreeLeafController::GetFirstPosition(TVDRKeyPath& Position, TVDRBTreePagePtr*) {
  if (FPage->EntryCount() == 0) return false;
  Position.AddItem(FPage->PageNo(), 0, FPage->EntryCount());
  return true;
}

bool TVDRBTreeLeafController::GetLastPosition(TVDRKeyPath& Position, TVDRBTreePagePtr*) {
  const int32_t count = FPage->EntryCount();
  if (count == 0) return false;
  Position.AddItem(FPage->PageNo(), count - 1, count);
  return true;
}

// Position gets the first entry on this page that meets the condition; it counts only when the
// result is true. For 10, 20, 20, 30 and key 20: equal and greater-or-equal give 1, greater gives
// 3, and both lower conditions give 0. The page must not be empty, which FindByCondition checks.
bool TVDRBTreeLeafController::FindFirstByCondition(const uint8_t* Key, TVDRSearchCondition Operator,
                                                   int32_t& Position) {
  const int32_t count = FPage->EntryCount();
  TVDRKeyPathPosition type;
  switch (Operator) {
    case scNone:
      Position = 0;
      return true;
    case scEqual:
      Position = GetKeyPosition(true, Key, nullptr, 0, type, kstFirst);
      return type == kppOnKey;
    case scLower:
      Position = 0;
      // If any entry is lower, entry 0 is. One exists when the key's first position is above 0.
      return GetKeyPosition(true, Key, nullptr, 0, type, kstFirst) - 1 >= 0;
    case scLowerEqual: {
      const int32_t p = GetKeyPosition(true, Key, nullptr, 0, type, kstFirst);
      Position = 0;
      return (type == kppBeforeKey ? p - 1 : p) >= 0;
    }
    case scGreater: {
      const int32_t p = GetKeyPosition(true, Key, nullptr, 0, type, kstLast);
      Position = type == kppOnKey ? p + 1 : p;
      return Position < count;
    }
    case scGreaterEqual:
      Position = GetKeyPosition(true, Key, nullptr, 0, type, kstFirst);
      return Position < count;
  }
  return false;
}

// The mirror of FindFirstByCondition. For 10, 20, 20, 30 and key 20: lower gives 0, equal and
// lower-or-equal give 2, and both greater conditions give the last entry, 3.
bool TVDRBTreeLeafController::FindLastByCondition(const uint8_t* Key, TVDRSearchCondition Operator,
                                                  int32_t& Position) {
  const int32_t count = FPage->EntryCount();
  TVDRKeyPathPosition type;
  switch (Operator) {
    case scNone:
      Position = count - 1;
      return true;
    case scEqual:
      Position = GetKeyPosition(true, Key, nullptr, 0, type, kstLast);
      return type == kppOnKey;
    case scLower:
      Position = GetKeyPosition(true, Key, nullptr, 0, type, kstFirst) - 1;
      return Position >= 0;
    case scLowerEqual: {
      const int32_t p = GetKeyPosition(true, Key, nullptr, 0, type, kstLast);
      Position = type == kppBeforeKey ? p - 1 : p;
      return Position >= 0;
    }
    case scGreater: {
      const int32_t p = GetKeyPosition(true, Key, nullptr, 0, type, kstLast);
      Position = count - 1;
      return (type == kppOnKey ? p + 1 : p) < count;
    }
    case scGreaterEqual:
      Position = count - 1;
      // It only matters whether some entry is not below the key, so any hit in a run of equals
      // will do.
      return GetKeyPosition(true, Key, nullptr, 0, type, kstAny) < count;
  }
  return false;
}

bool TVDRBTreeLeafController::FindByCondition(bool First, const uint8_t* Key, TVDRSearchCondition Operator,
                                              TVDRKeyPath& Position, TVDRBTreePagePtr*) {
  if (FPage->EntryCount() == 0) return false;
  int32_t p = 0;
  const bool found = First ? FindFirstByCondition(Key, Operator, p) : FindLastByCondition(Key, Operator, p);
  if (!found) return false;
  Position.AddItem(FPage->PageNo(), p, FPage->EntryCount());
  return true;
}

// Either buffer may be null to leave that half out. The empty check comes before Position is used,
// as the callers for the last entry pass -1 on an empty page.
bool TVDRBTreeLeafController::CopyEntry(int32_t Position, uint8_t* Key, uint8_t* Reference) const {
  if (FPage->EntryCount() == 0) return false;
  if (Key != nullptr) std::memcpy(Key, FPage->GetPKey(Position), static_cast<size_t>(FPage->KeyPrefixSize()));
  if (Reference != nullptr)
    std::memcpy(Reference, FPage->GetPReference(Position), static_cast<size_t>(FPage->LKeyRef->FReferenceSize));
  return true;
}

bool TVDRBTreeLeafController::GetFirstKey(uint8_t* Key) { return CopyEntry(0, Key, nullptr); }
bool TVDRBTreeLeafController::GetLastKey(uint8_t* Key) { return CopyEntry(FPage->EntryCount() - 1, Key, nullptr); }
bool TVDRBTreeLeafController::GetFirstEntry(uint8_t* Key, uint8_t* Reference) { return CopyEntry(0, Key, Reference); }
bool TVDRBTreeLeafController::GetLastEntry(uint8_t* Key, uint8_t* Reference) {
  return CopyEntry(FPage->EntryCount() - 1, Key, Reference);
}

// Without a reference, a key equal to the last one gives false.
bool TVDRBTreeLeafController::SortsAfterLastKey(const uint8_t* Key) {
  return SortsAfterLastEntry(true, Key, nullptr, 0);
}

// -------------------------------------------------------------------- node

int TVDRBTreeNodeController::CompareEntries(bool, const uint8_t* Key, const uint8_t* Reference, int32_t RefPosition) {
  TVDRBTreeKeyRef& keyRef = *FPage->LKeyRef;
  std::vector<uint8_t> firstKey(keyRef.FShortKeySize), firstRef(keyRef.FReferenceSize);
  {
    TVDRBTreePagePtr child = FPage->GetChildPage(FPage->GetChildPageNo(RefPosition));
    // An empty subtree holds nothing the pair could sort before.
    if (!child->GetFirstEntry(firstKey.data(), firstRef.data())) return 1;
  }
  const int c = keyRef.CompareShortKeys(Key, firstKey.data(), true, FPage->FSessionID, Reference, firstRef.data());
  if (c != 0) return c;
  return TVDRBTreeKeyRef::CompareReferences(Reference, firstRef.data(), keyRef.FReferenceSize);
}

// Picks the last child whose separator does not sort after the pair. With separators 20 and 40 at
// entries 1 and 2, key 25 is found before entry 2 and goes to child 1, key 10 before entry 1 and
// goes to child 0. The search starts at 1 because entry 0 takes whatever sorts before the first
// separator.
int32_t TVDRBTreeNodeController::DescentPosition(const uint8_t* Key, const uint8_t* Reference) {
  if (FPage->EntryCount() == 0) IntegrityError(20028, FPage->PageNo(), 0);
  TVDRKeyPathPosition type;
  int32_t pos = GetKeyPosition(false, Key, Reference, 1, type, kstAny);
  if (type == kppBeforeKey) --pos;
  return std::clamp(pos, 0, FPage->EntryCount() - 1);
}

void TVDRBTreeNodeController::InsertLeafEntry(const uint8_t* Key, const uint8_t* Reference, TVDRKeyPath& KeyPath) {
  const int32_t pos =
      SortsAfterLastEntry(false, Key, Reference, 1) ? FPage->EntryCount() - 1 : DescentPosition(Key, Reference);
  // Must be recorded before the descent, since a split below finds its parent and the entry to
  // insert after through this item.
  KeyPath.AddItem(FPage->PageNo(), pos, FPage->EntryCount());
  TVDRBTreePagePtr child = FPage->GetChildPage(FPage->GetChildPageNo(pos));
  child->InsertLeafEntry(Key, Reference, KeyPath);
}

// Follows a single child, where FindEntry tries several, so the key and reference must be those
// the entry was stored with.
bool TVDRBTreeNodeController::DeleteLeafEntry(const uint8_t* Key, const uint8_t* Reference, TVDRKeyPath& KeyPath) {
  const int32_t pos = DescentPosition(Key, Reference);
  KeyPath.AddItem(FPage->PageNo(), pos, FPage->EntryCount());
  TVDRBTreePagePtr child = FPage->GetChildPage(FPage->GetChildPageNo(pos));
  return child->DeleteLeafEntry(Key, Reference, KeyPath);
}

void TVDRBTreeNodeController::InsertNodeEntry(const uint8_t* Key, const uint8_t* Reference, TVDRKeyPath& KeyPath) {
  const int32_t count = FPage->EntryCount();
  // The new page belongs just after the child that was split: if entry 2 of 5 was split, it goes
  // to 3. KeyPath must stand at this node's level, as NonRootSplit leaves it.
  const int32_t pos = count <= 1 ? count : std::min(KeyPath.Items[KeyPath.ItemNo].EntryNo + 1, count);
  InsertEntry(Key, Reference, pos);
  if (IsOverflow())
    Split(KeyPath, pos == count);
  else
    FPage->SetDirty();
}

void TVDRBTreeNodeController::SetSeparatorAt(int32_t PageNo, int32_t EntryNo, const uint8_t* Key) {
  TVDRBTreePagePtr page = FPage->GetIndexPage(FPage->FSessionID, PageNo);
  if (EntryNo >= page->EntryCount()) IntegrityError(20028, PageNo, EntryNo);
  page->UpdateKey(EntryNo, Key);
  page->SetDirty();
}

// Takes out the entry of a child whose contents went to a neighbour and repairs the separator
// bounding the moved entries. That neighbour may hang under another parent, in which case the
// separator stands in an ancestor, found through the path.
void TVDRBTreeNodeController::DeleteNodeEntry(TVDRKeyPath& KeyPath, bool MergeWithLeft) {
  const int32_t level = KeyPath.ItemNo;
  const int32_t e = KeyPath.Items[level].EntryNo;
  const int32_t count = FPage->EntryCount();
  if (e < 0 || e >= count) IntegrityError(20028, FPage->PageNo(), e);
  // Copied, as the updates and the deletion below change the bytes it would point to.
  const std::vector<uint8_t> ownKey(FPage->GetPKey(e), FPage->GetPKey(e) + FPage->KeyPrefixSize());
  if (MergeWithLeft && e == 0) {
    if (count > 1) {
      const std::vector<uint8_t> next(FPage->GetPKey(1), FPage->GetPKey(1) + FPage->KeyPrefixSize());
      // The merged child was this node's first, so its entries now lie in the subtree to the left.
      // The nearest ancestor entry above position 0 separates the two and must rise to the next
      // child's key: if children 20 and 30 stood here and the first moved left, the bound goes
      // from 20 to 30, or a search for 25 would turn right.
      for (int32_t k = level - 1; k >= 0; --k)
        if (KeyPath.Items[k].EntryNo >= 1) {
          SetSeparatorAt(KeyPath.Items[k].PageNo, KeyPath.Items[k].EntryNo, next.data());
          break;
        }
    }
  } else if (!MergeWithLeft) {
    // The right neighbour now starts where the removed child did. If the child was this node's
    // last entry, the neighbour's separator stands at the nearest ancestor that has an entry to
    // the right. With separators 20 and 40 at entries 1 and 2, merging child 1 to the right sets
    // entry 2 to 20 before entry 1 goes.
    for (int32_t k = level; k >= 0; --k) {
      const TVDRKeyPathItem& item = KeyPath.Items[k];
      if (item.EntryNo < item.EntryCount - 1) {
        if (k == level)
          FPage->UpdateKey(e + 1, ownKey.data());
        else
          SetSeparatorAt(item.PageNo, item.EntryNo + 1, ownKey.data());
        break;
      }
    }
  }
  DeleteEntry(e);
  FPage->SetDirty();
  // The order matters: after a successful merge this page is gone, and the short circuit keeps the
  // root tests from touching it. A root cannot merge; left with a single child, it takes over that
  // child's place.
  if (CanUnderflow() && !TryMerge(KeyPath) && FPage->IsRoot() && FPage->EntryCount() == 1) DecreaseTreeDepth();
}

// The child's contents move up into the root page, so the root keeps its page number, the reverse
// of RootSplit.
void TVDRBTreeNodeController::DecreaseTreeDepth() {
  const int32_t childNo = FPage->GetChildPageNo(0);
  {
    TVDRBTreePagePtr child = FPage->GetChildPage(childNo);
    FPage->CopyFrom(*child, 0, child->EntryCount());
  }
  // Set after the copy, because the entries come from a page that was not a root. The child is
  // released above before its page is removed.
  FPage->SetIsRoot(true);
  FPage->SetLeftPageNo(-1);
  FPage->SetRightPageNo(-1);
  FPage->SetDirty();
  FPage->RemoveIndexPage(FPage->FSessionID, childNo);
}

// Children go first, since their page numbers are read from this page. A root met as a child means
// a link leads back up, and following it would not end.
void TVDRBTreeNodeController::FreeAllPages(bool KeepRootPage) {
  if (FPage->PageNo() == -1) return;
  for (int32_t i = 0; i < FPage->EntryCount(); ++i) {
    TVDRBTreePagePtr child = FPage->GetChildPage(FPage->GetChildPageNo(i));
    if (child->IsRoot()) IntegrityError(20032, FPage->PageNo(), i);
    child->FreeAllPages(KeepRootPage);
  }
  if (!(KeepRootPage && FPage->IsRoot())) FPage->RemoveIndexPage(FPage->FSessionID, FPage->PageNo());
}

// Gives the range of children that can hold matching entries; those at its ends may turn out to
// hold none. A null key or scNone leaves the whole range.
void TVDRBTreeNodeController::GetChildPagesToCheck(const uint8_t* Key, TVDRSearchCondition Condition,
                                                   int32_t& FirstChild, int32_t& LastChild) {
  const int32_t last = FPage->EntryCount() - 1;
  if (last < 0) IntegrityError(20028, FPage->PageNo(), 0);
  FirstChild = 0;
  LastChild = last;
  if (Key == nullptr || Condition == scNone) return;
  // Each condition needs one end of the key's run of separators; only an
  // equality needs both, and its last one follows from its first.
  TVDRKeyPathPosition firstType = kppUnknown, lastType = kppUnknown;
  int32_t fp = 0, lp = 0;
  // No reference is passed, so equal separators count as hits and no child page is fetched to
  // settle a tie.
  if (Condition == scEqual || Condition == scLower || Condition == scGreaterEqual)
    fp = GetKeyPosition(false, Key, nullptr, 1, firstType, kstFirst);
  if (Condition == scLowerEqual || Condition == scGreater)
    lp = GetKeyPosition(false, Key, nullptr, 1, lastType, kstLast);
  if (Condition == scEqual && firstType == kppOnKey)
    for (lp = fp; lp < last && CompareKeys(false, Key, lp + 1) == 0;) ++lp;
  const bool firstOnOrBefore = firstType == kppOnKey || firstType == kppBeforeKey;
  switch (Condition) {
    case scEqual:
      // Entries equal to a separator may already begin at the end of the child before it. With
      // separators 20, 20, 40 at entries 1 to 3, key 20 gives children 0 to 2, while key 30, found
      // before entry 3, gives child 2 alone.
      FirstChild = firstType == kppOnKey ? std::max(fp - 1, 0) : (firstType == kppBeforeKey ? fp - 1 : fp);
      LastChild = firstType == kppOnKey ? lp : FirstChild;
      break;
    case scLower:
      LastChild = firstOnOrBefore ? fp - 1 : fp;
      break;
    case scLowerEqual:
      LastChild = lastType == kppBeforeKey ? lp - 1 : lp;
      break;
    case scGreater:
      // Entries above the key can start no earlier than the child of the last separator not above
      // it, as the children further left end at or below that separator.
      FirstChild = lastType == kppBeforeKey ? lp - 1 : lp;
      break;
    case scGreaterEqual:
      FirstChild = firstOnOrBefore ? fp - 1 : fp;
      break;
    case scNone:
      break;
  }
  FirstChild = std::clamp(FirstChild, 0, last);
  LastChild = std::clamp(LastChild, 0, last);
}

// Without a key every child is visited until the reference turns up. A failed child adds nothing
// lasting to Position, and its item here is taken off again, so the path holds just the way that
// succeeded.
bool TVDRBTreeNodeController::FindEntry(const uint8_t* Key, const uint8_t* Reference, TVDRKeyPath& Position) {
  int32_t first = 0, last = 0;
  GetChildPagesToCheck(Key, Key == nullptr ? scNone : scEqual, first, last);
  for (int32_t i = first; i <= last; ++i) {
    Position.AddItem(FPage->PageNo(), i, FPage->EntryCount());
    TVDRBTreePagePtr child = FPage->GetChildPage(FPage->GetChildPageNo(i));
    if (child->FindEntry(Key, Reference, Position)) return true;
    Position.DeleteLastItem();
  }
  return false;
}

bool TVDRBTreeNodeController::GetFirstPosition(TVDRKeyPath& Position, TVDRBTreePagePtr* Leaf) {
  if (FPage->EntryCount() == 0) return false;
  Position.AddItem(FPage->PageNo(), 0, FPage->EntryCount());
  TVDRBTreePagePtr child = FPage->GetChildPage(FPage->GetChildPageNo(0));
  return vdr::hand_on_leaf(child->GetFirstPosition(Position, Leaf), child, Leaf);
}

bool TVDRBTreeNodeController::GetLastPosition(TVDRKeyPath& Position, TVDRBTreePagePtr* Leaf) {
  const int32_t count = FPage->EntryCount();
  if (count == 0) return false;
  Position.AddItem(FPage->PageNo(), count - 1, count);
  TVDRBTreePagePtr child = FPage->GetChildPage(FPage->GetChildPageNo(count - 1));
  return vdr::hand_on_leaf(child->GetLastPosition(Position, Leaf), child, Leaf);
}

bool TVDRBTreeNodeController::FindByCondition(bool First, const uint8_t* Key, TVDRSearchCondition Operator,
                                              TVDRKeyPath& Position, TVDRBTreePagePtr* Leaf) {
  int32_t first = 0, last = 0;
  GetChildPagesToCheck(Key, Operator, first, last);
  // The first match is sought from left to right and the last from right to left, so the first
  // child that succeeds has the answer.
  const int32_t step = First ? 1 : -1;
  for (int32_t i = First ? first : last; First ? i <= last : i >= first; i += step) {
    Position.AddItem(FPage->PageNo(), i, FPage->EntryCount());
    TVDRBTreePagePtr child = FPage->GetChildPage(FPage->GetChildPageNo(i));
    if (vdr::hand_on_leaf(child->FindByCondition(First, Key, Operator, Position, Leaf), child, Leaf)) return true;
    Position.DeleteLastItem();
  }
  return false;
}

// Read from the leaves and not from this page's entry 0, whose key may be empty; the merges depend
// on this to fill that key in.
bool TVDRBTreeNodeController::GetFirstKey(uint8_t* Key) { return GetFirstEntry(Key, nullptr); }
bool TVDRBTreeNodeController::GetLastKey(uint8_t* Key) { return GetLastEntry(Key, nullptr); }

bool TVDRBTreeNodeController::GetFirstEntry(uint8_t* Key, uint8_t* Reference) {
  if (FPage->EntryCount() == 0) return false;
  return FPage->GetChildPage(FPage->GetChildPageNo(0))->GetFirstEntry(Key, Reference);
}

bool TVDRBTreeNodeController::GetLastEntry(uint8_t* Key, uint8_t* Reference) {
  const int32_t count = FPage->EntryCount();
  if (count == 0) return false;
  return FPage->GetChildPage(FPage->GetChildPageNo(count - 1))->GetLastEntry(Key, Reference);
}

// Follows the last child down to its leaf, so the answer comes from a stored entry and not from a
// separator.
bool TVDRBTreeNodeController::SortsAfterLastKey(const uint8_t* Key) {
  const int32_t count = FPage->EntryCount();
  if (count == 0) return false;
  return FPage->GetChildPage(FPage->GetChildPageNo(count - 1))->SortsAfterLastKey(Key);
}

void TVDRBTreeNodeController::CheckIntegrity(TVDRKeyPath& KeyPath) {
  const int32_t count = FPage->EntryCount();
  for (int32_t i = 0; i < count; ++i) {
    const int32_t childNo = FPage->GetChildPageNo(i);
    // Tested before going down, as a link back to this page or to one on the path would make the
    // recursion endless.
    if (childNo == FPage->PageNo() || KeyPath.PageExists(childNo)) IntegrityError(20032, FPage->PageNo(), i);
    KeyPath.AddItem(FPage->PageNo(), i, count);
    TVDRBTreePagePtr child = FPage->GetChildPage(childNo);
    // Neighbouring children must be linked to each other as they stand here. The outer links of
    // the first and last child lead to pages of other parents and are not compared.
    if (i > 0 && child->LeftPageNo() != FPage->GetChildPageNo(i - 1)) IntegrityError(20033, FPage->PageNo(), i);
    if (i < count - 1 && child->RightPageNo() != FPage->GetChildPageNo(i + 1))
      IntegrityError(20034, FPage->PageNo(), i);
    child->CheckIntegrity(KeyPath);
    KeyPath.DeleteLastItem();
  }
  CheckSeparators();
}

void TVDRBTreeNodeController::CheckSeparators() {
  TVDRBTreeKeyRef& keyRef = *FPage->LKeyRef;
  std::vector<uint8_t> lastKey(keyRef.FShortKeySize), lastRef(keyRef.FReferenceSize);
  std::vector<uint8_t> firstKey(keyRef.FShortKeySize), firstRef(keyRef.FReferenceSize);
  auto compare = [&](const uint8_t* a, const uint8_t* b) {
    // Stored keys alone are compared, without session or references, so keys cut short in the
    // index may compare equal here although their full texts differ.
    return keyRef.CompareShortKeys(a, b, false, -1, nullptr, nullptr);
  };
  // Starts at 1, as the key of entry 0 is not kept up. With separators 20 and 40 at entries 1 and
  // 2, i = 1 demands that 20 is not above 40, that child 0 ends at or below 20 and that child 2
  // starts at or above 40.
  for (int32_t i = 1; i + 1 < FPage->EntryCount(); ++i) {
    if (compare(FPage->GetPKey(i), FPage->GetPKey(i + 1)) > 0) IntegrityError(20029, FPage->PageNo(), i);
    const bool hasLast = FPage->GetChildPage(FPage->GetChildPageNo(i - 1))->GetLastEntry(lastKey.data(),
                                                                                             lastRef.data());
    const bool hasFirst = FPage->GetChildPage(FPage->GetChildPageNo(i + 1))->GetFirstEntry(firstKey.data(),
                                                                                               firstRef.data());
    if (hasLast && compare(lastKey.data(), FPage->GetPKey(i)) > 0) IntegrityError(20030, FPage->PageNo(), i);
    if (hasFirst && compare(firstKey.data(), FPage->GetPKey(i + 1)) < 0) IntegrityError(20031, FPage->PageNo(), i);
    // The entries on both sides of child i must ascend strictly, equal keys by reference. As on a
    // leaf, cut parts rule this test out, and an empty subtree has no entry to compare.
    if (hasLast && hasFirst && !keyRef.HasCutParts() && compare(lastKey.data(), firstKey.data()) == 0 &&
        TVDRBTreeKeyRef::CompareReferences(lastRef.data(), firstRef.data(), keyRef.FReferenceSize) >= 0)
      IntegrityError(20194, FPage->PageNo(), i);
  }
}
