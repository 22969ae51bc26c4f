#include "engine/foundation/VDRArrays.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <random>

#include "engine/foundation/VDRError.h"
#include "engine/foundation/VDRMemoryManager.h"
#include "engine/foundation/VDRStream.h"

// ---------------------------------------------------------- TVDRIntegerArray

TVDRIntegerArray::TVDRIntegerArray(int32_t size, int32_t DefaultAllocBy, int32_t MaximumAllocBy)
    : AllocBy(DefaultAllocBy), deAllocBy(DefaultAllocBy), MaxAllocBy(MaximumAllocBy) {
  SetSize(size);
}

void TVDRIntegerArray::Reallocate(int32_t capacity) {
  Items.resize(static_cast<size_t>(capacity));
  Items.shrink_to_fit();
  AllocItemCount = capacity;
}

void TVDRIntegerArray::SetSize(int32_t newSize) {
  if (newSize <= 0) {
    Reallocate(0);
    ItemCount = 0;
    return;
  }
  if (newSize > AllocItemCount) {
    AllocBy = std::min(AllocBy * 2, MaxAllocBy);
    Reallocate(std::max(AllocItemCount + AllocBy, newSize));
  } else if (newSize < ItemCount && AllocItemCount - newSize > deAllocBy) {
    deAllocBy = std::min(deAllocBy * 2, MaxAllocBy);
    Reallocate(newSize);
  }
  ItemCount = newSize;
}

void TVDRIntegerArray::Append(int32_t value) {
  SetSize(ItemCount + 1);
  Items[static_cast<size_t>(ItemCount - 1)] = value;
}

void TVDRIntegerArray::Insert(int32_t ItemNo, int32_t value) {
  if (ItemNo >= ItemCount) {
    Append(value);
    return;
  }
  SetSize(ItemCount + 1);
  std::copy_backward(Items.begin() + ItemNo, Items.begin() + ItemCount - 1, Items.begin() + ItemCount);
  Items[static_cast<size_t>(ItemNo)] = value;
}

void TVDRIntegerArray::Delete(int32_t ItemNo) {
  std::copy(Items.begin() + ItemNo + 1, Items.begin() + ItemCount, Items.begin() + ItemNo);
  SetSize(ItemCount - 1);
}

void TVDRIntegerArray::Assign(const TVDRIntegerArray& Source) {
  SetSize(Source.ItemCount);
  std::copy(Source.Items.begin(), Source.Items.begin() + Source.ItemCount, Items.begin());
}

int32_t TVDRIntegerArray::IndexOf(int32_t value) const {
  const auto end = Items.begin() + ItemCount;
  const auto it = std::find(Items.begin(), end, value);
  return it == end ? -1 : static_cast<int32_t>(it - Items.begin());
}

// ------------------------------------------------------------- TVDRBitsArray

namespace {

// Set bits of every byte value.
constexpr std::array<uint8_t, 256> kBitsTable = [] {
  std::array<uint8_t, 256> table{};
  for (size_t i = 0; i < table.size(); ++i)
    for (size_t v = i; v != 0; v >>= 1) table[i] = static_cast<uint8_t>(table[i] + (v & 1));
  return table;
}();

}  // namespace

TVDRBitsArray::TVDRBitsArray() = default;

TVDRBitsArray::~TVDRBitsArray() {
  try {
    SetSize(0);
  } catch (...) {
    // The block is released before an overrun is reported.
  }
}

int32_t TVDRBitsArray::CountSetBits(int32_t BitCount) const {
  int32_t count = 0;
  const int32_t wholeBytes = BitCount / 8;
  for (int32_t i = 0; i < wholeBytes; ++i) count += kBitsTable[FBits[i]];
  for (int32_t bit = wholeBytes * 8; bit < BitCount; ++bit) count += BitAt(bit);
  return count;
}

void TVDRBitsArray::SetSize(int32_t Value) {
  if (Value <= 0) {
    if (FBits != nullptr) MemoryManager.FreeAndNillMem(FBits);
    FBitCount = FNonZeroBitCount = 0;
    return;
  }
  const int32_t bytes = (Value + 7) / 8;
  const bool shrinks = Value < FBitCount;
  if (FBits == nullptr)
    FBits = static_cast<uint8_t*>(MemoryManager.AllocMem(bytes));
  else if (bytes != ByteCount())
    MemoryManager.ReallocMemAndClearTail(FBits, bytes);
  FBitCount = Value;
  ClearTailBits();
  if (shrinks) FNonZeroBitCount = CountSetBits(FBitCount);
}

// Bits past the end in the last byte stay clear, so that whole-byte counts
// and a later growth see no stale bits.
void TVDRBitsArray::ClearTailBits() {
  if (FBitCount % 8 != 0) FBits[FBitCount / 8] &= static_cast<uint8_t>((1u << (FBitCount % 8)) - 1);
}

int32_t TVDRBitsArray::GetNonZeroBitCount() const {
  int32_t count = 0;
  for (int32_t bit = 0; bit < FBitCount; ++bit) count += BitAt(bit);
  return count;
}

bool TVDRBitsArray::GetBit(int32_t BitNo) const {
  if (BitNo < 0 || BitNo >= FBitCount)
    throw EVDRException(10394, "Invalid bit no = %d, number of bits = %d", BitNo, FBitCount);
  return BitAt(BitNo);
}

void TVDRBitsArray::SetBit(int32_t BitNo, bool Value) {
  if (BitNo < 0 || BitNo >= FBitCount)
    throw EVDRException(10395, "Invalid bit no = %d, number of bits = %d", BitNo, FBitCount);
  if (BitAt(BitNo) == Value) return;
  const auto mask = static_cast<uint8_t>(1u << (BitNo & 7));
  if (Value) {
    FBits[BitNo >> 3] |= mask;
    ++FNonZeroBitCount;
  } else {
    FBits[BitNo >> 3] &= static_cast<uint8_t>(~mask);
    --FNonZeroBitCount;
  }
}

