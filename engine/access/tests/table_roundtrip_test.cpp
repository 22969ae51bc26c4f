// A table with fields of many types and three indexes, filled through the
// table component, closed and opened again, on a database file and in the
// in-memory database; memos written through BLOB streams.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "engine/access/VDRDatabase.h"
#include "engine/access/VDRTable.h"
#include "engine/foundation/VDRError.h"
#include "engine/foundation/VDRMemoryManager.h"
#include "engine/foundation/VDRVariant.h"
#include "platform/rtl/Stream.h"

namespace {

namespace fs = std::filesystem;

// Writes records whose values are all computed from one number, opens the table anew and compares
// what comes back with values computed again, so no expected data has to be stored. The bool test
// parameter picks the engine, and the fixture hides the difference: its helpers share table_ and,
// on a file, database_. A test calls create, opens the table itself, calls write between Append or
// Edit and Post, and calls reopen before it trusts what it reads. The memo tests use the same
// fixture with single records to follow a BLOB through streams, engine values and refused changes.
constexpr int kRows = 10000;

// The values of row nr; Name runs against Nr so that its index order differs.
struct row {
  // For nr 0 to 9999 the name counts down: 0 gives "Kunde 100000", 1 gives "kunde 99999", 9999
  // gives "Kunde 90001". As text the six-digit number sorts first, so ByName starts with nr 0,
  // then 9999, 9998 and so on down to 1. Dates repeat after 500 rows, which puts 20 rows on each
  // day; the time is nr seconds after midnight.
  explicit row(int nr)
      : nr(nr), name((nr % 3 == 0 ? "Kunde " : "kunde ") + std::to_string(100000 - nr)),
        date(TDateTime(40000 + nr % 500)), time(TDateTime((nr % 86400) / 86400.0)) {}
  int nr;
  std::string name;
  TDateTime date;
  TDateTime time;
};

class TableRoundTrip : public testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    table_name_ = std::string("T_") + testing::UnitTest::GetInstance()->current_test_info()->name();
    // A parameterized test's name holds a slash before its suffix, as in "X/File". The name also
    // becomes a file name, where a slash would point into a folder that does not exist.
    for (char& c : table_name_)
      if (c == '/') c = '_';
    if (on_file()) {
      // The process id keeps test processes that run side by side out of each other's folder,
      // which TearDown removes as a whole.
      folder_ = fs::temp_directory_path() / ("zr_access_tables_" + std::to_string(::getpid()));
      fs::create_directories(folder_);
      database_ = std::make_unique<TVDRDatabase>();
      database_->SetDatabaseName("Firma");
      database_->SetDatabaseFileName((folder_ / (table_name_ + ".vdr")).string());
      database_->CreateDatabase();
      database_->Open();
    }
  }
  void TearDown() override {
    // The table goes before the database it works on, and the database before its files are
    // removed.
    table_.reset();
    if (on_file()) {
      database_.reset();
      fs::remove_all(folder_);
    } else {
      // A table in the in-memory database outlives the component that made it, which is what
      // reopen relies on, so it has to be dropped by name. Exists covers a test that stopped
      // before create.
      TVDRTable dropper;
      dropper.SetDatabaseName("MEMORY");
      dropper.SetTableName(table_name_);
      if (dropper.Exists()) dropper.DeleteTable();
    }
  }
  bool on_file() const { return GetParam(); }

  std::unique_ptr<TVDRTable> new_table() {
    auto table = std::make_unique<TVDRTable>();
    // The table finds its database by name only; "Firma" has to match the name given in SetUp.
    table->SetDatabaseName(on_file() ? "Firma" : "MEMORY");
    table->SetTableName(table_name_);
    return table;
  }
  // Makes the table but leaves it closed. A memo default has to be in memo_default_ before this
  // call, since it becomes part of the definition.
  void create() {
    table_ = new_table();
    TVDRAdvFieldDefs& f = table_->AdvFieldDefs();
    f.Add("Nr", aftInteger, 0, true);
    f.Add("Kurz", aftSmallint, 0, false);
    f.Add("Gross", aftLargeint, 0, false);
    f.Add("Name", aftString, 30, false);
    f.Add("Breit", aftWideString, 20, false);
    f.Add("Betrag", aftDouble, 0, false);
    f.Add("Preis", aftCurrency, 0, false);
    f.Add("Aktiv", aftBoolean, 0, false);
    f.Add("Datum", aftDate, 0, false);
    f.Add("Zeit", aftTime, 0, false);
    f.Add("Stempel", aftDateTime, 0, false);
    TVDRAdvFieldDef& memo = f.Add("Notiz", aftMemo, 0, false);
    if (!memo_default_.empty()) memo.FDefaultValue.SetAsAnsiString(memo_default_);
    table_->AdvIndexDefs().Add("ByNr", "Nr", 0);
    table_->AdvIndexDefs().Add("ByName", "Name", 0);
    table_->AdvIndexDefs().Add("ByDatumNr", "Datum;Nr", 0);
    table_->CreateTable();
  }
  // Needs the table in edit or insert state and leaves the Post to the caller.
  void write(const row& r) {
    TVDRTable& t = *table_;
    t.FieldByName("Nr").SetAsInteger(r.nr);
    // Runs from -15000 to -5001 for the rows used here, inside the 16-bit range.
    t.FieldByName("Kurz").SetAsInteger(r.nr % 30000 - 15000);
    // From nr 3 on the product, 3000000021, no longer fits a signed 32-bit integer, so a value cut
    // to 32 bits would show.
    t.FieldByName("Gross").SetAsLargeInt(int64_t{r.nr} * 1000000007LL);
    t.FieldByName("Name").SetAsString(r.name);
    t.FieldByName("Breit").SetAsString("Grüße " + std::to_string(r.nr));
    // Eighths, like the quarters below, are exact in binary, so the values can be compared without
    // a wider tolerance.
    t.FieldByName("Betrag").SetAsFloat(r.nr / 8.0);
    t.FieldByName("Preis").SetAsCurrency(r.nr * 0.25);
    t.FieldByName("Aktiv").SetAsBoolean(r.nr % 2 == 1);
    t.FieldByName("Datum").SetAsDateTime(r.date);
    t.FieldByName("Zeit").SetAsDateTime(r.time);
    t.FieldByName("Stempel").SetAsDateTime(r.date + r.time);
    // The other rows never touch the memo, so they keep whatever a new record starts with.
    if (r.nr % 100 == 0) t.FieldByName("Notiz").SetAsString("Notiz " + std::to_string(r.nr));
  }
  void expect_row(const row& r) {
    TVDRTable& t = *table_;
    EXPECT_EQ(t.FieldByName("Kurz").AsInteger(), r.nr % 30000 - 15000);
    EXPECT_EQ(t.FieldByName("Gross").AsLargeInt(), int64_t{r.nr} * 1000000007LL);
    EXPECT_EQ(t.FieldByName("Name").AsString(), r.name);
    EXPECT_EQ(t.FieldByName("Breit").AsString(), "Grüße " + std::to_string(r.nr));
    EXPECT_DOUBLE_EQ(t.FieldByName("Betrag").AsFloat(), r.nr / 8.0);
    EXPECT_DOUBLE_EQ(t.FieldByName("Preis").AsCurrency(), r.nr * 0.25);
    EXPECT_EQ(t.FieldByName("Aktiv").AsBoolean(), r.nr % 2 == 1);
    EXPECT_DOUBLE_EQ(t.FieldByName("Datum").AsDateTime(), r.date);
    // The unit is a day of 86400000 milliseconds: the time may be off by half a millisecond, the
    // sum of date and time by one.
    EXPECT_NEAR(t.FieldByName("Zeit").AsDateTime(), r.time, 0.5 / 86400000.0);
    EXPECT_NEAR(t.FieldByName("Stempel").AsDateTime(), r.date + r.time, 1.0 / 86400000.0);
    // Expecting an empty text for rows without a note holds only while memo_default_ is empty.
    EXPECT_EQ(t.FieldByName("Notiz").AsString(), r.nr % 100 == 0 ? "Notiz " + std::to_string(r.nr) : "");
  }
  // On a file the database is closed too, so the rows have to come from the file. In memory only
  // the component is replaced. The new table has no index selected, so callers choose one if they
  // need an order.
  void reopen() {
    table_.reset();
    if (on_file()) {
      database_->Close();
      database_->Open();
    }
    table_ = new_table();
    table_->Open();
  }

  fs::path folder_;
  std::string table_name_;
  std::string memo_default_;
  // Declared before table_, so that it is destroyed after it even without TearDown.
  std::unique_ptr<TVDRDatabase> database_;
  std::unique_ptr<TVDRTable> table_;
};

