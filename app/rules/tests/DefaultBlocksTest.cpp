// The default text blocks, the direct-debit texts after the change-over to
// SEPA and the index upgrades, as the company's tables open.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/data/C1_.h"
#include "app/data/testing/CompanyFixture.h"
#include "engine/access/VDRSession.h"
#include "engine/access/VDRTable.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/Strings.h"

namespace {

using data::testing::company_fixture;

// The upper-case words are placeholders kept unfilled in the stored text. expect_sepa_term looks
// for this one string in both Text and T2_1, so the two fields must hold the same German sentence.
const std::string sepa_term_text =
    "Der Rechnungsbetrag wird frühestens am SEPADATUM vom Konto IBAN KUNDEIBAN abgebucht. Ihr SEPA-Mandat MANDAT vom "
    "MANDATDATUM liegt uns vor. Unsere Gläubiger-Identifikationsnummer lautet GLID.";

// The format pads to two digits, so n = 5 gives ZR45V2(05), the very name the DefaultBlocks
// reference row uses for its own block. Fourteen numbered names and one plain name make 15.
std::vector<std::string> default_names() {
  std::vector<std::string> names;
  for (int n = 1; n <= 14; ++n) names.push_back(Format("ZR45V2(%.2d)", {n}));
  names.push_back("Widerrufsbelehrung");
  return names;
}

// Binary mode keeps the line ends as stored, because the callers compare the whole text byte for
// byte. The path is relative, so the working directory must contain data/text_blocks. A file that
// can't be opened fails the expectation and yields an empty string.
std::string golden(const std::string& name) {
  std::ifstream in("data/text_blocks/" + name + ".golden", std::ios::binary);
  EXPECT_TRUE(in) << name;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// How many blocks carry each name.
std::map<std::string, int> block_names(TC1& c1) {
  std::map<std::string, int> names;
  // The walk ends past the last row, so a caller that needs a certain block afterwards has to
  // locate it again.
  for (c1.ITXT.First(); !c1.ITXT.Eof(); c1.ITXT.Next()) ++names[c1.ITXT.FieldByName("Name").AsString()];
  return names;
}

// A hit leaves ITXT standing on the found row, and the tests rely on this when they read fields or
// call Delete straight afterwards.
bool find_block(TC1& c1, const std::string& name) { return c1.ITXT.Locate("Name", TVariant(name), {}); }

// The marker keeps an absent block apart from one that is there with an empty text.
std::string block_text(TC1& c1, const std::string& name) {
  return find_block(c1, name) ? c1.ITXT.FieldByName("Text").AsString() : "(missing)";
}

// Missing blocks, terms and indexes are put back while a table opens, so closing and opening it
// triggers that work again without a new company.
void reopen(TVDRTable& table) {
  table.Close();
  table.Open();
}

// The definitions are read anew first, since indexes are dropped and made by SQL behind the table
// object. Counting instead of searching lets a doubled index show up as 2.
int indexes_named(TVDRTable& table, const std::string& name) {
  table.IndexDefs().Update();
  int count = 0;
  for (const TIndexDef& index : table.IndexDefs()) count += index.Name() == name ? 1 : 0;
  return count;
}

// A company whose reference text file holds a block of its own under a
// default name, the returned-debit letter twice, and another block.
class DefaultBlocks : public testing::Test {
 protected:
  // One company serves all tests of the suite, so what a test deletes stays deleted for the next
  // one unless a reopen brings it back.
  static void SetUpTestSuite() {
    company_fixture::options how;
    how.reference_files["ITXT"] =
        "Zahlungsziel;1;*1*;Zahlbar innerhalb von 14 Tagen.;;;;;\r\n"
        "ZR45V2(05);2;;Eigenes Angebot;;;;;\r\n"
        "Lastschriftretoure;3;*40*;Alter Text;;;;;\r\n"
        "Lastschriftretoure;4;*40*;Zweiter Text;;;;;\r\n";
    company_ = new company_fixture(how);
  }
  static void TearDownTestSuite() {
    delete company_;
    company_ = nullptr;
  }
  static TC1& c1() { return company_->c1(); }

 private:
  static inline company_fixture* company_ = nullptr;
};

TEST_F(DefaultBlocks, ANewCompanyGetsTheMissingBlocksOnceEachBesideItsReferenceBlocks) {
  // The comparison covers the whole map, so a surplus name fails as well as a missing or doubled
  // one. Lastschriftretoure stands twice in the reference file but is expected once: the first row
  // survives, as its text "Alter Text" shows further down.
  std::map<std::string, int> expected{{"Zahlungsziel", 1}, {"Lastschriftretoure", 1}};
  for (const std::string& name : default_names()) expected[name] = 1;
  EXPECT_EQ(block_names(c1()), expected);
  for (const std::string& name : default_names()) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(find_block(c1(), name));
    if (name != "ZR45V2(05)") {
      EXPECT_EQ(c1().ITXT.FieldByName("Text").AsString(), golden(name));
    }
    EXPECT_EQ(c1().ITXT.FieldByName("Verwendung").AsString(), name == "Widerrufsbelehrung" ? "*35*" : "");
    for (const char* language : {"T2", "T3", "T4", "T5"}) EXPECT_EQ(c1().ITXT.FieldByName(language).AsString(), "");
  }
  EXPECT_EQ(block_text(c1(), "ZR45V2(05)"), "Eigenes Angebot") << "the reference file's own block stays";
  EXPECT_EQ(c1().getbegleitmail("10", 0), golden("ZR45V2(09)")) << "the mail sender finds the blocks by their names";
  EXPECT_GT(c1().getWiderrufindex(), 0);
  // Without the change-over the direct-debit texts stay as they are.
  EXPECT_EQ(block_text(c1(), "Lastschriftretoure"), "Alter Text");
  // No term 4 may appear here, because adding it belongs to the change-over to SEPA, which this
  // company doesn't go through.
  EXPECT_FALSE(c1().IZA.FindKey({TVariant(4)}));
}

TEST_F(DefaultBlocks, TheFirstSetComesBackWithItsFirstBlockOnlyThePriceListOnItsOwn) {
  for (const char* name : {"ZR45V2(13)", "ZR45V2(14)"}) {
    ASSERT_TRUE(find_block(c1(), name));
    c1().ITXT.Delete();
  }
  // Block 01 is still there at this open, so of the two deleted blocks just 14 returns, while 13
  // stays away until 01 is missing too.
  reopen(c1().ITXT);
  EXPECT_FALSE(find_block(c1(), "ZR45V2(13)")) << "block 01 is there: the set was had";
  EXPECT_EQ(block_text(c1(), "ZR45V2(14)"), golden("ZR45V2(14)"));

  ASSERT_TRUE(find_block(c1(), "ZR45V2(01)"));
  c1().ITXT.Delete();
  // Now 01 and 13 are missing while 02 to 12 and 14 are present. The set is run through again, and
  // the count below proves that the blocks already there got no second copy.
  reopen(c1().ITXT);
  EXPECT_EQ(block_text(c1(), "ZR45V2(01)"), golden("ZR45V2(01)"));
  EXPECT_EQ(block_text(c1(), "ZR45V2(13)"), golden("ZR45V2(13)"));
  for (const auto& [name, count] : block_names(c1())) EXPECT_EQ(count, 1) << name;
}

// VK and EK lose their index on party and number; each of two opens runs
// the index statement, which brings it back once.
void expect_party_indexes_restored(TC1& c1) {
  // The rows hold references, so the loop closes and opens the company's own VK and EK and not
  // copies of them.
  const struct {
    TVDRTable& table;
    const char* stored;
    const char* index;
  } tables[] = {{c1.VK, "vk", "idxKundeNr"}, {c1.EK, "ek", "idxLieferantNr"}};
  for (const auto& t : tables) {
    SCOPED_TRACE(t.index);
    t.table.Close();
    data::testing::run_sql(std::string("DROP INDEX ") + t.stored + "." + t.index);
    {
      // A plain table on the same database, storage mode and name opens without the company's
      // index statement. It proves that the index is really gone; otherwise the check after the
      // next open could pass on an index that was never dropped. The block ends its life before
      // the company's table opens.
      TVDRTable bare;
      bare.SetDatabaseName(t.table.DatabaseName());
      bare.SetInMemory(t.table.InMemory());
      bare.SetTableName(t.table.TableName());
      bare.Open();
      ASSERT_EQ(indexes_named(bare, t.index), 0);
    }
    ASSERT_NO_THROW(t.table.Open());
    EXPECT_EQ(indexes_named(t.table, t.index), 1);
    // This second open meets an index that already exists: the statement must neither throw nor
    // leave a second one.
    ASSERT_NO_THROW(reopen(t.table));
    EXPECT_EQ(indexes_named(t.table, t.index), 1);
  }
}

TEST_F(DefaultBlocks, OperationTablesGetTheirPartyIndexOnEveryOpenOnce) { expect_party_indexes_restored(c1()); }

TEST(PartyIndexes, InMemoryModeTheStatementWorksOnTheMemoryTables) {
  company_fixture::options how;
  how.datenbankmodus = 1;
  company_fixture company(how);
  // Without this check the test could pass on disk tables and say nothing about the memory mode.
  ASSERT_TRUE(company.c1().VK.InMemory());
  expect_party_indexes_restored(company.c1());
}

// With the index in place the statement has nothing to add: the tables
// keep their stored names and rows, and nothing is left set aside.
TEST(PartyIndexes, AnOpenWithTheIndexInPlaceLeavesTheTablesAsTheyAre) {
  for (int mode : {0, 1}) {
    SCOPED_TRACE(mode);
    company_fixture::options how;
    how.datenbankmodus = mode;
    company_fixture company(how);
    TC1& c1 = company.c1();
    // One stored row is enough to notice a table that was rebuilt empty: the count after four
    // reopens must still be 1.
    c1.VK.Append();
    c1.VK.FieldByName("Nr").SetAsInteger(1);
    c1.VK.Post();
    for (TVDRTable* table : {&c1.VK, &c1.EK}) {
      reopen(*table);
      reopen(*table);
    }
    TStringList names;
    Sessions().GetSessionByName("").GetTableNames(Datenbank, names);
    std::vector<std::string> party_tables;
    for (int i = 0; i < names.Count(); ++i) {
      // The match ignores case but the name is kept as stored, so a table that came back as "vk"
      // would fail the comparison with "VK". Sorting then makes the listing order irrelevant.
      if (SameText(names[i], "VK") || SameText(names[i], "EK")) party_tables.push_back(names[i]);
      EXPECT_FALSE(names[i].starts_with("OLD_")) << names[i];
    }
    std::ranges::sort(party_tables);
    EXPECT_EQ(party_tables, (std::vector<std::string>{"EK", "VK"}));
    EXPECT_EQ(c1.VK.RecordCount(), 1);
    EXPECT_EQ(indexes_named(c1.VK, "idxKundeNr"), 1);
    EXPECT_EQ(indexes_named(c1.EK, "idxLieferantNr"), 1);
  }
}

// A company from before the change-over to SEPA: its bank connections
// lack the bank name (the change-over makes the bank directory anew from
// its reference file), its direct-debit term 4 holds texts of its own.
class SepaChangeOver : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    company_fixture::options how;
    // The old tables have to exist before the company opens its own, since it is their outdated
    // layout that sets off the change-over.
    how.before_open = [] {
      data::testing::run_sql(
          "CREATE TABLE KBK (Ktonr INTEGER, Nr AUTOINC, Blz VARCHAR(8), Konto VARCHAR(10), EEliegtvor BOOLEAN, "
          "IBAN VARCHAR(22), Bic VARCHAR(11), Kontoinh VARCHAR(40), PRIMARY KEY idxPrimaryKey (Ktonr, Nr))");
      data::testing::run_sql("CREATE TABLE IBK (Blz VARCHAR(8), Bank VARCHAR(56), PRIMARY KEY idxPrimaryKey (Blz))");
    };
    // Term 4 has a text in every language field, so that the emptying of T2_2 to T5_2 can be seen.
    // Term 1 is there to show that other terms are left alone.
    how.reference_files["IZA"] =
        "1;Sofort;0;0;0;0;0;falsch;falsch;falsch;falsch;wahr;falsch;falsch;Zahlbar sofort.;;;;;;;;;;\r\n"
        "4;Lastschrift;10;2;8;1;20;falsch;falsch;falsch;wahr;falsch;falsch;falsch;Abbuchung;Einzug;en1;en2;fr1;fr2;"
        "it1;it2;es1;es2\r\n";
    how.reference_files["ITXT"] =
        "Lastschriftretoure;1;*40*;Alter Text;;;;;\r\n"
        "ZR45V2(02);2;;Eigene Erinnerung;;;;;\r\n";
    company_ = new company_fixture(how);
  }
  static void TearDownTestSuite() {
    delete company_;
    company_ = nullptr;
  }
  static TC1& c1() { return company_->c1(); }

 private:
  static inline company_fixture* company_ = nullptr;
};

