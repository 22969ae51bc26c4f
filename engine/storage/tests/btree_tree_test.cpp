// B-tree maintenance on memory pages: random inserts and deletes checked
// against a sorted reference, splits, merges, depth changes, cut string keys
// and damaged pages.

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "engine/foundation/VDRArrays.h"
#include "engine/foundation/VDRError.h"
#include "engine/foundation/VDRValueConvert.h"
#include "engine/storage/btree/VDRBTreeBuilder.h"
#include "engine/storage/btree/VDRBTreeFormat.h"
#include "engine/storage/btree/VDRBTreePage.h"
#include "engine/storage/pages/VDRMemoryPageManager.h"
#include "engine/storage/pages/VDRPageHeader.h"
#include "engine/storage/testing/FieldDefs.h"

namespace {

// Records by id for the full-key reads that decide ties on cut columns.
class record_store : public TVDRBaseRecordManager {
 public:
  // tree_fixture passes 0 here and sets FRecordBufferSize once the field layout is known. No
  // record may be added before that, since AddRecord copies exactly that many bytes.
  explicit record_store(int32_t Size) { FRecordBufferSize = Size; }
  void Empty(int32_t) override { records.clear(); }
  // The id is the record's index in the vector with item 0, so ids rise in the order records are
  // added. The tests rely on this: the PageNo of an id finds the record again and also serves as
  // the tie-breaker between equal keys.
  bool AddRecord(int32_t, const uint8_t* Buffer, TVDRPageItemID& ID) override {
    ID = {static_cast<int32_t>(records.size()), 0};
    records.emplace_back(Buffer, Buffer + FRecordBufferSize);
    return true;
  }
  // Records stay as they were added, even after their index entry is deleted. tree_fixture::remove
  // needs this, because it rebuilds the key from the stored record.
  bool UpdateRecord(int32_t, const uint8_t*, const TVDRPageItemID&) override { return false; }
  bool DeleteRecord(int32_t, const TVDRPageItemID&) override { return false; }
  // An id outside the vector answers grrError and leaves the caller's buffer untouched. Otherwise
  // the whole record is copied, so the buffer must have room for FRecordBufferSize bytes.
  void GetRecordBuffer(int32_t, TVDRNavigationInfo& Info) override {
    const int32_t n = Info.RecordID.PageNo;
    if (n < 0 || n >= static_cast<int32_t>(records.size())) {
      Info.GetRecordResult = grrError;
      return;
    }
    std::memcpy(Info.RecordBuffer, records[n].data(), records[n].size());
    Info.GetRecordResult = grrOK;
  }
  int CompareRecordID(const TVDRPageItemID&, const TVDRPageItemID&) override { return 0; }
  int64_t GetApproximateRecNo(int32_t, const TVDRPageItemID&) override { return -1; }
  std::vector<std::vector<uint8_t>> records;
};

// One field and its part in the index, in field order. For a text, indexed below the column's
// length cuts the value in the short key (40 and 20), while one more than the size keeps it whole
// (100 and 101).
struct column {
  TVDRBaseFieldType type;
  int32_t size;
  int32_t indexed;
  bool descending = false;
  bool caseInsensitive = false;
};

// A tree over memory pages with records of the given columns.
class tree_fixture {
 public:
  // The order matters: offsets are computed first, then the record size is read from them and the
  // key is built on them. Only then can a page be added, as it needs the key. Just the root's
  // number is kept; every later access fetches the page anew.
  explicit tree_fixture(const std::vector<column>& Columns) : store(0) {
    TVDRIndexDef index;
    for (size_t i = 0; i < Columns.size(); ++i) {
      TVDRFieldDef* f = fields.AddCreated();
      f->FName = "F" + std::to_string(i);
      f->SetFieldDefDataType(Columns[i].type, Columns[i].size);
      index.FIndexColumns.push_back({f->FName, Columns[i].descending, Columns[i].caseInsensitive, Columns[i].indexed});
    }
    fields.RecalcFieldOffsets();
    store.FRecordBufferSize = fields.GetMemoryRecordBufferSize();
    key.Assign(index, fields);
    // A leaf reference is the first 6 bytes of a TVDRPageItemID: 4 for the page number and 2 for
    // the item. walk() reads the first 4 of them back as the record id.
    key.FReferenceSize = 6;
    key.LRecordManager = &store;
    TVDRBTreePagePtr root = TVDRBTreePage::AddIndexPage(pages, key, 0);
    root->InitAsRoot();
    root->SetDirty();
    root_no = root->PageNo();
    root.reset();
    pages.ApplyChanges(0);
  }

  // Number goes into every signed 32-bit column and Text into every other one. A text longer than
  // the field is cut to FFieldSize, a shorter one is followed by the zeros the buffer was filled
  // with.
  std::vector<uint8_t> record(int32_t Number, const std::string& Text) const {
    std::vector<uint8_t> r(static_cast<size_t>(store.FRecordBufferSize), 0);
    for (int32_t i = 0; i < fields.GetCount(); ++i) {
      const TVDRFieldDef& f = *fields.GetFieldDef(i);
      if (f.FBaseFieldType == bftSignedInt32)
        std::memcpy(r.data() + f.FMemoryOffset, &Number, 4);
      else
        std::memcpy(r.data() + f.FMemoryOffset, Text.data(), std::min<size_t>(Text.size(), f.FFieldSize));
    }
    return r;
  }

  TVDRPageItemID add_record(const std::vector<uint8_t>& Record) {
    TVDRPageItemID id;
    store.AddRecord(0, Record.data(), id);
    return id;
  }

