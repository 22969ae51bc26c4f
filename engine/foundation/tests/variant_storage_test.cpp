// Where a value keeps its bytes: inside the variant up to kInlineSize, in a
// block of the memory manager above it, or in bytes somebody else keeps.
// Every copy, move and change must carry the bytes across that boundary and
// leave no block behind.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/foundation/VDRMemoryManager.h"
#include "engine/foundation/VDRVariant.h"

namespace {

constexpr int32_t kInline = TVDRVariant::kInlineSize;

// Size bytes that differ from value to value (Seed) and from byte to byte.
std::vector<uint8_t> Pattern(int32_t Size, uint8_t Seed) {
  std::vector<uint8_t> bytes(static_cast<size_t>(Size));
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(Seed + i * 7 + 1);
  return bytes;
}

std::vector<uint8_t> BytesOf(const TVDRVariant& V) {
  const auto* p = static_cast<const uint8_t*>(V.pData());
  return p == nullptr ? std::vector<uint8_t>{} : std::vector<uint8_t>(p, p + V.DataSize());
}

int64_t Allocated() { return MemoryManager.TotalMemAllocated(); }

// Sizes around the boundary, and one far above it.
const int32_t kSizes[] = {1, kInline - 1, kInline, kInline + 1, 3 * kInline};

// The ways a value can hold its bytes before something is put into it.
enum class Held { Null, Inline, Heap, Linked, Shared };
const Held kHeld[] = {Held::Null, Held::Inline, Held::Heap, Held::Linked, Held::Shared};

const char* NameOf(Held H) {
  static constexpr const char* kNames[] = {"null", "inline", "heap", "linked", "shared"};
  return kNames[static_cast<int>(H)];
}

// Bytes another party keeps for the Linked and Shared states; the shared
// ones are scribbled over when their last holder lets them go, so that a
// value reading them after that sees it.
struct Outside {
  std::vector<uint8_t> linked = Pattern(2 * kInline, 90);
  std::shared_ptr<std::vector<uint8_t>> shared{new std::vector<uint8_t>(Pattern(2 * kInline, 60)),
                                               [](std::vector<uint8_t>* v) {
                                                 std::fill(v->begin(), v->end(), uint8_t{0xEE});
                                                 delete v;
                                               }};
};

void Prepare(TVDRVariant& V, Held H, Outside& O) {
  switch (H) {
    case Held::Null: V.Clear(bftBlob); break;
    case Held::Inline: V.SetData(Pattern(8, 30).data(), 8, bftBlob, true); break;
    case Held::Heap: V.SetData(Pattern(5 * kInline, 40).data(), 5 * kInline, bftBlob, true); break;
    case Held::Linked: V.SetData(O.linked.data(), static_cast<int32_t>(O.linked.size()), bftBlob, false); break;
    case Held::Shared:
      V.ShareData(O.shared, O.shared->data(), static_cast<int32_t>(O.shared->size()), bftBlob);
      break;
  }
}

TEST(EngineValueStorage, OnlyValuesAboveTheInlineSizeTakeABlock) {
  for (const int32_t size : kSizes) {
    SCOPED_TRACE(size);
    const int64_t before = Allocated();
    {
      const auto bytes = Pattern(size, 1);
      TVDRVariant v;
      v.SetData(bytes.data(), size, bftBlob, true);
      EXPECT_EQ(Allocated() - before, size > kInline ? size : 0);
      EXPECT_EQ(BytesOf(v), bytes);
      EXPECT_FALSE(v.IsDataLinked());
    }
    EXPECT_EQ(Allocated(), before);
  }
}

// Every typed value of the engine fits inside; a text does up to
// kInlineSize bytes with its terminator.
TEST(EngineValueStorage, TypedValuesRoundTripInsideAndAcrossMoves) {
  struct Case {
    const char* name;
    void (*set)(TVDRVariant&);
    bool inside;
  };
  const Case cases[] = {
      {"int8", [](TVDRVariant& v) { v.SetAsShortint(-100); }, true},
      {"int16", [](TVDRVariant& v) { v.SetAsSmallint(-30000); }, true},
      {"int32", [](TVDRVariant& v) { v.SetAsInteger(-2000000000); }, true},
      {"int64", [](TVDRVariant& v) { v.SetAsInt64(int64_t{1} << 50); }, true},
      {"uint8", [](TVDRVariant& v) { v.SetAsByte(250); }, true},
      {"uint16", [](TVDRVariant& v) { v.SetAsWord(65000); }, true},
      {"uint32", [](TVDRVariant& v) { v.SetAsCardinal(4000000000u); }, true},
      {"single", [](TVDRVariant& v) { v.SetAsSingle(1.5f); }, true},
      {"double", [](TVDRVariant& v) { v.SetAsDouble(-2.25); }, true},
      {"extended", [](TVDRVariant& v) { v.SetAsExtended(3.125L); }, true},
      {"currency", [](TVDRVariant& v) { v.SetAsCurrency(12.34); }, true},
      {"date", [](TVDRVariant& v) { v.SetAsVDRDate(738000); }, true},
      {"time", [](TVDRVariant& v) { v.SetAsVDRTime(45000000); }, true},
      {"datetime", [](TVDRVariant& v) { v.SetAsVDRDateTime({738000, 45000000}); }, true},
      {"logical", [](TVDRVariant& v) { v.SetAsBoolean(true); }, true},
      {"text below", [](TVDRVariant& v) { v.SetAsAnsiString(std::string(kInline - 2, 'a')); }, true},
      {"text at", [](TVDRVariant& v) { v.SetAsAnsiString(std::string(kInline - 1, 'b')); }, true},
      {"text above", [](TVDRVariant& v) { v.SetAsAnsiString(std::string(kInline, 'c')); }, false},
      {"wide text at", [](TVDRVariant& v) { v.SetAsWideString(std::u16string(kInline / 2 - 1, u'\u00e4')); }, true},
      {"wide text above", [](TVDRVariant& v) { v.SetAsWideString(std::u16string(kInline / 2, u'\u00f6')); }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int64_t before = Allocated();
    {
      TVDRVariant original;
      c.set(original);
      EXPECT_EQ(Allocated() - before, c.inside ? 0 : original.DataSize());
      TVDRVariant copy;
      copy.Assign(original, true);
      EXPECT_NE(copy.pData(), original.pData());
      TVDRVariant moved(std::move(copy));
      EXPECT_TRUE(copy.IsNull());
      TVDRVariant target;
      target.SetAsInteger(1);
      target = std::move(moved);
      EXPECT_TRUE(moved.IsNull());
      EXPECT_EQ(target.DataType(), original.DataType());
      EXPECT_EQ(BytesOf(target), BytesOf(original));
      EXPECT_EQ(target.Compare(original, true, false, false), cmprEqual);
      EXPECT_EQ(target.AsAnsiString(), original.AsAnsiString());
    }
    EXPECT_EQ(Allocated(), before);
  }
}

// From each way of holding bytes to each other, by copy, move construction
// and move assignment: the target has the source's bytes, a copy is its
// own, a moved-from value is null, and nothing is left allocated.
TEST(EngineValueStorage, CopiesAndMovesBetweenEveryKindOfHolding) {
  for (const Held from : kHeld) {
    for (const Held to : kHeld) {
      SCOPED_TRACE(std::string(NameOf(from)) + " into " + NameOf(to));
      const int64_t before = Allocated();
      {
        Outside outside;
        TVDRVariant source;
        Prepare(source, from, outside);
        const auto expected = BytesOf(source);
        const bool sourceNull = source.IsNull();

        TVDRVariant copied;
        Prepare(copied, to, outside);
        copied.Assign(source, true);
        EXPECT_EQ(BytesOf(copied), expected);
        EXPECT_EQ(copied.IsNull(), sourceNull);
        EXPECT_FALSE(copied.IsDataLinked());
        EXPECT_EQ(copied.SharedOwner(), nullptr);

        TVDRVariant assigned;
        Prepare(assigned, to, outside);
        TVDRVariant movedOnce(std::move(source));
        EXPECT_TRUE(source.IsNull());
        EXPECT_EQ(source.pData(), nullptr);
        EXPECT_EQ(source.SharedOwner(), nullptr);
        assigned = std::move(movedOnce);
        EXPECT_TRUE(movedOnce.IsNull());
        EXPECT_EQ(BytesOf(assigned), expected);
        EXPECT_EQ(assigned.IsDataLinked(), from == Held::Linked || from == Held::Shared);
        EXPECT_EQ(assigned.SharedOwner() != nullptr, from == Held::Shared);

        // The shared bytes live on in the moved value alone.
        outside.shared.reset();
        EXPECT_EQ(BytesOf(assigned), expected);
        EXPECT_EQ(BytesOf(copied), expected);
      }
      EXPECT_EQ(Allocated(), before);
    }
  }
}

TEST(EngineValueStorage, SelfAssignmentKeepsTheValue) {
  for (const Held held : kHeld) {
    SCOPED_TRACE(NameOf(held));
    Outside outside;
    TVDRVariant v;
    Prepare(v, held, outside);
    const auto expected = BytesOf(v);
    v.Assign(v, true);
    EXPECT_EQ(BytesOf(v), expected);
    v.Assign(v, false);
    EXPECT_EQ(BytesOf(v), expected);
    TVDRVariant& alias = v;
    v = std::move(alias);
    EXPECT_EQ(BytesOf(v), expected);
    // A value set from its own bytes.
    if (held == Held::Null) continue;
    v.SetData(v.pData(), v.DataSize(), v.DataType(), true);
    EXPECT_EQ(BytesOf(v), expected);
    EXPECT_FALSE(v.IsDataLinked());
  }
}

// One value set again and again, growing and shrinking across the boundary,
// each time from bytes outside and from a part of its own bytes.
TEST(EngineValueStorage, SetDataGrowsAndShrinksAcrossTheBoundary) {
  const int32_t steps[] = {4, kInline, kInline + 1, 3 * kInline, kInline + 1, kInline, 1, 3 * kInline, 8};
  const int64_t before = Allocated();
  {
    TVDRVariant v;
    uint8_t seed = 0;
    for (const int32_t size : steps) {
      SCOPED_TRACE(size);
      const auto bytes = Pattern(size, ++seed);
      v.SetData(bytes.data(), size, bftBlob, true);
      EXPECT_EQ(BytesOf(v), bytes);
      EXPECT_EQ(v.DataSize(), size);
      // The last bytes of its own, moved to the front (overlapping).
      const int32_t tail = std::max(1, size / 2);
      const auto expected = std::vector<uint8_t>(bytes.end() - tail, bytes.end());
      v.SetData(static_cast<const uint8_t*>(v.pData()) + (size - tail), tail, bftBlob, true);
      EXPECT_EQ(BytesOf(v), expected);
    }
  }
  EXPECT_EQ(Allocated(), before);
}

// A block the value owns is written over while the new value fits it and
// is at least half its size; otherwise it is given back.
TEST(EngineValueStorage, AnOwnedBlockIsReusedOnlyWhileTheValueFitsIt) {
  const int64_t before = Allocated();
  {
    TVDRVariant v;
    const int32_t big = 4 * kInline;
    v.SetData(Pattern(big, 1).data(), big, bftBlob, true);
    const void* block = v.pData();
    struct Step {
      int32_t size;
      bool sameBlock;
      int64_t allocated;
    };
    const Step steps[] = {
        {big, true, big},            // same size
        {big / 2, true, big},        // half: still kept
        {big, true, big},            // back up to the block's size
        {big / 2 - 1, false, big / 2 - 1},  // less than half: a block of its own size
        {big / 2, false, big / 2},          // larger than the block: a new one
    };
    uint8_t seed = 10;
    for (const Step& s : steps) {
      SCOPED_TRACE(s.size);
      const auto bytes = Pattern(s.size, ++seed);
      v.SetData(bytes.data(), s.size, bftBlob, true);
      EXPECT_EQ(v.pData() == block, s.sameBlock);
      EXPECT_EQ(Allocated() - before, s.allocated);
      EXPECT_EQ(BytesOf(v), bytes);
      block = v.pData();
    }
  }
  EXPECT_EQ(Allocated(), before);
}

// A value taken from shared bytes that it held itself: the bytes are read
// before the value lets them go (the keeper scribbles over them).
TEST(EngineValueStorage, SharedBytesAreCopiedBeforeTheyAreLetGo) {
  for (const int32_t size : {8, kInline + 8}) {
    SCOPED_TRACE(size);
    Outside outside;
    TVDRVariant v;
    Prepare(v, Held::Shared, outside);
    const std::weak_ptr<std::vector<uint8_t>> watch = outside.shared;
    outside.shared.reset();
    const auto held = BytesOf(v);
    const auto expected = std::vector<uint8_t>(held.begin(), held.begin() + size);
    v.SetData(v.pData(), size, bftBlob, true);
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(BytesOf(v), expected);
    EXPECT_FALSE(v.IsDataLinked());
  }
}

// Values in a growing vector are moved at every reallocation; each keeps
// its bytes wherever they are held.
TEST(EngineValueStorage, ValuesKeepTheirBytesWhenTheirVectorGrows) {
  Outside outside;
  std::vector<TVDRVariant> values;
  std::vector<std::vector<uint8_t>> expected;
  for (int i = 0; i < 40; ++i) {
    TVDRVariant v;
    const Held held = kHeld[i % 5];
    if (held == Held::Inline || held == Held::Heap) {
      const int32_t size = kSizes[(i / 5) % 5];
      v.SetData(Pattern(size, static_cast<uint8_t>(i)).data(), size, bftBlob, true);
    } else {
      Prepare(v, held, outside);
    }
    expected.push_back(BytesOf(v));
    values.push_back(std::move(v));
  }
  outside.shared.reset();
  for (size_t i = 0; i < values.size(); ++i) EXPECT_EQ(BytesOf(values[i]), expected[i]) << i;
}

}  // namespace
