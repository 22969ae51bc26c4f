// An index added to a filled table is built bottom-up from its sorted keys;
// one that exists while the rows arrive grows entry by entry. Both must be
// the same index: the same order in scans both ways, the same ranges and
// look-ups, and the same after later inserts and deletes. A unique index
// over records that share a key is refused and leaves the table as it was.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/foundation/VDRError.h"
#include "engine/storage/tests/memory_fixture.h"

namespace {

// Nr (unique numbers), Kunde (few values, every eleventh null), Name (few
// names in several cases, every thirteenth null), Lang (long, distinct
// texts: a key of it takes a dozen entries per page, so a few thousand
// rows make a tree of several levels), and numbers of every width, signed
// and not, negative and beyond the signed range.
const storage_test::field_defs& table_fields() {
  static const storage_test::field_defs fields = storage_test::field_defs()
                                                     .add("Nr", aftInteger)
                                                     .add("Kunde", aftInteger)
                                                     .add("Name", aftString, 12)
                                                     .add("Lang", aftString, 300)
                                                     .add("Winzig", aftShortint)
                                                     .add("Klein", aftSmallint)
                                                     .add("Gross", aftLargeint)
                                                     .add("Ohne", aftCardinal);
  return fields;
}

// Indexed whole: no key of these columns is cut short.
constexpr int32_t kWholeSize = 400;

std::vector<std::string> row(int32_t Nr) {
  static const std::vector<std::string> names = {"anna", "Anna", "ANNA", "bert", "Bernd", "carl", "Zora", "berta"};
  const std::string kunde = Nr % 11 == 0 ? "" : std::to_string(Nr * 7919 % 5);
  const std::string name = Nr % 13 == 0 ? "" : names[static_cast<size_t>(Nr * 31 % 8)];
  std::string lang = "Notiz " + std::to_string(Nr * 104729 % 100003);
  lang.resize(60 + static_cast<size_t>(Nr % 40), '.');
  const std::string winzig = std::to_string(Nr * 7 % 255 - 127);
  const std::string klein = Nr % 17 == 0 ? "" : std::to_string(Nr * 37 % 2001 - 1000);
  return {std::to_string(Nr), kunde, name, lang, winzig, klein};
}

// The row of Nr, its 64-bit and unsigned numbers set as such.
void insert_row(test_engine::Cursor& Cursor, int32_t Nr) {
  const std::vector<std::string> texts = row(Nr);
  Cursor.InternalInitRecord(Cursor.FCurrentRecordBuffer, true);
  for (size_t i = 0; i < texts.size(); ++i) {
    if (texts[i].empty()) continue;
    TVDRVariant v(bftVarchar);
    v.SetAsAnsiString(texts[i]);
    Cursor.SetFieldValue(v, static_cast<int32_t>(i), true);
  }
  TVDRVariant gross, ohne;
  gross.SetAsInt64((int64_t{Nr} * 1000003 % 7919 - 3960) * 1000000007);
  Cursor.SetFieldValue(gross, 6, true);
  ohne.SetAsCardinal(static_cast<uint32_t>(uint64_t{static_cast<uint32_t>(Nr)} * 2654435761u % 4294967291u));
  Cursor.SetFieldValue(ohne, 7, true);
  Cursor.InternalPost(true);
  ASSERT_EQ(Cursor.FErrorCode, 0) << Cursor.FErrorMessage;
}

struct column {
  std::string name;
  bool descending = false;
  bool case_insensitive = false;
  int32_t indexed_size = kWholeSize;
};

struct build_case {
  const char* what;
  std::vector<column> columns;
  bool unique;
  int32_t rows;
  // Levels the tree built from the rows has at least (1: one leaf).
  int32_t least_levels;
};

TVDRIndexDef index_def(const std::string& Name, const build_case& Case) {
  TVDRIndexDef def;
  def.FName = Name;
  def.FUnique = Case.unique;
  for (const column& c : Case.columns)
    def.FIndexColumns.push_back({c.name, c.descending, c.case_insensitive, c.indexed_size});
  return def;
}

// One table per case in the memory database: "ByInsert" exists before the
// rows are inserted, "ByBuild" is added after.
class built_index : public ::testing::Test {
 protected:
  built_index() { memory.ConnectSession(session); }

