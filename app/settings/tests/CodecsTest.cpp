// The text forms of the composite settings, case by case: print defaults
// and their panel, label sheet, price groups, usage sets with their
// variables, currency, interest, letterhead, stamp, footer and status, and
// the charts of accounts.

#include "app/settings/Codecs.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "app/settings/Kontenrahmen.h"

namespace {

using namespace settings;

// Each case turns a page state into the stored text: Ö, S and A hold the three text numbers, P the
// box bits, F the letterhead, K the copies and O the offset. Kinds 75 and 80 keep nothing but the
// offset, 74 drops only the offset, 87 drops the texts and the offset, and 73 keeps everything.
TEST(Druckvorgaben, CheckpanelAppliesTheKindsExceptions) {
  struct Case {
    int code;
    panelzustand zustand;
    std::string stored;
  };
  panelzustand offset1000;
  offset1000.offset = "1000";
  offset1000.kopien = "3";
  offset1000.briefkopf = 2;
  offset1000.textnummern = {4, 5, 6};
  // Box 10 is bit 10, which appears as P1024.
  offset1000.haken.set(10);

  panelzustand bad_numbers;
  bad_numbers.kopien = "zwei";
  // The offset must be a whole number, so "1,5" is stored as 0 rather than rounded.
  bad_numbers.offset = "1,5";
  bad_numbers.textnummern = {-1, -1, -1};

  const Case cases[] = {
      {75, offset1000, "Ö0S0A0P0F0K0O1000E"},
      {80, offset1000, "Ö0S0A0P0F0K0O1000E"},
      {74, offset1000, "Ö4S5A6P1024F2K3O0E"},
      {87, offset1000, "Ö0S0A0P1024F2K3O0E"},
      {73, offset1000, "Ö4S5A6P1024F2K3O1000E"},
      // no letterhead pressed stores 1, copies not a number 1, offset 0
      {72, bad_numbers, "Ö-1S-1A-1P0F1K1O0E"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(druckvorgaben_text(checkpanel(c.code, c.zustand)), c.stored) << c.code;
  }
}

TEST(Druckvorgaben, OfferAddsAAndBruttoWhoseCheckBoxesAreDisabled) {
  panelzustand z;
  z.briefkopf = 3;
  z.haken.set(0);
  z.haken.set(12);  // a stale tick on a disabled box does not count
  z.a_gedrueckt = true;
  z.brutto = true;
  // Box 0 gives 1; 4096 and 8192 are the bits of boxes 12 and 13, which for kind 70 come from the
  // two pressed buttons.
  EXPECT_EQ(checkpanel(70, z).positionen, 1 + 4096 + 8192);
  // The order confirmation has neither pair: its own boxes 12 and 13 count.
  z.haken.set(13);
  EXPECT_EQ(checkpanel(71, z).positionen, 1 + 4096 + 8192);
  z.haken.reset(12);
  z.haken.reset(13);
  // Both buttons are still pressed at this point, so the result 1 shows that kind 71 ignores them.
  EXPECT_EQ(checkpanel(71, z).positionen, 1);
  // "V" and "netto" clear both bits.
  z.a_gedrueckt = false;
  z.brutto = false;
  EXPECT_EQ(checkpanel(70, z).positionen, 1);
}

TEST(Druckvorgaben, MakepanelPerKind) {
  const panel angebot = makepanel(70);
  EXPECT_TRUE(angebot.art_av);
  EXPECT_TRUE(angebot.netto_brutto);
  EXPECT_FALSE(angebot.anlage_sichtbar);
  EXPECT_FALSE(angebot.aktiv.test(12));
  EXPECT_EQ(angebot.titel[8], "Nettopreis a'");
  EXPECT_EQ((std::array<int, 3>{1, 2, 0}), angebot.textverwendung);

  const panel bestellung = makepanel(76);
  EXPECT_EQ(bestellung.titel[2], "Bestellnummer");
  EXPECT_EQ(bestellung.titel[8], "Versand-/Zahlungsart");
  EXPECT_TRUE(bestellung.aktiv.test(13));
  EXPECT_FALSE(bestellung.aktiv.test(6));
  // The order's prices and total, which its form prints only with 2048.
  EXPECT_TRUE(bestellung.aktiv.test(11));
  EXPECT_EQ(bestellung.titel[11], "Preise");
  panelzustand z;
  z.haken.set(11);
  // The bit gets through because kind 76 enables box 11: 2 to the power of 11 is 2048.
  EXPECT_EQ(checkpanel(76, z).positionen, 2048);

  const panel vorgang = makepanel(75);
  // No box can be ticked and copies and letterhead are hidden, which leaves the offset as the
  // visible entry; checkpanel stores kind 75 accordingly.
  EXPECT_TRUE(vorgang.aktiv.none());
  EXPECT_TRUE(vorgang.offset_sichtbar);
  EXPECT_FALSE(vorgang.kopien_sichtbar);
  EXPECT_FALSE(vorgang.briefkopf_sichtbar);

  EXPECT_FALSE(makepanel(74).offset_sichtbar);
  EXPECT_TRUE(makepanel(74).lieferschein_und_rechnung);
  EXPECT_TRUE(makepanel(72).online_lieferungen);
  EXPECT_TRUE(makepanel(87).aktiv.test(10));
  // Box 10 is the only one enabled, which is why the stored text of kind 87 can still carry P1024.
  EXPECT_EQ(makepanel(87).aktiv.count(), 1u);
  EXPECT_TRUE(makepanel(83).aktiv.none());
}

TEST(Etiketten, PartIIsWrittenBackAsRead) {
  // The eight fields go behind the letters A to H in their order, and the start number, passed
  // separately, goes behind I.
  EXPECT_EQ(etiketten_text({"3", "8", "10", "20", "700", "370", "5", "6"}, 4), "A3B8C10D20E700F370G5H6I4J");
  // A start that is empty or not a number counts as 1.
  EXPECT_EQ(etiketten_start(""), 1);
  EXPECT_EQ(etiketten_start("x"), 1);
  EXPECT_EQ(etiketten_start("12"), 12);
}

// The percentage stands before the bar. Behind it, ALLE means all groups, OHNE introduces the
// excluded ones, and a bare list names the included ones. Writing a group that was just read must
// give the same text again, down to the blank in "3, 7".
TEST(Preisgruppen, ReadAndWriteTheThreeForms) {
  struct Case {
    std::string stored;
    std::string prozent;
    warengruppen_wahl wahl;
    std::string memo;
  };
  const Case cases[] = {
      {"15|OHNE 3, 7", "15", warengruppen_wahl::ausser, "3, 7"},
      {"5|2,4", "5", warengruppen_wahl::diese, "2,4"},
      {"10|ALLE", "10", warengruppen_wahl::alle, ""},
  };
  for (const Case& c : cases) {
    const preisgruppe g = preisgruppe_lesen(c.stored);
    EXPECT_EQ(g.prozent, c.prozent) << c.stored;
    EXPECT_EQ(g.wahl, c.wahl) << c.stored;
    EXPECT_EQ(g.memo, c.memo) << c.stored;
    EXPECT_EQ(preisgruppe_text(g.prozent, g.wahl, g.memo), c.stored);
  }
  // An empty setting reads as 0 percent on all groups, and is written back in that full form.
  const preisgruppe leer = preisgruppe_lesen("");
  EXPECT_EQ(leer.prozent, "0");
  EXPECT_EQ(leer.wahl, warengruppen_wahl::alle);
  EXPECT_EQ(preisgruppe_text(leer.prozent, leer.wahl, leer.memo), "0|ALLE");
  // The percentage must be a whole number; "10,5" is written as 0.
  EXPECT_EQ(preisgruppe_text("10,5", warengruppen_wahl::diese, "1"), "0|1");
  // Without a choice there is no valid text, so the caller gets no value instead of a wrong one.
  EXPECT_FALSE(preisgruppe_text("10", warengruppen_wahl::keine, "1").has_value());
}

TEST(Verwendungen, SetTextRoundTripsAndListsTheCommonVariables) {
  const verwendungen v = verwendungen_lesen("*10*11*");
  EXPECT_TRUE(v.test(10));
  EXPECT_TRUE(v.test(11));
  EXPECT_FALSE(v.test(1));  // "*1" is not "*1*"
  EXPECT_EQ(v.count(), 2u);
  EXPECT_EQ(verwendungen_text(v), "*10*11*");
  // The empty set still writes one star, which reads back as no usage.
  EXPECT_EQ(verwendungen_text(verwendungen()), "*");

  // Only variables that both usages 10 and 11 offer are listed, in alphabetical order.
  EXPECT_EQ(variablen_fuer(v),
            (std::vector<std::string>{"BESTELLDATUM", "BESTELLER", "BESTELLNR", "BESTELLUNG", "EIGENERNAME"}));
  EXPECT_EQ(variablen_fuer(verwendungen_lesen("*33*34*")),
            (std::vector<std::string>{"BANKVERBINDUNG", "BANKVERBINDUNG1", "BANKVERBINDUNG2", "EIGENERNAME",
                                      "ERINNERUNGSDATUM", "LETZTEFRIST", "MAHNBETRAG", "MAHNSUMME", "RECHNUNGSDATUM",
                                      "RECHNUNGSNUMMER", "VERZUGDATUM", "ZINSENPLUS"}));
  // With no usage there is nothing to narrow the list, so it holds all 29 variables instead of
  // none.
  EXPECT_EQ(variablen_fuer(verwendungen()).size(), 29u);
  EXPECT_EQ(TextSchl().size(), 29u);
}

TEST(Waehrung, FactorIsShownInvertedAndStoredBack) {
  const waehrung euro = waehrung_lesen("Euro|0,511291881196218");
  EXPECT_EQ(euro.symbol, "Euro");
  // The stored number is the reciprocal of the shown one: 1 / 0.511291881196218 is 1.95583.
  EXPECT_NEAR(euro.faktor, 1.95583, 1e-12);
  EXPECT_EQ(waehrung_text("Euro", 1.95583), "Euro|0,511291881196218");
  EXPECT_EQ(waehrung_text("DM", 1), "DM|1");

  const waehrung kaputt = waehrung_lesen("Euro|x");
  EXPECT_EQ(kaputt.symbol, "Euro");
  // An unreadable factor and a stored 0 both load as 0, which avoids the division. Writing a 0 has
  // no reciprocal and throws.
  EXPECT_EQ(kaputt.faktor, 0);
  EXPECT_EQ(waehrung_lesen("Euro|0").faktor, 0);
  EXPECT_THROW(waehrung_text("Euro", 0), std::invalid_argument);
}

TEST(Verzugszinsen, ChoicesAndPercent) {
  struct Case {
    std::string stored;
    int wahl;
    std::string prozent;
  };
  // The stored texts 0, 1 and 2 are choices; another number is the rate itself as a fraction, so
  // 0,08 becomes choice 3 with 8 percent. Unreadable or empty text falls back to choice 0.
  const Case cases[] = {
      {"0", 0, "0"}, {"1", 1, "5,12"}, {"2", 2, "0"}, {"0,08", 3, "8"}, {"abc", 0, "0"}, {"", 0, "0"},
  };
  for (const Case& c : cases) {
    const verzugszinsen z = verzugszinsen_lesen(c.stored);
    EXPECT_EQ(z.wahl, c.wahl) << c.stored;
    EXPECT_EQ(z.prozent, c.prozent) << c.stored;
  }
  EXPECT_EQ(verzugszinsen_text({3, "8"}), "0,08");
  // Choice 3 with an empty percentage is written as 0, which the next load takes for choice 0.
  EXPECT_EQ(verzugszinsen_text({3, ""}), "0");
  // Outside choice 3 the percentage is for display and is not written.
  EXPECT_EQ(verzugszinsen_text({1, "5,12"}), "1");
}

TEST(Briefkopf, DefaultLoadsInMillimetresAndWritesBackUnchanged) {
  const briefkopf b = briefkopf_lesen("L0T0W19H4A13B10Z7");
  // The stored sizes are a tenth of the shown ones: W19 becomes 190. The array follows the letters
  // L, T, W, H, A and B.
  EXPECT_EQ(b.mm, (std::array<std::string, 6>{"0", "0", "190", "40", "130", "100"}));
  EXPECT_EQ(b.optionen, 7);
  EXPECT_EQ(briefkopf_text(b.mm, b.optionen), "L0T0W19H4A13B10Z7");

  std::array<std::string, 6> mm = b.mm;
  mm[2] = "195";
  // 195 does not divide evenly, so the text gets a decimal comma: 19,5.
  EXPECT_EQ(briefkopf_text(mm, 5), "L0T0W19,5H4A13B10Z5");
  mm[3] = "vier";
  // One unreadable size refuses the whole text, so no half-valid letterhead can be stored.
  EXPECT_FALSE(briefkopf_text(mm, 5).has_value());
}

TEST(Briefkopf, UnreadablePartsFallBack) {
  // The text has an unreadable T and breaks off after H, yet reading it yields usable values
  // instead of failing.
  const briefkopf b = briefkopf_lesen("L1,25TxW2,25H");
  EXPECT_EQ(b.mm[0], "12");  // 12.5 halves to the even neighbour
  EXPECT_EQ(b.mm[1], "1");   // not a number
  EXPECT_EQ(b.mm[2], "22");  // 22.5 → 22
  EXPECT_EQ(b.optionen, 7);  // no option part
  EXPECT_EQ(briefkopf_lesen("L0T0W1H1A1B1Zx").optionen, 7);
  EXPECT_EQ(briefkopf_lesen("L0T0W1H1A1B1Z2").optionen, 2);
}

TEST(Stempel, SizesRoundTrip) {
  const stempel s = stempel_lesen("W4,5H2");
  EXPECT_EQ(s.breite_mm, "45");
  EXPECT_EQ(s.hoehe_mm, "20");
  EXPECT_EQ(stempel_text(s.breite_mm, s.hoehe_mm), "W4,5H2");
  // As with the letterhead, one bad size means no text at all.
  EXPECT_FALSE(stempel_text("x", "20").has_value());
}

TEST(FusszeileUndStatus, Conversions) {
  // The bar typed on the page stands for a line break in the store, and the display turns every
  // break back into a bar.
  EXPECT_EQ(fusszeile_speichern("a|b"), "a\nb");
  EXPECT_EQ(fusszeile_anzeigen("a\nb\nc"), "a|b|c");
  EXPECT_EQ(steuerstatus_anzeigen("1"), "Normal");
  // A number without a known status shows as empty text, the same as a text that is no number.
  EXPECT_EQ(steuerstatus_anzeigen("3"), "");
  EXPECT_EQ(steuerstatus_anzeigen("x"), "");
  EXPECT_EQ(steuerstatus_speichern("§24 UStG (Land-/ Forstwirte)"), "2");
  // Empty text belongs to no status, so there is no number to store.
  EXPECT_FALSE(steuerstatus_speichern("").has_value());
  EXPECT_EQ(steuerstatus_seite(0), "§19 UStG(Kleinunternehmer)");
  EXPECT_EQ(steuerstatus_seite(7), "");
}

TEST(Kontenrahmen, DefaultAccountsByKey) {
  const auto& keys = standardkonto_schluessel();
  auto konto = [&keys](int chart, int key) {
    const auto& konten = *kontenrahmen_liste().at(chart).konten;
    // The key list and each chart's accounts run in parallel, so the position of a key is also the
    // position of its account. A missing key gives -1, which matches none of the expected
    // accounts.
    for (size_t i = 0; i < keys.size(); ++i)
      if (keys[i] == key) return konten[i];
    return -1;
  };
  EXPECT_STREQ(kontenrahmen_liste().at(1).name, "SKR03");
  EXPECT_EQ(konto(1, 100), 1000);
  EXPECT_EQ(konto(1, 21), 8000);
  EXPECT_EQ(konto(1, 83), 3730);
  EXPECT_EQ(konto(2, 100), 1600);
  EXPECT_EQ(konto(12, 13), 3000);
  EXPECT_EQ(kontenrahmen_liste().size(), 14u);
  // The last chart, index 13, has no accounts; konto() must not be asked for it, because it
  // dereferences the optional without a check.
  EXPECT_FALSE(kontenrahmen_liste().back().konten.has_value());
}

}  // namespace
