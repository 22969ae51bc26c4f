/*
 * Turns open sales, purchase, payment and stock documents into the debit and credit rows of one
 * booking list, stores such rows, and words the message about what was left out. A run first loads
 * a snapshot of the sales tables where it needs one, then passes over the document kinds in a
 * fixed order, so voucher numbers follow that order. Each pass collects the rows of one document
 * in a shared working voucher, which must be written or discarded before the next document starts.
 * Building and storing are separate steps: the caller hands the built rows on to be stored, and
 * storing replaces the list's former rows.
 */
#include "app/settings/Buchungslauf.h"

#include <cmath>
#include <map>
#include <memory>
#include <optional>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "app/data/C1_.h"
#include "app/data/CompanyData.h"
#include "app/data/D1_.h"
#include "app/data/WriteTransaction.h"
#include "app/rules/Tracking.h"
#include "engine/access/VDRQuery.h"
#include "engine/sql/parse/VDRSQLQuote.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Rounding.h"

namespace settings {

namespace {

using buchung::beleg;
using buchung::methode;

// Number of the setting that status_am asks for by day. EKmakeBerechnetListe asks for the same
// setting with 0 as the day.
constexpr int kSteuerstatus = 29;
// Number offsets of the shown documents.
constexpr int kOffRechnung = 73, kOffVorgang = 75, kOffEingangsrechnung = 78, kOffEinkauf = 80, kOffVerbrauch = 82,
              kOffSchwund = 83;
// Settings naming the first bank: account number and IBAN.
constexpr int kKonto1 = 10, kIban1 = 14;
// Tax groups an article account is asked for: the stock account and the
// stock-change account.
constexpr int kGruppeBestand = 98, kGruppeVeraenderung = 99;
// Added to a tax status to form the account group. With status 2, a sale uses group 2 and a sale
// operation with a Retoure uses 12; a purchase uses 12 and one with a Retoure uses 2.
constexpr int kZuschlagGruppe = 10;
// Standard accounts of the extra rows of a receipt.
constexpr int kStdKursErtrag = 102, kStdKursAufwand = 103, kStdZinsen = 101, kStdSpesen = 104;
// Added to a standard account's number, this gives the number under which the code passed to
// buchung::kaks is stored: account 102 has its code under 1102.
constexpr int kErfolgsart = 1000;
constexpr const char* kOhneKonto = "kein Konto eingestellt (Einstellungen, Seite \"Kontierung\")";
// Marks the two extra lines that EKmakeBerechnetListe appends for shipping and packaging.
// einkaufszeilen looks for this text in the article to choose their account, so both places must
// agree.
constexpr const char* kNebenkosten = "ZR45_";

using query = std::unique_ptr<TVDRQuery>;

// The amount a row would have booked and the account it lacks.
std::string ohne_konto_grund(const buchung::zeile& z) {
  // The case with both accounts missing has to come first, because the two later branches print
  // the other account as the one that is known.
  std::string fehlt;
  if (z.soll == 0 && z.haben == 0) fehlt = "Soll- und Habenkonto";
  else if (z.soll == 0) fehlt = "Sollkonto (Haben " + std::to_string(z.haben) + ")";
  else fehlt = "Habenkonto (Soll " + std::to_string(z.soll) + ")";
  return formfloatA(z.brutto) + " ohne " + fehlt + ", " + kOhneKonto;
}

// The query comes back already open, so callers test Eof at once and loop without a First. The
// unique_ptr keeps it alive for the length of the loop.
query lesen(const std::string& sql) {
  query q = data::company_query(sql);
  q->Open();
  return q;
}

// Integers go into the SQL text of this file through this function; text values go through
// vdr::sql_string_literal.
std::string zahl(int n) { return vdr::sql_integer_literal(n); }

int ganz(const TDataSet& d, const char* feld) { return d.FieldByName(feld).AsInteger(); }
double wert(const TDataSet& d, const char* feld) { return d.FieldByName(feld).AsFloat(); }
std::string text(const TDataSet& d, const char* feld) { return d.FieldByName(feld).AsString(); }
TDateTime datum(const TDataSet& d, const char* feld) { return d.FieldByName(feld).AsDateTime(); }
// The test for a document that a list has already taken. Zero and negative values count as open,
// so such a document is read again by the next run.
bool gebucht(const TDataSet& d) { return ganz(d, "PN") >= 1; }
int ganz(const query& q, const char* feld) { return ganz(*q, feld); }
double wert(const query& q, const char* feld) { return wert(*q, feld); }
std::string text(const query& q, const char* feld) { return text(*q, feld); }
TDateTime datum(const query& q, const char* feld) { return datum(*q, feld); }
bool gebucht(const query& q) { return gebucht(*q); }

// One VAT line of an invoice.
struct ust_zeile {
  // A fraction, not a percentage: 0.19 stands for 19 percent, since gross is computed as netto *
  // (1 + satz).
  double satz = 0;
  double netto = 0;
};

// The sales operation an invoice belongs to.
struct verkauf {
  int Nr = 0;
  // Above 0 it is the number of a row in ekret. VAT code, delivery date, account group and party
  // account then follow the purchase side.
  int Retoure = 0;
  // May be 0; verkaufsrechnungen then looks up no payment terms and does not report a missing
  // customer.
  int Kunde = 0;
  int KSteuer = 0;
  int Versandart = 0;
  // Gross, as is Verpackung: versand divides both by 1 + rate to get the net amount.
  double Versandkosten = 0;
  double Verpackung = 0;
  std::string KS;
};

// The purchase counterpart of verkauf. A Retoure above 0 moves it to the sales side: its account
// group loses the surcharge and its party account is asked for with kind 0 instead of 1.
struct einkauf {
  int Nr = 0;
  int Retoure = 0;
  int Lieferant = 0;
  int LSteuer = 0;
  std::string KS;
};

verkauf verkauf_aus(const TDataSet& q) {
  return verkauf{ganz(q, "Nr"),         ganz(q, "Retoure"),   ganz(q, "Kunde"),      ganz(q, "KSteuer"),
                 ganz(q, "Versandart"), wert(q, "Versandkosten"), wert(q, "Verpackung"), text(q, "KS")};
}

// Runs a query on every call, unlike the sales operations, which come from the snapshot. An empty
// result means that the operation does not exist, and callers must test for it.
std::optional<einkauf> einkauf_lesen(int vg) {
  const query q = lesen("SELECT * FROM ek WHERE nr=" + zahl(vg));
  if (q->Eof()) return std::nullopt;
  return einkauf{ganz(q, "Nr"), ganz(q, "Retoure"), ganz(q, "Lieferant"), ganz(q, "LSteuer"), text(q, "KS")};
}

// The table name goes into the statement unquoted, so it has to be a fixed name from the code and
// not a value from data.
std::vector<ust_zeile> ust_lesen(const char* tabelle, int rechnung) {
  std::vector<ust_zeile> zeilen;
  for (query q = lesen(std::string("SELECT * FROM ") + tabelle + " WHERE nr=" + zahl(rechnung) + " ORDER BY art");
       !q->Eof(); q->Next())
    zeilen.push_back({wert(q, "Satz"), wert(q, "Netto")});
  return zeilen;
}

// A whole of 0 gives the share 0 instead of a division by zero, so an invoice with a claim of 0
// yields amounts of 0 for its payment. Otherwise 50 of 200 gives 0.25.
double anteil(double teil, double ganzes) { return ganzes == 0 ? 0 : teil / ganzes; }

// A negative amount books the other way round; the amounts stay unsigned.
std::pair<int, int> richtung(int soll, int haben, double betrag) {
  // With accounts 10 and 20, an amount of -50 gives debit 20 and credit 10, while 50 and exactly 0
  // keep the order. Just the accounts change places here; callers still pass the amount on with
  // its sign.
  return betrag < 0 ? std::pair{haben, soll} : std::pair{soll, haben};
}

// What the run asks the company's settings, articles and parties, asked
// once per question: the run reads only, so the second answer would be the
// first. Dated settings start on whole days (they are written with the day
// alone), so the answer on a day serves every time of that day.
class nachschlag {
 public:
  // Keeps a reference, so the company object must outlive the run.
  explicit nachschlag(TC1& c1) : c1_(c1) {}

