#include "engine/storage/file/VDRDatabaseFile.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <span>
#include <utility>

#include "engine/foundation/VDRCompress.h"
#include "engine/foundation/VDRError.h"
#include "engine/storage/file/VDRDatabaseFormat.h"
#include "engine/storage/file/VDRJournalFormat.h"
#include "engine/storage/pages/VDRPageHeader.h"
#include "platform/os/OsError.h"

namespace jf = vdr::journal_format;

namespace {

struct system_error {
  int32_t Code = 0;
  std::string Text;
};

// The code and text of the exception being handled.
system_error CurrentError() {
  try {
    throw;
  } catch (const os::OsError& e) {
    return {e.code(), os::error_text(e.code())};
  } catch (const std::exception& e) {
    return {0, e.what()};
  } catch (...) {
    return {0, "unknown error"};
  }
}

[[noreturn]] void RaiseWriteError(const std::string& FileName, int64_t Size, const system_error& e) {
  throw EVDRException(10469,
                      "Cannot Write to file: '%s' Position = %d, Count = %d, FilePosition = %d, "
                      "FileSize = %d, ErrorCode:%d. ErrorMessage: %s",
                      FileName, 0, 0, 0, Size, e.Code, e.Text);
}

// Beyond the bytes a group writes, the file grows by its allocation steps
// only: a tenth of the file or one extent at a time. A final size past this
// bound is a damaged journal, which must not grow the file to terabytes.
uint64_t MostSizeAfterGroup(uint64_t Reach) {
  constexpr uint64_t kLargestExtent = uint64_t{UINT16_MAX} * UINT16_MAX;  // page size and extent are 16-bit
  return Reach + Reach / 4 + kLargestExtent;
}

// Written only to bytes the committed file does not use: flagged so, or
// past the file's old end, where nothing is used either.
constexpr auto kUnusedInCommitted = [](const auto& Write, int64_t BaseSize) {
  return Write.Unused || Write.Offset >= BaseSize;
};

}  // namespace

bool TryUsingTimeOut(vdr::storage_env& Env, const std::function<bool()>& Func, int32_t TryCount, int32_t Delay) {
  for (int32_t i = 0; i < TryCount; ++i) {
    if (Func()) return true;
    Env.sleep_ms(Delay);
  }
  return false;
}

TVDRDatabaseFile::TVDRDatabaseFile(vdr::storage_env& Env) : FEnv(Env) {}

TVDRDatabaseFile::~TVDRDatabaseFile() {
  try {
    if (FIsOpened) CloseFile();
  } catch (...) {
    // A file that cannot be closed cleanly is gone for this process anyway.
  }
}

void TVDRDatabaseFile::CheckOpened(const char* Operation) const {
  if (!FIsOpened) throw EVDRException(30376, "Cannot perform this operation (%s) on a closed file", Operation);
}

void TVDRDatabaseFile::CheckClosed(const char* Operation) const {
  if (FIsOpened) throw EVDRException(30377, "Cannot perform this operation (%s) on a opened file", Operation);
}

void TVDRDatabaseFile::OpenFile(const std::string& FileName, int32_t AccessMode, int32_t ShareMode) {
  CheckClosed("OpenFile");
  if (AccessMode != amReadOnly && AccessMode != amReadWrite)
    throw EVDRException(30366, "Unknown Access mode: '%d'", AccessMode);
  if (ShareMode < smExclusive || ShareMode > smShareDenyWrite)
    throw EVDRException(30367, "Unknown Share mode: '%d'", ShareMode);
  try {
    FHandle = FEnv.open(FileName, AccessMode == amReadOnly ? vdr::env_open::read_only : vdr::env_open::read_write);
  } catch (...) {
    const system_error e = CurrentError();
    throw EVDRException(30364, "Cannot open file:'%s' Error code: %d. ErrorMessage: %s", FileName, e.Code, e.Text);
  }
  FFileName = FileName;
  FAccessMode = static_cast<TVDRAccessMode>(AccessMode);
  FShareMode = static_cast<TVDRShareMode>(ShareMode);
  FIsOpened = true;
  FHandle->set_sole_writer(!FSynced);
}

void TVDRDatabaseFile::CreateAndOpenFile(const std::string& FileName) {
  CheckClosed("CreateAndOpenFile");
  if (FileName.empty()) throw EVDRException(30374, "Cannot create file with blank FileName");
  try {
    FHandle = FEnv.open(FileName, vdr::env_open::create_new);
    if (FSynced) FEnv.sync_folder_of(FileName);
  } catch (...) {
    const system_error e = CurrentError();
    throw EVDRException(30361, "Cannot create file: '%s' Error code: %d. ErrorMessage: %s", FileName, e.Code, e.Text);
  }
  FFileName = FileName;
  FAccessMode = amReadWrite;
  FShareMode = smExclusive;
  FIsOpened = true;
  FHandle->set_sole_writer(!FSynced);
  // A journal left beside a file of the same name that is gone belongs to nothing.
  try {
    if (FEnv.exists(JournalFileName())) FEnv.remove(JournalFileName());
  } catch (...) {
    const system_error e = CurrentError();
    throw EVDRException(30362, "Cannot delete file: '%s' Error code: %d. ErrorMessage: %s", JournalFileName(), e.Code,
                        e.Text);
  }
}

// Nobody else uses an unsynced file: its size is what its own writes made it.
void TVDRDatabaseFile::SetSynced(bool Value) {
  FSynced = Value;
  if (!FHandle) return;
  FHandle->set_sole_writer(!Value);
  if (Value) ReleaseHeldRange();
}

void TVDRDatabaseFile::CloseFile() {
  CheckOpened("CloseFile");
  FIsOpened = false;
  FAtomicDepth = 0;
  FUnapplied = false;
  FJournaled = false;
  FStaleJournal = false;
  FGroupStart.reset();
  DropOverlay();
  FJournal.reset();
  // The handle's close releases every range it holds.
  FLastLocked.reset();
  FReleaseLater.reset();
  const std::unique_ptr<vdr::env_file> handle = std::move(FHandle);
  try {
    handle->close();
  } catch (...) {
    const system_error e = CurrentError();
    throw EVDRException(30365, "Cannot close file:'%s' Error code: %d. ErrorMessage: %s", FFileName, e.Code, e.Text);
  }
}

