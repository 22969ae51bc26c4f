#pragma once
// TVDRVariant: one engine value of a storage type, or null. Its buffer holds
// the value exactly as a record buffer does, so that it moves to and from a
// record with one block copy. A value of up to kInlineSize bytes (every
// number, date, time and flag, and short texts) is kept inside the variant;
// only a larger one takes a block of the memory manager, as a grouped or
// sorted result holds a value per column and row and a block each was a
// sixth of such a statement.

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "engine/foundation/VDRDate.h"
#include "engine/foundation/VDRMemoryManager.h"
#include "engine/foundation/VDRTypes.h"
#include "engine/foundation/VDRValueConvert.h"
#include "platform/db/Variant.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Stream.h"

class TVDRVariant {
 public:
  // The largest value that needs no block of its own.
  static constexpr int32_t kInlineSize = 24;

  explicit TVDRVariant(TVDRBaseFieldType DataType = bftUnknown);
  ~TVDRVariant();
  TVDRVariant(const TVDRVariant&) = delete;
  TVDRVariant& operator=(const TVDRVariant&) = delete;
  TVDRVariant(TVDRVariant&& Other) noexcept;
  TVDRVariant& operator=(TVDRVariant&& Other) noexcept;

  TVDRBaseFieldType DataType() const { return FDataType; }
  int32_t DataSize() const { return FDataSize; }
  bool IsNull() const { return GetIsNull(); }
  bool GetIsNull() const { return FIsNull || FPData == nullptr; }
  const void* pData() const { return FPData; }
  bool IsDataLinked() const { return FStorage == TStorage::Linked || FStorage == TStorage::Shared; }

  // Frees an owned buffer; the value becomes a null of DataType.
  void Clear(TVDRBaseFieldType DataType);
  // Sets only the null flag; buffer and type stay.
  void SetNull(TVDRBaseFieldType DataType);
  // Converts a value (a null one only takes the type); a value that cannot
  // be converted becomes a null of the new type.
  void SetDataType(TVDRBaseFieldType Value);
  // Converts a value in place; conversion errors propagate.
  void Cast(TVDRBaseFieldType NewDataType);
  // Takes Source's type, size and null flag; without CopyDataFlag the value
  // links to Source's buffer instead of copying it.
  void Assign(const TVDRVariant& Source, bool CopyDataFlag);
  // Without CopyDataFlag the value links to Buffer, which must outlive it.
  void SetData(const void* Buffer, int32_t Size, TVDRBaseFieldType DataType, bool CopyDataFlag) {
    if (CopyDataFlag) CopyIn(Buffer, Size);
    else LinkTo(Buffer);
    FDataSize = Size;
    FDataType = DataType;
    FIsNull = false;
  }
  // Takes over Block's Size bytes as the value's own buffer, without a copy.
  void TakeData(vdr::engine_block& Block, int32_t Size, TVDRBaseFieldType DataType) {
    TakeBuffer(Block.release(), Size, DataType);
  }
  // Links to Size bytes at Data that Owner keeps alive and nobody changes
  // (a stored BLOB value read once): the value and every value linked to
  // it share them, without a copy, for as long as any of them holds them.
  void ShareData(std::shared_ptr<const void> Owner, const void* Data, int32_t Size, TVDRBaseFieldType DataType);
  // The keeper of shared bytes the value links to; null otherwise.
  const std::shared_ptr<const void>& SharedOwner() const {
    return FStorage == TStorage::Shared ? FShared : kNoOwner;
  }
  // False for a null value and an empty 8-bit text; MaxSize -1: no limit.
  bool CopyDataToAddress(void* Buffer, int32_t MaxSize) const;
  void CheckDataForNull() const;
  // Characters of a text value, -1 for anything else.
  int32_t StrLen() const;

  bool IsNumericDataType() const { return IsNumericFieldType(FDataType); }
  bool IsStringDataType() const { return IsStringFieldType(FDataType); }
  bool IsWideStringDataType() const { return IsWideStringFieldType(FDataType); }
  bool IsBlobDataType() const { return IsBLOBFieldType(FDataType); }
  bool IsDateTimeDataType() const { return IsDateTimeFieldType(FDataType); }

