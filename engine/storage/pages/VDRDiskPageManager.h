#pragma once
// The page manager of a database file: header, encryption header, lock
// bytes and object ids of the file, and pages read and written with their
// headers, encryption and CRC. A commit reaches the file as one atomic group.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "engine/foundation/VDRCrypto.h"
#include "engine/storage/file/VDRDatabaseFile.h"
#include "engine/storage/file/VDRDatabaseFormat.h"
#include "engine/storage/pages/VDRDiskTablePagesCacheManager.h"
#include "engine/storage/pages/VDRPageManager.h"

class TVDRDatabaseFreeSpaceManager;

class TVDRDiskPageManager : public TVDRPageManager {
 public:
  explicit TVDRDiskPageManager(vdr::storage_env& Env = vdr::storage_env::system());
  ~TVDRDiskPageManager() override;

  // ---- file and header
  // Synced false: as TVDRDatabaseFile::SetSynced, from the file's making on.
  void CreateAndOpenDatabase(const std::string& DatabaseFileName, const TVDRPassword* Password, int32_t PageSize,
                             int32_t ExtentPageCount, bool Synced = true);
  void OpenDatabase(const std::string& DatabaseFileName, const TVDRPassword* Password, bool& ReadOnly,
                    bool& RepairNeeded, bool Exclusive, bool& aMultiUser);
  // The file CreateAndOpenDatabase just made goes on as OpenDatabase would
  // have opened it with these settings: reading back what the making wrote
  // would only find the header it holds already.
  void ContinueMadeAsOpened(bool Exclusive, bool& aMultiUser);
  void CloseDatabase();
  void LoadDBHeader();
  void SaveDBHeader(bool CheckExternalChanges);
  void LoadCryptoHeader();
  void SaveCryptoHeader();
  void LoadLockedBytes();
  void SaveLockedBytes();
  const TVDRDBHeader& GetDbHeader() const { return FDBHeader; }
  TVDRDBHeader& DbHeader() { return FDBHeader; }
  const TVDRPassword& GetPassword() const { return FPassword; }
  bool GetEncrypted() const { return FDBHeader.Encrypted != 0; }
  bool GetIsOpened() const { return FDatabaseFile->IsOpened(); }
  bool IsExclusive() const { return FExclusive; }
  bool IsReadOnly() const { return FDatabaseFile->AccessMode() == amReadOnly; }
  // Whether the file can only be read; never writes to it.
  bool IsFileReadOnly(const std::string& FileName, bool& MultiUser);
  int32_t GetNextObjectID();
  // The ids Into.size() calls of GetNextObjectID give, with one read and
  // one write of the last id: a table's creation takes one per field,
  // index and constraint.
  void GetNextObjectIDs(std::span<int32_t> Into);
  void InitObjectID();
  // As TVDRDatabaseFile::SetSynced, for the open file.
  void SetSynced(bool Value);
  bool LockDBHeader();
  bool UnlockDBHeader();
  bool LockTables();
  bool UnlockTables();
  bool LockFreeSpaceManager();
  bool UnlockFreeSpaceManager();
  bool LockLastObjectID();
  bool UnlockLastObjectID();
  void TruncateDatabase();

  // ---- pages
  int32_t GetPageCount() const override;
  // Pages the header counts that the file also holds: sizes read from the
  // file are bounded by it.
  int32_t PagesInFile();
  bool IsSafeNotToSyncPage(int32_t SessionID, const TVDRPage& Page) const override;
  void UpdatePageTableState(int32_t SessionID, TVDRPage& Page) override;
  void InternalAddPage(TVDRPage& aPage) override;
  void InternalAddPages(const std::vector<std::unique_ptr<TVDRPage>>& Pages) override;
  // Takes Count page numbers in one allocation for the pages added next:
  // a table's creation adds one page for each of its files and indexes,
  // and each page taken alone was an allocation group of its own. Pages
  // added past them take new numbers as before.
  void TakePageNumbersAhead(int32_t Count);
  // Frees the numbers taken ahead that no page took.
  void ReleasePageNumbersAhead();
  void InternalRemovePage(int32_t PageNo) override;
  bool InternalReadPage(TVDRPage& aPage) override;
  void InternalWritePage(TVDRPage& aPage) override;
  void InternalWriteAddedPage(TVDRPage& aPage) override;
  TVDRPage* GetPage(int32_t SessionID, int32_t PageNo, uint16_t PageType, bool SynchronizeAllowed) override;
  void RemovePage(int32_t SessionID, int32_t PageNo) override;
  void ApplyChanges(int32_t SessionID) override;
  void CancelChanges(int32_t SessionID) override;
  void SynchronizePage(TVDRPage& Page) override;
  // Pages neither cached nor changed by the session are read straight from
  // the file, a run of them with one read, and deciphered and checked once.
  void ReadPageRun(int32_t SessionID, int32_t FirstPageNo, int32_t Count, uint16_t PageType,
                   const page_data_visitor& Visit) override;
  // Most pages one read of a run takes.
  static constexpr int32_t kMaxRunPages = 256;
  // Bytes of pages the cache of a file keeps at most (at most a sixteenth
  // of the free memory).
  static constexpr int64_t kCacheBytes = int64_t{64} << 20;
  // Of these, bytes of pages earlier commits wrote that stay beside the
  // last commit's (FWrittenCapacity): a bulk writer's last commits, with
  // the pages it writes again next, and a large value written just before
  // the last commit.
  static constexpr int64_t kWrittenCacheBytes = int64_t{16} << 20;
  // Bytes of changed pages a session of a file keeps in memory before the
  // rest go to its temporary file (SetSessionPageBytes).
  static constexpr int64_t kSessionPageBytes = int64_t{16} << 20;

