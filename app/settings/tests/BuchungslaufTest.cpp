// The booking run over a company with one of every document: the rows of
// each taxation method, the voucher numbering, the documents that cannot be
// booked, and the rebuild that replaces a list's rows.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "app/data/C1_.h"
#include "app/data/CompanyData.h"
#include "app/data/testing/CompanyFixture.h"
#include "app/settings/Buchungslauf.h"
#include "app/settings/tests/Buchungsbestand.h"
#include "engine/access/VDRQuery.h"

namespace {

using namespace buchung_test;
using settings::dpn_zeile;

// The low two bits of the option word carry the taxation method and the kDpn flags the document
// kinds. With both low bits clear the run books by invoice, bit 1 selects the variant where
// payments carry the tax, bit 2 the one where payments go straight to revenue and expense.
constexpr int kSoll = settings::kDpnRechnungen | settings::kDpnZahlungen | settings::kDpnLager;
constexpr int kIst = kSoll | 1;
constexpr int kEA = kSoll | 2;
// The day handed to each run and expected back as BuDatum in every row. It lies after all the
// February documents, so it cannot be mistaken for BeDatum, the document's own day.
const TDateTime kBuchungstag = EncodeDate(2026, 3, 1);

class Buchungslauf : public data::testing::shared_company<Buchungslauf, ::testing::Test> {
 public:
  // The qualified name is needed: inside the class a plain seed(c1) would find this member before
  // the one in buchung_test and call itself without end.
  static void seed(TC1& c1) { buchung_test::seed(c1); }