  // The record must already be in the store, because the key is built from it. The id goes in as
  // the entry's reference, which keeps entries with equal keys apart.
  void insert(const TVDRPageItemID& ID) {
    TVDRKeyBuffer k = key.AllocShortKeyBuffer();
    key.MakeShortKeyFromRecordBuffer(store.records[ID.PageNo].data(), k.data());
    TVDRKeyPath path;
    root()->InsertLeafEntry(k.data(), reinterpret_cast<const uint8_t*>(&ID), path);
    pages.ApplyChanges(0);
  }

  // Looks for the pair of key and reference, so another record with the same key is not taken in
  // its place. False means the pair was not in the tree.
  bool remove(const TVDRPageItemID& ID) {
    TVDRKeyBuffer k = key.AllocShortKeyBuffer();
    key.MakeShortKeyFromRecordBuffer(store.records[ID.PageNo].data(), k.data());
    TVDRKeyPath path;
    const bool found = root()->DeleteLeafEntry(k.data(), reinterpret_cast<const uint8_t*>(&ID), path);
    pages.ApplyChanges(0);
    return found;
  }

  // Reports damage by throwing an EVDRException, not by a result, so a bare call in a test also
  // fails it.
  void check() {
    TVDRKeyPath path;
    root()->CheckIntegrity(path);
  }

  // Record ids in leaf order.
  std::vector<int32_t> walk() {
    // Goes down the tree once, to the first leaf, and from there follows only the right links.
    // Comparing the result with a sorted reference therefore tests the links between leaves as
    // well as the order inside them. An empty tree gives an empty list.
    std::vector<int32_t> ids;
    TVDRKeyPath path;
    if (!root()->GetFirstPosition(path)) return ids;
    // The last item of the path is the leaf. A right link of -1 ends the chain.
    for (int32_t pageNo = path.Items[path.Count - 1].PageNo; pageNo != -1;) {
      TVDRBTreePagePtr leaf = TVDRBTreePage::GetIndexPage(pages, key, 0, pageNo);
      for (int32_t i = 0; i < leaf->EntryCount(); ++i) ids.push_back(vdr::get_le<int32_t>(leaf->GetPReference(i)));
      pageNo = leaf->RightPageNo();
    }
    return ids;
  }

  // The answer of GetFirstPosition can be ignored: in an empty tree it leaves the path without
  // items, and the depth is 0.
  int32_t depth() {
    TVDRKeyPath path;
    root()->GetFirstPosition(path);
    return path.Count;
  }

  // Works at any time because the root keeps its page number when the tree splits or shrinks.
  TVDRBTreePagePtr root() { return TVDRBTreePage::GetIndexPage(pages, key, 0, root_no); }

