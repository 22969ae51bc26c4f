/*
 * Tells which payments a run may still take, and finishes runs that ended between the commit and
 * the placing of their file. A payment's exported field holds the number of its run, and the
 * checks are queries on it. anderen_laeufen finds payments held by other runs, nicht_frei adds the
 * deleted ones, and nur_offene turns the result into an exception. laeufe_nachholen goes from the
 * stored target paths to the drafts beside them and asks whether each draft's run was committed.
 */
#include "app/payments/Laufabschluss.h"

#include <filesystem>
#include <set>

#include "app/data/CompanyData.h"
#include "app/payments/Dateiablage.h"
#include "engine/access/VDRQuery.h"
#include "engine/sql/parse/VDRSQLQuote.h"

namespace payments {

namespace fs = std::filesystem;

bool lauf_gebucht(const std::string& nummer) {
  const std::string nr = vdr::sql_string_literal(nummer);
  // The number alone does not tell which table the run paid from, so both are asked.
  for (const char* tabelle : {"vkzst", "ekz"}) {
    const auto q = data::company_query(std::string("SELECT COUNT(*) FROM ") + tabelle + " WHERE (exported=" + nr + ")");
    q->Open();
    if (!q->Eof() && q->Fields()[0].AsInteger() > 0) return true;
  }
  return false;
}

std::map<int, std::string> anderen_laeufen(const std::string& zahlungstabelle, const std::string& nummer,
                                           const std::vector<int>& referenzen) {
  std::map<int, std::string> vergeben;
  // Without references the query would read "IN ()", which is not valid standard SQL.
  if (referenzen.empty()) return vergeben;
  std::string liste;
  for (int r : referenzen) liste += (liste.empty() ? "" : ",") + vdr::sql_integer_literal(r);
  const auto q = data::company_query("SELECT nr, exported FROM " + zahlungstabelle + " WHERE (nr IN (" + liste +
                                     ")) AND (exported<>'') AND (exported<>" + vdr::sql_string_literal(nummer) + ")");
  for (q->Open(); !q->Eof(); q->Next()) vergeben[q->Fields()[0].AsInteger()] = q->Fields()[1].AsString();
  return vergeben;
}

std::map<int, std::string> nicht_frei(const std::string& zahlungstabelle, const std::string& nummer,
                                      const std::vector<int>& referenzen) {
  std::map<int, std::string> vergeben;
  for (const auto& [nr, lauf] : anderen_laeufen(zahlungstabelle, nummer, referenzen)) vergeben[nr] = "Lauf " + lauf;
  if (referenzen.empty()) return vergeben;
  // Starts with all references and strikes out the rows found, so what is left has no row any
  // more. For 4, 7 and 9, with 7 held by run 12 and 9 deleted, the result is 7 "Lauf 12" and 9
  // "Zahlung gelöscht".
  std::set<int> fehlend(referenzen.begin(), referenzen.end());
  std::string liste;
  for (int r : fehlend) liste += (liste.empty() ? "" : ",") + vdr::sql_integer_literal(r);
  const auto q = data::company_query("SELECT nr FROM " + zahlungstabelle + " WHERE (nr IN (" + liste + "))");
  for (q->Open(); !q->Eof(); q->Next()) fehlend.erase(q->Fields()[0].AsInteger());
  for (int nr : fehlend) vergeben[nr] = kZahlungGeloescht;
  return vergeben;
}

void nur_offene(const std::string& zahlungstabelle, const std::string& nummer, const std::vector<int>& geschrieben) {
  if (geschrieben.empty()) throw ELaufVergeben(kNichtsZuTun);
  const std::map<int, std::string> vergeben = nicht_frei(zahlungstabelle, nummer, geschrieben);
  if (vergeben.empty()) return;
  std::string text = "Der Lauf " + nummer + " wird nicht ausgeführt, Zahlungen darin sind schon mit anderen Läufen "
                     "ausgeführt oder gelöscht:";
  for (const auto& [nr, grund] : vergeben) text += "\r\nZahlung " + std::to_string(nr) + ": " + grund;
  throw ELaufVergeben(text);
}

namespace {

void nachholen(const std::string& kopftabelle, std::set<std::string> ziele,
               const std::function<bool(const std::string&)>& gebucht) {
  const auto q = data::company_query("SELECT zielpfad FROM " + kopftabelle);
  q->Open();
  for (; !q->Eof(); q->Next()) ziele.insert(q->Fields()[0].AsString());
  // A set, so a folder shared by many targets is read once. A target without a folder gives "",
  // which entwuerfe reads as the current folder.
  std::set<std::string> ordner;
  for (const std::string& ziel : ziele)
    if (!ziel.empty()) ordner.insert(fs::path(ziel).parent_path().string());
  // Drafts whose target is not among the known paths are left alone. A failing rename throws out
  // of the loop, so the remaining drafts wait for a later call.
  for (const std::string& o : ordner)
    for (const entwurf& e : entwuerfe(o))
      if (ziele.contains(e.ziel)) entwurf_nachholen(e.ziel, e.lauf, gebucht(e.lauf));
}

}  // namespace

void laeufe_nachholen(const std::string& kopftabelle, const std::vector<std::string>& weitere_ziele) {
  nachholen(kopftabelle, {weitere_ziele.begin(), weitere_ziele.end()}, lauf_gebucht);
}

void laeufe_nachholen(const std::string& kopftabelle, const std::function<bool(const std::string&)>& gebucht) {
  nachholen(kopftabelle, {}, gebucht);
}

}  // namespace payments
