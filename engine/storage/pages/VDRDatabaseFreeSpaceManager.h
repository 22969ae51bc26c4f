#pragma once
// Page numbers of a database file: PFS pages (one bit per page) and EAM
// pages (two bits per extent) say which pages are in use; the file grows by
// a tenth at a time and shrinks when its end becomes free. Each allocation
// or release is one atomic group; in a single-user file it becomes durable
// with the next commit.

#include <cstdint>
#include <exception>
#include <map>
#include <memory>
#include <span>
#include <vector>

class TVDRDiskPageManager;
class TVDRPage;

class TVDRDatabaseFreeSpaceManager {
 public:
  explicit TVDRDatabaseFreeSpaceManager(TVDRDiskPageManager& PageManager);

  int32_t GetPage(int32_t DesiredStartPageNo);
  // Count pages in one allocation: the numbers GetPage would give one after
  // the other, under one header lock and as one atomic group, so that a
  // failure leaves none of them allocated.
  std::vector<int32_t> GetPages(int32_t Count);
  void FreePage(int32_t PageNo);
  // Every page read asks this: below the first map page after the file's
  // first two, no page is a map page, and most files end there.
  bool IsPagePfsOrEam(int32_t PageNo) const {
    return (PageNo <= 1 || PageNo >= FFirstMapPageAfterStart) && IsMapPageNo(PageNo);
  }
  void CheckPageNoForSystemPages(int32_t PageNo) const {
    if (PageNo >= 0 && IsPagePfsOrEam(PageNo)) RaiseSystemPage(PageNo);
  }
  void SetPageUsage(int32_t PageNo, bool Used);
  bool GetPageUsageFromPFS(int32_t PageNo);
  int32_t GetAddPagesStep() const;
  int32_t GetDelPagesStep() const { return GetAddPagesStep(); }
  void ReReadPageCountVariables();
  void ReWritePageCountVariables();

  int32_t PFSPagesAddressed() const { return FPFSPage_PagesAddressed; }
  int64_t EAMPagesAddressed() const { return FEAMPage_PagesAddressed; }
  int32_t EAMPageNo(int32_t Position) const;

  bool FSuppressDBHeaderErrors = false;

 private:
  bool IsMapPageNo(int32_t PageNo) const;
  [[noreturn]] static void RaiseSystemPage(int32_t PageNo);
  // Fills every place of Into with a page number (under the header lock).
  void TakePages(std::span<int32_t> Into);
  int32_t FindAndReusePage();
  int32_t SearchEAMPage(int32_t Position);
  int32_t AddNewPageAndExtentFile();
  int32_t FindLastUsedPageNo();
  void SetPageUsageToPFS(int32_t PageNo, bool Used);
  void SetPageUsageToEAM(int32_t PageNo);
  // A map page changed: written at once, or once at the end of the pages
  // being taken (FGatheringMapWrites).
  void WriteMapPage(TVDRPage& Page);
  void WriteGatheredMapPages();
  bool ExtentHasFreePage(int32_t Extent);
  void CreateMapPage(int32_t PageNo, uint16_t PageType, uint8_t FirstByte);
  // The map page as this operation last read or wrote it.
  TVDRPage& ReadMapPage(int32_t PageNo, uint16_t PageType, int32_t ErrorCode);

  // One allocation, release or look-up: the map pages it reads are read
  // from the file once and kept until it ends, no longer, as another
  // process may change them as soon as the header lock is free again. A
  // file no other process writes (unsynced, or opened single-user) keeps
  // them for the next operation too, unless a group was dropped meanwhile
  // or the operation failed: then the file may no longer hold what they say.
  class operation {
   public:
    explicit operation(TVDRDatabaseFreeSpaceManager& Manager)
        : M(Manager), FExceptionsBefore(std::uncaught_exceptions()) {
      if (M.FOperationDepth++ == 0) M.BeginOperation();
    }
    ~operation() {
      if (--M.FOperationDepth == 0) M.EndOperation(std::uncaught_exceptions() > FExceptionsBefore);
    }
    operation(const operation&) = delete;
    operation& operator=(const operation&) = delete;

   private:
    TVDRDatabaseFreeSpaceManager& M;
    int FExceptionsBefore;
  };
  bool KeepsMapPages() const;
  void BeginOperation();
  void EndOperation(bool Failed);
  int32_t FOperationDepth = 0;
  std::map<int32_t, std::unique_ptr<TVDRPage>> FOperationPages;
  // The file's dropped groups when the kept pages were last right.
  int64_t FKeptAtDroppedGroups = 0;
  // Taking many pages at once sets a bit of the same PFS page for each:
  // the page goes to the file once, as the last of them left it, not a
  // whole page's copy per bit. By number: making a map page drops the kept
  // copy of it.
  bool FGatheringMapWrites = false;
  std::vector<int32_t> FGatheredMapPageNos;

  TVDRDiskPageManager& LPageManager;
  int32_t FPFSPage_PagesAddressed;
  int32_t FEAMPage_ExtentsAddressed;
  int64_t FEAMPage_PagesAddressed;
  int32_t FPageCountInExtent;
  int32_t FFirstMapPageAfterStart;
  int32_t FLastUsedPageNo;
  int32_t FTotalPageCount;
};
