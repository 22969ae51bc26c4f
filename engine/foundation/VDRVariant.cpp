/*
 * Holds one engine value of a changeable type and lets it be read, set, converted, calculated
 * with, compared and streamed. The bytes lie inline, in an engine block the value owns, in shared
 * memory or in a buffer it merely links to, and the storage mode decides how they are released.
 * Typed setters convert incoming data to the current type through SetDataValue, and typed getters
 * convert outwards through GetDataValue or CastToNewBuffer. Arithmetic brings both operands to a
 * common type, works in 64-bit integers or long double, and stores the result in that common type.
 * Size, type and null flag are kept apart from the buffer, so code that replaces the buffer must
 * also bring them up to date.
 */
#include "engine/foundation/VDRVariant.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <utility>

#include "engine/foundation/VDRCollation.h"
#include "engine/foundation/VDRError.h"
#include "engine/foundation/VDRMemoryManager.h"
#include "engine/foundation/VDRStream.h"
#include "platform/rtl/CodePage.h"

namespace {

// The range tests here and below depend on the order of the enumerators in TVDRBaseFieldType. A
// type inserted between the two ends of a range joins that group without any change here.
bool IsSignedInt(TVDRBaseFieldType T) { return T >= bftSignedInt8 && T <= bftSignedInt64; }
bool IsUnsignedInt(TVDRBaseFieldType T) { return T >= bftUnsignedInt8 && T <= bftUnsignedInt32; }
bool IsIntType(TVDRBaseFieldType T) { return IsSignedInt(T) || IsUnsignedInt(T); }
// bftCurrency lies outside the float range and is tested by itself. LoadFloat and StoreFloat
// handle it as an 8-byte double.
bool IsFloatType(TVDRBaseFieldType T) { return (T >= bftSingle && T <= bftExtended) || T == bftCurrency; }
bool IsAnsiText(TVDRBaseFieldType T) { return T == bftChar || T == bftVarchar; }

int32_t IntSize(TVDRBaseFieldType T) { return GetDataSizeInMemory(T, 0); }

// An integer buffer widened to 64 bits by its signedness.
int64_t LoadInt(const void* p, TVDRBaseFieldType T) {
  // Zeroed first because a short value fills just its low bytes on a little-endian machine. An
  // unsigned value is then already widened correctly.
  uint64_t raw = 0;
  const int32_t size = IntSize(T);
  std::memcpy(&raw, p, static_cast<size_t>(size));
  if (IsSignedInt(T) && size < 8) {
    // Moves the sign bit to bit 63 so that the shift back copies it downwards. For the 8-bit value
    // 0xFE the shift is 56, giving 0xFE00000000000000 and then -2.
    const int shift = 64 - size * 8;
    return static_cast<int64_t>(raw << shift) >> shift;
  }
  return static_cast<int64_t>(raw);
}

long double LoadFloat(const void* p, TVDRBaseFieldType T) {
  switch (T) {
    case bftSingle: {
      float f;
      std::memcpy(&f, p, 4);
      return f;
    }
    case bftExtended: {
      // Only 10 bytes are stored, while a long double can take more room in memory. Presetting it
      // keeps the padding defined.
      long double x = 0;
      std::memcpy(&x, p, 10);
      return x;
    }
    default: {
      double d;
      std::memcpy(&d, p, 8);
      return d;
    }
  }
}

// Writes x in the float type T into Buffer (at least 10 bytes).
void StoreFloat(uint8_t* Buffer, long double x, TVDRBaseFieldType T) {
  if (T == bftSingle) {
    const auto f = static_cast<float>(x);
    std::memcpy(Buffer, &f, 4);
  } else if (T == bftExtended) {
    std::memcpy(Buffer, &x, 10);
  } else {
    const auto d = static_cast<double>(x);
    std::memcpy(Buffer, &d, 8);
  }
}

const char* OperatorName(int Operation) {
  // Indexed by the numeric value of the operation, so the order must match the cases in IntegerOp:
  // 0 add, 1 subtract, 2 multiply, 3 divide, 4 modulo, 5 and, 6 or.
  static constexpr const char* kNames[] = {"+", "-", "*", "/", "% (Integer modulo)", "& (binary \"and\")",
                                           "| (binary \"or\")"};
  return kNames[Operation];
}

[[noreturn]] void RaiseDivisionError(const char* Message) {
  throw EVDRException(30128, "Division error: %s", Message);
}

}  // namespace

