#include "engine/storage/pages/VDRPageManager.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <random>
#include <utility>

#include "engine/foundation/VDRError.h"
#include "engine/foundation/VDRMemoryManager.h"
#include "engine/foundation/VDRStream.h"
#include "engine/storage/pages/VDRPageHeader.h"

namespace ph = vdr::page_header;

namespace {

// Session ids start at -2 (the engine's own work).
size_t TableStateSlot(int32_t SessionID) { return static_cast<size_t>(SessionID + 2); }

int32_t RandomPageState() {
  static std::minstd_rand generator{std::random_device{}()};
  return static_cast<int32_t>(generator() % 0x3fffffff);
}

}  // namespace

// ---------------------------------------------------------------- TVDRPage

TVDRPage::TVDRPage(TVDRPageManager* PageManager, int32_t PageNo) : LPageManager(PageManager), FPageNo(PageNo) {}

TVDRPage::~TVDRPage() { FreeAndNilPageBuffer(); }


void TVDRPage::AllocPageBuffer() {
  FreeAndNilPageBuffer();
  FPageBuffer = static_cast<uint8_t*>(MemoryManager.AllocMem(GetPageSize()));
  FBufferSize = GetPageSize();
  FOwnBuffer = true;
  InitHeader();
}

void TVDRPage::InitHeader() {
  if (GetPageHeaderSize() < ph::kSize) return;
  uint8_t* h = FPageBuffer;
  std::memset(h, 0, ph::kSize);
  std::memcpy(h + ph::kSignature, ph::kSignatureText, 4);
  vdr::put_le<int32_t>(h + ph::kNextPageNo, -1);
  vdr::put_le<int32_t>(h + ph::kObjectID, -1);
  vdr::put_le<int32_t>(h + ph::kRecordID, -1);
}

void TVDRPage::ClearPageBuffer() {
  if (FPageBuffer != nullptr) std::memset(FPageBuffer, 0, static_cast<size_t>(FBufferSize));
}

void TVDRPage::FreeAndNilPageBuffer() {
  if (FPageBuffer != nullptr && FOwnBuffer) MemoryManager.FreeAndNillMem(FPageBuffer);
  FPageBuffer = nullptr;
  FBufferSize = 0;
  FOwnBuffer = true;
}

void TVDRPage::EnlargePageBuffer(int32_t NewSize) {
  if (FPageBuffer == nullptr) throw EVDRException(20038, "Invalid page buffer. Buffer is Nil");
  if (NewSize < GetPageSize()) throw EVDRException(20039, "Invalid page modification");
  if (FOwnBuffer) {
    MemoryManager.ReallocMem(FPageBuffer, NewSize, true);
  } else {
    auto* copy = static_cast<uint8_t*>(MemoryManager.AllocMem(NewSize));
    std::memcpy(copy, FPageBuffer, static_cast<size_t>(GetPageSize()));
    FPageBuffer = copy;
    FOwnBuffer = true;
  }
  FBufferSize = NewSize;
}

void TVDRPage::UseForeignBuffer(uint8_t* Buffer) {
  FreeAndNilPageBuffer();
  FPageBuffer = Buffer;
  FBufferSize = GetPageSize();
  FOwnBuffer = false;
}

void TVDRPage::Synchronize() { LPageManager->SynchronizePage(*this); }

bool TVDRPage::GetTableState(int32_t SessionID, int32_t& TableState) const {
  const size_t slot = TableStateSlot(SessionID);
  if (SessionID < -2 || slot >= FTableStates.size()) return false;
  TableState = FTableStates[slot].TableState;
  return FTableStates[slot].Valid;
}

void TVDRPage::SetTableState(int32_t SessionID, int32_t TableState) {
  if (SessionID < -2) return;
  const size_t slot = TableStateSlot(SessionID);
  if (slot >= FTableStates.size()) FTableStates.resize(slot + 1);
  FTableStates[slot] = {TableState, true};
}

void TVDRPage::SetState(int32_t Value) { vdr::put_le<int32_t>(FPageBuffer + ph::kState, Value); }
void TVDRPage::SetPageType(uint16_t Value) { vdr::put_le<uint16_t>(FPageBuffer + ph::kPageType, Value); }

// ------------------------------------------------------- page_number_index

