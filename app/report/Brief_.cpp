/*
 * Prints the head, date and foot of a letter from settings, most of them looked up as of the
 * letter date. formbrief picks the blocks by mode and option bits; the contact block hands back
 * the position from which the date is placed, and the foot comes last. fussnote can also be called
 * alone. Font, cursor and margins are state shared through the report object, so widths have to be
 * measured after the font they are printed in has been set.
 */
#include "app/report/Brief_.h"

#include <QImage>
#include <string>
#include <tuple>
#include <vector>

#include "app/data/C1_.h"
#include "app/data/D1_.h"
#include "app/report/RptHelpers.h"
#include "app/report/RptWorks.h"
#include "platform/rtl/Format.h"

namespace {

// Company settings the letterhead reads.
constexpr int kName1 = 1, kName2 = 2, kStrasse = 3, kPlz = 4, kOrt = 5, kAbsenderzeile = 6;
constexpr int kTelefon = 7, kFax = 8, kEmail = 9;
constexpr int kBankName1 = 12, kBic1 = 13, kIban1 = 14;
constexpr int kBankName2 = 17, kBic2 = 18, kIban2 = 19;
constexpr int kZweiteBank = 20, kBriefkopf = 21, kUstId = 23, kSteuernummer = 25, kIln = 28;
constexpr int kFusszeile = 41, kMobil = 65;

// Parts of the letterhead geometry text ("L0T0W19H4A13B10Z7").
constexpr int kPartL = 1, kPartT = 2, kPartW = 3, kPartH = 4, kPartA = 8, kPartB = 9, kPartZ = 10;

// Option bits of mode 2.
constexpr int kBitAbsender = 1, kBitKontakt = 2, kBitFuss = 4;

// Language texts before the bank lines.
constexpr int kTextGruppe = 9, kTextZweiBanken = 5, kTextEineBank = 6;

constexpr double kRechterRand = 18;  // right edge of the contact block and the date
constexpr double kDatumMinY = 7.6;
constexpr const char* kSchrift = "Arial";

std::string setting(int number, TDateTime at) { return C1->geteinstellungstr(number, 0, at); }

double geometry(int part, double fallback, TDateTime at) {
  // The fallback applies only when the text is not a number; a stored 0 is returned as 0.
  double value = 0;
  return TryStrToFloat(C1->geteinstellungstr(kBriefkopf, part, at), value) ? value : fallback;
}

// Of two texts the wider in the current font, the second on a tie.
const std::string& laengster(TReportWorks& rw, const std::string& a, const std::string& b) {
  return rw.GetTextLength(a) > rw.GetTextLength(b) ? a : b;
}

void picture(TReportWorks& rw, TDateTime at) {
  const double top = rw.TopMargin();
  const double left = rw.LeftMargin();
  // The picture's position counts from the page corner, so the margins are zeroed here and put
  // back at the end; later blocks would otherwise print shifted. With L0 T0 W19 H4 the picture
  // spans 0,0 to 19,4. Bytes that give no image draw nothing.
  rw.SetTopMargin(0);
  rw.SetLeftMargin(0);
  const double l = geometry(kPartL, 1, at), t = geometry(kPartT, 0.5, at);
  const double w = geometry(kPartW, 0, at), h = geometry(kPartH, 0, at);
  TVariant::Bytes bytes;
  C1->geteinstellunggraphic(kBriefkopf, at, bytes);
  const QImage image = QImage::fromData(bytes.data(), static_cast<int>(bytes.size()));
  if (!image.isNull()) rw.StretchGraphic(l, t, l + w, t + h, image);
  rw.SetTopMargin(top);
  rw.SetLeftMargin(left);
}

void namenszeilen(TReportWorks& rw, TDateTime at) {
  rw.SetFont(kSchrift, 16);
  rw.FontBold();
  rw.GoToXY(1.5, 0);
  rw.Print(setting(kName1, at));
  rw.GoToXY(1.5, 1.0);
  rw.Print(setting(kName2, at));
  // The blocks that follow call SetFont but never reset the weight themselves, so bold has to end
  // here.
  rw.FontRegular();
}

void absenderzeile(TReportWorks& rw, TDateTime at) {
  rw.SetFont(kSchrift, 6);
  rw.GoToXY(1.5, 3.9);
  // A sender line of its own replaces the one composed from name and address.
  const std::string eigene = setting(kAbsenderzeile, at);
  if (!eigene.empty()) {
    rw.Print(eigene);
    return;
  }
  // The length is taken from the to_u32 result, not from the bytes: a name of 14 is kept with
  // three spaces after it, one of 15 gives way to two spaces.
  const std::string name2 = setting(kName2, at);
  // A long second name line would crowd the address window's sender line.
  const std::string zweite = report::to_u32(name2).size() < 15 ? name2 + "   " : "  ";
  rw.Print(setting(kName1, at) + " " + zweite + setting(kStrasse, at) + "   " + setting(kPlz, at) + " " +
           setting(kOrt, at));
}

// Returns the block's x and last y, where the date follows.
std::pair<double, double> kontaktblock(TReportWorks& rw, TDateTime at, const std::string& datum,
                                       bool mitsteuer) {
  rw.SetFont(kSchrift, 8);
  const std::string strasse = setting(kStrasse, at);
  const std::string ort = setting(kPlz, at) + " " + setting(kOrt, at);
  // Phone, fax and mobile are read as of today, so an old letter printed again shows current
  // numbers, while address and tax numbers stay those of the letter date.
  const std::string telefon = setting(kTelefon, Date());
  const std::string fax = setting(kFax, Date());
  const std::string mobil = setting(kMobil, Date());
  const std::string email = setting(kEmail, at);
  const std::string email_heute = setting(kEmail, Date());
  const std::string steuernummer = setting(kSteuernummer, at);
  const std::string ustid = setting(kUstId, at);
  const std::string iln = setting(kIln, at);

  // The block is left-aligned at an x that lets the widest of these texts end at the right edge: a
  // width of 4.5 gives x 13.5. The date is among them because the caller prints it at the same x.
  const std::vector<std::string> gemessen = {strasse,          ort,           "Telefon " + telefon,
                                             datum,            "Telefax " + fax, "eMail " + email,
                                             "USt-Id-Nr " + ustid, "Steuernummer " + steuernummer};
  std::string breiteste = gemessen.front();
  for (size_t i = 1; i < gemessen.size(); ++i) breiteste = laengster(rw, breiteste, gemessen[i]);
  const double x = kRechterRand - rw.GetTextLength(breiteste);

  double y = 3.9;
  auto zeile = [&](double schritt, const std::string& text) {
    // Advances before printing, so y is always the last printed line and can be returned as it
    // stands.
    y += schritt;
    rw.GoToXY(x, y);
    rw.Print(text);
  };
  zeile(0, strasse);
  zeile(0.3, ort);
  // Leaves a gap after the address: the first line below lands at 4.8 or 5.0, depending on its
  // step. A missing entry takes no space, and with all seven present the last is at 7.4.
  y = 4.5;
  if (!telefon.empty()) zeile(0.3, "Telefon " + telefon);
  if (!fax.empty()) zeile(0.3, "Telefax " + fax);
  if (!mobil.empty()) zeile(0.3, "Mobiltel " + mobil);
  if (!email_heute.empty()) zeile(0.5, "eMail " + email);
  if (!steuernummer.empty() && mitsteuer) zeile(0.5, "Steuernr. " + steuernummer);
  if (!ustid.empty() && mitsteuer) zeile(0.5, "USt-Id-Nr. " + ustid);
  if (!iln.empty()) zeile(0.5, "ILN:  " + iln);
  return {x, y};
}

// "DE12 34567890 1234567890": 4, 8 and 10 characters.
std::string gruppiert(const std::string& iban) {
  // substr throws when the start lies past the end, so a short or empty number yields empty groups
  // instead.
  auto teil = [&](size_t from, size_t count) { return from < iban.size() ? iban.substr(from, count) : ""; };
  return teil(0, 4) + " " + teil(4, 8) + " " + teil(12, 10);
}

struct bank {
  std::string name, bic, iban;
  std::string zeile() const { return name + "  IBAN  " + gruppiert(iban) + "  BIC  " + bic; }
};

bank lies_bank(int name, int bic, int iban) {
  // Accounts are read as of today, whatever the letter date, so a reprint names the current ones.
  return {setting(name, Date()), setting(bic, Date()), setting(iban, Date())};
}

void bankzeilen(TReportWorks& rw, int sprache, TDateTime at) {
  const bank eins = lies_bank(kBankName1, kBic1, kIban1);
  const bank zwei = lies_bank(kBankName2, kBic2, kIban2);
  // Only the exact text FALSE turns the second bank off; an unset or different value allows it.
  const bool zweite_erlaubt = setting(kZweiteBank, at) != "FALSE";
  rw.FontBold();
  auto zeigen = [&](int text, double y, const std::vector<const bank*>& banken) {
    const std::string label = C1->getstring(sprache, kTextGruppe, text);
    rw.GoToXY(1, y);
    rw.Print(label);
    // Measured while the font is still bold, as the label was printed; after the switch to regular
    // the width would not match. The added 1 is the label's own x.
    const double x = rw.GetTextLength(label + "  ") + 1;
    rw.FontRegular();
    for (const bank* b : banken) {
      rw.GoToXY(x, y);
      rw.Print(b->zeile());
      y += 0.4;
    }
  };
  // A bank counts as present when its IBAN is set. Two banks start at 26.1 and end at 26.5, a
  // single one sits at 26.4, and a second bank standing alone uses the one-bank text.
  if (!eins.iban.empty() && !zwei.iban.empty() && zweite_erlaubt)
    zeigen(kTextZweiBanken, 26.1, {&eins, &zwei});
  else if (!eins.iban.empty())
    zeigen(kTextEineBank, 26.4, {&eins});
  else if (!zwei.iban.empty() && zweite_erlaubt)
    zeigen(kTextEineBank, 26.4, {&zwei});
}

}  // namespace

