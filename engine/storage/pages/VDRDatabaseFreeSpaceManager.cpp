/*
 * Hands out and takes back page numbers by editing two kinds of bitmap pages inside the database
 * file. An allocation enters through TakePages, which first looks for a free page through the EAM
 * cells and the PFS bits behind them and extends the file when none is found; a release clears the
 * bit and may cut the file's end. Both run under the page manager's header lock, start by loading
 * the page counts from the file and finish by saving them if they changed. Map pages pass through
 * one shared set of kept copies, which an outermost operation opens and closes.
 */
#include "engine/storage/pages/VDRDatabaseFreeSpaceManager.h"

#include <algorithm>
#include <cstring>

#include "engine/foundation/VDRError.h"
#include "engine/foundation/VDRScopeExit.h"
#include "engine/storage/pages/VDRDiskPageManager.h"
#include "engine/storage/pages/VDRPageHeader.h"

namespace pt = vdr::page_type;

TVDRDatabaseFreeSpaceManager::TVDRDatabaseFreeSpaceManager(TVDRDiskPageManager& PageManager)
    : LPageManager(PageManager) {
  const int32_t dataSize = PageManager.GetPageDataSize();
  // One bit per page and two bits per extent: with 1000 data bytes a PFS page covers 8000 pages
  // and an EAM page 4000 extents, which is 32000 pages at 8 pages per extent.
  FPFSPage_PagesAddressed = 8 * dataSize;
  FEAMPage_ExtentsAddressed = 4 * dataSize;
  FPageCountInExtent = PageManager.GetDbHeader().PageCountInExtent;
  // Large pages with large extents address more pages than an int holds.
  FEAMPage_PagesAddressed = int64_t{FEAMPage_ExtentsAddressed} * FPageCountInExtent;
  // Pages 0 and 1 are the first PFS and EAM pages; the next map page is the
  // first multiple of either count (one past a common multiple comes later).
  FFirstMapPageAfterStart =
      static_cast<int32_t>(std::min<int64_t>(FPFSPage_PagesAddressed, std::max<int64_t>(FEAMPage_PagesAddressed, 0)));
  FLastUsedPageNo = PageManager.GetDbHeader().LastUsedPageNo;
  FTotalPageCount = PageManager.GetDbHeader().TotalPageCount;
}

// The last test covers a multiple of both counts: the PFS page takes that number and the EAM page
// moves to the next one. It must agree with EAMPageNo, or a map page could be given out as a data
// page.
bool TVDRDatabaseFreeSpaceManager::IsMapPageNo(int32_t PageNo) const {
  const int32_t P = FPFSPage_PagesAddressed;
  const int64_t E = FEAMPage_PagesAddressed;
  return PageNo % P == 0 || PageNo % E == 0 || ((PageNo - 1) % P == 0 && (PageNo - 1) % E == 0);
}

void TVDRDatabaseFreeSpaceManager::RaiseSystemPage(int32_t PageNo) {
  throw EVDRException(30434, "Cannot delete PFS or EAM page. PageNo=%d", PageNo);
}

// With 8000 pages per PFS page and 3 pages per extent an EAM page covers 12000 pages: position 1
// gives 12000, while position 2 gives 24000, which is also a PFS page, and so becomes 24001.
// Position 0 gives page 1.
int32_t TVDRDatabaseFreeSpaceManager::EAMPageNo(int32_t Position) const {
  const int64_t n = Position * FEAMPage_PagesAddressed;
  return static_cast<int32_t>(n % FPFSPage_PagesAddressed == 0 ? n + 1 : n);
}

// A file of 1000 pages grows by 100; one of 50 pages with 8-page extents grows by 8, as a tenth
// would be less than an extent. FreePage uses the same step for shrinking.
int32_t TVDRDatabaseFreeSpaceManager::GetAddPagesStep() const {
  return FTotalPageCount == 0 ? 6 : std::max(FPageCountInExtent, FTotalPageCount / 10);
}

