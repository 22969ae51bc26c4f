/*
 * Converts and compares values held in raw buffers, each described by a base type. A cast goes
 * through one intermediate form: ReadValue takes the source apart into a Value, and the To
 * functions build the target from it, so a type needs one reader and one writer instead of a
 * routine for each pair. CompareValueBuffers settles nulls, finds the common type with
 * GetCommonDataType, casts the operands that differ from it and leaves the order to
 * CompareSameType. Inside, a missing conversion travels as NoConversion, and the public casts turn
 * it into an engine error.
 */
#include "engine/foundation/VDRValueConvert.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "engine/foundation/VDRCollation.h"
#include "engine/foundation/VDRDate.h"
#include "engine/foundation/VDRError.h"
#include "engine/foundation/VDRMemoryManager.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Rounding.h"
#include "platform/rtl/Strings.h"

namespace {

bool IsText(TVDRBaseFieldType T) { return IsStringFieldType(T); }
bool IsClob(TVDRBaseFieldType T) { return T == bftClob || T == bftWideClob; }
// This test and the unsigned and float ones below are ranges over the ordinals of
// TVDRBaseFieldType and depend on its order.
bool IsSigned(TVDRBaseFieldType T) { return T >= bftSignedInt8 && T <= bftSignedInt64; }
bool IsUnsigned(TVDRBaseFieldType T) { return T >= bftUnsignedInt8 && T <= bftUnsignedInt32; }
bool IsInteger(TVDRBaseFieldType T) { return IsSigned(T) || IsUnsigned(T); }
bool IsFloat(TVDRBaseFieldType T) { return T >= bftSingle && T <= bftExtended; }
bool IsDT(TVDRBaseFieldType T) { return IsDateTimeFieldType(T); }
bool IsNumber(TVDRBaseFieldType T) { return IsInteger(T) || IsFloat(T) || T == bftCurrency; }

// Width in bytes. Whatever is not listed gets 8, so callers pass integer types only.
int IntWidth(TVDRBaseFieldType T) {
  switch (T) {
    case bftSignedInt8:
    case bftUnsignedInt8: return 1;
    case bftSignedInt16:
    case bftUnsignedInt16: return 2;
    case bftSignedInt32:
    case bftUnsignedInt32: return 4;
    default: return 8;
  }
}

TVDRBaseFieldType SignedOfWidth(int Width) {
  switch (Width) {
    case 1: return bftSignedInt8;
    case 2: return bftSignedInt16;
    case 4: return bftSignedInt32;
    default: return bftSignedInt64;
  }
}

}  // namespace

// ------------------------------------------------------------- common type

