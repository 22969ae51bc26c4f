// The child of the payment-run kill soak: runs SEPA or DTAUS payment runs on
// one company in a folder, or checks what the runs left, through the
// payment runs' own finishing.
//
// Usage: zr_crash_payment_child <create|run|check> <sepa|dtaus> <mode> <folder> [first run]
//   mode    the database mode the company opens in (0 file, 1 memory)
//   create  makes the company and ends
//   run     from the first run on: stores two open payments, the run's
//           header and entries in one transaction, then finishes the run
//           (bookings and file) and writes "ACK n", until killed
//   check   finishes runs ended between their bookings and their file as
//           the runs' window does at its opening, then writes "FAULT ..."
//           for every file in place whose payments are open (or unknown),
//           every flagged payment without its file, every draft left and
//           every acknowledged run not whole, then "RUNS n" and "done"

#include <cstdio>
#include <exception>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/data/C1_.h"
#include "app/data/CompanyData.h"
#include "app/data/WriteTransaction.h"
#include "app/data/testing/CompanyFixture.h"
#include "app/payments/DtausAbschluss.h"
#include "app/payments/Laufabschluss.h"
#include "app/payments/SepaAbschluss.h"
#include "app/payments/SepaDatei.h"
#include "engine/access/VDRQuery.h"

