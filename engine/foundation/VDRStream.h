#pragma once
// The engine's streams: a base with block-wise copies and a progress event,
// a stream in one engine memory block, a read-only view of a shared block,
// a file stream, and a temporary stream that moves from memory into a
// private temporary file when it grows past 1 MiB. Plus the exact read, write and seek routines that raise with the
// caller's native error code, and a gatherer of small items written as one.

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "platform/os/FileHandle.h"
#include "platform/rtl/Stream.h"

class TVDRStream;

using TVDRNoCancelProgressEvent = std::function<void(TVDRStream* Sender, double PercentDone)>;

class TVDRStream : public TStream {
 public:
  TVDRStream() = default;

  virtual void Lock() { FLock.lock(); }
  virtual void Unlock() { FLock.unlock(); }

  void DoOnProgress(double PercentDone);
  // Copies the whole content into Stream at its position; both positions
  // are left as they were.
  void SaveToStream(TStream& Stream);
  void LoadFromStream(TStream& Stream);
  // Replaces the content with Size bytes of Stream from FromPosition.
  void LoadFromStreamWithPosition(TStream& Stream, int64_t FromPosition, int64_t Size);
  void LoadFromFile(const std::string& FileName);
  void SaveToFile(const std::string& FileName);

  int32_t FBlockSize = 102400;
  TVDRNoCancelProgressEvent FOnProgress;
  bool FModified = false;

 private:
  std::recursive_mutex FLock;
};

class TVDRMemoryStream : public TVDRStream {
 public:
  // Takes over Buffer (a block of the engine memory manager) when given;
  // otherwise allocates DefaultAllocatedSize bytes when that is positive.
  explicit TVDRMemoryStream(void* Buffer = nullptr, int32_t DefaultAllocatedSize = 0);
  ~TVDRMemoryStream() override;

  int64_t Read(void* Buffer, int64_t Count) override;
  int64_t Write(const void* Buffer, int64_t Count) override;
  int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
  void SetSize(int64_t NewSize) override;
  int64_t GetSize() override { return FBufferSize; }

  void* Memory() const { return FBuffer; }
  int32_t AllocatedBufferSize() const { return FAllocatedBufferSize; }

 private:
  void InternalSetSize(int32_t NewSize);

  void* FBuffer = nullptr;
  int32_t FBufferSize = 0;
  int32_t FAllocatedBufferSize = 0;
  int32_t FPosition = 0;
};

// Size bytes from Data, which Owner keeps alive, read in place: every
// reader of one stored value shares its one copy. Writing and resizing are
// refused (10115, 10116), so the bytes never change under a reader.
class TVDRSharedBlockStream : public TVDRStream {
 public:
  TVDRSharedBlockStream(std::shared_ptr<const void> Owner, const uint8_t* Data, int64_t Size);

  int64_t Read(void* Buffer, int64_t Count) override;
  int64_t Write(const void* Buffer, int64_t Count) override;
  int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
  void SetSize(int64_t NewSize) override;
  int64_t GetSize() override { return FSize; }

  const std::shared_ptr<const void>& Owner() const { return FOwner; }
  const uint8_t* Data() const { return FData; }
  int64_t Length() const { return FSize; }

 private:
  std::shared_ptr<const void> FOwner;
  const uint8_t* FData;
  int64_t FSize;
  int64_t FPosition = 0;
};

class TVDRFileStream : public TVDRStream {
 public:
  static constexpr uint16_t ModeCreate = 65280;

  // Mode ModeCreate creates (or truncates) the file for reading and writing;
  // any other mode opens an existing file (access in the low two bits). A
  // temporary file has no name on disk from the moment it is opened and is
  // gone with the stream.
  TVDRFileStream(const std::string& FileName, uint16_t Mode, bool IsTemporary = false);

  int64_t Read(void* Buffer, int64_t Count) override;
  int64_t Write(const void* Buffer, int64_t Count) override;
  int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
  void SetSize(int64_t NewSize) override;
  int64_t GetSize() override;

  const std::string& FileName() const { return FFileName; }
  uint16_t Mode() const { return FMode; }
  bool IsTemporary() const { return FIsTemporary; }

 private:
  os::FileHandle FHandle;
  std::string FFileName;
  uint16_t FMode;
  bool FIsTemporary;
  int64_t FPosition = 0;
};

class TVDRTemporaryStream : public TVDRStream {
 public:
  static constexpr int32_t MemoryLimit = 1048576;

  explicit TVDRTemporaryStream(bool DisableTempFiles = false);

  int64_t Read(void* Buffer, int64_t Count) override;
  int64_t Write(const void* Buffer, int64_t Count) override;
  int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
  void SetSize(int64_t NewSize) override;
  int64_t GetSize() override;

  bool InMemory() const { return FInMemory; }
  // Name of the temporary file; empty while the content is in memory.
  const std::string& FileName() const { return FFileName; }

 private:
  TVDRStream& Live();

  int32_t FMemoryLimit = MemoryLimit;
  std::unique_ptr<TVDRMemoryStream> FMemoryStream;
  std::unique_ptr<TVDRFileStream> FFileStream;
  std::string FFileName;
  bool FInMemory = true;
  bool FDisableTempFiles;
};

// Exact transfers: fewer bytes than Count, or a position that does not stick,
// raise EVDRException with NativeErrorCode.
void SaveDataToStream(const void* Buffer, int64_t Count, TStream& Stream, int32_t NativeErrorCode);
void LoadDataFromStream(void* Buffer, int64_t Count, TStream& Stream, int32_t NativeErrorCode);
void SetStreamPosition(TStream& Stream, int64_t NewPosition, int32_t NativeErrorCode);

// Small items for one stream, written together: each stream write is a
// virtual call, and definitions are stored a few bytes at a time. The
// bytes go out at Flush or when the next item finds no room; a write that
// falls short raises as SaveDataToStream would have on the item it stopped
// in (that item's code, place, size and bytes written).
class TVDRStreamItems {
 public:
  explicit TVDRStreamItems(TStream& Stream) : FStream(Stream) {}
  TVDRStreamItems(const TVDRStreamItems&) = delete;
  TVDRStreamItems& operator=(const TVDRStreamItems&) = delete;

  // Inline, so that a value's copy is a move of its few bytes.
  void Add(const void* Buffer, int64_t Count, int32_t NativeErrorCode) {
    if (Count > 0 && Count <= kRoom - FUsed && FCount < kMostItems) {
      std::memcpy(FBytes + FUsed, Buffer, static_cast<size_t>(Count));
      FUsed += static_cast<int32_t>(Count);
      FItems[FCount++] = {FUsed, NativeErrorCode};
    } else {
      AddAfterFlush(Buffer, Count, NativeErrorCode);
    }
  }
  template <class T>
  void AddValue(const T& Value, int32_t NativeErrorCode) {
    Add(&Value, sizeof(T), NativeErrorCode);
  }
  void Flush();

 private:
  // An item that does not fit beside those gathered (or is empty).
  void AddAfterFlush(const void* Buffer, int64_t Count, int32_t NativeErrorCode);

  static constexpr int32_t kRoom = 512;
  static constexpr size_t kMostItems = 48;
  struct item {
    int32_t End;
    int32_t Code;
  };

  TStream& FStream;
  uint8_t FBytes[kRoom];
  item FItems[kMostItems];
  int32_t FUsed = 0;
  size_t FCount = 0;
};

// A new, empty file with a unique name in the process's private temporary
// folder.
std::string GetTempFileName();