namespace vdr {

void page_number_index::insert(int32_t PageNo, TVDRPage* Page) {
  if ((count_ + 1) * 2 > slots_.size()) grow();
  const size_t mask = slots_.size() - 1;
  size_t at = home(PageNo);
  while (slots_[at].page != nullptr && slots_[at].page_no != PageNo) at = (at + 1) & mask;
  if (slots_[at].page == nullptr) ++count_;
  slots_[at] = {PageNo, Page};
}

// The entries after the freed slot that probed past it move back, so that
// a search still stops only at a slot nobody passed.
void page_number_index::erase(int32_t PageNo) {
  if (count_ == 0) return;
  const size_t mask = slots_.size() - 1;
  size_t hole = home(PageNo);
  while (slots_[hole].page_no != PageNo || slots_[hole].page == nullptr) {
    if (slots_[hole].page == nullptr) return;
    hole = (hole + 1) & mask;
  }
  for (size_t next = (hole + 1) & mask; slots_[next].page != nullptr; next = (next + 1) & mask) {
    const size_t want = home(slots_[next].page_no);
    const bool staysBehindHole = hole <= next ? (hole < want && want <= next) : (hole < want || want <= next);
    if (staysBehindHole) continue;
    slots_[hole] = slots_[next];
    hole = next;
  }
  slots_[hole] = {};
  --count_;
}

void page_number_index::clear() {
  std::fill(slots_.begin(), slots_.end(), slot{});
  count_ = 0;
}

void page_number_index::grow() {
  std::vector<slot> old = std::exchange(slots_, std::vector<slot>(std::max<size_t>(16, slots_.size() * 2)));
  shift_ = 32 - std::countr_zero(slots_.size());
  count_ = 0;
  for (const slot& s : old)
    if (s.page != nullptr) insert(s.page_no, s.page);
}

}  // namespace vdr

// ------------------------------------------------------ TVDRSortedPageList

int32_t TVDRSortedPageList::FindPositionForInsert(int32_t PageNo) const {
  return static_cast<int32_t>(std::lower_bound(KeyItems.begin(), KeyItems.end(), PageNo) - KeyItems.begin());
}

int32_t TVDRSortedPageList::FindPosition(int32_t PageNo) const {
  if (!FOrdered) return PositionOf(PageNo);
  const int32_t pos = FindPositionForInsert(PageNo);
  return pos < ItemCount() && KeyItems[pos] == PageNo ? pos : -1;
}

int32_t TVDRSortedPageList::PositionOf(int32_t PageNo) const {
  const TVDRPage* page = FIndex.find(PageNo);
  return page == nullptr ? -1 : page->FListPosition;
}

void TVDRSortedPageList::SetPosition(int32_t Position) { ValueItems[Position].Page->FListPosition = Position; }

TVDRPage* TVDRSortedPageList::Insert(std::unique_ptr<TVDRPage> Page) {
  const int32_t pos = FOrdered ? FindPositionForInsert(Page->FPageNo) : ItemCount();
  KeyItems.insert(KeyItems.begin() + pos, Page->FPageNo);
  Page->FParentList = this;
  Page->FLastUse = ++LRUCount;
  TVDRPage* raw = Page.get();
  ValueItems.insert(ValueItems.begin() + pos, TVDRPageElement{std::move(Page)});
  if (!FOrdered) SetPosition(pos);
  FIndex.insert(raw->FPageNo, raw);
  if (raw->FWritten) ++FWrittenCount;
  return raw;
}

std::unique_ptr<TVDRPage> TVDRSortedPageList::Delete(int32_t PageNo) {
  if (KeyItems.empty()) throw EVDRException(20165, "TSortedPageList.Delete - no elements in array!");
  int32_t pos = ItemCount() == 1 ? 0 : FindPosition(PageNo);
  if (pos < 0)
    throw EVDRException(20166, "TSortedPageList.Delete - element not found, key = %d, itemCount = %d", PageNo,
                        ItemCount());
  std::unique_ptr<TVDRPage> page = std::move(ValueItems[pos].Page);
  const int32_t deleted = KeyItems[pos];
  if (FOrdered) {
    KeyItems.erase(KeyItems.begin() + pos);
    ValueItems.erase(ValueItems.begin() + pos);
  } else {
    // The last page takes the place.
    const int32_t last = ItemCount() - 1;
    if (pos != last) {
      KeyItems[pos] = KeyItems[last];
      ValueItems[pos] = std::move(ValueItems[last]);
      SetPosition(pos);
    }
    KeyItems.pop_back();
    ValueItems.pop_back();
  }
  FIndex.erase(deleted);
  // A second page of the number, should a list ever hold one, is found next.
  if (FOrdered && pos < ItemCount() && KeyItems[pos] == deleted) FIndex.insert(deleted, ValueItems[pos].Page.get());
  page->FParentList = nullptr;
  if (page->FWritten) --FWrittenCount;
  return page;
}