TEST_P(TableRoundTrip, TenThousandRowsKeepValuesAndIndexOrders) {
  create();
  table_->Open();
  // One transaction: a file commits each posted row by itself otherwise.
  if (on_file()) database_->StartTransaction();
  for (int nr = 0; nr < kRows; ++nr) {
    table_->Append();
    write(row(nr));
    table_->Post();
  }
  if (on_file()) database_->Commit(true);
  reopen();
  EXPECT_EQ(table_->RecordCount(), kRows);

  table_->SetIndexName("ByNr");
  int expected = 0;
  // expected is both the row count and the next Nr, so a missing, doubled or misplaced row fails
  // at the first wrong position.
  for (table_->First(); !table_->Eof(); table_->Next(), ++expected) {
    ASSERT_EQ(table_->FieldByName("Nr").AsInteger(), expected);
    // Every seventh row gets the full check. Multiples of 700 among them carry a note, the others
    // test the untouched memo.
    if (expected % 7 == 0) expect_row(row(expected));
  }
  // Catches a walk that ends early, which the loop itself would not notice.
  EXPECT_EQ(expected, kRows);

  struct order_case {
    const char* index;
    const char* first_field;
  };
  for (const order_case& c : {order_case{"ByName", "Name"}, order_case{"ByDatumNr", "Datum"}}) {
    table_->SetIndexName(c.index);
    int count = 0;
    std::string last_name;
    // Lower than any stored date, so the first row passes.
    double last_date = -1;
    int last_nr = -1;
    for (table_->First(); !table_->Eof(); table_->Next(), ++count) {
      if (std::string(c.first_field) == "Name") {
        const std::string name = table_->FieldByName("Name").AsString();
        // The word order ignores case: compare case-folded.
        std::string folded = name;
        for (char& ch : folded) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        // An index that heeded case would put all "Kunde" rows first and then step back from
        // "kunde 99997" to "kunde 90002", which fails here.
        ASSERT_LE(last_name, folded) << c.index << " at " << count;
        last_name = folded;
      } else {
        const double date = table_->FieldByName("Datum").AsDateTime();
        const int nr = table_->FieldByName("Nr").AsInteger();
        // Date and Nr together must rise strictly: day 40000 holds nr 0, 500, 1000 up to 9500 in
        // this order.
        ASSERT_TRUE(date > last_date || (date == last_date && nr > last_nr)) << c.index << " at " << count;
        last_date = date;
        last_nr = nr;
      }
    }
    EXPECT_EQ(count, kRows) << c.index;
  }

  table_->SetIndexName("ByDatumNr");
  // Only the date is given for a two-field index. Day 40123 belongs to nr 123, 623 and so on, and
  // the search must land on the first of them.
  ASSERT_TRUE(table_->FindKey({TVariant::FromDateTime(TDateTime(40000 + 123))}));
  EXPECT_EQ(table_->FieldByName("Nr").AsInteger(), 123) << "partial compound key";
  table_->SetIndexName("ByNr");
  // Both ends belong to the range, hence 100 rows and not 99.
  table_->SetRange({TVariant(100)}, {TVariant(199)});
  int in_range = 0;
  for (table_->First(); !table_->Eof(); table_->Next()) ++in_range;
  EXPECT_EQ(in_range, 100);
}

