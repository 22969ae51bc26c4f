#pragma once
// The window data module of an open company: the table components the
// forms show and edit through data-aware controls, with their data
// sources, master-detail links, persistent fields and field rules. It
// reads and writes the same database as TC1, whose own components serve
// lookups so that the row a form shows does not move.
//
// The session creates it after TC1 and frees it before TC1. B1Create opens
// every table; B1Destroy removes operation headers left without positions
// and closes everything.

#include <array>
#include <string>
#include <string_view>

#include "app/data/ViewPort.h"
#include "engine/access/VDRTable.h"
#include "platform/db/DataSource.h"

class TB1 : public data::view_port {
 public:
  // Makes the components in creation order with their fields, links and
  // events; opens nothing.
  TB1();
  // Runs B1Destroy when B1Create ran.
  ~TB1() override;
  TB1(const TB1&) = delete;
  TB1& operator=(const TB1&) = delete;

  // On create: sets B1, installs the module as TC1's view port, openall.
  void B1Create();
  // On destroy: closeall, uninstalls the view port, clears B1.
  void B1Destroy();

  // Binds every table component to the company database and opens those
  // whose table exists; resets the state fields. VK and EK stand on their
  // last rows afterwards.
  void openall();
  // Deletes the sales operations without positions from letzterauftrag on
  // (and, when the last row goes, those directly before it), then closes
  // every open table. The deletions run in one transaction.
  void closeall();
  // Posts every table in edit or insert state whose record has changes.
  void postall();
  // Deletes every row of each table whose master source is source, with
  // the rows' delete events, in one transaction.
  void deleteconnected(TDataSource& source);

  // Post-error events: the error is shown with the table's name, the
  // record stays in edit with what was typed, and the operation ends
  // silently.
  void KKPostError(TDataSet& DataSet, EDatabaseError& E, TDataAction& Action);
  void VKPOSPostError(TDataSet& DataSet, EDatabaseError& E, TDataAction& Action);
  // After open of VK and EK: the newest operation.
  void EKAfterOpen(TDataSet& DataSet);

  // view_port: the business methods of TC1 refresh or post the tables
  // forms show.
  void refresh(const std::string& table) override;
  void post_pending(const std::string& table) override;

  // The table components, in creation order. Each bears the name of its
  // table, except KLIEF, the supplier view of "Kk".
  TVDRTable IBK, VK, VKPOS, AST, AEI, AV1, AV2, KK, KTEL, KADR, KAN, KBK, KNOT, IVA, IZA, ITXT, VKANG, VKBEST,
      VKLIEF, GETTEMP, VKRECH, VKZST, EK, EKPOS, EKLIEFER, EKBEST, EKLIEF, EKRECH, KLIEF, EKBESTAE, P_L, P_LPOS, L_P,
      L_PPOS, L_S, L_V, L_SPOS, L_VPOS, UMW, UMWPOS, EKRET, VKRET, MAHN, EKUST, IL, DTA_ST, DTA, DSE_ST, DSE, DZL_ST,
      DZL, DPN_ST, DPN, DINV_ST, DINV, SBR, NRN, Sprache, KMANDATE, SEPA_ST, SEPA_E;

  // One data source per table but GETTEMP, EKBESTAE, P_LPOS, L_PPOS,
  // L_SPOS, L_VPOS, UMWPOS and EKUST.
  TDataSource IBKsource, VKsource, VKPOSsource, ASTsource, AEIsource, AV1source, AV2source, KKsource, KTELsource,
      KADRsource, KANsource, KBKsource, KNOTsource, IVAsource, IZAsource, ITXTsource, VKANGsource, VKBESTsource,
      VKLIEFsource, VKRECHsource, VKZSTsource, EKsource, EKPOSsource, EKLIEFERsource, EKBESTsource, EKLIEFsource,
      EKRECHsource, KLIEFsource, P_Lsource, L_Psource, L_Ssource, L_Vsource, UMWsource, EKRETsource, VKRETsource,
      MAHNsource, ILsource, DTA_STsource, DTAsource, DSE_STsource, DSEsource, DZL_STsource, DZLsource,
      DPN_STsource, DPNsource, DINV_STsource, DINVsource, SBRsource, NRNsource, Sprachesource, KMANDATEsource,
      SEPA_STsource, SEPA_Esource;

  static constexpr int table_count = 61;
  static constexpr int source_count = 53;
  // The table components in creation order.
  std::array<TVDRTable*, table_count> tables();

  // State fields, all reset by openall.
  // While openall runs; the calculated-fields events do nothing.
  bool openInProcess = false;
  // Re-entry guard of the positions' price, discount and tax-code rules.
  bool validiere = false;
  // The system itself writes a position's article number.
  bool VKkeinvalidieren = false;
  bool EKkeinvalidieren = false;
  // Set by the document forms around their own posting of positions.
  bool ignoreVKPOSafterpost = false;
  bool ignoreEKPOSafterpost = false;
  bool ignoreZEafterpost = false;
  // A position was merged into another and deleted after its post: the
  // next delete request is refused once.
  bool bereitsgeloescht = false;
  // The position quantity before an edit.
  double VKaltanzahl = 0;
  double EKaltanzahl = 0;
  // A deletion done by the system: no questions, no bookkeeping.
  bool automatik = false;
  // Voucher number of the booking-list line the user deleted last.
  int DPNgeloescht = 0;
  // The last sales operation that existed when the tables were opened.
  int letzterauftrag = 0;
  // Article number the barcode lookup of the last article entry found.
  std::string fbc;
  double betragangerechnetalt = 0;

 private:
  // The stored fields of the schema table layout, in its order.
  static void add_schema_fields(TVDRTable& table, std::string_view layout);
  // Calculated fields and the settings of fields beyond the schema.
  void create_fields();
  void link_tables();
  void install_lifecycle_events();
  // The sales operation headers closeall removes.
  void remove_empty_operations();

  bool created_ = false;
};

// The open company's window data module; null while none is open.
extern TB1* B1;