void TVDRDatabaseFile::DeleteFile() {
  CheckClosed("DeleteFile");
  try {
    FEnv.remove(FFileName);
  } catch (...) {
    const system_error e = CurrentError();
    throw EVDRException(30362, "Cannot delete file: '%s' Error code: %d. ErrorMessage: %s", FFileName, e.Code, e.Text);
  }
}

void TVDRDatabaseFile::RenameFile(const std::string& OldFileName, const std::string& NewFileName) {
  try {
    FEnv.rename(OldFileName, NewFileName);
  } catch (...) {
    const system_error e = CurrentError();
    throw EVDRException(30378, "Cannot rename file '%s' to '%s' ErrorCode:%d. ErrorMessage: %s", OldFileName,
                        NewFileName, e.Code, e.Text);
  }
}

void TVDRDatabaseFile::RenameOpenFile(const std::string& NewFileName, bool SyncFolder) {
  CheckOpened("RenameOpenFile");
  if (FSynced || FAtomicDepth > 0)
    throw EVDRException(30378, "Cannot rename file '%s' to '%s' ErrorCode:%d. ErrorMessage: %s", FFileName, NewFileName,
                        0, FSynced ? "the file is synced and may be in use" : "a group of writes is open");
  Settle();
  FlushFileBuffers();
  // Under its new name others may open it.
  ReleaseHeldRange();
  if (SyncFolder) {
    RenameFile(FFileName, NewFileName);
  } else {
    try {
      FEnv.rename_unsynced(FFileName, NewFileName);
    } catch (...) {
      const system_error e = CurrentError();
      throw EVDRException(30378, "Cannot rename file '%s' to '%s' ErrorCode:%d. ErrorMessage: %s", FFileName,
                          NewFileName, e.Code, e.Text);
    }
  }
  FFileName = NewFileName;
}

int64_t TVDRDatabaseFile::RawSize() {
  try {
    return static_cast<int64_t>(FHandle->size());
  } catch (...) {
    const system_error e = CurrentError();
    throw EVDRException(30371, "Cannot Get File Size for file: '%s'. ErrorCode:%d. ErrorMessage: %s", FFileName, e.Code,
                        e.Text);
  }
}

int64_t TVDRDatabaseFile::GetSize() {
  CheckOpened("GetSize");
  return FOverlay ? FLogicalSize : RawSize();
}

void TVDRDatabaseFile::SetSize(int64_t NewSize) {
  CheckOpened("SetSize");
  if (NewSize < 0)
    throw EVDRException(30370, "Cannot Truncate File '%s' to %d bytes. ErrorCode:%d. ErrorMessage: %s", FFileName,
                        NewSize, 0, "negative size");
  if (FAtomicDepth > 0 || FDeferred) {
    OverlaySetSize(NewSize);
    return;
  }
  Settle();
  try {
    FHandle->truncate(static_cast<uint64_t>(NewSize));
  } catch (...) {
    const system_error e = CurrentError();
    throw EVDRException(30370, "Cannot Truncate File '%s' to %d bytes. ErrorCode:%d. ErrorMessage: %s", FFileName,
                        NewSize, e.Code, e.Text);
  }
}

size_t TVDRDatabaseFile::OverlayRead(void* Buffer, int32_t Count, int64_t Position) {
  if (Position >= FLogicalSize) return 0;
  const int64_t end = std::min<int64_t>(Position + Count, FLogicalSize);
  auto* out = static_cast<uint8_t*>(Buffer);
  // Only the newest write that covers the range whole and the writes after
  // it that overlap it count.
  OverlappingPending(Position, end, FOverlapping);
  size_t first = FOverlapping.size();
  while (first > 0) {
    const pending_write& w = FPending[FOverlapping[first - 1]];
    if (w.Offset <= Position && w.Offset + static_cast<int64_t>(w.Data.size()) >= end) break;
    --first;
  }
  const bool covered = first > 0;
  if (covered) --first;
  // A covered range is filled by its writes alone; else what the file does
  // not hold below the overlay reads as zeros.
  if (!covered) {
    std::memset(out, 0, static_cast<size_t>(end - Position));
    const int64_t baseEnd = std::min(end, FLowestSize);
    if (Position < baseEnd)
      FHandle->read_at(out, static_cast<size_t>(baseEnd - Position), static_cast<uint64_t>(Position));
    if (!FInFile.empty()) ReadInFile(out, Position, end);
  }
  for (const size_t index : std::span(FOverlapping).subspan(first)) {
    const pending_write& w = FPending[index];
    const int64_t from = std::max(Position, w.Offset);
    const int64_t to = std::min<int64_t>(end, w.Offset + static_cast<int64_t>(w.Data.size()));
    if (from < to)
      std::memcpy(out + (from - Position), w.Data.data() + (from - w.Offset), static_cast<size_t>(to - from));
  }
  return static_cast<size_t>(end - Position);
}

void TVDRDatabaseFile::ReadInFile(uint8_t* Out, int64_t Position, int64_t End) {
  const int64_t from = std::max(Position, FLowestSize);
  if (from >= End) return;
  auto it = FInFile.upper_bound(from);
  if (it != FInFile.begin()) --it;
  for (; it != FInFile.end() && it->first < End; ++it) {
    const int64_t a = std::max(from, it->first);
    const int64_t b = std::min(End, it->second);
    if (a < b) FHandle->read_at(Out + (a - Position), static_cast<size_t>(b - a), static_cast<uint64_t>(a));
  }
}

bool TVDRDatabaseFile::TouchesInFile(int64_t From, int64_t To) const {
  auto it = FInFile.upper_bound(From);
  if (it != FInFile.begin() && std::prev(it)->second > From) return true;
  return it != FInFile.end() && it->first < To;
}

