#pragma once
// The page cache shared by all sessions of one database, with a private page
// transaction per session: pages a session changes or adds stay its own
// until it applies them, and are dropped when it cancels them. Back ends
// (disk, memory, temporary) derive from TVDRPageManager and say where pages
// come from and go to.

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/foundation/VDRArrays.h"
#include "engine/storage/file/VDRSealedTempStream.h"
#include "engine/storage/pages/VDRPageHeader.h"
#include "engine/storage/pages/VDRPageTransactions.h"
#include "engine/storage/pages/VDRPageValueCache.h"
#include "platform/rtl/Stream.h"

class TVDRPageManager;
class TVDRSortedPageList;

struct TVDRPageTableStateInfo {
  int32_t TableState = 0;
  bool Valid = false;
};

class TVDRPage {
 public:
  TVDRPage(TVDRPageManager* PageManager, int32_t PageNo);
  TVDRPage(const TVDRPage&) = delete;
  TVDRPage& operator=(const TVDRPage&) = delete;
  ~TVDRPage();

  int32_t GetPageSize() const;
  int32_t GetPageHeaderSize() const;
  int32_t GetPageDataSize() const;
  uint8_t* GetPageHeader() const { return FPageBuffer; }
  uint8_t* GetPageData() const { return FPageBuffer + GetPageHeaderSize(); }

  void AllocPageBuffer();
  void InitHeader();
  void ClearPageBuffer();
  void FreeAndNilPageBuffer();
  // Makes room beyond the page end; the buffer becomes the page's own.
  void EnlargePageBuffer(int32_t NewSize);
  // Points the page at a block it does not own.
  void UseForeignBuffer(uint8_t* Buffer);
  void Synchronize();

  bool GetTableState(int32_t SessionID, int32_t& TableState) const;
  void SetTableState(int32_t SessionID, int32_t TableState);

  // Header fields (pages with a header only).
  int32_t GetState() const;
  void SetState(int32_t Value);
  uint16_t GetPageType() const;
  void SetPageType(uint16_t Value);

  TVDRPageManager* LPageManager;
  int32_t FPageNo;
  uint8_t* FPageBuffer = nullptr;
  int32_t FBufferSize = 0;
  bool FOwnBuffer = true;
  bool FIsDirty = false;
  int32_t FUseCount = 0;
  TVDRSortedPageList* FParentList = nullptr;
  int32_t FSessionID = -1;
  bool FReloaded = false;
  bool FEncryptionEnabled = true;
  // A newer version was committed while this copy was in use; it leaves the
  // cache when given back.
  bool FOutdated = false;
  // The use counter of the list that holds the page when it was last
  // inserted or given back.
  uint64_t FLastUse = 0;
  // In the cache because a commit of this process wrote it, not because a
  // read of the store brought it in.
  bool FWritten = false;
  // Where an unordered list holds the page.
  int32_t FListPosition = -1;
  std::vector<TVDRPageTableStateInfo> FTableStates;
};

// One page seen through the page kinds built on it.
class TVDRPageController {
 public:
  explicit TVDRPageController(TVDRPage* Page) : LPage(Page) {}
  virtual ~TVDRPageController() = default;

  int32_t PageNo() const { return LPage->FPageNo; }
  int32_t PageSize() const { return LPage->GetPageSize(); }
  uint8_t* PageBuffer() const { return LPage->FPageBuffer; }
  bool OwnBuffer() const { return LPage->FOwnBuffer; }
  bool IsDirty() const { return LPage->FIsDirty; }
  void SetDirty() { LPage->FIsDirty = true; }
  int32_t UseCount() const { return LPage->FUseCount; }
  TVDRPageManager* PageManager() const { return LPage->LPageManager; }
  uint8_t* PageData() const { return LPage->GetPageData(); }
  int32_t PageDataSize() const { return LPage->GetPageDataSize(); }
  void EnlargePageBuffer(int32_t NewSize) { LPage->EnlargePageBuffer(NewSize); }