  void TryToReduceWideStringToAnsiString();

  // Typed access. A setter stores in the value's own type when it has one;
  // a getter converts. Reading a null as text gives an empty text, as
  // anything else raises "Value is Null".
  int8_t AsShortint() const { return Get<int8_t>(bftSignedInt8); }
  int16_t AsSmallint() const { return Get<int16_t>(bftSignedInt16); }
  int32_t AsInteger() const { return Get<int32_t>(bftSignedInt32); }
  int64_t AsInt64() const { return Get<int64_t>(bftSignedInt64); }
  uint8_t AsByte() const { return Get<uint8_t>(bftUnsignedInt8); }
  uint16_t AsWord() const { return Get<uint16_t>(bftUnsignedInt16); }
  uint32_t AsCardinal() const { return Get<uint32_t>(bftUnsignedInt32); }
  uint32_t AsLongWord() const { return AsCardinal(); }
  float AsSingle() const { return Get<float>(bftSingle); }
  double AsDouble() const { return Get<double>(bftDouble); }
  long double AsExtended() const;
  // 8-bit text in the system code page (Windows-1252).
  std::string AsAnsiString() const;
  std::u16string AsWideString() const;
  TVDRDate AsVDRDate() const { return Get<TVDRDate>(bftDate); }
  TVDRTime AsVDRTime() const { return Get<TVDRTime>(bftTime); }
  TVDRDateTime AsVDRDateTime() const { return Get<TVDRDateTime>(bftDateTime); }
  TDateTime AsTDate() const { return VDRDateToDate(AsVDRDate()); }
  TDateTime AsTTime() const { return VDRTimeToTime(AsVDRTime()); }
  TDateTime AsTDateTime() const { return VDRDateTimeToDateTime(AsVDRDateTime()); }
  bool AsBoolean() const { return Get<int16_t>(bftLogical) != 0; }
  bool AsLogical() const { return AsBoolean(); }
  double AsCurrency() const { return Get<double>(bftCurrency); }
  TVariant AsVariant() const;

  void SetAsShortint(int8_t v) { Set(v, bftSignedInt8); }
  void SetAsSmallint(int16_t v) { Set(v, bftSignedInt16); }
  void SetAsInteger(int32_t v) { Set(v, bftSignedInt32); }
  void SetAsInt64(int64_t v) { Set(v, bftSignedInt64); }
  void SetAsByte(uint8_t v) { Set(v, bftUnsignedInt8); }
  void SetAsWord(uint16_t v) { Set(v, bftUnsignedInt16); }
  void SetAsCardinal(uint32_t v) { Set(v, bftUnsignedInt32); }
  void SetAsLongWord(uint32_t v) { SetAsCardinal(v); }
  void SetAsSingle(float v) { Set(v, bftSingle); }
  void SetAsDouble(double v) { Set(v, bftDouble); }
  void SetAsExtended(long double v);
  // An empty text makes the value null.
  void SetAsAnsiString(std::string_view v);
  void SetAsWideString(std::u16string_view v);
  void SetAsVDRDate(TVDRDate v) { Set(v, bftDate); }
  void SetAsVDRTime(TVDRTime v) { Set(v, bftTime); }
  void SetAsVDRDateTime(TVDRDateTime v) { Set(v, bftDateTime); }
  void SetAsTDate(TDateTime v) { SetAsVDRDate(DateToVDRDate(v)); }
  void SetAsTTime(TDateTime v) { SetAsVDRTime(TimeToVDRTime(v)); }
  void SetAsTDateTime(TDateTime v) { SetAsVDRDateTime(DateTimeToVDRDateTime(v)); }
  void SetAsBoolean(bool v) { Set(static_cast<int16_t>(v ? -1 : 0), bftLogical); }
  void SetAsLogical(bool v) { SetAsBoolean(v); }
  void SetAsCurrency(double v) { Set(v, bftCurrency); }
  void SetAsVariant(const TVariant& v);

