#include "app/payments/SepaAbschluss.h"

#include "app/data/C1_.h"
#include "app/data/CompanyData.h"
#include "app/data/DurableWrite.h"
#include "app/data/WriteTransaction.h"
#include "app/payments/Dateiablage.h"
#include "app/payments/Laufabschluss.h"
#include "engine/access/VDRQuery.h"
#include "engine/sql/parse/VDRSQLQuote.h"
#include "platform/rtl/DateTime.h"

namespace payments {
namespace {

std::string liste(const std::vector<int>& nummern) {
  std::string text;
  for (int n : nummern) text += (text.empty() ? "" : ",") + std::to_string(n);
  return text;
}

void ausfuehren(const std::string& sql) { data::company_query(sql)->ExecSQL(); }

void buchen(TC1& c1, const std::string& nummer, int art, const sepa_datei_inhalt& inhalt, TDateTime heute) {
  const std::string nr = vdr::sql_string_literal(nummer);
  data::write_transaction transaktion(c1.transaction_database());
  nur_offene(sepa_zahlungen(art), nummer, inhalt.geschrieben);
  std::vector<int> ausgelassen;
  for (const auto& a : inhalt.ausgelassen) ausgelassen.push_back(a.Referenz);
  if (!ausgelassen.empty())
    ausfuehren("DELETE FROM sepa_e WHERE (nummer=" + nr + ") AND (referenz IN (" + liste(ausgelassen) + "))");
  c1.setetof(nummer);
  ausfuehren(std::string("UPDATE ") + sepa_zahlungen(art) + " SET exported=" + nr + ", datum=" +
             vdr::sql_date_literal(DateOf(heute)) + " WHERE (nr IN (" + liste(inhalt.geschrieben) + "))");
  // In memory mode the bookings reach the company file before the file
  // goes into place; a failure there undoes them in memory too.
  data::write_back_changes(c1);
  transaktion.commit();
}

}  // namespace

void sepa_abschliessen(TC1& c1, const std::string& nummer, int art, const sepa_datei_inhalt& inhalt,
                       const std::string& pfad, TDateTime heute) {
  // In memory mode the run's header is in the company file before its
  // draft is: the next open finds every draft's run.
  data::write_back_changes(c1);
  nach_buchung_ablegen(pfad, inhalt.text, nummer, [&] { buchen(c1, nummer, art, inhalt, heute); });
}

void sepa_stornieren(TC1& c1, const std::string& nummer) {
  const std::string nr = vdr::sql_string_literal(nummer);
  // Only a written file advanced the mandates; a submission stored but
  // never written must leave them as they are, which later runs may have
  // advanced.
  const bool geschrieben = lauf_gebucht(nummer);
  data::write_transaction transaktion(c1.transaction_database());
  ausfuehren("UPDATE vkzst SET exported='' WHERE (exported=" + nr + ")");
  // resetart reads the entries, so it runs before they go.
  if (geschrieben) c1.resetart(nummer);
  ausfuehren("DELETE FROM sepa_e WHERE (nummer=" + nr + ")");
  ausfuehren("DELETE FROM sepa_st WHERE (nummer=" + nr + ")");
  ausfuehren("UPDATE ekz SET exported='' WHERE (exported=" + nr + ")");
  transaktion.commit();
}

}  // namespace payments
