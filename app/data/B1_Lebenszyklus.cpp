// Opening, closing and posting TB1's tables, and deleting a master's rows
// with it.

#include "app/data/B1_.h"

#include <algorithm>

#include "app/data/C1_.h"
#include "app/data/CompanyData.h"
#include "app/data/EngineMessages.h"
#include "app/data/WriteTransaction.h"
#include "platform/rtl/Exceptions.h"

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

// How many masters stand above the table: 0 for one without a master.
int master_depth(const TVDRTable& table) {
  int depth = 0;
  for (const TDataSource* master = table.MasterSource(); master != nullptr && depth < TB1::table_count; ++depth) {
    const auto* above = dynamic_cast<const TVDRTable*>(master->DataSet());
    master = above != nullptr ? above->MasterSource() : nullptr;
  }
  return depth;
}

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

std::vector<std::string> TB1::postall_dropping() {
  // Details first: a master's post posts its details, and a detail that
  // cannot be stored would end the master's post and be named for it.
  std::array<TVDRTable*, table_count> order = tables();
  std::stable_sort(order.begin(), order.end(),
                   [](const TVDRTable* a, const TVDRTable* b) { return master_depth(*a) > master_depth(*b); });
  std::vector<std::string> dropped;
  for (TVDRTable* table : order) {
    if ((table->State() != dsEdit && table->State() != dsInsert) || !table->Modified()) continue;
    keep_post_errors_ = true;
    post_error_kept_.reset();
    std::optional<std::string> why;
    try {
      table->Post();
    } catch (const EAbort&) {
      why = post_error_kept_.value_or(std::string());
    } catch (const std::exception& e) {
      why = data::error_text(e);
    } catch (...) {
      keep_post_errors_ = false;
      throw;
    }
    keep_post_errors_ = false;
    if (!why) continue;
    try {
      table->Cancel();
    } catch (const std::exception&) {
      // Closing the table drops the edit in any case.
    }
    dropped.push_back(data::record_kind(table->Name()) + (why->empty() ? std::string() : ": " + *why));
  }
  return dropped;
}

void TB1::cancelall() {
  for (TVDRTable* table : tables())
    if (table->State() == dsEdit || table->State() == dsInsert) table->Cancel();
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
