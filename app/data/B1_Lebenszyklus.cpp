// Opening, closing and posting TB1's tables, and deleting a master's rows
// with it.

#include "app/data/B1_.h"
#include "app/data/C1_.h"
#include "app/data/CompanyData.h"
#include "app/data/WriteTransaction.h"

namespace {

constexpr const char* post_error_tables[] = {"IBK",    "VK",     "AST",    "AEI",    "AV1",     "AV2",  "KK",
                                             "KTEL",   "KADR",   "KAN",    "KBK",    "KNOT",    "IVA",  "IZA",
                                             "ITXT",   "VKANG",  "VKBEST", "VKLIEF", "GETTEMP", "VKRECH", "EK",
                                             "EKLIEFER", "EKBEST", "EKLIEF", "EKRECH", "KLIEF", "EKBESTAE", "NRN"};

TVDRDatabase* transaction_database() { return C1 ? C1->transaction_database() : nullptr; }

// Holds a component's tag at 1 while its rows are deleted.
class busy_tag {
 public:
  explicit busy_tag(TDataSet& table) : table_(table) { table_.SetTag(1); }
  ~busy_tag() { table_.SetTag(0); }
  busy_tag(const busy_tag&) = delete;
  busy_tag& operator=(const busy_tag&) = delete;

 private:
  TDataSet& table_;
};

bool has_calculated_fields(const TDataSet& table) {
  for (int i = 0; i < table.Fields().Count(); ++i)
    if (table.Fields()[i].FieldKind() == fkCalculated) return true;
  return false;
}

}  // namespace

void TB1::install_lifecycle_events() {
  const auto post_error = [this](TDataSet& d, EDatabaseError& e, TDataAction& a) { KKPostError(d, e, a); };
  for (TVDRTable* table : tables())
    for (const char* name : post_error_tables)
      if (table->Name() == name) table->OnPostError = post_error;
  for (TVDRTable* table : {&VKPOS, &EKPOS})
    table->OnPostError = [this](TDataSet& d, EDatabaseError& e, TDataAction& a) { VKPOSPostError(d, e, a); };
  for (TVDRTable* table : {&VK, &EK}) table->AfterOpen = [this](TDataSet& d) { EKAfterOpen(d); };
}

void TB1::openall() {
  openInProcess = true;
  validiere = true;
  VKkeinvalidieren = EKkeinvalidieren = false;
  ignoreVKPOSafterpost = ignoreEKPOSafterpost = ignoreZEafterpost = false;
  bereitsgeloescht = false;
  VKaltanzahl = EKaltanzahl = betragangerechnetalt = 0;
  for (TVDRTable* table : tables()) {
    table->SetSessionName("Default");
    data::bind_to_company(*table);
    // A new database has no GETTEMP and SBR until TC1 made them.
    if (table->Exists()) table->Open();
    validiere = false;
  }
  openInProcess = false;
  // The current records were read while the calculated fields were
  // skipped; read again, they show what moving to them shows.
  for (TVDRTable* table : tables())
    if (table->Active() && has_calculated_fields(*table)) table->Refresh();
  letzterauftrag = VK.IsEmpty() ? 0 : VK.FieldByName("Nr").AsInteger();
}

void TB1::closeall() {
  data::write_transaction transaction(transaction_database());
  remove_empty_operations();
  transaction.commit();
  for (TVDRTable* table : tables())
    if (table->Active()) table->Close();
}

// From letzterauftrag on, every operation without positions goes. A
// deletion leaves VK on the following row, or on the new last row when
// the last went, so a run of empty operations before the end goes too.
void TB1::remove_empty_operations() {
  if (!VK.Active() || !VKPOS.Active()) return;
  if (letzterauftrag < 1)
    VK.First();
  else
    VK.FindKey({TVariant(letzterauftrag)});
  while (!VK.IsEmpty() && !VK.Eof()) {
    if (VKPOS.IsEmpty())
      VK.Delete();
    else
      VK.Next();
  }
}

void TB1::postall() {
  for (TVDRTable* table : tables())
    if ((table->State() == dsEdit || table->State() == dsInsert) && table->Modified()) table->Post();
}

void TB1::deleteconnected(TDataSource& source) {
  data::write_transaction transaction(transaction_database());
  for (TVDRTable* table : tables()) {
    if (table->MasterSource() != &source) continue;
    busy_tag busy(*table);
    table->SetFiltered(false);
    if (table->IsEmpty()) continue;
    table->First();
    while (!table->IsEmpty()) table->Delete();
  }
  transaction.commit();
}
