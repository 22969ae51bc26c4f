/*
 * Exports the invoices of a span of years as text files, together with the tax keys, parties and
 * articles they refer to. For each year both sides are queried; getartikel turns one invoice into
 * lines with tax key, sign and delivery data, and the yearly collector puts them into the incoming
 * or outgoing list. The parties and articles met on the way gather in the caller's pruefsammlung,
 * so the invoice files have to be made before the party and article files. Lookups go through the
 * shared C1, whose tables keep a current row that a lookup can move.
 */
#include "app/settings/PruefRechnungen.h"

#include <cmath>
#include <utility>

#include "app/data/C1_.h"
#include "app/data/CompanyData.h"
#include "app/settings/PruefFelder.h"
#include "engine/access/VDRQuery.h"
#include "engine/access/VDRTable.h"
#include "engine/sql/parse/VDRSQLQuote.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Strings.h"

namespace settings {
namespace {

namespace fs = std::filesystem;

// Document kinds whose number offsets are shown.
constexpr int kArtLieferschein = 72, kArtRechnung = 73, kArtWareneingang = 77, kArtEingangsrechnung = 78;
// Settings: the company's VAT status and its reverse-charge flag.
constexpr int kFirmenstatus = 29, kDreizehnB = 57;
// Shipping and packaging groups of an invoice's VAT breakdown.
constexpr int kVersandGruppen[] = {11, 12};
// Doubles smaller than this count as zero, so rounding noise makes no shipping line and no tax
// rate: 0.003 is dropped, 0.01 is kept.
constexpr double kCent = 0.004;

struct schluesseltext {
  int schluessel;
  const char* eingang;
  const char* ausgang;  // null: no line in the outgoing file
};
// The numbers must cover what steuerschluessel and versandschluessel return, since the invoice
// lines refer to this list by number.
constexpr schluesseltext kSteuerschluessel[] = {
    {0, "Ohne Steuer wegen Paragraph 19 UStG u.ä.", "Ohne Steuer wegen Paragraph 19 UStG"},
    {1, "Normaler Satz", "Normaler Satz"},
    {2, "Ermäßigter Satz", "Ermäßigter Satz"},
    {3, "Ohne Steuer wegen Pauschalierung Paragraph 24.1.1.1", "Steuer wegen Pauschalierung Paragraph 24.1.1.1"},
    {4, "Ohne Steuer wegen Pauschalierung Paragraph 24.1.1.3", "Steuer wegen Pauschalierung Paragraph 24.1.1.3"},
    {5, "Paragraph 24.1.1.2", "Steuer Paragraph 24.1.1.2"},
    {11, "Empfänger ist Steuerschuldner (Normaler Satz Paragraph 13b UStG)",
     "Ohne Steuer (Normaler Satz Paragraph 13b UStG)"},
    {12, "Empfänger ist Steuerschuldner (Ermäßigter Satz Paragraph 13b UStG)",
     "Ohne Steuer (Ermäßigter Satz Paragraph 13b UStG)"},
    {13, "Empfänger ist Steuerschuldner (Normaler Satz innergemeinschaftlicher Erwerb)", nullptr},
    {14, "Empfänger ist Steuerschuldner (Ermäßigter Satz innergemeinschaftlicher Erwerb)", nullptr},
    {15, "Steuerfrei (innergemeinschaftlicher Erwerb ohne Steuer)", "Ohne Steuer (innergemeinschaftlicher Lieferung)"},
    {16, "Steuerfrei (Import)", "Steuerfrei (Export)"},
    {17, "Steuerfrei (Sonstiges, artikelabhängig)", "Steuerfrei (Sonstiges, artikelabhängig)"},
};
constexpr std::pair<int, const char*> kArtikelSteuerschluessel[] = {
    {0, "Steuerfrei"}, {1, "Normaler Satz"}, {2, "Ermäßigter Satz"}};
constexpr const char* kSchluesselKopf = "Steuerschl;Bezeichnung";
constexpr const char* kKundenLieferantenKopf =
    "KundeLieferant;Name;Land;Plz;Ort;(Umsatz)Steuer(identifikations)nummer;UnternehmenImSinneP13b";
constexpr const char* kArtikelKopf = "Artikelnummer;Bezeichnung;Steuerschl;ImSinneP13b";
constexpr const char* kVersandBezeichnung = "Versand und Verpackung";

std::string ja_nein(bool ja) { return anf(ja ? "ja" : "nein"); }

std::string zahl(int n) { return vdr::sql_integer_literal(n); }

// The side's table names and fields.
struct seitenwissen {
  // Serves as the prefix of the side's tables (vkpos, vkart, vkust, vkrech) and also as the name
  // of the operation column in vkart or ekart.
  const char* kuerzel;     // "vk" / "ek"
  const char* partei;      // VK.Kunde / EK.Lieferant
  const char* status;      // VK.KSteuer / EK.LSteuer
  // An unfinished statement: skontoanteil appends the invoice number and the closing parenthesis.
  // Column 0 must be the credited amount and column 1 the discount.
  const char* zahlungen;   // payments against an invoice: credited, discount
  int schein_art;          // offset kind of the delivery note / goods receipt
};
const seitenwissen& wissen(rechnungsseite seite) {
  static const seitenwissen verkauf{
      "vk", "Kunde", "KSteuer", "SELECT betragangerechnet, betragskonto FROM vkz WHERE (rechnung=", kArtLieferschein};
  static const seitenwissen einkauf{
      "ek", "Lieferant", "LSteuer", "SELECT forderung, skonto FROM ekz WHERE (rechnung=", kArtWareneingang};
  return seite == rechnungsseite::verkauf ? verkauf : einkauf;
}

// The invoice's discount fraction from its payments.
double skontoanteil(const seitenwissen& w, int rechnung) {
  const auto query = data::company_query(w.zahlungen + zahl(rechnung) + ")");
  query->Open();
  double basis = 0, skonto = 0;
  for (; !query->Eof(); query->Next()) {
    basis += query->Fields()[0].AsFloat();
    skonto += query->Fields()[1].AsFloat();
  }
  // No payments, or payments that cancel out, would divide by zero. Credits of 60 and 40 with
  // discounts of 0 and 3 give 3 / 100 = 0.03; negative or tiny fractions become 0.
  if (basis <= 0) return 0;
  const double s = skonto / basis;
  return s < 0.0001 ? 0 : s;
}

// The quantity of invoice nr in a tracking field (" nr(quantity)" runs);
// false when the field has no entry of that invoice.
bool eintrag_von(const std::string& eintraege, int nr, std::string& anzahl) {
  // The leading blank and the parenthesis make the match exact: in " 112(3) 12(4)" invoice 12
  // finds " 12(" and yields "4", not the entry of 112.
  const std::string schluessel = " " + IntToStr(nr) + "(";
  const size_t bei = eintraege.find(schluessel);
  if (bei == std::string::npos) return false;
  const size_t anfang = bei + schluessel.size();
  // If the closing parenthesis is absent, the length becomes huge and substr returns the rest of
  // the field, which the caller's number check then judges.
  anzahl = eintraege.substr(anfang, eintraege.find(')', anfang) - anfang);
  return true;
}

// The unit price of the operation's position of the article; false when
// it has none.
bool einzelpreis(const seitenwissen& w, const std::string& artikel, int vorgang, double& preis) {
  const auto query = data::company_query(std::string("SELECT epreis FROM ") + w.kuerzel + "pos WHERE (artikel=" +
                                         vdr::sql_string_literal(artikel) + ") AND (nr=" + zahl(vorgang) + ")");
  query->Open();
  // Only the first matching row counts, and preis keeps its old value when there is none.
  if (query->Eof()) return false;
  preis = query->Fields()[0].AsFloat();
  return true;
}

}  // namespace

// The company's status picks the rule set, then the operation's status, and only then the
// article's code; the first match wins. With company status 1, operation status 0, article code 1
// and reverse charge the result is 11; without reverse charge it stays 1.
int steuerschluessel(const steuerlage& l) {
  const int k = l.artikelschluessel;
  const int s = l.vorgangsstatus;
  switch (l.firmenstatus) {
    case 0:
      return 0;
    case 1:
      if (s == 2) {
        // The goods leave the company on a sales invoice of a normal
        // operation and on a purchase invoice of a customer's return.
        if (l.verkauf != l.retoure) return 15;
        // Goods coming in: codes 0, 1 and 2 become 15, 13 and 14, and a higher code passes
        // through.
        return k == 0 ? 15 : k == 1 ? 13 : k == 2 ? 14 : k;
      }
      if (s == 3) return 16;
      if (s == 4) return 0;
      if (s == 0 || s == 1 || s == 5 || s == 6) {
        // Reverse charge lifts only codes 1 and 2, to 11 and 12. The zero test comes last, so an
        // article with code 0 ends as 17 with or without the flag.
        int schluessel = k;
        if (l.dreizehn && k == 1) schluessel = 11;
        if (l.dreizehn && k == 2) schluessel = 12;
        return schluessel == 0 ? 17 : schluessel;
      }
      return k;
    // This rule set looks at neither the direction of the goods nor the reverse-charge flag.
    case 2:
      if (s == 2) {
        if (k == 0) return 15;
        if (k == 1 || k == 3 || k == 4 || k == 5) return 13;
        return k == 2 ? 14 : k;
      }
      if (s == 3) return 16;
      if (s == 4) return 0;
      return k;
    default:
      return k;
  }
}

// Keys 1 to 5 claim a tax that a zero rate contradicts, so (1, 0) gives 17 while (1, 19) stays 1.
// Keys such as 0, 11 or 15 already stand for no charged tax and are kept.
int versandschluessel(int schluessel, double satz) {
  return schluessel >= 1 && schluessel <= 5 && std::fabs(satz) < kCent ? 17 : schluessel;
}

// Collects the lines of one invoice in two passes: first the operation's positions whose tracking
// field names the invoice, then the shipping groups of its VAT breakdown. The order matters,
// because shipping takes over the tax key of the last position. When the operation is missing, the
// result keeps its defaults and the collection is untouched.
rechnungsinhalt getartikel(rechnungsseite seite, int vorgang, int rechnung, TDateTime rechnungsdatum,
                           pruefsammlung& sammlung) {
  const seitenwissen& w = wissen(seite);
  const bool verkauf = seite == rechnungsseite::verkauf;
  rechnungsinhalt inhalt;
  TVDRTable& vorgaenge = verkauf ? C1->VK : C1->EK;
  if (!vorgaenge.FindKey({TVariant(vorgang)})) return inhalt;
  inhalt.vorgang_gefunden = true;
  inhalt.partei = vorgaenge.FieldByName(w.partei).AsInteger();
  inhalt.retoure = vorgaenge.FieldByName("Retoure").AsInteger();
  const int status = vorgaenge.FieldByName(w.status).AsInteger();
  inhalt.skonto = skontoanteil(w, rechnung);
  // Only prices carry the sign; the quantity of a return stays as stored, so their product is
  // negative just once.
  const double vorzeichen = inhalt.retoure > 0 ? -1 : 1;

  // The delivery note (goods receipt) belonging to the invoice; without
  // one the invoice date stands for the delivery.
  const int schein = verkauf ? C1->VKgetLiefFromRech(vorgang, rechnung) : C1->EKgetLiefFromRech(vorgang, rechnung);
  TVDRTable& scheine = verkauf ? C1->VKLIEF : C1->EKLIEF;
  TDateTime lieferdatum = rechnungsdatum;
  // A note number whose record is not found still appears in the line, but the date then remains
  // the invoice date.
  if (schein != 0 && scheine.FindKey({TVariant(vorgang), TVariant(schein)}))
    lieferdatum = scheine.FieldByName("Datum").AsDateTime();
  // 0 means no note and gets no offset; note 5 with an offset of 100 is shown as 105.
  const int scheinspalte = schein == 0 ? 0 : schein + C1->getOffset(w.schein_art);

  const bool dreizehn_firma = C1->geteinstellungstr(kDreizehnB, 0, 0) == "TRUE";
  const bool dreizehn_partei = C1->getDreizehn(inhalt.partei);
  steuerlage lage;
  // The status is asked for the delivery date, so lieferdatum has to be settled before this point.
  lage.firmenstatus = C1->geteinstellung(kFirmenstatus, lieferdatum);
  lage.vorgangsstatus = status;
  lage.verkauf = verkauf;
  lage.retoure = inhalt.retoure > 0;

  const auto positionen = data::company_query(std::string("SELECT artikel, uposnr, rechnung FROM ") + w.kuerzel +
                                              "art WHERE (" + w.kuerzel + "=" + zahl(vorgang) + ")");
  positionen->Open();
  // Stays 0 when no position yields a line, and shipping then starts from key 0.
  int letzter_schluessel = 0;
  for (; !positionen->Eof(); positionen->Next()) {
    std::string anzahltext;
    if (!eintrag_von(positionen->Fields()[2].AsString(), rechnung, anzahltext)) continue;
    // Counted before the quantity and price are checked, so that a skipped line leaves gemeint
    // above the number of lines.
    ++inhalt.gemeint;
    const std::string artikel = positionen->Fields()[0].AsString();
    // Entered even if the line or the whole invoice is left out later.
    sammlung.artikel.insert(artikel);
    double anzahl = 0, preis = 0;
    // A quantity that is no number or a position without a price leaves
    // the line out, and with it the whole invoice.
    if (!TryStrToFloat(Trim(anzahltext), anzahl) || !einzelpreis(w, artikel, vorgang, preis)) continue;
    // Tax data belongs to the part before the asterisk: "4711*rot" is looked up as "4711", and a
    // number without one is used whole.
    const std::string stamm = artikel.substr(0, artikel.find('*'));
    lage.artikelschluessel = C1->getArtikelsteuerschl(stamm);
    lage.dreizehn = dreizehn_firma && C1->getArtikeldreizehn(stamm) && dreizehn_partei;
    letzter_schluessel = steuerschluessel(lage);
    inhalt.posten.push_back({artikel, anzahl, preis * vorzeichen, IntToStr(positionen->Fields()[1].AsInteger()),
                             scheinspalte, lieferdatum, letzter_schluessel});
  }

  const auto ust = data::company_query(std::string("SELECT art, satz, netto FROM ") + w.kuerzel +
                                       "ust WHERE (nr=" + zahl(rechnung) + ") ORDER BY art");
  ust->Open();
  for (; !ust->Eof(); ust->Next()) {
    const int gruppe = ust->Fields()[0].AsInteger();
    const double netto = ust->Fields()[2].AsFloat();
    if (gruppe != kVersandGruppen[0] && gruppe != kVersandGruppen[1]) continue;
    if (std::fabs(netto) < kCent) continue;
    // Count and line rise together here, so a shipping charge cannot make an invoice incomplete.
    ++inhalt.gemeint;
    letzter_schluessel = versandschluessel(letzter_schluessel, ust->Fields()[1].AsFloat());
    inhalt.posten.push_back({kVersandArtikel, 1, netto * vorzeichen, "", 0, lieferdatum, letzter_schluessel});
  }
  return inhalt;
}

std::string rechnungskopf(bool eingang) {
  return std::string("Nummer;Datum;Pos;Anzahl;Artikelnummer;Einzelpreis;Preis;") +
         (eingang ? "ErhalteneSkonti" : "GewaehrteSkonti") + ";Endpreis;KundeLieferant;Steuerschl;Lieferschein;Lieferdatum";
}

// The discount is written negated, so that price plus discount gives the final price. With epreis
// 10, quantity 3 and s 0.02 the amounts before conversion are 30, -0.6 and 29.4; a return with
// epreis -10 gives -30, 0.6 and -29.4. The field order must match rechnungskopf.
std::string rechnungszeile(int nummer, TDateTime datum, int partei, double s, double faktor,
                           const rechnungsposten& p) {
  const double preis = p.epreis * p.anzahl;
  return datensatz({IntToStr(nummer), m_str(datum), anf(p.pos), anzahlstr(p.anzahl), anf(p.artikel),
                    betragstr(p.epreis, faktor), betragstr(preis, faktor), betragstr(-(preis * s), faktor),
                    betragstr(preis - preis * s, faktor), IntToStr(partei), IntToStr(p.steuerschl),
                    IntToStr(p.lieferschein), m_str(p.lieferdatum)});
}

namespace {

void schreibe_schluessel(const fs::path& ordner) {
  std::vector<std::string> eingang{kSchluesselKopf}, ausgang{kSchluesselKopf};
  for (const schluesseltext& t : kSteuerschluessel) {
    eingang.push_back(datensatz({IntToStr(t.schluessel), anf(t.eingang)}));
    if (t.ausgang != nullptr) ausgang.push_back(datensatz({IntToStr(t.schluessel), anf(t.ausgang)}));
  }
  schreibe_pruefdatei(ordner / kEingangSteuerDatei, eingang);
  schreibe_pruefdatei(ordner / kAusgangSteuerDatei, ausgang);
}

// Only the file name is searched, not the folder: rechnungseingangXXXX.txt becomes
// rechnungseingang2023.txt. A name without the mark comes back unchanged, so all years would then
// share one path.
fs::path jahrespfad(const fs::path& muster, int jahr) {
  std::string name = muster.filename().string();
  const size_t bei = name.find("XXXX");
  if (bei != std::string::npos) name.replace(bei, 4, IntToStr(jahr));
  return muster.parent_path() / name;
}

// The invoices of one side in the year, each line into the incoming or
// the outgoing list by the side and the operation's return flag.
void sammle_jahr(rechnungsseite seite, int jahr, double faktor, std::vector<std::string>& eingang,
                 std::vector<std::string>& ausgang, pruefsammlung& sammlung) {
  const bool verkauf = seite == rechnungsseite::verkauf;
  const int offset = C1->getOffset(verkauf ? kArtRechnung : kArtEingangsrechnung);
  const auto rechnungen = data::company_query(
      std::string("SELECT vorgang, nr, datum FROM ") + wissen(seite).kuerzel + "rech WHERE (datum>=" +
      vdr::sql_date_literal(EncodeDate(jahr, 1, 1)) + ") AND (datum<=" + vdr::sql_date_literal(EncodeDate(jahr, 12, 31)) +
      ") ORDER BY vorgang, nr");
  rechnungen->Open();
  for (; !rechnungen->Eof(); rechnungen->Next()) {
    const int vorgang = rechnungen->Fields()[0].AsInteger();
    const int nr = rechnungen->Fields()[1].AsInteger();
    const TDateTime datum = rechnungen->Fields()[2].AsDateTime();
    const rechnungsinhalt inhalt = getartikel(seite, vorgang, nr, datum, sammlung);
    if (!inhalt.vorgang_gefunden) {
      // The message shows the number with its offset: stored number 12 with offset 1000 in
      // operation 7 reads "Rechnung 1012 (Vorgang 7)".
      sammlung.ohne_vorgang.push_back((verkauf ? "Rechnung " : "Eingangsrechnung ") + IntToStr(nr + offset) +
                                      " (Vorgang " + IntToStr(vorgang) + ")");
      continue;
    }
    // Noted ahead of the completeness test, so the party file also lists parties whose invoice is
    // left out.
    sammlung.parteien.insert(inhalt.partei);
    // An invoice is exported whole or not at all: three counted positions with two lines write
    // nothing.
    if (inhalt.gemeint != static_cast<int>(inhalt.posten.size())) continue;
    // A return turns the direction: goods sent back to a supplier are an
    // incoming invoice's counterpart, goods taken back from a customer an
    // outgoing one's.
    const bool nach_ausgang = verkauf == (inhalt.retoure < 1);
    std::vector<std::string>& ziel = nach_ausgang ? ausgang : eingang;
    for (const rechnungsposten& p : inhalt.posten)
      ziel.push_back(rechnungszeile(nr + offset, datum, inhalt.partei, inhalt.skonto, faktor, p));
  }
}

}  // namespace

void erzeugerechnungsfiles(const fs::path& eingang, const fs::path& ausgang, int von, int bis, double faktor,
                           pruefsammlung& sammlung) {
  schreibe_schluessel(eingang.parent_path());
  for (int jahr = von; jahr <= bis; ++jahr) {
    // Both lists start afresh with their heading each year, so a year without invoices still
    // yields two files, as the index expects.
    std::vector<std::string> ein{rechnungskopf(true)}, aus{rechnungskopf(false)};
    sammle_jahr(rechnungsseite::einkauf, jahr, faktor, ein, aus, sammlung);
    sammle_jahr(rechnungsseite::verkauf, jahr, faktor, ein, aus, sammlung);
    schreibe_pruefdatei(jahrespfad(eingang, jahr), ein);
    schreibe_pruefdatei(jahrespfad(ausgang, jahr), aus);
  }
}

void erzeugekundenlieferantenfile(const fs::path& datei, const pruefsammlung& sammlung) {
  // The lookups move the party table: its numbers are read first.
  std::vector<int> nummern;
  for (C1->KK.First(); !C1->KK.Eof(); C1->KK.Next()) {
    const int nr = C1->KK.FieldByName("Nr").AsInteger();
    if (sammlung.parteien.count(nr) != 0) nummern.push_back(nr);
  }
  std::vector<std::string> zeilen{kKundenLieferantenKopf};
  for (const int nr : nummern) {
    // The VAT identification number has priority; the plain tax number fills the shared column
    // only when it is empty.
    const std::string ustid = C1->getUStIdNr(nr);
    zeilen.push_back(datensatz({IntToStr(nr), anf(C1->getKKbez(nr)), anf(C1->getLand(nr, 0)), anf(C1->getPlz(nr, 0)),
                                anf(C1->getOrt(nr, 0)), anf(ustid.empty() ? C1->getSteuernummer(nr) : ustid),
                                ja_nein(C1->getDreizehn(nr))}));
  }
  schreibe_pruefdatei(datei, zeilen);
}

void erzeugeartikelfile(const fs::path& datei, const pruefsammlung& sammlung) {
  std::vector<std::string> schluessel{kSchluesselKopf};
  for (const auto& [nr, text] : kArtikelSteuerschluessel) schluessel.push_back(datensatz({IntToStr(nr), anf(text)}));
  schreibe_pruefdatei(datei.parent_path() / kArtikelSteuerDatei, schluessel);

  // The lookups move the article tables: the rows are read first.
  std::vector<std::pair<std::string, std::string>> artikel;
  for (C1->AEI.First(); !C1->AEI.Eof(); C1->AEI.Next()) {
    const std::string nummer = C1->AEI.FieldByName("Artikelnummer").AsString();
    if (sammlung.artikel.count(nummer) != 0)
      artikel.emplace_back(C1->AEI.FieldByName("Artikelstamm").AsString(), nummer);
  }
  std::vector<std::string> zeilen{kArtikelKopf};
  for (const auto& [stamm, nummer] : artikel)
    zeilen.push_back(datensatz({anf(nummer), anf(C1->artikelbezeichnung(stamm, nummer)),
                                IntToStr(C1->getArtikelsteuerschl(stamm)), ja_nein(C1->getArtikeldreizehn(stamm))}));
  // Written whether or not shipping was charged, so that the "Shipping" article number of an
  // invoice line finds its entry in this table.
  zeilen.push_back(datensatz({anf(kVersandArtikel), anf(kVersandBezeichnung), "1", ja_nein(false)}));
  schreibe_pruefdatei(datei, zeilen);
}

}  // namespace settings