  int32_t InternalReadPageState(int32_t PageNo);
  void InternalWritePageState(int32_t PageNo, int32_t PageState);
  void ReadPageRegion(void* Buffer, int32_t PageNo, int32_t Offset, int32_t Count);
  void WritePageRegion(const void* Buffer, int32_t PageNo, int32_t Offset, int32_t Count);
  bool LockPageByte(int32_t PageNo, int32_t Offset);
  bool UnlockPageByte(int32_t PageNo, int32_t Offset);
  bool IsPageByteLocked(int32_t PageNo, int32_t Offset);
  bool IsPageRegionLocked(int32_t PageNo, int32_t Offset, int32_t Count);
  // Count bytes of one page in one lock call; unlocked by the same region.
  bool LockPageRegion(int32_t PageNo, int32_t Offset, int32_t Count);
  bool UnlockPageRegion(int32_t PageNo, int32_t Offset, int32_t Count);
  void WriteEmptyPage(int32_t PageNo);
  void ExtendFile(int32_t PageCount);
  void TruncateFile(int32_t PageCount);
  // Runs Work as one atomic group of writes under the header lock
  // (LockErrorCode when the lock cannot be had). A Deferrable group (page
  // allocations and releases) of a single-user file is made durable with
  // the next commit instead of on its own.
  void UnderHeaderLock(int32_t LockErrorCode, const std::function<void()>& Work, bool Deferrable = false);
  // Replays the group of a writer that died after syncing its journal;
  // LockErrorCode when the header lock cannot be had.
  void ReplayDeadWritersGroup(int32_t LockErrorCode);
  // File offset of a page; raises 10471 for a number outside the file.
  int64_t PageOffset(int32_t PageNo) const;

  static std::string PageTypeToStr(uint16_t PageType);
  static void CheckPageType(uint16_t Found, uint16_t Expected, int32_t NativeErrorCode);

  TVDRDatabaseFile& DatabaseFile() { return *FDatabaseFile; }
  TVDRDatabaseFreeSpaceManager* FreeSpaceManager() { return FDatabaseFreeSpaceManager.get(); }
  TVDRDiskTablePagesCacheManager& TablePagesCacheManager() { return *FTablePagesCacheManager; }
  vdr::storage_env& Env() { return FEnv; }
  // Groups of changes this page manager made durable in the file since it
  // was made: every commit that wrote something, the engine's own included;
  // the commits of a sync group count once, as the group.
  int64_t DurableCommits() const { return FDatabaseFile->CommittedGroups(); }
  // Between Begin and End every commit waits in memory and End makes them
  // durable together: one journal, one sync. The header stays locked
  // meanwhile, so no other process writes the file under the waiting
  // commits or sees them before they are durable. A crash before End loses
  // them all; a commit that fails inside leaves the ones before it, which
  // End writes. Groups nest; the outermost End writes. End raises when the
  // file refuses the group (it is then replayed from the journal or lost
  // whole, as any commit).
  void BeginSyncGroup();
  void EndSyncGroup();
  bool InSyncGroup() const { return FSyncGroupDepth > 0; }
  int64_t OffsetToDBHeader() const { return FOffsetToDBHeader; }
  int64_t OffsetToFirstPage() const { return FOffsetToFirstPage; }