void TVDRDatabaseFile::OverlaySetSize(int64_t NewSize) {
  if (NewSize < FLogicalSize && TouchesInFile(NewSize, FLogicalSize)) {
    // The bytes of a group ended before may not be cut: an abort of this
    // one could not bring them back.
    if (FGroupStart && !FGroupStart->InFile.empty())
      throw EVDRException(30370, "Cannot Truncate File '%s' to %d bytes. ErrorCode:%d. ErrorMessage: %s", FFileName,
                          NewSize, 0, "new pages of the open group lie beyond");
    try {
      FHandle->truncate(static_cast<uint64_t>(std::max(NewSize, FBaseSize)));
    } catch (...) {
      RaiseWriteError(FFileName, NewSize, CurrentError());
    }
    std::erase_if(FInFile, [NewSize](const auto& range) { return range.first >= NewSize; });
    if (!FInFile.empty() && FInFile.rbegin()->second > NewSize) FInFile.rbegin()->second = NewSize;
  }
  // Only a shorter file cuts writes; growing it (every new page) changes none.
  if (NewSize < FLogicalSize && FGroupStart && !FGroupStart->Whole) FGroupStart->Whole = PendingAtGroupStart();
  FLogicalSize = NewSize;
  FLowestSize = std::min(FLowestSize, NewSize);
  bool cut = std::erase_if(FPending, [NewSize](const pending_write& w) { return w.Offset >= NewSize; }) > 0;
  for (pending_write& w : FPending)
    if (w.Offset + static_cast<int64_t>(w.Data.size()) > NewSize) {
      w.Data.resize(static_cast<size_t>(NewSize - w.Offset));
      cut = true;
    }
  // A file growing by a page at a time in a long group (a new company's
  // tables) would otherwise index all its writes anew for each page.
  if (cut) IndexPending();
}

void TVDRDatabaseFile::IndexPending() {
  FPendingIndex.clear();
  FPendingSpan = 0;
  FPendingBytes = 0;
  for (size_t i = 0; i < FPending.size(); ++i) {
    FPendingIndex.emplace(FPending[i].Offset, i);
    FPendingSpan = std::max(FPendingSpan, static_cast<int64_t>(FPending[i].Data.size()));
    FPendingBytes += FPending[i].Data.size();
  }
}

void TVDRDatabaseFile::OverlappingPending(int64_t From, int64_t To, std::vector<size_t>& Found) const {
  Found.clear();
  // A write that reaches From starts less than the longest write before it.
  auto it = FPendingIndex.lower_bound(From - FPendingSpan + 1);
  const auto stop = FPendingIndex.lower_bound(To);
  for (; it != stop; ++it)
    if (FPending[it->second].Offset + static_cast<int64_t>(FPending[it->second].Data.size()) > From)
      Found.push_back(it->second);
  std::sort(Found.begin(), Found.end());
}

size_t TVDRDatabaseFile::ReadAvailable(void* Buffer, int32_t Count, int64_t Position) {
  return FOverlay ? OverlayRead(Buffer, Count, Position)
                  : FHandle->read_at(Buffer, static_cast<size_t>(Count), static_cast<uint64_t>(Position));
}

bool TVDRDatabaseFile::ReadBuffer(void* Buffer, int32_t Count, int64_t Position) {
  CheckOpened("ReadBuffer");
  if (Count < 0 || Position < 0) return false;
  try {
    const size_t n = ReadAvailable(Buffer, Count, Position);
    if (n < static_cast<size_t>(Count))
      std::memset(static_cast<uint8_t*>(Buffer) + n, 0, static_cast<size_t>(Count) - n);
    return true;
  } catch (...) {
    return false;
  }
}

bool TVDRDatabaseFile::ReadWhole(void* Buffer, int32_t Count, int64_t Position) {
  CheckOpened("ReadWhole");
  if (Count < 0 || Position < 0) return false;
  try {
    return ReadAvailable(Buffer, Count, Position) == static_cast<size_t>(Count);
  } catch (...) {
    return false;
  }
}

void TVDRDatabaseFile::ReadBuffer(void* Buffer, int32_t Count, int64_t Position, int32_t ErrorCode) {
  CheckOpened("ReadBuffer");
  system_error e{0, "end of file"};
  if (Count >= 0 && Position >= 0) {
    try {
      if (ReadAvailable(Buffer, Count, Position) == static_cast<size_t>(Count)) return;
    } catch (...) {
      e = CurrentError();
    }
  }
  // Data that is not there is as wrong as data that cannot be read.
  int64_t size = -1;
  try {
    size = GetSize();
  } catch (...) {
  }
  throw EVDRException(ErrorCode,
                      "Cannot Read from file: '%s' Position = %d, Count = %d, FilePosition = %d, FileSize = %d, "
                      "ErrorCode:%d. ErrorMessage: %s",
                      FFileName, Position, Count, Position, size, e.Code, e.Text);
}

void TVDRDatabaseFile::WriteBuffer(const void* Buffer, int32_t Count, int64_t Position, int32_t ErrorCode) {
  CheckOpened("WriteBuffer");
  // An unsynced file is used by nobody else, so that what is written beside
  // its groups may wait with them for the one write of the whole overlay.
  if (FAtomicDepth > 0 || (!FSynced && (FDeferred || FUnapplied))) {
    AddPending(Position, Buffer, Count);
    return;
  }
  try {
    FHandle->write_at(Buffer, static_cast<size_t>(Count), static_cast<uint64_t>(Position));
    // Bytes written beside the groups (lock areas, object ids) reach the
    // file at once; an overlay that stands must not hide them.
    if (FDeferred || FUnapplied) AddPending(Position, Buffer, Count);
  } catch (...) {
    const system_error e = CurrentError();
    int64_t size = -1;
    try {
      size = RawSize();
    } catch (...) {
    }
    throw EVDRException(ErrorCode,
                        "Cannot Write to file: '%s' Position = %d, Count = %d, FilePosition = %d, FileSize = %d, "
                        "ErrorCode:%d. ErrorMessage: %s",
                        FFileName, Position, Count, Position, size, e.Code, e.Text);
  }
}