 protected:
  static TC1& c1() { return company_->c1(); }
};

// Filled by position in the tables below, so the order of the fields is part of every expected
// row; two neighbouring numbers swapped would still compile. Field by field the values are
// compared with Beleg, BeDatum, Soll, Haben, KAKS, BetragN, BetragB, UStSatz, UStBetrag, Schl1,
// Kommentar, Referenz and Art.
struct erwartet {
  int beleg;
  int bedatum;  // day of February
  int soll, haben;
  const char* kaks;
  double netto, brutto, satz, ust;
  int schl;
  const char* kommentar;
  int referenz, art;
};

// Rows are compared in order, not as a set, so the sequence in which the run emits documents is
// tested too. The size check must come first, since the loop indexes both vectors with one
// counter. Being an ASSERT in a helper, it leaves only this function when it fails; the calling
// test goes on with its own checks.
void vergleiche(const std::vector<dpn_zeile>& ist, const std::vector<erwartet>& soll) {
  ASSERT_EQ(ist.size(), soll.size());
  for (size_t i = 0; i < ist.size(); ++i) {
    const dpn_zeile& z = ist[i];
    const erwartet& e = soll[i];
    // Adds the row's index and text to each failure below, as the EXPECT lines alone would not
    // tell which row of the table differs.
    SCOPED_TRACE("Zeile " + std::to_string(i) + ": " + z.Kommentar);
    EXPECT_EQ(z.Beleg, e.beleg);
    EXPECT_EQ(z.BeDatum, tag(e.bedatum));
    EXPECT_EQ(z.BuDatum, kBuchungstag);
    EXPECT_EQ(z.Soll, e.soll);
    EXPECT_EQ(z.Haben, e.haben);
    EXPECT_EQ(z.KAKS, e.kaks);
    EXPECT_NEAR(z.BetragN, e.netto, 1e-5);
    EXPECT_NEAR(z.BetragB, e.brutto, 1e-5);
    EXPECT_NEAR(z.UStSatz, e.satz, 1e-9);
    EXPECT_NEAR(z.UStBetrag, e.ust, 1e-5);
    EXPECT_EQ(z.Schl1, e.schl);
    EXPECT_EQ(z.Kommentar, e.kommentar);
    EXPECT_EQ(z.Referenz, e.referenz);
    EXPECT_EQ(z.Art, e.art);
  }
}

// The supplier payment's discount share: 0.33 of 16.66 over 14.00 net.
constexpr double kSkontoNetto = 14 * 0.33 / 16.66;

// Invoice 1 shows how rows are formed: 2 x 10 and 1 x 5 on one account and rate become a single
// row of 25, while 5.95 shipping and 1.19 packaging are gross and give 5 and 1 net. "A12S4711"
// joins the account's 12 with the digits of cost centre "KS-4711"; without a cost centre it ends
// in S0. Receipt 2 is an offset, so only its discount of 2.38 is booked, not the 116.62.
TEST_F(Buchungslauf, SollversteuerungBooksInvoicesPaymentsAndStock) {
  const settings::dpn_ergebnis e = settings::dpn_bauen(c1(), 1, kSoll, kBuchungstag, 1, false);
  vergleiche(e.zeilen,
             {
                 {1, 10, kKunde, kErloese, "A12S4711", 25, 29.75, 0.19, 4.75, 1, "Re 1/5001 Z2", 1, 1},
                 {1, 10, kKunde, kVersand, "A12S4711", 5, 5.95, 0.19, 0.95, 1, "Re 1/5001 Z2", 1, 1},
                 {1, 10, kKunde, kVerpackung, "A12S4711", 1, 1.19, 0.19, 0.19, 1, "Re 1/5001 Z2", 1, 1},
                 {2, 11, kKunde, kErloese, "A12S0", 100, 119, 0.19, 19, 1, "Re 2/5002", 2, 1},
                 {3, 13, kWareneingang, kLieferant, "A12S0", 12, 14.28, 0.19, 2.28, 1, "Re 1/7001", 1, 2},
                 {3, 13, kNebenkosten, kLieferant, "A12S0", 2, 2.38, 0.19, 0.38, 1, "Re 1/7001", 1, 2},
                 {4, 20, kBank1, kKunde, "", 36.89, 36.89, 0, 0, 0, "Bez 1/5001 ", 1, 3},
                 {5, 21, kSkontoaufwand, kKunde, "A12S0", 2, 2.38, 0.19, 0.38, 1, "Bez 2/5002 ", 2, 3},
                 {6, 22, kSchecks1, kZinsen, "A12S0", 3, 3, 0, 0, 0, "Bez ", 3, 3},
                 {6, 22, kSchecks1, kGebuehren, "A12S0", 10, 11.9, 0.19, 0, 1, "Bez ", 3, 3},
                 {6, 22, kSchecks1, kKunde, "", 50, 50, 0, 0, 0, "Bez ", 3, 3},
                 {7, 23, kLastschriften1, kKunde, "", 20, 20, 0, 0, 0, "Bez ", 4, 3},
                 {8, 24, kKasse, kKunde, "", 5, 5, 0, 0, 0, "Bez ", 5, 3},
                 {9, 26, kLieferant, kKasse, "", 16.33, 16.33, 0, 0, 0, "Bez 1/7001", 1, 4},
                 {9, 26, kLieferant, kSkontoertrag, "A12S0", kSkontoNetto, 0.33, 0.19, kSkontoNetto * 0.19, 1,
                  "Bez 1/7001", 1, 4},
                 {10, 27, kSchwundkonto, kBestandsveraenderung, "A12S7", 7, 7, 0, 0, 0, "Schwundmeld. Nr.1", 1, 5},
                 {11, 28, kBestand, kBestandsveraenderung, "A12S0", 20, 20, 0, 0, 0, "Inventur Nr.1", 1, 7},
             });
  // The last number given out, not the next free one: the stock-taking, the final document, has
  // voucher 11.
  EXPECT_EQ(e.beleg, 11);
  // The return without its purchase return and the credit-card receipt
  // stay open and are named; the cheque not yet submitted is simply not due.
  ASSERT_EQ(e.offen.size(), 2u);
  // Each open document gets a line of its own below the heading, joined by \r\n with none at the
  // end. Receipt 6 names an export number that has no DSE_ST record, hence no bank account;
  // receipt 7 has no export number at all and is left out without a word.
  EXPECT_EQ(settings::offen_meldung(e.offen),
            "Nicht gebucht (bleiben für eine spätere Liste offen):\r\nRechnung 3: Retoure fehlt\r\n"
            "Zahlungseingang 6: kein Bankkonto");
}

// The invoice rows equal those of the run before; the difference lies in the payments, which now
// carry rate and tax. Receipt 1 of 36.89 holds 31.00 net and 5.89 tax, yet BetragN keeps the full
// 36.89, the same as BetragB.
TEST_F(Buchungslauf, IstversteuerungBooksPaidSharesPerVatLine) {
  const settings::dpn_ergebnis e = settings::dpn_bauen(c1(), 1, kIst, kBuchungstag, 1, false);
  // The net part settled by money: 14.00 x 16.33 / 16.66 = 13.7227. With kSkontoNetto, 0.2773, it
  // adds up to the invoice's 14.00 again, so payment and discount together carry the whole 2.66 of
  // tax.
  constexpr double bezahlt = 14 * 16.33 / 16.66;
  vergleiche(e.zeilen,
             {
                 {1, 10, kKunde, kErloese, "A12S4711", 25, 29.75, 0.19, 4.75, 1, "Re 1/5001 Z2", 1, 1},
                 {1, 10, kKunde, kVersand, "A12S4711", 5, 5.95, 0.19, 0.95, 1, "Re 1/5001 Z2", 1, 1},
                 {1, 10, kKunde, kVerpackung, "A12S4711", 1, 1.19, 0.19, 0.19, 1, "Re 1/5001 Z2", 1, 1},
                 {2, 11, kKunde, kErloese, "A12S0", 100, 119, 0.19, 19, 1, "Re 2/5002", 2, 1},
                 {3, 13, kWareneingang, kLieferant, "A12S0", 12, 14.28, 0.19, 2.28, 1, "Re 1/7001", 1, 2},
                 {3, 13, kNebenkosten, kLieferant, "A12S0", 2, 2.38, 0.19, 0.38, 1, "Re 1/7001", 1, 2},
                 {4, 20, kBank1, kKunde, "", 36.89, 36.89, 0.19, 5.89, 1, "Bez 1/5001 ", 1, 3},
                 {5, 21, kSkontoaufwand, kKunde, "A12S0", 2, 2.38, 0.19, 0.38, 1, "Bez 2/5002 ", 2, 3},
                 {6, 22, kSchecks1, kZinsen, "A12S0", 3, 3, 0, 0, 0, "Bez ", 3, 3},
                 {6, 22, kSchecks1, kGebuehren, "A12S0", 10, 11.9, 0.19, 0, 1, "Bez ", 3, 3},
                 {7, 26, kLieferant, kKasse, "", 16.33, 16.33, 0.19, bezahlt * 0.19, 1, "Bez 1/7001", 1, 4},
                 {7, 26, kLieferant, kSkontoertrag, "A12S0", kSkontoNetto, 0.33, 0.19, kSkontoNetto * 0.19, 1,
                  "Bez 1/7001", 1, 4},
                 {8, 27, kSchwundkonto, kBestandsveraenderung, "A12S7", 7, 7, 0, 0, 0, "Schwundmeld. Nr.1", 1, 5},
                 {9, 28, kBestand, kBestandsveraenderung, "A12S0", 20, 20, 0, 0, 0, "Inventur Nr.1", 1, 7},
             });
  // Overpayments are not booked: the payment row of the cheque and the
  // receipts by SEPA debit and in cash leave nothing, so the counter ends at 9.
  EXPECT_EQ(e.beleg, 9);
}

TEST_F(Buchungslauf, EinnahmenAusgabenBooksPaymentsStraightToRevenueAndExpense) {
  const settings::dpn_ergebnis e = settings::dpn_bauen(c1(), 1, kEA, kBuchungstag, 1, false);
  // The share of the purchase invoice really paid, 16.33 / 16.66 = 0.9802. It reduces each expense
  // row instead of a discount row being written: 12 and 2 net become 11.7623 and 1.9604, which is
  // 16.33 gross.
  constexpr double faktor = 1 - 0.33 / 16.66;
  vergleiche(e.zeilen,
             {
                 {1, 20, kBank1, kErloese, "A12S4711", 25, 29.75, 0.19, 4.75, 1, " 1/5001 ", 1, 3},
                 {1, 20, kBank1, kVersand, "A12S4711", 5, 5.95, 0.19, 0.95, 1, " 1/5001 ", 1, 3},
                 {1, 20, kBank1, kVerpackung, "A12S4711", 1, 1.19, 0.19, 0.19, 1, " 1/5001 ", 1, 3},
                 // The receipt's own flush raised the counter once more: 2 is a gap.
                 {3, 22, kSchecks1, kZinsen, "A12S0", 3, 3, 0, 0, 0, " ", 3, 3},
                 {3, 22, kSchecks1, kGebuehren, "A12S0", 10, 11.9, 0.19, 0, 1, " ", 3, 3},
                 {4, 26, kWareneingang, kKasse, "A12S0", 12 * faktor, 12 * faktor * 1.19, 0.19, 12 * faktor * 0.19,
                  1, " 1/7001", 1, 4},
                 {4, 26, kNebenkosten, kKasse, "A12S0", 2 * faktor, 2 * faktor * 1.19, 0.19, 2 * faktor * 0.19, 1,
                  " 1/7001", 1, 4},
             });
  EXPECT_EQ(e.beleg, 4);
  // Invoices and stock are never booked under this method; only the
  // credit-card receipt is open.
  ASSERT_EQ(e.offen.size(), 1u);
  EXPECT_EQ(e.offen[0].grund, "kein Bankkonto");
}

// With the last argument true every row takes the start number, but the counter returned in beleg
// still ends at 11, just as in the run starting at 1. With false the eleven vouchers run on from
// 7, so the last one is 7 + 11 - 1 = 17.
TEST_F(Buchungslauf, OnlyThisVoucherNumberGivesEveryRowTheStartNumber) {
  const settings::dpn_ergebnis e = settings::dpn_bauen(c1(), 1, kSoll, kBuchungstag, 7, true);
  ASSERT_FALSE(e.zeilen.empty());
  for (const dpn_zeile& z : e.zeilen) EXPECT_EQ(z.Beleg, 7) << z.Kommentar;
  EXPECT_EQ(e.beleg, 11);
  const settings::dpn_ergebnis weiter = settings::dpn_bauen(c1(), 1, kSoll, kBuchungstag, 7, false);
  EXPECT_EQ(weiter.zeilen.back().Beleg, 17);
}

// The last case sets the invoice flag together with method bit 2 and must give nothing: under that
// method the flag is accepted but no invoice is booked.
TEST_F(Buchungslauf, OptionBitsChooseTheDocumentKinds) {
  const struct {
    int art;
    std::vector<int> arten;
  } faelle[] = {
      {settings::kDpnRechnungen, {1, 2}},
      {settings::kDpnZahlungen, {3, 4}},
      {settings::kDpnLager, {5, 7}},
      {settings::kDpnRechnungen | 2, {}},
  };
  for (const auto& f : faelle) {
    std::vector<int> arten;
    // Collapses neighbouring rows of one kind, so a kind that came back after another would be
    // listed twice and fail. Binding the range to the zeilen member keeps the temporary result
    // alive for the whole loop.
    for (const dpn_zeile& z : settings::dpn_bauen(c1(), 1, f.art, kBuchungstag, 1, false).zeilen)
      if (arten.empty() || arten.back() != z.Art) arten.push_back(z.Art);
    EXPECT_EQ(arten, f.arten) << f.art;
  }
}

// Renders the stored rows as text, one line per row, so that two states of the table compare as
// strings. The order by list number and index makes equal contents give equal text, and the list
// number comes first so that a line's start tells its list. Only the five selected columns are
// compared; a change in tax or comment would go unnoticed here.
std::string dpn_inhalt() {
  std::string out;
  const auto q = data::company_query("SELECT nummer, beleg, soll, haben, betragb FROM dpn ORDER BY nummer, index");
  for (q->Open(); !q->Eof(); q->Next()) {
    for (int i = 0; i < q->FieldCount(); ++i) out += q->Fields()[i].AsString() + "|";
    out += "\n";
  }
  return out;
}

TEST_F(Buchungslauf, ARebuildReplacesOnlyItsListsRows) {
  settings::dpn_ersetzen(c1(), 1, settings::dpn_bauen(c1(), 1, kSoll, kBuchungstag, 1, false).zeilen);
  // List 2 takes the stock documents that list 1 has just stored as well. Rows in dpn alone
  // therefore do not keep a document out of another list, and both lists have rows for the rebuild
  // to tell apart.
  settings::dpn_ersetzen(c1(), 2, settings::dpn_bauen(c1(), 2, settings::kDpnLager, kBuchungstag, 1, false).zeilen);
  const std::string vorher = dpn_inhalt();
  settings::dpn_ersetzen(c1(), 2, settings::dpn_bauen(c1(), 2, settings::kDpnLager, kBuchungstag, 1, false).zeilen);
  EXPECT_EQ(dpn_inhalt(), vorher);
  // An empty vector is a valid replacement: it removes the list's rows and writes none.
  settings::dpn_ersetzen(c1(), 1, {});
  const std::string nur2 = dpn_inhalt();
  // A row of list 1 would show as "1|" after a line break. The very first line has no break before
  // it, so the next check covers that one and also proves that list 2 still has rows.
  EXPECT_EQ(nur2.find("\n1|"), std::string::npos);
  EXPECT_EQ(nur2.substr(0, 2), "2|");
  // Nothing of the run touches a source document.
  const auto q = data::company_query("SELECT COUNT(*) FROM vkrech WHERE pn>0");
  q->Open();
  EXPECT_EQ(q->Fields()[0].AsInteger(), 0);
  // The company is reached through static members and shared by the tests of this class, so both
  // lists are emptied again before the test ends.
  settings::dpn_ersetzen(c1(), 2, {});
}

// The invoice is chosen by its number as text; a text that is no number, or a number the order
// does not have, gives an empty list instead of an error. After the ordered positions come two
// extra-cost lines, present even when their amount is 0, as ZR45_002 shows. UPosNr -1 sets such a
// line apart from a real position, whose number here is 1.
TEST_F(Buchungslauf, PurchaseInvoiceLinesWithTheExtraCosts) {
  const std::vector<settings::ek_zeile> zeilen = settings::EKmakeBerechnetListe(c1(), 7001, "1");
  ASSERT_EQ(zeilen.size(), 3u);
  EXPECT_EQ(zeilen[0].Artikel, "B1");
  EXPECT_EQ(zeilen[0].Anzahl, 3);
  EXPECT_EQ(zeilen[0].Preis, 4);
  EXPECT_NEAR(zeilen[0].Steuer, 0.19, 1e-12);
  EXPECT_EQ(zeilen[1].Artikel, "ZR45_001");
  EXPECT_EQ(zeilen[1].Preis, 2);
  EXPECT_EQ(zeilen[1].UPosNr, -1);
  EXPECT_EQ(zeilen[2].Artikel, "ZR45_002");
  EXPECT_EQ(zeilen[2].Preis, 0);
  EXPECT_TRUE(settings::EKmakeBerechnetListe(c1(), 7001, "x").empty());
  EXPECT_TRUE(settings::EKmakeBerechnetListe(c1(), 7001, "2").empty());
}

}  // namespace

