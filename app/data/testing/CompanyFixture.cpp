/*
 * Builds a company in a folder on disk, opens it through TC1 and plays the session that TC1 talks
 * to. The constructor lays out the folder, fixes the clock, creates the session port and the
 * message recorder, writes the reference and INI files, and then makes the module and, unless the
 * options say otherwise, opens it. The session port answers from that folder and from two failure
 * flags, and the fixture's accessors read its logs directly. The globals Datenbank and
 * Datenbankmodus decide which database run_sql reaches, so they are switched while before_open
 * runs.
 */
#include "app/data/testing/CompanyFixture.h"

#include <unistd.h>

#include <atomic>
#include <fstream>
#include <stdexcept>

#include "app/data/C1_.h"
#include "app/data/ZipComponent.h"
#include "engine/access/VDRDatabase.h"
#include "engine/access/VDRQuery.h"

namespace data::testing {
namespace {

// Each name serves as the file name in "reserve" (IBK gives IBK.txt) and as the key into the
// options; an option under a name not listed here has no effect.
constexpr const char* reference_names[] = {"IBK", "IL", "ITXT", "IVA", "IZA", "SPRACHE"};
// The INI section and the slot the session reports must be the same number, or the configured
// database mode would stand under another slot.
constexpr int fixture_slot = 7;

// Process id and counter keep parallel test processes and several fixtures in one process apart:
// the first fixture of process 4711 gets zr_company_4711_0.
std::filesystem::path new_folder(const std::filesystem::path& given) {
  static std::atomic<int> counter{0};
  const std::filesystem::path folder =
      !given.empty() ? given
                     : std::filesystem::temp_directory_path() /
                           ("zr_company_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
  // Process ids recur, so a folder of that name may be left from an earlier run. A given folder is
  // not emptied, because its databases must survive from one process to the next.
  if (given.empty()) std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder / "reserve");
  std::filesystem::create_directories(folder / "programm");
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

class company_fixture::session : public company_session {
 public:
  session(std::filesystem::path folder, bool konvertiert) : folder_(std::move(folder)), konvertiert_(konvertiert) {}
  int aktuell() const override { return fixture_slot; }
  std::string tempvz() const override { return folder_.string() + "/"; }
  bool konvertiert() const override { return konvertiert_; }
  std::filesystem::path data_folder() const override { return folder_ / "programm"; }
  int selected_slot() const override { return fixture_slot; }
  // The test company has no server: its files are already in the folder.
  void holedatenvz(const std::string& server_folder, const std::string&) override {
    throw std::runtime_error("the test company has no data server to fetch " + server_folder + " from");
  }

  // The upload is logged before the answer is chosen, so refused ones appear in the log too. 0
  // means success; while failing, the answer is the number the file name starts with, or -1 if
  // there is none above zero: "12.xml" gives 12, "0.xml" and "list.xml" give -1.
  int bringekkdatei(const std::string& datei) override {
    const std::filesystem::path file(datei);
    uploads_.push_back({file.filename().string(), read_file(file)});
    if (!failing_) return 0;
    try {
      const int number = std::stoi(file.stem().string());
      return number > 0 ? number : -1;
    } catch (const std::exception&) {
      return -1;
    }
  }
  // Subfolders and what they hold stay; a folder that does not exist makes the iterator throw.
  void loeschedateien(const std::string& ordner) override {
    for (const auto& item : std::filesystem::directory_iterator(ordner))
      if (item.is_regular_file()) std::filesystem::remove(item.path());
  }
  bool bringebuchungen(int k, const std::vector<std::string>& lines) override {
    booking_lists_.push_back({k, lines});
    return !lines.empty() && !failing_booking_lists_;
  }
  zip_port& Zipper1() override { return zipper_; }

  std::vector<upload> uploads_;
  std::vector<booking_list> booking_lists_;
  bool failing_ = false;
  bool failing_booking_lists_ = false;

 private:
  std::filesystem::path folder_;
  bool konvertiert_;
  zip_component zipper_;
};

TDateTime fixture_now() { return EncodeDate(2026, 3, 2) + EncodeTime(10, 0, 0, 0); }

// The globals are read at each call, so the same helper works inside before_open and on the opened
// company.
void run_sql(const std::string& sql) {
  TVDRQuery query;
  query.SetDatabaseName(Datenbank);
  query.SetInMemory(Datenbankmodus == 1);
  query.SQL().SetText(sql);
  query.ExecSQL();
}

company_fixture::company_fixture() : company_fixture(options{}) {}

// Members are initialised in the order the header declares them: new_folder reads how_, and the
// session takes folder_. Clock and recorder stand before the module is made, so opening already
// runs at the fixed time and its messages are kept.
company_fixture::company_fixture(options how)
    : how_(std::move(how)),
      folder_(new_folder(how_.folder)),
      clock_(std::make_unique<rtl::scoped_clock>(fixture_now())),
      session_(std::make_unique<session>(folder_, how_.konvertiert)),
      recorder_(std::make_unique<message_recorder>()) {
  write_reference_files();
  write_file(folder_ / "programm" / "ZR45.INI",
             "[" + std::to_string(fixture_slot) + "]\nDatenbankmodus=" + std::to_string(how_.datenbankmodus) + "\n");
  if (how_.before_open) prepare_database_file();
  c1_ = how_.make_module ? how_.make_module() : make_company_module();
  if (how_.open) open();
}

company_fixture::~company_fixture() {
  // The module goes before its folder is removed from under it.
  c1_.reset();
  if (!how_.folder.empty()) return;
  // With an error code remove_all reports failure without throwing, which a destructor must not
  // do.
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
}

const std::vector<std::string>& company_fixture::messages() const { return recorder_->messages(); }

const std::vector<upload>& company_fixture::uploads() const { return session_->uploads_; }

void company_fixture::fail_uploads(bool failing) { session_->failing_ = failing; }

const std::vector<booking_list>& company_fixture::booking_lists() const { return session_->booking_lists_; }

void company_fixture::fail_booking_lists(bool failing) { session_->failing_booking_lists_ = failing; }

company_session& company_fixture::session_port() { return *session_; }

void company_fixture::write_reference_files() {
  for (const char* name : reference_names) {
    const std::string file = std::string(name) + ".txt";
    bool missing = false;
    // Leaving a name out wins over giving its contents: a name in both options is not written.
    for (const std::string& left_out : how_.missing_reference_files) missing = missing || left_out == name;
    if (missing) continue;
    auto given = how_.reference_files.find(name);
    write_file(folder_ / "reserve" / file, given != how_.reference_files.end()
                                               ? given->second
                                               : read_file(std::filesystem::path(ZR_DATA_FIXTURE_FILES) / file));
  }
}

// The company file as the conversion tool leaves it: made and filled
// before any session opens it.
void company_fixture::prepare_database_file() {
  TVDRDatabase database;
  database.SetDatabaseName("ZR45V2");
  database.SetDatabaseFileName((folder_ / "zr45v2.vdr").string());
  database.CreateDatabase();
  database.Open();
  const std::string saved = Datenbank;
  const int saved_mode = Datenbankmodus;
  Datenbank = "ZR45V2";
  // Mode 0 sends run_sql to the file just created, even if the company is later opened in memory
  // mode.
  Datenbankmodus = 0;
  try {
    how_.before_open();
  } catch (...) {
    Datenbank = saved;
    Datenbankmodus = saved_mode;
    throw;
  }
  Datenbank = saved;
  Datenbankmodus = saved_mode;
  database.Close();
}

void company_fixture::open() { c1_->C1Create(*session_); }

void company_fixture::close() { c1_->C1Destroy(); }

// A new module is made so that nothing the old one held in memory carries over. Session and
// recorder stay, so uploads, booking lists and messages keep adding up across the reopening.
void company_fixture::reopen() {
  close();
  c1_.reset();
  c1_ = how_.make_module ? how_.make_module() : make_company_module();
  open();
}

}  // namespace data::testing
