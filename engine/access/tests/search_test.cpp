// Filter texts and Locate give the same records, in the table's current
// order, whether an index serves their conditions or every record is read.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "engine/access/VDRTable.h"
#include "engine/access/tests/engine_database.h"

namespace {

// Every search runs twice, once on an indexed field and once on its unindexed twin, and both runs
// must give the expected records. This is repeated under an ascending and a descending order of
// Nr, since the order decides in which sequence a filter shows its records and which match Locate
// reaches first. The expected numbers follow from how the fixture computes the fields from Nr. The
// suite is run for both values of the engine parameter.
constexpr int kRows = 300;

// Each indexed field has an unindexed twin with the same values.
struct field_pair {
  const char* indexed;
  const char* plain;
};
constexpr field_pair kNumbers{"Nr", "NrKopie"};
constexpr field_pair kGroups{"Grp", "GrpKopie"};
constexpr field_pair kNames{"Name", "NameKopie"};

// Every tenth record has no name.
bool has_name(int nr) { return nr % 10 != 5; }
// Even numbers get a capital letter and odd ones a small one, as in "Meier 12" and "meier 13", so
// a search in the wrong case shows whether case counts.
std::string name_of(int nr) { return (nr % 2 == 0 ? "Meier " : "meier ") + std::to_string(nr); }

// Replaces every {f}, as in "{f} < 2 OR {f} = 299". The search starts over from the front each
// time, so the field's name must not contain {f} itself.
std::string with_field(std::string text, const char* field) {
  for (size_t at = text.find("{f}"); at != std::string::npos; at = text.find("{f}"))
    text.replace(at, 3, field);
  return text;
}

class IndexedSearch : public EngineDatabase {
 protected:
  void SetUp() override {
    EngineDatabase::SetUp();
    bind(table_, "Suche");
    TVDRAdvFieldDefs& fields = table_.AdvFieldDefs();
    for (const field_pair& pair : {kNumbers, kGroups}) {
      fields.Add(pair.indexed, aftInteger, 0, false);
      fields.Add(pair.plain, aftInteger, 0, false);
    }
    fields.Add(kNames.indexed, aftString, 20, false);
    fields.Add(kNames.plain, aftString, 20, false);
    table_.AdvIndexDefs().Add("ByNr", "Nr", 0);
    table_.AdvIndexDefs().Add("ByNrDesc", "Nr", TIndexOptions{ixDescending});
    table_.AdvIndexDefs().Add("ByGrp", "Grp", 0);
    table_.AdvIndexDefs().Add("ByName", "Name", 0);
    table_.AdvIndexDefs().Add("ByNameCI", "Name", TIndexOptions{ixCaseInsensitive});
    table_.CreateTable();
    table_.Open();
    // The rows are stored in one transaction where the engine has a database object; database_ can
    // be null.
    if (database_) database_->StartTransaction();
    // Stored out of key order, so that the natural order is not the index's.
    for (int i = 0; i < kRows; ++i) {
      // 7 and 300 share no factor, so each number from 0 to 299 comes exactly once: 0, 7, 14 and
      // so on, with 1 at i = 43.
      const int nr = (i * 7) % kRows;
      table_.Append();
      // Grp is Nr / 10, so each group holds ten neighbouring numbers; group 4 is 40 to 49.
      for (const auto& [pair, value] : {std::pair{kNumbers, nr}, std::pair{kGroups, nr / 10}}) {
        table_.FieldByName(pair.indexed).SetAsInteger(value);
        table_.FieldByName(pair.plain).SetAsInteger(value);
      }
      // Numbers ending in 5 leave both name fields null, which the IS NULL case relies on.
      if (has_name(nr)) {
        table_.FieldByName(kNames.indexed).SetAsString(name_of(nr));
        table_.FieldByName(kNames.plain).SetAsString(name_of(nr));
      }
      table_.Post();
    }
    if (database_) database_->Commit(true);
  }
  void TearDown() override {
    table_.Close();
    EngineDatabase::TearDown();
  }
  int nr() const { return table_.FieldByName("Nr").AsInteger(); }
  std::vector<int> filtered(const std::string& Text, TFilterOptions Options) {
    table_.SetFilterOptions(Options);
    table_.SetFilterText(Text);
    table_.SetFiltered(true);
    std::vector<int> numbers;
    for (table_.First(); !table_.Eof(); table_.Next()) numbers.push_back(nr());
    // Switched off again so that the next search or change of index starts from the whole table.
    // The options stay set, but each call sets its own.
    table_.SetFiltered(false);
    return numbers;
  }

