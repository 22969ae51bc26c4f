#pragma once
// Growable integer arrays, bit arrays with a count of their set bits, the
// flag bits of record buffers, and engine-made names.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/Stream.h"

class TVDRIntegerArray {
 public:
  TVDRIntegerArray(int32_t size, int32_t DefaultAllocBy, int32_t MaximumAllocBy);

  void SetSize(int32_t newSize);
  void Append(int32_t value);
  void Insert(int32_t ItemNo, int32_t value);
  void Delete(int32_t ItemNo);
  void Assign(const TVDRIntegerArray& Source);
  bool IsValueExists(int32_t value) const { return IndexOf(value) >= 0; }
  int32_t IndexOf(int32_t value) const;

  std::vector<int32_t> Items;
  int32_t ItemCount = 0;
  int32_t AllocBy;
  int32_t deAllocBy;
  int32_t MaxAllocBy;
  int32_t AllocItemCount = 0;
  int32_t FirstAllocBy;

 private:
  void Reallocate(int32_t capacity);
};

class TVDRBitsArray {
 public:
  TVDRBitsArray();
  ~TVDRBitsArray();
  TVDRBitsArray(const TVDRBitsArray&) = delete;
  TVDRBitsArray& operator=(const TVDRBitsArray&) = delete;

  int32_t Size() const { return FBitCount; }
  void SetSize(int32_t Value);
  int32_t NonZeroBitCount() const { return FNonZeroBitCount; }
  // Recounts the set bits one by one.
  int32_t GetNonZeroBitCount() const;

  bool GetBit(int32_t BitNo) const;
  void SetBit(int32_t BitNo, bool Value);
  // Number of the set bit whose rank among the set bits is BitPosition.
  int32_t GetBitNoByBitPosition(int32_t BitPosition) const;
  // Rank of bit BitNo among the set bits (set bits in 0..BitNo, minus 1).
  int32_t GetBitPositionByBitNo(int32_t BitNo) const;
  void SetAllBits();
  bool FindBit(bool Value, int32_t& BitNo) const;
  bool Find(bool Restart, bool GoForward, int32_t CurBitNo, int32_t& FoundBitNo) const;

  void LoadFromStream(TStream& Stream);
  void SaveToStream(TStream& Stream) const;

 private:
  // Up to this many set bits are listed by number, in ascending order,
  // instead of held in a map of every bit: a view of a few records of a big
  // table then neither allocates and clears a map over the whole table nor
  // walks its gaps from one hit to the next. The map is made when the list
  // would grow past this (or every bit is set, or bits are read from a
  // stream) and kept until the size drops to 0.
  static constexpr size_t kMostListedBits = 256;

  bool Listed() const { return FBits == nullptr; }
  void ToMap();
  int32_t ByteCount() const { return (FBitCount + 7) / 8; }
  bool BitAt(int32_t BitNo) const { return (FBits[BitNo >> 3] >> (BitNo & 7)) & 1; }
  uint64_t WordAt(int32_t Word) const;
  int32_t CountSetBits(int32_t BitCount) const;
  void ClearTailBits();

  std::vector<int32_t> FListed;
  uint8_t* FBits = nullptr;
  int32_t FBitCount = 0;
  int32_t FNonZeroBitCount = 0;
  // With a map: every set bit lies in FSetFrom..FSetTo (none when
  // FSetFrom > FSetTo); clearing a bit leaves the bounds wide, which is
  // still true.
  int32_t FSetFrom = INT32_MAX;
  int32_t FSetTo = -1;
};

// Bit FieldNo of a record buffer's flag bitmap (lowest bit of a byte first).
// Inline: every value read from or written to a record asks it.
inline bool CheckNullFlag(int32_t FieldNo, const void* Buffer) {
  return (static_cast<const uint8_t*>(Buffer)[FieldNo >> 3] >> (FieldNo & 7)) & 1;
}
inline void SetNullFlag(bool Value, int32_t FieldNo, void* Buffer) {
  auto& byte = static_cast<uint8_t*>(Buffer)[FieldNo >> 3];
  const auto mask = static_cast<uint8_t>(1u << (FieldNo & 7));
  byte = Value ? static_cast<uint8_t>(byte | mask) : static_cast<uint8_t>(byte & ~mask);
}

// Prefix followed by a new GUID in braces, upper-case hexadecimal.
std::string GetTemporaryName(const std::string& Prefix);
// Whether Name is Prefix followed by a GUID as GetTemporaryName writes it.
bool IsTemporaryName(std::string_view Name, std::string_view Prefix);
// "{" 8-4-4-4-12 hexadecimal digits "}".
inline constexpr size_t kGuidTextLength = 38;
