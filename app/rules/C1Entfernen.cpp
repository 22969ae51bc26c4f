// The purge of completed operations and the delete permissions. An
// operation leaves the database only as a whole: the purge is one
// transaction, and an operation whose invoices are not all purgeable stays
// with all of them.

#include <algorithm>
#include <map>
#include <set>

#include "app/data/CompanyData.h"
#include "app/data/WriteTransaction.h"
#include "app/rules/C1Rules.h"
#include "engine/access/VDRQuery.h"
#include "engine/sql/parse/VDRSQLQuote.h"
#include "platform/rtl/DateTime.h"

namespace {

// Orders a shared table component by an index for one piece of work and
// gives it back its order afterwards, also when the work fails.
class index_order {
 public:
  index_order(TVDRTable& table, const std::string& fields)
      : table_(table), name_(table.IndexName()), fields_(table.IndexFieldNames()) {
    table_.SetIndexFieldNames(fields);
  }
  ~index_order() {
    try {
      if (fields_.empty())
        table_.SetIndexName(name_);
      else
        table_.SetIndexFieldNames(fields_);
    } catch (const std::exception&) {
      // The table is unusable anyway when its own index cannot be set.
    }
  }
  index_order(const index_order&) = delete;
  index_order& operator=(const index_order&) = delete;

 private:
  TVDRTable& table_;
  std::string name_;
  std::string fields_;
};

// Deletes every row whose leading fields of the index on fields hold key.
void delete_rows(TVDRTable& table, const std::string& fields, int key) {
  const index_order order(table, fields);
  while (table.FindKey({TVariant(key)})) table.Delete();
}

std::vector<int> integers(const std::string& sql) {
  std::vector<int> values;
  const auto query = data::company_query(sql);
  for (query->Open(); !query->Eof(); query->Next()) values.push_back(query->Fields()[0].AsInteger());
  return values;
}

bool any_row(const std::string& sql) {
  const auto query = data::company_query(sql);
  query->Open();
  return !query->Eof();
}

std::string where(const char* field, int value) {
  return std::string(" WHERE (") + field + "=" + vdr::sql_integer_literal(value) + ")";
}

// Rows of table whose field is value and whose date lies after dat.
bool dated_after(const char* table, const char* field, int value, TDateTime dat) {
  return any_row(std::string("SELECT ") + field + " FROM " + table + where(field, value) +
                 " AND (Datum>" + vdr::sql_date_literal(dat) + ")");
}

// Header numbers of table dated before dat, in key order. A header without
// date counts as before any cut date.
std::vector<int> headers_before(TVDRTable& headers, TDateTime dat) {
  std::vector<int> numbers;
  for (headers.First(); !headers.Eof(); headers.Next())
    if (headers.FieldByName("Datum").AsDateTime() < dat) numbers.push_back(headers.FieldByName("Nr").AsInteger());
  return numbers;
}

// A sales invoice whose paid amount is its claim or the claim's negative.
bool sales_invoice_settled(double forderung, double bezahlt) { return forderung == bezahlt || forderung == -bezahlt; }

}  // namespace

void TC1Rules::killvorgaenge(TDateTime dat) {
  // The cut is a day: an operation dated on it stays, whatever the time.
  const TDateTime cut = DateOf(dat);
  // One change for the whole purge: one durable commit, and a failure
  // leaves every operation and the work tables as they were.
  data::write_transaction transaction(transaction_database());
  purge_sales(cut);
  purge_purchases(cut);
  purge_vouchers(cut);
  transaction.commit();
  for (const char* table : {"VK", "VKPOS", "VKZST", "EK", "EKPOS", "L_P", "L_S", "L_V", "P_L", "UMW"})
    refresh_view(table);
}

bool TC1Rules::sales_operation_completed(int vg, TDateTime dat) {
  bool unconfirmed = false, undelivered = false, uninvoiced = false;
  VKneueVorhanden(vg, unconfirmed, undelivered, uninvoiced);
  if (undelivered || dated_after("VKLIEF", "Vorgang", vg, dat)) return false;
  if (uninvoiced) return false;
  const auto invoices =
      data::company_query("SELECT Nr, Datum, Forderung, Bezahlt FROM VKRECH" + where("Vorgang", vg) + " ORDER BY Nr");
  for (invoices->Open(); !invoices->Eof(); invoices->Next()) {
    if (invoices->FieldByName("Datum").AsDateTime() > dat) return false;
    if (!sales_invoice_settled(invoices->FieldByName("Forderung").AsFloat(),
                               invoices->FieldByName("Bezahlt").AsFloat()))
      return false;
  }
  return true;
}

