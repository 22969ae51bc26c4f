#include "app/data/testing/CompanyFixture.h"

#include <unistd.h>

#include <atomic>
#include <fstream>

#include "engine/access/VDRQuery.h"

namespace data::testing {
namespace {

constexpr const char* reference_names[] = {"IBK", "IL", "ITXT", "IVA", "IZA", "SPRACHE"};

std::filesystem::path new_folder() {
  static std::atomic<int> counter{0};
  const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                       ("zr_company_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder / "reserve");
  return folder;
}

void write_file(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace

TDateTime fixture_now() { return EncodeDate(2026, 3, 2) + EncodeTime(10, 0, 0, 0); }

company_fixture::company_fixture() : company_fixture(options{}) {}

company_fixture::company_fixture(const options& how)
    : folder_(new_folder()), clock_(std::make_unique<rtl::scoped_clock>(fixture_now())), c1_(std::make_unique<TC1>()) {
  context_.working_folder = folder_;
  context_.company_database = Datenbank;
  context_.show_message = [this](const std::string& text) { messages_.push_back(text); };
  write_reference_files(how);
  c1_->zr45v2.SetDatabaseFileName((folder_ / "zr45v2.vdr").string());
  c1_->zr45v2u.SetDatabaseFileName((folder_ / "zr45v2u.vdr").string());
  c1_->zr45v2.CreateDatabase();
  c1_->zr45v2u.CreateDatabase();
  open_databases();
  if (how.before_tables) how.before_tables(context_);
  for (auto [table, name] : {std::pair{&gettemp_, "GETTEMP"}, std::pair{&sbr_, "SBR"}}) {
    table->SetName(name);
    table->SetTableName(name);
    table->SetDatabaseName(Datenbank);
  }
  if (how.make_tables) open_tables();
}

company_fixture::~company_fixture() {
  try {
    close();
  } catch (...) {
  }
  c1_.reset();
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
}

void company_fixture::write_reference_files(const options& how) {
  for (const char* name : reference_names) {
    const std::string file = std::string(name) + ".txt";
    bool missing = false;
    for (const std::string& left_out : how.missing_reference_files) missing = missing || left_out == name;
    if (missing) continue;
    auto given = how.reference_files.find(name);
    write_file(folder_ / "reserve" / file, given != how.reference_files.end()
                                               ? given->second
                                               : read_file(std::filesystem::path(ZR_DATA_FIXTURE_FILES) / file));
  }
}

void company_fixture::open_databases() {
  c1_->zr45v2.Open();
  c1_->zr45v2u.Open();
}

void company_fixture::open_tables() {
  const std::array<TVDRTable*, TC1::table_count> own = c1_->tables();
  std::vector<TVDRTable*> tables(own.begin(), own.end());
  tables.push_back(&gettemp_);
  tables.push_back(&sbr_);
  for (TVDRTable* table : tables) {
    if (table->Active()) continue;
    if (table->Exists())
      table->Open();
    else
      erzeugen(*table, context_);
  }
}

void company_fixture::close() {
  for (TVDRTable* table : c1_->tables()) table->Close();
  gettemp_.Close();
  sbr_.Close();
  c1_->zr45v2u.Close();
  c1_->zr45v2.Close();
}

void company_fixture::reopen() {
  close();
  open_databases();
  open_tables();
}

void run_sql(const schema_context& context, const std::string& sql) {
  TVDRQuery query;
  query.SetDatabaseName(context.company_database);
  query.SetInMemory(context.in_memory);
  query.SQL().SetText(sql);
  query.ExecSQL();
}

}  // namespace data::testing