// Belongs under the header lock: another process may have moved both counts since this object last
// saw them, and a choice made on old counts could take a page already in use.
void TVDRDatabaseFreeSpaceManager::ReReadPageCountVariables() {
  LPageManager.LoadDBHeader();
  FLastUsedPageNo = LPageManager.GetDbHeader().LastUsedPageNo;
  FTotalPageCount = LPageManager.GetDbHeader().TotalPageCount;
}

// Compares with the header in memory, whose total ExtendFile has already raised without saving it.
// After growth it is the higher last used page that makes the two differ and gets the header
// written.
void TVDRDatabaseFreeSpaceManager::ReWritePageCountVariables() {
  TVDRDBHeader& header = LPageManager.DbHeader();
  if (header.LastUsedPageNo == FLastUsedPageNo && header.TotalPageCount == FTotalPageCount) return;
  header.LastUsedPageNo = FLastUsedPageNo;
  header.TotalPageCount = FTotalPageCount;
  LPageManager.SaveDBHeader(false);
}

// A single-user file has no other writer either: its pages are never read
// again from the file (IsSafeNotToSyncPage), and its map pages need not be.
bool TVDRDatabaseFreeSpaceManager::KeepsMapPages() const {
  return !LPageManager.DatabaseFile().Synced() || !LPageManager.FMultiUser;
}

void TVDRDatabaseFreeSpaceManager::BeginOperation() {
  if (!KeepsMapPages() || FKeptAtDroppedGroups != LPageManager.DatabaseFile().DroppedGroups())
    FOperationPages.clear();
}

// After a failure the kept copies may carry bits that were changed but did not reach the file, so
// they are dropped. Otherwise the count of dropped groups is noted, and BeginOperation compares it
// before trusting the copies again.
void TVDRDatabaseFreeSpaceManager::EndOperation(bool Failed) {
  if (Failed || !KeepsMapPages()) {
    FOperationPages.clear();
    return;
  }
  FKeptAtDroppedGroups = LPageManager.DatabaseFile().DroppedGroups();
}

// The reference stays good while other map pages are read, because a map insertion moves no other
// entry and the page itself is on the heap. SetPageUsageToEAM relies on this. A failed read leaves
// an empty entry behind, which the next call fills and WriteGatheredMapPages skips.
TVDRPage& TVDRDatabaseFreeSpaceManager::ReadMapPage(int32_t PageNo, uint16_t PageType, int32_t ErrorCode) {
  std::unique_ptr<TVDRPage>& kept = FOperationPages[PageNo];
  if (!kept) {
    auto page = std::make_unique<TVDRPage>(&LPageManager, PageNo);
    page->FSessionID = TVDRDiskPageManager::kEngineSessionID;
    if (!LPageManager.InternalReadPage(*page))
      throw EVDRException(20299, "Error reading database file page. Page No: %d, type %d", PageNo,
                          static_cast<int32_t>(PageType));
    kept = std::move(page);
  }
  TVDRDiskPageManager::CheckPageType(kept->GetPageType(), PageType, ErrorCode);
  return *kept;
}

void TVDRDatabaseFreeSpaceManager::CreateMapPage(int32_t PageNo, uint16_t PageType, uint8_t FirstByte) {
  // A copy kept from before the file shrank would show the old bits of a page that is now made
  // anew.
  FOperationPages.erase(PageNo);
  TVDRPage page(&LPageManager, PageNo);
  page.AllocPageBuffer();
  std::memset(page.GetPageData(), 0, static_cast<size_t>(page.GetPageDataSize()));
  page.SetPageType(PageType);
  page.SetState(static_cast<int32_t>(LPageManager.Env().random(0x3fffffff)));
  // The value 1 serves both kinds: in a PFS page it marks the map page itself, which is index 0,
  // as used; in an EAM page it marks the first extent as begun but not full.
  page.GetPageData()[0] = FirstByte;
  page.FEncryptionEnabled = false;
  LPageManager.InternalWritePage(page);
}