TVDRVariant::TVDRVariant(TVDRBaseFieldType DataType) : FDataType(DataType) {}

TVDRVariant::~TVDRVariant() {
  // An exception that left a destructor would end the program, so one raised while freeing stops
  // here.
  try {
    FreeBuffer();
  } catch (...) {
    // The block is released before an overrun is reported.
  }
}

TVDRVariant::TVDRVariant(TVDRVariant&& Other) noexcept { TakeOver(Other); }

TVDRVariant& TVDRVariant::operator=(TVDRVariant&& Other) noexcept {
  if (this != &Other) {
    try {
      FreeBuffer();
    } catch (...) {
      // Released already; the overrun has nowhere to go from a move.
    }
    TakeOver(Other);
  }
  return *this;
}

// Overwrites the storage fields without releasing anything, so this value must hold no buffer when
// it is called. The move assignment frees its own first.
void TVDRVariant::TakeOver(TVDRVariant& Other) noexcept {
  FDataType = Other.FDataType;
  FDataSize = Other.FDataSize;
  FIsNull = Other.FIsNull;
  FStorage = Other.FStorage;
  FPData = Other.FPData;
  if (FStorage == TStorage::Inline) {
    std::memcpy(FInline, Other.FInline, sizeof FInline);
    // Inline bytes live inside the object. The copied pointer would still refer to the other
    // value's bytes, so it is set to this one's.
    FPData = FInline;
  } else if (FStorage == TStorage::Shared) {
    // FShared has no automatic lifetime: it is built in place when the mode becomes Shared and
    // destroyed by hand. The moved-from pointer still needs its destructor, and setting the mode
    // to None afterwards prevents a second one.
    new (&FShared) std::shared_ptr<const void>(std::move(Other.FShared));
    Other.FShared.~shared_ptr();
  }
  // The source ends as a null value of its old type, with nothing left to free.
  Other.FPData = nullptr;
  Other.FStorage = TStorage::None;
  Other.FDataSize = 0;
  Other.FIsNull = true;
}

void TVDRVariant::FreeBuffer() {
  // Mode and pointer are reset before the release, so if freeing throws, the value is already
  // empty and a later call cannot free the block twice. Inline and linked bytes need no release.
  // Size and null flag are left for the caller to set.
  const TStorage held = std::exchange(FStorage, TStorage::None);
  void* data = std::exchange(FPData, nullptr);
  if (held == TStorage::Shared)
    FShared.~shared_ptr();
  else if (held == TStorage::Heap)
    MemoryManager.FreeMem(data);
}

// A block bigger than twice the value is given back rather than kept: a
// value that once held a large text or BLOB should not pin it.
void TVDRVariant::CopyInElsewhere(const void* Buffer, int32_t Size) {
  if (Size > 0 && Size <= kInlineSize) {
    // The bytes may be the shared ones, and FShared takes FInline's place.
    uint8_t bytes[kInlineSize];
    std::memcpy(bytes, Buffer, static_cast<size_t>(Size));
    FreeBuffer();
    std::memcpy(FInline, bytes, static_cast<size_t>(Size));
    FPData = FInline;
    FStorage = TStorage::Inline;
    return;
  }
  // With a block of 1000 bytes, values of 500 to 1000 bytes are written in place, while one of 400
  // bytes that is too large for inline storage gets a new block.
  if (FStorage == TStorage::Heap && Size > 0) {
    const int64_t capacity = MemoryManager.GetMemoryBufferSize(FPData);
    if (Size <= capacity && capacity <= int64_t{Size} * 2) {
      // The source may be a part of this same block, so the ranges can overlap.
      if (Buffer != FPData) std::memmove(FPData, Buffer, static_cast<size_t>(Size));
      return;
    }
  }
  // The new block is filled before the old one is freed because Buffer may point into the old one.
  // If the allocation throws, the previous value is still whole.
  vdr::engine_block copy(Size);
  std::memcpy(copy.data(), Buffer, static_cast<size_t>(Size));
  FreeBuffer();
  FPData = copy.release();
  FStorage = TStorage::Heap;
}

void TVDRVariant::ShareData(std::shared_ptr<const void> Owner, const void* Data, int32_t Size,
                            TVDRBaseFieldType DataType) {
  // Owner is passed by value, so the bytes survive this call even when this value held the last
  // other reference to them.
  FreeBuffer();
  new (&FShared) std::shared_ptr<const void>(std::move(Owner));
  FStorage = TStorage::Shared;
  // The bytes are not copied and may be in use by other holders. The cast only fits the field's
  // type; nothing may write through FPData in this mode.
  FPData = const_cast<void*>(Data);
  FDataSize = Size;
  FDataType = DataType;
  FIsNull = false;
}

