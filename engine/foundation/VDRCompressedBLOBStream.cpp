/*
 * Presents a value as one run of bytes while its storage is cut into blocks: a position divided by
 * the block size picks the block, the remainder is the offset in it. This works because blocks are
 * full except for the last. The constructor walks the chain once into a header table, and later
 * reads, writes and size changes find their blocks through that table, so it must stay in step
 * with the underlying stream. Writing happens at the end only: the last partial block is rebuilt,
 * then new ones follow. Growing writes zeros through the same path, and shrinking rebuilds the
 * block that is cut. An uncompressed BLOB passes its calls on to the underlying stream, shifted by
 * the start position.
 */
#include "engine/foundation/VDRCompressedBLOBStream.h"

#include <algorithm>
#include <cstring>

#include "engine/foundation/VDRError.h"
#include "engine/foundation/VDRMemoryManager.h"

namespace {

constexpr const char* kPositionMessage = "Cannot set stream position to %d. Position = %d, Size = %d";
constexpr const char* kTooSmallMessage = "Stream size = %d too small. Should be at least = %d";
constexpr const char* kReadMessage =
    "Cannot read from stream. Position = %d, Stream size = %d, Block size = %d, Bytes Read = %d";
constexpr const char* kWriteMessage =
    "Cannot write to stream. Position = %d, Stream size = %d, Block size = %d, Bytes Write = %d";
constexpr const char* kInvalidSizeMessage = "Invalid stream size = %d. Should be = %d";

// Emits the fields one byte at a time, lowest first, so the stored form does not depend on the
// machine's byte order. A CompressedSize of 300 becomes 2C 01 00 00. The four fields fill exactly
// kVDRBlockHeaderSize bytes: 4 + 4 + 4 + 8.
void encode_header(const TVDRCompressedStreamBlockHeader& h, uint8_t* out) {
  auto put = [&out](uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) *out++ = static_cast<uint8_t>(value >> (8 * i));
  };
  put(static_cast<uint32_t>(h.CompressedSize), 4);
  put(static_cast<uint32_t>(h.UncompressedSize), 4);
  put(h.Crc32, 4);
  put(static_cast<uint64_t>(h.OffsetToNextHeader), 8);
}

// Must read the fields in the order and widths encode_header writes them.
TVDRCompressedStreamBlockHeader decode_header(const uint8_t* in) {
  auto get = [&in](int bytes) {
    uint64_t value = 0;
    // The byte is widened before the shift because shifts reach 56 bits, more than an int can
    // hold.
    for (int i = 0; i < bytes; ++i) value |= static_cast<uint64_t>(*in++) << (8 * i);
    return value;
  };
  TVDRCompressedStreamBlockHeader h;
  // Stored sizes are signed: FF FF FF FF comes back as -1, which LoadHeaders rejects for a
  // compressed size.
  h.CompressedSize = static_cast<int32_t>(static_cast<uint32_t>(get(4)));
  h.UncompressedSize = static_cast<int32_t>(static_cast<uint32_t>(get(4)));
  h.Crc32 = static_cast<uint32_t>(get(4));
  h.OffsetToNextHeader = static_cast<int64_t>(get(8));
  return h;
}

// A short write raises code with the plain text the size changes use.
void write_exactly(TStream& stream, const void* data, int64_t count, int32_t code) {
  if (stream.Write(data, count) != count) throw EVDRException(code, "Error writing to stream");
}

}  // namespace

// Keeps spare entries so that appending blocks one by one seldom reallocates. The step is doubled
// before use: from empty, the first item allocates 20 entries and the 21st raises that to 60.
void TVDRCompressedStreamBlockHeadersArray::SetItemCount(int64_t count) {
  if (count == 0) {
    FItems = {};
    FPositions = {};
    FAllocItemCount = 0;
  } else if (count > FAllocItemCount) {
    FAllocBy = std::min(FAllocBy * 2, FMaxAllocBy);
    FAllocItemCount = std::max(FAllocItemCount + FAllocBy, count);
  } else if (FAllocItemCount - count > FDeAllocBy) {
    // Memory is given back only when the slack exceeds the threshold, which then doubles. With 60
    // entries allocated, a count of 45 leaves 15 spare, more than 10, so the arrays shrink to 45.
    FDeAllocBy = std::min(FDeAllocBy * 2, FMaxAllocBy);
    FAllocItemCount = count;
  }
  FItems.resize(static_cast<size_t>(FAllocItemCount));
  FPositions.resize(static_cast<size_t>(FAllocItemCount));
  // Entries beyond the old count can still hold headers from before an earlier shrink, so they are
  // cleared when they come into use again.
  for (int64_t i = FItemCount; i < count; ++i) {
    FItems[static_cast<size_t>(i)] = {};
    FPositions[static_cast<size_t>(i)] = 0;
  }
  FItemCount = count;
}

