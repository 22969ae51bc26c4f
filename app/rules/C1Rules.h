#pragma once
// The company module with its business rules: the one class derived from
// TC1, which the session and the tests create. It defines the business
// methods TC1 declares and installs the rules' table events before the
// company is opened.

#include <filesystem>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "app/data/C1_.h"
#include "platform/rtl/StringList.h"

class TC1Rules : public TC1 {
 public:
  TC1Rules();
  ~TC1Rules() override;

  // Purge of completed operations, delete permissions, account files for
  // the bookkeeping program.
  void killvorgaenge(TDateTime dat) override;
  bool Darf(const TVDRTable& ds, int vg) override;
  void deleteekz(int rech) override;
  void KundenLieferantenAenderung(int kto) override;
  int AlleKundenLieferanten(int konto) override;

 private:
  data::company_session& session();
  // The account line of the party KK stands on.
  std::string account_line();
  void write_account_file(const std::filesystem::path& file, bool party_found);
  // Hands the file to the session; true when it arrived. A failed upload
  // is reported with failed_text.
  bool upload(const std::filesystem::path& file, const std::string& failed_text);
  // Account files an earlier failed upload left in the company's folder.
  void upload_pending_account_files();
  // The sales and purchase operations, each purged in one transaction.
  void purge_sales(TDateTime dat);
  void purge_purchases(TDateTime dat);
  void purge_vouchers(TDateTime dat);
  bool sales_operation_completed(int vg, TDateTime dat);
  bool purchase_operation_completed(int vg, TDateTime dat);
  void decide_receipts(TDateTime dat);
  void delete_sales_operation(int vg);
  void delete_purchase_operation(int vg, bool header_only);

 public:

  // Sales chain, tracking and stock counters, numbers, VAT lines.
  bool IsArtikelInDatabase(const std::string& artikel) override;
  void VKaddBestellung(int vg) override;
  void VKaddBestaetigung(int vg, int nr) override;
  void VKaddLieferung(int vg, int nr) override;
  void VKaddRechnung(int vg, int nr) override;
  void VKcheckBestellt(const std::string& artikel) override;
  void korrVKART(int vg, int uposnr, const std::string& artikel, double altanzahl, double neuanzahl) override;
  void korrVKARTuposnr(int vg, int altuposnr, const std::string& artikel, int neuuposnr) override;
  void deletefromVKART(int vg, int uposnr, const std::string& artikel, double anzahl) override;
  int VKcheckForSchriftlich(int vg, int uposnr, const std::string& artikel, double& a_2, double& a_4,
                            double& a_8) override;
  void VKneueVorhanden(int vg, bool& bool1, bool& bool2, bool& bool3) override;
  bool VKaddAnzahl(int vg, int index, const std::string& upos, const std::string& artikel, double anzahl) override;
  int VKgetNumTitel(int vg) override;
  void VKmakeLieferbarListe(data::list_port& listbox, int vg, int& tab1, int& tab2) override;
  void VKmakeBerechenbarListe(data::list_port& listbox, int vg, int& tab1, int& tab2) override;
  double VKistInLieferung(int lnr, const std::string& artikel, int uposnr, int vg) override;
  double VKistInRechnung(int rnr, const std::string& artikel, int uposnr, int vg) override;
  double VKgetgeliefert(const std::string& artikel, int uposnr, int vg) override;
  std::string VKgetLieferscheinNrn(const std::string& artikel, int uposnr, int vg) override;
  std::string getlsnrn(const std::string& lieferung, int vg) override;
  std::string VKgetLieferscheinDatum(int vg, int nr) override;
  bool getReIstDabei(int re, const std::string& s) override;
  bool VKReIstDabei(int re, const std::string& artikel, int uposnr, int vg) override;
  int VKgetLiefFromRech(int vg, int re) override;
  int duplVK(int vg) override;
  void VKspeichern(int vg) override;

  int VKGetNextNr(const std::string& art, int nr) override;
  int getNextVKNr() override;
  int getNextEKNr() override;
  int VKgetNextZNr() override;

  void VKaddVKUST(int re, const Tgposarray& su) override;
  void EKaddEKUST(int re, const Tgposarray& su) override;
  double EKUSTwerte(int re, int art, double& satz) override;

