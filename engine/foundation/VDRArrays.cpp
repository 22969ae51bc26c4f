#include "engine/foundation/VDRArrays.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <iterator>
#include <random>

#include "engine/foundation/VDRError.h"
#include "engine/foundation/VDRMemoryManager.h"
#include "engine/foundation/VDRStream.h"

// ---------------------------------------------------------- TVDRIntegerArray

TVDRIntegerArray::TVDRIntegerArray(int32_t size, int32_t DefaultAllocBy, int32_t MaximumAllocBy)
    : AllocBy(DefaultAllocBy), deAllocBy(DefaultAllocBy), MaxAllocBy(MaximumAllocBy), FirstAllocBy(DefaultAllocBy) {
  SetSize(size);
}

void TVDRIntegerArray::Reallocate(int32_t capacity) {
  Items.resize(static_cast<size_t>(capacity));
  Items.shrink_to_fit();
  AllocItemCount = capacity;
}

void TVDRIntegerArray::SetSize(int32_t newSize) {
  if (newSize <= 0) {
    // An array emptied after each use (the pages of a commit) grows again
    // from its first step: else each refill took the largest step at once,
    // zeroing that many items for a few.
    Reallocate(0);
    ItemCount = 0;
    AllocBy = deAllocBy = FirstAllocBy;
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
    FListed.clear();
    FBitCount = FNonZeroBitCount = 0;
    FSetFrom = INT32_MAX;
    FSetTo = -1;
    return;
  }
  if (Listed()) {
    FListed.erase(std::lower_bound(FListed.begin(), FListed.end(), Value), FListed.end());
    FBitCount = Value;
    FNonZeroBitCount = static_cast<int32_t>(FListed.size());
    return;
  }
  const int32_t bytes = (Value + 7) / 8;
  const bool shrinks = Value < FBitCount;
  if (bytes != ByteCount()) MemoryManager.ReallocMemAndClearTail(FBits, bytes);
  FBitCount = Value;
  ClearTailBits();
  if (shrinks) {
    FNonZeroBitCount = CountSetBits(FBitCount);
    FSetTo = std::min(FSetTo, FBitCount - 1);
  }
}

void TVDRBitsArray::ToMap() {
  FBits = static_cast<uint8_t*>(MemoryManager.AllocMem(ByteCount()));
  for (const int32_t bit : FListed) FBits[bit >> 3] |= static_cast<uint8_t>(1u << (bit & 7));
  FSetFrom = FListed.empty() ? INT32_MAX : FListed.front();
  FSetTo = FListed.empty() ? -1 : FListed.back();
  FListed.clear();
}

// Bits past the end in the last byte stay clear, so that whole-byte counts
// and a later growth see no stale bits.
void TVDRBitsArray::ClearTailBits() {
  if (FBitCount % 8 != 0) FBits[FBitCount / 8] &= static_cast<uint8_t>((1u << (FBitCount % 8)) - 1);
}

int32_t TVDRBitsArray::GetNonZeroBitCount() const {
  if (Listed()) return static_cast<int32_t>(FListed.size());
  int32_t count = 0;
  for (int32_t bit = 0; bit < FBitCount; ++bit) count += BitAt(bit);
  return count;
}

bool TVDRBitsArray::GetBit(int32_t BitNo) const {
  if (BitNo < 0 || BitNo >= FBitCount)
    throw EVDRException(10394, "Invalid bit no = %d, number of bits = %d", BitNo, FBitCount);
  return Listed() ? std::binary_search(FListed.begin(), FListed.end(), BitNo) : BitAt(BitNo);
}