  TVDRPage* LPage;
};

struct TVDRPageElement {
  std::unique_ptr<TVDRPage> Page;
};

namespace vdr {
// Page numbers to the pages of one list, by open addressing: a look-up is
// one or two probes where a binary search of a full cache's numbers read a
// dozen places of them, and every page fetch asks it.
class page_number_index {
 public:
  // Inline, as home: every page taken from a cache looks here once or twice.
  TVDRPage* find(int32_t PageNo) const {
    if (count_ == 0) return nullptr;
    const size_t mask = slots_.size() - 1;
    for (size_t at = home(PageNo);; at = (at + 1) & mask) {
      const slot& s = slots_[at];
      if (s.page == nullptr) return nullptr;
      if (s.page_no == PageNo) return s.page;
    }
  }
  // The number must not be in the index yet.
  void insert(int32_t PageNo, TVDRPage* Page);
  void erase(int32_t PageNo);
  void clear();
  size_t size() const { return count_; }

 private:
  struct slot {
    int32_t page_no = 0;
    TVDRPage* page = nullptr;
  };
  // Fibonacci hashing: the high bits of the product spread runs of
  // consecutive numbers and numbers with many low zero bits alike.
  size_t home(int32_t PageNo) const {
    return static_cast<size_t>((static_cast<uint32_t>(PageNo) * 0x9E3779B1u) >> shift_);
  }
  void grow();

  std::vector<slot> slots_;
  size_t count_ = 0;
  int shift_ = 32;
};
}  // namespace vdr

// Pages sorted by page number, each stamped with when it was last used
// (TVDRPage::FLastUse), and found by number through an index beside them.
// A list whose order nobody reads (the shared cache) keeps its pages in no
// order: a page comes and goes there with every change and commit, and in
// page order each moved the pages behind it.
class TVDRSortedPageList {
 public:
  enum order : bool { unordered = false, by_number = true };
  explicit TVDRSortedPageList(order Order = by_number) : FOrdered(Order) {}

  int32_t ItemCount() const { return static_cast<int32_t>(KeyItems.size()); }
  // The pages of the list marked TVDRPage::FWritten.
  int32_t WrittenCount() const { return FWrittenCount; }
  TVDRPage* Insert(std::unique_ptr<TVDRPage> Page);
  // Takes the page out of the list and hands it over.
  std::unique_ptr<TVDRPage> Delete(int32_t PageNo);
  // Frees the pages of these numbers in one pass over the list, where a
  // Delete each moved the rest of the list once per page. 20166, and
  // nothing changed, when a number is not in the list.
  void DeleteAll(std::vector<int32_t> PageNos);
  // Takes every page out of the list, in page order, and hands them over.
  std::vector<std::unique_ptr<TVDRPage>> TakeAll();
  TVDRPage* Find(int32_t PageNo) const { return FIndex.find(PageNo); }
  int32_t FindPosition(int32_t PageNo) const;
  int32_t FindPositionForInsert(int32_t PageNo) const;
  void UpdateLRU(TVDRPage& Page);
  void Clear();
  TVDRPage* PageAt(int32_t Position) const { return ValueItems[Position].Page.get(); }

  std::vector<int32_t> KeyItems;
  std::vector<TVDRPageElement> ValueItems;
  uint64_t LRUCount = 0;

 private:
  // Where the page of this number stands, -1 when it is not in the list.
  int32_t PositionOf(int32_t PageNo) const;
  void SetPosition(int32_t Position);

  vdr::page_number_index FIndex;
  int32_t FWrittenCount = 0;
  bool FOrdered;
};

// A value the session wrote on pages it added, by the first of them; the
// run's other pages (its data and page list) hold nothing the value does not.
struct TVDRWrittenRunValue {
  int32_t FirstPageNo;
  TVDRPageValueCache::value Value;
  int64_t Size;
  std::vector<int32_t> OtherPages;
};