  TVDRFieldDefs fields;
  // The key holds a pointer to this member, so a fixture must stay where it was built: a copy's
  // key would still read records from the first fixture's store.
  record_store store;
  TVDRRecordKeyRef key;
  TVDRMemoryPageManager pages;
  int32_t root_no = -1;
};

// Only four letters are drawn, so short texts repeat often and give equal keys. Length counts the
// prefix; if it is not above the prefix length, the prefix comes back alone.
std::string random_text(std::mt19937& Rng, size_t Length, const std::string& Prefix) {
  std::string s = Prefix;
  while (s.size() < Length) s.push_back(static_cast<char>('a' + Rng() % 4));
  return s;
}

struct random_case {
  const char* name;
  std::vector<column> columns;
  bool numbered;  // leading integer column
  // Least depth that one of the checkpoints must have seen, so that a case cannot pass on a tree
  // too flat to exercise its nodes.
  int32_t min_depth;
};

class btree_random : public ::testing::TestWithParam<random_case> {};

// Reference order: (number, text, record id); texts are lower-case letters,
// whose collation order is their byte order.
TEST_P(btree_random, thousands_of_inserts_and_deletes_keep_order_and_integrity) {
  const random_case& c = GetParam();
  tree_fixture t(c.columns);
  std::mt19937 rng(42);
  using entry = std::tuple<int32_t, std::string, int32_t>;
  // Two views of the same entries: the set gives the expected order, the vector allows a random
  // pick by index. Each insert and delete must change both.
  std::set<entry> reference;
  std::vector<entry> live;
  int32_t max_depth = 0;
  // Long texts share 20-character prefixes so that cut keys tie.
  const std::string shared(20, 'q');
  for (int op = 1; op <= 200000; ++op) {
    // Below 300 entries every step inserts, which also keeps the modulo in the delete branch away
    // from zero. Above that, 52 of 100 steps insert and 48 delete, a gain of about 4 per 100, so
    // the tree ends with roughly 8000 entries after constant splitting and merging.
    const bool grow = live.size() < 300 || rng() % 100 < 52;
    if (grow) {
      const int32_t number = c.numbered ? static_cast<int32_t>(rng() % 50) - 25 : 0;
      // A third of the texts have 20 to 34 characters behind the shared prefix. With 20 indexed
      // bytes their short keys are all equal and only the stored records can order them.
      const std::string text = rng() % 3 == 0 ? random_text(rng, 20 + rng() % 15, shared)
                                              : random_text(rng, 1 + rng() % 12, "");
      const TVDRPageItemID id = t.add_record(t.record(number, text));
      t.insert(id);
      entry e{number, text, id.PageNo};
      reference.insert(e);
      live.push_back(e);
    } else {
      const size_t pick = rng() % live.size();
      // A copy, because the next line overwrites the slot with the last entry. Moving the last
      // entry into the gap makes the delete cheap; the order of the vector does not matter.
      const entry e = live[pick];
      live[pick] = live.back();
      live.pop_back();
      ASSERT_TRUE(t.remove({std::get<2>(e), 0})) << "op " << op;
      reference.erase(e);
    }
    // The whole tree is checked at 200 points. Damage done between two of them shows up at the
    // next one, so the op number printed is an upper bound.
    if (op % 1000 == 0) {
      ASSERT_NO_THROW(t.check()) << "op " << op;
      max_depth = std::max(max_depth, t.depth());
    }
  }
  std::vector<int32_t> expected;
  for (const entry& e : reference) expected.push_back(std::get<2>(e));
  EXPECT_EQ(t.walk(), expected);
  EXPECT_GE(max_depth, c.min_depth);
  // Emptying the tree shrinks it to an empty root leaf of the same number.
  for (const entry& e : live) ASSERT_TRUE(t.remove({std::get<2>(e), 0}));
  t.check();
  // The root page still exists, but it holds no position for a path to point at.
  EXPECT_EQ(t.depth(), 0);
  EXPECT_TRUE(t.root()->IsLeaf());
  EXPECT_TRUE(t.root()->IsRoot());
}

// The first case keeps 20 of 40 bytes, so ties are settled by reading records. The second stores
// the text whole beside a number; its longer keys leave fewer entries to a page, hence the greater
// depth asked for.
INSTANTIATE_TEST_SUITE_P(
    keys, btree_random,
    ::testing::Values(random_case{"cut_string", {{bftVarchar, 40, 20}}, false, 2},
                      random_case{"number_and_string", {{bftSignedInt32, 4, 20}, {bftVarchar, 100, 101}}, true, 3}),
    [](const auto& info) { return std::string(info.param.name); });

// The root splits in the middle, unless the entry that overflowed it came
// after its last: then the left leaf keeps the builder's share.
TEST(btree_pages, root_split_keeps_root_number_and_links_two_leaves) {
  for (const bool lastSortsFirst : {false, true}) {
    SCOPED_TRACE(lastSortsFirst);
    tree_fixture t({{bftVarchar, 100, 101}});
    // A leaf entry is the short key plus the 6-byte reference, and the division drops the unusable
    // rest of the page. The loop below inserts one entry more than fits, so the root overflows
    // exactly once, on the last insert.
    const int32_t per_page = (4096 - vdr::btree_format::kHeaderSize) / (t.key.FShortKeySize + 6);
    for (int32_t i = 0; i <= per_page; ++i) {
      char text[8];
      // The last key is either k00000, which sorts before all others, or the next higher number.
      // Six characters and the terminator fit the 8 bytes.
      std::snprintf(text, sizeof text, "k%05d", lastSortsFirst && i == per_page ? 0 : i + 1);
      t.insert(t.add_record(t.record(0, text)));
    }
    TVDRBTreePagePtr root = t.root();
    EXPECT_EQ(root->PageNo(), t.root_no);
    ASSERT_FALSE(root->IsLeaf());
    ASSERT_EQ(root->EntryCount(), 2);
    TVDRBTreePagePtr left = TVDRBTreePage::GetIndexPage(t.pages, t.key, 0, root->GetChildPageNo(0));
    TVDRBTreePagePtr right = TVDRBTreePage::GetIndexPage(t.pages, t.key, 0, root->GetChildPageNo(1));
    // Both shares are taken from the overflowed count, with the new entry included, and rounded
    // down. If 35 entries fit, 36 are divided, and the middle split leaves 18 on the left.
    EXPECT_EQ(left->EntryCount(),
              lastSortsFirst ? (per_page + 1) / 2 : (per_page + 1) * vdr::kBuiltPageFillPercent / 100);
    EXPECT_EQ(left->EntryCount() + right->EntryCount(), per_page + 1);
    EXPECT_EQ(left->RightPageNo(), right->PageNo());
    EXPECT_EQ(right->LeftPageNo(), left->PageNo());
    EXPECT_EQ(left->LeftPageNo(), -1);
    EXPECT_EQ(right->RightPageNo(), -1);
    t.check();
  }
}

// Keys counting up fill every page but the last of each level to the
// builder's share, nodes as well as leaves; a later key below them still
// goes in where it sorts, and the tree stays whole.
TEST(btree_pages, ascending_keys_leave_each_level_filled_to_the_builders_share) {
  tree_fixture t({{bftSignedInt32, 4, 5}});
  constexpr int32_t kKeys = 150000;
  // Only even keys are used, so that 3 is still free for the straggler inserted at the end.
  for (int32_t i = 0; i < kKeys; ++i) t.insert(t.add_record(t.record(2 * i, "")));
  ASSERT_GE(t.depth(), 3);
  // Goes down level by level, with first as the leftmost page of each. The root is passed over: it
  // has no neighbour, so it is the last page of its own level and may hold any number of entries.
  for (int32_t level = 0, first = t.root_no;; ++level) {
    SCOPED_TRACE(level);
    TVDRBTreePagePtr page = TVDRBTreePage::GetIndexPage(t.pages, t.key, 0, first);
    if (page->IsRoot()) {
      if (page->IsLeaf()) break;
      first = page->GetChildPageNo(0);
      continue;
    }
    // The entry count at the moment of a split: what fits behind the header, rounded down, plus
    // the entry that did not fit. EntrySize is asked of the page, as nodes and leaves have entries
    // of different size.
    const int32_t overflowed = (page->PageDataSize() - page->EntriesOffset()) / page->EntrySize() + 1;
    const bool leaves = page->IsLeaf();
    const int32_t next = leaves ? -1 : page->GetChildPageNo(0);
    for (int32_t pageNo = first; pageNo != -1;) {
      TVDRBTreePagePtr p = TVDRBTreePage::GetIndexPage(t.pages, t.key, 0, pageNo);
      // The last page of a level takes whatever has arrived since the latest split, so its count
      // is not fixed.
      if (p->RightPageNo() != -1) {
        EXPECT_EQ(p->EntryCount(), overflowed * vdr::kBuiltPageFillPercent / 100);
      }
      pageNo = p->RightPageNo();
    }
    if (leaves) break;
    first = next;
  }
  const TVDRPageItemID straggler = t.add_record(t.record(3, ""));
  t.insert(straggler);
  t.check();
  const std::vector<int32_t> ids = t.walk();
  ASSERT_EQ(ids.size(), static_cast<size_t>(kKeys + 1));
  // The keys now begin 0, 2, 3, so the straggler stands third although its record id is the
  // highest of all.
  EXPECT_EQ(ids[2], straggler.PageNo);
}

// The blocks of dropped page views serve the next views: a view still held
// never shares its block, whether more views are dropped than are kept and
// whether they are dropped in another order than they were made.
TEST(btree_pages, views_held_together_keep_their_own_pages) {
  tree_fixture t({{bftSignedInt32, 4, 5}});
  for (int32_t i = 0; i < 15000; ++i) t.insert(t.add_record(t.record(i, "")));
  std::vector<int32_t> leaves;
  TVDRKeyPath path;
  ASSERT_TRUE(t.root()->GetFirstPosition(path));
  for (int32_t n = path.Items[path.Count - 1].PageNo; n != -1;) {
    leaves.push_back(n);
    n = TVDRBTreePage::GetIndexPage(t.pages, t.key, 0, n)->RightPageNo();
  }
  // Enough pages that a round drops dozens of views at once.
  ASSERT_GT(leaves.size(), 40u);
  std::vector<std::pair<int32_t, TVDRBTreePagePtr>> held;  // page number, view
  // Tops up held until there is one view for each leaf, then checks all of them, old and new. A
  // block handed out twice would show as a repeated address or as a view that reports another
  // page's number.
  const auto take_all = [&] {
    // Pages already held are skipped. A second view of the same page would make the count of views
    // differ from the count of leaves checked at the end.
    std::set<int32_t> numbers;
    for (const auto& [n, view] : held) numbers.insert(n);
    for (const int32_t n : leaves)
      if (numbers.count(n) == 0) held.emplace_back(n, TVDRBTreePage::GetIndexPage(t.pages, t.key, 0, n));
    std::set<const void*> blocks;
    for (const auto& [n, view] : held) {
      EXPECT_TRUE(blocks.insert(view.get()).second) << n;
      EXPECT_EQ(view->PageNo(), n);
      // The pair in held is the only owner. A higher count would keep the view alive after it is
      // erased below, and its block would not be given up.
      EXPECT_EQ(view->UseCount(), 1) << n;
      EXPECT_TRUE(view->IsLeaf()) << n;
    }
    ASSERT_EQ(held.size(), leaves.size());
  };
  // With 45 leaves, the 22 views at odd positions go first and 23 remain; the resize then keeps 23
  // / 3 = 7. The next round takes 38 new views beside these 7. Erasing from the back keeps the
  // lower positions valid.
  for (int round = 0; round < 3; ++round) {
    take_all();
    // Every second view goes, from the back, then all but the first third.
    for (size_t k = held.size(); k-- > 0;)
      if (k % 2 == 1) held.erase(held.begin() + static_cast<std::ptrdiff_t>(k));
    held.resize(held.size() / 3);
  }
  take_all();
  held.clear();
  // Each view must have handed its page back. A count above 0 would mean a page still in use with
  // nobody holding it.
  for (const int32_t n : leaves) EXPECT_EQ(t.pages.FSharedPages.Find(n)->FUseCount, 0) << n;
}

// The two records have equal texts and differ only in their ids, so the reference alone decides
// the first answer. The second delete of the same pair meets an empty tree, which must also answer
// false and not fail.
TEST(btree_pages, deleting_a_missing_pair_answers_false_and_changes_nothing) {
  tree_fixture t({{bftVarchar, 10, 11}});
  const TVDRPageItemID a = t.add_record(t.record(0, "abc"));
  const TVDRPageItemID b = t.add_record(t.record(0, "abc"));
  t.insert(a);
  EXPECT_FALSE(t.remove(b));  // same key, other record
  EXPECT_EQ(t.walk(), std::vector<int32_t>{a.PageNo});
  EXPECT_TRUE(t.remove(a));
  EXPECT_FALSE(t.remove(a));
  TVDRKeyPath path;
  EXPECT_FALSE(t.root()->GetFirstPosition(path));
}

TEST(btree_pages, equal_keys_are_ordered_by_reference) {
  tree_fixture t({{bftVarchar, 10, 11}});
  std::vector<TVDRPageItemID> ids;
  for (int i = 0; i < 5; ++i) ids.push_back(t.add_record(t.record(0, "same")));
  // In a fresh store the five ids are 0 to 4, so the leaf order must be that of the ids, whatever
  // the order of insertion.
  for (int i : {3, 0, 4, 1, 2}) t.insert(ids[i]);
  EXPECT_EQ(t.walk(), (std::vector<int32_t>{0, 1, 2, 3, 4}));
}

// Keys that mostly arrive in ascending order, as counted numbers do: runs of
// equal keys whose records come in either order, cut texts that differ only
// after the indexed bytes, and now and then a key below the last one. The
// leaves hold them in key and record order over several levels.
TEST(btree_pages, ascending_keys_with_ties_and_stragglers_keep_order) {
  tree_fixture t({{bftSignedInt32, 4, 20}, {bftVarchar, 40, 20}});
  using entry = std::tuple<int32_t, std::string, int32_t>;
  std::set<entry> reference;
  const std::string shared(20, 'q');
  // Adds the record to the store and to the reference but not to the tree. The caller inserts the
  // id itself and so can choose another order than that of the ids.
  auto add = [&](int32_t Number, const std::string& Text) {
    const TVDRPageItemID id = t.add_record(t.record(Number, Text));
    reference.insert({Number, Text, id.PageNo});
    return id;
  };
  std::mt19937 rng(7);
  for (int32_t n = 0; n < 6000; ++n) {
    switch (n % 5) {
      case 0: {  // three equal keys, the records inserted last to first
        std::vector<TVDRPageItemID> ids;
        for (int k = 0; k < 3; ++k) ids.push_back(add(n, "gleich"));
        for (auto it = ids.rbegin(); it != ids.rend(); ++it) t.insert(*it);
        break;
      }
      case 1:  // cut texts, the second sorting after the first on full values
        // The 20 shared bytes fill the indexed part, so the three short keys are equal. The ids
        // rise in the order b, a, c, while the full values demand a, b, c: settling the tie by id
        // would put them in the wrong order.
        t.insert(add(n, shared + "b"));
        t.insert(add(n, shared + "a"));
        t.insert(add(n, shared + "c"));
        break;
      case 2:  // a straggler below the last key
        t.insert(add(n, "y"));
        // n is at least 2 here, so the modulo is never by zero, and the number is always below n.
        // It may repeat one already stored; then the text decides the place.
        t.insert(add(static_cast<int32_t>(rng() % static_cast<unsigned>(n)), "spaet"));
        break;
      default:
        t.insert(add(n, "x"));
    }
    // Checks at n = 0, 1500, 3000 and 4500; the call after the loop covers the rest.
    if (n % 1500 == 0) {
      ASSERT_NO_THROW(t.check()) << n;
    }
  }
  t.check();
  std::vector<int32_t> expected;
  for (const entry& e : reference) expected.push_back(std::get<2>(e));
  EXPECT_EQ(t.walk(), expected);
  EXPECT_GE(t.depth(), 2);
}

// Values that share their first 20 bytes are told apart by the full values
// when the record can be read; a node search sees them as equal.
TEST(btree_keys, cut_strings_compare_on_full_values_only_with_references) {
  tree_fixture t({{bftVarchar, 100, 20}});
  // 23 is the 20 indexed bytes, the AddedSize of 2 and one byte more. The full size counts all 100
  // bytes of the column plus the same 2.
  EXPECT_EQ(t.key.Parts[0].ShortSize, 23);
  EXPECT_EQ(t.key.Parts[0].AddedSize, 2);
  EXPECT_EQ(t.key.Parts[0].FullSize, 102);
  const std::string prefix(20, 'x');
  const TVDRPageItemID low = t.add_record(t.record(0, prefix + "a"));
  const TVDRPageItemID high = t.add_record(t.record(0, prefix + "b"));
  TVDRKeyBuffer k1 = t.key.AllocShortKeyBuffer(), k2 = t.key.AllocShortKeyBuffer();
  t.key.MakeShortKeyFromRecordBuffer(t.store.records[high.PageNo].data(), k2.data());
  t.key.MakeShortKeyFromRecordBuffer(t.store.records[low.PageNo].data(), k1.data());
  const auto* r1 = reinterpret_cast<const uint8_t*>(&low);
  const auto* r2 = reinterpret_cast<const uint8_t*>(&high);
  // Both directions are tested, because each side takes its record from its own reference;
  // swapping the keys without swapping the references would read the wrong values.
  EXPECT_LT(t.key.CompareShortKeys(k1.data(), k2.data(), true, 0, r1, r2), 0);
  EXPECT_GT(t.key.CompareShortKeys(k2.data(), k1.data(), true, 0, r2, r1), 0);
  // With the third argument false the references are not used even though they are passed, and the
  // equal 20 bytes are all that counts.
  EXPECT_EQ(t.key.CompareShortKeys(k1.data(), k2.data(), false, 0, r1, r2), 0);
  // A shorter search value that equals a stored prefix reads no record.
  const std::vector<uint8_t> shortRecord = t.record(0, "xxxx");
  TVDRKeyBuffer k3 = t.key.AllocShortKeyBuffer();
  t.key.MakeShortKeyFromRecordBuffer(shortRecord.data(), k3.data());
  t.key.SetPartialCompare(shortRecord.data(), true);
  // The store holds two records, so reading number 999 would fail. The result 0 is thus reached
  // from the key bytes alone. SetPartialCompare changes the key object itself, which is why this
  // part comes last.
  const TVDRPageItemID nowhere{999, 0};
  EXPECT_EQ(t.key.CompareShortKeys(k3.data(), k1.data(), true, 0, nullptr,
                                   reinterpret_cast<const uint8_t*>(&nowhere)),
            0);
}

TEST(btree_keys, null_sorts_first_and_descending_reverses_one_column) {
  TVDRFieldDefs fields;
  storage_test::field_defs(fields).add("A", bftSignedInt32, 4).add("B", bftSignedInt32, 4);
  fields.RecalcFieldOffsets();
  TVDRIndexDef index;
  index.FIndexColumns = {{"A", false, false, 20}, {"B", true, false, 20}};
  TVDRRecordKeyRef key;
  key.Assign(index, fields);
  EXPECT_EQ(key.Parts[0].ShortSize, 5);
  // The number is written even when the column is null, so the rows can show that bytes behind a
  // null are ignored.
  auto make = [&](int32_t a, int32_t b, bool aNull) {
    std::vector<uint8_t> r(static_cast<size_t>(fields.GetMemoryRecordBufferSize()), 0);
    std::memcpy(r.data() + fields.GetFieldDef(0)->FMemoryOffset, &a, 4);
    std::memcpy(r.data() + fields.GetFieldDef(1)->FMemoryOffset, &b, 4);
    SetNullFlag(aNull, 0, r.data());
    TVDRKeyBuffer k = key.AllocShortKeyBuffer();
    key.MakeShortKeyFromRecordBuffer(r.data(), k.data());
    return k;
  };
  struct row {
    TVDRKeyBuffer left, right;
    int expected;
  };
  // In the first row A decides, 1 before 2, and B is not consulted. In the second A is equal and 5
  // against 6 in the descending B gives 1 where an ascending column would give -1.
  const std::vector<row> rows = {
      {make(1, 5, false), make(2, 0, false), -1},
      {make(1, 5, false), make(1, 6, false), 1},  // B descending
      {make(7, 0, true), make(-100, 0, false), -1},
      {make(7, 0, true), make(3, 0, true), 0},  // bytes behind a null do not count
  };
  // No column is cut, so no record has to be read and the references can be null. The exact values
  // -1, 0 and 1 are compared, not just the sign.
  for (const row& r : rows) EXPECT_EQ(key.CompareShortKeys(r.left.data(), r.right.data(), true, 0, nullptr, nullptr), r.expected);
}

// Key parts of numbers, dates and times are compared where the key is read;
// every type must order its values, nulls and equal values as the general
// comparison of two values does.
TEST(btree_keys, each_key_type_orders_as_the_general_value_comparison) {
  struct typed_values {
    TVDRBaseFieldType type;
    int32_t size;
    std::vector<std::vector<uint8_t>> values;
  };
  // Copies the raw bytes of each argument, so the argument's type must have the width of the
  // column. That is why the list below spells out int8_t or uint16_t: a plain 1 would give four
  // bytes.
  const auto bytes = [](auto... v) {
    std::vector<std::vector<uint8_t>> out;
    (out.emplace_back(reinterpret_cast<const uint8_t*>(&v), reinterpret_cast<const uint8_t*>(&v) + sizeof v), ...);
    return out;
  };
  // The values sit where a wrong comparison would show. 255 and 256 are FF 00 and 00 01 in
  // little-endian memory, so comparing bytes from the front would swap them; 0x80000000 read as
  // signed would fall below 0; 0.0 and -0.0 are equal with different bytes.
  const std::vector<typed_values> cases = {
      {bftSignedInt8, 1, bytes(int8_t{-128}, int8_t{-1}, int8_t{0}, int8_t{1}, int8_t{127})},
      {bftSignedInt16, 2, bytes(int16_t{-32768}, int16_t{-1}, int16_t{0}, int16_t{255}, int16_t{256})},
      {bftSignedInt32, 4, bytes(INT32_MIN, -1, 0, 255, 256, INT32_MAX)},
      {bftSignedInt64, 8, bytes(INT64_MIN, int64_t{-1}, int64_t{0}, int64_t{1} << 32, INT64_MAX)},
      {bftUnsignedInt8, 1, bytes(uint8_t{0}, uint8_t{1}, uint8_t{128}, uint8_t{255})},
      {bftUnsignedInt16, 2, bytes(uint16_t{0}, uint16_t{255}, uint16_t{256}, uint16_t{65535})},
      {bftUnsignedInt32, 4, bytes(uint32_t{0}, uint32_t{1}, uint32_t{0x80000000u}, uint32_t{0xFFFFFFFFu})},
      {bftDate, 4, bytes(int32_t{-5}, int32_t{0}, int32_t{730000}, int32_t{738000})},
      {bftTime, 4, bytes(int32_t{0}, int32_t{1}, int32_t{86399999})},
      {bftDouble, 8, bytes(-1e300, -0.5, 0.0, -0.0, 0.25, 1e300)},
      {bftCurrency, 8, bytes(-12.5, 0.0, 0.01, 99.99)},
      {bftLogical, 2, bytes(int16_t{0}, int16_t{1}, int16_t{-1})},
      {bftSingle, 4, bytes(-1.5f, 0.0f, 2.5f)},
  };
  for (const typed_values& c : cases) {
    TVDRFieldDefs fields;
    storage_test::field_defs(fields).add("A", c.type, c.size);
    fields.RecalcFieldOffsets();
    TVDRIndexDef index;
    index.FIndexColumns = {{"A", false, false, 20}};
    TVDRRecordKeyRef key;
    key.Assign(index, fields);
    const TVDRFieldDef& field = *fields.GetFieldDef(0);
    ASSERT_EQ(field.FBaseFieldType, c.type);
    // A null pointer stands for a null column; otherwise the value's bytes go to the field's
    // offset unchanged.
    const auto make = [&](const std::vector<uint8_t>* value) {
      std::vector<uint8_t> r(static_cast<size_t>(fields.GetMemoryRecordBufferSize()), 0);
      if (value != nullptr) std::memcpy(r.data() + field.FMemoryOffset, value->data(), value->size());
      SetNullFlag(value == nullptr, 0, r.data());
      TVDRKeyBuffer k = key.AllocShortKeyBuffer();
      key.MakeShortKeyFromRecordBuffer(r.data(), k.data());
      return k;
    };
    // Every entry is paired with every other in both orders and with itself. Six 32-bit values and
    // the null make 49 pairs.
    std::vector<const std::vector<uint8_t>*> all = {nullptr};
    for (const auto& v : c.values) all.push_back(&v);
    for (const auto* left : all)
      for (const auto* right : all) {
        const int expected = CompareSameTypeBuffersForOrder(left ? left->data() : nullptr, right ? right->data() : nullptr,
                                                            c.type, left == nullptr, right == nullptr, -1, false);
        const TVDRKeyBuffer l = make(left), r = make(right);
        EXPECT_EQ(key.CompareShortKeys(l.data(), r.data(), true, 0, nullptr, nullptr), expected)
            << BftToStr(c.type) << " " << (left ? "value" : "null") << " " << (right ? "value" : "null");
        // These keys have a single number that is not cut, so the same buffers also serve the
        // full-key comparison, which must agree.
        EXPECT_EQ(key.CompareFullKeys(l.data(), r.data()), expected) << BftToStr(c.type);
      }
  }
}

// A key of one number, or of one code-page text stored whole, is searched
// in place on every page. From either end, each condition must land on the
// entry the general key comparison picks from all entries in order: runs of
// equal keys across leaves, nulls (first), a descending index, texts that
// differ only in case or accents, and keys beyond the stored ones.
TEST(btree_keys, a_one_part_key_is_found_where_the_general_comparison_puts_it) {
  // Code page bytes: "\xE4" is a-umlaut, "\xC4" A-umlaut, "\xDF" sharp s.
  const std::vector<std::string> texts = {"",         "10000000", "10000001", "1000000",  "9",     "Bank",
                                          "bank",     "BANK",     "B\xE4nk",  "Baenk",    "B\xC4NK", "Stra\xDF" "e",
                                          "Strasse",  "a b",      "a-b",      "ab",       "zz",    "\xE4\xE4"};
  struct key_case {
    column key;
    bool text;
  };
  const std::vector<key_case> cases = {
      {{bftSignedInt32, 4, 4, false}, false},       {{bftSignedInt32, 4, 4, true}, false},
      {{bftVarchar, 12, 13, false}, true},          {{bftVarchar, 12, 13, true}, true},
      {{bftVarchar, 12, 13, false, true}, true},    {{bftChar, 12, 13, false}, true},
  };
  for (const key_case& c : cases) {
    tree_fixture tree({c.key});
    int32_t textLength = 0;
    // Makes sure the key qualifies for the search in place. Without this the test could pass on
    // the general search alone. textLength is only an output here.
    ASSERT_NE(c.text ? tree.key.SingleAnsiTextPart(textLength) : tree.key.SingleInt32Part(), nullptr);
    // The remainder of a negative number is negative in C++, so 200 is added to get a valid index:
    // -13 becomes 187, and 187 % 18 picks text 7, "BANK". A number column ignores the text and a
    // text column ignores the number.
    const auto record = [&](int32_t Value, bool Null) {
      std::vector<uint8_t> r = tree.record(Value, texts[static_cast<size_t>((Value % 200 + 200) % 200) % texts.size()]);
      SetNullFlag(Null, 0, r.data());
      return r;
    };
    // 37 and 400 share no factor, so 400 steps reach each number from -200 to 199 once, in
    // scattered order. Over 3000 records each comes 7 or 8 times, and every eleventh record is
    // null, which gives long runs of equal keys.
    for (int32_t i = 0; i < 3000; ++i) tree.insert(tree.add_record(record((i * 37) % 400 - 200, i % 11 == 0)));
    ASSERT_GT(tree.depth(), 1);
    struct entry {
      TVDRKeyBuffer key;
      int32_t reference;
    };
    // Keys and references are copied out of the leaves, because the views are dropped while the
    // list is still needed for the comparison.
    std::vector<entry> entries;
    TVDRKeyPath first;
    ASSERT_TRUE(tree.root()->GetFirstPosition(first));
    for (int32_t pageNo = first.Items[first.Count - 1].PageNo; pageNo != -1;) {
      TVDRBTreePagePtr leaf = TVDRBTreePage::GetIndexPage(tree.pages, tree.key, 0, pageNo);
      for (int32_t i = 0; i < leaf->EntryCount(); ++i)
        entries.push_back({TVDRKeyBuffer(leaf->GetPKey(i), leaf->GetPKey(i) + tree.key.FShortKeySize),
                           vdr::get_le<int32_t>(leaf->GetPReference(i))});
      pageNo = leaf->RightPageNo();
    }
    // c is the stored entry compared with the searched key, so scLower asks for entries that stand
    // before it in the index. In a descending index those are the greater values.
    const auto holds = [](TVDRSearchCondition Condition, int c) {
      switch (Condition) {
        case scEqual: return c == 0;
        case scLower: return c < 0;
        case scGreater: return c > 0;
        case scLowerEqual: return c <= 0;
        default: return c >= 0;
      }
    };
    // For numbers, -500 and 500 lie outside the stored range. For a text column the numbers only
    // select texts, so the loop below adds each of the 18 texts once.
    std::vector<std::pair<int32_t, bool>> searched = {{-500, false}, {-200, false}, {-13, false}, {0, false},
                                                      {199, false},  {500, false},  {0, true}};
    if (c.text)
      for (int32_t t = 0; t < static_cast<int32_t>(texts.size()); ++t) searched.push_back({t, false});
    for (const auto& [value, null] : searched) {
      const std::vector<uint8_t> r = record(value, null);
      TVDRKeyBuffer key = tree.key.AllocShortKeyBuffer();
      tree.key.MakeShortKeyFromRecordBuffer(r.data(), key.data());
      for (const TVDRSearchCondition condition : {scEqual, scLower, scGreater, scLowerEqual, scGreaterEqual}) {
        for (const bool fromStart : {true, false}) {
          // A plain scan over all entries, without relying on their order. From the start the
          // first match ends it; from the end each match replaces the one before. Looking for 500
          // among ascending numbers leaves -1 for scEqual and the last entry for scLower from the
          // end.
          int64_t expected = -1;
          for (size_t i = 0; i < entries.size(); ++i) {
            const int cmp = tree.key.CompareShortKeys(entries[i].key.data(), key.data(), true, 0, nullptr, nullptr);
            if (!holds(condition, cmp)) continue;
            expected = static_cast<int64_t>(i);
            if (fromStart) break;
          }
          const std::string what = BftToStr(c.key.type) + std::string(c.key.descending ? " descending, " : " ascending, ") +
                                   (c.key.caseInsensitive ? "case-insensitive, " : "") +
                                   (null ? std::string("null") : std::to_string(value)) + ", condition " +
                                   std::to_string(condition) + (fromStart ? ", first" : ", last");
          TVDRKeyPath path;
          const bool found = tree.root()->FindByCondition(fromStart, key.data(), condition, path);
          ASSERT_EQ(found, expected >= 0) << what;
          if (!found) continue;
          const TVDRKeyPathItem& at = path.Items[path.Count - 1];
          TVDRBTreePagePtr leaf = TVDRBTreePage::GetIndexPage(tree.pages, tree.key, 0, at.PageNo);
          // Comparing the reference and not just the key shows that the search landed on the right
          // end of a run of equal keys, even if that run crosses into another leaf.
          EXPECT_EQ(vdr::get_le<int32_t>(leaf->GetPReference(at.EntryNo)), entries[expected].reference) << what;
        }
      }
    }
  }
}

TEST(btree_keys, references_compare_page_then_unsigned_item) {
  struct row {
    TVDRPageItemID a, b;
    int expected;
  };
  // Read as a signed 16-bit number, 65535 would be -1 and sort before 3. The page number is
  // signed, so -1 comes before 0.
  for (const row& r : std::vector<row>{{{7, 3}, {7, 65535}, -1}, {{-1, 0}, {0, 0}, -1}, {{5, 1}, {5, 1}, 0}})
    EXPECT_EQ(TVDRBTreeKeyRef::CompareReferences(reinterpret_cast<const uint8_t*>(&r.a),
                                                 reinterpret_cast<const uint8_t*>(&r.b), 6),
              r.expected);
}

TEST(btree_keys, key_path_bitmap_numbers_and_comparison) {
  TVDRKeyPath path;
  path.AddItem(1, 0, 3);
  path.AddItem(2, 4, 9);
  path.AddItem(3, 8, 9);
  // The result fits entry numbers raised by one and read as digits in base 10, one more than the 9
  // entries: 0, 4, 8 become 1, 5, 9. As no digit is 0, the number alone also tells how many levels
  // the path has, which the way back below depends on.
  EXPECT_EQ(path.GetBitmapRecNoByIndexPosition(9), 159);
  TVDRKeyPath back;
  back.FillItemsByBitmapRecNo(159, 9);
  ASSERT_EQ(back.Count, 3);
  EXPECT_EQ(back.Items[0].EntryNo, 0);
  EXPECT_EQ(back.Items[1].EntryNo, 4);
  EXPECT_EQ(back.Items[2].EntryNo, 8);
  TVDRKeyPath shorter;
  shorter.AddItem(1, 0, 3);
  // Paths of one and three items cannot be ranked and must raise an error. FAIL is reached only if
  // Compare returns.
  try {
    path.Compare(shorter);
    FAIL();
  } catch (const EVDRException& e) {
    EXPECT_EQ(e.NativeError(), 20051);
  }
}

// A page whose counts do not fit the page is reported, not followed.
TEST(btree_pages, damaged_entry_count_or_child_link_is_an_engine_error) {
  tree_fixture t({{bftVarchar, 100, 101}});
  for (int32_t i = 0; i < 200; ++i) t.insert(t.add_record(t.record(0, "v" + std::to_string(i))));
  const int32_t child = t.root()->GetChildPageNo(0);
  // The action must throw an EVDRException with one of the listed codes. Several are allowed where
  // more than one check can meet the damage first; no error at all is a failure too.
  auto expect_code = [&](auto action, std::initializer_list<int32_t> codes) {
    try {
      action();
      ADD_FAILURE() << "no error";
    } catch (const EVDRException& e) {
      EXPECT_NE(std::find(codes.begin(), codes.end(), e.NativeError()), codes.end()) << e.NativeError();
    }
  };
  // Raw page bytes, past the layout check.
  auto poke = [&](int32_t PageNo, int32_t Offset, auto Value) {
    // The type of Value sets how many bytes are replaced, so callers write uint16_t{60000} for the
    // count. The old value is returned for putting it back later.
    TVDRPage* page = t.pages.GetPage(0, PageNo, vdr::page_header::ptAny, false);
    auto old = vdr::get_le<decltype(Value)>(page->GetPageData() + Offset);
    vdr::put_le(page->GetPageData() + Offset, Value);
    t.pages.PutPage(page);
    return old;
  };
  // 60000 entries of over 100 bytes each cannot fit a 4096-byte page.
  const uint16_t count = poke(child, vdr::btree_format::kEntryCount, uint16_t{60000});
  expect_code([&] { t.walk(); }, {20028});
  // With the count restored the tree must check out again, which shows that the failed walk
  // changed nothing and that later errors come from the new damage.
  poke(child, vdr::btree_format::kEntryCount, count);
  EXPECT_NO_THROW(t.check());
  // Offset of the root's second child link. A node entry is the short key followed by a 4-byte
  // page number, so the way there is the header, the first entry and the second key.
  const int32_t root_ref = vdr::btree_format::kHeaderSize + t.key.FShortKeySize + 4 + t.key.FShortKeySize;
  // Child pointing back at the root: a cycle.
  poke(t.root_no, root_ref, t.root_no);
  expect_code([&] { t.check(); }, {20028, 20032, 20033, 20034});
  // Freeing follows the child links as well, so it too must stop at the cycle with an error and
  // not run round it.
  expect_code([&] { t.root()->FreeAllPages(true); }, {20028, 20032});
  // Replaces the cycle with a page number far above any this small tree has.
  poke(t.root_no, root_ref, int32_t{1 << 30});
  expect_code([&] { t.check(); }, {20299, 20028, 20032, 20033, 20034});
}

}  // namespace