  // Also answers the numbers raised by kErfolgsart, so accounts and their codes share one map
  // without colliding as long as account numbers stay below 1000.
  int std_konto(int n) { return merken(std_konten_, n, [&] { return c1_.getstandardkonto(n); }); }
  int status_am(TDateTime d) {
    return merken(status_, tag(d), [&] { return c1_.geteinstellung(kSteuerstatus, d); });
  }
  double ust_satz(TDateTime d, int code) {
    return merken(saetze_, std::pair{tag(d), code}, [&] { return c1_.getUstSatz(d, code); });
  }
  int offset(int art) { return merken(offsets_, art, [&] { return c1_.getOffset(art); }); }
  int fibukonto(int nr, int art) {
    return merken(fibu_, std::pair{nr, art}, [&] { return c1_.kkgetfibukonto(nr, art); });
  }
  bool vsk_ust(int versandart) { return merken(vsk_ust_, versandart, [&] { return c1_.getVskUst(versandart); }); }
  // Returns the account and sets ka to the code stored with it, on a remembered answer as well as
  // on a fresh one. Callers may therefore reuse one variable for several questions.
  int artikelkonto(const std::string& artikel, int gruppe, int& ka) {
    return konto(artikel_, std::pair{artikel, gruppe}, ka,
                 [&](int& k) { return c1_.getartikelkonto(artikel, gruppe, k); });
  }
  int vsk_konto(int versandart, int gruppe, int& ka) {
    return konto(vsk_, std::pair{versandart, gruppe}, ka,
                 [&](int& k) { return c1_.getVskKonto(versandart, gruppe, k); });
  }
  int vp_konto(int gruppe, int& ka) {
    return konto(vp_, gruppe, ka, [&](int& k) { return c1_.getVpKonto(gruppe, k); });
  }

 private:
  // 45000.25 and 45000.75 both become day 45000. floor also keeps days before zero apart, where a
  // plain cast would put -0.5 and 0.5 on the same day.
  static long tag(TDateTime d) { return static_cast<long>(std::floor(d)); }

  template <typename Map, typename Key, typename Ask>
  static typename Map::mapped_type merken(Map& map, const Key& key, Ask ask) {
    // An answer of 0 is remembered like any other, so an account that is not set is asked for once
    // and not again for every row.
    const auto found = map.find(key);
    if (found != map.end()) return found->second;
    return map.emplace(key, ask()).first->second;
  }
  // An account with its second answer, the cost type code.
  template <typename Map, typename Key, typename Ask>
  static int konto(Map& map, const Key& key, int& ka, Ask ask) {
    const auto found = map.find(key);
    if (found != map.end()) {
      ka = found->second.second;
      return found->second.first;
    }
    // Starts at 0, so a question that leaves the code untouched stores 0 and not a value left over
    // from the caller's previous question.
    int k = 0;
    const int konto = ask(k);
    map.emplace(key, std::pair{konto, k});
    ka = k;
    return konto;
  }

  TC1& c1_;
  std::map<int, int> std_konten_, offsets_;
  std::map<long, int> status_;
  std::map<std::pair<long, int>, double> saetze_;
  std::map<std::pair<int, int>, int> fibu_;
  std::map<int, bool> vsk_ust_;
  // The value holds the account first and its code second, as konto reads them back; vsk_ and vp_
  // are built the same way.
  std::map<std::pair<std::string, int>, std::pair<int, int>> artikel_;
  std::map<std::pair<int, int>, std::pair<int, int>> vsk_;
  std::map<int, std::pair<int, int>> vp_;
};

// The sales documents a run books, read in one walk over each table instead
// of one look-up per document: invoices, payment lines, VAT lines and
// operations whole; positions, their tracking rows and the delivery notes
// only of the operations an unbooked invoice or receipt names.
struct verkaufsbestand {
  struct rechnung {
    int Vorgang = 0;
    TDateTime Datum = 0;
    TDateTime Faellig = 0;
    double Forderung = 0;
    // Booked invoices stay in the snapshot with this mark, because an open receipt may pay an
    // invoice that an earlier list has already taken.
    bool gebucht = false;
  };
  struct position {
    std::string Artikel;
    int UPosNr = 0;
    int Steuer = 0;
    double EPreis = 0;
  };
  struct zahlung {
    int Rechnung = 0;
    double Betraggezahlt = 0;
    double Betragskonto = 0;
    // The part of the claim that this line settles, discount included: eingang divides it by the
    // claim and divides the discount by it. In the examples there, 116.62 paid and 2.38 discount
    // settle 119.
    double Betragangerechnet = 0;
  };
  // Both fields keep the raw text of the tracking row. rules::quantity_of reads the invoiced
  // quantity from the first, and lieferdatum reads the first delivery note's number from the
  // second.
  struct verfolgung {
    std::string rechnung;
    std::string lieferung;
  };
  using verfolgung_key = std::tuple<int, int, std::string>;  // operation, UPosNr, Artikel

  // Ordered on purpose: verkaufsrechnungen walks this map, so sales vouchers are numbered in
  // invoice order. The unordered maps below serve look-ups by number.
  std::map<int, rechnung> rechnungen;  // by number, in number order
  std::unordered_map<int, verkauf> verkaeufe;
  std::unordered_map<int, std::vector<zahlung>> zahlungen;  // by receipt, in line order
  std::unordered_map<int, std::vector<ust_zeile>> ust;       // by invoice, in code order
  std::unordered_map<int, std::vector<position>> positionen;  // by operation, in line order
  std::map<verfolgung_key, verfolgung> verfolgungen;
  std::map<std::pair<int, int>, TDateTime> lieferscheine;  // (operation, number) -> date

  // Moves the cursor of the company's own table, not of a copy. Two walks over the same table must
  // therefore not be nested, and its earlier position is lost.
  static TVDRTable& jede(TVDRTable& tabelle) {
    tabelle.First();
    return tabelle;
  }

