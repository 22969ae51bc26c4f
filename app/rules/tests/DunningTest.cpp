// The dunning list under a fixed date: stages, grace and distance, settled
// invoices leaving, offsetting against a supplier's invoices; the default
// interest by rule; the text blocks of the stages and the small readers of
// the dunning letters.

#include <fstream>
#include <sstream>
#include <vector>

#include "app/rules/tests/Seed.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/StringList.h"

namespace {

using namespace rules_test;

// The defaults describe a customer without grace, distance or special condition. Tests name just
// the members that matter to them, and 504 and 505, meant for offsetting, lower saldo to 40.
struct dunning_terms {
  int karenz = 0, abstand = 0, kondition = 0, status = 0;
  double saldo = 100000, zinsen = 0;
};

// party has to come first, because it provides the KK row that is then found and edited; without
// that row the assertion leaves the function before anything is written.
void customer(TC1& c1, int nr, const dunning_terms& t) {
  party(c1, nr, 1, "Kunde " + IntToStr(nr));
  ASSERT_TRUE(c1.KK.FindKey({TVariant(nr)}));
  c1.KK.Edit();
  c1.KK.FieldByName("Mahnkarenz").SetAsInteger(t.karenz);
  c1.KK.FieldByName("Mahnabstand").SetAsInteger(t.abstand);
  c1.KK.FieldByName("Mahnkondition").SetAsInteger(t.kondition);
  c1.KK.FieldByName("Status").SetAsInteger(t.status);
  c1.KK.FieldByName("Saldo").SetAsFloat(t.saldo);
  c1.KK.FieldByName("Zinsen").SetAsFloat(t.zinsen);
  c1.KK.Post();
}

void due_invoice(TC1& c1, int vorgang, int nr, double forderung, double bezahlt, TDateTime faellig) {
  c1.VKRECH.Append();
  c1.VKRECH.FieldByName("Vorgang").SetAsInteger(vorgang);
  c1.VKRECH.FieldByName("Nr").SetAsInteger(nr);
  // The invoice date is always 14 days before the due date. ReadersOfTheLetters counts on it: due
  // at today + 30 means dated today + 16.
  c1.VKRECH.FieldByName("Datum").SetAsDateTime(faellig - 14);
  c1.VKRECH.FieldByName("Forderung").SetAsFloat(forderung);
  c1.VKRECH.FieldByName("Bezahlt").SetAsFloat(bezahlt);
  c1.VKRECH.FieldByName("Faellig").SetAsDateTime(faellig);
  c1.VKRECH.Post();
}

// A row with the reminder sent on edat (0: none sent).
void listed(TC1& c1, int re, int kunde, TDateTime edat, bool faellig) {
  c1.MAHN.Append();
  c1.MAHN.FieldByName("Re").SetAsInteger(re);
  c1.MAHN.FieldByName("Kunde").SetAsInteger(kunde);
  // Without a reminder the field stays unset instead of holding date zero, and this decides
  // whether a settled invoice may leave the list.
  if (edat > 0) c1.MAHN.FieldByName("Edat").SetAsDateTime(edat);
  // The amount 1 is a marker that matches no invoice of these tests. Where Ebetr is still 1 after
  // a run, the list has not rewritten it.
  c1.MAHN.FieldByName("Ebetr").SetAsFloat(1);
  c1.MAHN.FieldByName("Erledigt").SetAsBoolean(false);
  c1.MAHN.FieldByName("Faellig").SetAsBoolean(faellig);
  c1.MAHN.Post();
}

int purchase_invoice(TC1& c1, int vorgang, double forderung) {
  c1.EKRECH.Append();
  c1.EKRECH.FieldByName("Vorgang").SetAsInteger(vorgang);
  c1.EKRECH.FieldByName("Forderung").SetAsFloat(forderung);
  c1.EKRECH.FieldByName("Bezahlt").SetAsFloat(0);
  c1.EKRECH.Post();
  // Nr isn't set here but read back after the Post, so callers must use the returned number and
  // not assume one.
  return c1.EKRECH.FieldByName("Nr").AsInteger();
}

double purchase_paid(TC1& c1, int vorgang, int nr) {
  // An absent invoice gives -1, which can't be mistaken for one on which nothing has been paid.
  return c1.EKRECH.FindKey({TVariant(vorgang), TVariant(nr)}) ? c1.EKRECH.FieldByName("Bezahlt").AsFloat() : -1;
}

// Offsetting rows of the customer: receipts of kind 6 with the invoice
// each is allocated to, and supplier payments of kind 5 per purchase
// invoice.
struct offsets {
  // Each pair is an invoice number and an amount, in the order the tables are walked. The tests
  // compare the order too.
  std::vector<std::pair<int, double>> receipts, supplier_payments;
};

offsets offsets_of(TC1& c1, int kunde) {
  offsets o;
  for (c1.VKZST.First(); !c1.VKZST.Eof(); c1.VKZST.Next()) {
    if (c1.VKZST.FieldByName("Kunde").AsInteger() != kunde) continue;
    EXPECT_EQ(c1.VKZST.FieldByName("Art").AsInteger(), 6);
    const int nr = c1.VKZST.FieldByName("Nr").AsInteger();
    // The lookup places VKZ on the allocation that belongs to the current receipt, and the lines
    // below read from it. It is an EXPECT because a function that returns a value can't use the
    // ASSERT macros.
    EXPECT_TRUE(c1.VKZ.FindKey({TVariant(nr)}));
    EXPECT_DOUBLE_EQ(c1.VKZ.FieldByName("Betragangerechnet").AsFloat(), c1.VKZST.FieldByName("Betrag").AsFloat());
    o.receipts.emplace_back(c1.VKZ.FieldByName("Rechnung").AsInteger(), c1.VKZST.FieldByName("Betrag").AsFloat());
  }
  for (c1.EKZ.First(); !c1.EKZ.Eof(); c1.EKZ.Next())
    if (c1.EKZ.FieldByName("Lieferant").AsInteger() == kunde) {
      EXPECT_EQ(c1.EKZ.FieldByName("Art").AsInteger(), 5);
      o.supplier_payments.emplace_back(c1.EKZ.FieldByName("Rechnung").AsInteger(),
                                       c1.EKZ.FieldByName("Zahlung").AsFloat());
    }
  return o;
}

const TDateTime today = EncodeDate(2024, 6, 10);

class Dunning : public company_suite<Dunning> {
 public:
  static void seed(TC1& c1) {
    customer(c1, 500, {});
    sales_operation(c1, 5000, 500, 1);
    customer(c1, 501, {.abstand = 10});
    sales_operation(c1, 5010, 501, 1);
    customer(c1, 502, {.kondition = 1});
    sales_operation(c1, 5020, 502, 1);
    customer(c1, 503, {.karenz = 14});
    sales_operation(c1, 5030, 503, 1);
    // The same party number gets a sales operation and a purchase operation, 5040 and 5041 for
    // 504. Being customer and supplier at once is what makes offsetting possible.
    for (int nr : {504, 505}) {
      customer(c1, nr, {.saldo = 40});
      sales_operation(c1, nr * 10, nr, 1);
      purchase_operation(c1, nr * 10 + 1, nr, 1);
    }
    customer(c1, 506, {.status = 0, .zinsen = 0.08});
    customer(c1, 507, {.status = 1});
    // Setting 49 holds the base rate from a starting date on: 3.62 percent from 2020 and 5 percent
    // from July 2023. DefaultInterestByRule calculates with both values.
    c1.seteinstellung(49, EncodeDate(2020, 1, 1), FloatToStr(0.0362), "");
    c1.seteinstellung(49, EncodeDate(2023, 7, 1), FloatToStr(0.05), "");
  }
};

TEST_F(Dunning, DueInvoicesGetAStageAndSettledOnesLeave) {
  due_invoice(c1(), 5000, 50001, 80, 0, today - 1);
  due_invoice(c1(), 5000, 50002, 80, 0, today + 1);
  // Of 10 only 0.40 is open, which counts as settled. With no reminder sent, the row already
  // listed is taken out again.
  due_invoice(c1(), 5000, 50003, 10, 9.6, today - 5);
  listed(c1(), 50003, 500, 0, true);
  due_invoice(c1(), 5000, 50004, 10, -9.6, today - 5);
  listed(c1(), 50004, 500, today - 3, false);
  // The clock and the argument carry the same moment, so it makes no difference to the result
  // which of them a step reads.
  rtl::scoped_clock clock(today + 0.4);
  EXPECT_TRUE(c1().makemahnliste(today + 0.4));

  ASSERT_TRUE(c1().MAHN.FindKey({TVariant(50001)}));
  EXPECT_DOUBLE_EQ(c1().MAHN.FieldByName("Ebetr").AsFloat(), 80);
  EXPECT_EQ(c1().MAHN.FieldByName("Verzug").AsDateTime(), today - 1);
  EXPECT_EQ(c1().MAHN.FieldByName("Kunde").AsInteger(), 500);
  EXPECT_TRUE(c1().MAHN.FieldByName("Faellig").AsBoolean());
  EXPECT_FALSE(c1().MAHN.FieldByName("Erledigt").AsBoolean());
  EXPECT_FALSE(c1().MAHN.FindKey({TVariant(50002)}));
  EXPECT_FALSE(c1().MAHN.FindKey({TVariant(50003)}));
  // A reminder was sent: the row stays as it was.
  ASSERT_TRUE(c1().MAHN.FindKey({TVariant(50004)}));
  EXPECT_DOUBLE_EQ(c1().MAHN.FieldByName("Ebetr").AsFloat(), 1);
  EXPECT_FALSE(c1().MAHN.FieldByName("Erledigt").AsBoolean());
}

TEST_F(Dunning, NextStageAfterTheDistanceAndTheGrace) {
  const TDateTime reminded = today - 20;
  due_invoice(c1(), 5010, 50101, 60, 0, today - 40);
  listed(c1(), 50101, 501, reminded, false);
  due_invoice(c1(), 5030, 50301, 60, 0, EncodeDate(2024, 3, 1));
  // Mahnkarenz 14 on an invoice due 1 March: dunned from 15 March 0:00.
  for (const auto& [dat, dunned] : {std::pair{EncodeDate(2024, 3, 14) + 0.99, false},
                                    std::pair{EncodeDate(2024, 3, 15), true}}) {
    rtl::scoped_clock clock(dat);
    c1().makemahnliste(dat);
    EXPECT_EQ(c1().MAHN.FindKey({TVariant(50301)}), dunned) << dat;
  }
  // With a Mahnabstand of 10 and a reminder on 21 May, the next stage isn't due at 31 May 0:00,
  // exactly ten days later, but it is at noon. The distance has to be exceeded, not just reached.
  const struct {
    TDateTime dat;
    bool stage_due;
  } cases[] = {
      {reminded + 10, false},
      {reminded + 10.5, true},
  };
  for (const auto& c : cases) {
    rtl::scoped_clock clock(c.dat);
    c1().makemahnliste(c.dat);
    ASSERT_TRUE(c1().MAHN.FindKey({TVariant(50101)}));
    EXPECT_EQ(c1().MAHN.FieldByName("Faellig").AsBoolean(), c.stage_due) << c.dat;
    // The new stage writes the open 60 into its own field, while Ebetr keeps the amount of the
    // earlier reminder.
    EXPECT_DOUBLE_EQ(c1().MAHN.FieldByName("1Mbetr").AsFloat(), c.stage_due ? 60 : 0) << c.dat;
    EXPECT_DOUBLE_EQ(c1().MAHN.FieldByName("Ebetr").AsFloat(), 1) << c.dat;
  }
}

TEST_F(Dunning, CustomerNotToBeDunnedIsLeftAlone) {
  due_invoice(c1(), 5020, 50201, 70, 0, today - 30);
  due_invoice(c1(), 5020, 50202, 70, 0, today - 30);
  // The reminder is 20 days old and the customer has no distance, so the next stage would be due.
  // It is Mahnkondition 1 that keeps the row unchanged and the other invoice off the list.
  listed(c1(), 50202, 502, today - 20, true);
  rtl::scoped_clock clock(today);
  c1().makemahnliste(today);
  EXPECT_FALSE(c1().MAHN.FindKey({TVariant(50201)}));
  ASSERT_TRUE(c1().MAHN.FindKey({TVariant(50202)}));
  EXPECT_TRUE(c1().MAHN.FieldByName("Faellig").AsBoolean());
  EXPECT_DOUBLE_EQ(c1().MAHN.FieldByName("1Mbetr").AsFloat(), 0);
}

TEST_F(Dunning, OverdueInvoiceOffsetAgainstTheSuppliersInvoices) {
  const int a = purchase_invoice(c1(), 5041, 70);
  const int b = purchase_invoice(c1(), 5041, 30);
  due_invoice(c1(), 5040, 50401, 100, 0, today - 5);
  const int c = purchase_invoice(c1(), 5051, 120);
  const int d = purchase_invoice(c1(), 5051, 30);
  due_invoice(c1(), 5050, 50501, 100, 0, today - 5);
  TStringList lines;
  // Two purchase invoices are open and the result is still 1, so it is no count. Once nothing is
  // open it turns to -1, as the end of the test shows.
  EXPECT_EQ(c1().findopenEKRECH(504, lines), 1);
  EXPECT_EQ(lines[0], IntToStr(a) + " 70");

  rtl::scoped_clock clock(today);
  c1().makemahnliste(today);
  using rows = std::vector<std::pair<int, double>>;
  const offsets first = offsets_of(c1(), 504);
  // The claim of 100 uses up the first purchase invoice with 70 and takes the other 30 from the
  // second. Each part makes a receipt and a supplier payment of its own, and the invoice, now
  // paid, never reaches the list.
  EXPECT_EQ(first.receipts, (rows{{50401, 70}, {50401, 30}}));
  EXPECT_EQ(first.supplier_payments, (rows{{a, 70}, {b, 30}}));
  EXPECT_DOUBLE_EQ(purchase_paid(c1(), 5041, a), 70);
  EXPECT_DOUBLE_EQ(purchase_paid(c1(), 5041, b), 30);
  ASSERT_TRUE(c1().VKRECH.FindKey({TVariant(5040), TVariant(50401)}));
  EXPECT_DOUBLE_EQ(c1().VKRECH.FieldByName("Bezahlt").AsFloat(), 100);
  EXPECT_FALSE(c1().MAHN.FindKey({TVariant(50401)}));

  const offsets second = offsets_of(c1(), 505);
  // Here the first purchase invoice of 120 covers the 100 alone: 20 of it stay open and the second
  // one isn't touched.
  EXPECT_EQ(second.receipts, (rows{{50501, 100}}));
  EXPECT_EQ(second.supplier_payments, (rows{{c, 100}}));
  EXPECT_DOUBLE_EQ(purchase_paid(c1(), 5051, c), 100);
  EXPECT_DOUBLE_EQ(purchase_paid(c1(), 5051, d), 0);
  EXPECT_FALSE(c1().MAHN.FindKey({TVariant(50501)}));
  lines.Clear();
  EXPECT_EQ(c1().findopenEKRECH(504, lines), -1);
  EXPECT_EQ(c1().findopenEKRECH(505, lines), 1);
}

TEST_F(Dunning, DefaultInterestByRule) {
  // Rule "2" takes the customer's own rate: 1000 at 8 percent for 73 days, a fifth of a year,
  // gives 16, and an unknown customer gives 0. A rule such as "0,09" is itself the rate, written
  // with a decimal comma, and works without a known customer.
  const struct {
    const char* rule;
    int kunde, tage;
    TDateTime now;
    double interest, rate;
  } cases[] = {
      {"0", 506, 73, today, 0, 0},
      {"2", 506, 73, today, 16, 0.08},
      {"2", 999, 73, today, 0, 0},
      {"0,09", 999, 73, today, 1000 * 0.09 * 73 / 365, 0.09},
      // Well after 1 July: all days at that July's base rate plus 8 or 5
      // points.
      {"1", 506, 30, EncodeDate(2024, 8, 15), 30 * 1000 * (0.05 + 0.08) / 365, 0.13},
      {"1", 507, 30, EncodeDate(2024, 8, 15), 30 * 1000 * (0.05 + 0.05) / 365, 0.10},
      // 20.5 days since 1 July 2023 at its rate, the 40 days left (20.5
      // rounded to even) in the first half of 2023 at January's.
      {"1", 506, 60, EncodeDate(2023, 7, 20) + 0.5,
       (20.5 * (0.05 + 0.08) + 40 * (0.0362 + 0.08)) * 1000 / 365,
       (20.5 * (0.05 + 0.08) + 40 * (0.0362 + 0.08)) / 60},
      {"1", 999, 30, today, 0, 0},
  };
  for (const auto& c : cases) {
    c1().seteinstellung(35, EncodeDate(2000, 1, 1), c.rule, "");
    rtl::scoped_clock clock(c.now);
    // The start value -1 is no valid result, so a call that left the rate unset would fail even
    // where 0 is expected.
    double rate = -1;
    EXPECT_NEAR(c1().getzinsen(c.kunde, c.tage, 1000, rate), c.interest, 1e-9) << c.rule << " " << c.kunde;
    EXPECT_NEAR(rate, c.rate, 1e-9) << c.rule << " " << c.kunde;
  }
}

TEST_F(Dunning, TextBlocksOfTheStages) {
  TVDRTable& itxt = c1().ITXT;
  // A name can occur more than once, so the loop deletes until none is found; a leftover copy
  // would hide the case of the missing block.
  for (const char* name : {"Scheckretoure", "2.Mahnung"})
    while (itxt.FindKey({TVariant(std::string(name))})) itxt.Delete();
  itxt.Append();
  itxt.FieldByName("Name").SetAsString("Scheckretoure");
  itxt.FieldByName("Text").SetAsString("Scheck deutsch");
  itxt.FieldByName("T3").SetAsString("Scheck drei");
  itxt.Post();
  EXPECT_EQ(c1().getmahntext(1, 4, 0), "Scheck deutsch");
  EXPECT_EQ(c1().getmahntext(1, 4, 2), "Scheck drei");

  // The first call finds no block, reports it and creates one with the text "(LEER)". The next two
  // find that block, whose second language is empty, so exactly one message is added for all three
  // calls.
  const size_t before = messages().size();
  EXPECT_EQ(c1().getmahntext(3, 5, 0), "(LEER)");
  EXPECT_EQ(c1().getmahntext(3, 0, 1), "");
  EXPECT_EQ(c1().getmahntext(3, 0, 0), "(LEER)");
  ASSERT_EQ(messages().size(), before + 1);
  EXPECT_NE(messages().back().find("Der Textbaustein für 2.Mahnung ist nicht vorhanden."), std::string::npos);
  ASSERT_TRUE(itxt.FindKey({TVariant(std::string("2.Mahnung"))}));
  EXPECT_EQ(itxt.FieldByName("Verwendung").AsString(), "*34*");
}

// The company a new server's starter template gives: each stage finds its
// block, none is made empty behind an error box on the first dunning run.
TEST(DunningStarterTemplate, CarriesTheTextsOfTheThreeStages) {
  std::ifstream file(std::string(ZR_VORLAGE) + "/ITXT.txt", std::ios::binary);
  ASSERT_TRUE(file) << ZR_VORLAGE;
  std::stringstream bytes;
  bytes << file.rdbuf();
  data::testing::company_fixture::options how;
  // The template is used as the company's reference file, so its blocks take the same way in as on
  // a real first opening.
  how.reference_files["ITXT"] = bytes.str();
  data::testing::company_fixture company(how);
  for (const int stage : {1, 2, 3}) {
    const std::string text = company.c1().getmahntext(stage, 0, 0);
    // A block made as a stopgap holds just "(LEER)", so asking for the two placeholders also
    // proves that the text came from the template.
    EXPECT_NE(text.find("RECHNUNGSNUMMER"), std::string::npos) << stage << ": " << text;
    EXPECT_NE(text.find("LETZTEFRIST"), std::string::npos) << stage << ": " << text;
  }
}

TEST_F(Dunning, ReadersOfTheLetters) {
  due_invoice(c1(), 5000, 50009, 10, 0, today + 30);
  EXPECT_EQ(c1().getredat(50009), today + 16);
  EXPECT_EQ(c1().getauftragfromrechnung(50009), 5000 + c1().getOffset(75));
  EXPECT_EQ(c1().getauftragfromrechnung(99999), 0);
  // The period added is the Mahnabstand of 10 that seed gave customer 501.
  EXPECT_EQ(c1().getletztefrist(501, today), today + 10);
  // The mandate is stored with a hyphen and a space, and the reader gives it back as AB123 without
  // them.
  const int mnr = mandate(c1(), bank_connection(c1(), 500, {"", "", "DE1", "", true}), 4, "AB-12 3",
                          EncodeDate(2020, 5, 4));
  c1().VKZST.Append();
  c1().VKZST.FieldByName("Nr").SetAsInteger(50090);
  c1().VKZST.FieldByName("Kunde").SetAsInteger(500);
  // This IBAN differs from the DE1 of the bank connection, which shows that the letter names the
  // account noted with the payment.
  c1().VKZST.FieldByName("ZMiban").SetAsString("DE89370400440532013000");
  c1().VKZST.FieldByName("ZMMandat").SetAsInteger(mnr);
  c1().VKZST.Post();
  EXPECT_EQ(c1().mahngetkundebank(50090), "IBAN DE89370400440532013000");
  EXPECT_EQ(c1().mahngetkundemandat(50090), "AB123");
  EXPECT_EQ(c1().mahngetkundemandatdatum(50090), DateToStr(EncodeDate(2020, 5, 4)));
  // A payment number that doesn't exist has to give an empty string from each of the three
  // readers.
  for (auto reader : {&TC1::mahngetkundebank, &TC1::mahngetkundemandat, &TC1::mahngetkundemandatdatum})
    EXPECT_EQ((c1().*reader)(99999), "");
}

}  // namespace
