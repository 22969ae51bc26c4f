// Reads a company database the way the desktop walk checks its steps:
// zr_desktop_query <database file> <SQL>... prints, for each statement, its
// rows one per line with the values separated by tabs (NULL as an empty
// value), and a line "--" after each statement. The file is opened shared
// and read-only, so a running program keeps working on it.

#include <cstdio>
#include <exception>
#include <string>

#include "engine/access/VDRDatabase.h"
#include "engine/access/VDRQuery.h"

namespace {

constexpr const char* kName = "DESKTOPQUERY";

void print_rows(const std::string& sql) {
  TVDRQuery query;
  query.SetDatabaseName(kName);
  query.SQL().SetText(sql);
  query.Open();
  for (query.First(); !query.Eof(); query.Next()) {
    std::string line;
    for (int i = 0; i < query.Fields().Count(); ++i) {
      if (i > 0) line += '\t';
      if (!query.Fields()[i].IsNull()) line += query.Fields()[i].AsString();
    }
    std::printf("%s\n", line.c_str());
  }
  std::printf("--\n");
  query.Close();
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: zr_desktop_query <database file> <SQL>...\n");
    return 2;
  }
  try {
    TVDRDatabase database;
    database.SetDatabaseName(kName);
    database.SetDatabaseFileName(argv[1]);
    database.SetReadOnly(true);
    database.Open();
    for (int i = 2; i < argc; ++i) print_rows(argv[i]);
    database.Close();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "zr_desktop_query: %s\n", e.what());
    return 1;
  }
  return 0;
}