  // Walks the company's own tables in their key order: a query would first
  // copy every row of its result.
  static verkaufsbestand lesen_alle(TC1& c1) {
    // For rows with the same key, emplace keeps the first one, while payment, VAT and position
    // rows are appended in the order read.
    verkaufsbestand b;
    for (TVDRTable& q = jede(c1.VKRECH); !q.Eof(); q.Next())
      b.rechnungen.emplace(ganz(q, "Nr"), rechnung{ganz(q, "Vorgang"), datum(q, "Datum"), datum(q, "Faellig"),
                                                   wert(q, "Forderung"), gebucht(q)});
    for (TVDRTable& q = jede(c1.VK); !q.Eof(); q.Next()) b.verkaeufe.emplace(ganz(q, "Nr"), verkauf_aus(q));
    for (TVDRTable& q = jede(c1.VKZ); !q.Eof(); q.Next())
      b.zahlungen[ganz(q, "Nr")].push_back({ganz(q, "Rechnung"), wert(q, "Betraggezahlt"), wert(q, "Betragskonto"),
                                            wert(q, "Betragangerechnet")});
    for (TVDRTable& q = jede(c1.VKUST); !q.Eof(); q.Next())
      b.ust[ganz(q, "Nr")].push_back({wert(q, "Satz"), wert(q, "Netto")});
    // Must come after the invoices and payment lines are loaded, because offene_vorgaenge follows
    // a receipt through its lines to the invoice. The three filtered walks below depend on this
    // set.
    const std::unordered_set<int> vorgaenge = b.offene_vorgaenge(c1.VKZST);
    for (TVDRTable& q = jede(c1.VKPOS); !q.Eof(); q.Next())
      if (const int vg = ganz(q, "Nr"); vorgaenge.count(vg) != 0)
        b.positionen[vg].push_back({text(q, "Artikel"), ganz(q, "UPosNr"), ganz(q, "Steuer"), wert(q, "EPreis")});
    for (TVDRTable& q = jede(c1.VKART); !q.Eof(); q.Next())
      if (const int vg = ganz(q, "VK"); vorgaenge.count(vg) != 0)
        b.verfolgungen.emplace(verfolgung_key{vg, ganz(q, "UPosNr"), text(q, "Artikel")},
                               verfolgung{text(q, rules::invoice_field), text(q, rules::delivery_field)});
    for (TVDRTable& q = jede(c1.VKLIEF); !q.Eof(); q.Next())
      if (const int vg = ganz(q, "Vorgang"); vorgaenge.count(vg) != 0)
        b.lieferscheine.emplace(std::pair{vg, ganz(q, "Nr")}, datum(q, "Datum"));
    return b;
  }

  // The pointer leads into the map and stays valid as long as the snapshot is unchanged; null
  // means that no such invoice exists.
  const rechnung* rechnung_nr(int nr) const {
    const auto found = rechnungen.find(nr);
    return found == rechnungen.end() ? nullptr : &found->second;
  }
  std::optional<verkauf> verkauf_nr(int vg) const {
    const auto found = verkaeufe.find(vg);
    return found == verkaeufe.end() ? std::nullopt : std::optional<verkauf>(found->second);
  }
  template <typename T>
  static const std::vector<T>& von(const std::unordered_map<int, std::vector<T>>& map, int nr) {
    // A shared empty list, so that a number without entries can still return a reference that
    // outlives the call.
    static const std::vector<T> keine;
    const auto found = map.find(nr);
    return found == map.end() ? keine : found->second;
  }
  // Null does not mean a quantity of 0: the callers then ask the company object instead.
  const verfolgung* verfolgung_von(int vg, int uposnr, const std::string& artikel) const {
    const auto found = verfolgungen.find(verfolgung_key{vg, uposnr, artikel});
    return found == verfolgungen.end() ? nullptr : &found->second;
  }

 private:
  // Operations of unbooked invoices and of the invoices unbooked receipts
  // pay: the only ones whose positions a run reads.
  std::unordered_set<int> offene_vorgaenge(TVDRTable& eingaenge) const {
    std::unordered_set<int> vorgaenge;
    for (const auto& [nr, re] : rechnungen)
      if (!re.gebucht) vorgaenge.insert(re.Vorgang);
    // Receipts are followed whatever the state of their invoice, since cash-basis booking needs
    // the positions of an invoice at the time it is paid. Receipt lines that name an unknown
    // invoice add nothing.
    for (TVDRTable& q = jede(eingaenge); !q.Eof(); q.Next()) {
      if (gebucht(q)) continue;
      for (const zahlung& z : von(zahlungen, ganz(q, "Nr")))
        if (const rechnung* re = rechnung_nr(z.Rechnung)) vorgaenge.insert(re->Vorgang);
    }
    return vorgaenge;
  }
};

// One object serves one run: ausfuehren moves the result out at its end, and the counter and
// remembered answers belong to that run.
class lauf {
 public:
  lauf(TC1& c1, int nummer, int art, TDateTime budatum, int startbeleg, bool nur_diese)
      : c1_(c1),
        nummer_(nummer),
        art_(art),
        budatum_(budatum),
        methode_(buchung::methode_aus(art)),
        zaehler_(startbeleg, nur_diese),
        frage_(c1) {}

  dpn_ergebnis ausfuehren() {
    // With this method the invoices and stock documents make no rows; the positions are booked
    // when the payment is.
    const bool ea = methode_ == methode::einnahmen_ausgaben;
    // The snapshot costs a walk over whole tables, so it is skipped when neither payments nor
    // bookable invoices are asked for. The sales passes need it to be loaded before they start.
    if ((art_ & kDpnZahlungen) || ((art_ & kDpnRechnungen) && !ea)) vk_ = verkaufsbestand::lesen_alle(c1_);
    if ((art_ & kDpnRechnungen) && !ea) {
      verkaufsrechnungen();
      einkaufsrechnungen();
    }
    if (art_ & kDpnZahlungen) {
      zahlungseingaenge();
      zahlungsausgaenge();
    }
    if ((art_ & kDpnLager) && !ea) {
      lagerbelege("l_s", "l_spos", kDpnSchwund, "Schwundmeld. Nr.", kOffSchwund);
      lagerbelege("l_v", "l_vpos", kDpnVerbrauch, "Verbrauch Nr.", kOffVerbrauch);
      inventuren();
    }
    // Handed back after all passes, so the caller learns where the voucher counter ended.
    ergebnis_.beleg = zaehler_.stand();
    return std::move(ergebnis_);
  }

 private:
  int std_konto(int n) { return frage_.std_konto(n); }
  int status_am(TDateTime d) { return frage_.status_am(d); }
  // The number as users see it: stored number 12 with an offset of 10000 is shown as 10012.
  // EKmakeBerechnetListe subtracts the same offset again.
  int gezeigt(int nr, int art) { return nr + frage_.offset(art); }

  void uebergehen(int art, int nr, const std::string& grund) {
    // Rows gathered before the failure was noticed have to go, or they would end up in the voucher
    // of the next document.
    tmp_.leeren();
    ergebnis_.offen.push_back({art, std::to_string(nr), grund});
  }

  // Writes the voucher: true when rows were appended. The counter goes on
  // after every voucher whose working rows were not empty.
  bool flush(TDateTime bedatum, const std::string& kommentar, int referenz, int art, bool zaehlen = true) {
    // A document without working rows uses up no number and is not reported.
    if (tmp_.leer()) return false;
    bool angehaengt = false;
    // All rows of the voucher get the same number, because the counter moves on after both loops
    // and not inside them.
    for (const buchung::zeile& z : tmp_.leeren()) {
      ergebnis_.zeilen.push_back({bedatum, budatum_, zaehler_.nummer(), z.soll, z.haben, z.kaks, z.netto, z.brutto,
                                  z.satz, z.ust, z.schl1, kommentar, referenz, art});
      // Also decides the section in which offen_meldung lists the rows without an account: true
      // means that the other rows of the voucher are in the list.
      angehaengt = true;
    }
    // An amount without an account is not written, and the list would
    // fall short of the document's printed total without a word: a new
    // company's accounts are all 0, its shipping account too.
    for (const buchung::zeile& z : tmp_.ohne_konto())
      ergebnis_.offen.push_back({art, "(" + kommentar + ")", ohne_konto_grund(z), angehaengt});
    // eingang passes false for its last flush and moves the counter itself, since a receipt can
    // consist of several flushes.
    if (zaehlen) zaehler_.weiter();
    return angehaengt;
  }

