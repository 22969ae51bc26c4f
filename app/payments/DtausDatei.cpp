/*
 * Turns a run's header and items into the bytes of a DTAUS file, and formats sums for the note
 * that goes with it. dtaus_datei checks the own account data first, then writes the A record, a C
 * record for each item that grund accepts, and the E record from the count and sums gathered on
 * the way. Records are joined from fixed-width pieces without separators, so a piece of the wrong
 * width would shift what follows it. Widths are therefore checked before a value reaches feld.
 */
#include "app/payments/DtausDatei.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/data/D1_.h"
#include "app/payments/Cent.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/Strings.h"

namespace payments {
namespace {

constexpr int kTextbreite = 27;
constexpr int kBetragsbreite = 11;
constexpr int kAnzahlbreite = 7;
constexpr int kSummenbreite = 13;
constexpr int kNummernbreite = 17;
constexpr int kKontobreite = 10;
constexpr size_t kBlzbreite = 8;

bool euro(const dtaus_kopf& k) { return k.waehrungsfaktor <= 0.99; }

// The characters a DTAUS text field may hold once umlauts and "ß" are
// transcribed: capitals, digits, the blank and a few signs.
bool im_dtaus_satz(char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return std::string_view(" .,&-/+*$%").find(c) != std::string_view::npos;
}

std::string ansi(const std::string& utf8) {
  std::string t = rtl::utf8_to_cp1252(upstr(utf8));
  // A character outside the set becomes a blank instead of being dropped, so the text keeps its
  // length.
  for (char& c : t) {
    if (!im_dtaus_satz(c)) c = ' ';
  }
  return t;
}

bool nur_ziffern(const std::string& s) {
  return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos;
}

std::string ziffern(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c >= '0' && c <= '9') out += c;
  }
  return out;
}

int64_t zahl(const std::string& ziffern_text) {
  return ziffern_text.empty() ? 0 : std::stoll(ziffern_text);
}

// feld pads but does not cut, so a value must pass here first: 99999999999 fits the 11 positions
// of an amount, 100000000000 does not.
bool passt(int64_t x, int w) { return std::to_string(x).size() <= static_cast<size_t>(w); }

std::string feld(int64_t x, int w) { return nullplus(static_cast<double>(x), w); }

// Blanks after the number are accepted, other characters are not: "123 " gives 123, while "12a"
// stops at position 2 and raises. Text that does not start with a number and a number too large
// for the type both leave ende at 0 and raise the same EConvertError.
int64_t eigenes_konto(const std::string& konto) {
  size_t ende = 0;
  int64_t wert = 0;
  try {
    wert = std::stoll(konto, &ende);
  } catch (const std::exception&) {
    ende = 0;
  }
  if (ende == 0 || konto.find_first_not_of(' ', ende) != std::string::npos)
    throw EConvertError("'" + konto + "' ist kein gültiger Integerwert");
  // Wider, it would push every later field of the A and C records.
  if (wert < 0 || !passt(wert, kKontobreite))
    throw EDtausEigeneDaten("Die eigene Kontonummer " + konto + " hat mehr als 10 Stellen.");
  return wert;
}

void pruefe_eigene_daten(const dtaus_kopf& k) {
  if (k.BLZ.size() != kBlzbreite || !nur_ziffern(k.BLZ))
    throw EDtausEigeneDaten("Die eigene Bankleitzahl " + k.BLZ + " ist nicht achtstellig.");
  eigenes_konto(k.Konto);
}

// The pieces add up to 128 characters: 7 for length, type and kind, 43 for bank code, zeros and
// name, 77 for date, account and filling, 1 for the currency mark.
std::string a_satz(const dtaus_kopf& k) {
  std::string s = "0128A";
  s += k.Art == kDtausLastschriften ? "LK" : "GK";
  s += blanksplus(k.BLZ, 1, 8) + nullen(8) + blanksplus(ansi(k.Name), 1, kTextbreite);
  s += makedtastr(k.Datum) + blanks(4) + feld(eigenes_konto(k.Konto), 10) + nullen(10) + blanks(47);
  s += euro(k) ? "1" : " ";
  return s;
}

struct c_werte {
  int64_t blz, konto, cent;
  std::string name, zweck;
};

// The fixed part has 187 characters and an extension 29, two for its kind and 27 of text. Name and
// purpose get at most one extension each, so what lies beyond 54 characters is cut. With both
// extensions the length field says 0245, and 11 blanks fill the record up to two blocks of 128.
std::string c_satz(const dtaus_kopf& k, const c_werte& c) {
  const bool name_lang = c.name.size() > kTextbreite, zweck_lang = c.zweck.size() > kTextbreite;
  const int e = (name_lang ? 1 : 0) + (zweck_lang ? 1 : 0);
  std::string s = feld(187 + 29 * e, 4) + "C" + blanksplus(k.BLZ, 1, 8) + feld(c.blz, 8) + feld(c.konto, 10);
  s += nullen(13) + (k.Art == kDtausLastschriften ? "05" : "51") + "000" + " ";
  // The amount stands in one of two fields and the other holds zeros: the DM layout uses this
  // first one, the euro layout the one after the own account.
  s += euro(k) ? nullen(kBetragsbreite) : feld(c.cent, kBetragsbreite);
  s += blanksplus(k.BLZ, 1, 8) + feld(eigenes_konto(k.Konto), 10);
  s += euro(k) ? feld(c.cent, kBetragsbreite) : nullen(kBetragsbreite);
  s += blanks(3) + blanksplus(c.name, 1, kTextbreite) + blanks(8);
  s += blanksplus(ansi(k.Name), 1, kTextbreite) + blanksplus(c.zweck, 1, kTextbreite);
  s += euro(k) ? "1" : " ";
  s += blanks(2) + feld(e, 2);
  if (name_lang) s += "01" + blanksplus(c.name, 2, kTextbreite);
  if (zweck_lang) s += "02" + blanksplus(c.zweck, 2, kTextbreite);
  return s + blanks(2 * kDtausBlock - static_cast<int>(s.size()));
}