void TVDRDatabaseFile::WriteUnusedBuffer(const void* Buffer, int32_t Count, int64_t Position, int32_t ErrorCode) {
  CheckOpened("WriteUnusedBuffer");
  if (FAtomicDepth == 0) {
    WriteBuffer(Buffer, Count, Position, ErrorCode);
    return;
  }
  if (FWaitingUnusedBytes >= FMostWaitingUnusedBytes) {
    try {
      if (WriteInFile(Position, Buffer, Count)) return;
    } catch (...) {
      RaiseWriteError(FFileName, FLogicalSize, CurrentError());
    }
  }
  FWaitingUnusedBytes += static_cast<size_t>(Count);
  AddPending(Position, Buffer, Count, true);
}

bool TVDRDatabaseFile::WriteInFile(int64_t Offset, const void* Buffer, int32_t Count) {
  const int64_t end = Offset + Count;
  // Past the committed end nothing the file stands for is overwritten; a
  // group that cut the file, or one over groups that wrote here, waits.
  if (!FSynced || !FGroupDurable || Offset < FBaseSize || FLowestSize != FBaseSize) return false;
  if (FGroupStart && !FGroupStart->InFile.empty()) return false;
  OverlappingPending(Offset, end, FOverlapping);
  if (!FOverlapping.empty()) return false;
  FHandle->write_at(Buffer, static_cast<size_t>(Count), static_cast<uint64_t>(Offset));
  int64_t from = Offset, to = end;
  auto it = FInFile.upper_bound(Offset);
  if (it != FInFile.begin() && std::prev(it)->second >= Offset) {
    --it;
    from = it->first;
    to = std::max(to, it->second);
    it = FInFile.erase(it);
  }
  while (it != FInFile.end() && it->first <= to) {
    to = std::max(to, it->second);
    it = FInFile.erase(it);
  }
  FInFile.emplace(from, to);
  FLogicalSize = std::max(FLogicalSize, end);
  return true;
}

void TVDRDatabaseFile::SyncInFile() {
  if (static_cast<int64_t>(FHandle->size()) != FLogicalSize) FHandle->truncate(static_cast<uint64_t>(FLogicalSize));
  FHandle->sync();
  FLowestSize = FLogicalSize;
}

void TVDRDatabaseFile::DropInFile() noexcept {
  if (FInFile.empty()) return;
  FInFile.clear();
  try {
    if (static_cast<int64_t>(FHandle->size()) > FBaseSize) FHandle->truncate(static_cast<uint64_t>(FBaseSize));
  } catch (...) {
    // The next opening cuts what the header does not count.
  }
}

void TVDRDatabaseFile::FlushFileBuffers() {
  CheckOpened("FlushFileBuffers");
  try {
    FHandle->sync();
  } catch (...) {
    const system_error e = CurrentError();
    throw EVDRException(30379, "Cannot flush file buffers for file: '%s'. ErrorCode:%d. ErrorMessage: %s", FFileName,
                        e.Code, e.Text);
  }
}

bool TVDRDatabaseFile::LockByte(int64_t Offset, int32_t Count) {
  CheckOpened("LockByte");
  const byte_range range{Offset, Count};
  if (FReleaseLater == range) {
    FReleaseLater.reset();
    FLastLocked = range;
    return true;
  }
  if (FReleaseLater && FReleaseLater->Overlaps(range)) ReleaseHeldRange();
  try {
    if (!FHandle->lock(static_cast<uint64_t>(Offset), static_cast<uint64_t>(Count))) return false;
  } catch (...) {
    return false;
  }
  FLastLocked = range;
  return true;
}

bool TVDRDatabaseFile::UnlockByte(int64_t Offset, int32_t Count) {
  CheckOpened("UnlockByte");
  const byte_range range{Offset, Count};
  if (FReleaseLater == range) return false;
  const bool last = FLastLocked == range;
  if (last) FLastLocked.reset();
  if (last && !FSynced) {
    ReleaseHeldRange();
    FReleaseLater = range;
    return true;
  }
  try {
    return FHandle->unlock(static_cast<uint64_t>(Offset), static_cast<uint64_t>(Count));
  } catch (...) {
    return false;
  }
}

void TVDRDatabaseFile::ReleaseHeldRange() noexcept {
  if (!FReleaseLater) return;
  const byte_range range = *std::exchange(FReleaseLater, std::nullopt);
  try {
    FHandle->unlock(static_cast<uint64_t>(range.Offset), static_cast<uint64_t>(range.Count));
  } catch (...) {
    // Closing the file releases it.
  }
}

bool TVDRDatabaseFile::IsByteLocked(int64_t Offset) { return IsRegionLocked(Offset, 1); }

bool TVDRDatabaseFile::IsRegionLocked(int64_t Offset, int32_t Count) {
  if (!LockByte(Offset, Count)) return true;
  UnlockByte(Offset, Count);
  return false;
}

bool TVDRDatabaseFile::FindSignature(int64_t& Offset) {
  CheckOpened("FindSignature");
  namespace df = vdr::db_format;
  constexpr int32_t kBlock = 10000;
  constexpr int32_t kSig = df::kSignatureSize;
  const auto isHeaderAt = [](const uint8_t* p) {
    return std::memcmp(p, df::kSignatureText, kSig) == 0 && vdr::get_le<int16_t>(p + kSig) == df::kHeaderSize;
  };
  std::vector<uint8_t> buffer(kBlock);
  const int64_t size = GetSize();
  // Blocks overlap by a signature and its size field, so no candidate falls between two.
  for (int64_t start = 0; start < size; start += kBlock - kSig - 2) {
    const int32_t len = static_cast<int32_t>(std::min<int64_t>(kBlock, size - start));
    if (len < kSig + 2) break;
    if (!ReadBuffer(buffer.data(), len, start)) return false;
    for (int32_t i = 0; i + kSig + 2 <= len; ++i) {
      if (isHeaderAt(buffer.data() + i)) {
        Offset = start + i;
        return true;
      }
    }
    if (start + len >= size) break;
  }
  return false;
}

// ------------------------------------------------------------ atomic groups