// The order differs from the reference row, which alternates discount and period: 10;2;8;1;20
// there becomes 10, 8, 20, 2, 1 here. The initialisers are positional, so moving a member silently
// changes what the tests expect.
struct term_values {
  std::string name;
  int frist, skontofrist1, skontofrist2;
  double skonto1, skonto2;
  bool einzug, bar;
};

void expect_sepa_term(TC1& c1, const term_values& v) {
  ASSERT_TRUE(c1.IZA.FindKey({TVariant(4)}));
  const std::map<std::string, std::string> texts{{"Name", v.name},     {"Text", sepa_term_text},
                                                 {"T2_1", sepa_term_text}, {"Text2", "Den Rechnungsbetrag erheben Sie bitte per SEPA-Lastschrift."},
                                                 {"T2_2", ""},         {"T3_1", ""},
                                                 {"T3_2", ""},         {"T4_1", ""},
                                                 {"T4_2", ""},         {"T5_1", ""},
                                                 {"T5_2", ""}};
  for (const auto& [field, text] : texts) EXPECT_EQ(c1.IZA.FieldByName(field).AsString(), text) << field;
  EXPECT_EQ(c1.IZA.FieldByName("Frist").AsInteger(), v.frist);
  EXPECT_EQ(c1.IZA.FieldByName("Skontofrist1").AsInteger(), v.skontofrist1);
  EXPECT_EQ(c1.IZA.FieldByName("Skontofrist2").AsInteger(), v.skontofrist2);
  EXPECT_DOUBLE_EQ(c1.IZA.FieldByName("Skonto1").AsFloat(), v.skonto1);
  EXPECT_DOUBLE_EQ(c1.IZA.FieldByName("Skonto2").AsFloat(), v.skonto2);
  EXPECT_EQ(c1.IZA.FieldByName("Einzug").AsBoolean(), v.einzug);
  EXPECT_EQ(c1.IZA.FieldByName("Bar").AsBoolean(), v.bar);
  for (const char* flag : {"EinzugWM", "Scheck", "Kreditkarte", "PostNN", "NN"})
    EXPECT_FALSE(c1.IZA.FieldByName(flag).AsBoolean()) << flag;
}