// The argument has no effect on the choice. The number comes from the same path as GetPages, with
// a span of one place.
int32_t TVDRDatabaseFreeSpaceManager::GetPage(int32_t) {
  const operation scope(*this);
  int32_t pageNo = -1;
  LPageManager.UnderHeaderLock(20231, [this, &pageNo] { TakePages({&pageNo, 1}); }, true);
  return pageNo;
}

// The work handed to the header lock names only what fits the function
// wrapper's own room: every page a table adds comes here, and a larger
// capture made the wrapper allocate each time.
std::vector<int32_t> TVDRDatabaseFreeSpaceManager::GetPages(int32_t Count) {
  const operation scope(*this);
  std::vector<int32_t> result(static_cast<size_t>(std::max(Count, 0)));
  LPageManager.UnderHeaderLock(20231, [this, &result] { TakePages(std::span(result)); }, true);
  return result;
}

// Each page is marked as used before the next is looked for, so one call cannot give the same
// number twice. The marks are made in the kept copies, which go to the file after the loop and
// before the page counts. With an empty span no map page is changed and the header stays as it is.
void TVDRDatabaseFreeSpaceManager::TakePages(std::span<int32_t> Into) {
  ReReadPageCountVariables();
  FGatheringMapWrites = true;
  const vdr::scope_exit gathered([this] {
    FGatheringMapWrites = false;
    FGatheredMapPageNos.clear();
  });
  for (int32_t& pageNo : Into) {
    // -1 means that no existing page could be reused; the file is then extended, and later rounds
    // of the loop find the pages this added.
    int32_t n = FindAndReusePage();
    if (n == -1) n = AddNewPageAndExtentFile();
    FLastUsedPageNo = std::max(FLastUsedPageNo, n);
    pageNo = n;
  }
  WriteGatheredMapPages();
  ReWritePageCountVariables();
}

void TVDRDatabaseFreeSpaceManager::WriteMapPage(TVDRPage& Page) {
  if (!FGatheringMapWrites) {
    LPageManager.InternalWritePage(Page);
    return;
  }
  if (std::find(FGatheredMapPageNos.begin(), FGatheredMapPageNos.end(), Page.FPageNo) == FGatheredMapPageNos.end())
    FGatheredMapPageNos.push_back(Page.FPageNo);
}

// A page made since it was gathered went to the file as made; what was
// gathered of it before is no longer there.
void TVDRDatabaseFreeSpaceManager::WriteGatheredMapPages() {
  for (const int32_t pageNo : FGatheredMapPageNos) {
    const auto kept = FOperationPages.find(pageNo);
    if (kept != FOperationPages.end() && kept->second) LPageManager.InternalWritePage(*kept->second);
  }
}

// A file without a used page gives -1 at once, and AddNewPageAndExtentFile then makes its map
// pages anew. Otherwise the last EAM page is tried first, then the others from the front.
int32_t TVDRDatabaseFreeSpaceManager::FindAndReusePage() {
  if (FLastUsedPageNo == -1) return -1;
  const auto lastEam = static_cast<int32_t>(std::max(FTotalPageCount - 1, 0) / FEAMPage_PagesAddressed);
  int32_t n = SearchEAMPage(lastEam);
  for (int32_t pos = 0; n == -1 && pos < lastEam; ++pos) n = SearchEAMPage(pos);
  if (n != -1) SetPageUsage(n, true);
  return n;
}

namespace {

// Number of the first clear bit of a bitmap (low bits first), -1 when full.
// Full words are passed eight bytes at a time: a file's used pages fill the
// map's front, and every allocation reads past them.
int32_t FirstClearBit(const uint8_t* Data, int32_t Size) {
  int32_t i = 0;
  for (uint64_t word = 0; i + 8 <= Size; i += 8) {
    std::memcpy(&word, Data + i, sizeof word);
    if (word != ~uint64_t{0}) break;
  }
  // The word loop stops at the first word with a clear bit, or near the end when fewer than eight
  // bytes remain; this loop finishes from there. Bytes 0xFF, 0x07 give 8 * 1 + 3 = 11.
  for (; i < Size; ++i) {
    if (Data[i] == 0xFF) continue;
    for (int32_t b = 0; b < 8; ++b)
      if ((Data[i] & (1u << b)) == 0) return 8 * i + b;
  }
  return -1;
}

}  // namespace

