// Returns: a customer's return of a sale becomes a purchase operation of
// the customer as supplier, a return to a supplier a sale to him; lines
// that are no numbers and failed posts leave nothing written; the returns
// of an operation one after another, the returned quantity of a position
// and the reason of a return.

#include <string>
#include <tuple>
#include <vector>

#include "app/data/CompanyData.h"
#include "app/data/ViewPort.h"
#include "app/rules/testing/PurchaseRows.h"
#include "app/rules/testing/SalesRows.h"
#include "app/rules/tests/Seed.h"
#include "engine/access/VDRQuery.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/StringList.h"

namespace {

using namespace rules_test;

// The part before the first asterisk matches the master "500" from seed, whose VKPreis of 20 is
// the list price a customer's return gets.
const std::string priced = "500*0001*0000";
// An article whose master is unknown: no list price, no discount.
const std::string unknown = "501*0000*0000";
constexpr int customer = 500;
constexpr int sale = 5000;
constexpr int supplier = 600;

// One line of the returns table; numbers as the table shows them.
struct returned {
  // Numbers are kept as text so that a row can hold what is no number, such as "" or "x". The last
  // two members have defaults, so most rows give five values; a sixth value replaces steuer, which
  // is how the empty tax code gets in.
  std::string artikel, upos, anzahl, lpreis, epreis, steuer = "1", bestell = "B-7";
};

// Joins thirteen fields in a fixed order with the bytes C3 BF, the UTF-8 form of ÿ, as separator.
// The rules read the fields by position, so a change of the order here must match what addVKRET
// and addEKRET expect.
std::string line_text(const returned& r) {
  const std::string fields[] = {"1",         r.artikel, r.upos, r.bestell, r.anzahl, "Stk", "Artikel " + r.artikel,
                                r.lpreis,    r.epreis,  r.steuer, "1",      "5",      "01.02.2026"};
  std::string text;
  // The separator is left out while text is still empty. That works because the first field is the
  // constant "1"; an empty field further on still keeps its place between two separators.
  for (const std::string& field : fields) text += (text.empty() ? "" : "\xC3\xBF") + field;
  return text;
}

TStringList lines_of(const std::vector<returned>& rows) {
  TStringList list;
  for (const returned& r : rows) list.Add(line_text(r));
  return list;
}

// Reads the first column of the first row without checking for Eof, so the statement must return a
// row, as SELECT COUNT(*) does even on an empty table.
int count(const std::string& sql) {
  const auto query = data::company_query(sql);
  query->Open();
  return query->Fields()[0].AsInteger();
}

// Positions of an operation in key order: label number, label, article,
// quantity, list price, unit price, discount, description.
using position_row = std::tuple<int, std::string, std::string, double, double, double, double, std::string>;
// Searches with the operation number alone, the leading part of the key, then reads on until Nr
// changes or the table ends. The result of FindKey is not needed: without positions the test on Nr
// keeps the list empty. The cursor is moved, so a caller that reads fields afterwards has to
// search again.
std::vector<position_row> positions(TVDRTable& table, int nr) {
  std::vector<position_row> rows;
  for (table.FindKey({TVariant(nr)}); !table.Eof() && table.FieldByName("Nr").AsInteger() == nr; table.Next())
    rows.emplace_back(table.FieldByName("UPosNr").AsInteger(), table.FieldByName("UPos").AsString(),
                      table.FieldByName("Artikel").AsString(), table.FieldByName("Anzahl").AsFloat(),
                      table.FieldByName("LPreis").AsFloat(), table.FieldByName("EPreis").AsFloat(),
                      table.FieldByName("Rabatt").AsFloat(), table.FieldByName("Bezeichnung").AsString());
  return rows;
}

// Writes the row that ties a return to its operation: Vorgang is the operation returned, VgNeu the
// one made for it. VgNeu has to be known first, so the tests call addVKRET before this. VKRET and
// EKRET share these field names, so it serves both.
void return_row(TVDRTable& returns, int nr, int vorgang, int vgneu, const std::string& grund) {
  returns.Append();
  returns.FieldByName("Nr").SetAsInteger(nr);
  returns.FieldByName("Vorgang").SetAsInteger(vorgang);
  returns.FieldByName("VgNeu").SetAsInteger(vgneu);
  returns.FieldByName("Grund").SetAsString(grund);
  returns.Post();
}

// Keeps both kinds of call in one list, so a single comparison checks their order and also that no
// post_pending came in between.
class recording_view_port : public data::view_port {
 public:
  void refresh(const std::string& table) override { calls.push_back("refresh " + table); }
  void post_pending(const std::string& table) override { calls.push_back("post " + table); }
  std::vector<std::string> calls;
};

class Returns : public company_suite<Returns> {
 public:
  static void seed(TC1& c1) {
    c1.AST.Append();
    c1.AST.FieldByName("Artikelnummer").SetAsString("500");
    c1.AST.FieldByName("VKPreis").SetAsFloat(20);
    c1.AST.FieldByName("Steuersatz").SetAsInteger(1);
    c1.AST.Post();
    rules::testing::add_stock(c1, priced, 10);
    rules::testing::add_stock(c1, unknown, 10);

    // The sale gets a header and no positions: what is returned comes from the lines a test passes
    // in.
    c1.VK.Append();
    c1.VK.FieldByName("Nr").SetAsInteger(sale);
    c1.VK.FieldByName("Kunde").SetAsInteger(customer);
    const char* address[][2] = {{"KName1", "Kunde Rück"}, {"KName2", "Abt. Lager"}, {"KStrasse", "Hafenweg 3"},
                                {"KPlzOrt", "28195 Bremen"}, {"KUstIdNr", "DE123456789"}, {"KLand", "D"},
                                {"KS", "K7"}};
    for (const auto& [field, value] : address) c1.VK.FieldByName(field).SetAsString(value);
    c1.VK.FieldByName("KSteuer").SetAsInteger(1);
    // These three values come back as VA, VK and VPK of the purchase operation when addVKRET is
    // told to take the shipping along; otherwise VA and VK are 0.
    c1.VK.FieldByName("Versandart").SetAsInteger(3);
    c1.VK.FieldByName("Versandkosten").SetAsFloat(4.5);
    c1.VK.FieldByName("Verpackung").SetAsFloat(1.5);
    c1.VK.Post();

    // The general rate was 16 % in the second half of 2020.
    c1.seteinstellung(51, EncodeDate(2000, 1, 1), "0,19", "");
    // An entry holds from its date until the next one. A receipt of 2020-08-03 therefore falls
    // under 16 %, while today's date falls under the 19 % of 2021.
    c1.seteinstellung(51, EncodeDate(2020, 7, 1), "0,16", "");
    c1.seteinstellung(51, EncodeDate(2021, 1, 1), "0,19", "");
    // In force since January 2020, this rate covers the receipt's date as well as today, so both
    // labels of the supplier with tax state 5 come to 10 %.
    c1.seteinstellung(56, EncodeDate(2020, 1, 1), "0,1", "");
  }