// A changed page the session moved out of memory: where it lies in the
// session's temporary file, and whether that copy is the newest (false
// once the page was read back and is in DirtyPages again; a later move
// rewrites the same place).
struct TVDRSpilledPage {
  int64_t Offset;
  bool Current;
  bool EncryptionEnabled;
};

struct TVDRSessionPageInfo {
  explicit TVDRSessionPageInfo(int32_t ID) : SessionID(ID) {}
  // Changed pages in memory or in the temporary file.
  bool HasChangedPages() const { return DirtyPages.ItemCount() > 0 || SpilledCount > 0; }
  bool HoldsChangedPage(int32_t PageNo) const;
  // Drops the temporary file and what it held.
  void ForgetSpilledPages();

  int32_t SessionID;
  TVDRSortedPageList DirtyPages;
  std::unique_ptr<vdr::sealed_temp_stream> SpillFile;
  std::unordered_map<int32_t, TVDRSpilledPage> Spilled;
  // Pages whose newest copy is in the file, and where the file ends.
  int32_t SpilledCount = 0;
  int64_t SpillEnd = 0;
  // Bytes of the temporary file from SpillReadFrom on, read ahead of a page
  // read back right after the one read before (at SpillReadNext): pages
  // that leave in a run often come back in it, so that one read brings the
  // next ones. Emptied whenever the file is written.
  std::vector<uint8_t> SpillReadAhead;
  int64_t SpillReadFrom = 0;
  int64_t SpillReadNext = -1;
  TVDRIntegerArray AddedPageNumbers{0, 100, 10000};
  TVDRIntegerArray RemovedPageNumbers{0, 100, 10000};
  std::vector<TVDRWrittenRunValue> WrittenRunValues;
};

class TVDRPageManager : public vdr::page_transactions {
 public:
  TVDRPageManager();
  TVDRPageManager(const TVDRPageManager&) = delete;
  TVDRPageManager& operator=(const TVDRPageManager&) = delete;
  ~TVDRPageManager() override;

  virtual int32_t GetPageCount() const { return FPageCount; }
  virtual bool IsSafeNotToSyncPage(int32_t SessionID, const TVDRPage& Page) const;
  virtual void UpdatePageTableState(int32_t SessionID, TVDRPage& Page);
  virtual void LoadFromStream(TStream& Stream);
  virtual void SaveToStream(TStream& Stream);
  // The back end gives the page a number and a buffer.
  virtual void InternalAddPage(TVDRPage& aPage) = 0;
  // Numbers and buffers for several pages; a store whose allocation has a
  // cost of its own per call allocates them in one go.
  virtual void InternalAddPages(const std::vector<std::unique_ptr<TVDRPage>>& Pages);
  virtual void InternalRemovePage(int32_t PageNo) = 0;
  // False when the page could not be read.
  virtual bool InternalReadPage(TVDRPage& aPage) = 0;
  virtual void InternalWritePage(TVDRPage& aPage) = 0;
  // A page the session added: nothing committed uses its number yet.
  virtual void InternalWriteAddedPage(TVDRPage& aPage) { InternalWritePage(aPage); }
  virtual void RemovePage(int32_t SessionID, int32_t PageNo);
  virtual TVDRPage* GetPage(int32_t SessionID, int32_t PageNo, uint16_t PageType, bool SynchronizeAllowed);
  void ApplyChanges(int32_t SessionID) override;
  // The two halves of ApplyChanges: the store takes the session's released
  // and changed pages; then they become the shared, committed ones.
  void WriteSessionChanges(int32_t SessionID);
  void KeepWrittenChanges(int32_t SessionID);
  void CancelChanges(int32_t SessionID) override;
  int32_t GetPageDataSize() const override { return FPageDataSize; }
  TVDRPageManager* PageCache() override { return this; }
  // Re-reads a cached page whose stored version changed (multi-user disk).
  virtual void SynchronizePage(TVDRPage& Page);
  // Hands the data of Count pages from FirstPageNo on to Visit in page
  // order, each as GetPage gives it (checked against PageType, raising as
  // GetPage does), for reading only. A store may read the pages this
  // process does not hold in one go and keep none of them.
  using page_data_visitor = std::function<void(int32_t PageNo, const uint8_t* PageData)>;
  virtual void ReadPageRun(int32_t SessionID, int32_t FirstPageNo, int32_t Count, uint16_t PageType,
                           const page_data_visitor& Visit);