// Also 128 characters, and built last, when d holds the final sums. The amount sum and its zeros
// change places between the layouts, as in the C record.
std::string e_satz(const dtaus_kopf& k, const dtaus_inhalt& d) {
  std::string s = "0128E" + blanks(5) + feld(d.nr1, kAnzahlbreite);
  s += euro(k) ? nullen(kSummenbreite) : feld(d.nr2, kSummenbreite);
  s += feld(d.nr3, kNummernbreite) + feld(d.nr4, kNummernbreite);
  s += euro(k) ? feld(d.nr2, kSummenbreite) : nullen(kSummenbreite);
  return s + blanks(51);
}

// Why the item cannot be written, or empty. Account and bank code go out
// only as typed: dropping a letter or a blank would name another account
// or another bank.
std::string grund(const dtaus_posten& p, int64_t cent) {
  // A code starting with 0 (00000000 too) names no bank.
  if (!isblz(p.BLZ)) return "Bankleitzahl nicht achtstellig oder mit 0 am Anfang";
  if (p.Konto.size() > static_cast<size_t>(kKontobreite) || !nur_ziffern(p.Konto))
    return "Kontonummer fehlt, ist länger als 10 Stellen oder enthält andere Zeichen als Ziffern";
  if (cent <= 0) return "Betrag in ganzen Cent 0 oder negativ";
  if (!passt(cent, kBetragsbreite)) return "Betrag zu groß für den Datensatz";
  return {};
}

}  // namespace

std::string nullen(int n) { return std::string(static_cast<size_t>(std::max(n, 0)), '0'); }

std::string blanks(int n) { return std::string(static_cast<size_t>(std::max(n, 0)), ' '); }

std::string blanksplus(const std::string& s, int teil, int n) {
  const size_t breite = static_cast<size_t>(n);
  if (teil == 2) {
    if (s.size() <= breite) return {};
    std::string t = s.substr(breite, breite);
    return t + blanks(n - static_cast<int>(t.size()));
  }
  if (s.size() >= breite) return s.substr(0, breite);
  return s + blanks(n - static_cast<int>(s.size()));
}

// x must not be negative, since the zeros go in front of the sign: -5 in 4 positions would become
// "00-5".
std::string nullplus(double x, int w) {
  std::string t = std::to_string(std::llround(x));
  if (t.size() < static_cast<size_t>(w)) t.insert(0, static_cast<size_t>(w) - t.size(), '0');
  return t;
}

std::string makedtastr(TDateTime d) {
  Word y, m, t;
  DecodeDate(d, y, m, t);
  char puffer[16];
  // 5 March 2024 becomes "050324".
  std::snprintf(puffer, sizeof puffer, "%02u%02u%02u", t, m, y % 100);
  return puffer;
}

std::string ckto(const std::string& s) { return s.empty() || s.size() > 10 ? std::string() : ziffern(s); }

std::string cblz(const std::string& s) { return s.size() != 8 ? std::string() : ziffern(s); }

namespace {

std::string ohne_symbol(double x, int stellen) {
  const TFormatSettings& fs = rtl::format_settings();
  return Trim(StringReplace(FloatToStrF(x, ffCurrency, 18, stellen), fs.CurrencyString, "", {rfReplaceAll}));
}

}  // namespace

std::string formstr(double x) {
  const int stellen = rtl::format_settings().CurrencyDecimals;
  const std::string s = ohne_symbol(x, stellen);
  return s.empty() ? "0" + (stellen > 0 ? "," + std::string(static_cast<size_t>(stellen), '0') : std::string()) : s;
}

std::string formstr1(double x) { return ohne_symbol(x, 0); }

dtaus_inhalt dtaus_datei(const dtaus_kopf& kopf, const std::vector<dtaus_posten>& posten) {
  pruefe_eigene_daten(kopf);
  dtaus_inhalt d;
  d.bytes = a_satz(kopf);
  for (const auto& p : posten) {
    const int64_t cent = ganze_cent(p.Betrag, kopf.waehrungsfaktor);
    if (std::string warum = grund(p, cent); !warum.empty()) {
      // A left-out item adds to neither bytes nor sums, so the E record matches the C records
      // written, and geschrieben names exactly the payments in the file.
      d.ausgelassen.push_back({p.Referenz, std::move(warum)});
      continue;
    }
    const c_werte c{zahl(cblz(p.BLZ)), zahl(ckto(p.Konto)), cent, ansi(p.Inhaber), ansi(p.Verwendung)};
    d.bytes += c_satz(kopf, c);
    ++d.nr1;
    d.nr2 += c.cent;
    d.nr3 += c.konto;
    d.nr4 += c.blz;
    d.geschrieben.push_back(p.Referenz);
  }
  // The totals are known only after the last item. A run without a usable item passes: it yields
  // an A and an E record with zero sums and an empty geschrieben.
  if (!passt(d.nr1, kAnzahlbreite) || !passt(d.nr2, kSummenbreite) || !passt(d.nr3, kNummernbreite) ||
      !passt(d.nr4, kNummernbreite))
    throw EDtausSumme("Die Summen passen nicht in den E-Satz der DTAUS-Datei.");
  d.bytes += e_satz(kopf, d);
  return d;
}

}  // namespace payments
