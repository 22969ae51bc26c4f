/*
 * Translates settings between the single strings they are stored as and the separate fields a
 * settings page edits. Most formats come as a reading and a writing function that must agree on
 * marker letters, separators and units, so a change to one needs the same change in the other.
 * Reading falls back to defaults on unreadable text, while several writers answer nullopt or throw
 * so that no half-valid value is built. For print defaults, makepanel describes what a document
 * kind offers, and checkpanel uses that description to filter the page's state before
 * druckvorgaben_text turns the result into text. The lookup tables are built on first use and then
 * stay unchanged.
 */
#include "app/settings/Codecs.h"

#include <cmath>
#include <stdexcept>

#include "platform/rtl/Format.h"
#include "platform/rtl/Rounding.h"

namespace settings {
namespace {

// The fallback replaces text that is no whole number; a number that parses is passed on without a
// range check.
int int_or(const std::string& text, int fallback) {
  int value = 0;
  return TryStrToInt(text, value) ? value : fallback;
}

// Keeps unreadable text apart from a real 0, which the callers treat differently.
std::optional<double> number(const std::string& text) {
  double value = 0;
  if (!TryStrToFloat(text, value)) return std::nullopt;
  return value;
}

// The text between the first occurrence of `from` and the first of `to`.
std::string between(const std::string& text, char from, char to) {
  // Both searches start at the beginning of the text, so a missing marker, or an end marker
  // standing before the start marker, gives an empty string. With 'W' and 'H', "W3H4" gives "3".
  const size_t a = text.find(from);
  const size_t b = text.find(to);
  if (a == std::string::npos || b == std::string::npos || b <= a) return std::string();
  return text.substr(a + 1, b - a - 1);
}

std::string after(const std::string& text, char from) {
  const size_t a = text.find(from);
  return a == std::string::npos ? std::string() : text.substr(a + 1);
}

// Both ends of a range are included, so {4, 15} sets twelve usages and {34, 34} sets one.
verwendungen usages(std::initializer_list<std::pair<int, int>> ranges) {
  verwendungen v;
  for (const auto& [first, last] : ranges)
    for (int n = first; n <= last; ++n) v.set(n);
  return v;
}

// These are bits 12 and 13, the same places as the last two checkboxes. They do not collide
// because kind 70, which alone uses them this way, leaves those two checkboxes inactive.
constexpr int kAV = 4096;
constexpr int kBrutto = 8192;

}  // namespace

// ---- Print defaults ----

std::string druckvorgaben_text(const druckvorgaben& v) {
  // Each number ends at the next letter and "E" closes the last one. Texts 1 and 2, no attachment
  // text, positions 1087, form 1, one copy and offset 0 give "Ö1S2A0P1087F1K1O0E".
  return "Ö" + IntToStr(v.eroeffnung) + "S" + IntToStr(v.schluss) + "A" + IntToStr(v.anlage) + "P" +
         IntToStr(v.positionen) + "F" + IntToStr(v.formular) + "K" + IntToStr(v.kopien) + "O" + IntToStr(v.offset) +
         "E";
}

const std::vector<belegart>& belegarten(int liste) {
  // The index is not checked, so liste must be 0 to 3. The numbers beside the names are the codes
  // that makepanel and checkpanel switch on.
  static const std::vector<belegart> lists[4] = {
      {{"Angebot", 70},
       {"Auftragsbestätigung", 71},
       {"Lieferschein", 72},
       {"Rechnung", 73},
       {"Lieferschein und Rechnung", 74},
       {"Vorgang", 75}},
      {{"Bestellung", 76}, {"Eingangslieferung", 77}, {"Eingangsrechnung", 78}, {"Gutschrift", 79}, {"Vorgang", 80}},
      {{"Lager -> Produktion", 81},
       {"Lager -> Verbrauch", 82},
       {"Lager -> Schwund", 83},
       {"Lager -> Lager", 84},
       {"Produktion -> Lager", 85}},
      {{"Mahnungen, Briefe", 87}},
  };
  return lists[liste];
}

panel makepanel(int code) {
  // The index of a caption is also its bit in positionen. aktiv tells which boxes the kind offers,
  // and titel_gesetzt which captions have been set for it; a box can be active without the latter,
  // as bit 10 is.
  panel p;
  p.titel = {"Position Nr.",
             "Artikelnummer",
             "Anzahl",
             "Einheit",
             "Bezeichnung",
             "Beschreibung",
             "Listenpreis a'",
             "Rabatt",
             "Zahlungshinweis",
             "Gesamtpreis",
             "Stempel und Unterschrift",
             "Gesamtsumme angeben",
             "Lieferfrist",
             "Umsatzsteuerausweis"};
  // Bits 0 to 5 start with their plain captions; a kind sets the others it
  // uses.
  for (int bit = 0; bit < 6; ++bit) p.titel_gesetzt.set(bit);
  auto enable = [&p](std::initializer_list<int> bits) {
    for (int b : bits) p.aktiv.set(b);
  };
  auto texte = [&p](int a, int b, int c) { p.textverwendung = {a, b, c}; };
  // The seven boxes most document kinds share; all ticked, they make 63 + 1024 = 1087.
  auto base = [&] { enable({0, 1, 2, 3, 4, 5, 10}); };
  switch (code) {
    case 70:
      base();
      // Together with the base this activates bits 0 to 11, at most 4095, which leaves bits 12 and
      // 13 free for kAV and kBrutto.
      enable({6, 7, 8, 9, 11});
      for (int bit : {6, 7, 9, 11}) p.titel_gesetzt.set(bit);
      p.titel[8] = "Nettopreis a'";
      p.titel_gesetzt.set(8);
      texte(1, 2, 0);
      p.anlage_sichtbar = false;
      p.art_av = true;
      p.netto_brutto = true;
      break;
    case 71:
      base();
      enable({11, 12, 13});
      p.titel_gesetzt.set(12);
      p.titel_gesetzt.set(13);
      p.titel[11] = "Preise";
      p.titel_gesetzt.set(11);
      texte(4, 5, 6);
      break;
    case 72:
      base();
      enable({11, 9});
      p.titel[11] = "Preise";
      p.titel_gesetzt.set(11);
      // Bit 9 carries the total price for kind 70 but the items still to be delivered here, so a
      // stored bit can be read only together with its document kind.
      p.titel[9] = "nachzuliefernde Pos. aufführen";
      p.titel_gesetzt.set(9);
      p.check115 = true;
      texte(7, 8, 9);
      p.online_lieferungen = true;
      break;
    case 73:
      base();
      enable({6, 7, 8});
      p.titel[6] = "Lieferschein Nr.";
      p.titel_gesetzt.set(6);
      p.titel[7] = "Preise brutto";
      p.titel_gesetzt.set(7);
      p.check116 = true;
      texte(10, 11, 12);
      break;
    case 74:
      base();
      enable({7, 9, 8});
      p.titel[7] = "Preise brutto";
      p.titel_gesetzt.set(7);
      p.titel[9] = "nachzuliefernde Pos. aufführen";
      p.titel_gesetzt.set(9);
      p.check115 = p.check116 = true;
      texte(13, 14, 15);
      // Matches checkpanel, which forces the offset of this kind to 0 whatever the hidden field
      // holds.
      p.offset_sichtbar = false;
      p.lieferschein_und_rechnung = true;
      break;
    case 76:
      // The purchase order prints its prices and total only with "Preise"
      // (2048), so the page offers it there too: without it every change
      // here would drop the prices from the order's defaults.
      enable({0, 1, 2, 3, 4, 5, 10, 13, 8, 11});
      p.titel[11] = "Preise";
      p.titel_gesetzt.set(11);
      p.titel_gesetzt.set(13);
      // From here the captions move up by one bit against the other kinds: the quantity sits on
      // bit 3 instead of 2, the unit on 4 instead of 3. Code that reads the order's bits has to
      // follow this shift.
      p.titel[2] = "Bestellnummer";
      p.titel_gesetzt.set(2);
      p.titel[3] = "Anzahl";
      p.titel_gesetzt.set(3);
      p.titel[4] = "Einheit";
      p.titel_gesetzt.set(4);
      p.titel[5] = "Bezeichnung";
      p.titel_gesetzt.set(5);
      p.titel[8] = "Versand-/Zahlungsart";
      p.titel_gesetzt.set(8);
      p.check116 = true;
      texte(21, 22, 23);
      break;
    case 79:
      base();
      enable({7});
      p.titel[7] = "Preise brutto";
      p.titel_gesetzt.set(7);
      texte(24, 25, 26);
      break;
    case 75:
    case 80:
      // No box is active for these two, and checkpanel keeps nothing but the offset for them.
      texte(0, 0, 0);
      p.anlage_sichtbar = false;
      p.kopien_sichtbar = false;
      p.briefkopf_sichtbar = false;
      break;
    case 77:
    case 78:
    case 87:
      // Bit 10 is the one box offered, so positionen can be just 0 or 1024.
      enable({10});
      texte(0, 0, 0);
      p.anlage_sichtbar = false;
      break;
    // Any code without a case of its own lands here too; with no active box, its positionen is 0.
    default:  // 81-85
      texte(0, 0, 0);
      p.anlage_sichtbar = false;
      break;
  }
  return p;
}

druckvorgaben checkpanel(int code, const panelzustand& z) {
  // The panel is rebuilt from the code, so what the page showed does not matter, just what the
  // kind allows.
  const panel p = makepanel(code);
  druckvorgaben v;
  // Anything outside 1 to 3 counts as form 1.
  v.formular = z.briefkopf >= 1 && z.briefkopf <= 3 ? z.briefkopf : 1;
  // The mask drops ticks left over from another kind: with every box ticked, kind 77 still yields
  // 1024.
  v.positionen = static_cast<int>((z.haken & p.aktiv).to_ulong());
  // These two choices are no checkboxes and are added after the mask, which would otherwise remove
  // them. Kind 70 with all boxes and both choices gives 4095 + 4096 + 8192 = 16383.
  if (p.art_av && z.a_gedrueckt) v.positionen |= kAV;
  if (p.netto_brutto && z.brutto) v.positionen |= kBrutto;
  v.eroeffnung = z.textnummern[0];
  v.schluss = z.textnummern[1];
  v.anlage = z.textnummern[2];
  // Unreadable input means one copy and no offset, so a cleared field does not stop the saving.
  v.kopien = int_or(z.kopien, 1);
  v.offset = int_or(z.offset, 0);
  switch (code) {
    case 74:
      v.offset = 0;
      break;
    case 75:
    case 80: {
      druckvorgaben nur_offset;
      // The list is positional, with offset as the seventh member, so reordering druckvorgaben
      // would put the value elsewhere. Form and copies become 0 as well.
      nur_offset = {0, 0, 0, 0, 0, 0, v.offset};
      return nur_offset;
    }
    case 87:
      // Kind 87 offers no texts, so numbers still held in the page state are cleared; positions,
      // form and copies stay.
      v.eroeffnung = v.schluss = v.anlage = 0;
      v.offset = 0;
      break;
    default:
      break;
  }
  return v;
}

// ---- Label sheet ----

std::string etiketten_text(const std::array<std::string, 8>& teile, int estart) {
  std::string text;
  // The eight parts get the letters 'A' to 'H', followed by 'I' for the start label and a closing
  // 'J'. The cast is needed because 'A' + i is an integer, which cannot be joined to a string.
  // Parts "1" to "8" with start 3 give "A1B2C3D4E5F6G7H8I3J".
  for (size_t i = 0; i < teile.size(); ++i) text += static_cast<char>('A' + i) + teile[i];
  return text + "I" + IntToStr(estart) + "J";
}

// A missing or unreadable start means the first label.
int etiketten_start(const std::string& teil_i) { return int_or(teil_i, 1); }

// ---- Price groups ----

preisgruppe preisgruppe_lesen(const std::string& wert) {
  preisgruppe g;
  // An unset group counts as 0 percent and keeps the default choice of preisgruppe.
  if (wert.empty()) {
    g.prozent = "0";
    return g;
  }
  const size_t bar = wert.find('|');
  g.prozent = bar == std::string::npos ? std::string() : wert.substr(0, bar);
  // The order of the tests matters: "ALLE" anywhere in the value wins, then "OHNE", and what is
  // left is a plain list of groups.
  if (wert.find("ALLE") != std::string::npos) {
    g.wahl = warengruppen_wahl::alle;
  } else if (const size_t ohne = wert.find("OHNE"); ohne != std::string::npos) {
    g.wahl = warengruppen_wahl::ausser;
    // Five characters skip "OHNE" and its blank, so "10|OHNE 3,4" gives "3,4". The length check
    // covers a value ending right after the word, where substr would throw.
    g.memo = ohne + 5 < wert.size() ? wert.substr(ohne + 5) : std::string();
  } else {
    g.wahl = warengruppen_wahl::diese;
    // Without a bar neither percentage nor list can be told apart, and both stay empty.
    g.memo = bar == std::string::npos ? std::string() : wert.substr(bar + 1);
  }
  return g;
}

std::optional<std::string> preisgruppe_text(const std::string& prozent, warengruppen_wahl wahl,
                                            const std::string& memo) {
  // The percentage is stored as a whole number; text that does not parse as one becomes 0.
  const std::string p = IntToStr(int_or(prozent, 0));
  switch (wahl) {
    case warengruppen_wahl::alle:
      return p + "|ALLE";
    case warengruppen_wahl::ausser:
      return p + "|OHNE " + memo;
    case warengruppen_wahl::diese:
      return p + "|" + memo;
    // Without a choice there is nothing to store, which nullopt tells the caller.
    case warengruppen_wahl::keine:
      break;
  }
  return std::nullopt;
}

// ---- Usage sets ----

verwendungen verwendungen_lesen(const std::string& text) {
  // The stars on both sides keep 1 from matching inside 11: "*11*" does not contain "*1*".
  // Neighbouring numbers share a star, as in "*1*2*". Numbers outside 1 to 35 are ignored.
  verwendungen v;
  for (int n = 1; n <= 35; ++n)
    if (text.find("*" + IntToStr(n) + "*") != std::string::npos) v.set(n);
  return v;
}

std::string verwendungen_text(const verwendungen& v) {
  // The leading star serves as the left one of the first number; an empty set is stored as "*".
  std::string text = "*";
  for (size_t n = 0; n < v.size(); ++n)
    if (v.test(n)) text += IntToStr(static_cast<int>(n)) + "*";
  return text;
}

const std::vector<TTextSchl>& TextSchl() {
  // Static because two table rows keep its c_str() pointer; a local string would leave them
  // dangling after the first call.
  static const std::string gebuehr =
      "\"[x.xx] [Währungssymbol]\" (+ evtl: \" und uns berechneter "
      "Retourengebühren in Höhe von [x.xx] "
      "[Währungssymbol]\")";
  // The third column holds the usages in which a variable may appear, in the same numbering that
  // verwendungen_lesen and verwendungen_text use.
  static const std::vector<TTextSchl> table = {
      {"1MAHNUNGSDATUM", "\"[Datum der 1. Mahnung]\"", usages({{34, 34}})},
      {"ANFRAGEDATUM", "\"[Anfragedatum]\"", usages({{1, 2}})},
      {"ANFRAGENR", "\"[Anfragenummer]\"", usages({{1, 2}})},
      {"ANFRAGENRDATUM", "\"Nr. [Anfragenummer] vom [Anfragedatum]\"", usages({{1, 2}})},
      {"ANGEBOTSDATUM", "\"[Angebotsdatum]\"", usages({{21, 23}})},
      {"BANKVERBINDUNG", "\"[IBAN],  bei [Bank] (BIC: [BIC])\" Ihrer ersten Bankverbindung", usages({{30, 34}})},
      {"BANKVERBINDUNG1", "\"[IBAN] bei [Bank] (BIC: [BIC])\" Ihrer ersten Bankverbindung", usages({{30, 34}})},
      {"BANKVERBINDUNG2", "\"[IBAN] bei [Bank] (BIC: [BIC])\" Ihrer zweiten Bankverbindung", usages({{30, 34}})},
      {"BESTELLDATUM", "\"[Bestelldatum]\"", usages({{4, 15}, {24, 26}})},
      {"BESTELLER", "\"[Besteller]\"", usages({{4, 15}, {24, 26}})},
      {"BESTELLNR", "\"[Bestellnummer]\"", usages({{4, 15}, {24, 26}})},
      {"BESTELLUNG", "\"Nr. [Bestellnummer] vom [BESTELLdatum]\"", usages({{4, 15}, {24, 26}})},
      {"EIGENERNAME", "\"[Firmenname]\" wie unter Einstellung-Betrieb angegeben",
       usages({{1, 2}, {4, 15}, {21, 26}, {31, 35}})},
      {"ERINNERUNGSDATUM", "\"[Datum Zahlungserinnerung]\"", usages({{33, 34}})},
      {"FREIBLEIBENDBIS", "Angebot bleibt bis zum \"[xx.xx.xxxx]\" verbindlich", usages({{1, 2}})},
      {"GEBUEHR1MAHNUNG", gebuehr.c_str(), usages({{33, 33}})},
      {"GEBUEHR2MAHNUNG", gebuehr.c_str(), usages({{34, 34}})},
      {"INKLEXKL", "je nach Sachverhalt: \"zuzüglich\" oder \"inklusive\"", usages({{1, 2}})},
      {"KUNDEBANK", "\"IBAN [IBAN]\"", usages({{30, 31}})},
      {"LETZTEFRIST", "\"[Datum der Mahnung zuzügl. eingestellter Mahnabstand]\"", usages({{30, 34}})},
      {"MAHNBETRAG", "\"[x.xx] [Währungssymbol]\" Betrag der Forderung", usages({{30, 34}})},
      {"MAHNSUMME", "\"[x.xx] [Währungssymbol]\" Betrag der Forderung+Gebühen+Zinsen", usages({{30, 34}})},
      {"RECHNUNGSDATUM", "\"[Rechnungsdatum]\"", usages({{30, 34}})},
      {"RECHNUNGSNUMMER", "\"[Rechnung]/[Auftrag]\"", usages({{30, 34}})},
      {"RETOURENGEBUEHR", "\"[x.xx] [Währungssymbol]\"", usages({{30, 31}})},
      {"VERZUGDATUM", "\"[ein Tag nach Fälligkeit der Forderung]\"", usages({{32, 34}})},
      {"ZINSENPLUS",
       "\"zuzüglich bisher aufgelaufener Verzugszinsen ([eingestellter "
       "Zinssatz] %p.a.) in Höhe von [x.xx] "
       "[Währungssysmbol]\"",
       usages({{32, 34}})},
      {"MANDAT", "\"[Mandatsreferenz]\"", usages({{30, 30}})},
      {"MANDATDATUM", "\"[Datum der Mandatserteilung]\"", usages({{30, 30}})},
  };
  return table;
}

// A variable is offered when it fits every chosen usage, not just one of them: for usages 1 and 4
// that leaves EIGENERNAME alone. An empty choice excludes nothing and lists the whole table.
std::vector<std::string> variablen_fuer(const verwendungen& v) {
  std::vector<std::string> names;
  for (const TTextSchl& t : TextSchl())
    if ((v & ~t.verwendung).none()) names.emplace_back(t.schl);
  return names;
}

// ---- Currency ----

waehrung waehrung_lesen(const std::string& wert) {
  waehrung w;
  const size_t bar = wert.find('|');
  // Without a bar the length is npos, so the whole text becomes the symbol and the factor keeps
  // its default.
  w.symbol = wert.substr(0, bar);
  if (bar == std::string::npos) return w;
  const std::optional<double> f = number(wert.substr(bar + 1));
  // The reciprocal is what is stored: 0.5 reads as factor 2. A stored 0 or unreadable text leaves
  // the default instead of dividing by zero.
  if (f && *f != 0) w.faktor = 1 / *f;
  return w;
}

std::string waehrung_text(const std::string& symbol, double faktor) {
  // A factor of 0 would store an infinite reciprocal and an infinite one would store 0, so both
  // are refused. Callers have to expect the exception.
  if (faktor == 0 || !std::isfinite(faktor)) throw std::invalid_argument("Faktor 0");
  return symbol + "|" + FloatToStr(1 / faktor);
}

// ---- Interest ----

verzugszinsen verzugszinsen_lesen(const std::string& wert) {
  verzugszinsen z;
  const double v = number(wert).value_or(0);
  // One number carries two meanings: 0, 1 and 2 are fixed choices, anything else is a rate as a
  // fraction, so 0.08 is choice 3 with 8 percent. The comparisons allow 0.004 either way, so 0.003
  // still reads as choice 0. Unreadable text also counts as 0.
  if (std::fabs(v) < 0.004) {
    z.wahl = 0;
  } else if (std::fabs(v - 1) < 0.004) {
    z.wahl = 1;
    // Filled in for this choice when reading; verzugszinsen_text ignores it and stores just the 1.
    z.prozent = FloatToStr(5.12);
  } else if (std::fabs(v - 2) < 0.004) {
    z.wahl = 2;
  } else {
    z.wahl = 3;
    z.prozent = FloatToStr(v * 100);
  }
  return z;
}

std::string verzugszinsen_text(const verzugszinsen& z) {
  if (z.wahl != 3) return IntToStr(z.wahl);
  const std::optional<double> p = number(z.prozent);
  // An unreadable rate is stored as "0", which reads back as choice 0.
  return p ? FloatToStr(*p / 100) : std::string("0");
}

// ---- Letterhead, stamp, footer, status ----

std::string briefkopf_teil(const std::string& wert, int n) {
  // Part n lies between the n-th letter and the one after it; the seventh runs from 'Z' to the
  // end. In "L1T2W3H4A5B6Z7" part 3 is "3". n must be 1 to 7, since it indexes the letters
  // unchecked.
  static constexpr char tags[] = "LTWHABZ";
  if (n == 7) return after(wert, 'Z');
  return between(wert, tags[n - 1], tags[n]);
}

std::string cm_zu_mm(const std::string& cm) {
  const std::optional<double> v = number(cm);
  // A missing measure reads as 1 mm, whereas mm_zu_cm rejects unreadable input.
  if (!v) return "1";
  // Rounds to whole millimetres, so a stored 2.54 cm is shown as 25 and goes back as 2.5 once
  // saved.
  return IntToStr(Round(*v * 10));
}

std::optional<std::string> mm_zu_cm(const std::string& mm) {
  const std::optional<double> v = number(mm);
  if (!v) return std::nullopt;
  return FloatToStr(*v / 10);
}

briefkopf briefkopf_lesen(const std::string& wert) {
  briefkopf b;
  for (int i = 0; i < 6; ++i) b.mm[i] = cm_zu_mm(briefkopf_teil(wert, i + 1));
  // Without readable options all three bits are on; the mask drops higher bits from a stored
  // number.
  b.optionen = int_or(briefkopf_teil(wert, 7), 7) & 7;
  return b;
}

std::optional<std::string> briefkopf_text(const std::array<std::string, 6>& mm, int optionen) {
  static constexpr char tags[] = "LTWHAB";
  std::string text;
  for (int i = 0; i < 6; ++i) {
    const std::optional<std::string> cm = mm_zu_cm(mm[i]);
    // One unreadable measure rejects the whole letterhead, so no partly filled value can be
    // stored.
    if (!cm) return std::nullopt;
    text += tags[i] + *cm;
  }
  return text + "Z" + IntToStr(optionen & 7);
}

stempel stempel_lesen(const std::string& wert) {
  // The height is the last part and has no closing letter, so it is taken up to the end of the
  // text.
  return {cm_zu_mm(between(wert, 'W', 'H')), cm_zu_mm(after(wert, 'H'))};
}

std::optional<std::string> stempel_text(const std::string& breite_mm, const std::string& hoehe_mm) {
  const std::optional<std::string> w = mm_zu_cm(breite_mm);
  const std::optional<std::string> h = mm_zu_cm(hoehe_mm);
  if (!w || !h) return std::nullopt;
  return "W" + *w + "H" + *h;
}

std::string fusszeile_speichern(std::string editor) {
  // Line breaks are stored as such and shown as '|' in the one-line editor. A bar typed there
  // therefore means a line break and cannot be kept as a character.
  for (char& c : editor)
    if (c == '|') c = '\n';
  return editor;
}

std::string fusszeile_anzeigen(std::string wert) {
  for (char& c : wert)
    if (c == '\n') c = '|';
  return wert;
}

const std::array<const char*, 3>& steuerstatus_eintraege() {
  // The position of an entry is its stored number, so reordering the list would change the meaning
  // of saved settings.
  static const std::array<const char*, 3> items = {"§19 UStG (Kleinunternehmer)", "Normal",
                                                   "§24 UStG (Land-/ Forstwirte)"};
  return items;
}

std::string steuerstatus_anzeigen(const std::string& wert) {
  // -1 stands for unreadable text and fails the range check, so it shows as empty, like a number
  // outside 0 to 2.
  const int n = int_or(wert, -1);
  return n >= 0 && n <= 2 ? steuerstatus_eintraege()[n] : std::string();
}

std::optional<std::string> steuerstatus_speichern(const std::string& eintrag) {
  for (int n = 0; n < 3; ++n)
    if (eintrag == steuerstatus_eintraege()[n]) return IntToStr(n);
  return std::nullopt;
}

std::string steuerstatus_seite(int wert) {
  // The wording for 0 and 2 differs from the list entries, so these texts cannot be passed to
  // steuerstatus_speichern.
  switch (wert) {
    case 0:
      return "§19 UStG(Kleinunternehmer)";
    case 1:
      return "Normal";
    case 2:
      return "§24 USt (Land-, Forstwirtsch.)";
    default:
      return std::string();
  }
}

}  // namespace settings