namespace {

// Small cases on a company of their own: the voucher numbers of a receipt
// over two invoices, the discount threshold, a negative position.
class Buchungsfaelle : public data::testing::shared_company<Buchungsfaelle, ::testing::Test> {
 public:
  // Invoices 1 and 2 are worth 11.90 and 23.80 gross, together the 35.70 of receipt 1. Invoice 3
  // has a quantity of -1, so its claim and its net amount are negative as well.
  static void seed(TC1& c1) {
    buchung_test::seed_konten(c1);
    satz(c1.KK, {{"Nr", kKunde}, {"Art", 1}, {"Name1", "Kunde"}});
    const struct {
      int nr;
      double anzahl, preis;
    } rechnungen[] = {{1, 1, 10}, {2, 1, 20}, {3, -1, 10}};
    for (const auto& r : rechnungen) {
      satz(c1.VK, {{"Nr", 6000 + r.nr}, {"Kunde", kKunde}});
      satz(c1.VKPOS, {{"Nr", 6000 + r.nr}, {"UPosNr", 1}, {"Artikel", "A1"}, {"Anzahl", r.anzahl},
                      {"EPreis", r.preis}, {"Steuer", 1}});
      // The text holds a blank, the invoice number and the quantity in brackets, such as " 1(1)"
      // or " 3(-1)". It ties the position to its invoice, so number and sign must agree with the
      // VKRECH and VKPOS records.
      satz(c1.VKART, {{"Artikel", "A1"}, {"UPosNr", 1}, {"VK", 6000 + r.nr},
                      {"Rechnung", " " + std::to_string(r.nr) + "(" + (r.anzahl < 0 ? "-1" : "1") + ")"}});
      satz(c1.VKRECH, {{"Vorgang", 6000 + r.nr}, {"Nr", r.nr}, {"Datum", tag(1)}, {"Faellig", tag(9)},
                       {"Forderung", r.anzahl * r.preis * 1.19}});
      satz(c1.VKUST, {{"Nr", r.nr}, {"Art", 1}, {"Satz", 0.19}, {"Netto", r.anzahl * r.preis}});
    }
    // Receipt 1 in cash pays both invoices, receipt 2 follows.
    satz(c1.VKZST, {{"Nr", 1}, {"Datum", tag(2)}, {"Kunde", kKunde}, {"Betrag", 35.7}, {"Art", 3}});
    satz(c1.VKZ, {{"Nr", 1}, {"Rechnung", 1}, {"Betraggezahlt", 11.9}, {"Betragangerechnet", 11.9}});
    satz(c1.VKZ, {{"Nr", 1}, {"Rechnung", 2}, {"Betraggezahlt", 23.8}, {"Betragangerechnet", 23.8}});
    satz(c1.VKZST, {{"Nr", 2}, {"Datum", tag(3)}, {"Kunde", kKunde}, {"Betrag", 5.0}, {"Art", 3},
                    {"Ueberzahlung", 5.0}, {"Zinsen", 1.0}});
    // Offsets with discounts at the threshold and just above it.
    for (const auto& [nr, skonto] : {std::pair{3, 0.01}, std::pair{4, 0.011}}) {
      // Art 6 marks an offset: the receipt has no amount of its own, and the discount is all it
      // can contribute under the invoice method.
      satz(c1.VKZST, {{"Nr", nr}, {"Datum", tag(4)}, {"Kunde", kKunde}, {"Art", 6}});
      satz(c1.VKZ, {{"Nr", nr}, {"Rechnung", 2}, {"Betraggezahlt", 23.8 - skonto}, {"Betragskonto", skonto},
                    {"Betragangerechnet", 23.8}});
    }
  }

