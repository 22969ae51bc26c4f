// The customer and supplier import of a large delimited file: 200,000
// lines (ZR_BENCH_LINES sets another count, e.g. 1000000), each a party
// with its address, two phones and a bank connection, every 1,000th line
// refused for its account column. Prints the seconds, lines/s and the
// peak memory of the process.

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/data/C1_.h"
#include "app/data/CompanyData.h"
#include "app/data/testing/CompanyFixture.h"
#include "app/masterdata/KundenImport.h"
#include "app/masterdata/Trennzeilen.h"
#include "bench/support/ImportRun.h"
#include "engine/access/VDRQuery.h"

namespace {

constexpr long default_lines = 200000;
// Line i carries an "x" before its number when i is a multiple of this, so the default 200,000
// lines hold 200 account columns that are not numbers.
constexpr long refused_every = 1000;

// Lines count from 1, which gives each party its own account number. The ten columns stand in the
// order that the mapping in main expects, so a change here needs the same change there.
void write_file(const std::filesystem::path& path, long lines) {
  std::ofstream out(path, std::ios::binary);
  for (long i = 1; i <= lines; ++i) {
    const std::string nr = i % refused_every == 0 ? "x" + std::to_string(i) : std::to_string(i);
    // The sums are formed before the output, and the postal code stays between 10000 and 99998,
    // always five digits.
    out << nr << ";Firma " << i << ";Inhaber " << i << ";Weg " << i % 500 << ";D-" << 10000 + i % 89999
        << ";Ort " << i % 700 << ";0711 " << i << ";0711 9" << i << ";" << 1000000 + i << ";37040044\r\n";
  }
}

// The name goes into the SQL text as it is, so pass fixed table names only.
long count(const std::string& table) {
  const auto query = data::company_query("SELECT COUNT(*) FROM " + table);
  query->Open();
  return query->Fields()[0].AsInteger();
}

}  // namespace

int main() {
  const long lines = bench::line_count(default_lines);
  data::testing::company_fixture company;
  const bench::input_file file("zr_bench_party_import.txt");
  write_file(file.path(), lines);
  // Columns count from 1, in the order write_file puts them.
  const masterdata::verbindungen spalten = {{masterdata::kontonummer, 1}, {masterdata::name1, 2},
                                            {masterdata::name2, 3},       {masterdata::strasse, 4},
                                            {masterdata::plz, 5},         {masterdata::ort, 6},
                                            {masterdata::telefon, 7},     {masterdata::fax, 8},
                                            {masterdata::bankkonto, 9},   {masterdata::blz, 10}};
  std::ifstream in(file.path(), std::ios::binary);
  masterdata::trennleser reader(in, ';', rtl::code_page::windows_1252);
  masterdata::abgelehnte_zeilen abgelehnt;
  std::vector<std::string> hinweise;
  long read = 0;
  // Writing the file and counting the parties stay outside the measured time.
  const bench::import_figures figures = bench::time_import(
      [&] { read = masterdata::kunden_einlesen(company.c1(), reader, spalten, false, abgelehnt, &hinweise); });
  bench::print_import("party import", lines, figures,
                      std::to_string(read) + " read, " + std::to_string(abgelehnt.anzahl()) + " refused, " +
                          std::to_string(count("kk")) + " parties");
  // Each line must end up either read or refused; by default 199,800 and 200 make up the 200,000.
  // Speed does not affect the exit code.
  return read + abgelehnt.anzahl() == lines ? 0 : 1;
}
