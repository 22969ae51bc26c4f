#pragma once
// A customer with invoices, and readers of what a payment booked, for the
// tests of payments received.

#include <string>

#include "app/data/C1_.h"
#include "app/data/CompanyData.h"
#include "app/rules/testing/SalesRows.h"
#include "engine/access/VDRQuery.h"

namespace payments_test {

constexpr int kunde = 10001;

inline void add_customer(TC1& c1, int nr = kunde, double saldo = 0) {
  c1.KK.Append();
  c1.KK.FieldByName("Nr").SetAsInteger(nr);
  c1.KK.FieldByName("Art").SetAsInteger(1);
  c1.KK.FieldByName("Name1").SetAsString("Kunde " + std::to_string(nr));
  c1.KK.FieldByName("Saldo").SetAsFloat(saldo);
  c1.KK.Post();
}

// An invoice nr of its own operation (nr + 5000) of the customer.
inline void add_invoice(TC1& c1, int nr, double forderung, double bezahlt = 0, int ku = kunde,
                        TDateTime datum = EncodeDate(2026, 2, 1)) {
  c1.VK.Append();
  c1.VK.FieldByName("Nr").SetAsInteger(nr + 5000);
  c1.VK.FieldByName("Kunde").SetAsInteger(ku);
  c1.VK.Post();
  c1.VKRECH.Append();
  c1.VKRECH.FieldByName("Vorgang").SetAsInteger(nr + 5000);
  c1.VKRECH.FieldByName("Nr").SetAsInteger(nr);
  c1.VKRECH.FieldByName("Datum").SetAsDateTime(datum);
  c1.VKRECH.FieldByName("Forderung").SetAsFloat(forderung);
  c1.VKRECH.FieldByName("Bezahlt").SetAsFloat(bezahlt);
  c1.VKRECH.Post();
}

inline double value(const std::string& sql) {
  const auto query = data::company_query(sql);
  query->Open();
  if (query->Eof() || query->Fields()[0].IsNull()) return 0;
  return query->Fields()[0].AsFloat();
}
inline double saldo(int ku = kunde) { return value("SELECT saldo FROM kk WHERE nr=" + std::to_string(ku)); }
inline double bezahlt(int re) { return value("SELECT bezahlt FROM vkrech WHERE nr=" + std::to_string(re)); }
inline int count(const std::string& sql) { return static_cast<int>(value("SELECT COUNT(*) FROM " + sql)); }

// Every row of the tables a payment writes, as one text.
inline std::string snapshot() {
  std::string out;
  for (const char* sql : {"SELECT * FROM vkzst ORDER BY nr", // The allocation's counter is left out: a rewrite renumbers it.
                          "SELECT nr, rechnung, betraggezahlt, betragskonto, betragangerechnet FROM vkz ORDER BY nr, rechnung",
                          "SELECT nr, bezahlt FROM vkrech ORDER BY nr", "SELECT * FROM mahn ORDER BY re",
                          "SELECT nr, saldo FROM kk ORDER BY nr"}) {
    const auto query = data::company_query(sql);
    for (query->Open(); !query->Eof(); query->Next()) {
      for (int i = 0; i < query->FieldCount(); ++i) out += query->Fields()[i].AsString() + "|";
      out += "\n";
    }
    out += "--\n";
  }
  return out;
}

}  // namespace payments_test