void TVDRVariant::TakeBuffer(void* Buffer, int32_t Size, TVDRBaseFieldType DataType) {
  // Buffer must be an engine block, since FreeBuffer later returns it to MemoryManager. Ownership
  // passes here, and the caller must not free it.
  FreeBuffer();
  FPData = Buffer;
  FStorage = Buffer != nullptr ? TStorage::Heap : TStorage::None;
  FDataSize = Size;
  FDataType = DataType;
  FIsNull = false;
}

void TVDRVariant::Clear(TVDRBaseFieldType DataType) {
  FreeBuffer();
  FDataType = DataType;
  FDataSize = 0;
  FIsNull = true;
}

// Only the flag changes: the type stays, and so does any buffer until the next assignment or
// Clear. This is why SetDataType checks FPData even for a null value.
void TVDRVariant::SetNull(TVDRBaseFieldType) { FIsNull = true; }

void TVDRVariant::SetDataType(TVDRBaseFieldType Value) {
  if (GetIsNull()) {
    if (FPData != nullptr)
      Clear(Value);
    else
      FDataType = Value;
    return;
  }
  // Unlike Cast, this does not pass on a failed conversion: the value is lost and becomes a null
  // of the requested type.
  try {
    Cast(Value);
  } catch (const std::exception&) {
    Clear(Value);
  }
}

// Converts in place. Each path builds the result aside before replacing the old buffer, so a
// conversion that throws leaves the value unchanged.
void TVDRVariant::Cast(TVDRBaseFieldType NewDataType) {
  if (FDataType == NewDataType) return;
  if (GetIsNull()) {
    Clear(NewDataType);
    return;
  }
  if (FDataType == bftClob && NewDataType == bftVarchar) {
    // The CLOB's bytes with a terminator after them.
    vdr::engine_block text(int64_t{FDataSize} + 1);
    std::memcpy(text.data(), FPData, static_cast<size_t>(FDataSize));
    text.data()[FDataSize] = 0;
    TakeBuffer(text.release(), FDataSize + 1, bftVarchar);
    return;
  }
  uint8_t fixed[kFixedValueSize];
  // A size of 0 means that the target is a text, CLOB or BLOB, which has no fixed size and goes
  // through the block conversion below.
  if (const int32_t size = CastToFixedBuffer(FPData, FDataSize, FDataType, NewDataType, fixed)) {
    // The last argument asks for a copy, which is needed because the bytes are in a local array.
    SetData(fixed, size, NewDataType, true);
    return;
  }
  int32_t size = 0;
  void* converted = CastToNewBuffer(FPData, FDataSize, FDataType, NewDataType, size);
  TakeBuffer(converted, size, NewDataType);
}

void TVDRVariant::Assign(const TVDRVariant& Source, bool CopyDataFlag) {
  if (&Source == this) return;
  if (Source.FPData == nullptr) {
    Clear(Source.FDataType);
    // Clear has just set the null flag, so the source's own flag is put back over it.
    FIsNull = Source.FIsNull;
    return;
  }
  // A link to shared bytes keeps them alive like the source does.
  if (!CopyDataFlag && Source.FStorage == TStorage::Shared)
    ShareData(Source.FShared, Source.FPData, Source.FDataSize, Source.FDataType);
  else
    SetData(Source.FPData, Source.FDataSize, Source.FDataType, CopyDataFlag);
  // Storing the bytes marks the value as not null, but a source set to null by SetNull can still
  // hold a buffer. Its flag therefore has to be copied last.
  FIsNull = Source.FIsNull;
}

void TVDRVariant::LinkTo(const void* Buffer) {
  if (Buffer == FPData) return;  // linking to its own buffer keeps it as it is
  // Size, type and null flag are not touched, so the caller has to set them to match. The linked
  // bytes are never freed here and must outlive the link.
  FreeBuffer();
  FPData = const_cast<void*>(Buffer);
  FStorage = TStorage::Linked;
}

