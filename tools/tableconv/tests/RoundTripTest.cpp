// Engine tables exported into an alias and imported back.

#include <QListWidget>
#include <QPlainTextEdit>
#include <QLineEdit>

#include "platform/paradox/ParadoxFolder.h"
#include "platform/paradox/ParadoxTable.h"
#include "platform/rtl/DateTime.h"
#include "tools/tableconv/RadioGroup.h"
#include "tools/tableconv/tests/Fixtures.h"

namespace {

using namespace tableconv_test;

// Gives each test a source database with tables of 40, 3 and 0 rows and an empty export folder
// known as the alias "Ausgabe". export_all then takes the wizard through the export, and the tests
// examine the Paradox files or import them again.
class RoundTrip : public ToolTest {
 protected:
  void SetUp() override {
    alias_ = root_ / "export";
    fs::create_directories(alias_);
    std::ofstream(data_ / "Aliase.ini") << "[Aliase]\nAusgabe=" << alias_.string() << "\n";
    source_ = root_ / "quelle.vdr";
    TVDRDatabase db;
    db.SetDatabaseName("Quelle");
    db.SetDatabaseFileName(source_.string());
    db.CreateDatabase();
    db.Open();
    // make_table reaches the database only by its name "Quelle", so these calls belong here, while
    // db is alive and open.
    make_table("ARTIKEL", 40);
    make_table("KUNDEN", 3);
    make_table("LEER", 0);
  }

  void make_table(const std::string& name, int rows) {
    TVDRTable t;
    t.SetDatabaseName("Quelle");
    t.SetTableName(name);
    t.FieldDefs().Add("Nr", ftInteger);
    t.FieldDefs().Add("Name", ftString, 40);
    t.FieldDefs().Add("Menge", ftSmallint);
    t.FieldDefs().Add("Preis", ftCurrency);
    t.FieldDefs().Add("Faktor", ftFloat);
    t.FieldDefs().Add("Datum", ftDate);
    t.FieldDefs().Add("Zeit", ftTime);
    t.FieldDefs().Add("Stempel", ftDateTime);
    t.FieldDefs().Add("Aktiv", ftBoolean);
    t.FieldDefs().Add("Notiz", ftMemo);
    t.FieldDefs().Add("Bild", ftBlob);
    t.CreateTable();
    t.Open();
    for (int i = 1; i <= rows; ++i) {
      t.Append();
      t.FieldByName("Nr").SetAsInteger(i);
      // Every fifth row gets only its number, so nulls make the round trip in all other fields.
      // ARTIKEL has eight such rows, KUNDEN none.
      if (i % 5 != 0) {
        t.FieldByName("Name").SetAsString("Äpfel Nr. " + std::to_string(i) + " für Groß & Klein");
        t.FieldByName("Menge").SetAsInteger(-i);
        t.FieldByName("Preis").SetAsFloat(i * 1.25);
        t.FieldByName("Faktor").SetAsFloat(1.0 / i);
        // The remainders keep the parts valid: years 2000 to 2029, months 1 to 12 and days 1 to
        // 28, which exist in every month. Row 1 gives 2 February 2001.
        t.FieldByName("Datum").SetAsDateTime(EncodeDate(2000 + i % 30, 1 + i % 12, 1 + i % 28));
        t.FieldByName("Zeit").SetAsDateTime(EncodeTime(i % 24, i % 60, i % 60, 0));
        t.FieldByName("Stempel").SetAsDateTime(EncodeDate(1999, 12, 31) + EncodeTime(i % 24, 59, 58, 0));
        t.FieldByName("Aktiv").SetAsBoolean(i % 2 == 0);
        std::string notiz;
        // The memo grows by seven characters per row, from 7 in row 1 to 273 in row 39, so short
        // and long memos are both covered.
        for (int k = 0; k < i * 7; ++k) notiz += "ü";
        t.FieldByName("Notiz").SetAsString(notiz);
        // As many bytes as the row number, each holding that number: row 3 stores 3, 3, 3. A wrong
        // length or a mixed-up row becomes visible.
        t.FieldByName("Bild").SetAsBytes(std::vector<uint8_t>(static_cast<size_t>(i), static_cast<uint8_t>(i)));
      }
      t.Post();
    }
  }

