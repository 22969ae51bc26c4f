#include "app/payments/Laufabschluss.h"

#include <set>

#include "app/data/CompanyData.h"
#include "app/payments/Dateiablage.h"
#include "engine/access/VDRQuery.h"
#include "engine/sql/parse/VDRSQLQuote.h"

namespace payments {

bool lauf_gebucht(const std::string& nummer) {
  const std::string nr = vdr::sql_string_literal(nummer);
  for (const char* tabelle : {"vkzst", "ekz"}) {
    const auto q = data::company_query(std::string("SELECT COUNT(*) FROM ") + tabelle + " WHERE (exported=" + nr + ")");
    q->Open();
    if (!q->Eof() && q->Fields()[0].AsInteger() > 0) return true;
  }
  return false;
}

namespace {

void nachholen(const std::string& kopftabelle, std::set<std::string> ziele,
               const std::function<bool(const std::string&)>& gebucht) {
  const auto q = data::company_query("SELECT zielpfad FROM " + kopftabelle);
  q->Open();
  for (; !q->Eof(); q->Next()) ziele.insert(q->Fields()[0].AsString());
  for (const std::string& ziel : ziele)
    for (const std::string& lauf : entwuerfe(ziel)) entwurf_nachholen(ziel, lauf, gebucht(lauf));
}

}  // namespace

void laeufe_nachholen(const std::string& kopftabelle, const std::vector<std::string>& weitere_ziele) {
  nachholen(kopftabelle, {weitere_ziele.begin(), weitere_ziele.end()}, lauf_gebucht);
}

void laeufe_nachholen(const std::string& kopftabelle, const std::function<bool(const std::string&)>& gebucht) {
  nachholen(kopftabelle, {}, gebucht);
}

}  // namespace payments