  // The rows of one sales position (or one paid part of it): its account by
  // the tax group, its VAT code and key at the delivery date. False when a
  // return to a supplier lacks its purchase return.
  struct position_gebucht {
    bool ok = true;
    // The date that decided the VAT rate; positionen passes it on so that shipping and packaging
    // are taxed as of the same day.
    TDateTime datum = 0;
  };
  position_gebucht position(const verkauf& vk, int gruppe, const verkaufsbestand::position& pos, double menge,
                            double faktor, int gegenkonto) {
    const std::string& artikel = pos.Artikel;
    const int uposnr = pos.UPosNr;
    int schl = 0, code = 0;
    // Stays at the present moment when a return's purchase has no positions from which a delivery
    // date could be taken.
    TDateTime d = Now();
    std::string ks = vk.KS;
    if (vk.Retoure > 0) {
      const query ret = lesen("SELECT * FROM ekret WHERE nr=" + zahl(vk.Retoure));
      // Rows of earlier positions may already be in the working voucher, so the caller has to
      // answer this with uebergehen.
      if (ret->Eof()) return {false, d};
      const int ekvg = ganz(ret, "Vorgang");
      int steuer = pos.Steuer;
      // The first position by index stands for the whole purchase: its delivery date and tax code
      // apply to whichever position is being returned. Without one, the tax code of the sales
      // position is used.
      const query ekpos = lesen("SELECT * FROM ekpos WHERE nr=" + zahl(ekvg) + " ORDER BY index");
      if (!ekpos->Eof()) {
        d = c1_.EKgetLieferDatum(ekvg, ganz(ekpos, "UPosNr"), text(ekpos, "Artikel"));
        steuer = ganz(ekpos, "Steuer");
      }
      code = c1_.EKgetstschl(true, status_am(d), vk.KSteuer, steuer, schl);
      // The KS of the purchase replaces the one of the sale if that purchase can be read;
      // otherwise the sale's value stays.
      if (const std::optional<einkauf> ek = einkauf_lesen(ekvg)) ks = ek->KS;
    } else {
      d = lieferdatum(vk.Nr, uposnr, artikel);
      // The code selects the rate just below, while schl is filled by the same call and goes into
      // the row as its key.
      code = c1_.VKgetstschl(status_am(d), vk.KSteuer, pos.Steuer, schl);
    }
    // Price 10, quantity 3 and faktor 0.5 give 15 net; at a rate of 0.19 the row gets 2.85 tax and
    // 17.85 gross. faktor is 1 for an invoice and the paid part for a receipt.
    const double netto = pos.EPreis * menge * faktor;
    const double satz = frage_.ust_satz(d, code);
    const double ust = netto * satz;
    int a = 0;
    const int konto = frage_.artikelkonto(artikel, gruppe, a);
    // A positive amount debits the counter account, which is the customer for an invoice and the
    // bank for a receipt, and credits the article's account.
    const auto [soll, haben] = richtung(gegenkonto, konto, netto);
    tmp_.addTMP_DPN(soll, haben, buchung::kaks(a, ks), satz, schl, netto, netto + ust, ust);
    return {true, d};
  }

  // Shipping and packaging of an operation, gross amounts; faktor scales
  // them to a paid part.
  void versand(const verkauf& vk, int gruppe, TDateTime d, int gegenkonto, double faktor, bool nach_vorzeichen) {
    const int status = status_am(d);
    const auto buchen = [&](double brutto, int code0, int konto, int a) {
      int schl = 0;
      // A return to a supplier takes its codes from the purchase rules here too, in line with its
      // positions.
      const int code = vk.Retoure > 0 ? c1_.EKgetstschl(true, status, vk.KSteuer, code0, schl)
                                      : c1_.VKgetstschl(status, vk.KSteuer, code0, schl);
      const double satz = frage_.ust_satz(d, code);
      // A gross amount of 11.90 at 0.19 gives 10.00 net and 1.90 tax; with faktor 0.5 the row has
      // 5.00, 0.95 and 5.95.
      const double netto = brutto / (1 + satz) * faktor;
      const double ust = netto * satz;
      // Invoices swap the accounts for a negative amount; receipts pass false and always debit the
      // bank.
      const auto [soll, haben] =
          nach_vorzeichen ? richtung(gegenkonto, konto, netto) : std::pair{gegenkonto, konto};
      tmp_.addTMP_DPN(soll, haben, buchung::kaks(a, vk.KS), satz, schl, netto, netto + ust, ust);
    };
    // Filled anew by each account question, so each question has to stand before the buchen call
    // that uses its result.
    int a = 0;
    const int vskonto = frage_.vsk_konto(vk.Versandart, gruppe, a);
    // The shipping method decides between tax code 1 and 0, while packaging below always starts
    // from code 1.
    buchen(vk.Versandkosten, frage_.vsk_ust(vk.Versandart) ? 1 : 0, vskonto, a);
    const int vpkonto = frage_.vp_konto(gruppe, a);
    buchen(vk.Verpackung, 1, vpkonto, a);
  }

  static int steuergruppe(const verkauf& vk) { return vk.KSteuer + (vk.Retoure > 0 ? kZuschlagGruppe : 0); }
  static int steuergruppe(const einkauf& ek) { return ek.LSteuer + (ek.Retoure > 0 ? 0 : kZuschlagGruppe); }

  // The positions of the operation with a quantity in invoice re; false
  // when a return's purchase return is missing.
  bool positionen(const verkauf& vk, int re, double faktor, int gegenkonto, TDateTime& letzte) {
    const int gruppe = steuergruppe(vk);
    for (const verkaufsbestand::position& pos : verkaufsbestand::von(vk_.positionen, vk.Nr)) {
      const double menge = berechnet(re, pos, vk.Nr);
      // The position belongs to another invoice of the operation or is not yet invoiced. It also
      // leaves the date in letzte unchanged.
      if (menge == 0) continue;
      const position_gebucht p = position(vk, gruppe, pos, menge, faktor, gegenkonto);
      if (!p.ok) return false;
      // The last booked position wins. If none is booked, letzte keeps what the caller put in,
      // which is the present moment in both uses.
      letzte = p.datum;
    }
    return true;
  }

  // The quantity of the position in invoice re, and the date of its first
  // delivery note (now without one), read from the tracking row as the
  // company's own look-ups read it; a row the snapshot lacks is asked for.
  double berechnet(int re, const verkaufsbestand::position& pos, int vg) {
    if (const verkaufsbestand::verfolgung* v = vk_.verfolgung_von(vg, pos.UPosNr, pos.Artikel))
      return rules::quantity_of(v->rechnung, re);
    return c1_.VKistInRechnung(re, pos.Artikel, pos.UPosNr, vg);
  }
  TDateTime lieferdatum(int vg, int uposnr, const std::string& artikel) {
    const verkaufsbestand::verfolgung* v = vk_.verfolgung_von(vg, uposnr, artikel);
    // A missing tracking row is asked for, but a row whose text holds no usable number gives the
    // present moment without asking.
    if (!v) return c1_.VKgetLieferDatum(vg, uposnr, artikel);
    int nummer = 0;
    // The text up to the first bracket is the number: "17(3)" gives 17. Without a bracket the
    // whole text is tried.
    if (!TryStrToInt(Trim(v->lieferung.substr(0, v->lieferung.find('('))), nummer) || nummer < 1) return Now();
    const auto found = vk_.lieferscheine.find({vg, nummer});
    return found == vk_.lieferscheine.end() ? Now() : found->second;
  }

