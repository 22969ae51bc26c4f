#include "app/data/B1_.h"

#include <string_view>

#include "app/data/C1_.h"
#include "app/data/CompanySchema.h"
#include "app/data/EngineMessages.h"
#include "app/data/UserMessage.h"
#include "platform/rtl/Strings.h"

TB1* B1 = nullptr;

namespace {

struct component {
  const char* name;
  TVDRTable TB1::*table;
  // The schema table whose layout the component has.
  std::string_view layout;
  TDataSource TB1::*source;
};

// In creation order, the order in which openall binds and opens them.
const component components[TB1::table_count] = {
    {"IBK", &TB1::IBK, "IBK", &TB1::IBKsource},
    {"VK", &TB1::VK, "VK", &TB1::VKsource},
    {"VKPOS", &TB1::VKPOS, "VKPOS", &TB1::VKPOSsource},
    {"AST", &TB1::AST, "AST", &TB1::ASTsource},
    {"AEI", &TB1::AEI, "AEI", &TB1::AEIsource},
    {"AV1", &TB1::AV1, "AV1", &TB1::AV1source},
    {"AV2", &TB1::AV2, "AV2", &TB1::AV2source},
    {"KK", &TB1::KK, "KK", &TB1::KKsource},
    {"KTEL", &TB1::KTEL, "KTEL", &TB1::KTELsource},
    {"KADR", &TB1::KADR, "KADR", &TB1::KADRsource},
    {"KAN", &TB1::KAN, "KAN", &TB1::KANsource},
    {"KBK", &TB1::KBK, "KBK", &TB1::KBKsource},
    {"KNOT", &TB1::KNOT, "KNOT", &TB1::KNOTsource},
    {"IVA", &TB1::IVA, "IVA", &TB1::IVAsource},
    {"IZA", &TB1::IZA, "IZA", &TB1::IZAsource},
    {"ITXT", &TB1::ITXT, "ITXT", &TB1::ITXTsource},
    {"VKANG", &TB1::VKANG, "VKANG", &TB1::VKANGsource},
    {"VKBEST", &TB1::VKBEST, "VKBEST", &TB1::VKBESTsource},
    {"VKLIEF", &TB1::VKLIEF, "VKLIEF", &TB1::VKLIEFsource},
    {"GETTEMP", &TB1::GETTEMP, "GETTEMP", nullptr},
    {"VKRECH", &TB1::VKRECH, "VKRECH", &TB1::VKRECHsource},
    {"VKZST", &TB1::VKZST, "VKZST", &TB1::VKZSTsource},
    {"EK", &TB1::EK, "EK", &TB1::EKsource},
    {"EKPOS", &TB1::EKPOS, "EKPOS", &TB1::EKPOSsource},
    {"EKLIEFER", &TB1::EKLIEFER, "EKLIEFER", &TB1::EKLIEFERsource},
    {"EKBEST", &TB1::EKBEST, "EKBEST", &TB1::EKBESTsource},
    {"EKLIEF", &TB1::EKLIEF, "EKLIEF", &TB1::EKLIEFsource},
    {"EKRECH", &TB1::EKRECH, "EKRECH", &TB1::EKRECHsource},
    {"KLIEF", &TB1::KLIEF, "KK", &TB1::KLIEFsource},
    {"EKBESTAE", &TB1::EKBESTAE, "EKBESTAE", nullptr},
    {"P_L", &TB1::P_L, "P_L", &TB1::P_Lsource},
    {"P_LPOS", &TB1::P_LPOS, "P_LPOS", nullptr},
    {"L_P", &TB1::L_P, "L_P", &TB1::L_Psource},
    {"L_PPOS", &TB1::L_PPOS, "L_PPOS", nullptr},
    {"L_S", &TB1::L_S, "L_S", &TB1::L_Ssource},
    {"L_V", &TB1::L_V, "L_V", &TB1::L_Vsource},
    {"L_SPOS", &TB1::L_SPOS, "L_SPOS", nullptr},
    {"L_VPOS", &TB1::L_VPOS, "L_VPOS", nullptr},
    {"UMW", &TB1::UMW, "UMW", &TB1::UMWsource},
    {"UMWPOS", &TB1::UMWPOS, "UMWPOS", nullptr},
    {"EKRET", &TB1::EKRET, "EKRET", &TB1::EKRETsource},
    {"VKRET", &TB1::VKRET, "VKRET", &TB1::VKRETsource},
    {"MAHN", &TB1::MAHN, "MAHN", &TB1::MAHNsource},
    {"EKUST", &TB1::EKUST, "EKUST", nullptr},
    {"IL", &TB1::IL, "IL", &TB1::ILsource},
    {"DTA_ST", &TB1::DTA_ST, "DTA_ST", &TB1::DTA_STsource},
    {"DTA", &TB1::DTA, "DTA", &TB1::DTAsource},
    {"DSE_ST", &TB1::DSE_ST, "DSE_ST", &TB1::DSE_STsource},
    {"DSE", &TB1::DSE, "DSE", &TB1::DSEsource},
    {"DZL_ST", &TB1::DZL_ST, "DZL_ST", &TB1::DZL_STsource},
    {"DZL", &TB1::DZL, "DZL", &TB1::DZLsource},
    {"DPN_ST", &TB1::DPN_ST, "DPN_ST", &TB1::DPN_STsource},
    {"DPN", &TB1::DPN, "DPN", &TB1::DPNsource},
    {"DINV_ST", &TB1::DINV_ST, "DINV_ST", &TB1::DINV_STsource},
    {"DINV", &TB1::DINV, "DINV", &TB1::DINVsource},
    {"SBR", &TB1::SBR, "SBR", &TB1::SBRsource},
    {"NRN", &TB1::NRN, "NRN", &TB1::NRNsource},
    {"Sprache", &TB1::Sprache, "SPRACHE", &TB1::Sprachesource},
    {"KMANDATE", &TB1::KMANDATE, "KMANDATE", &TB1::KMANDATEsource},
    {"SEPA_ST", &TB1::SEPA_ST, "SEPA_ST", &TB1::SEPA_STsource},
    {"SEPA_E", &TB1::SEPA_E, "SEPA_E", &TB1::SEPA_Esource}};

constexpr const char* primary_index = "idxPrimaryKey";

}  // namespace

