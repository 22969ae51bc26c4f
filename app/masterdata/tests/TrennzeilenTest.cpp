// The delimited-file reader of the imports, case by case: quotes only at a
// field's start, doubled quotes, quoted separators and line breaks, control
// characters and unclosed quotes refused with their line, code pages, the
// bounds of a record, and values the export protects read back unchanged.

#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/masterdata/Trennzeilen.h"
#include "platform/rtl/CodePage.h"

namespace {

using namespace masterdata;
using namespace std::string_literals;

struct gelesen {
  std::vector<std::vector<std::string>> saetze;
  std::vector<long> zeilen;
  std::vector<std::string> abgelehnt;
};

gelesen lesen(const std::string& bytes, char sep, rtl::code_page page = rtl::code_page::windows_1252) {
  std::istringstream in(bytes);
  trennleser reader(in, sep, page);
  abgelehnte_zeilen refused;
  gelesen result;
  datensatz satz;
  while (reader.naechster(satz, refused)) {
    result.saetze.push_back(satz.felder);
    result.zeilen.push_back(satz.zeile);
  }
  result.abgelehnt = refused.erste();
  return result;
}

using rows = std::vector<std::vector<std::string>>;

TEST(DelimitedReader, QuotesSeparatorsLineBreaksAndRefusedLines) {
  struct fall {
    const char* name;
    std::string bytes;
    char sep;
    rows saetze;
    std::vector<long> zeilen;
    std::vector<std::string> abgelehnt;
  };
  const fall faelle[] = {
      {"doubled quotes and quoted separators",
       "\"1002\";\"M\xFCller; S\xF6hne \"\"Bau\"\"\";\"Str \"\"A\"\";1\";\"Bem ;\"\"\"\r\n", ';',
       {{"1002", "Müller; Söhne \"Bau\"", "Str \"A\";1", "Bem ;\""}}, {1}, {}},
      {"a quote inside an unquoted field is text",
       "O'Brien;Monitor 17\" Handel;Firma \"Sonne\" GmbH;Rohr 1/2\" verzinkt;12,50;7\r\n", ';',
       {{"O'Brien", "Monitor 17\" Handel", "Firma \"Sonne\" GmbH", "Rohr 1/2\" verzinkt", "12,50", "7"}}, {1}, {}},
      {"a quoted line break stays in its record",
       "1003;\"Zeile 1\r\n1001;UEBERSCHRIEBEN;Zeile 2\";x\r\n4;y\r\n", ';',
       {{"1003", "Zeile 1\r\n1001;UEBERSCHRIEBEN;Zeile 2", "x"}, {"4", "y"}}, {1, 3}, {}},
      {"NUL refuses its line, the others stay", "1;a\r\n2;N\0l;b\r\n3;c\r\n"s, ';',
       {{"1", "a"}, {"3", "c"}}, {1, 3}, {"Zeile 2: Steuerzeichen (Code 0) in Spalte 2"}},
      {"a control character in a quoted value", "1;\"a\x1B\";b\r\n", ';', {}, {},
       {"Zeile 1: Steuerzeichen (Code 27) in Spalte 2"}},
      {"a quote never closed refuses only its first line", "1;\"offen\r\n2;zwei\r\n3;drei", ';',
       {{"2", "zwei"}, {"3", "drei"}}, {2, 3}, {"Zeile 1: Anführungszeichen in Spalte 2 nicht geschlossen"}},
      {"text after the closing quote", "\"Monitor 17\" Handel\";x\r\n2;y\r\n", ';', {{"2", "y"}}, {2},
       {"Zeile 1: Text nach dem schließenden Anführungszeichen in Spalte 1"}},
      {"empty lines are no records, empty fields are kept", "\r\n;a;;\"\"\r\n\r\n", ';', {{"", "a", "", ""}}, {2}, {}},
      {"tab separator with a tab inside quotes", "a\t\"b\tc\"\td\n", '\t', {{"a", "b\tc", "d"}}, {1}, {}},
      {"a lone carriage return is a control character", "1;a\rb\r\n", ';', {}, {},
       {"Zeile 1: Steuerzeichen (Code 13) in Spalte 2"}},
  };
  for (const fall& f : faelle) {
    SCOPED_TRACE(f.name);
    const gelesen result = lesen(f.bytes, f.sep);
    EXPECT_EQ(result.saetze, f.saetze);
    EXPECT_EQ(result.zeilen, f.zeilen);
    EXPECT_EQ(result.abgelehnt, f.abgelehnt);
  }
}

TEST(DelimitedReader, CodePagesAndUtf8) {
  EXPECT_EQ(lesen("1;M\x81ller;\x8c", ';', rtl::code_page::cp850).saetze, (rows{{"1", "Müller", "î"}}));
  EXPECT_EQ(lesen("1;\x84pfel", ';', rtl::code_page::cp437).saetze, (rows{{"1", "äpfel"}}));
  // Windows-1252 bytes, and a record written as UTF-8 beside it.
  EXPECT_EQ(lesen("1;Gr\xFC\xDF" "e\r\n2;Gr\xC3\xBC\xC3\x9F" "e\r\n", ';').saetze,
            (rows{{"1", "Grüße"}, {"2", "Grüße"}}));
  // The byte order mark makes the whole file UTF-8 and is no text.
  EXPECT_EQ(lesen("\xEF\xBB\xBFNr;\xC3\x84rger\r\n", ';').saetze, (rows{{"Nr", "Ärger"}}));
}

TEST(DelimitedReader, BoundsOfARecordKeepTheRestReadable) {
  // A line longer than allowed is refused whole; the next one is read.
  const gelesen long_line = lesen(std::string(max_zeilenlaenge + 10, 'x') + "\r\n2;b\r\n", ';');
  EXPECT_EQ(long_line.saetze, (rows{{"2", "b"}}));
  ASSERT_EQ(long_line.abgelehnt.size(), 1u);
  EXPECT_EQ(long_line.abgelehnt.front().rfind("Zeile 1: länger als", 0), 0u);

  // A quote never closed within the lines a record may take.
  std::string bytes = "1;\"offen\r\n";
  for (int i = 2; i <= max_satzzeilen + 5; ++i) bytes += std::to_string(i) + ";z\r\n";
  const gelesen unclosed = lesen(bytes, ';');
  EXPECT_EQ(unclosed.abgelehnt, (std::vector<std::string>{"Zeile 1: Anführungszeichen in Spalte 2 nicht geschlossen"}));
  ASSERT_EQ(unclosed.saetze.size(), static_cast<size_t>(max_satzzeilen + 4));
  EXPECT_EQ(unclosed.zeilen.front(), 2);
}

TEST(DelimitedReader, TheSummaryCountsAndShowsTheFirstLines) {
  abgelehnte_zeilen refused;
  EXPECT_EQ(refused.meldung(3), "");
  for (long line = 1; line <= 12; ++line) refused.hinzu(line, "leer");
  const std::string text = refused.meldung(5);
  EXPECT_EQ(text.rfind("5 Datensätze wurden eingelesen, 12 Zeilen wurden nicht eingelesen:\nZeile 1: leer\n", 0), 0u);
  EXPECT_NE(text.find("Zeile 10: leer\n... und 2 weitere"), std::string::npos);
  EXPECT_EQ(text.find("Zeile 11"), std::string::npos);
}

// One message after a run: the refused records, then the records stored
// with characters lost, each part only when it has lines.
TEST(DelimitedReader, TheRunsMessageTellsRefusedAndLossyRecords) {
  abgelehnte_zeilen refused;
  zeichenverluste lossy;
  EXPECT_EQ(einlesemeldung(2, refused, lossy), "");
  lossy.hinzu(3, "Zeichen, die nicht gespeichert werden können: \u0418");
  EXPECT_EQ(einlesemeldung(2, refused, lossy),
            "In 1 eingelesenen Datensatz wurden Zeichen als \"?\" gespeichert:\n"
            "Zeile 3: Zeichen, die nicht gespeichert werden können: \u0418");
  refused.hinzu(2, "Kontonummer schon in Zeile 1 dieser Datei");
  lossy.hinzu(4, "Zeichen, die nicht gespeichert werden können: \U0001F600");
  EXPECT_EQ(einlesemeldung(2, refused, lossy),
            "2 Datensätze wurden eingelesen, 1 Zeile wurde nicht eingelesen:\n"
            "Zeile 2: Kontonummer schon in Zeile 1 dieser Datei\n\n"
            "In 2 eingelesenen Datensätzen wurden Zeichen als \"?\" gespeichert:\n"
            "Zeile 3: Zeichen, die nicht gespeichert werden können: \u0418\n"
            "Zeile 4: Zeichen, die nicht gespeichert werden können: \U0001F600");
}

TEST(DelimitedReader, ProtectedValuesReadBackUnchanged) {
  const std::vector<std::string> values = {"a;b", "\"Sonne\" GmbH", "Monitor 17\" Handel", "", "O'Brien", "x\"", "\""};
  std::string line;
  for (const std::string& v : values) line += (line.empty() ? "" : ";") + feld_geschuetzt(v, ';');
  EXPECT_EQ(lesen(line + "\r\n", ';').saetze, (rows{values}));
  EXPECT_EQ(feld_geschuetzt("plain", ';'), "plain");
}

TEST(DelimitedReader, SeparatorIsTheChoiceOrTheFirstOfferedThatOccursFourTimes) {
  struct row {
    const char* text;
    const char* current;
    std::optional<std::string> found;
  };
  const row rows_[] = {
      {"1;2;3;4;5", "TAB", ";"},
      {"1\t2\t3\t4\t5", "TAB", "TAB"},
      {"1|2|3|4|5;6;7;8;9", "|", "|"},
      {"1/2/3/4/5;6;7;8;9", "_", ";"},
      {"1;2;3;4", "TAB", std::nullopt},
      {"\"a;b;c;d\";e", "TAB", std::nullopt},
      {"\"1\";\"a\r\nb\";3;4;5\r\n", "TAB", ";"},
  };
  for (const row& r : rows_) {
    std::istringstream in(r.text);
    EXPECT_EQ(trennzeichen_finden(in, r.current, rtl::code_page::windows_1252), r.found) << r.text;
  }
  EXPECT_EQ(trennzeichen("TAB"), '\t');
  EXPECT_EQ(trennzeichen(";"), ';');
  EXPECT_EQ(trennzeichen(""), std::nullopt);
}

}  // namespace
