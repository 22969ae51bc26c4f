#include "app/payments/DtausAbschluss.h"

#include <string>
#include <vector>

#include "app/data/C1_.h"
#include "app/data/CompanyData.h"
#include "app/data/DurableWrite.h"
#include "app/data/WriteTransaction.h"
#include "app/payments/Dateiablage.h"
#include "app/payments/Laufabschluss.h"
#include "engine/access/VDRQuery.h"
#include "engine/sql/parse/VDRSQLQuote.h"

namespace payments {
namespace {

// The run's items whose payment another run holds, or whose payment is
// gone, leave the run: kept, a later deletion of such an item or a
// writing again would act on a payment that is not the run's.
void vergebene_streichen(const std::string& nummer, const std::string& tabelle) {
  const std::string nr = vdr::sql_string_literal(nummer);
  std::vector<int> referenzen;
  const auto q = data::company_query("SELECT referenz FROM dta WHERE (nummer=" + nr + ")");
  for (q->Open(); !q->Eof(); q->Next()) referenzen.push_back(q->Fields()[0].AsInteger());
  std::string liste;
  for (const auto& [referenz, grund] : nicht_frei(tabelle, nummer, referenzen))
    liste += (liste.empty() ? "" : ",") + vdr::sql_integer_literal(referenz);
  if (!liste.empty())
    data::company_query("DELETE FROM dta WHERE (nummer=" + nr + ") AND (referenz IN (" + liste + "))")->ExecSQL();
}

void buchen(TC1& c1, const std::string& nummer, int art, const dtaus_inhalt& inhalt, TDateTime heute) {
  const std::string tabelle = dtaus_zahlungen(art);
  data::write_transaction transaktion(c1.transaction_database());
  nur_offene(tabelle, nummer, inhalt.geschrieben);
  vergebene_streichen(nummer, tabelle);
  for (int referenz : inhalt.geschrieben)
    data::company_query("UPDATE " + tabelle + " SET exported=" + vdr::sql_string_literal(nummer) +
                        ", datum=" + vdr::sql_date_literal(DateOf(heute)) +
                        " WHERE (nr=" + vdr::sql_integer_literal(referenz) + ")")
        ->ExecSQL();
  // In memory mode the bookings reach the company file before the file
  // goes into place; a failure there undoes them in memory too.
  data::write_back_changes(c1);
  transaktion.commit();
}

}  // namespace

void dtaus_abschliessen(TC1& c1, const std::string& nummer, int art, const dtaus_inhalt& inhalt,
                        const std::string& pfad, TDateTime heute) {
  // In memory mode the run's header is in the company file before its
  // draft is: the next open finds every draft's run.
  data::write_back_changes(c1);
  nach_buchung_ablegen(pfad, inhalt.bytes, nummer, [&] { buchen(c1, nummer, art, inhalt, heute); });
}

}  // namespace payments