  // Values read from a run of pages (a large BLOB's stored bytes), kept by
  // the run's first page. The caller holds that page as GetPage gave it,
  // so that it shows what the file holds now: a value kept while the page
  // had another state, or while it was a session's change, is not given.
  TVDRPageValueCache::value FindRunValue(const TVDRPage& FirstPage, int64_t Size);
  void KeepRunValue(const TVDRPage& FirstPage, TVDRPageValueCache::value Value, int64_t Size);
  // A value the session wrote on pages it added, kept once they are
  // committed (with the state the commit gave the first page); dropped
  // when the session cancels or removes the page. While it is kept, the
  // run's other pages are not: a read takes the value, or the file.
  void KeepWrittenRunValue(int32_t SessionID, int32_t FirstPageNo, TVDRPageValueCache::value Value, int64_t Size,
                           std::vector<int32_t> OtherPages);
  const TVDRPageValueCache& RunValues() const { return FRunValues; }
  // Commits and cancels of any session so far. What a session sees of the
  // shared pages changes at either (another session's changes show at its
  // commit, the session's own go at its cancel) without any of its pages
  // being changed in its name: a position kept in a tree holds only while
  // this count stays.
  uint64_t SessionEnds() const { return FSessionEnds; }
  // Bytes of changed pages one session keeps in memory; beyond them its
  // least recently used changed pages go to its sealed temporary file, so
  // that a transaction of any size commits with bounded memory. A page
  // manager without a limit keeps them all.
  void SetSessionPageBytes(int64_t Bytes) { FSessionPageBytes = Bytes; }
  int64_t SessionPageBytes() const { return FSessionPageBytes; }
  static constexpr int64_t kNoSessionPageLimit = std::numeric_limits<int64_t>::max();
  // Most bytes of the temporary file one write or one read-ahead moves.
  static constexpr size_t kSpillRunBytes = size_t{64} << 10;
  // Bytes the kept values of one page manager may hold at most.
  static constexpr int64_t kRunValueBytes = int64_t{32} << 20;

  void PutPage(TVDRPage* aPage);
  TVDRPage* AddPage(int32_t SessionID, uint16_t PageType);
  // Count pages as AddPage gives them one after the other, allocated at once.
  std::vector<TVDRPage*> AddPages(int32_t SessionID, uint16_t PageType, int32_t Count);
  // Raises when a session still holds changes; the destructor frees them.
  void Destroy();

  TVDRSessionPageInfo* FindSession(int32_t SessionID) const;
  // The page as GetPage would hand it to the session when it is in memory
  // already, else nullptr; nothing is read, synchronized or counted. Only
  // for a hint of what to read next: the page is the manager's again
  // once anything else runs on it.
  const TVDRPage* CachedPage(int32_t SessionID, int32_t PageNo) const;
  TVDRSessionPageInfo& AddNewSession(int32_t SessionID);
  static TVDRPage* FindPage(const TVDRSortedPageList& List, int32_t PageNo) { return List.Find(PageNo); }
  static void RemovePageIfExists(TVDRSortedPageList& List, int32_t PageNo);