  // Payment methods and terms texts, purchase terms, tax entries, accounts
  // and tax keys, bank connections and mandates.
  std::string getZATextInhalt(int za, int spr) override;
  std::string VKZWFillIn(bool ausgang, std::string s, int vg, TDateTime RDat, double rbetrag, TDateTime& fae,
                         double verrechnung, int spr) override;
  void VKgetzaparams(int za, bool& ezwm, bool& scheck, bool& kk, bool& ez, bool& bar, bool& pnn, bool& nn) override;
  int VKgetZAre() override;
  int VKgetZAezwm() override;
  int VKgetZAez() override;
  int getfirstzahlungsart() override;
  int getfirstversandart() override;
  std::string EKZWFillIn(std::string s, int vg, TDateTime datum, double betrag, bool ohnebetrag, int spr) override;
  void EKgetzaparams(int za, bool& scheck, bool& kk, bool& ez, bool& bar, bool& pnn, bool& nn) override;
  std::string getINCOTERM(int va) override;
  int getlieferant(int vg) override;
  std::string getlieferantenname(int nr) override;
  std::string getkundenname(int nr) override;
  bool getsteuereintrag(const std::string& s, int schl, double& betrag) override;
  void setsteuereintrag(int schl, std::string& s, double betrag) override;
  double EKgetsteuersatz() override;
  std::string findbarcode(const std::string& barcode) override;
  std::string getliefereinheit(const std::string& artikel) override;
  std::string getartikelbezeichnung(const std::string& artikel) override;
  bool AEICalculatedFields(const std::string& artikelnummer, std::string& varname, double& vkpreis,
                           double& vorratswert) override;
  std::string artikelbezeichnung(const std::string& artikelstamm, const std::string& artikelnummer) override;
  void AEIAfterPost(TDataSet& DataSet) override;
  void VKPostError(TDataSet& DataSet, EDatabaseError& E, TDataAction& Action) override;
  void setstandardkonto(int nr, int wert) override;
  int getartikelkonto(const std::string& a, int art, int& ka) override;
  int DPNgetnextnr(int& art, int& lastbel) override;
  int getArtikelsteuerschl(const std::string& artikelstamm) override;
  bool getArtikeldreizehn(const std::string& artikelstamm) override;
  int getmandat(int kunde) override;
  std::string getbankmandat(int mandatnr) override;
  int getbankmandatart(int mandatnr) override;
  TDateTime getbankmandatdatum(int mandatnr) override;
  std::string getbankkonto(int kunde) override;
  std::string getBankBLZ(int kunde) override;
  std::string getbankiban(int kunde, bool mandaterf) override;
  std::string getbankbic(int kunde, bool mandaterf) override;
  std::string getBankname(int kunde) override;

  // Purchase chain and its tracking, clean-up, stock vouchers, returns,
  // stock-taking and demand, variant records.
  void EKaddBestellung(int vg) override;
  void EKaddBestaetigung(int vg) override;
  void EKaddLieferungB(int vg, int nr) override;
  void EKaddRechnungB(int vg, int nr) override;
  void EKcheckBestellt(const std::string& artikel) override;
  void korrEKART(int vg, int uposnr, const std::string& artikel, double altanzahl, double neuanzahl) override;
  void korrEKARTuposnr(int vg, int altuposnr, const std::string& artikel, int neuuposnr) override;
  void deletefromEKART(int vg, int uposnr, const std::string& artikel, double anzahl) override;
  int EKcheckForSchriftlich(int vg, int uposnr, const std::string& artikel, double& a_2, double& a_4,
                            double& a_8) override;
  bool EKneueVorhanden(int vg, const TVDRTable& table) override;
  double EKistInLieferung(int lnr, const std::string& artikel, int uposnr, int vg) override;
  double EKistInRechnung(int rnr, const std::string& artikel, int uposnr, int vg) override;
  double EKgetgeliefert(const std::string& artikel, int uposnr, int vg) override;
  bool EKReIstDabei(int re, const std::string& artikel, int uposnr, int vg) override;
  std::string EKgetLieferscheinNrn(const std::string& artikel, int uposnr, int vg) override;
  std::string EKgetlsnrn(const std::string& lieferung, int vg) override;
  std::string EKgetLieferscheinDatum(int vg, int nr) override;
  int EKgetLiefFromRech(int vg, int re) override;
  int EKgetNumTitel(int vg) override;
  bool EKaddAnzahl(int vg, int index, const std::string& upos, const std::string& artikel, double anzahl) override;
  int EKgetGesamt(int vg, int re, Tgposarray& gposarray, bool akt, TDateTime datum = 0) override;
  int duplEK(int vg) override;
  void EKchangeupos(int vg, const std::string& alt, const std::string& neu) override;
  void EKspeichern(int vg) override;
  void bereinigeVKART(int vg) override;
  void bereinigeEKART(int vg) override;
  void PLaktualisiereLager(int nr, bool buchen, const TStrings* neu) override;
  void LPaktualisiereLager(int nr, bool buchen) override;
  void LSaktualisiereLager(int nr, bool buchen) override;
  void LVaktualisiereLager(int nr, bool buchen) override;
  void UMWaktualisiereLager(int nr, bool buchen) override;
  int GetNextP_LNr() override;
  int GetNextL_PNr() override;
  int GetNextL_SNr() override;
  int GetNextL_VNr() override;
  int GetNextUMWNr() override;
  double PLgetStueckpreis(const std::string& artikel) override;
  double LPgetStueckpreis(const std::string& artikel) override;
  std::unique_ptr<TStringList> parsestring(const std::string& s) override;
  int getnextvkretnr() override;
  int getnextekretnr() override;
  int addVKRET(int retnr, int vg, const std::string& fremdnr, bool versand, TDateTime datum,
               const TStrings* liste) override;
  int addEKRET(int retnr, int vg, const std::string& fremdnr, TDateTime datum, const TStrings* liste) override;
  int WarRetoure(const TVDRTable& table, int vg) override;
  int nextretoure(const TVDRTable& table, int vg) override;
  double IsRetourniert(const TVDRTable& table, int vg, const std::string& upos, const std::string& artikel) override;
  std::string VKgetretgrund(int nr) override;
  std::string EKgetretgrund(int nr) override;

