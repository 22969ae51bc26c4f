/*
 * Pins the message that EVDRException builds from a text, optional arguments and a native code,
 * and checks that the code survives a catch through the platform's Exception. It also checks
 * chosen positions in the engine's tables of page type names and reserved words.
 */
#include <gtest/gtest.h>

#include "engine/foundation/VDRError.h"

namespace {

struct MessageCase {
  const char* name;
  EVDRException error;
  std::string expected;
  int32_t code;
};

TEST(EngineErrors, MessageCarriesTextAndCode) {
  // The code takes five places, filled with zeros for a plain text (02011) and with blanks for a
  // formatted one ( 2156). Missing or unsuitable arguments do not throw: the text keeps its
  // placeholders and a remark is added.
  const MessageCase cases[] = {
      {"plain text, code zero-padded", EVDRException(30001, "Invalid pointer"), "Invalid pointer - Native error: 30001",
       30001},
      {"plain text, short code", EVDRException(2011, "Blank SQL command"), "Blank SQL command - Native error: 02011",
       2011},
      {"formatted text, code blank-padded", EVDRException(2156, "Field '%s' not found", "NAME"),
       "Field 'NAME' not found - Native error:  2156", 2156},
      {"formatted with several kinds",
       EVDRException(20001, "Invalid field number - FieldNo = %d, FieldCount = %d", 7, int64_t{3}),
       "Invalid field number - FieldNo = 7, FieldCount = 3 - Native error: 20001", 20001},
      {"too few arguments",
       EVDRException(30005, "Token '%s' expected, but '%s' found at line %d, column %d", "(", ")"),
       "Token '%s' expected, but '%s' found at line %d, column %d Arguments are invalid! - Native error: 30005",
       30005},
      {"argument of the wrong kind", EVDRException(30289, "Unknown DataType: '%d'", "x"),
       "Unknown DataType: '%d' Arguments are invalid! - Native error: 30289", 30289},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.error.Message(), c.expected);
    EXPECT_STREQ(c.error.what(), c.expected.c_str());
    EXPECT_EQ(c.error.NativeError(), c.code);
  }
}

TEST(EngineErrors, CaughtAsPlatformExceptionKeepsCode) {
  try {
    // Catching by reference keeps the derived object. A catch by value would cut it down to
    // Exception, and the cast to EVDRException would give null.
    throw EVDRException(30137, "Memory overrun detected");
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Memory overrun detected - Native error: 30137");
    ASSERT_NE(dynamic_cast<const EVDRException*>(&e), nullptr);
    EXPECT_EQ(dynamic_cast<const EVDRException&>(e).NativeError(), 30137);
  }
}

TEST(EngineErrors, StringTables) {
  EXPECT_EQ(VDRPageTypeNames.front(), "Unknown Page");
  EXPECT_EQ(VDRPageTypeNames[4], "FileSystemDirectory Page");
  EXPECT_EQ(VDRPageTypeNames.back(), "TableIndex Page");
  EXPECT_EQ(VDRReservedWords.front(), "ABSOLUTE");
  // Words are looked up by position, so a word inserted or removed further up shifts these entries
  // and fails the test.
  EXPECT_EQ(VDRReservedWords[74], "END-EXEC");
  EXPECT_EQ(VDRReservedWords[229], "ZONE");
  EXPECT_EQ(VDRReservedWords[234], "LASTAUTOINC");
  EXPECT_EQ(VDRReservedWords.back(), "RNDUP");
  for (const auto& w : VDRReservedWords) EXPECT_FALSE(w.empty());
}

}  // namespace