void TC1Rules::purge_sales(TDateTime dat) {
  VK.First();
  if (VK.Eof()) return;
  for (TVDRTable* work : {&LOE, &LOE_Z})
    for (work->First(); !work->Eof();) work->Delete();
  for (const int vg : headers_before(VK, dat)) {
    if (!any_row("SELECT VK FROM VKART" + where("VK", vg))) {
      // Nothing was ever ordered: offers, positions and header go.
      delete_rows(VKANG, "Vorgang;Nr", vg);
      delete_rows(VKPOS, "Nr;Index", vg);
      delete_rows(VK, "Nr", vg);
      continue;
    }
    if (!sales_operation_completed(vg, dat)) continue;
    for (const int rech : integers("SELECT Nr FROM VKRECH" + where("Vorgang", vg) + " ORDER BY Nr")) {
      LOE.Append();
      LOE.FieldByName("Rech").SetAsInteger(rech);
      LOE.FieldByName("VG").SetAsInteger(vg);
      LOE.Post();
    }
  }
  LOE.First();
  if (LOE.Eof()) return;
  decide_receipts(dat);
  std::vector<int> operations;
  for (LOE.First(); !LOE.Eof(); LOE.Next()) {
    const int vg = LOE.FieldByName("VG").AsInteger();
    if (std::find(operations.begin(), operations.end(), vg) == operations.end()) operations.push_back(vg);
  }
  for (const int vg : operations) delete_sales_operation(vg);
}

void TC1Rules::decide_receipts(TDateTime dat) {
  std::set<int> listed;
  for (LOE.First(); !LOE.Eof(); LOE.Next()) listed.insert(LOE.FieldByName("Rech").AsInteger());
  struct receipt {
    int nr;
    std::vector<int> invoices;
  };
  std::vector<receipt> receipts;
  for (VKZST.First(); !VKZST.Eof(); VKZST.Next()) {
    const int nr = VKZST.FieldByName("Nr").AsInteger();
    receipts.push_back({nr, integers("SELECT Rechnung FROM VKZ" + where("Nr", nr))});
    const std::vector<int>& pays = receipts.back().invoices;
    const bool candidate = VKZST.FieldByName("Datum").AsDateTime() <= dat && !pays.empty() &&
                           std::all_of(pays.begin(), pays.end(), [&](int re) { return listed.count(re) > 0; });
    if (candidate) continue;
    for (const int re : pays) listed.erase(re);
    receipts.pop_back();
  }
  // An operation goes only with all its invoices, and a receipt only with
  // all the invoices it pays: taking one off the list can take others off,
  // until nothing changes.
  std::map<int, std::vector<int>> invoices_of;
  for (LOE.First(); !LOE.Eof(); LOE.Next())
    invoices_of[LOE.FieldByName("VG").AsInteger()].push_back(LOE.FieldByName("Rech").AsInteger());
  for (bool changed = true; changed;) {
    changed = false;
    for (const auto& [vg, invoices] : invoices_of) {
      const bool whole = std::all_of(invoices.begin(), invoices.end(), [&](int re) { return listed.count(re) > 0; });
      if (whole) continue;
      for (const int re : invoices) changed = listed.erase(re) > 0 || changed;
    }
    for (auto it = receipts.begin(); it != receipts.end();) {
      const bool whole =
          std::all_of(it->invoices.begin(), it->invoices.end(), [&](int re) { return listed.count(re) > 0; });
      if (whole) {
        ++it;
        continue;
      }
      for (const int re : it->invoices) listed.erase(re);
      it = receipts.erase(it);
      changed = true;
    }
  }
  for (LOE.First(); !LOE.Eof();) {
    if (listed.count(LOE.FieldByName("Rech").AsInteger()) > 0)
      LOE.Next();
    else
      LOE.Delete();
  }
  for (const receipt& r : receipts) {
    LOE_Z.Append();
    LOE_Z.FieldByName("Nr").SetAsInteger(r.nr);
    LOE_Z.Post();
  }
}

void TC1Rules::delete_sales_operation(int vg) {
  const std::vector<int> invoices = integers("SELECT Rech FROM LOE" + where("VG", vg));
  // The receipts chosen for deletion that pay this operation's invoices,
  // with their allocations.
  for (const int re : invoices)
    for (const int receipt : integers("SELECT Nr FROM VKZ" + where("Rechnung", re))) {
      if (!LOE_Z.FindKey({TVariant(receipt)})) continue;
      delete_rows(VKZ, "Nr;Index", receipt);
      delete_rows(VKZST, "Nr", receipt);
    }
  delete_rows(VKANG, "Vorgang;Nr", vg);
  delete_rows(VKART, "VK", vg);
  delete_rows(VKBEST, "Vorgang;Nr", vg);
  delete_rows(VKLIEF, "Vorgang;Nr", vg);
  delete_rows(VKPOS, "Nr;Index", vg);
  delete_rows(VKRECH, "Vorgang;Nr", vg);
  for (const int re : invoices) delete_rows(VKUST, "Nr;Art", re);
  delete_rows(VK, "Nr", vg);
}

