/*
 * Manages three small files inside the database file: a directory that maps file types to first
 * pages, the list of tables, and a byte area whose byte locks stand for connected sessions. The
 * directory and the table list are worked on in memory, and changes reach the file only when the
 * whole list is saved. The sessions file carries its state in locks instead of content: a short
 * lock on the file guards each look at or change of the session bytes. Each file has to be created
 * or opened before its other operations touch it.
 */
#include "engine/storage/file/VDRSystemFiles.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "engine/foundation/VDRError.h"
#include "engine/storage/pages/VDRDiskPageManager.h"
#include "engine/storage/pages/VDRPageHeader.h"

namespace sf = vdr::system_files_format;
namespace pt = vdr::page_type;

namespace {

constexpr int32_t kEngineSession = TVDRDiskPageManager::kEngineSessionID;

// Table names are the same when they differ only in the case of a to z.
bool SameName(const std::string& A, const std::string& B) {
  if (A.size() != B.size()) return false;
  for (size_t i = 0; i < A.size(); ++i) {
    // Other bytes, including those of multi-byte characters, have to match exactly, whatever the
    // locale.
    const auto up = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
    if (up(A[i]) != up(B[i])) return false;
  }
  return true;
}

// An item stores the length in one byte ahead of the characters, which leaves one byte less for
// the name. Names that agree up to the cut therefore count as the same table.
std::string CutName(const std::string& Name) { return Name.substr(0, sf::kTableNameSize - 1); }

// One counter for all lists of the process, so that no two lists, and no two states of one list,
// carry the same stamp.
std::atomic<uint64_t> gTableListStamps{0};

}  // namespace

// --------------------------------------------------------- system directory

TVDRSystemDirectory::TVDRSystemDirectory(TVDRDiskPageManager& PageManager)
    : LPageManager(PageManager), FFile(PageManager, pt::ptFileSystemDirectory) {}

void TVDRSystemDirectory::CreateDirectory() {
  FFile.CreateFile(kEngineSession);
  // LoadDirectory opens this fixed page without any lookup, so a directory that landed on another
  // page could not be found again.
  if (FFile.StartPageNo() != sf::kSystemDirectoryPageNo)
    throw EVDRException(30392, "Error creating SystemDirectory. SystemDirectoryPageNo=%d. Real PageNo=%d.",
                        sf::kSystemDirectoryPageNo, FFile.StartPageNo());
}

void TVDRSystemDirectory::LoadDirectory() {
  FFile.OpenFile(sf::kSystemDirectoryPageNo);
  const std::vector<uint8_t> bytes = FFile.ReadAll(kEngineSession, true);
  // The division drops a tail shorter than one item.
  const size_t count = bytes.size() / sf::kDirectoryItemSize;
  FItems.clear();
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* item = bytes.data() + i * sf::kDirectoryItemSize;
    FItems.push_back({static_cast<TVDRDBFileType>(item[0]), vdr::get_le<int32_t>(item + 1)});
  }
}

void TVDRSystemDirectory::SaveDirectory() {
  // Each item is the type in byte 0 and the first page as a little-endian number from byte 1, as
  // LoadDirectory reads it.
  std::vector<uint8_t> bytes(FItems.size() * sf::kDirectoryItemSize);
  for (size_t i = 0; i < FItems.size(); ++i) {
    uint8_t* item = bytes.data() + i * sf::kDirectoryItemSize;
    item[0] = FItems[i].FileID;
    vdr::put_le<int32_t>(item + 1, FItems[i].FirstPageNo);
  }
  FFile.WriteFile(kEngineSession, bytes.data(), static_cast<int32_t>(bytes.size()), acaNone, 0);
}

// Adds the entry in memory only; SaveDirectory has to follow for it to last. The type is not
// checked against the entries already there.
void TVDRSystemDirectory::CreateFile(TVDRDBFileType FileType, int32_t FirstPageNo) {
  FItems.push_back({FileType, FirstPageNo});
}

// Answers the first entry of the type in list order, or -1 when there is none.
int32_t TVDRSystemDirectory::GetFileFirstPageNo(TVDRDBFileType FileType) const {
  for (const TVDRSystemDirectoryListItem& item : FItems)
    if (item.FileID == FileType) return item.FirstPageNo;
  return -1;
}

