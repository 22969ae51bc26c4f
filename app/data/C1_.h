#pragma once
// The central data module of an open company: its two database components,
// the table components of every company table, and the settings store.

#include <array>
#include <bitset>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/data/Datenbank.h"
#include "engine/access/VDRDatabase.h"
#include "engine/access/VDRTable.h"
#include "platform/db/Variant.h"
#include "platform/rtl/DateTime.h"

class TStrings;
class TStringList;

// One VAT group of an operation's totals: net, rate, VAT.
struct Tgpos {
  double g = 0;
  double s = 0;
  double u = 0;
};
// 0 no VAT; 1-5 the codes at today's rate; 6-10 the codes at another rate
// (code + 5); 11 packaging and taxed shipping; 12 untaxed shipping.
using Tgposarray = std::array<Tgpos, 13>;

namespace data {

// A base amount taken to whole cents of the currency whose factor is given,
// and stored back in the base unit: shown again with that factor it gives
// exactly those cents (rtl::round_money recovers them from the quotient).
double cent_exact(double base, double factor);
// Nets, rates and VAT of totals in whole cents of the currency: every net of
// the codes taken to cents, its VAT the rounded net × rate; the extra costs
// (slot 11) hold the gross `extra_gross` split at their rate so that net and
// VAT add up to it, and slot 12 the untaxed shipping. Positions should have
// been added as cent-exact line amounts.
void settle_totals(Tgposarray& groups, double factor, double extra_gross, double untaxed_shipping);

}  // namespace data
// The product groups 0 to 255.
using TWarengruppen = std::bitset<256>;
// The factor to the euro a currency list item carries; the filler's caller
// keeps one per item, at the item's index.
struct TFaktor {
  double Faktor = 0;
};

namespace data {
class company_session;
class printer_port;
class list_port;
class view_port;
}

class TC1 {
 public:
  TC1();
  // Closes the company as C1Destroy does when it was opened.
  virtual ~TC1();
  TC1(const TC1&) = delete;
  TC1& operator=(const TC1&) = delete;

  // The opening of the company, run after construction so that a derived
  // module can install its table events first: database mode, both files
  // (made when missing), the copy into memory, the upgrade of converted
  // data, and openall.
  // The session outlives the module: the rules hand it their transfers.
  void C1Create(data::company_session& session);
  // closeall, then schliessen2.
  void C1Destroy();
  // Binds and opens every table component, creating missing tables and
  // upgrading older ones in place; opened hears of each component once it
  // is open.
  void openall(const std::function<void(const TVDRTable&)>& opened);
  void closeall();
  // Closes both databases; in memory mode writes the tables back.
  void schliessen2();
  // The upgrade of data just converted from the older version.
  void umstrukturieren();
  // The working folder of the open company, without a trailing separator.
  std::string getaliaspath() const;
  // The number of the company slot the session opened.
  int company_slot() const { return slot_; }
  // Whether the company database holds subscriptions ("abonnenten").
  bool abonnements();

  // Customers and suppliers; nr is a KK number. Missing data give empty
  // texts, 0 or false.
  bool isInDatabase(int nr);
  std::string getEmail(int nr);
  std::string getSteuernummer(int nr);
  std::string getUStIdNr(int nr);
  bool getDreizehn(int nr);
  bool iskunde13b(int i);
  int getkundenstatus(int nr);
  int getkundestatus(int nr);
  std::string getKKbez(int nr);
  int kkgetfibukonto(int nr, int art);
  int nextFreeKK(bool up, int start);
  // Addresses by kind (0 house, 1 letter, 2 delivery), with fallback.
  std::string getName(int kunde, int art);
  std::string getStrasse(int kunde, int art);
  std::string getPlz(int kunde, int art);
  std::string getOrt(int kunde, int art);
  std::string getLand(int kunde, int art);
  std::string getPlzOrt(int kunde, int art);
  std::string getAdressZeile(int art, int nr);
  std::string getBriefAnrede(int nr, int spr);
  std::string getTelefon(int kunde);
  std::string getTel(int kunde, const std::string& ss);
  bool TelMatch(const std::string& s, int nr);
  bool NotizMatch(const std::string& s, int nr);
  // Text blocks.
  int getTextNr(const std::string& s);
  std::string getTextText(int nr);
  std::string getTextInhalt(int nr, int spr);
  int getWiderrufindex();
  std::string getbegleitmail(const std::string& art, int sprache);
  void maketextitems(data::list_port& cb, int art, int wert);
  void MakeTextItemsDB(TStrings& list, int art);
  // A text of the language table; a single blank when missing or empty.
  std::string getstring(int spr, int art, int uart);

