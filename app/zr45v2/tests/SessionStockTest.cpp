// The stock-voucher lines live as long as the company session: the module
// the session opens makes the work tables the stock bookings read and
// removes them when it goes.

#include <gtest/gtest.h>

#include "app/data/C1_.h"
#include "app/data/CompanyData.h"
#include "app/data/testing/CompanyFixture.h"
#include "app/purchasing/PLDataModule_.h"
#include "app/session/Sitzungsmodule.h"
#include "app/zr45v2/Module.h"
#include "engine/access/VDRDatabase.h"
#include "engine/access/VDRQuery.h"
#include "platform/ui/UiTest.h"

namespace {

class SessionStock : public ui::test::FormTest {
 protected:
  data::testing::company_fixture company_;
  session::registrierung_sichern registry_;
};

TEST_F(SessionStock, TheSessionsModuleMakesTheVoucherLinesAndRemovesThem) {
  zr45v2::module_registrieren();
  ASSERT_TRUE(session::modul_registriert(session::kModulPLDataModule));
  {
    const auto module = session::erzeuge_modul(session::kModulPLDataModule);
    ASSERT_NE(PLDataModule, nullptr);
    for (const char* table : {"TMP_PL", "TMP_PL2"}) EXPECT_TRUE(C1->zr45v2.TableExists(table)) << table;
    // A line the form entered is what the bookings read.
    PLDataModule->TMP_PL.AppendRecord({TVariant("4711*0000*0000"), TVariant(2.0), TVariant(3.5)});
    const auto query = data::company_query("SELECT * FROM TMP_PL");
    query->Open();
    ASSERT_FALSE(query->Eof());
    EXPECT_EQ(query->Fields()[0].AsString(), "4711*0000*0000");
    EXPECT_EQ(query->Fields()[1].AsFloat(), 2);
    EXPECT_EQ(query->Fields()[2].AsFloat(), 3.5);
  }
  EXPECT_EQ(PLDataModule, nullptr);
  for (const char* table : {"TMP_PL", "TMP_PL2"}) EXPECT_FALSE(C1->zr45v2.TableExists(table)) << table;
}

}  // namespace