// --------------------------------------------------------------- table list

TVDRTableListFile::TVDRTableListFile(TVDRDiskPageManager& PageManager) : LPageManager(PageManager) { Changed(); }

void TVDRTableListFile::Changed() { FStamp = ++gTableListStamps; }

int32_t TVDRTableListFile::CreateFile() {
  FFile = std::make_unique<TVDRInternalDBTransactedAccessFile>(LPageManager, pt::ptTableList);
  FFile->CreateFile(kEngineSession);
  FTableList.clear();
  ChangedFrom(0);
  return FFile->StartPageNo();
}

// Only attaches to the file; the list in memory is filled by Load. CloseFile has to come before a
// second open.
void TVDRTableListFile::OpenFile(int32_t aStartPageNo) {
  if (FFile) throw EVDRException(30393, "Table list file already opened.");
  FFile = std::make_unique<TVDRInternalDBTransactedAccessFile>(LPageManager, pt::ptTableList);
  FFile->OpenFile(aStartPageNo);
}

void TVDRTableListFile::CloseFile() {
  FFile.reset();
  FTableList.clear();
  ChangedFrom(0);
}

void TVDRTableListFile::Load() {
  // Taken before the read: a change that lands during it is read again next time.
  FFileState = LPageManager.InternalReadPageState(FFile->StartPageNo());
  const std::vector<uint8_t> bytes = FFile->ReadAll(kEngineSession, true);
  const size_t count = bytes.size() / sf::kTableItemSize;
  FTableList.clear();
  // Nothing encoded earlier stands for the list now being read, so the next Save encodes every
  // item.
  ChangedFrom(0);
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* item = bytes.data() + i * sf::kTableItemSize;
    TVDRTableListItem entry;
    entry.TableName.assign(reinterpret_cast<const char*>(item + 1), item[0]);
    entry.TableID = vdr::get_le<int32_t>(item + sf::kTableID);
    entry.MetaDataFilePageNo = vdr::get_le<int32_t>(item + sf::kMetaDataFilePageNo);
    entry.MostUpdatedFilePageNo = vdr::get_le<int32_t>(item + sf::kMostUpdatedFilePageNo);
    entry.LocksFilePageNo = vdr::get_le<int32_t>(item + sf::kLocksFilePageNo);
    FTableList.push_back(std::move(entry));
  }
}

void TVDRTableListFile::Save() {
  // The list is written whole after each new table: only the items changed
  // since the last write are encoded again.
  FEncoded.resize(FTableList.size() * sf::kTableItemSize);
  for (size_t i = FEncodedCount; i < FTableList.size(); ++i) EncodeItem(i);
  FEncodedCount = FTableList.size();
  FFile->WriteFile(kEngineSession, FEncoded.data(), static_cast<int32_t>(FEncoded.size()), acaNone, 0);
  // The state noted by Load describes the file before this write. Without it ChangedInFile answers
  // true until the next Load.
  FFileState.reset();
}

void TVDRTableListFile::EncodeItem(size_t Index) {
  uint8_t* item = FEncoded.data() + Index * sf::kTableItemSize;
  const TVDRTableListItem& entry = FTableList[Index];
  // The room is used again between saves, so the rest of a longer former name would otherwise stay
  // behind the new one.
  std::memset(item, 0, sf::kTableItemSize);
  item[0] = static_cast<uint8_t>(entry.TableName.size());
  std::memcpy(item + 1, entry.TableName.data(), entry.TableName.size());
  vdr::put_le<int32_t>(item + sf::kTableID, entry.TableID);
  vdr::put_le<int32_t>(item + sf::kMetaDataFilePageNo, entry.MetaDataFilePageNo);
  vdr::put_le<int32_t>(item + sf::kMostUpdatedFilePageNo, entry.MostUpdatedFilePageNo);
  vdr::put_le<int32_t>(item + sf::kLocksFilePageNo, entry.LocksFilePageNo);
}