  // VAT, discounts, shipping and totals.
  double getUstSatz(TDateTime ab, int art);
  int getSteuerStatus(const std::string& land);
  bool getVskUst(int art);
  double getvskvorgabe(int art);
  int getVskKonto(int art, int g, int& ka);
  int getVpKonto(int g, int& ka);
  double getRabatt(int ps, int wg);
  double getRabatt2(int ps, const std::string& artikel);
  static TWarengruppen interpretWG(const std::string& text);
  // The totals in whole cents of the currency valid on `datum` (0: the
  // operation's date), each position's line taken to cents first.
  int VKgetGesamt(int nr, Tgposarray& gposarray, bool akt, TDateTime datum = 0);
  int VKgetLieferfrist(const std::string& artikel, double anzahl, double& nichtlieferbar);
  bool lagerartikel(const std::string& s);
  void getVarData(int Art, const std::string& A, int B, int C, std::string& namevar, double& vk);
  std::string getArtikelBeschreibung(const std::string& artikel);
  // Accounts and tax keys.
  int getstandardkonto(int nr);
  int VKgetstschl(int status, int kunde, int artikel, int& buschl);
  int EKgetstschl(bool ret, int status, int kunde, int artikel, int& buschl);
  // The date of a position's first delivery note (goods receipt); now when
  // it has none.
  TDateTime VKgetLieferDatum(int vg, int uposnr, const std::string& artikel);
  TDateTime EKgetLieferDatum(int vg, int uposnr, const std::string& artikel);

  // Bank directory and IBAN.
  std::string getibanfromkonto(const std::string& blz, const std::string& konto);
  std::string getbicfromblz(const std::string& blz);
  std::string getBankFromBLZ(const std::string& blz);

  // The business rules, defined by the module derived from this one
  // (app/rules): the sales chain, its tracking and stock counters, document
  // and operation numbers, VAT lines.

  // Adds a position's amount to the slot of its tax code (code + 5 when
  // the rate of its date is not today's); untaxed slots keep rate 0.
  static void add_position(Tgposarray& gposarray, int code, double amount, double rate, double today_rate,
                           bool untaxed);

  // The views of the window data module; null uninstalls. Without one,
  // refresh_view and post_pending_view do nothing.
  void set_view_port(data::view_port* port) { view_port_ = port; }
  void refresh_view(const std::string& table);
  void post_pending_view(const std::string& table);
  // The database a write of several rows runs its transaction on: the
  // company database while it is connected in file mode, else null (the
  // write guard then runs without one).
  TVDRDatabase* transaction_database();

  // Sales tracking rows (VKART) and the sales chain. vg is a sales
  // operation, uposnr a label group number, artikel a full article key.
  // A booking whose entry would not fit its tracking field is refused with
  // a message before anything is written.
  virtual bool IsArtikelInDatabase(const std::string& artikel) = 0;
  virtual void VKaddBestellung(int vg) = 0;
  virtual void VKaddBestaetigung(int vg, int nr) = 0;
  virtual void VKaddLieferung(int vg, int nr) = 0;
  virtual void VKaddRechnung(int vg, int nr) = 0;
  virtual void VKcheckBestellt(const std::string& artikel) = 0;
  virtual void korrVKART(int vg, int uposnr, const std::string& artikel, double altanzahl, double neuanzahl) = 0;
  virtual void korrVKARTuposnr(int vg, int altuposnr, const std::string& artikel, int neuuposnr) = 0;
  virtual void deletefromVKART(int vg, int uposnr, const std::string& artikel, double anzahl) = 0;
  // Chain flags: 1 order, 2 confirmation, 4 delivery, 8 invoice recorded;
  // a_2, a_4, a_8 the confirmed, delivered and invoiced sums.
  virtual int VKcheckForSchriftlich(int vg, int uposnr, const std::string& artikel, double& a_2, double& a_4,
                                    double& a_8) = 0;
  // Whether any position is still to be confirmed, delivered, invoiced.
  virtual void VKneueVorhanden(int vg, bool& bool1, bool& bool2, bool& bool3) = 0;
  virtual bool VKaddAnzahl(int vg, int index, const std::string& upos, const std::string& artikel,
                           double anzahl) = 0;
  // Renumbers the label groups; the number of groups.
  virtual int VKgetNumTitel(int vg) = 0;
  virtual void VKmakeLieferbarListe(data::list_port& listbox, int vg, int& tab1, int& tab2) = 0;
  virtual void VKmakeBerechenbarListe(data::list_port& listbox, int vg, int& tab1, int& tab2) = 0;
  virtual double VKistInLieferung(int lnr, const std::string& artikel, int uposnr, int vg) = 0;
  virtual double VKistInRechnung(int rnr, const std::string& artikel, int uposnr, int vg) = 0;
  // The quantity delivered of a position: its delivery entries summed; 0
  // without a tracking row.
  virtual double VKgetgeliefert(const std::string& artikel, int uposnr, int vg) = 0;
  virtual std::string VKgetLieferscheinNrn(const std::string& artikel, int uposnr, int vg) = 0;
  virtual std::string getlsnrn(const std::string& lieferung, int vg) = 0;
  virtual std::string VKgetLieferscheinDatum(int vg, int nr) = 0;
  virtual bool getReIstDabei(int re, const std::string& s) = 0;
  virtual bool VKReIstDabei(int re, const std::string& artikel, int uposnr, int vg) = 0;
  virtual int VKgetLiefFromRech(int vg, int re) = 0;
  // Copies the header as a new operation; its number.
  virtual int duplVK(int vg) = 0;
  virtual void VKspeichern(int vg) = 0;

  // Document and operation numbers: the next stored number of a document
  // kind ("Angebot", "Bestätigung", "Lieferung", "Rechnung", "EKLieferung",
  // "EKRechnung"; nr >= 1 is kept, another kind gives 0), of operations
  // and of payment receipts.
  virtual int VKGetNextNr(const std::string& art, int nr) = 0;
  virtual int getNextVKNr() = 0;
  virtual int getNextEKNr() = 0;
  virtual int VKgetNextZNr() = 0;

