#pragma once
// The database file: positioned reads and writes, size, flush and one-byte
// locks through the storage environment, the search for the header inside a
// host file, and atomic groups of writes kept durable by a side journal.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/storage/file/VDRStorageEnv.h"

enum TVDRAccessMode : uint8_t { amReadOnly = 0, amReadWrite = 1 };
enum TVDRShareMode : uint8_t { smExclusive = 0, smShareDenyNone = 1, smShareDenyWrite = 2 };

// Calls Func up to TryCount times; sleeps Delay ms after every failed call.
bool TryUsingTimeOut(vdr::storage_env& Env, const std::function<bool()>& Func, int32_t TryCount, int32_t Delay);

class TVDRDatabaseFile {
 public:
  explicit TVDRDatabaseFile(vdr::storage_env& Env);
  TVDRDatabaseFile(const TVDRDatabaseFile&) = delete;
  TVDRDatabaseFile& operator=(const TVDRDatabaseFile&) = delete;
  ~TVDRDatabaseFile();

  void OpenFile(const std::string& FileName, int32_t AccessMode, int32_t ShareMode);
  // Refuses an existing file: nothing is deleted to make room. Unsynced
  // (SetSynced), the new entry of the folder is not synced either.
  void CreateAndOpenFile(const std::string& FileName);
  void CloseFile();
  void DeleteFile();
  void RenameFile(const std::string& OldFileName, const std::string& NewFileName);
  // Gives the open file a new name, never that of another file: what it
  // holds is written and synced first, and the folder is synced after, so
  // that the new name only ever stands for the whole file. Only an unsynced
  // file (SetSynced) outside a group: nobody else knows it under its old
  // name and it has no journal there. SyncFolder false leaves the folder
  // to the next rename into it, which syncs it for both: files put in place
  // together pay for one sync of their folder.
  void RenameOpenFile(const std::string& NewFileName, bool SyncFolder = true);

  int64_t GetSize();
  void SetSize(int64_t NewSize);
  // False when the system call failed; a short read at the end counts as success.
  bool ReadBuffer(void* Buffer, int32_t Count, int64_t Position);
  // False unless all Count bytes lie in the file and could be read.
  bool ReadWhole(void* Buffer, int32_t Count, int64_t Position);
  void ReadBuffer(void* Buffer, int32_t Count, int64_t Position, int32_t ErrorCode);
  void WriteBuffer(const void* Buffer, int32_t Count, int64_t Position, int32_t ErrorCode);
  // The same for bytes the committed file does not use (a page that is free
  // in it or lies past its end): a group may write them before its journal.
  void WriteUnusedBuffer(const void* Buffer, int32_t Count, int64_t Position, int32_t ErrorCode);
  void FlushFileBuffers();

  // An unsynced file keeps the range it locked last held in the system
  // after its unlock, until a lock call needs it released or the file is
  // synced, renamed or closed: nobody else waits for it, and making the
  // file takes and drops the header lock again and again. To this process
  // it counts as released at once.
  bool LockByte(int64_t Offset, int32_t Count);
  bool UnlockByte(int64_t Offset, int32_t Count);
  bool IsByteLocked(int64_t Offset);
  bool IsRegionLocked(int64_t Offset, int32_t Count);

  // The offset of the first "VANDREL0DATABASE" followed by a header size of 76.
  bool FindSignature(int64_t& Offset);

