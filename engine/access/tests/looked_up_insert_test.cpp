// A key looked up and then inserted: the unique check and the insert start
// from where the look-up ended while nothing changed the tree in between,
// and search it anew when something did. Either way the index must be the
// tree that inserts without look-ups grow, and a key another component
// inserted in between must be refused.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/access/VDRDatabase.h"
#include "engine/access/VDRTable.h"
#include "engine/storage/btree/VDRBTreeRecordIndex.h"
#include "engine/storage/pages/VDRPageManager.h"
#include "engine/storage/tables/VDRCursor.h"
#include "engine/storage/tables/VDRTableData.h"

namespace {

namespace fs = std::filesystem;

// Wide keys: a few thousand make a tree of three levels.
constexpr int kKeyWidth = 240;

std::string key_of(int N) {
  char text[32];
  std::snprintf(text, sizeof text, "Bank %07d ", N);
  return std::string(text) + std::string(220, 'x');
}

class LookedUpInsert : public testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("zr_access_looked_up_" + std::to_string(::getpid()));
    fs::create_directories(folder_);
    database_ = std::make_unique<TVDRDatabase>();
    database_->SetDatabaseName("Firma");
    database_->SetDatabaseFileName(
        (folder_ / (std::string(testing::UnitTest::GetInstance()->current_test_info()->name()) + ".vdr")).string());
    database_->CreateDatabase();
    database_->Open();
  }
  void TearDown() override {
    tables_.clear();
    database_.reset();
    fs::remove_all(folder_);
  }

  // A component on Name; the table is made by the first one asked for it.
  TVDRTable& table(const std::string& Name) {
    auto table = std::make_unique<TVDRTable>();
    table->SetDatabaseName("Firma");
    table->SetTableName(Name);
    if (!table->Exists()) {
      table->AdvFieldDefs().Add("Blz", aftString, kKeyWidth, true);
      table->AdvFieldDefs().Add("Bank", aftString, 20, false);
      // Indexed whole, with the terminating zero: a key cut to a prefix is
      // searched as before.
      table->AdvIndexDefs().Add("ByBlz", "Blz", TIndexOptions{ixUnique}, false, {}, {}, std::to_string(kKeyWidth + 1));
      table->CreateTable();
    }
    table->SetIndexName("ByBlz");
    table->Open();
    tables_.push_back(std::move(table));
    return *tables_.back();
  }
  static void insert(TVDRTable& Table, int N) {
    Table.Append();
    Table.FieldByName("Blz").SetAsString(key_of(N));
    Table.FieldByName("Bank").SetAsString("Name " + std::to_string(N));
    Table.Post();
  }
  // The import's way: a look-up that misses, then the insert.
  static void look_up_and_insert(TVDRTable& Table, int N) {
    ASSERT_FALSE(Table.FindKey({TVariant(key_of(N))})) << N;
    insert(Table, N);
  }
  static TVDRBTreeRecordIndex& index_of(TVDRTable& Table) {
    TVDRCursor& cursor = *Table.Handle();
    return static_cast<TVDRBTreeRecordIndex&>(cursor.FTableData->IndexByID(cursor.FIndexID));
  }
  // The tree level by level, each page as its kind and keys: what the
  // inserts made of it, without the page numbers and record ids that
  // differ between two tables of one file.
  static std::vector<std::string> shape(TVDRTable& Table) {
    TVDRCursor& cursor = *Table.Handle();
    TVDRBTreeRecordIndex& index = index_of(Table);
    TVDRPageManager& pages = *cursor.FTableData->FPageManager->PageCache();
    const int32_t session = cursor.GetSessionID();
    index.CheckIntegrity(session);
    std::vector<std::string> levels;
    std::vector<int32_t> level{index.GetRootPageNo()};
    while (!level.empty()) {
      std::string text;
      std::vector<int32_t> below;
      for (const int32_t page_no : level) {
        const TVDRBTreePagePtr page = TVDRBTreePage::GetIndexPage(pages, *index.FKeyRef, session, page_no);
        text += page->IsLeaf() ? "[" : "<";
        for (int32_t e = 0; e < page->EntryCount(); ++e) {
          const auto* key = page->GetPKey(e);
          text += std::string(reinterpret_cast<const char*>(key), static_cast<size_t>(page->KeyPrefixSize())) + "|";
          if (!page->IsLeaf()) below.push_back(page->GetChildPageNo(e));
        }
      }
      levels.push_back(text);
      level = below;
    }
    return levels;
  }
  static std::vector<std::string> keys_in_order(TVDRTable& Table) {
    std::vector<std::string> keys;
    for (Table.First(); !Table.Eof(); Table.Next()) keys.push_back(Table.FieldByName("Blz").AsString());
    return keys;
  }

  fs::path folder_;
  std::unique_ptr<TVDRDatabase> database_;
  std::vector<std::unique_ptr<TVDRTable>> tables_;
};

struct order_case {
  const char* what;
  std::function<std::vector<int>()> keys;
  bool in_transaction;
};

std::vector<int> ascending(int Count) {
  std::vector<int> keys(static_cast<size_t>(Count));
  for (int n = 0; n < Count; ++n) keys[static_cast<size_t>(n)] = n;
  return keys;
}

