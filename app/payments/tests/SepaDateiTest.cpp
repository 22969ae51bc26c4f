#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>
#include <vector>

#include "app/data/BankData.h"
#include "app/data/testing/BankSamples.h"
#include "app/payments/DtausDatei.h"
#include "app/payments/SepaDatei.h"

namespace payments {
namespace {

const sepa_zeit kFreitag16Uhr{EncodeDateTime(2026, 12, 11, 16, 0, 0, 250),
                               EncodeDateTime(2026, 12, 11, 15, 0, 0, 250)};

sepa_konto eigenes_konto() {
  return {"Gr\u00fcn & S\u00f6hne GmbH", "DE89 3704 0044 0532 0130 00", "", "NW", "DE98ZZZ09999999999"};
}

sepa_eintrag lastschrift(int ref, const std::string& inhaber, const std::string& iban, double betrag,
                         int mart, TDateTime faellig, const std::string& zweck = "Re 100") {
  sepa_eintrag e;
  e.Referenz = ref;
  e.Inhaber = inhaber;
  e.IBAN = iban;
  e.BIC = "COBADEFFXXX";
  e.Betrag = betrag;
  e.Verwendung = zweck;
  e.MRef = "K-" + std::to_string(ref) + "/A";
  e.Faellig = faellig;
  e.SignDat = EncodeDate(2024, 3, 1);
  e.MArt = mart;
  return e;
}

// The entry as collected under the mandate of entry ref.
sepa_eintrag unter_mandat(sepa_eintrag e, int ref) {
  e.MRef = "K-" + std::to_string(ref) + "/A";
  return e;
}

// Writes the file where a person can look at it and checks it against the
// published schema.
void pruefe_schema(const std::string& text, const std::string& datei, const std::string& schema) {
  std::filesystem::create_directories(ZR_ARTEFACTS);
  const std::string pfad = std::string(ZR_ARTEFACTS) + "/" + datei;
  std::ofstream(pfad, std::ios::binary) << text;
  const std::string befehl = "xmllint --noout --schema " + std::string(ZR_SCHEMAS) + "/" + schema + " " +
                             pfad + " 2>" + pfad + ".log";
  EXPECT_EQ(std::system(befehl.c_str()), 0) << pfad << ".log";
}

// The value of the first element of that name, attributes and all.
std::string erster_wert(const std::string& text, const std::string& element) {
  const size_t auf = text.find("<" + element);
  if (auf == std::string::npos) return "<keins>";
  const size_t anfang = text.find('>', auf) + 1;
  return text.substr(anfang, text.find("</" + element + ">", anfang) - anfang);
}

size_t anzahl(const std::string& text, const std::string& teil) {
  size_t n = 0;
  for (size_t p = text.find(teil); p != std::string::npos; p = text.find(teil, p + 1)) ++n;
  return n;
}

std::string grund(const sepa_datei_inhalt& d, int ref) {
  for (const auto& a : d.ausgelassen) {
    if (a.Referenz == ref) return a.grund;
  }
  return {};
}

TEST(SepaDatei, DebitsPassTheSchemaInGroupAndDateOrder) {
  const TDateTime d1 = EncodeDate(2026, 12, 18), d2 = EncodeDate(2026, 12, 22);
  const std::vector<sepa_eintrag> eintraege = {
      lastschrift(1, "M\u00fcller & Co", "DE02120300000000202051", 10, 4, d2, "Kunde 7 Re 1"),
      unter_mandat(lastschrift(2, "M\u00fcller & Co", "DE02120300000000202051", 5, 4, d2, "Kunde 7 Re 2 \u00b0C"), 1),
      lastschrift(3, "Stra\u00dfe AG", "DE02500105170137075030", 7.5, 3, d2),
      lastschrift(4, "Alt", "DE02100500000054540402", 2, 5, d1),
      lastschrift(5, "Wer", "DE02300209000106531065", 3, 4, d1),
      lastschrift(6, "Zwei", "DE02200505501015871393", 4, 2, d1),
      lastschrift(7, "Null", "DE02370502990000684712", 0, 4, d1),
      lastschrift(8, "Leer", "", 9, 4, d1),
  };
  const auto d = sepa_datei(sepa_art::basislastschriften, eintraege, eigenes_konto(), {}, kFreitag16Uhr);
  pruefe_schema(d.text, "lastschriften.xml", "pain.008.003.02.xsd");

  EXPECT_EQ(d.geschrieben, (std::vector<int>{4, 3, 5, 1, 2}));
  EXPECT_EQ(d.anzahl, 4);
  EXPECT_EQ(d.summe_cent, 2750);
  EXPECT_FALSE(grund(d, 6).empty());
  EXPECT_FALSE(grund(d, 7).empty());
  EXPECT_FALSE(grund(d, 8).empty());
  for (int ref : {6, 7, 8}) EXPECT_EQ(d.text.find("K" + std::to_string(ref) + "A"), std::string::npos);

  // FRST blocks (kinds 3 and 5) come before the RCUR ones, each due date
  // its own block, numbered over the file.
  const size_t frst = d.text.find("<SeqTp>FRST</SeqTp>"), rcur = d.text.find("<SeqTp>RCUR</SeqTp>");
  ASSERT_NE(frst, std::string::npos);
  EXPECT_LT(frst, rcur);
  EXPECT_EQ(anzahl(d.text, "<PmtInf>"), 4u);
  EXPECT_NE(d.text.find("<PmtInfId>PID-20261211160000250" "4</PmtInfId>"), std::string::npos);
  EXPECT_NE(d.text.find("<CreDtTm>2026-12-11T15:00:00.250Z</CreDtTm>"), std::string::npos);
  EXPECT_NE(d.text.find("<NbOfTxs>4</NbOfTxs>\r\n<CtrlSum>27.50</CtrlSum>"), std::string::npos);
  // merged: one payment of 15.00 with the second purpose from "Re" on
  EXPECT_NE(d.text.find("<InstdAmt Ccy=\"EUR\">15.00</InstdAmt>"), std::string::npos);
  EXPECT_NE(d.text.find("<Ustrd>Kunde 7 Re 1 Re 2 .C</Ustrd>"), std::string::npos);
  EXPECT_NE(d.text.find("<Nm>Mueller u. Co</Nm>"), std::string::npos);
  EXPECT_NE(d.text.find("<Nm>Strasse AG</Nm>"), std::string::npos);
  EXPECT_NE(d.text.find("<Nm>Gruen u. Soehne GmbH</Nm>"), std::string::npos);
  EXPECT_NE(d.text.find("<MndtId>K1A</MndtId>"), std::string::npos);
  EXPECT_NE(d.text.find("<CdtrAgt>\r\n<FinInstnId>\r\n<Othr>\r\n<Id>NOTPROVIDED</Id>"), std::string::npos);
  EXPECT_NE(d.text.find("<IBAN>DE89370400440532013000</IBAN>"), std::string::npos);
  EXPECT_EQ(d.text.find_first_not_of(
                "\r\n<>=\"/ abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-?:().,'+_"),
            std::string::npos);
}

TEST(SepaDatei, MergeOffKeepsEveryEntry) {
  const TDateTime d1 = EncodeDate(2026, 12, 18);
  const std::vector<sepa_eintrag> eintraege = {lastschrift(1, "A", "DE02120300000000202051", 1, 4, d1),
                                               unter_mandat(lastschrift(2, "A", "DE02120300000000202051", 2, 4, d1), 1)};
  sepa_optionen aus;
  aus.zusammenfassen = false;
  EXPECT_EQ(sepa_datei(sepa_art::firmenlastschriften, eintraege, eigenes_konto(), aus, kFreitag16Uhr).anzahl, 2);
  EXPECT_EQ(sepa_datei(sepa_art::firmenlastschriften, eintraege, eigenes_konto(), {}, kFreitag16Uhr).anzahl, 1);
}

TEST(SepaDatei, AmountsAreRoundedOnceToCents) {
  const TDateTime d1 = EncodeDate(2026, 12, 18);
  const std::vector<sepa_eintrag> eintraege = {lastschrift(1, "A", "DE02120300000000202051", 10, 4, d1),
                                               lastschrift(2, "B", "DE02500105170137075030", 10, 4, d1),
                                               lastschrift(3, "C", "DE02100500000054540402", 10, 4, d1)};
  sepa_optionen euro;
  euro.faktor = 1 / 1.95583;
  const auto d = sepa_datei(sepa_art::basislastschriften, eintraege, eigenes_konto(), euro, kFreitag16Uhr);
  pruefe_schema(d.text, "lastschriften-euro.xml", "pain.008.003.02.xsd");
  EXPECT_EQ(anzahl(d.text, "<InstdAmt Ccy=\"EUR\">5.11</InstdAmt>"), 3u);
  EXPECT_EQ(anzahl(d.text, "<CtrlSum>15.33</CtrlSum>"), 2u);
  EXPECT_EQ(d.summe_cent, 1533);
}

TEST(SepaDatei, EntriesTheSchemaRefusesAreLeftOutWithTheirReason) {
  const TDateTime d1 = EncodeDate(2026, 12, 18);
  struct fall {
    const char* name;
    sepa_eintrag eintrag;
  };
  auto mit = [&](auto aendern) {
    sepa_eintrag e = lastschrift(9, "A", "DE02120300000000202051", 1, 4, d1);
    aendern(e);
    return e;
  };
  const std::vector<fall> faelle = {
      {"negative amount", mit([](auto& e) { e.Betrag = -1; })},
      {"amount too large", mit([](auto& e) { e.Betrag = 1e9; })},
      {"IBAN with a hyphen", mit([](auto& e) { e.IBAN = "DE02-120300000000202051"; })},
      {"IBAN too short", mit([](auto& e) { e.IBAN = "DE0"; })},
      {"BIC malformed", mit([](auto& e) { e.BIC = "COBA"; })},
      {"holder empty", mit([](auto& e) { e.Inhaber = "  "; })},
      {"purpose empty", mit([](auto& e) { e.Verwendung = ""; })},
      {"mandate reference empty", mit([](auto& e) { e.MRef = "-/"; })},
      {"mandate reference of 36", mit([](auto& e) { e.MRef = std::string(36, 'M'); })},
      {"mandate kind 0", mit([](auto& e) { e.MArt = 0; })},
  };
  const sepa_eintrag gut = lastschrift(1, "B", "DE02500105170137075030", 1, 4, d1);
  for (const auto& f : faelle) {
    const auto d = sepa_datei(sepa_art::basislastschriften, {gut, f.eintrag}, eigenes_konto(), {}, kFreitag16Uhr);
    EXPECT_EQ(d.geschrieben, std::vector<int>{1}) << f.name;
    ASSERT_EQ(d.ausgelassen.size(), 1u) << f.name;
    EXPECT_FALSE(d.ausgelassen[0].grund.empty()) << f.name;
  }
  // Lower-case BIC and IBAN with blanks are written in the form the bank wants.
  const auto d = sepa_datei(sepa_art::basislastschriften,
                            {mit([](auto& e) { e.BIC = "cobadeff"; e.IBAN = "de02 1203 0000 0000 2020 51"; })},
                            eigenes_konto(), {}, kFreitag16Uhr);
  EXPECT_NE(d.text.find("<BIC>COBADEFF</BIC>"), std::string::npos);
  EXPECT_NE(d.text.find("<IBAN>DE02120300000000202051</IBAN>"), std::string::npos);
}

TEST(SepaDatei, FailingOwnDataRefusesTheRun) {
  const std::vector<sepa_eintrag> eintraege = {
      lastschrift(1, "A", "DE02120300000000202051", 1, 4, EncodeDate(2026, 12, 18))};
  std::vector<std::pair<const char*, sepa_konto>> faelle;
  auto konto = eigenes_konto();
  konto.GlaeubigerId = "";
  faelle.emplace_back("creditor id empty", konto);
  konto.GlaeubigerId = "DE98 ZZZ";
  faelle.emplace_back("creditor id with blank", konto);
  konto = eigenes_konto();
  konto.IBAN = "12345";
  faelle.emplace_back("own IBAN", konto);
  konto = eigenes_konto();
  konto.BIC = "XX";
  faelle.emplace_back("own BIC", konto);
  for (const auto& [name, k] : faelle) {
    EXPECT_THROW(sepa_datei(sepa_art::basislastschriften, eintraege, k, {}, kFreitag16Uhr), ESepaEigeneDaten) << name;
  }
  // Transfers need no creditor id.
  konto = eigenes_konto();
  konto.GlaeubigerId = "";
  EXPECT_NO_THROW(sepa_datei(sepa_art::ueberweisungen, eintraege, konto, {}, kFreitag16Uhr));
}

TEST(SepaDatei, TransfersPassTheSchemaAndExecuteAfterTheNextBankDay) {
  auto ueberweisung = [](int ref, const std::string& iban, const std::string& bic, double betrag) {
    sepa_eintrag e = lastschrift(ref, "Lieferant " + std::to_string(ref), iban, betrag, 0, 0, "Rechnung 4711 \u20ac");
    e.BIC = bic;
    e.MRef = "";
    return e;
  };
  const std::vector<sepa_eintrag> eintraege = {
      ueberweisung(1, "AT611904300234573201", "", 5), ueberweisung(2, "DE02120300000000202051", "", 6),
      ueberweisung(3, "AT611904300234573201", "BKAUATWW", 7), ueberweisung(4, "DE02500105170137075030", "", 0)};
  auto konto = eigenes_konto();
  konto.BIC = "COBADEFFXXX";
  konto.Inhaber = std::string(80, 'x');
  rtl::scoped_clock uhr(kFreitag16Uhr.lokal);
  const auto d = sepa_datei(sepa_art::ueberweisungen, eintraege, konto, {}, kFreitag16Uhr);
  pruefe_schema(d.text, "ueberweisungen.xml", "pain.001.003.03.xsd");
  EXPECT_EQ(d.geschrieben, (std::vector<int>{2, 3}));
  EXPECT_FALSE(grund(d, 1).empty());
  EXPECT_FALSE(grund(d, 4).empty());
  EXPECT_EQ(anzahl(d.text, "<CdtrAgt>"), 1u);
  EXPECT_NE(d.text.find("<BIC>BKAUATWW</BIC>"), std::string::npos);
  EXPECT_EQ(anzahl(d.text, "<NbOfTxs>2</NbOfTxs>"), 2u);
  EXPECT_EQ(anzahl(d.text, "<CtrlSum>13.00</CtrlSum>"), 2u);
  EXPECT_NE(d.text.find("<ReqdExctnDt>2026-12-15</ReqdExctnDt>"), std::string::npos);
  EXPECT_NE(d.text.find("<Ustrd>Rechnung 4711 EUR</Ustrd>"), std::string::npos);
  EXPECT_EQ(anzahl(d.text, "<Nm>" + std::string(70, 'x') + "</Nm>"), 2u);
  EXPECT_NE(d.text.find("<DbtrAgt>\r\n<FinInstnId>\r\n<BIC>COBADEFFXXX</BIC>"), std::string::npos);

  // Before 15:02 on a bank working day the next bank working day.
  const sepa_zeit morgens{EncodeDateTime(2026, 12, 11, 9, 0, 0, 0), EncodeDateTime(2026, 12, 11, 8, 0, 0, 0)};
  uhr.set(morgens.lokal);
  EXPECT_NE(sepa_datei(sepa_art::ueberweisungen, eintraege, konto, {}, morgens).text.find(
                "<ReqdExctnDt>2026-12-14</ReqdExctnDt>"),
            std::string::npos);
}

// A holder built from the name lines of a party without a second line ends
// in a blank; "Nm" holds the name without it, also where the cut at 70
// characters would end on one.
TEST(SepaDatei, NamesHoldNoBlankAtEitherEnd) {
  auto ueberweisung = [](int ref, const std::string& inhaber, const std::string& iban) {
    sepa_eintrag e = lastschrift(ref, inhaber, iban, ref, 0, 0, "Re " + std::to_string(ref));
    e.MRef = "";
    return e;
  };
  const std::string lang = std::string(69, 'x') + " Rest";
  const std::vector<sepa_eintrag> eintraege = {ueberweisung(1, "Beta Buero KG ", "DE02120300000000202051"),
                                               ueberweisung(2, "  Links", "DE02500105170137075030"),
                                               ueberweisung(3, lang, "DE89370400440532013000")};
  auto konto = eigenes_konto();
  konto.Inhaber = "Muster Handel GmbH ";
  rtl::scoped_clock uhr(kFreitag16Uhr.lokal);
  const auto d = sepa_datei(sepa_art::ueberweisungen, eintraege, konto, {}, kFreitag16Uhr);
  pruefe_schema(d.text, "ueberweisungen-namen.xml", "pain.001.003.03.xsd");
  std::vector<std::string> namen;
  for (size_t at = d.text.find("<Nm>"); at != std::string::npos; at = d.text.find("<Nm>", at + 1))
    namen.push_back(d.text.substr(at + 4, d.text.find("</Nm>", at) - at - 4));
  EXPECT_EQ(namen, (std::vector<std::string>{"Muster Handel GmbH", "Muster Handel GmbH", "Beta Buero KG", "Links",
                                             std::string(69, 'x')}));
}

TEST(SepaDatei, NothingWrittenGivesNoDocument) {
  const auto d = sepa_datei(sepa_art::basislastschriften,
                            {lastschrift(1, "A", "", 1, 4, EncodeDate(2026, 12, 18))}, eigenes_konto(), {},
                            kFreitag16Uhr);
  EXPECT_TRUE(d.text.empty());
  EXPECT_TRUE(d.geschrieben.empty());
  EXPECT_EQ(d.ausgelassen.size(), 1u);
}

TEST(SepaDatei, TextsAreCutAfterTransliteration) {
  const TDateTime d1 = EncodeDate(2026, 12, 18);
  // 35 umlauts become 70 letters: the cut comes after the transliteration.
  const std::string name = [] {
    std::string n;
    for (int i = 0; i < 40; ++i) n += "\u00e4";
    return n;
  }();
  const std::vector<sepa_eintrag> eintraege = {
      lastschrift(1, name, "DE02120300000000202051", 1, 4, d1, std::string(100, 'a')),
      unter_mandat(lastschrift(2, "B", "DE02120300000000202051", 1, 4, d1, "Re " + std::string(100, 'b')), 1)};
  const auto d = sepa_datei(sepa_art::basislastschriften, eintraege, eigenes_konto(), {}, kFreitag16Uhr);
  pruefe_schema(d.text, "lastschriften-lang.xml", "pain.008.003.02.xsd");
  std::string ae;
  for (int i = 0; i < 35; ++i) ae += "ae";
  EXPECT_NE(d.text.find("<Nm>" + ae + "</Nm>"), std::string::npos);
  EXPECT_NE(d.text.find("<Ustrd>" + std::string(100, 'a') + " Re " + std::string(36, 'b') + "</Ustrd>"),
            std::string::npos);
}

TEST(SepaDatei, TextsStayWithinTheSepaSet) {
  const std::vector<std::pair<std::string, std::string>> faelle = {
      {"\u00c4rger & \u00dcbel", "Aerger u. Uebel"},
      {"20\u00b0 \u201eja\u201c", "20. .ja."},
      {"a_b*c#d;e=f@", "a.b.c.d.e.f."},
      {"10 \u20ac + 5 $", "10 EUR + 5 USD"},
      {"\u0141\u00f3d\u017a", "?od?"},
      {"x/y-z?:().,'+", "x/y-z?:().,'+"},
  };
  for (const auto& [ein, aus] : faelle) EXPECT_EQ(sepa_text(ein), aus) << ein;
}

// Characters Windows-1252 lacks reach the file as "?": the entries that
// lost some are listed with those characters, as the imports list theirs;
// umlauts and the euro sign lose nothing.
TEST(SepaDatei, TextsThatLoseCharactersAreListed) {
  const TDateTime d1 = EncodeDate(2026, 12, 18);
  const std::vector<sepa_eintrag> eintraege = {
      lastschrift(1, "\u0418\u0432\u0430\u043d \u041f\u0435\u0442\u0440\u043e\u0432", "DE02120300000000202051", 10, 4,
                  d1),
      lastschrift(2, "M\u00fcller \u20ac", "DE02500105170137075030", 5, 4, d1, "Re 7 \U0001F600"),
      lastschrift(3, "Stra\u00dfe AG", "DE02100500000054540402", 7, 4, d1, "Re 8 \u00e4\u00f6\u00fc"),
      lastschrift(4, "\u0416", "", 3, 4, d1),
  };
  const auto d = sepa_datei(sepa_art::basislastschriften, eintraege, eigenes_konto(), {false, 1}, kFreitag16Uhr);
  pruefe_schema(d.text, "zeichenverlust.xml", "pain.008.003.02.xsd");
  EXPECT_NE(d.text.find("<Nm>???? ??????</Nm>"), std::string::npos);
  // The entry left out for its IBAN is listed there, not here.
  ASSERT_EQ(d.zeichenverlust.size(), 2u);
  EXPECT_EQ(d.zeichenverlust[0].Referenz, 1);
  EXPECT_EQ(d.zeichenverlust[0].grund,
            "Zeichen, die die Datei nicht darstellen kann: \u0418 \u0432 \u0430 \u043d \u041f \u0435 \u0442 \u0440 "
            "\u043e");
  EXPECT_EQ(d.zeichenverlust[1].Referenz, 2);
  EXPECT_EQ(d.zeichenverlust[1].grund, "Zeichen, die die Datei nicht darstellen kann: \U0001F600");
}

// Both payment files carry an amount by the one money rule: whole cents,
// half a cent rounded up on the decimal value, so that 0,005 goes out as
// 0,01 in either and below half a cent leaves the entry out of either.
TEST(Zahlungsdateien, AnAmountGoesOutInWholeCentsTheSameInBothFiles) {
  struct fall {
    double betrag;
    const char* sepa;   // InstdAmt, nullptr: left out
    const char* dtaus;  // positions 51-61 of the C record
  };
  const fall faelle[] = {{0.005, "0.01", "00000000001"},   {0.004, nullptr, nullptr},
                         {0.015, "0.02", "00000000002"},   {12.345, "12.35", "00000001235"},
                         {2.675, "2.68", "00000000268"},   {1.005, "1.01", "00000000101"}};
  for (const fall& f : faelle) {
    SCOPED_TRACE(f.betrag);
    const auto sepa = sepa_datei(sepa_art::basislastschriften,
                                 {lastschrift(1, "A", "DE02120300000000202051", f.betrag, 4, EncodeDate(2026, 12, 18))},
                                 eigenes_konto(), {false, 1}, kFreitag16Uhr);
    dtaus_kopf k;
    k.BLZ = "37040044";
    k.Konto = "532013000";
    k.Datum = EncodeDate(2026, 12, 11);
    k.Name = "A";
    const auto dtaus = dtaus_datei(k, {{1, "A", "1234567", "12030000", f.betrag, "B"}});
    if (f.sepa == nullptr) {
      EXPECT_EQ(sepa.geschrieben, std::vector<int>{});
      EXPECT_EQ(dtaus.geschrieben, std::vector<int>{});
      continue;
    }
    EXPECT_EQ(erster_wert(sepa.text, "InstdAmt"), f.sepa);
    ASSERT_EQ(dtaus.geschrieben, std::vector<int>{1});
    EXPECT_EQ(dtaus.bytes.substr(kDtausBlock + 50, 11), f.dtaus);
  }
}

// Every value of an element in the text, in order.
std::vector<std::string> werte(const std::string& text, const std::string& element) {
  std::vector<std::string> gefunden;
  const std::string auf = "<" + element + ">", zu = "</" + element + ">";
  for (size_t p = text.find(auf); p != std::string::npos; p = text.find(auf, p + 1)) {
    const size_t anfang = p + auf.size();
    gefunden.push_back(text.substr(anfang, text.find(zu, anfang) - anfang));
  }
  return gefunden;
}

// What the bank checks of a written file: the schema, and every IBAN, BIC
// and creditor identifier in it sound.
void pruefe_bankdaten(const std::string& text, const std::string& datei, const std::string& schema) {
  pruefe_schema(text, datei, schema);
  for (const std::string& iban : werte(text, "IBAN")) EXPECT_EQ(data::iban_fault(iban), "") << datei << " " << iban;
  for (const std::string& bic : werte(text, "BIC")) EXPECT_EQ(data::bic_fault(bic), "") << datei << " " << bic;
  for (const std::string& id : werte(text, "Id")) {
    if (id.size() > 4 && id.substr(4, 3) == "ZZZ") {
      EXPECT_EQ(data::creditor_id_fault(id), "") << datei << " " << id;
    }
  }
}

TEST(SepaDatei, EveryIbanIsNormalisedOrLeftOutWithItsReason) {
  const TDateTime d1 = EncodeDate(2026, 12, 18);
  const auto& samples = data::testing::iban_samples();
  std::vector<sepa_eintrag> debits, transfers;
  for (size_t i = 0; i < samples.size(); ++i) {
    const int ref = static_cast<int>(i) + 1;
    debits.push_back(lastschrift(ref, samples[i].what, samples[i].entered, 1, 4, d1));
    sepa_eintrag t = debits.back();
    t.MArt = 0;
    t.MRef = "";
    transfers.push_back(t);
  }
  sepa_optionen einzeln;
  einzeln.zusammenfassen = false;
  for (const auto& [art, eintraege, datei, schema] :
       {std::tuple{sepa_art::basislastschriften, debits, "iban-lastschriften.xml", "pain.008.003.02.xsd"},
        std::tuple{sepa_art::ueberweisungen, transfers, "iban-ueberweisungen.xml", "pain.001.003.03.xsd"}}) {
    const auto d = sepa_datei(art, eintraege, eigenes_konto(), einzeln, kFreitag16Uhr);
    pruefe_bankdaten(d.text, datei, schema);
    const std::vector<std::string> ibans = werte(d.text, "IBAN");
    for (size_t i = 0; i < samples.size(); ++i) {
      SCOPED_TRACE(std::string(datei) + ": " + samples[i].what);
      const int ref = static_cast<int>(i) + 1;
      const bool geschrieben = std::find(d.geschrieben.begin(), d.geschrieben.end(), ref) != d.geschrieben.end();
      if (samples[i].stored.empty()) {
        EXPECT_FALSE(geschrieben);
        EXPECT_EQ(grund(d, ref), data::iban_fault(data::normalized_bank_id(samples[i].entered)));
      } else {
        EXPECT_TRUE(geschrieben);
        EXPECT_NE(std::find(ibans.begin(), ibans.end(), samples[i].stored), ibans.end());
      }
    }
  }
}

TEST(SepaDatei, OwnBankDataWithBadCheckDigitsRefusesTheRun) {
  const std::vector<sepa_eintrag> eintraege = {
      lastschrift(1, "A", "DE02120300000000202051", 1, 4, EncodeDate(2026, 12, 18))};
  for (const auto& sample : data::testing::creditor_id_samples()) {
    SCOPED_TRACE(sample.what);
    auto konto = eigenes_konto();
    konto.GlaeubigerId = sample.entered;
    if (sample.stored.empty()) {
      EXPECT_THROW(sepa_datei(sepa_art::basislastschriften, eintraege, konto, {}, kFreitag16Uhr), ESepaEigeneDaten);
      continue;
    }
    const auto d = sepa_datei(sepa_art::basislastschriften, eintraege, konto, {}, kFreitag16Uhr);
    EXPECT_NE(d.text.find("<Id>" + sample.stored + "</Id>"), std::string::npos);
  }
  auto konto = eigenes_konto();
  // A wrong check digit, and 99 that passes mod 97 for 02 but is never issued.
  for (const char* iban : {"DE88370400440532013000", "DE99120300000000202051"}) {
    SCOPED_TRACE(iban);
    konto.IBAN = iban;
    EXPECT_THROW(sepa_datei(sepa_art::basislastschriften, eintraege, konto, {}, kFreitag16Uhr), ESepaEigeneDaten);
    EXPECT_THROW(sepa_datei(sepa_art::ueberweisungen, eintraege, konto, {}, kFreitag16Uhr), ESepaEigeneDaten);
  }
  konto = eigenes_konto();
  konto.BIC = "cobadeffxxx";
  const auto d = sepa_datei(sepa_art::ueberweisungen, eintraege, konto, {}, kFreitag16Uhr);
  EXPECT_NE(d.text.find("<BIC>COBADEFFXXX</BIC>"), std::string::npos);
}

TEST(SepaDatei, DebitsMergeOnlyUnderOneMandateAndSequence) {
  const TDateTime d1 = EncodeDate(2026, 12, 18);
  // One account, one day: Anna's first debit under her mandate, Bernd's
  // recurring one under his.
  sepa_eintrag anna = lastschrift(1, "Anna", "DE02120300000000202051", 10, 3, d1, "Re 1");
  anna.MRef = "MANDAT-A";
  sepa_eintrag bernd = lastschrift(2, "Bernd", "DE02120300000000202051", 20, 4, d1, "Re 2");
  bernd.MRef = "MANDAT-B";
  sepa_eintrag anna2 = anna;
  anna2.Referenz = 3;
  anna2.Betrag = 5;
  anna2.Verwendung = "Re 3";
  const auto d = sepa_datei(sepa_art::basislastschriften, {anna, bernd, anna2}, eigenes_konto(), {}, kFreitag16Uhr);
  pruefe_bankdaten(d.text, "lastschriften-mandate.xml", "pain.008.003.02.xsd");
  EXPECT_EQ(d.anzahl, 2);
  EXPECT_EQ(werte(d.text, "MndtId"), (std::vector<std::string>{"MANDATA", "MANDATB"}));
  EXPECT_EQ(werte(d.text, "SeqTp"), (std::vector<std::string>{"FRST", "RCUR"}));
  EXPECT_NE(d.text.find("<InstdAmt Ccy=\"EUR\">15.00</InstdAmt>"), std::string::npos);
  EXPECT_NE(d.text.find("<InstdAmt Ccy=\"EUR\">20.00</InstdAmt>"), std::string::npos);
  EXPECT_NE(d.text.find("<Ustrd>Re 1 Re 3</Ustrd>"), std::string::npos);
}

// The file keeps only letters and digits of a mandate reference: stored
// references that differ only in what it drops would go out under one
// MndtId for two mandates. Their debits stay out, listed; a reference
// whose twin is left out for another reason goes alone.
TEST(SepaDatei, TwoMandatesOfOneMandateIdAreLeftOutAndListed) {
  const TDateTime d1 = EncodeDate(2026, 12, 18);
  const auto unter = [&](int ref, const std::string& mref, const std::string& iban = "DE02120300000000202051") {
    sepa_eintrag e = lastschrift(ref, "Kunde " + std::to_string(ref), iban, 10, 4, d1, "Re " + std::to_string(ref));
    e.MRef = mref;
    return e;
  };
  const auto d = sepa_datei(sepa_art::basislastschriften,
                            {unter(1, "M-1"), unter(2, "M/1"), unter(3, "M-1"), unter(4, "M-2"),
                             unter(5, "X-1", "DE03120300000000202051"), unter(6, "X/1")},
                            eigenes_konto(), {false, 1}, kFreitag16Uhr);
  pruefe_bankdaten(d.text, "lastschriften-gleiche-mandats-id.xml", "pain.008.003.02.xsd");
  EXPECT_EQ(d.geschrieben, (std::vector<int>{4, 6}));
  EXPECT_EQ(werte(d.text, "MndtId"), (std::vector<std::string>{"M2", "X1"}));
  const std::string gleich = "Die Mandatsreferenzen „M-1“ und „M/1“ ergeben in der Datei dieselbe Mandats-ID M1";
  for (int ref : {1, 2, 3}) EXPECT_EQ(grund(d, ref), gleich) << ref;
  EXPECT_NE(grund(d, 5), "");
  EXPECT_EQ(grund(d, 5).find("Mandats-ID"), std::string::npos);
  EXPECT_EQ(d.ausgelassen.size(), 4u);
}

TEST(SepaDatei, HostileValuesGiveOnlyFilesTheBankAccepts) {
  const TDateTime d1 = EncodeDate(2026, 12, 18);
  auto e = [&](int ref, const std::string& name, const std::string& iban, double betrag, const std::string& zweck,
               const std::string& bic = "COBADEFFXXX") {
    sepa_eintrag x = lastschrift(ref, name, iban, betrag, 4, d1, zweck);
    x.BIC = bic;
    return x;
  };
  const std::vector<std::pair<const char*, std::vector<sepa_eintrag>>> faelle = {
      {"fremd", {e(1, "\u0418\u0432\u0430\u043d\u043e\u0432", "DE02120300000000202051", 10, "\u0421\u0447\u0451\u0442 42"),
                 e(2, "\U0001F600\U0001F600 Emoji", "DE89370400440532013000", 10, "\U0001F4B6 Rechnung 7"),
                 e(3, "\U0001F600", "DE44500105175407324931", 10, "\U0001F600")}},
      {"steuer", {e(1, "A\r\nB", "DE02120300000000202051", 1, "Re\r\n1\t<x/>"),
                  e(2, std::string("N\0ul", 4), "DE89370400440532013000", 1, std::string("Z\0Z", 3))}},
      {"betraege", {e(1, "A", "DE02120300000000202051", 0.005, "Re 1"), e(2, "B", "DE89370400440532013000", -5, "Re 2"),
                    e(3, "C", "DE44500105175407324931", 1e12, "Re 3"), e(4, "D", "DE12500105170648489890", 0.01, "Re 4")}},
      {"ibans", {e(1, "Klein", "gb29nwbk60161331926819", 1, "Re 1", "nwbkgb2l"),
                 e(2, "Pruefziffer", "DE03120300000000202051", 1, "Re 2"),
                 e(3, "Laenge", "DE0212030000000020205", 1, "Re 3"),
                 e(4, "Ausland", "FR1420041010050500013M02606", 1, "Re 4", "")}},
  };
  for (const auto& [name, eintraege] : faelle) {
    for (const auto& [art, schema] : {std::pair{sepa_art::basislastschriften, "pain.008.003.02.xsd"},
                                      std::pair{sepa_art::ueberweisungen, "pain.001.003.03.xsd"}}) {
      std::vector<sepa_eintrag> liste = eintraege;
      if (art == sepa_art::ueberweisungen) {
        for (auto& x : liste) x.MArt = 0;
      }
      const auto d = sepa_datei(art, liste, eigenes_konto(), {}, kFreitag16Uhr);
      const std::string datei = std::string("feindlich-") + name + (art == sepa_art::ueberweisungen ? "-ct" : "-dd") + ".xml";
      // Each entry is either in the file or listed with its reason.
      EXPECT_EQ(d.geschrieben.size() + d.ausgelassen.size(), liste.size()) << datei;
      for (const auto& a : d.ausgelassen) EXPECT_FALSE(a.grund.empty()) << datei;
      if (!d.text.empty()) pruefe_bankdaten(d.text, datei, schema);
    }
  }
}

}  // namespace
}  // namespace payments