bool TVDRVariant::CopyDataToAddress(void* Buffer, int32_t MaxSize) const {
  // Returns false and leaves Buffer untouched for a null, and for a text of at most one byte. A
  // MaxSize of -1 turns off the size check below.
  if (GetIsNull() || (IsStringDataType() && FDataSize <= 1)) return false;
  if (MaxSize != -1 && FDataSize > MaxSize) throw EVDRException(20056, "Buffer size exceeded");
  std::memcpy(Buffer, FPData, static_cast<size_t>(FDataSize));
  return true;
}

void TVDRVariant::CheckDataForNull() const {
  if (GetIsNull()) throw EVDRException(30016, "Value is Null");
}

int32_t TVDRVariant::StrLen() const {
  if (GetIsNull() || !IsStringDataType()) return -1;
  // Works from the stored size less the terminator, without scanning the text. A wide "abc" takes
  // 8 bytes, and 8 / 2 - 1 gives 3; the narrow one takes 4 bytes and also gives 3.
  return IsWideStringDataType() ? FDataSize / 2 - 1 : FDataSize - 1;
}

void TVDRVariant::TryToReduceWideStringToAnsiString() {
  if (GetIsNull() || !IsWideStringDataType()) return;
  const std::u16string wide = AsWideString();
  const std::string ansi = WideToAnsi(wide);
  // The text is narrowed only if converting it back gives exactly the same characters. A single
  // character missing from the code page leaves the value wide.
  if (AnsiToWide(ansi) == wide) {
    // The type has to change first, because SetAsAnsiString converts to the current type and would
    // otherwise widen the text again.
    Clear(bftVarchar);
    SetAsAnsiString(ansi);
  }
}

// ------------------------------------------------------------ typed access

void TVDRVariant::SetDataValue(const void* Data, int32_t Size, TVDRBaseFieldType DataType) {
  // A value without a type takes the type of the first data it gets. From then on, incoming data
  // is converted to the type it already has.
  if (FDataType == bftUnknown) FDataType = DataType;
  // A text that is no more than its terminator, 2 bytes wide or 1 byte narrow, is stored as null.
  // An empty string and a null therefore cannot be told apart after setting.
  const bool emptyText = IsStringFieldType(DataType) && Size <= (IsWideStringFieldType(DataType) ? 2 : 1);
  if (Data == nullptr || emptyText) {
    FreeBuffer();
    FDataSize = 0;
    FIsNull = true;
    return;
  }
  if (FDataType == DataType) {
    CopyIn(Data, Size);
    FDataSize = Size;
    FIsNull = false;
    return;
  }
  // A value that cannot take the new one is left null, as it always was.
  FreeBuffer();
  uint8_t fixed[kFixedValueSize];
  if (const int32_t size = CastToFixedBuffer(Data, Size, DataType, FDataType, fixed)) {
    CopyIn(fixed, size);
    FDataSize = size;
    FIsNull = false;
    return;
  }
  int32_t size = 0;
  void* converted = CastToNewBuffer(Data, Size, DataType, FDataType, size);
  TakeBuffer(converted, size, FDataType);
}

void TVDRVariant::GetDataValue(void* Data, int32_t Size, TVDRBaseFieldType DataType) const {
  CheckDataForNull();
  if (FDataType == DataType) {
    // With equal types the shorter of the two sizes is copied, so a larger destination keeps its
    // remaining bytes as they were.
    std::memcpy(Data, FPData, static_cast<size_t>(std::min(Size, FDataSize)));
    return;
  }
  // When the types differ, exactly Size bytes are copied from the converted value. The caller must
  // pass the size that belongs to DataType, as AsExtended does with 10.
  uint8_t fixed[kFixedValueSize];
  if (CastToFixedBuffer(FPData, FDataSize, FDataType, DataType, fixed) > 0) {
    std::memcpy(Data, fixed, static_cast<size_t>(Size));
    return;
  }
  const vdr::engine_block converted(vdr::engine_block::adopt, CastToNewBuffer(FPData, FDataSize, FDataType, DataType));
  std::memcpy(Data, converted.data(), static_cast<size_t>(Size));
}

long double TVDRVariant::AsExtended() const {
  uint8_t bytes[16] = {};
  GetDataValue(bytes, 10, bftExtended);
  return LoadFloat(bytes, bftExtended);
}

void TVDRVariant::SetAsExtended(long double v) {
  uint8_t bytes[16] = {};
  StoreFloat(bytes, v, bftExtended);
  SetDataValue(bytes, 10, bftExtended);
}