void TVDRBitsArray::SetBit(int32_t BitNo, bool Value) {
  if (BitNo < 0 || BitNo >= FBitCount)
    throw EVDRException(10395, "Invalid bit no = %d, number of bits = %d", BitNo, FBitCount);
  if (Listed()) {
    const auto at = std::lower_bound(FListed.begin(), FListed.end(), BitNo);
    if ((at != FListed.end() && *at == BitNo) == Value) return;
    if (!Value) {
      FListed.erase(at);
      --FNonZeroBitCount;
      return;
    }
    if (FListed.size() < kMostListedBits) {
      FListed.insert(at, BitNo);
      ++FNonZeroBitCount;
      return;
    }
    ToMap();
  }
  if (BitAt(BitNo) == Value) return;
  const auto mask = static_cast<uint8_t>(1u << (BitNo & 7));
  if (Value) {
    FBits[BitNo >> 3] |= mask;
    ++FNonZeroBitCount;
    FSetFrom = std::min(FSetFrom, BitNo);
    FSetTo = std::max(FSetTo, BitNo);
  } else {
    FBits[BitNo >> 3] &= static_cast<uint8_t>(~mask);
    --FNonZeroBitCount;
  }
}

void TVDRBitsArray::SetBits(std::span<int32_t> Bits) {
  if (Bits.empty()) return;
  std::sort(Bits.begin(), Bits.end());
  Bits = Bits.first(static_cast<size_t>(std::unique(Bits.begin(), Bits.end()) - Bits.begin()));
  // A bit out of range fails as SetBit fails, with nothing set.
  for (const int32_t end : {Bits.front(), Bits.back()})
    if (end < 0 || end >= FBitCount) SetBit(end, true);
  if (Listed()) {
    if (FListed.empty() && Bits.size() <= kMostListedBits) {
      FListed.assign(Bits.begin(), Bits.end());
      FNonZeroBitCount = static_cast<int32_t>(FListed.size());
      return;
    }
    std::vector<int32_t> merged;
    merged.reserve(FListed.size() + Bits.size());
    std::set_union(FListed.begin(), FListed.end(), Bits.begin(), Bits.end(), std::back_inserter(merged));
    if (merged.size() <= kMostListedBits) {
      FListed.swap(merged);
      FNonZeroBitCount = static_cast<int32_t>(FListed.size());
      return;
    }
    ToMap();
  }
  for (const int32_t bit : Bits) SetBit(bit, true);
}

int32_t TVDRBitsArray::GetBitNoByBitPosition(int32_t BitPosition) const {
  if (BitPosition < 0 || BitPosition >= FNonZeroBitCount)
    throw EVDRException(10428, "Invalid bit no = %d, number of bits = %d", BitPosition, FNonZeroBitCount);
  if (Listed()) return FListed[static_cast<size_t>(BitPosition)];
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
  if (Listed()) return static_cast<int32_t>(std::upper_bound(FListed.begin(), FListed.end(), BitNo) - FListed.begin()) - 1;
  if (FNonZeroBitCount == FBitCount) return BitNo;
  return CountSetBits(BitNo + 1) - 1;
}

void TVDRBitsArray::SetAllBits() {
  if (FBitCount == 0) return;
  if (Listed()) ToMap();
  std::memset(FBits, 255, static_cast<size_t>(ByteCount()));
  ClearTailBits();
  FNonZeroBitCount = FBitCount;
  FSetFrom = 0;
  FSetTo = FBitCount - 1;
}

bool TVDRBitsArray::FindBit(bool Value, int32_t& BitNo) const {
  if (Listed()) {
    if (Value) {
      if (FListed.empty()) return false;
      BitNo = FListed.front();
      return true;
    }
    // Listed bit k is at least k, and stays above k once a bit is missing
    // before it: the first clear bit is where that starts.
    size_t low = 0, high = FListed.size();
    while (low < high) {
      const size_t mid = low + (high - low) / 2;
      if (FListed[mid] == static_cast<int32_t>(mid)) low = mid + 1;
      else high = mid;
    }
    if (static_cast<int32_t>(low) >= FBitCount) return false;
    BitNo = static_cast<int32_t>(low);
    return true;
  }
  for (int32_t bit = 0; bit < FBitCount; ++bit) {
    if (BitAt(bit) == Value) {
      BitNo = bit;
      return true;
    }
  }
  return false;
}

