/*
 * Checks how search conditions on indexes are combined before a scan. The lowest level is a
 * decision on two conditions, made from their operators, key field counts and the comparison of
 * their keys. Above it, optimize_search_conditions applies such decisions to a whole array, puts
 * what remains of the key conditions ahead of the expression items, and empties the array when no
 * record can match. The last tests cover the array itself: deriving conditions from expressions,
 * extending them over more index columns, giving extracted parts back, and dropping unused entries
 * while the chosen positions are kept up to date.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "engine/foundation/VDRError.h"
#include "engine/foundation/testing/NativeError.h"
#include "engine/storage/tables/VDRScanCondition.h"
#include "engine/storage/testing/TestEngine.h"

using engine_test::native_error_of;

namespace {

using vdr::merge_outcome;

// Turns a letter of the expectation tables into an outcome. Any letter not listed counts as both,
// so a mistyped entry is read as X and not reported.
merge_outcome Outcome(char c) {
  switch (c) {
    case 'N': return merge_outcome::contradiction;
    case 'A': return merge_outcome::keep_a;
    case 'B': return merge_outcome::take_b;
    case 'F': return merge_outcome::fewer;
    case 'M': return merge_outcome::more;
    case 'E': return merge_outcome::more_as_equal;
    default: return merge_outcome::both;
  }
}

// Indexed by the enumerator's value, so the texts must stay in the order of the enumeration.
const char* Name(TVDRSearchCondition c) {
  static const char* names[] = {"none", "=", "<", ">", "<=", ">="};
  return names[c];
}

// Outcomes for c < 0, c = 0, c > 0 with equal key field counts. N none,
// A keep A, B take B, F fewer, M more, E more turned into equality, X both.
TEST(MergeOutcome, EqualKeyFieldCounts) {
  // Gives the rows and columns of the table their operators; both must keep this order. c is the
  // key of A compared with that of B. For A > and B <= the entry is XNN: with A's key lower there
  // is a range between them and both stay, otherwise nothing can match.
  const TVDRSearchCondition order[] = {scEqual, scLower, scGreater, scLowerEqual, scGreaterEqual};
  const char* table[5][5] = {
      // B:  =      <      >      <=     >=
      {"NMN", "ANN", "NNA", "AAN", "NAA"},  // A: =
      {"NNB", "AFB", "NNX", "AAB", "NNX"},  // A: <
      {"BNN", "XNN", "BFA", "XNN", "BAA"},  // A: >
      {"NBB", "AXB", "NNX", "AMB", "NEX"},  // A: <=
      {"BBN", "XNN", "BBA", "XEN", "BMA"},  // A: >=
  };
  // c * 7 passes -7, 0 and 7, so the outcome must depend on the sign alone and not on the size of
  // the comparison. c + 1 picks the letter.
  for (int a = 0; a < 5; ++a)
    for (int b = 0; b < 5; ++b)
      for (int c = -1; c <= 1; ++c)
        EXPECT_EQ(vdr::merge_outcome_of(order[a], 1, order[b], 1, c * 7), Outcome(table[a][b][c + 1]))
            << "A " << Name(order[a]) << ", B " << Name(order[b]) << ", c " << c;
}

TEST(MergeOutcome, EqualKeysWithDifferentKeyFieldCounts) {
  // ka and kb are the key field counts. A shorter key stands for every record that begins with it:
  // = (4, 9) lies within <= (4), so A is kept, whereas = (4) and <= (4, 9) each exclude records
  // the other admits and both stay. Likewise < (4) rules out >= (4, 9), but < (4, 9) and >= (4)
  // leave room for (4, 1).
  struct Case {
    TVDRSearchCondition a;
    int32_t ka;
    TVDRSearchCondition b;
    int32_t kb;
    char expected;
  } cases[] = {
      {scEqual, 1, scLowerEqual, 2, 'X'},        {scEqual, 2, scLowerEqual, 1, 'A'},
      {scEqual, 1, scGreaterEqual, 2, 'X'},      {scEqual, 2, scGreaterEqual, 1, 'A'},
      {scLower, 1, scGreaterEqual, 2, 'N'},      {scLower, 2, scGreaterEqual, 1, 'X'},
      {scGreater, 1, scLowerEqual, 2, 'N'},      {scGreater, 2, scLowerEqual, 1, 'X'},
      {scLowerEqual, 1, scEqual, 2, 'B'},        {scLowerEqual, 2, scEqual, 1, 'X'},
      {scLowerEqual, 1, scGreater, 2, 'X'},      {scLowerEqual, 2, scGreater, 1, 'N'},
      {scGreaterEqual, 1, scEqual, 2, 'B'},      {scGreaterEqual, 2, scEqual, 1, 'X'},
      {scGreaterEqual, 1, scLower, 2, 'X'},      {scGreaterEqual, 2, scLower, 1, 'N'},
      {scLowerEqual, 1, scGreaterEqual, 2, 'X'}, {scGreaterEqual, 2, scLowerEqual, 1, 'X'},
      {scNone, 1, scEqual, 1, 'X'},              {scEqual, 1, scNone, 1, 'X'},
  };
  // The comparison is given as 0: the keys agree in the fields they share, and the field counts
  // decide.
  for (const Case& c : cases)
    EXPECT_EQ(vdr::merge_outcome_of(c.a, c.ka, c.b, c.kb, 0), Outcome(c.expected))
        << "A " << Name(c.a) << "/" << c.ka << ", B " << Name(c.b) << "/" << c.kb;
}

// Keys are int32 values, one per key field; index ids 1 and 2.
class IntKeyIndex : public test_engine::Index {
 public:
  IntKeyIndex() : test_engine::Index(nullptr) {}
  // The first differing field decides, and with no fields the keys are equal. Both buffers must
  // hold at least Fields values; a key made by Add has exactly as many as its KeyFieldCount.
  int CompareRecordBuffersByIndex(const uint8_t* A, const uint8_t* B, int32_t Fields) override {
    for (int32_t i = 0; i < Fields; ++i) {
      int32_t a = 0, b = 0;
      std::memcpy(&a, A + 4 * i, 4);
      std::memcpy(&b, B + 4 * i, 4);
      if (a != b) return a < b ? -1 : 1;
    }
    return 0;
  }
};

// The defaulted comparison lets whole lists of conditions be checked with EXPECT_EQ, and the
// output operator below makes a failed one readable.
struct Cond {
  int32_t index;
  TVDRSearchCondition op;
  std::vector<int32_t> key;
  bool operator==(const Cond&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Cond& c) {
  os << "idx" << c.index << " " << Name(c.op);
  for (int32_t k : c.key) os << " " << k;
  return os;
}

// The key values are packed without gaps, four bytes each, which is the layout IntKeyIndex
// compares.
void Add(TVDRScanSearchConditionArray& array, const Cond& c) {
  TVDRScanSearchCondition condition;
  condition.AllocateKeyRecordBuffer(static_cast<int32_t>(4 * c.key.size()));
  std::memcpy(condition.KeyRecordBuffer, c.key.data(), 4 * c.key.size());
  condition.Condition = c.op;
  condition.KeyFieldCount = static_cast<int32_t>(c.key.size());
  condition.IndexID = c.index;
  array.AddCondition(condition);
}

// Expression items are skipped, so the result shows the order of the key conditions but not their
// positions in the array. Tests that care about positions check those separately.
std::vector<Cond> KeyConditions(const TVDRScanSearchConditionArray& array) {
  std::vector<Cond> out;
  for (int32_t i = 0; i < array.Count(); ++i) {
    const TVDRScanSearchCondition& c = array[i];
    if (!c.IsKeyCondition()) continue;
    std::vector<int32_t> key(static_cast<size_t>(c.KeyFieldCount));
    std::memcpy(key.data(), c.KeyRecordBuffer, 4 * key.size());
    out.push_back({c.IndexID, c.Condition, key});
  }
  return out;
}

// The case of <= 5, < 5 and < 3 needs more than pairwise merging. The first two both stay, as X in
// the table says for equal keys; < 3 then replaces either of them, and the two equal results must
// end up as one condition. In the case of >= 2, = 4 and < 8 the equality wins against one bound
// after the other.
TEST(OptimizeSearchConditions, MergesConditionsOfEachIndex) {
  struct Case {
    const char* what;
    std::vector<Cond> given;
    bool possible;
    // Compared just for possible cases; otherwise the array must come back empty, including the
    // conditions on indexes that had no conflict.
    std::vector<Cond> kept;
  } cases[] = {
      {"start 10 exclusive, end 10 inclusive", {{1, scGreater, {10}}, {1, scLowerEqual, {10}}}, false, {}},
      {"start 5 inclusive, end 5 inclusive", {{1, scGreaterEqual, {5}}, {1, scLowerEqual, {5}}}, true,
       {{1, scEqual, {5}}}},
      {"two lower bounds keep the higher", {{1, scGreater, {3}}, {1, scGreater, {7}}}, true, {{1, scGreater, {7}}}},
      {"a range stays a pair", {{1, scGreaterEqual, {2}}, {1, scLower, {8}}}, true,
       {{1, scGreaterEqual, {2}}, {1, scLower, {8}}}},
      {"equality inside a range absorbs it",
       {{1, scGreaterEqual, {2}}, {1, scEqual, {4}}, {1, scLower, {8}}},
       true,
       {{1, scEqual, {4}}}},
      {"equality outside a range", {{1, scLower, {3}}, {1, scEqual, {4}}}, false, {}},
      {"equality on fewer fields than a strict bound is not merged",
       {{1, scEqual, {4}}, {1, scGreater, {4, 9}}},
       true,
       {{1, scEqual, {4}}, {1, scGreater, {4, 9}}}},
      {"repeated equality kept once", {{1, scEqual, {4}}, {2, scEqual, {4}}, {1, scEqual, {4}}}, true,
       {{1, scEqual, {4}}, {2, scEqual, {4}}}},
      {"indexes keep the order of their first appearance",
       {{2, scLower, {1}}, {1, scGreater, {0}}, {2, scLower, {0}}},
       true,
       {{2, scLower, {0}}, {1, scGreater, {0}}}},
      {"merges that meet leave one condition",
       {{1, scLowerEqual, {5}}, {1, scLower, {5}}, {1, scLower, {3}}},
       true,
       {{1, scLower, {3}}}},
      {"contradiction on another index empties everything",
       {{1, scEqual, {1}}, {2, scEqual, {1}}, {2, scEqual, {2}}},
       false,
       {}},
  };
  IntKeyIndex index;
  for (const Case& c : cases) {
    TVDRScanSearchConditionArray array;
    for (const Cond& given : c.given) Add(array, given);
    // One index serves for both ids because they compare keys alike. The return type is spelled
    // out since the lambda would otherwise return a copy instead of a reference.
    EXPECT_EQ(vdr::optimize_search_conditions(array, [&](int32_t) -> TVDRIndex& { return index; }), c.possible)
        << c.what;
    if (c.possible) {
      EXPECT_EQ(KeyConditions(array), c.kept) << c.what;
    } else {
      EXPECT_EQ(array.Count(), 0) << c.what;
    }
  }
}

TEST(OptimizeSearchConditions, ExpressionItemsFollowTheKeyConditions) {
  IntKeyIndex index;
  TVDRScanSearchConditionArray array;
  // These addresses point to no object. The optimizer may move the pointers but must not follow
  // them.
  auto* first = reinterpret_cast<vdr::search_expression*>(0x10);
  auto* second = reinterpret_cast<vdr::search_expression*>(0x20);
  array.AddExpression(first);
  Add(array, {1, scEqual, {3}});
  array.AddExpression(second);
  ASSERT_TRUE(vdr::optimize_search_conditions(array, [&](int32_t) -> TVDRIndex& { return index; }));
  ASSERT_EQ(array.Count(), 3);
  EXPECT_TRUE(array[0].IsKeyCondition());
  EXPECT_EQ(array[1].Expression, first);
  EXPECT_EQ(array[2].Expression, second);
}

// Where the one key condition stands among the expression items: it comes
// first, and the expression items keep their order around it.
TEST(OptimizeSearchConditions, ALoneKeyConditionGoesFirst) {
  IntKeyIndex index;
  auto* expressions = reinterpret_cast<vdr::search_expression*>(0x10);
  // The key condition goes in before expression item key_at, and 3 puts it after the last; -1
  // leaves it out, so that an array without key conditions is covered too. The outer loop runs to
  // 3 for the sake of that last place.
  for (const int key_at : {-1, 0, 1, 2, 3}) {
    TVDRScanSearchConditionArray array;
    for (int k = 0; k <= 3; ++k) {
      // The position doubles as the key value, which ties the condition found later to the one
      // added.
      if (k == key_at) Add(array, {1, scGreater, {k}});
      if (k < 3) array.AddExpression(expressions + k);
    }
    ASSERT_TRUE(vdr::optimize_search_conditions(array, [&](int32_t) -> TVDRIndex& { return index; }));
    const int keys = key_at == -1 ? 0 : 1;
    ASSERT_EQ(array.Count(), 3 + keys) << key_at;
    if (keys == 1) {
      EXPECT_EQ(KeyConditions(array), (std::vector<Cond>{{1, scGreater, {key_at}}})) << key_at;
      EXPECT_TRUE(array[0].IsKeyCondition()) << key_at;
    }
    for (int k = 0; k < 3; ++k) EXPECT_EQ(array[keys + k].Expression, expressions + k) << key_at;
  }
}

// A range bounded at both ends on one index, its upper bound given first:
// both bounds come first in the order given, whatever stands between and
// around them, and the expression items keep their order. A range whose
// ends cross leaves nothing.
TEST(OptimizeSearchConditions, ARangeOfTwoBoundsGoesFirst) {
  IntKeyIndex index;
  auto* expressions = reinterpret_cast<vdr::search_expression*>(0x10);
  const std::vector<Cond> range = {{1, scLower, {8}}, {1, scGreaterEqual, {2}}};
  // The bounds are never neighbours, and the upper one always comes first: {0, 1} gives upper,
  // item 0, lower, item 1, item 2. The optimizer must bring them together without swapping them.
  for (const auto& [upper_at, lower_at] : {std::pair{0, 1}, {0, 3}, {1, 2}, {2, 3}, {1, 3}}) {
    TVDRScanSearchConditionArray array;
    for (int k = 0; k <= 3; ++k) {
      if (k == upper_at) Add(array, range[0]);
      if (k == lower_at) Add(array, range[1]);
      if (k < 3) array.AddExpression(expressions + k);
    }
    ASSERT_TRUE(vdr::optimize_search_conditions(array, [&](int32_t) -> TVDRIndex& { return index; }));
    ASSERT_EQ(array.Count(), 5) << upper_at << lower_at;
    EXPECT_EQ(KeyConditions(array), range) << upper_at << lower_at;
    EXPECT_TRUE(array[0].IsKeyCondition() && array[1].IsKeyCondition()) << upper_at << lower_at;
    for (int k = 0; k < 3; ++k) EXPECT_EQ(array[2 + k].Expression, expressions + k) << upper_at << lower_at;
  }
  TVDRScanSearchConditionArray crossed;
  crossed.AddExpression(expressions);
  // Nothing is at most 2 and above 8, so the expression item is dropped along with the bounds.
  Add(crossed, {1, scLowerEqual, {2}});
  Add(crossed, {1, scGreater, {8}});
  EXPECT_FALSE(vdr::optimize_search_conditions(crossed, [&](int32_t) -> TVDRIndex& { return index; }));
  EXPECT_EQ(crossed.Count(), 0);
}

// Hands out one condition on index 1 and extends conditions up to a
// number of key fields; records what the array asks of it.
class Conjuncts : public vdr::search_expression {
 public:
  // The number of key fields up to which this expression agrees to extend a condition.
  explicit Conjuncts(int32_t ExtendTo) : extend_to(ExtendTo) {}
  void BindRecordBuffer(uint8_t*) override {}
  bool Evaluate() override { return true; }
  bool IsEmpty() const override { return removed; }
  void CreateIndexScanConditions(const TVDRIndexDefs&, TVDRScanSearchConditionArray& Conditions, int32_t) override {
    if (!creates) return;
    TVDRScanSearchCondition c;
    c.Condition = scEqual;
    c.IndexID = 1;
    c.KeyFieldCount = 1;
    c.CreatedFromExpression = true;
    c.ParentExpressions = {this};
    c.ParentExpressionNodes = {nullptr};
    Conditions.AddCondition(c);
  }
  bool ExtendMultiFieldIndexCondition(TVDRScanSearchCondition& Condition, const TVDRIndexDef&) override {
    // Counted before the refusal, so asked includes the calls that extend nothing.
    ++asked;
    if (Condition.KeyFieldCount >= extend_to) return false;
    ++Condition.KeyFieldCount;
    Condition.ParentExpressions.push_back(this);
    Condition.ParentExpressionNodes.push_back(nullptr);
    return true;
  }
  // A start position of 0 or more counts as an extraction, after which IsEmpty reports true.
  void RemoveExtractedNodes(TVDRScanSearchConditionArray&, int32_t Start, int32_t) override { removed = Start >= 0; }
  void AddNode(TVDRExprNode*) override { ++returned; }

  int32_t extend_to;
  bool creates = false;
  bool removed = false;
  int asked = 0;
  int returned = 0;
};

TEST(ScanConditionArray, DerivedConditionsGrowOverMultiColumnIndexes) {
  TVDRIndexDefs defs;
  TVDRIndexDef* index = defs.AddCreated();
  // Must equal the IndexID that Conjuncts puts into its condition, as that is how the two are
  // matched.
  index->FObjectID = 1;
  index->FIndexColumns = {{"a", false, false, 4}, {"b", false, false, 4}, {"c", false, false, 4}};
  // A first pass lets the first expression extend the key from one field to two. In the second
  // pass it refuses and the second expression adds field three, and in a third pass both refuse.
  // That makes three questions to the first and two to the second.
  Conjuncts first(2), second(3);
  first.creates = true;
  TVDRScanSearchConditionArray array;
  array.AddExpression(&first);
  array.AddExpression(&second);
  array.CreateIndexScanConditionsFromExpressions(defs, 0);
  ASSERT_EQ(array.Count(), 3);
  const TVDRScanSearchCondition& derived = array[2];
  EXPECT_EQ(derived.KeyFieldCount, 3);
  EXPECT_EQ(derived.ParentExpressions, (std::vector<vdr::search_expression*>{&first, &first, &second}));
  // Passes go on until one extends nothing: the last asks both.
  EXPECT_EQ(first.asked, 3);
  EXPECT_EQ(second.asked, 2);

  // Position 2 is the derived condition, chosen as the start; -1 means that no end condition was
  // chosen.
  array.ExtractChosenConditionsFromExpressions(2, -1);
  EXPECT_TRUE(first.IsEmpty());
  array.ReturnExtractedConditionsToExpressions(2, -1);
  // Nodes go back once per entry in the list of parents, where the first expression stands twice
  // and the second once.
  EXPECT_EQ(first.returned, 2);
  EXPECT_EQ(second.returned, 1);
}

TEST(ScanConditionArray, RefusesConditionsWithoutTargetAndBadPositions) {
  TVDRScanSearchConditionArray array;
  // A default condition has neither a key nor an expression, so there is nothing it could apply
  // to.
  EXPECT_EQ(native_error_of([&] { array.AddCondition(TVDRScanSearchCondition()); }), 10388);
  EXPECT_EQ(native_error_of([&] { array.Delete(0); }), 10413);
  Add(array, {1, scEqual, {1}});
  // With one entry, position 1 is already past the end; the count itself is no valid position.
  EXPECT_EQ(native_error_of([&] { array.Delete(1); }), 10413);
  array.Delete(0);
  EXPECT_EQ(array.Count(), 0);
}

TEST(ScanConditionArray, UnusedDerivedConditionsGoAndChosenNumbersFollow) {
  TVDRScanSearchConditionArray array;
  for (int i = 0; i < 5; ++i) {
    // The key value is the original position, so the keys left at the end show which entries
    // survived.
    Add(array, {1, scEqual, {i}});
    array[i].CreatedFromExpression = i != 1;
  }
  int32_t start = 2, end = 4;
  array.RemoveUnusedConditionsCreatedFromExpressions(start, end);
  // Position 0 goes, 1 was given, 2 and 4 were chosen, 3 goes; the last
  // entry is never examined.
  std::vector<int32_t> keys;
  for (const Cond& c : KeyConditions(array)) keys.push_back(c.key[0]);
  EXPECT_EQ(keys, (std::vector<int32_t>{1, 2, 4}));
  // Both numbers are updated in place. Removing position 0 lowers both by one; removing position
  // 3, which lies between them, lowers just the end, from 3 to 2.
  EXPECT_EQ(start, 1);
  EXPECT_EQ(end, 2);
}

}  // namespace