void TVDRSortedPageList::DeleteAll(std::vector<int32_t> PageNos) {
  std::sort(PageNos.begin(), PageNos.end());
  PageNos.erase(std::unique(PageNos.begin(), PageNos.end()), PageNos.end());
  for (const int32_t PageNo : PageNos)
    if (FindPosition(PageNo) < 0)
      throw EVDRException(20166, "TSortedPageList.Delete - element not found, key = %d, itemCount = %d", PageNo,
                          ItemCount());
  // One walk keeps the others in their order; in page order both lists
  // are walked side by side.
  size_t kept = 0, next = 0;
  for (size_t k = 0; k < KeyItems.size(); ++k) {
    const bool gone = FOrdered ? next < PageNos.size() && KeyItems[k] == PageNos[next]
                               : std::binary_search(PageNos.begin(), PageNos.end(), KeyItems[k]);
    if (gone) {
      ++next;
      FIndex.erase(KeyItems[k]);
      if (ValueItems[k].Page->FWritten) --FWrittenCount;
      continue;
    }
    if (kept != k) {
      KeyItems[kept] = KeyItems[k];
      ValueItems[kept] = std::move(ValueItems[k]);
    }
    if (!FOrdered) SetPosition(static_cast<int32_t>(kept));
    ++kept;
  }
  KeyItems.resize(kept);
  ValueItems.erase(ValueItems.begin() + static_cast<std::ptrdiff_t>(kept), ValueItems.end());
}

std::vector<std::unique_ptr<TVDRPage>> TVDRSortedPageList::TakeAll() {
  std::vector<std::unique_ptr<TVDRPage>> pages;
  pages.reserve(ValueItems.size());
  for (TVDRPageElement& element : ValueItems) {
    element.Page->FParentList = nullptr;
    pages.push_back(std::move(element.Page));
  }
  Clear();
  if (!FOrdered)
    std::sort(pages.begin(), pages.end(), [](const auto& A, const auto& B) { return A->FPageNo < B->FPageNo; });
  return pages;
}

// A page names the list that holds it: Insert sets it and every way out
// of the list clears it or frees the page, so no look-up has to confirm it
// (every page given back pays this check).
void TVDRSortedPageList::UpdateLRU(TVDRPage& Page) {
  if (Page.FParentList != this) throw EVDRException(20167, "Page not found");
  Page.FLastUse = ++LRUCount;
}

void TVDRSortedPageList::Clear() {
  KeyItems.clear();
  ValueItems.clear();
  FIndex.clear();
  FWrittenCount = 0;
}

// ----------------------------------------------------- TVDRSessionPageInfo

bool TVDRSessionPageInfo::HoldsChangedPage(int32_t PageNo) const {
  if (DirtyPages.Find(PageNo) != nullptr) return true;
  if (SpilledCount == 0) return false;
  const auto at = Spilled.find(PageNo);
  return at != Spilled.end() && at->second.Current;
}

void TVDRSessionPageInfo::ForgetSpilledPages() {
  SpillFile.reset();
  Spilled.clear();
  SpilledCount = 0;
  SpillEnd = 0;
  SpillReadAhead.clear();
  SpillReadFrom = 0;
  SpillReadNext = -1;
}

// --------------------------------------------------------- TVDRPageManager

TVDRPageManager::TVDRPageManager()
    : FCacheCapacity(static_cast<int32_t>(std::min<int64_t>(MemoryManager.GetFreeMemorySize() / 65536, 1000))),
      FWrittenCapacity(FCacheCapacity),
      FRunValues(std::min<int64_t>(MemoryManager.GetFreeMemorySize() / 16, kRunValueBytes)) {}

TVDRPageManager::~TVDRPageManager() = default;

void TVDRPageManager::Destroy() {
  for (const auto& session : FSessions)
    if (session->HasChangedPages()) throw EVDRException(20097, "Cannot free non-committed pages");
  FSessions.clear();
  FSharedPages.Clear();
  FHeldSharedPages = 0;
  FRunValues.Clear();
}

bool TVDRPageManager::IsSafeNotToSyncPage(int32_t, const TVDRPage&) const { return false; }
void TVDRPageManager::UpdatePageTableState(int32_t, TVDRPage&) {}
void TVDRPageManager::LoadFromStream(TStream&) {}
void TVDRPageManager::SaveToStream(TStream&) {}
void TVDRPageManager::SynchronizePage(TVDRPage&) {}

const TVDRPage* TVDRPageManager::CachedPage(int32_t SessionID, int32_t PageNo) const {
  if (const TVDRSessionPageInfo* session = FindSession(SessionID)) {
    if (const TVDRPage* page = session->DirtyPages.Find(PageNo)) return page;
    // Its newest copy may wait in the session's temporary file.
    if (session->SpilledCount > 0) return nullptr;
  }
  return FSharedPages.Find(PageNo);
}

TVDRSessionPageInfo& TVDRPageManager::AddNewSession(int32_t SessionID) {
  FSessions.push_back(std::make_unique<TVDRSessionPageInfo>(SessionID));
  return *FSessions.back();
}

TVDRSessionPageInfo& TVDRPageManager::SessionFor(int32_t SessionID) {
  if (SessionID == -1) throw EVDRException(20186, "Invalid Session ID");
  TVDRSessionPageInfo* session = FindSession(SessionID);
  return session != nullptr ? *session : AddNewSession(SessionID);
}

void TVDRPageManager::RemovePageIfExists(TVDRSortedPageList& List, int32_t PageNo) {
  if (List.FindPosition(PageNo) >= 0) List.Delete(PageNo);
}

