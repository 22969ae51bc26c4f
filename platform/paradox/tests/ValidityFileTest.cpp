/*
 * Feeds hand-built .VAL files to read_validity_checks and compares the decoded checks with what
 * was put in. Val assembles the bytes, the *_value helpers encode numbers as a record stores them,
 * and logical takes them out of the result in native form. The reader is given an open table,
 * whose field types and code page decide how the raw values are understood, so the fixture opens
 * KUNDEN before each test.
 */
#include "platform/paradox/ValidityFile.h"

#include "platform/paradox/Pxlib.h"

#include <cstring>

#include <gtest/gtest.h>

#include "platform/paradox/ParadoxError.h"
#include "platform/paradox/testing/PxFixture.h"
#include "platform/paradox/tests/Helpers.h"

namespace {

// Bytes of a hand-built .VAL.
struct Val {
  // A file is a two-byte entry count followed by the entries. An entry is a two-byte field number
  // counted from 1, a flag byte, and one length-prefixed value for each of minimum, maximum and
  // default that is flagged. The methods return the object so that an entry can be chained in one
  // line.
  std::string bytes;
  Val& u16(unsigned v) {
    bytes += static_cast<char>(v & 0xff);
    bytes += static_cast<char>(v >> 8);
    return *this;
  }
  Val& u8(unsigned v) {
    bytes += static_cast<char>(v);
    return *this;
  }
  Val& value(const std::string& raw) {
    u16(static_cast<unsigned>(raw.size()));
    bytes += raw;
    return *this;
  }
};

// The record encoding: big-endian with the sign bit flipped.
std::string long_value(int32_t v) {
  // Flipping the sign bit makes the bytes sort like the numbers: 1 becomes 80 00 00 01 and -1
  // becomes 7F FF FF FF.
  const uint32_t u = static_cast<uint32_t>(v) ^ 0x80000000u;
  return {static_cast<char>(u >> 24), static_cast<char>(u >> 16), static_cast<char>(u >> 8), static_cast<char>(u)};
}
std::string short_value(int16_t v) {
  const uint16_t u = static_cast<uint16_t>(v) ^ 0x8000u;
  return {static_cast<char>(u >> 8), static_cast<char>(u)};
}
std::string double_value(double d) {
  uint64_t bits;
  std::memcpy(&bits, &d, 8);
  // A negative number has all its bits inverted and others just get the sign bit set, again so
  // that byte order matches numeric order. -2.5 is C004000000000000 and turns into
  // 3FFBFFFFFFFFFFFF; 19.25 is 4033400000000000 and turns into C033400000000000.
  bits = (bits & 0x8000000000000000ull) ? ~bits : bits | 0x8000000000000000ull;
  std::string raw;
  for (int i = 7; i >= 0; --i) raw += static_cast<char>(bits >> (i * 8));
  return raw;
}

template <class T>
T logical(const paradox::ValueBuffer& b) {
  // Copying avoids a misaligned read through a cast pointer. The buffer must hold at least
  // sizeof(T) bytes.
  T v;
  std::memcpy(&v, b.data(), sizeof v);
  return v;
}

class ValidityFileTest : public paradox::test::FolderTest {
 protected:
  void SetUp() override {
    paradox::testing::write_table(folder_ / "KUNDEN.DB",
                                  {{"Nr", pxfLong, 4}, {"Anzahl", pxfShort, 2}, {"Seit", pxfDate, 4},
                                   {"Satz", pxfNumber, 8}, {"Ort", pxfAlpha, 20}},
                                  {{1L}}, 437);
    table_.SetFolder(folder_);
    table_.SetTableName("KUNDEN");
    table_.Open();
  }
  TParadoxTable table_;
};

// A missing file is normal and gives an empty list, whereas a file that exists with no bytes is
// refused further down.
TEST_F(ValidityFileTest, NoFileMeansNoChecks) { EXPECT_TRUE(paradox::read_validity_checks(table_).empty()); }

TEST_F(ValidityFileTest, ReadsFlagsAndValuesAsLogicalValues) {
  Val val;
  val.u16(4);
  // The flag bits are 1 required, 2 minimum, 4 maximum and 8 default, so this entry carries a
  // minimum of 0 and a default of 1.
  val.u16(1).u8(1 | 2 | 8).value(long_value(0)).value(long_value(1));
  val.u16(2).u8(2 | 4).value(short_value(-5)).value(short_value(300));
  val.u16(3).u8(8).value(long_value(-1));
  // The values follow in the order minimum, maximum, default, so "Z" is the maximum and the longer
  // text the default. Its length of 8 includes the closing zero.
  val.u16(5).u8(8 | 4).value("Z").value(std::string("M\x81nchen\0", 8));
  touch("kunden.val", val.bytes);

  const auto checks = paradox::read_validity_checks(table_);
  ASSERT_EQ(checks.size(), 4u);
  EXPECT_EQ(checks[0].field_number, 1);
  EXPECT_TRUE(checks[0].required && checks[0].has_min && checks[0].has_default && !checks[0].has_max);
  EXPECT_EQ(logical<int32_t>(checks[0].min), 0);
  EXPECT_EQ(logical<int32_t>(checks[0].default_value), 1);
  EXPECT_EQ(logical<int16_t>(checks[1].min), -5);
  EXPECT_EQ(logical<int16_t>(checks[1].max), 300);
  EXPECT_FALSE(checks[1].required);
  EXPECT_LT(logical<int32_t>(checks[2].default_value), 0);
  // Byte 0x81 of code page 437 arrives as 0xFC, the single-byte ANSI ü, and not as UTF-8. "Z" was
  // stored without a closing zero, so the comparison below also needs the reader to terminate the
  // text.
  EXPECT_STREQ(reinterpret_cast<const char*>(checks[3].default_value.data()), "M\xfcnchen");
  EXPECT_STREQ(reinterpret_cast<const char*>(checks[3].max.data()), "Z");

  Val doubles;
  doubles.u16(1).u16(4).u8(2 | 4).value(double_value(-2.5)).value(double_value(19.25));
  touch("kunden.val", doubles.bytes);
  const auto numbers = paradox::read_validity_checks(table_);
  ASSERT_EQ(numbers.size(), 1u);
  EXPECT_DOUBLE_EQ(logical<double>(numbers[0].min), -2.5);
  EXPECT_DOUBLE_EQ(logical<double>(numbers[0].max), 19.25);
}

TEST_F(ValidityFileTest, DamagedFilesAreRefused) {
  // The table has five fields, so a count of 6 and a field number of 9 are both out of range. The
  // cut-off value announces 4 bytes and supplies one.
  const std::vector<std::pair<std::string, std::string>> cases{
      {"empty", ""},
      {"more entries than fields", Val().u16(6).bytes},
      {"field number 0", Val().u16(1).u16(0).u8(0).bytes},
      {"field number past the fields", Val().u16(1).u16(9).u8(0).bytes},
      {"value cut off", Val().u16(1).u16(1).u8(2).u16(4).bytes + "\x80"},
      {"value longer than a buffer", Val().u16(1).u16(5).u8(8).u16(300).bytes + std::string(300, 'a')},
      {"wrong length for an integer", Val().u16(1).u16(1).u8(2).value("\x80\x00").bytes},
      {"bytes after the entries", Val().u16(1).u16(1).u8(0).bytes + "x"},
  };
  for (const auto& [what, bytes] : cases) {
    touch("KUNDEN.VAL", bytes);
    EXPECT_THROW(paradox::read_validity_checks(table_), paradox::ParadoxError) << what;
  }
}

}  // namespace