 private:
  bool LockOneByte(int64_t Offset);
  bool UnlockOneByte(int64_t Offset);
  bool IsMapPage(int32_t PageNo) const;
  // Deciphers and checks a page read from the file in place; false when it
  // cannot be deciphered.
  bool DecodePage(int32_t PageNo, uint8_t* Buffer);
  // Whether this process holds the page: cached, or changed by the session.
  bool HoldsPage(const TVDRSessionPageInfo* Session, int32_t PageNo) const;
  void ReadUncachedRun(int32_t SessionID, int32_t FirstPageNo, int32_t Count, uint16_t PageType,
                       const page_data_visitor& Visit);
  void CheckFileOpened(int32_t ErrorCode) const;
  void SetOffsets(int64_t Header, int32_t HeaderSize, int32_t LockedByteSize);
  void SetPageSizes(int32_t PageSize);
  void LoadAndCheckOpenHeader(bool& RepairNeeded);
  // Where the pages the header counts end in the file.
  int64_t CountedEnd() const;
  void CutUncountedPages();
  void WritePage(TVDRPage& aPage, bool Unused);
  void CheckPassword();
  void ReleaseHeaderLock();

  vdr::storage_env& FEnv;
  std::unique_ptr<TVDRDatabaseFile> FDatabaseFile;
  // The bytes of the run ReadUncachedRun reads; kept for the next run.
  std::vector<uint8_t> FRunBuffer;
  std::unique_ptr<TVDRDatabaseFreeSpaceManager> FDatabaseFreeSpaceManager;
  // Numbers TakePageNumbersAhead took, handed out from the front.
  std::vector<int32_t> FNumbersAhead;
  size_t FNextAhead = 0;
  std::unique_ptr<TVDRDiskTablePagesCacheManager> FTablePagesCacheManager;
  TVDRDBHeader FDBHeader{};
  TVDRCryptoHeader FCryptoHeader{};
  TVDRLockedBytes FLockedBytes{};
  TVDRPassword FPassword;
  int32_t FLockDBHeaderCount = 0;
  // The header lock is kept for a committed group not yet in the file.
  bool FHeldUntilApplied = false;
  bool FExclusive = false;
  int32_t FSyncGroupDepth = 0;
  // The object id an unsynced file was given last, and the file's dropped
  // groups then: nobody else writes such a file, so that the id is read
  // from the file again only when a dropped group may have taken it back.
  // A new company's making takes one per table, index and field.
  struct kept_object_id {
    int32_t Id;
    int64_t AtDroppedGroups;
  };
  std::optional<kept_object_id> FKeptObjectID;
  int64_t FOffsetToDBHeader = 0;
  int64_t FOffsetToCryptoHeader = 0;
  int64_t FOffsetToLockedBytes = 0;
  int64_t FOffsetToLastObjectID = 0;
  int64_t FOffsetToFirstPage = 0;

 public:
  // Time-outs of the header and object-id locks.
  static constexpr int32_t kLockTries = 4500;
  static constexpr int32_t kLockDelayMS = 20;
  // The engine's sessions: the engine's own work (structure, system files).
  static constexpr int32_t kEngineSessionID = -2;
};

// Codes Size bytes in place with the algorithm and password; false when the
// cipher raised. An algorithm outside 0 to 7 leaves the buffer as it is.
namespace vdr {
// Page numbers taken ahead for the pages added while it lives; the numbers
// no page took are freed when it ends, or at release().
class page_numbers_ahead {
 public:
  page_numbers_ahead(TVDRDiskPageManager& Pages, int32_t Count) : pages_(Pages) { Pages.TakePageNumbersAhead(Count); }
  ~page_numbers_ahead() {
    try {
      pages_.ReleasePageNumbersAhead();
    } catch (...) {
      // A number left allocated only wastes its page, and a scope left by
      // an error has that error to report.
    }
  }
  page_numbers_ahead(const page_numbers_ahead&) = delete;
  page_numbers_ahead& operator=(const page_numbers_ahead&) = delete;

  void release() { pages_.ReleasePageNumbersAhead(); }

 private:
  TVDRDiskPageManager& pages_;
};
}  // namespace vdr

bool VDRInternalEncryptBuffer(int32_t Algorithm, void* Buffer, int32_t Size, const std::string& Password);
bool VDRInternalDecryptBuffer(int32_t Algorithm, void* Buffer, int32_t Size, const std::string& Password);