// The EAM page only points to the PFS pages worth reading. Cells 0 and 1 stand for an extent with
// room and 3 for a full one; byte 2, cell 1 of position 0 is extent 9, which at 8 pages per extent
// holds pages 72 to 79.
int32_t TVDRDatabaseFreeSpaceManager::SearchEAMPage(int32_t Position) {
  const TVDRPage& eam = ReadMapPage(EAMPageNo(Position), pt::ptEAM, 30423);
  const uint8_t* cells = eam.GetPageData();
  const int32_t size = eam.GetPageDataSize();
  int64_t extent = -1;
  for (int32_t i = 0; i < size && extent < 0; ++i) {
    if (cells[i] == 0xFF) continue;
    for (int32_t c = 0; c < 4; ++c) {
      if (((cells[i] >> (2 * c)) & 3) < 2) {
        extent = static_cast<int64_t>(Position) * FEAMPage_ExtentsAddressed + 4 * i + c;
        break;
      }
    }
  }
  if (extent < 0) return -1;
  const int64_t P = FPFSPage_PagesAddressed;
  // An extent can straddle two or more PFS pages, so the first and last one covering it are worked
  // out. Those that start past the file's end do not exist yet and are left out.
  const int64_t first = extent * FPageCountInExtent / P;
  int64_t last = ((extent + 1) * FPageCountInExtent - 1) / P;
  if (first * P >= FTotalPageCount) return -1;
  while (last * P >= FTotalPageCount) --last;
  if (last < first) return -1;
  int64_t found = -1;
  for (int64_t k = first; k <= last; ++k) {
    const TVDRPage& pfs = ReadMapPage(static_cast<int32_t>(k * P), pt::ptPFS, 30423);
    const int32_t bit = FirstClearBit(pfs.GetPageData(), pfs.GetPageDataSize());
    if (bit >= 0) found = k * P + bit;
  }
  // Bits past the file's end are clear too. In a file of 1000 used pages the first clear bit is
  // 1000, which is no page yet, so the answer is -1 and the caller extends the file.
  return found >= 0 && found < FTotalPageCount ? static_cast<int32_t>(found) : -1;
}

// For an empty file with 8-page extents: pages 0 and 1 are map pages, so the candidate is 2; the
// step is 6, the file gets pages 0 to 5, PFS page 0 and EAM page 1 are made, and page 2 is
// returned.
int32_t TVDRDatabaseFreeSpaceManager::AddNewPageAndExtentFile() {
  const int32_t P = FPFSPage_PagesAddressed;
  const int64_t E = FEAMPage_PagesAddressed;
  // With no used page the positions start at -1, so that map pages already lying in the file are
  // made afresh as well.
  const bool noUsedPage = FLastUsedPageNo == -1;
  const int32_t lastPfs = noUsedPage ? -1 : std::max(FTotalPageCount - 1, 0) / P;
  const int32_t lastEam = noUsedPage ? -1 : static_cast<int32_t>(std::max(FTotalPageCount - 1, 0) / E);
  int32_t candidate = FLastUsedPageNo + 1;
  while (IsPagePfsOrEam(candidate)) ++candidate;
  int32_t step = GetAddPagesStep();
  if (candidate >= FTotalPageCount + step) step = candidate - FTotalPageCount + 1;
  while (IsPagePfsOrEam(FTotalPageCount + step - 1)) ++step;
  LPageManager.ExtendFile(step);
  FTotalPageCount = LPageManager.GetDbHeader().TotalPageCount;
  const int32_t newLastPfs = (FTotalPageCount - 1) / P;
  const auto newLastEam = static_cast<int32_t>((FTotalPageCount - 1) / E);
  // Every new map page has to exist before any bit is set below, since setting one reads both the
  // PFS and the EAM page concerned.
  for (int32_t k = lastPfs + 1; k <= newLastPfs; ++k) CreateMapPage(k * P, pt::ptPFS, 1);
  for (int32_t k = lastEam + 1; k <= newLastEam; ++k) CreateMapPage(EAMPageNo(k), pt::ptEAM, 1);
  // Comes before the marking: ExtentHasFreePage takes a PFS page beyond the last used page as
  // wholly free without reading it.
  FLastUsedPageNo = candidate;
  for (int32_t k = lastEam + 1; k <= newLastEam; ++k) SetPageUsageToPFS(EAMPageNo(k), true);
  // New PFS pages already carry their own bit from CreateMapPage, and setting it again would raise
  // 30425. Only the cell of their extent is brought up to date.
  for (int32_t k = lastPfs + 1; k <= newLastPfs; ++k) SetPageUsageToEAM(k * P);
  SetPageUsage(candidate, true);
  return candidate;
}

