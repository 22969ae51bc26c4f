/*
 * Maps page numbers to places in one database file and moves headers, pages, page states and byte
 * locks between memory and that file. Opening checks the headers and then builds the free-space
 * manager, which calls back here for its map pages and for changing the file's size. Changes run
 * through UnderHeaderLock, which joins a counted lock on one byte with an atomic write group, so a
 * failure drops the group as a whole. ApplyChanges is the commit that writes a session's pages in
 * such a group. Encryption is applied on the way to and from the file, while pages in memory stay
 * plain.
 */
#include "engine/storage/pages/VDRDiskPageManager.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <vector>

#include "engine/foundation/VDRCompress.h"
#include "engine/foundation/VDRError.h"
#include "engine/foundation/VDRMemoryManager.h"
#include "engine/storage/pages/VDRDatabaseFreeSpaceManager.h"
#include "engine/storage/pages/VDRPageHeader.h"

namespace df = vdr::db_format;
namespace ph = vdr::page_header;

namespace {

// Works in place and builds a new cipher for each call. An algorithm outside the known range
// leaves the buffer as it is and counts as success; an exception from the cipher comes back as
// false, so callers have to check the result and raise their own error.
bool CodeBuffer(int32_t Algorithm, void* Buffer, int32_t Size, const std::string& Password, bool Encode) {
  if (Algorithm < craRijndael_128 || Algorithm > craSquare) return true;
  try {
    const TVDRCryptoAlgorithmInfo& info = VDRCryptoAlgorithmInfo(static_cast<TVDRCryptoAlgorithm>(Algorithm));
    std::unique_ptr<TCipher> cipher = info.CreateCipher();
    cipher->SetHashClass(info.HashClass());
    cipher->InitKey(Password, cipher->Vector());
    if (Encode)
      cipher->EncodeBuffer(Buffer, Buffer, Size);
    else
      cipher->DecodeBuffer(Buffer, Buffer, Size);
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace

bool VDRInternalEncryptBuffer(int32_t Algorithm, void* Buffer, int32_t Size, const std::string& Password) {
  return CodeBuffer(Algorithm, Buffer, Size, Password, true);
}

bool VDRInternalDecryptBuffer(int32_t Algorithm, void* Buffer, int32_t Size, const std::string& Password) {
  return CodeBuffer(Algorithm, Buffer, Size, Password, false);
}

// Gives the header its values for a file without pages: a total of 0 and -1 as last used page,
// which the free-space manager reads as "no page used yet".
TVDRDiskPageManager::TVDRDiskPageManager(vdr::storage_env& Env)
    : FEnv(Env),
      FDatabaseFile(std::make_unique<TVDRDatabaseFile>(Env)),
      FTablePagesCacheManager(std::make_unique<TVDRDiskTablePagesCacheManager>()) {
  SetSessionPageBytes(kSessionPageBytes);
  std::memcpy(FDBHeader.Signature, df::kSignatureText, df::kSignatureSize);
  FDBHeader.HeaderSize = df::kHeaderSize;
  FDBHeader.Version = df::kVersionValue;
  FDBHeader.TotalPageCount = 0;
  FDBHeader.LastUsedPageNo = -1;
  FDBHeader.State = 0;
  FDBHeader.WriteChangesState = df::kChangesWritten;
  FLockedBytes.LockedByteSize = df::kLockedByteSize;
  FCryptoHeader.CryptoHeaderSize = df::kCryptoHeaderSize;
  SetOffsets(0, df::kHeaderSize, df::kLockedByteSize);
}

// An exception leaving a destructor would end the program, so whatever closing raises stops here.
TVDRDiskPageManager::~TVDRDiskPageManager() {
  try {
    CloseDatabase();
  } catch (...) {
  }
}

// The parts lie one behind the other: database header, crypto header, locked bytes, last object
// id, pages. Everything up to the start of the locked bytes is independent of their size, which is
// why opening can read that size with the default layout and then call this again.
void TVDRDiskPageManager::SetOffsets(int64_t Header, int32_t HeaderSize, int32_t LockedByteSize) {
  FOffsetToDBHeader = Header;
  FOffsetToCryptoHeader = Header + HeaderSize;
  FOffsetToLockedBytes = FOffsetToCryptoHeader + df::kCryptoHeaderSize;
  FOffsetToLastObjectID = FOffsetToLockedBytes + LockedByteSize;
  FOffsetToFirstPage = FOffsetToLastObjectID + df::kLastObjectIDSize;
}

// Turns byte limits into page counts. With 1 GiB free the first limit is 64 MiB, which at 4096
// bytes a page makes 16384 pages, unless kCacheBytes is smaller. The page size must already be
// checked, as it is divided by here.
void TVDRDiskPageManager::SetPageSizes(int32_t PageSize) {
  // A page the cache let go costs a read of the file when it is needed
  // again: the cache is measured in bytes, so that the tables a window
  // scrolls through with their look-ups stay in it at any page size.
  FCacheCapacity = static_cast<int32_t>(std::min(MemoryManager.GetFreeMemorySize() / 16, kCacheBytes) / PageSize);
  FWrittenCapacity = std::min(FCacheCapacity, static_cast<int32_t>(kWrittenCacheBytes / PageSize));
  FPageSize = static_cast<uint16_t>(PageSize);
  FPageHeaderSize = df::kPageHeaderSize;
  FPageDataSize = static_cast<uint16_t>(PageSize - df::kPageHeaderSize);
}

// ------------------------------------------------------------- file, header

void TVDRDiskPageManager::CreateAndOpenDatabase(const std::string& DatabaseFileName, const TVDRPassword* Password,
                                                int32_t PageSize, int32_t ExtentPageCount, bool Synced) {
  if (GetIsOpened()) throw EVDRException(10461, "Error - database file %s is in use.", FDatabaseFile->FileName());
  // Both numbers are stored in 16-bit header fields, hence the upper limit of 65535. The lower
  // limit leaves more than 16 data bytes on a page.
  if (PageSize <= df::kPageHeaderSize + 16 || PageSize > 65535 || ExtentPageCount < 1 || ExtentPageCount > 65535)
    throw EVDRException(20237, "Invalid database format");
  SetPageSizes(PageSize);
  FPassword = Password != nullptr ? *Password : TVDRPassword();
  FDatabaseFile->SetSynced(Synced);
  FDatabaseFile->CreateAndOpenFile(DatabaseFileName);
  try {
    SetOffsets(0, df::kHeaderSize, df::kLockedByteSize);
    FDBHeader.Encrypted = FPassword.Password.empty() ? 0 : df::kEncryptedValue;
    FDBHeader.PageSize = static_cast<uint16_t>(PageSize);
    FDBHeader.PageCountInExtent = static_cast<uint16_t>(ExtentPageCount);
    FCryptoHeader = TVDRCryptoHeader{};
    FCryptoHeader.CryptoHeaderSize = df::kCryptoHeaderSize;
    if (GetEncrypted()) {
      FCryptoHeader.CryptoAlgorithm = FPassword.CryptoAlgorithm;
      for (uint8_t& b : FCryptoHeader.ControlBlock) b = static_cast<uint8_t>(FEnv.random(255));
      // The checksum is taken of the plain block, before it is encrypted. CheckPassword decrypts
      // the block and compares, so a password can be tested without being stored.
      FCryptoHeader.ControlBlockCRC = CRC32(0, FCryptoHeader.ControlBlock, sizeof FCryptoHeader.ControlBlock);
      if (!VDRInternalEncryptBuffer(FPassword.CryptoAlgorithm, FCryptoHeader.ControlBlock,
                                    sizeof FCryptoHeader.ControlBlock, FPassword.Password))
        throw EVDRException(30438, "Error - cannot encrypt the database control block.");
    }
    // The four parts are written as one group, so that a failure between them does not leave a
    // file with only some of them.
    FDatabaseFile->BeginAtomicWrite();
    try {
      SaveDBHeader(true);
      SaveCryptoHeader();
      SaveLockedBytes();
      InitObjectID();
      FDatabaseFile->EndAtomicWrite();
    } catch (...) {
      FDatabaseFile->AbortAtomicWrite();
      throw;
    }
    // Built last, because its constructor takes the page data size, the extent size and the page
    // counts from this object.
    FDatabaseFreeSpaceManager = std::make_unique<TVDRDatabaseFreeSpaceManager>(*this);
  } catch (...) {
    // The file is closed before it is removed. A failure to remove it is swallowed, so the caller
    // sees the error that stopped the creation.
    CloseDatabase();
    // Half a header is no database: the file this call made goes again.
    try {
      FEnv.remove(DatabaseFileName);
    } catch (...) {
    }
    throw;
  }
}

// Besides answering, it switches MultiUser off when the file cannot be written.
bool TVDRDiskPageManager::IsFileReadOnly(const std::string& FileName, bool& MultiUser) {
  if (FEnv.is_writable(FileName)) return false;
  MultiUser = false;
  return true;
}

// ReadOnly and aMultiUser go both ways: a file that is not writable turns the first on and the
// second off, and an exclusive opening turns the second off. ReadOnly is tested before Exclusive,
// so with both set the file is opened for shared reading.
void TVDRDiskPageManager::OpenDatabase(const std::string& DatabaseFileName, const TVDRPassword* Password,
                                       bool& ReadOnly, bool& RepairNeeded, bool Exclusive, bool& aMultiUser) {
  if (GetIsOpened()) throw EVDRException(10462, "Error - database file %s is in use.", FDatabaseFile->FileName());
  FPassword = Password != nullptr ? *Password : TVDRPassword();
  if (!ReadOnly && FEnv.exists(DatabaseFileName)) ReadOnly = IsFileReadOnly(DatabaseFileName, aMultiUser);
  FMultiUser = aMultiUser;
  FExclusive = Exclusive;
  if (ReadOnly) {
    FDatabaseFile->OpenFile(DatabaseFileName, amReadOnly, smShareDenyNone);
  } else if (Exclusive) {
    FMultiUser = aMultiUser = false;
    FDatabaseFile->OpenFile(DatabaseFileName, amReadWrite, smExclusive);
  } else {
    FDatabaseFile->OpenFile(DatabaseFileName, amReadWrite, smShareDenyNone);
  }
  try {
    LoadAndCheckOpenHeader(RepairNeeded);
    FDatabaseFreeSpaceManager = std::make_unique<TVDRDatabaseFreeSpaceManager>(*this);
  } catch (...) {
    // CloseDatabase lets no error of its own out, so the rethrow below still carries the reason
    // for the failed opening.
    CloseDatabase();
    throw;
  }
}

// Takes a file that is already open, such as one just created, into the state an opening would
// give it, without closing it. An exclusive use again means a single user.
void TVDRDiskPageManager::ContinueMadeAsOpened(bool Exclusive, bool& aMultiUser) {
  CheckFileOpened(10459);
  if (Exclusive) aMultiUser = false;
  FMultiUser = aMultiUser;
  FExclusive = Exclusive;
  // The making's own commits are no commits of the opening, which counts
  // from its start as one after a close would.
  FDatabaseFile->RestartCommitCount();
}

void TVDRDiskPageManager::LoadAndCheckOpenHeader(bool& RepairNeeded) {
  // The signature never changes once written: it is found before the header
  // lock, whose byte lies behind it.
  int64_t headerOffset = 0;
  // When no signature is found the layout starts at 0 and the comparison further down reports what
  // stands there instead.
  if (!FDatabaseFile->FindSignature(headerOffset)) headerOffset = 0;
  SetOffsets(headerOffset, df::kHeaderSize, df::kLockedByteSize);
  if (!TryUsingTimeOut(FEnv, [this] { return LockDBHeader(); }, kLockTries, kLockDelayMS))
    throw EVDRException(20230, "Database is locked");
  bool replayed = false;
  try {
    // The journal is replayed before the header is read, since the group in it may hold a newer
    // header. Both happen under the header lock, so that no other process writes or replays
    // meanwhile.
    replayed = FDatabaseFile->RecoverJournal();
    LoadDBHeader();
  } catch (...) {
    UnlockDBHeader();
    throw;
  }
  UnlockDBHeader();
  // A header still marked as being written, or one of an old format version, asks for repair. The
  // caller is told through RepairNeeded; opening goes on.
  RepairNeeded = FDBHeader.WriteChangesState != df::kChangesWritten || FDBHeader.Version < df::kOldFormatBelow;
  if (std::memcmp(FDBHeader.Signature, df::kSignatureText, df::kSignatureSize) != 0)
    throw EVDRException(10470, "Invalid file format. Found signature: '%s', expected: '%s'",
                        std::string(FDBHeader.Signature, df::kSignatureSize), df::kSignatureText);
  // Comes before SetPageSizes, which divides by the page size. A last used page of -1 is valid and
  // means that no page is in use.
  if (FDBHeader.PageSize <= df::kPageHeaderSize + 16 || FDBHeader.PageCountInExtent < 1 ||
      FDBHeader.TotalPageCount < 0 || FDBHeader.LastUsedPageNo < -1 ||
      FDBHeader.LastUsedPageNo > FDBHeader.TotalPageCount)
    throw EVDRException(20237, "Invalid database format");
  SetPageSizes(FDBHeader.PageSize);
  LoadCryptoHeader();
  if (FCryptoHeader.CryptoHeaderSize != df::kCryptoHeaderSize) throw EVDRException(20237, "Invalid database format");
  if (GetEncrypted()) CheckPassword();
  LoadLockedBytes();
  // The header's lock byte must lie within the locked bytes, and the upper limit keeps a damaged
  // size from moving the first page far out.
  if (FLockedBytes.LockedByteSize < df::kDBHeaderByte + 1 || FLockedBytes.LockedByteSize > 4096)
    throw EVDRException(20237, "Invalid database format");
  // The size just read may differ from the default, and then the last object id and the first page
  // start elsewhere.
  SetOffsets(headerOffset, df::kHeaderSize, FLockedBytes.LockedByteSize);
  // Pages the header counts but the file does not hold: the file was cut.
  const int64_t size = FDatabaseFile->GetSize();
  if (size < CountedEnd()) RepairNeeded = true;
  // Extra bytes are cut only from a writable file that needs no repair and whose journal was not
  // replayed during this opening.
  if (size > CountedEnd() && !replayed && !RepairNeeded && !IsReadOnly()) CutUncountedPages();
}

int64_t TVDRDiskPageManager::CountedEnd() const {
  // Widened before multiplying: a million pages of 4096 bytes end past 4 billion bytes, more than
  // an int32_t holds.
  return FOffsetToFirstPage + static_cast<int64_t>(FDBHeader.TotalPageCount) * FPageSize;
}

// A commit that wrote its new pages past the file's end and was interrupted
// before its journal was synced left them beyond what the header counts.
void TVDRDiskPageManager::CutUncountedPages() {
  // The size was compared without the lock, and another process may have added pages since. Header
  // and size are therefore read again under the lock before anything is cut.
  UnderHeaderLock(20236, [this] {
    LoadDBHeader();
    if (FDatabaseFile->GetSize() > CountedEnd()) FDatabaseFile->SetSize(CountedEnd());
  });
}

// Decrypts a copy, so that the control block in memory stays as it is in the file. The algorithm
// comes from the file and replaces the one given with the password. A failed decryption and a
// wrong checksum both count as a wrong password.
void TVDRDiskPageManager::CheckPassword() {
  if (FCryptoHeader.CryptoAlgorithm > craSquare) throw EVDRException(20237, "Invalid database format");
  FPassword.CryptoAlgorithm = static_cast<TVDRCryptoAlgorithm>(FCryptoHeader.CryptoAlgorithm);
  uint8_t block[sizeof FCryptoHeader.ControlBlock];
  std::memcpy(block, FCryptoHeader.ControlBlock, sizeof block);
  const bool decoded = VDRInternalDecryptBuffer(FPassword.CryptoAlgorithm, block, sizeof block, FPassword.Password);
  if (!decoded || CRC32(0, block, sizeof block) != FCryptoHeader.ControlBlockCRC)
    throw EVDRException(30445, "Cannot open database - incorrect password");
}

// Can be called at any stage, also after an opening that failed halfway. The free-space manager
// goes first, as it refers to this object and its file.
void TVDRDiskPageManager::CloseDatabase() {
  FDatabaseFreeSpaceManager.reset();
  FKeptObjectID.reset();
  if (!FDatabaseFile->IsOpened()) return;
  try {
    // The header lock may already be held, by a sync group or by a committed group still waiting
    // for the file; then it is not taken again.
    if (FLockDBHeaderCount > 0 || LockDBHeader()) {
      // What is committed or allocated and not yet in the file goes there
      // now; what cannot is replayed from the journal at the next opening.
      if (!IsReadOnly()) FDatabaseFile->Settle();
      FDatabaseFile->RemoveEmptyJournal();
    }
  } catch (...) {
  }
  // The lock counts start again at zero, or the next file opened would seem to have its header
  // locked already and take no lock.
  FLockDBHeaderCount = 0;
  FHeldUntilApplied = false;
  FSyncGroupDepth = 0;
  try {
    FDatabaseFile->CloseFile();
  } catch (...) {
    // The file counts as closed.
  }
}

void TVDRDiskPageManager::CheckFileOpened(int32_t ErrorCode) const {
  if (!FDatabaseFile->IsOpened()) throw EVDRException(ErrorCode, "Error - database file is not opened.");
}

// Overwrites the whole header in memory, so a change made there and not yet saved is lost. Code
// that changes the header loads it, changes it and saves it under one header lock.
void TVDRDiskPageManager::LoadDBHeader() {
  CheckFileOpened(10459);
  FDatabaseFile->ReadBuffer(&FDBHeader, sizeof FDBHeader, FOffsetToDBHeader, 10464);
}

// The flag has no effect on what is written. Callers pass through an atomic group, which decides
// when the bytes become durable.
void TVDRDiskPageManager::SaveDBHeader(bool) {
  CheckFileOpened(10460);
  FDatabaseFile->WriteBuffer(&FDBHeader, sizeof FDBHeader, FOffsetToDBHeader, 10462);
}

void TVDRDiskPageManager::LoadCryptoHeader() {
  CheckFileOpened(30436);
  FDatabaseFile->ReadBuffer(&FCryptoHeader, sizeof FCryptoHeader, FOffsetToCryptoHeader, 30439);
}

void TVDRDiskPageManager::SaveCryptoHeader() {
  CheckFileOpened(30437);
  FDatabaseFile->WriteBuffer(&FCryptoHeader, sizeof FCryptoHeader, FOffsetToCryptoHeader, 30438);
}

void TVDRDiskPageManager::LoadLockedBytes() {
  CheckFileOpened(30441);
  // Reads the size field alone. The bytes behind it serve as lock positions, and where locks are
  // mandatory a read across a byte locked by another process can fail.
  FDatabaseFile->ReadBuffer(&FLockedBytes.LockedByteSize, sizeof FLockedBytes.LockedByteSize, FOffsetToLockedBytes,
                            30442);
}

void TVDRDiskPageManager::SaveLockedBytes() {
  CheckFileOpened(30443);
  FDatabaseFile->WriteBuffer(&FLockedBytes, sizeof FLockedBytes, FOffsetToLockedBytes, 30444);
}

bool TVDRDiskPageManager::LockOneByte(int64_t Offset) { return FDatabaseFile->LockByte(Offset, 1); }
bool TVDRDiskPageManager::UnlockOneByte(int64_t Offset) { return FDatabaseFile->UnlockByte(Offset, 1); }

// Only the first lock touches the file; further ones raise the count. That lets InternalRemovePage
// hold the header while FreePage locks it again. A failed try leaves the count as it was.
bool TVDRDiskPageManager::LockDBHeader() {
  if (FLockDBHeaderCount == 0 && !LockOneByte(FOffsetToLockedBytes + df::kDBHeaderByte)) return false;
  ++FLockDBHeaderCount;
  return true;
}

// The byte is given back with the last of the nested unlocks. An unlock without a lock returns
// false and changes nothing.
bool TVDRDiskPageManager::UnlockDBHeader() {
  if (FLockDBHeaderCount <= 0) return false;
  if (--FLockDBHeaderCount > 0) return true;
  return UnlockOneByte(FOffsetToLockedBytes + df::kDBHeaderByte);
}

// The table and free-space locks have a byte each and, unlike the header lock, no count: the first
// unlock gives the byte back even if the caller locked twice.
bool TVDRDiskPageManager::LockTables() { return LockOneByte(FOffsetToLockedBytes + df::kTablesByte); }
bool TVDRDiskPageManager::UnlockTables() { return UnlockOneByte(FOffsetToLockedBytes + df::kTablesByte); }
bool TVDRDiskPageManager::LockFreeSpaceManager() { return LockOneByte(FOffsetToLockedBytes + df::kFSMByte); }
bool TVDRDiskPageManager::UnlockFreeSpaceManager() { return UnlockOneByte(FOffsetToLockedBytes + df::kFSMByte); }
// An unsynced file has no other process to keep out of its object ids,
// and its creation takes one per table, index and file of the engine.
bool TVDRDiskPageManager::LockLastObjectID() {
  return !FDatabaseFile->Synced() || LockOneByte(FOffsetToLastObjectID);
}
bool TVDRDiskPageManager::UnlockLastObjectID() {
  return !FDatabaseFile->Synced() || UnlockOneByte(FOffsetToLastObjectID);
}

// Locks the header, opens a group, runs Work and closes the group; any exception drops the group,
// releases the lock and goes on to the caller. A deferrable group in a multi-user file is durable
// at once, the same group in a single-user file is not, and one that is not deferrable is durable
// in both unless a sync group is open.
void TVDRDiskPageManager::UnderHeaderLock(int32_t LockErrorCode, const std::function<void()>& Work, bool Deferrable) {
  if (!TryUsingTimeOut(FEnv, [this] { return LockDBHeader(); }, kLockTries, kLockDelayMS))
    throw EVDRException(LockErrorCode, "Database is locked");
  // Only this process writes a single-user file: a group that need not
  // be durable yet waits for the next commit. Inside a sync group the
  // header lock keeps every other process out, so every group waits.
  const bool durable = FSyncGroupDepth == 0 && (!Deferrable || FMultiUser);
  try {
    FDatabaseFile->BeginAtomicWrite(durable);
    Work();
    FDatabaseFile->EndAtomicWrite(durable);
  } catch (...) {
    FDatabaseFile->AbortAtomicWrite();
    ReleaseHeaderLock();
    throw;
  }
  ReleaseHeaderLock();
}

// Holds the header lock across many groups until the matching EndSyncGroup. Inner calls only
// count, so the depth must be set after the lock is won: a failed lock leaves no group open.
void TVDRDiskPageManager::BeginSyncGroup() {
  CheckFileOpened(20213);
  if (FSyncGroupDepth > 0) {
    ++FSyncGroupDepth;
    return;
  }
  if (!TryUsingTimeOut(FEnv, [this] { return LockDBHeader(); }, kLockTries, kLockDelayMS))
    throw EVDRException(20213, "Database is locked");
  FSyncGroupDepth = 1;
}

// Only the outermost end settles what the groups left waiting. The lock is released even if that
// fails, and the error is passed on. Calls without an open group do nothing.
void TVDRDiskPageManager::EndSyncGroup() {
  if (FSyncGroupDepth == 0 || --FSyncGroupDepth > 0) return;
  try {
    if (!IsReadOnly()) FDatabaseFile->Settle();
  } catch (...) {
    ReleaseHeaderLock();
    throw;
  }
  ReleaseHeaderLock();
}

void TVDRDiskPageManager::ReplayDeadWritersGroup(int32_t LockErrorCode) {
  // Our own committed group waiting for the file keeps the header locked:
  // the journal is ours then, and the next group writes it.
  if (!FMultiUser || IsReadOnly() || FDatabaseFile->InAtomicWrite() || FDatabaseFile->HasUnappliedGroup()) return;
  // Asked before any lock is taken, so that a call that finds no group in the journal costs no
  // lock.
  if (!FDatabaseFile->JournalHasGroup()) return;
  // Opening a group replays the journal under the header lock.
  UnderHeaderLock(LockErrorCode, [] {});
}

// Keeps the lock count in step with the held group. Suppose the count is 1 and the group is
// unapplied: the release is skipped and the count stays 1. The next group raises it to 2; if
// everything is then in the file, both unlocks run and the count reaches 0, otherwise only one
// does and it falls back to 1.
void TVDRDiskPageManager::ReleaseHeaderLock() {
  // A committed group that is not yet wholly in the file keeps the header
  // locked, so that no other process builds on the file or replays the
  // journal under us, until a later group has written it.
  const bool unapplied = FDatabaseFile->HasUnappliedGroup();
  if (unapplied && !FHeldUntilApplied) {
    FHeldUntilApplied = true;
    return;
  }
  if (!unapplied && FHeldUntilApplied) {
    FHeldUntilApplied = false;
    UnlockDBHeader();
  }
  UnlockDBHeader();
}

int32_t TVDRDiskPageManager::GetNextObjectID() {
  int32_t id = 0;
  GetNextObjectIDs({&id, 1});
  return id;
}

// Takes all numbers under one lock and writes the last one once: with 41 stored and three wanted,
// Into gets 42, 43 and 44, and 44 is stored.
void TVDRDiskPageManager::GetNextObjectIDs(std::span<int32_t> Into) {
  CheckFileOpened(30399);
  if (!TryUsingTimeOut(FEnv, [this] { return LockLastObjectID(); }, kLockTries, kLockDelayMS))
    throw EVDRException(30401, "Cannot get NextObjectID. File area is Locked.");
  try {
    // The id in memory stands in for a read of the file only while the file is unsynced and no
    // write group has been dropped since. A dropped group may have taken the stored id back to an
    // earlier value.
    const bool kept = !FDatabaseFile->Synced() && FKeptObjectID &&
                      FKeptObjectID->AtDroppedGroups == FDatabaseFile->DroppedGroups();
    int32_t id = kept ? FKeptObjectID->Id : 0;
    // Cleared before the file is touched, so that an error on the way leaves no id behind that the
    // file may not hold.
    FKeptObjectID.reset();
    if (!kept) FDatabaseFile->ReadBuffer(&id, sizeof id, FOffsetToLastObjectID, 30400);
    if (IsReadOnly()) {
      // A read-only file cannot record which ids were taken, so they are drawn at random from
      // above the stored one.
      for (int32_t& each : Into) each = id + 1 + static_cast<int32_t>(FEnv.random(10000));
    } else {
      for (int32_t& each : Into) each = ++id;
      FDatabaseFile->WriteBuffer(&id, sizeof id, FOffsetToLastObjectID, 30404);
      if (!FDatabaseFile->Synced()) FKeptObjectID = kept_object_id{id, FDatabaseFile->DroppedGroups()};
    }
    UnlockLastObjectID();
  } catch (...) {
    UnlockLastObjectID();
    throw;
  }
}

// The kept id goes because in a synced file another process can take ids too, and each request
// then has to read the file.
void TVDRDiskPageManager::SetSynced(bool Value) {
  FKeptObjectID.reset();
  FDatabaseFile->SetSynced(Value);
}

// Stores 0, which makes 1 the first id handed out. A closed or read-only file is left as it is.
void TVDRDiskPageManager::InitObjectID() {
  FKeptObjectID.reset();
  if (!GetIsOpened() || IsReadOnly()) return;
  if (!TryUsingTimeOut(FEnv, [this] { return LockLastObjectID(); }, kLockTries, kLockDelayMS))
    throw EVDRException(30401, "Cannot get NextObjectID. File area is Locked.");
  const int32_t zero = 0;
  try {
    FDatabaseFile->WriteBuffer(&zero, sizeof zero, FOffsetToLastObjectID, 30404);
  } catch (...) {
    UnlockLastObjectID();
    throw;
  }
  UnlockLastObjectID();
}

// Cuts every page behind the last used one, unlike FreePage, which cuts whole steps: with 1000
// pages and 749 as the last used, all 250 go.
void TVDRDiskPageManager::TruncateDatabase() {
  const int32_t unused = FDBHeader.TotalPageCount - 1 - FDBHeader.LastUsedPageNo;
  if (unused > 0) UnderHeaderLock(20236, [&] { TruncateFile(unused); });
}

// -------------------------------------------------------------------- pages

int64_t TVDRDiskPageManager::PageOffset(int32_t PageNo) const {
  if (PageNo < 0) throw EVDRException(10471, "Invalid PageNo = %d", PageNo);
  return FOffsetToFirstPage + static_cast<int64_t>(PageNo) * FPageSize;
}

// While a file is being opened or created there is no free-space manager yet, and no page counts
// as a map page.
bool TVDRDiskPageManager::IsMapPage(int32_t PageNo) const {
  return FDatabaseFreeSpaceManager != nullptr && FDatabaseFreeSpaceManager->IsPagePfsOrEam(PageNo);
}

// Loads the header under its lock, so pages added by other processes are counted. This changes the
// header in memory although the method is const, which is what the cast is for.
int32_t TVDRDiskPageManager::GetPageCount() const {
  auto* self = const_cast<TVDRDiskPageManager*>(this);
  if (!TryUsingTimeOut(FEnv, [self] { return self->LockDBHeader(); }, kLockTries, kLockDelayMS))
    throw EVDRException(20236, "Database is locked");
  try {
    self->LoadDBHeader();
  } catch (...) {
    self->UnlockDBHeader();
    throw;
  }
  self->UnlockDBHeader();
  return FDBHeader.TotalPageCount;
}

// Counts whole pages: if the header says 1000 and the file was cut after 600 and a half, the
// answer is 600. Room beyond the header's count is not included.
int32_t TVDRDiskPageManager::PagesInFile() {
  const int64_t held = (FDatabaseFile->GetSize() - FOffsetToFirstPage) / FPageSize;
  return static_cast<int32_t>(std::clamp<int64_t>(held, 0, FDBHeader.TotalPageCount));
}

// In a multi-user file a page may be used without a look at the file only if it was checked under
// the same table state the session works with now. UpdatePageTableState records that state on the
// page; if either state is unknown the answer is false.
bool TVDRDiskPageManager::IsSafeNotToSyncPage(int32_t SessionID, const TVDRPage& Page) const {
  if (!FMultiUser) return true;
  int32_t workState = 0, pageState = 0;
  return FTablePagesCacheManager->GetWorkTableState(SessionID, workState) &&
         Page.GetTableState(SessionID, pageState) && pageState == workState;
}

void TVDRDiskPageManager::UpdatePageTableState(int32_t SessionID, TVDRPage& Page) {
  int32_t workState = 0;
  if (FMultiUser && FTablePagesCacheManager->GetWorkTableState(SessionID, workState))
    Page.SetTableState(SessionID, workState);
}

// Compares the state stored in the file with that of the copy. WritePage changes the state with
// each write, so a difference means the page was written or released since, and only then is the
// whole page read again.
void TVDRDiskPageManager::SynchronizePage(TVDRPage& Page) {
  if (!FMultiUser || Page.FPageBuffer == nullptr) return;
  if (InternalReadPageState(Page.FPageNo) == Page.GetState()) return;
  if (!InternalReadPage(Page))
    throw EVDRException(20299, "Error reading database file page. Page No: %d, type %d", Page.FPageNo,
                        static_cast<int32_t>(Page.GetPageType()));
}

// The buffer comes zeroed, header aside (AllocPageBuffer).
void TVDRDiskPageManager::InternalAddPage(TVDRPage& aPage) {
  // Numbers taken ahead are used up first. The position moves on after the buffer is there, so if
  // memory runs out the number stays in the list and can still be released.
  aPage.FPageNo = FNextAhead < FNumbersAhead.size() ? FNumbersAhead[FNextAhead] : FDatabaseFreeSpaceManager->GetPage(-1);
  aPage.AllocPageBuffer();
  if (FNextAhead < FNumbersAhead.size()) ++FNextAhead;
}

// The buffers come first, so that running out of memory for them leaves
// no page allocated. They come zeroed.
void TVDRDiskPageManager::InternalAddPages(const std::vector<std::unique_ptr<TVDRPage>>& Pages) {
  for (const std::unique_ptr<TVDRPage>& page : Pages) page->AllocPageBuffer();
  // With five pages to number and three numbers left ahead, pages 0 to 2 take those and GetPages
  // supplies two, the first of which goes to page 3.
  const size_t ahead = std::min(Pages.size(), FNumbersAhead.size() - FNextAhead);
  std::vector<int32_t> numbers;
  if (ahead < Pages.size()) numbers = FDatabaseFreeSpaceManager->GetPages(static_cast<int32_t>(Pages.size() - ahead));
  for (size_t k = 0; k < Pages.size(); ++k)
    Pages[k]->FPageNo = k < ahead ? FNumbersAhead[FNextAhead + k] : numbers[k - ahead];
  FNextAhead += ahead;
}

// Unused numbers of an earlier call are freed before the list is replaced, or their pages would
// stay marked as used with nobody holding them.
void TVDRDiskPageManager::TakePageNumbersAhead(int32_t Count) {
  ReleasePageNumbersAhead();
  FNumbersAhead = FDatabaseFreeSpaceManager->GetPages(Count);
}

// Frees what was not used, one page at a time. The position moves on before each FreePage runs, so
// a number whose release failed is not tried a second time.
void TVDRDiskPageManager::ReleasePageNumbersAhead() {
  while (FNextAhead < FNumbersAhead.size()) FDatabaseFreeSpaceManager->FreePage(FNumbersAhead[FNextAhead++]);
  FNumbersAhead.clear();
  FNextAhead = 0;
}

void TVDRDiskPageManager::InternalRemovePage(int32_t PageNo) {
  UnderHeaderLock(
      20232,
      [&] {
        // The state goes first because FreePage may cut the page off the file's end. In other
        // processes a copy of the page then no longer matches, and both steps share one group as
        // FreePage's own lock nests in this one.
        InternalWritePageState(PageNo, df::kReleasedPageState);
        FDatabaseFreeSpaceManager->FreePage(PageNo);
      },
      true);
}

// A page that cannot be read or decrypted gives false and is marked as released, and the caller
// chooses the error. A decrypted page with a wrong checksum raises 30446 directly instead.
bool TVDRDiskPageManager::InternalReadPage(TVDRPage& aPage) {
  if (aPage.FPageBuffer == nullptr) aPage.AllocPageBuffer();
  const auto fail = [&aPage] {
    aPage.SetState(df::kReleasedPageState);
    return false;
  };
  if (aPage.FPageNo < 0) return fail();
  // A page must lie wholly inside the file: numbers read from the file are
  // not trusted. A short read says so without asking the file's size first.
  if (!FDatabaseFile->ReadWhole(aPage.FPageBuffer, FPageSize, PageOffset(aPage.FPageNo))) return fail();
  if (!DecodePage(aPage.FPageNo, aPage.FPageBuffer)) return fail();
  aPage.FReloaded = true;
  return true;
}

// Works in place on the data behind the page header, which is stored plain. The cipher is the one
// named in the page's own header. The checksum covers the plain data, so it also shows a
// decryption that ran but gave the wrong result.
bool TVDRDiskPageManager::DecodePage(int32_t PageNo, uint8_t* Buffer) {
  if (!GetEncrypted() || IsMapPage(PageNo)) return true;
  uint8_t* data = Buffer + FPageHeaderSize;
  if (!VDRInternalDecryptBuffer(Buffer[ph::kCipherType], data, FPageDataSize, FPassword.Password)) return false;
  if (!FIgnoreCRCErrors && CRC32(0, data, FPageDataSize) != vdr::get_le<uint32_t>(Buffer + ph::kCRC32))
    throw EVDRException(30446, "Decrypt page error. Check CRC failed. PageNo: %d", PageNo);
  return true;
}

bool TVDRDiskPageManager::HoldsPage(const TVDRSessionPageInfo* Session, int32_t PageNo) const {
  return FSharedPages.Find(PageNo) != nullptr || (Session != nullptr && Session->HoldsChangedPage(PageNo));
}

void TVDRDiskPageManager::ReadPageRun(int32_t SessionID, int32_t FirstPageNo, int32_t Count, uint16_t PageType,
                                      const page_data_visitor& Visit) {
  const TVDRSessionPageInfo* session = FindSession(SessionID);
  // Splits the range at pages held in memory. With ten pages of which the fourth is held, three
  // are read in one go, one comes from the cache and the remaining six follow in one read, if
  // kMaxRunPages allows it.
  for (int32_t k = 0; k < Count;) {
    // A page held here may be newer than the file (the session's change)
    // or is already read: it comes from the cache.
    if (HoldsPage(session, FirstPageNo + k)) {
      TVDRPageManager::ReadPageRun(SessionID, FirstPageNo + k, 1, PageType, Visit);
      ++k;
      continue;
    }
    int32_t n = 1;
    while (k + n < Count && n < kMaxRunPages && !HoldsPage(session, FirstPageNo + k + n)) ++n;
    ReadUncachedRun(SessionID, FirstPageNo + k, n, PageType, Visit);
    k += n;
  }
}

void TVDRDiskPageManager::ReadUncachedRun(int32_t SessionID, int32_t FirstPageNo, int32_t Count, uint16_t PageType,
                                          const page_data_visitor& Visit) {
  // These pages do not pass through GetPage, so the test that keeps map pages out of ordinary
  // reads is made here.
  for (int32_t k = 0; k < Count; ++k) FDatabaseFreeSpaceManager->CheckPageNoForSystemPages(FirstPageNo + k);
  const size_t bytes = static_cast<size_t>(Count) * FPageSize;
  // One buffer serves all runs and only grows. The pointer given to Visit is good for that call
  // alone, and a further uncached run started from within it would overwrite the pages still to be
  // visited.
  if (FRunBuffer.size() < bytes) FRunBuffer.resize(bytes);
  // A run that reaches past the end of the file is read page by page, so
  // that the page that is missing is the one reported.
  if (!FDatabaseFile->ReadWhole(FRunBuffer.data(), static_cast<int32_t>(bytes), PageOffset(FirstPageNo))) {
    for (int32_t k = 0; k < Count; ++k) TVDRPageManager::ReadPageRun(SessionID, FirstPageNo + k, 1, PageType, Visit);
    return;
  }
  for (int32_t k = 0; k < Count; ++k) {
    const int32_t pageNo = FirstPageNo + k;
    uint8_t* page = FRunBuffer.data() + static_cast<size_t>(k) * FPageSize;
    if (!DecodePage(pageNo, page))
      throw EVDRException(20299, "Error reading database file page. Page No: %d, type %d", pageNo,
                          static_cast<int32_t>(PageType));
    const uint16_t found = vdr::get_le<uint16_t>(page + ph::kPageType);
    if (!FIgnoreCRCErrors && FPageHeaderSize > 0 && PageType != ph::ptAny && found != PageType)
      throw EVDRException(20153, "Invalid page type. Possible data corruption. Expecting type %d, but found %d",
                          static_cast<int32_t>(PageType), static_cast<int32_t>(found));
    Visit(pageNo, page + FPageHeaderSize);
  }
}

void TVDRDiskPageManager::InternalWritePage(TVDRPage& aPage) { WritePage(aPage, false); }

// The committed file uses no page added since: when a commit adds many, they
// go to the file before its journal and stay out of it.
void TVDRDiskPageManager::InternalWriteAddedPage(TVDRPage& aPage) { WritePage(aPage, true); }

void TVDRDiskPageManager::WritePage(TVDRPage& aPage, bool Unused) {
  const int32_t state = aPage.GetState();
  // A state that marks a released or unreadable page starts again at 0.
  aPage.SetState(state < 0 || state + 1 >= df::kPageStateWrap ? 0 : state + 1);
  uint8_t* header = aPage.GetPageHeader();
  // DecodePage leaves map pages undecoded, so they must be written plain here as well.
  const bool encrypt = GetEncrypted() && !IsMapPage(aPage.FPageNo) && aPage.FEncryptionEnabled;
  if (encrypt) {
    header[ph::kCipherType] = FPassword.CryptoAlgorithm;
    // Taken before encrypting, as DecodePage checks it against the decrypted data.
    vdr::put_le<uint32_t>(header + ph::kCRC32, CRC32(0, aPage.GetPageData(), FPageDataSize));
    if (!VDRInternalEncryptBuffer(FPassword.CryptoAlgorithm, aPage.GetPageData(), FPageDataSize, FPassword.Password))
      throw EVDRException(10469, "Cannot encrypt page. PageNo: %d", aPage.FPageNo);
  }
  try {
    if (Unused)
      FDatabaseFile->WriteUnusedBuffer(aPage.FPageBuffer, FPageSize, PageOffset(aPage.FPageNo), 10469);
    else
      FDatabaseFile->WriteBuffer(aPage.FPageBuffer, FPageSize, PageOffset(aPage.FPageNo), 10469);
  } catch (...) {
    // The page was encrypted in its own buffer, which callers go on using. It is turned back to
    // plain data whether the write succeeds or fails.
    if (encrypt) VDRInternalDecryptBuffer(FPassword.CryptoAlgorithm, aPage.GetPageData(), FPageDataSize,
                                          FPassword.Password);
    throw;
  }
  if (encrypt)
    VDRInternalDecryptBuffer(FPassword.CryptoAlgorithm, aPage.GetPageData(), FPageDataSize, FPassword.Password);
}

// The free-space manager's map pages are refused here and in RemovePage. It reads them through
// InternalReadPage, which makes no such test.
TVDRPage* TVDRDiskPageManager::GetPage(int32_t SessionID, int32_t PageNo, uint16_t PageType,
                                       bool SynchronizeAllowed) {
  FDatabaseFreeSpaceManager->CheckPageNoForSystemPages(PageNo);
  return TVDRPageManager::GetPage(SessionID, PageNo, PageType, SynchronizeAllowed);
}

void TVDRDiskPageManager::RemovePage(int32_t SessionID, int32_t PageNo) {
  FDatabaseFreeSpaceManager->CheckPageNoForSystemPages(PageNo);
  TVDRPageManager::RemovePage(SessionID, PageNo);
}

// A session that changed, added and removed nothing returns without a group, so the header's State
// does not move. Otherwise everything below is one group, and KeepWrittenChanges runs only after
// it has ended without an error.
void TVDRDiskPageManager::ApplyChanges(int32_t SessionID) {
  const TVDRSessionPageInfo* session = FindSession(SessionID);
  if (session == nullptr || (!session->HasChangedPages() && session->AddedPageNumbers.ItemCount == 0 &&
                             session->RemovedPageNumbers.ItemCount == 0))
    return;
  // The pages written, the header and every allocation since the last
  // commit reach the file as one group; the journal's sync is the commit.
  UnderHeaderLock(20213, [&] {
    LoadDBHeader();
    FDBHeader.WriteChangesState = df::kWritingChanges;
    SaveDBHeader(true);
    WriteSessionChanges(SessionID);
    // Loaded again before the final change, so that page counts saved by a free-space operation in
    // the meantime are not overwritten with those read at the start.
    LoadDBHeader();
    ++FDBHeader.State;
    FDBHeader.WriteChangesState = df::kChangesWritten;
    SaveDBHeader(false);
  });
  KeepWrittenChanges(SessionID);
}

// With an open file the whole cancelling is one group, in which the page releases it makes are
// joined. It is deferrable, so in a single-user file it waits for the next commit.
void TVDRDiskPageManager::CancelChanges(int32_t SessionID) {
  if (!GetIsOpened()) {
    TVDRPageManager::CancelChanges(SessionID);
    return;
  }
  UnderHeaderLock(20232, [&] { TVDRPageManager::CancelChanges(SessionID); }, true);
}

int32_t TVDRDiskPageManager::InternalReadPageState(int32_t PageNo) {
  int32_t state = df::kReleasedPageState;
  if (!FMultiUser) return state;
  try {
    FDatabaseFile->ReadBuffer(&state, sizeof state, PageOffset(PageNo) + ph::kState, 20197);
  } catch (const EVDRException&) {
    // A state that cannot be read counts as released. SynchronizePage then normally sees a
    // difference and reads the whole page, which is where the failure is reported.
    return df::kReleasedPageState;
  }
  return state;
}

void TVDRDiskPageManager::InternalWritePageState(int32_t PageNo, int32_t PageState) {
  FDatabaseFile->WriteBuffer(&PageState, sizeof PageState, PageOffset(PageNo) + ph::kState, 20198);
}

// Offset counts from the page's first byte, header included, and the bytes come as they stand in
// the file, without decryption. At 4096 bytes a page, offset 4000 with 96 bytes just fits and 97
// raises an error.
void TVDRDiskPageManager::ReadPageRegion(void* Buffer, int32_t PageNo, int32_t Offset, int32_t Count) {
  if (Offset < 0 || Count < 0 || Offset + Count > FPageSize)
    throw EVDRException(10476, "Error - invalid page offset = %d, page size = %d", Offset + Count,
                        static_cast<int32_t>(FPageSize));
  FDatabaseFile->ReadBuffer(Buffer, Count, PageOffset(PageNo) + Offset, 10474);
}

// Has the same limits as ReadPageRegion. The bytes are written as given: neither the page's state
// nor its checksum is changed.
void TVDRDiskPageManager::WritePageRegion(const void* Buffer, int32_t PageNo, int32_t Offset, int32_t Count) {
  if (Offset < 0 || Count < 0 || Offset + Count > FPageSize)
    throw EVDRException(10477, "Error - invalid page offset = %d, page size = %d", Offset + Count,
                        static_cast<int32_t>(FPageSize));
  FDatabaseFile->WriteBuffer(Buffer, Count, PageOffset(PageNo) + Offset, 10475);
}

// This and the following methods turn a place on a page into a place in the file and lock that
// range; the page's contents are neither read nor written.
bool TVDRDiskPageManager::LockPageByte(int32_t PageNo, int32_t Offset) {
  return FDatabaseFile->LockByte(PageOffset(PageNo) + Offset, 1);
}

bool TVDRDiskPageManager::UnlockPageByte(int32_t PageNo, int32_t Offset) {
  return FDatabaseFile->UnlockByte(PageOffset(PageNo) + Offset, 1);
}

bool TVDRDiskPageManager::IsPageByteLocked(int32_t PageNo, int32_t Offset) {
  return FDatabaseFile->IsByteLocked(PageOffset(PageNo) + Offset);
}

bool TVDRDiskPageManager::IsPageRegionLocked(int32_t PageNo, int32_t Offset, int32_t Count) {
  return FDatabaseFile->IsRegionLocked(PageOffset(PageNo) + Offset, Count);
}

bool TVDRDiskPageManager::LockPageRegion(int32_t PageNo, int32_t Offset, int32_t Count) {
  return FDatabaseFile->LockByte(PageOffset(PageNo) + Offset, Count);
}

bool TVDRDiskPageManager::UnlockPageRegion(int32_t PageNo, int32_t Offset, int32_t Count) {
  return FDatabaseFile->UnlockByte(PageOffset(PageNo) + Offset, Count);
}

// Fills the header fields directly: type empty, and -1 for both the next page and the object,
// meaning none. The write goes through InternalWritePage, which also sets the page's state.
void TVDRDiskPageManager::WriteEmptyPage(int32_t PageNo) {
  TVDRPage page(this, PageNo);
  page.AllocPageBuffer();
  page.ClearPageBuffer();
  uint8_t* h = page.GetPageHeader();
  std::memcpy(h + ph::kSignature, "VDR1", 4);
  vdr::put_le<uint16_t>(h + ph::kPageType, vdr::page_type::ptEmpty);
  vdr::put_le<int32_t>(h + ph::kNextPageNo, -1);
  vdr::put_le<int32_t>(h + ph::kObjectID, -1);
  page.FEncryptionEnabled = false;
  InternalWritePage(page);
}

// Raises the total in memory only, so the caller has to save the header in the same group, as
// ReWritePageCountVariables does. The size is changed first: if that fails, the count still
// matches the file.
void TVDRDiskPageManager::ExtendFile(int32_t PageCount) {
  if (PageCount < 1) return;
  const int64_t end = FOffsetToFirstPage + static_cast<int64_t>(FDBHeader.TotalPageCount) * FPageSize;
  FDatabaseFile->SetSize(end + static_cast<int64_t>(PageCount) * FPageSize);
  FDBHeader.TotalPageCount += PageCount;
}

// Unlike ExtendFile it saves the header, so a new last used page has to be set before the call. A
// count below 1 or above the total changes nothing.
void TVDRDiskPageManager::TruncateFile(int32_t PageCount) {
  if (PageCount < 1 || PageCount > FDBHeader.TotalPageCount) return;
  FDBHeader.TotalPageCount -= PageCount;
  FDatabaseFile->SetSize(FOffsetToFirstPage + static_cast<int64_t>(FDBHeader.TotalPageCount) * FPageSize);
  SaveDBHeader(false);
}

std::string TVDRDiskPageManager::PageTypeToStr(uint16_t PageType) {
  if (PageType > vdr::page_type::ptLast) throw EVDRException(30382, "Unknown Page Type: (%d)", PageType);
  return std::string(VDRPageTypeNames[PageType]);
}

// A type beyond the known ones appears as a number in the message. PageTypeToStr would raise 30382
// for it and hide the caller's own error code.
void TVDRDiskPageManager::CheckPageType(uint16_t Found, uint16_t Expected, int32_t NativeErrorCode) {
  if (Found == Expected) return;
  const auto name = [](uint16_t t) {
    return t <= vdr::page_type::ptLast ? std::string(VDRPageTypeNames[t]) : std::to_string(t);
  };
  throw EVDRException(NativeErrorCode, "Wrong page type. Found '%s', but expecting: '%s'", name(Found), name(Expected));
}