// A suite of its own: the tests of TableRoundTrip are not run again for it.
class MemoRoundTrip : public TableRoundTrip {};

TEST_P(MemoRoundTrip, WrittenThroughStreamStartsEmptyAndReadsBack) {
  memo_default_ = "Ohne Notiz";
  create();
  table_->Open();
  table_->Append();
  write(row(0));
  table_->Post();
  ASSERT_EQ(table_->FieldByName("Notiz").AsString(), "Notiz 0");

  table_->Edit();
  {
    // The block ends the stream's life before the Post; closing it is what hands the text to the
    // record.
    std::unique_ptr<TStream> stream = table_->CreateBlobStream(table_->FieldByName("Notiz"), bmWrite);
    EXPECT_EQ(stream->GetSize(), 0) << "a write stream starts empty";
    const std::string text = "Lieferung frei Haus";
    EXPECT_EQ(stream->Write(text.data(), static_cast<int64_t>(text.size())), static_cast<int64_t>(text.size()));
  }
  // A write through the stream has to mark the record as changed, just as setting a field does.
  EXPECT_TRUE(table_->Modified());
  table_->Post();
  reopen();
  table_->First();
  EXPECT_EQ(table_->FieldByName("Notiz").AsString(), "Lieferung frei Haus");

  // Engine values: a BLOB is read whole; a non-null value replaces it, a
  // null value clears it.
  const int memo = table_->FieldByName("Notiz").Index();
  TVDRVariant value;
  table_->GetFieldValue(value, memo, false);
  ASSERT_FALSE(value.IsNull());
  // Built from pointer and size, so the check does not depend on a terminating zero.
  EXPECT_EQ(std::string(static_cast<const char*>(value.pData()), static_cast<size_t>(value.DataSize())),
            "Lieferung frei Haus");
  table_->Edit();
  TVDRVariant replacement;
  replacement.SetData("abc", 3, bftClob, true);
  table_->SetFieldValue(replacement, memo, false);
  table_->Post();
  EXPECT_EQ(table_->FieldByName("Notiz").AsString(), "abc");
  table_->Edit();
  TVDRVariant null_value;
  null_value.SetNull(bftClob);
  table_->SetFieldValue(null_value, memo, false);
  table_->Post();
  EXPECT_TRUE(table_->FieldByName("Notiz").IsNull());
  // value still holds the old text from above, so this also shows that reading a null overwrites
  // it.
  table_->GetFieldValue(value, memo, false);
  EXPECT_TRUE(value.IsNull());

  // A new record starts with the memo's stored default.
  table_->Append();
  EXPECT_EQ(table_->FieldByName("Notiz").AsString(), "Ohne Notiz");
  // Returns the table to browse state, which the next check needs.
  table_->Cancel();

  // Browsing allows reading only.
  try {
    table_->CreateBlobStream(table_->FieldByName("Notiz"), bmWrite);
    ADD_FAILURE() << "write stream in browse state";
  } catch (const EVDRException& e) {
    EXPECT_EQ(e.NativeError(), 10111);
  }
  table_->Close();
  table_->SetReadOnly(true);
  table_->Open();
  try {
    table_->CreateBlobStream(table_->FieldByName("Notiz"), bmWrite);
    ADD_FAILURE() << "write stream on a read-only table";
  } catch (const EVDRException& e) {
    // The table is in browse state here as well, yet the read-only error is the one reported, not
    // 10111.
    EXPECT_EQ(e.NativeError(), 10107);
  }
}