  // In-place arithmetic with a second value, in the common type of both.
  void Add(const TVDRVariant& Value);
  void Sub(const TVDRVariant& Value);
  void Mul(const TVDRVariant& Value);
  void Division(const TVDRVariant& Value);
  void Modulo(const TVDRVariant& Value);
  void BinaryAND(const TVDRVariant& Value);
  void BinaryOr(const TVDRVariant& Value);
  // Unary minus.
  void InvertValue();

  // This value (left) against Value (right). Without TrueFalseNullLogic a
  // null sorts first; with PartialKey texts compare on Value's length.
  TVDRCompareResult Compare(const TVDRVariant& Value, bool TrueFalseNullLogic, bool CaseInsensitive,
                            bool PartialKey) const;

  void SaveToStream(TStream& Stream) const;
  void LoadFromStream(TStream& Stream);

 private:
  enum class Op { Add, Sub, Mul, Division, Modulo, And, Or };
  // What FPData points to: nothing, FInline, a block the value owns, bytes
  // somebody else keeps, or bytes FShared keeps alive.
  enum class TStorage : uint8_t { None, Inline, Heap, Linked, Shared };

  static inline const std::shared_ptr<const void> kNoOwner{};

  template <class T>
  void Set(T v, TVDRBaseFieldType DataType) {
    SetDataValue(&v, sizeof v, DataType);
  }
  template <class T>
  T Get(TVDRBaseFieldType DataType) const {
    T v{};
    GetDataValue(&v, sizeof v, DataType);
    return v;
  }
  // Stores Size bytes given in DataType; a text of one terminator or less
  // makes the value null.
  void SetDataValue(const void* Data, int32_t Size, TVDRBaseFieldType DataType);
  // Copies the value, converted to DataType, into Size bytes at Data.
  void GetDataValue(void* Data, int32_t Size, TVDRBaseFieldType DataType) const;
  void FreeBuffer();
  // Makes the value own a copy of Size bytes at Buffer, which may lie in the
  // value's own buffer; a block it owns already is written over when it fits.
  // A value that fits its own bytes is the path of every number and date a
  // query moves, and takes no call.
  void CopyIn(const void* Buffer, int32_t Size) {
    if (Size > 0 && Size <= kInlineSize && FStorage != TStorage::Shared && FStorage != TStorage::Heap) {
      if (Buffer != FInline) CopyInline(FInline, Buffer, Size);
      FPData = FInline;
      FStorage = TStorage::Inline;
      return;
    }
    CopyInElsewhere(Buffer, Size);
  }
  void CopyInElsewhere(const void* Buffer, int32_t Size);
  // Most values are numbers and dates of 8 or 4 bytes: those are one word.
  static void CopyInline(uint8_t* To, const void* From, int32_t Size) {
    if (Size == 8) {
      uint64_t word;
      std::memcpy(&word, From, sizeof word);
      std::memcpy(To, &word, sizeof word);
    } else if (Size == 4) {
      uint32_t word;
      std::memcpy(&word, From, sizeof word);
      std::memcpy(To, &word, sizeof word);
    } else {
      std::memmove(To, From, static_cast<size_t>(Size));
    }
  }
  void LinkTo(const void* Buffer);
  // Takes Other's value and buffer; this value holds no buffer before.
  void TakeOver(TVDRVariant& Other) noexcept;
  void TakeBuffer(void* Buffer, int32_t Size, TVDRBaseFieldType DataType);
  void Calculate(const TVDRVariant& Right, Op Operation);

  void* FPData = nullptr;
  // The keeper lives only while FStorage is Shared: shared bytes are never
  // inline, so the two take the same place.
  union {
    // Every stored type is read at an address aligned to 8 (an extended
    // float is only ever copied out).
    alignas(8) uint8_t FInline[kInlineSize];
    std::shared_ptr<const void> FShared;
  };
  int32_t FDataSize = 0;
  TVDRBaseFieldType FDataType = bftUnknown;
  TStorage FStorage = TStorage::None;
  bool FIsNull = true;
};