  // The payment terms of a customer; none when the customer is missing.
  std::optional<int> konditionen(int kunde) {
    const auto found = konditionen_.find(kunde);
    if (found != konditionen_.end()) return found->second;
    const query kk = lesen("SELECT * FROM kk WHERE nr=" + zahl(kunde));
    const std::optional<int> k = kk->Eof() ? std::nullopt : std::optional<int>(ganz(kk, "Konditionen"));
    // A missing customer is remembered as well, so several invoices of the same one cost a single
    // query.
    return konditionen_.emplace(kunde, k).first->second;
  }

  void verkaufsrechnungen() {
    for (const auto& [nr, re] : vk_.rechnungen) {
      if (re.gebucht) continue;
      const std::optional<verkauf> vk = vk_.verkauf_nr(re.Vorgang);
      if (!vk) {
        uebergehen(kDpnVerkauf, gezeigt(nr, kOffRechnung), "Vorgang fehlt");
        continue;
      }
      std::string zusatz;
      // The check for the customer also applies to returns, although their payment terms are
      // dropped from the comment further down.
      if (vk->Kunde != 0) {
        const std::optional<int> k = konditionen(vk->Kunde);
        if (!k) {
          uebergehen(kDpnVerkauf, gezeigt(nr, kOffRechnung), "Kunde fehlt");
          continue;
        }
        zusatz = buchung::zahlungsziel_zusatz(re.Datum, re.Faellig, *k);
      }
      if (vk->Retoure > 0) zusatz.clear();
      // The party account is asked for with kind 1 when goods go back to a supplier and with kind
      // 0 for a customer.
      const int partei = frage_.fibukonto(vk->Kunde, vk->Retoure > 0 ? 1 : 0);
      TDateTime letzte = Now();
      if (!positionen(*vk, nr, 1, partei, letzte)) {
        uebergehen(kDpnVerkauf, gezeigt(nr, kOffRechnung), "Retoure fehlt");
        continue;
      }
      // Has to follow positionen, which sets letzte. The rows join the same working voucher, so
      // positions, shipping and packaging share one number.
      versand(*vk, steuergruppe(*vk), letzte, partei, 1, true);
      flush(re.Datum,
            Trim("Re " + std::to_string(gezeigt(nr, kOffRechnung)) + "/" +
                 std::to_string(gezeigt(vk->Nr, kOffVorgang)) + zusatz),
            nr, kDpnVerkauf);
    }
  }

  // The purchase lines' rows, scaled by faktor (the paid part). Lines of
  // net 0 make none; of an invoice (not a payment) also those below 0.
  void einkaufszeilen(const einkauf& ek, int re, TDateTime redatum, double faktor, int gegenkonto, bool ausgabe) {
    const int gruppe = steuergruppe(ek);
    const int status = status_am(redatum);
    // The function expects the number as shown on the form, so the offset is added here and taken
    // off again inside.
    for (const ek_zeile& z : EKmakeBerechnetListe(c1_, ek.Nr, std::to_string(gezeigt(re, kOffEingangsrechnung)))) {
      double netto = z.Preis * z.Anzahl * faktor;
      // In these lines Steuer is already a rate, while ArtSteuer further down is the tax code of
      // the position.
      double satz = z.Steuer;
      double ust = netto * satz;
      // If the status on the invoice date is not 1, the tax of an ordinary purchase becomes part
      // of its cost: 100 net at 0.19 turns into 119 net with rate and tax 0. Returns keep their
      // tax apart.
      if (status != 1 && ek.Retoure <= 0) {
        netto += ust;
        ust = 0;
        satz = 0;
      }
      if (netto == 0 || (!ausgabe && netto < 0)) continue;
      int schl = 0;
      // Called for the key it puts into schl; the returned code is not needed, because the rate
      // came with the line.
      c1_.EKgetstschl(ek.Retoure > 0, status, ek.LSteuer, z.ArtSteuer, schl);
      int a = 0;
      const int konto = z.Artikel.find(kNebenkosten) != std::string::npos ? frage_.vp_konto(gruppe, a)
                                                                           : frage_.artikelkonto(z.Artikel, gruppe, a);
      const auto [soll, haben] = richtung(konto, gegenkonto, netto);
      tmp_.addTMP_DPN(soll, haben, buchung::kaks(a, ek.KS), satz, schl, netto, netto + ust, ust);
    }
  }

  void einkaufsrechnungen() {
    // Sorted by operation first, so the invoices of one purchase get neighbouring voucher numbers.
    for (query re = lesen("SELECT * FROM ekrech ORDER BY vorgang, nr"); !re->Eof(); re->Next()) {
      if (gebucht(re)) continue;
      const int nr = ganz(re, "Nr");
      const std::optional<einkauf> ek = einkauf_lesen(ganz(re, "Vorgang"));
      if (!ek) {
        uebergehen(kDpnEinkauf, gezeigt(nr, kOffEingangsrechnung), "Vorgang fehlt");
        continue;
      }
      // The mirror image of the sales side: kind 1 for an ordinary purchase, 0 for one with a
      // Retoure.
      const int partei = frage_.fibukonto(ek->Lieferant, ek->Retoure > 0 ? 0 : 1);
      einkaufszeilen(*ek, nr, datum(re, "Datum"), 1, partei, false);
      flush(datum(re, "Datum"),
            "Re " + std::to_string(gezeigt(nr, kOffEingangsrechnung)) + "/" +
                std::to_string(gezeigt(ek->Nr, kOffEinkauf)),
            nr, kDpnEinkauf);
    }
  }

  // The bank account of a receipt as standard account number.
  std::optional<int> bank_eingang(int art, const std::string& exported) {
    // True unless one of the export look-ups below says otherwise, so a receipt without a matching
    // export number counts as paid into the first bank.
    bool erste = true;
    const TDateTime heute = Now();
    if (art == 4 && exported.size() == 8) {
      const query q = lesen("SELECT konto FROM dse_st WHERE nummer=" + vdr::sql_string_literal(exported));
      // An export that is not found counts as the other bank. The comparison uses the account set
      // today, not the one on the date of the receipt.
      erste = !q->Eof() && text(q, "Konto") == c1_.geteinstellungstr(kKonto1, 0, heute);
    } else if (art == 5 && exported.size() == 8) {
      const query q = lesen("SELECT konto FROM dta_st WHERE nummer=" + vdr::sql_string_literal(exported));
      erste = !q->Eof() && text(q, "Konto") == c1_.geteinstellungstr(kKonto1, 0, heute);
    } else if (art == 5 && exported.size() == 10) {
      // The length of the number tells the two kinds of export apart for art 5: 8 characters lead
      // to dta_st and its account number, 10 to sepa_st and its IBAN.
      const query q = lesen("SELECT iban FROM sepa_st WHERE nummer=" + vdr::sql_string_literal(exported));
      erste = !q->Eof() && text(q, "IBAN") == c1_.geteinstellungstr(kIban1, 0, heute);
    }
    return buchung::bankkonto_eingang(art, exported, erste);
  }

  void extra(double betrag, int std_gegen, int std_soll_negativ, int bank) {
    if (betrag == 0) return;
    // An exchange difference of 3 debits the bank and credits standard account 102; one of -3
    // debits standard account 103 and credits the bank. Interest and charges pass the same number
    // for both signs.
    const int konto = std_konto(betrag < 0 ? std_soll_negativ : std_gegen);
    const std::string code = buchung::kaks(std_konto(kErfolgsart + (betrag < 0 ? std_soll_negativ : std_gegen)), "");
    const auto [soll, haben] = betrag < 0 ? std::pair{konto, bank} : std::pair{bank, konto};
    tmp_.addTMP_DPN(soll, haben, code, 0, 0, betrag, betrag, 0);
  }

