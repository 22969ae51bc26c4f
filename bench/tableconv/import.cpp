// The unattended import of a company folder as the session starts it: the
// built tool on 72 Paradox tables of mixed field types, 200,000 rows, into
// a new database file. Prints the total time and rows per second. The
// tables are written through the Paradox layer (pxlib's own insert looks
// for a free slot from the start of the file for every record).

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/access/VDRDatabase.h"
#include "engine/access/VDRTable.h"
#include "platform/os/Process.h"
#include "platform/os/TempFolder.h"
#include "platform/db/Field.h"
#include "platform/paradox/ParadoxTable.h"
#include "platform/rtl/DateTime.h"

namespace {

namespace fs = std::filesystem;

constexpr int kTables = 72;
constexpr int kRows = 200000;

// Four table shapes in turn: a master table, a document position, a
// settings-like table with memos, and a wide text table.
void define(TParadoxTable& table, int n) {
  TFieldDefs& defs = table.FieldDefs();
  switch (n % 4) {
    case 0:
      defs.Add("Nr", ftInteger); defs.Add("Name", ftString, 35); defs.Add("Strasse", ftString, 30);
      defs.Add("Ort", ftString, 35); defs.Add("Saldo", ftCurrency); defs.Add("Seit", ftDate); defs.Add("Aktiv", ftBoolean);
      break;
    case 1:
      defs.Add("Beleg", ftInteger); defs.Add("Pos", ftSmallint); defs.Add("Artikel", ftString, 20);
      defs.Add("Menge", ftFloat); defs.Add("Preis", ftCurrency); defs.Add("Am", ftDateTime); defs.Add("Zeit", ftTime);
      break;
    case 2:
      defs.Add("Art", ftInteger); defs.Add("Ab", ftDate); defs.Add("Wert", ftString, 100); defs.Add("Text", ftMemo);
      break;
    default:
      defs.Add("Nr", ftInteger); defs.Add("T1", ftString, 50); defs.Add("T2", ftString, 50); defs.Add("T3", ftString, 50);
      defs.Add("Roh", ftBytes, 8);
      break;
  }
}

void fill(TField& field, int row) {
  switch (field.DataType()) {
    case ftInteger: case ftSmallint: field.SetAsInteger(row % 30000); break;
    case ftString: field.SetAsString("Müller & Söhne " + std::to_string(row)); break;
    case ftCurrency: case ftFloat: field.SetAsFloat(row * 1.25); break;
    case ftDate: field.SetAsDateTime(EncodeDate(2000 + row % 20, 1 + row % 12, 1)); break;
    case ftDateTime: field.SetAsDateTime(EncodeDate(2014, 5, 7) + EncodeTime(row % 24, 3, 5, 0)); break;
    case ftTime: field.SetAsDateTime(EncodeTime(row % 24, row % 60, 0, 0)); break;
    case ftBoolean: field.SetAsBoolean(row % 2 == 0); break;
    case ftMemo: field.SetAsString(row % 3 == 0 ? std::string(200, 'x') : "kurz"); break;
    case ftBytes: field.SetAsBytes(std::vector<uint8_t>(8, static_cast<uint8_t>(row))); break;
    default: break;
  }
}

}  // namespace

int main() {
  const os::TempFolder temp("zr-bench-tableconv-");
  const fs::path folder = fs::path(temp.path()) / "alt";
  fs::create_directories(folder);
  std::printf("Writing %d Paradox tables with %d rows ...\n", kTables, kRows);
  for (int t = 0; t < kTables; ++t) {
    TParadoxTable table;
    table.SetFolder(folder);
    table.SetTableName("T" + std::to_string(t));
    define(table, t);
    table.CreateTable();
    table.Open();
    const int count = kRows / kTables + (t < kRows % kTables ? 1 : 0);
    for (int r = 0; r < count; ++r) {
      table.Append();
      for (int f = 0; f < table.FieldCount(); ++f) fill(table.Fields()[f], r);
      table.Post();
    }
    table.Close();
  }

  const fs::path database = folder / "zr45v2.vdr";
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  const auto start = std::chrono::steady_clock::now();
  const os::ExitStatus status =
      os::run_and_wait({ZR_TABLECONV, folder.string(), database.string(), "NoScreen NoLogfile NoMessage NoDeleteTable"});
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (status.exit_code != 0) {
    std::printf("tableconv failed (exit %d, signal %d)\n", status.exit_code, status.signal);
    return 1;
  }

  TVDRDatabase db;
  db.SetDatabaseName("Bench");
  db.SetDatabaseFileName(database.string());
  long imported = 0;
  for (int t = 0; t < kTables; ++t) {
    TVDRTable table;
    table.SetDatabaseName("Bench");
    table.SetTableName("T" + std::to_string(t));
    table.Open();
    imported += static_cast<long>(table.RecordCount());
  }
  std::printf("%-34s %12s\n", "", "tableconv");
  std::printf("%-34s %12d\n", "tables", kTables);
  std::printf("%-34s %12ld\n", "rows imported", imported);
  std::printf("%-34s %12.2f\n", "total time [s]", seconds);
  std::printf("%-34s %12.0f\n", "rows per second", imported / seconds);
  return imported == kRows ? 0 : 1;
}