  // VAT lines of an invoice from its totals: a line per slot with a
  // positive net, none for the others.
  virtual void VKaddVKUST(int re, const Tgposarray& su) = 0;
  virtual void EKaddEKUST(int re, const Tgposarray& su) = 0;
  // Net of the purchase invoice's line of that slot and its rate; 0 and 0
  // without one.
  virtual double EKUSTwerte(int re, int art, double& satz) = 0;

  // Payment methods and terms texts, purchase terms, tax entries, accounts
  // and tax keys, bank connections and mandates.
  // The method's terms text: spr 1-5 the sales text of that language, 11-15
  // the purchase text; a single blank when missing or empty.
  virtual std::string getZATextInhalt(int za, int spr) = 0;
  // The terms text s of an invoice of operation vg with its variables
  // filled in; fae receives the due date.
  virtual std::string VKZWFillIn(bool ausgang, std::string s, int vg, TDateTime RDat, double rbetrag, TDateTime& fae,
                                 double verrechnung, int spr) = 0;
  // The method's flags; all false when it does not exist.
  virtual void VKgetzaparams(int za, bool& ezwm, bool& scheck, bool& kk, bool& ez, bool& bar, bool& pnn,
                             bool& nn) = 0;
  // First method paid on invoice, first second-debit method, the preferred
  // direct-debit method; 0 when none.
  virtual int VKgetZAre() = 0;
  virtual int VKgetZAezwm() = 0;
  virtual int VKgetZAez() = 0;
  // -1 when the table is empty.
  virtual int getfirstzahlungsart() = 0;
  virtual int getfirstversandart() = 0;
  // The terms text s of purchase operation vg; ohnebetrag leaves the amount
  // out. spr is not used.
  virtual std::string EKZWFillIn(std::string s, int vg, TDateTime datum, double betrag, bool ohnebetrag,
                                 int spr) = 0;
  virtual void EKgetzaparams(int za, bool& scheck, bool& kk, bool& ez, bool& bar, bool& pnn, bool& nn) = 0;
  virtual std::string getINCOTERM(int va) = 0;
  virtual int getlieferant(int vg) = 0;
  virtual std::string getlieferantenname(int nr) = 0;
  virtual std::string getkundenname(int nr) = 0;
  // Entries "00019=1,5" of a tax deviation text, one per key.
  virtual bool getsteuereintrag(const std::string& s, int schl, double& betrag) = 0;
  virtual void setsteuereintrag(int schl, std::string& s, double betrag) = 0;
  // Today's rate of the current purchase position.
  virtual double EKgetsteuersatz() = 0;
  virtual std::string findbarcode(const std::string& barcode) = 0;
  virtual std::string getliefereinheit(const std::string& artikel) = 0;
  // The printed name of an article with its variants; empty when the
  // master or the stock record is missing.
  virtual std::string getartikelbezeichnung(const std::string& artikel) = 0;
  // The display name, sales price and stock value of a stock record; false
  // when it does not exist.
  virtual bool AEICalculatedFields(const std::string& artikelnummer, std::string& varname, double& vkpreis,
                                   double& vorratswert) = 0;
  virtual std::string artikelbezeichnung(const std::string& artikelstamm, const std::string& artikelnummer) = 0;
  // Table events the rules install before the company is opened.
  virtual void AEIAfterPost(TDataSet& DataSet) = 0;
  virtual void VKPostError(TDataSet& DataSet, EDatabaseError& E, TDataAction& Action) = 0;
  // Stores an account of the settings (below 1000 the account line, else
  // the setting itself), undated.
  virtual void setstandardkonto(int nr, int wert) = 0;
  // The account of article a for booking kind art; ka the tax account.
  virtual int getartikelkonto(const std::string& a, int art, int& ka) = 0;
  // The number of a new booking list, its default kind and the last
  // voucher number used.
  virtual int DPNgetnextnr(int& art, int& lastbel) = 0;
  virtual int getArtikelsteuerschl(const std::string& artikelstamm) = 0;
  virtual bool getArtikeldreizehn(const std::string& artikelstamm) = 0;
  // The bank connection and valid SEPA mandate of a party (kunde a KK
  // number); empty, 0 or false when there is none.
  virtual int getmandat(int kunde) = 0;
  virtual std::string getbankmandat(int mandatnr) = 0;
  virtual int getbankmandatart(int mandatnr) = 0;
  virtual TDateTime getbankmandatdatum(int mandatnr) = 0;
  virtual std::string getbankkonto(int kunde) = 0;
  virtual std::string getBankBLZ(int kunde) = 0;
  virtual std::string getbankiban(int kunde, bool mandaterf) = 0;
  virtual std::string getbankbic(int kunde, bool mandaterf) = 0;
  virtual std::string getBankname(int kunde) = 0;