  // Writes between Begin and End reach the file together: they are kept in
  // memory (reads see them), written to the journal, synced, written to the
  // file, synced, and the journal is emptied. Groups nest; only the
  // outermost End writes. Abort drops the writes of the outermost group.
  // Once the journal is synced the group is committed: when the file then
  // fails, End still returns, the file keeps the group in memory and the
  // journal keeps it on disk, and the next group or Settle writes it again
  // first. A group ended without Durable stays in memory only, until the
  // next durable group takes it along (or Settle writes it). Many bytes of
  // unused pages (a large BLOB) go to the file and are synced before the
  // journal, which leaves them out: they overwrite nothing the file stands
  // for. A group that fails then cuts the file to its old end again; one a
  // crash interrupted may leave it longer than its header counts, which the
  // next opening cuts. Once a group has that many such bytes waiting, the
  // ones past the committed end that no other write of the overlay touches
  // go to the file at once instead of waiting in memory, so that a commit
  // of any size holds little more than its journal.
  // Durable: the group will end durable, so that its new pages may go to
  // the file before the end (a group that waits in memory keeps them).
  void BeginAtomicWrite(bool Durable = true);
  void EndAtomicWrite(bool Durable = true);
  void AbortAtomicWrite();
  // Writes what is committed or deferred and not yet in the file; raises
  // when the file still refuses it.
  void Settle();
  // Groups committed through the journal since the file was made.
  int64_t CommittedGroups() const { return FCommittedGroups; }
  // The count starts again, as at an opening of the file.
  void RestartCommitCount() { FCommittedGroups = 0; }
  // Without syncs, groups still reach the file whole or not at all while
  // the process lives, but a crash may leave any of their bytes out: only
  // for a file nobody else uses, which is synced (FlushFileBuffers) before
  // anything relies on it. Such a file's groups skip the journal: a crash
  // may lose its bytes as well, so it could repair nothing. Bytes written
  // beside the groups while deferred groups stand wait with them.
  void SetSynced(bool Value);
  bool Synced() const { return FSynced; }
  // Groups dropped (aborted or failed) or replayed from a journal since the
  // file was made: what was read of the file before may no longer hold.
  int64_t DroppedGroups() const { return FDroppedGroups; }
  // A committed group is not yet wholly in the file.
  bool HasUnappliedGroup() const { return FUnapplied; }
  bool InAtomicWrite() const { return FAtomicDepth > 0; }
  // Bytes of unused pages a group keeps in memory before it writes further
  // ones into the file at once.
  void SetMostWaitingUnusedBytes(size_t Bytes) { FMostWaitingUnusedBytes = Bytes; }
  static constexpr size_t kMostWaitingUnusedBytes = size_t{4} << 20;
  // Bytes of deferred groups an unsynced file keeps in memory before it
  // writes them into the file ahead of its sync.
  void SetWriteAheadBytes(size_t Bytes) { FWriteAheadBytes = Bytes; }
  static constexpr size_t kWriteAheadBytes = size_t{512} << 10;
  // Replays a complete journal left by a writer that died (call under the
  // header lock, before the header is read). A read-only file keeps the
  // replayed bytes in memory instead. Answers whether a group was replayed.
  bool RecoverJournal();
  std::string JournalFileName() const;
  // A journal with a group lies beside the file (true when that cannot be
  // told, so that the replay reports why).
  bool JournalHasGroup();
  // Removes an emptied journal; only while holding the header lock, so that
  // no other process is between opening and writing it.
  void RemoveEmptyJournal();

  bool IsOpened() const { return FIsOpened; }
  const std::string& FileName() const { return FFileName; }
  TVDRAccessMode AccessMode() const { return FAccessMode; }
  vdr::storage_env& Env() const { return FEnv; }

 private:
  // The most bytes of adjacent writes joined into one write of the file.
  static constexpr int64_t kMostRunBytes = int64_t{1} << 20;
  struct pending_write {
    int64_t Offset;
    std::vector<uint8_t> Data;
    // Every write of these bytes in the overlay was to bytes the committed
    // file does not use.
    bool Unused = false;
    // The open group that set its bytes as they were aside (FGroupSerial).
    uint64_t SavedInGroup = 0;
  };
  // Below this many bytes of unused pages a group journals them: the sync
  // that makes them durable before the journal costs more than writing them
  // twice.
  static constexpr size_t kLeastUnusedBytes = 256 * 1024;