void TVDRCompressedStreamBlockHeadersArray::AppendItem(const TVDRCompressedStreamBlockHeader& header,
                                                       int64_t position) {
  SetItemCount(FItemCount + 1);
  Items(FItemCount - 1) = header;
  Positions(FItemCount - 1) = position;
}

TVDRCompressedBLOBStream::TVDRCompressedBLOBStream(TStream& Stream, const TVDRBLOBDescriptor& BLOBDescriptor,
                                                   bool NewBlob, bool Repair)
    : FCompressedStream(&Stream),
      FBLOBDescriptor(BLOBDescriptor),
      FCompressionAlgorithm(BLOBDescriptor.CompressionAlgorithm),
      FCompressionMode(BLOBDescriptor.CompressionMode),
      FStartPosition(BLOBDescriptor.StartPosition),
      FRepair(Repair) {
  // LoadHeaders starts at the stream's current position and insists that it is the start position,
  // so this has to come first.
  SetStreamPosition(Stream, FStartPosition, 10103);
  FBlockSize = BLOBDescriptor.BlockSize;
  if (Compressed()) {
    // A BLOB without a block size gets the one of its mode, when it is
    // written and whenever it is read again, so that positions always find
    // their block.
    if (FBLOBDescriptor.BlockSize <= 0) FBLOBDescriptor.BlockSize = VDRDefaultBLOBBlockSize(FCompressionMode);
    // With no blocks to expect, LoadHeaders reads nothing and the new BLOB starts empty, whatever
    // the descriptor said.
    if (NewBlob) FBLOBDescriptor.NumBlocks = 0;
    FBlockSize = FBLOBDescriptor.BlockSize;
    LoadHeaders();
    FPosition = 0;
    FCurrentHeader = 0;
    return;
  }
  const int64_t before = Stream.Position();
  if (before != FStartPosition) throw EVDRException(10079, kPositionMessage, FStartPosition, before, Stream.Size());
  if (NewBlob) {
    FUncompressedSize = FCompressedSize = 0;
    return;
  }
  FUncompressedSize = FCompressedSize = BLOBDescriptor.UncompressedSize;
  if (!Repair && Stream.Size() < FStartPosition + FUncompressedSize)
    throw EVDRException(10081, kTooSmallMessage, Stream.Size(), FStartPosition + FUncompressedSize);
}

// Reads the headers only and jumps over the data, adding up the sizes as it goes. The data itself
// is not looked at until LoadBlock needs it, so a damaged block does not stop the BLOB from
// opening.
void TVDRCompressedBLOBStream::LoadHeaders() {
  TStream& stream = *FCompressedStream;
  FUncompressedSize = FCompressedSize = 0;
  const int64_t at = stream.Position();
  if (at != FStartPosition) throw EVDRException(10080, kPositionMessage, FStartPosition, at, stream.Size());
  FHeaders.SetItemCount(0);
  for (int64_t i = 0; i < FBLOBDescriptor.NumBlocks; ++i) {
    const int64_t p = stream.Position();
    const int64_t size = stream.Size();
    // Under Repair the i blocks already found are kept and NumBlocks is lowered to match.
    if (size - p < kVDRBlockHeaderSize) {
      if (!FRepair) throw EVDRException(10082, kTooSmallMessage, size, p + kVDRBlockHeaderSize);
      FBLOBDescriptor.NumBlocks = i;
      break;
    }
    uint8_t raw[kVDRBlockHeaderSize];
    LoadDataFromStream(raw, kVDRBlockHeaderSize, stream, 10082);
    const TVDRCompressedStreamBlockHeader header = decode_header(raw);
    // The chain must move forward past the block's own bytes; anything
    // else is damage and could loop for ever.
    const int64_t next = p + header.OffsetToNextHeader;
    // A block with 500 compressed bytes needs an offset of at least 520. A larger offset is
    // accepted and leaves a gap. The sum is made in 64 bits so that a size near the int32_t limit
    // cannot overflow.
    if (header.CompressedSize < 0 || header.OffsetToNextHeader < kVDRBlockHeaderSize + int64_t{header.CompressedSize}) {
      if (!FRepair) throw EVDRException(10083, kPositionMessage, next, p, size);
      FBLOBDescriptor.NumBlocks = i;
      break;
    }
    FUncompressedSize += header.UncompressedSize;
    FCompressedSize += header.CompressedSize;
    FHeaders.AppendItem(header, p);
    SetStreamPosition(stream, next, 10083);
  }
}

