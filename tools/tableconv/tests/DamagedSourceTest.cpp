// Damaged Paradox tables through the unattended import: a header that
// counts fewer records than the blocks hold, a file cut short, a damaged
// header, a missing blob file. Each keeps its source and the table the
// database held before, says why, and marks the run failed.

#include "tools/tableconv/tests/Fixtures.h"

#include <functional>
#include <random>

#include "platform/ui/DialogScript.h"

namespace tableconv_test {
namespace {

const std::string kQuiet = "NoScreen NoLogfile NoMessage";

std::string bytes_with(std::string bytes, size_t at, std::initializer_list<unsigned char> values) {
  for (const unsigned char v : values) bytes[at++] = static_cast<char>(v);
  return bytes;
}

void write_bytes(const fs::path& file, const std::string& bytes) {
  std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

class DamagedSource : public ToolTest {
 protected:
  // The database holds KUNDEN with two rows before each damaged run.
  void SetUp() override {
    keyed_table("KUNDEN.DB", 2);
    run({tables_.string(), database_.string(), kQuiet});
    ASSERT_FALSE(form_->Failed());
    ASSERT_EQ(engine_rows(database_, "KUNDEN").size(), 2u);
  }
};

TEST_F(DamagedSource, TheSourceAndTheOldTargetStayAndTheRunFails) {
  struct fall {
    const char* name;
    std::function<void(const fs::path&)> damage;
    const char* why;
  };
  const fall faelle[] = {
      {"the header counts fewer records than the blocks hold",
       [](const fs::path& db) { write_bytes(db, bytes_with(read_file(db), 0x06, {3, 0, 0, 0})); },
       "der Kopf zählt 3 Datensätze, die Datenblöcke halten 5"},
      {"the file cut short", [](const fs::path& db) { const std::string b = read_file(db); write_bytes(db, b.substr(0, b.size() / 2)); },
       "Tabellendatei beschädigt"},
      {"a field count past the header",
       [](const fs::path& db) { write_bytes(db, bytes_with(read_file(db), 0x21, {255, 0})); }, "Tabellendatei beschädigt"},
      {"a header size of 0", [](const fs::path& db) { write_bytes(db, bytes_with(read_file(db), 0x02, {0, 0})); },
       "Tabellendatei beschädigt"},
      {"the blob file missing", [](const fs::path& db) { fs::remove(fs::path(db).replace_extension(".MB")); }, "Blob ohne .MB-Datei"},
  };
  for (const fall& f : faelle) {
    SCOPED_TRACE(f.name);
    // Five rows with a memo longer than its leader, so that it lives in the
    // blob file.
    Rows rows;
    for (long i = 1; i <= 5; ++i)
      rows.push_back({i, std::string("Kunde ") + std::to_string(i), std::string(200, static_cast<char>('a' + i))});
    paradox::testing::write_table(tables_ / "KUNDEN.DB",
                                  {{"Nr", pxfLong, 4}, {"Name", pxfAlpha, 20}, {"Notiz", pxfMemoBLOb, 11}}, rows, 1252, 1);
    const fs::path db = tables_ / "KUNDEN.DB";
    f.damage(db);
    const std::vector<std::string> before = files_in(tables_);
    const std::string source = read_file(db);
    ui::DialogScript dialogs;
    TfMain& tool = run({tables_.string(), database_.string(), kQuiet});
    EXPECT_TRUE(tool.Ended());
    EXPECT_TRUE(tool.Failed());
    EXPECT_EQ(files_in(tables_), before);
    EXPECT_EQ(read_file(db), source);
    EXPECT_EQ(engine_rows(database_, "KUNDEN").size(), 2u);
    EXPECT_EQ(engine_tables(database_), (std::vector<std::string>{"KUNDEN"}));
    const std::string details = tool.mImportDetails->toPlainText().toStdString();
    EXPECT_NE(details.find(f.why), std::string::npos) << details;
    EXPECT_NE(details.find("Die Paradox-Tabelle \"KUNDEN.DB\" bleibt erhalten"), std::string::npos) << details;
    EXPECT_NE(details.find("Die Tabelle \"KUNDEN\" der Datenbank bleibt unverändert."), std::string::npos) << details;
    EXPECT_TRUE(dialogs.seen().empty());
  }
}

// Random bytes over the header (one of them made pxlib hunt for a password
// for good): every case ends, refused or read, and a refused one keeps the
// old table.
TEST_F(DamagedSource, RandomHeaderDamageEndsAndKeepsTheOldTable) {
  Rows rows;
  for (long i = 1; i <= 300; ++i) rows.push_back({i, std::string("Kunde ") + std::to_string(i)});
  paradox::testing::write_table(tables_ / "KUNDEN.DB", {{"Nr", pxfLong, 4}, {"Name", pxfAlpha, 20}}, rows, 1252, 1);
  const std::string clean = read_file(tables_ / "KUNDEN.DB");
  std::mt19937 random(100);
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    std::string damaged = clean;
    for (int i = 0; i < 8; ++i) damaged[random() % 0x100] = static_cast<char>(random() % 256);
    write_bytes(tables_ / "KUNDEN.DB", damaged);
    TfMain& tool = run({tables_.string(), database_.string(), "NoScreen NoLogfile NoMessage NoDeleteTable"});
    EXPECT_TRUE(tool.Ended());
    const size_t kept = engine_rows(database_, "KUNDEN").size();
    if (tool.Failed())
      EXPECT_TRUE(kept == 2u || kept == 300u) << kept;
    else
      EXPECT_EQ(kept, 300u);
  }
}

}  // namespace
}  // namespace tableconv_test
