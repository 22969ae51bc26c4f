/*
 * Implements block-wise copying between streams and the memory, shared-block, file and temporary
 * streams it works on. The streams' Read and Write mostly signal trouble by returning a short
 * count; the copy loop and the exact-transfer routines at the end turn that count into an
 * exception carrying the caller's code. Each concrete stream keeps its own position, except the
 * temporary one, which forwards to whichever inner stream is live. Whole-content loads and saves
 * all pass through MoveChunk, including the temporary stream's move from memory to file.
 */
#include "engine/foundation/VDRStream.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "engine/foundation/VDRError.h"
#include "engine/foundation/VDRMemoryManager.h"
#include "platform/os/FileSystem.h"
#include "platform/os/OsError.h"
#include "platform/os/TempFolder.h"

namespace {

constexpr uint16_t kModeLoadFromFile = 32;  // read, others may not write

// Position is where the failed transfer began, not where the stream stands afterwards, so callers
// note it beforehand or work it back.
[[noreturn]] void RaiseWrite(int32_t Code, int64_t Position, int64_t Size, int64_t Count, int64_t Done) {
  throw EVDRException(Code, "Cannot write to stream. Position = %d, Stream size = %d, Block size = %d, Bytes Write = %d",
                      Position, Size, Count, Done);
}

[[noreturn]] void RaiseRead(int32_t Code, int64_t Position, int64_t Size, int64_t Count, int64_t Done) {
  throw EVDRException(Code, "Cannot read from stream. Position = %d, Stream size = %d, Block size = %d, Bytes Read = %d",
                      Position, Size, Count, Done);
}

// Reads Count bytes or raises ReadCode; writes them or raises WriteCode.
void MoveChunk(TStream& From, TStream& To, uint8_t* Buffer, int64_t Count, int32_t ReadCode, int32_t WriteCode) {
  // Taken before the read, which moves the position; the report needs the starting point.
  const int64_t readPos = From.Position();
  const int64_t got = From.Read(Buffer, Count);
  if (got != Count) RaiseRead(ReadCode, readPos, From.Size(), Count, got);
  const int64_t writePos = To.Position();
  const int64_t put = To.Write(Buffer, Count);
  if (put != Count) RaiseWrite(WriteCode, writePos, To.Size(), Count, put);
}

}  // namespace

// ---------------------------------------------------------------- TVDRStream

void TVDRStream::DoOnProgress(double PercentDone) {
  if (FOnProgress) FOnProgress(this, PercentDone);
}

void TVDRStream::SaveToStream(TStream& Stream) {
  // A zero block would make every chunk empty, and the loop below would never advance.
  if (FBlockSize == 0) throw EVDRException(10418, "Stream block size = 0 is not allowed");
  const int64_t ownPos = Position();
  const int64_t targetPos = Stream.Position();
  SetPosition(0);
  DoOnProgress(0);
  vdr::engine_block buffer(FBlockSize);
  const int64_t size = Size();
  // With 102400-byte blocks, 250000 bytes go as 102400, 102400 and 45200, reporting 40.96, 81.92
  // and 100. An empty stream skips the loop, so the division by size never meets zero.
  for (int64_t done = 0; done < size;) {
    const int64_t chunk = std::min<int64_t>(FBlockSize, size - done);
    MoveChunk(*this, Stream, buffer.data(), chunk, 10146, 10147);
    done += chunk;
    DoOnProgress(static_cast<double>(done) / static_cast<double>(size) * 100);
  }
  SetPosition(ownPos);
  // The target goes back to where the copy began, so a caller that wants to write after the copy
  // must seek past it first.
  Stream.SetPosition(targetPos);
  DoOnProgress(100);
}

// Takes the source from its first byte, whatever its current position.
void TVDRStream::LoadFromStream(TStream& Stream) { LoadFromStreamWithPosition(Stream, 0, Stream.Size()); }