// The PFS bit goes first because the extent's cell is worked out from the bits. Inside an
// allocation or release this operation is a nested one, so the kept map pages outlive it.
void TVDRDatabaseFreeSpaceManager::SetPageUsage(int32_t PageNo, bool Used) {
  const operation scope(*this);
  SetPageUsageToPFS(PageNo, Used);
  SetPageUsageToEAM(PageNo);
}

// With 32000 pages per PFS page, page 32010 belongs to PFS page 32000 at index 10: byte 1, mask 4.
// A page already in the wanted state raises an error, so the exclusive-or below flips the bit in
// the right direction.
void TVDRDatabaseFreeSpaceManager::SetPageUsageToPFS(int32_t PageNo, bool Used) {
  if (PageNo < 0 || PageNo >= FTotalPageCount)
    throw EVDRException(30430, "Page: %d cannot be addressed. TotalPageCount=%d", PageNo, FTotalPageCount);
  const int32_t P = FPFSPage_PagesAddressed;
  TVDRPage& pfs = ReadMapPage(PageNo / P * P, pt::ptPFS, 30424);
  const int32_t index = PageNo % P;
  uint8_t& byte = pfs.GetPageData()[index / 8];
  const uint8_t mask = static_cast<uint8_t>(1u << (index % 8));
  const bool isUsed = (byte & mask) != 0;
  if (Used && isUsed) throw EVDRException(30425, "Page: %d already used", PageNo);
  if (!Used && !isUsed) throw EVDRException(30427, "Page: %d already free", PageNo);
  byte = static_cast<uint8_t>(byte ^ mask);
  WriteMapPage(pfs);
}

// Takes no header lock and does not reload the header, so it answers by the page counts this
// object last held.
bool TVDRDatabaseFreeSpaceManager::GetPageUsageFromPFS(int32_t PageNo) {
  const operation scope(*this);
  const int32_t P = FPFSPage_PagesAddressed;
  const int32_t pfsNo = PageNo / P * P;
  if (pfsNo > FLastUsedPageNo || pfsNo >= FTotalPageCount) return false;
  const TVDRPage& pfs = ReadMapPage(pfsNo, pt::ptPFS, 30430);
  const int32_t index = PageNo % P;
  return (pfs.GetPageData()[index / 8] & (1u << (index % 8))) != 0;
}

