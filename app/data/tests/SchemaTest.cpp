// Every table a new company receives, read back from the engine after a
// reopen, against the layout transcribed from the catalogue.

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

#include "app/data/CompanySchema.h"
#include "app/data/Z1_.h"
#include "app/data/C1_.h"
#include "app/data/testing/CompanyFixture.h"
#include "engine/access/VDRTable.h"

namespace {

// Gives the spelling used in the expected file. A type outside this list becomes "other", so it
// shows up as a difference in the comparison unless the file says the same.
const char* type_name(TFieldType type) {
  switch (type) {
    case ftString: return "ftString";
    case ftSmallint: return "ftSmallint";
    case ftInteger: return "ftInteger";
    case ftBoolean: return "ftBoolean";
    case ftFloat: return "ftFloat";
    case ftDate: return "ftDate";
    case ftDateTime: return "ftDateTime";
    case ftAutoInc: return "ftAutoInc";
    case ftMemo: return "ftMemo";
    case ftGraphic: return "ftGraphic";
    default: return "other";
  }
}

// Table name -> its lines in the expected file.
std::map<std::string, std::string> read_expected() {
  // The path is relative to the working directory of the test run. A file that cannot be opened
  // yields an empty map, which the check for 72 tables then reports.
  std::ifstream in("data/expected_schema.txt");
  std::map<std::string, std::string> tables;
  std::string line, table;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    // A "table " line switches the key; the 6 is the length of that prefix. The line itself is
    // stored as well, because stored_layout begins its text with the same header and the two are
    // compared as whole strings.
    if (line.rfind("table ", 0) == 0) table = line.substr(6);
    tables[table] += line + "\n";
  }
  return tables;
}

// The layout the engine holds for the table, in the expected file's form.
std::string stored_layout(const std::string& stored_name, const std::string& database) {
  TVDRTable table;
  table.SetDatabaseName(database);
  table.SetTableName(stored_name);
  table.Open();
  table.IndexDefs().Update();
  std::ostringstream out;
  out << "table " << stored_name << "\n";
  // Fields and indexes are written in the order the engine lists them, so a changed order fails as
  // well as a changed type. A memo's size is written as 1 whatever the engine reports, and the
  // expected file has to do the same.
  for (const TFieldDef& field : table.FieldDefs())
    out << "field " << field.Name() << " " << type_name(field.DataType()) << " "
        << (field.DataType() == ftMemo ? 1 : field.Size()) << "\n";
  for (const TIndexDef& index : table.IndexDefs())
    out << "index " << index.Name() << " " << index.Fields() << " " << index.Options() << "\n";
  return out.str();
}

TEST(CompanySchema, EveryTableReadBackMatchesTheCatalogue) {
  data::testing::company_fixture company;
  company.reopen();
  const std::map<std::string, std::string> expected = read_expected();
  ASSERT_EQ(expected.size(), 72u);
  for (const data::table_layout& layout : data::company_tables()) {
    const std::string name(layout.stored_name);
    // The name is asserted first because expected.at would throw for an unknown one and hide which
    // table was meant.
    ASSERT_TRUE(expected.count(name)) << name;
    // EUD is kept in the workstation database DatenbankU, while the other tables are looked up in
    // Datenbank. The choice goes by the component name, whereas the lookup in the expected file
    // goes by the stored name.
    EXPECT_EQ(stored_layout(name, layout.name == "EUD" ? DatenbankU : Datenbank), expected.at(name));
  }
}

TEST(CompanySchema, ANewCompanyHasAllTablesAndReopeningCreatesNothing) {
  data::testing::company_fixture company;
  EXPECT_EQ(data::company_tables().size(), 72u);
  for (const data::table_layout& layout : data::company_tables()) {
    TVDRTable table;
    table.SetDatabaseName(layout.name == "EUD" ? DatenbankU : Datenbank);
    table.SetTableName(std::string(layout.stored_name));
    EXPECT_TRUE(table.Exists()) << layout.name;
  }
  company.c1().EINSTELLUNGEN.Last();
  const int settings_rows = static_cast<int>(company.c1().EINSTELLUNGEN.RecordCount());
  company.reopen();
  // An equal count shows that opening an existing company does not insert the default settings a
  // second time.
  EXPECT_EQ(company.c1().EINSTELLUNGEN.RecordCount(), settings_rows);
}

TEST(CompanySchema, DispatchUpperCasesOnlyAsciiLettersOfTheComponentName) {
  data::testing::company_fixture company;
  const data::schema_context context{company.folder(), Datenbank, false, {}};
  for (const char* name : {"kk", "Kk"}) {
    // The table is closed and deleted so that erzeugen has to create it again. SetName changes
    // only the component name, which is what the dispatch looks at; both spellings must lead to
    // the layout with 29 fields.
    company.c1().KK.Close();
    company.c1().KK.DeleteTable();
    company.c1().KK.SetName(name);
    erzeugen(company.c1().KK, context);
    EXPECT_TRUE(company.c1().KK.Active()) << name;
    EXPECT_EQ(company.c1().KK.FieldDefs().Count(), 29) << name;
  }
  // KKX begins with a known name but is not one. The dispatch must compare the whole name: no
  // table is created and the call returns without an exception.
  TVDRTable stranger;
  stranger.SetName("KKX");
  stranger.SetDatabaseName(Datenbank);
  stranger.SetTableName("KKX");
  erzeugen(stranger, context);
  EXPECT_FALSE(stranger.Exists());
}

TEST(CompanySchema, UniqueSecondaryIndexesRefuseADuplicateNumber) {
  data::testing::company_fixture company;
  TVDRTable& lief = company.c1().VKLIEF;
  // Both records carry Nr 500 but different Vorgang values, so the refusal can only come from the
  // index on the number. Cancel drops the refused record, which is still being edited, and one row
  // is left.
  for (int vorgang : {1, 2}) {
    lief.Append();
    lief.FieldByName("Vorgang").SetAsInteger(vorgang);
    lief.FieldByName("Nr").SetAsInteger(500);
    if (vorgang == 1) {
      lief.Post();
    } else {
      EXPECT_ANY_THROW(lief.Post());
      lief.Cancel();
    }
  }
  EXPECT_EQ(lief.RecordCount(), 1);
}

TEST(CompanySchema, AutomaticNumbersAreAssignedOnInsert) {
  data::testing::company_fixture company;
  TVDRTable& angebote = company.c1().VKANG;
  for (int i = 0; i < 2; ++i) {
    // Nr is never set here; the engine fills it in on Post. The first number is read back rather
    // than assumed, and only the step of 1 to the next is required.
    angebote.Append();
    angebote.FieldByName("Vorgang").SetAsInteger(7);
    angebote.Post();
  }
  angebote.First();
  const int first = angebote.FieldByName("Nr").AsInteger();
  angebote.Next();
  EXPECT_EQ(angebote.FieldByName("Nr").AsInteger(), first + 1);
}

}  // namespace