  // What a group changed of the deferred groups under it, to undo it: a
  // copy of all of them at each group made a long run of deferred groups
  // (a sync group) cost the square of its writes.
  struct overlay_state {
    // The deferred writes come first in the list; the group's own follow.
    size_t PendingCount = 0;
    // The bytes of deferred writes the group rewrote in place, as they were,
    // by their place in the list, each once.
    std::vector<std::pair<size_t, std::vector<uint8_t>>> Replaced;
    // All deferred writes as they were, taken when the group cut the file
    // shorter (which cuts or drops writes): only then are they copied.
    std::optional<std::vector<pending_write>> Whole;
    int64_t LowestSize = 0;
    int64_t LogicalSize = 0;
    // The ranges in the file as they were; a group only writes there when
    // none are.
    std::map<int64_t, int64_t> InFile;
  };

  void CheckOpened(const char* Operation) const;
  void CheckClosed(const char* Operation) const;
  int64_t RawSize();
  size_t OverlayRead(void* Buffer, int32_t Count, int64_t Position);
  // What a read of Count bytes got before the end of the file.
  size_t ReadAvailable(void* Buffer, int32_t Count, int64_t Position);
  void OverlaySetSize(int64_t NewSize);
  void AddPending(int64_t Offset, const void* Buffer, int32_t Count, bool Unused = false);
  // Writes bytes past the committed end straight into the file where no
  // write of the overlay is older than them; false when they must wait.
  bool WriteInFile(int64_t Offset, const void* Buffer, int32_t Count);
  // Whether [From, To) touches a range of FInFile.
  bool TouchesInFile(int64_t From, int64_t To) const;
  // Bytes of FInFile that lie in [Position, End) and past FLowestSize,
  // read into Out (which starts at Position).
  void ReadInFile(uint8_t* Out, int64_t Position, int64_t End);
  // The group's bytes in the file were synced: the file holds the group's
  // new pages at its final size, and replays start from there.
  void SyncInFile();
  // A failed group's bytes in the file go: the file is cut to its old end.
  void DropInFile() noexcept;
  // The pending writes that overlap [From, To), oldest first.
  void OverlappingPending(int64_t From, int64_t To, std::vector<size_t>& Found) const;
  // Makes the index of the pending writes anew after the list was replaced.
  void IndexPending();
  void CommitOverlay();
  // Writes the journaled group into the file and empties the journal; when
  // the file refuses, the group stays unapplied (and Raise reports it).
  void ApplyJournaled(bool Raise);
  void DropGroup();
  // Each allocation of a long run of deferred groups opens a group over
  // them and rewrites its map page and the header: the group's record and
  // the buffers of the bytes it set aside serve the next group, instead of
  // being made and freed for every page.
  void OpenGroupStart();
  void CloseGroupStart() noexcept;
  std::vector<uint8_t> SpareBuffer(size_t Least);
  // The deferred writes as they were when the group began.
  std::vector<pending_write> PendingAtGroupStart() const;
  // The group's writes to unused bytes, taken out of it to go to the file
  // before the journal, and what to put back when the group then fails.
  struct unused_writes {
    // The group's writes in their order; the others gave their bytes back
    // to the group.
    std::vector<pending_write> Whole;
    std::vector<bool> Taken;
    int64_t LowestSize = 0;
  };
  // Which writes to unused bytes no other write overlaps: their order
  // against the rest then does not matter.
  std::vector<bool> UnusedOnly() const;
  // Takes those writes out of the group when they are many bytes; nothing
  // when the group cut the file.
  std::optional<unused_writes> SplitUnused();
  // Writes them into the file at the group's final size and syncs it.
  void WriteUnused(const unused_writes& Unused);
  // Puts them back into the group and cuts the file to its old end.
  void TakeBackUnused(unused_writes& Unused);
  // Writes the pending group into the journal and syncs it.
  void WriteJournal();
  void ApplyPending();
  // Writes Writes (only those Only marks, when given) as runs of adjacent
  // bytes, one write of the file each.
  void WriteRuns(const std::vector<pending_write>& Writes, const std::vector<bool>* Only = nullptr);
  // Writes a run whose members only touch as the pieces they are; false,
  // with nothing written, when two of them overlap.
  bool WritePieces(const std::vector<pending_write>& Writes, const std::vector<size_t>& Members);
  void WriteAheadWhenMany();
  // Empties the journal; Durable syncs that, as a group that failed and
  // must never be replayed needs.
  void ClearJournal(bool Durable = true);
  void DiscardJournal() noexcept;
  bool LoadJournal(const std::vector<uint8_t>& Image);
  void DropOverlay();