bool TC1Rules::purchase_operation_completed(int vg, TDateTime dat) {
  if (EKneueVorhanden(vg, EKLIEF) || dated_after("EKLIEF", "Vorgang", vg, dat)) return false;
  if (EKneueVorhanden(vg, EKRECH)) return false;
  const auto invoices =
      data::company_query("SELECT Nr, Datum, Forderung, Bezahlt FROM EKRECH" + where("Vorgang", vg) + " ORDER BY Nr");
  for (invoices->Open(); !invoices->Eof(); invoices->Next()) {
    if (invoices->FieldByName("Datum").AsDateTime() > dat) return false;
    if (invoices->FieldByName("Forderung").AsFloat() - invoices->FieldByName("Bezahlt").AsFloat() != 0) return false;
    if (dated_after("EKZ", "Rechnung", invoices->FieldByName("Nr").AsInteger(), dat)) return false;
  }
  return true;
}

void TC1Rules::purge_purchases(TDateTime dat) {
  EK.First();
  if (EK.Eof()) return;
  for (const int vg : headers_before(EK, dat)) {
    bool ordered = false;
    {
      const index_order order(EKART, "EK");
      if (EKART.FindKey({TVariant(vg)}))
        for (const char* field : {"Order", "Lieferung", "Rechnung"})
          ordered = ordered || !EKART.FieldByName(field).AsString().empty();
    }
    if (!ordered)
      delete_purchase_operation(vg, true);
    else if (purchase_operation_completed(vg, dat))
      delete_purchase_operation(vg, false);
  }
}

void TC1Rules::delete_purchase_operation(int vg, bool header_only) {
  delete_rows(EKART, "EK", vg);
  delete_rows(EKPOS, "Nr;Index", vg);
  if (!header_only) {
    delete_rows(EKBEST, "Vorgang;Nr", vg);
    delete_rows(EKBESTAE, "VG", vg);
    delete_rows(EKLIEF, "Vorgang;Nr", vg);
    for (const int re : integers("SELECT Nr FROM EKRECH" + where("Vorgang", vg) + " ORDER BY Nr")) {
      delete_rows(EKUST, "Nr;Art", re);
      delete_rows(EKZ, "Rechnung", re);
    }
    delete_rows(EKRECH, "Vorgang;Nr", vg);
  }
  delete_rows(EK, "Nr", vg);
}

void TC1Rules::purge_vouchers(TDateTime dat) {
  const std::pair<TVDRTable*, TVDRTable*> kinds[] = {
      {&L_P, &L_PPOS}, {&L_S, &L_SPOS}, {&L_V, &L_VPOS}, {&P_L, &P_LPOS}, {&UMW, &UMWPOS}};
  for (const auto& [headers, lines] : kinds)
    for (const int nr : headers_before(*headers, dat)) {
      delete_rows(*lines, "Nr;Artikel", nr);
      delete_rows(*headers, "Nr", nr);
    }
}

bool TC1Rules::Darf(const TVDRTable& ds, int vg) {
  if (&ds == &VK) {
    const auto invoices = data::company_query("SELECT Nr, PN FROM VKRECH" + where("Vorgang", vg));
    for (invoices->Open(); !invoices->Eof(); invoices->Next()) {
      if (invoices->FieldByName("PN").AsInteger() >= 1) return false;
      if (any_row("SELECT Nr FROM VKZ" + where("Rechnung", invoices->FieldByName("Nr").AsInteger()))) return false;
    }
    return true;
  }
  if (&ds == &EK) {
    const auto invoices = data::company_query("SELECT Nr, PN FROM EKRECH" + where("Vorgang", vg));
    for (invoices->Open(); !invoices->Eof(); invoices->Next()) {
      if (invoices->FieldByName("PN").AsInteger() >= 1) return false;
      if (any_row("SELECT Nr FROM EKZ" + where("Rechnung", invoices->FieldByName("Nr").AsInteger()) +
                  " AND (PN>=1)"))
        return false;
    }
    return true;
  }
  if (&ds == &L_S || &ds == &L_V) return !any_row("SELECT Nr FROM " + std::string(ds.TableName()) + where("Nr", vg) +
                                                  " AND (PN>=1)");
  return true;
}

void TC1Rules::deleteekz(int rech) {
  data::write_transaction transaction(transaction_database());
  delete_rows(EKZ, "Rechnung", rech);
  transaction.commit();
}