TEST_F(SepaChangeOver, TheReturnedDebitTextAndTermFourAreRewritten) {
  // If the flag weren't set, no change-over would have run and the checks below would fail for a
  // reason hard to see.
  ASSERT_TRUE(c1().kbkneu);
  EXPECT_EQ(block_text(c1(), "Lastschriftretoure"),
            "ANREDE\r\n\r\nleider wurde unsere w/ Rechnung Nr. RECHNUNGSNUMMER vom RECHNUNGSDATUM auf das Konto "
            "KUNDEBANK gezogene SEPA-Lastschrift mit der Mandatsreferenz MANDAT von der Bank nicht eingelöst. Wir "
            "bitten Sie deshalb, den Rechnungsbetrag in Höhe von MAHNBETRAG und die uns belasteten Retourengebühren "
            "in Höhe von RETOURENGEBUEHR (insgesamt MAHNSUMME) schnellstmöglich auf unser unten angegebenes Konto "
            "zu überweisen.\r\n");
  EXPECT_EQ(block_text(c1(), "ZR45V2(02)"), "Eigene Erinnerung") << "a block of the user's stays";
  // The term keeps its periods, discounts and payment methods.
  expect_sepa_term(c1(), {"SEPA-Lastschrift", 10, 8, 20, 2, 1, true, false});
  ASSERT_TRUE(c1().IZA.FindKey({TVariant(1)}));
  EXPECT_EQ(c1().IZA.FieldByName("Text").AsString(), "Zahlbar sofort.");
}

// This has to run after the test above, as the company is shared: term 4 comes back here with zero
// periods and discounts, while that test expects the 10, 8 and 20 days of the reference file.
TEST_F(SepaChangeOver, AMissingTermFourIsAppendedAsADirectDebit) {
  ASSERT_TRUE(c1().IZA.FindKey({TVariant(4)}));
  c1().IZA.Delete();
  reopen(c1().IZA);
  expect_sepa_term(c1(), {"SEPA-Lastschrift", 0, 0, 0, 0, 0, true, false});
  // Term 1 and the new term 4 make two; a third row would mean that the reopen had appended twice.
  EXPECT_EQ(c1().IZA.RecordCount(), 2);
}

}  // namespace