int32_t TVDRBitsArray::GetBitNoByBitPosition(int32_t BitPosition) const {
  if (BitPosition < 0 || BitPosition >= FNonZeroBitCount)
    throw EVDRException(10428, "Invalid bit no = %d, number of bits = %d", BitPosition, FNonZeroBitCount);
  if (FNonZeroBitCount == FBitCount) return BitPosition;
  int32_t remaining = BitPosition;
  int32_t byte = 0;
  while (kBitsTable[FBits[byte]] <= remaining) remaining -= kBitsTable[FBits[byte++]];
  for (int32_t bit = byte * 8;; ++bit)
    if (BitAt(bit) && remaining-- == 0) return bit;
}

int32_t TVDRBitsArray::GetBitPositionByBitNo(int32_t BitNo) const {
  if (BitNo < 0 || BitNo >= FBitCount)
    throw EVDRException(10429, "Invalid bit no = %d, number of bits = %d", BitNo, FBitCount);
  if (FNonZeroBitCount == FBitCount) return BitNo;
  return CountSetBits(BitNo + 1) - 1;
}

void TVDRBitsArray::SetAllBits() {
  if (FBits == nullptr) return;
  std::memset(FBits, 255, static_cast<size_t>(ByteCount()));
  ClearTailBits();
  FNonZeroBitCount = FBitCount;
}

bool TVDRBitsArray::FindBit(bool Value, int32_t& BitNo) const {
  for (int32_t bit = 0; bit < FBitCount; ++bit) {
    if (BitAt(bit) == Value) {
      BitNo = bit;
      return true;
    }
  }
  return false;
}

bool TVDRBitsArray::Find(bool Restart, bool GoForward, int32_t CurBitNo, int32_t& FoundBitNo) const {
  const int32_t step = GoForward ? 1 : -1;
  int32_t bit = Restart ? (GoForward ? 0 : FBitCount - 1) : CurBitNo + step;
  // A search over a big, sparse map (a few hits among all records) steps
  // over clear words and bytes whole; the tail bits of the last byte are
  // clear too.
  const int32_t byte_edge = GoForward ? 0 : 7;
  const int32_t word_edge = GoForward ? 0 : 63;
  const int32_t whole_bytes = ByteCount();
  while (bit >= 0 && bit < FBitCount) {
    if ((bit & 63) == word_edge) {
      const int32_t first_byte = (bit & ~63) >> 3;
      uint64_t word = 1;
      if (first_byte + 8 <= whole_bytes) std::memcpy(&word, FBits + first_byte, sizeof word);
      if (word == 0) {
        bit += 64 * step;
        continue;
      }
    }
    if ((bit & 7) == byte_edge && FBits[bit >> 3] == 0) {
      bit += 8 * step;
      continue;
    }
    if (BitAt(bit)) {
      FoundBitNo = bit;
      return true;
    }
    bit += step;
  }
  return false;
}

void TVDRBitsArray::SaveToStream(TStream& Stream) const {
  if (FBitCount > 0 && FBits == nullptr) throw EVDRException(10399, "Nil pointer occured");
  SaveDataToStream(&FBitCount, 4, Stream, 10398);
  SaveDataToStream(&FNonZeroBitCount, 4, Stream, 10427);
  if (FBitCount > 0) SaveDataToStream(FBits, ByteCount(), Stream, 10400);
}

void TVDRBitsArray::LoadFromStream(TStream& Stream) {
  int32_t bitCount = 0;
  int32_t nonZero = 0;
  LoadDataFromStream(&bitCount, 4, Stream, 10401);
  LoadDataFromStream(&nonZero, 4, Stream, 10426);
  SetSize(0);
  SetSize(bitCount);
  if (FBitCount == 0) return;
  LoadDataFromStream(FBits, ByteCount(), Stream, 10402);
  ClearTailBits();
  // Counted again rather than trusted: the bytes come from a file.
  FNonZeroBitCount = CountSetBits(FBitCount);
}

// ---------------------------------------------------------------- flag bits

bool CheckNullFlag(int32_t FieldNo, const void* Buffer) {
  return (static_cast<const uint8_t*>(Buffer)[FieldNo >> 3] >> (FieldNo & 7)) & 1;
}

void SetNullFlag(bool Value, int32_t FieldNo, void* Buffer) {
  auto& byte = static_cast<uint8_t*>(Buffer)[FieldNo >> 3];
  const auto mask = static_cast<uint8_t>(1u << (FieldNo & 7));
  byte = Value ? static_cast<uint8_t>(byte | mask) : static_cast<uint8_t>(byte & ~mask);
}

// ------------------------------------------------------------ engine names

std::string GetTemporaryName(const std::string& Prefix) {
  static thread_local std::mt19937_64 generator{std::random_device{}()};
  uint8_t g[16];
  for (int i = 0; i < 16; i += 8) {
    const uint64_t r = generator();
    std::memcpy(g + i, &r, 8);
  }
  g[6] = static_cast<uint8_t>((g[6] & 0x0F) | 0x40);  // version 4
  g[8] = static_cast<uint8_t>((g[8] & 0x3F) | 0x80);  // variant 1
  char text[40];
  std::snprintf(text, sizeof text, "{%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g[0], g[1],
                g[2], g[3], g[4], g[5], g[6], g[7], g[8], g[9], g[10], g[11], g[12], g[13], g[14], g[15]);
  return Prefix + text;
}
