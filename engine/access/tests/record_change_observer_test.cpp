// The record-change observer of a thread: told before a stored record is
// overwritten or deleted while it still holds its old values, and after each
// write that succeeded, with the bookmark that finds the record; a failed
// write and another thread's writes are not reported.

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "engine/access/VDRDataSet.h"
#include "engine/access/VDRTable.h"
#include "platform/rtl/Exceptions.h"

namespace {

// The fixture builds a table with a unique primary key on Nr, and the recorder turns each observer
// call into one line of text, so that a test compares a whole run of writes as a single list. To
// learn what is stored at the moment of a call, the recorder goes to the given bookmark with a
// table component of its own. Tests store their first row before they register the recorder, which
// keeps that row out of the list.
constexpr char kTable[] = "BEOBACHTET";

void bind(TVDRTable& table) {
  table.SetDatabaseName("MEMORY");
  table.SetTableName(kTable);
}

class recorder final : public vdr::record_change_observer {
 public:
  // "before <stored name>", then "<kind> <stored name>" (none once deleted).
  std::vector<std::string> seen;

  void before_change(TVDRDataSet&, const TBookmark& bookmark) override {
    seen.push_back("before " + stored_name(bookmark));
  }
  void after_change(TVDRDataSet&, const TBookmark& bookmark, change what) override {
    const char* kind = what == change::inserted ? "inserted" : what == change::updated ? "updated" : "deleted";
    seen.push_back(std::string(kind) + (what == change::deleted ? "" : " " + stored_name(bookmark)));
  }

 private:
  static std::string stored_name(const TBookmark& bookmark) {
    // The watched component still holds the edited values while it posts, so the stored ones are
    // read through a second component.
    TVDRTable own;
    bind(own);
    own.Open();
    own.GotoBookmark(bookmark);
    return own.FieldByName("Name").AsString();
  }
};

class RecordChangeObserver : public ::testing::Test {
 protected:
  RecordChangeObserver() {
    bind(table_);
    table_.AdvFieldDefs().Add("Nr", aftInteger, 0, false);
    table_.AdvFieldDefs().Add("Name", aftString, 20, false);
    table_.AdvIndexDefs().Add("idxPrimaryKey", "Nr", ixPrimary | ixUnique);
    table_.CreateTable();
    table_.SetIndexName("idxPrimaryKey");
    table_.Open();
  }
  ~RecordChangeObserver() override {
    // Cleared first: a test may leave the recorder registered, and the recorder is destroyed with
    // the fixture right after this body.
    vdr::set_record_change_observer(nullptr);
    table_.Close();
    table_.DeleteTable();
  }

  void append(int nr, const std::string& name) {
    table_.Append();
    table_.FieldByName("Nr").SetAsInteger(nr);
    table_.FieldByName("Name").SetAsString(name);
    table_.Post();
  }

  TVDRTable table_;
  recorder recorder_;
};

TEST_F(RecordChangeObserver, ToldOfEachWriteWithTheOldValuesStillStored) {
  append(1, "alt");
  vdr::set_record_change_observer(&recorder_);
  append(2, "neu");
  ASSERT_TRUE(table_.FindKey({TVariant(1)}));
  table_.Edit();
  table_.FieldByName("Name").SetAsString("geaendert");
  table_.Post();
  ASSERT_TRUE(table_.FindKey({TVariant(2)}));
  table_.Delete();
  // The insert gives one entry, the update and the delete two each. "before alt" comes although
  // the edit had already put "geaendert" into the field.
  EXPECT_EQ(recorder_.seen,
            (std::vector<std::string>{"inserted neu", "before alt", "updated geaendert", "before neu", "deleted"}));
}

TEST_F(RecordChangeObserver, AFailedWriteAndOtherThreadsAreNotReportedAsDone) {
  append(1, "eins");
  vdr::set_record_change_observer(&recorder_);
  table_.Append();
  // Nr 1 is taken, so the unique primary key makes the Post throw.
  table_.FieldByName("Nr").SetAsInteger(1);
  table_.FieldByName("Name").SetAsString("doppelt");
  EXPECT_ANY_THROW(table_.Post());
  table_.Cancel();
  // The recorder is still registered on the main thread here, yet the new thread finds none.
  std::thread other([] { EXPECT_EQ(vdr::current_record_change_observer(), nullptr); });
  other.join();
  vdr::set_record_change_observer(nullptr);
  append(2, "unbeobachtet");
  EXPECT_TRUE(recorder_.seen.empty());
}

}  // namespace