// Each allocation asks this of its extent: the bits are read straight from
// the PFS page that holds them, once per PFS page the extent spans, instead
// of a look-up of that page for every page of the extent.
bool TVDRDatabaseFreeSpaceManager::ExtentHasFreePage(int32_t Extent) {
  const int32_t P = FPFSPage_PagesAddressed;
  // An extent cut by the file's end counts as having a free page, because its bits past the end
  // are clear. Its cell therefore needs no change when the file grows.
  const int32_t end = (Extent + 1) * FPageCountInExtent;
  for (int32_t p = Extent * FPageCountInExtent; p < end;) {
    const int32_t pfsNo = p / P * P;
    // A PFS page not yet in use has every page free (GetPageUsageFromPFS).
    if (pfsNo > FLastUsedPageNo || pfsNo >= FTotalPageCount) return true;
    const uint8_t* bits = ReadMapPage(pfsNo, pt::ptPFS, 30430).GetPageData();
    for (const int32_t stop = std::min(end, pfsNo + P); p < stop; ++p) {
      const int32_t index = p - pfsNo;
      if ((bits[index / 8] & (1u << (index % 8))) == 0) return true;
    }
  }
  return false;
}

void TVDRDatabaseFreeSpaceManager::SetPageUsageToEAM(int32_t PageNo) {
  if (PageNo < 0 || PageNo >= FTotalPageCount)
    throw EVDRException(30431, "Page: %d cannot be addressed. TotalPageCount=%d", PageNo, FTotalPageCount);
  TVDRPage& eam = ReadMapPage(EAMPageNo(static_cast<int32_t>(PageNo / FEAMPage_PagesAddressed)), pt::ptEAM, 30428);
  const int32_t extent = PageNo / FPageCountInExtent;
  // An extent that becomes wholly free gets 1, not 0; the search treats both alike.
  const uint8_t cell = ExtentHasFreePage(extent) ? 1 : 3;
  const int32_t x = extent % FEAMPage_ExtentsAddressed;
  uint8_t& byte = eam.GetPageData()[x / 4];
  const int32_t shift = 2 * (x % 4);
  // For extent 9 the cell sits in byte 2 at shift 2: a byte of 0x05 becomes 0x0D when that extent
  // fills up, and the other three cells stay.
  const uint8_t updated = static_cast<uint8_t>((byte & ~(3u << shift)) | (cell << shift));
  if (updated == byte) return;
  byte = updated;
  WriteMapPage(eam);
}

void TVDRDatabaseFreeSpaceManager::FreePage(int32_t PageNo) {
  const operation scope(*this);
  LPageManager.UnderHeaderLock(
      20232,
      [&] {
        ReReadPageCountVariables();
        SetPageUsage(PageNo, false);
        FLastUsedPageNo = FindLastUsedPageNo();
        const int32_t step = GetDelPagesStep();
        // With 1000 pages and 749 as the last used, 250 are free at the end; the step is 100, so
        // 200 go and 800 stay. Cutting whole steps leaves some room for the next allocations.
        const int32_t freeAtEnd = FTotalPageCount - FLastUsedPageNo - 1;
        if (freeAtEnd >= step) {
          // TruncateFile saves the header itself, so the new last used page has to be in it by
          // then.
          LPageManager.DbHeader().LastUsedPageNo = FLastUsedPageNo;
          LPageManager.TruncateFile(freeAtEnd / step * step);
          FTotalPageCount = LPageManager.GetDbHeader().TotalPageCount;
        }
        ReWritePageCountVariables();
      },
      true);
}

// Scans the bits from the file's end downwards. Map pages are passed over although their bits are
// set, so that they do not keep the file from shrinking; if nothing else is in use the result is
// -1.
int32_t TVDRDatabaseFreeSpaceManager::FindLastUsedPageNo() {
  const int32_t P = FPFSPage_PagesAddressed;
  for (int32_t pos = std::max(FTotalPageCount - 1, 0) / P; pos >= 0; --pos) {
    const TVDRPage& pfs = ReadMapPage(pos * P, pt::ptPFS, 30424);
    const uint8_t* bits = pfs.GetPageData();
    for (int32_t i = pfs.GetPageDataSize() - 1; i >= 0; --i) {
      if (bits[i] == 0) continue;
      for (int32_t b = 7; b >= 0; --b) {
        const int32_t n = pos * P + 8 * i + b;
        if ((bits[i] & (1u << b)) != 0 && !IsPagePfsOrEam(n)) return n;
      }
    }
  }
  return -1;
}