std::string TVDRVariant::AsAnsiString() const {
  if (GetIsNull()) return {};
  const auto* p = static_cast<const char*>(FPData);
  // The text ends at its first zero byte, or at the stored size if there is none.
  if (IsAnsiText(FDataType)) return std::string(p, strnlen(p, static_cast<size_t>(FDataSize)));
  // The last stored byte of a BLOB is left out, as in AsVariant: a size of 5 yields 4 bytes. The
  // lower limit keeps a size of 0 from becoming a negative length.
  if (FDataType == bftBlob) return std::string(p, static_cast<size_t>(std::max(FDataSize - 1, 0)));
  int32_t size = 0;
  const vdr::engine_block converted(vdr::engine_block::adopt,
                                    CastToNewBuffer(FPData, FDataSize, FDataType, bftVarchar, size));
  // The converted size includes the terminator, which does not belong in the string.
  return std::string(reinterpret_cast<const char*>(converted.data()), static_cast<size_t>(size - 1));
}

std::u16string TVDRVariant::AsWideString() const {
  if (GetIsNull()) return {};
  if (IsWideStringDataType()) {
    const auto* p = static_cast<const char16_t*>(FPData);
    const size_t units = static_cast<size_t>(FDataSize) / 2;
    const char16_t* end = std::char_traits<char16_t>::find(p, units, u'\0');
    return std::u16string(p, end ? static_cast<size_t>(end - p) : units);
  }
  int32_t size = 0;
  const vdr::engine_block converted(vdr::engine_block::adopt,
                                    CastToNewBuffer(FPData, FDataSize, FDataType, bftWideVarchar, size));
  // The size is in bytes and includes a two-byte terminator: 8 bytes give 8 / 2 - 1 = 3
  // characters.
  return std::u16string(reinterpret_cast<const char16_t*>(converted.data()), static_cast<size_t>(size / 2 - 1));
}

void TVDRVariant::SetAsAnsiString(std::string_view v) {
  // A string_view need not end in a zero, so a copy supplies the terminator that the stored size
  // counts.
  const std::string text(v);
  SetDataValue(text.c_str(), static_cast<int32_t>(text.size() + 1), bftVarchar);
}

void TVDRVariant::SetAsWideString(std::u16string_view v) {
  const std::u16string text(v);
  SetDataValue(text.c_str(), static_cast<int32_t>((text.size() + 1) * 2), bftWideVarchar);
}

TVariant TVDRVariant::AsVariant() const {
  if (GetIsNull()) return TVariant::Null();
  switch (FDataType) {
    case bftChar:
    // Narrow text leaves as UTF-8, converted from code page 1252. Wide text reaches the same form
    // through WideToUtf8.
    case bftVarchar: return TVariant(rtl::cp1252_to_utf8(AsAnsiString()));
    case bftBlob: {
      const auto* p = static_cast<const uint8_t*>(FPData);
      return TVariant(TVariant::Bytes(p, p + std::max(FDataSize - 1, 0)));
    }
    case bftWideChar:
    case bftWideVarchar: return TVariant(WideToUtf8(AsWideString()));
    case bftSignedInt8:
    case bftSignedInt16:
    case bftSignedInt32:
    case bftSignedInt64:
    case bftUnsignedInt8:
    case bftUnsignedInt16:
    case bftUnsignedInt32: return TVariant(static_cast<long long>(LoadInt(FPData, FDataType)));
    case bftSingle:
    case bftDouble:
    case bftExtended:
    // Extended values are rounded to double here, so digits beyond its precision are lost.
    case bftCurrency: return TVariant(static_cast<double>(LoadFloat(FPData, FDataType)));
    case bftDate: return TVariant::FromDateTime(AsTDate());
    case bftTime: return TVariant::FromDateTime(AsTTime());
    case bftDateTime: return TVariant::FromDateTime(AsTDateTime());
    case bftLogical: return TVariant(AsBoolean());
    // A CLOB is not among the cases above and ends here, as does a value that is not null but has
    // no known type.
    default: throw EVDRException(30114, "Unsupported Variant Type %s", BftToStr(FDataType));
  }
}