TB1::TB1() {
  for (const component& entry : components) {
    TVDRTable& table = this->*entry.table;
    const data::table_layout& layout = *data::find_table_layout(entry.layout);
    table.SetName(entry.name);
    table.SetTableName(std::string(layout.stored_name));
    table.SetIndexName(primary_index);
    add_schema_fields(table, entry.layout);
    if (entry.source) (this->*entry.source).SetDataSet(&table);
  }
  create_fields();
  link_tables();
  install_lifecycle_events();
  install_display_events();
  install_article_events();
  install_party_events();
  install_voucher_events();
  install_payment_events();
  install_sales_events();
  install_purchase_events();
  // Each of these deletes its dependent rows before the row itself goes.
  for (TVDRTable* table : {&VK, &VKPOS, &EK, &EKPOS, &AST, &DINV_ST, &KK, &KBK, &P_L, &L_P, &L_S, &L_V, &UMW, &VKRECH, &EKRECH,
                           &DTA_ST, &DSE_ST, &DZL_ST, &DPN_ST})
    cascades_.attach(*table);
}

TB1::~TB1() {
  if (!created_) return;
  try {
    B1Destroy();
  } catch (...) {
  }
}

std::array<TVDRTable*, TB1::table_count> TB1::tables() {
  std::array<TVDRTable*, table_count> all;
  for (int i = 0; i < table_count; ++i) all[i] = &(this->*components[i].table);
  return all;
}

void TB1::B1Create() {
  B1 = this;
  created_ = true;
  if (C1) C1->set_view_port(this);
  openall();
}

void TB1::B1Destroy() {
  created_ = false;
  closeall();
  if (C1) C1->set_view_port(nullptr);
  if (B1 == this) B1 = nullptr;
}

void TB1::KKPostError(TDataSet& DataSet, EDatabaseError& E, TDataAction& Action) {
  // The record keeps what was typed, so that the user can mend and post it
  // again; the operation that posted ends without a further message. A
  // record changed or deleted since it was read would fail each post
  // again: its edit goes and the stored record shows.
  const std::string text = data::german_error_text(E).value_or(DataSet.Name() + "\r" + E.Message());
  if (data::stale_record(E)) DataSet.Cancel();
  if (keep_post_errors_)
    post_error_kept_ = text;
  else
    data::show_user_notice(text);
  Action = daAbort;
}

void TB1::VKPOSPostError(TDataSet& DataSet, EDatabaseError& E, TDataAction& Action) {
  KKPostError(DataSet, E, Action);
}

void TB1::EKAfterOpen(TDataSet& DataSet) { DataSet.Last(); }

// KLIEF shows the table "Kk" too, so every component of the table is meant.
void TB1::refresh(const std::string& table) {
  for (TVDRTable* component : tables()) {
    if (!SameText(component->TableName(), table) || !component->Active()) continue;
    // A row being entered would be posted by the refresh: it shows the new
    // rows once it is stored or given up.
    if (component->State() == dsInsert) continue;
    component->Refresh();
    // A view that showed no row keeps showing none after a refresh, though
    // another component wrote rows into its range: it starts at the first.
    if (component->Bof() && component->Eof()) component->First();
  }
}

// Only a pending change of a stored row is posted, so that the booking's
// own write of that row does not clash with it. A row being entered (a new
// party in the party form) is not the booking's to store: posting it could
// only fail on its key, and with it the document being booked.
void TB1::post_pending(const std::string& table) {
  for (TVDRTable* component : tables())
    if (SameText(component->TableName(), table) && component->State() == dsEdit) component->Post();
}