  int32_t FCacheCapacity;
  // Of these, the most pages earlier commits wrote that stay beside the
  // last commit's (the least recently used leave first). A bulk writer
  // touches each page once: without this share its pages filled the whole
  // cache, nobody read them again, and they pushed out the pages that
  // reads come back to. The last commit's pages stay whole, as what its
  // writer reads next.
  int32_t FWrittenCapacity;
  TVDRSortedPageList FSharedPages{TVDRSortedPageList::unordered};
  // Pages of FSharedPages that somebody holds (a use count above 0).
  int32_t FHeldSharedPages = 0;
  std::vector<std::unique_ptr<TVDRSessionPageInfo>> FSessions;
  uint16_t FPageSize = 0;
  uint16_t FPageHeaderSize = 0;
  uint16_t FPageDataSize = 0;
  int32_t FPageCount = 0;
  bool FMultiUser = false;
  bool FIgnoreCRCErrors = false;

 private:
  bool ShowsCommittedState(const TVDRPage& Page) const;
  TVDRSessionPageInfo& SessionFor(int32_t SessionID);
  void TrimSharedPages();
  // Pages written and last used up to the use stamp Before keep to
  // FWrittenCapacity.
  void TrimWrittenPages(uint64_t Before);
  // Frees up to Count of these pages (use stamp, number), the least
  // recently used first.
  void DropLeastRecentlyUsed(std::vector<std::pair<uint64_t, int32_t>> Unused, int32_t Count);
  bool OverSessionPageLimit(const TVDRSessionPageInfo& Session) const;
  // Moves the session's least recently used changed pages nobody holds to
  // its temporary file until it is a sixteenth below the limit.
  void SpillSessionPages(TVDRSessionPageInfo& Session);
  void TrySpillSessionPages(TVDRSessionPageInfo& Session) noexcept;
  // The changed page read back from the temporary file; nullptr when the
  // file does not hold its newest copy.
  TVDRPage* ReloadSpilledPage(TVDRSessionPageInfo& Session, int32_t PageNo);
  void ReadSpilledPage(TVDRSessionPageInfo& Session, const TVDRSpilledPage& Where, TVDRPage& Page) const;
  // The pages, at their places in the temporary file, in as few writes as
  // their places allow; each page written counts as moved (Moved).
  void WriteSpilledPages(TVDRSessionPageInfo& Session, std::vector<std::pair<int64_t, const TVDRPage*>> Placed,
                         const std::function<void(const TVDRPage&, int64_t Offset)>& Moved) const;
  // The committed page leaves FSharedPages where another session read it
  // while the change was pending; a copy still in use leaves when given back
  // (true then).
  bool DropStaleCopy(int32_t PageNo);
  void KeepCommittedPage(std::unique_ptr<TVDRPage> Page, bool Cached);
  std::vector<int32_t> KeepWrittenRunValues(std::vector<TVDRWrittenRunValue> Written,
                                            const std::vector<std::unique_ptr<TVDRPage>>& Committed);
  TVDRPage* TakeAddedPage(int32_t SessionID, TVDRSessionPageInfo& Session, std::unique_ptr<TVDRPage> Page,
                          uint16_t PageType);

  TVDRPageValueCache FRunValues;
  int64_t FSessionPageBytes = kNoSessionPageLimit;
  uint64_t FSessionEnds = 0;
};

// Inline: every field of a page is reached through its data pointer, and so
// through these.
inline int32_t TVDRPage::GetPageSize() const { return LPageManager->FPageSize; }
inline int32_t TVDRPage::GetPageHeaderSize() const { return LPageManager->FPageHeaderSize; }
inline int32_t TVDRPage::GetPageDataSize() const { return GetPageSize() - GetPageHeaderSize(); }
inline int32_t TVDRPage::GetState() const { return vdr::get_le<int32_t>(FPageBuffer + vdr::page_header::kState); }
inline uint16_t TVDRPage::GetPageType() const {
  return vdr::get_le<uint16_t>(FPageBuffer + vdr::page_header::kPageType);
}

// Inline: every page read and every page hint asks for its session, and a
// process holds few of them.
inline TVDRSessionPageInfo* TVDRPageManager::FindSession(int32_t SessionID) const {
  for (const auto& session : FSessions)
    if (session->SessionID == SessionID) return session.get();
  return nullptr;
}
