/*
 * Checks the command line helpers as plain functions, without a window and without touching files.
 * Lists of input and expected result drive the source and name cases, and a failure there prints
 * the input that caused it.
 */
#include "tools/tableconv/CommandLine.h"

#include <gtest/gtest.h>

#include "platform/rtl/DateTime.h"

namespace {

using namespace tableconv;

TEST(CommandLine, ArgumentsAndOptions) {
  const CommandLine none = parse_command_line({});
  EXPECT_FALSE(none.unattended);
  const CommandLine one = parse_command_line({"/daten"});
  EXPECT_FALSE(one.unattended);
  EXPECT_EQ(one.param1, "/daten");
  // The fourth argument is dropped, and param3 keeps the case it was typed in.
  const CommandLine four = parse_command_line({"a", "b", "NoScreen NoLogfile", "zu viel"});
  EXPECT_TRUE(four.unattended);
  EXPECT_EQ(four.param3, "NoScreen NoLogfile");

  const std::string options = "NoScreen NoLogfile NoMessage";
  EXPECT_TRUE(has_option(options, kNoScreen));
  EXPECT_TRUE(has_option(options, kNoLogFile));
  EXPECT_TRUE(has_option(options, kNoMessage));
  EXPECT_FALSE(has_option(options, kNoDeleteTable));
  // The word counts even inside other text.
  EXPECT_TRUE(has_option("xxnodeletetablexx", kNoDeleteTable));
  EXPECT_FALSE(has_option("", kNoScreen));
}

TEST(CommandLine, SourceKinds) {
  // "x" is too short for the ":" test, and "daten/alt" has its slash further in, so both are
  // aliases.
  const std::vector<std::pair<std::string, bool>> cases{
      {"/srv/daten", true}, {"C:\\Daten", true}, {"c:", true}, {"Altdaten", false},
      {"daten/alt", false}, {"", false},          {"x", false},
  };
  for (const auto& [argument, folder] : cases) EXPECT_EQ(is_folder_source(argument), folder) << argument;
  EXPECT_EQ(resolve("dest.vdr", "/start"), std::filesystem::path("/start/dest.vdr"));
  EXPECT_EQ(resolve("/abs/x.vdr", "/start"), std::filesystem::path("/abs/x.vdr"));
}

TEST(CommandLine, TableNames) {
  // "DBO.Artikel.db" loses its prefix alone, and "A.B.DB" is cut at the last dot.
  const std::vector<std::pair<std::string, std::string>> targets{
      {"KUNDEN.DB", "KUNDEN"}, {"dbo.KUNDEN", "KUNDEN"}, {"DBO.Artikel.db", "Artikel.db"},
      {"kunden.db", "kunden"}, {"ALT.DBF", "ALT"},       {"Liste.cds", "Liste"},
      {"NOTIZ.TXT", "NOTIZ.TXT"}, {"OHNE", "OHNE"},      {"A.B.DB", "A.B"},
  };
  for (const auto& [entry, target] : targets) EXPECT_EQ(target_table_name(entry), target) << entry;

  // "BACK.DB" lacks the full word, while "KKBACKUP2.DB" holds it in the middle.
  const std::vector<std::pair<std::string, bool>> skips{
      {"KUNDEN.DB", false}, {"KUNDEN(1).DB", true}, {"Backup.DB", true},
      {"KKBACKUP2.DB", true}, {"kk_backup.db", true}, {"BACK.DB", false},
  };
  for (const auto& [entry, skipped] : skips) EXPECT_EQ(skipped_table(entry), skipped) << entry;

  // The double space yields an empty word, which is left out like NOTIZ.
  EXPECT_EQ(table_words("NoScreen KUNDEN.DB artikel.db  NOTIZ"),
            (std::vector<std::string>{"KUNDEN.DB", "artikel.db"}));
}

TEST(CommandLine, LogFileName) {
  EXPECT_EQ(log_file_name(EncodeDate(2014, 5, 7) + EncodeTime(9, 3, 5, 123)), "BDE-Import_2014_05_07_09h03m(5123).Log");
  // Second 0 and 7 ms give 0 * 1000 + 7 = 7, written without padding.
  EXPECT_EQ(log_file_name(EncodeDate(2026, 12, 31) + EncodeTime(23, 59, 0, 7)), "BDE-Import_2026_12_31_23h59m(7).Log");
}

}  // namespace
