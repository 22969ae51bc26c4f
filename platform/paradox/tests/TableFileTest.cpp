// A table file's sizes, counts and block chain checked before pxlib opens
// it: a clean table passes with its count, each damage is refused with what
// does not fit, and the dataset refuses a header that counts short.

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "platform/paradox/ParadoxError.h"
#include "platform/paradox/ParadoxTable.h"
#include "platform/paradox/Pxlib.h"
#include "platform/paradox/TableFile.h"
#include "platform/paradox/testing/PxFixture.h"
#include "platform/paradox/tests/Helpers.h"

namespace paradox::test {
namespace {

// Each test starts from a sound table, changes bytes in a copy held in memory and writes that copy
// over the file, so the checker meets one known damage at a time.
class TableFileTest : public FolderTest {
 protected:
  // 3,000 rows: several data blocks.
  std::string clean() {
    // A record takes 4 + 40 = 44 bytes, so 3000 of them come to 132000 bytes of data. The finished
    // file is returned as raw bytes for the tests to alter.
    testing::Rows rows;
    for (long i = 1; i <= 3000; ++i) rows.push_back({i, std::string("Kunde ") + std::to_string(i)});
    testing::write_table(folder_ / "KUNDEN.DB", {{"Nr", pxfLong, 4}, {"Name", pxfAlpha, 40}}, rows, 1252, 1);
    return read(folder_ / "KUNDEN.DB");
  }
  static std::string read(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
  }
  void write(const std::string& bytes) const {
    // The temporary stream closes at the end of the statement, so the bytes are on disk before the
    // next call reads them. Truncating matters for the shortened cases, which would otherwise keep
    // the old tail.
    std::ofstream(folder_ / "KUNDEN.DB", std::ios::binary | std::ios::trunc) << bytes;
  }
};

// Works on its own copy, so the caller's bytes stay clean for the next case. It overwrites in
// place and the length stays the same; at plus the number of values must lie within the string,
// since nothing checks it.
std::string with(std::string bytes, size_t at, std::initializer_list<unsigned char> values) {
  for (const unsigned char v : values) bytes[at++] = static_cast<char>(v);
  return bytes;
}

TEST_F(TableFileTest, ACleanTableCountsAsItsHeaderSays) {
  clean();
  const table_file_facts facts = check_table_file(folder_ / "KUNDEN.DB");
  // The two counts are found independently, one in the header and one by way of the data blocks,
  // and a sound table has them equal.
  EXPECT_EQ(facts.header_records, 3000u);
  EXPECT_EQ(facts.block_records, 3000u);
}

TEST_F(TableFileTest, DamagedHeadersAndFilesAreRefusedWithWhatDoesNotFit) {
  const std::string db = clean();
  struct fall {
    const char* name;
    std::string bytes;
    const char* why;
  };
  // Two-byte header numbers are stored low byte first: {255, 0} is 255 and {0xFF, 0x7F} is 32767.
  // The last column is the part of the message that must appear, so a case refused for a different
  // reason still fails.
  const fall faelle[] = {
      {"cut short", db.substr(0, db.size() / 2), "Blöcke zu"},
      {"only the head", db.substr(0, 100), "zu kurz"},
      {"empty", "", "zu kurz"},
      {"no fields", with(db, 0x21, {0, 0}), "keine Felder"},
      {"255 fields", with(db, 0x21, {255, 0}), "passen nicht zur Satzlänge"},
      {"record length 1", with(db, 0x00, {1, 0}), "passen nicht zur Satzlänge"},
      {"record length past the block", with(db, 0x00, {0xFF, 0xFF}), "Satzlänge 65535"},
      {"header size 0", with(db, 0x02, {0, 0}), "Kopfgröße 0"},
      {"a huge block count", with(db, 0x0C, {0xFF, 0xFF}), "65535 Blöcke"},
      {"an unknown block size", with(db, 0x05, {7}), "Blockgröße 7"},
      {"an index file", with(db, 0x04, {1}), "keine Datentabelle"},
      {"a first block past the last", with(db, 0x0E, {0xFF, 0x7F}), "hinter dem letzten"},
      {"encrypted", with(db, 0x25, {0x12, 0x34, 0x56, 0x78}), "verschlüsselt"},
      {"a damaged mark of the extended checksum", with(db, 0x27, {0xA8}), "verschlüsselt"},
      {"encrypted in the extended header", with(db, 0x5D, {0x89}), "verschlüsselt"},
  };
  for (const fall& f : faelle) {
    SCOPED_TRACE(f.name);
    write(f.bytes);
    try {
      check_table_file(folder_ / "KUNDEN.DB");
      // Reached when the check did not throw. The failure is recorded without leaving the loop, so
      // the remaining cases still run.
      ADD_FAILURE() << "accepted";
    } catch (const ParadoxError& e) {
      EXPECT_NE(std::string(e.what()).find(f.why), std::string::npos) << e.what();
    }
  }
}

TEST_F(TableFileTest, AHeaderCountingFewerRecordsThanTheBlocksIsRefusedByTheDataset) {
  // 3000 is 0x0BB8, stored as B8 0B 00 00. Lowering the second byte to 0x0A gives 0x0AB8 = 2744.
  // The check accepts the file and reports both counts; comparing them is left to Open.
  write(with(clean(), 0x06, {0xB8, 0x0B - 1, 0, 0}));  // 3000 - 256 records
  const table_file_facts facts = check_table_file(folder_ / "KUNDEN.DB");
  EXPECT_EQ(facts.header_records, 2744u);
  EXPECT_EQ(facts.block_records, 3000u);
  TParadoxTable table;
  table.SetFolder(folder_);
  table.SetTableName("KUNDEN");
  try {
    table.Open();
    ADD_FAILURE() << "opened";
  } catch (const ParadoxError& e) {
    EXPECT_NE(std::string(e.what()).find("der Kopf zählt 2744 Datensätze, die Datenblöcke halten 3000"),
              std::string::npos)
        << e.what();
  }
  // A refused Open must not leave the dataset half open.
  EXPECT_FALSE(table.Active());
}

}  // namespace
}  // namespace paradox::test
