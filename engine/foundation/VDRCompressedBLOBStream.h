#pragma once
// One BLOB value as a seekable stream of its uncompressed bytes, kept in
// another stream as a chain of independently compressed blocks (or as plain
// bytes when the BLOB is not compressed).

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/foundation/VDRCompressedBLOBFormat.h"
#include "engine/foundation/VDRMemoryManager.h"
#include "engine/foundation/VDRStream.h"

// The loaded block headers and where each lies in the underlying stream.
class TVDRCompressedStreamBlockHeadersArray {
 public:
  int64_t ItemCount() const { return FItemCount; }
  int64_t AllocItemCount() const { return FAllocItemCount; }
  TVDRCompressedStreamBlockHeader& Items(int64_t index) { return FItems[static_cast<size_t>(index)]; }
  int64_t& Positions(int64_t index) { return FPositions[static_cast<size_t>(index)]; }
  // New entries are zero.
  void SetItemCount(int64_t count);
  void AppendItem(const TVDRCompressedStreamBlockHeader& header, int64_t position);

 private:
  std::vector<TVDRCompressedStreamBlockHeader> FItems;
  std::vector<int64_t> FPositions;
  int64_t FItemCount = 0, FAllocItemCount = 0;
  int64_t FAllocBy = 10, FDeAllocBy = 10, FMaxAllocBy = 10000;
};

class TVDRCompressedBLOBStream : public TVDRStream {
 public:
  // Opens the BLOB described inside Stream (not owned). Repair opens a chain
  // that ends early with its complete blocks instead of raising.
  TVDRCompressedBLOBStream(TStream& Stream, const TVDRBLOBDescriptor& BLOBDescriptor, bool NewBlob, bool Repair);

  int64_t Read(void* Buffer, int64_t Count) override;
  // Compressed BLOBs change only at their end: a write before the end
  // writes nothing and returns 0; one beyond it first appends zero bytes.
  int64_t Write(const void* Buffer, int64_t Count) override;
  int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
  void SetSize(int64_t NewSize) override;
  int64_t GetSize() override { return FUncompressedSize; }

  // Size of the underlying stream.
  int64_t GetCompressedSize();
  // Percentage saved by compression.
  double GetCompressionRate();
  const TVDRBLOBDescriptor& BLOBDescriptor() const { return FBLOBDescriptor; }
  // The whole value in place, when it is stored uncompressed in a shared
  // block: the block's keeper and the value's first byte; false otherwise.
  bool SharedValue(std::shared_ptr<const void>& Owner, const uint8_t*& Data) const;
  TStream& CompressedStream() const { return *FCompressedStream; }

 private:
  bool Compressed() const { return FCompressionAlgorithm != acaNone; }
  void LoadHeaders();
  // Decompresses and checks block i into `into` (FBlockSize bytes of room);
  // returns its uncompressed size.
  int32_t LoadBlock(int64_t i, uint8_t* into);
  TVDRCompressedBuffer PrepareBufferForWriting(int64_t i, const uint8_t* data, int32_t size);
  void InternalWriteBlock(int64_t i, const uint8_t* data, int32_t size);
  void InternalWriteBeyondEOF();
  void InternalIncreaseSize(int64_t NewSize);
  void InternalDecreaseSize(int64_t NewSize);
  void UpdateDescriptor();
  void CalculateRate();
  void SyncWithUnderlying();

  TStream* FCompressedStream;
  TVDRBLOBDescriptor FBLOBDescriptor;
  TVDRCompressionAlgorithm FCompressionAlgorithm;
  uint8_t FCompressionMode;
  int64_t FStartPosition;
  int64_t FUncompressedSize = 0;
  int64_t FCompressedSize = 0;
  int64_t FPosition = 0;
  int64_t FCurrentHeader = 0;
  TVDRCompressedStreamBlockHeadersArray FHeaders;
  double FCompressionRate = 0;
  bool FRepair;
};