 protected:
  static TC1& c1() { return company_->c1(); }
};

// Booking straight to revenue gives receipt 1 a voucher per invoice, 1 and 2, and number 3 is used
// up without a row, so the interest of receipt 2 lands on 4. By the invoice method a receipt has
// one voucher however many invoices it pays, and the counter ends at 3.
TEST_F(Buchungsfaelle, AReceiptOverTwoInvoicesTakesTwoVouchersAndLeavesAGap) {
  const settings::dpn_ergebnis e = settings::dpn_bauen(c1(), 1, 2 | settings::kDpnZahlungen, kBuchungstag, 1, false);
  std::vector<std::pair<int, int>> belege;  // voucher, credit account
  for (const dpn_zeile& z : e.zeilen) belege.emplace_back(z.Beleg, z.Haben);
  // Receipt 2 books only its interest under this method, after the gap;
  // neither offset is booked.
  EXPECT_EQ(belege, (std::vector<std::pair<int, int>>{{1, kErloese}, {2, kErloese}, {4, kZinsen}}));
  EXPECT_EQ(e.beleg, 4);
  const settings::dpn_ergebnis soll = settings::dpn_bauen(c1(), 1, settings::kDpnZahlungen, kBuchungstag, 1, false);
  // Receipt 1, receipt 2, and only the offset above the threshold.
  ASSERT_EQ(soll.zeilen.size(), 4u);
  // Referenz holds the receipt's number. Receipt 3, with a discount of exactly 0.01, has neither a
  // row nor a voucher number, so receipt 4 follows directly on receipt 2.
  EXPECT_EQ(soll.zeilen[3].Referenz, 4);
  EXPECT_EQ(soll.zeilen[3].Soll, kSkontoaufwand);
  // The tolerance is far below a cent on purpose: the discount must arrive as 0.011, not rounded
  // to 0.01.
  EXPECT_NEAR(soll.zeilen[3].BetragB, 0.011, 1e-9);
  EXPECT_EQ(soll.beleg, 3);
}

// The sign of the quantity moves into the choice of sides. Invoice 3, -1 x 10.00, debits revenue
// and credits the customer, with 10 net and 11.90 gross written as positive amounts.
TEST_F(Buchungsfaelle, ANegativePositionBooksTheOtherWayRoundWithoutSign) {
  const settings::dpn_ergebnis e = settings::dpn_bauen(c1(), 1, settings::kDpnRechnungen, kBuchungstag, 1, false);
  ASSERT_EQ(e.zeilen.size(), 3u);
  const dpn_zeile& gutschrift = e.zeilen[2];
  EXPECT_EQ(gutschrift.Referenz, 3);
  EXPECT_EQ(gutschrift.Soll, kErloese);
  EXPECT_EQ(gutschrift.Haben, kKunde);
  EXPECT_NEAR(gutschrift.BetragN, 10, 1e-9);
  EXPECT_NEAR(gutschrift.BetragB, 11.9, 1e-9);
  EXPECT_EQ(e.zeilen[0].Kommentar, "Re 1/6001");
}

// A supplier paid in cash 0,40 of a small invoice: under
// "Istversteuerung" the payment is booked like any other.
class Kleinbetrag : public data::testing::shared_company<Kleinbetrag, ::testing::Test> {
 public:
  // The invoice is 1.00 net and 1.19 gross, so the 0.40 paid leaves it partly open. With a
  // discount of 0 no second row can arise beside the payment.
  static void seed(TC1& c1) {
    buchung_test::seed_konten(c1);
    satz(c1.KK, {{"Nr", kLieferant}, {"Art", 2}, {"Name1", "Lieferant"}});
    satz(c1.EK, {{"Nr", 7101}, {"Lieferant", kLieferant}, {"LSteuer", 0}});
    satz(c1.EKPOS, {{"Nr", 7101}, {"UPosNr", 1}, {"Artikel", "B1"}, {"Anzahl", 1.0}, {"EPreis", 1.0}, {"Steuer", 1}});
    satz(c1.EKART, {{"Artikel", "B1"}, {"UPosNr", 1}, {"EK", 7101}, {"Rechnung", " 1(1)"}});
    satz(c1.EKRECH, {{"Vorgang", 7101}, {"Datum", tag(13)}, {"Forderung", 1.19}});
    satz(c1.EKUST, {{"Nr", 1}, {"Art", 1}, {"Satz", 0.19}, {"Netto", 1.0}});
    satz(c1.EKZ, {{"Rechnung", 1}, {"Lieferant", kLieferant}, {"Zahlung", 0.40}, {"Skonto", 0.0}, {"Art", 1},
                  {"Datum", tag(26)}});
  }