void TVDRVariant::SetAsVariant(const TVariant& v) {
  switch (v.Type()) {
    case TVarType::Null: SetNull(FDataType); break;
    case TVarType::Boolean: SetAsBoolean(v.AsBoolean()); break;
    case TVarType::Integer: {
      const int64_t i = v.AsInt64();
      // 2147483647 still goes in as a 32-bit integer, while 2147483648 takes the 64-bit setter.
      if (i >= std::numeric_limits<int32_t>::min() && i <= std::numeric_limits<int32_t>::max())
        SetAsInteger(static_cast<int32_t>(i));
      else
        SetAsInt64(i);
      break;
    }
    case TVarType::Double: SetAsDouble(v.AsDouble()); break;
    case TVarType::Currency: SetAsCurrency(v.AsDouble()); break;
    case TVarType::DateTime: SetAsTDateTime(v.AsDateTime()); break;
    case TVarType::String: SetAsWideString(Utf8ToWide(v.AsString())); break;
    default: throw EVDRException(30113, "Unsupported Variant Type %s", static_cast<int>(v.Type()));
  }
}

// -------------------------------------------------------------- arithmetic

void TVDRVariant::Add(const TVDRVariant& Value) { Calculate(Value, Op::Add); }
void TVDRVariant::Sub(const TVDRVariant& Value) { Calculate(Value, Op::Sub); }
void TVDRVariant::Mul(const TVDRVariant& Value) { Calculate(Value, Op::Mul); }
void TVDRVariant::Division(const TVDRVariant& Value) { Calculate(Value, Op::Division); }
void TVDRVariant::Modulo(const TVDRVariant& Value) { Calculate(Value, Op::Modulo); }
void TVDRVariant::BinaryAND(const TVDRVariant& Value) { Calculate(Value, Op::And); }
void TVDRVariant::BinaryOr(const TVDRVariant& Value) { Calculate(Value, Op::Or); }

namespace {

[[noreturn]] void RaiseOperatorError(int Operation) {
  const char* name = OperatorName(Operation);
  switch (Operation) {
    case 0: throw EVDRException(30124, "Non-numeric argument in numeric operator '%s'", name);
    case 1: throw EVDRException(30125, "Non-numeric argument in numeric operator '%s'", name);
    case 2: throw EVDRException(30126, "Non-numeric argument in numeric operator '%s'", name);
    case 3: throw EVDRException(30127, "Non-numeric argument in numeric operator '%s'", name);
    default: throw EVDRException(30127, "Integer Datatype required in binary operator '%s'", name);
  }
}

int64_t IntegerOp(int64_t a, int64_t b, int Operation) {
  // Addition, subtraction and multiplication run on unsigned values, where overflow wraps around.
  // The same overflow in signed arithmetic would be undefined behaviour.
  const auto ua = static_cast<uint64_t>(a);
  const auto ub = static_cast<uint64_t>(b);
  switch (Operation) {
    case 0: return static_cast<int64_t>(ua + ub);
    case 1: return static_cast<int64_t>(ua - ub);
    case 2: return static_cast<int64_t>(ua * ub);
    case 3:
    case 4:
      if (b == 0) RaiseDivisionError("Division by zero");
      // The lowest 64-bit integer divided by -1 does not fit and can trap in the processor.
      // Negating it as unsigned wraps it back to itself instead, and the remainder by -1 is 0 for
      // every dividend.
      if (b == -1) return Operation == 3 ? static_cast<int64_t>(0 - ua) : 0;
      // C++ division truncates towards zero, so -7 / 2 is -3 and -7 % 2 is -1.
      return Operation == 3 ? a / b : a % b;
    case 5: return a & b;
    default: return a | b;
  }
}

long double FloatOp(long double a, long double b, int Operation) {
  switch (Operation) {
    case 0: return a + b;
    case 1: return a - b;
    case 2: return a * b;
    case 3:
      // Raises an error rather than letting an infinity or NaN into the value: 0 / 0 reports an
      // invalid operation, 5 / 0 a division by zero.
      if (b == 0) RaiseDivisionError(a == 0 ? "Invalid floating point operation" : "Floating point division by zero");
      return a / b;
    default: RaiseOperatorError(Operation);
  }
}

// Day numbers and milliseconds kept apart, then the time brought into one day.
TVDRDateTime DateTimeOp(TVDRDateTime a, TVDRDateTime b, int Operation) {
  if (Operation > 3) RaiseOperatorError(Operation);
  int64_t days = IntegerOp(a.Date, b.Date, Operation);
  int64_t ms = IntegerOp(a.Time, b.Time, Operation);
  // 23:00 plus 2:00 is 90000000 ms, which carries one day and leaves 3600000 ms, or 1:00.
  days += ms / VDRMSecsPerDay;
  ms %= VDRMSecsPerDay;
  // The remainder keeps the sign of a negative time, so a day is borrowed: 1:00 minus 2:00 is
  // -3600000 ms, which becomes 82800000 ms, or 23:00, on the day before.
  if (ms < 0) {
    days -= 1;
    ms += VDRMSecsPerDay;
  }
  return {static_cast<TVDRDate>(days), static_cast<TVDRTime>(ms)};
}

}  // namespace

