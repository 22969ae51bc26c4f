// A failed post on a business table shows the engine's error once, in
// German, cancels the edit and stops the calling operation silently; other
// tables pass the engine's error on.

#include "app/rules/tests/Seed.h"
#include "platform/rtl/Exceptions.h"

namespace {

class PostError : public rules_test::company_suite<PostError> {
 public:
  static void seed(TC1&) {}
};

TEST_F(PostError, BusinessTableReportsCancelsAndAbortsSilently) {
  TVDRTable& kk = c1().KK;
  kk.Append();
  kk.FieldByName("Nr").SetAsInteger(501);
  kk.FieldByName("Art").SetAsInteger(1);
  kk.FieldByName("Name1").SetAsString("Erste");
  kk.Post();
  const int rows = kk.RecordCount();
  const size_t before = messages().size();

  kk.Append();
  kk.FieldByName("Nr").SetAsInteger(501);
  kk.FieldByName("Art").SetAsInteger(1);
  kk.FieldByName("Name1").SetAsString("Doppelt");
  EXPECT_THROW(kk.Post(), EAbort);

  ASSERT_EQ(messages().size(), before + 1);
  const std::string& shown = messages().back();
  EXPECT_EQ(shown.rfind("Der Wert", 0), 0u) << shown;
  EXPECT_NE(shown.find("ist schon vergeben"), std::string::npos) << shown;
  EXPECT_EQ(kk.State(), dsBrowse);
  EXPECT_EQ(kk.RecordCount(), rows);
  ASSERT_TRUE(kk.FindKey({TVariant(501), TVariant(1)}));
  EXPECT_EQ(kk.FieldByName("Name1").AsString(), "Erste");
}

TEST_F(PostError, TableWithoutHandlerPassesTheEngineErrorOn) {
  TVDRTable& sprache = c1().SPRACHE;
  sprache.Append();
  sprache.FieldByName("Art").SetAsInteger(1);
  sprache.FieldByName("Unterart").SetAsInteger(1);
  const size_t before = messages().size();
  EXPECT_THROW(sprache.Post(), EDatabaseError);
  EXPECT_EQ(messages().size(), before);
  sprache.Cancel();
}

}  // namespace
