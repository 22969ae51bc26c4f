// The next numbers of documents, operations and payment receipts.

#include <gtest/gtest.h>

#include "app/data/C1_.h"
#include "app/data/testing/CompanyFixture.h"
#include "app/rules/testing/SalesRows.h"

namespace {

using data::testing::company_fixture;

// Checks the next free numbers, first in an empty company, where each counter starts at 1, then
// after rows whose numbers and operation order disagree. A document added with nr 0 or less gets
// no number set here.
void add_document(TVDRTable& table, int vorgang, int nr) {
  table.Append();
  table.FieldByName("Vorgang").SetAsInteger(vorgang);
  if (nr > 0) table.FieldByName("Nr").SetAsInteger(nr);
  table.Post();
}

TEST(Numbers, NextNumbersOfEveryKind) {
  company_fixture company;
  TC1& c1 = company.c1();
  const char* kinds[] = {"Angebot", "Bestätigung", "Lieferung", "Rechnung", "EKLieferung", "EKRechnung"};
  for (const char* kind : kinds) EXPECT_EQ(c1.VKGetNextNr(kind, 0), 1) << kind;
  EXPECT_EQ(c1.getNextVKNr(), 1);
  EXPECT_EQ(c1.getNextEKNr(), 1);
  EXPECT_EQ(c1.VKgetNextZNr(), 1);

  // Invoices 1 to 40 under various operations; 40 belongs to an older
  // operation than 39.
  for (int nr = 1; nr <= 40; ++nr) add_document(c1.VKRECH, nr == 40 ? 1 : 100 + nr, nr);
  // Offers (operation 7, number 12) and (9, 10): the last in operation order decides.
  add_document(c1.VKANG, 7, 12);
  // Gives 11 as the next offer number, although 12 is taken.
  add_document(c1.VKANG, 9, 10);
  rules::testing::add_operation(c1, 5);
  // Entered after 5, yet the next operation is 6: the highest number counts, not the latest entry.
  rules::testing::add_operation(c1, 3);
  c1.EK.Append();
  c1.EK.FieldByName("Nr").SetAsInteger(8);
  c1.EK.Post();
  c1.VKZST.Append();
  c1.VKZST.FieldByName("Nr").SetAsInteger(33);
  c1.VKZST.Post();

  // A requested number above 0 comes back as it is, and -3 counts as none. Unknown kinds give 0
  // even with a number; case matters.
  struct expectation {
    const char* art;
    int nr;
    int next;
  } cases[] = {{"Rechnung", 0, 41}, {"Angebot", 0, 11}, {"Lieferung", 17, 17}, {"Lieferung", 0, 1},
               {"Rechnung", -3, 41}, {"Gutschrift", 0, 0}, {"Gutschrift", 17, 0}, {"rechnung", 0, 0}};
  for (const expectation& e : cases) EXPECT_EQ(c1.VKGetNextNr(e.art, e.nr), e.next) << e.art << " " << e.nr;
  EXPECT_EQ(c1.getNextVKNr(), 6);
  EXPECT_EQ(c1.getNextEKNr(), 9);
  EXPECT_EQ(c1.VKgetNextZNr(), 34);
}

}  // namespace