void TVDRDatabaseFile::RemoveEmptyJournal() {
  if (!FIsOpened || FAccessMode != amReadWrite || FAtomicDepth > 0 || FUnapplied || FStaleJournal) return;
  const std::string name = JournalFileName();
  try {
    if (!FEnv.exists(name)) return;
    if (FEnv.open(name, vdr::env_open::read_only)->size() == 0) FEnv.remove(name);
  } catch (...) {
    // Left for the next opener, who finds it empty.
  }
}

std::string TVDRDatabaseFile::JournalFileName() const { return FFileName + jf::kSuffix; }

bool TVDRDatabaseFile::JournalHasGroup() {
  try {
    const std::optional<uint64_t> size = FEnv.size_of(JournalFileName());
    return size.has_value() && *size > 0;
  } catch (...) {
    return true;
  }
}

void TVDRDatabaseFile::AddPending(int64_t Offset, const void* Buffer, int32_t Count, bool Unused) {
  const auto* bytes = static_cast<const uint8_t*>(Buffer);
  const int64_t end = Offset + Count;
  FLogicalSize = std::max(FLogicalSize, end);
  // Map pages and the header are written again and again: a rewrite of the
  // same bytes takes the place of the last write that touched them.
  OverlappingPending(Offset, end, FOverlapping);
  if (!FOverlapping.empty()) {
    pending_write& last = FPending[FOverlapping.back()];
    if (last.Offset == Offset && last.Offset + static_cast<int64_t>(last.Data.size()) == end) {
      // The bytes as the groups before left them go aside whole, not copied:
      // each allocation of a long group of groups rewrites its map page.
      if (FGroupStart && !FGroupStart->Whole && FOverlapping.back() < FGroupStart->PendingCount &&
          last.SavedInGroup != FGroupSerial) {
        std::vector<uint8_t> fresh = SpareBuffer(static_cast<size_t>(Count));
        fresh.assign(bytes, bytes + Count);
        FGroupStart->Replaced.emplace_back(FOverlapping.back(), std::move(last.Data));
        last.Data = std::move(fresh);
        last.SavedInGroup = FGroupSerial;
      } else {
        last.Data.assign(bytes, bytes + Count);
      }
      last.Unused = last.Unused && Unused;
      return;
    }
  }
  FPending.push_back({Offset, std::vector<uint8_t>(bytes, bytes + Count), Unused});
  FPendingIndex.emplace(Offset, FPending.size() - 1);
  FPendingSpan = std::max<int64_t>(FPendingSpan, Count);
  FPendingBytes += static_cast<size_t>(Count);
}

void TVDRDatabaseFile::BeginAtomicWrite(bool Durable) {
  CheckOpened("BeginAtomicWrite");
  if (FAtomicDepth > 0) {
    ++FAtomicDepth;
    return;
  }
  // A committed group the file has not taken yet comes first.
  if (FUnapplied) ApplyJournaled(true);
  if (FStaleJournal) {
    FJournal = FEnv.open(JournalFileName(), vdr::env_open::read_write);
    ClearJournal();
    FJournal.reset();
    FStaleJournal = false;
  }
  FWaitingUnusedBytes = 0;
  FGroupDurable = Durable;
  if (FDeferred) {
    OpenGroupStart();
  } else {
    // A group another process left behind when it died comes first; our
    // own groups always empty the journal, and an unsynced file has no
    // other writer.
    if (FSynced) RecoverJournal();
    FPending.clear();
    IndexPending();
    FBaseSize = RawSize();
    FLowestSize = FLogicalSize = FBaseSize;
    FOverlay = true;
  }
  FAtomicDepth = 1;
}

void TVDRDatabaseFile::AbortAtomicWrite() {
  if (FAtomicDepth == 0) return;
  if (--FAtomicDepth == 0) DropGroup();
}

void TVDRDatabaseFile::DropGroup() {
  ++FDroppedGroups;
  if (!FGroupStart) {
    DropInFile();
    DropOverlay();
    return;
  }
  // Only a group over none that wrote into the file writes there itself.
  if (FGroupStart->InFile.empty()) DropInFile();
  if (FGroupStart->Whole) {
    FPending = std::move(*FGroupStart->Whole);
  } else {
    FPending.resize(FGroupStart->PendingCount);
    for (auto& [index, data] : FGroupStart->Replaced) FPending[index].Data = std::move(data);
  }
  IndexPending();
  FLowestSize = FGroupStart->LowestSize;
  FLogicalSize = FGroupStart->LogicalSize;
  CloseGroupStart();
}

void TVDRDatabaseFile::OpenGroupStart() {
  FGroupStart = FSpareGroupStart ? std::move(FSpareGroupStart) : std::make_unique<overlay_state>();
  ++FGroupSerial;
  FGroupStart->PendingCount = FPending.size();
  FGroupStart->Replaced.clear();
  FGroupStart->Whole.reset();
  FGroupStart->LowestSize = FLowestSize;
  FGroupStart->LogicalSize = FLogicalSize;
  FGroupStart->InFile = FInFile;
  FSpareBuffers.reserve(kMostSpareBuffers);
}

// The bytes set aside are no longer needed once the group is over, whether
// it stands or its writes were put back (which took them).
void TVDRDatabaseFile::CloseGroupStart() noexcept {
  if (!FGroupStart) return;
  for (auto& [index, data] : FGroupStart->Replaced)
    if (FSpareBuffers.size() < kMostSpareBuffers && data.capacity() > 0 && data.capacity() <= kLargestSpareBuffer)
      FSpareBuffers.push_back(std::move(data));
  FGroupStart->Replaced.clear();
  FGroupStart->Whole.reset();
  FSpareGroupStart = std::move(FGroupStart);
}

// The smallest that holds Least bytes: a group sets aside a map page and
// the header, which differ in size.
std::vector<uint8_t> TVDRDatabaseFile::SpareBuffer(size_t Least) {
  auto best = FSpareBuffers.end();
  for (auto it = FSpareBuffers.begin(); it != FSpareBuffers.end(); ++it)
    if (it->capacity() >= Least && (best == FSpareBuffers.end() || it->capacity() < best->capacity())) best = it;
  if (best == FSpareBuffers.end()) return {};
  std::vector<uint8_t> buffer = std::move(*best);
  FSpareBuffers.erase(best);
  return buffer;
}

