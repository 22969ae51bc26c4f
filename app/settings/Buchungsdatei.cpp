/*
 * Turns the rows of one booking list into a semicolon-separated text file for the accounts.
 * buchungsdatei_zeilen reads and filters the rows and has dateizeile format each one;
 * buchungsdatei_bytes encodes the result for the two writing functions. Beside this path,
 * bereits_gestempelt finds documents already stamped with another list, and doppelexport_frage
 * words the question about exporting them again.
 */
#include "app/settings/Buchungsdatei.h"

#include <cmath>
#include <cstdio>
#include <exception>
#include <set>
#include <utility>

#include "app/data/CompanyData.h"
#include "app/payments/Dateiablage.h"
#include "app/settings/Buchungslauf.h"
#include "engine/access/VDRQuery.h"
#include "engine/sql/parse/VDRSQLQuote.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/Rounding.h"

namespace settings {

namespace {

constexpr char kTrenner = ';';

std::string datum_text(TDateTime d) {
  unsigned short jahr = 0, monat = 0, tag = 0;
  DecodeDate(d, jahr, monat, tag);
  char puffer[32];
  std::snprintf(puffer, sizeof puffer, "%02u.%02u.%04u", unsigned{tag}, unsigned{monat}, unsigned{jahr});
  return puffer;
}

}  // namespace

// Trailing zeros go, then a bare point, and the point becomes a comma: 12.5 gives "12,5" and 100
// gives "100". This needs at least one decimal in kDateiDezimalen, or the loop would eat the zeros
// of "100" itself. A tiny negative amount that rounds to zero would leave "-0", hence the extra
// test.
std::string dateizahl(double x) {
  const double gerundet = rtl::round_money(x);
  char puffer[64];
  std::snprintf(puffer, sizeof puffer, "%.*f", kDateiDezimalen, gerundet);
  std::string text = puffer;
  while (text.back() == '0') text.pop_back();
  if (text.back() == '.') text.pop_back();
  if (text == "-0") text = "0";
  if (const size_t punkt = text.find('.'); punkt != std::string::npos) text[punkt] = ',';
  return text;
}

// Keeps free text from splitting a field or a line: "Miete; Mai" becomes "Miete, Mai", and line
// breaks become blanks.
std::string dateitext(const std::string& text) {
  std::string feld = text;
  for (char& c : feld) {
    // Compared unsigned, because bytes of UTF-8 umlauts may be negative as char and would pass for
    // control characters.
    const auto byte = static_cast<unsigned char>(c);
    if (c == kTrenner)
      c = ',';
    else if (byte < 0x20 || byte == 0x7F)
      c = ' ';
  }
  return feld;
}

std::string dateizeile(const datei_zeile& z, double faktor) {
  std::string zeile;
  // Every field ends with the separator, the last one included, so a line always holds nine of
  // them.
  const auto feld = [&zeile](const std::string& f) { zeile += f + kTrenner; };
  feld(datum_text(z.BeDatum));
  // A missing document number is written as six blanks, unlike a stored 0, which is written as
  // "0".
  feld(z.Beleg ? std::to_string(*z.Beleg) : std::string(6, ' '));
  feld(std::to_string(z.Soll));
  feld(std::to_string(z.Haben));
  // The factor applies to the gross amount alone; the rate is a fraction, so 0.19 is written as
  // "19".
  feld(dateizahl(z.BetragB * faktor));
  feld(dateizahl(z.UStSatz * 100));
  feld(std::to_string(z.Schl1));
  feld(dateitext(z.Kommentar));
  feld(dateitext(z.KAKS));
  return zeile;
}

std::vector<std::string> buchungsdatei_zeilen(int nummer, bool nach_datum, double faktor) {
  std::string sql = "SELECT * FROM dpn WHERE nummer=" + vdr::sql_integer_literal(nummer);
  // The index settles the order among rows of the same date.
  sql += nach_datum ? "\nORDER BY bedatum, index" : "\nORDER BY index";
  const auto q = data::company_query(sql);
  std::vector<std::string> zeilen;
  for (q->Open(); !q->Eof(); q->Next()) {
    datei_zeile z;
    z.BetragB = q->FieldByName("BetragB").AsFloat();
    // The limit is compared with the stored amount, before the factor is applied.
    if (z.BetragB <= kDateiMindestbetrag) continue;
    z.BeDatum = q->FieldByName("BeDatum").AsDateTime();
    if (!q->FieldByName("Beleg").IsNull()) z.Beleg = q->FieldByName("Beleg").AsInteger();
    z.Soll = q->FieldByName("Soll").AsInteger();
    z.Haben = q->FieldByName("Haben").AsInteger();
    z.UStSatz = q->FieldByName("UStSatz").AsFloat();
    z.Schl1 = q->FieldByName("Schl1").AsInteger();
    z.Kommentar = q->FieldByName("Kommentar").AsString();
    z.KAKS = q->FieldByName("KAKS").AsString();
    zeilen.push_back(dateizeile(z, faktor));
  }
  return zeilen;
}

// Looks up the list number stamped on the document behind each row; null, 0 and the list's own
// number do not count. Documents are told apart by kind and number together, so rows (1,7), (1,7)
// and (2,7) would make two.
fremde_stempel bereits_gestempelt(int nummer) {
  fremde_stempel stempel;
  std::set<std::pair<int, int>> belege;
  const auto q = data::company_query("SELECT art, referenz FROM dpn WHERE nummer=" + vdr::sql_integer_literal(nummer));
  for (q->Open(); !q->Eof(); q->Next()) {
    const int art = q->FieldByName("Art").AsInteger();
    // This range check also guards the index into kBelegtabellen below.
    if (art < kDpnVerkauf || art > kDpnInventur) continue;
    const auto beleg = data::company_query(std::string("SELECT pn FROM ") + kBelegtabellen[art] + " WHERE nr=" +
                                           vdr::sql_integer_literal(q->FieldByName("Referenz").AsInteger()));
    beleg->Open();
    if (beleg->Eof() || beleg->Fields()[0].IsNull()) continue;
    const int liste = beleg->Fields()[0].AsInteger();
    if (liste == 0 || liste == nummer) continue;
    // A document books on several rows of the list: it counts once.
    belege.emplace(art, q->FieldByName("Referenz").AsInteger());
    stempel.listen.insert(liste);
  }
  stempel.belege = static_cast<int>(belege.size());
  return stempel;
}

// Expects at least one foreign list; an empty stempel would give a sentence without a list number.
// Lists 3 and 5 appear as "3, 5".
std::string doppelexport_frage(const fremde_stempel& stempel) {
  std::string listen;
  for (const int liste : stempel.listen) listen += (listen.empty() ? "" : ", ") + std::to_string(liste);
  return std::to_string(stempel.belege) + (stempel.belege == 1 ? " Beleg dieser Buchungsliste wurde" : " Belege dieser Buchungsliste wurden") +
         " bereits mit der Buchungsliste " + listen +
         " exportiert. Ein weiterer Export übergibt sie ein zweites Mal an die Buchhaltung.\n\nTrotzdem exportieren?";
}

std::string buchungsdatei_bytes(const std::vector<std::string>& zeilen) {
  std::string bytes;
  for (const std::string& z : zeilen) bytes += rtl::utf8_to_cp1252(z) + "\r\n";
  return bytes;
}

bool buchungsdatei_schreiben(const std::string& pfad, const std::vector<std::string>& zeilen) {
  // A bare file name is refused, as it would land in whatever directory is current.
  if (pfad.empty() || !std::filesystem::path(pfad).has_parent_path()) return false;
  try {
    payments::datei_ersetzen(pfad, buchungsdatei_bytes(zeilen));
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool buchungsdatei_ablegen(const std::string& pfad, int nummer, const std::vector<std::string>& zeilen,
                           const std::function<void()>& stempeln) {
  if (pfad.empty() || !std::filesystem::path(pfad).has_parent_path()) return false;
  try {
    // The bytes are complete before the call starts, so a failing conversion returns false before
    // stempeln can run.
    payments::nach_buchung_ablegen(pfad, buchungsdatei_bytes(zeilen), std::to_string(nummer), stempeln);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace settings
