/*
 * Checks how typed values in raw memory are converted, promoted to a common type and compared. A
 * Buf carries a type tag with its bytes; Cast sends it through a conversion into a new memory
 * block and hands back another Buf, which As or AsText then reads. CastCode runs the same path but
 * keeps only the native error number, so refusals can be listed in tables beside successes. The
 * later tests hold the conversion into a stack buffer against the one into a block, and then
 * compare two Bufs directly, with lengths, null flags and case handling.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "engine/foundation/VDRDate.h"
#include "engine/foundation/VDRError.h"
#include "engine/foundation/VDRMemoryManager.h"
#include "engine/foundation/VDRValueConvert.h"
#include "engine/foundation/testing/NativeError.h"
#include "platform/rtl/CodePage.h"

using engine_test::native_error_of;

namespace {

// One value in its in-memory form.
struct Buf {
  // The tag alone tells the conversion how to read the bytes; nothing in Buf checks that the two
  // agree.
  TVDRBaseFieldType type;
  // Texts hold their terminator here, one zero byte or two for wide ones. CLOBs are built without
  // one, so their length must be passed along separately.
  std::vector<uint8_t> bytes;

  // Copies the object bytes of v, so T must have the width the field type has in memory: int32_t
  // for bftDate, int16_t for bftLogical, double for bftCurrency. Naming T explicitly also converts
  // the literal, as in Of<double>(bftCurrency, 1), which would otherwise be stored as a four-byte
  // int.
  template <class T>
  static Buf Of(TVDRBaseFieldType type, T v) {
    Buf b{type, std::vector<uint8_t>(sizeof v)};
    std::memcpy(b.bytes.data(), &v, sizeof v);
    return b;
  }
  // Narrow texts are held in code page 1252, not UTF-8. "Grüße" is seven bytes in this source but
  // five after the conversion, and six with the terminator.
  static Buf Text(const std::string& utf8) {
    const std::string ansi = rtl::utf8_to_cp1252(utf8);
    Buf b{bftVarchar, std::vector<uint8_t>(ansi.begin(), ansi.end())};
    b.bytes.push_back(0);
    return b;
  }
  static Buf Wide(const std::u16string& text) {
    // One unit more than size() leaves room for the terminator, which c_str() guarantees can be
    // read. u"7,5" thus takes (3 + 1) * 2 = 8 bytes.
    Buf b{bftWideVarchar, std::vector<uint8_t>((text.size() + 1) * 2)};
    std::memcpy(b.bytes.data(), text.c_str(), b.bytes.size());
    return b;
  }
};

// A size of -1 gives no length and suits fixed-width values and terminated texts; CLOB sources
// need their real byte count. An exception from the conversion leaves before p is set, so there is
// then nothing to free here.
Buf Cast(const Buf& from, TVDRBaseFieldType to, int32_t size = -1) {
  int32_t newSize = 0;
  void* p = CastToNewBuffer(from.bytes.data(), size, from.type, to, newSize);
  // The reported size must equal what the memory manager recorded for the block. The check is not
  // fatal, so the copy and the release below still run when it fails.
  EXPECT_EQ(MemoryManager.GetMemoryBufferSize(p), newSize);
  // The bytes are copied out before FreeMem, because the block belongs to the caller of
  // CastToNewBuffer and is gone afterwards.
  Buf out{to, std::vector<uint8_t>(static_cast<uint8_t*>(p), static_cast<uint8_t*>(p) + newSize)};
  MemoryManager.FreeMem(p);
  return out;
}

// No length is passed, so the bytes must end in a zero; an unterminated CLOB Buf must not be given
// to this.
std::string AsText(const Buf& b) { return rtl::cp1252_to_utf8(reinterpret_cast<const char*>(b.bytes.data())); }

template <class T>
T As(const Buf& b) {
  // Copying instead of casting the pointer avoids alignment and aliasing trouble. The Buf must
  // hold at least sizeof(T) bytes, since the copy does not look at its size.
  T v{};
  std::memcpy(&v, b.bytes.data(), sizeof v);
  return v;
}

// Turns the outcome into a number: the native error if an EVDRException was raised, 0 if the cast
// went through. The converted value is dropped, and exceptions of other types pass on to the test.
int32_t CastCode(const Buf& from, TVDRBaseFieldType to, int32_t size = -1) {
  try {
    Cast(from, to, size);
  } catch (const EVDRException& e) {
    return e.NativeError();
  }
  return 0;
}

TEST(CommonType, PromotionTable) {
  struct Case {
    TVDRBaseFieldType a, b;
    bool forComparison;
    TVDRBaseFieldType expected;
  };
  // Mixed signs move to a signed type that holds both ranges: int8 with uint16 needs -128 to 65535
  // and so gives int32. The order of operands can matter, as currency with double gives double but
  // double with currency gives currency. The flag matters too: text with date stays text unless
  // the type is wanted for a comparison. bftUnknown stands for no common type.
  const Case cases[] = {
      {bftSignedInt8, bftUnsignedInt16, false, bftSignedInt32},  {bftUnsignedInt16, bftSignedInt8, false, bftSignedInt32},
      {bftSignedInt16, bftUnsignedInt32, false, bftSignedInt64}, {bftUnsignedInt8, bftSignedInt8, false, bftSignedInt16},
      {bftSignedInt64, bftUnsignedInt8, false, bftSignedInt64},  {bftUnsignedInt8, bftUnsignedInt32, false, bftUnsignedInt32},
      {bftSignedInt16, bftSignedInt32, false, bftSignedInt32},   {bftCurrency, bftDouble, false, bftDouble},
      {bftDouble, bftCurrency, false, bftCurrency},             {bftCurrency, bftSignedInt32, false, bftCurrency},
      {bftSingle, bftExtended, false, bftExtended},             {bftSignedInt64, bftSingle, false, bftSingle},
      {bftVarchar, bftDate, false, bftVarchar},                 {bftVarchar, bftDate, true, bftDate},
      {bftClob, bftSignedInt32, false, bftUnknown},             {bftClob, bftClob, true, bftChar},
      {bftWideClob, bftVarchar, false, bftWideVarchar},         {bftWideClob, bftChar, false, bftWideChar},
      {bftChar, bftVarchar, false, bftVarchar},                 {bftWideChar, bftVarchar, false, bftWideChar},
      {bftVarchar, bftWideVarchar, false, bftWideVarchar},      {bftWideVarchar, bftDouble, false, bftWideVarchar},
      {bftChar, bftLogical, false, bftChar},                    {bftDate, bftTime, false, bftDateTime},
      {bftTime, bftTime, false, bftTime},                       {bftDate, bftSignedInt32, false, bftDate},
      {bftDouble, bftDateTime, false, bftDateTime},             {bftDate, bftCurrency, false, bftUnknown},
      {bftLogical, bftDate, false, bftUnknown},                 {bftLogical, bftLogical, false, bftLogical},
      {bftLogical, bftSignedInt16, false, bftSignedInt16},      {bftLogical, bftCurrency, false, bftUnknown},
      {bftBlob, bftBlob, true, bftUnknown},                     {bftBytes, bftVarchar, true, bftUnknown},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(BftToStr(c.a) + " with " + BftToStr(c.b));
    EXPECT_EQ(GetCommonDataType(c.a, c.b, c.forComparison), c.expected);
  }
  // The same function is also called with aft types. An aftAutoInc gives way to aftLargeint but
  // stays as it is beside aftWord.
  EXPECT_EQ(GetCommonDataType(aftAutoInc, aftLargeint, false), aftLargeint);
  EXPECT_EQ(GetCommonDataType(aftAutoInc, aftWord, false), aftAutoInc);
  EXPECT_EQ(GetCommonDataType(aftByte, aftShortint, false), aftSmallint);
}

TEST(Casts, NumbersAndTexts) {
  // Narrowing between integers keeps the low bits and raises nothing: 300 - 256 = 44, and -1
  // becomes 65535 in sixteen bits.
  EXPECT_EQ(As<uint8_t>(Cast(Buf::Of<int32_t>(bftSignedInt32, 300), bftUnsignedInt8)), 44);
  EXPECT_EQ(As<uint16_t>(Cast(Buf::Of<int32_t>(bftSignedInt32, -1), bftUnsignedInt16)), 65535);
  // Fractions are cut toward zero, not rounded or floored; otherwise 2.9 would give 3 or -2.9
  // would give -3.
  EXPECT_EQ(As<int32_t>(Cast(Buf::Of<double>(bftDouble, 2.9), bftSignedInt32)), 2);
  EXPECT_EQ(As<int32_t>(Cast(Buf::Of<double>(bftDouble, -2.9), bftSignedInt32)), -2);
  // 4000000000 lies above the int32 maximum of 2147483647, so this fails if the value is widened
  // as a signed number, which would give -294967296.
  EXPECT_EQ(As<int64_t>(Cast(Buf::Of<uint32_t>(bftUnsignedInt32, 4000000000u), bftSignedInt64)), 4000000000);
  EXPECT_EQ(As<int8_t>(Cast(Buf::Of<uint8_t>(bftUnsignedInt8, 200), bftSignedInt8)), -56);

  // Numbers in texts are read with "."; numbers become text with the German ",".
  EXPECT_EQ(As<double>(Cast(Buf::Text("3.5"), bftDouble)), 3.5);
  EXPECT_EQ(AsText(Cast(Buf::Of<double>(bftDouble, 3.5), bftVarchar)), "3,5");
  // The comma that a double gets when written as text is refused when read back, so double to text
  // to double is no round trip for fractions.
  EXPECT_EQ(CastCode(Buf::Text("3,5"), bftDouble), 30051);
  EXPECT_EQ(As<float>(Cast(Buf::Text("-0.25"), bftSingle)), -0.25f);
  EXPECT_EQ(AsText(Cast(Buf::Of<int16_t>(bftSignedInt16, -42), bftVarchar)), "-42");
  EXPECT_EQ(AsText(Cast(Buf::Of<uint32_t>(bftUnsignedInt32, 4000000000u), bftVarchar)), "4000000000");
  EXPECT_EQ(As<int32_t>(Cast(Buf::Text("42"), bftSignedInt32)), 42);
  EXPECT_EQ(As<int64_t>(Cast(Buf::Text("9000000000"), bftSignedInt64)), 9000000000);
  // The text is read as a number first and narrowed afterwards, so "300" ends as 44 just like the
  // integer 300 above, without an error.
  EXPECT_EQ(As<uint8_t>(Cast(Buf::Text("300"), bftUnsignedInt8)), 44);
  // The currency amount is read with the German decimal separator, four decimals kept.
  EXPECT_EQ(As<double>(Cast(Buf::Text("12,34567"), bftCurrency)), 12.3457);
  // Currency is rounded to four decimals on the way to text: 1234.56789 becomes 1234,5679.
  EXPECT_EQ(AsText(Cast(Buf::Of<double>(bftCurrency, 1234.56789), bftVarchar)), "1234,5679");
  EXPECT_EQ(Cast(Buf::Of<double>(bftDouble, 1.0), bftWideVarchar).bytes, Buf::Wide(u"1").bytes);
  // Comparing the whole byte vectors also checks that the wide terminator is part of the result.
  EXPECT_EQ(Cast(Buf::Text("Grüße"), bftWideVarchar).bytes, Buf::Wide(u"Grüße").bytes);
  // A character that code page 1252 lacks, here U+0416, turns into a question mark instead of
  // raising an error.
  EXPECT_EQ(AsText(Cast(Buf::Wide(u"Grüße \u0416"), bftVarchar)), "Grüße ?");
  // The terminator of the text goes into the BLOB as data, so three letters give four bytes.
  EXPECT_EQ(Cast(Buf::Text("abc"), bftBlob).bytes, (std::vector<uint8_t>{'a', 'b', 'c', 0}));
}

TEST(Casts, Logical) {
  // True is stored as -1, not 1. Reading a text ignores case, and whatever is not "true" or "1"
  // becomes false without an error, even "yes" and "T".
  for (const char* t : {"true", "TRUE", "1"}) EXPECT_EQ(As<int16_t>(Cast(Buf::Text(t), bftLogical)), -1) << t;
  for (const char* t : {"yes", "0", "", "T"}) EXPECT_EQ(As<int16_t>(Cast(Buf::Text(t), bftLogical)), 0) << t;
  EXPECT_EQ(AsText(Cast(Buf::Of<int16_t>(bftLogical, -1), bftVarchar)), "True");
  EXPECT_EQ(AsText(Cast(Buf::Of<int16_t>(bftLogical, 0), bftVarchar)), "False");
  // A logical counts as true for any nonzero content and becomes 1 as a number, neither the stored
  // 7 nor the canonical -1.
  EXPECT_EQ(As<int32_t>(Cast(Buf::Of<int16_t>(bftLogical, 7), bftSignedInt32)), 1);
  // The double is tested against zero before any cut to an integer; cutting 0.1 first would give 0
  // and so false.
  EXPECT_EQ(As<int16_t>(Cast(Buf::Of<double>(bftDouble, 0.1), bftLogical)), -1);
  EXPECT_EQ(As<int16_t>(Cast(Buf::Of<int32_t>(bftDate, VDREmptyDate), bftLogical)), 0);
}

TEST(Casts, DatesAndTimes) {
  const TVDRDate march1 = DateToVDRDate(EncodeDate(2024, 3, 1));
  EXPECT_EQ(As<int32_t>(Cast(Buf::Text("2024-03-01"), bftDate)), march1);
  // A time behind the date is accepted and dropped when the target is a plain date.
  EXPECT_EQ(As<int32_t>(Cast(Buf::Text("2024-03-01 13:45:00"), bftDate)), march1);
  EXPECT_EQ(As<int32_t>(Cast(Buf::Text("01.03.2024"), bftDate)), march1);
  // Times count milliseconds since midnight: 13 * 60 + 45 = 825 minutes, times 60000 gives
  // 49500000.
  EXPECT_EQ(As<int32_t>(Cast(Buf::Text("13:45:00"), bftTime)), (13 * 60 + 45) * 60000);
  const auto stamp = As<TVDRDateTime>(Cast(Buf::Text("2024-03-01T13:45:00"), bftDateTime));
  EXPECT_EQ(stamp.Date, march1);
  EXPECT_EQ(stamp.Time, (13 * 60 + 45) * 60000);
  // Wide texts know only the German forms.
  EXPECT_EQ(CastCode(Buf::Wide(u"2024-03-01"), bftDate), 30051);
  EXPECT_EQ(As<int32_t>(Cast(Buf::Wide(u"01.03.2024"), bftDate)), march1);
  // The form is right but there is no month 13, so the value is refused, not carried into the next
  // year.
  EXPECT_EQ(CastCode(Buf::Text("2024-13-01"), bftDate), 30051);

  EXPECT_EQ(AsText(Cast(Buf::Of<int32_t>(bftDate, march1), bftVarchar)), "01.03.2024");
  EXPECT_EQ(AsText(Cast(Buf::Of<int32_t>(bftDate, VDREmptyDate), bftVarchar)), "");
  // Time 0 is written as an empty text, not as 00:00:00, so midnight cannot be told from an absent
  // time in the text.
  EXPECT_EQ(AsText(Cast(Buf::Of<int32_t>(bftTime, 0), bftVarchar)), "");
  // 45296000 is 12 * 3600000 + 34 * 60000 + 56 * 1000.
  EXPECT_EQ(AsText(Cast(Buf::Of<int32_t>(bftTime, 45296000), bftVarchar)), "12:34:56");
  EXPECT_EQ(AsText(Cast(Buf::Of<TVDRDateTime>(bftDateTime, {march1, 45296000}), bftVarchar)), "01.03.2024 12:34:56");
  // A date-time at midnight shows the date alone, by the same rule that a zero time has no text.
  EXPECT_EQ(AsText(Cast(Buf::Of<TVDRDateTime>(bftDateTime, {march1, 0}), bftVarchar)), "01.03.2024");
  EXPECT_EQ(AsText(Cast(Buf::Of<TVDRDateTime>(bftDateTime, {VDREmptyDate, 0}), bftVarchar)), "");
  // A time turned into a date-time has no date: its text is the time alone.
  const Buf timeOnly = Cast(Buf::Of<int32_t>(bftTime, 45296000), bftDateTime);
  EXPECT_EQ(As<TVDRDateTime>(timeOnly).Date, VDREmptyDate);
  EXPECT_EQ(AsText(Cast(timeOnly, bftVarchar)), "12:34:56");

  // As a double, a date-time is the day number plus the fraction of the day: 43200000 of 86400000
  // ms is 0.5. An empty date adds 0, whatever VDREmptyDate holds.
  EXPECT_DOUBLE_EQ(As<double>(Cast(Buf::Of<TVDRDateTime>(bftDateTime, {1000, 43200000}), bftDouble)), 1000.5);
  EXPECT_DOUBLE_EQ(As<double>(Cast(Buf::Of<TVDRDateTime>(bftDateTime, {VDREmptyDate, 43200000}), bftDouble)), 0.5);
  // The way back: 10 is the day, and 0.25 * 86400000 gives 21600000 ms.
  const auto fromFloat = As<TVDRDateTime>(Cast(Buf::Of<double>(bftDouble, 10.25), bftDateTime));
  EXPECT_EQ(fromFloat.Date, 10);
  EXPECT_EQ(fromFloat.Time, 21600000);
  // The fraction is cut and whole days are taken off: 86400001 - 86400000 leaves 1 ms.
  EXPECT_EQ(As<int32_t>(Cast(Buf::Of<double>(bftDouble, 86400001.9), bftTime)), 1);
  // Only the low 32 bits of the integer reach the date, so 0x100000005 becomes day 5.
  EXPECT_EQ(As<int32_t>(Cast(Buf::Of<int64_t>(bftSignedInt64, 0x100000005), bftDate)), 5);
}

TEST(Casts, ClobSources) {
  const char bytes[] = {'1', '2', 'x'};  // not terminated
  Buf clob{bftClob, std::vector<uint8_t>(bytes, bytes + 2)};
  // The given length of 2 marks the end of the CLOB; the conversion adds the terminator that the
  // source does not have.
  const Buf asText = Cast(clob, bftVarchar, 2);
  EXPECT_EQ(asText.bytes, (std::vector<uint8_t>{'1', '2', 0}));
  EXPECT_EQ(As<int64_t>(Cast(clob, bftSignedInt64, 2)), 12);
  // 9000000000 does not fit 32 bits. The same digits in a varchar convert to int64 above, so the
  // limit belongs to the CLOB source.
  Buf big{bftClob, {'9', '0', '0', '0', '0', '0', '0', '0', '0', '0'}};
  EXPECT_EQ(CastCode(big, bftSignedInt64, 10), 30051) << "CLOB numbers are read as 32-bit";
}

TEST(Casts, RefusedPairs) {
  struct Case {
    Buf from;
    TVDRBaseFieldType to;
    int32_t code;
  };
  // Two refusals are kept apart: 30052 where the pair of types has no conversion at all, 30051
  // where the pair has one but this value does not fit, such as "abc" or 1e300 as an integer.
  const Case cases[] = {
      {Buf::Of<int32_t>(bftBlob, 0), bftVarchar, 30052},     {Buf::Of<int32_t>(bftSignedInt32, 1), bftClob, 30052},
      {Buf::Of<int32_t>(bftSignedInt32, 1), bftBytes, 30052}, {Buf::Of<int16_t>(bftLogical, 1), bftDate, 30052},
      {Buf::Of<int16_t>(bftLogical, 1), bftCurrency, 30052}, {Buf::Of<double>(bftCurrency, 1), bftTime, 30052},
      {Buf::Of<int32_t>(bftSignedInt32, 1), bftBlob, 30052},  {Buf::Text("abc"), bftSignedInt32, 30051},
      {Buf::Of<double>(bftDouble, 1e300), bftSignedInt32, 30051},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(BftToStr(c.from.type) + " to " + BftToStr(c.to));
    EXPECT_EQ(CastCode(c.from, c.to), c.code);
  }
  // The table already shows that this cast raises, so only the wording is checked here: the
  // message names the types as STRING and INTEGER.
  try {
    Cast(Buf::Text("abc"), bftSignedInt32);
  } catch (const EVDRException& e) {
    EXPECT_EQ(e.Message(), "Cannot cast from 'STRING' to 'INTEGER' - Native error: 30051");
  }
}

// A conversion into a buffer on the stack gives exactly what a new block
// gets, or the same error, for every target type; texts, CLOBs and BLOBs
// are left to the block.
TEST(Casts, IntoAFixedBufferAsIntoANewBlock) {
  const Buf sources[] = {
      Buf::Of<int8_t>(bftSignedInt8, -128),
      Buf::Of<int16_t>(bftSignedInt16, -300),
      Buf::Of<int32_t>(bftSignedInt32, 70000),
      Buf::Of<int64_t>(bftSignedInt64, int64_t{1} << 40),
      Buf::Of<uint8_t>(bftUnsignedInt8, 255),
      Buf::Of<uint16_t>(bftUnsignedInt16, 65535),
      Buf::Of<uint32_t>(bftUnsignedInt32, 4000000000u),
      Buf::Of<float>(bftSingle, -2.5f),
      Buf::Of<double>(bftDouble, 1234.75),
      Buf::Of<double>(bftDouble, 1e300),
      Buf::Of<double>(bftCurrency, 19.99),
      Buf::Of<int32_t>(bftDate, DateToVDRDate(EncodeDate(2024, 3, 5))),
      Buf::Of<int32_t>(bftTime, 45000000),
      Buf::Of<TVDRDateTime>(bftDateTime, {DateToVDRDate(EncodeDate(2024, 3, 5)), 3600000}),
      Buf::Of<int16_t>(bftLogical, -1),
      Buf::Text("42"),
      Buf::Text("2024-03-05"),
      Buf::Text("abc"),
      Buf::Wide(u"7,5"),
      Buf{bftClob, {'1', '2'}},
      Buf::Of<int32_t>(bftBlob, 0),
  };
  int fixedTargets = 0;
  for (const Buf& from : sources) {
    // Walks every enumerator from bftUnknown to bftBFile, so a type added between them is covered
    // without touching the test.
    for (int t = bftUnknown; t <= bftBFile; ++t) {
      const auto to = static_cast<TVDRBaseFieldType>(t);
      SCOPED_TRACE(BftToStr(from.type) + " to " + BftToStr(to));
      const auto size = static_cast<int32_t>(from.bytes.size());
      uint8_t fixed[kFixedValueSize];
      int32_t fixedSize = 0;
      const int32_t fixedCode = native_error_of([&] {
        fixedSize = CastToFixedBuffer(from.bytes.data(), size, from.type, to, fixed);
      });
      const int32_t blockCode = CastCode(from, to, size);
      // Size 0 without an error means the target is left to the block. That answer is accepted
      // only for texts, BLOB types, bftUnknown and the types from bftBytes on; for a number or a
      // date it fails.
      if (fixedCode == 0 && fixedSize == 0) {
        EXPECT_TRUE(IsStringFieldType(to) || IsBLOBFieldType(to) || to == bftUnknown || to >= bftBytes);
        continue;
      }
      ++fixedTargets;
      EXPECT_EQ(fixedCode, blockCode);
      // After a failed conversion the buffer holds no result, so only the equal codes count.
      if (fixedCode != 0) continue;
      const Buf block = Cast(from, to, size);
      EXPECT_EQ(std::vector<uint8_t>(fixed, fixed + fixedSize), block.bytes);
    }
  }
  // Pairs left to the block skip the comparison, so without this floor the test would pass even if
  // nothing were converted on the stack.
  EXPECT_GT(fixedTargets, 100) << "the numbers, dates and flags are converted on the stack";
}

// Passes both null flags as false, so both pointers must lead to real values. Null cases call
// CompareValueBuffers directly.
TVDRCompareResult Compare(const Buf& a, const Buf& b, int32_t length = -1, bool ci = false) {
  return CompareValueBuffers(a.bytes.data(), b.bytes.data(), a.type, b.type, false, false, length, ci);
}

TEST(Comparison, IntegersOfEveryWidthCompareByTheirValue) {
  // Lower first: the sign of the signed widths and the high bit of the
  // unsigned ones must not be read the other way.
  const std::pair<Buf, Buf> cases[] = {
      {Buf::Of<int8_t>(bftSignedInt8, -100), Buf::Of<int8_t>(bftSignedInt8, 7)},
      {Buf::Of<int16_t>(bftSignedInt16, -30000), Buf::Of<int16_t>(bftSignedInt16, 2)},
      {Buf::Of<int32_t>(bftSignedInt32, -2000000000), Buf::Of<int32_t>(bftSignedInt32, 2000000000)},
      {Buf::Of<int64_t>(bftSignedInt64, -5000000000), Buf::Of<int64_t>(bftSignedInt64, 5000000000)},
      {Buf::Of<uint8_t>(bftUnsignedInt8, 1), Buf::Of<uint8_t>(bftUnsignedInt8, 200)},
      {Buf::Of<uint16_t>(bftUnsignedInt16, 1), Buf::Of<uint16_t>(bftUnsignedInt16, 60000)},
      {Buf::Of<uint32_t>(bftUnsignedInt32, 1), Buf::Of<uint32_t>(bftUnsignedInt32, 4000000000u)},
  };
  // Both directions and a value against itself are tried, so a comparison with a fixed answer
  // cannot pass. Read with the wrong sign, the byte of -100 would be 156 and rank above 7, and 200
  // would be -56 and rank below 1.
  for (const auto& [low, high] : cases) {
    SCOPED_TRACE(BftToStr(low.type));
    EXPECT_EQ(Compare(low, high), cmprLower);
    EXPECT_EQ(Compare(high, low), cmprGreater);
    EXPECT_EQ(Compare(high, high), cmprEqual);
  }
}

TEST(Comparison, AcrossTypes) {
  // With case ignored the third letter decides, c before d. By plain bytes 'a' (97) would come
  // after 'A' (65) and the answer would be the opposite.
  EXPECT_EQ(Compare(Buf::Text("abc"), Buf::Text("ABD"), -1, true), cmprLower);
  // The length limits how much of the texts counts: three characters are equal, and the fourth
  // brings d against x.
  EXPECT_EQ(Compare(Buf::Text("abcdef"), Buf::Text("abcxyz"), 3), cmprEqual);
  EXPECT_EQ(Compare(Buf::Text("abcdef"), Buf::Text("abcxyz"), 4), cmprLower);
  EXPECT_EQ(Compare(Buf::Of<int32_t>(bftSignedInt32, 5), Buf::Of<double>(bftDouble, 5.0)), cmprEqual);
  EXPECT_EQ(Compare(Buf::Text("2024-03-01"), Buf::Of<int32_t>(bftDate, DateToVDRDate(EncodeDate(2024, 3, 1)))),
            cmprEqual);
  // Forced into uint32, -1 would be 4294967295 and rank above 4000000000, so the common type has
  // to hold both values.
  EXPECT_EQ(Compare(Buf::Of<uint32_t>(bftUnsignedInt32, 4000000000u), Buf::Of<int32_t>(bftSignedInt32, -1)),
            cmprGreater);
  EXPECT_EQ(Compare(Buf::Of<int64_t>(bftSignedInt64, -5), Buf::Of<int64_t>(bftSignedInt64, 3)), cmprLower);
  // Logicals compare by truth, not by content: 1 and -1 are both true, and false ranks below true
  // although 0 is greater than -1.
  EXPECT_EQ(Compare(Buf::Of<int16_t>(bftLogical, 1), Buf::Of<int16_t>(bftLogical, -1)), cmprEqual);
  EXPECT_EQ(Compare(Buf::Of<int16_t>(bftLogical, 0), Buf::Of<int16_t>(bftLogical, -1)), cmprLower);
  EXPECT_EQ(Compare(Buf::Of<TVDRDateTime>(bftDateTime, {5, 10}), Buf::Of<TVDRDateTime>(bftDateTime, {5, 9})),
            cmprGreater);
  // The umlaut sorts next to its base letter: after Apfel but before Arzt. By character code Ä
  // (196) would follow every word starting with A.
  EXPECT_EQ(Compare(Buf::Wide(u"Äpfel"), Buf::Text("Apfel")), cmprGreater);
  EXPECT_EQ(Compare(Buf::Wide(u"Äpfel"), Buf::Text("Arzt")), cmprLower);
  const Buf ab{bftClob, {'a', 'b'}};
  const Buf acx{bftClob, {'a', 'c', 'x'}};
  // The trailing arguments are the byte lengths of the left and right value. They are needed for
  // CLOBs, and here they cut the right side to "ac".
  EXPECT_EQ(CompareValueBuffers(ab.bytes.data(), acx.bytes.data(), bftClob, bftClob, false, false, -1, false, 2, 2),
            cmprLower);
  const Buf ac = Buf::Text("ac");
  EXPECT_EQ(CompareValueBuffers(ab.bytes.data(), ac.bytes.data(), bftClob, bftVarchar, false, false, -1, false, 1),
            cmprLower);
}

TEST(Comparison, NullsAndErrors) {
  const Buf five = Buf::Of<int32_t>(bftSignedInt32, 5);
  // The null flags are looked at before the types; two BLOBs with values raise 30047 further down,
  // but two null ones have an answer.
  EXPECT_EQ(CompareValueBuffers(nullptr, nullptr, bftBlob, bftBlob, true, true, -1, false), cmprBothNull);
  EXPECT_EQ(CompareValueBuffers(nullptr, five.bytes.data(), bftSignedInt32, bftSignedInt32, true, false, -1, false),
            cmprLeftNull);
  // For ordering, the results shrink to -1, 0 and 1, and a null ranks before a value.
  EXPECT_EQ(CompareValueBuffersForOrder(nullptr, five.bytes.data(), bftSignedInt32, bftSignedInt32, true, false, -1,
                                        false),
            -1);
  EXPECT_EQ(CompareValueBuffersForOrder(five.bytes.data(), nullptr, bftSignedInt32, bftSignedInt32, false, true, -1,
                                        false),
            1);
  EXPECT_EQ(CompareValueBuffersForOrder(nullptr, nullptr, bftSignedInt32, bftSignedInt32, true, true, -1, false), 0);
  const Buf blob = Buf::Of<int32_t>(bftBlob, 0);
  EXPECT_EQ(native_error_of([&] { Compare(blob, blob); }), 30047);
  EXPECT_EQ(native_error_of([&] { Compare(Buf::Of<int16_t>(bftLogical, 1), Buf::Of<int32_t>(bftDate, 1)); }), 30044);
  // A null pointer whose null flag is false is an error of its own and is not taken for a null
  // value.
  EXPECT_EQ(native_error_of([&] {
              CompareValueBuffers(nullptr, five.bytes.data(), bftSignedInt32, bftSignedInt32, false, false, -1, false);
            }),
            30140);
  try {
    Compare(Buf::Of<int16_t>(bftLogical, 1), Buf::Of<int32_t>(bftDate, 1));
  } catch (const EVDRException& e) {
    EXPECT_EQ(e.Message(), "Cannot compare Incompatible DataTypes: 'LOGICAL' and 'DATE' - Native error: 30044");
  }
}

}  // namespace