// Bits 64 * Word .. 64 * Word + 63, the lowest first; bytes past the end
// count as clear.
uint64_t TVDRBitsArray::WordAt(int32_t Word) const {
  static_assert(std::endian::native == std::endian::little, "bit k of a word is bit k of its bytes in order");
  uint64_t word = 0;
  const int32_t first = Word * 8;
  if (first + 8 <= ByteCount())
    std::memcpy(&word, FBits + first, 8);
  else
    std::memcpy(&word, FBits + first, static_cast<size_t>(ByteCount() - first));
  return word;
}

// Whole words at a time, and only between the first and last bit ever set:
// a search over a big, sparse map (a few hits among all records of the
// file) stepped bit by bit or byte by byte through the gaps between hits
// and on to the end of the map, and a search from the start of the map
// walked every word below the first hit.
bool TVDRBitsArray::Find(bool Restart, bool GoForward, int32_t CurBitNo, int32_t& FoundBitNo) const {
  int32_t bit = Restart ? (GoForward ? 0 : FBitCount - 1) : CurBitNo + (GoForward ? 1 : -1);
  if (bit < 0 || bit >= FBitCount) return false;
  if (Listed()) {
    if (GoForward) {
      const size_t hint = FListedHint;
      const bool after_hint = hint < FListed.size() && FListed[hint] < bit &&
                              (hint + 1 == FListed.size() || FListed[hint + 1] >= bit);
      const auto at = after_hint ? FListed.begin() + static_cast<std::ptrdiff_t>(hint + 1)
                                 : std::lower_bound(FListed.begin(), FListed.end(), bit);
      if (at == FListed.end()) return false;
      FListedHint = static_cast<size_t>(at - FListed.begin());
      FoundBitNo = *at;
    } else {
      const auto after = std::upper_bound(FListed.begin(), FListed.end(), bit);
      if (after == FListed.begin()) return false;
      FoundBitNo = *(after - 1);
    }
    return true;
  }
  if (FSetFrom > FSetTo || (GoForward ? bit > FSetTo : bit < FSetFrom)) return false;
  bit = GoForward ? std::max(bit, FSetFrom) : std::min(bit, FSetTo);
  int32_t w = bit >> 6;
  const int32_t shift = bit & 63;
  if (GoForward) {
    const int32_t lastWord = FSetTo >> 6;
    uint64_t word = WordAt(w) & (~uint64_t{0} << shift);
    while (word == 0) {
      if (++w > lastWord) return false;
      word = WordAt(w);
    }
    FoundBitNo = w * 64 + std::countr_zero(word);
    return FoundBitNo < FBitCount;
  }
  const int32_t firstWord = FSetFrom >> 6;
  uint64_t word = WordAt(w) & (shift == 63 ? ~uint64_t{0} : (uint64_t{1} << (shift + 1)) - 1);
  while (word == 0) {
    if (--w < firstWord) return false;
    word = WordAt(w);
  }
  FoundBitNo = w * 64 + 63 - std::countl_zero(word);
  return true;
}

void TVDRBitsArray::SaveToStream(TStream& Stream) const {
  SaveDataToStream(&FBitCount, 4, Stream, 10398);
  SaveDataToStream(&FNonZeroBitCount, 4, Stream, 10427);
  if (FBitCount == 0) return;
  if (!Listed()) {
    SaveDataToStream(FBits, ByteCount(), Stream, 10400);
    return;
  }
  std::vector<uint8_t> bytes(static_cast<size_t>(ByteCount()));
  for (const int32_t bit : FListed) bytes[static_cast<size_t>(bit >> 3)] |= static_cast<uint8_t>(1u << (bit & 7));
  SaveDataToStream(bytes.data(), ByteCount(), Stream, 10400);
}

void TVDRBitsArray::LoadFromStream(TStream& Stream) {
  int32_t bitCount = 0;
  int32_t nonZero = 0;
  LoadDataFromStream(&bitCount, 4, Stream, 10401);
  LoadDataFromStream(&nonZero, 4, Stream, 10426);
  SetSize(0);
  SetSize(bitCount);
  if (FBitCount == 0) return;
  ToMap();
  LoadDataFromStream(FBits, ByteCount(), Stream, 10402);
  ClearTailBits();
  // Counted again rather than trusted: the bytes come from a file.
  FNonZeroBitCount = CountSetBits(FBitCount);
  FSetFrom = 0;
  FSetTo = FBitCount - 1;
}