namespace {

namespace fs = std::filesystem;
using data::testing::company_fixture;

company_fixture open_company(const std::string& folder, int mode) {
  company_fixture::options how;
  how.folder = folder;
  how.datenbankmodus = mode;
  return company_fixture(how);
}

void say(const std::string& line) {
  std::fputs((line + "\n").c_str(), stdout);
  std::fflush(stdout);
}

struct laufart {
  bool sepa;
  std::string kopftabelle() const { return sepa ? "sepa_st" : "dta_st"; }
  std::string nummer(int lauf) const { return (sepa ? "S" : "D") + std::to_string(100000 + lauf); }
  std::string pfad(const std::string& folder, int lauf) const {
    return folder + "/laeufe/" + nummer(lauf) + (sepa ? ".xml" : ".dta");
  }
};

void append(TVDRTable& table, const std::map<std::string, TVariant>& values) {
  table.Append();
  for (const auto& [name, value] : values) table.FieldByName(name).SetAsVariant(value);
  table.Post();
}

// Two open payments and the run that collects them, as the runs' window
// stores them before it finishes the run.
void anlegen(TC1& c1, const laufart& art, const std::string& folder, int lauf) {
  data::write_transaction transaction(c1.transaction_database());
  const std::string nummer = art.nummer(lauf);
  for (int nr : {2 * lauf - 1, 2 * lauf}) {
    append(c1.VKZST, {{"Nr", TVariant(nr)}, {"Kunde", TVariant(1)}, {"Art", TVariant(5)},
                      {"Datum", TVariant(static_cast<double>(EncodeDate(2026, 2, 1)))}, {"Betrag", TVariant(10.0)}});
    if (art.sepa)
      append(c1.SEPA_E, {{"Nummer", TVariant(nummer)}, {"Referenz", TVariant(nr)},
                         {"MRef", TVariant("M" + std::to_string(nr))}, {"MArt", TVariant(3)}});
  }
  append(art.sepa ? c1.SEPA_ST : c1.DTA_ST, {{"Nummer", TVariant(nummer)}, {"Art", TVariant(5)},
                                             {"Zielpfad", TVariant(art.pfad(folder, lauf))}});
  transaction.commit();
}

payments::sepa_eintrag sepa_eintrag(int nr) {
  payments::sepa_eintrag e;
  e.Referenz = nr;
  e.Inhaber = "Kunde " + std::to_string(nr);
  e.IBAN = "DE02120300000000202051";
  e.BIC = "BYLADEM1001";
  e.Betrag = 10;
  e.Verwendung = "Rechnung " + std::to_string(nr);
  e.MRef = "M" + std::to_string(nr);
  e.Faellig = EncodeDate(2026, 3, 10);
  e.SignDat = EncodeDate(2024, 3, 1);
  e.MArt = 3;
  return e;
}

void abschliessen(TC1& c1, const laufart& art, const std::string& folder, int lauf) {
  const std::string nummer = art.nummer(lauf), pfad = art.pfad(folder, lauf);
  const TDateTime heute = EncodeDate(2026, 3, 2);
  if (art.sepa) {
    const payments::sepa_konto konto{"Firma", "DE89370400440532013000", "COBADEFFXXX", "NW", "DE98ZZZ09999999999"};
    const payments::sepa_zeit zeit{EncodeDateTime(2026, 3, 2, 10, 0, 0, 0), EncodeDateTime(2026, 3, 2, 9, 0, 0, 0)};
    const auto inhalt = payments::sepa_datei(payments::sepa_art::basislastschriften,
                                             {sepa_eintrag(2 * lauf - 1), sepa_eintrag(2 * lauf)}, konto, {}, zeit);
    payments::sepa_abschliessen(c1, nummer, payments::kSepaBasis, inhalt, pfad, heute);
    return;
  }
  const payments::dtaus_kopf kopf{payments::kDtausLastschriften, "12030000", "7654321", heute, "Firma", 0.5};
  std::vector<payments::dtaus_posten> posten;
  for (int nr : {2 * lauf - 1, 2 * lauf}) posten.push_back({nr, "Kunde", "1234567", "12030000", 10, "RE"});
  payments::dtaus_abschliessen(c1, nummer, payments::kDtausLastschriften, payments::dtaus_datei(kopf, posten), pfad,
                               heute);
}

int run(const laufart& art, int mode, const std::string& folder, int first) {
  company_fixture company = open_company(folder, mode);
  for (int lauf = first;; ++lauf) {
    anlegen(company.c1(), art, folder, lauf);
    abschliessen(company.c1(), art, folder, lauf);
    say("ACK " + std::to_string(lauf));
  }
}

std::map<std::string, int> flagged() {
  std::map<std::string, int> anzahl;
  const auto q = data::company_query("SELECT exported FROM vkzst");
  q->Open();
  for (; !q->Eof(); q->Next()) ++anzahl[q->Fields()[0].AsString()];
  return anzahl;
}

int check(const laufart& art, int mode, const std::string& folder, const std::set<int>& acknowledged) {
  company_fixture company = open_company(folder, mode);
  payments::laeufe_nachholen(art.kopftabelle());
  const std::map<std::string, int> flags = flagged();
  std::set<std::string> laeufe;
  const auto q = data::company_query("SELECT nummer FROM " + art.kopftabelle());
  q->Open();
  for (; !q->Eof(); q->Next()) laeufe.insert(q->Fields()[0].AsString());
  const std::size_t gespeichert = laeufe.size();
  // A file in place or flags of a run the company no longer knows (its
  // header lost with the session) are looked at all the same.
  for (const auto& [nummer, n] : flags)
    if (!nummer.empty()) laeufe.insert(nummer);
  for (int lauf : acknowledged) laeufe.insert(art.nummer(lauf));
  if (fs::exists(folder + "/laeufe"))
    for (const auto& e : fs::directory_iterator(folder + "/laeufe"))
      if (e.path().extension() != ".neu") laeufe.insert(e.path().stem().string());
  for (const std::string& nummer : laeufe) {
    const int lauf = std::stoi(nummer.substr(1)) - 100000;
    const bool file = fs::exists(art.pfad(folder, lauf));
    const int n = flags.contains(nummer) ? flags.at(nummer) : 0;
    if (file && n == 0) say("FAULT file " + nummer + " in place, its payments open");
    if (!file && n > 0) say("FAULT payments of " + nummer + " flagged, no file");
    if (n != 0 && n != 2) say("FAULT run " + nummer + " half flagged");
    if (acknowledged.contains(lauf) && (!file || n != 2)) say("FAULT acknowledged run " + nummer + " not whole");
  }
  if (fs::exists(folder + "/laeufe"))
    for (const auto& e : fs::directory_iterator(folder + "/laeufe"))
      if (e.path().extension() == ".neu") say("FAULT draft left: " + e.path().filename().string());
  say("RUNS " + std::to_string(gespeichert));
  say("done");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: %s <create|run|check> <sepa|dtaus> <mode> <folder> [first run | acknowledged runs...]\n",
                 argv[0]);
    return 2;
  }
  const std::string mode = argv[1];
  const laufart art{std::string(argv[2]) == "sepa"};
  const int database_mode = std::stoi(argv[3]);
  const std::string folder = argv[4];
  try {
    if (mode == "create") {
      open_company(folder, database_mode);
      return 0;
    }
    if (mode == "run" && argc == 6) return run(art, database_mode, folder, std::stoi(argv[5]));
    if (mode == "check") {
      std::set<int> acknowledged;
      for (int i = 5; i < argc; ++i) acknowledged.insert(std::stoi(argv[i]));
      return check(art, database_mode, folder, acknowledged);
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  std::fprintf(stderr, "unknown mode %s\n", mode.c_str());
  return 2;
}
