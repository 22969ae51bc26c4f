/*
 * Pins down how the engine's integer array, bit array, null flags and temporary names behave at
 * their edges. The integer array tests follow capacity and the two step sizes through appends and
 * deletes. The larger bit array tests keep a std::vector<bool> beside the array, make the same
 * changes to both and compare the answers, so a change made to one must be made to the other.
 * Others set up two arrays by different routes and compare their streams, which carry size, count
 * and bits. Error cases are told apart by native code.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "engine/foundation/VDRArrays.h"
#include "engine/foundation/VDRError.h"
#include "engine/foundation/VDRStream.h"
#include "engine/foundation/testing/NativeError.h"

using engine_test::native_error_of;

namespace {

// The step doubles before it is used: 16 becomes 32 at the first append, and the 33rd item adds 64
// to 32, which gives 96.
TEST(IntegerArray, GrowthStepDoublesUpToItsMaximum) {
  TVDRIntegerArray a(0, 16, 1024);
  a.Append(1);
  EXPECT_EQ(a.AllocItemCount, 32);
  for (int i = 2; i <= 32; ++i) a.Append(i);
  EXPECT_EQ(a.AllocItemCount, 32);
  a.Append(33);
  EXPECT_EQ(a.AllocItemCount, 96);
  EXPECT_EQ(a.AllocBy, 64);
  // With the step doubling at each growth, capacity goes from 96 to 224, 480, 992 and 2016, so
  // 2000 items end on a step of 1024.
  for (int i = 34; i <= 2000; ++i) a.Append(i);
  EXPECT_EQ(a.AllocBy, 1024) << "bounded by the maximum step";
  EXPECT_EQ(a.ItemCount, 2000);
  for (int i = 0; i < 2000; ++i) ASSERT_EQ(a.Items[static_cast<size_t>(i)], i + 1);
}

// Emptying puts both steps back to their first value. Without that, the single item appended
// afterwards would bring a block sized for the old 2000.
TEST(IntegerArray, AnEmptiedArrayGrowsAgainFromItsFirstStep) {
  TVDRIntegerArray a(0, 16, 1024);
  for (int i = 1; i <= 2000; ++i) a.Append(i);
  // Deleting one by one passes the shrink threshold several times and so raises it, which makes
  // its return to 16 visible below.
  for (int i = 0; i < 200; ++i) a.Delete(0);
  a.SetSize(0);
  a.Append(7);
  EXPECT_EQ(a.AllocItemCount, 32);
  EXPECT_EQ(a.AllocBy, 32);
  EXPECT_EQ(a.deAllocBy, 16);
  EXPECT_EQ(a.Items[0], 7);
}

// The threshold counts free slots and must be exceeded, not just met. A shrink cuts capacity to
// the item count and doubles the threshold, so that a long run of deletes reallocates ever more
// rarely.
TEST(IntegerArray, ShrinksOnlyPastTheThresholdWhichThenDoubles) {
  TVDRIntegerArray a(100, 16, 1024);
  const int32_t capacity = a.AllocItemCount;
  EXPECT_EQ(capacity, 100);
  for (int i = 0; i < 16; ++i) a.Delete(0);
  EXPECT_EQ(a.AllocItemCount, capacity) << "16 free slots are not more than the threshold";
  // The 17th delete leaves 83 items in 100 slots; 17 free slots are more than 16, so capacity
  // drops to 83 and the threshold becomes 32.
  a.Delete(0);
  EXPECT_EQ(a.ItemCount, 83);
  EXPECT_EQ(a.AllocItemCount, 83);
  EXPECT_EQ(a.deAllocBy, 32);
  // These 32 deletes leave 51 items and exactly 32 free slots, so nothing shrinks yet. The next
  // one makes it 33 free, and capacity falls to 50.
  for (int i = 0; i < 32; ++i) a.Delete(0);
  EXPECT_EQ(a.AllocItemCount, 83);
  a.Delete(0);
  EXPECT_EQ(a.AllocItemCount, 50);
  EXPECT_EQ(a.deAllocBy, 64);
  a.SetSize(0);
  EXPECT_EQ(a.AllocItemCount, 0);
  EXPECT_TRUE(a.Items.empty());
}

TEST(IntegerArray, InsertDeleteSearchAssign) {
  TVDRIntegerArray a(0, 4, 64);
  for (int v : {10, 20, 30}) a.Append(v);
  a.Insert(1, 15);
  // A position past the end appends: 99 in an array of four items puts 40 last.
  a.Insert(99, 40);
  a.Insert(0, 5);
  // Only the first ItemCount entries are compared, as Items can hold spare slots behind them.
  EXPECT_EQ(std::vector<int32_t>(a.Items.begin(), a.Items.begin() + a.ItemCount),
            (std::vector<int32_t>{5, 10, 15, 20, 30, 40}));
  a.Delete(2);
  EXPECT_EQ(a.IndexOf(20), 2);
  EXPECT_EQ(a.IndexOf(15), -1);
  EXPECT_TRUE(a.IsValueExists(40));
  EXPECT_FALSE(a.IsValueExists(15));
  // The target starts with three items of its own, so Assign has to replace them and their count,
  // not add to them.
  TVDRIntegerArray b(3, 4, 64);
  b.Assign(a);
  EXPECT_EQ(b.ItemCount, 5);
  EXPECT_EQ(std::vector<int32_t>(b.Items.begin(), b.Items.begin() + 5), (std::vector<int32_t>{5, 10, 20, 30, 40}));
}

// A position is the rank of a set bit, counted from 0: with bits 0 and 9 set, position 1 is bit 9
// and bit 9 has position 1. Find takes a flag for a fresh search, the direction and the bit to go
// on from, which is itself left out.
TEST(BitsArray, RanksAndSearch) {
  TVDRBitsArray bits;
  bits.SetSize(10);
  bits.SetBit(0, true);
  bits.SetBit(9, true);
  EXPECT_EQ(bits.NonZeroBitCount(), 2);
  EXPECT_EQ(bits.GetBitNoByBitPosition(0), 0);
  EXPECT_EQ(bits.GetBitNoByBitPosition(1), 9);
  EXPECT_EQ(bits.GetBitPositionByBitNo(9), 1);
  // A clear bit gets the rank of the nearest set bit before it: for bit 5 that is bit 0, so
  // position 0.
  EXPECT_EQ(bits.GetBitPositionByBitNo(5), 0);
  int32_t found = -1;
  EXPECT_TRUE(bits.Find(true, true, 0, found));
  EXPECT_EQ(found, 0);
  EXPECT_TRUE(bits.Find(false, true, found, found));
  EXPECT_EQ(found, 9);
  EXPECT_FALSE(bits.Find(false, true, found, found));
  // A fresh search takes no notice of the current bit: backward with 0 given, it still starts from
  // the end and finds bit 9.
  EXPECT_TRUE(bits.Find(true, false, 0, found));
  EXPECT_EQ(found, 9);
  EXPECT_TRUE(bits.FindBit(false, found));
  EXPECT_EQ(found, 1);

  bits.SetBit(3, true);
  bits.SetBit(3, true);
  EXPECT_EQ(bits.NonZeroBitCount(), 3) << "setting a set bit counts once";
  bits.SetBit(3, false);
  EXPECT_EQ(bits.NonZeroBitCount(), 2);

  bits.SetAllBits();
  // Ten bits take two bytes, yet the count must be 10 and not 16: the spare bits of the last byte
  // do not count.
  EXPECT_EQ(bits.NonZeroBitCount(), 10);
  EXPECT_EQ(bits.GetNonZeroBitCount(), 10);
  EXPECT_EQ(bits.GetBitNoByBitPosition(7), 7);
  EXPECT_EQ(bits.GetBitPositionByBitNo(7), 7);
  EXPECT_FALSE(bits.FindBit(false, found));
}

// Searches over sparse maps of sizes around byte edges find, from every
// start and in both directions, the bit a plain walk finds.
TEST(BitsArray, SearchAgreesWithAPlainWalk) {
  const std::vector<std::vector<int32_t>> sets = {{},         {0},        {7},  {8},       {15, 16}, {63, 64, 65},
                                                  {3, 40, 41, 199}, {127, 128}, {500}, {0, 1023}, {1079}};
  for (const int32_t size : {1, 8, 9, 64, 67, 200, 1024, 1080}) {
    for (const std::vector<int32_t>& set : sets) {
      TVDRBitsArray bits;
      bits.SetSize(size);
      std::vector<bool> plain(static_cast<size_t>(size));
      // Bits beyond the size are left out, so one set serves every size; {500} in a map of 64 bits
      // is simply an empty map.
      for (const int32_t b : set)
        if (b < size) {
          bits.SetBit(b, true);
          plain[static_cast<size_t>(b)] = true;
        }
      // The reference answer: the first set bit from a start in steps of 1 or -1. A start outside
      // the map gives -1, which is what a search on from the last bit, or backward from bit 0,
      // must answer.
      const auto walk = [&](int32_t from, int step) {
        for (int32_t b = from; b >= 0 && b < size; b += step)
          if (plain[static_cast<size_t>(b)]) return b;
        return -1;
      };
      for (const bool forward : {true, false}) {
        SCOPED_TRACE("size " + std::to_string(size) + (forward ? " forward" : " backward"));
        int32_t found = -1;
        const int32_t first = walk(forward ? 0 : size - 1, forward ? 1 : -1);
        EXPECT_EQ(bits.Find(true, forward, 0, found) ? found : -1, first);
        for (int32_t current = 0; current < size; ++current) {
          // Reset each time, so that a search which reports success without writing its result
          // cannot pass on the answer of the step before.
          found = -1;
          EXPECT_EQ(bits.Find(false, forward, current, found) ? found : -1,
                    walk(current + (forward ? 1 : -1), forward ? 1 : -1))
              << "from " << current;
        }
      }
    }
  }
}

// The search skips what lies outside the bits ever set: after every kind of
// change (bits set and cleared, the map cut and grown, all set, read from a
// stream, emptied) it still finds what a plain walk finds.
TEST(BitsArray, SearchAgreesWithAPlainWalkAfterEveryChange) {
  TVDRBitsArray bits;
  std::vector<bool> plain;
  // Bits added by growing are clear in the plain copy, so bits cut off earlier must not come back
  // in the array either.
  const auto resize = [&](int32_t Size) {
    bits.SetSize(Size);
    plain.resize(static_cast<size_t>(std::max(Size, 0)), false);
  };
  const auto set = [&](int32_t Bit, bool Value) {
    bits.SetBit(Bit, Value);
    plain[static_cast<size_t>(Bit)] = Value;
  };
  struct change {
    const char* what;
    std::function<void()> apply;
  };
  // The order matters, as each change works on what the one before left. Bit 650, for example, is
  // cut off at size 400 and must still be clear once the size is 1000.
  const std::vector<change> changes = {
      {"bits in the middle", [&] { resize(700); set(300, true); set(310, true); }},
      {"the last one cleared", [&] { set(310, false); }},
      {"one far out", [&] { set(650, true); }},
      {"one near the start", [&] { set(5, true); }},
      {"cut below the far one", [&] { resize(400); }},
      {"grown again", [&] { resize(1000); }},
      {"all set", [&] {
         // SetAllBits covers the current size only, here 1000 bits, and the copy is filled to the
         // same length.
         bits.SetAllBits();
         plain.assign(plain.size(), true);
       }},
      {"cut to the middle, the ends cleared", [&] { resize(200); set(0, false); set(199, false); }},
      {"emptied and grown", [&] { resize(0); resize(300); }},
      {"one bit after emptying", [&] { set(150, true); }},
      {"read back from a stream", [&] {
         set(299, true);
         // The array is emptied between saving and loading, so bits 150 and 299 can only come from
         // the stream. The plain copy needs no change, as the round trip must leave the value as
         // it was.
         TVDRMemoryStream s;
         bits.SaveToStream(s);
         s.SetPosition(0);
         bits.SetSize(0);
         bits.LoadFromStream(s);
       }},
      {"the first one cleared", [&] { set(150, false); }},
  };
  for (const change& c : changes) {
    c.apply();
    const int32_t size = static_cast<int32_t>(plain.size());
    const auto walk = [&](int32_t from, int step) {
      for (int32_t b = from; b >= 0 && b < size; b += step)
        if (plain[static_cast<size_t>(b)]) return b;
      return -1;
    };
    for (const bool forward : {true, false}) {
      const int step = forward ? 1 : -1;
      int32_t found = -1;
      ASSERT_EQ(bits.Find(true, forward, 0, found) ? found : -1, walk(forward ? 0 : size - 1, step))
          << c.what << (forward ? ", forward" : ", backward") << " from the start";
      for (int32_t current = 0; current < size; ++current) {
        found = -1;
        ASSERT_EQ(bits.Find(false, forward, current, found) ? found : -1, walk(current + step, step))
            << c.what << (forward ? ", forward" : ", backward") << " from " << current;
      }
    }
  }
}

// A few set bits are kept as a list, many in a map; every answer is the
// same in both forms and across the change from one to the other, whatever
// order the bits come in, and after bits are cleared and the size is cut.
TEST(BitsArray, ListedAndMappedBitsAnswerAlike) {
  constexpr int32_t kSize = 3000;
  // Enough bits to pass any list a view of a few records keeps.
  constexpr int32_t kBits = 700;
  struct fill {
    const char* order;
    std::function<int32_t(int32_t)> bit;  // the k-th bit set
  };
  // Each rule gives 700 different bits below 3000: rising ends at 2801 and falling at 203. In the
  // scattered one 1237 shares no factor with 3000, so nothing repeats; it starts 11, 1248, 2485,
  // 722.
  const std::vector<fill> fills = {
      {"rising", [](int32_t k) { return 5 + 4 * k; }},
      {"falling", [](int32_t k) { return kSize - 1 - 4 * k; }},
      {"scattered", [](int32_t k) { return static_cast<int32_t>((static_cast<int64_t>(k) * 1237 + 11) % kSize); }},
      {"from bit 0 without gaps", [](int32_t k) { return k; }},
  };
  for (const fill& f : fills) {
    TVDRBitsArray bits;
    std::vector<bool> plain(kSize, false);
    bits.SetSize(kSize);
    // Compares every kind of answer with the plain copy. A failed ASSERT leaves only this lambda,
    // so the test then goes on to the next state; the trace tells which order and state failed.
    const auto check = [&](const std::string& when) {
      SCOPED_TRACE(std::string(f.order) + ", " + when);
      const auto size = static_cast<int32_t>(plain.size());
      ASSERT_EQ(bits.Size(), size);
      std::vector<int32_t> set_bits;
      for (int32_t b = 0; b < size; ++b)
        if (plain[static_cast<size_t>(b)]) set_bits.push_back(b);
      const auto count = static_cast<int32_t>(set_bits.size());
      ASSERT_EQ(bits.NonZeroBitCount(), count);
      ASSERT_EQ(bits.GetNonZeroBitCount(), count);
      for (int32_t k = 0; k < count; ++k) ASSERT_EQ(bits.GetBitNoByBitPosition(k), set_bits[static_cast<size_t>(k)]);
      // Running rank: the number of set bits up to and including b, less one. It stays -1 before
      // the first set bit, so with 5 and 9 set, bits 0 to 4 give -1, 5 to 8 give 0, and 9 gives 1.
      int32_t rank = -1;
      for (int32_t b = 0; b < size; ++b) {
        rank += plain[static_cast<size_t>(b)] ? 1 : 0;
        ASSERT_EQ(bits.GetBit(b), plain[static_cast<size_t>(b)]) << b;
        ASSERT_EQ(bits.GetBitPositionByBitNo(b), rank) << b;
      }
      int32_t found = -1;
      ASSERT_EQ(bits.FindBit(true, found) ? found : -1, count == 0 ? -1 : set_bits.front());
      int32_t first_clear = 0;
      while (first_clear < size && plain[static_cast<size_t>(first_clear)]) ++first_clear;
      ASSERT_EQ(bits.FindBit(false, found) ? found : -1, first_clear < size ? first_clear : -1);
      for (const bool forward : {true, false}) {
        const int step = forward ? 1 : -1;
        const auto walk = [&](int32_t from) {
          for (int32_t b = from; b >= 0 && b < size; b += step)
            if (plain[static_cast<size_t>(b)]) return b;
          return -1;
        };
        ASSERT_EQ(bits.Find(true, forward, 0, found) ? found : -1, walk(forward ? 0 : size - 1));
        for (int32_t current = 0; current < size; ++current)
          ASSERT_EQ(bits.Find(false, forward, current, found) ? found : -1, walk(current + step)) << current;
      }
      TVDRMemoryStream stream;
      bits.SaveToStream(stream);
      // The stream is built by hand: four bytes of size, four of count, then one bit per number
      // with the lowest bit first. For 3000 bits that is 8 + 375 = 383 bytes, whichever form the
      // array keeps inside.
      std::vector<uint8_t> expected(static_cast<size_t>(8 + (size + 7) / 8), 0);
      std::memcpy(expected.data(), &size, 4);
      std::memcpy(expected.data() + 4, &count, 4);
      for (const int32_t b : set_bits) expected[static_cast<size_t>(8 + b / 8)] |= static_cast<uint8_t>(1u << (b % 8));
      const auto* raw = static_cast<const uint8_t*>(stream.Memory());
      ASSERT_EQ(std::vector<uint8_t>(raw, raw + stream.Size()), expected);
    };
    check("empty");
    for (int32_t k = 0; k < kBits; ++k) {
      const int32_t b = f.bit(k);
      bits.SetBit(b, true);
      // The repeat must change nothing, neither the count nor a second entry in the list.
      bits.SetBit(b, true);
      plain[static_cast<size_t>(b)] = true;
      // A full check is costly, so it runs at 1, 10, 256, 257, 258 and 700 bits, close around the
      // point where the list gives way to the map.
      if (k == 0 || k == 9 || k == 255 || k == 256 || k == 257 || k == kBits - 1) check(std::to_string(k + 1) + " set");
    }
    // Clears 234 of the 700 bits, the first and the last one set among them, so the ends of the
    // occupied range move too.
    for (int32_t k = 0; k < kBits; k += 3) {
      bits.SetBit(f.bit(k), false);
      plain[static_cast<size_t>(f.bit(k))] = false;
    }
    check("a third cleared");
    bits.SetSize(kSize / 2);
    plain.resize(kSize / 2);
    check("cut in half");
    bits.SetSize(kSize);
    plain.resize(kSize, false);
    check("grown back");
    // Going through size 0 must drop all old bits; afterwards the only one set is the very last,
    // 2999.
    bits.SetSize(0);
    bits.SetSize(kSize);
    plain.assign(kSize, false);
    bits.SetBit(kSize - 1, true);
    plain[kSize - 1] = true;
    check("emptied, one bit at the end");
  }
}

// Setting a batch of bits at once leaves the array as setting them one by
// one does, from a short list, a list near its limit or a map, with the
// batch in any order and with repeats, and the list turning into a map.
TEST(BitsArray, ABatchOfBitsSetsWhatSettingEachDoes) {
  constexpr int32_t kSize = 2000;
  const auto range = [](int32_t from, int32_t count, int32_t step) {
    std::vector<int32_t> bits;
    for (int32_t k = 0; k < count; ++k) bits.push_back(from + k * step);
    return bits;
  };
  struct start {
    const char* what;
    std::vector<int32_t> bits;
  };
  // The third start holds 255 bits up to 1779, so a batch with a few new bits takes it over the
  // limit of the list. The map start holds 400 bits, up to 1995.
  const std::vector<start> starts = {
      {"empty", {}},
      {"a short list", {3, 700, 1999}},
      {"a list one short of its limit", range(1, 255, 7)},
      {"a map", range(0, 400, 5)},
  };
  // The second batch is unsorted, repeats 700 and meets bits the short list already has. The
  // fourth runs downward from 1990 to 196. All stay below kSize, since one bit out of range would
  // make SetBits raise.
  const std::vector<std::vector<int32_t>> batches = {
      {42},
      {1999, 0, 700, 700, 5},
      range(1500, 200, 2),
      range(1990, 300, -6),
      range(2, 600, 3),
  };
  const auto stream_of = [](const TVDRBitsArray& Bits) {
    TVDRMemoryStream s;
    Bits.SaveToStream(s);
    const auto* raw = static_cast<const uint8_t*>(s.Memory());
    return std::vector<uint8_t>(raw, raw + s.Size());
  };
  for (const start& st : starts) {
    for (const std::vector<int32_t>& batch : batches) {
      SCOPED_TRACE(std::string(st.what) + ", a batch of " + std::to_string(batch.size()));
      TVDRBitsArray one_by_one, at_once;
      for (TVDRBitsArray* bits : {&one_by_one, &at_once}) {
        bits->SetSize(kSize);
        for (const int32_t b : st.bits) bits->SetBit(b, true);
      }
      for (const int32_t b : batch) one_by_one.SetBit(b, true);
      // SetBits gets a copy, so batch.front() below is still the first bit given, whatever the
      // call does to its argument.
      std::vector<int32_t> given = batch;
      at_once.SetBits(given);
      ASSERT_EQ(at_once.NonZeroBitCount(), one_by_one.NonZeroBitCount());
      ASSERT_EQ(stream_of(at_once), stream_of(one_by_one));
      int32_t a = -1, b = -1;
      // Walks both arrays in step: -1 asks for a fresh search, after that each search goes on from
      // the bit just found. Both must also run out at the same step.
      for (int32_t bit = -1;; bit = a) {
        const bool more = at_once.Find(bit < 0, true, bit, a);
        ASSERT_EQ(more, one_by_one.Find(bit < 0, true, bit, b));
        if (!more) break;
        ASSERT_EQ(a, b);
      }
      // And both go on alike: a bit cleared and one set after the batch.
      for (TVDRBitsArray* bits : {&one_by_one, &at_once}) {
        bits->SetBit(batch.front(), false);
        bits->SetBit(1, true);
      }
      ASSERT_EQ(stream_of(at_once), stream_of(one_by_one));
      // The rank of the last bit number takes in every set bit, so it equals the count less one
      // and shows whether ranks are still right after the two late changes.
      ASSERT_EQ(at_once.GetBitPositionByBitNo(kSize - 1), one_by_one.GetBitPositionByBitNo(kSize - 1));
    }
  }
}

// The whole range has to be checked before the first bit is set: in {4, 10, 2} the valid 4 comes
// before the 10, which is one past the end. The code is the one SetBit raises.
TEST(BitsArray, ABatchWithABitOutOfRangeSetsNothing) {
  for (const std::vector<int32_t>& batch : std::vector<std::vector<int32_t>>{{4, 10, 2}, {-1, 3}}) {
    TVDRBitsArray bits;
    bits.SetSize(10);
    std::vector<int32_t> given = batch;
    try {
      bits.SetBits(given);
      ADD_FAILURE() << "no error";
    } catch (const EVDRException& e) {
      EXPECT_EQ(e.NativeError(), 10395);
    }
    EXPECT_EQ(bits.NonZeroBitCount(), 0);
    int32_t found = -1;
    EXPECT_FALSE(bits.FindBit(true, found));
  }
}

// A walk over a short list takes up where the last step left off; bits set
// and cleared between its steps move what is listed under that place.
TEST(BitsArray, AWalkOverTheListSeesBitsChangedBetweenItsSteps) {
  TVDRBitsArray bits;
  bits.SetSize(100);
  for (const int32_t b : {10, 20, 30, 40}) bits.SetBit(b, true);
  int32_t found = -1;
  ASSERT_TRUE(bits.Find(true, true, 0, found));
  ASSERT_EQ(found, 10);
  ASSERT_TRUE(bits.Find(false, true, 10, found));
  ASSERT_EQ(found, 20);
  // Bit 5 goes in ahead of the current place and moves 20 from index 1 to 2. A remembered index
  // used unchecked would give the wrong neighbour; the right one is the new 25.
  bits.SetBit(5, true);
  bits.SetBit(25, true);
  ASSERT_TRUE(bits.Find(false, true, 20, found));
  EXPECT_EQ(found, 25);
  // Now the list gets shorter: without 10 and 30 it reads 5, 20, 25, 40, so 25 has moved down and
  // its successor is 40.
  bits.SetBit(30, false);
  bits.SetBit(10, false);
  ASSERT_TRUE(bits.Find(false, true, 25, found));
  EXPECT_EQ(found, 40);
  EXPECT_FALSE(bits.Find(false, true, 40, found));
}

// Cutting has to take the lost bits out of the count as well: of 2, 9, 17 and 19 a size of 18
// keeps three.
TEST(BitsArray, ResizingKeepsCountsRight) {
  TVDRBitsArray bits;
  bits.SetSize(20);
  for (int b : {2, 9, 17, 19}) bits.SetBit(b, true);
  bits.SetSize(18);
  EXPECT_EQ(bits.NonZeroBitCount(), 3);
  bits.SetSize(20);
  EXPECT_FALSE(bits.GetBit(19)) << "a bit cut off comes back cleared";
  EXPECT_EQ(bits.NonZeroBitCount(), 3);
  EXPECT_EQ(bits.GetNonZeroBitCount(), 3);
  bits.SetSize(5);
  // Five bits set in one byte, then the size grows to 9. Bits 5 to 7 lie in that same byte and
  // must turn out clear, or the count would be 8.
  bits.SetAllBits();
  bits.SetSize(9);
  EXPECT_EQ(bits.GetNonZeroBitCount(), 5);
  EXPECT_EQ(bits.NonZeroBitCount(), 5);
  EXPECT_EQ(bits.GetBitNoByBitPosition(4), 4);
  bits.SetSize(0);
  EXPECT_EQ(bits.Size(), 0);
  EXPECT_EQ(bits.NonZeroBitCount(), 0);
}

// Each call raises a code of its own, and the message gives the limit that was broken. For a
// position this is the count of set bits, here 1, not the size of 10.
TEST(BitsArray, InvalidBitNumbers) {
  TVDRBitsArray bits;
  bits.SetSize(10);
  bits.SetBit(4, true);
  struct Case {
    std::function<void()> call;
    int32_t code;
    const char* text;
  };
  const Case cases[] = {
      {[&] { (void)bits.GetBit(10); }, 10394, "Invalid bit no = 10, number of bits = 10"},
      {[&] { bits.SetBit(-1, true); }, 10395, "Invalid bit no = -1, number of bits = 10"},
      {[&] { (void)bits.GetBitNoByBitPosition(1); }, 10428, "Invalid bit no = 1, number of bits = 1"},
      {[&] { (void)bits.GetBitPositionByBitNo(10); }, 10429, "Invalid bit no = 10, number of bits = 10"},
  };
  for (const auto& c : cases) {
    try {
      c.call();
      ADD_FAILURE() << c.code;
    } catch (const EVDRException& e) {
      EXPECT_EQ(e.NativeError(), c.code);
      EXPECT_EQ(e.Message(), std::string(c.text) + " - Native error: " + std::to_string(c.code));
    }
  }
}

TEST(BitsArray, StreamForm) {
  TVDRBitsArray bits;
  bits.SetSize(10);
  bits.SetBit(0, true);
  bits.SetBit(9, true);
  TVDRMemoryStream s;
  bits.SaveToStream(s);
  EXPECT_EQ(s.Size(), 10);
  const auto* raw = static_cast<const uint8_t*>(s.Memory());
  // Size 10 and count 2 come first, lowest byte first. Then bit 0 is 0x01 in the first map byte,
  // and bit 9 is 0x02 in the second, as 9 = 8 + 1.
  EXPECT_EQ(std::vector<uint8_t>(raw, raw + 10), (std::vector<uint8_t>{10, 0, 0, 0, 2, 0, 0, 0, 0x01, 0x02}));
  s.SetPosition(0);
  TVDRBitsArray back;
  back.LoadFromStream(s);
  EXPECT_EQ(back.Size(), 10);
  EXPECT_EQ(back.NonZeroBitCount(), 2);
  EXPECT_TRUE(back.GetBit(0));
  EXPECT_TRUE(back.GetBit(9));
  EXPECT_FALSE(back.GetBit(5));

  // An array without bits still writes its size and count, and nothing after them.
  TVDRBitsArray empty;
  TVDRMemoryStream e;
  empty.SaveToStream(e);
  EXPECT_EQ(e.Size(), 8);
  // A stream cut short raises the read code of the missing part.
  TVDRMemoryStream cut;
  // Nine bytes hold the size, the count and one of the two map bytes, so it is the read of the
  // bits that fails.
  cut.Write(s.Memory(), 9);
  cut.SetPosition(0);
  EXPECT_EQ(native_error_of([&] { back.LoadFromStream(cut); }), 10402);
  // Six bytes hold the whole size but only half of the count, which has a code of its own. The
  // position must go back to the start, as the failed load has moved it.
  cut.SetSize(6);
  cut.SetPosition(0);
  EXPECT_EQ(native_error_of([&] { back.LoadFromStream(cut); }), 10426);
}

// Flag n is bit n % 8 of byte n / 8. Flag 17 gives 0x02 in byte 2, and clearing flag 9 turns 0xFF
// into 0xFD in byte 1; the neighbours there start set, so a clear that went too far would show.
TEST(NullFlags, OneBitChangesAtATime) {
  uint8_t buffer[3] = {0, 0xFF, 0};
  SetNullFlag(true, 0, buffer);
  SetNullFlag(true, 17, buffer);
  SetNullFlag(false, 9, buffer);
  EXPECT_EQ(buffer[0], 0x01);
  EXPECT_EQ(buffer[1], 0xFD);
  EXPECT_EQ(buffer[2], 0x02);
  EXPECT_TRUE(CheckNullFlag(17, buffer));
  EXPECT_FALSE(CheckNullFlag(9, buffer));
  EXPECT_TRUE(CheckNullFlag(8, buffer));
}

// The GUID part is in upper case with its braces, and regex_match demands that nothing comes
// before or after it. The set would hold fewer than 100 names if one came twice.
TEST(EngineNames, PrefixAndBracedGuid) {
  const std::regex form(R"(OLD_\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\})");
  std::set<std::string> seen;
  for (int i = 0; i < 100; ++i) {
    const std::string name = GetTemporaryName("OLD_");
    EXPECT_TRUE(std::regex_match(name, form)) << name;
    seen.insert(name);
  }
  EXPECT_EQ(seen.size(), 100u);
}

TEST(EngineNames, TemporaryNamesAreToldFromOtherNames) {
  for (int i = 0; i < 20; ++i) {
    const std::string name = GetTemporaryName("Expr");
    EXPECT_TRUE(IsTemporaryName(name, "Expr")) << name;
    // A shorter prefix does not match: after "Exp" an "r" follows where the opening brace must be.
    EXPECT_FALSE(IsTemporaryName(name, "Exp")) << name;
    EXPECT_FALSE(IsTemporaryName(name, "OLD_")) << name;
  }
  // The cases below each spoil one thing about this valid form: the case of prefix or digits, the
  // length, a brace, a digit or a dash. In "0123ABCD4-567" the length is right and only the dash
  // has moved.
  const std::string guid = "{0123ABCD-4567-89EF-A0B1-C2D3E4F5A6B7}";
  const struct {
    std::string name;
    bool temporary;
  } cases[] = {
      {"Expr" + guid, true},
      {"expr" + guid, false},
      {"Expr" + guid + "_1", false},
      {"Expr" + guid.substr(0, guid.size() - 1), false},
      {"Expr0123ABCD-4567-89EF-A0B1-C2D3E4F5A6B7}", false},
      {"Expr{0123abcd-4567-89EF-A0B1-C2D3E4F5A6B7}", false},
      {"Expr{0123ABCD-4567-89EF-A0B1-C2D3E4F5A6BG}", false},
      {"Expr{0123ABCD-4567-89EF+A0B1-C2D3E4F5A6B7}", false},
      {"Expr{0123ABCD4-567-89EF-A0B1-C2D3E4F5A6B7}", false},
      {"Expr{0123ABCD-4567-89EF-A0B1-C2D3E4F5A6B7]", false},
      {"Expr", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsTemporaryName(c.name, "Expr"), c.temporary) << c.name;
}

}  // namespace