void fussnote(TReportWorks& rw, int mode, int sprache, float fussy, bool mitbank, TDateTime datum) {
  // Matters to direct callers only, since formbrief asks for a foot just in modes 2 and 3.
  if (mode == 1) return;
  const TDateTime at = getdat(datum);
  rw.SetFont(kSchrift, 8);
  rw.FontRegular();
  const std::string fusszeile = setting(kFusszeile, at);
  // The rule is drawn for bank lines even when the foot text is empty.
  if (mitbank || !fusszeile.empty()) {
    rw.GoToXY(1, fussy - 0.2);
    rw.LineTo(19, fussy - 0.2);
    double last = 0;
    rw.printwrapped(fusszeile, 1, 19, fussy, 0.35, last, 27);
  }
  if (mitbank) bankzeilen(rw, sprache, at);
}

void formbrief(TReportWorks& rw, int mode, TDateTime datum, float datex, float datey, float fussy,
               bool mitfuss, int sprache, bool mitbank, bool mitsteuer) {
  // Only the low byte selects the layout, so 258 acts as 2. Mode 2 draws the picture plus the
  // blocks its option bits allow; mode 3 prints the name lines and ignores the bits.
  const int m = mode % 256;
  const TDateTime at = getdat(datum);
  int bits = 0;
  // Without a readable number all three blocks are on. A stored 5 gives sender line and foot but
  // no contact block, and 0 turns all three off.
  if (!TryStrToInt(C1->geteinstellungstr(kBriefkopf, kPartZ, at), bits)) bits = 7;
  const bool absender = m == 3 || (m == 2 && (bits & kBitAbsender));
  const bool kontakt = m == 3 || (m == 2 && (bits & kBitKontakt));
  const bool fuss = mitfuss && (m == 3 || (m == 2 && (bits & kBitFuss)));

  const std::string datumstext = datetostring(at);
  rw.TextStyle = tsTransparent;
  const double top = rw.TopMargin();
  const double left = rw.LeftMargin();

  if (m == 2) picture(rw, at);
  if (m == 3) namenszeilen(rw, at);
  if (absender) absenderzeile(rw, at);
  double x = datex, y = datey;
  if (kontakt) std::tie(x, y) = kontaktblock(rw, at, datumstext, mitsteuer);

  // Set before the date is measured below, because the right alignment depends on this size.
  rw.SetFont(kSchrift, 10);
  // The contact block ends at 7.4 at the latest, so after it the date starts from 7.6 however many
  // lines were printed.
  if (y < kDatumMinY) y = kDatumMinY;
  // An x of 0 from the caller asks for a right-aligned date.
  if (x == 0) x = kRechterRand - rw.GetTextLength(datumstext);
  if (m < 3) {
    const double a = geometry(kPartA, 0, at), b = geometry(kPartB, 0, at);
    // A and B are positions on the page, not from the margins.
    if (a > 1 && b > 1) {
      x = a - left;
      y = b - top;
    }
  }
  if (x != 0) {
    rw.GoToXY(x, y);
    rw.Print(datumstext);
  }
  if (fuss) fussnote(rw, m, sprache, fussy, mitbank, datum);
}