  // Purchase chain and its tracking, clean-up, stock vouchers, returns,
  // stock-taking and demand, variant records. The purchase chain is the
  // twin of the sales chain (EKART rows of EKPOS positions, the same entry
  // format); vg is a purchase operation.
  virtual void EKaddBestellung(int vg) = 0;
  virtual void EKaddBestaetigung(int vg) = 0;
  // A goods receipt and a purchase invoice of the positions' current
  // quantities.
  virtual void EKaddLieferungB(int vg, int nr) = 0;
  virtual void EKaddRechnungB(int vg, int nr) = 0;
  virtual void EKcheckBestellt(const std::string& artikel) = 0;
  virtual void korrEKART(int vg, int uposnr, const std::string& artikel, double altanzahl, double neuanzahl) = 0;
  virtual void korrEKARTuposnr(int vg, int altuposnr, const std::string& artikel, int neuuposnr) = 0;
  virtual void deletefromEKART(int vg, int uposnr, const std::string& artikel, double anzahl) = 0;
  virtual int EKcheckForSchriftlich(int vg, int uposnr, const std::string& artikel, double& a_2, double& a_4,
                                    double& a_8) = 0;
  // Whether a position is still open for the document kind of the table
  // (EKBEST, EKLIEF, EKRECH); false for any other table.
  virtual bool EKneueVorhanden(int vg, const TVDRTable& table) = 0;
  virtual double EKistInLieferung(int lnr, const std::string& artikel, int uposnr, int vg) = 0;
  virtual double EKistInRechnung(int rnr, const std::string& artikel, int uposnr, int vg) = 0;
  virtual double EKgetgeliefert(const std::string& artikel, int uposnr, int vg) = 0;
  virtual bool EKReIstDabei(int re, const std::string& artikel, int uposnr, int vg) = 0;
  virtual std::string EKgetLieferscheinNrn(const std::string& artikel, int uposnr, int vg) = 0;
  virtual std::string EKgetlsnrn(const std::string& lieferung, int vg) = 0;
  virtual std::string EKgetLieferscheinDatum(int vg, int nr) = 0;
  virtual int EKgetLiefFromRech(int vg, int re) = 0;
  virtual int EKgetNumTitel(int vg) = 0;
  virtual bool EKaddAnzahl(int vg, int index, const std::string& upos, const std::string& artikel,
                           double anzahl) = 0;
  // Per-tax-code totals; the number of slots with a positive net.
  // As VKgetGesamt, in whole cents of the currency valid on `datum` (0: the
  // purchase operation's date).
  virtual int EKgetGesamt(int vg, int re, Tgposarray& gposarray, bool akt, TDateTime datum = 0) = 0;
  virtual int duplEK(int vg) = 0;
  virtual void EKchangeupos(int vg, const std::string& alt, const std::string& neu) = 0;
  virtual void EKspeichern(int vg) = 0;
  // Take what a sales or purchase operation booked back out of the stock
  // records and delete its tracking rows; called before its header goes.
  virtual void bereinigeVKART(int vg) = 0;
  virtual void bereinigeEKART(int vg) = 0;
  // Stock vouchers: the voucher's stored lines taken back out of the stock
  // records and, with buchen, the entered lines booked (production lines
  // as texts of fields joined by U+00FF, the other kinds from the form's
  // TMP_PL and TMP_PL2 tables).
  virtual void PLaktualisiereLager(int nr, bool buchen, const TStrings* neu) = 0;
  virtual void LPaktualisiereLager(int nr, bool buchen) = 0;
  virtual void LSaktualisiereLager(int nr, bool buchen) = 0;
  virtual void LVaktualisiereLager(int nr, bool buchen) = 0;
  virtual void UMWaktualisiereLager(int nr, bool buchen) = 0;
  // The next voucher numbers: 1 for an empty table, else the last plus 1.
  virtual int GetNextP_LNr() = 0;
  virtual int GetNextL_PNr() = 0;
  virtual int GetNextL_SNr() = 0;
  virtual int GetNextL_VNr() = 0;
  virtual int GetNextUMWNr() = 0;
  virtual double PLgetStueckpreis(const std::string& artikel) = 0;
  virtual double LPgetStueckpreis(const std::string& artikel) = 0;
  // Splits at every U+00FF; an empty text after the last gives no entry.
  virtual std::unique_ptr<TStringList> parsestring(const std::string& s) = 0;

  // Returns. A customer's return of a sales operation becomes a new purchase
  // operation with the customer as supplier, a return to a supplier of a
  // purchase operation a new sales operation; neither books stock, the new
  // operation's own documents do. A returned line is a text of 13 fields
  // joined by U+00FF: 0 UPosNr, 1 Artikel, 2 UPos, 3 Bestell, 4 Anzahl,
  // 5 Einheit, 6 Bezeichnung, 7 LPreis, 8 EPreis, 9 Steuer, 10 Nr,
  // 11 Uranzahl, 12 Datum; numbers in German text form.
  // The next return numbers: 1 for an empty table, else the last plus 1
  // (the table is left on its last row).
  virtual int getnextvkretnr() = 0;
  virtual int getnextekretnr() = 0;
  // The purchase operation made from return retnr of sales operation vg,
  // dated datum (today when 0); with versand the sale's shipping and
  // packaging too. 0 and nothing written without lines or without the sale.
  // A line whose number field is no number refuses the whole return with a
  // message before anything is written. One transaction.
  virtual int addVKRET(int retnr, int vg, const std::string& fremdnr, bool versand, TDateTime datum,
                       const TStrings* liste) = 0;
  // The sales operation made from return retnr of purchase operation vg;
  // the return date (today when 0) is its Datum and BestDatum. 0 and
  // nothing written without a list or without the purchase operation.
  virtual int addEKRET(int retnr, int vg, const std::string& fremdnr, TDateTime datum, const TStrings* liste) = 0;
  // table is the header VK (returns in VKRET) or EK (returns in EKRET):
  // VgNeu of the first return of operation vg in number order, the return
  // table left on it; nextretoure steps to the next return of vg after the
  // return table's current row. 0 when there is none or for another table.
  virtual int WarRetoure(const TVDRTable& table, int vg) = 0;
  virtual int nextretoure(const TVDRTable& table, int vg) = 0;
  // Anzahl of the first position with label upos and the article in the
  // operation vg a return made (of the other side than table); 0 when none.
  virtual double IsRetourniert(const TVDRTable& table, int vg, const std::string& upos,
                               const std::string& artikel) = 0;
  // The reason of a return; "keine Angabe" when missing or empty.
  virtual std::string VKgetretgrund(int nr) = 0;
  virtual std::string EKgetretgrund(int nr) = 0;