// Items before Index keep their encoded bytes. With 5 tables encoded, removing index 2 lowers the
// count to 2, and the next Save encodes just items 2 and 3 of the 4 left. The minimum keeps an
// earlier, lower mark.
void TVDRTableListFile::ChangedFrom(size_t Index) {
  FEncodedCount = std::min(FEncodedCount, Index);
  Changed();
}

bool TVDRTableListFile::ChangedInFile() {
  // With no state noted, the file counts as changed.
  return !FFileState || LPageManager.InternalReadPageState(FFile->StartPageNo()) != *FFileState;
}

int32_t TVDRTableListFile::GetTableIndex(const std::string& TableName) const {
  // The stored names were cut when added, so the name sought is cut the same way; otherwise an
  // overlong name would never match its own entry.
  const std::string name = CutName(TableName);
  for (size_t i = 0; i < FTableList.size(); ++i)
    if (SameName(FTableList[i].TableName, name)) return static_cast<int32_t>(i);
  return -1;
}

void TVDRTableListFile::AddTable(int32_t TableID, const std::string& TableName, int32_t MetadataFilePageNo,
                                 int32_t MostUpdatedFilePageNo, int32_t LocksFilePageNo) {
  if (TableExists(TableName)) throw EVDRException(30395, "Cannot create table. Table '%s' already exists", TableName);
  FTableList.push_back({CutName(TableName), TableID, MetadataFilePageNo, MostUpdatedFilePageNo, LocksFilePageNo});
  // A new stamp is enough here: the item is appended behind those counted as encoded, so Save
  // encodes it anyway.
  Changed();
}

void TVDRTableListFile::OpenTable(const std::string& TableName, int32_t& TableID, int32_t& MetadataFilePageNo,
                                  int32_t& MostUpdatedFilePageNo, int32_t& LocksFilePageNo) const {
  const int32_t index = GetTableIndex(TableName);
  // Thrown before any output is set, so the caller's variables keep their values when the table is
  // missing.
  if (index < 0) throw EVDRException(30396, "Table '%s' does not exist.", TableName);
  const TVDRTableListItem& entry = FTableList[static_cast<size_t>(index)];
  TableID = entry.TableID;
  MetadataFilePageNo = entry.MetaDataFilePageNo;
  MostUpdatedFilePageNo = entry.MostUpdatedFilePageNo;
  LocksFilePageNo = entry.LocksFilePageNo;
}

void TVDRTableListFile::RemoveTable(const std::string& TableName) {
  const int32_t index = GetTableIndex(TableName);
  if (index < 0) throw EVDRException(30405, "Table '%s' does not exist.", TableName);
  FTableList.erase(FTableList.begin() + index);
  // The items behind the removed one move down a place, so their encoded bytes no longer sit where
  // they belong.
  ChangedFrom(static_cast<size_t>(index));
}

void TVDRTableListFile::RenameTable(const std::string& TableName, const std::string& NewTableName) {
  const int32_t index = GetTableIndex(TableName);
  if (index < 0) throw EVDRException(30397, "Table '%s' does not exist.", TableName);
  // Only the name changes; the table keeps its ID, its pages and its place in the list.
  FTableList[static_cast<size_t>(index)].TableName = CutName(NewTableName);
  ChangedFrom(static_cast<size_t>(index));
}

void TVDRTableListFile::GetTablesList(std::vector<std::string>& List) {
  // Replaces the list in memory with the file's content, so changes not yet saved are dropped.
  Load();
  List.clear();
  for (const TVDRTableListItem& entry : FTableList) List.push_back(entry.TableName);
}

// ---------------------------------------------------------- active sessions

TVDRActiveSessionsFile::TVDRActiveSessionsFile(TVDRDiskPageManager& PageManager) : LPageManager(PageManager) {}

int32_t TVDRActiveSessionsFile::CreateFile(int32_t aMaxSessionCount) {
  FFile = std::make_unique<TVDRInternalDBDirectAccessFile>(LPageManager, pt::ptActiveSessionList);
  // One byte per possible session, so the file's size is also the limit on sessions.
  FFile->CreateFile(aMaxSessionCount);
  FMaxSessionCount = aMaxSessionCount;
  return FFile->StartPageNo();
}

