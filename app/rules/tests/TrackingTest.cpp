// The entry format of the tracking fields.

#include <gtest/gtest.h>

#include "app/rules/Tracking.h"

namespace {

// An entry is a blank, a number and its quantity in brackets, with a decimal comma. with_entry
// replaces the quantity of the last entry with that number or appends a new one, and an unreadable
// quantity such as x is still replaced.
TEST(Tracking, EntriesAreRewrittenInOrder) {
  struct rewrite {
    const char* entries;
    int nr;
    double anzahl;
    const char* expected;
  } cases[] = {
      {"", 3, 3, " 3(3)"},
      {" 3(3)", 3, 2, " 3(2)"},
      {" 3(2)", 4, 1.5, " 3(2) 4(1,5)"},
      // The last entry of a number carries its quantity.
      {" 3(1) 4(1) 3(2)", 3, 7, " 3(1) 4(1) 3(7)"},
      // The number 1 does not stand for 11.
      {" 11(2)", 1, 1, " 11(2) 1(1)"},
      {" 12(x)", 12, -2, " 12(-2)"},
  };
  for (const rewrite& r : cases)
    EXPECT_EQ(rules::with_entry(r.entries, r.nr, r.anzahl), r.expected) << r.entries << " + " << r.nr;
}

// renewed_first_entry keeps the first number and drops the entries after it; without any entry it
// uses the number 0.
TEST(Tracking, QuantitiesAreReadBack) {
  EXPECT_EQ(rules::renewed_first_entry(" 17(5) 18(2)", 6), " 17(6)");
  EXPECT_EQ(rules::renewed_first_entry("", 6), " 0(6)");
  EXPECT_DOUBLE_EQ(rules::first_quantity(" 17(5) 18(2)"), 5);
  EXPECT_DOUBLE_EQ(rules::sum_of_quantities(" 17(5) 18(2,5)"), 7.5);
  EXPECT_DOUBLE_EQ(rules::sum_of_quantities(""), 0);
  // The number must match as a whole, so 2 is not found in 12, and an unreadable quantity counts
  // as 0.
  struct lookup {
    const char* entries;
    int nr;
    double expected;
  } cases[] = {{" 12(3)", 2, 0}, {" 12(3)", 12, 3}, {" 2(1,5) 12(3)", 2, 1.5}, {" 12(abc)", 12, 0}, {"", 1, 0}};
  for (const lookup& l : cases) EXPECT_DOUBLE_EQ(rules::quantity_of(l.entries, l.nr), l.expected) << l.entries;
}

TEST(Tracking, PickerTests) {
  // What counts is the rest: 10 - 4 - 3 leaves 3 to deliver, 10 - 4 - 6 nothing. A negative
  // quantity is open until the same negative quantity is delivered.
  struct deliverable {
    double anzahl, geliefert, nicht_lieferbar;
    bool expected;
  } cases[] = {{10, 4, 3, true}, {10, 4, 6, false}, {10, 10, 0, false}, {-2, 0, 0, true}, {-2, -2, 0, false},
               {0, 0, 0, false}};
  for (const deliverable& d : cases)
    EXPECT_EQ(rules::is_deliverable(d.anzahl, d.geliefert, d.nicht_lieferbar), d.expected)
        << d.anzahl << " " << d.geliefert << " " << d.nicht_lieferbar;
  EXPECT_TRUE(rules::is_invoiceable(3, 2));
  EXPECT_FALSE(rules::is_invoiceable(3, 3));
  EXPECT_FALSE(rules::is_invoiceable(0, 1));
}

TEST(Tracking, MasterOfAnArticleKey) {
  // The master is the text before the first star, and empty without a star. A temporary article
  // has exactly 0 there, so 00 does not count.
  struct key {
    const char* artikel;
    const char* master;
    bool temporary;
  } cases[] = {{"100*0001*0000", "100", false}, {"0*0000*0000", "0", true}, {"00*0000*0000", "00", false},
               {"frei", "", false}, {"", "", false}};
  for (const key& k : cases) {
    EXPECT_EQ(rules::master_of(k.artikel), k.master) << k.artikel;
    EXPECT_EQ(rules::is_temporary_article(k.artikel), k.temporary) << k.artikel;
  }
}

}  // namespace