// The checks run from cheap to costly: header sizes, room in the stream, decompression, resulting
// length, checksum. Nothing is copied to the caller before the last one passes, so a failure
// leaves `into` untouched. The limit of FBlockSize on the uncompressed size is what makes the
// final copy fit.
int32_t TVDRCompressedBLOBStream::LoadBlock(int64_t i, uint8_t* into) {
  TStream& stream = *FCompressedStream;
  const TVDRCompressedStreamBlockHeader header = FHeaders.Items(i);
  const int64_t data_position = FHeaders.Positions(i) + kVDRBlockHeaderSize;
  // Sizes come from the stored bytes: check them before anything is
  // allocated for them.
  if (header.CompressedSize <= 0 || header.UncompressedSize <= 0 || header.UncompressedSize > FBlockSize)
    throw EVDRException(10087, "Decompress buffer failed. CompAlg = %d, InSize = %d, OutSize = %d",
                        static_cast<int>(FCompressionAlgorithm), header.CompressedSize, header.UncompressedSize);
  const int64_t stream_size = stream.Size();
  if (data_position + header.CompressedSize > stream_size)
    throw EVDRException(10086, kReadMessage, data_position, stream_size, header.CompressedSize, 0);

  vdr::engine_block packed(header.CompressedSize);
  SetStreamPosition(stream, data_position, 10086);
  LoadDataFromStream(packed.data(), header.CompressedSize, stream, 10086);

  TVDRCompressedBuffer plain;
  int32_t plain_size = header.UncompressedSize;
  if (!VDRInternalDecompressBuffer(FCompressionAlgorithm, packed.data(), header.CompressedSize, plain, plain_size))
    throw EVDRException(10087, "Decompress buffer failed. CompAlg = %d, InSize = %d, OutSize = %d",
                        static_cast<int>(FCompressionAlgorithm), header.CompressedSize, plain_size);
  if (plain_size != header.UncompressedSize)
    throw EVDRException(10088, "Decompress buffer failed. UncompSize = %d, Header.UncompSize = %d", plain_size,
                        header.UncompressedSize);
  // The checksum covers the uncompressed bytes, as in PrepareBufferForWriting, so it also catches
  // data that decompresses without an error but to other content.
  const uint32_t crc = CRC32(0, plain.get(), plain_size);
  if (crc != header.Crc32)
    throw EVDRException(10089, "Decompress buffer failed. CheckSum = %d, Header.Crc32 = %d", crc, header.Crc32);

  std::memcpy(into, plain.get(), static_cast<size_t>(plain_size));
  return plain_size;
}

// Decompresses a whole block for each piece it copies and keeps none between calls, so many small
// reads of one block repeat that work. At or past the end it returns 0, and a read that crosses
// the end returns the shorter count.
int64_t TVDRCompressedBLOBStream::Read(void* Buffer, int64_t Count) {
  if (!Compressed()) {
    const int64_t n = FCompressedStream->Read(Buffer, Count);
    SyncWithUnderlying();
    return n;
  }
  if (Count <= 0 || FPosition < 0 || FPosition >= FUncompressedSize) return 0;
  auto* out = static_cast<uint8_t*>(Buffer);
  int64_t delivered = 0;
  // With a block size of 102400, position 250000 lies in block 2 at offset 45200. Reading 100000
  // bytes from there takes 57200 from block 2 and 42800 from block 3, if the value is that long.
  FCurrentHeader = FPosition / FBlockSize;
  while (FPosition < FUncompressedSize && delivered < Count) {
    const int64_t offset = FPosition % FBlockSize;
    int64_t n = std::min({int64_t{FBlockSize} - offset, Count - delivered, FUncompressedSize - FPosition});
    // Headers whose sizes do not add up to whole blocks are damage: never
    // read past the bytes a block really holds.
    if (FCurrentHeader < FHeaders.ItemCount())
      n = std::min<int64_t>(n, FHeaders.Items(FCurrentHeader).UncompressedSize - offset);
    else
      n = 0;
    // A piece of zero bytes would not advance the position and the loop would never end.
    if (n <= 0) throw EVDRException(10090, "Cannot read from stream. ReadSize = %d", n);
    const vdr::engine_block block(FBlockSize);
    LoadBlock(FCurrentHeader, block.data());
    std::memcpy(out + delivered, block.data() + offset, static_cast<size_t>(n));
    delivered += n;
    FPosition += n;
    if (delivered < Count) ++FCurrentHeader;
  }
  return delivered;
}