  // Open items and balances, dunning, payment-file runs, article names,
  // turnover, printer per form family.
  // Whether a direct debit from the customer is possible on datum: before
  // the SEPA change-over by account and bank code, from it on by IBAN, BIC
  // (or a German IBAN) and a valid mandate signed by then.
  virtual bool EZmoeglich(int kunde, TDateTime datum) = 0;
  // What the customer's connection that comes nearest lacks for that
  // debit ("eine IBAN und ein SEPA-Mandat"); empty when it is possible.
  virtual std::string EZfehlt(int kunde, TDateTime datum) = 0;
  // Applies the customer's overpayments to the open invoices (ascending
  // numbers), recomputes KK.Saldo and rewrites the paid amounts of the
  // party's sales and purchase invoices; in one transaction.
  virtual void VKaddZ(int ku) = 0;
  // KK.Saldo -= betrag; amounts below 0.0001 are ignored.
  virtual void addsaldo(int kunde, double betrag) = 0;
  // Claim minus the magnitude of the paid amount; 0 when missing.
  virtual double VKgetOffen(int renr) = 0;
  virtual double VKZSTsumbezahlt(int nr) = 0;
  // Claim of invoice renr minus what its allocation rows below index
  // credited: the amount open before that allocation. nr is not used.
  virtual double VKgetOffen2(int nr, int index, int renr) = 0;
  // Sum of VKgetOffen2 over the allocation rows of receipt nr.
  virtual double VKZSTsumoffen(int nr) = 0;
  // Receipt nr settles its invoices: each allocation credits what was open
  // before it, skonto of it as discount; paid amounts, balance and dunning
  // follow. One transaction.
  virtual void VKZsetbezahlt(int nr, double skonto) = 0;
  // Receipt nr pays zuverteilen towards its invoices, of which biszu
  // settles all with discount: the amount credits the allocation rows in
  // key order up to what each invoice has open, each credit earning its
  // share of the discount (1 - biszu / the open total). What goes beyond
  // biszu is not spread; nothing happens for biszu <= 0. Paid amounts,
  // balance and dunning follow. One transaction.
  virtual void VKZsetbezahltA(int nr, double zuverteilen, double biszu) = 0;
  // Books the return of receipt nr (a returned cheque or debit) on dat
  // (today when 0) with the fee retgeb in the currency of dat: a receipt
  // of the negated amounts with the fee, negated allocation rows, the
  // balance recomputed, and per invoice a fresh dunning row of the returned
  // payment with the fee on the first. The new receipt's number; 0 when the
  // receipt is missing or was returned already. One transaction.
  virtual int addretoure(int nr, TDateTime dat, double retgeb) = 0;
  // Shown numbers of the open invoices of customer kunr, or of operation vg
  // when kunr < 1, ascending.
  virtual void makeOffeneRechnungenList(TStrings& list, int kunr, int vg) = 0;
  // UPos label of the operation's last position in key order; empty when none.
  virtual std::string VKgetLastUpos(int vg) = 0;
  virtual bool isReInZ(int nr, int re) = 0;
  // Open invoices of the customer; re the first one's number, ford the sum
  // of their open amounts.
  virtual int VKgetNumOffeneRechnungen(int ku, int& re, double& ford) = 0;
  virtual double getueberzahlt(int ku) = 0;
  virtual int VKgetZKunde(int zenr) = 0;
  virtual std::string getBankFromBIC(const std::string& bic) = 0;
  // basis plus the surcharges of both variants; 0 when the variant numbers
  // cannot be read.
  virtual double getvk(const std::string& a, double basis) = 0;
  virtual bool CheckForOnlineDelivery(const std::string& artikel) = 0;
  virtual std::string getLiefermail(const std::string& artikel) = 0;
  // Net sales and purchase turnover of a party; a limit counts when above
  // 0. A sale with Retoure NULL or below 1 is ordinary, from 1 up a return.
  virtual void getUmsaetze(int nr, TDateTime von, TDateTime bis, double& VKU, double& EKU) = 0;
  // Advances the mandates of SEPA run fuer after its file was written;
  // resetart gives them back the states stored in the run.
  virtual void setetof(const std::string& fuer) = 0;
  virtual void resetart(const std::string& fuer) = 0;
  // Brings the dunning list up to date as of dat: overdue invoices get
  // their next stage, settled ones leave, a party that is also a supplier
  // has its open purchase invoices offset first (each invoice's offsetting
  // in one transaction). True when an unsettled row remains.
  virtual bool makemahnliste(TDateTime dat) = 0;
  // Lines "number amount" of the party's open purchase invoices; the index
  // of the last line added, -1 when none.
  virtual int findopenEKRECH(int kunde, TStrings& list) = 0;
  // The text block of a dunning stage (art 1-3; ret 4 cheque, 5 debit
  // returned) in language spr; a missing block is reported once and made
  // with "(LEER)".
  virtual std::string getmahntext(int art, int ret, int spr) = 0;
  virtual double getzinsen(int kunde, int tage, double Betrag, double& zinssatz) = 0;
  virtual TDateTime getletztefrist(int kunde, TDateTime dat) = 0;
  virtual TDateTime getredat(int nr) = 0;
  virtual int getauftragfromrechnung(int re) = 0;
  virtual std::string mahngetkundebank(int nr) = 0;
  virtual std::string mahngetkundemandat(int nr) = 0;
  virtual std::string mahngetkundemandatdatum(int nr) = 0;
  // Payment-file runs: each removes the entries of run Nummer and fills
  // them anew from the payments not yet exported; the number of entries.
  // art 5 core debits, 15 business debits, 51 transfers; a debit whose
  // mandate number finds no single mandate is left out.
  virtual int makeSEPA(const std::string& Nummer, int art, TDateTime bis, int internart, bool max90,
                       const std::string& bula, bool zf) = 0;
  virtual int makeDTA(const std::string& Nummer, int art, TDateTime bis, int internart, bool max90) = 0;
  // Cheques received: art 0 domestic, 1 foreign.
  virtual int makeDSE(const std::string& Nummer, int art) = 0;
  virtual int makeDZL(const std::string& Nummer, TDateTime bis) = 0;
  // The next run numbers of today; the tenth run of a kind on one day is
  // refused with a message and gets an empty number.
  virtual void SEPAgetnextnrn(std::string& nextnr1, std::string& nextnr2, std::string& nextnr3) = 0;
  virtual void DTAgetnextnrn(std::string& nextnr1, std::string& nextnr2) = 0;
  virtual std::string DSEgetnextnr() = 0;
  virtual std::string DZLgetnextnr() = 0;
  virtual int getDTAart(const std::string& nr) = 0;
  // Reference, signing date, due date and state of mandate mnr for a
  // payment dated zdat; false (and nothing set but the cleared dates) when
  // no single mandate has that number.
  virtual bool getmandatdata(int kunde, int mnr, TDateTime zdat, const std::string& bula, std::string& mref,
                             TDateTime& mdat, TDateTime& fdat, int& mart) = 0;
  virtual std::string getinhaber(int ku, const std::string& bankkonto) = 0;
  virtual std::string getinhabersepa(int ku, const std::string& iban) = 0;
  virtual std::string geteigkundennr(int ku) = 0;
  virtual bool drnf() = 0;
  // The printer of form family art (1 correspondence and documents, 2
  // labels) on this workstation, made current: aktuell when given and
  // installed, else the stored one, else the system's default (-1 with an
  // empty name stored when the default is not in the list). Its index.
  virtual int getsetprinter(int art, const std::string& aktuell) = 0;
  virtual std::string getstandarddruckername() = 0;
  // The company's folders for PDF files, payment files and bookkeeping
  // exports: the workstation's folder and the two-digit company slot,
  // created when missing; no trailing separator.
  virtual std::string getpdfpath() = 0;
  virtual std::string getzvpath() = 0;
  virtual std::string getqm17path() = 0;
  // Article variants: each level of a master has at least one variant,
  // every combination its stock record, and no stock record outlives its
  // variants. Nothing happens for an empty master number.
  virtual void ArtikelAktualisiere(const std::string& artikelstamm) = 0;
  // The supplier numbers of article a, in supplier order.
  virtual void makelieferantenliste(const std::string& a, TStrings& list) = 0;
  // The country of a vehicle country code; empty when unknown.
  virtual std::string getlandname(const std::string& s) = 0;
  // Lines of the list box that are party numbers become readable lines
  // and are selected; other lines keep text and selection.
  virtual void addkundendata(data::list_port& liste) = 0;
  // Stock-taking: lines "article;unit value;counted quantity" set the
  // stock records and make a new run of those counted above 0. A line
  // that is no number refuses the whole run with a message.
  virtual void storeInv(const TStrings& lines) = 0;
  // The run before run nr (booked ones only when nurgebucht), its date in
  // datum; 0 and date 0 when there is none.
  virtual int getlastinventur(int nr, bool nurgebucht, TDateTime& datum) = 0;
  virtual void getaltwerte(int nr, const std::string& artikel, double& bestand, double& wert) = 0;
  // The demand of an article for tage days, from its deliveries since the
  // company's start date (at most a year back).
  virtual double getzeitraumbedarf(const std::string& artikel, int tage) = 0;
  virtual void addpbestellt(const std::string& artikel, double anzahl) = 0;
  // Free stock after this demand; 0 for an article kept out of stock.
  virtual double getnl(const std::string& artikel, double anzahl) = 0;
  // Vouchers of booking list nummer after the removed one move down by one.
  virtual void DPNnumerieren(int nummer, int beleg) = 0;
  // What is still open of an operation, and lists filled with values kept
  // in the database. An operation with more than one title group prefixes
  // its lines with "group.n  " (n counting within the group).
  // A line per position not yet fully delivered: with what stock cannot
  // cover and what can go out (purchase: the open quantity).
  virtual void VKmakeNotgeliefert(data::list_port& list, int vg) = 0;
  virtual void EKmakeNotgeliefert(data::list_port& list, int vg) = 0;
  // A line per position delivered but not yet invoiced, or a pointer to
  // the missing deliveries when nothing more was delivered than invoiced.
  virtual void VKmakeNotberechnet(data::list_port& list, int vg) = 0;
  virtual void EKmakeNotberechnet(data::list_port& list, int vg) = 0;
  // Lines "customer;operation;order date;article;name;group.n;quantity;
  // unit;" of the ordered positions of the articles al that are still to be
  // delivered, over every sales operation; sl is cleared first unless al is
  // empty. Returns 0.
  virtual int VKgetOffeneLieferungen(const TStrings& al, TStrings& sl) = 0;
  virtual void VKmakeArtikelNotgeliefert(const TStrings& al, TStrings& Liste, int vg) = 0;
  // The open contact notes: party and name in lb1, date, counter and
  // subject in lb2. An empty note table leaves both lists as they are.
  virtual void makeoffenensv(data::list_port& lb1, data::list_port& lb2) = 0;
  // Records the order entries of every sales operation with an order date
  // again, in one transaction.
  virtual void checkall() = 0;
  // The currencies of setting 42 with their factors; the index of the one
  // valid now (-1 when every row lies ahead).
  virtual int setwaehrungsliste(data::list_port& liste, std::vector<TFaktor>& faktoren) = 0;
  // The five document languages; "nicht definiert" for an unnamed one.
  virtual void setsprachenlistbox(data::list_port& list) = 0;
  virtual bool isanyinpreisliste(const std::string& artikel) = 0;
  // The article number as printed: without its variant part in
  // short-article mode.
  virtual std::string printart(const std::string& s) = 0;
  // "Titel Vorname Nachname" of the party's first contact person marked as
  // legal representative; empty when there is none.
  virtual std::string getgesetzlichenvertreter(int nr) = 0;
  // Open-time events the rules install: ITXT gets the default text blocks
  // it lacks; after the SEPA change-over of KBK the returned-debit text
  // and payment term 4 are rewritten; VK and EK get their index on party
  // and number.
  virtual void ITXTAfterOpen(TDataSet& DataSet) = 0;
  virtual void IZAAfterOpen(TDataSet& DataSet) = 0;
  virtual void VKBeforeOpen(TDataSet& DataSet) = 0;
  virtual void EKBeforeOpen(TDataSet& DataSet) = 0;

