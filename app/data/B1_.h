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
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/data/CascadeDelete.h"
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
  // What postall does, but a change that cannot be stored is dropped
  // (its edit cancelled) instead of ending the run. Returns one line per
  // dropped change: what it was and why, for the caller to tell at once.
  std::vector<std::string> postall_dropping();
  // Cancels every pending edit and insert.
  void cancelall();
  // Deletes every row of each table whose master source is source, with
  // the rows' delete events, in one transaction.
  void deleteconnected(TDataSource& source);

  // Post-error events: the error is shown with the table's name, the
  // record stays in edit with what was typed (a record changed or deleted
  // since it was read has its edit cancelled: it can never be stored), and
  // the operation ends silently.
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
  // IBAN and BIC typed into a SEPA entry: normalised, or refused with the
  // reason a bank would refuse them.
  void SEPA_EIBANSetText(TField& Sender, const std::string& Text);
  void SEPA_EBICSetText(TField& Sender, const std::string& Text);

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

  // Stock-voucher headers: a new one is numbered, dated and posted at
  // once; a deleted one takes its stored lines back out of stock and goes
  // with them in one transaction, and the open stock-voucher form's
  // unsaved lines are emptied.
  void P_LNewRecord(TDataSet& DataSet);
  void L_PNewRecord(TDataSet& DataSet);
  void L_SNewRecord(TDataSet& DataSet);
  void L_VNewRecord(TDataSet& DataSet);
  void UMWNewRecord(TDataSet& DataSet);
  void P_LAfterInsert(TDataSet& DataSet);
  void L_PAfterInsert(TDataSet& DataSet);
  void L_SAfterInsert(TDataSet& DataSet);
  void L_VAfterInsert(TDataSet& DataSet);
  void UMWAfterInsert(TDataSet& DataSet);
  void P_LBeforeDelete(TDataSet& DataSet);
  void L_PBeforeDelete(TDataSet& DataSet);
  void L_SBeforeDelete(TDataSet& DataSet);
  void L_VBeforeDelete(TDataSet& DataSet);
  void UMWBeforeDelete(TDataSet& DataSet);
  // A return row posted makes the operation of the return from the main
  // window's returned lines; without any it is cancelled silently.
  void VKRETBeforePost(TDataSet& DataSet);
  void EKRETBeforePost(TDataSet& DataSet);
  void SBRNewRecord(TDataSet& DataSet);
  void IVANewRecord(TDataSet& DataSet);
  void IZANewRecord(TDataSet& DataSet);

  // Payments received, invoices, dunning rows, payment runs, booking lists
  // and countries.
  void VKZSTNewRecord(TDataSet& DataSet);
  void VKZSTAfterPost(TDataSet& DataSet);
  void VKZSTArtGetText(TField& Sender, std::string& Text, bool DisplayText);
  // A text that is no bank name or label leaves the value as it was.
  void VKZSTArtSetText(TField& Sender, const std::string& Text);
  // The customer's balance, or the purchase invoice's VAT lines and
  // payments, go with the invoice in one transaction.
  void VKRECHBeforeDelete(TDataSet& DataSet);
  void EKRECHBeforeDelete(TDataSet& DataSet);
  void MAHNCalcFields(TDataSet& DataSet);
  void MAHNMahnartGetText(TField& Sender, std::string& Text, bool DisplayText);
  // A run header goes with the items its item table shows, in one
  // transaction.
  void DTA_STBeforeDelete(TDataSet& DataSet);
  void DSE_STBeforeDelete(TDataSet& DataSet);
  void DZL_STBeforeDelete(TDataSet& DataSet);
  // The payment a run item stood for can be exported again.
  void DTABeforeDelete(TDataSet& DataSet);
  void DSEBeforeDelete(TDataSet& DataSet);
  void DZLBeforeDelete(TDataSet& DataSet);
  void DZLCalcFields(TDataSet& DataSet);
  void DZLArtGetText(TField& Sender, std::string& Text, bool DisplayText);
  // A booking list goes with its lines in one transaction, and every
  // voucher it listed can be booked again.
  void DPN_STBeforeDelete(TDataSet& DataSet);
  void DPNBeforeDelete(TDataSet& DataSet);
  void DPNAfterDelete(TDataSet& DataSet);
  void ILSTATUSGetText(TField& Sender, std::string& Text, bool DisplayText);
  void ILSTATUSSetText(TField& Sender, const std::string& Text);
  void ITXTNameGetText(TField& Sender, std::string& Text, bool DisplayText);
  void ITXTNameSetText(TField& Sender, const std::string& Text);

  // Sales operations and their positions.
  // The default shipping cost of a shipping method as the current
  // operation stores it: in whole cents of the currency of its date, so that
  // the gross cost shown, edited and printed is the same amount.
  double VKversandkostenvorgabe(int versandart) const;
  void VKNewRecord(TDataSet& DataSet);
  // The new operation gets its number and is stored before any position.
  void VKAfterInsert(TDataSet& DataSet);
  void VKBeforePost(TDataSet& DataSet);
  void VKKundeChange(TField& Sender);
  // Copies the customer's names, addresses, price level and tax status.
  void VKsetKundenData(int kunde);
  void VKKName1Change(TField& Sender);
  void VKLPLZOrtChange(TField& Sender);
  void VKKUStIDNRChange(TField& Sender);
  void VKZahlungsartChange(TField& Sender);
  void VKCalcFields(TDataSet& DataSet);
  void VKKSteuerGetText(TField& Sender, std::string& Text, bool DisplayText);
  void VKKSteuerSetText(TField& Sender, const std::string& Text);
  void VKKPreisstufeGetText(TField& Sender, std::string& Text, bool DisplayText);
  void VKKPreisstufeSetText(TField& Sender, const std::string& Text);
  void VKPOSSteuerGetText(TField& Sender, std::string& Text, bool DisplayText);
  void VKPOSSteuerSetText(TField& Sender, const std::string& Text);
  void VKbestelltGetText(TField& Sender, std::string& Text, bool DisplayText);
  void VKgeliefertGetText(TField& Sender, std::string& Text, bool DisplayText);
  void VKberechnetGetText(TField& Sender, std::string& Text, bool DisplayText);
  // Deletes what hangs off the operation, in one transaction.
  void VKBeforeDelete(TDataSet& DataSet);
  void VKPOSNewRecord(TDataSet& DataSet);
  // The article key an entered text or scanned barcode stands for (also
  // for purchase positions).
  void VKPOSArtikelSetText(TField& Sender, const std::string& Text);
  void VKPOSArtikelChange(TField& Sender);
  // Fills the position from the article; false refuses the article.
  bool VKsetArtikelData(const std::string& a);
  // A scanned barcode in the quantity counts 1 (also for purchases).
  void VKPOSAnzahlSetText(TField& Sender, const std::string& Text);
  void VKPOSAnzahlChange(TField& Sender);
  void VKPOSLpreisChange(TField& Sender);
  void VKPOSEpreisChange(TField& Sender);
  void VKPOSRabattChange(TField& Sender);
  void VKPOSCalcFields(TDataSet& DataSet);
  // Whether the position may be changed; may ask to lift its lock.
  bool VKPOSaendernerlaubt();
  void VKPOSBeforeEdit(TDataSet& DataSet);
  void VKPOSAfterEdit(TDataSet& DataSet);
  // A position whose article is not in the database gets a temporary one.
  void VKPOSBeforePost(TDataSet& DataSet);
  void VKPOSAfterPost(TDataSet& DataSet);
  // The tracking clean-up, the position, and then the renumbered titles of
  // the positions left or the documents of the last one, in one
  // transaction.
  void VKPOSBeforeDelete(TDataSet& DataSet);
  // Once that is committed: the operation shown again, the focus back.
  void VKPOSAfterDelete(TDataSet& DataSet);

  // Purchase operations and their positions.
  void EKNewRecord(TDataSet& DataSet);
  void EKAfterInsert(TDataSet& DataSet);
  void EKLieferantChange(TField& Sender);
  void EKsetLieferantenData(int lieferant);
  void EKLLandChange(TField& Sender);
  void EKLSteuerGetText(TField& Sender, std::string& Text, bool DisplayText);
  void EKLSteuerSetText(TField& Sender, const std::string& Text);
  void EKCalcFields(TDataSet& DataSet);
  void EKBeforeDelete(TDataSet& DataSet);
  void EKPOSNewRecord(TDataSet& DataSet);
  void EKPOSArtikelChange(TField& Sender);
  bool EKsetArtikelData(const std::string& a);
  void EKPOSLPreisChange(TField& Sender);
  void EKPOSEPreisChange(TField& Sender);
  void EKPOSRabattChange(TField& Sender);
  void EKPOSSteuerGetText(TField& Sender, std::string& Text, bool DisplayText);
  void EKPOSSteuerSetText(TField& Sender, const std::string& Text);
  void EKPOSCalcFields(TDataSet& DataSet);
  bool EKPOSaendernerlaubt();
  void EKPOSBeforeEdit(TDataSet& DataSet);
  void EKPOSAfterEdit(TDataSet& DataSet);
  void EKPOSBeforePost(TDataSet& DataSet);
  void EKPOSAfterPost(TDataSet& DataSet);
  void EKPOSBeforeDelete(TDataSet& DataSet);
  void EKPOSAfterDelete(TDataSet& DataSet);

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
  // While postall_dropping runs, a post error's text is kept here
  // instead of being shown.
  std::optional<std::string> post_error_kept_;
  bool keep_post_errors_ = false;

  // The stored fields of the schema table layout, in its order.
  static void add_schema_fields(TVDRTable& table, std::string_view layout);
  // Calculated fields and the settings of fields beyond the schema.
  void create_fields();
  void link_tables();
  void install_lifecycle_events();
  void install_display_events();
  void install_article_events();
  void install_party_events();
  void install_voucher_events();
  void install_payment_events();
  void install_sales_events();
  void install_purchase_events();
  // What sales and purchase operations share; side picks the tables,
  // fields and business rules of one of them.
  enum class side { sales, purchase };
  // A new position takes the title the main window used last.
  void position_new_record(side s);
  // The article's data fill the position; the main window is told.
  void position_article_changed(side s, TField& artikel);
  // List price, net price and discount of a position follow each other at
  // the rate of its effective VAT code.
  void position_list_price_changed(side s, TField& lpreis);
  void position_net_price_changed(side s, TField& epreis);
  void position_discount_changed(side s);
  bool position_may_change(side s);
  void position_before_edit(side s);
  void position_after_edit(side s);
  // A changed quantity of an edited position corrects its order tracking.
  void correct_tracked_quantity(side s);
  void position_before_post(side s);
  void position_after_post(side s);
  void position_before_delete(side s);
  void position_after_delete(side s);
  void operation_before_delete(side s);
  // The article question for an unknown article: true when answered Yes.
  static bool temporary_article_wanted();
  // A position's article entered: the position is reset to an unknown
  // article (prices at price), then takes the unit, name and VAT code of a
  // known one. known false: accepted tells whether the user wants the
  // unknown article as a temporary one; declined, nothing was written.
  struct position_article {
    bool known = false;
    bool accepted = false;
    double vkpreis = 0;
  };
  position_article fill_position_article(side s, const std::string& a, double price);
  // The operation's tax status from its country and VAT id.
  void tax_status_from_country(side s);
  // The rate of a position's effective VAT code at its delivery date.
  double position_rate(side s, int code);
  // The sales operation headers closeall removes.
  void remove_empty_operations();

  bool created_ = false;
  // The position being posted was edited, not inserted: its changed
  // quantity goes into the order tracking once it is stored.
  bool posting_edit_ = false;
  // While a master's variant rows go with it: their after-delete rule
  // would make them anew.
  bool deleting_master_ = false;
  data::cascade_deletes cascades_;
  // The booking list of the line being deleted.
  int dpn_list_ = 0;
};

// The open company's window data module; null while none is open.
extern TB1* B1;
