// Reference tables loaded from their text files: splitting, conversions,
// which line wins, and what a failed load leaves behind.

#include <gtest/gtest.h>

#include <fstream>

#include "app/data/Z1_.h"
#include "app/data/C1_.h"
#include "app/data/testing/CompanyFixture.h"
#include "engine/access/VDRTable.h"
#include "platform/rtl/StringList.h"

namespace {

using data::testing::company_fixture;

// Writes reference files into the reserve folder of a test company, opens the company and checks
// the tables that the load has made of them. A load that succeeds deletes its file; one that fails
// throws data::reference_load_error, removes the table and keeps the file, so that a later opening
// can try again. Tests that expect a failure set open to false and call open() themselves, since
// the load would otherwise run before they can catch anything. The Parsestr tests need no company:
// they check the splitting and the number conversions alone, with fields_of() copying the list
// into a vector that can be compared.
std::vector<std::string> fields_of(std::string_view line) {
  TStringList list;
  parsestr(list, line);
  std::vector<std::string> fields;
  for (int i = 0; i < list.Count(); ++i) fields.push_back(list[i]);
  return fields;
}

TEST(Parsestr, SplitsAtSemicolonsAndReplacesTheStandInCharacters) {
  // A semicolon ends a field, so the one at the end of "a;b;" opens no third field, while "a;b;;"
  // has an empty one. A line without any semicolon gives no fields at all, not one field with the
  // whole text.
  const struct {
    std::string_view line;
    std::vector<std::string> fields;
  } cases[] = {
      {"a;;b", {"a", "", "b"}},
      {"a;b;", {"a", "b"}},
      {"a;b;;", {"a", "b", ""}},
      {"ab", {}},
      {"", {}},
      {"#3 UStG;x", {"§3 UStG", "x"}},
      {"Zeile 1ÿZeile 2;", {"Zeile 1\r\nZeile 2"}},
  };
  for (const auto& c : cases) EXPECT_EQ(fields_of(c.line), c.fields) << c.line;
}

TEST(Parsestr, NumbersThatDoNotConvertReadAsZero) {
  EXPECT_EQ(str2int("42"), 42);
  // A number followed by other text is not read up to that point: the result is 0, not 4.
  EXPECT_EQ(str2int("4x"), 0);
  EXPECT_EQ(str2int(""), 0);
  EXPECT_DOUBLE_EQ(str2float("2,5"), 2.5);
  EXPECT_DOUBLE_EQ(str2float("abc"), 0);
}

// A company whose reference file for one table holds these bytes.
company_fixture::options with_file(const std::string& name, const std::string& bytes) {
  company_fixture::options how;
  // Only this table gets other bytes; the remaining ones load the files the fixture brings along.
  how.reference_files[name] = bytes;
  return how;
}

TEST(ReferenceLoad, CountriesTakeBlankCodesEmptyFieldsAndTheLastOfTwoLines) {
  company_fixture company(with_file("IL", "D;Deutschland;0;Euro;EUR;;0049\r\n"
                                          ";Ohne Land;2;;;;;\r\n"
                                          "CH;Schweiz;2;Franken;CHF;756;0041\r\n"
                                          "CH;Schweiz (neu);2;Franken;CHF;756;0041\r\n"));
  TVDRTable& il = company.c1().IL;
  // Four lines give three rows, because the second CH line takes the place of the first.
  EXPECT_EQ(il.RecordCount(), 3);
  ASSERT_TRUE(il.FindKey({TVariant("D")}));
  EXPECT_EQ(il.FieldByName("SozKennziffer").AsString(), "");
  EXPECT_EQ(il.FieldByName("Land").AsString(), "Deutschland");
  // The empty code of the file is stored as one blank, and the key has to be looked up that way.
  ASSERT_TRUE(il.FindKey({TVariant(" ")}));
  EXPECT_EQ(il.FieldByName("Land").AsString(), "Ohne Land");
  ASSERT_TRUE(il.FindKey({TVariant("CH")}));
  EXPECT_EQ(il.FieldByName("Land").AsString(), "Schweiz (neu)");
  // The file is gone once its rows are in the table.
  EXPECT_FALSE(std::filesystem::exists(company.folder() / "reserve" / "IL.txt"));
}

TEST(ReferenceLoad, TextsKeepLineBreaksAndParagraphSignsAndOnlyTheFirstOfAName) {
  company_fixture company(with_file("ITXT", "Zahlung;4;*1*;Erste Zeile\xffZweite Zeile;;;;;\r\n"
                                            "Recht;5;*2*;Nach #3 UStG;;;;;\r\n"
                                            "Zahlung;6;*1*;Zweiter Text gleichen Namens;;;;;\r\n"));
  TVDRTable& itxt = company.c1().ITXT;
  // The company's default blocks stand beside the file's rows.
  int rows_of_file = 0;
  // RecordCount() would count the default blocks too, so the rows are picked out by the two names
  // in the file.
  for (itxt.First(); !itxt.Eof(); itxt.Next()) {
    const std::string name = itxt.FieldByName("Name").AsString();
    rows_of_file += name == "Zahlung" || name == "Recht" ? 1 : 0;
  }
  EXPECT_EQ(rows_of_file, 2);
  ASSERT_TRUE(itxt.FindKey({TVariant("Zahlung")}));
  EXPECT_EQ(itxt.FieldByName("Text").AsString(), "Erste Zeile\r\nZweite Zeile");
  // Number 4 is that of the first Zahlung line. The later one with number 6 is passed over without
  // an error, the reverse of the countries, where the last line wins.
  EXPECT_EQ(itxt.FieldByName("Nr").AsInteger(), 4);
  ASSERT_TRUE(itxt.FindKey({TVariant("Recht")}));
  EXPECT_EQ(itxt.FieldByName("Text").AsString(), "Nach §3 UStG");
  EXPECT_EQ(itxt.FieldByName("Nr").AsInteger(), 5);
}

TEST(ReferenceLoad, TruthWordsAndDecimalCommas) {
  company_fixture company(with_file("IVA", "1;Post;2,5;WAHR;0;0;0;0\r\n"
                                           "2;Bote;abc;ja;0;0;0;0\r\n"
                                           "7;Spedition;0;true;0;0;0;0\r\n"));
  // WAHR and true are read as true, while ja is not a truth word and gives false. An amount that
  // does not convert, such as abc, loads as 0 and does not stop the load.
  TVDRTable& iva = company.c1().IVA;
  ASSERT_TRUE(iva.FindKey({TVariant(1)}));
  EXPECT_DOUBLE_EQ(iva.FieldByName("Kostenvorgabe").AsFloat(), 2.5);
  EXPECT_TRUE(iva.FieldByName("USt-Berechnung").AsBoolean());
  ASSERT_TRUE(iva.FindKey({TVariant(2)}));
  EXPECT_DOUBLE_EQ(iva.FieldByName("Kostenvorgabe").AsFloat(), 0);
  EXPECT_FALSE(iva.FieldByName("USt-Berechnung").AsBoolean());
  // The file's numbers go into the automatic field.
  ASSERT_TRUE(iva.FindKey({TVariant(7)}));
  // Had the table counted by itself, this third row would have number 3 and not 7.
  EXPECT_TRUE(iva.FieldByName("USt-Berechnung").AsBoolean());
}

TEST(ReferenceLoad, AnEmptyFileGivesAnEmptyTableAndIsDeleted) {
  company_fixture company(with_file("IBK", ""));
  // An empty file is a valid one, unlike a missing file, which ends the load with an error.
  EXPECT_EQ(company.c1().IBK.RecordCount(), 0);
  EXPECT_FALSE(std::filesystem::exists(company.folder() / "reserve" / "IBK.txt"));
}

TEST(ReferenceLoad, LinesEndedEitherWayOrNotAtAllAndTheirNumbersInAMessage) {
  struct lines_case {
    const char* what;
    std::string bytes;
    int rows;
    std::string last_bank;
  };
  // LF ends a line, with or without a CR before it; a CR elsewhere is part of the field. The files
  // hold one byte per character: \xE4 comes back as \xC3\xA4, the same letter in UTF-8.
  const std::vector<lines_case> cases = {
      {"LF and CR LF mixed, a blank line", "10000000;Erste;A\n\r\n20000000;Zweite;B\r\n", 2, "Zweite"},
      {"last line without line end", "10000000;Erste;A\r\n30000000;Dritte \xE4;C", 2, "Dritte \xC3\xA4"},
      {"a CR inside a line stays in the field", "40000000;Vier\rte;D\r\n", 1, "Vier\rte"},
  };
  for (const lines_case& c : cases) {
    SCOPED_TRACE(c.what);
    company_fixture company(with_file("IBK", c.bytes));
    TVDRTable& ibk = company.c1().IBK;
    EXPECT_EQ(ibk.RecordCount(), c.rows);
    // The bank numbers rise within each file, so the last record is also the last line.
    ibk.Last();
    EXPECT_EQ(ibk.FieldByName("Bank").AsString(), c.last_bank);
  }
  // The number of a short line counts every line before it, blank ones too.
  company_fixture::options how = with_file("IBK", "10000000;Erste;A\n\n\r\n20000000;kurz\n");
  // With true the constructor would open the company, and the error would be thrown outside the
  // try block.
  how.open = false;
  company_fixture company(how);
  try {
    company.open();
    // FAIL() records the failure and returns from the test; it throws nothing that the handler
    // below could take for the expected error.
    FAIL() << "the short line was accepted";
  } catch (const data::reference_load_error& error) {
    // The lines are the full one, an empty one, one with just a CR, and the short one, which makes
    // it number 4. Counting only lines with content would report 2.
    EXPECT_NE(std::string(error.what()).find("Zeile 4"), std::string::npos) << error.what();
  }
}

TEST(ReferenceLoad, FilesAreFoundWhateverTheCaseOfTheirName) {
  company_fixture::options how;
  how.open = false;
  company_fixture company(how);
  // The files are already on disk although nothing has been opened, otherwise rename would throw.
  // Where file names differ by case, IBK.txt no longer exists after this, and the load has to find
  // ibk.TXT by comparing without case.
  std::filesystem::rename(company.folder() / "reserve" / "IBK.txt", company.folder() / "reserve" / "ibk.TXT");
  company.open();
  EXPECT_EQ(company.c1().IBK.RecordCount(), 2);
}

// A failed load leaves neither the table nor a missing file: the next
// opening loads the repaired file whole.
TEST(ReferenceLoad, AShortLineLeavesNoTableAndTheFileForTheNextOpening) {
  // The second line has two fields where the bank table needs three. The first is complete, so a
  // row could already be stored when the error comes.
  company_fixture::options how = with_file("IBK", "10000000;Bundesbank;MARKDEF1100\r\n37040044;Commerzbank\r\n");
  how.open = false;
  company_fixture company(how);
  try {
    company.open();
    FAIL() << "the short line was accepted";
  } catch (const data::reference_load_error& error) {
    EXPECT_NE(std::string(error.what()).find("IBK"), std::string::npos) << error.what();
    EXPECT_NE(std::string(error.what()).find("Zeile 2"), std::string::npos) << error.what();
  }
  EXPECT_FALSE(company.c1().IBK.Exists());
  const std::filesystem::path file = company.folder() / "reserve" / "IBK.txt";
  ASSERT_TRUE(std::filesystem::exists(file));
  // The stream is a temporary and closes at the end of this statement, so the bytes are on disk
  // before reopen() reads them. Binary mode keeps the CR LF as written.
  std::ofstream(file, std::ios::binary | std::ios::trunc) << "10000000;Bundesbank;MARKDEF1100\r\n";
  company.reopen();
  // The missing table is what makes this opening load again; an empty or half-filled one left
  // behind could pass for finished.
  EXPECT_EQ(company.c1().IBK.RecordCount(), 1);
  EXPECT_FALSE(std::filesystem::exists(file));
}

// Long files are stored in several transactions; a failure after the first
// of them still leaves no table.
TEST(ReferenceLoad, AShortLineFarDownALongFileLeavesNoTable) {
  std::string bytes;
  constexpr int whole_lines = 45000;
  for (int i = 0; i < whole_lines; ++i) bytes += std::to_string(10000000 + i) + ";Bank " + std::to_string(i) + ";BIC\r\n";
  company_fixture::options how = with_file("IBK", bytes + "99999999;kurz\r\n");
  how.open = false;
  company_fixture company(how);
  try {
    company.open();
    FAIL() << "the short line was accepted";
  } catch (const data::reference_load_error& error) {
    EXPECT_NE(std::string(error.what()).find("Zeile " + std::to_string(whole_lines + 1)), std::string::npos)
        << error.what();
  }
  // Rolling back the last transaction would not be enough here: rows of earlier ones are already
  // committed, so the table itself has to go.
  EXPECT_FALSE(company.c1().IBK.Exists());
  const std::filesystem::path file = company.folder() / "reserve" / "IBK.txt";
  ASSERT_TRUE(std::filesystem::exists(file));
  std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
  company.reopen();
  // The exact count shows that the second load starts from nothing, with no row lost or doubled.
  EXPECT_EQ(company.c1().IBK.RecordCount(), whole_lines);
}

TEST(ReferenceLoad, AMissingFileLeavesNoTable) {
  company_fixture::options how;
  how.missing_reference_files = {"IZA"};
  how.open = false;
  company_fixture company(how);
  EXPECT_THROW(company.open(), data::reference_load_error);
  // The table must not be left empty, or it would look like one loaded from an empty file.
  EXPECT_FALSE(company.c1().IZA.Exists());
}

TEST(ReferenceLoad, ARefusedRowEndsTheLoadAndLeavesNoTable) {
  // Two payment terms of one number: the primary key refuses the second.
  company_fixture::options how = with_file("IZA", "1;Sofort;0;0;0;0;0;;;;;;;;a;;;;;;;;;;\r\n"
                                                  "1;Doppelt;0;0;0;0;0;;;;;;;;b;;;;;;;;;;\r\n");
  how.open = false;
  company_fixture company(how);
  try {
    company.open();
    FAIL() << "the duplicate row was accepted";
  } catch (const data::reference_load_error& error) {
    // Both lines have all their fields, so the error comes from storing the row and still names
    // its line. What a repeated key does depends on the table: the last line wins in IL, the first
    // in ITXT, and here the load ends.
    EXPECT_NE(std::string(error.what()).find("Zeile 2"), std::string::npos) << error.what();
  }
  EXPECT_FALSE(company.c1().IZA.Exists());
  EXPECT_TRUE(std::filesystem::exists(company.folder() / "reserve" / "IZA.txt"));
}

}  // namespace