// Fills in the header entry in memory as well as compressing. Callers must then write that header
// together with the returned bytes. The block's position is not touched here.
TVDRCompressedBuffer TVDRCompressedBLOBStream::PrepareBufferForWriting(int64_t i, const uint8_t* data,
                                                                       int32_t size) {
  TVDRCompressedStreamBlockHeader& header = FHeaders.Items(i);
  header.UncompressedSize = size;
  header.Crc32 = CRC32(0, data, size);
  TVDRCompressedBuffer packed;
  int32_t packed_size = 0;
  if (!VDRInternalCompressBuffer(FCompressionAlgorithm, FCompressionMode, data, size, packed, packed_size))
    throw EVDRException(10085, "Compress buffer failed. CompAlg = %d, CompMode = %d, InSize = %d, OutSize = %d",
                        static_cast<int>(FCompressionAlgorithm), static_cast<int>(FCompressionMode), size,
                        packed_size);
  header.CompressedSize = packed_size;
  // Blocks written by this class follow each other without a gap: 300 packed bytes give an offset
  // of 320.
  header.OffsetToNextHeader = int64_t{packed_size} + kVDRBlockHeaderSize;
  return packed;
}

// Positions(i) must be set before the call. Compression comes first because the header, which
// precedes the data in the stream, carries the packed size and checksum. The stream is left just
// behind the block, where Write places the next one.
void TVDRCompressedBLOBStream::InternalWriteBlock(int64_t i, const uint8_t* data, int32_t size) {
  const TVDRCompressedBuffer packed = PrepareBufferForWriting(i, data, size);
  uint8_t raw[kVDRBlockHeaderSize];
  encode_header(FHeaders.Items(i), raw);
  SetStreamPosition(*FCompressedStream, FHeaders.Positions(i), 10099);
  SaveDataToStream(raw, kVDRBlockHeaderSize, *FCompressedStream, 10100);
  SaveDataToStream(packed.get(), FHeaders.Items(i).CompressedSize, *FCompressedStream, 10101);
}

// SetSize comes back into Write to append the zeros, but InternalIncreaseSize first moves the
// position to the old end, so that inner Write does not enter here again.
void TVDRCompressedBLOBStream::InternalWriteBeyondEOF() {
  // Growing moves FPosition, so the wanted position is remembered here.
  const int64_t target = FPosition;
  SetSize(target);
  FPosition = target;
  if (FPosition != target) throw EVDRException(10091, kPositionMessage, target, FPosition, FUncompressedSize);
  if (FUncompressedSize != target) throw EVDRException(10092, kInvalidSizeMessage, FUncompressedSize, target);
}