void TVDRVariant::Calculate(const TVDRVariant& Right, Op Operation) {
  const int op = static_cast<int>(Operation);
  // A null operand makes the result null, except that adding a null to a text leaves the text as
  // it is.
  if (Right.GetIsNull()) {
    if (!(Operation == Op::Add && IsStringDataType())) SetNull(FDataType);
    return;
  }
  if (GetIsNull()) {
    // A null text plus a value becomes a copy of that value, including its type. For any other
    // operator or type, a null on the left stays null.
    if (Operation == Op::Add && IsStringDataType()) Assign(Right, true);
    return;
  }
  const TVDRBaseFieldType common = GetCommonDataType(FDataType, Right.FDataType, false);
  const bool supported = IsStringFieldType(common) || IsIntType(common) || IsFloatType(common) ||
                         IsDateTimeFieldType(common) || common == bftLogical;
  if (!supported) RaiseOperatorError(op);

  // Work on copies so that a failed conversion leaves this value as it was;
  // an operand of the common type already is read where it stands.
  TVDRVariant left;
  const void* a = FPData;
  // Texts are copied even when the type already fits, because left is also where the joined text
  // is built.
  if (FDataType != common || IsStringFieldType(common)) {
    left.Assign(*this, true);
    left.Cast(common);
    a = left.FPData;
  }
  if (IsStringFieldType(common)) {
    if (Operation != Op::Add) RaiseOperatorError(op);
    if (IsWideStringFieldType(common))
      left.SetAsWideString(left.AsWideString() + Right.AsWideString());
    else
      left.SetAsAnsiString(left.AsAnsiString() + Right.AsAnsiString());
    // This value is replaced only after the whole text has been joined, so adding a value to
    // itself works.
    Assign(left, true);
    return;
  }
  TVDRVariant right;
  const void* b = Right.FPData;
  if (Right.FDataType != common) {
    right.Assign(Right, true);
    right.Cast(common);
    b = right.FPData;
  }
  uint8_t result[16] = {};
  if (IsIntType(common)) {
    const int64_t r = IntegerOp(LoadInt(a, common), LoadInt(b, common), op);
    // Only the low bytes that fit the common type are kept. If that type is bftSignedInt8, 100 +
    // 100 gives 200, stored as 0xC8 and read back as -56.
    std::memcpy(result, &r, static_cast<size_t>(IntSize(common)));
  } else if (IsFloatType(common)) {
    StoreFloat(result, FloatOp(LoadFloat(a, common), LoadFloat(b, common), op), common);
  } else if (common == bftDate || common == bftTime) {
    if (op > 3) RaiseOperatorError(op);
    // A date or a time alone is calculated as a plain 32-bit count. Unlike in DateTimeOp, a time
    // is not brought back into one day.
    const int64_t r = IntegerOp(LoadInt(a, bftSignedInt32), LoadInt(b, bftSignedInt32), op);
    std::memcpy(result, &r, 4);
  } else if (common == bftDateTime) {
    TVDRDateTime x, y;
    std::memcpy(&x, a, 8);
    std::memcpy(&y, b, 8);
    const TVDRDateTime r = DateTimeOp(x, y, op);
    std::memcpy(result, &r, 8);
  } else {
    if (Operation == Op::Modulo) RaiseOperatorError(op);
    // Flags are 16-bit integers: any value other than 0 reads as true, and true is written as -1.
    const bool x = LoadInt(a, bftSignedInt16) != 0;
    const bool y = LoadInt(b, bftSignedInt16) != 0;
    const int16_t r = (Operation == Op::And ? (x && y) : (x || y)) ? -1 : 0;
    std::memcpy(result, &r, 2);
  }
  // The value takes on the common type, so adding a wider operand can change the type of the left
  // side for good.
  SetData(result, GetDataSizeInMemory(common, 0), common, true);
}