  std::unique_ptr<test_engine::Cursor> create(const std::string& Table, const TVDRIndexDefs& Indexes) {
    auto cursor = std::make_unique<test_engine::Cursor>(bridge, session, Table);
    cursor->CreateTable(table_fields(), Indexes, TVDRConstraintDefs());
    cursor->Open();
    return cursor;
  }
  static TVDRTableData& table(test_engine::Cursor& Cursor) { return *Cursor.FTableData; }
  static TVDRBTreeRecordIndex& index(test_engine::Cursor& Cursor, const std::string& Name) {
    const int32_t id = table(Cursor).FIndexManager->FIndexDefs.GetIndexDefByName(Name)->FObjectID;
    return static_cast<TVDRBTreeRecordIndex&>(table(Cursor).IndexByID(id));
  }
  static std::vector<TVDRPageItemID> physical_ids(test_engine::Cursor& Cursor) {
    std::vector<TVDRPageItemID> ids;
    Cursor.FIndexID = -1;
    Cursor.InternalFirst();
    while (Cursor.GetRecordBuffer(grmNext) == grrOK) ids.push_back(Cursor.CurrentRecordID);
    return ids;
  }
  static std::vector<uint8_t> record(test_engine::Cursor& Cursor, const TVDRPageItemID& ID) {
    std::vector<uint8_t> buffer(static_cast<size_t>(Cursor.FRecordBufferSize));
    TVDRNavigationInfo nav;
    nav.GetRecordMode = grmCurrent;
    nav.RecordID = ID;
    nav.RecordBuffer = buffer.data();
    table(Cursor).FRecordManager->GetRecordBuffer(Cursor.GetSessionID(), nav);
    EXPECT_EQ(nav.GetRecordResult, grrOK);
    return buffer;
  }
  // Record ids of a scan of Index from Start to End.
  static std::vector<TVDRPageItemID> scan(test_engine::Cursor& Cursor, TVDRBTreeRecordIndex& Index, bool Forward,
                                          const TVDRScanSearchCondition* Start, const TVDRScanSearchCondition* End) {
    std::vector<uint8_t> buffer(static_cast<size_t>(Cursor.FRecordBufferSize));
    std::unique_ptr<TVDRIndexSearchInfo> info = Index.CreateSearchInfo();
    std::vector<TVDRPageItemID> found;
    TVDRPageItemID id;
    for (bool restart = true; Index.FindRecord(0, restart, Forward, Start, End, buffer.data(), id, *info);
         restart = false)
      found.push_back(id);
    return found;
  }
  static std::unique_ptr<TVDRScanSearchCondition> condition(test_engine::Cursor& Cursor,
                                                            const std::vector<uint8_t>& Record,
                                                            TVDRSearchCondition Op, int32_t KeyFields) {
    auto c = std::make_unique<TVDRScanSearchCondition>();
    c->AllocateKeyRecordBuffer(Cursor.FRecordBufferSize);
    std::memcpy(c->KeyRecordBuffer, Record.data(), Record.size());
    c->Condition = Op;
    c->KeyFieldCount = KeyFields;
    return c;
  }