// A BLOB that the record cannot take over when its stream closes (the
// closing has no caller to tell) refuses the Post until the change is
// cancelled; the stored value stays.
TEST_P(MemoRoundTrip, ABlobTheRecordCouldNotTakeRefusesThePost) {
  create();
  table_->Open();
  table_->Append();
  write(row(0));
  table_->Post();
  table_->Edit();
  {
    std::unique_ptr<TStream> stream = table_->CreateBlobStream(table_->FieldByName("Notiz"), bmWrite);
    std::string text;
    // Strings together "0", "7919", "15838" and so on until at least 300000 characters are
    // reached.
    for (int i = 0; text.size() < 300000; ++i) text += std::to_string(i * 7919 % 100003);
    stream->Write(text.data(), static_cast<int64_t>(text.size()));
    // Set while the stream is still open: the write above has succeeded, but the closing at the
    // end of the block finds only about 1000 bytes left for 300000.
    MemoryManager.SetMaxMemorySize(MemoryManager.TotalMemAllocated() + 1000);
  }
  // Lifted before the Post, so that the refusal comes from the remembered failure and not from a
  // fresh shortage. The manager is shared by the whole process, so a limit left behind would also
  // hit later tests.
  MemoryManager.SetMaxMemorySize(0);
  try {
    table_->Post();
    ADD_FAILURE() << "posted without the written BLOB";
  } catch (const EVDRException& e) {
    EXPECT_EQ(e.NativeError(), 30004);
  }
  table_->Cancel();
  EXPECT_EQ(table_->FieldByName("Notiz").AsString(), "Notiz 0");
  // A further edit of another field must post normally, which shows that Cancel has cleared the
  // refusal.
  table_->Edit();
  table_->FieldByName("Name").SetAsString("danach");
  table_->Post();
  reopen();
  table_->First();
  EXPECT_EQ(table_->FieldByName("Name").AsString(), "danach");
  EXPECT_EQ(table_->FieldByName("Notiz").AsString(), "Notiz 0");
}

// The suffix ends up in the test name and through SetUp in the table name, so it may hold only
// letters, digits and underscores.
std::string engine_name(const testing::TestParamInfo<bool>& info) { return info.param ? "File" : "Memory"; }

INSTANTIATE_TEST_SUITE_P(Engines, TableRoundTrip, testing::Values(true, false), engine_name);
INSTANTIATE_TEST_SUITE_P(Engines, MemoRoundTrip, testing::Values(true, false), engine_name);

}  // namespace
