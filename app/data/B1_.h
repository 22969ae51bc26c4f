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

  // Display and entry of money (in the currency valid at the date of the
  // record's operation, document, run or today), percent, numbers with
  // their kind's offset and text-block names.
  void VKVersandkostenGetText(TField& Sender, std::string& Text, bool DisplayText);
  void VKVersandkostenSetText(TField& Sender, const std::string& Text);
  void VKPOSLpreisGetText(TField& Sender, std::string& Text, bool DisplayText);
  void VKRECHForderungGetText(TField& Sender, std::string& Text, bool DisplayText);
  void VKRECHForderungSetText(TField& Sender, const std::string& Text);
  void EKVKGetText(TField& Sender, std::string& Text, bool DisplayText);
  void EKVKSetText(TField& Sender, const std::string& Text);
  void EKRECHForderungGetText(TField& Sender, std::string& Text, bool DisplayText);
  void EKRECHForderungSetText(TField& Sender, const std::string& Text);
  void AV1VK_ZUSCHLAGGetText(TField& Sender, std::string& Text, bool DisplayText);
  void ASTVKPREISSetText(TField& Sender, const std::string& Text);
  void KKVKUmsatzGetText(TField& Sender, std::string& Text, bool DisplayText);
  void KKSaldoGetText(TField& Sender, std::string& Text, bool DisplayText);
  void KKSaldoSetText(TField& Sender, const std::string& Text);
  void DZLBetragGetText(TField& Sender, std::string& Text, bool DisplayText);
  void DZLBetragSetText(TField& Sender, const std::string& Text);
  void DINVEWertGetText(TField& Sender, std::string& Text, bool DisplayText);
  void DINVEWertSetText(TField& Sender, const std::string& Text);
  void SEPA_EbetragGetText(TField& Sender, std::string& Text, bool DisplayText);
  void SEPA_EbetragSetText(TField& Sender, const std::string& Text);
  // The run forms' currency; nothing happens while the form is closed.
  void DTABetragGetText(TField& Sender, std::string& Text, bool DisplayText);
  void DTABetragSetText(TField& Sender, const std::string& Text);
  void DSEBetragGetText(TField& Sender, std::string& Text, bool DisplayText);
  void DSEBetragSetText(TField& Sender, const std::string& Text);
  void DPNBetragNGetText(TField& Sender, std::string& Text, bool DisplayText);
  void DPNBetragNSetText(TField& Sender, const std::string& Text);
  void VKPOSRabattGetText(TField& Sender, std::string& Text, bool DisplayText);
  void VKPOSRabattSetText(TField& Sender, const std::string& Text);
  void DPNUstSatzGetText(TField& Sender, std::string& Text, bool DisplayText);
  void DPNUstSatzSetText(TField& Sender, const std::string& Text);
  void EKNrGetText(TField& Sender, std::string& Text, bool DisplayText);
  void MAHNReGetText(TField& Sender, std::string& Text, bool DisplayText);
  void NRNEKGetText(TField& Sender, std::string& Text, bool DisplayText);
  void AEIrealzuschlagGetText(TField& Sender, std::string& Text, bool DisplayText);
  void VKPOSnLGetText(TField& Sender, std::string& Text, bool DisplayText);
  void EKLIEFERLieferzeitGetText(TField& Sender, std::string& Text, bool DisplayText);
  void VKANGAngeboteroeffnungGetText(TField& Sender, std::string& Text, bool DisplayText);
  void VKANGAngeboteroeffnungSetText(TField& Sender, const std::string& Text);
  void KMANDATEMandatGetText(TField& Sender, std::string& Text, bool DisplayText);
  void KMANDATEMandatSetText(TField& Sender, const std::string& Text);
  void SEPA_EVerwendungGetText(TField& Sender, std::string& Text, bool DisplayText);
  void SEPA_EVerwendungSetText(TField& Sender, const std::string& Text);

  // Articles, variants, stock records, supplier rows and stock-takings.
  void ASTNewRecord(TDataSet& DataSet);
  void ASTMATCHCODESetText(TField& Sender, const std::string& Text);
  void ASTBeforePost(TDataSet& DataSet);
  void ASTAfterPost(TDataSet& DataSet);
  // Asks, then deletes the master's stock records and variant rows in one
  // transaction.
  void ASTBeforeDelete(TDataSet& DataSet);
  void AV1NewRecord(TDataSet& DataSet);
  void AV2NewRecord(TDataSet& DataSet);
  void AV1NUMMERChange(TField& Sender);
  void AV2NAMESetText(TField& Sender, const std::string& Text);
  void AV2NAMEChange(TField& Sender);
  void AV1AfterPost(TDataSet& DataSet);
  void AV1AfterDelete(TDataSet& DataSet);
  void AEINewRecord(TDataSet& DataSet);
  void AEICalcFields(TDataSet& DataSet);
  void AEIBarcodeArtGetText(TField& Sender, std::string& Text, bool DisplayText);
  void AEIBarcodeArtSetText(TField& Sender, const std::string& Text);
  void EKLIEFERCalcFields(TDataSet& DataSet);
  void DINV_STCalcFields(TDataSet& DataSet);
  // An unbooked stock-taking goes with its lines in one transaction; a
  // booked one is refused with a message.
  void DINV_STBeforeDelete(TDataSet& DataSet);
  void DINVCalcFields(TDataSet& DataSet);

  // Customers and suppliers with their phones, addresses, contacts, bank
  // accounts, mandates and notes.
  void KKNewRecord(TDataSet& DataSet);
  void KKAfterPost(TDataSet& DataSet);
  // Deletes the party's rows of the sub-tables in one transaction.
  void KKBeforeDelete(TDataSet& DataSet);
  void KKNrChange(TField& Sender);
  void KKZinsenChange(TField& Sender);
  void KKCalcFields(TDataSet& DataSet);
  void KLIEFCalcFields(TDataSet& DataSet);
  // The turnover fields; called by the customer form.
  void KKcalcfields2(TDataSet& DataSet);
  void KKArtGetText(TField& Sender, std::string& Text, bool DisplayText);
  void KKArtSetText(TField& Sender, const std::string& Text);
  void KKAnredeGetText(TField& Sender, std::string& Text, bool DisplayText);
  void KKAnredeSetText(TField& Sender, const std::string& Text);
  // The customer form's name labels for a salutation.
  void aktanredefelder(int anrede);
  void KKPreisstufeGetText(TField& Sender, std::string& Text, bool DisplayText);
  void KKPreisstufeSetText(TField& Sender, const std::string& Text);
  void KKKonditionenGetText(TField& Sender, std::string& Text, bool DisplayText);
  void KKKonditionenSetText(TField& Sender, const std::string& Text);
  void KKMahnkonditionGetText(TField& Sender, std::string& Text, bool DisplayText);
  void KKMahnkonditionSetText(TField& Sender, const std::string& Text);
  void KKStatusGetText(TField& Sender, std::string& Text, bool DisplayText);
  void KKStatusSetText(TField& Sender, const std::string& Text);
  void KADRNewRecord(TDataSet& DataSet);
  void KADRAfterPost(TDataSet& DataSet);
  void KADRCalcFields(TDataSet& DataSet);
  void KADRArtGetText(TField& Sender, std::string& Text, bool DisplayText);
  void KADRArtSetText(TField& Sender, const std::string& Text);
  void KANNewRecord(TDataSet& DataSet);
  void KBKNewRecord(TDataSet& DataSet);
  void KBKBeforeDelete(TDataSet& DataSet);
  void KBKAfterDelete(TDataSet& DataSet);
  void KTELNewRecord(TDataSet& DataSet);
  void KMANDATENewRecord(TDataSet& DataSet);
  void KMANDATEAfterPost(TDataSet& DataSet);
  void KMANDATEAfterDelete(TDataSet& DataSet);
  void KMANDATEArtGetText(TField& Sender, std::string& Text, bool DisplayText);
  void KMANDATEArtSetText(TField& Sender, const std::string& Text);
  void KNOTNewRecord(TDataSet& DataSet);
  void KNOTBeforePost(TDataSet& DataSet);
  void KNOTErledigtGetText(TField& Sender, std::string& Text, bool DisplayText);
  void KNOTErledigtSetText(TField& Sender, const std::string& Text);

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
  void install_display_events();
  void install_article_events();
  void install_party_events();
  // The sales operation headers closeall removes.
  void remove_empty_operations();

  bool created_ = false;
  // While a master's variant rows go with it: their after-delete rule
  // would make them anew.
  bool deleting_master_ = false;
};

// The open company's window data module; null while none is open.
extern TB1* B1;