  void zahlungseingaenge() {
    for (query zst = lesen("SELECT * FROM vkzst ORDER BY nr"); !zst->Eof(); zst->Next()) {
      if (gebucht(zst)) continue;
      const int nr = ganz(zst, "Nr");
      const int art = ganz(zst, "Art");
      const std::string exported = Trim(text(zst, "Exported"));
      // Skipped without an entry in the open list, unlike a receipt that lacks a bank account; it
      // stays open for a later run.
      if (!buchung::eingang_buchbar(art, exported)) continue;
      constexpr int verrechnung = 6;
      const std::optional<int> bank_std = bank_eingang(art, exported);
      if (!bank_std && art != verrechnung) {
        uebergehen(kDpnEingang, nr, "kein Bankkonto");
        continue;
      }
      // Stays 0 for an offset receipt without a bank. eingang books no bank rows for that kind, so
      // the 0 reaches no row.
      const int bank = bank_std ? std_konto(*bank_std) : 0;
      eingang(zst, nr, art, bank);
    }
  }

  void eingang(const query& zst, int nr, int art, int bank) {
    constexpr int verrechnung = 6;
    const TDateTime zdatum = datum(zst, "Datum");
    const int kunde = ganz(zst, "Kunde");
    const int partei = frage_.fibukonto(kunde, 0);
    const std::string beleg_nr = text(zst, "Beleg");
    std::string kommentar = beleg_nr.empty() ? "Bez " : beleg_nr + " Bez ";
    const bool ea = methode_ == methode::einnahmen_ausgaben;
    // Ends up as the tax status of the last invoice paid and is used for the taxable charge; it
    // stays 0 if the receipt has no usable line.
    int steuerstatus = 0;
    double gezahlt_summe = 0;
    bool angehaengt = false;
    // Marks where this receipt's rows begin, since the cash-basis branch writes a voucher per
    // invoice and may have to take them back.
    const size_t vorher = ergebnis_.zeilen.size();
    for (const verkaufsbestand::zahlung& z : verkaufsbestand::von(vk_.zahlungen, nr)) {
      const int re_nr = z.Rechnung;
      const verkaufsbestand::rechnung* re = vk_.rechnung_nr(re_nr);
      if (!re) continue;
      const std::optional<verkauf> vk = vk_.verkauf_nr(re->Vorgang);
      if (!vk) continue;
      steuerstatus = vk->KSteuer;
      const double gezahlt = z.Betraggezahlt, skonto = z.Betragskonto, angerechnet = z.Betragangerechnet;
      // The settled part of the invoice: 119 of 238 gives 0.5. Multiplied by a VAT line's net, it
      // gives the part of that line this payment covers.
      const double share = anteil(angerechnet, re->Forderung);
      const double skontoanteil = anteil(skonto, angerechnet);
      const std::vector<ust_zeile>& ust = verkaufsbestand::von(vk_.ust, re_nr);
      // With a claim of 119, all settled, and a discount of 2.38, share is 1 and skontoanteil
      // 0.02; a VAT line of 100 net gives a discount row of 2.00 net, 0.38 tax and 2.38 gross. The
      // cash-basis method books no such row, because its factor already leaves the discount out.
      if (!ea && buchung::skonto_buchen(skonto)) {
        const int s = buchung::skontokonto_eingang(steuerstatus);
        const auto [soll, haben] = richtung(std_konto(s), kunde, skonto);
        const std::string code = buchung::kaks(std_konto(kErfolgsart + s), vk->KS);
        for (const ust_zeile& u : ust) {
          const double netto = u.netto * skontoanteil * share;
          tmp_.addTMP_DPN(soll, haben, code, u.satz, buchung::kSchlUStAutomatik, netto, netto * (1 + u.satz),
                          netto * u.satz);
        }
      }
      gezahlt_summe += gezahlt;
      kommentar += std::to_string(gezeigt(re_nr, kOffRechnung)) + "/" + std::to_string(gezeigt(vk->Nr, kOffVorgang)) +
                   " ";
      // An offset receipt ends here, with its discount rows and its part of the comment but
      // without a bank row.
      if (art == verrechnung) continue;
      if (methode_ == methode::ist && gezahlt != 0) {
        const auto [soll, haben] = richtung(bank, partei, gezahlt);
        // The paid share without the discount: 116.62 of 119 is 0.98, so a VAT line of 100 net
        // becomes 98 net and 116.62 gross.
        const double bezahlt = anteil(gezahlt, angerechnet);
        for (const ust_zeile& u : ust) {
          const double netto = u.netto * bezahlt * share;
          const double brutto = netto * (1 + u.satz);
          // Both amount arguments get the gross amount, and the tax is passed beside them, so the
          // bank row shows what was really paid.
          tmp_.addTMP_DPN(soll, haben, "", u.satz, buchung::kSchlUStAutomatik, brutto, brutto, netto * u.satz);
        }
      } else if (ea) {
        TDateTime letzte = Now();
        // Half the invoice settled with 2 percent discount gives 0.5 * 0.98 = 0.49, the part of
        // every position that was paid in money.
        const double faktor = share * (1 - skontoanteil);
        if (!positionen(*vk, re_nr, faktor, bank, letzte)) {
          // Cuts off the vouchers already written for earlier invoices of this receipt. Otherwise
          // it would be reported as open while some of its rows stood in the list.
          ergebnis_.zeilen.resize(vorher);
          uebergehen(kDpnEingang, nr, "Retoure fehlt");
          return;
        }
        versand(*vk, steuergruppe(*vk), letzte, bank, faktor, false);
        // Writes one voucher per invoice, each with its own number. The comment keeps growing, so
        // a later voucher also names the invoices before it.
        angehaengt |= flush(zdatum, buchung::zahlungskommentar(kommentar, methode_), nr, kDpnEingang);
      }
    }
    if (art != verrechnung) {
      if (methode_ == methode::soll) {
        // One row for the whole receipt: the payments on its invoices plus what was paid too much.
        // The sign of the receipt's own Betrag sets the direction, not the sign of this sum.
        const double betrag = wert(zst, "Ueberzahlung") + gezahlt_summe;
        const auto [soll, haben] = wert(zst, "Betrag") < 0 ? std::pair{partei, bank} : std::pair{bank, partei};
        tmp_.addTMP_DPN(soll, haben, "", 0, 0, betrag, betrag, 0);
      }
      extra(wert(zst, "Kursdiff"), kStdKursErtrag, kStdKursAufwand, bank);
      extra(wert(zst, "Zinsen"), kStdZinsen, kStdZinsen, bank);
      extra(wert(zst, "Geb_stfrei"), kStdSpesen, kStdSpesen, bank);
      if (const double gebuehr = wert(zst, "Geb_stpfl"); gebuehr != 0) {
        // Taken at the rate of VAT code 1 on the payment date; the helper also picks the standard
        // account and key.
        const buchung::gebuehr g = buchung::steuerpflichtige_gebuehr(gebuehr, steuerstatus, frage_.ust_satz(zdatum, 1));
        const int konto = std_konto(g.std_konto);
        const auto [soll, haben] = gebuehr < 0 ? std::pair{konto, bank} : std::pair{bank, konto};
        tmp_.addTMP_DPN(soll, haben, buchung::kaks(std_konto(kErfolgsart + g.std_konto), ""), g.satz, g.schl1,
                        g.netto, g.brutto, 0);
      }
    }
    angehaengt |= flush(zdatum, buchung::zahlungskommentar(kommentar, methode_), nr, kDpnEingang, false);
    // Moves on once if any flush of this receipt appended rows, including those inside the loop.
    if (angehaengt) zaehler_.weiter();
  }