 protected:
  static TC1& c1() { return company_->c1(); }
};

// Rounded to a whole unit, 0.40 would be 0, and a check for empty amounts made that way would drop
// the row. Its tax is taken out of the gross payment: 0.40 / 1.19 x 0.19 = 0.0639. The invoice
// itself gives no row because only the payment flag is set.
TEST_F(Kleinbetrag, APaymentBelowHalfAUnitIsBookedUnderIstversteuerung) {
  const settings::dpn_ergebnis e = settings::dpn_bauen(c1(), 1, 1 | settings::kDpnZahlungen, kBuchungstag, 1, false);
  ASSERT_EQ(e.zeilen.size(), 1u);
  const dpn_zeile& z = e.zeilen[0];
  EXPECT_EQ(z.Soll, kLieferant);
  EXPECT_EQ(z.Haben, kKasse);
  EXPECT_NEAR(z.BetragB, 0.40, 1e-9);
  EXPECT_NEAR(z.UStBetrag, 0.40 / 1.19 * 0.19, 1e-9);
}

// A new company's accounts are all 0: its invoice books nothing, and the
// run says so instead of leaving the list empty without a word.
class OhneKonten : public data::testing::shared_company<OhneKonten, ::testing::Test> {
 public:
  // Leaves out seed_konten on purpose; that call is what gives the other companies their accounts.
  static void seed(TC1& c1) {
    satz(c1.KK, {{"Nr", kKunde}, {"Art", 1}, {"Name1", "Kunde"}});
    satz(c1.VK, {{"Nr", 7001}, {"Kunde", kKunde}});
    satz(c1.VKPOS, {{"Nr", 7001}, {"UPosNr", 1}, {"Artikel", "A1"}, {"Anzahl", 1.0}, {"EPreis", 10.0}, {"Steuer", 1}});
    satz(c1.VKART, {{"Artikel", "A1"}, {"UPosNr", 1}, {"VK", 7001}, {"Rechnung", " 1(1)"}});
    satz(c1.VKRECH, {{"Vorgang", 7001}, {"Nr", 1}, {"Datum", tag(1)}, {"Faellig", tag(9)}, {"Forderung", 11.9}});
    satz(c1.VKUST, {{"Nr", 1}, {"Art", 1}, {"Satz", 0.19}, {"Netto", 10.0}});
  }

