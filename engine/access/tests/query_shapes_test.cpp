// One query component running text after text of the same shape, as a
// program's lookups do: each text must answer as the same text run on a
// fresh component, whatever its values, and after the table, its indexes
// or another session's rows changed in between.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/access/VDRDatabase.h"
#include "engine/access/VDREngineError.h"
#include "engine/access/VDRQuery.h"
#include "engine/access/VDRSession.h"
#include "engine/access/tests/engine_database.h"
#include "engine/foundation/testing/NativeError.h"

using engine_test::native_error_of;

namespace {

class QueryShapes : public SqlDatabase {
 protected:
  // Rows as SqlDatabase::Select gives them, from the given component.
  static Lines Rows(TVDRQuery& Query, const std::string& Sql) {
    Query.Close();
    Query.SQL().SetText(Sql);
    Query.Open();
    Lines Found = RowsOf(Query);
    Query.Close();
    return Found;
  }

  // Kunde(Nr, Name, Betrag, Datum), five rows, one without a name.
  std::string MakeCustomers() {
    const std::string K = Name("Kunde");
    Run("CREATE TABLE " + K + " (Nr INTEGER NOT NULL, Name VARCHAR(20), Betrag DOUBLE, Datum DATE, PRIMARY KEY (Nr))");
    Run("INSERT INTO " + K + " VALUES (1, 'Abel', 1.5, DATE '2024-01-10'), (2, 'Bauer', 2, DATE '2024-02-10'),"
        " (3, 'Berg', 2.5, DATE '2024-03-10'), (4, NULL, 3, DATE '2024-04-10'), (5, 'Bach', 10, NULL)");
    return K;
  }

  TVDRQuery& Query() {
    Reused.SetDatabaseName(database_name());
    return Reused;
  }

  // Runs the statement on the reused component.
  void Exec(const std::string& Sql) {
    Query().Close();
    Query().SQL().SetText(Sql);
    Query().ExecSQL();
  }

  TVDRQuery Reused;
};

}  // namespace

TEST_P(QueryShapes, EachTextAnswersAsOnAFreshComponent) {
  const std::string K = MakeCustomers();
  const std::string Select = "SELECT Nr, Name FROM " + K + " WHERE ";
  // Texts of one shape one after the other, values of other types, nulls
  // and patterns among them.
  const std::vector<std::string> Conditions = {
      "Nr = 1", "Nr = 4", "Nr = 99", "Nr = 3000000000", "Nr = 2.0", "Nr = 3",
      "Betrag > 2", "Betrag > 2.5", "Betrag > 1.5", "Betrag > 3",
      "Name = 'Bach'", "Name = ''", "Name = 'Abel'", "Name <> ''", "Name <> 'Berg'",
      "Name LIKE 'Ba%'", "Name LIKE 'Be%'", "Name LIKE 'Bauer'", "Name LIKE 'B_rg'", "Name LIKE 'Abel'",
      "Datum < DATE '2024-03-01'", "Datum < DATE '2024-02-01'", "Datum >= DATE '2024-02-10'",
      "Nr BETWEEN 2 AND 4", "Nr BETWEEN 4 AND 2", "Nr BETWEEN 1 AND 1", "Nr IN (1, 5)", "Nr IN (2, 3)",
      "Nr > -1 AND Nr < 3", "Nr > -3 AND Nr < 5",
      "Nr > 1 AND Name LIKE 'B%'", "Nr > 2 AND Name LIKE 'Ba%'", "Name LIKE 'Be%' AND Betrag < 3",
      "Name LIKE 'A%' AND Betrag < 1", "Nr = 2 AND Betrag > 1", "Nr = 5 AND Betrag > 20"};
  for (const std::string& Condition : Conditions)
    EXPECT_EQ(Rows(Query(), Select + Condition + " ORDER BY Nr"), SqlDatabase::Select(Select + Condition + " ORDER BY Nr"))
        << Condition;
  EXPECT_EQ(Rows(Query(), "SELECT SUM(Betrag * 2) FROM " + K + " WHERE Nr < 3"), (Lines{"7"}));
  EXPECT_EQ(Rows(Query(), "SELECT SUM(Betrag * 2) FROM " + K + " WHERE Nr < 5"), (Lines{"18"}));
  EXPECT_EQ(Rows(Query(), "SELECT Nr, Betrag * 10 FROM " + K + " WHERE Nr = 2"), (Lines{"2|20"}));
  EXPECT_EQ(Rows(Query(), "SELECT Nr, Betrag * 3 FROM " + K + " WHERE Nr = 3"), (Lines{"3|7,5"}));
}