  // Both indexes give the same answers: whole scans both ways, ranges and
  // bounds from some records' keys, and every record's place.
  void expect_same(test_engine::Cursor& Cursor, const build_case& Case) {
    TVDRBTreeRecordIndex& grown = index(Cursor, "ByInsert");
    TVDRBTreeRecordIndex& built = index(Cursor, "ByBuild");
    grown.CheckIntegrity(0);
    built.CheckIntegrity(0);
    const std::vector<TVDRPageItemID> ids = physical_ids(Cursor);
    for (const bool forward : {true, false}) {
      const std::vector<TVDRPageItemID> whole = scan(Cursor, built, forward, nullptr, nullptr);
      ASSERT_EQ(whole, scan(Cursor, grown, forward, nullptr, nullptr)) << (forward ? "forward" : "backward");
      ASSERT_EQ(whole.size(), ids.size());
    }
    const auto key_fields = static_cast<int32_t>(Case.columns.size());
    for (size_t k = 0; k < ids.size(); k += std::max<size_t>(1, ids.size() / 4)) {
      const std::vector<uint8_t> from = record(Cursor, ids[k]);
      const std::vector<uint8_t> to = record(Cursor, ids[ids.size() - 1 - k]);
      for (const int32_t fields : {1, key_fields}) {
        for (const TVDRSearchCondition op : {scEqual, scGreaterEqual, scGreater, scLower, scLowerEqual}) {
          const auto start = condition(Cursor, from, op, fields);
          const auto end = condition(Cursor, to, op == scEqual ? scEqual : scLowerEqual, fields);
          for (const bool forward : {true, false}) {
            SCOPED_TRACE("record " + std::to_string(k) + ", fields " + std::to_string(fields) + ", condition " +
                         std::to_string(static_cast<int>(op)) + (forward ? ", forward" : ", backward"));
            ASSERT_EQ(scan(Cursor, built, forward, start.get(), nullptr),
                      scan(Cursor, grown, forward, start.get(), nullptr));
            ASSERT_EQ(scan(Cursor, built, forward, start.get(), end.get()),
                      scan(Cursor, grown, forward, start.get(), end.get()));
          }
        }
      }
    }
    for (const TVDRPageItemID& id : ids) {
      const std::vector<uint8_t> buffer = record(Cursor, id);
      const std::unique_ptr<TVDRIndexPosition> position = built.CreateIndexPosition();
      ASSERT_TRUE(built.GetIndexPosition(0, id, buffer.data(), *position)) << id.PageNo;
      TVDRPageItemID there;
      built.GetRecordIDByIndexPosition(0, *position, there);
      ASSERT_EQ(there, id);
    }
  }

  static int32_t levels(TVDRBTreeRecordIndex& Index) {
    TVDRKeyPath path;
    if (!Index.GetPosition(0, true, path, true)) return 1;
    return path.Count;
  }