std::vector<int> shuffled(int Count) {
  std::vector<int> keys = ascending(Count);
  std::shuffle(keys.begin(), keys.end(), std::mt19937(4711));
  return keys;
}

TEST_F(LookedUpInsert, LookUpsAndInsertsGrowTheTreeThatInsertsAloneGrow) {
  const order_case cases[] = {
      {"ascending, one transaction", [] { return ascending(7000); }, true},
      {"descending, one transaction",
       [] {
         std::vector<int> keys = ascending(7000);
         std::reverse(keys.begin(), keys.end());
         return keys;
       },
       true},
      {"shuffled, one transaction", [] { return shuffled(7000); }, true},
      // Every post commits: a position is not carried past a commit.
      {"shuffled, each post committed", [] { return shuffled(300); }, false},
      // Ascending after the end of keys already there and between them.
      {"ascending into a filled tree, one transaction",
       [] {
         std::vector<int> keys;
         for (int n = 0; n < 3000; ++n) keys.push_back(n * 3 + 1);
         for (int n = 0; n < 3000; ++n) keys.push_back(n * 3 + 2);
         for (int n = 9000; n < 10000; ++n) keys.push_back(n);
         return keys;
       },
       true},
  };
  int made = 0;
  for (const order_case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string suffix = std::to_string(made++);
    TVDRTable& looked = table("Gesucht" + suffix);
    TVDRTable& plain = table("Direkt" + suffix);
    ASSERT_FALSE(index_of(looked).FKeyRef->HasCutParts());
    const std::vector<int> keys = c.keys();
    if (c.in_transaction) database_->StartTransaction();
    for (size_t k = 0; k < keys.size(); ++k) {
      look_up_and_insert(looked, keys[k]);
      // A key found again on the way: the position kept is a hit's then.
      if (k % 7 == 3) ASSERT_TRUE(looked.FindKey({TVariant(key_of(keys[k / 2]))}));
      insert(plain, keys[k]);
    }
    if (c.in_transaction) database_->Commit();
    const std::vector<std::string> grown = shape(plain);
    EXPECT_GE(grown.size(), c.in_transaction ? 3u : 2u) << "levels";
    EXPECT_EQ(shape(looked), grown);
    EXPECT_EQ(keys_in_order(looked), keys_in_order(plain));
  }
}

// Between a look-up and the insert of its key the tree changes: another
// component splits the key's leaf, or a rollback takes back the insert the
// kept position came from. The insert searches anew.
TEST_F(LookedUpInsert, AnInsertAfterTheTreeChangedSearchesAnew) {
  TVDRTable& looked = table("Gesucht");
  TVDRTable& beside = table("Gesucht");
  TVDRTable& plain = table("Direkt");
  database_->StartTransaction();
  for (int n = 0; n < 2000; n += 2) {
    look_up_and_insert(looked, n);
    insert(plain, n);
  }
  // The leaf of 1001 fills and splits while its miss is kept.
  ASSERT_FALSE(looked.FindKey({TVariant(key_of(1001))}));
  for (int n = 1003; n < 1400; n += 2) {
    insert(beside, n);
    insert(plain, n);
  }
  insert(looked, 1001);
  insert(plain, 1001);
  database_->Commit();
  // An insert taken back: the position after it named a page the rollback
  // gave back.
  database_->StartTransaction();
  look_up_and_insert(looked, 5000);
  database_->Rollback();
  database_->StartTransaction();
  look_up_and_insert(looked, 5001);
  insert(plain, 5001);
  database_->Commit();
  EXPECT_EQ(shape(looked), shape(plain));
  EXPECT_EQ(keys_in_order(looked), keys_in_order(plain));
  EXPECT_FALSE(looked.FindKey({TVariant(key_of(5000))}));
}

// A key another component of the session inserted after the look-up missed
// it is refused, as it is without a look-up, and the table keeps one row.
TEST_F(LookedUpInsert, AKeyInsertedBesideAfterTheLookUpIsRefused) {
  TVDRTable& looked = table("Gesucht");
  TVDRTable& beside = table("Gesucht");
  for (const bool in_transaction : {false, true}) {
    SCOPED_TRACE(in_transaction ? "one transaction" : "each post committed");
    const int n = in_transaction ? 21 : 11;
    if (in_transaction) database_->StartTransaction();
    for (int k = 0; k < 40; k += 2) look_up_and_insert(looked, k + (in_transaction ? 100 : 0));
    ASSERT_FALSE(looked.FindKey({TVariant(key_of(n))}));
    insert(beside, n);
    looked.Append();
    looked.FieldByName("Blz").SetAsString(key_of(n));
    EXPECT_ANY_THROW(looked.Post());
    looked.Cancel();
    if (in_transaction) database_->Commit();
    ASSERT_TRUE(looked.FindKey({TVariant(key_of(n))}));
    EXPECT_EQ(looked.FieldByName("Bank").AsString(), "Name " + std::to_string(n));
  }
  EXPECT_EQ(keys_in_order(looked).size(), 42u);
}

}  // namespace