// Prefix patterns one after the other on one component, as a search box
// sends them: each answers as on a fresh component under the German
// collation (accents, case, ß and ss), before and after the column has an
// index, among patterns that are no prefix pattern and texts outside the
// code page.
TEST_P(QueryShapes, PrefixPatternsAnswerAsOnAFreshComponent) {
  const std::string K = Name("Kunde");
  Run("CREATE TABLE " + K + " (Nr INTEGER NOT NULL, Name VARCHAR(12), PRIMARY KEY (Nr))");
  Run("INSERT INTO " + K + " VALUES (1, 'M\xc3\xbcller'), (2, 'Mueller'), (3, 'MULLER'), (4, 'm\xc3\xbcller'),"
      " (5, 'Stra\xc3\x9f" "e'), (6, 'Strasse'), (7, 'STRASSE'), (8, NULL), (9, 'M_ller'), (10, 'M%ller'),"
      " (11, 'Mu'), (12, '\xce\xa9mega')");
  const std::vector<std::string> Patterns = {
      "M\xc3\xbc%", "Mu%", "MU%", "m\xc3\xbc%", "Mue%", "Stra\xc3\x9f%", "Strass%", "Stras%", "STRA%", "M\xc3\xbcller%",
      "M_ll%", "M%ll%", "%ller", "Mu", "%", "M%%", "\xce\xa9%", "Mu%", "M\xc3\xbcllerMuellerMueller%", "S%"};
  for (const bool Indexed : {false, true}) {
    if (Indexed) Run("CREATE INDEX " + K + "Name ON " + K + " (Name)");
    for (const std::string& Pattern : Patterns)
      for (const char* Like : {" LIKE '", " NOT LIKE '"}) {
        const std::string Text = "SELECT Nr FROM " + K + " WHERE Name" + Like + Pattern + "' ORDER BY Nr";
        EXPECT_EQ(Rows(Query(), Text), SqlDatabase::Select(Text)) << Text << (Indexed ? " indexed" : "");
      }
  }
  // The index range holds the variants the collation sorts alike; the
  // pattern itself takes only its own characters.
  EXPECT_EQ(Rows(Query(), "SELECT Nr FROM " + K + " WHERE Name LIKE 'Stra\xc3\x9f%' ORDER BY Nr"), (Lines{"5"}));
  EXPECT_EQ(Rows(Query(), "SELECT Nr FROM " + K + " WHERE Name LIKE 'M\xc3\xbc%' ORDER BY Nr"), (Lines{"1"}));
  EXPECT_EQ(Rows(Query(), "SELECT Nr FROM " + K + " WHERE Name LIKE 'Mu%' ORDER BY Nr"), (Lines{"2", "11"}));
}

