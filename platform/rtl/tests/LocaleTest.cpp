#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/rtl/DateTime.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Strings.h"

namespace {

// Everything whose text could follow a locale, in one string.
std::string sample() {
  const TDateTime moment = EncodeDateTime(2024, 3, 5, 14, 7, 9, 0);
  return FormatFloat("#,##0.00", 1234567.891) + "|" + FloatToStr(0.5) + "|" + Format("%.2f %m %e", {2.5, 3.0, 1.5}) +
         "|" + FormatDateTime("dddd, d. mmmm yyyy hh:nn '\xC3\xA4'", moment) + "|" + DateTimeToStr(moment) + "|" +
         AnsiUpperCase("stra\xC3\x9F" "e \xC3\xA4") + "|" + UpperCase("\xC3\xA4x") + "|" + Trim("\xC2\xA0x");
}

// A German locale with a single-byte character set is the harshest test:
// "," as its decimal point and case tables that would change UTF-8 bytes.
// It is built for the test, since the machine may have no locales at all.
class ProcessLocale : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = testing::TempDir() + "rtl_locales";
    std::string command = "mkdir -p '" + dir_ + "' && localedef -i de_DE -f ISO-8859-1 '" + dir_ +
                          "/de_DE.ISO-8859-1' > /dev/null 2>&1";
    if (std::system(command.c_str()) != 0) GTEST_SKIP() << "localedef cannot build de_DE";
    ::setenv("LOCPATH", dir_.c_str(), 1);
  }
  void TearDown() override {
    std::setlocale(LC_ALL, "C");
    ::unsetenv("LOCPATH");
  }
  std::string dir_;
};

TEST_F(ProcessLocale, TextsDoNotFollowIt) {
  const std::string expected = sample();
  ASSERT_TRUE(std::setlocale(LC_ALL, "de_DE.ISO-8859-1"));
  char probe[16];
  std::snprintf(probe, sizeof probe, "%.1f", 2.5);
  ASSERT_STREQ(probe, "2,5");  // the locale is really in force
  EXPECT_EQ(sample(), expected);
  EXPECT_EQ(StrToFloat("3,5"), 3.5);
  EXPECT_THROW(StrToFloat("3.5"), EConvertError);
  EXPECT_EQ(StrToDate("05.03.2024"), EncodeDate(2024, 3, 5));
  std::setlocale(LC_ALL, "C.UTF-8");
  EXPECT_EQ(sample(), expected);
}

}  // namespace