void TVDRVariant::InvertValue() {
  if (GetIsNull()) return;
  uint8_t result[16] = {};
  if (IsIntType(FDataType) || FDataType == bftDate) {
    // Unsigned values are negated as the signed type of their width.
    const TVDRBaseFieldType T = FDataType == bftDate ? bftSignedInt32 : FDataType;
    // Negating as unsigned keeps the lowest value free of overflow: for 8 bits, -128 becomes 128,
    // whose low byte 0x80 is -128 again.
    const auto r = static_cast<int64_t>(0 - static_cast<uint64_t>(LoadInt(FPData, T)));
    // All 8 bytes are written, but SetData below takes only the size of the type, which picks the
    // low bytes.
    std::memcpy(result, &r, 8);
  } else if (IsFloatType(FDataType)) {
    StoreFloat(result, -LoadFloat(FPData, FDataType), FDataType);
  } else if (FDataType == bftLogical) {
    const int16_t r = LoadInt(FPData, bftSignedInt16) != 0 ? 0 : -1;
    std::memcpy(result, &r, 2);
  } else {
    // Texts, times and combined date and time values end here, although a plain date is negated as
    // a day number.
    throw EVDRException(30123, "Cannot invert value with non-numeric type '%s'", BftToStr(FDataType));
  }
  SetData(result, GetDataSizeInMemory(FDataType, 0), FDataType, true);
}

// -------------------------------------------------------------- comparison

TVDRCompareResult TVDRVariant::Compare(const TVDRVariant& Value, bool TrueFalseNullLogic, bool CaseInsensitive,
                                       bool PartialKey) const {
  // For a partial key the comparison stops at the length of Value, so a stored "abcd" equals the
  // key "ab". The rule is one-sided: the key must be the argument. For a null or a value that is
  // not text, StrLen gives -1, which sets no limit.
  const TVDRCompareResult r =
      CompareValueBuffers(FPData, Value.FPData, FDataType, Value.FDataType, GetIsNull(), Value.GetIsNull(),
                          PartialKey ? Value.StrLen() : -1, CaseInsensitive, FDataSize, Value.FDataSize);
  // With three-valued logic the caller sees which side was null. Otherwise a null sorts below
  // every value and two nulls are equal.
  if (TrueFalseNullLogic) return r;
  switch (r) {
    case cmprLeftNull: return cmprLower;
    case cmprRightNull: return cmprGreater;
    case cmprBothNull: return cmprEqual;
    default: return r;
  }
}

// ------------------------------------------------------------- stream form

void TVDRVariant::SaveToStream(TStream& Stream) const {
  // The record is a type byte, a null byte (255 or 0), a 4-byte size and then the data.
  // LoadFromStream reads the same order, so the two must change together.
  const auto type = static_cast<uint8_t>(FDataType);
  const uint8_t null = GetIsNull() ? 255 : 0;
  SaveDataToStream(&type, 1, Stream, 10179);
  SaveDataToStream(&null, 1, Stream, 10180);
  // A null is complete after two bytes; a size written here would be read as the start of the next
  // record.
  if (null != 0) return;
  SaveDataToStream(&FDataSize, 4, Stream, 10181);
  SaveDataToStream(FPData, FDataSize, Stream, 10182);
}

void TVDRVariant::LoadFromStream(TStream& Stream) {
  // Starting from a cleared value means that a read that fails part-way leaves a null, not a mix
  // of old and new data.
  Clear(bftUnknown);
  uint8_t type = 0;
  uint8_t null = 0;
  int32_t size = 0;
  LoadDataFromStream(&type, 1, Stream, 10183);
  LoadDataFromStream(&null, 1, Stream, 10184);
  FDataType = static_cast<TVDRBaseFieldType>(type);
  // The value was cleared above, so it is already null and now has the stored type.
  if (null != 0) return;
  LoadDataFromStream(&size, 4, Stream, 10185);
  // The size comes from a file: never allocate more than the stream still holds.
  const int64_t position = Stream.Position();
  const int64_t available = Stream.Size() - position;
  // A size of zero is refused as well as a negative one, since a value that is not null must have
  // at least one byte.
  if (size <= 0 || size > available) {
    throw EVDRException(10186,
                        "Cannot read from stream. Position = %d, Stream size = %d, Block size = %d, Bytes Read = %d",
                        position, Stream.Size(), size, int64_t{0});
  }
  vdr::engine_block data(size);
  LoadDataFromStream(data.data(), size, Stream, 10186);
  // Until this release the local block owns the memory and frees it if the read throws.
  TakeBuffer(data.release(), size, FDataType);
}