TVDRBaseFieldType GetCommonDataType(TVDRBaseFieldType T1, TVDRBaseFieldType T2, bool ForComparison) {
  // When both operands match, one gives T1 and other gives T2, so the helpers still return a
  // usable pair.
  auto either = [&](auto pred) { return pred(T1) || pred(T2); };
  auto other = [&](auto pred) { return pred(T1) ? T2 : T1; };  // the operand not matching pred
  auto one = [&](auto pred) { return pred(T1) ? T1 : T2; };
  auto noCommon = [](TVDRBaseFieldType T) {
    // The last test catches ordinals beyond the enum, which a type read from stored data could
    // hold.
    return T == bftUnknown || T == bftBlob || T == bftBytes || T == bftVarBytes || T == bftBFile || T > bftBFile;
  };
  auto textOrClob = [](TVDRBaseFieldType T) { return IsText(T) || IsClob(T); };

  if (either(noCommon)) return bftUnknown;
  if (textOrClob(T1) && textOrClob(T2)) {
    auto is = [](TVDRBaseFieldType want) { return [want](TVDRBaseFieldType T) { return T == want; }; };
    // The wide types are tried before the 8-bit ones, so a mix of the two is handled as wide text
    // and loses no characters.
    if (either(is(bftWideVarchar))) return bftWideVarchar;
    if (either(is(bftWideChar))) return bftWideChar;
    // A CLOB is never the common type itself: a wide CLOB beside a bftVarchar gives
    // bftWideVarchar, and beside bftChar or another CLOB gives bftWideChar.
    if (either(is(bftWideClob))) return other(is(bftWideClob)) == bftVarchar ? bftWideVarchar : bftWideChar;
    if (either(is(bftVarchar))) return bftVarchar;
    return bftChar;
  }
  if (either(IsText)) {
    const TVDRBaseFieldType text = one(IsText);
    const TVDRBaseFieldType rest = other(IsText);
    // Text wins over numbers and flags, so a number compared with a text is itself turned into
    // text.
    if (IsNumber(rest) || rest == bftLogical) return text;
    // In a comparison the text is parsed as a date or time, which orders by time instead of by
    // characters; elsewhere the date becomes text.
    if (IsDT(rest)) return ForComparison ? rest : text;
  }
  // Two texts have returned above, so what is left here is a CLOB beside something that is not
  // text.
  if (either(IsClob)) return bftUnknown;
  // A date with a time, or either with a date-time, meets as bftDateTime.
  if (IsDT(T1) && IsDT(T2)) return T1 == T2 ? T1 : bftDateTime;
  if (either(IsDT)) {
    const TVDRBaseFieldType rest = other(IsDT);
    // A number beside a date takes the date's type, while currency and flags have nothing in
    // common with it.
    return (IsInteger(rest) || IsFloat(rest)) ? one(IsDT) : bftUnknown;
  }
  if (T1 == bftLogical && T2 == bftLogical) return bftLogical;
  if (either([](TVDRBaseFieldType T) { return T == bftLogical; })) {
    const TVDRBaseFieldType rest = T1 == bftLogical ? T2 : T1;
    // The flag takes the number's type and counts as 1 or 0 there.
    return rest == bftCurrency ? bftUnknown : rest;
  }
  if (T1 == bftCurrency) return IsFloat(T2) ? T2 : bftCurrency;
  if (T2 == bftCurrency) return bftCurrency;
  // The float ordinals rise with their precision, so the larger ordinal is the wider type.
  if (IsFloat(T1) && IsFloat(T2)) return std::max(T1, T2);
  if (either(IsFloat)) return one(IsFloat);
  // With equal signedness the wider type holds both ranges.
  if (IsSigned(T1) == IsSigned(T2)) return IntWidth(T1) >= IntWidth(T2) ? T1 : T2;
  const TVDRBaseFieldType s = one(IsSigned);
  const TVDRBaseFieldType u = other(IsSigned);
  // An unsigned type needs a signed one of twice its width: int32 with uint16 gives max(4, 4), so
  // int32, and int8 with uint32 gives max(1, 8), so int64.
  return SignedOfWidth(std::max(IntWidth(s), IntWidth(u) * 2));
}

TVDRAdvancedFieldType GetCommonDataType(TVDRAdvancedFieldType T1, TVDRAdvancedFieldType T2, bool ForComparison) {
  const TVDRBaseFieldType b1 = AdvancedFieldTypeToBaseFieldType(T1);
  const TVDRBaseFieldType b2 = AdvancedFieldTypeToBaseFieldType(T2);
  const TVDRBaseFieldType common = GetCommonDataType(b1, b2, ForComparison);
  // An operand already stored in the common type keeps its declared type, T1 first. The table's
  // first row for the base type is used when neither fits.
  if (common == b1) return T1;
  if (common == b2) return T2;
  return BaseFieldTypeToAdvancedFieldType(common);
}

// -------------------------------------------------------------------- casts

namespace {

// Not derived from std::exception, so the public casts can catch it apart from parse errors and
// report a different code.
struct NoConversion {};

// A source value taken apart.
struct Value {
  // Tells which of the fields below are meaningful: ansi or wideText (by wide) for Text, i for
  // Int, f for Float, dt for the three date kinds, b for Logical and cur for Currency.
  enum class Kind { Text, Int, Float, Date, Time, DateTime, Logical, Currency } kind;
  bool wide = false;
  std::string ansi;        // Windows-1252 bytes
  std::u16string wideText;
  bool isoDates = false;   // ISO forms are tried before the locale forms
  bool int64Via32 = false; // a 64-bit target is parsed as 32-bit and widened
  int64_t i = 0;
  long double f = 0;
  TVDRDateTime dt{0, 0};
  bool b = false;
  double cur = 0;