// The query a text ran on serves the next text of its shape: what the run
// moved into its operators, bound or summed up there (conditions, joins'
// ON conditions, aggregates, HAVING) is made anew for each text.
TEST_P(QueryShapes, EachRunStartsFromTheParseAsWritten) {
  const std::string K = MakeCustomers();
  const std::string O = Name("Auftrag");
  Run("CREATE TABLE " + O + " (Nr INTEGER NOT NULL, KundeNr INTEGER, Wert DOUBLE, PRIMARY KEY (Nr))");
  Run("INSERT INTO " + O + " VALUES (10, 1, 5), (11, 1, 7), (12, 2, 1), (13, 3, 4), (14, 3, 9), (15, 9, 2)");
  const std::vector<std::string> Texts = {
      "SELECT MAX(Nr), COUNT(*), SUM(Betrag) FROM " + K,
      "SELECT MAX(Nr), COUNT(*), SUM(Betrag) FROM " + K + " WHERE Nr < 3",
      "SELECT MAX(Nr), COUNT(*), SUM(Betrag) FROM " + K + " WHERE Nr < 5",
      "SELECT k.Name, o.Nr FROM " + K + " k JOIN " + O + " o ON o.KundeNr = k.Nr AND o.Wert > 3 ORDER BY o.Nr",
      "SELECT k.Name, o.Nr FROM " + K + " k JOIN " + O + " o ON o.KundeNr = k.Nr AND o.Wert > 6 ORDER BY o.Nr",
      "SELECT k.Name, o.Nr FROM " + K + " k JOIN " + O + " o ON o.KundeNr = k.Nr AND o.Wert > 0 ORDER BY o.Nr",
      "SELECT k.Nr, o.Nr FROM " + K + " k LEFT JOIN " + O + " o ON o.KundeNr = k.Nr AND o.Wert > 4 ORDER BY k.Nr, o.Nr",
      "SELECT k.Nr, o.Nr FROM " + K + " k LEFT JOIN " + O + " o ON o.KundeNr = k.Nr AND o.Wert > 8 ORDER BY k.Nr, o.Nr",
      "SELECT KundeNr, COUNT(*), SUM(Wert) FROM " + O + " WHERE Wert > 1 GROUP BY KundeNr HAVING COUNT(*) > 1 ORDER BY KundeNr",
      "SELECT KundeNr, COUNT(*), SUM(Wert) FROM " + O + " WHERE Wert > 4 GROUP BY KundeNr HAVING COUNT(*) > 0 ORDER BY KundeNr",
      "SELECT KundeNr, COUNT(*), SUM(Wert) FROM " + O + " WHERE Wert > 1 GROUP BY KundeNr HAVING COUNT(*) > 1 ORDER BY KundeNr"};
  for (int Round = 0; Round < 2; ++Round) {
    for (const std::string& Text : Texts) EXPECT_EQ(Rows(Query(), Text), SqlDatabase::Select(Text)) << Text;
    // New rows are counted by the next run of each shape.
    const std::string Nr = std::to_string(6 + Round);
    Run("INSERT INTO " + K + " VALUES (" + Nr + ", 'Dorn', 4, DATE '2024-05-10')");
    Run("INSERT INTO " + O + " VALUES (" + std::to_string(16 + 2 * Round) + ", " + Nr + ", 8), (" +
        std::to_string(17 + 2 * Round) + ", 2, 6)");
  }
}

// A run that fails while it plans (a condition on a column the table no
// longer has) gives its half-planned query back: the next text of the
// shape still answers in full.
TEST_P(QueryShapes, AFailedRunLeavesTheShapeServingTheNextText) {
  const std::string K = MakeCustomers();
  const auto Text = [&](int Nr) {
    return "SELECT Nr, Name FROM " + K + " WHERE Nr > " + std::to_string(Nr) + " AND Betrag < 5 ORDER BY Nr";
  };
  EXPECT_EQ(Rows(Query(), Text(1)), (Lines{"2|Bauer", "3|Berg", "4|null"}));
  Run("ALTER TABLE " + K + " DROP (Betrag)");
  EXPECT_EQ(native_error_of([&] { Rows(Query(), Text(2)); }), 30144);
  Run("ALTER TABLE " + K + " ADD (Betrag DOUBLE DEFAULT 1)");
  EXPECT_EQ(Rows(Query(), Text(3)), (Lines{"4|null", "5|Bach"}));
  EXPECT_EQ(Rows(Query(), Text(3)), SqlDatabase::Select(Text(3)));
}

TEST_P(QueryShapes, ChangedDefinitionsAreSeen) {
  const std::string K = MakeCustomers();
  const auto ByNr = [&](int Nr) { return "SELECT * FROM " + K + " WHERE Nr = " + std::to_string(Nr); };
  EXPECT_EQ(Rows(Query(), ByNr(1)), (Lines{"1|Abel|1,5|10.01.2024"}));
  Run("ALTER TABLE " + K + " ADD (Ort VARCHAR(10) DEFAULT 'Bonn')");
  EXPECT_EQ(Rows(Query(), ByNr(2)), (Lines{"2|Bauer|2|10.02.2024|Bonn"}));
  Run("CREATE INDEX ByName ON " + K + " (Name)");
  EXPECT_EQ(Rows(Query(), "SELECT Nr FROM " + K + " WHERE Name = 'Berg'"), (Lines{"3"}));
  Run("DROP INDEX " + K + ".ByName");
  EXPECT_EQ(Rows(Query(), "SELECT Nr FROM " + K + " WHERE Name = 'Bach'"), (Lines{"5"}));
  // The table made anew with other columns under the same name.
  Run("DROP TABLE " + K);
  Run("CREATE TABLE " + K + " (Nr VARCHAR(5), Wert INTEGER)");
  Run("INSERT INTO " + K + " VALUES ('3', 30), ('4', 40)");
  EXPECT_EQ(Rows(Query(), ByNr(3)), SqlDatabase::Select(ByNr(3)));
  // A column that is gone is not found, as on a fresh component.
  EXPECT_EQ(native_error_of([&] { Rows(Query(), "SELECT Nr FROM " + K + " WHERE Name = 'Bach'"); }), 30144);
}