int64_t TVDRCompressedBLOBStream::Write(const void* Buffer, int64_t Count) {
  if (!Compressed()) {
    const int64_t n = FCompressedStream->Write(Buffer, Count);
    SyncWithUnderlying();
    // The value of an uncompressed BLOB is taken to reach to the end of the underlying stream.
    FUncompressedSize = FCompressedSize = FCompressedStream->Size() - FStartPosition;
    UpdateDescriptor();
    return n;
  }
  if (Count <= 0 || FPosition < FUncompressedSize) return 0;
  if (FPosition > FUncompressedSize) InternalWriteBeyondEOF();

  const auto* data = static_cast<const uint8_t*>(Buffer);
  int64_t written = 0;
  // Only the last block can be partly filled, so it is the only one an append may have to rewrite.
  FCurrentHeader = std::max<int64_t>(FHeaders.ItemCount() - 1, 0);
  // With 102400-byte blocks and a size of 250000, the last block holds 45200 bytes. Writing 100000
  // more puts 57200 into it and the other 42800 into a new block.
  const int64_t used = FPosition % FBlockSize;
  if (used > 0) {
    const vdr::engine_block block(FBlockSize);
    const int32_t held = LoadBlock(FCurrentHeader, block.data());
    if (held != used)
      throw EVDRException(10088, "Decompress buffer failed. UncompSize = %d, Header.UncompSize = %d", held, used);
    written = std::min<int64_t>(Count, FBlockSize - used);
    std::memcpy(block.data() + used, data, static_cast<size_t>(written));
    // The rebuilt block may take a different compressed length, which is harmless to the chain
    // because no block follows it.
    InternalWriteBlock(FCurrentHeader, block.data(), static_cast<int32_t>(used + written));
  }
  if (written < Count) {
    const int64_t count = FHeaders.ItemCount();
    // Worked out after the last block was rewritten, since that changes its OffsetToNextHeader and
    // with it the place of the next header.
    const int64_t first = count > 0 ? FHeaders.Positions(count - 1) + FHeaders.Items(count - 1).OffsetToNextHeader
                                    : FStartPosition;
    const int64_t remaining = Count - written;
    // Rounds up to whole blocks: with 102400-byte blocks, 42800 remaining bytes need one header
    // and 204801 need three.
    FHeaders.SetItemCount(count + (remaining + FBlockSize - 1) / FBlockSize);
    SetStreamPosition(*FCompressedStream, first, 10102);
    for (int64_t i = count; written < Count; ++i) {
      const auto n = static_cast<int32_t>(std::min<int64_t>(FBlockSize, Count - written));
      // The previous InternalWriteBlock, or the positioning before the loop, left the stream
      // exactly where this block starts.
      FHeaders.Positions(i) = FCompressedStream->Position();
      FCurrentHeader = i;
      InternalWriteBlock(i, data + written, n);
      written += n;
    }
  }
  FUncompressedSize += Count;
  FPosition += Count;
  UpdateDescriptor();
  CalculateRate();
  return Count;
}

// For a compressed BLOB this only records the position and does not touch the underlying stream. A
// target before the start becomes 0. One past the end is allowed: Read returns 0 there, and Write
// fills the gap.
int64_t TVDRCompressedBLOBStream::Seek(int64_t Offset, TSeekOrigin Origin) {
  int64_t target = FPosition;
  switch (Origin) {
    case soBeginning: target = Offset; break;
    case soCurrent: target = FPosition + Offset; break;
    case soEnd: target = FUncompressedSize + Offset; break;
  }
  if (Compressed()) {
    FPosition = std::max<int64_t>(target, 0);
    return FPosition;
  }
  // The target is already relative to the value's start, also for soEnd, so the underlying seek is
  // made from the beginning.
  FCompressedStream->Seek(FStartPosition + target, soBeginning);
  SyncWithUnderlying();
  return FPosition;
}

void TVDRCompressedBLOBStream::SetSize(int64_t NewSize) {
  NewSize = std::max<int64_t>(NewSize, 0);
  if (!Compressed())
    FCompressedStream->SetSize(FStartPosition + NewSize);
  else if (NewSize > FUncompressedSize)
    InternalIncreaseSize(NewSize);
  else if (NewSize < FUncompressedSize)
    InternalDecreaseSize(NewSize);
  // Growth through Write has already set this size; shrinking and the uncompressed case rely on
  // this line. UpdateDescriptor copies it, so it comes before that call.
  FUncompressedSize = NewSize;
  if (!Compressed()) FCompressedSize = NewSize;
  UpdateDescriptor();
  CalculateRate();
  if (FPosition > NewSize) FPosition = NewSize;
}

// Appends zeros through Write in pieces of at most one block, so one zero buffer serves any
// extension. Growing by 204801 with 102400-byte blocks takes pieces of 102400, 102400 and 1.
void TVDRCompressedBLOBStream::InternalIncreaseSize(int64_t NewSize) {
  const int64_t extension = NewSize - FUncompressedSize;
  if (extension <= 0)
    throw EVDRException(10098, "Invalid extension size. NewSize = %d, UncompressedSize = %d, ExtensionSize = %d",
                        NewSize, FUncompressedSize, extension);
  FPosition = FUncompressedSize;
  const vdr::engine_block zeros(std::min<int64_t>(extension, FBlockSize), true);
  for (int64_t left = extension; left > 0;) {
    const int64_t piece = std::min<int64_t>(left, FBlockSize);
    const int64_t before = FPosition;
    const int64_t done = Write(zeros.data(), piece);
    if (done != piece) throw EVDRException(10097, kWriteMessage, before, FUncompressedSize, piece, done);
    left -= piece;
  }
}