  // The printers the rules choose from; null: the system's.
  void set_printer_port(data::printer_port* port) { printer_port_ = port; }

  // Purge of completed operations, delete permissions and account files.
  // Removes the sales and purchase operations dated before dat that are
  // fully delivered, invoiced and paid, with their documents, payments and
  // VAT lines, and the stock vouchers dated before dat. Each operation goes
  // in one transaction: a failure leaves it whole and stops the purge.
  virtual void killvorgaenge(TDateTime dat) = 0;
  // Whether operation or voucher vg of component ds (VK, EK, L_S, L_V) may
  // be deleted: nothing of it handed to the bookkeeping program and no
  // payment allocated to a sales invoice. Any other component: true.
  virtual bool Darf(const TVDRTable& ds, int vg) = 0;
  // Deletes the payments (EKZ) of purchase invoice rech.
  virtual void deleteekz(int rech) = 0;
  // Writes party kto's account file ("<kto>.kto", Windows-1252, one line
  // ended by CR LF) in the company's folder and uploads it through the
  // session; the file is deleted once an upload succeeds. A failed upload
  // is reported to the user and the file kept for the next one.
  virtual void KundenLieferantenAenderung(int kto) = 0;
  // The account files of every customer and supplier from party konto on
  // (1: from the first), packed into "kktmp/kto.zip" and uploaded; kktmp is
  // emptied once the upload succeeded. Always 0.
  virtual int AlleKundenLieferanten(int konto) = 0;