std::vector<TVDRDatabaseFile::pending_write> TVDRDatabaseFile::PendingAtGroupStart() const {
  std::vector<pending_write> before(FPending.begin(),
                                    FPending.begin() + static_cast<std::ptrdiff_t>(FGroupStart->PendingCount));
  for (const auto& [index, data] : FGroupStart->Replaced) before[index].Data = data;
  return before;
}

void TVDRDatabaseFile::DropOverlay() {
  FOverlay = false;
  FDeferred = false;
  FInFile.clear();
  FPending.clear();
  IndexPending();
}

void TVDRDatabaseFile::EndAtomicWrite(bool Durable) {
  if (FAtomicDepth == 0) return;
  if (--FAtomicDepth > 0) return;
  // Groups deferred before stand even when the file took their bytes ahead.
  if (!FDeferred && FPending.empty() && FLogicalSize == FBaseSize && FLowestSize == FBaseSize) {
    CloseGroupStart();
    DropOverlay();
    return;
  }
  if (!Durable) {
    CloseGroupStart();
    FDeferred = true;
    if (!FSynced) WriteAheadWhenMany();
    return;
  }
  try {
    CommitOverlay();
  } catch (...) {
    DropGroup();
    throw;
  }
  CloseGroupStart();
}

// An unsynced file's deferred groups go to the file once they are many
// bytes, and a sync of them begins beside the work that follows: the one
// sync at the end then finds most of the file on the disk already instead
// of waiting for all of it while nothing else is done. Nothing is promised
// before that sync, so bytes taken ahead are as safe as bytes kept here;
// the groups stay deferred, so that the end counts and writes as before.
void TVDRDatabaseFile::WriteAheadWhenMany() {
  if (FPendingBytes < FWriteAheadBytes) return;
  try {
    ApplyPending();
    FHandle->start_sync();
  } catch (...) {
    // The overlay still holds every byte: the end writes them again and
    // reports what the file refuses.
    return;
  }
  FPending.clear();
  IndexPending();
  FBaseSize = FLowestSize = FLogicalSize;
}

void TVDRDatabaseFile::Settle() {
  CheckOpened("Settle");
  if (FAtomicDepth > 0) return;
  if (FUnapplied) ApplyJournaled(true);
  if (!FDeferred) return;
  CommitOverlay();
  // Its one sync comes later (RenameOpenFile): whatever the caller does
  // meanwhile, another file's end or sync among it, runs beside this one.
  if (!FSynced) FHandle->start_sync();
}

void TVDRDatabaseFile::CommitOverlay() {
  if (FSynced) {
    std::optional<unused_writes> unused;
    const int64_t lowest = FLowestSize;
    try {
      unused = SplitUnused();
      if (unused)
        WriteUnused(*unused);
      else if (!FInFile.empty())
        SyncInFile();
      WriteJournal();
    } catch (...) {
      const system_error e = CurrentError();
      DiscardJournal();
      if (unused) TakeBackUnused(*unused);
      FLowestSize = lowest;
      RaiseWriteError(FFileName, FLogicalSize, e);
    }
  }
  // Synced in the journal, the group is committed; the file takes it now
  // or, when it fails, before anything else is written.
  ++FCommittedGroups;
  FDeferred = false;
  FUnapplied = true;
  FJournaled = FSynced;
  ApplyJournaled(false);
}

void TVDRDatabaseFile::ApplyJournaled(bool Raise) {
  try {
    if (FJournaled && !FJournal) FJournal = FEnv.open(JournalFileName(), vdr::env_open::read_write);
    ApplyPending();
    // The emptied journal is not synced: the file holds the group durably,
    // and a journal that comes back after a crash replays the same bytes.
    // Nothing can have changed them durably meanwhile: the next group syncs
    // its own journal over this one before it writes any of the file's
    // committed bytes, and what it wrote past their end the replay cuts.
    if (FJournaled) ClearJournal(false);
  } catch (...) {
    FJournal.reset();
    if (Raise) RaiseWriteError(FFileName, FLogicalSize, CurrentError());
    return;
  }
  FJournal.reset();
  FUnapplied = false;
  DropOverlay();
}

void TVDRDatabaseFile::DiscardJournal() noexcept {
  // The journal may hold the whole group although its sync failed: a group
  // reported as failed must never be replayed.
  try {
    if (!FJournal && FEnv.exists(JournalFileName())) FJournal = FEnv.open(JournalFileName(), vdr::env_open::read_write);
    if (FJournal) ClearJournal();
    FStaleJournal = false;
  } catch (...) {
    FStaleJournal = true;
  }
  FJournal.reset();
}

std::vector<bool> TVDRDatabaseFile::UnusedOnly() const {
  std::vector<bool> only(FPending.size());
  for (size_t i = 0; i < FPending.size(); ++i) only[i] = kUnusedInCommitted(FPending[i], FBaseSize);
  std::vector<size_t> overlapping;
  for (bool changed = true; changed;) {
    changed = false;
    for (size_t i = 0; i < FPending.size(); ++i) {
      if (!only[i]) continue;
      const pending_write& w = FPending[i];
      OverlappingPending(w.Offset, w.Offset + static_cast<int64_t>(w.Data.size()), overlapping);
      if (std::ranges::any_of(overlapping, [&only](size_t k) { return !only[k]; })) {
        only[i] = false;
        changed = true;
      }
    }
  }
  return only;
}