  // Open items and balances, dunning, payment-file runs, article names,
  // turnover, printer per form family.
  bool EZmoeglich(int kunde, TDateTime datum) override;
  std::string EZfehlt(int kunde, TDateTime datum) override;
  void VKaddZ(int ku) override;
  void addsaldo(int kunde, double betrag) override;
  double VKgetOffen(int renr) override;
  double VKZSTsumbezahlt(int nr) override;
  double VKgetOffen2(int nr, int index, int renr) override;
  double VKZSTsumoffen(int nr) override;
  void VKZsetbezahlt(int nr, double skonto) override;
  void VKZsetbezahltA(int nr, double zuverteilen, double biszu) override;
  int addretoure(int nr, TDateTime dat, double retgeb) override;
  void makeOffeneRechnungenList(TStrings& list, int kunr, int vg) override;
  std::string VKgetLastUpos(int vg) override;
  bool isReInZ(int nr, int re) override;
  int VKgetNumOffeneRechnungen(int ku, int& re, double& ford) override;
  double getueberzahlt(int ku) override;
  int VKgetZKunde(int zenr) override;
  std::string getBankFromBIC(const std::string& bic) override;
  double getvk(const std::string& a, double basis) override;
  bool CheckForOnlineDelivery(const std::string& artikel) override;
  std::string getLiefermail(const std::string& artikel) override;
  void getUmsaetze(int nr, TDateTime von, TDateTime bis, double& VKU, double& EKU) override;
  void setetof(const std::string& fuer) override;
  void resetart(const std::string& fuer) override;
  bool makemahnliste(TDateTime dat) override;
  int findopenEKRECH(int kunde, TStrings& list) override;
  std::string getmahntext(int art, int ret, int spr) override;
  double getzinsen(int kunde, int tage, double Betrag, double& zinssatz) override;
  TDateTime getletztefrist(int kunde, TDateTime dat) override;
  TDateTime getredat(int nr) override;
  int getauftragfromrechnung(int re) override;
  std::string mahngetkundebank(int nr) override;
  std::string mahngetkundemandat(int nr) override;
  std::string mahngetkundemandatdatum(int nr) override;
  int makeSEPA(const std::string& Nummer, int art, TDateTime bis, int internart, bool max90, const std::string& bula,
               bool zf) override;
  int makeDTA(const std::string& Nummer, int art, TDateTime bis, int internart, bool max90) override;
  int makeDSE(const std::string& Nummer, int art) override;
  int makeDZL(const std::string& Nummer, TDateTime bis) override;
  void SEPAgetnextnrn(std::string& nextnr1, std::string& nextnr2, std::string& nextnr3) override;
  void DTAgetnextnrn(std::string& nextnr1, std::string& nextnr2) override;
  std::string DSEgetnextnr() override;
  std::string DZLgetnextnr() override;
  int getDTAart(const std::string& nr) override;
  bool getmandatdata(int kunde, int mnr, TDateTime zdat, const std::string& bula, std::string& mref, TDateTime& mdat,
                     TDateTime& fdat, int& mart) override;
  std::string getinhaber(int ku, const std::string& bankkonto) override;
  std::string getinhabersepa(int ku, const std::string& iban) override;
  std::string geteigkundennr(int ku) override;
  bool drnf() override;
  int getsetprinter(int art, const std::string& aktuell) override;
  std::string getstandarddruckername() override;
  std::string getpdfpath() override;
  std::string getzvpath() override;
  std::string getqm17path() override;
  void ArtikelAktualisiere(const std::string& artikelstamm) override;
  void makelieferantenliste(const std::string& a, TStrings& list) override;
  std::string getlandname(const std::string& s) override;
  void addkundendata(data::list_port& liste) override;
  void storeInv(const TStrings& lines) override;
  int getlastinventur(int nr, bool nurgebucht, TDateTime& datum) override;
  void getaltwerte(int nr, const std::string& artikel, double& bestand, double& wert) override;
  double getzeitraumbedarf(const std::string& artikel, int tage) override;
  void addpbestellt(const std::string& artikel, double anzahl) override;
  double getnl(const std::string& artikel, double anzahl) override;
  void DPNnumerieren(int nummer, int beleg) override;

