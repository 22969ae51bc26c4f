// Standard and article accounts, the VAT code and booking key decision
// tables of sales and purchases, and the numbering of booking lists.

#include "app/rules/tests/Seed.h"

namespace {

using namespace rules_test;

// Checks the account and booking rules of a company object by calling them and comparing both the
// returned value and the values written through reference parameters. The two VAT tests pass plain
// numbers and read no seeded row, the account test relies on the article that seed creates, and
// the booking list test adds its own list rows. Expectations build on each other within a test,
// since settings and rows written earlier decide what the later calls return.
class Accounts : public company_suite<Accounts> {
 public:
  // Article K1 gets accounts and flags that differ from the defaults, so a result shows whether it
  // came from the article. Q9, which the tests also ask for, is not created here and stands for an
  // unknown article.
  static void seed(TC1& c1) {
    c1.AST.Append();
    c1.AST.FieldByName("Artikelnummer").SetAsString("K1");
    c1.AST.FieldByName("VKkto_inland").SetAsInteger(8401);
    c1.AST.FieldByName("EKkto_eu").SetAsInteger(3425);
    c1.AST.FieldByName("Steuersatz").SetAsInteger(2);
    c1.AST.FieldByName("Dreizehn").SetAsBoolean(true);
    c1.AST.Post();
  }
};

// A key the tables leave alone comes back as passed.
constexpr int untouched = -7;

// The start value is -7 because 0 is a key the table itself writes: 0/2/1 yields key 0, while
// 1/0/8 returns code 0 and leaves -7 in place.
TEST_F(Accounts, SalesDecisionTable) {
  const struct {
    int status, party, code, expected_code, expected_key;
  } cases[] = {
      {1, 0, 2, 2, 1},          {1, 0, 1, 1, 1},          {1, 0, 0, 0, 32833},      {1, 0, 7, 0, 32833},
      {1, 4, 2, 2, 1},          {1, 5, 6, 1, 1},          {1, 1, 2, 1, 1},          {1, 1, 6, 0, 36865},
      {1, 2, 1, 0, 32897},      {1, 6, 6, 0, 36865},      {1, 3, 2, 0, 32801},      {2, 0, 1, 5, 1},
      {2, 0, 2, 5, 1},          {2, 1, 3, 3, 1},          {2, 4, 4, 4, 1},          {2, 5, 0, 0, 32833},
      {2, 0, 6, 0, untouched},  {2, 2, 6, 0, 36865},      {2, 6, 1, 0, 32897},      {2, 3, 6, 0, 32801},
      {2, 2, 7, 0, untouched},  {0, 0, 6, 0, 40961},      {0, 2, 1, 0, 0},          {3, 0, 1, 0, untouched},
      {1, 7, 1, 0, untouched},  {1, 0, 8, 0, untouched},  {1, 0, -1, 0, untouched},
  };
  for (const auto& c : cases) {
    // Set afresh for each row; a key left over from the row before would hide that a combination
    // writes none.
    int key = untouched;
    EXPECT_EQ(c1().VKgetstschl(c.status, c.party, c.code, key), c.expected_code)
        << c.status << "/" << c.party << "/" << c.code;
    EXPECT_EQ(key, c.expected_key) << c.status << "/" << c.party << "/" << c.code;
  }
}

// Code and key have to be checked separately here: 1/0/7 without ret gives code 0 with key 1, and
// 3/0/1 gives code 1 with the key untouched.
TEST_F(Accounts, PurchaseDecisionTable) {
  const struct {
    bool ret;
    int status, party, code, expected_code, expected_key;
  } cases[] = {
      {false, 1, 0, 1, 1, 1},           {false, 1, 0, 4, 2, 1},           {false, 2, 0, 6, 1, 1},
      {false, 1, 0, 3, 1, 1},           {false, 1, 0, 7, 0, 1},           {false, 1, 2, 0, 0, 16513},
      {false, 1, 2, 3, 0, 20497},       {false, 2, 2, 4, 0, 20513},       {false, 1, 2, 6, 0, 20545},
      {false, 1, 2, 7, 0, untouched},   {false, 1, 3, 1, 0, 1},           {false, 2, 4, 1, 0, 1},
      {false, 1, 5, 5, 1, 1},           {false, 1, 5, 2, 0, 1},           {true, 1, 5, 0, 0, 32897},
      {true, 2, 5, 6, 0, 36865},        {true, 1, 5, 1, 0, untouched},    {false, 1, 1, 1, 0, untouched},
      {false, 1, 6, 1, 0, untouched},   {false, 0, 0, 6, 1, 24577},       {false, 0, 2, 1, 0, 0},
      {false, 3, 0, 1, 1, untouched},   {true, 1, 0, 2, 2, 1},
  };
  for (const auto& c : cases) {
    int key = untouched;
    EXPECT_EQ(c1().EKgetstschl(c.ret, c.status, c.party, c.code, key), c.expected_code)
        << c.ret << "/" << c.status << "/" << c.party << "/" << c.code;
    EXPECT_EQ(key, c.expected_key) << c.ret << "/" << c.status << "/" << c.party << "/" << c.code;
  }
}

TEST_F(Accounts, StandardAndArticleAccounts) {
  c1().setstandardkonto(1021, 8400);
  EXPECT_EQ(c1().getstandardkonto(1021), 8400);
  EXPECT_EQ(c1().geteinstellung(1021, 0), 8400);
  // Number 21 does not fall back to the value just stored under 1021.
  EXPECT_EQ(c1().getstandardkonto(21), 0);
  for (const auto& [nr, wert] : {std::pair{21, 8400}, {1021, 1776}, {11, 3400}, {1011, 1576}, {12, 3425},
                                 {1012, 1574}, {1, 3980}})
    c1().setstandardkonto(nr, wert);
  // Account 21 is kept as setting 2021, whereas 1021 above was found under its own number.
  EXPECT_EQ(c1().geteinstellung(2021, 0), 8400);
  EXPECT_EQ(c1().getstandardkonto(21), 8400);

  const struct {
    const char* artikel;
    int art, konto, ka;
  } cases[] = {
      {"K1*0001*0000", 0, 8401, 1776}, {"K1", 11, 3425, 1574}, {"K1", 12, 3425, 1574},
      {"K1", 10, 3400, 1576},          {"K1", 15, 3400, 1576}, {"Q9*0000*0000", 0, 8400, 1776},
      {"K1", 98, 3980, 0},             {"K1", 50, 0, 0},       {"K1", 4, 0, 0},
  };
  for (const auto& c : cases) {
    // Starting at 99 proves that ka is written even when there is no second account, as for kind
    // 98, where it becomes 0. Otherwise ka comes from the number 1000 higher: kind 0 takes 1776
    // from 1021.
    int ka = 99;
    EXPECT_EQ(c1().getartikelkonto(c.artikel, c.art, ka), c.konto) << c.artikel << "/" << c.art;
    EXPECT_EQ(ka, c.ka) << c.artikel << "/" << c.art;
  }
  EXPECT_EQ(c1().getArtikelsteuerschl("K1"), 2);
  EXPECT_EQ(c1().getArtikelsteuerschl("Q9"), 1);
  EXPECT_TRUE(c1().getArtikeldreizehn("K1"));
  EXPECT_FALSE(c1().getArtikeldreizehn("Q9"));
}

TEST_F(Accounts, BookingListNumbers) {
  // Stores the method in setting 36 before asking, so each call sees its own choice. lastbel
  // starts at -1 to tell a written 0 from no answer.
  auto next = [&](int method) {
    c1().seteinstellung(36, 0, IntToStr(method), "");
    int art = 0, lastbel = -1;
    const int nr = c1().DPNgetnextnr(art, lastbel);
    return std::tuple{nr, art, lastbel};
  };
  // A new company: number 1, invoices, payments and stock vouchers, to the
  // first target; receipts and expenses leave out invoices and vouchers.
  EXPECT_EQ(next(0), std::tuple(1, 60, 0));
  EXPECT_EQ(next(1), std::tuple(1, 61, 0));
  EXPECT_EQ(next(2), std::tuple(1, 42, 0));

  auto list = [&](int nummer, int art) {
    c1().DPN_ST.Append();
    c1().DPN_ST.FieldByName("Nummer").SetAsInteger(nummer);
    c1().DPN_ST.FieldByName("Art").SetAsInteger(art);
    c1().DPN_ST.Post();
  };
  // List 5 goes in before list 3, so the expected 6 and target 64 follow from the highest number
  // and not from the row added last.
  list(5, 8 + 64);
  list(3, 4 + 32);
  for (int beleg : {12, 17}) {
    c1().DPN.Append();
    c1().DPN.FieldByName("Nummer").SetAsInteger(5);
    c1().DPN.FieldByName("Beleg").SetAsInteger(beleg);
    c1().DPN.Post();
  }
  EXPECT_EQ(next(0), std::tuple(6, 28 + 64, 17));
  // Method 2 adds 2 and takes away 20, the bits 4 and 16: 94 + 2 - 20 = 76 - 2 + 2.
  EXPECT_EQ(next(2), std::tuple(6, 2 + 28 + 64 - 20, 17));
  const struct {
    int last_kind, target;
  } targets[] = {{4 + 128, 128}, {1 + 8, 32}, {32 + 64, 32}, {64 + 128, 64}};
  // List 7 is now the highest and its kind picks the target: the lowest of 32, 64 and 128 that is
  // set, or 32 if none is. The last voucher stays 17 although list 7 has no entries.
  for (const auto& t : targets) {
    list(7, t.last_kind);
    EXPECT_EQ(next(0), std::tuple(8, 28 + t.target, 17)) << t.last_kind;
    // Positions the table on list 7 for the delete; a miss must stop the test, or another row
    // could go. Without the delete the next round would meet two lists numbered 7.
    ASSERT_TRUE(c1().DPN_ST.FindKey({TVariant(7)}));
    c1().DPN_ST.Delete();
  }
}

}  // namespace