  TVDRTable table_;
};

TEST_P(IndexedSearch, FilterTextsGiveTheSameRecordsInTheCurrentOrder) {
  struct filter_case {
    std::string text;  // {f} stands for the field
    field_pair fields;
    TFilterOptions options;
    std::vector<int> by_nr;  // expected in ascending Nr order
  };
  // Group 4 with Nr > 46 leaves 47, 48 and 49: the second condition must still be applied to what
  // the first one found. "MEIER 13" finds the stored "meier 13" only when case is ignored.
  const std::vector<filter_case> cases = {
      {"{f} = 42", kNumbers, 0, {42}},
      {"{f} >= 296", kNumbers, 0, {296, 297, 298, 299}},
      {"{f} > 10 AND {f} <= 13", kNumbers, 0, {11, 12, 13}},
      {"{f} < 2 OR {f} = 299", kNumbers, 0, {0, 1, 299}},
      {"{f} = 4 AND Nr > 46", kGroups, 0, {47, 48, 49}},
      {"{f} = 1000", kNumbers, 0, {}},
      {"{f} = 'Meier 12'", kNames, 0, {12}},
      {"{f} = 'MEIER 13'", kNames, 0, {}},
      {"{f} = 'MEIER 13'", kNames, TFilterOptions{foCaseInsensitive}, {13}},
      {"{f} IS NULL AND Nr < 40", kNames, 0, {5, 15, 25, 35}},
  };
  for (const char* order : {"ByNr", "ByNrDesc"}) {
    table_.SetIndexName(order);
    for (const filter_case& c : cases) {
      std::vector<int> expected = c.by_nr;
      // The descending order must give the same records exactly reversed.
      if (std::string(order) == "ByNrDesc") expected.assign(c.by_nr.rbegin(), c.by_nr.rend());
      for (const char* field : {c.fields.indexed, c.fields.plain})
        EXPECT_EQ(filtered(with_field(c.text, field), c.options), expected)
            << order << ": " << with_field(c.text, field);
    }
  }
}

TEST_P(IndexedSearch, LocateFindsTheFirstMatchOfTheCurrentOrder) {
  struct locate_case {
    field_pair fields;
    TVariant value;
    TLocateOptions options;
    int ascending;   // Nr found in ascending order, -1: none
    int descending;  // in descending order
  };
  // Group 4 is entered at 40 going up and at 49 going down. The partial key "Meier 2" fits even
  // numbers that begin with 2, so the first match is 2 one way and 298 the other. kRows is one
  // more than the largest number and is not found.
  const std::vector<locate_case> cases = {
      {kNumbers, TVariant(77), 0, 77, 77},
      {kNumbers, TVariant(kRows), 0, -1, -1},
      {kGroups, TVariant(4), 0, 40, 49},
      {kNames, TVariant("meier 13"), 0, 13, 13},
      {kNames, TVariant("MEIER 13"), 0, -1, -1},
      {kNames, TVariant("MEIER 13"), loCaseInsensitive, 13, 13},
      {kNames, TVariant("Meier 2"), loPartialKey, 2, 298},
  };
  for (const char* order : {"ByNr", "ByNrDesc"}) {
    table_.SetIndexName(order);
    const bool descending = std::string(order) == "ByNrDesc";
    for (const locate_case& c : cases) {
      for (const char* field : {c.fields.indexed, c.fields.plain}) {
        // Starts each search from a known record, 0 or 299 depending on the order. No case expects
        // either of them, so a hit proves that the cursor moved.
        table_.First();
        const int before = nr();
        const int expected = descending ? c.descending : c.ascending;
        EXPECT_EQ(table_.Locate(field, c.value, c.options), expected >= 0) << order << ": " << field;
        // A search without a match must leave the cursor on the record where it stood.
        EXPECT_EQ(nr(), expected >= 0 ? expected : before) << order << ": " << field;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Engines, IndexedSearch, testing::Values(true, false), engine_name);

}  // namespace
