#pragma once
// The database file's own files: the system directory on page 2, the table
// list and the active-sessions file whose bytes are the connections.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/storage/file/VDRInternalDBFile.h"

class TStrings;
class TVDRDiskPageManager;

enum TVDRDBFileType : uint8_t { dbftUnknown = 0, dbftTablesList = 1, dbftActiveSessionsList = 2 };

namespace vdr::system_files_format {
inline constexpr int32_t kSystemDirectoryPageNo = 2;
inline constexpr int32_t kDirectoryItemSize = 5;  // u8 FileID, i32 FirstPageNo
inline constexpr int32_t kTableItemSize = 272;
inline constexpr int32_t kTableNameSize = 256;    // length byte, then up to 255 characters
inline constexpr int32_t kTableID = 256;
inline constexpr int32_t kMetaDataFilePageNo = 260;
inline constexpr int32_t kMostUpdatedFilePageNo = 264;
inline constexpr int32_t kLocksFilePageNo = 268;
}  // namespace vdr::system_files_format

struct TVDRSystemDirectoryListItem {
  TVDRDBFileType FileID = dbftUnknown;
  int32_t FirstPageNo = -1;
};

class TVDRSystemDirectory {
 public:
  explicit TVDRSystemDirectory(TVDRDiskPageManager& PageManager);
  void CreateDirectory();
  void LoadDirectory();
  void SaveDirectory();
  void CreateFile(TVDRDBFileType FileType, int32_t FirstPageNo);
  int32_t GetFileFirstPageNo(TVDRDBFileType FileType) const;

 private:
  TVDRDiskPageManager& LPageManager;
  TVDRInternalDBTransactedAccessFile FFile;
  std::vector<TVDRSystemDirectoryListItem> FItems;
};

struct TVDRTableListItem {
  std::string TableName;  // 8-bit characters
  int32_t TableID = -1;
  int32_t MetaDataFilePageNo = -1;
  int32_t MostUpdatedFilePageNo = -1;
  int32_t LocksFilePageNo = -1;
};

class TVDRTableListFile {
 public:
  explicit TVDRTableListFile(TVDRDiskPageManager& PageManager);
  int32_t CreateFile();
  void OpenFile(int32_t aStartPageNo);
  void CloseFile();
  void Load();
  void Save();
  void AddTable(int32_t TableID, const std::string& TableName, int32_t MetadataFilePageNo,
                int32_t MostUpdatedFilePageNo, int32_t LocksFilePageNo);
  void OpenTable(const std::string& TableName, int32_t& TableID, int32_t& MetadataFilePageNo,
                 int32_t& MostUpdatedFilePageNo, int32_t& LocksFilePageNo) const;
  void RemoveTable(const std::string& TableName);
  void RenameTable(const std::string& TableName, const std::string& NewTableName);
  bool TableExists(const std::string& TableName) const { return GetTableIndex(TableName) >= 0; }
  void GetTablesList(std::vector<std::string>& List);
  int32_t GetTableIndex(const std::string& TableName) const;
  const std::vector<TVDRTableListItem>& Items() const { return FTableList; }
  // New for every list object and every change of the list in memory (read,
  // created, closed, a table added, removed or renamed), never 0: a lookup
  // made at one stamp holds while the stamp is the same.
  uint64_t Stamp() const { return FStamp; }
  // Multi-user only: whether another process may have changed the list in
  // the file since it was read here (its first page moved on, or this
  // process wrote it since).
  bool ChangedInFile();

 private:
  void Changed();
  // Items from Index on differ from their encoded bytes.
  void ChangedFrom(size_t Index);
  void EncodeItem(size_t Index);

  TVDRDiskPageManager& LPageManager;
  std::unique_ptr<TVDRInternalDBTransactedAccessFile> FFile;
  std::vector<TVDRTableListItem> FTableList;
  // The stored form of the list; its first FEncodedCount items are current.
  std::vector<uint8_t> FEncoded;
  size_t FEncodedCount = 0;
  uint64_t FStamp = 0;
  // The state of the first page when the list was read; none after a write.
  std::optional<int32_t> FFileState;
};

class TVDRActiveSessionsFile {
 public:
  explicit TVDRActiveSessionsFile(TVDRDiskPageManager& PageManager);
  int32_t CreateFile(int32_t aMaxSessionCount);
  void OpenFile(int32_t aStartPageNo);
  void CloseFile();
  int32_t MultiUserConnect();
  void MultiUserDisconnect(int32_t SessionID);
  bool SingleUserConnect();
  void SingleUserDisconnect();
  int32_t GetDBFileConnectionsCount();
  int32_t MaxSessionCount() const { return FMaxSessionCount; }

 private:
  // Waits for the sessions-file lock; false after the time-out.
  bool WaitForFileLock();
  void ReleaseFileLock(int32_t ErrorCode);

  TVDRDiskPageManager& LPageManager;
  std::unique_ptr<TVDRInternalDBDirectAccessFile> FFile;
  int32_t FMaxSessionCount = 0;
};