TVDRPage* TVDRPageManager::GetPage(int32_t SessionID, int32_t PageNo, uint16_t PageType, bool SynchronizeAllowed) {
  TVDRSessionPageInfo& session = SessionFor(SessionID);
  TVDRPage* page = session.DirtyPages.Find(PageNo);
  if (page == nullptr && session.SpilledCount > 0) page = ReloadSpilledPage(session, PageNo);
  if (page == nullptr) {
    page = FSharedPages.Find(PageNo);
    if (page != nullptr) {
      // Only a file other processes share ever has a cached page to bring
      // up to date; every other manager's synchronizing does nothing.
      if (SynchronizeAllowed && FMultiUser && !IsSafeNotToSyncPage(SessionID, *page)) {
        page->Synchronize();
        UpdatePageTableState(SessionID, *page);
      }
    } else {
      auto fresh = std::make_unique<TVDRPage>(this, PageNo);
      fresh->FSessionID = SessionID;
      if (!InternalReadPage(*fresh))
        throw EVDRException(20299, "Error reading database file page. Page No: %d, type %d", PageNo,
                            static_cast<int32_t>(PageType));
      if (!FIgnoreCRCErrors && FPageHeaderSize > 0 && PageType != ph::ptAny && fresh->GetPageType() != PageType)
        throw EVDRException(20153, "Invalid page type. Possible data corruption. Expecting type %d, but found %d",
                            static_cast<int32_t>(PageType), static_cast<int32_t>(fresh->GetPageType()));
      fresh->FReloaded = true;
      page = FSharedPages.Insert(std::move(fresh));
      UpdatePageTableState(SessionID, *page);
    }
  }
  if (page->FUseCount > 0 && page->FSessionID != SessionID)
    throw EVDRException(20090, "Page is used by other session");
  page->FSessionID = SessionID;
  if (page->FUseCount++ == 0 && page->FParentList == &FSharedPages) ++FHeldSharedPages;
  return page;
}

void TVDRPageManager::ReadPageRun(int32_t SessionID, int32_t FirstPageNo, int32_t Count, uint16_t PageType,
                                  const page_data_visitor& Visit) {
  for (int32_t k = 0; k < Count; ++k) {
    TVDRPage* page = GetPage(SessionID, FirstPageNo + k, PageType, true);
    try {
      Visit(page->FPageNo, page->GetPageData());
    } catch (...) {
      PutPage(page);
      throw;
    }
    PutPage(page);
  }
}

// A value read from a run is only as good as the committed first page it
// was read under: a session's change of that page (its own copy in the
// session's list) or a copy already replaced by a commit does not count.
bool TVDRPageManager::ShowsCommittedState(const TVDRPage& Page) const {
  return FPageHeaderSize >= ph::kSize && Page.FParentList == &FSharedPages && !Page.FIsDirty && !Page.FOutdated;
}

TVDRPageValueCache::value TVDRPageManager::FindRunValue(const TVDRPage& FirstPage, int64_t Size) {
  if (!ShowsCommittedState(FirstPage)) return nullptr;
  return FRunValues.Find(FirstPage.FPageNo, FirstPage.GetState(), Size);
}

void TVDRPageManager::KeepRunValue(const TVDRPage& FirstPage, TVDRPageValueCache::value Value, int64_t Size) {
  if (ShowsCommittedState(FirstPage)) FRunValues.Keep(FirstPage.FPageNo, FirstPage.GetState(), std::move(Value), Size);
}

void TVDRPageManager::KeepWrittenRunValue(int32_t SessionID, int32_t FirstPageNo, TVDRPageValueCache::value Value,
                                          int64_t Size, std::vector<int32_t> OtherPages) {
  if (FPageHeaderSize < ph::kSize) return;
  SessionFor(SessionID).WrittenRunValues.push_back({FirstPageNo, std::move(Value), Size, std::move(OtherPages)});
}

void TVDRPageManager::PutPage(TVDRPage* aPage) {
  const bool released = aPage->FUseCount == 1;
  if (aPage->FUseCount > 0) --aPage->FUseCount;
  if (aPage->FUseCount == 0) aPage->FReloaded = false;
  if (aPage->FParentList != &FSharedPages) {
    if (aPage->FUseCount == 0 && aPage->FParentList != nullptr && FSessionPageBytes != kNoSessionPageLimit) {
      TVDRSortedPageList& list = *aPage->FParentList;
      list.UpdateLRU(*aPage);
      // Every change of a page in a transaction gives it back here: only a
      // list over the limit can be a session's to spill, so its size is
      // asked before the session is looked up.
      if (static_cast<int64_t>(list.ItemCount()) * FPageSize > FSessionPageBytes) {
        TVDRSessionPageInfo& session = SessionFor(aPage->FSessionID);
        if (&list == &session.DirtyPages) TrySpillSessionPages(session);
      }
    }
    return;
  }
  if (released) --FHeldSharedPages;
  if (aPage->FUseCount == 0) {
    if (aPage->FIsDirty) {
      FRunValues.Drop(aPage->FPageNo);
      TVDRSessionPageInfo& session = SessionFor(aPage->FSessionID);
      std::unique_ptr<TVDRPage> changed = FSharedPages.Delete(aPage->FPageNo);
      changed->FWritten = false;
      session.DirtyPages.Insert(std::move(changed));
      if (OverSessionPageLimit(session)) TrySpillSessionPages(session);
      return;
    }
    if (aPage->FOutdated) {
      FSharedPages.Delete(aPage->FPageNo);
      return;
    }
    FSharedPages.UpdateLRU(*aPage);
  }
  if (FSharedPages.ItemCount() > FCacheCapacity) TrimSharedPages();
}

