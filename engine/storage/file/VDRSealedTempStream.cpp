/*
 * Keeps a byte stream in memory until a write or resize would pass the limit, then moves all of it
 * to an enciphered temporary file, where it stays even if it shrinks again. Read and Write share
 * one position kept here: they seek the live store to it before each access and place the key
 * stream by it, so a caller sees no difference between the two stores.
 */
#include "engine/storage/file/VDRSealedTempStream.h"

#include <algorithm>
#include <cstring>
#include <vector>


namespace vdr {

namespace {
constexpr int64_t kChunk = 65536;
}  // namespace

sealed_temp_stream::sealed_temp_stream(int64_t MemoryLimit, bool DisableTempFiles)
    : FMemoryLimit(MemoryLimit), FDisableTempFiles(DisableTempFiles), FMemory(std::make_unique<TVDRMemoryStream>()) {}

sealed_temp_stream::~sealed_temp_stream() = default;

void sealed_temp_stream::MoveToFile() {
  FKeyStream = std::make_unique<key_stream>();
  FFileName = GetTempFileName();
  FFile = std::make_unique<TVDRFileStream>(FFileName, TVDRFileStream::ModeCreate, true);
  const int64_t size = FMemory->Size();
  std::vector<uint8_t> chunk(static_cast<size_t>(std::min(size, kChunk)));
  for (int64_t done = 0; done < size; done += kChunk) {
    const int64_t n = std::min(kChunk, size - done);
    std::memcpy(chunk.data(), static_cast<const uint8_t*>(FMemory->Memory()) + done, static_cast<size_t>(n));
    FKeyStream->Apply(chunk.data(), done, n);
    FFile->Seek(done, soBeginning);
    SaveDataToStream(chunk.data(), n, *FFile, 10125);
  }
  // Released last, since the memory is the source of the copy above.
  FMemory.reset();
}

int64_t sealed_temp_stream::Read(void* Buffer, int64_t Count) {
  if (Count <= 0) return 0;
  TStream& live = FFile ? static_cast<TStream&>(*FFile) : *FMemory;
  live.Seek(FPosition, soBeginning);
  const int64_t n = live.Read(Buffer, Count);
  if (n > 0 && FFile) FKeyStream->Apply(static_cast<uint8_t*>(Buffer), FPosition, n);
  FPosition += std::max<int64_t>(n, 0);
  return n;
}

int64_t sealed_temp_stream::Write(const void* Buffer, int64_t Count) {
  if (Count <= 0) return 0;
  // With a limit of 100, a write of 10 bytes at position 90 stays in memory; one of 11 moves the
  // content first.
  if (!FFile && !FDisableTempFiles && FPosition + Count > FMemoryLimit) MoveToFile();
  if (!FFile) {
    FMemory->Seek(FPosition, soBeginning);
    const int64_t n = FMemory->Write(Buffer, Count);
    FPosition += std::max<int64_t>(n, 0);
    return n;
  }
  // Enciphering works in place and the caller's bytes are const, so it is done in a copy: 150000
  // bytes go out as 65536, 65536 and 18928.
  std::vector<uint8_t> chunk(static_cast<size_t>(std::min(Count, kChunk)));
  int64_t written = 0;
  while (written < Count) {
    const int64_t n = std::min(kChunk, Count - written);
    std::memcpy(chunk.data(), static_cast<const uint8_t*>(Buffer) + written, static_cast<size_t>(n));
    FKeyStream->Apply(chunk.data(), FPosition, n);
    FFile->Seek(FPosition, soBeginning);
    const int64_t w = FFile->Write(chunk.data(), n);
    FPosition += std::max<int64_t>(w, 0);
    written += std::max<int64_t>(w, 0);
    // After a short write, the position and the result count just the bytes the file took.
    if (w != n) break;
  }
  return written;
}

int64_t sealed_temp_stream::Seek(int64_t Offset, TSeekOrigin Origin) {
  const int64_t base = Origin == soBeginning ? 0 : (Origin == soCurrent ? FPosition : GetSize());
  // A target before the start becomes 0; one past the end is kept.
  FPosition = std::max<int64_t>(0, base + Offset);
  return FPosition;
}

void sealed_temp_stream::SetSize(int64_t NewSize) {
  if (!FFile && !FDisableTempFiles && NewSize > FMemoryLimit) MoveToFile();
  if (FFile)
    FFile->SetSize(NewSize);
  else
    FMemory->SetSize(NewSize);
}

int64_t sealed_temp_stream::GetSize() { return FFile ? FFile->Size() : FMemory->Size(); }

}  // namespace vdr