  // Set by the main window when the user discards the session: memory mode
  // then writes nothing back.
  bool nocopy = false;
  // KBK received its bank names in this session.
  bool kbkneu = false;
  // Decimals of unit prices: setting 60, at least the currency's decimals.
  int nachkommastellen = 2;
  bool kurzartikel = false;
  std::string teststring;

  // The database components: "ZR45V2" holds the company tables, "ZR45V2U"
  // the workstation table EUD.
  TVDRDatabase zr45v2;
  TVDRDatabase zr45v2u;

  // The table components, declared in component order.
  TVDRTable KBK, IBK, IL, SPRACHE, IZA, IVA, ITXT, NRN, EINSTELLUNGEN, EUD, AST, AV1, AV2, AEI, KK, KADR,
      KTEL, KMANDATE, KAN, KNOT, VK, VKPOS, VKART, VKANG, VKBEST, VKLIEF, VKRECH, VKRET, VKZST, VKUST, VKZ,
      MU_STA, MU_VAR, MU_POS, EK, EKPOS, EKLIEFER, EKART, EKBEST, EKLIEF, EKRECH, EKBESTAE, EKRET, EKZ, EKUST,
      P_L, P_LPOS, L_P, L_PPOS, L_S, L_SPOS, L_V, L_VPOS, UMW, UMWPOS, MAHN, DTA_ST, DTA, DSE_ST, DSE, DZL_ST,
      DZL, DPN_ST, DPN, DINV_ST, DINV, SEPA_ST, SEPA_E, LOE, LOE_Z;

