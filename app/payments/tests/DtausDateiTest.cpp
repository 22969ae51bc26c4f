/*
 * Builds DTAUS files in memory from a header and a list of items, cuts the returned bytes back
 * into records and compares their fixed-position fields with literal values. The header and item
 * helpers supply input that is accepted as it stands, so a test changes just the field it is
 * about. The remaining tests cover how a finished file gets to its place on disk: replacement of
 * an existing target, failures that must leave nothing behind, and drafts that survive until they
 * are put in place. The tests share no variables, but they write below ZR_ARTEFACTS, and the disk
 * tests clear their own folder first because they check what is left in it.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "app/payments/Dateiablage.h"
#include "app/payments/DtausDatei.h"

namespace payments {
namespace {

// An amount of 10 times this factor is 5.1129, which a record holds as 511 cents.
constexpr double kEuroFaktor = 0.511291881196218;

// A DTAUS file read back record by record; fields by 1-based position.
struct satz {
  std::string text;
  // Both bounds are inclusive, so feld(6, 7) is substr(5, 2). On a record that was never filled, a
  // field starting after position 1 throws std::out_of_range instead of comparing as empty.
  std::string feld(int von, int bis) const {
    return text.substr(static_cast<size_t>(von - 1), static_cast<size_t>(bis - von + 1));
  }
};

// The C records keep their file order, so c[0] belongs to the first item written. A missing A or E
// record leaves an empty text.
struct gelesen {
  satz a;
  std::vector<satz> c;
  satz e;
};

// Walks the file by the type letter in the fifth byte of each record. It checks with EXPECT
// because the fatal ASSERT macros cannot be used in a function that returns a value; a malformed
// file is therefore still read to its end.
gelesen lies(const std::string& bytes) {
  gelesen g;
  EXPECT_EQ(bytes.size() % kDtausBlock, 0u);
  size_t pos = 0;
  while (pos < bytes.size()) {
    const char art = bytes.at(pos + 4);
    // The length comes from the type, not from the record's own first four digits: a C record may
    // state 0187, 0216 or 0245 there but takes two blocks in each case.
    const size_t laenge = art == 'C' ? 2 * kDtausBlock : kDtausBlock;
    satz s{bytes.substr(pos, laenge)};
    // substr shortens silently at the end of the data, so this is what notices a C record cut off
    // halfway.
    EXPECT_EQ(s.text.size(), laenge);
    if (art == 'A') {
      EXPECT_EQ(pos, 0u);
      g.a = s;
    } else if (art == 'C') {
      g.c.push_back(s);
    } else {
      // Whatever is neither A nor C lands here, so an unknown letter is reported, and the next
      // check fails if anything follows the E record.
      EXPECT_EQ(art, 'E');
      EXPECT_EQ(pos + laenge, bytes.size());
      g.e = s;
    }
    pos += laenge;
  }
  return g;
}

// With the default factor of 1 the tests expect amounts in positions 51 to 61 of a C record; with
// kEuroFaktor they expect them in 80 to 90.
dtaus_kopf kopf(double faktor = 1) {
  dtaus_kopf k;
  k.Art = kDtausLastschriften;
  k.BLZ = "37040044";
  k.Konto = "532013000";
  // Day, month and year all differ, so a swapped order cannot pass as 111226.
  k.Datum = EncodeDate(2026, 12, 11);
  k.Name = "Gr\u00fcn & S\u00f6hne GmbH";
  k.waehrungsfaktor = faktor;
  return k;
}

dtaus_posten posten(int ref, double betrag, const std::string& name = "M\u00fcller & S\u00f6hne",
                    const std::string& zweck = "RE 4711") {
  // Account and bank code stand next to each other and are both strings: swapping them would still
  // compile.
  return {ref, name, "1234567", "12030000", betrag, zweck};
}

// Keeps the bytes for inspection; no test reads them back.
void ablegen(const dtaus_inhalt& d, const std::string& name) {
  datei_ersetzen(std::string(ZR_ARTEFACTS) + "/" + name, d.bytes);
}

// The three tables cover their records without a gap, so a field that moves or widens shows up
// somewhere. The size is 128 for A, 256 for one C and 128 for E, 512 in all.
TEST(DtausDatei, OneItemEveryFieldInPlace) {
  const auto d = dtaus_datei(kopf(), {posten(1, 10)});
  ablegen(d, "DTAUS-eins");
  ASSERT_EQ(d.bytes.size(), 512u);
  const auto g = lies(d.bytes);
  ASSERT_EQ(g.c.size(), 1u);
  const std::map<std::pair<int, int>, std::string> a = {
      {{1, 4}, "0128"}, {{5, 5}, "A"}, {{6, 7}, "LK"}, {{8, 15}, "37040044"}, {{16, 23}, "00000000"},
      {{24, 50}, "GRUEN & SOEHNE GMBH        "}, {{51, 56}, "111226"}, {{57, 60}, "    "},
      {{61, 70}, "0532013000"}, {{71, 80}, "0000000000"}, {{81, 127}, std::string(47, ' ')}, {{128, 128}, " "}};
  for (const auto& [pos, wert] : a) EXPECT_EQ(g.a.feld(pos.first, pos.second), wert) << "A " << pos.first;
  const std::map<std::pair<int, int>, std::string> c = {
      {{1, 4}, "0187"}, {{5, 5}, "C"}, {{6, 13}, "37040044"}, {{14, 21}, "12030000"},
      {{22, 31}, "0001234567"}, {{32, 44}, "0000000000000"}, {{45, 46}, "05"}, {{47, 49}, "000"},
      {{50, 50}, " "}, {{51, 61}, "00000001000"}, {{62, 69}, "37040044"}, {{70, 79}, "0532013000"},
      {{80, 90}, "00000000000"}, {{91, 93}, "   "}, {{94, 120}, "MUELLER & SOEHNE           "},
      {{121, 128}, "        "}, {{129, 155}, "GRUEN & SOEHNE GMBH        "},
      {{156, 182}, "RE 4711                    "}, {{183, 183}, " "}, {{184, 185}, "  "}, {{186, 187}, "00"},
      {{188, 256}, std::string(69, ' ')}};
  for (const auto& [pos, wert] : c) EXPECT_EQ(g.c[0].feld(pos.first, pos.second), wert) << "C " << pos.first;
  // With a single item the sums of accounts and bank codes are simply that item's own numbers,
  // padded to 17 digits.
  const std::map<std::pair<int, int>, std::string> e = {
      {{1, 4}, "0128"}, {{5, 5}, "E"}, {{6, 10}, "     "}, {{11, 17}, "0000001"},
      {{18, 30}, "0000000001000"}, {{31, 47}, "00000000001234567"}, {{48, 64}, "00000000012030000"},
      {{65, 77}, "0000000000000"}, {{78, 128}, std::string(51, ' ')}};
  for (const auto& [pos, wert] : e) EXPECT_EQ(g.e.feld(pos.first, pos.second), wert) << "E " << pos.first;
}

// Each item is rounded before it is added: three times 511 is 1533. Converting the total of 30
// instead would give 1533.88 and round to 1534, which no longer matches the records.
TEST(DtausDatei, EuroLayoutCountsTheCentsTheRecordsHold) {
  auto k = kopf(kEuroFaktor);
  k.Art = 51;
  const auto d = dtaus_datei(k, {posten(1, 10), posten(2, 10), posten(3, 10)});
  ablegen(d, "DTAUS-euro");
  const auto g = lies(d.bytes);
  EXPECT_EQ(g.a.feld(6, 7), "GK");
  EXPECT_EQ(g.a.feld(128, 128), "1");
  ASSERT_EQ(g.c.size(), 3u);
  for (const auto& c : g.c) {
    EXPECT_EQ(c.feld(45, 46), "51");
    EXPECT_EQ(c.feld(51, 61), "00000000000");
    EXPECT_EQ(c.feld(80, 90), "00000000511");
    EXPECT_EQ(c.feld(183, 183), "1");
  }
  EXPECT_EQ(g.e.feld(11, 17), "0000003");
  EXPECT_EQ(g.e.feld(18, 30), "0000000000000");
  EXPECT_EQ(g.e.feld(65, 77), "0000000001533");
  EXPECT_EQ(d.nr2, 1533);
}

// A text field holds 27 characters and the rest goes into an extension part of 29, a two-digit
// code (01 name, 02 purpose) plus 27 characters. Each part adds 29 to the stated length: 187, 216,
// 245. A text gets one part at most here, so of 60 characters the last 6 are lost.
TEST(DtausDatei, LongTextsGoIntoExtensionParts) {
  struct fall {
    std::string name, zweck, laenge, e, rest;
  };
  // The first 27 characters of n30 end with its 0, leaving 123; z40 leaves 13 digits, filled up
  // with 14 blanks.
  const std::string n30 = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123", z40 = "0123456789012345678901234567890123456789";
  const std::vector<fall> faelle = {
      {n30, "KURZ", "0216", "01", "01" + std::string("123") + std::string(24, ' ') + std::string(40, ' ')},
      {"KURZ", z40, "0216", "01", "02" + z40.substr(27) + std::string(14, ' ') + std::string(40, ' ')},
      {n30, z40, "0245", "02",
       "01123" + std::string(24, ' ') + "02" + z40.substr(27) + std::string(14, ' ') + std::string(11, ' ')},
      {std::string(60, 'X'), "KURZ", "0216", "01", "01" + std::string(27, 'X') + std::string(40, ' ')},
  };
  for (const auto& f : faelle) {
    const auto g = lies(dtaus_datei(kopf(), {posten(1, 1, f.name, f.zweck)}).bytes);
    ASSERT_EQ(g.c.size(), 1u);
    EXPECT_EQ(g.c[0].feld(1, 4), f.laenge) << f.name << "/" << f.zweck;
    EXPECT_EQ(g.c[0].feld(186, 187), f.e) << f.name << "/" << f.zweck;
    EXPECT_EQ(g.c[0].feld(188, 256), f.rest) << f.name << "/" << f.zweck;
  }
}

TEST(DtausDatei, ItemsTheRecordCannotHoldAreLeftOut) {
  struct fall {
    const char* name;
    dtaus_posten p;
  };
  // Starts from an acceptable item with reference 9 and lets the case spoil one field, so that
  // field alone can be the cause of the rejection.
  auto mit = [](auto aendern) {
    dtaus_posten p = posten(9, 5);
    aendern(p);
    return p;
  };
  // The amounts sit at both ends of the range: 0.004 is 0.4 cents and rounds to nothing, while
  // 1e10 is 1e12 cents, thirteen digits for a field of eleven.
  const std::vector<fall> faelle = {
      {"bank code of 7", mit([](auto& p) { p.BLZ = "1203000"; })},
      {"bank code of 9", mit([](auto& p) { p.BLZ = "120300000"; })},
      {"bank code of zeros", mit([](auto& p) { p.BLZ = "00000000"; })},
      {"bank code starting with 0", mit([](auto& p) { p.BLZ = "02030000"; })},
      {"amount below half a cent", mit([](auto& p) { p.Betrag = 0.004; })},
      {"account of 11", mit([](auto& p) { p.Konto = "12345678901"; })},
      {"account empty", mit([](auto& p) { p.Konto = ""; })},
      {"amount 0", mit([](auto& p) { p.Betrag = 0; })},
      {"amount negative", mit([](auto& p) { p.Betrag = -3; })},
      {"amount of 12 digits", mit([](auto& p) { p.Betrag = 1e10; })},
  };
  for (const auto& f : faelle) {
    const auto d = dtaus_datei(kopf(), {posten(1, 2), f.p});
    EXPECT_EQ(d.bytes.size(), 512u) << f.name;
    EXPECT_EQ(d.geschrieben, std::vector<int>{1}) << f.name;
    ASSERT_EQ(d.ausgelassen.size(), 1u) << f.name;
    EXPECT_EQ(d.ausgelassen[0].Referenz, 9) << f.name;
    const auto g = lies(d.bytes);
    EXPECT_EQ(g.e.feld(11, 17), "0000001") << f.name;
    // Only the accepted item counts: 2 gives 200 cents, whereas adding the usual 5 of the rejected
    // one would give 700.
    EXPECT_EQ(g.e.feld(18, 30), "0000000000200") << f.name;
  }
}

TEST(DtausDatei, AccountsAndBankCodesGoOutOnlyAsTyped) {
  // Dropping a letter or a blank would name another account or bank.
  const std::vector<dtaus_posten> konten = {{1, "Buchst", "12AB34", "12030000", 5, "x"},
                                            {2, "Lang", "12345678901", "12030000", 5, "x"},
                                            {3, "BLZ7", "1234567", "1203000", 5, "x"},
                                            {4, "Null", "1234567", "12030000", 0, "x"},
                                            {5, "Neg", "1234567", "12030000", -3, "x"},
                                            {6, "Leer", "", "12030000", 3, "x"},
                                            {7, "Blank", "123 456", "12030000", 3, "x"},
                                            {8, "BLZBlank", "1234567", "1203 000", 3, "x"},
                                            {9, "Gross", "1234567", "12030000", 1e11, "x"},
                                            {10, "Gut", "9876543210", "37040044", 3, "x"}};
  const auto d = dtaus_datei(kopf(), konten);
  ablegen(d, "DTAUS-konten");
  EXPECT_EQ(d.geschrieben, std::vector<int>{10});
  ASSERT_EQ(d.ausgelassen.size(), 9u);
  // A rejected item must carry a reason, whatever the cause.
  for (const auto& a : d.ausgelassen) EXPECT_FALSE(a.grund.empty()) << a.Referenz;
  const auto g = lies(d.bytes);
  ASSERT_EQ(g.c.size(), 1u);
  EXPECT_EQ(g.c[0].feld(14, 21), "37040044");
  EXPECT_EQ(g.c[0].feld(22, 31), "9876543210");
  EXPECT_EQ(g.e.feld(11, 17), "0000001");
}

// Whether a text field holds only what the format allows.
bool im_zeichensatz(const std::string& feld) {
  // Lower-case letters fail too, so this also proves the conversion to capitals. An empty field
  // passes.
  return feld.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 .,&-/+*$%") == std::string::npos;
}

TEST(DtausDatei, TextsHoldOnlyTheFormatsCharacters) {
  auto k = kopf();
  k.Name = "Gr\u00fcn & S\u00f6hne <GmbH> \"Bau\"";
  // The fourth purpose is built with an explicit length of 5, since a plain C string would end at
  // its embedded zero byte.
  const std::vector<dtaus_posten> texte = {
      {1, "M\u00fcller & S\u00f6hne <KG> \"Alt\" 'Neu'", "1234567", "12030000", 1, "RE 4711 & <x>"},
      {2, "\u0418\u0432\u0430\u043d\u043e\u0432", "1234567", "12030000", 1, "\u0421\u0447\u0451\u0442"},
      {3, "\U0001F600 Emoji", "1234567", "12030000", 1, "\U0001F4B6"},
      {4, "A\r\nB", "1234567", "12030000", 1, std::string("Z\0Z\tY", 5)},
      {5, std::string(40, 'n') + "\r\n\u00e9", "1234567", "12030000", 1, std::string(40, 'z') + "\x7f\u00df"}};
  const auto d = dtaus_datei(k, texte);
  ablegen(d, "DTAUS-texte");
  // Odd characters never cost an item its place, unlike a bad account or bank code; they are
  // replaced.
  EXPECT_EQ(d.geschrieben.size(), texte.size());
  const auto g = lies(d.bytes);
  ASSERT_EQ(g.c.size(), texte.size());
  EXPECT_TRUE(im_zeichensatz(g.a.feld(24, 50))) << g.a.feld(24, 50);
  for (const satz& c : g.c) {
    for (const auto& [von, bis] : {std::pair{94, 120}, std::pair{129, 155}, std::pair{156, 182}})
      EXPECT_TRUE(im_zeichensatz(c.feld(von, bis))) << c.feld(von, bis);
    // The extension parts after their two-character codes.
    for (int teil = 0; teil < 2; ++teil)
      EXPECT_TRUE(im_zeichensatz(c.feld(190 + 29 * teil, 216 + 29 * teil))) << c.feld(190 + 29 * teil, 216 + 29 * teil);
    for (const auto& [von, bis] : {std::pair{14, 21}, std::pair{22, 31}, std::pair{51, 61}, std::pair{62, 69},
                                   std::pair{70, 79}, std::pair{80, 90}})
      EXPECT_EQ(c.feld(von, bis).find_first_not_of("0123456789"), std::string::npos) << c.feld(von, bis);
  }
  // Each umlaut becomes two letters and each bracket or quote one blank, so the 27 characters end
  // right after ALT and its quote.
  EXPECT_EQ(g.c[0].feld(94, 120), "MUELLER & SOEHNE  KG   ALT ");
  EXPECT_EQ(g.c[3].feld(94, 120), "A  B                       ");
  EXPECT_EQ(g.c[3].feld(156, 182), "Z Z Y                      ");
  // Of 40 letters, 27 fill the name field and 13 move to the extension part.
  EXPECT_EQ(g.c[4].feld(188, 216), "01" + std::string(13, 'N') + "   " + std::string(11, ' '));
}

// The own account and bank code are in the A record and in each C record, so a bad value stops the
// whole file with an exception instead of dropping items.
TEST(DtausDatei, OwnAccountDataThatWouldBreakTheRecordsRefusesTheFile) {
  auto k = kopf();
  k.Konto = "12345678901";
  EXPECT_THROW(dtaus_datei(k, {posten(1, 1)}), EDtausEigeneDaten);
  // Ten digits just fit. The valid account also stays set for the loop below, so that only the
  // bank code can cause its exceptions.
  k.Konto = "1234567890";
  EXPECT_EQ(dtaus_datei(k, {posten(1, 1)}).bytes.size(), 512u);
  for (const char* blz : {"3704004", "370400440", "3704 044", ""}) {
    k.BLZ = blz;
    EXPECT_THROW(dtaus_datei(k, {posten(1, 1)}), EDtausEigeneDaten) << blz;
  }
}

TEST(DtausDatei, RefusesSumsTooWideAndOwnAccountsThatAreNoNumber) {
  // One item is 99,999,999,999 cents. A hundred of them make 9,999,999,999,900, which fills the 13
  // digits of the sum field; the 101st needs a fourteenth.
  std::vector<dtaus_posten> viele(101, posten(1, 999'999'999.99));
  EXPECT_THROW(dtaus_datei(kopf(), viele), EDtausSumme);
  viele.pop_back();
  EXPECT_EQ(dtaus_datei(kopf(), viele).nr2, 9'999'999'999'900);
  auto k = kopf();
  // Short enough to pass as to length, this account fails when it is turned into a number, hence
  // the different exception.
  k.Konto = "12A";
  EXPECT_THROW(dtaus_datei(k, {posten(1, 1)}), EConvertError);
}

TEST(DtausDatei, HelpersKeepTheirWidths) {
  // A half is rounded up: 12.5 becomes 13.
  EXPECT_EQ(nullplus(12.5, 5), "00013");
  EXPECT_EQ(nullplus(7, 1), "7");
  EXPECT_EQ(blanksplus("ABC", 1, 5), "ABC  ");
  EXPECT_EQ(blanksplus("ABCDEFG", 1, 5), "ABCDE");
  // The second argument picks the piece, counted from 1, and the third its width. A piece past the
  // end of the text is empty, not a run of blanks.
  EXPECT_EQ(blanksplus("ABCDEFG", 2, 5), "FG   ");
  EXPECT_EQ(blanksplus("ABCDE", 2, 5), "");
  EXPECT_EQ(makedtastr(EncodeDate(2001, 2, 3)), "030201");
  EXPECT_EQ(ckto("12 34"), "1234");
  EXPECT_EQ(ckto(""), "");
  EXPECT_EQ(cblz("1203000"), "");
}

TEST(Dateiablage, ReplacesOnlyWhenComplete) {
  namespace fs = std::filesystem;
  const fs::path ordner = fs::path(ZR_ARTEFACTS) / "ablage";
  fs::remove_all(ordner);
  // The folder neu does not exist yet; the first call has to create it.
  const std::string ziel = (ordner / "neu" / "DTAUS0").string();
  datei_ersetzen(ziel, "alt");
  datei_ersetzen(ziel, "neu");
  std::ifstream ein(ziel, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(ein), {}), "neu");
  // A target that is a folder cannot be replaced: it stays, no temporary file is left.
  fs::create_directories(ordner / "belegt" / "inhalt");
  EXPECT_THROW(datei_ersetzen((ordner / "belegt").string(), "x"), EWriteError);
  EXPECT_TRUE(fs::is_directory(ordner / "belegt" / "inhalt"));
  // The failure says why, as the window shows it.
  try {
    // Repeats the failing call to get at the message; a call that throws nothing is already
    // reported by the check before.
    datei_ersetzen((ordner / "belegt").string(), "x");
  } catch (const EWriteError& fehler) {
    EXPECT_EQ(fehler.Message(),
              "Die Datei " + (ordner / "belegt").string() + " kann nicht angelegt werden: an ihrer Stelle steht ein Ordner.");
  }
  // A folder that cannot be made: nothing is written, and the system's reason is named.
  EXPECT_THROW(datei_ersetzen((ordner / "neu" / "DTAUS0" / "x").string(), "x"), EFCreateError);
  // DTAUS0 is a regular file here, so no folder can be made at that path and the system answers
  // ENOTDIR.
  try {
    datei_ersetzen((ordner / "neu" / "DTAUS0" / "x").string(), "x");
  } catch (const EFCreateError& fehler) {
    EXPECT_TRUE(fehler.Message().ends_with(std::string(": ") + std::strerror(ENOTDIR) + ".")) << fehler.Message();
  }
  std::vector<std::string> dateien;
  for (const auto& e : fs::recursive_directory_iterator(ordner)) dateien.push_back(e.path().filename().string());
  // Folders count as well: neu, its DTAUS0, belegt and its inhalt. The folder neu does not trip
  // the next check, which looks for the name with a leading dot.
  EXPECT_EQ(dateien.size(), 4u);
  for (const auto& n : dateien) EXPECT_EQ(n.find(".neu"), std::string::npos) << n;
}

// Once its bookings are committed a run's draft outlives a failure or an
// end before the rename, beside the drafts of other runs on the same target.
TEST(Dateiablage, ACommittedDraftStaysUntilItIsInPlace) {
  namespace fs = std::filesystem;
  const fs::path ordner = fs::path(ZR_ARTEFACTS) / "ablage_gebucht";
  fs::remove_all(ordner);
  const std::string ziel = (ordner / "DTAUS0").string();
  {
    // Two runs hold drafts for the same target at once, so a draft must be told apart by its run
    // as well as by its path.
    datei_entwurf offen(ziel, "offen", "L1");
    datei_entwurf gebucht(ziel, "gebucht", "L2");
    // This call alone decides which draft outlives the block: the other one is gone once its
    // object is destroyed.
    gebucht.gebucht();
  }
  // Leaving the block does not put the kept draft in place; that takes the explicit call below,
  // after which no draft is listed any more.
  EXPECT_FALSE(fs::exists(ziel));
  const std::vector<entwurf> liegen = entwuerfe(ordner.string());
  ASSERT_EQ(liegen.size(), 1u);
  EXPECT_EQ(liegen[0].ziel, ziel);
  EXPECT_EQ(liegen[0].lauf, "L2");
  entwurf_nachholen(ziel, "L2", true);
  std::ifstream ein(ziel, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(ein), {}), "gebucht");
  EXPECT_TRUE(entwuerfe(ordner.string()).empty());
}

}  // namespace
}  // namespace payments