// ------------------------------------------------------------ engine names

namespace {

// What GetTemporaryName writes at each place of the braced GUID, by the
// class of its characters (none for any other): a name is tested against
// it with every kept result table a statement asks for, all places at once
// without a branch per character.
enum guid_char : uint8_t { kHexDigit = 1, kDash = 2, kOpen = 4, kClose = 8 };

constexpr std::array<uint8_t, 256> kGuidCharClass = [] {
  std::array<uint8_t, 256> classes{};
  for (const char c : std::string_view("0123456789ABCDEF")) classes[static_cast<unsigned char>(c)] = kHexDigit;
  classes['-'] = kDash;
  classes['{'] = kOpen;
  classes['}'] = kClose;
  return classes;
}();

constexpr std::array<uint8_t, kGuidTextLength> kGuidLayout = [] {
  std::array<uint8_t, kGuidTextLength> layout{};
  layout.fill(kHexDigit);
  layout.front() = kOpen;
  layout.back() = kClose;
  for (const int k : {9, 14, 19, 24}) layout[static_cast<size_t>(k)] = kDash;
  return layout;
}();

// The two upper-case hexadecimal digits of every byte value.
constexpr std::array<std::array<char, 2>, 256> kHexPairs = [] {
  constexpr std::string_view kDigits = "0123456789ABCDEF";
  std::array<std::array<char, 2>, 256> pairs{};
  for (size_t b = 0; b < pairs.size(); ++b) pairs[b] = {kDigits[b >> 4], kDigits[b & 0x0F]};
  return pairs;
}();

// Where each byte's two digits stand in the braced GUID: past the brace and
// the dashes before the byte.
constexpr std::array<uint8_t, 16> kGuidByteAt = [] {
  std::array<uint8_t, 16> at{};
  for (size_t i = 0; i < at.size(); ++i) at[i] = static_cast<uint8_t>(1 + 2 * i + (i >= 4) + (i >= 6) + (i >= 8) + (i >= 10));
  return at;
}();

}  // namespace

std::string GetTemporaryName(const std::string& Prefix) {
  static thread_local std::mt19937_64 generator{std::random_device{}()};
  uint8_t g[16];
  for (int i = 0; i < 16; i += 8) {
    const uint64_t r = generator();
    std::memcpy(g + i, &r, 8);
  }
  g[6] = static_cast<uint8_t>((g[6] & 0x0F) | 0x40);  // version 4
  g[8] = static_cast<uint8_t>((g[8] & 0x3F) | 0x80);  // variant 1
  // Written into place a byte's two digits at a time: every computed result
  // column without an alias gets a name, in every statement anew.
  std::string name(Prefix.size() + kGuidTextLength, '-');
  char* const guid = std::copy(Prefix.begin(), Prefix.end(), name.data());
  guid[0] = '{';
  for (size_t i = 0; i < 16; ++i) std::memcpy(guid + kGuidByteAt[i], kHexPairs[g[i]].data(), 2);
  guid[kGuidTextLength - 1] = '}';
  return name;
}

bool IsTemporaryName(std::string_view Name, std::string_view Prefix) {
  if (Name.size() != Prefix.size() + kGuidTextLength || !Name.starts_with(Prefix)) return false;
  const std::string_view guid = Name.substr(Prefix.size());
  uint8_t differs = 0;
  // Unrolled, each place's class is a constant: a kept result table asks
  // this of its unnamed columns with every statement it may serve.
#pragma GCC unroll 38
  for (size_t k = 0; k < kGuidTextLength; ++k)
    differs |= static_cast<uint8_t>(kGuidCharClass[static_cast<unsigned char>(guid[k])] ^ kGuidLayout[k]);
  return differs == 0;
}
