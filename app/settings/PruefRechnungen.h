#pragma once
// The invoice, party and article files of the tax-audit data: one incoming
// and one outgoing invoice file per year with a line per invoiced position
// and shipping charge, the tax-key files, and the parties and articles the
// invoices of the period name.

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "platform/rtl/DateTime.h"

namespace settings {

inline constexpr const char* kEingangSteuerDatei = "eingangsteuerkeys.txt";
inline constexpr const char* kAusgangSteuerDatei = "ausgangsteuerkeys.txt";
inline constexpr const char* kArtikelSteuerDatei = "artikelsteuerkeys.txt";
inline constexpr const char* kKundenLieferantenDatei = "kundenlieferanten.txt";
inline constexpr const char* kArtikelDatei = "artikel.txt";
// "XXXX" stands for the year.
inline constexpr const char* kEingangMuster = "rechnungseingangXXXX.txt";
inline constexpr const char* kAusgangMuster = "rechnungsausgangXXXX.txt";
// The article number of a shipping and packaging line.
inline constexpr const char* kVersandArtikel = "Shipping";

// What decides the tax key of an invoiced position.
struct steuerlage {
  int artikelschluessel = 1;  // VAT code of the master article
  int firmenstatus = 1;       // setting 29 on the delivery date
  int vorgangsstatus = 0;     // VK.KSteuer / EK.LSteuer
  bool verkauf = true;        // a sales invoice
  bool retoure = false;       // of a return operation
  bool dreizehn = false;      // reverse charge: company, article and party
};
int steuerschluessel(const steuerlage& lage);
// A shipping line at the VAT rate satz: a taxed key becomes "tax free,
// other" when the rate is 0.
int versandschluessel(int schluessel, double satz);

enum class rechnungsseite { verkauf, einkauf };

// One line of an invoice file before it is put into its text form.
struct rechnungsposten {
  std::string artikel;
  double anzahl = 0;
  double epreis = 0;  // negated for a return operation
  std::string pos;    // empty for a shipping line
  int lieferschein = 0;
  TDateTime lieferdatum = 0;
  int steuerschl = 0;
};

// The lines of one invoice. gemeint counts every position matched to the
// invoice and every shipping charge; an invoice whose lines fall short of
// it (a position without price or readable quantity) contributes nothing.
struct rechnungsinhalt {
  bool vorgang_gefunden = false;
  int partei = 0;
  int retoure = 0;
  double skonto = 0;
  int gemeint = 0;
  std::vector<rechnungsposten> posten;
};

// What the invoice writer leaves for the party and article writers, and the
// invoices it passed over because their operation is gone.
struct pruefsammlung {
  std::set<int> parteien;
  std::set<std::string> artikel;
  std::vector<std::string> ohne_vorgang;
};

// The lines of invoice rechnung (stored number) of operation vorgang;
// articles matched to it enter the article list.
rechnungsinhalt getartikel(rechnungsseite seite, int vorgang, int rechnung, TDateTime rechnungsdatum,
                           pruefsammlung& sammlung);

// The invoice files' column headers.
std::string rechnungskopf(bool eingang);
// One file line of an invoice line: shown number, invoice date, party,
// discount fraction s and the currency factor.
std::string rechnungszeile(int nummer, TDateTime datum, int partei, double s, double faktor,
                           const rechnungsposten& p);

// The tax-key files beside the incoming path, then each year's pair from
// von to bis (none when bis < von), "XXXX" in the paths replaced by the
// year; amounts converted by faktor.
void erzeugerechnungsfiles(const std::filesystem::path& eingang, const std::filesystem::path& ausgang, int von,
                           int bis, double faktor, pruefsammlung& sammlung);
// The parties of the list, in the table's key order.
void erzeugekundenlieferantenfile(const std::filesystem::path& datei, const pruefsammlung& sammlung);
// "artikelsteuerkeys.txt" beside it, then the articles of the list in key
// order and the shipping line.
void erzeugeartikelfile(const std::filesystem::path& datei, const pruefsammlung& sammlung);

}  // namespace settings