  // A purchase operation of the supplier with the priced article under
  // label "1", received on 2020-08-03, and under label "2", not received.
  static void purchase(int nr, int lsteuer) {
    rules::testing::add_purchase(c1(), nr, supplier, EncodeDate(2020, 7, 20));
    // A failing ASSERT leaves this helper, not the test that called it.
    ASSERT_TRUE(c1().EK.FindKey({TVariant(nr)}));
    c1().EK.Edit();
    const char* address[][2] = {{"LName1", "Lieferant Nord"}, {"LName2", "Vertrieb"}, {"LStrasse", "Kai 1"},
                                {"LPlzOrt", "20457 Hamburg"},  {"LUstIdNr", "DE987"},  {"LLand", "D"},
                                {"KS", "L9"}};
    for (const auto& [field, value] : address) c1().EK.FieldByName(field).SetAsString(value);
    c1().EK.FieldByName("LSteuer").SetAsInteger(lsteuer);
    c1().EK.Post();
    // The position has to exist before the order and delivery 61 are booked, and its AktAnzahl of
    // 4 is set before EKaddLieferungB runs.
    const int received = rules::testing::add_purchase_position(c1(), nr, 1, "1", priced, 4, 10);
    c1().EKaddBestellung(nr);
    rules::testing::add_receipt(c1(), nr, 61, EncodeDate(2020, 8, 3));
    rules::testing::set_purchase_quantity(c1(), nr, received, "AktAnzahl", 4);
    c1().EKaddLieferungB(nr, 61);
    // Added after the delivery was booked, so label "2" stays without a receipt and its tax rate
    // has to come from today's date.
    rules::testing::add_purchase_position(c1(), nr, 2, "2", priced, 4, 10);
  }
};

TEST_F(Returns, CustomerReturnMakesAPurchaseOperationOfTheCustomer) {
  recording_view_port port;
  c1().set_view_port(&port);
  // Asking for the next number does not use it up: the return made below must get this same
  // number.
  const int expected = c1().getNextEKNr();
  // Three cases in one return: an article with a master, one without, and a line of quantity 0,
  // which must not become a position.
  const TStringList lines = lines_of({{priced, "1", "2", "20", "15"},
                                      {unknown, "2", "1", "9", "7"},
                                      {priced, "3", "0", "20", "15"}});
  const int nr = c1().addVKRET(11, sale, "RMA-4711", false, EncodeDate(2026, 2, 10), &lines);
  // The port is a local object, so it is taken out before the first ASSERT, which could end the
  // test and leave the company with a pointer to a destroyed object.
  c1().set_view_port(nullptr);
  ASSERT_EQ(nr, expected);
  EXPECT_EQ(port.calls, (std::vector<std::string>{"refresh EK", "refresh EKPOS"}));

  ASSERT_TRUE(c1().EK.FindKey({TVariant(nr)}));
  EXPECT_EQ(c1().EK.FieldByName("Lieferant").AsInteger(), customer);
  EXPECT_EQ(c1().EK.FieldByName("Retoure").AsInteger(), 11);
  EXPECT_EQ(c1().EK.FieldByName("Datum").AsDateTime(), EncodeDate(2026, 2, 10));
  EXPECT_EQ(c1().EK.FieldByName("LSteuer").AsInteger(), 1);
  EXPECT_EQ(c1().EK.FieldByName("VA").AsInteger(), 0);
  EXPECT_EQ(c1().EK.FieldByName("VK").AsFloat(), 0);
  const char* fields[][2] = {{"LName1", "Kunde Rück"},     {"LName2", "Abt. Lager"},  {"LStrasse", "Hafenweg 3"},
                             {"LPlzOrt", "28195 Bremen"},  {"LUstIdNr", "DE123456789"}, {"LLand", "D"},
                             {"Besteller", "RMA-4711"},    {"KS", "K7"}};
  for (const auto& [field, value] : fields) EXPECT_EQ(c1().EK.FieldByName(field).AsString(), value) << field;

  // The customer paid 15 of the sales price 20: a discount of a quarter.
  EXPECT_EQ(positions(c1().EKPOS, nr),
            (std::vector<position_row>{{1, "1", priced, 2, 20, 15, 0.25, "Artikel " + priced},
                                       {2, "2", unknown, 1, 0, 7, 0, "Artikel " + unknown}}));
  // positions has moved the cursor past the operation, so its first position is looked up again.
  // The line's "B-7" is not stored in Bestell.
  ASSERT_TRUE(c1().EKPOS.FindKey({TVariant(nr)}));
  EXPECT_EQ(c1().EKPOS.FieldByName("Bestell").AsString(), "");
  EXPECT_EQ(c1().EKPOS.FieldByName("Einheit").AsString(), "Stk");
  // Nothing is booked before the operation's own goods receipt.
  EXPECT_DOUBLE_EQ(rules::testing::stock(c1(), priced, "Bestand"), 10);

  // Cancelling a whole sale takes its shipping along; lines all at 0 and
  // today's date.
  const TStringList zero = lines_of({{priced, "1", "0", "20", "15"}});
  // The fourth argument asks for the shipping, and the date 0 stands for today. A list whose lines
  // are all at 0 is not an empty list: the header is still made, just without positions.
  const int cancelled = c1().addVKRET(12, sale, "", true, 0, &zero);
  ASSERT_TRUE(c1().EK.FindKey({TVariant(cancelled)}));
  EXPECT_EQ(c1().EK.FieldByName("VA").AsInteger(), 3);
  EXPECT_DOUBLE_EQ(c1().EK.FieldByName("VK").AsFloat(), 4.5);
  EXPECT_DOUBLE_EQ(c1().EK.FieldByName("VPK").AsFloat(), 1.5);
  EXPECT_EQ(c1().EK.FieldByName("Datum").AsDateTime(), Date());
  EXPECT_TRUE(positions(c1().EKPOS, cancelled).empty());
}

TEST_F(Returns, NothingIsMadeWithoutLinesOrWithoutTheOperation) {
  // Both tables are counted because a return is written to the opposite side: addVKRET adds to ek,
  // addEKRET to vk.
  const int before = count("SELECT COUNT(*) FROM ek") + count("SELECT COUNT(*) FROM vk");
  const TStringList empty;
  const TStringList lines = lines_of({{priced, "1", "1", "20", "15"}});
  // For a customer's return an empty list counts like a missing one and gives 0. addEKRET differs:
  // it refuses a null list but makes a header from an empty one.
  EXPECT_EQ(c1().addVKRET(13, sale, "", false, 0, &empty), 0);
  EXPECT_EQ(c1().addVKRET(13, sale, "", false, 0, nullptr), 0);
  EXPECT_EQ(c1().addVKRET(13, 99999, "", false, 0, &lines), 0);
  EXPECT_EQ(c1().addEKRET(13, 99999, "", 0, &lines), 0);
  EXPECT_EQ(c1().addEKRET(13, 6000, "", 0, nullptr), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM ek") + count("SELECT COUNT(*) FROM vk"), before);
}

TEST_F(Returns, ReturnToSupplierMakesASaleAtTheRateOfTheGoodsReceipt) {
  // The list price is gross at the article's code, by the supplier's tax
  // state: 0 at the receipt's date (16 %) or today's (19 %) for the label
  // without a receipt, abroad 0 %, the special scheme at code 5 (10 %).
  const struct {
    // lsteuer is the supplier's tax state, which must reappear as KSteuer of the sale; rate_1
    // applies to label "1" with its receipt, rate_2 to label "2" without one.
    int vg, lsteuer;
    double rate_1, rate_2;
  } cases[] = {{6000, 0, 0.16, 0.19}, {6001, 3, 0, 0}, {6002, 5, 0.1, 0.1}};
  for (const auto& c : cases) {
    purchase(c.vg, c.lsteuer);
    const TStringList lines = lines_of({{priced, "1", "2", "23,2", "15"}, {priced, "2", "1", "23,2", "15"}});
    const int expected = c1().getNextVKNr();
    const int nr = c1().addEKRET(21, c.vg, "LS-99", EncodeDate(2026, 2, 12), &lines);
    ASSERT_EQ(nr, expected) << c.vg;
    ASSERT_TRUE(c1().VK.FindKey({TVariant(nr)}));
    EXPECT_EQ(c1().VK.FieldByName("Kunde").AsInteger(), supplier);
    EXPECT_EQ(c1().VK.FieldByName("Retoure").AsInteger(), 21);
    EXPECT_EQ(c1().VK.FieldByName("Datum").AsDateTime(), EncodeDate(2026, 2, 12));
    EXPECT_EQ(c1().VK.FieldByName("BestDatum").AsDateTime(), EncodeDate(2026, 2, 12));
    EXPECT_EQ(c1().VK.FieldByName("KSteuer").AsInteger(), c.lsteuer);
    const char* fields[][2] = {{"KName1", "Lieferant Nord"}, {"KName2", "Vertrieb"}, {"KStrasse", "Kai 1"},
                               {"KPlzOrt", "20457 Hamburg"},  {"KUstIdNr", "DE987"},  {"KLand", "D"},
                               {"BestNummer", "LS-99"},       {"KS", "L9"}};
    for (const auto& [field, value] : fields) EXPECT_EQ(c1().VK.FieldByName(field).AsString(), value) << field;
    const auto rows = positions(c1().VKPOS, nr);
    ASSERT_EQ(rows.size(), 2u) << c.vg;
    EXPECT_EQ(std::get<0>(rows[0]), 1);
    EXPECT_EQ(std::get<0>(rows[1]), 2);
    EXPECT_DOUBLE_EQ(std::get<3>(rows[0]), 2);
    EXPECT_DOUBLE_EQ(std::get<4>(rows[0]), 23.2);
    // The gross list price is made net before the discount is taken. At 16 % it is 23.2 / 1.16 =
    // 20, and 15 of 20 gives 0.25; at 19 % it is about 19.50, which gives about 0.231; at 0 % the
    // 23.2 stays and gives about 0.353.
    EXPECT_NEAR(std::get<6>(rows[0]), 1 - 15 / (23.2 / (1 + c.rate_1)), 1e-12) << c.vg;
    EXPECT_NEAR(std::get<6>(rows[1]), 1 - 15 / (23.2 / (1 + c.rate_2)), 1e-12) << c.vg;
    // Unlike in a customer's return, the order number of the line is put in front of the
    // description.
    EXPECT_EQ(std::get<7>(rows[0]), "B-7 Artikel " + priced);
  }
  // A return dated 0 is dated today; an empty list still makes the header.
  const TStringList empty;
  const int nr = c1().addEKRET(22, 6000, "", 0, &empty);
  ASSERT_TRUE(c1().VK.FindKey({TVariant(nr)}));
  EXPECT_EQ(c1().VK.FieldByName("Datum").AsDateTime(), Date());
  EXPECT_EQ(c1().VK.FieldByName("BestDatum").AsDateTime(), Date());
  EXPECT_TRUE(positions(c1().VKPOS, nr).empty());
}

TEST_F(Returns, ALineThatIsNoNumberRefusesTheWholeReturn) {
  const struct {
    returned broken;
    const char* named;
  } cases[] = {
      {{priced, "2", "", "20", "15"}, "Die Menge"},
      {{priced, "2", "1", "", "15"}, "Der Listenpreis"},
      {{priced, "2", "1", "20", "x"}, "Der Einzelpreis"},
      {{priced, "2", "1", "20", "15", ""}, "Der Steuerschlüssel"},
  };
  purchase(6100, 0);
  // Counts headers and positions of both sides, so a header left behind without its positions
  // would show as well.
  const auto rows = [] {
    return count("SELECT COUNT(*) FROM ek") + count("SELECT COUNT(*) FROM ekpos") +
           count("SELECT COUNT(*) FROM vk") + count("SELECT COUNT(*) FROM vkpos");
  };
  for (const auto& c : cases) {
    // The broken line comes after a good one.
    const TStringList lines = lines_of({{priced, "1", "1", "20", "15"}, c.broken});
    const int before = rows();
    // Messages pile up over the cases, so the checks start at this index: one new message from
    // each of the two calls.
    const size_t shown = messages().size();
    EXPECT_THROW(c1().addVKRET(31, sale, "", false, 0, &lines), EAbort) << c.named;
    EXPECT_THROW(c1().addEKRET(31, 6100, "", 0, &lines), EAbort) << c.named;
    EXPECT_EQ(rows(), before) << c.named;
    // An ASSERT, because the loop below indexes exactly these two messages.
    ASSERT_EQ(messages().size(), shown + 2) << c.named;
    for (size_t i = shown; i < shown + 2; ++i) {
      EXPECT_NE(messages()[i].find(c.named), std::string::npos) << messages()[i];
      EXPECT_NE(messages()[i].find("des Artikels " + priced + " ist keine Zahl"), std::string::npos) << messages()[i];
    }
  }
}

TEST_F(Returns, APostFailingHalfWayLeavesNoOperation) {
  // The unknown article gets no list price: its line fails once the price
  // is required, after the header and the first line were posted.
  const TStringList lines = lines_of({{priced, "1", "1", "20", "15"}, {unknown, "2", "1", "9", "7"}});
  const int eks = count("SELECT COUNT(*) FROM ek");
  const int ekpos = count("SELECT COUNT(*) FROM ekpos");
  const int nr = c1().getNextEKNr();
  // The required flag makes Post fail on a position whose LPreis was never set. EXPECT_THROW does
  // not end the test when it fails, so the flag is taken back in either case and does not reach
  // later posts.
  c1().EKPOS.FieldByName("LPreis").SetRequired(true);
  EXPECT_THROW(c1().addVKRET(41, sale, "", false, 0, &lines), EAbort);
  c1().EKPOS.FieldByName("LPreis").SetRequired(false);
  EXPECT_EQ(count("SELECT COUNT(*) FROM ek"), eks);
  EXPECT_EQ(count("SELECT COUNT(*) FROM ekpos"), ekpos);
  // The number read before the call must lead to no header: the one already posted has to be gone
  // along with the first position.
  EXPECT_FALSE(c1().EK.FindKey({TVariant(nr)}));

  purchase(6200, 0);
  const int vks = count("SELECT COUNT(*) FROM vk");
  const int vkpos = count("SELECT COUNT(*) FROM vkpos");
  // addEKRET sets no Liefertermin in the positions it writes, so requiring one makes the sale fail
  // at a position, and the header must vanish too.
  c1().VKPOS.FieldByName("Liefertermin").SetRequired(true);
  EXPECT_THROW(c1().addEKRET(41, 6200, "", 0, &lines), EAbort);
  c1().VKPOS.FieldByName("Liefertermin").SetRequired(false);
  EXPECT_EQ(count("SELECT COUNT(*) FROM vk"), vks);
  EXPECT_EQ(count("SELECT COUNT(*) FROM vkpos"), vkpos);
}

TEST_F(Returns, ReturnsOfAnOperationOneAfterAnother) {
  // With no returns stored, numbering starts at 1.
  EXPECT_EQ(c1().getnextvkretnr(), 1);
  EXPECT_EQ(c1().getnextekretnr(), 1);
  // Two returns of the sale, one of another sale between them; one article
  // under two labels.
  const TStringList first = lines_of({{priced, "1", "2", "20", "15"}, {priced, "2", "1", "20", "16"}});
  const TStringList second = lines_of({{priced, "1", "1", "20", "15"}});
  const int ek1 = c1().addVKRET(1, sale, "", false, 0, &first);
  return_row(c1().VKRET, 1, sale, ek1, "defekt");
  // A return of another sale between the two, which the walk from return 1 to return 3 has to pass
  // over.
  return_row(c1().VKRET, 2, sale + 1, 9999, "");
  const int ek2 = c1().addVKRET(3, sale, "", false, 0, &second);
  return_row(c1().VKRET, 3, sale, ek2, "");
  EXPECT_EQ(c1().getnextvkretnr(), 4);
  EXPECT_EQ(c1().VKRET.FieldByName("Nr").AsInteger(), 3);

  // WarRetoure finds the first return of the sale, gives its VgNeu and leaves VKRET on that row.
  // nextretoure goes on from there, so the order of these calls matters; after the last return it
  // gives 0 and VKRET stays on return 3.
  EXPECT_EQ(c1().WarRetoure(c1().VK, sale), ek1);
  EXPECT_EQ(c1().VKRET.FieldByName("Nr").AsInteger(), 1);
  EXPECT_EQ(c1().nextretoure(c1().VK, sale), ek2);
  EXPECT_EQ(c1().nextretoure(c1().VK, sale), 0);
  EXPECT_EQ(c1().VKRET.FieldByName("Nr").AsInteger(), 3);
  EXPECT_EQ(c1().WarRetoure(c1().VK, sale + 2), 0);
  EXPECT_EQ(c1().WarRetoure(c1().EK, sale), 0) << "purchase returns are in EKRET";
  EXPECT_EQ(c1().WarRetoure(c1().AEI, sale), 0);

  // The operation asked about is the one made by the return, not the sale, and label and article
  // must both match. Label "1" therefore gives 2 for ek1 and 1 for ek2, not their sum, and 0 when
  // the header table is not VK.
  const struct {
    const TVDRTable& header;
    int vg;
    std::string upos, artikel;
    double returned;
  } cases[] = {
      {c1().VK, ek1, "1", priced, 2}, {c1().VK, ek1, "2", priced, 1}, {c1().VK, ek1, "3", priced, 0},
      {c1().VK, ek1, "1", unknown, 0}, {c1().VK, ek2, "1", priced, 1}, {c1().EK, ek1, "1", priced, 0},
      {c1().AEI, ek1, "1", priced, 0},
  };
  for (const auto& c : cases)
    EXPECT_DOUBLE_EQ(c1().IsRetourniert(c.header, c.vg, c.upos, c.artikel), c.returned) << c.vg << " " << c.upos;

  EXPECT_EQ(c1().VKgetretgrund(1), "defekt");
  // A return stored with an empty reason and a number that does not exist give the same text.
  EXPECT_EQ(c1().VKgetretgrund(3), "keine Angabe");
  EXPECT_EQ(c1().VKgetretgrund(99), "keine Angabe");
  return_row(c1().EKRET, 5, 6000, 0, "falsche Ware");
  EXPECT_EQ(c1().EKgetretgrund(5), "falsche Ware");
  // Return 1 has a reason in VKRET but does not exist in EKRET: the two sides are numbered and
  // looked up separately.
  EXPECT_EQ(c1().EKgetretgrund(1), "keine Angabe");
  // The next number follows the highest one, 5, and does not fill the gap from 1 to 4.
  EXPECT_EQ(c1().getnextekretnr(), 6);
}

}  // namespace