void TVDRStream::LoadFromStreamWithPosition(TStream& Stream, int64_t FromPosition, int64_t Size) {
  if (FBlockSize == 0) throw EVDRException(10419, "Stream block size = 0 is not allowed");
  const int64_t ownPos = Position();
  const int64_t sourcePos = Stream.Position();
  Stream.SetPosition(FromPosition);
  SetSize(0);
  SetPosition(0);
  DoOnProgress(0);
  vdr::engine_block buffer(FBlockSize);
  const int64_t end = FromPosition + Size;
  // The source's own position drives the loop, so it relies on Read moving it by the bytes read. A
  // Size reaching past the end of the source gives a short read and raises 10148.
  for (int64_t pos = Stream.Position(); pos < end; pos = Stream.Position()) {
    MoveChunk(Stream, *this, buffer.data(), std::min<int64_t>(FBlockSize, end - pos), 10148, 10149);
    DoOnProgress(static_cast<double>(Stream.Position()) / static_cast<double>(Stream.Size()) * 100);
  }
  // The old position may lie past the end of shorter new content; in a fresh stream it is 0, ready
  // for reading.
  SetPosition(ownPos);
  Stream.SetPosition(sourcePos);
  DoOnProgress(100);
}

void TVDRStream::LoadFromFile(const std::string& FileName) {
  TVDRFileStream file(FileName, kModeLoadFromFile);
  LoadFromStream(file);
}

void TVDRStream::SaveToFile(const std::string& FileName) {
  // An existing file is emptied here, before the first byte is copied.
  TVDRFileStream file(FileName, TVDRFileStream::ModeCreate);
  SaveToStream(file);
}

// ---------------------------------------------------------- TVDRMemoryStream

TVDRMemoryStream::TVDRMemoryStream(void* Buffer, int32_t DefaultAllocatedSize) {
  if (Buffer != nullptr) {
    FBuffer = Buffer;
    // The whole block counts as content, so a stream over a handed-in buffer starts full; the
    // branch below only reserves room and leaves the size 0.
    FBufferSize = FAllocatedBufferSize = static_cast<int32_t>(MemoryManager.GetMemoryBufferSize(Buffer));
  } else if (DefaultAllocatedSize > 0) {
    FBuffer = MemoryManager.GetMem(DefaultAllocatedSize);
    FAllocatedBufferSize = DefaultAllocatedSize;
  }
}

TVDRMemoryStream::~TVDRMemoryStream() {
  // Destructors are noexcept by default: an exception escaping from here would end the program.
  try {
    InternalSetSize(0);
  } catch (...) {
    // The block is released before an overrun is reported; nothing to do here.
  }
}

int64_t TVDRMemoryStream::Read(void* Buffer, int64_t Count) {
  // Seek can leave the position negative or past the end; both read as nothing.
  if (FPosition < 0 || FPosition >= FBufferSize || Count < 1) return 0;
  const int64_t n = std::min<int64_t>(Count, FBufferSize - FPosition);
  std::memcpy(Buffer, static_cast<const uint8_t*>(FBuffer) + FPosition, static_cast<size_t>(n));
  FPosition += static_cast<int32_t>(n);
  return n;
}

int64_t TVDRMemoryStream::Write(const void* Buffer, int64_t Count) {
  if (FPosition < 0 || Count < 1) return 0;
  // Computed in 64 bits, so an end beyond the int32_t range is seen and refused instead of
  // wrapping.
  const int64_t end = FPosition + Count;
  if (end > std::numeric_limits<int32_t>::max()) return 0;
  if (end > FBufferSize) {
    // Kept because growing changes FBufferSize, and the gap starts at the old end. With size 4,
    // position 10 and 3 bytes to write, bytes 4 to 9 are zeroed and 10 to 12 written. Spare room
    // may still hold bytes from before a shrink.
    const int32_t oldSize = FBufferSize;
    // Appends mostly fit what the last growth allocated.
    if (end <= FAllocatedBufferSize)
      FBufferSize = static_cast<int32_t>(end);
    else
      InternalSetSize(static_cast<int32_t>(end));
    // A seek past the end leaves a gap; it reads back as zeros.
    if (FPosition > oldSize) std::memset(static_cast<uint8_t*>(FBuffer) + oldSize, 0, static_cast<size_t>(FPosition - oldSize));
  }
  std::memcpy(static_cast<uint8_t*>(FBuffer) + FPosition, Buffer, static_cast<size_t>(Count));
  FPosition = static_cast<int32_t>(end);
  return Count;
}

