// Account files for the bookkeeping program: the line of one party byte
// for byte, the flags and the country status, the upload of single files
// and of the bulk archive, and what stays when an upload fails.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "app/data/C1_.h"
#include "app/data/testing/CompanyFixture.h"
#include "app/rules/AccountFile.h"
#include "app/rules/tests/Seed.h"
#include "platform/archive/ZipArchive.h"
#include "platform/rtl/StringList.h"

namespace {

namespace fs = std::filesystem;
using data::testing::company_fixture;

// What add_party writes for one customer or supplier. The tests fill it with designated
// initializers, which must follow the order of declaration, so moving a member breaks their lists.
struct party_row {
  int nr = 0;
  int art = 1;
  int anrede = 0;
  std::string name1{}, name2{}, matchcode{}, ustidnr{}, gewerbe{}, frei2{}, email{};
  int mahnkondition = 0, konditionen = 0;
  // Main address: no row when land is "-".
  std::string land = "-";
  std::string strasse{}, plz{}, ort{};
};

void add_party(TC1& c1, const party_row& p) {
  c1.KK.Append();
  c1.KK.FieldByName("Nr").SetAsInteger(p.nr);
  c1.KK.FieldByName("Art").SetAsInteger(p.art);
  // Left unset for 0, so the line test also covers a party without a form of address, for which it
  // expects "0".
  if (p.anrede != 0) c1.KK.FieldByName("Anrede").SetAsInteger(p.anrede);
  c1.KK.FieldByName("Name1").SetAsString(p.name1);
  c1.KK.FieldByName("Name2").SetAsString(p.name2);
  c1.KK.FieldByName("Matchcode").SetAsString(p.matchcode);
  c1.KK.FieldByName("UStIdNr").SetAsString(p.ustidnr);
  c1.KK.FieldByName("Gewerbe").SetAsString(p.gewerbe);
  c1.KK.FieldByName("Frei2").SetAsString(p.frei2);
  c1.KK.FieldByName("Email").SetAsString(p.email);
  c1.KK.FieldByName("Mahnkondition").SetAsInteger(p.mahnkondition);
  c1.KK.FieldByName("Konditionen").SetAsInteger(p.konditionen);
  c1.KK.Post();
  // "-" ends here without an address row. An empty land still writes the row but leaves Land
  // unset.
  if (p.land == "-") return;
  c1.KADR.Append();
  c1.KADR.FieldByName("Nr").SetAsInteger(p.nr);
  c1.KADR.FieldByName("Art").SetAsInteger(0);
  c1.KADR.FieldByName("Strasse").SetAsString(p.strasse);
  c1.KADR.FieldByName("IntPlz").SetAsString(p.plz);
  c1.KADR.FieldByName("Ort").SetAsString(p.ort);
  if (!p.land.empty()) c1.KADR.FieldByName("Land").SetAsString(p.land);
  c1.KADR.Post();
}

void add_phone(TC1& c1, int nr, const std::string& bez, const std::string& telefon) {
  c1.KTEL.Append();
  c1.KTEL.FieldByName("Ktonr").SetAsInteger(nr);
  c1.KTEL.FieldByName("TelBez").SetAsString(bez);
  c1.KTEL.FieldByName("Telefon").SetAsString(telefon);
  c1.KTEL.Post();
}

// Binary mode keeps CR LF as stored, which the byte comparison needs. A missing file gives an
// empty string, so callers have to check for that.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Splits a line at ";" after cutting off its CR LF: "1;;2\r\n" gives "1", "" and "2". For an empty
// text size() - 2 wraps round to a huge length, substr takes what there is, and the result is one
// empty field.
std::vector<std::string> fields_of(const std::string& line) {
  std::vector<std::string> fields(1);
  for (char c : line.substr(0, line.size() - 2)) {
    if (c == ';')
      fields.emplace_back();
    else
      fields.back() += c;
  }
  return fields;
}

// Subfolders are left out. The names are sorted because a directory is listed in no fixed order.
std::vector<std::string> files_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& item : fs::directory_iterator(folder))
    if (item.is_regular_file()) names.push_back(item.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Other files of the company folder do not matter to the tests, so only the account files are
// compared.
std::vector<std::string> account_files_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const std::string& name : files_in(folder))
    if (fs::path(name).extension() == ".kto") names.push_back(name);
  return names;
}

