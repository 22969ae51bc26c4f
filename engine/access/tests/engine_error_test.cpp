/*
 * Feeds a table of codes and caller texts to EVDREngineError and checks the code, the text chosen
 * for it and the full message built from both. A separate test covers the two raising functions,
 * Check and DbiError, and what a handler for the general database error receives.
 */
#include <gtest/gtest.h>

#include "engine/access/VDREngineError.h"

namespace {

struct RecordErrorCase {
  int32_t code;
  // Handed to the constructor beside the code. It differs from text where the case shows that it
  // is dropped: -1 with "ignored" still yields "Error adding record", while -8 passes it through.
  const char* passed;
  const char* text;
};

class RecordErrors : public testing::TestWithParam<RecordErrorCase> {};

TEST_P(RecordErrors, CodeChoosesTextAndMessage) {
  const RecordErrorCase& c = GetParam();
  const EVDREngineError error(c.code, c.passed);
  EXPECT_EQ(error.ErrorCode(), c.code);
  EXPECT_EQ(error.ErrorMessage(), c.text);
  EXPECT_EQ(error.Message(), "Vandrel Engine Error # " + std::to_string(c.code) + " " + c.text);
}

INSTANTIATE_TEST_SUITE_P(
    Catalogue, RecordErrors,
    testing::Values(
        RecordErrorCase{-1, "ignored", "Error adding record"},
        RecordErrorCase{-3, "", "Error deleting record"},
        RecordErrorCase{-4, "", "Error updating record - record was modified by another process"},
        RecordErrorCase{-5, "", "Error deleting record - record was modified by another process"},
        RecordErrorCase{-6, "", "Error updating record - record was deleted by another process"},
        RecordErrorCase{-7, "x", "Error deleting record - record was deleted by another process"},
        // A failed constraint carries the cursor's text, whatever it is.
        RecordErrorCase{-8, "Field 'Nr' must have a value", "Field 'Nr' must have a value"},
        RecordErrorCase{-8, "", ""},
        RecordErrorCase{-11, "", "Cannot cancel operation in temporary mode"},
        RecordErrorCase{-12, "", "Record is locked"},
        RecordErrorCase{-13, "", "Table is locked"},
        // Outside the catalogue: the message ends in the number and a blank.
        RecordErrorCase{-14, "text", ""}, RecordErrorCase{7, "", ""}));

TEST(EngineErrorRaising, CheckRaisesOnlyForNonZeroCodes) {
  EXPECT_NO_THROW(Check(0, "anything"));
  try {
    Check(-12, "");
    // FAIL returns from the test, so a Check that raises nothing cannot slip past the expectations
    // in the handler.
    FAIL() << "no exception";
  } catch (const EDatabaseError& e) {
    // Handlers that catch the platform's database error see it too.
    ASSERT_NE(dynamic_cast<const EVDREngineError*>(&e), nullptr);
    EXPECT_EQ(std::string(e.what()), "Vandrel Engine Error # -12 Record is locked");
  }
  // -2 has no row in the table above; here only the raised type counts.
  EXPECT_THROW(DbiError(-2, ""), EVDREngineError);
}

}  // namespace