 protected:
  static TC1& c1() { return company_->c1(); }
};

TEST_F(OhneKonten, AnInvoiceWithoutAccountsIsNamedAsNotBooked) {
  const settings::dpn_ergebnis e = settings::dpn_bauen(c1(), 1, kSoll, kBuchungstag, 1, false);
  EXPECT_TRUE(e.zeilen.empty());
  ASSERT_EQ(e.offen.size(), 1u);
  EXPECT_EQ(e.offen[0].art, settings::kDpnVerkauf);
  const std::string meldung = settings::offen_meldung(e.offen);
  EXPECT_TRUE(meldung.starts_with("Nicht gebucht (bleiben für eine spätere Liste offen):")) << meldung;
  // The debit side is known even here, because it is the customer's own number; only the credit
  // account is missing. The amount is the gross one, 10.00 x 1.19, written with a decimal comma.
  EXPECT_NE(meldung.find("Rechnung (Re 1/7001): 11,90 ohne Habenkonto (Soll " + std::to_string(kKunde) +
                         "), kein Konto eingestellt"),
            std::string::npos)
      << meldung;
  EXPECT_NE(meldung.find("Kontierung"), std::string::npos) << meldung;
  // That heading belongs to documents booked in part. This one has no row at all, so it may only
  // stand under the heading for open documents.
  EXPECT_EQ(meldung.find("Nicht geschrieben"), std::string::npos) << meldung;
}

// A new company has no shipping account: the invoice's rows are written
// without its shipping costs, which no later list books, so the list names
// the amount it leaves out and the account it lacks.
TEST(BuchungslaufOhneVersandkonto, TheShippingLeftOutIsListedWithItsAmount) {
  data::testing::company_fixture company;
  TC1& c1 = company.c1();
  seed_konten(c1);
  // Has to follow seed_konten, which sets account 31 to kVersand; the other way round the shipping
  // would be booked and nothing left out.
  c1.setstandardkonto(31, 0);
  satz(c1.KK, {{"Nr", kKunde}, {"Art", 1}, {"Name1", "Kunde"}});
  satz(c1.VK, {{"Nr", 7002}, {"Kunde", kKunde}, {"KSteuer", 0}, {"Versandkosten", 2.51}});
  satz(c1.VKPOS,
       {{"Nr", 7002}, {"UPosNr", 1}, {"Artikel", "A1"}, {"Anzahl", 1.0}, {"EPreis", 129.70}, {"Steuer", 1}});
  satz(c1.VKART, {{"Artikel", "A1"}, {"UPosNr", 1}, {"VK", 7002}, {"Rechnung", " 1(1)"}});
  // The claim covers both parts: 129.70 net is 154.34 gross, and the shipping of 2.51, already
  // gross, brings it to 156.85. Only the first part can be booked here.
  satz(c1.VKRECH, {{"Vorgang", 7002}, {"Nr", 1}, {"Datum", tag(1)}, {"Faellig", tag(9)}, {"Forderung", 156.85}});
  satz(c1.VKUST, {{"Nr", 1}, {"Art", 1}, {"Satz", 0.19}, {"Netto", 131.81}});

  const settings::dpn_ergebnis e = settings::dpn_bauen(c1, 1, kSoll, kBuchungstag, 1, false);
  ASSERT_EQ(e.zeilen.size(), 1u);
  EXPECT_EQ(e.zeilen[0].Haben, kErloese);
  EXPECT_NEAR(e.zeilen[0].BetragB, 154.34, 0.005);
  ASSERT_EQ(e.offen.size(), 1u);
  // Tells a document with some rows written from one left open entirely, and so decides which of
  // the two headings offen_meldung puts above it.
  EXPECT_TRUE(e.offen[0].teilweise);
  const std::string meldung = settings::offen_meldung(e.offen);
  EXPECT_EQ(meldung,
            "Nicht geschrieben (die übrigen Buchungen des Belegs stehen in der Liste, mit ihr gilt der Beleg als "
            "gebucht):\r\nRechnung (Re 1/7002): 2,51 ohne Habenkonto (Soll " +
                std::to_string(kKunde) + "), kein Konto eingestellt (Einstellungen, Seite \"Kontierung\")");
}

// A position is taxed at the rate valid on the day of its first delivery
// note (here the old one); one not delivered yet at today's (the new one).
TEST(BuchungslaufLieferung, APositionTakesTheRateOfItsDeliveryNotesDay) {
  data::testing::company_fixture company;
  TC1& c1 = company.c1();
  seed_konten(c1);
  // A second value for the standard rate, valid from 5 February, beside the 0.19 that seed_konten
  // sets from the year 2000. The delivery note of 1 February falls before the change and the
  // invoice of 10 February after it, so taking the rate from the invoice's day would show.
  c1.seteinstellung(51, tag(5), FloatToStr(0.16), "");
  satz(c1.KK, {{"Nr", kKunde}, {"Art", 1}, {"Name1", "Kunde"}});
  satz(c1.VK, {{"Nr", 6001}, {"Kunde", kKunde}, {"KSteuer", 0}});
  satz(c1.VKPOS, {{"Nr", 6001}, {"UPosNr", 1}, {"Artikel", "A1"}, {"Anzahl", 1.0}, {"EPreis", 10.0},
                  {"Steuer", 1}});
  satz(c1.VKPOS, {{"Nr", 6001}, {"UPosNr", 1}, {"Artikel", "A2"}, {"Anzahl", 1.0}, {"EPreis", 20.0},
                  {"Steuer", 1}});
  satz(c1.VKART, {{"Artikel", "A1"}, {"UPosNr", 1}, {"VK", 6001}, {"Rechnung", " 1(1)"}, {"Lieferung", " 1(1)"}});
  satz(c1.VKART, {{"Artikel", "A2"}, {"UPosNr", 1}, {"VK", 6001}, {"Rechnung", " 1(1)"}});
  // The day comes from this record, reached through the " 1(1)" in the Lieferung field of A1. A2
  // has no such entry and so no delivery day.
  satz(c1.VKLIEF, {{"Vorgang", 6001}, {"Nr", 1}, {"Datum", tag(1)}});
  satz(c1.VKRECH, {{"Vorgang", 6001}, {"Nr", 1}, {"Datum", tag(10)}, {"Faellig", tag(10)}, {"Forderung", 35.4}});

  const settings::dpn_ergebnis e = settings::dpn_bauen(c1, 1, kSoll, kBuchungstag, 1, false);
  // Both positions go to the same revenue account, but unlike equal rates, different ones are not
  // merged: 20 x 0.16 = 3.20 and 10 x 0.19 = 1.90 stay in rows of their own. The 16 % row comes
  // first although its position was entered second.
  ASSERT_EQ(e.zeilen.size(), 2u);
  EXPECT_NEAR(e.zeilen[0].UStSatz, 0.16, 1e-12);
  EXPECT_NEAR(e.zeilen[0].BetragN, 20, 1e-9);
  EXPECT_NEAR(e.zeilen[0].UStBetrag, 3.2, 1e-9);
  EXPECT_NEAR(e.zeilen[1].UStSatz, 0.19, 1e-12);
  EXPECT_NEAR(e.zeilen[1].BetragN, 10, 1e-9);
  EXPECT_NEAR(e.zeilen[1].UStBetrag, 1.9, 1e-9);
}

}  // namespace