  static constexpr int table_count = 70;
  // The table components in component order.
  std::array<TVDRTable*, table_count> tables();

  // Settings store. A date before 1950-01-01 stands for now.
  int geteinstellung(int art, TDateTime ab);
  std::string geteinstellungstr(int art, int unterart, TDateTime ab);
  // Leaves the picture unchanged when no row is valid.
  void geteinstellunggraphic(int art, TDateTime ab, TVariant::Bytes& p);
  void seteinstellung(int art, TDateTime ab, const std::string& wert, const std::string& beschreibung);
  // p may be null: only the description is written.
  void seteinstellungGraphic(int art, TDateTime ab, const TVariant::Bytes* p, const std::string& beschreibung);
  // Print defaults of a document kind (settings 70 to 87).
  void getStandard(int art, int& eroeffnung, int& schluss, int& anlage, int& positionen, int& formular, int& kopien,
                   int& offset);
  void setStandard(int art, int eroeffnung, int schluss, int anlage, int positionen, int formular, int kopien,
                   int offset);
  int getOffset(int art);
  int getKopien(int art);
  // The currency factor valid on d, and its name.
  double wf(TDateTime d, std::string& name);

 private:
  TVDRTable& settings_table(int art);
  void bind_table(TVDRTable& table) const;
  // Answers whether the file was made now.
  bool open_database(TVDRDatabase& database, const std::string& file_name);
  // Syncs a file open_database made and gives it its name; the tables of
  // the company open on it stay open. sync_folder false leaves the working
  // folder to the next file put in place, whose sync covers both names.
  void put_new_file_in_place(TVDRDatabase& database, const std::string& file_name, bool sync_folder);
  int read_database_mode(const data::company_session& session) const;
  void copy_into_memory(TVDRDatabase& database, std::vector<std::string>& copied);
  void restore_set_aside_tables(TVDRDatabase& database);
  void tell_restored(TVDRDatabase& database, const std::string& table) const;
  void upgrade_in_place(TVDRTable& table);
  void upgrade_payment_receipts(TVDRTable& table);
  void upgrade_bank_accounts(TVDRTable& table);
  void upgrade_supplier_payments(TVDRTable& table);
  void sepaumstellungvkzst();
  void banknameeinfuegen();
  void installationsdatum_ergaenzen();
  int getandsetumstellmref(const std::string& blz, const std::string& ktonr, TDateTime datum);
  void add_converted_columns();
  void rebuild_older_layouts();
  void write_back();
  // Whether the table in memory is not the one copied from its file at the
  // opening, or changed since.
  bool changed_since_open(const std::string& table) const;
  void drop_memory_tables(const std::vector<std::string>& tables);
  // Both answer the tables that are safe nowhere but in memory. Only the
  // changed ones of a home file's tables are written into it.
  std::vector<std::string> write_home_file(const std::filesystem::path& file, const std::vector<std::string>& tables,
                                           const std::vector<std::string>& changed,
                                           std::filesystem::path& emergency_folder);
  std::vector<std::string> keep_emergency_copy(const std::filesystem::path& file, const std::filesystem::path& copy,
                                               const std::vector<std::pair<std::string, std::string>>& failed,
                                               std::filesystem::path& emergency_folder);
  std::filesystem::path new_emergency_folder() const;
  void show_message(const std::string& text) const;
  bool find_party(int nr);
  // The address row of the kind or of its fallback kinds.
  bool find_address(int kunde, int art);
  std::string address_field(int kunde, int art, const char* field);
  TDateTime first_delivery(TVDRTable& tracking, TVDRTable& documents, int vg, int uposnr, const std::string& artikel);
  // Groups 11 and 12: shipping and packaging, gross, split at the main rate,
  // in whole cents of the currency of `factor`.
  void add_shipping(Tgposarray& gposarray, double main_rate, double factor);
  // Positions the table on the row of art valid on ab; false when none is.
  static bool find_valid(TVDRTable& table, int art, TDateTime ab);
  void seek_row_for_write(TVDRTable& table, int art, TDateTime ab);
  static bool holds_no_tables(TVDRDatabase& database);

  std::string working_folder_;
  int slot_ = 0;
  bool created_ = false;
  // The company file is being made: the reference files loaded into it
  // wait here until it is in its place.
  bool building_company_file_ = false;
  std::vector<std::filesystem::path> loaded_reference_files_;
  // Tables a company file being built made empty, opened once it is whole.
  std::vector<TVDRTable*> opened_later_;
  // Due after the in-place upgrades of openall.
  bool sepa_conversion_due_ = false;
  bool bank_names_due_ = false;
  // Memory mode: the change stamp (VDRSession.h) of each table copied into
  // memory at the opening, by its name in upper case.
  std::map<std::string, uint64_t> stamps_at_open_;
  TVDRTable gettemp_, sbr_;
  data::view_port* view_port_ = nullptr;

 protected:
  data::printer_port* printer_port_ = nullptr;
  // The session that opened the company; null before C1Create.
  data::company_session* session_ = nullptr;
  // Copies one table worked on in memory into the open database of its
  // home file, replacing the table there.
  virtual void write_back_table(const std::string& table, TVDRDatabase& file);
};

// The open company's module.
extern TC1* C1;
