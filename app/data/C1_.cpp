/*
 * Ties the company module's table components to their names and databases through one ordered
 * list, which the constructor walks to configure each table and tables() walks to hand them out in
 * the same order. The constructor opens nothing; it also registers the rollback hook, which
 * reaches the open module through the global C1. View calls are passed on to an installed port,
 * and transaction_database decides from connection and mode whether writes run in a transaction.
 */
#include "app/data/C1_.h"

#include <string_view>

#include "app/data/CompanySchema.h"
#include "app/data/ViewPort.h"
#include "app/data/WriteTransaction.h"
#include "platform/ui/EventGuard.h"

TC1* C1 = nullptr;
// The value 1 is memory mode, in which transaction_database gives null; any other value counts as
// file mode.
int Datenbankmodus = 0;
// Both names are read when a TC1 is constructed, so a change must come before that to reach its
// tables.
std::string Datenbank = "ZR45V2";
std::string DatenbankU = "ZR45V2U";

namespace {

constexpr std::string_view primary_index = "idxPrimaryKey";

// A member pointer names the table without an object, so one constant list serves every TC1. A row
// missing against table_count still compiles but leaves a null name and pointer for the
// constructor to use, so change both together.
struct component {
  const char* name;
  TVDRTable TC1::*table;
};

// In component order, the order in which the company's tables are opened
// and created.
constexpr component components[TC1::table_count] = {
    {"KBK", &TC1::KBK},
    {"IBK", &TC1::IBK},
    {"IL", &TC1::IL},
    {"SPRACHE", &TC1::SPRACHE},
    {"IZA", &TC1::IZA},
    {"IVA", &TC1::IVA},
    {"ITXT", &TC1::ITXT},
    {"NRN", &TC1::NRN},
    {"EINSTELLUNGEN", &TC1::EINSTELLUNGEN},
    {"EUD", &TC1::EUD},
    {"AST", &TC1::AST},
    {"AV1", &TC1::AV1},
    {"AV2", &TC1::AV2},
    {"AEI", &TC1::AEI},
    {"KK", &TC1::KK},
    {"KADR", &TC1::KADR},
    {"KTEL", &TC1::KTEL},
    {"KMANDATE", &TC1::KMANDATE},
    {"KAN", &TC1::KAN},
    {"KNOT", &TC1::KNOT},
    {"VK", &TC1::VK},
    {"VKPOS", &TC1::VKPOS},
    {"VKART", &TC1::VKART},
    {"VKANG", &TC1::VKANG},
    {"VKBEST", &TC1::VKBEST},
    {"VKLIEF", &TC1::VKLIEF},
    {"VKRECH", &TC1::VKRECH},
    {"VKRET", &TC1::VKRET},
    {"VKZST", &TC1::VKZST},
    {"VKUST", &TC1::VKUST},
    {"VKZ", &TC1::VKZ},
    {"MU_STA", &TC1::MU_STA},
    {"MU_VAR", &TC1::MU_VAR},
    {"MU_POS", &TC1::MU_POS},
    {"EK", &TC1::EK},
    {"EKPOS", &TC1::EKPOS},
    {"EKLIEFER", &TC1::EKLIEFER},
    {"EKART", &TC1::EKART},
    {"EKBEST", &TC1::EKBEST},
    {"EKLIEF", &TC1::EKLIEF},
    {"EKRECH", &TC1::EKRECH},
    {"EKBESTAE", &TC1::EKBESTAE},
    {"EKRET", &TC1::EKRET},
    {"EKZ", &TC1::EKZ},
    {"EKUST", &TC1::EKUST},
    {"P_L", &TC1::P_L},
    {"P_LPOS", &TC1::P_LPOS},
    {"L_P", &TC1::L_P},
    {"L_PPOS", &TC1::L_PPOS},
    {"L_S", &TC1::L_S},
    {"L_SPOS", &TC1::L_SPOS},
    {"L_V", &TC1::L_V},
    {"L_VPOS", &TC1::L_VPOS},
    {"UMW", &TC1::UMW},
    {"UMWPOS", &TC1::UMWPOS},
    {"MAHN", &TC1::MAHN},
    {"DTA_ST", &TC1::DTA_ST},
    {"DTA", &TC1::DTA},
    {"DSE_ST", &TC1::DSE_ST},
    {"DSE", &TC1::DSE},
    {"DZL_ST", &TC1::DZL_ST},
    {"DZL", &TC1::DZL},
    {"DPN_ST", &TC1::DPN_ST},
    {"DPN", &TC1::DPN},
    {"DINV_ST", &TC1::DINV_ST},
    {"DINV", &TC1::DINV},
    {"SEPA_ST", &TC1::SEPA_ST},
    {"SEPA_E", &TC1::SEPA_E},
    {"LOE", &TC1::LOE},
    {"LOE_Z", &TC1::LOE_Z}};

// The table of a component, which some components store under another
// spelling ("Kk", "Mu_Pos", "sprache").
std::string stored_table_name(std::string_view component) {
  // A component without a layout keeps its own name as the table name.
  const data::table_layout* layout = data::find_table_layout(component);
  return std::string(layout ? layout->stored_name : component);
}

}  // namespace

TC1::TC1() {
  zr45v2.SetDatabaseName("ZR45V2");
  zr45v2.SetMaxConnections(2);
  zr45v2u.SetDatabaseName("ZR45V2U");
  zr45v2u.SetMaxConnections(500);
  // Registered once for every company: the hook reaches the open one.
  ui::set_failure_rollback([] {
    // C1 is read when a failure occurs, not at registration, so it must never be left pointing to
    // a destroyed module.
    if (C1 != nullptr) data::roll_back_abandoned(C1->transaction_database());
  });
  for (const component& entry : components) {
    TVDRTable& table = this->*entry.table;
    table.SetName(entry.name);
    table.SetTableName(stored_table_name(entry.name));
    table.SetIndexName(std::string(primary_index));
    // EUD is recognised by its address, not by its name; it alone goes to the workstation
    // database.
    table.SetDatabaseName(&table == &EUD ? DatenbankU : Datenbank);
  }
}

// Index i matches row i of components: 0 is KBK, 9 is EUD, 69 is LOE_Z. The pointers lead into
// this module and end with it.
std::array<TVDRTable*, TC1::table_count> TC1::tables() {
  std::array<TVDRTable*, table_count> all;
  for (int i = 0; i < table_count; ++i) all[i] = &(this->*components[i].table);
  return all;
}

// The port is held as a raw pointer, so it must be uninstalled with null before it is destroyed.
void TC1::refresh_view(const std::string& table) {
  if (view_port_) view_port_->refresh(table);
}

void TC1::post_pending_view(const std::string& table) {
  if (view_port_) view_port_->post_pending(table);
}

// In memory mode the tables live outside the file's transaction, whose
// rollback would not undo them.
TVDRDatabase* TC1::transaction_database() { return zr45v2.Connected() && Datenbankmodus != 1 ? &zr45v2 : nullptr; }
