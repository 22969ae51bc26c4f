// Paradox tables shaped like two tables of the company schema convert into
// the company file, and the data layer opens it with their rows.

#include "app/data/C1_.h"
#include "app/data/CompanyData.h"
#include "app/data/CompanySchema.h"
#include "app/data/testing/CompanyFixture.h"
#include "app/data/Datenbank.h"
#include "engine/access/VDRQuery.h"
#include "engine/access/VDRSession.h"
#include "platform/paradox/ParadoxFolder.h"
#include "platform/rtl/DateTime.h"
#include "tools/tableconv/tests/Fixtures.h"

namespace {

using namespace tableconv_test;

// The Paradox field of a schema field.
Column paradox_column(const data::field_layout& field) {
  // Only a text field takes its length from the schema; the other types have a fixed size here. A
  // type without a case fails the test and yields an empty column.
  switch (field.type) {
    case ftString: return {std::string(field.name), pxfAlpha, field.size};
    case ftInteger: return {std::string(field.name), pxfLong, 4};
    case ftAutoInc: return {std::string(field.name), pxfAutoInc, 4};
    case ftDate: return {std::string(field.name), pxfDate, 4};
    case ftMemo: return {std::string(field.name), pxfMemoBLOb, 11};
    case ftGraphic: return {std::string(field.name), pxfGraphic, 11};
    default: ADD_FAILURE() << "no Paradox form for " << field.name; return {};
  }
}

// Keeps the order of the schema, so the cells of the rows written below must follow that order
// too.
std::vector<Column> paradox_columns(std::string_view table) {
  const data::table_layout* layout = data::find_table_layout(table);
  // EXPECT_NE records the failure but goes on, so the null test before the loop is still needed.
  EXPECT_NE(layout, nullptr) << table;
  std::vector<Column> columns;
  if (layout != nullptr)
    for (const data::field_layout& field : layout->fields) columns.push_back(paradox_column(field));
  return columns;
}

class CompanyTables : public ToolTest {};

TEST_F(CompanyTables, ConvertedSettingsAndTextBlocksOpenInTheDataLayer) {
  // The bytes are written in code page 437, where \x84 is "ä"; the check on geteinstellungstr
  // expects the same letter in UTF-8.
  paradox::testing::write_table(tables_ / "EINSTELLUNGEN.DB", paradox_columns("EINSTELLUNGEN"),
                                {{900001L, paradox::testing::px_date(2014, 1, 1), std::string("Alter Wert \x84"), Cell{},
                                  std::string("aus Paradox")}},
                                437, 2);
  // In code page 437 \x81 is "ü" and \xe1 is "ß". The literal is split before "en" because a hex
  // escape would take the "e" as a further digit.
  paradox::testing::write_table(tables_ / "ITXT.DB", paradox_columns("ITXT"),
                                {{std::string("Gruss"), 1L, std::string("Brief"), std::string("Mit freundlichen Gr\x81\xe1" "en"),
                                  Cell{}}},
                                437, 2);
  data::testing::company_fixture::options how;
  how.before_open = [&] {
    // The tool writes the company file the session will open.
    TVDRDatabase* company_file = VDRDefaultSession().FindDatabase(Datenbank);
    // A failure here returns from the lambda alone, not from the test.
    ASSERT_NE(company_file, nullptr);
    const std::string file = company_file->DatabaseFileName();
    // The session's database is closed while the tool writes the same file. It opens again once
    // the tool's window is destroyed, and so meets the converted tables.
    company_file->Close();
    run({tables_.string(), file, "NoScreen NoLogfile NoMessage"});
    EXPECT_TRUE(form_->Ended());
    form_.reset();
    company_file->Open();
  };
  data::testing::company_fixture company(how);
  EXPECT_EQ(company.c1().geteinstellungstr(900001, 0, EncodeDate(2020, 1, 1)), "Alter Wert ä");
  auto query = data::company_query("SELECT Verwendung, Text FROM ITXT WHERE Name = 'Gruss'");
  query->Open();
  ASSERT_EQ(query->RecordCount(), 1);
  EXPECT_EQ(query->Fields()[0].AsString(), "Brief");
  EXPECT_EQ(query->Fields()[1].AsString(), "Mit freundlichen Grüßen");
  // The options lack NODELETETABLE, so the converted Paradox tables must be gone from the folder.
  EXPECT_EQ(paradox::table_names(tables_), std::vector<std::string>{});
}

}  // namespace