  // Through the wizard's export path up to its process page.
  TfMain& export_all(ui::DialogScript& dialogs, const std::function<void(ui::DialogScript&)>& answers) {
    // Without arguments the tool starts as the interactive wizard.
    TfMain& tool = run({});
    tool.rgImportExport->Button(1).click();
    ui::test::click(*tool.btNext);
    tool.edExportedDB->setText(QString::fromStdString(source_.string()));
    ui::test::click(*tool.btNext);
    EXPECT_EQ(tool.nbWizard->currentIndex(), TfMain::pgExportTables);
    EXPECT_EQ(tool.lbExportTables->count(), 3);
    // Next stays disabled until a table is selected, and on the following page until an alias is
    // chosen.
    EXPECT_FALSE(tool.btNext->isEnabled());
    tool.lbExportTables->selectAll();
    ui::test::click(*tool.btNext);
    EXPECT_EQ(tool.nbWizard->currentIndex(), TfMain::pgExportDest);
    EXPECT_FALSE(tool.btNext->isEnabled());
    tool.lbExportAlias->setCurrentRow(0);
    EXPECT_TRUE(tool.btNext->isEnabled());
    // Must come before the last click: the export runs inside that click and asks its questions
    // there.
    answers(dialogs);
    ui::test::click(*tool.btNext);
    EXPECT_TRUE(dialogs.done());
    EXPECT_EQ(tool.nbWizard->currentIndex(), TfMain::pgExportProcess);
    return tool;
  }

  fs::path alias_;
  fs::path source_;
};

TEST_F(RoundTrip, ExportedTablesImportBackEqualToTheOriginals) {
  ui::DialogScript dialogs;
  // The alias folder is still empty, so nothing can be overwritten and no answer is queued.
  TfMain& tool = export_all(dialogs, [](ui::DialogScript&) {});
  const std::string details = tool.mExportDetails->toPlainText().toStdString();
  EXPECT_NE(details.find("Tabelle \"ARTIKEL\" exportiert. 40 Datensätze übertragen, 0 Datensätze verworfen. "
                         "FehlerLog: Keine Fehler"),
            std::string::npos)
      << details;
  EXPECT_EQ(tool.mExportDetails->toPlainText().split('\n').back().toStdString(), "Export fertiggestellt");
  EXPECT_EQ(paradox::table_names(alias_), (std::vector<std::string>{"ARTIKEL.DB", "KUNDEN.DB", "LEER.DB"}));

  const fs::path fresh = root_ / "neu.vdr";
  run({"Ausgabe", fresh.string(), "NoScreen NoLogfile NoMessage NoDeleteTable"});
  EXPECT_EQ(engine_tables(fresh), (std::vector<std::string>{"ARTIKEL", "KUNDEN", "LEER"}));
  // Both databases are read by the same function, so any difference comes from the round trip. The
  // row count after the loop rules out that two empty results passed as equal.
  for (const char* table : {"ARTIKEL", "KUNDEN", "LEER"})
    EXPECT_EQ(engine_rows(fresh, table), engine_rows(source_, table)) << table;
  EXPECT_EQ(engine_rows(fresh, "ARTIKEL").size(), 40u);
}

TEST_F(RoundTrip, AnExistingTargetIsAskedForAndNoKeepsIt) {
  // The old files have only the field Alt, which the exported tables lack, so its presence later
  // proves that a file was not replaced.
  paradox::testing::write_table(alias_ / "ARTIKEL.DB", {{"Alt", pxfLong, 4}}, {{1L}});
  paradox::testing::write_table(alias_ / "KUNDEN.DB", {{"Alt", pxfLong, 4}}, {{1L}});
  const std::string question = "Die Tabelle \"%s\" gibt es in der Datenbank \"Ausgabe\" bereits. Soll sie überschrieben werden?";
  auto ask = [&](const std::string& table) {
    std::string text = question;
    text.replace(text.find("%s"), 2, table);
    return text;
  };
  {
    ui::DialogScript dialogs;
    // Answers follow the order of the questions, ARTIKEL before KUNDEN. LEER has no file yet and
    // raises none.
    TfMain& tool = export_all(dialogs, [&](ui::DialogScript& d) {
      d.answer(ask("ARTIKEL"), mrNo);
      d.answer(ask("KUNDEN"), mrYes);
    });
    const std::string details = tool.mExportDetails->toPlainText().toStdString();
    EXPECT_NE(details.find("Tabelle \"ARTIKEL\" existiert bereits, der Export wurde vom Anwender abgebrochen"),
              std::string::npos)
        << details;
    EXPECT_EQ(details.find("Exporting table \"ARTIKEL\""), std::string::npos);
    EXPECT_NE(details.find("Exporting table \"KUNDEN\""), std::string::npos);
  }
  TParadoxTable kept;
  kept.SetFolder(alias_);
  kept.SetTableName("ARTIKEL");
  kept.Open();
  // The refused table still has its old field, while KUNDEN below now has the three exported rows
  // instead of its single old one.
  EXPECT_NE(kept.FindField("Alt"), nullptr);
  kept.Close();
  kept.SetTableName("KUNDEN");
  kept.Open();
  EXPECT_EQ(kept.RecordCount(), 3);
  kept.Close();
  {
    ui::DialogScript dialogs;
    // By now all three targets exist, LEER from the first export. One mrAll must cover them: only
    // one answer is queued.
    export_all(dialogs, [&](ui::DialogScript& d) { d.answer(ask("ARTIKEL"), mrAll); });
  }
  kept.SetTableName("ARTIKEL");
  kept.Open();
  EXPECT_EQ(kept.RecordCount(), 40);
}

}  // namespace
