// "index.xml" validated with xmllint against the document type copied
// beside it, for one year and for three; the table order around the
// outgoing tax keys; ASCII only, with an umlaut as a character reference.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "app/data/C1_.h"
#include "app/data/testing/CompanyFixture.h"
#include "app/settings/PruefIndex.h"

namespace {

namespace fs = std::filesystem;
using namespace settings;

std::string bytes_of(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

// The search resumes one character after each hit, so overlapping hits count too: "aa" is found
// twice in "aaa".
size_t count_of(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// GoogleTest builds a new fixture object for each test, so settings changed in one test do not
// reach the next.
class PruefIndex : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::pair<int, const char*> settings[] = {
        {1, "Lieferant Müller"}, {2, ""}, {9, "a@b.de"}, {4, "12345"}, {5, "Köln"}};
    for (const auto& [art, wert] : settings) company_.c1().seteinstellung(art, 0, wert, "");
  }
  // Writes index.xml into its own artefact folder with the document type
  // beside it; xmllint's verdict.
  std::string write(const std::string& name, int von, int bis) {
    const fs::path folder = fs::path(ZR_ARTEFACTS) / name;
    fs::create_directories(folder);
    // The document names its type by a relative path, which xmllint resolves from the document's
    // own folder. Without overwriting, a second run would throw on the existing copy.
    fs::copy_file(fs::path(ZR_SHARED_SCHEMAS) / kGdpduDtd, folder / kGdpduDtd, fs::copy_options::overwrite_existing);
    erzeugeindexfile(folder / kIndexDatei, von, bis);
    // The single quotes keep blanks in the paths together for the shell; both output streams go to
    // xmllint.txt, where the reason for a failure can be read.
    const std::string command =
        "xmllint --noout --valid '" + (folder / kIndexDatei).string() + "' > '" + (folder / "xmllint.txt").string() + "' 2>&1";
    // A missing xmllint also gives a nonzero status and so counts as invalid.
    valid_ = std::system(command.c_str()) == 0;
    return bytes_of(folder / kIndexDatei);
  }

  data::testing::company_fixture company_;
  bool valid_ = false;
};

TEST_F(PruefIndex, OneYearHoldsEightTablesAndIsValid) {
  const std::string xml = write("index-2006", 2006, 2006);
  EXPECT_TRUE(valid_) << xml;
  // Six tables are independent of the years and each year adds two: 6 + 2 * 1 = 8.
  EXPECT_EQ(count_of(xml, "<Table>"), 8u);
  // Searching backwards from position 0 can match only at the start, which makes this a prefix
  // test.
  EXPECT_EQ(xml.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?><!DOCTYPE DataSet SYSTEM \"gdpdu-01-08-2002.dtd\">", 0),
            0u);
  for (const char c : xml) EXPECT_EQ(static_cast<unsigned char>(c) & 0x80, 0) << "a byte above ASCII";
  EXPECT_NE(xml.find("Lieferant M&#"), std::string::npos) << "the umlaut is a character reference";
  EXPECT_NE(xml.find("ller; a@b.de</Name>"), std::string::npos);
  EXPECT_NE(xml.find("<Location>12345 K&#"), std::string::npos);
  EXPECT_NE(xml.find("<Name>Rechnungseingang2006</Name>"), std::string::npos);
  EXPECT_NE(xml.find("<Name>Rechnungsausgang2006</Name>"), std::string::npos);
  EXPECT_EQ(xml.substr(xml.size() - 2), "\r\n");
}

TEST_F(PruefIndex, ThreeYearsPlaceTheInvoiceTablesAroundTheOutgoingKeys) {
  // This has to be stored before write(), which generates the file from the settings.
  company_.c1().seteinstellung(2, 0, "GmbH", "");
  const std::string xml = write("index-2005-2007", 2005, 2007);
  EXPECT_TRUE(valid_);
  EXPECT_EQ(count_of(xml, "<Table>"), 12u);
  EXPECT_NE(xml.find("ller GmbH; a@b.de</Name>"), std::string::npos);
  const size_t keys = xml.find("<URL>ausgangsteuerkeys.txt</URL>");
  ASSERT_NE(keys, std::string::npos);
  for (int year = 2005; year <= 2007; ++year) {
    const std::string y = std::to_string(year);
    // A missing table fails here too, since npos is the largest size_t and cannot be less than
    // keys.
    EXPECT_LT(xml.find("<URL>rechnungseingang" + y + ".txt</URL>"), keys) << y;
    const size_t out = xml.find("<URL>rechnungsausgang" + y + ".txt</URL>");
    // The comparison below would accept npos as greater than keys, so presence is checked
    // separately.
    EXPECT_NE(out, std::string::npos) << y;
    EXPECT_GT(out, keys) << y;
  }
  EXPECT_LT(xml.find("rechnungseingang2005"), xml.find("rechnungseingang2006"));
  EXPECT_LT(xml.find("rechnungsausgang2006"), xml.find("rechnungsausgang2007"));
}

TEST_F(PruefIndex, AnEndBeforeTheStartDescribesNoInvoiceTable) {
  const std::string xml = write("index-leer", 2007, 2006);
  EXPECT_TRUE(valid_);
  // With no year in the range, the six fixed tables remain and the file must still be valid.
  EXPECT_EQ(count_of(xml, "<Table>"), 6u);
  EXPECT_EQ(xml.find("rechnungs"), std::string::npos);
}

}  // namespace