TEST_P(QueryShapes, AnotherComponentsChangesAreSeen) {
  const std::string K = MakeCustomers();
  TVDRSession Other;
  Other.SetSessionName("Zweite");
  // On a file the other session opens it through a database component of
  // its own, as a second user would.
  TVDRDatabase Second;
  if (on_file()) {
    database_->Close();
    database_->SetMultiUser(true);
    database_->Open();
    Second.SetSessionName("Zweite");
    Second.SetDatabaseName("Zweite");
    Second.SetDatabaseFileName(database_->DatabaseFileName());
    Second.SetMultiUser(true);
    Second.Open();
  }
  TVDRQuery Writer;
  Writer.SetSessionName("Zweite");
  Writer.SetDatabaseName(on_file() ? std::string("Zweite") : database_name());
  EXPECT_EQ(Rows(Query(), "SELECT Name FROM " + K + " WHERE Nr = 2"), (Lines{"Bauer"}));
  Writer.SQL().SetText("UPDATE " + K + " SET Name = 'Brandt' WHERE Nr = 3");
  Writer.ExecSQL();
  EXPECT_EQ(Rows(Query(), "SELECT Name FROM " + K + " WHERE Nr = 3"), (Lines{"Brandt"}));
  EXPECT_EQ(Rows(Writer, "SELECT Name FROM " + K + " WHERE Nr = 3"), (Lines{"Brandt"}));
  EXPECT_EQ(Rows(Writer, "SELECT Name FROM " + K + " WHERE Nr = 1"), (Lines{"Abel"}));
  Writer.SQL().SetText("DELETE FROM " + K + " WHERE Nr = 1");
  Writer.ExecSQL();
  EXPECT_TRUE(Rows(Query(), "SELECT Name FROM " + K + " WHERE Nr = 1").empty());
}

// INSERTs of a few shapes taking turns on one component, as a program's
// row-by-row load sends them: each text stores its own values, whatever
// the values of the texts of its shape before it.
TEST_P(QueryShapes, EachInsertStoresItsOwnValues) {
  const std::string K = Name("Kunde");
  const std::string O = Name("Auftrag");
  Run("CREATE TABLE " + K + " (Nr INTEGER NOT NULL, Name VARCHAR(20), Ort VARCHAR(20), PRIMARY KEY (Nr))");
  Run("CREATE TABLE " + O + " (Nr INTEGER NOT NULL, KundeNr LARGEINT, Datum DATE, Betrag DOUBLE, PRIMARY KEY (Nr))");
  const std::vector<std::string> Texts = {
      "INSERT INTO " + K + " (Nr, Name, Ort) VALUES (1, 'Müller', 'Köln')",
      "INSERT INTO " + O + " (Nr, KundeNr, Datum, Betrag) VALUES (10, 1, DATE '2024-01-31', 1.5)",
      "INSERT INTO " + K + " (Nr, Name, Ort) VALUES (2, '', 'Bonn')",
      "INSERT INTO " + O + " (Nr, KundeNr, Datum, Betrag) VALUES (11, 3000000000, DATE '2024-02-29', 2.25)",
      "INSERT INTO " + K + " (Nr, Name, Ort) VALUES (3, 'Weiß ''Ecke''', 'Aachen')",
      "INSERT INTO " + O + " (Nr, KundeNr, Datum, Betrag) VALUES (12, 2, DATE '1999-12-31', 1e3)",
      // The columns in another order than the table's.
      "INSERT INTO " + K + " (Ort, Nr, Name) VALUES ('Essen', 4, 'Fischer')",
      "INSERT INTO " + K + " (Ort, Nr, Name) VALUES ('Münster', 5, 'Becker')",
      // Values that are no single literal, between texts of a kept shape.
      "INSERT INTO " + K + " (Nr, Name, Ort) VALUES (6, NULL, 'Ha' || 'gen')",
      "INSERT INTO " + K + " (Nr, Name, Ort) VALUES (7, 'Wagner', 'Bonn')",
      "INSERT INTO " + K + " (Nr, Name, Ort) VALUES (8, 'Wagner', 'Bonn')",
      "INSERT INTO " + K + " (Nr, Name, Ort) VALUES (9, 'Müller', 'Bonn')",
      "INSERT INTO " + O + " (Nr, KundeNr, Datum, Betrag) VALUES (13, -4, NULL, 2 * 3)",
      "INSERT INTO " + O + " (Nr, KundeNr, Datum, Betrag) VALUES (14, 5, DATE '2024-03-01', 0.5)"};
  for (const std::string& Text : Texts) Exec(Text);
  EXPECT_EQ(Rows(Query(), "SELECT Nr, Name, Ort FROM " + K + " ORDER BY Nr"),
            (Lines{"1|Müller|Köln", "2|null|Bonn", "3|Weiß 'Ecke'|Aachen", "4|Fischer|Essen", "5|Becker|Münster",
                   "6|null|Hagen", "7|Wagner|Bonn", "8|Wagner|Bonn", "9|Müller|Bonn"}));
  EXPECT_EQ(Rows(Query(), "SELECT Nr, KundeNr, Datum, Betrag FROM " + O + " ORDER BY Nr"),
            (Lines{"10|1|31.01.2024|1,5", "11|3000000000|29.02.2024|2,25", "12|2|31.12.1999|1000", "13|-4|null|6",
                   "14|5|01.03.2024|0,5"}));
}

