/*
 * Checks how a validity value gets from its stored form to the engine in two steps.
 * ValidityValueText turns the raw buffer into a text chosen by the logical type, and
 * EngineCheckText rewrites such a text in the engine's notation, so a stored date becomes 5/7/2014
 * and then 2014-05-07. Both tests run through tables of cases, and the helpers build the buffers.
 * The steps are tested apart, so a change to the first one's texts needs the matching change in
 * the second table.
 */
#include "tools/tableconv/ValidityChecks.h"

#include <cstring>

#include <gtest/gtest.h>

namespace {

// Copies the value's bytes in the machine's own order to the front of a zeroed buffer. T must be
// trivially copyable and no larger than the buffer. Callers name T, as its width has to match the
// logical type.
template <class T>
paradox::ValueBuffer raw(T value) {
  paradox::ValueBuffer buffer{};
  std::memcpy(buffer.data(), &value, sizeof value);
  return buffer;
}

// The zeroed rest of the buffer ends the string, so bytes must be shorter than the buffer; nothing
// here checks that.
paradox::ValueBuffer text(const std::string& bytes) {
  paradox::ValueBuffer buffer{};
  std::memcpy(buffer.data(), bytes.data(), bytes.size());
  return buffer;
}

// 1 January of year 1 is itself day 1, not day 0.
constexpr int32_t kDay = 735360;  // 7 May 2014, counted from 1 January of year 1
constexpr double kMsPerDay = 86400000.0;

TEST(ValidityValueText, EveryLogicalType) {
  struct Case {
    const char* what;
    paradox::ValueBuffer value;
    int type;
    std::string text;
  };
  // Hours are reduced by 12 without turning 0 into 12, so noon is "0:0:0 PM". Milliseconds are
  // dropped: 9:03:05.999 gives "9:3:5 AM". The current moment is -1 for date and time but 0.0 for
  // a timestamp. Boolean and blob give an empty text.
  const std::vector<Case> cases{
      {"string", text("M\xfcller"), paradox::fldZSTRING, "Müller"},
      {"empty string", text(""), paradox::fldZSTRING, ""},
      {"date", raw<int32_t>(kDay), paradox::fldDATE, "5/7/2014"},
      {"today", raw<int32_t>(-1), paradox::fldDATE, "TODAY"},
      {"int16", raw<int16_t>(-32768), paradox::fldINT16, "-32768"},
      {"int32", raw<int32_t>(-7), paradox::fldINT32, "-7"},
      {"uint32", raw<uint32_t>(4000000000u), paradox::fldUINT32, "4000000000"},
      {"uint16", raw<uint16_t>(65535), paradox::fldUINT16, "65535"},
      {"float", raw<double>(2.5), paradox::fldFLOAT, "2,5"},
      {"time pm", raw<int32_t>((13 * 60 + 5) * 60000), paradox::fldTIME, "1:5:0 PM"},
      {"time am", raw<int32_t>((9 * 3600 + 3 * 60 + 5) * 1000 + 999), paradox::fldTIME, "9:3:5 AM"},
      {"noon", raw<int32_t>(12 * 3600000), paradox::fldTIME, "0:0:0 PM"},
      {"midnight", raw<int32_t>(0), paradox::fldTIME, "0:0:0 AM"},
      {"now", raw<int32_t>(-1), paradox::fldTIME, "NOW"},
      {"timestamp", raw<double>(kDay * kMsPerDay + (23 * 3600 + 59 * 60 + 58) * 1000.0), paradox::fldTIMESTAMP,
       "5/7/2014 @ 11:59:58 PM"},
      {"timestamp morning", raw<double>(kDay * kMsPerDay + 61000.0), paradox::fldTIMESTAMP, "5/7/2014 @ 0:1:1 AM"},
      {"timestamp now", raw<double>(0.0), paradox::fldTIMESTAMP, "NOW"},
      {"boolean", raw<int16_t>(1), paradox::fldBOOL, ""},
      {"blob", text("x"), paradox::fldBLOB, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(ValidityValueText(c.value, c.type), c.text) << c.what;
}

}  // namespace

namespace {

TEST(ValidityValueText, EngineFormsOfTheTexts) {
  struct Case {
    std::string text;
    int type;
    std::string engine;
  };
  // PM adds 12 to the hour, so "0:0:0 PM" becomes 12:00:00. The comma turns into a point for
  // numbers only, not in strings. Text that does not parse is passed on unchanged.
  const std::vector<Case> cases{
      {"TODAY", paradox::fldDATE, "CURRENT_DATE"},
      {"5/7/2014", paradox::fldDATE, "2014-05-07"},
      {"12/31/1999", paradox::fldDATE, "1999-12-31"},
      {"NOW", paradox::fldTIME, "CURRENT_TIME"},
      {"1:5:0 PM", paradox::fldTIME, "13:05:00"},
      {"0:0:0 PM", paradox::fldTIME, "12:00:00"},
      {"9:3:5 AM", paradox::fldTIME, "09:03:05"},
      {"NOW", paradox::fldTIMESTAMP, "NOW"},
      {"5/7/2014 @ 11:59:58 PM", paradox::fldTIMESTAMP, "2014-05-07 23:59:58"},
      {"2,5", paradox::fldFLOAT, "2.5"},
      {"-7", paradox::fldINT32, "-7"},
      {"a,b", paradox::fldZSTRING, "a,b"},
      {"kein Datum", paradox::fldDATE, "kein Datum"},
      {"1:5:0 XM", paradox::fldTIME, "1:5:0 XM"},
  };
  for (const Case& c : cases) EXPECT_EQ(EngineCheckText(c.text, c.type), c.engine) << c.text;
}

}  // namespace