// The least recently used pages nobody holds leave, chosen in one pass (a
// walk in LRU order cost a pass over the cache per page). A sixteenth of the
// capacity more goes with them, so that a full cache is not searched again
// for every page read after it. Called only over capacity: the check stays
// with the caller, as every page given back makes it.
void TVDRPageManager::TrimSharedPages() {
  std::vector<std::pair<uint64_t, int32_t>> unused;
  for (const TVDRPageElement& e : FSharedPages.ValueItems)
    if (e.Page->FUseCount == 0) unused.emplace_back(e.Page->FLastUse, e.Page->FPageNo);
  DropLeastRecentlyUsed(std::move(unused), FSharedPages.ItemCount() - FCacheCapacity + FCacheCapacity / 16);
}

// The same within the share of written pages, so that pages read stay
// while a bulk writer goes on.
void TVDRPageManager::TrimWrittenPages(uint64_t Before) {
  int32_t older = 0;
  std::vector<std::pair<uint64_t, int32_t>> unused;
  for (const TVDRPageElement& e : FSharedPages.ValueItems) {
    if (!e.Page->FWritten || e.Page->FLastUse > Before) continue;
    ++older;
    if (e.Page->FUseCount == 0) unused.emplace_back(e.Page->FLastUse, e.Page->FPageNo);
  }
  if (older > FWrittenCapacity)
    DropLeastRecentlyUsed(std::move(unused), older - FWrittenCapacity + FWrittenCapacity / 16);
}

void TVDRPageManager::DropLeastRecentlyUsed(std::vector<std::pair<uint64_t, int32_t>> Unused, int32_t Count) {
  const auto victims = std::min<size_t>(Unused.size(), static_cast<size_t>(std::max(Count, 0)));
  std::nth_element(Unused.begin(), Unused.begin() + static_cast<std::ptrdiff_t>(victims), Unused.end());
  std::vector<int32_t> numbers;
  for (size_t k = 0; k < victims; ++k) numbers.push_back(Unused[k].second);
  FSharedPages.DeleteAll(std::move(numbers));
}

bool TVDRPageManager::OverSessionPageLimit(const TVDRSessionPageInfo& Session) const {
  return FSessionPageBytes != kNoSessionPageLimit &&
         static_cast<int64_t>(Session.DirtyPages.ItemCount()) * FPageSize > FSessionPageBytes;
}

// Chosen in one pass, as the shared pages are trimmed. A page nobody holds
// is what the store would take: its first page size of bytes, also when
// its buffer was enlarged for an entry on the way. A page pointing at a
// block it does not own stays.
void TVDRPageManager::SpillSessionPages(TVDRSessionPageInfo& Session) {
  const int64_t keep = std::max<int64_t>(1, FSessionPageBytes / std::max<int32_t>(FPageSize, 1));
  const int64_t excess = Session.DirtyPages.ItemCount() - keep + keep / 16;
  std::vector<std::pair<uint64_t, TVDRPage*>> unused;
  for (const TVDRPageElement& e : Session.DirtyPages.ValueItems) {
    TVDRPage& page = *e.Page;
    if (page.FUseCount == 0 && page.FOwnBuffer) unused.emplace_back(page.FLastUse, &page);
  }
  const auto victims = std::min<size_t>(unused.size(), static_cast<size_t>(std::max<int64_t>(excess, 0)));
  if (victims == 0) return;
  std::nth_element(unused.begin(), unused.begin() + static_cast<std::ptrdiff_t>(victims), unused.end());
  if (!Session.SpillFile) Session.SpillFile = std::make_unique<vdr::sealed_temp_stream>();
  std::vector<std::pair<int64_t, const TVDRPage*>> placed;
  placed.reserve(victims);
  int64_t end = Session.SpillEnd;
  for (size_t k = 0; k < victims; ++k) {
    const TVDRPage& page = *unused[k].second;
    const auto known = Session.Spilled.find(page.FPageNo);
    int64_t offset = end;
    if (known != Session.Spilled.end())
      offset = known->second.Offset;
    else
      end += FPageSize;
    placed.emplace_back(offset, &page);
  }
  std::vector<int32_t> numbers;
  numbers.reserve(victims);
  // A page counts as moved once its copy is written: when the file fails,
  // the pages moved before leave memory and the rest stay.
  const auto leave = [&] { Session.DirtyPages.DeleteAll(std::move(numbers)); };
  try {
    WriteSpilledPages(Session, std::move(placed), [&](const TVDRPage& page, int64_t offset) {
      Session.Spilled[page.FPageNo] = {offset, true, page.FEncryptionEnabled};
      ++Session.SpilledCount;
      Session.SpillEnd = std::max(Session.SpillEnd, offset + FPageSize);
      numbers.push_back(page.FPageNo);
    });
  } catch (...) {
    leave();
    throw;
  }
  leave();
}