// A text of a kept shape that fails, in its values or while it runs,
// stores nothing, and the next text of the shape stores its own values.
TEST_P(QueryShapes, AFailedInsertLeavesTheShapeServingTheNextText) {
  const std::string O = Name("Auftrag");
  Run("CREATE TABLE " + O + " (Nr INTEGER NOT NULL, Datum DATE, Betrag DOUBLE, PRIMARY KEY (Nr))");
  const auto Text = [&](const std::string& Values) { return "INSERT INTO " + O + " (Nr, Datum, Betrag) VALUES (" + Values + ")"; };
  Exec(Text("1, DATE '2024-01-10', 1.5"));
  EXPECT_EQ(native_error_of([&] { Exec(Text("2, DATE '2024-13-10', 2.5")); }), 20284);
  try {
    Exec(Text("1, DATE '2024-02-10', 3.5"));
    ADD_FAILURE() << "a second row with key 1";
  } catch (const EVDREngineError& e) {
    EXPECT_NE(e.ErrorMessage().find("Native error: 30319"), std::string::npos) << e.ErrorMessage();
  }
  Exec(Text("3, DATE '2024-03-10', 4.5"));
  EXPECT_EQ(Rows(Query(), "SELECT Nr, Datum, Betrag FROM " + O + " ORDER BY Nr"),
            (Lines{"1|10.01.2024|1,5", "3|10.03.2024|4,5"}));
}

// The table made anew between two texts of a kept shape, its columns in
// another order and of other types: the values go to the columns named.
TEST_P(QueryShapes, AnInsertSeesTheTableAsItIsNow) {
  const std::string K = Name("Kunde");
  Run("CREATE TABLE " + K + " (Nr INTEGER NOT NULL, Name VARCHAR(20), Wert INTEGER, PRIMARY KEY (Nr))");
  const auto Text = [&](int Nr) {
    return "INSERT INTO " + K + " (Nr, Name, Wert) VALUES (" + std::to_string(Nr) + ", 'Abel', 7)";
  };
  Exec(Text(1));
  Run("DROP TABLE " + K);
  Run("CREATE TABLE " + K + " (Wert DOUBLE, Name VARCHAR(20), Nr INTEGER NOT NULL, PRIMARY KEY (Nr))");
  Exec(Text(2));
  EXPECT_EQ(Rows(Query(), "SELECT Wert, Name, Nr FROM " + K), (Lines{"7|Abel|2"}));
  Run("ALTER TABLE " + K + " DROP (Wert)");
  EXPECT_ANY_THROW(Exec(Text(3)));
  EXPECT_EQ(Rows(Query(), "SELECT Name, Nr FROM " + K), (Lines{"Abel|2"}));
}

INSTANTIATE_TEST_SUITE_P(Engines, QueryShapes, testing::Bool(), engine_name);
