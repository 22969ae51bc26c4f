// The child of the company-open kill soak: makes, writes to, opens or reads
// one company in a folder, through the business program's own opening.
//
// Usage: zr_crash_company_child <create|write|open|read> <folder> [first number]
//   create  makes the company and ends
//   write   appends sales and purchase operation headers from the first
//           number on, each committed on its own, and writes "VK n" or
//           "EK n" after each commit, until killed
//   open    opens and closes the company again and again until killed
//   read    opens the company once and writes every header's "VK n" or
//           "EK n", then "done"

#include <cstdio>
#include <exception>
#include <string>

#include "app/data/C1_.h"
#include "app/data/WriteTransaction.h"
#include "app/data/testing/CompanyFixture.h"

namespace {

using data::testing::company_fixture;

company_fixture open_company(const std::string& folder) {
  company_fixture::options how;
  how.folder = folder;
  return company_fixture(how);
}

void append(TC1& c1, TVDRTable& table, const char* party, int nr) {
  data::write_transaction transaction(c1.transaction_database());
  table.Append();
  table.FieldByName("Nr").SetAsInteger(nr);
  table.FieldByName(party).SetAsInteger(1);
  table.Post();
  transaction.commit();
}

void say(const std::string& line) {
  std::fputs((line + "\n").c_str(), stdout);
  std::fflush(stdout);
}

int write(const std::string& folder, int first) {
  company_fixture company = open_company(folder);
  for (int nr = first;; ++nr) {
    append(company.c1(), company.c1().VK, "Kunde", nr);
    say("VK " + std::to_string(nr));
    append(company.c1(), company.c1().EK, "Lieferant", nr);
    say("EK " + std::to_string(nr));
  }
}

int open_again_and_again(const std::string& folder) {
  for (;;) {
    company_fixture company = open_company(folder);
    company.close();
    say("opened");
  }
}

int read(const std::string& folder) {
  company_fixture company = open_company(folder);
  for (auto [table, name] : {std::pair{&company.c1().VK, "VK"}, std::pair{&company.c1().EK, "EK"}})
    for (table->First(); !table->Eof(); table->Next())
      say(std::string(name) + " " + std::to_string(table->FieldByName("Nr").AsInteger()));
  say("done");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s <create|write|open|read> <folder> [first number]\n", argv[0]);
    return 2;
  }
  const std::string mode = argv[1];
  const std::string folder = argv[2];
  try {
    if (mode == "create") {
      open_company(folder);
      return 0;
    }
    if (mode == "write" && argc == 4) return write(folder, std::stoi(argv[3]));
    if (mode == "open") return open_again_and_again(folder);
    if (mode == "read") return read(folder);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  std::fprintf(stderr, "unknown mode %s\n", mode.c_str());
  return 2;
}
