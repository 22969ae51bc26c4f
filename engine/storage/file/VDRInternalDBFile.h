#pragma once
// Small files inside the database file, each a chain of pages of one type
// whose first page starts with a 10-byte file header. Transacted files are
// read and written whole through the page cache; direct-access files are
// byte areas read, written and byte-locked directly in the file.

#include <cstdint>
#include <functional>
#include <vector>

#include "engine/foundation/VDRCompress.h"

class TVDRDiskPageManager;
class TVDRPage;

namespace vdr::internal_file_format {
inline constexpr int32_t kHeaderSize = 10;
inline constexpr int32_t kHeaderSizeField = 0;      // u8: 10
inline constexpr int32_t kStoredSize = 1;           // i32
inline constexpr int32_t kDecompressedSize = 5;     // i32
inline constexpr int32_t kCompression = 9;          // u8
}  // namespace vdr::internal_file_format

class TVDRInternalDBTransactedAccessFile {
 public:
  TVDRInternalDBTransactedAccessFile(TVDRDiskPageManager& PageManager, uint16_t PageTypeID);

  void CreateFile(int32_t SessionID);
  void OpenFile(int32_t StartPageNo);
  void DeleteFile(int32_t SessionID, int32_t StartPageNo);
  void GetFileSize(int32_t SessionID, int32_t& Size, int32_t& DecompressedSize,
                   TVDRCompressionAlgorithm& CompressionAlgorithm, bool& FileWasChanged, bool SyncronizeAllowed);
  int32_t GetSize(int32_t SessionID);
  void SetFileSize(int32_t SessionID, int32_t NewSize, int32_t DecompressedSize,
                   TVDRCompressionAlgorithm CompressionAlgorithm);
  void ReadFile(int32_t SessionID, void* Buffer, int32_t Count, bool SynchronizeAllowed);
  // The whole content; memory follows the bytes the chain really holds and
  // decodes to, never a size the file merely declares.
  std::vector<uint8_t> ReadAll(int32_t SessionID, bool SynchronizeAllowed);
  // The same into Content, whose room is used again.
  void ReadAll(int32_t SessionID, bool SynchronizeAllowed, std::vector<uint8_t>& Content);
  // ReadAll, unless the file holds just the bytes of Known, uncompressed on
  // its first page: then false, with Content as it was. Known may be Content.
  bool ReadAllUnlessHolds(int32_t SessionID, bool SynchronizeAllowed, const std::vector<uint8_t>* Known,
                          std::vector<uint8_t>& Content);
  void WriteFile(int32_t SessionID, const void* Buffer, int32_t Count, TVDRCompressionAlgorithm Algorithm,
                 uint8_t CompressionMode);
  void InitFileHeader(int32_t SessionID);
  // Whether Size stored bytes fit in the file's first page beside its header.
  bool FitsInFirstPage(int32_t Size) const;
  bool LockFile();
  bool UnlockFile();
  int32_t StartPageNo() const { return FStartPageNo; }

 private:
  void CheckBound(const char* Operation) const;
  int32_t PagesFor(int32_t Size) const;
  // The n-th page of the chain (0 = first), taken for the session.
  TVDRPage* GoToPage(int32_t SessionID, int32_t n, bool SynchronizeAllowed);
  // Moves Count bytes between Buffer and the chain, from the file's start.
  void CopyChain(int32_t SessionID, uint8_t* Buffer, int32_t Count, bool Write, bool SynchronizeAllowed);
  // Writes a file that is and stays one page; false, with nothing changed,
  // when it holds more pages now.
  bool WriteFirstPageOnly(int32_t SessionID, const uint8_t* Stored, int32_t StoredSize, int32_t DecompressedSize,
                          TVDRCompressionAlgorithm Algorithm);
  // Decodes stored bytes into at most DecompressedSize bytes.
  static std::vector<uint8_t> Decompress(TVDRCompressionAlgorithm Algorithm, const std::vector<uint8_t>& Stored,
                                         int32_t DecompressedSize);

  TVDRDiskPageManager& LPageManager;
  uint16_t FPageTypeID;
  int32_t FStartPageNo = -1;
};

class TVDRInternalDBDirectAccessFile {
 public:
  TVDRInternalDBDirectAccessFile(TVDRDiskPageManager& PageManager, uint16_t PageTypeID);

  void CreateFile(int32_t Size);
  void OpenFile(int32_t StartPageNo);
  void DeleteFile(int32_t StartPageNo);
  int32_t GetSize();
  void ReadBuffer(void* Buffer, int32_t Count, int32_t Position);
  void WriteBuffer(const void* Buffer, int32_t Count, int32_t Position);
  bool LockFile();
  bool UnlockFile();
  bool LockByte(int32_t ByteNo);
  bool UnlockByte(int32_t ByteNo);
  bool IsByteLocked(int32_t ByteNo);
  bool IsRegionLocked(int32_t ByteNo, int32_t ByteCount);
  // A region in one lock call per page it spans, all of it or nothing; it is
  // unlocked as the same region.
  bool LockRegion(int32_t ByteNo, int32_t ByteCount);
  bool UnlockRegion(int32_t ByteNo, int32_t ByteCount);
  // The 40-byte page header from the file; SkipFirstByte leaves byte 0 (the
  // file lock's byte) unread.
  void ReadPageHeader(int32_t PageNo, uint8_t* Header, bool SkipFirstByte);

  int32_t StartPageNo() const { return FStartPageNo; }
  int32_t FileSize() const { return FFileSize; }

 private:
  void CheckBound(const char* Operation) const;
  int32_t ReadStoredSize();
  // Page and in-page offset of a file byte.
  void Locate(int32_t Position, int32_t& PageNo, int32_t& Offset) const;
  // Calls Part(PageNo, Offset, Count) for the part of the region on each page
  // in file order until it answers false; answers whether every part did.
  bool EachPagePart(int32_t ByteNo, int32_t ByteCount,
                    const std::function<bool(int32_t, int32_t, int32_t)>& Part) const;
  void Transfer(uint8_t* Buffer, int32_t Count, int32_t Position, bool Write);

  TVDRDiskPageManager& LPageManager;
  uint16_t FPageTypeID;
  int32_t FStartPageNo = -1;
  int32_t FFileSize = 0;
  std::vector<int32_t> FFilePages;
};