int64_t TVDRMemoryStream::Seek(int64_t Offset, TSeekOrigin Origin) {
  int64_t base = 0;
  if (Origin == soCurrent) base = FPosition;
  if (Origin == soEnd) base = FBufferSize;
  // Keeps the low 32 bits and does not clamp: from position 2, an offset of -5 gives -3, which
  // Read and Write then refuse.
  FPosition = static_cast<int32_t>(static_cast<uint32_t>(base + Offset));
  return FPosition;
}

void TVDRMemoryStream::SetSize(int64_t NewSize) { InternalSetSize(static_cast<int32_t>(static_cast<uint32_t>(NewSize))); }

// Keeps FBufferSize (content) at or below FAllocatedBufferSize (room). Zero or less frees the
// block, a first allocation is exact, and shrinking keeps the block. Growing from 60 allocated
// bytes to 100 allocates 200, so later appends up to 200 need no reallocation.
void TVDRMemoryStream::InternalSetSize(int32_t NewSize) {
  if (NewSize <= 0) {
    // Cleared before the free, which may raise, so the sizes are already zero if it does.
    FBufferSize = FAllocatedBufferSize = 0;
    if (FBuffer != nullptr) MemoryManager.FreeAndNillMem(FBuffer);
  } else if (FBuffer == nullptr) {
    FBuffer = MemoryManager.GetMem(NewSize);
    FBufferSize = FAllocatedBufferSize = NewSize;
  } else {
    if (NewSize > FAllocatedBufferSize) {
      // Grow to twice the need so that appends reallocate rarely.
      const auto allocate = static_cast<int32_t>(std::min<int64_t>(int64_t{NewSize} * 2, std::numeric_limits<int32_t>::max() - 16));
      MemoryManager.ReallocMem(FBuffer, allocate);
      // Recorded only after the reallocation has succeeded, so a raise leaves the old capacity in
      // place.
      FAllocatedBufferSize = allocate;
    }
    FBufferSize = NewSize;
  }
  if (FPosition > FBufferSize) FPosition = FBufferSize;
}

// ----------------------------------------------------- TVDRSharedBlockStream

TVDRSharedBlockStream::TVDRSharedBlockStream(std::shared_ptr<const void> Owner, const uint8_t* Data, int64_t Size)
    : FOwner(std::move(Owner)), FData(Data), FSize(Size) {}

int64_t TVDRSharedBlockStream::Read(void* Buffer, int64_t Count) {
  if (FPosition < 0 || FPosition >= FSize || Count < 1) return 0;
  const int64_t n = std::min(Count, FSize - FPosition);
  std::memcpy(Buffer, FData + FPosition, static_cast<size_t>(n));
  FPosition += n;
  return n;
}

// Raises even for a count of 0, where the other streams just return 0.
int64_t TVDRSharedBlockStream::Write(const void*, int64_t) {
  throw EVDRException(10115, "Cannot write to read only stream");
}

int64_t TVDRSharedBlockStream::Seek(int64_t Offset, TSeekOrigin Origin) {
  const int64_t base = Origin == soBeginning ? 0 : Origin == soCurrent ? FPosition : FSize;
  // A target before the start becomes 0: soEnd with -10 on 4 bytes gives 0. One past the end is
  // kept, and Read returns 0 there.
  FPosition = std::max<int64_t>(base + Offset, 0);
  return FPosition;
}

void TVDRSharedBlockStream::SetSize(int64_t) { throw EVDRException(10116, "Cannot write to read only stream"); }

// ------------------------------------------------------------ TVDRFileStream

