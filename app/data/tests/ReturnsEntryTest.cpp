// The returns entry table and the texts of the bookkeeping program.

#include <gtest/gtest.h>

#include "app/data/A1DataModule_.h"
#include "app/data/QMBGLOB_.h"
#include "app/data/testing/CompanyFixture.h"
#include "platform/rtl/CodePage.h"

namespace {

using data::testing::company_fixture;

// One line of a return goes through the entry table. The program's notice lands in
// company.messages(), and the refusal leaves the setter as EAbort, so both are checked, along with
// the quantity that was there before.
TEST(ReturnsEntry, AQuantityAboveTheDeliveredOneIsRefusedWithANotice) {
  company_fixture company;
  TA1DataModule module;
  module.DataModuleCreate();
  TVDRTable& ret = module.TMP_RET;
  ret.Append();
  ret.FieldByName("UPosNr").SetAsInteger(1);
  ret.FieldByName("Artikel").SetAsString("100*0000*0000");
  // Uranzahl is the limit that Anzahl is measured against, so it is filled first. A quantity equal
  // to it (2 of 2) passes without a notice; 3 of 2 is refused.
  ret.FieldByName("Uranzahl").SetAsFloat(2);
  ret.FieldByName("Anzahl").SetAsFloat(2);
  EXPECT_TRUE(company.messages().empty());
  EXPECT_THROW(ret.FieldByName("Anzahl").SetAsFloat(3), EAbort);
  ASSERT_EQ(company.messages().size(), 1u);
  EXPECT_EQ(company.messages().front(), "Angabe darf nicht größer sein als die bereits gelieferte Anzahl");
  EXPECT_EQ(ret.FieldByName("Anzahl").AsFloat(), 2) << "the refused quantity is not kept";
  ret.FieldByName("EPreis").SetAsFloat(100);
  // The field holds base currency and shows euros: 100 × 0.511291881196218 = 51.129..., which is
  // rounded to two places and written with a decimal comma.
  EXPECT_EQ(ret.FieldByName("EPreis").DisplayText(), "51,13 Euro");
  // An entry is the shown number: it is stored in the base currency and
  // edits as typed.
  for (const char* price : {"LPreis", "EPreis"}) {
    SCOPED_TRACE(price);
    TField& field = ret.FieldByName(price);
    field.SetText("51,1291881196218");
    // The typed text is divided by the same rate: 51,1291881196218 gives 100 again, and 25 gives
    // about 48.896. The division is inexact, hence the tolerance.
    EXPECT_NEAR(field.AsFloat(), 100, 1e-9);
    field.SetText("25");
    EXPECT_NEAR(field.AsFloat(), 25 / 0.511291881196218, 1e-9);
    EXPECT_EQ(field.Text(), "25");
  }
  ret.Cancel();
  module.DataModuleDestroy();
  EXPECT_FALSE(ret.Exists());
}

TEST(BookkeepingTexts, SearchKeysAndCodePage437) {
  // The key is limited to 30 characters, not bytes. Five letters and 25 x make 30, ä grows to AE
  // and makes 31, so the last X is cut off and 24 remain.
  const std::string thirty = "Hallä" + std::string(25, 'x');
  const std::string key = qmbglob::upstr(thirty);
  EXPECT_EQ(rtl::utf8_length(key), 30u);
  EXPECT_EQ(key, "HALLAE" + std::string(24, 'X'));
  EXPECT_EQ(qmbglob::upstr("Straße 123"), "STRASSE 123");
  EXPECT_EQ(qmbglob::upstr(""), "");
  // The bytes are code page 437 text read as if it were Windows-1252: 0x81 is ü, 0x84 is ä and
  // 0xE1 is ß. The next literal is split after \xE1 because the following e would otherwise count
  // as a hex digit.
  EXPECT_EQ(qmbglob::oemtoansi(rtl::cp1252_to_utf8("\x4D\x81\x6C\x6C\x65\x72")), "Müller");
  EXPECT_EQ(qmbglob::oemtoansi(rtl::cp1252_to_utf8("Stra\xE1" "e \x84")), "Straße ä");
  EXPECT_EQ(qmbglob::oemtoansi("Ärger"), "Ärger");
}

}  // namespace
