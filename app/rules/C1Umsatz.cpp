// The net sales and purchase turnover of a party in a period. Returns go
// the other way: goods a customer sends back are booked as a purchase
// operation, goods sent back to a supplier as a sales operation; both are
// marked by Retoure from 1 up. A copied operation carries Retoure 0 and is
// an ordinary one.

#include "app/data/CompanyData.h"
#include "app/rules/C1Rules.h"
#include "engine/access/VDRQuery.h"
#include "engine/sql/parse/VDRSQLQuote.h"

namespace {

// The net amounts of the VAT lines of one side's invoices of the party.
double net_sum(const char* side, const char* party_field, int nr, bool returns, const std::string& limits) {
  const std::string s(side);
  const std::string kind = returns ? "(b.retoure>=1)" : "((b.retoure IS NULL)OR(b.retoure<1))";
  const auto query = data::company_query("SELECT SUM(a.netto) FROM " + s + "ust a, " + s + " b, " + s +
                                         "rech c WHERE (b.nr=c.vorgang) AND (b." + party_field + "=" +
                                         vdr::sql_integer_literal(nr) + ") AND (a.nr=c.nr) AND " + kind + limits);
  query->Open();
  if (query->Eof() || query->Fields()[0].IsNull()) return 0;
  return query->Fields()[0].AsFloat();
}

}  // namespace

void TC1Rules::getUmsaetze(int nr, TDateTime von, TDateTime bis, double& VKU, double& EKU) {
  std::string limits;
  if (von > 0) limits += " AND (c.datum>=" + vdr::sql_date_literal(von) + ")";
  if (bis > 0) limits += " AND (c.datum<=" + vdr::sql_date_literal(bis) + ")";
  VKU = net_sum("vk", "kunde", nr, false, limits) - net_sum("ek", "lieferant", nr, true, limits);
  EKU = net_sum("ek", "lieferant", nr, false, limits) - net_sum("vk", "kunde", nr, true, limits);
}