namespace {

// Turns the platform's errors into engine codes: 10104 when creating, 10105 when opening.
os::FileHandle OpenFile(const std::string& FileName, uint16_t Mode, bool IsTemporary) {
  try {
    if (Mode == TVDRFileStream::ModeCreate) {
      os::FileHandle handle(FileName, os::Access::read_write, os::Disposition::create_always);
      // The name goes while the handle stays open, so the data remains reachable through the
      // handle alone. A failure here is reported as 10104 too.
      if (IsTemporary) os::remove_file(FileName);
      return handle;
    }
    // Only the low two bits choose the access: 32 & 3 is 0, so LoadFromFile reads only, while a
    // mode of 2 gives read and write.
    const auto access = (Mode & 3) == 0 ? os::Access::read_only : os::Access::read_write;
    return os::FileHandle(FileName, access, os::Disposition::open_existing);
  } catch (const os::OsError&) {
    if (Mode == TVDRFileStream::ModeCreate) throw EVDRException(10104, "Cannot create file. FileName = %s", FileName);
    throw EVDRException(10105, "Cannot open file. FileName = %s, Mode = %d", FileName, Mode);
  }
}

}  // namespace

TVDRFileStream::TVDRFileStream(const std::string& FileName, uint16_t Mode, bool IsTemporary)
    : FHandle(OpenFile(FileName, Mode, IsTemporary)), FFileName(FileName), FMode(Mode), FIsTemporary(IsTemporary) {}

int64_t TVDRFileStream::Read(void* Buffer, int64_t Count) {
  if (Count < 1) return 0;
  try {
    // The offset is passed with each call, so FPosition is the only position that counts. An error
    // becomes a count of 0, which the exact routines report with their caller's code.
    const auto n = static_cast<int64_t>(FHandle.read_at(Buffer, static_cast<size_t>(Count), static_cast<uint64_t>(FPosition)));
    FPosition += n;
    return n;
  } catch (const os::OsError&) {
    return 0;
  }
}

int64_t TVDRFileStream::Write(const void* Buffer, int64_t Count) {
  if (Count < 1) return 0;
  try {
    FHandle.write_at(Buffer, static_cast<size_t>(Count), static_cast<uint64_t>(FPosition));
    // Reached only when write_at did not raise, so a failed write leaves the position alone.
    FPosition += Count;
    return Count;
  } catch (const os::OsError&) {
    return 0;
  }
}

int64_t TVDRFileStream::Seek(int64_t Offset, TSeekOrigin Origin) {
  int64_t base = 0;
  if (Origin == soCurrent) base = FPosition;
  if (Origin == soEnd) base = GetSize();
  // A target before the start is refused and the position stays put, unlike in the memory and
  // shared streams.
  if (base + Offset < 0) return -1;
  FPosition = base + Offset;
  return FPosition;
}

void TVDRFileStream::SetSize(int64_t NewSize) {
  try {
    FHandle.truncate(static_cast<uint64_t>(NewSize));
  } catch (const os::OsError& e) {
    throw EOSError(e.what(), e.code());
  }
  // A shrink pulls the position back to the new end; growing leaves it.
  FPosition = std::min(FPosition, NewSize);
}

int64_t TVDRFileStream::GetSize() {
  try {
    return static_cast<int64_t>(FHandle.size());
  } catch (const os::OsError&) {
    return 0;
  }
}

// ------------------------------------------------------- TVDRTemporaryStream

TVDRTemporaryStream::TVDRTemporaryStream(bool DisableTempFiles)
    : FMemoryStream(std::make_unique<TVDRMemoryStream>()), FDisableTempFiles(DisableTempFiles) {}

// Exactly one inner stream exists at a time, and FInMemory says which. Write alone switches from
// memory to file, and nothing switches back.
TVDRStream& TVDRTemporaryStream::Live() {
  if (FInMemory) return *FMemoryStream;
  return *FFileStream;
}

int64_t TVDRTemporaryStream::Read(void* Buffer, int64_t Count) { return Live().Read(Buffer, Count); }

int64_t TVDRTemporaryStream::Seek(int64_t Offset, TSeekOrigin Origin) { return Live().Seek(Offset, Origin); }

void TVDRTemporaryStream::SetSize(int64_t NewSize) { Live().SetSize(NewSize); }

int64_t TVDRTemporaryStream::GetSize() { return Live().GetSize(); }