  TVDRMemoryDatabaseData memory;
  memory_test::memory_bridge bridge{memory};
  test_engine::Session session;
};

TEST_F(built_index, equals_the_index_grown_entry_by_entry) {
  const std::vector<build_case> cases = {
      {"unique numbers", {{"Nr"}}, true, 3000, 2},
      {"descending numbers", {{"Nr", true}}, true, 3000, 2},
      {"case-insensitive names", {{"Name", false, true}}, false, 3000, 2},
      {"numbers with nulls", {{"Kunde"}}, false, 3000, 2},
      {"composite key, nulls first", {{"Kunde"}, {"Nr"}}, true, 3000, 2},
      {"composite key, mixed directions and cases", {{"Name", true, true}, {"Kunde", false}, {"Nr", true}}, false,
       3000, 2},
      {"empty table", {{"Nr"}}, true, 0, 1},
      {"one page", {{"Kunde"}, {"Nr"}}, false, 40, 1},
      {"many levels", {{"Lang"}}, true, 3000, 4},
      {"unsigned numbers beyond the signed range", {{"Ohne", true}}, true, 3000, 2},
      {"numbers of three widths", {{"Gross", true}, {"Klein"}, {"Ohne"}}, false, 3000, 2},
      {"small numbers, then a text", {{"Winzig"}, {"Name", false, true}, {"Nr", true}}, false, 3000, 2},
  };
  int32_t table_no = 0;
  for (const build_case& c : cases) {
    SCOPED_TRACE(c.what);
    TVDRIndexDefs grown;
    grown.AddCreated()->Assign(index_def("ByInsert", c));
    std::unique_ptr<test_engine::Cursor> cursor = create("T" + std::to_string(++table_no), grown);
    std::vector<int32_t> numbers(static_cast<size_t>(c.rows));
    for (int32_t k = 0; k < c.rows; ++k) numbers[static_cast<size_t>(k)] = k;
    std::shuffle(numbers.begin(), numbers.end(), std::mt19937(7));
    for (const int32_t nr : numbers) insert_row(*cursor, nr);
    table(*cursor).AddIndex(index_def("ByBuild", c), cursor.get());
    EXPECT_GE(levels(index(*cursor, "ByBuild")), c.least_levels);
    expect_same(*cursor, c);
    if (HasFatalFailure()) return;

    // Later changes reach both trees through their own inserts and deletes.
    for (int32_t nr = c.rows; nr < c.rows + c.rows / 3 + 5; ++nr) insert_row(*cursor, nr);
    const std::vector<TVDRPageItemID> ids = physical_ids(*cursor);
    for (size_t k = 0; k < ids.size(); k += 3) {
      cursor->CurrentRecordID = ids[k];
      cursor->FirstPosition = cursor->LastPosition = false;
      ASSERT_EQ(cursor->GetRecordBuffer(grmCurrent), grrOK);
      ASSERT_TRUE(table(*cursor).DeleteRecord(*cursor));
    }
    expect_same(*cursor, c);
    if (HasFatalFailure()) return;
  }
}

// Keys the search of a unique index takes as equal: the same number, two
// nulls, names that differ only in case under a case-insensitive column.
TEST_F(built_index, a_unique_index_over_shared_keys_is_refused_and_leaves_the_table_as_it_was) {
  struct refusal {
    const char* what;
    std::vector<column> columns;
    std::vector<std::vector<std::string>> rows;
    bool primary;
    const char* constraint;
  };
  const std::vector<refusal> cases = {
      {"same number", {{"Kunde"}}, {{"1", "4"}, {"2", "7"}, {"3", "4"}}, false, "Constraint unique 'C_Unique$Kunde'"},
      {"two nulls", {{"Kunde"}}, {{"1", "4"}, {"2", ""}, {"3", ""}}, false, "Constraint unique 'C_Unique$Kunde'"},
      {"names in two cases", {{"Name", false, true}}, {{"1", "", "anna"}, {"2", "", "ANNA"}}, false,
       "Constraint unique 'C_Unique$Name'"},
      {"composite key", {{"Kunde"}, {"Name"}}, {{"1", "4", "x"}, {"2", "4", "y"}, {"3", "4", "x"}}, false,
       "Constraint unique 'C_Unique$Kunde$Name'"},
      {"primary key", {{"Nr"}}, {{"1"}, {"2"}, {"1"}}, true, "Primary Key constraint 'C_PK$Nr'"},
      // Cut short, the key is indexed entry by entry; the refusal is the same.
      {"long texts cut short",
       {{"Lang", false, false, 20}},
       {{"1", "", "", std::string(80, 'x')}, {"2", "", "", std::string(80, 'y')}, {"3", "", "", std::string(80, 'x')}},
       false,
       "Constraint unique 'C_Unique$Lang'"},
  };
  int32_t table_no = 0;
  for (const refusal& c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<test_engine::Cursor> cursor = create("U" + std::to_string(++table_no), TVDRIndexDefs());
    for (const std::vector<std::string>& values : c.rows) cursor->Insert(values);
    const int32_t indexes = table(*cursor).FIndexManager->FIndexDefs.GetCount();
    const int32_t constraints = table(*cursor).FConstraintManager->FConstraintDefs.GetCount();
    TVDRIndexDef def = index_def("ByBuild", {c.what, c.columns, true, 0, 1});
    def.FPrimary = c.primary;
    try {
      table(*cursor).AddIndex(def, cursor.get());
      ADD_FAILURE() << "the index was built";
    } catch (const EVDRException& e) {
      EXPECT_EQ(e.NativeError(), c.primary ? 30319 : 30320);
      EXPECT_NE(std::string(e.what()).find(std::string(c.constraint) + " violated. Duplicate found."),
                std::string::npos)
          << e.what();
    }
    EXPECT_EQ(table(*cursor).FIndexManager->FIndexDefs.GetCount(), indexes);
    EXPECT_EQ(table(*cursor).FConstraintManager->FConstraintDefs.GetCount(), constraints);
    EXPECT_EQ(physical_ids(*cursor).size(), c.rows.size());
    // Without the index the table still takes another such record.
    cursor->Insert(c.rows.front());
    EXPECT_EQ(cursor->FErrorCode, 0) << cursor->FErrorMessage;
  }
}

}  // namespace