std::optional<TVDRDatabaseFile::unused_writes> TVDRDatabaseFile::SplitUnused() {
  // A group that cut the file may have cut what lies past its old end.
  if (FLowestSize != FBaseSize) return std::nullopt;
  // Overlaps only take writes away: a commit with too few such bytes to
  // begin with, as most are, is not looked at further.
  size_t candidates = 0;
  for (const pending_write& w : FPending)
    if (kUnusedInCommitted(w, FBaseSize)) candidates += w.Data.size();
  if (candidates < kLeastUnusedBytes) return std::nullopt;
  std::vector<bool> taken = UnusedOnly();
  size_t bytes = 0;
  for (size_t i = 0; i < FPending.size(); ++i)
    if (taken[i]) bytes += FPending[i].Data.size();
  if (bytes < kLeastUnusedBytes) return std::nullopt;
  unused_writes unused{std::move(FPending), std::move(taken), FLowestSize};
  FPending.clear();
  for (size_t i = 0; i < unused.Whole.size(); ++i)
    if (!unused.Taken[i]) FPending.push_back({unused.Whole[i].Offset, std::move(unused.Whole[i].Data)});
  IndexPending();
  return unused;
}

void TVDRDatabaseFile::WriteUnused(const unused_writes& Unused) {
  WriteRuns(Unused.Whole, &Unused.Taken);
  if (FLogicalSize != FBaseSize) FHandle->truncate(static_cast<uint64_t>(FLogicalSize));
  FHandle->sync();
  // The file holds them now, and zeros where the group wrote nothing.
  FLowestSize = FLogicalSize;
}

void TVDRDatabaseFile::TakeBackUnused(unused_writes& Unused) {
  size_t next = 0;
  for (size_t i = 0; i < Unused.Whole.size(); ++i)
    if (!Unused.Taken[i]) Unused.Whole[i].Data = std::move(FPending[next++].Data);
  FPending = std::move(Unused.Whole);
  IndexPending();
  FLowestSize = Unused.LowestSize;
  // The unused pages written stay unused; only the file's growth goes, up
  // to what the overlay holds in the file.
  const int64_t kept = FInFile.empty() ? FBaseSize : std::max(FBaseSize, FInFile.rbegin()->second);
  try {
    if (static_cast<int64_t>(FHandle->size()) != kept) FHandle->truncate(static_cast<uint64_t>(kept));
  } catch (...) {
    // The next opening cuts what the header does not count.
  }
}

void TVDRDatabaseFile::WriteJournal() {
  if (!FJournal) {
    const std::string name = JournalFileName();
    if (FEnv.exists(name)) {
      FJournal = FEnv.open(name, vdr::env_open::read_write);
    } else {
      FJournal = FEnv.open(name, vdr::env_open::create_new);
      if (FSynced) FEnv.sync_folder_of(name);
    }
  }
  // The image is taken at its final size at once: growing it entry by entry
  // zero-filled and copied a group of many pages several times over.
  size_t size = jf::kHeaderSize;
  for (const pending_write& w : FPending) size += jf::kEntryHeaderSize + w.Data.size();
  std::vector<uint8_t> image;
  image.reserve(size);
  image.resize(jf::kHeaderSize);
  for (const pending_write& w : FPending) {
    uint8_t entry[jf::kEntryHeaderSize];
    vdr::put_le<uint64_t>(entry, static_cast<uint64_t>(w.Offset));
    vdr::put_le<uint32_t>(entry + 8, static_cast<uint32_t>(w.Data.size()));
    image.insert(image.end(), entry, entry + jf::kEntryHeaderSize);
    image.insert(image.end(), w.Data.begin(), w.Data.end());
  }
  uint8_t* h = image.data();
  std::memcpy(h + jf::kMagicOffset, jf::kMagic, sizeof jf::kMagic);
  vdr::put_le<uint64_t>(h + jf::kLowestSize, static_cast<uint64_t>(FLowestSize));
  vdr::put_le<uint64_t>(h + jf::kFinalSize, static_cast<uint64_t>(FLogicalSize));
  vdr::put_le<uint32_t>(h + jf::kEntryCount, static_cast<uint32_t>(FPending.size()));
  const uint64_t bodyLength = image.size() - jf::kHeaderSize;
  vdr::put_le<uint64_t>(h + jf::kBodyLength, bodyLength);
  vdr::put_le<uint32_t>(h + jf::kBodyCRC, CRC32(0, h + jf::kHeaderSize, static_cast<int64_t>(bodyLength)));
  vdr::put_le<uint32_t>(h + jf::kHeaderCRC, CRC32(0, h, jf::kHeaderCRC));
  FJournal->write_at(image.data(), image.size(), 0);
  if (FJournal->size() > image.size()) FJournal->truncate(image.size());
  if (FSynced) FJournal->sync();
}

void TVDRDatabaseFile::ApplyPending() {
  if (FLowestSize < static_cast<int64_t>(FHandle->size())) FHandle->truncate(static_cast<uint64_t>(FLowestSize));
  if (FSynced) {
    // A synced group goes as it was journaled, one write per change.
    for (const pending_write& w : FPending)
      if (!w.Data.empty()) FHandle->write_at(w.Data.data(), w.Data.size(), static_cast<uint64_t>(w.Offset));
  } else {
    WriteRuns(FPending);
  }
  if (static_cast<int64_t>(FHandle->size()) != FLogicalSize) FHandle->truncate(static_cast<uint64_t>(FLogicalSize));
  if (FSynced) FHandle->sync();
}