  void zahlungsausgaenge() {
    for (query z = lesen("SELECT * FROM ekz ORDER BY nr"); !z->Eof(); z->Next()) {
      if (gebucht(z)) continue;
      const int nr = ganz(z, "Nr");
      const int art = ganz(z, "Art");
      // Payments that cannot be booked yet are passed over without an entry in the open list.
      if (!buchung::ausgang_buchbar(art, Trim(text(z, "Exported")))) continue;
      const std::optional<int> bank_std = buchung::bankkonto_ausgang(art);
      if (!bank_std) {
        uebergehen(kDpnAusgang, nr, "kein Bankkonto");
        continue;
      }
      const query re = lesen("SELECT * FROM ekrech WHERE nr=" + zahl(ganz(z, "Rechnung")));
      // A missing invoice and a missing operation both end in an empty ek, so a single test and a
      // single message cover both.
      const std::optional<einkauf> ek = re->Eof() ? std::nullopt : einkauf_lesen(ganz(re, "Vorgang"));
      if (!ek) {
        uebergehen(kDpnAusgang, nr, "Rechnung fehlt");
        continue;
      }
      ausgang(z, ganz(re, "Nr"), wert(re, "Forderung"), datum(re, "Datum"), *ek, std_konto(*bank_std));
    }
  }

  void ausgang(const query& z, int re_nr, double forderung, TDateTime redatum, const einkauf& ek, int bank) {
    const int nr = ganz(z, "Nr");
    const double zahlung = wert(z, "Zahlung"), skonto = wert(z, "Skonto");
    // The settled amount is added up here, while receipts have it stored. 97 paid and 3 discount
    // on a claim of 200 give share 0.5 and skontoanteil 0.03.
    const double share = anteil(zahlung + skonto, forderung);
    const double skontoanteil = anteil(skonto, zahlung + skonto);
    const int lieferant = ganz(z, "Lieferant");
    const bool ea = methode_ == methode::einnahmen_ausgaben;
    const std::vector<ust_zeile> ust = ust_lesen("ekust", re_nr);
    // Works like the discount of a receipt with the sides exchanged: a positive discount debits
    // the supplier and credits the discount account.
    if (!ea && skonto != 0) {
      const int s = buchung::skontokonto_ausgang(ek.LSteuer);
      const auto [soll, haben] = richtung(lieferant, std_konto(s), skonto);
      const std::string code = buchung::kaks(std_konto(kErfolgsart + s), ek.KS);
      for (const ust_zeile& u : ust) {
        const double netto = u.netto * skontoanteil * share;
        tmp_.addTMP_DPN(soll, haben, code, u.satz, buchung::kSchlUStAutomatik, netto, netto * (1 + u.satz),
                        netto * u.satz);
      }
    }
    const std::string kommentar = "Bez " + std::to_string(gezeigt(re_nr, kOffEingangsrechnung)) + "/" +
                                  std::to_string(gezeigt(ek.Nr, kOffEinkauf));
    const int partei = frage_.fibukonto(lieferant, 1);
    const auto [soll, haben] = richtung(partei, bank, zahlung);
    if (methode_ == methode::soll) {
      tmp_.addTMP_DPN(soll, haben, "", 0, 0, zahlung, zahlung, 0);
    } else if (methode_ == methode::ist) {
      // Any payment of a cent or more is booked: rounded to whole units, a
      // payment below 0,50 would leave the books without a trace of it.
      if (rtl::round_money(zahlung) != 0) {
        // With 97 paid and 3 discount this is 0.97; times share 0.5, a VAT line of 100 net gives
        // 48.50 net.
        const double bezahlt = anteil(zahlung, zahlung + skonto);
        for (const ust_zeile& u : ust) {
          const double netto = u.netto * bezahlt * share;
          const double brutto = netto * (1 + u.satz);
          tmp_.addTMP_DPN(soll, haben, "", u.satz, buchung::kSchlUStAutomatik, brutto, brutto, netto * u.satz);
        }
      }
    } else {
      // The invoice's date goes along because it decides whether input tax is split off. The last
      // argument admits negative lines, which an invoice leaves out.
      einkaufszeilen(ek, re_nr, redatum, share * (1 - skontoanteil), bank, true);
    }
    flush(datum(z, "Datum"), buchung::zahlungskommentar(kommentar, methode_), nr, kDpnAusgang);
  }

  // Serves both kinds of stock document, whose tables have the same shape. The table names go into
  // the SQL unquoted and must stay fixed names.
  void lagerbelege(const char* tabelle, const char* positionen, int art, const char* kommentar, int offset) {
    for (query st = lesen(std::string("SELECT * FROM ") + tabelle + " ORDER BY nr"); !st->Eof(); st->Next()) {
      if (gebucht(st)) continue;
      const int konto = ganz(st, "Konto");
      // A document without an account of its own makes no rows and no entry in the open list.
      if (konto <= 0) continue;
      const int nr = ganz(st, "Nr");
      for (query pos = lesen(std::string("SELECT * FROM ") + positionen + " WHERE nr=" + zahl(nr) + " ORDER BY artikel");
           !pos->Eof(); pos->Next()) {
        const double betrag = wert(pos, "Anzahl") * wert(pos, "Preis");
        if (betrag == 0) continue;
        int a = 0;
        const int veraenderung = frage_.artikelkonto(text(pos, "Artikel"), kGruppeVeraenderung, a);
        // A positive value debits the account named in the document and credits the article's
        // stock-change account. Quantity 4 at 2.50 books 10.
        const auto [soll, haben] = richtung(konto, veraenderung, betrag);
        tmp_.addTMP_DPN(soll, haben, buchung::kaks(a, text(st, "KS")), 0, 0, betrag, betrag, 0);
      }
      flush(datum(st, "Datum"), kommentar + std::to_string(gezeigt(nr, offset)), nr, art);
    }
  }

  void inventuren() {
    for (query st = lesen("SELECT * FROM dinv_st ORDER BY nr"); !st->Eof(); st->Next()) {
      if (gebucht(st)) continue;
      const int nr = ganz(st, "Nr");
      TDateTime vorher = 0;
      // The number of the inventory to compare with; getaltwerte reads the old stock and value
      // from it.
      const int letzte = c1_.getlastinventur(nr, false, vorher);
      for (query pos = lesen("SELECT * FROM dinv WHERE nr=" + zahl(nr) + " ORDER BY artikel"); !pos->Eof();
           pos->Next()) {
        const std::string artikel = text(pos, "Artikel");
        // Preset to 0, so an article for which the look-up sets nothing is booked with its full
        // new value.
        double altbestand = 0, altwert = 0;
        c1_.getaltwerte(letzte, artikel, altbestand, altwert);
        // Just the change in value is booked: 10 pieces at 2.50 after 8 at 2.00 give 25 - 16 = 9.
        // An unchanged value makes no row.
        const double diff = wert(pos, "Bestand") * wert(pos, "EWert") - altbestand * altwert;
        if (diff == 0) continue;
        // The row carries the code of the stock-change account; the one belonging to the stock
        // account goes into ohne and is dropped.
        int a = 0, ohne = 0;
        const int bestand = frage_.artikelkonto(artikel, kGruppeBestand, ohne);
        const int veraenderung = frage_.artikelkonto(artikel, kGruppeVeraenderung, a);
        // A gain in value debits the stock account; a loss swaps the two.
        const auto [soll, haben] = richtung(bestand, veraenderung, diff);
        tmp_.addTMP_DPN(soll, haben, buchung::kaks(a, ""), 0, 0, diff, diff, 0);
      }
      flush(datum(st, "Datum"), "Inventur Nr." + std::to_string(nr), nr, kDpnInventur);
    }
  }

