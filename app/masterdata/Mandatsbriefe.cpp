/*
 * Prints the two one-page SEPA letters on a report object and supplies their authorisation texts.
 * Company data comes from numbered settings read for today, party data from the address lines and
 * the passed record. Each letter starts with page_setup, which opens the document, places its
 * blocks at fixed positions, lets the wrapped text return the height it reached so that what
 * follows moves with it, and ends with EndDoc. Text widths are measured in the font that is
 * current, so setting the font has to come before measuring a column.
 */
#include "app/masterdata/Mandatsbriefe.h"

#include <QImage>
#include <initializer_list>

#include "app/data/C1_.h"
#include "app/report/RptWorks.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Strings.h"

namespace masterdata {
namespace {

constexpr const char* kSchrift = "Arial";
// These are numbers of company settings, each passed to setting() as its first argument.
constexpr int kName1 = 1, kName2 = 2, kStrasse = 3, kPlz = 4, kOrt = 5, kTelefon = 7, kFax = 8, kEMail = 9;
constexpr int kBank1 = 12, kBic1 = 13, kIban1 = 14, kBank2 = 17, kBic2 = 18, kIban2 = 19;
// kStempelBreite and kStempelHoehe are no settings of their own but parts 3 and 4 of the stamp
// setting, passed as the second argument of setting().
constexpr int kStempel = 22, kStempelBreite = 3, kStempelHoehe = 4, kUstId = 23, kEigenerName = 32;
constexpr int kGlaeubigerId = 175;
// Address lines of a party (TC1::getAdressZeile).
constexpr int kZeileStrasse = 3, kZeilePlzOrt = 4, kZeileFax = 5, kZeileAbsender = 9, kZeileName = 10,
              kZeileName1 = 11, kZeileName2 = 12;
constexpr double kLinks = 1.5, kBreite = 16, kSchritt = 0.5;
// A line end followed by an empty line, which separates paragraphs inside a text given to
// wrapped().
constexpr const char* kAbsatz = "\r\n\r\n";

// EIGENERNAME is a placeholder that with_own_name replaces before printing. It occurs twice here,
// so every occurrence has to be replaced, not just the first.
constexpr const char* kErmaechtigung =
    "Ich ermächtige/ Wir ermächtigen EIGENERNAME, Zahlungen von meinem/ unserem Konto mittels Lastschrift "
    "einzuziehen. Zugleich weise ich mein/ weisen wir unser Kreditinstitut an, die von EIGENERNAME auf mein/ unser "
    "Konto gezogenen Lastschriften einzulösen.";
constexpr const char* kErmaechtigungEinmalig =
    "Ich ermächtige/ Wir ermächtigen EIGENERNAME, einmalig eine Zahlung von meinem/ unserem Konto mittels "
    "Lastschrift einzuziehen. Zugleich weise ich mein/ weisen wir unser Kreditinstitut an, die von EIGENERNAME auf "
    "mein/ unser Konto gezogene Lastschrift einzulösen.";
constexpr const char* kHinweisBasis =
    "Hinweis: Ich kann innerhalb von acht Wochen, beginnend mit dem Belastungsdatum, die Erstattung des belasteten "
    "Betrages verlangen. Es gelten dabei die mit meinem Kreditinstitut vereinbarten Bedingungen.";
constexpr const char* kHinweisFirma =
    "Hinweis: Dieses Lastschriftmandat dient nur dem Einzug von Lastschriften, die auf Konten von Unternehmern "
    "gezogen sind. Ich bin/ wir sind nicht berechtigt, nach der erfolgten Einlösung eine Erstattung des belasteten "
    "Betrages zu verlangen. Ich bin/ wir sind berechtigt, mein/ unser Kreditinstitut bis zum Fälligkeitstag "
    "anzuweisen, Lastschriften nicht einzulösen.";

std::string setting(int number, int part = 0) { return C1->geteinstellungstr(number, part, Date()); }

// Text that is empty or no number counts as 0 instead of raising an error.
double number_or_zero(const std::string& text) {
  double value = 0;
  return TryStrToFloat(text, value) ? value : 0;
}

// Counts characters of a UTF-8 text by skipping continuation bytes, whose top two bits are 10.
// "Müller" has 7 bytes but gives 6.
size_t characters(const std::string& s) {
  size_t n = 0;
  for (const unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}

// The longer by printed width in the current font; the second on a tie.
std::string laengster(TReportWorks& rw, const std::string& a, const std::string& b) {
  return rw.GetTextLength(a) > rw.GetTextLength(b) ? a : b;
}

// Keeps the widest text seen so far. The first one is taken without a comparison, and an empty
// list gives an empty string. Callers use just the width of the result, so it does not matter
// which of two equally wide texts wins.
std::string laengster(TReportWorks& rw, std::initializer_list<std::string> texts) {
  std::string longest;
  bool first = true;
  for (const std::string& text : texts) {
    longest = first ? text : laengster(rw, longest, text);
    first = false;
  }
  return longest;
}

void at(TReportWorks& rw, double x, double y, const std::string& text) {
  rw.GoToXY(x, y);
  rw.Print(text);
}

std::string with_own_name(std::string text) { return StringReplace(text, "EIGENERNAME", setting(kEigenerName), rfReplaceAll); }

// Orientation and margins are set before StartDoc opens the document. Callers print after this and
// close with EndDoc.
void page_setup(TReportWorks& rw, const std::string& title) {
  rw.Title = title;
  rw.SetUnits(uMM);
  rw.SetOrientation(poPortrait);
  rw.SetTopMargin(1);
  rw.SetBottomMargin(1);
  rw.SetLeftMargin(1);
  rw.SetRightMargin(1);
  rw.StartDoc();
}

// Wrapped from y down to limit in the letters' body font; the y reached.
double wrapped(TReportWorks& rw, const std::string& text, double y, double limit) {
  // Starts at y, so that the result is a valid position even if nothing is printed.
  double last = y;
  rw.printwrapped(text, kLinks, kBreite, y, kSchritt, last, limit);
  return last;
}

std::string bank_line(int bank, int iban, int bic) {
  return setting(bank) + " IBAN " + setting(iban) + " BIC " + setting(bic);
}

void fussnote(TReportWorks& rw, double fussy) {
  rw.SetFont(kSchrift, 8);
  rw.FontRegular();
  rw.GoToXY(1, fussy - 0.2);
  rw.LineTo(19, fussy - 0.2);
  const bool eins = !setting(kIban1).empty();
  const bool zwei = !setting(kIban2).empty();
  if (!eins && !zwei) return;
  const std::string head = eins && zwei ? "Bankverbindungen" : "Bankverbindung";
  const double y = eins && zwei ? 26.1 : 26.4;
  rw.FontBold();
  at(rw, kLinks, y, head);
  // Measured while the bold font is still on, because the heading was printed in it. After
  // FontRegular the width would be that of the regular font and no longer match the printed
  // heading.
  const double x = kLinks + rw.GetTextLength(head + "  ");
  rw.FontRegular();
  if (eins && zwei) {
    at(rw, x, 26.1, bank_line(kBank1, kIban1, kBic1));
    at(rw, x, 26.5, bank_line(kBank2, kIban2, kBic2));
  } else {
    // Exactly one IBAN is set here, so if it is not the first it is the second.
    at(rw, x, 26.4, eins ? bank_line(kBank1, kIban1, kBic1) : bank_line(kBank2, kIban2, kBic2));
  }
}

// Puts the stamp picture at y in its configured size. Without a picture, the company's name is
// printed there as text in the font that is current.
void unterschrift(TReportWorks& rw, double y, double limit) {
  TVariant::Bytes bytes;
  C1->geteinstellunggraphic(kStempel, Date(), bytes);
  const QImage picture =
      bytes.empty() ? QImage()
                    : QImage::fromData(reinterpret_cast<const uchar*>(bytes.data()), static_cast<int>(bytes.size()));
  // Covers both a setting without data and data that Qt cannot decode as an image.
  if (picture.isNull()) {
    wrapped(rw, setting(kEigenerName), y, limit);
    return;
  }
  const double w = number_or_zero(setting(kStempel, kStempelBreite));
  const double h = number_or_zero(setting(kStempel, kStempelHoehe));
  rw.StretchGraphic(1.8, y, 1.8 + w, y + h, picture);
}

// Splits a 22-character German IBAN into country code with check digits, bank code and account:
// "DE00123456780123456789" becomes "DE00 12345678 0123456789.". The full stop ends the sentence in
// the letter. The test on from keeps substr from throwing when the IBAN is shorter; the missing
// groups are then empty.
std::string iban_gruppen(const std::string& iban) {
  auto part = [&](size_t from, size_t n) { return from < iban.size() ? iban.substr(from, n) : std::string(); };
  return part(0, 4) + " " + part(4, 8) + " " + part(12, 10) + ".";
}

}  // namespace

// Two choices make up the text. Kinds 1 and 11 authorise a single payment, the others listed
// recurring ones; kinds 11, 13 and 14 carry the note for business accounts, which excludes a
// refund, the lower ones the note on the eight-week refund.
std::string ermaechtigung(int art) {
  const std::string absatz = kAbsatz;
  switch (art) {
    case 3:
    case 4:
    case 5:
      return kErmaechtigung + absatz + kHinweisBasis;
    case 1:
      return kErmaechtigungEinmalig + absatz + kHinweisBasis;
    case 13:
    case 14:
      return kErmaechtigung + absatz + kHinweisFirma;
    case 11:
      return kErmaechtigungEinmalig + absatz + kHinweisFirma;
    default:
      return {};
  }
}

void drucke_umstellung(TReportWorks& rw, const mandat_brief& m) {
  page_setup(rw, "Umstellung Lastschriftverfahren");
  // Each comparison counts as 0 or 1, so this is the number of bank lines that fussnote will
  // print.
  const int banks = !setting(kIban1).empty() + !setting(kIban2).empty();
  // The footer rises by 0.4 per bank line: 26.8 without a bank, 26.4 with one and 26.0 with two.
  // The text has to end 2 above that, at 24.0 with two banks.
  const double fussy = 27 - (0.2 + 0.4 * banks);
  const double limit = fussy - 2;

  rw.SetFont(kSchrift, 16);
  rw.FontBold();
  at(rw, kLinks, 0, setting(kName1));
  at(rw, kLinks, 1, setting(kName2));

  rw.SetFont(kSchrift, 6);
  rw.FontRegular();
  std::string absender = setting(kName1) + "   ";
  // The sender line above the address window takes the second name just when it has at most 14
  // characters, counted as characters so that umlauts do not count double.
  if (characters(setting(kName2)) < 15) absender += setting(kName2) + "   ";
  absender += setting(kStrasse) + "   " + setting(kPlz) + " " + setting(kOrt);
  at(rw, kLinks, 3.9, absender);

  rw.SetFont(kSchrift, 8);
  const std::string heute = DateToStr(Date());
  // Left edge of the right-hand block, chosen so that its widest line ends at 18. It depends on
  // the 8-point font set above.
  const double x = 18 - rw.GetTextLength(laengster(
                            rw, {setting(kStrasse), setting(kPlz) + " " + setting(kOrt), "Telefon " + setting(kTelefon),
                                 heute, "Telefax " + setting(kFax), "E-Mail " + setting(kEMail),
                                 "USt-Id-Nr " + setting(kUstId)}));
  at(rw, x, 3.9, setting(kStrasse));
  at(rw, x, 4.2, setting(kPlz) + " " + setting(kOrt));
  double y = 4.5;
  // The step is added before printing and skipped along with an empty setting, so missing entries
  // leave no gap. With all four present the lines stand at 4.8, 5.1, 5.6 and 6.1, clear of the
  // date at 7.2.
  for (auto [number, text, step] : {std::tuple{kTelefon, "Telefon ", 0.3}, std::tuple{kFax, "Telefax ", 0.3},
                                    std::tuple{kEMail, "E-Mail ", 0.5}, std::tuple{kUstId, "USt-Id-Nr. ", 0.5}}) {
    if (setting(number).empty()) continue;
    y += step;
    at(rw, x, y, text + setting(number));
  }
  rw.SetFont(kSchrift, 10);
  at(rw, x, 7.2, heute);
  for (int line = 1; line <= 4; ++line) at(rw, kLinks, 4.7 + 0.4 * (line - 1), C1->getAdressZeile(line, m.kunde));

  rw.FontBold();
  at(rw, kLinks, 9.5,
     "Gläubiger-Identifikationsnummer " + setting(kGlaeubigerId) + ", Mandatsreferenz " + m.referenz);
  rw.FontRegular();
  at(rw, kLinks, 10.0, "Umstellung der Lastschrifteinzüge vom Einzugsermächtigungsverfahren auf das");
  at(rw, kLinks, 10.5, "SEPA-Basis-Lastschriftverfahren und weitere Nutzung Ihrer Einzugsermächtigung");
  at(rw, kLinks, 11.5, C1->getBriefAnrede(m.kunde, 0));
  const std::string text =
      std::string("wir nutzen bei der mit Ihnen bestehenden Geschäftsbeziehung für Zahlungen die Lastschrift "
                  "(Einzugsermächtigungsverfahren). Als Beitrag zur Schaffung des einheitlichen "
                  "Euro-Zahlungsverkehrsraums (Single Euro Payment Area, SEPA) stellen wir ab dem 1. Februar 2014 auf "
                  "das europaweit einheitliche SEPA-Lastschriftverfahren um. Die von Ihnen am ") +
      m.unterschrieben + " erteilte Einzugsermächtigung wird " +
      "dabei als SEPA-Lastschriftmandat weitergenutzt. Dieses Lastschriftmandat wird durch die " + "Mandatsreferenz " +
      m.referenz + " und unsere Gläubiger-Identifikationsnummer " + setting(kGlaeubigerId) + " " +
      "gekennzeichnet, die von uns bei allen Lastschrifteinzügen angegeben werden. Da diese Umstellung durch " +
      "uns erfolgt, brauchen Sie nichts zu unternehmen." + kAbsatz +
      "Lastschriften werden weiterhin von Ihrem folgenden Konto eingezogen:" + kAbsatz + "IBAN: " +
      iban_gruppen(m.iban) + kAbsatz +
      "Sollten diese Angaben nicht mehr aktuell sein, bitten wir Sie um Nachricht. Ihre IBAN " +
      "finden Sie z. B. auf Ihrem Kontoauszug. Sofern Sie Fragen zu diesem Schreiben haben, kontaktieren " +
      "Sie uns gerne." + kAbsatz + "Mit freundlichen Grüßen";
  // The closing follows the text wherever it ended, with a gap of 0.5.
  y = wrapped(rw, with_own_name(text), 12.2, limit) + 0.5;
  unterschrift(rw, y, limit);
  // Comes after the signature because it switches to the 8-point font, while a name printed in
  // place of the stamp should keep the letter's 10 points.
  fussnote(rw, fussy);
  rw.EndDoc();
}

// The roles are reversed against the other letter: the party stands in the letterhead and sender
// line, the company in the address field, since the party signs the form and sends it back.
void drucke_mandatserteilung(TReportWorks& rw, const mandat_brief& m) {
  page_setup(rw, "Mandatserteilung");
  constexpr double limit = 24.8;
  auto zeile = [&](int line) { return C1->getAdressZeile(line, m.kunde); };

  rw.SetFont(kSchrift, 16);
  rw.FontBold();
  at(rw, kLinks, 0, zeile(kZeileName1));
  at(rw, kLinks, 1, zeile(kZeileName2));
  rw.SetFont(kSchrift, 6);
  rw.FontRegular();
  at(rw, kLinks, 3.9, zeile(kZeileAbsender));

  rw.SetFont(kSchrift, 8);
  const double x =
      18 - rw.GetTextLength(laengster(rw, {zeile(kZeileStrasse), zeile(kZeilePlzOrt), DateToStr(Date())}));
  at(rw, x, 3.9, zeile(kZeileStrasse));
  rw.FontBold();
  at(rw, x, 4.2, zeile(kZeilePlzOrt));
  rw.FontRegular();
  if (!zeile(kZeileFax).empty()) at(rw, x, 4.8, "Telefax " + zeile(kZeileFax));
  // The form carries tomorrow's date, both in the head and in the place and date line for the
  // signature.
  const std::string morgen = DateToStr(Date() + 1);
  rw.SetFont(kSchrift, 10);
  at(rw, x, 7.2, morgen);

  // With a single name line it moves down to 5.1, next to the street at 5.5, so that the address
  // has no gap.
  if (!setting(kName2).empty()) {
    at(rw, kLinks, 4.7, setting(kName1));
    at(rw, kLinks, 5.1, setting(kName2));
  } else {
    at(rw, kLinks, 5.1, setting(kName1));
  }
  at(rw, kLinks, 5.5, setting(kStrasse));
  at(rw, kLinks, 5.9, setting(kPlz) + " " + setting(kOrt));

  rw.FontBold();
  at(rw, kLinks, 10.2, setting(kName1) + " " + setting(kName2));
  at(rw, kLinks, 10.7, setting(kStrasse) + "    " + setting(kPlz) + " " + setting(kOrt));
  at(rw, kLinks, 11.2, "Gläubiger-Identifikationsnummer " + setting(kGlaeubigerId));
  at(rw, kLinks, 11.7,
     "Mandatsreferenz " + (m.referenz.empty() ? std::string("WIRD SEPARAT MITGETEILT") : m.referenz));
  // Kinds above 9 are business mandates, in step with kinds 11, 13 and 14 in ermaechtigung. A new
  // kind has to fit both places.
  at(rw, kLinks, 12.7, m.art > 9 ? "SEPA-Firmenlastschriftmandat" : "SEPA-Lastschriftmandat");
  rw.FontRegular();

  double y = wrapped(rw, with_own_name(ermaechtigung(m.art)), 13.7, limit) + 0.5;
  // The account holder, address, bank and IBAN form one text, each separated by an empty line, so
  // that wrapped() returns the height at which the signature line can follow.
  std::string konto = zeile(kZeileName) + kAbsatz + zeile(kZeileStrasse) + kAbsatz + zeile(kZeilePlzOrt) + kAbsatz +
                      m.bankname;
  if (!m.bic.empty()) konto += ", BIC " + m.bic;
  // The std::string is needed because two plain character pointers cannot be added.
  konto += kAbsatz + std::string("IBAN ") + m.iban;
  y = wrapped(rw, konto, y, limit) + 1;
  at(rw, kLinks, y, C1->getOrt(m.kunde, 0) + ", den " + morgen);
  at(rw, 11, y, ". . . . . . . . . . . . . . . . . . . . . . . . . . . .");
  rw.EndDoc();
}

}  // namespace masterdata