  // Open quantities and list fillers; default text blocks, the SEPA
  // payment term and the index upgrades at open.
  void VKmakeNotgeliefert(data::list_port& list, int vg) override;
  void EKmakeNotgeliefert(data::list_port& list, int vg) override;
  void VKmakeNotberechnet(data::list_port& list, int vg) override;
  void EKmakeNotberechnet(data::list_port& list, int vg) override;
  int VKgetOffeneLieferungen(const TStrings& al, TStrings& sl) override;
  void VKmakeArtikelNotgeliefert(const TStrings& al, TStrings& Liste, int vg) override;
  void makeoffenensv(data::list_port& lb1, data::list_port& lb2) override;
  void checkall() override;
  int setwaehrungsliste(data::list_port& liste, std::vector<TFaktor>& faktoren) override;
  void setsprachenlistbox(data::list_port& list) override;
  bool isanyinpreisliste(const std::string& artikel) override;
  std::string printart(const std::string& s) override;
  std::string getgesetzlichenvertreter(int nr) override;
  void ITXTAfterOpen(TDataSet& DataSet) override;
  void IZAAfterOpen(TDataSet& DataSet) override;
  void VKBeforeOpen(TDataSet& DataSet) override;
  void EKBeforeOpen(TDataSet& DataSet) override;