// One company serves all tests of this suite, so parties, messages and uploads pile up. Each test
// therefore uses party numbers of its own and compares counts with those taken at its start.
class AccountFiles : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    company_ = new company_fixture();
    TC1& c1 = company_->c1();
    add_party(c1, {.nr = 10001, .anrede = 3, .name1 = "Müller & Söhne GmbH", .name2 = "Abt. Einkauf; Lager",
                   .matchcode = "MUELLER", .ustidnr = "ATU12345678", .gewerbe = "Handel",
                   .frei2 = "Zeile eins\r\nZeile zwei", .email = "info@mueller.at", .land = "A",
                   .strasse = "Hauptstraße 5", .plz = "1010", .ort = "Wien"});
    add_phone(c1, 10001, "Telefon", "+43 1 234567");
    add_phone(c1, 10001, "Fax", "+43 1 234568");
    rules_test::bank_connection(c1, 10001, {.blz = "37040044", .konto = "123456789"});
  }
  static void TearDownTestSuite() {
    delete company_;
    company_ = nullptr;
  }
  static fs::path folder() { return fs::path(company_->c1().getaliaspath()); }
  // The bytes of the last upload, which must be the named file.
  static std::string last_upload(const std::string& name) {
    const auto& uploads = company_->uploads();
    // ADD_FAILURE records the error and lets the function return a value, which an ASSERT could
    // not do here. The empty text then makes later checks fail too, except where an empty file is
    // expected; there the recorded failure counts.
    if (uploads.empty() || uploads.back().name != name) {
      ADD_FAILURE() << "no upload of " << name;
      return {};
    }
    return uploads.back().bytes;
  }

  static company_fixture* company_;
  // Set anew for each test object, which is created after SetUpTestSuite, so company_ already
  // points to the fixture.
  TC1& c1_ = company_->c1();
};
company_fixture* AccountFiles::company_ = nullptr;

TEST_F(AccountFiles, CustomerLineMatchesTheGoldenFileByteForByte) {
  c1_.KundenLieferantenAenderung(10001);
  // The path is relative, so the test has to run in the folder that holds golden.
  const std::string golden = read_file("golden/10001.kto");
  ASSERT_FALSE(golden.empty()) << "golden/10001.kto missing";
  const std::string uploaded = last_upload("10001.kto");
  EXPECT_EQ(uploaded, golden);
  const std::vector<std::string> fields = fields_of(uploaded);
  // Stops the test here, since the indexes below would reach past the end of a shorter line.
  ASSERT_EQ(fields.size(), 21u);
  EXPECT_EQ(fields[2], "3");
  EXPECT_EQ(fields[18], "KUNDE");
  EXPECT_EQ(fields[20], "2");
  // Windows-1252 and CR LF, no closing separator.
  EXPECT_NE(uploaded.find("M\xFCller & S\xF6hne"), std::string::npos);
  EXPECT_EQ(uploaded.substr(uploaded.size() - 4), ";2\r\n");
  // Uploaded, so not kept.
  EXPECT_FALSE(fs::exists(folder() / "10001.kto"));
}

TEST_F(AccountFiles, FlagsKindAndCountryStatusOfEachParty) {
  struct expected_line {
    party_row party;
    std::string anrede, mahnung, konditionen, art, status;
  };
  // The cases vary one idea at a time: payment terms 1, 10, 3 and 0 give V, L, an empty field and
  // K, and kinds 2 and 3 both give LIEFERANT. Austria without a VAT number gives status 1, while
  // the party of the golden file, which has one, gives 2.
  const std::vector<expected_line> cases = {
      {{.nr = 10002, .mahnkondition = 1, .konditionen = 1, .land = "D"}, "0", "F", "V", "KUNDE", "0"},
      {{.nr = 10003, .mahnkondition = 0, .konditionen = 10, .land = "CH"}, "0", "K", "L", "KUNDE", "3"},
      {{.nr = 10004, .konditionen = 3, .land = "A"}, "0", "K", "", "KUNDE", "1"},
      {{.nr = 20001, .art = 2, .anrede = 2, .ustidnr = "CHE123", .land = "CH"}, "2", "K", "K", "LIEFERANT", "3"},
      {{.nr = 30001, .art = 3}, "0", "K", "K", "LIEFERANT", "0"},
      // A country the list does not hold has no row of the join.
      {{.nr = 10005, .land = "XX"}, "0", "K", "K", "KUNDE", "0"},
  };
  for (const expected_line& c : cases) {
    add_party(c1_, c.party);
    c1_.KundenLieferantenAenderung(c.party.nr);
    // Only the newest upload is looked at, so each party must be exported right before its line is
    // read.
    const std::vector<std::string> fields = fields_of(last_upload(std::to_string(c.party.nr) + ".kto"));
    ASSERT_EQ(fields.size(), 21u) << c.party.nr;
    EXPECT_EQ(fields[0], std::to_string(c.party.nr));
    EXPECT_EQ(fields[2], c.anrede) << c.party.nr;
    EXPECT_EQ(fields[16], c.mahnung) << c.party.nr;
    EXPECT_EQ(fields[17], c.konditionen) << c.party.nr;
    EXPECT_EQ(fields[18], c.art) << c.party.nr;
    EXPECT_EQ(fields[20], c.status) << c.party.nr;
  }
}

