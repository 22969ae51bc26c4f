// The booking form: the tax key shown in words, on its own and on a row of
// an open list, following what is typed into the key's edit.

#include <gtest/gtest.h>

#include <memory>

#include "app/data/B1_.h"
#include "app/data/C1_.h"
#include "app/data/testing/CompanyFixture.h"
#include "app/settings/A26_.h"
#include "app/settings/Buchungslauf.h"
#include "app/settings/tests/Buchungsbestand.h"
#include "platform/ui/UiTest.h"

namespace {

using settings::schluessel_anzeige;

// Bit 0 decides whether a key yields words at all. 32896 is 0x8080 and stays blank, while 32897,
// the same key plus bit 0, reads as tax-free EU delivery. The cut to 16 bits drops 0x10000 before
// any of this.
TEST(Steuerschluessel, KeysInWords) {
  const struct {
    int schl;
    schluessel_anzeige anzeige;
  } faelle[] = {
      {32897, {true, "Steuerfrei", "", "EU Lieferung"}},
      {32801, {true, "Steuerfrei", "", "Export"}},
      {1, {true, "Standard", "", ""}},
      {0, {false, "", "", ""}},
      {16513, {true, "EU Erwerb --->", "steuerfrei", ""}},
      {16401, {true, "EU Erwerb --->", "zum norm. Satz", ""}},
      {0x8000 | 0x2000 | 1, {true, "Steuerfrei", "", settings::kDitto}},
      {0x8000 | 0x1000 | 0x40 | 1, {true, "Steuerfrei", "", "sonst. steuerfr. Umsatz"}},
      // Only the low 16 bits count.
      {0x10000 | 32801, {true, "Steuerfrei", "", "Export"}},
      {32896, {false, "", "", ""}},
  };
  for (const auto& f : faelle) EXPECT_EQ(settings::schluessel_lesen(f.schl), f.anzeige) << f.schl;
}

class Buchungsform : public ui::test::FormTest {
 protected:
  data::testing::company_fixture company_;
};

TEST_F(Buchungsform, ShowsTheRowsKeyAndFollowsTheEdit) {
  TC1& c1 = company_.c1();
  // The list's head row, number 1, goes in before the form opens; dpn_ersetzen then puts the one
  // row z under the same number.
  buchung_test::satz(c1.DPN_ST, {{"Nummer", 1}, {"Datum", buchung_test::tag(1)}, {"Art", 60}});
  settings::dpn_zeile z;
  z.BeDatum = buchung_test::tag(1);
  z.Beleg = 1;
  z.Soll = 10001;
  z.Haben = 8400;
  z.BetragN = z.BetragB = 10;
  // 0x8081, the first key of the table above, so the tax-free and EU delivery buttons must be
  // checked once the row is shown.
  z.Schl1 = 32897;
  settings::dpn_ersetzen(c1, 1, {z});
  // Held by pointer so that its end can be placed: the inner block destroys the form first, and
  // only then does reset() take b1 away.
  auto b1 = std::make_unique<TB1>();
  b1->B1Create();
  {
    auto form = CreateForm<TA26>();
    form->Show();
    ui::test::settle();
    EXPECT_EQ(form->Caption(), "A26");
    EXPECT_TRUE(form->Automatik.isChecked());
    EXPECT_TRUE(form->Steuerfrei.isChecked());
    EXPECT_TRUE(form->EULieferung.isChecked());
    EXPECT_TRUE(form->Panel3.isVisibleTo(form.get()));
    EXPECT_FALSE(form->Panel2.isVisibleTo(form.get()));
    // No settle() follows the typing, so the buttons and panels have to change within setText
    // itself.
    form->DBEdit12.setText("1");
    EXPECT_TRUE(form->Standard.isChecked());
    EXPECT_FALSE(form->Panel3.isVisibleTo(form.get()));
    form->DBEdit12.setText("0");
    EXPECT_TRUE(form->Keine.isChecked());
    EXPECT_FALSE(form->Panel1.isVisibleTo(form.get()));
    form->Hide();
    ui::test::settle();
  }
  b1.reset();
}

}  // namespace