  TC1& c1_;
  int nummer_;
  // A set of bits: ausfuehren tests it for payments, invoices and stock, and the booking method is
  // derived from it too.
  int art_;
  TDateTime budatum_;
  methode methode_;
  buchung::belegzaehler zaehler_;
  nachschlag frage_;
  // Empty until ausfuehren loads it, so a run over stock documents alone works without it.
  verkaufsbestand vk_;
  std::map<int, std::optional<int>> konditionen_;
  // Shared by all passes. Every document has to leave it through flush or uebergehen, or its rows
  // would join the next voucher.
  beleg tmp_;
  dpn_ergebnis ergebnis_;
};

}  // namespace

// Leaves the stored list as it is: the rows exist just in the result until they are given to
// dpn_ersetzen.
dpn_ergebnis dpn_bauen(TC1& c1, int nummer, int art, TDateTime budatum, int startbeleg, bool nur_diese) {
  return lauf(c1, nummer, art, budatum, startbeleg, nur_diese).ausfuehren();
}

void dpn_ersetzen(TC1& c1, int nummer, const std::vector<dpn_zeile>& zeilen) {
  // Removing the old rows and adding the new ones belong to one transaction, and an exception on
  // the way leaves the commit at the end unreached.
  data::write_transaction transaktion(c1.transaction_database());
  TVDRTable& dpn = c1.DPN;
  // The rows go through the list's own key: a DELETE statement would look
  // for every next row from the start of the table again.
  if (dpn.FindKey({TVariant(nummer)}))
    while (!dpn.Eof() && dpn.FieldByName("Nummer").AsInteger() == nummer) dpn.Delete();
  // With no rows given, the list is simply emptied.
  for (const dpn_zeile& z : zeilen) {
    dpn.Append();
    dpn.FieldByName("Nummer").SetAsInteger(nummer);
    dpn.FieldByName("BeDatum").SetAsDateTime(z.BeDatum);
    dpn.FieldByName("BuDatum").SetAsDateTime(z.BuDatum);
    dpn.FieldByName("Beleg").SetAsInteger(z.Beleg);
    dpn.FieldByName("Soll").SetAsInteger(z.Soll);
    dpn.FieldByName("Haben").SetAsInteger(z.Haben);
    dpn.FieldByName("KAKS").SetAsString(z.KAKS);
    dpn.FieldByName("BetragN").SetAsFloat(z.BetragN);
    dpn.FieldByName("BetragB").SetAsFloat(z.BetragB);
    dpn.FieldByName("UStSatz").SetAsFloat(z.UStSatz);
    dpn.FieldByName("UStBetrag").SetAsFloat(z.UStBetrag);
    dpn.FieldByName("Schl1").SetAsInteger(z.Schl1);
    // Keeps the first 30 bytes, so the comment of a receipt that pays many invoices loses the
    // later numbers in the stored list.
    dpn.FieldByName("Kommentar").SetAsString(z.Kommentar.substr(0, 30));
    dpn.FieldByName("Referenz").SetAsInteger(z.Referenz);
    dpn.FieldByName("Art").SetAsInteger(z.Art);
    dpn.Post();
  }
  transaktion.commit();
}

std::vector<ek_zeile> EKmakeBerechnetListe(TC1& c1, int vg, const std::string& rechnung_gezeigt) {
  std::vector<ek_zeile> zeilen;
  int gezeigt = 0;
  // A text that is no number gives an empty list, as do an unknown operation and an unknown
  // invoice below.
  if (!TryStrToInt(Trim(rechnung_gezeigt), gezeigt)) return zeilen;
  const int re = gezeigt - c1.getOffset(kOffEingangsrechnung);
  const std::optional<einkauf> ek = einkauf_lesen(vg);
  const query rech = lesen("SELECT * FROM ekrech WHERE nr=" + zahl(re));
  if (!ek || rech->Eof()) return zeilen;
  const std::string abweichungen = text(rech, "StAbw");
  // Day 0 is passed here instead of a date, whereas einkaufszeilen asks for the status on the
  // invoice's date.
  const int status = c1.geteinstellung(kSteuerstatus, 0);
  // Counts every position of the operation, invoiced or not, because the deviating rates are
  // looked up by this number. It therefore rises before the quantity is tested.
  int zaehler = 0;
  for (query pos = lesen("SELECT * FROM ekpos WHERE nr=" + zahl(vg) + " ORDER BY uposnr, index"); !pos->Eof();
       pos->Next()) {
    const std::string artikel = text(pos, "Artikel");
    const int uposnr = ganz(pos, "UPosNr");
    const double menge = c1.EKistInRechnung(re, artikel, uposnr, vg);
    ++zaehler;
    if (menge <= 0) continue;
    double satz = 0;
    // A rate recorded for this line on the invoice comes first; the general rate is worked out
    // only if there is none.
    if (!c1.getsteuereintrag(abweichungen, zaehler, satz)) {
      // Today's rate of the position's VAT code, as the purchase form shows it.
      int schl = 0;
      satz = c1.getUstSatz(Now(), c1.EKgetstschl(ek->Retoure >= 1, status, ek->LSteuer, ganz(pos, "Steuer"), schl));
    }
    zeilen.push_back({zaehler, uposnr, artikel, menge, wert(pos, "EPreis"), satz, ganz(pos, "Steuer")});
  }
  // Without an invoiced position there are no shipping and packaging lines either.
  if (zeilen.empty()) return zeilen;
  constexpr int kVersand = 11, kVerpackung = 12;
  for (const auto& [code, artikel] : {std::pair{kVersand, "ZR45_001"}, std::pair{kVerpackung, "ZR45_002"}}) {
    double satz = 0;
    const double preis = c1.EKUSTwerte(re, code, satz);
    // Both extra lines get the same line number, one past the last position, and -1 as UPosNr
    // because no stored position stands behind them. An amount of 0 is kept here and dropped by
    // einkaufszeilen.
    zeilen.push_back({zaehler + 1, -1, artikel, 1, preis, satz, 1});
  }
  return zeilen;
}

std::string offen_meldung(const std::vector<uebergangen>& offen) {
  if (offen.empty()) return {};
  // Indexed by the kind stored in an entry, with an empty place for 0, so a new kind needs a word
  // here or the access would run past the end.
  static constexpr const char* arten[] = {"",         "Rechnung",        "Eingangsrechnung", "Zahlungseingang",
                                          "Zahlung", "Schwundmeldung", "Verbrauch",        "Inventur"};
  const auto abschnitt = [&offen](bool teilweise, const char* titel) {
    std::string text;
    for (const uebergangen& u : offen)
      if (u.teilweise == teilweise) text += "\r\n" + std::string(arten[u.art]) + " " + u.nummer + ": " + u.grund;
    // The title appears only if the section has entries; each entry begins with its own line
    // break, so none is needed after the title.
    return text.empty() ? text : titel + text;
  };
  const std::string ganz = abschnitt(false, "Nicht gebucht (bleiben für eine spätere Liste offen):");
  const std::string teils = abschnitt(true,
                                      "Nicht geschrieben (die übrigen Buchungen des Belegs stehen in der Liste, "
                                      "mit ihr gilt der Beleg als gebucht):");
  // The blank line between the sections is added only when both have text.
  return ganz + (ganz.empty() || teils.empty() ? "" : "\r\n\r\n") + teils;
}

}  // namespace settings