int64_t TVDRTemporaryStream::Write(const void* Buffer, int64_t Count) {
  // Tests the size plus the count, wherever the position is, so overwriting counts as growth. At
  // size 1048000 a write of 576 bytes just fits the limit, while 600 moves the content to a file.
  if (FInMemory && !FDisableTempFiles && FMemoryStream->Size() + Count > FMemoryLimit) {
    std::string name = GetTempFileName();
    auto file = std::make_unique<TVDRFileStream>(name, TVDRFileStream::ModeCreate, true);
    // The file is filled before any member changes, so if the copy raises, the content is still in
    // memory. The load puts the memory stream's position back, which the next line depends on.
    file->LoadFromStream(*FMemoryStream);
    file->SetPosition(FMemoryStream->Position());
    FFileName = std::move(name);
    FFileStream = std::move(file);
    FMemoryStream.reset();
    FInMemory = false;
  }
  return Live().Write(Buffer, Count);
}

// -------------------------------------------------------------- free routines

void SaveDataToStream(const void* Buffer, int64_t Count, TStream& Stream, int32_t NativeErrorCode) {
  // Definitions are written a few bytes at a time: the position the report
  // names is worked out only when a write falls short, as a write moves the
  // position by just the bytes it wrote.
  const int64_t written = Stream.Write(Buffer, Count);
  // Works the start back from the end: 3 of 8 bytes written from 100 leave the position at 103,
  // and 103 - 3 names 100. A negative count is taken as nothing written.
  if (written < Count)
    RaiseWrite(NativeErrorCode, Stream.Position() - std::max<int64_t>(written, 0), Stream.Size(), Count, written);
}

void TVDRStreamItems::AddAfterFlush(const void* Buffer, int64_t Count, int32_t NativeErrorCode) {
  // An empty item writes nothing and cannot fall short.
  if (Count < 1) return;
  // Gathered bytes go first, so the stream receives items in the order they were added.
  Flush();
  if (Count > kRoom) {
    SaveDataToStream(Buffer, Count, FStream, NativeErrorCode);
    return;
  }
  // Cannot come back here: the buffer is now empty and Count lies between 1 and kRoom, so Add
  // copies it.
  Add(Buffer, Count, NativeErrorCode);
}

// The class has no destructor that flushes, so its user must call this after the last item.
void TVDRStreamItems::Flush() {
  if (FUsed == 0) return;
  const int32_t used = FUsed;
  const size_t count = FCount;
  // Reset before the write, so a raise does not leave the same items to be sent again; the bytes
  // and item records stay for the search below.
  FUsed = 0;
  FCount = 0;
  const int64_t written = FStream.Write(FBytes, used);
  if (written >= used) return;
  const int64_t done = std::max<int64_t>(written, 0);
  const int64_t start = FStream.Position() - done;
  int32_t itemStart = 0;
  // Finds the item the write stopped in. Items of 4, 2 and 8 bytes from position 100 end at 4, 6
  // and 14; if 9 bytes were written, the third is reported at 106, size 8, with 3 written.
  for (size_t i = 0; i < count; ++i) {
    if (FItems[i].End > done)
      RaiseWrite(FItems[i].Code, start + itemStart, FStream.Size(), FItems[i].End - itemStart, written - itemStart);
    itemStart = FItems[i].End;
  }
}

void LoadDataFromStream(void* Buffer, int64_t Count, TStream& Stream, int32_t NativeErrorCode) {
  const int64_t position = Stream.Position();
  const int64_t read = Stream.Read(Buffer, Count);
  if (read < Count) RaiseRead(NativeErrorCode, position, Stream.Size(), Count, read);
}

void SetStreamPosition(TStream& Stream, int64_t NewPosition, int32_t NativeErrorCode) {
  const int64_t before = Stream.Position();
  Stream.SetPosition(NewPosition);
  // Read back because a stream may clamp, wrap or ignore a target instead of raising. A position
  // past the end is accepted if the stream keeps it.
  if (Stream.Position() != NewPosition)
    throw EVDRException(NativeErrorCode, "Cannot set stream position to %d. Position = %d, Size = %d", NewPosition, before,
                        Stream.Size());
}

std::string GetTempFileName() {
  try {
    return os::private_temp_folder().make_file("VDR").path();
  } catch (const os::OsError& e) {
    throw EOSError(e.what(), e.code());
  }
}