 private:
  // A booking of one document into a tracking field of the positions'
  // rows; refused before anything is written when an entry would not fit.
  enum class booking { delivery, invoice };
  // The tables and stock counters of one side of the chain; the other
  // side's counters are what its return operations move.
  struct chain_side {
    TVDRTable& header;
    TVDRTable& positions;
    TVDRTable& tracking;
    TVDRTable& deliveries;
    const char* operation_field;
    const char* ordered;
    const char* delivered;
    const char* invoiced;
    const char* mean_price;
    bool purchase;
  };
  chain_side sales_side();
  chain_side purchase_side();
  void record_order(const chain_side& side, int vg);
  void record_confirmation(const chain_side& side, int vg, int nr, const std::string& document);
  void book_document(const chain_side& side, int vg, int nr, booking kind, const std::string& document);
  // Received quantity and mean delivery time of the operation's supplier
  // for the article.
  void record_supplier_delivery(int vg, int nr, const std::string& artikel, double anzahl);
  void check_ordered(const chain_side& side, const std::string& artikel);
  void renew_order(const chain_side& side, int vg, int uposnr, const std::string& artikel, double anzahl);
  void move_tracking_row(const chain_side& side, int vg, int altuposnr, const std::string& artikel, int neuuposnr);
  void delete_tracking_row(const chain_side& side, int vg, int uposnr, const std::string& artikel);
  int chain_flags(const chain_side& side, int vg, int uposnr, const std::string& artikel, double& a_2, double& a_4,
                  double& a_8);
  bool add_to_twin(TVDRTable& positions, int vg, int index, const std::string& upos, const std::string& artikel,
                   double anzahl);
  double quantity_in(TVDRTable& tracking, const char* field, int nr, const std::string& artikel, int uposnr, int vg);
  std::string shown_deliveries(TVDRTable& documents, int kind, const std::string& lieferung, int vg);
  std::string delivery_date(TVDRTable& documents, int vg, int nr);
  // Takes what the operation's tracking rows booked back out of the stock
  // records and deletes the rows.
  void clean_up_tracking(const chain_side& side, int vg, bool retoure);
  // One line of a stock voucher and how it moves the stock record: like a
  // purchase, a sale, a sale at no price, a production (a purchase that
  // also lowers the production order count) or, stored, a conversion.
  struct voucher_line {
    std::string artikel;
    double anzahl = 0;
    double preis = 0;
  };
  enum class voucher_effect { purchase, sale, shrinkage, production, conversion };
  // sign 1 books the line, -1 takes it back.
  void book_voucher_line(voucher_effect effect, const voucher_line& line, double sign);
  std::vector<voucher_line> stored_voucher_lines(TVDRTable& lines, int nr);
  std::vector<voucher_line> entered_voucher_lines(const std::string& table);
  void update_voucher(TVDRTable& lines, int nr, voucher_effect effect, const std::vector<voucher_line>& entered,
                      const std::vector<voucher_line>& produced);
  static int next_voucher_number(TVDRTable& headers);
  void check_tracking_fits(const TVDRTable& tracking, const char* field, const std::string& artikel,
                           const std::string& text, const std::string& document);
  // The stock record of a tracked article whose counters move: not of the
  // master "0", and present. Positions AEI on it.
  bool find_counted_stock(const std::string& artikel);
  void fill_picker(data::list_port& listbox, int vg, int& tab1, int& tab2, bool deliverable);
  // Writes the VAT lines of an invoice into VKUST or EKUST.
  void write_vat_lines(TVDRTable& lines, int re, const Tgposarray& su);
  // The value of field of the party's chosen bank connection; with
  // mandaterf only connections with a valid mandate of their own yield.
  std::string bank_value(int kunde, const char* field, bool mandaterf);
  bool valid_mandate_of(int connection, int* mandate);
  std::vector<std::string> debit_lacks(TDateTime datum);
  std::optional<std::string> mandate_lacks(int connection, TDateTime datum);
  // Overpayments of the customer applied to its open invoices.
  void apply_overpayments(int ku);
  // Positions VKZ on the first allocation of the receipt to the invoice.
  bool find_allocation(int receipt, int rechnung);
  // The paid amounts of the party's invoices from their allocations.
  void rewrite_paid_amounts(int ku);
  // Rewrites the allocation rows of receipt nr in key order: split gives,
  // from the amount open before a row, what the row credits and the
  // discount in it. The invoices' paid amounts and dunning rows and the
  // payer's balance follow the change, in one transaction.
  void settle_receipt(int nr, const std::function<std::pair<double, double>(double open)>& split);
  // The return table of header table VK or EK; null for another table.
  TVDRTable* returns_of(const TVDRTable& header);
  // Positions the return table on the first return of vg numbered above
  // after; its VgNeu, 0 when there is none.
  int return_after(TVDRTable& returns, int vg, int after);
  std::string return_reason(TVDRTable& returns, int nr);
  // The mandate of a run's entry by its reference, when exactly one has
  // it; sets the state to art (advance: by the state it has) and the
  // connection's flag.
  void set_mandate_state(const std::string& reference, int art, bool advance);
  void walk_run_mandates(const std::string& fuer, bool advance);
  // The party's open purchase invoices in key order: number, open amount.
  std::vector<std::pair<int, double>> open_purchase_invoices(int kunde);
  // Offsets them against the current invoice of VKRECH; what is left open.
  double offset_purchase_invoices(int kunde, double open);
  // The next dunning stage of the current invoice as of dat.
  void dun_invoice(TDateTime dat);
  // The purpose of a customer's payment from the invoices of its
  // allocations, in the style of the file kind.
  enum class purpose_style { sepa, dtaus, cheque_domestic, cheque_foreign };
  std::string customer_purpose(int receipt, int kunde, purpose_style style);
  std::string supplier_purpose(int rechnung, int lieferant, const char* re);
  std::string holder(int ku, const char* field, const std::string& value);
  // The next number of today's runs of one kind in header table runs.
  std::string next_run_number(TVDRTable& runs, const std::string& prefix);
  // A payment belongs to one run that may still be written: the payments
  // run Nummer took (receipts or supplier payments) leave the entries of
  // every other stored DTAUS or SEPA run whose file was not written.
  // Answers what to tell the user (empty when none moved).
  std::string take_over_payments(const std::string& Nummer, bool receipts, const std::vector<int>& taken);
  data::printer_port& printers();
  std::string company_folder(int setting);
  // The name an article is printed and shown by: the master's short name
  // and the text of its variants; in surcharges the variants' price
  // surcharges. One composition for the printed and the display name.
  std::string display_name(const std::string& artikelnummer, double* surcharges);
  // The open-quantity lines of one side's operation; the title prefix when
  // it has more than one title group.
  enum class open_list { undelivered, uninvoiced };
  void fill_open_list(data::list_port& list, int vg, bool purchase, open_list kind);
  // Appends the default block when ITXT lacks its name.
  void add_missing_block(const std::string& name, const std::string& verwendung, const std::string& text);
};