// Finds the block in which the new end falls. Shrinking to 250000 with 102400-byte blocks gives q
// = 2 and r = 45200: block 2 is loaded and its first 45200 bytes are compressed again as the new
// last block.
void TVDRCompressedBLOBStream::InternalDecreaseSize(int64_t NewSize) {
  const int64_t q = NewSize / FBlockSize;
  const int64_t r = NewSize % FBlockSize;
  if (r > 0) {
    const vdr::engine_block block(FBlockSize);
    LoadBlock(q, block.data());
    const TVDRCompressedBuffer packed = PrepareBufferForWriting(q, block.data(), static_cast<int32_t>(r));
    TStream& stream = *FCompressedStream;
    const int64_t position = FHeaders.Positions(q);
    // The cut removes the old form of block q, so the block must be loaded and repacked before
    // this point.
    stream.SetSize(position);
    if (stream.Size() != position) throw EVDRException(10093, kInvalidSizeMessage, stream.Size(), position);
    SetStreamPosition(stream, position, 10094);
    TVDRCompressedStreamBlockHeader& header = FHeaders.Items(q);
    header.OffsetToNextHeader = int64_t{header.CompressedSize} + kVDRBlockHeaderSize;
    uint8_t raw[kVDRBlockHeaderSize];
    encode_header(header, raw);
    write_exactly(stream, raw, kVDRBlockHeaderSize, 10095);
    write_exactly(stream, packed.get(), header.CompressedSize, 10096);
  }
  // A partial block q stays in the table as the last one. At an exact boundary, such as 204800
  // with 102400-byte blocks, just the q = 2 full blocks remain.
  FHeaders.SetItemCount(r > 0 ? q + 1 : q);
}

// Has to follow a change of the size or of the header count, as BLOBDescriptor() hands out this
// copy.
void TVDRCompressedBLOBStream::UpdateDescriptor() {
  FBLOBDescriptor.UncompressedSize = FUncompressedSize;
  if (Compressed()) FBLOBDescriptor.NumBlocks = FHeaders.ItemCount();
}

// Counts the packed data without the block headers. 100000 packed bytes for 250000 give a rate of
// 60; data that grew when packed gives a negative rate.
void TVDRCompressedBLOBStream::CalculateRate() {
  if (Compressed() && FUncompressedSize > 0) {
    FCompressedSize = 0;
    for (int64_t i = 0; i < FHeaders.ItemCount(); ++i) FCompressedSize += FHeaders.Items(i).CompressedSize;
    FCompressionRate = (1.0 - static_cast<double>(FCompressedSize) / static_cast<double>(FUncompressedSize)) * 100.0;
  } else {
    FCompressedSize = FUncompressedSize;
    FCompressionRate = 0;
  }
}

void TVDRCompressedBLOBStream::SyncWithUnderlying() { FPosition = FCompressedStream->Position() - FStartPosition; }

// Hands out a pointer into the shared block instead of copying. Owner keeps that block alive for
// as long as the caller holds it. The length check ensures that the whole value lies inside the
// block.
bool TVDRCompressedBLOBStream::SharedValue(std::shared_ptr<const void>& Owner, const uint8_t*& Data) const {
  const auto* shared = dynamic_cast<const TVDRSharedBlockStream*>(FCompressedStream);
  if (Compressed() || shared == nullptr || shared->Owner() == nullptr) return false;
  if (shared->Length() < FStartPosition + FUncompressedSize) return false;
  Owner = shared->Owner();
  Data = shared->Data() + FStartPosition;
  return true;
}

int64_t TVDRCompressedBLOBStream::GetCompressedSize() { return FCompressedStream->Size(); }

double TVDRCompressedBLOBStream::GetCompressionRate() {
  // Opening a BLOB loads the sizes but not the rate, so it is worked out on request.
  CalculateRate();
  return FCompressionRate;
}