  vdr::storage_env& FEnv;
  std::string FFileName;
  TVDRAccessMode FAccessMode = amReadWrite;
  TVDRShareMode FShareMode = smShareDenyNone;
  std::unique_ptr<vdr::env_file> FHandle;
  bool FIsOpened = false;

  // Overlay of a group being written (or of a journal replayed read-only).
  bool FOverlay = false;
  int32_t FAtomicDepth = 0;
  // The overlay holds groups ended without being made durable.
  bool FDeferred = false;
  // The overlay holds a committed group the file has not wholly taken.
  bool FUnapplied = false;
  // That group is also in the journal, which the file taking it empties.
  bool FJournaled = false;
  // A journal that could not be emptied after a failed group.
  bool FStaleJournal = false;
  std::unique_ptr<overlay_state> FGroupStart;
  std::unique_ptr<overlay_state> FSpareGroupStart;
  // Counts the groups opened over deferred writes.
  uint64_t FGroupSerial = 0;
  // Buffers of set-aside bytes of groups that ended, for the next ones.
  std::vector<std::vector<uint8_t>> FSpareBuffers;
  static constexpr size_t kMostSpareBuffers = 8;
  static constexpr size_t kLargestSpareBuffer = size_t{64} << 10;
  std::vector<pending_write> FPending;
  // The pending writes by offset, and the longest of them: a group of many
  // pages finds what covers a read or a write without going through them all.
  std::multimap<int64_t, size_t> FPendingIndex;
  // What WritePieces hands the file, kept for the next run.
  std::vector<os::WritePiece> FPieces;
  int64_t FPendingSpan = 0;
  // The bytes of all pending writes, so that each of a long run of small
  // deferred groups does not add them up anew to see whether to write ahead.
  size_t FPendingBytes = 0;
  // The overlapping writes a read or a write looks at, kept for the next.
  mutable std::vector<size_t> FOverlapping;
  // Ranges past the committed end (offset -> end) a group wrote straight
  // into the file: reads take them from there; every pending write over
  // them is newer.
  std::map<int64_t, int64_t> FInFile;
  size_t FWaitingUnusedBytes = 0;
  bool FGroupDurable = true;
  size_t FMostWaitingUnusedBytes = kMostWaitingUnusedBytes;
  size_t FWriteAheadBytes = kWriteAheadBytes;
  int64_t FBaseSize = 0;
  int64_t FLowestSize = 0;
  int64_t FLogicalSize = 0;
  std::unique_ptr<vdr::env_file> FJournal;
  int64_t FCommittedGroups = 0;
  int64_t FDroppedGroups = 0;
  bool FSynced = true;
  struct byte_range {
    int64_t Offset = 0;
    int32_t Count = 0;
    bool operator==(const byte_range&) const = default;
    bool Overlaps(const byte_range& Other) const {
      return Offset < Other.Offset + Other.Count && Other.Offset < Offset + Count;
    }
  };
  // The range locked last and not unlocked since.
  std::optional<byte_range> FLastLocked;
  // An unlocked range still held in the system.
  std::optional<byte_range> FReleaseLater;
  void ReleaseHeldRange() noexcept;
};