void TVDRPageManager::WriteSpilledPages(TVDRSessionPageInfo& Session,
                                        std::vector<std::pair<int64_t, const TVDRPage*>> Placed,
                                        const std::function<void(const TVDRPage&, int64_t Offset)>& Moved) const {
  Session.SpillReadAhead.clear();
  std::sort(Placed.begin(), Placed.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  const size_t most = std::max<size_t>(1, kSpillRunBytes / FPageSize);
  std::vector<uint8_t> run;
  for (size_t first = 0; first < Placed.size();) {
    size_t last = first + 1;
    while (last < Placed.size() && last - first < most && Placed[last].first == Placed[last - 1].first + FPageSize)
      ++last;
    run.resize((last - first) * FPageSize);
    for (size_t k = first; k < last; ++k)
      std::memcpy(run.data() + (k - first) * FPageSize, Placed[k].second->FPageBuffer, FPageSize);
    Session.SpillFile->Seek(Placed[first].first, soBeginning);
    SaveDataToStream(run.data(), static_cast<int64_t>(run.size()), *Session.SpillFile, 10125);
    for (size_t k = first; k < last; ++k) Moved(*Placed[k].second, Placed[k].first);
    first = last;
  }
}

// Given back pages call this: a page that cannot be moved (the temporary
// folder full or gone) stays in memory, as every page did before.
void TVDRPageManager::TrySpillSessionPages(TVDRSessionPageInfo& Session) noexcept {
  try {
    SpillSessionPages(Session);
  } catch (...) {
  }
}

void TVDRPageManager::ReadSpilledPage(TVDRSessionPageInfo& Session, const TVDRSpilledPage& Where,
                                      TVDRPage& Page) const {
  std::vector<uint8_t>& ahead = Session.SpillReadAhead;
  if (Where.Offset < Session.SpillReadFrom ||
      Where.Offset + FPageSize > Session.SpillReadFrom + static_cast<int64_t>(ahead.size())) {
    // Only a page right after the one read before starts a run worth reading
    // ahead: pages read back in another order took sixteen pages to
    // decipher for each.
    const bool run = Where.Offset == Session.SpillReadNext;
    const int64_t count =
        run ? std::max<int64_t>(FPageSize, std::min<int64_t>(kSpillRunBytes, Session.SpillEnd - Where.Offset))
            : FPageSize;
    ahead.resize(static_cast<size_t>(count));
    Session.SpillReadFrom = Where.Offset;
    try {
      Session.SpillFile->Seek(Where.Offset, soBeginning);
      LoadDataFromStream(ahead.data(), count, *Session.SpillFile, 10127);
    } catch (...) {
      ahead.clear();
      throw;
    }
  }
  std::memcpy(Page.FPageBuffer, ahead.data() + (Where.Offset - Session.SpillReadFrom), FPageSize);
  Session.SpillReadNext = Where.Offset + FPageSize;
}

TVDRPage* TVDRPageManager::ReloadSpilledPage(TVDRSessionPageInfo& Session, int32_t PageNo) {
  const auto at = Session.Spilled.find(PageNo);
  if (at == Session.Spilled.end() || !at->second.Current) return nullptr;
  auto page = std::make_unique<TVDRPage>(this, PageNo);
  page->AllocPageBuffer();
  ReadSpilledPage(Session, at->second, *page);
  page->FIsDirty = true;
  page->FSessionID = Session.SessionID;
  page->FEncryptionEnabled = at->second.EncryptionEnabled;
  at->second.Current = false;
  --Session.SpilledCount;
  return Session.DirtyPages.Insert(std::move(page));
}

TVDRPage* TVDRPageManager::AddPage(int32_t SessionID, uint16_t PageType) {
  TVDRSessionPageInfo& session = SessionFor(SessionID);
  auto page = std::make_unique<TVDRPage>(this, -1);
  InternalAddPage(*page);
  return TakeAddedPage(SessionID, session, std::move(page), PageType);
}

void TVDRPageManager::InternalAddPages(const std::vector<std::unique_ptr<TVDRPage>>& Pages) {
  for (const std::unique_ptr<TVDRPage>& page : Pages) InternalAddPage(*page);
}

std::vector<TVDRPage*> TVDRPageManager::AddPages(int32_t SessionID, uint16_t PageType, int32_t Count) {
  TVDRSessionPageInfo& session = SessionFor(SessionID);
  std::vector<std::unique_ptr<TVDRPage>> pages;
  pages.reserve(static_cast<size_t>(std::max(Count, 0)));
  for (int32_t k = 0; k < Count; ++k) pages.push_back(std::make_unique<TVDRPage>(this, -1));
  InternalAddPages(pages);
  std::vector<TVDRPage*> added;
  added.reserve(pages.size());
  for (std::unique_ptr<TVDRPage>& page : pages) added.push_back(TakeAddedPage(SessionID, session, std::move(page), PageType));
  return added;
}

TVDRPage* TVDRPageManager::TakeAddedPage(int32_t SessionID, TVDRSessionPageInfo& Session,
                                         std::unique_ptr<TVDRPage> Page, uint16_t PageType) {
  if (Page->FPageNo == -1) throw EVDRException(20064, "Invalid page number");
  Page->FUseCount = 1;
  Page->FIsDirty = true;
  Page->FReloaded = false;
  if (FPageHeaderSize > 0) {
    Page->SetPageType(PageType);
    Page->SetState(RandomPageState());
  }
  Page->FSessionID = SessionID;
  if (TVDRPage* cached = FSharedPages.Find(Page->FPageNo); cached != nullptr && cached->FUseCount == 0)
    FSharedPages.Delete(Page->FPageNo);
  FRunValues.Drop(Page->FPageNo);
  Session.AddedPageNumbers.Append(Page->FPageNo);
  return Session.DirtyPages.Insert(std::move(Page));
}

void TVDRPageManager::RemovePage(int32_t SessionID, int32_t PageNo) {
  TVDRSessionPageInfo& session = SessionFor(SessionID);
  session.RemovedPageNumbers.Append(PageNo);
  FRunValues.Drop(PageNo);
  std::erase_if(session.WrittenRunValues, [PageNo](const TVDRWrittenRunValue& v) { return v.FirstPageNo == PageNo; });
}

// A committed page replaces any clean copy that another session read while
// the change was pending; a copy still in use leaves when given back.
void TVDRPageManager::KeepCommittedPage(std::unique_ptr<TVDRPage> Page, bool Cached) {
  if (DropStaleCopy(Page->FPageNo)) return;
  if (Cached && FSharedPages.ItemCount() < FCacheCapacity) FSharedPages.Insert(std::move(Page));
}

bool TVDRPageManager::DropStaleCopy(int32_t PageNo) {
  TVDRPage* stale = FSharedPages.Find(PageNo);
  if (stale == nullptr) return false;
  if (stale->FUseCount > 0) {
    stale->FOutdated = true;
    return true;
  }
  FSharedPages.Delete(PageNo);
  return false;
}

void TVDRPageManager::ApplyChanges(int32_t SessionID) {
  WriteSessionChanges(SessionID);
  KeepWrittenChanges(SessionID);
}

void TVDRPageManager::WriteSessionChanges(int32_t SessionID) {
  // A memory table applies its changes after every statement: the cache is
  // searched only while somebody holds one of its pages.
  for (int32_t i = 0; FHeldSharedPages > 0 && i < FSharedPages.ItemCount(); ++i) {
    const TVDRPage* p = FSharedPages.PageAt(i);
    if (p->FSessionID == SessionID && p->FUseCount > 0)
      throw EVDRException(20152, "Some session pages not released");
  }
  TVDRSessionPageInfo* session = FindSession(SessionID);
  if (session == nullptr) return;
  std::vector<int32_t> removed(session->RemovedPageNumbers.Items.begin(),
                               session->RemovedPageNumbers.Items.begin() + session->RemovedPageNumbers.ItemCount);
  for (int32_t pageNo : removed) InternalRemovePage(pageNo);
  std::sort(removed.begin(), removed.end());
  std::vector<int32_t> added(session->AddedPageNumbers.Items.begin(),
                             session->AddedPageNumbers.Items.begin() + session->AddedPageNumbers.ItemCount);
  std::sort(added.begin(), added.end());
  const TVDRSortedPageList& dirty = session->DirtyPages;
  for (int32_t i = 0; i < dirty.ItemCount(); ++i) {
    TVDRPage* p = dirty.PageAt(i);
    if (std::binary_search(removed.begin(), removed.end(), p->FPageNo)) continue;
    if (!p->FIsDirty) throw EVDRException(20085, "Invalid page");
    if (p->FUseCount > 0) throw EVDRException(20086, "Cannot write used page");
    if (std::binary_search(added.begin(), added.end(), p->FPageNo))
      InternalWriteAddedPage(*p);
    else
      InternalWritePage(*p);
  }
  if (session->SpilledCount == 0) return;
  // The pages in the temporary file pass through one buffer, in page order.
  std::vector<std::pair<int32_t, TVDRSpilledPage>> spilled;
  for (const auto& [pageNo, where] : session->Spilled)
    if (where.Current && !std::binary_search(removed.begin(), removed.end(), pageNo)) spilled.emplace_back(pageNo, where);
  std::sort(spilled.begin(), spilled.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  TVDRPage scratch(this, -1);
  scratch.AllocPageBuffer();
  scratch.FIsDirty = true;
  scratch.FSessionID = SessionID;
  for (const auto& [pageNo, where] : spilled) {
    scratch.FPageNo = pageNo;
    scratch.FEncryptionEnabled = where.EncryptionEnabled;
    ReadSpilledPage(*session, where, scratch);
    if (std::binary_search(added.begin(), added.end(), pageNo))
      InternalWriteAddedPage(scratch);
    else
      InternalWritePage(scratch);
  }
}

// The session's lists change only once its pages are written, so that a
// commit the store refused can still be cancelled.
void TVDRPageManager::KeepWrittenChanges(int32_t SessionID) {
  ++FSessionEnds;
  TVDRSessionPageInfo* session = FindSession(SessionID);
  if (session == nullptr) return;
  for (int32_t i = 0; i < session->RemovedPageNumbers.ItemCount; ++i) {
    const int32_t pageNo = session->RemovedPageNumbers.Items[i];
    RemovePageIfExists(session->DirtyPages, pageNo);
    if (TVDRPage* cached = FSharedPages.Find(pageNo); cached != nullptr && cached->FUseCount == 0)
      FSharedPages.Delete(pageNo);
    FRunValues.Drop(pageNo);
  }
  session->RemovedPageNumbers.SetSize(0);
  session->AddedPageNumbers.SetSize(0);
  // Pages committed from the temporary file are read from the store again.
  for (const auto& [pageNo, where] : session->Spilled) {
    if (!where.Current) continue;
    FRunValues.Drop(pageNo);
    DropStaleCopy(pageNo);
  }
  session->ForgetSpilledPages();
  // Taken out at once: one page at a time from the front moved the rest of
  // the list each time, the square of a large commit's pages.
  std::vector<std::unique_ptr<TVDRPage>> committed = session->DirtyPages.TakeAll();
  for (const std::unique_ptr<TVDRPage>& page : committed) {
    page->FIsDirty = false;
    FRunValues.Drop(page->FPageNo);
  }
  std::vector<TVDRWrittenRunValue> written = std::move(session->WrittenRunValues);
  session->WrittenRunValues.clear();
  const std::vector<int32_t> held = KeepWrittenRunValues(std::move(written), committed);
  const uint64_t before = FSharedPages.LRUCount;
  for (std::unique_ptr<TVDRPage>& page : committed) {
    const bool inValue = std::binary_search(held.begin(), held.end(), page->FPageNo);
    page->FWritten = true;
    KeepCommittedPage(std::move(page), !inValue);
  }
  if (FSharedPages.WrittenCount() > FWrittenCapacity) TrimWrittenPages(before);
}

// Each value is kept with the state the store wrote its first page with.
// Answers the pages, in order, whose bytes a kept value now holds: caching
// them as well held a large BLOB in memory twice.
std::vector<int32_t> TVDRPageManager::KeepWrittenRunValues(std::vector<TVDRWrittenRunValue> Written,
                                                           const std::vector<std::unique_ptr<TVDRPage>>& Committed) {
  const auto byNumber = [](const std::unique_ptr<TVDRPage>& page, int32_t pageNo) { return page->FPageNo < pageNo; };
  std::vector<int32_t> held;
  for (TVDRWrittenRunValue& value : Written) {
    const auto first = std::lower_bound(Committed.begin(), Committed.end(), value.FirstPageNo, byNumber);
    if (first == Committed.end() || (*first)->FPageNo != value.FirstPageNo) continue;
    if (FRunValues.Keep(value.FirstPageNo, (*first)->GetState(), std::move(value.Value), value.Size))
      held.insert(held.end(), value.OtherPages.begin(), value.OtherPages.end());
  }
  std::sort(held.begin(), held.end());
  return held;
}

void TVDRPageManager::CancelChanges(int32_t SessionID) {
  ++FSessionEnds;
  TVDRSessionPageInfo* session = FindSession(SessionID);
  if (session == nullptr) return;
  TVDRSortedPageList& dirty = session->DirtyPages;
  for (int32_t i = 0; i < dirty.ItemCount(); ++i) {
    const TVDRPage* p = dirty.PageAt(i);
    if (!p->FIsDirty) throw EVDRException(20087, "Invalid index page");
    if (p->FUseCount > 0) throw EVDRException(20088, "Cannot remove used page");
  }
  dirty.Clear();
  session->ForgetSpilledPages();
  session->WrittenRunValues.clear();
  for (int32_t i = 0; i < session->AddedPageNumbers.ItemCount; ++i)
    InternalRemovePage(session->AddedPageNumbers.Items[i]);
  session->RemovedPageNumbers.SetSize(0);
  session->AddedPageNumbers.SetSize(0);
}
