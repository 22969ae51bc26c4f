// The field forms of the tax-audit data files, and the company file as
// bytes: Windows-1252, CR LF after every line, the country column.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "app/data/C1_.h"
#include "app/data/testing/CompanyFixture.h"
#include "app/settings/PruefFelder.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Exceptions.h"

namespace {

using namespace settings;

// Binary mode keeps CR LF as written, so the comparisons see the exact bytes; a file that cannot
// be opened reads as an empty string.
std::string bytes_of(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

TEST(PruefFelder, Quantities) {
  const struct {
    double anzahl;
    const char* text;
  } cases[] = {{10, "10"},       {2.5, "2,5"},         {0.125, "0,125"},           {0, "0"},
               {-1.5, "-1,5"},   {-0.0005, "0,0005"},  {-0.00004, "0"},             {1.23456, "1,2346"},
               {0.00005, "0"},  {214748.3648, "214748,3648"}, {3000000, "3000000"}};
  // Four decimals at most, with trailing zeros dropped: 1.23456 becomes 1,2346, while 10 and
  // 3000000 keep the zeros before the comma. 214748.3648 times 10000 is 2147483648, one more than
  // a signed 32-bit integer holds.
  for (const auto& c : cases) EXPECT_EQ(anzahlstr(c.anzahl), c.text) << c.anzahl;
}

TEST(PruefFelder, Amounts) {
  const struct {
    double betrag, faktor;
    const char* text;
  } cases[] = {
      {12.5, 1, "12,50"},         {0.05, 1, "0,05"},           {-0.0005, 1, "0,00"},
      {-3, 1, "-3,00"},           {30000000, 1, "30000000,00"}, {21474836.48, 1, "21474836,48"},
      {0.125, 1, "0,12"},         {0.375, 1, "0,38"},          {10, 1.95583, "19,56"},
      {100, 1, "100,00"},         {-2, 1, "-2,00"},            {98, 1, "98,00"},
      {-0.002, 1, "-0,00"},       {1234.5, 1, "1234,50"},
  };
  // The factor multiplies before rounding: 10 * 1.95583 = 19.5583 gives 19,56. 0.125 and 0.375 are
  // exact in binary, so they are true ties, and they go to the even digit: 0,12 and 0,38.
  for (const auto& c : cases) EXPECT_EQ(betragstr(c.betrag, c.faktor), c.text) << c.betrag << " " << c.faktor;

  // A discount of 2 on 100 credited: s = 0.02.
  const double p = 100, s = 0.02;
  // 100 * 0.02 = 2 is negated to -2,00, and 100 - 2 leaves 98,00; the separator stands between
  // fields, with none after the last.
  EXPECT_EQ(datensatz({betragstr(p, 1), betragstr(-(p * s), 1), betragstr(p - p * s, 1)}), "100,00;-2,00;98,00");
}

TEST(PruefFelder, DatesTextsAndRecords) {
  EXPECT_EQ(m_str(EncodeDate(2026, 3, 2)), "20260302");
  // The fraction 0.75 is 18:00; the time is cut off, not rounded up to the next day.
  EXPECT_EQ(m_str(EncodeDate(2005, 12, 31) + 0.75), "20051231");
  // Zero is day 0 of the date count and comes out as a date, not as an empty field.
  EXPECT_EQ(m_str(0), "18991230");
  // The declared encapsulator never stands inside a text, which has no
  // escape for it; line breaks, tabs and other control characters become
  // blanks, so that the record keeps its line.
  EXPECT_EQ(anf("  Müller \"Nord\" GmbH \t"), "\"Müller 'Nord' GmbH\"");
  // Each control character becomes its own blank, so CR LF leaves two; the semicolon may stay
  // because the quotes enclose it.
  EXPECT_EQ(anf("a;\"b\r\nc\x01\td"), "\"a;'b  c  d\"");
  EXPECT_EQ(anf("\"\";\""), "\"'';'\"");
  EXPECT_EQ(anf(""), "\"\"");
  // An empty field still gets its separator, so later columns keep their place.
  EXPECT_EQ(datensatz({"1", anf("a"), ""}), "1;\"a\";");
}

TEST(PruefFelder, CompanyFileIsWindows1252WithCrLf) {
  data::testing::company_fixture company;
  const std::pair<int, const char*> settings[] = {
      {1, "Bäckerei Groß"}, {2, ""},      {3, "Hauptstraße 5"}, {4, "12345"},       {5, "Köln"},
      {7, "0221 1"},        {9, "a@b.de"}, {25, "215/123"},     {24, "12345678901"}, {23, "DE123"},
      {57, "TRUE"}};
  for (const auto& [art, wert] : settings) company.c1().seteinstellung(art, 0, wert, "");
  const std::filesystem::path folder = ZR_ARTEFACTS;
  // The folder has to exist before the write, which does not create it.
  std::filesystem::create_directories(folder);
  const std::filesystem::path file = folder / kFirmaDatei;
  erzeugefirmafile(file);
  // The literals are split after \xe4 and \xdf because the next letter, c or e, is a hex digit and
  // would be read into the escape.
  EXPECT_EQ(bytes_of(file),
            "Name;Land;Plz;Ort;StrasseNr;Telefon;EMail;Steuernummer;Steueridentifikationsnummer;UStIdNr;"
            "UnternehmenImSinneP13b\r\n"
            "\"B\xe4" "ckerei Gro\xdf\";\"Deutschland\";\"12345\";\"K\xf6ln\";\"Hauptstra\xdf" "e 5\";\"0221 1\";"
            "\"a@b.de\";\"215/123\";\"12345678901\";\"DE123\";\"ja\"\r\n");
  EXPECT_FALSE(std::filesystem::exists(file.string() + ".tmp"));

  company.c1().seteinstellung(57, 0, "true", "");
  // The last semicolon cuts out the final column of the data line, index 1 after the header. The
  // value is case-sensitive: TRUE gave "ja", true gives "nein".
  EXPECT_EQ(firmazeilen().at(1).substr(firmazeilen().at(1).rfind(';')), ";\"nein\"");
}

// Characters Windows-1252 lacks are written as "?" and told by line.
TEST(PruefFelder, LinesWithCharactersTheCodePageLacksAreTold) {
  const std::filesystem::path file = std::filesystem::path(ZR_ARTEFACTS) / "zeichen.txt";
  std::filesystem::create_directories(file.parent_path());
  {
    // The object is not passed to the writer, so it must be alive before the write to collect its
    // lines; the block ends it before the next one starts.
    zeichenpruefung pruefung;
    schreibe_pruefdatei(file, {"Kopf", "\"\xD0\x98\xD0\xB2\"", "\"Grüße\"", "\"\xF0\x9F\x98\x80\""});
    EXPECT_EQ(pruefung.meldung(),
              "2 Zeilen enthalten Zeichen, die der Zeichensatz Windows-1252 nicht darstellen kann; sie stehen als "
              "\"?\" in den Dateien:\nzeichen.txt, Zeile 2\nzeichen.txt, Zeile 4");
  }
  EXPECT_EQ(bytes_of(file), "Kopf\r\n\"??\"\r\n\"Gr\xfc\xdf" "e\"\r\n\"?\"\r\n");
  zeichenpruefung ohne;
  schreibe_pruefdatei(file, {"\"Grüße\""});
  EXPECT_EQ(ohne.meldung(), "");
}

TEST(PruefFelder, AFileThatCannotBeWrittenIsNamed) {
  const std::filesystem::path file = std::filesystem::path(ZR_ARTEFACTS) / "fehlt" / "nirgends" / kFirmaDatei;
  try {
    schreibe_pruefdatei(file, {"a"});
    // Without this, a write that raises nothing would pass unnoticed.
    FAIL() << "no error";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Die Datei \"firma.txt\" konnte nicht geschrieben werden.");
  }
  EXPECT_FALSE(std::filesystem::exists(file.parent_path()));
}

}  // namespace
