/*
 * Tells a variant's kind, converts it to the other kinds and compares two variants. The
 * conversions switch on Type(), take the held alternative out of the storage and return it
 * converted, or end in ConvertError, which throws. AsBoolean, AsInt64 and AsDateTime send the
 * floating kinds through AsDouble, so a date counts as its day number wherever a number is wanted.
 */
#include "platform/db/Variant.h"

#include <cmath>
#include <limits>

#include "platform/rtl/Format.h"
#include "platform/rtl/Rounding.h"
#include "platform/rtl/Strings.h"

namespace {

const char* TypeName(TVarType t) {
  switch (t) {
    case TVarType::Null: return "Null";
    case TVarType::Boolean: return "Boolean";
    case TVarType::Integer: return "Int64";
    case TVarType::Double: return "Double";
    case TVarType::Currency: return "Currency";
    case TVarType::DateTime: return "Date";
    case TVarType::String: return "String";
    case TVarType::Bytes: return "Bytes";
    case TVarType::Array: return "Array";
  }
  return "Unknown";
}

}  // namespace

TVariant TVariant::FromCurrency(double v) { return TVariant(Storage(CurrencyValue{v})); }

TVariant TVariant::FromDateTime(TDateTime v) { return TVariant(Storage(DateTimeValue{v})); }

// The cast works because the enumerators of TVarType stand in the same order as the alternatives
// of Storage. A new kind has to go in at the same position in both.
TVarType TVariant::Type() const { return static_cast<TVarType>(value_.index()); }

bool TVariant::IsNumeric() const {
  const TVarType t = Type();
  return t == TVarType::Integer || t == TVarType::Double || t == TVarType::Currency ||
         t == TVarType::Boolean;
}

// Declared noreturn, which is why the conversions can end with this call and have no return after
// it.
void TVariant::ConvertError(const char* target) const {
  throw EConvertError(Format("Could not convert variant of type (%s) into type (%s)",
                             {TypeName(Type()), target}));
}

bool TVariant::AsBoolean() const {
  switch (Type()) {
    case TVarType::Boolean: return std::get<bool>(value_);
    case TVarType::Integer: return std::get<int64_t>(value_) != 0;
    case TVarType::Double:
    case TVarType::Currency:
    case TVarType::DateTime: return AsDouble() != 0;
    case TVarType::String: {
      const std::string& s = std::get<std::string>(value_);
      // The two words are tried before a number, so "False" gives false, "0" gives false and "2"
      // gives true. Other text falls out of the switch to the error.
      if (SameText(s, "True")) return true;
      if (SameText(s, "False")) return false;
      double d;
      if (TryStrToFloat(s, d)) return d != 0;
      break;
    }
    default: break;
  }
  ConvertError("Boolean");
}

int64_t TVariant::AsInt64() const {
  switch (Type()) {
    case TVarType::Boolean: return std::get<bool>(value_) ? -1 : 0;
    case TVarType::Integer: return std::get<int64_t>(value_);
    case TVarType::Double:
    case TVarType::Currency:
    case TVarType::DateTime: {
      const double d = AsDouble();
      // The bound lies a little under the int64 limit of about 9.223e18, so the rounded value
      // fits. NaN and the infinities fail the isfinite test first.
      if (!std::isfinite(d) || std::fabs(d) >= 9.2e18) ConvertError("Int64");
      return Round(d);
    }
    case TVarType::String: {
      const std::string& s = std::get<std::string>(value_);
      int64_t i;
      // The integer form comes first because a double would lose digits: 9007199254740993 (2^53 +
      // 1) would come back as 9007199254740992. Only text that is no integer goes on to be read as
      // a float and rounded.
      if (TryStrToInt64(Trim(s), i)) return i;
      double d;
      // A NaN fails this comparison too and so ends in the error.
      if (TryStrToFloat(s, d) && std::fabs(d) < 9.2e18) return Round(d);
      break;
    }
    default: break;
  }
  ConvertError("Int64");
}

double TVariant::AsDouble() const {
  switch (Type()) {
    case TVarType::Boolean: return std::get<bool>(value_) ? -1 : 0;
    case TVarType::Integer: return static_cast<double>(std::get<int64_t>(value_));
    case TVarType::Double: return std::get<double>(value_);
    case TVarType::Currency: return std::get<CurrencyValue>(value_).v;
    case TVarType::DateTime: return std::get<DateTimeValue>(value_).v;
    case TVarType::String: {
      double d;
      if (TryStrToFloat(std::get<std::string>(value_), d)) return d;
      break;
    }
    default: break;
  }
  ConvertError("Double");
}

TDateTime TVariant::AsDateTime() const {
  if (Type() == TVarType::String) {
    TDateTime d;
    // Text is tried as a date only; it does not fall through to AsDouble as the other kinds do.
    if (TryStrToDateTime(std::get<std::string>(value_), d)) return d;
    ConvertError("Date");
  }
  return AsDouble();
}

std::string TVariant::AsString() const {
  switch (Type()) {
    // Null becomes empty text here and empty bytes in AsBytes, while the numeric conversions throw
    // for it.
    case TVarType::Null: return {};
    case TVarType::Boolean: return std::get<bool>(value_) ? "True" : "False";
    case TVarType::Integer: return IntToStr(std::get<int64_t>(value_));
    case TVarType::Double: return FloatToStr(std::get<double>(value_));
    case TVarType::Currency: return CurrToStr(std::get<CurrencyValue>(value_).v);
    case TVarType::DateTime: return DateTimeToStr(std::get<DateTimeValue>(value_).v);
    case TVarType::String: return std::get<std::string>(value_);
    case TVarType::Bytes: {
      const Bytes& b = *std::get<SharedBytes>(value_).bytes;
      return std::string(b.begin(), b.end());
    }
    case TVarType::Array: break;
  }
  ConvertError("String");
}

TVariant::Bytes TVariant::AsBytes() const {
  if (Type() == TVarType::Bytes) return *std::get<SharedBytes>(value_).bytes;
  if (Type() == TVarType::String) {
    const std::string& s = std::get<std::string>(value_);
    return Bytes(s.begin(), s.end());
  }
  if (IsNull()) return {};
  ConvertError("Bytes");
}

std::shared_ptr<const TVariant::Bytes> TVariant::SharedBytesValue() const {
  return Type() == TVarType::Bytes ? std::get<SharedBytes>(value_).bytes : nullptr;
}

const TVariant::Array& TVariant::AsArray() const {
  if (Type() != TVarType::Array) ConvertError("Array");
  return std::get<Array>(value_);
}

bool TVariant::operator==(const TVariant& other) const {
  // Numbers and dates compare by value whatever their kind.
  const auto by_value = [](const TVariant& v) {
    // Booleans are left out although IsNumeric counts them, so True does not equal the integer -1
    // even though AsDouble gives -1 for it.
    return (v.IsNumeric() && v.Type() != TVarType::Boolean) || v.Type() == TVarType::DateTime;
  };
  if (by_value(*this) && by_value(other)) return AsDouble() == other.AsDouble();
  // The remaining pairs need the same alternative: two nulls are equal, null and empty text are
  // not, and arrays compare element by element through this operator.
  return value_ == other.value_;
}
