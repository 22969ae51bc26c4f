// VAT lines of sales and purchase invoices.

#include <gtest/gtest.h>

#include "app/data/C1_.h"
#include "app/data/testing/CompanyFixture.h"

namespace {

using data::testing::company_fixture;

struct line {
  int art;
  double satz, netto;
};

std::vector<line> lines_of(TVDRTable& table, int re) {
  std::vector<line> lines;
  // FindKey stops at the invoice's first line, and the loop runs on until Nr changes or the table
  // ends. This relies on the table being ordered by Nr; an invoice without lines yields an empty
  // vector.
  for (bool found = table.FindKey({TVariant(re)}); found && !table.Eof() && table.FieldByName("Nr").AsInteger() == re;
       table.Next())
    lines.push_back({table.FieldByName("Art").AsInteger(), table.FieldByName("Satz").AsFloat(),
                     table.FieldByName("Netto").AsFloat()});
  return lines;
}

void expect_lines(TVDRTable& table, int re, const std::vector<line>& expected) {
  const std::vector<line> actual = lines_of(table, re);
  // A failed ASSERT leaves this helper, which keeps the loop below from reading past the shorter
  // vector.
  ASSERT_EQ(actual.size(), expected.size()) << table.Name();
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(actual[i].art, expected[i].art) << table.Name() << " " << i;
    EXPECT_DOUBLE_EQ(actual[i].satz, expected[i].satz) << table.Name() << " " << i;
    EXPECT_DOUBLE_EQ(actual[i].netto, expected[i].netto) << table.Name() << " " << i;
  }
}

TEST(VatLines, RebookingRewritesAddsAndRemovesLines) {
  company_fixture company;
  TC1& c1 = company.c1();
  // Pairs the writing method with the table it fills, so sales and purchase invoices run through
  // the same steps.
  struct side {
    void (TC1::*write)(int, const Tgposarray&);
    TVDRTable& table;
  } sides[] = {{&TC1::VKaddVKUST, c1.VKUST}, {&TC1::EKaddEKUST, c1.EKUST}};
  for (const side& s : sides) {
    // The slot index becomes Art, and a slot holds net amount, rate and tax. Slot 6 has a negative
    // net amount, so just slot 1 yields a line.
    Tgposarray su{};
    su[1] = {100, 0.19, 19};
    su[6] = {-5, 0.07, -0.35};
    (c1.*s.write)(7, su);
    // Another invoice's lines stay untouched by the rebooking below.
    (c1.*s.write)(8, su);
    expect_lines(s.table, 7, {{1, 0.19, 100}});

    su[1] = {80, 0.19, 15.2};
    su[11] = {20, 0.19, 3.8};
    (c1.*s.write)(7, su);
    expect_lines(s.table, 7, {{1, 0.19, 80}, {11, 0.19, 20}});

    // A slot gone negative or empty loses its line; all non-positive: none.
    su[1] = {-5, 0.19, 0};
    (c1.*s.write)(7, su);
    expect_lines(s.table, 7, {{11, 0.19, 20}});
    (c1.*s.write)(7, Tgposarray{});
    expect_lines(s.table, 7, {});
    // Still the line from the first booking, although invoice 7 was rewritten three times in
    // between.
    expect_lines(s.table, 8, {{1, 0.19, 100}});
  }
  // Starts at a value no line has, so that the method's own writing shows. When no line is found,
  // it must set the rate to 0 and not leave the 0.19 of the call before.
  double satz = -1;
  EXPECT_DOUBLE_EQ(c1.EKUSTwerte(8, 1, satz), 100);
  EXPECT_DOUBLE_EQ(satz, 0.19);
  EXPECT_DOUBLE_EQ(c1.EKUSTwerte(8, 11, satz), 0);
  EXPECT_DOUBLE_EQ(satz, 0);
  EXPECT_DOUBLE_EQ(c1.EKUSTwerte(99, 1, satz), 0);
}

}  // namespace