  // The text in UTF-8, for parsing.
  std::string Utf8() const { return wide ? WideToUtf8(wideText) : rtl::cp1252_to_utf8(ansi); }
};

// Copies byte by byte, so p may lie at any offset in a record buffer.
template <class T>
T Load(const void* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// Record buffers pack wide text at any byte offset, and char16_t read in
// place at an odd address is undefined: the text is copied out unit by unit,
// up to its terminator or MaxUnits.
std::u16string LoadWideText(const void* p, size_t MaxUnits) {
  const auto* bytes = static_cast<const unsigned char*>(p);
  std::u16string text;
  for (size_t i = 0; i < MaxUnits; ++i) {
    const auto unit = Load<char16_t>(bytes + i * sizeof(char16_t));
    if (unit == u'\0') break;
    text.push_back(unit);
  }
  return text;
}

long double LoadExtended(const void* p) {
  // Zeroed first, because the stored form fills only 10 bytes of the long double.
  long double v = 0;
  std::memcpy(&v, p, 10);
  return v;
}

size_t BoundedLength(const char* p, int32_t BufferSize) {
  return BufferSize < 0 ? std::strlen(p) : strnlen(p, static_cast<size_t>(BufferSize));
}

int32_t ClobSize(const void* Buffer, int32_t BufferSize) {
  // Without a size the memory manager is asked, so Buffer must then be the start of one of its
  // blocks. The answer is the size of the block in bytes.
  return BufferSize >= 0 ? BufferSize : static_cast<int32_t>(MemoryManager.GetMemoryBufferSize(Buffer));
}

// BufferSize matters for the two CLOB types alone; other texts must end in a zero and the
// remaining types have a fixed size.
Value ReadValue(const void* Buffer, int32_t BufferSize, TVDRBaseFieldType Type) {
  Value v{};
  using K = Value::Kind;
  switch (Type) {
    case bftChar:
    case bftVarchar:
      v.kind = K::Text;
      v.ansi = static_cast<const char*>(Buffer);
      v.isoDates = true;
      break;
    case bftWideChar:
    case bftWideVarchar:
      v.kind = K::Text;
      v.wide = true;
      v.wideText = LoadWideText(Buffer, SIZE_MAX);
      break;
    case bftClob: {
      const auto* p = static_cast<const char*>(Buffer);
      v.kind = K::Text;
      // A CLOB may lack a terminator, so the search for one stops at its size.
      v.ansi.assign(p, BoundedLength(p, ClobSize(Buffer, BufferSize)));
      v.int64Via32 = true;
      break;
    }
    case bftWideClob: {
      v.kind = K::Text;
      v.wide = true;
      // The size is in bytes and is halved to units, which ignores an odd last byte.
      v.wideText = LoadWideText(Buffer, static_cast<size_t>(ClobSize(Buffer, BufferSize)) / sizeof(char16_t));
      v.int64Via32 = true;
      break;
    }
    case bftSignedInt8: v.kind = K::Int; v.i = Load<int8_t>(Buffer); break;
    case bftSignedInt16: v.kind = K::Int; v.i = Load<int16_t>(Buffer); break;
    case bftSignedInt32: v.kind = K::Int; v.i = Load<int32_t>(Buffer); break;
    case bftSignedInt64: v.kind = K::Int; v.i = Load<int64_t>(Buffer); break;
    case bftUnsignedInt8: v.kind = K::Int; v.i = Load<uint8_t>(Buffer); break;
    case bftUnsignedInt16: v.kind = K::Int; v.i = Load<uint16_t>(Buffer); break;
    case bftUnsignedInt32: v.kind = K::Int; v.i = Load<uint32_t>(Buffer); break;
    case bftSingle: v.kind = K::Float; v.f = Load<float>(Buffer); break;
    case bftDouble: v.kind = K::Float; v.f = Load<double>(Buffer); break;
    case bftExtended: v.kind = K::Float; v.f = LoadExtended(Buffer); break;
    case bftDate: v.kind = K::Date; v.dt.Date = Load<int32_t>(Buffer); break;
    case bftTime: v.kind = K::Time; v.dt.Time = Load<int32_t>(Buffer); break;
    case bftDateTime: v.kind = K::DateTime; v.dt = Load<TVDRDateTime>(Buffer); break;
    // Any nonzero value is true, not just the -1 that ConvertFixed writes.
    case bftLogical: v.kind = K::Logical; v.b = Load<int16_t>(Buffer) != 0; break;
    case bftCurrency: v.kind = K::Currency; v.cur = Load<double>(Buffer); break;
    default: throw NoConversion{};
  }
  return v;
}

using K = Value::Kind;

int64_t ToInt(const Value& v, bool SixtyFour) {
  switch (v.kind) {
    // A text that is no number makes the parser throw, which the public casts report as 30051.
    case K::Text: return (SixtyFour && !v.int64Via32) ? StrToInt64(v.Utf8()) : StrToInt(v.Utf8());
    case K::Int: return v.i;
    case K::Float: return Trunc(static_cast<double>(v.f));
    case K::Date:
    // The day number alone; the time of a date-time is lost.
    case K::DateTime: return v.dt.Date;
    case K::Time: return v.dt.Time;
    case K::Logical: return v.b ? 1 : 0;
    case K::Currency: return Trunc(v.cur);
  }
  throw NoConversion{};
}

long double ToFloat(const Value& v) {
  switch (v.kind) {
    case K::Text: {
      // Numbers in texts always use "."; the settings stay untouched.
      TFormatSettings dot = rtl::format_settings();
      dot.DecimalSeparator = '.';
      return StrToFloat(v.Utf8(), dot);
    }
    case K::Int: return static_cast<long double>(v.i);
    case K::Float: return v.f;
    case K::Date: return v.dt.Date;
    case K::Time: return v.dt.Time;
    case K::DateTime:
      // Days plus the fraction of a day: date 10 with half of VDRMSecsPerDay gives 10.5. An empty
      // date counts as 0, so a bare time yields just its fraction.
      return (v.dt.Date == VDREmptyDate ? 0.0L : static_cast<long double>(v.dt.Date)) +
             static_cast<long double>(v.dt.Time) / VDRMSecsPerDay;
    case K::Logical: return v.b ? 1 : 0;
    case K::Currency: return v.cur;
  }
  throw NoConversion{};
}

double ToCurrency(const Value& v) {
  if (v.kind == K::Text) return StrToCurr(v.Utf8());
  // Stops a flag before ToFloat, which would accept it as 1 or 0.
  if (v.kind == K::Logical) throw NoConversion{};
  return static_cast<double>(ToFloat(v));
}

TDateTime ParseDate(const Value& v, bool (*Iso)(const std::string&, TDateTime&), bool (*Iso2)(const std::string&, TDateTime&),
                    TDateTime (*Locale)(std::string_view, const TFormatSettings&)) {
  const std::string text = v.Utf8();
  TDateTime result = 0;
  // Iso is tried before Iso2, and a null parser is passed over. ReadValue sets isoDates for
  // bftChar and bftVarchar only, so wide texts and CLOBs go straight to the locale form.
  if (v.isoDates && ((Iso && Iso(text, result)) || (Iso2 && Iso2(text, result)))) return result;
  return Locale(text, rtl::format_settings());
}

TVDRDate ToDate(const Value& v) {
  switch (v.kind) {
    case K::Text: return DateToVDRDate(ParseDate(v, ISOTimeStampStrToDateTime, ISODateStrToDate, StrToDate));
    case K::Int: return static_cast<TVDRDate>(v.i);
    case K::Float: return static_cast<TVDRDate>(Trunc(static_cast<double>(v.f)));
    case K::Date:
    case K::DateTime: return v.dt.Date;
    case K::Time: return v.dt.Time;
    default: throw NoConversion{};
  }
}

TVDRTime ToTime(const Value& v) {
  switch (v.kind) {
    case K::Text: return TimeToVDRTime(ParseDate(v, ISOTimeStrToTime, nullptr, StrToTime));
    case K::Int: return static_cast<TVDRTime>(v.i);
    case K::Float: return static_cast<TVDRTime>(Trunc(static_cast<double>(v.f)) % VDRMSecsPerDay);
    case K::Date: return v.dt.Date % VDRMSecsPerDay;
    case K::Time:
    case K::DateTime: return v.dt.Time;
    default: throw NoConversion{};
  }
}

TVDRDateTime ToDateTime(const Value& v) {
  switch (v.kind) {
    case K::Text: return DateTimeToVDRDateTime(ParseDate(v, ISOTimeStampStrToDateTime, ISODateStrToDate, StrToDateTime));
    case K::Int: return {static_cast<TVDRDate>(v.i), 0};
    case K::Float: {
      // The whole part is the day and the rest becomes milliseconds: 1.5 gives date 1 and half of
      // VDRMSecsPerDay.
      const long double days = std::trunc(v.f);
      return {static_cast<TVDRDate>(Trunc(static_cast<double>(days))),
              static_cast<TVDRTime>(Trunc(static_cast<double>((v.f - days) * VDRMSecsPerDay)))};
    }
    case K::Date: return {v.dt.Date, 0};
    // VDREmptyDate marks the date as absent, so ToUtf8Text later prints the time alone.
    case K::Time: return {VDREmptyDate, v.dt.Time};
    case K::DateTime: return v.dt;
    default: throw NoConversion{};
  }
}

bool ToLogical(const Value& v) {
  switch (v.kind) {
    case K::Text: {
      const std::string upper = UpperCase(v.Utf8());
      // Every other text, the empty one included, is false and raises no error.
      return upper == "1" || upper == "TRUE";
    }
    case K::Int: return v.i != 0;
    case K::Float: return v.f != 0;
    // Absence is marked by VDREmptyDate, not by 0, so the comparison must be with that constant.
    case K::Date: return v.dt.Date != VDREmptyDate;
    case K::Time: return v.dt.Time != 0;
    case K::DateTime: return !(v.dt.Date == VDREmptyDate && v.dt.Time == 0);
    case K::Logical: return v.b;
    case K::Currency: return v.cur != 0;
  }
  throw NoConversion{};
}

// Text of a value that is not a text, in UTF-8.
std::string ToUtf8Text(const Value& v) {
  switch (v.kind) {
    case K::Text: return v.Utf8();
    case K::Int: return std::to_string(v.i);
    // An extended value is narrowed to double first, so digits beyond a double's precision do not
    // reach the text.
    case K::Float: return FloatToStr(static_cast<double>(v.f));
    // An empty date becomes an empty text. A time of 0 does so as well, which means midnight held
    // as bftTime prints as nothing.
    case K::Date: return v.dt.Date == VDREmptyDate ? std::string() : DateToStr(VDRDateToDate(v.dt.Date));
    case K::Time: return v.dt.Time == 0 ? std::string() : TimeToStr(VDRTimeToTime(v.dt.Time));
    case K::DateTime:
      if (v.dt.Date == VDREmptyDate) return v.dt.Time == 0 ? std::string() : TimeToStr(VDRTimeToTime(v.dt.Time));
      return DateTimeToStr(VDRDateTimeToDateTime(v.dt));
    case K::Logical: return v.b ? "True" : "False";
    case K::Currency: return CurrToStr(v.cur);
  }
  throw NoConversion{};
}

std::string ToAnsi(const Value& v) {
  // 8-bit text is passed on as it is, without a detour through UTF-8 that could alter its bytes.
  if (v.kind == K::Text) return v.wide ? WideToAnsi(v.wideText) : v.ansi;
  return rtl::utf8_to_cp1252(ToUtf8Text(v));
}

std::u16string ToWide(const Value& v) {
  if (v.kind == K::Text) return v.wide ? v.wideText : AnsiToWide(v.ansi);
  return Utf8ToWide(ToUtf8Text(v));
}

// Copies Data into a new engine block. After release the block belongs to the caller, who must
// free it; NewBufferSize receives its size.
void* Emit(const void* Data, int32_t Size, int32_t& NewBufferSize) {
  vdr::engine_block block(Size);
  std::memcpy(block.data(), Data, static_cast<size_t>(Size));
  NewBufferSize = Size;
  return block.release();
}

void* EmitAnsi(const std::string& Text, int32_t& NewBufferSize) {
  // The terminator is counted: "abc" gives 4 bytes here and 8 in EmitWide. NewBufferSize is
  // therefore one unit more than the text.
  return Emit(Text.c_str(), static_cast<int32_t>(Text.size() + 1), NewBufferSize);
}

void* EmitWide(const std::u16string& Text, int32_t& NewBufferSize) {
  return Emit(Text.c_str(), static_cast<int32_t>((Text.size() + 1) * 2), NewBufferSize);
}

// Decides which targets reach ConvertFixed. A type added here needs its own case there, or it
// falls into the default and is written as an integer.
bool IsFixedSizeTarget(TVDRBaseFieldType T) {
  return IsInteger(T) || IsFloat(T) || T == bftCurrency || IsDT(T) || T == bftLogical;
}

// A target of fixed size (IsFixedSizeTarget) written into Out, which holds
// kFixedValueSize bytes; returns its size.
int32_t ConvertFixed(const Value& v, TVDRBaseFieldType ToType, uint8_t* Out) {
  // The type of x sets how many bytes are written, so the casts at the calls below fix the stored
  // size.
  const auto put = [Out](auto x) {
    std::memcpy(Out, &x, sizeof x);
    return static_cast<int32_t>(sizeof x);
  };
  switch (ToType) {
    case bftSingle: return put(static_cast<float>(ToFloat(v)));
    case bftDouble: return put(static_cast<double>(ToFloat(v)));
    case bftExtended: {
      const long double x = ToFloat(v);
      // Writes 10 bytes, the size GetDataSizeInMemory gives, and not sizeof x, which is usually
      // larger.
      std::memcpy(Out, &x, 10);
      return 10;
    }
    case bftCurrency: return put(ToCurrency(v));
    case bftDate: return put(ToDate(v));
    case bftTime: return put(ToTime(v));
    case bftDateTime: return put(ToDateTime(v));
    // True is stored as -1, all bits set, and false as 0.
    case bftLogical: return put(static_cast<int16_t>(ToLogical(v) ? -1 : 0));
    default: {
      // Cut to the target width, two's complement (little-endian low bytes).
      const int64_t i = ToInt(v, ToType == bftSignedInt64);
      // No range check takes place: 300 (0x12C) written to an 8-bit target leaves 0x2C, which is
      // 44.
      std::memcpy(Out, &i, static_cast<size_t>(IntWidth(ToType)));
      return IntWidth(ToType);
    }
  }
}

void* Convert(const Value& v, TVDRBaseFieldType ToType, int32_t& NewBufferSize) {
  if (IsFixedSizeTarget(ToType)) {
    uint8_t fixed[kFixedValueSize];
    // The arguments are evaluated before Emit runs, so ConvertFixed has filled the array by the
    // time it is copied.
    return Emit(fixed, ConvertFixed(v, ToType, fixed), NewBufferSize);
  }
  switch (ToType) {
    case bftChar:
    case bftVarchar: return EmitAnsi(ToAnsi(v), NewBufferSize);
    case bftWideChar:
    case bftWideVarchar: return EmitWide(ToWide(v), NewBufferSize);
    case bftBlob:
      // A BLOB can be made from texts and CLOBs alone. It keeps the source's encoding and includes
      // the terminator.
      if (v.kind != K::Text) throw NoConversion{};
      return v.wide ? EmitWide(v.wideText, NewBufferSize) : EmitAnsi(v.ansi, NewBufferSize);
    default: throw NoConversion{};
  }
}

// The conversions that never exist, whatever the value.
bool NoConversionExists(TVDRBaseFieldType From, TVDRBaseFieldType To) {
  auto noSource = [](TVDRBaseFieldType T) {
    return T == bftUnknown || T == bftBlob || T == bftBytes || T == bftVarBytes || T >= bftBFile;
  };
  auto noTarget = [](TVDRBaseFieldType T) {
    return T == bftUnknown || T == bftClob || T == bftWideClob || T == bftBytes || T == bftVarBytes || T >= bftBFile;
  };
  if (noSource(From) || noTarget(To)) return true;
  // ToDate, ToTime and ToDateTime have no case for these two kinds; the rules here and there must
  // agree.
  if ((From == bftLogical || From == bftCurrency) && IsDT(To)) return true;
  if (From == bftLogical && To == bftCurrency) return true;
  return To == bftBlob && !IsText(From) && !IsClob(From);
}

}  // namespace

namespace {

// Code 30052 means that the two types have no conversion, 30051 that one exists but failed for
// this value.
EVDRException CastError(int32_t Code, TVDRBaseFieldType FromType, TVDRBaseFieldType ToType) {
  return EVDRException(Code, "Cannot cast from '%s' to '%s'", BftToStr(FromType), BftToStr(ToType));
}

}  // namespace

int32_t CastToFixedBuffer(const void* Buffer, int32_t BufferSize, TVDRBaseFieldType FromType,
                          TVDRBaseFieldType ToType, void* Out) {
  // Other targets leave Out untouched and return 0, so a caller can tell that it needs
  // CastToNewBuffer instead.
  if (!IsFixedSizeTarget(ToType)) return 0;
  if (NoConversionExists(FromType, ToType)) throw CastError(30052, FromType, ToType);
  try {
    return ConvertFixed(ReadValue(Buffer, BufferSize, FromType), ToType, static_cast<uint8_t*>(Out));
  } catch (const NoConversion&) {
    throw CastError(30052, FromType, ToType);
  } catch (const std::exception&) {
    throw CastError(30051, FromType, ToType);
  }
}

// The returned block belongs to the caller, and NewBufferSize includes a text's terminator. A
// negative BufferSize is of use for CLOB sources only, where the size is then taken from the
// memory manager.
void* CastToNewBuffer(const void* Buffer, int32_t BufferSize, TVDRBaseFieldType FromType, TVDRBaseFieldType ToType,
                      int32_t& NewBufferSize) {
  auto raise = [&](int32_t Code) { return CastError(Code, FromType, ToType); };
  if (NoConversionExists(FromType, ToType)) throw raise(30052);
  try {
    // ReadValue would stop at the first zero byte, whereas this branch copies the full size with
    // any zeros inside it.
    if (FromType == bftClob && (ToType == bftChar || ToType == bftVarchar)) {
      // The CLOB's bytes as they are, terminated.
      const int32_t size = ClobSize(Buffer, BufferSize);
      vdr::engine_block block(int64_t{size} + 1);
      std::memcpy(block.data(), Buffer, static_cast<size_t>(size));
      block.data()[size] = 0;
      NewBufferSize = size + 1;
      return block.release();
    }
    return Convert(ReadValue(Buffer, BufferSize, FromType), ToType, NewBufferSize);
  } catch (const NoConversion&) {
    throw raise(30052);
  } catch (const std::exception&) {
    throw raise(30051);
  }
}

void* CastToNewBuffer(const void* Buffer, int32_t BufferSize, TVDRBaseFieldType FromType, TVDRBaseFieldType ToType) {
  int32_t ignored = 0;
  return CastToNewBuffer(Buffer, BufferSize, FromType, ToType, ignored);
}

// --------------------------------------------------------------- comparison

namespace {

template <class T>
int Order(T a, T b) {
  // Compares instead of subtracting, which could overflow for values far apart. A NaN is neither
  // below nor above anything and comes out as 0.
  return a < b ? -1 : (b < a ? 1 : 0);
}

// Loaded directly: taking a whole value apart (two strings) for every key
// comparison was most of an index search.
int64_t LoadInteger(const void* p, TVDRBaseFieldType T) {
  // Widening to int64_t keeps the value of each type listed, so an unsigned 4294967295 does not
  // turn into -1.
  switch (T) {
    case bftSignedInt8: return Load<int8_t>(p);
    case bftSignedInt16: return Load<int16_t>(p);
    case bftSignedInt32: return Load<int32_t>(p);
    case bftSignedInt64: return Load<int64_t>(p);
    case bftUnsignedInt8: return Load<uint8_t>(p);
    case bftUnsignedInt16: return Load<uint16_t>(p);
    case bftUnsignedInt32: return Load<uint32_t>(p);
    default: throw EVDRException(30047, "Unknown DataType: '%s'", BftToStr(T));
  }
}

// Keys are compared in place where their text is aligned, as most are; an
// odd address gets a copy in Copy.
std::u16string_view WidePrefix(const void* p, int32_t Length, std::u16string& Copy) {
  const size_t limit = Length >= 0 ? static_cast<size_t>(Length) : SIZE_MAX;
  // The returned view points into Copy, so the caller must keep Copy alive for as long as it uses
  // the view.
  if (reinterpret_cast<uintptr_t>(p) % alignof(char16_t) != 0) return Copy = LoadWideText(p, limit);
  const std::u16string_view text(static_cast<const char16_t*>(p));
  return text.substr(0, std::min(limit, text.size()));
}

// A key's text is read no further than the characters compared.
std::string_view AnsiPrefix(const void* p, int32_t Length) {
  const char* text = static_cast<const char*>(p);
  return {text, Length >= 0 ? strnlen(text, static_cast<size_t>(Length)) : std::strlen(text)};
}

// Both buffers must already hold type T and be non-null. Length limits texts and bytes, in
// characters, and is ignored for the rest; a negative one means up to the terminator.
int CompareSameType(const void* a, const void* b, TVDRBaseFieldType T, int32_t Length, bool CaseInsensitive) {
  switch (T) {
    case bftChar:
    case bftVarchar:
    case bftBytes: return CompareAnsiTextBuffers(a, b, Length, CaseInsensitive);
    case bftWideChar:
    case bftWideVarchar:
    {
      // Declared here so that they outlive the views WidePrefix may return into them; they stay
      // empty for aligned text.
      std::u16string copyA, copyB;
      return VDRCompareWideText(WidePrefix(a, Length, copyA), WidePrefix(b, Length, copyB), CaseInsensitive);
    }
    case bftSignedInt8:
    case bftSignedInt16:
    case bftSignedInt32:
    case bftSignedInt64:
    case bftUnsignedInt8:
    case bftUnsignedInt16:
    case bftUnsignedInt32: return Order(LoadInteger(a, T), LoadInteger(b, T));
    case bftSingle: return Order(Load<float>(a), Load<float>(b));
    case bftDouble:
    case bftCurrency: return Order(Load<double>(a), Load<double>(b));
    case bftExtended: return Order(LoadExtended(a), LoadExtended(b));
    case bftDate:
    case bftTime: return Order(Load<int32_t>(a), Load<int32_t>(b));
    case bftDateTime: {
      const auto x = Load<TVDRDateTime>(a);
      const auto y = Load<TVDRDateTime>(b);
      // The time counts only when the dates are equal.
      return x.Date != y.Date ? Order(x.Date, y.Date) : Order(x.Time, y.Time);
    }
    // Compares truth values, so -1 and 1 are the same flag.
    case bftLogical: return Order(Load<int16_t>(a) != 0, Load<int16_t>(b) != 0);
    default: throw EVDRException(30047, "Unknown DataType: '%s'", BftToStr(T));
  }
}

}  // namespace

TVDRCompareResult CompareValueBuffers(const void* Buffer1, const void* Buffer2, TVDRBaseFieldType DataType1,
                                      TVDRBaseFieldType DataType2, bool IsNull1, bool IsNull2, int32_t Length,
                                      bool CaseInsensitive, int32_t DataSize1, int32_t DataSize2) {
  // Nulls are settled before the types are looked at, so a null beside an incompatible type raises
  // no error.
  if (IsNull1 && IsNull2) return cmprBothNull;
  if (IsNull1) return cmprLeftNull;
  if (IsNull2) return cmprRightNull;
  TVDRBaseFieldType type = DataType1;
  // Two CLOBs of one type still go through this, because CompareSameType has no case for them: two
  // bftClob values are compared as bftChar, two bftWideClob values as bftWideChar.
  if (DataType1 != DataType2 || IsClob(DataType1)) {
    type = GetCommonDataType(DataType1, DataType2, true);
    if (type == bftUnknown)
      throw EVDRException(30044, "Cannot compare Incompatible DataTypes: '%s' and '%s'", BftToStr(DataType1),
                          BftToStr(DataType2));
  }
  if (Buffer1 == nullptr || Buffer2 == nullptr) throw EVDRException(30140, "Value is Null");
  int r = 0;
  if (IsFixedSizeTarget(type)) {
    // Numbers, dates and flags of two types meet on the stack.
    uint8_t fixed1[kFixedValueSize];
    uint8_t fixed2[kFixedValueSize];
    // The comma first runs the cast, which fills the array, and then yields the array as the new
    // buffer. An operand already of the common type is read in place.
    if (DataType1 != type) Buffer1 = (CastToFixedBuffer(Buffer1, DataSize1, DataType1, type, fixed1), fixed1);
    if (DataType2 != type) Buffer2 = (CastToFixedBuffer(Buffer2, DataSize2, DataType2, type, fixed2), fixed2);
    r = CompareSameType(Buffer1, Buffer2, type, Length, CaseInsensitive);
    return r < 0 ? cmprLower : (r > 0 ? cmprGreater : cmprEqual);
  }
  // Holds the converted copy, or nullptr when no conversion was needed and the original buffer is
  // used below. Held by an object because the second cast may throw.
  const vdr::engine_block left(vdr::engine_block::adopt,
                               DataType1 == type ? nullptr : CastToNewBuffer(Buffer1, DataSize1, DataType1, type));
  const vdr::engine_block right(vdr::engine_block::adopt,
                                DataType2 == type ? nullptr : CastToNewBuffer(Buffer2, DataSize2, DataType2, type));
  r = CompareSameType(left.data() ? left.data() : Buffer1, right.data() ? right.data() : Buffer2, type, Length,
                      CaseInsensitive);
  return r < 0 ? cmprLower : (r > 0 ? cmprGreater : cmprEqual);
}

int CompareValueBuffersForOrder(const void* Buffer1, const void* Buffer2, TVDRBaseFieldType DataType1,
                                TVDRBaseFieldType DataType2, bool IsNull1, bool IsNull2, int32_t Length,
                                bool CaseInsensitive, int32_t DataSize1, int32_t DataSize2) {
  switch (CompareValueBuffers(Buffer1, Buffer2, DataType1, DataType2, IsNull1, IsNull2, Length, CaseInsensitive,
                              DataSize1, DataSize2)) {
    case cmprLower:
    // A null sorts before every value, and two nulls fall under the default as equal.
    case cmprLeftNull: return -1;
    case cmprGreater:
    case cmprRightNull: return 1;
    default: return 0;
  }
}

int CompareAnsiTextBuffers(const void* Buffer1, const void* Buffer2, int32_t Length, bool CaseInsensitive) {
  // Length is the greatest number of characters compared from each text; with 3, "abcd" and "abcx"
  // are equal. A negative Length compares whole texts.
  return VDRCompareAnsiText(AnsiPrefix(Buffer1, Length), AnsiPrefix(Buffer2, Length), CaseInsensitive);
}

int CompareSameTypeBuffersForOrder(const void* Buffer1, const void* Buffer2, TVDRBaseFieldType DataType,
                                   bool IsNull1, bool IsNull2, int32_t Length, bool CaseInsensitive) {
  // The same null order as CompareValueBuffersForOrder, repeated here so that the shortcut and the
  // full path sort alike.
  if (IsNull1 || IsNull2) return IsNull1 == IsNull2 ? 0 : (IsNull1 ? -1 : 1);
  // CLOBs need the conversion of the full path, and a null pointer gets its error 30140 there;
  // everything else avoids the search for a common type.
  if (IsClob(DataType) || Buffer1 == nullptr || Buffer2 == nullptr)
    return CompareValueBuffersForOrder(Buffer1, Buffer2, DataType, DataType, false, false, Length, CaseInsensitive);
  const int r = CompareSameType(Buffer1, Buffer2, DataType, Length, CaseInsensitive);
  // Reduces the result to its sign, so callers may rely on exactly -1, 0 or 1.
  return r < 0 ? -1 : (r > 0 ? 1 : 0);
}
