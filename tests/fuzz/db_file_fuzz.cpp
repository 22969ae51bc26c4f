// Opening a damaged database file: the input is the whole file. Every table
// it lists is read in its natural order and in each index order, every
// field and BLOB included; the engine answers with data or an error, never
// a crash or a hang.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "engine/access/VDRDatabase.h"
#include "engine/access/VDRTable.h"
#include "platform/os/TempFolder.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/StringList.h"

namespace {

const std::string& FilePath() {
  static const os::TempFolder Folder("zr45-fuzz-");
  static const std::string Path = Folder.path() + "/fuzz.vdr";
  return Path;
}

void ReadOrder(TVDRTable& Table, const std::string& IndexName, int64_t MostRows) {
  Table.SetIndexName(IndexName);
  int64_t Rows = 0;
  for (Table.First(); !Table.Eof(); Table.Next()) {
    // A file cannot hold more rows than it has bytes.
    if (++Rows > MostRows) __builtin_trap();
    for (int Field = 0; Field < Table.FieldCount(); ++Field) Table.Fields()[Field].AsString();
  }
}

void ReadTable(const std::string& Name, int64_t MostRows) {
  TVDRTable Table;
  Table.SetDatabaseName("FuzzFile");
  Table.SetTableName(Name);
  Table.SetReadOnly(true);
  Table.Open();
  Table.UpdateIndexDefs();
  ReadOrder(Table, "", MostRows);
  for (const TIndexDef& Index : Table.IndexDefs()) {
    try {
      ReadOrder(Table, Index.Name(), MostRows);
    } catch (const Exception&) {
      // One broken index need not stop the others.
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const std::string& Path = FilePath();
  std::filesystem::remove(Path + "-journal");
  std::ofstream(Path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(Data), static_cast<std::streamsize>(Size));
  try {
    TVDRDatabase Database;
    Database.SetDatabaseName("FuzzFile");
    Database.SetDatabaseFileName(Path);
    Database.SetSilentMode(true);
    Database.Open();
    TStringList Tables;
    Database.GetTablesList(Tables);
    for (int k = 0; k < Tables.Count() && k < 16; ++k) {
      try {
        ReadTable(Tables[k], static_cast<int64_t>(Size));
      } catch (const Exception&) {
        // A refused table is a correct answer.
      }
    }
  } catch (const Exception&) {
    // So is a refused file.
  }
  return 0;
}
