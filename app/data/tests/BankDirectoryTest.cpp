// The Bundesbank's bank code file, as Debian ships it, converted into the
// bank directory's reference file and loaded.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "app/data/C1_.h"
#include "app/data/D1_.h"
#include "app/data/testing/CompanyFixture.h"
#include "platform/rtl/CodePage.h"

namespace {

using data::testing::company_fixture;

std::filesystem::path bundesbank_file() {
  for (const auto& entry : std::filesystem::directory_iterator("/usr/share/ktoblzcheck"))
    if (entry.path().filename().string().rfind("blz_", 0) == 0) return entry.path();
  return {};
}

// Fixed width, Latin-1: code 1-8, "1" in 9 for main records, name 10-67,
// BIC 140-150.
TEST(BankDirectory, TheBundesbankFileLoadsOneRowPerMainRecord) {
  const std::filesystem::path source = bundesbank_file();
  ASSERT_FALSE(source.empty()) << "the bank code file of libktoblzcheck1v5 is missing";
  std::ifstream in(source, std::ios::binary);
  std::string line, reference;
  std::set<std::string> codes;
  while (std::getline(in, line)) {
    if (line.size() < 150 || line[8] != '1') continue;
    const std::string code = line.substr(0, 8);
    std::string name = line.substr(9, 58);
    std::string bic = line.substr(139, 11);
    name.erase(name.find_last_not_of(' ') + 1);
    bic.erase(bic.find_last_not_of(' ') + 1);
    codes.insert(code);
    // Latin-1 and Windows-1252 agree on every letter of bank names; the
    // closing ";" keeps an empty BIC a field of its own.
    reference += code + ";" + name + ";" + bic + ";\r\n";
  }
  ASSERT_GT(codes.size(), 1000u);
  company_fixture::options how;
  how.reference_files["IBK"] = reference;
  company_fixture company(how);
  TC1& c1 = company.c1();
  EXPECT_EQ(c1.IBK.RecordCount(), static_cast<int64_t>(codes.size()));
  EXPECT_EQ(c1.getBankFromBLZ("10000000"), "Bundesbank");
  EXPECT_EQ(c1.getbicfromblz("10000000"), "MARKDEF1100");
  for (const std::string& code : codes) ASSERT_TRUE(isblz(code)) << code;
}

}  // namespace