void TVDRActiveSessionsFile::OpenFile(int32_t aStartPageNo) {
  FFile = std::make_unique<TVDRInternalDBDirectAccessFile>(LPageManager, pt::ptActiveSessionList);
  FFile->OpenFile(aStartPageNo);
  // The smaller of the two sizes, so that the loops over session bytes stay inside both.
  FMaxSessionCount = std::min(FFile->GetSize(), FFile->FileSize());
}

void TVDRActiveSessionsFile::CloseFile() {
  FFile.reset();
  FMaxSessionCount = 0;
}

// Tries a limited number of times with a pause between, and answers false when the lock was never
// obtained. Each success has to be paired with ReleaseFileLock.
bool TVDRActiveSessionsFile::WaitForFileLock() {
  return TryUsingTimeOut(LPageManager.Env(), [this] { return FFile->LockFile(); }, TVDRDiskPageManager::kLockTries,
                         TVDRDiskPageManager::kLockDelayMS);
}

void TVDRActiveSessionsFile::ReleaseFileLock(int32_t ErrorCode) {
  if (!FFile->UnlockFile()) throw EVDRException(ErrorCode, "Cannot unlock sessions file");
}

int32_t TVDRActiveSessionsFile::MultiUserConnect() {
  // Without multi-user mode no byte is locked and the session is always 0; MultiUserDisconnect
  // matches this by doing nothing.
  if (!LPageManager.FMultiUser) return 0;
  // Deciding on a byte without the file lock could hand one byte to two
  // processes, so a connect that cannot get the lock fails.
  if (!WaitForFileLock())
    throw EVDRException(20094, "Cannot connect session. Maximum connections quantity exceeded or database is open in "
                               "single-user mode");
  int32_t sessionID = -1;
  // The lowest byte that can be locked becomes the session's ID: with 0 and 1 taken, the result is
  // 2. That lock outlives the file lock and marks the session as connected until it disconnects.
  for (int32_t b = 0; b < FMaxSessionCount && sessionID < 0; ++b)
    if (FFile->LockByte(b)) sessionID = b;
  // Released before the result is judged, so a full session list does not leave the file locked
  // for others.
  ReleaseFileLock(20093);
  if (sessionID < 0)
    throw EVDRException(20094, "Cannot connect session. Maximum connections quantity exceeded or database is open in "
                               "single-user mode");
  return sessionID;
}

void TVDRActiveSessionsFile::MultiUserDisconnect(int32_t SessionID) {
  if (!LPageManager.FMultiUser) return;
  if (!WaitForFileLock()) throw EVDRException(20095, "Cannot disconnect session");
  // The outcome is held until the file lock is released; throwing here would keep other sessions
  // from connecting or disconnecting.
  const bool unlocked = FFile->UnlockByte(SessionID);
  ReleaseFileLock(20096);
  if (!unlocked) throw EVDRException(20095, "Cannot disconnect session");
}

// Answers false both when the file lock cannot be had and when a session byte is taken. Once it
// succeeds, MultiUserConnect in another process finds no free byte and fails.
bool TVDRActiveSessionsFile::SingleUserConnect() {
  if (!WaitForFileLock()) return false;
  // Every byte in one call: refused whole when another process holds any.
  const bool connected = FFile->LockRegion(0, FMaxSessionCount);
  ReleaseFileLock(20240);
  return connected;
}

void TVDRActiveSessionsFile::SingleUserDisconnect() {
  if (!WaitForFileLock()) throw EVDRException(20241, "Cannot unlock sessions file");
  // Has to name the same region as SingleUserConnect, as a region is unlocked only as it was
  // locked.
  FFile->UnlockRegion(0, FMaxSessionCount);
  ReleaseFileLock(20241);
}

int32_t TVDRActiveSessionsFile::GetDBFileConnectionsCount() {
  // Connects and disconnects take this same lock, so none of them can change the bytes while they
  // are counted.
  if (!WaitForFileLock()) throw EVDRException(30484, "Cannot unlock sessions file");
  int32_t count = 0;
  for (int32_t b = 0; b < FMaxSessionCount; ++b)
    if (FFile->IsByteLocked(b)) ++count;
  ReleaseFileLock(30484);
  return count;
}