// The whole of an unsynced file (a new company's) waits in one group, and a
// large BLOB's new pages go before the journal: one system call per page
// was most of their writing. Writes that touch or overlap are joined into
// runs of the file's order and each run is written at once, the later of
// two overlapping writes winning as before. A run of writes that only touch
// goes from where they are held, gathered by the system: copying a large
// BLOB's pages into one buffer first cost as much as writing them.
void TVDRDatabaseFile::WriteRuns(const std::vector<pending_write>& Writes, const std::vector<bool>* Only) {
  std::vector<size_t> order;
  order.reserve(Writes.size());
  for (size_t i = 0; i < Writes.size(); ++i)
    if (!Writes[i].Data.empty() && (Only == nullptr || (*Only)[i])) order.push_back(i);
  std::ranges::sort(order, [&Writes](size_t a, size_t b) {
    return Writes[a].Offset != Writes[b].Offset ? Writes[a].Offset < Writes[b].Offset : a < b;
  });
  // Every byte of a run is some member's: its buffer needs no zeros first.
  std::unique_ptr<uint8_t[]> run;
  size_t room = 0;
  std::vector<size_t> members;
  for (size_t k = 0; k < order.size();) {
    const int64_t start = Writes[order[k]].Offset;
    int64_t end = start;
    members.clear();
    // Adjacent writes join a run up to its limit; overlapping ones always do.
    for (; k < order.size(); ++k) {
      const pending_write& w = Writes[order[k]];
      if (w.Offset > end || (w.Offset == end && end - start >= kMostRunBytes)) break;
      members.push_back(order[k]);
      end = std::max(end, w.Offset + static_cast<int64_t>(w.Data.size()));
    }
    if (members.size() == 1) {
      const pending_write& w = Writes[members.front()];
      FHandle->write_at(w.Data.data(), w.Data.size(), static_cast<uint64_t>(w.Offset));
      continue;
    }
    if (WritePieces(Writes, members)) continue;
    const auto size = static_cast<size_t>(end - start);
    if (size > room) {
      run = std::make_unique_for_overwrite<uint8_t[]>(size);
      room = size;
    }
    std::ranges::sort(members);
    for (const size_t index : members) {
      const pending_write& w = Writes[index];
      std::memcpy(run.get() + (w.Offset - start), w.Data.data(), w.Data.size());
    }
    FHandle->write_at(run.get(), size, static_cast<uint64_t>(start));
  }
}

// Members in the file's order, each starting where the one before ends.
bool TVDRDatabaseFile::WritePieces(const std::vector<pending_write>& Writes, const std::vector<size_t>& Members) {
  FPieces.clear();
  int64_t end = Writes[Members.front()].Offset;
  for (const size_t index : Members) {
    const pending_write& w = Writes[index];
    if (w.Offset != end) return false;
    FPieces.push_back({w.Data.data(), w.Data.size()});
    end += static_cast<int64_t>(w.Data.size());
  }
  FHandle->write_pieces_at(FPieces, static_cast<uint64_t>(Writes[Members.front()].Offset));
  return true;
}

void TVDRDatabaseFile::ClearJournal(bool Durable) {
  FJournal->truncate(0);
  if (FSynced && Durable) FJournal->sync();
}

bool TVDRDatabaseFile::LoadJournal(const std::vector<uint8_t>& Image) {
  if (Image.size() < static_cast<size_t>(jf::kHeaderSize)) return false;
  const uint8_t* h = Image.data();
  if (std::memcmp(h, jf::kMagic, sizeof jf::kMagic) != 0) return false;
  if (vdr::get_le<uint32_t>(h + jf::kHeaderCRC) != CRC32(0, h, jf::kHeaderCRC)) return false;
  const uint64_t bodyLength = vdr::get_le<uint64_t>(h + jf::kBodyLength);
  if (bodyLength != Image.size() - jf::kHeaderSize) return false;
  if (vdr::get_le<uint32_t>(h + jf::kBodyCRC) != CRC32(0, h + jf::kHeaderSize, static_cast<int64_t>(bodyLength)))
    return false;
  const uint64_t lowest = vdr::get_le<uint64_t>(h + jf::kLowestSize);
  const uint64_t final = vdr::get_le<uint64_t>(h + jf::kFinalSize);
  const uint32_t count = vdr::get_le<uint32_t>(h + jf::kEntryCount);
  constexpr uint64_t kLimit = uint64_t{1} << 46;
  if (lowest > kLimit || final > kLimit) return false;
  std::vector<pending_write> entries;
  size_t at = jf::kHeaderSize;
  uint64_t reach = static_cast<uint64_t>(FBaseSize);
  for (uint32_t i = 0; i < count; ++i) {
    if (Image.size() - at < static_cast<size_t>(jf::kEntryHeaderSize)) return false;
    const uint64_t offset = vdr::get_le<uint64_t>(h + at);
    const uint32_t length = vdr::get_le<uint32_t>(h + at + 8);
    at += jf::kEntryHeaderSize;
    if (length > Image.size() - at || offset + length > final) return false;
    entries.push_back({static_cast<int64_t>(offset), std::vector<uint8_t>(h + at, h + at + length)});
    reach = std::max(reach, offset + length);
    at += length;
  }
  if (at != Image.size() || final > MostSizeAfterGroup(reach)) return false;
  FPending = std::move(entries);
  IndexPending();
  FLowestSize = static_cast<int64_t>(lowest);
  FLogicalSize = static_cast<int64_t>(final);
  return true;
}

bool TVDRDatabaseFile::RecoverJournal() {
  CheckOpened("RecoverJournal");
  const std::string name = JournalFileName();
  try {
    if (!FEnv.exists(name)) return false;
    const bool writable = FAccessMode == amReadWrite;
    std::unique_ptr<vdr::env_file> journal =
        FEnv.open(name, writable ? vdr::env_open::read_write : vdr::env_open::read_only);
    const uint64_t size = journal->size();
    if (size == 0) return false;
    std::vector<uint8_t> image(static_cast<size_t>(std::min<uint64_t>(size, uint64_t{1} << 31)));
    const size_t n = journal->read_at(image.data(), image.size(), 0);
    image.resize(n);
    FBaseSize = RawSize();
    const bool valid = LoadJournal(image);
    if (valid) {
      FLowestSize = std::min(FLowestSize, FBaseSize);
      ++FDroppedGroups;
    }
    if (!writable) {
      // Seen through the replayed bytes without writing anything.
      FOverlay = valid;
      return valid;
    }
    FJournal = std::move(journal);
    if (valid) ApplyPending();
    ClearJournal();
    FJournal.reset();
    DropOverlay();
    return valid;
  } catch (const EVDRException&) {
    throw;
  } catch (...) {
    FJournal.reset();
    DropOverlay();
    const system_error e = CurrentError();
    throw EVDRException(10464,
                        "Cannot Read from file: '%s' Position = %d, Count = %d, FilePosition = %d, "
                        "FileSize = %d, ErrorCode:%d. ErrorMessage: %s",
                        name, 0, 0, 0, 0, e.Code, e.Text);
  }
}