TEST_F(AccountFiles, APartyDeletedMeanwhileUploadsAnEmptyFile) {
  // No test adds this number, so the export finds no party, just as after a deletion.
  c1_.KundenLieferantenAenderung(99999);
  EXPECT_EQ(last_upload("99999.kto"), "");
  EXPECT_FALSE(fs::exists(folder() / "99999.kto"));
}

TEST_F(AccountFiles, AFailedUploadIsReportedAndItsFileSentWithTheNextSuccess) {
  add_party(c1_, {.nr = 10011, .name1 = "Erst"});
  add_party(c1_, {.nr = 10012, .name1 = "Dann"});
  const size_t shown = company_->messages().size();
  company_->fail_uploads(true);
  c1_.KundenLieferantenAenderung(10011);
  // Uploads work again from here on, so the failure belongs to the first party alone.
  company_->fail_uploads(false);
  ASSERT_EQ(company_->messages().size(), shown + 1);
  EXPECT_NE(company_->messages().back().find("10011.kto"), std::string::npos) << company_->messages().back();
  // Holds only if the tests before left no account file behind, as a successful upload removes its
  // file.
  EXPECT_EQ(account_files_in(folder()), std::vector<std::string>{"10011.kto"});

  const size_t uploads = company_->uploads().size();
  c1_.KundenLieferantenAenderung(10012);
  // Two uploads from one call: first the party just changed, then the file left over from the
  // failure.
  ASSERT_EQ(company_->uploads().size(), uploads + 2);
  EXPECT_EQ(company_->uploads()[uploads].name, "10012.kto");
  EXPECT_EQ(company_->uploads()[uploads + 1].name, "10011.kto");
  // The name of the first party shows that the file kept its content and was not sent empty.
  EXPECT_NE(company_->uploads()[uploads + 1].bytes.find("Erst"), std::string::npos);
  EXPECT_TRUE(account_files_in(folder()).empty());
  EXPECT_EQ(company_->messages().size(), shown + 1);
}

TEST(AccountFileValues, SeparatorsAndLineBreaksCannotShiftFields) {
  // A CR LF pair becomes one blank, not two, and repeated breaks are not merged: "a\r\n\r\nb"
  // keeps two blanks.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"a;b", "a,b"}, {"a\r\nb", "a b"}, {"a\nb", "a b"}, {"a\rb", "a b"}, {"a\r\n\r\nb", "a  b"}, {";", ","},
      {"ohne", "ohne"}};
  for (const auto& [given, cleaned] : cases) EXPECT_EQ(rules::account_file::clean_value(given), cleaned) << given;
  // Cleaning happens inside line, value by value, before the separators are set; the last value is
  // followed by CR LF alone.
  const std::string line = rules::account_file::line({"1", "x;y", "z\r\nw"});
  EXPECT_EQ(line, "1;x,y;z w\r\n");
}

// The bulk export in a company of its own: exactly the parties it holds.
class AccountFilesBulk : public testing::Test {
 protected:
  // A separate company, because the bulk export takes in every customer and supplier and the
  // parties of the other suite would change the list of files. 90001 is of kind 3 and must be left
  // out; the ";" in the name of 10002 is looked for later in the unpacked file.
  static void SetUpTestSuite() {
    company_ = new company_fixture();
    TC1& c1 = company_->c1();
    for (const party_row& p : std::vector<party_row>{{.nr = 10001, .name1 = "Kunde eins"},
                                                     {.nr = 10002, .name1 = "Kunde; zwei"},
                                                     {.nr = 10003, .name1 = "Kunde drei"},
                                                     {.nr = 70001, .art = 2, .name1 = "Lieferant eins"},
                                                     {.nr = 70002, .art = 2, .name1 = "Lieferant zwei"},
                                                     {.nr = 90001, .art = 3, .name1 = "Intern"}})
      add_party(c1, p);
  }
  static void TearDownTestSuite() {
    delete company_;
    company_ = nullptr;
  }
  // Where the bulk export puts its files; they are still there after a failed upload.
  static fs::path kktmp() { return fs::path(company_->c1().getaliaspath()) / "kktmp"; }

  static company_fixture* company_;
  TC1& c1_ = company_->c1();
};
company_fixture* AccountFilesBulk::company_ = nullptr;

// Kept in sorted order, since it is compared with sorted lists.
const std::vector<std::string> exported = {"10001.kto", "10002.kto", "10003.kto", "70001.kto", "70002.kto"};

// Returns the output, error messages included, and the status from pclose, or -1 when no pipe
// could be opened. That status is not the plain exit code, so it is compared only with 0.
std::pair<std::string, int> run(const std::string& command) {
  std::string output;
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return {"", -1};
  std::array<char, 4096> buffer;
  while (std::fgets(buffer.data(), buffer.size(), pipe) != nullptr) output += buffer.data();
  return {output, ::pclose(pipe)};
}

TEST_F(AccountFilesBulk, CustomersAndSuppliersTravelInOneArchiveAndTheFolderIsEmptiedAfterwards) {
  const size_t uploads = company_->uploads().size();
  // 0 does not prove that the upload worked: the failing export below returns it too. The uploads
  // and messages have to be checked as well.
  EXPECT_EQ(c1_.AlleKundenLieferanten(1), 0);
  ASSERT_EQ(company_->uploads().size(), uploads + 1);
  const data::testing::upload& sent = company_->uploads().back();
  EXPECT_EQ(sent.name, "kto.zip");
  EXPECT_TRUE(fs::is_directory(kktmp()));
  EXPECT_TRUE(files_in(kktmp()).empty());

  const fs::path artefacts(ZR_ARTEFACTS);
  fs::create_directories(artefacts);
  const fs::path archive = artefacts / "kto.zip";
  // The unnamed stream is closed at the end of this statement, so the archive is complete on disk
  // before it is listed.
  std::ofstream(archive, std::ios::binary) << sent.bytes;
  std::vector<std::string> names;
  for (const archive::zip_entry& entry : archive::list_entries(archive)) names.push_back(entry.name);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, exported);
  const fs::path unpacked = artefacts / "kto";
  // Clears what an earlier run unpacked; otherwise an old file could satisfy the checks below.
  fs::remove_all(unpacked);
  fs::create_directories(unpacked);
  archive::extract_all(archive, unpacked);
  EXPECT_EQ(fields_of(read_file(unpacked / "10002.kto"))[3], "Kunde, zwei");
  EXPECT_EQ(fields_of(read_file(unpacked / "70001.kto"))[18], "LIEFERANT");

  // The checks above have already run by now; only the cross-check with an independent program is
  // left out.
  if (run("command -v unzip").second != 0) GTEST_SKIP() << "unzip is not installed: kto.zip not listed by it";
  const auto [listing, status] = run("unzip -l '" + archive.string() + "'");
  EXPECT_EQ(status, 0) << listing;
  for (const std::string& name : exported) EXPECT_NE(listing.find(name), std::string::npos) << listing;
  EXPECT_EQ(listing.find("90001"), std::string::npos) << listing;
  // The total excludes a sixth file of whatever name, which the search for single names would
  // miss.
  EXPECT_NE(listing.find("5 files"), std::string::npos) << listing;
}

TEST_F(AccountFilesBulk, AFailedUploadKeepsTheFilesUntilALaterExportSucceeds) {
  const size_t shown = company_->messages().size();
  company_->fail_uploads(true);
  EXPECT_EQ(c1_.AlleKundenLieferanten(1), 0);
  company_->fail_uploads(false);
  ASSERT_EQ(company_->messages().size(), shown + 1);
  EXPECT_NE(company_->messages().back().find("kto.zip"), std::string::npos) << company_->messages().back();
  // Six files are expected to stay: the five account files and the archive that could not be sent.
  std::vector<std::string> kept = exported;
  kept.push_back("kto.zip");
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(files_in(kktmp()), kept);
  EXPECT_EQ(company_->uploads().back().name, "kto.zip");

  // The second export must clear the leftovers of the first along with its own files, and add no
  // further message.
  EXPECT_EQ(c1_.AlleKundenLieferanten(1), 0);
  EXPECT_TRUE(files_in(kktmp()).empty());
  EXPECT_EQ(company_->messages().size(), shown + 1);
}

}  // namespace
