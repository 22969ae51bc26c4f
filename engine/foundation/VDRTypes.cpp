/*
 * Maps between the engine's storage types, its declared types, the platform's dataset field types
 * and SQL names, and moves single values between buffers and dataset fields. The mappings are
 * searches of SQLFieldTypes in which the first matching row wins, so the order of that table
 * decides the answer wherever rows share a value. GetDataSizeInMemory fixes how many bytes a value
 * takes, and AllocMemAndSetData relies on it for its copies. AssignField picks a route by the
 * types of both fields, with raw BLOB streams, text or the platform's own Assign as the means.
 */
#include "engine/foundation/VDRTypes.h"

#include <array>
#include <cstring>
#include <limits>
#include <string_view>

#include "engine/foundation/VDRCollation.h"
#include "engine/foundation/VDRError.h"
#include "engine/foundation/VDRMemoryManager.h"
#include "engine/foundation/VDRSQLTypeTable.h"
#include "platform/db/DB.h"
#include "platform/db/Field.h"
#include "platform/rtl/Stream.h"
#include "platform/rtl/Strings.h"

namespace {

// Returns a pointer into the table itself, or nullptr without a match; each caller chooses its own
// fallback or error.
template <class Match>
const TSQLFieldType* FirstRow(Match match) {
  for (const auto& row : SQLFieldTypes)
    if (match(row)) return &row;
  return nullptr;
}

}  // namespace

namespace {

// A declared size near the int range (VARCHAR(2147483647), or a size read
// from a file) must not wrap into a small buffer size.
int32_t checked_text_size(int32_t Size, int64_t UnitBytes) {
  // The extra unit is room for the terminator: size 10 takes 11 bytes as 8-bit text and 22 as wide
  // text. The product is formed in 64 bits, so 2147483647 wide characters give 4294967296 and are
  // refused instead of wrapping to 0.
  const int64_t bytes = (static_cast<int64_t>(Size) + 1) * UnitBytes;
  if (Size < 0 || bytes > std::numeric_limits<int32_t>::max())
    throw EVDRException(20174, "Field size %d is too large for a record", Size);
  return static_cast<int32_t>(bytes);
}

}  // namespace

int32_t GetDataSizeInMemory(TVDRBaseFieldType DataType, int32_t Size) {
  switch (DataType) {
    case bftChar:
    case bftVarchar:
    case bftBytes:
    case bftVarBytes:
      return checked_text_size(Size, 1);
    case bftWideChar:
    case bftWideVarchar:
      return checked_text_size(Size, 2);
    case bftSignedInt8:
    case bftUnsignedInt8:
      return 1;
    case bftSignedInt16:
    case bftUnsignedInt16:
    case bftLogical:
      return 2;
    case bftSignedInt32:
    case bftUnsignedInt32:
    case bftSingle:
    case bftDate:
    case bftTime:
      return 4;
    case bftSignedInt64:
    case bftDouble:
    case bftDateTime:
    case bftCurrency:
      return 8;
    case bftExtended:
    // The three BLOB types take a fixed 10 bytes whatever the length of their content, and Size is
    // ignored.
    case bftBlob:
    case bftClob:
    case bftWideClob:
      return 10;
    case bftUnknown:
    case bftBFile:
      break;
  }
  throw EVDRException(30050, "Unknown DataType: '%s'", BftToStr(DataType));
}

// Asked for every value an operator reads: the type table is searched once
// per type, not at each call.
TVDRBaseFieldType AdvancedFieldTypeToBaseFieldType(TVDRAdvancedFieldType Aft) {
  static const auto kBaseOf = [] {
    // One slot for each value a uint8_t can hold, so an ordinal outside the enum still indexes
    // within the array and yields bftUnknown when no row has it.
    std::array<TVDRBaseFieldType, 256> base{};
    for (size_t k = 0; k < base.size(); ++k) {
      const auto* row = FirstRow([&](const TSQLFieldType& r) { return r.AdvancedFieldType == static_cast<TVDRAdvancedFieldType>(k); });
      base[k] = row ? row->BaseFieldType : bftUnknown;
    }
    return base;
  }();
  return kBaseOf[Aft];
}

// There are more declared types than base types, so going from a declared type to its base and
// back may give another declared type: the one in the first row with that base.
TVDRAdvancedFieldType BaseFieldTypeToAdvancedFieldType(TVDRBaseFieldType Bft) {
  const auto* row = FirstRow([&](const TSQLFieldType& r) { return r.BaseFieldType == Bft; });
  return row ? row->AdvancedFieldType : aftUnknown;
}

TVDRAdvancedFieldType FieldTypeToVDRAdvFieldType(TFieldType Ft) {
  const auto* row = FirstRow([&](const TSQLFieldType& r) { return r.FieldType == Ft; });
  // The message carries the ordinal of the platform type, since there is no row to take a name
  // from.
  if (row == nullptr) throw EVDRException(30289, "Unknown DataType: '%s'", std::to_string(static_cast<int>(Ft)));
  return row->AdvancedFieldType;
}

TFieldType VDRAdvFieldTypeToFieldType(TVDRAdvancedFieldType Aft) {
  const auto* row = FirstRow([&](const TSQLFieldType& r) { return r.AdvancedFieldType == Aft; });
  return row ? row->FieldType : ftUnknown;
}

std::string AftToStr(TVDRAdvancedFieldType Aft) {
  const auto* row = FirstRow([&](const TSQLFieldType& r) { return r.AdvancedFieldType == Aft; });
  return row ? std::string(row->SqlName) : "Unknown";
}

std::string BftToStr(TVDRBaseFieldType Bft) {
  const auto* row = FirstRow([&](const TSQLFieldType& r) { return r.BaseFieldType == Bft; });
  return row ? std::string(row->SqlName) : "Unknown";
}

TVDRAdvancedFieldType SqlNameToAdvancedFieldType(const std::string& Name) {
  // Only the argument is upper-cased, so a name in the table must itself be in upper case to be
  // found.
  const std::string upper = UpperCase(Name);
  const auto* row = FirstRow([&](const TSQLFieldType& r) { return r.SqlName == upper; });
  return row ? row->AdvancedFieldType : aftUnknown;
}

bool IsBLOBFieldType(TVDRBaseFieldType T) { return T == bftBlob || T == bftClob || T == bftWideClob; }

bool IsBLOBFieldType(TVDRAdvancedFieldType T) {
  return T == aftBlob || T == aftGraphic || T == aftMemo || T == aftFormattedMemo || T == aftWideMemo;
}

bool IsStringFieldType(TVDRBaseFieldType T) {
  return T == bftChar || T == bftWideChar || T == bftVarchar || T == bftWideVarchar;
}

bool IsStringFieldType(TVDRAdvancedFieldType T) {
  // A GUID counts as a string here although IsSizebleFieldType does not give it a declared length.
  return T == aftChar || T == aftString || T == aftWideChar || T == aftWideString || T == aftGuid;
}

bool IsWideStringFieldType(TVDRBaseFieldType T) { return T == bftWideChar || T == bftWideVarchar; }

bool IsWideStringFieldType(TVDRAdvancedFieldType T) { return T == aftWideChar || T == aftWideString; }

// Relies on the eight-, sixteen-, thirty-two- and sixty-four-bit types standing together in the
// enum, signed before unsigned; a type inserted between them would count as an integer.
bool IsIntegerFieldType(TVDRBaseFieldType T) { return T >= bftSignedInt8 && T <= bftUnsignedInt32; }

// bftCurrency stands after the dates and BLOBs in the enum, outside the range, and so needs its
// own test.
bool IsNumericFieldType(TVDRBaseFieldType T) { return (T >= bftSignedInt8 && T <= bftExtended) || T == bftCurrency; }

bool IsNumericFieldType(TVDRAdvancedFieldType T) { return IsNumericFieldType(AdvancedFieldTypeToBaseFieldType(T)); }

bool IsDateTimeFieldType(TVDRBaseFieldType T) { return T == bftDate || T == bftTime || T == bftDateTime; }

bool IsDateTimeFieldType(TVDRAdvancedFieldType T) { return IsDateTimeFieldType(AdvancedFieldTypeToBaseFieldType(T)); }

bool IsBytesFieldType(TVDRAdvancedFieldType T) { return T == aftBytes || T == aftVarBytes; }

// Another range over the enum order: the auto-increment types must stay contiguous from aftAutoInc
// to aftAutoIncCardinal.
bool IsAutoincFieldType(TVDRAdvancedFieldType T) { return T >= aftAutoInc && T <= aftAutoIncCardinal; }

bool IsSizebleFieldType(TVDRAdvancedFieldType T) {
  return T == aftChar || T == aftString || T == aftWideChar || T == aftWideString || T == aftBytes ||
         T == aftVarBytes;
}

bool IsConvertableFieldType(TVDRAdvancedFieldType T) {
  // The range ends before aftBytes, which leaves out the byte types, the BLOB and graphic types
  // and the GUID; the memo types beyond it are added by name.
  return (T >= aftChar && T <= aftTimeStamp) || T == aftMemo || T == aftFormattedMemo || T == aftWideMemo;
}

void AllocMemAndSetData(TVDRBaseFieldType DataType, const void* Source, void*& Dest, int32_t& DataSize) {
  const void* from = Source;
  int32_t length = 0;
  if (DataType == bftChar || DataType == bftVarchar) {
    // The text pointer behind Source must not be null, as its length is measured at once.
    from = *static_cast<const char* const*>(Source);
    length = static_cast<int32_t>(std::strlen(static_cast<const char*>(from)));
  } else if (DataType == bftWideChar || DataType == bftWideVarchar) {
    from = *static_cast<const char16_t* const*>(Source);
    length = static_cast<int32_t>(std::char_traits<char16_t>::length(static_cast<const char16_t*>(from)));
  }
  // The size includes the terminator, so the copy below brings it along: "abc" takes 4 bytes as
  // bftChar and 8 as bftWideChar. The caller owns the block in Dest.
  DataSize = GetDataSizeInMemory(DataType, length);
  Dest = MemoryManager.GetMem(DataSize);
  std::memcpy(Dest, from, static_cast<size_t>(DataSize));
}

// ------------------------------------------------------------- AssignField

namespace {

constexpr int64_t kBlobCopyBlock = 1048576;

// The header the platform's graphic fields put before a picture: count 1,
// type 256, then the size of what follows.
bool HasGraphicHeader(TStream& Blob) {
  const int64_t size = Blob.Size();
  if (size < 8) return false;
  uint8_t header[8];
  Blob.SetPosition(0);
  const bool read = Blob.Read(header, 8) == 8;
  // Back to the start, so that CopyBlob copies the whole content when no header is found.
  Blob.SetPosition(0);
  uint16_t count, type;
  int32_t length;
  std::memcpy(&count, header, 2);
  std::memcpy(&type, header + 2, 2);
  std::memcpy(&length, header + 4, 4);
  // The length must account for exactly the rest of the stream, so a BLOB that merely begins with
  // the same count and type is not cut.
  return read && count == 1 && type == 256 && length == size - 8;
}

// Copies in blocks of at most 1 MiB, so memory use does not grow with the BLOB. A graphic header
// is left behind and the destination gets the bare picture.
void CopyBlob(TField& Source, TField& Dest) {
  const auto from = Source.DataSet()->CreateBlobStream(Source, bmRead);
  const auto to = Dest.DataSet()->CreateBlobStream(Dest, bmWrite);
  if (HasGraphicHeader(*from)) from->SetPosition(8);
  vdr::engine_block block(kBlobCopyBlock);
  for (int64_t n; (n = from->Read(block.data(), kBlobCopyBlock)) > 0;) to->WriteBuffer(block.data(), n);
  db::close_stream(*to);
}

std::string ReadBlob(TField& Source) {
  const auto from = Source.DataSet()->CreateBlobStream(Source, bmRead);
  std::string bytes(static_cast<size_t>(from->Size()), '\0');
  from->SetPosition(0);
  // An empty BLOB skips the read and comes back as an empty string.
  if (!bytes.empty()) from->ReadBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  return bytes;
}

}  // namespace

// The order of the branches matters: special source types come before the general BLOB and Assign
// cases, and a null source is settled before the conversions below it read a value.
void AssignField(TField& Source, TField& Dest) {
  const TFieldType source = Source.DataType();
  if (source == ftVarBytes) {
    if (Source.IsNull()) {
      if (!Dest.IsNull()) Dest.Clear();
    } else if (Dest.IsNull() || Dest.AsBytes() != Source.AsBytes()) {
      Dest.SetAsBytes(Source.AsBytes());
    }
  } else if (Source.IsNull() && !(Source.IsBlob() && Dest.IsBlob())) {
    Dest.Clear();
  } else if (source == ftLargeint) {
    if (Dest.DataType() == ftLargeint)
      Dest.SetAsLargeInt(Source.AsLargeInt());
    else
      Dest.Assign(Source);
  } else if (source == ftWideMemo) {
    Dest.SetAsString(Source.AsString());
  } else if (Source.IsBlob() && Dest.IsBlob()) {
    // A wide memo destination takes the content as text; the other BLOB destinations take the raw
    // bytes.
    if (Dest.DataType() == ftWideMemo)
      Dest.SetAsString(Source.AsString());
    else
      CopyBlob(Source, Dest);
  } else if (source == ftWideString && Dest.IsBlob()) {
    // The BLOB receives the UTF-16 units themselves, two bytes each and without a terminator; the
    // next branch reads the same layout back.
    const std::u16string units = Utf8ToWide(Source.AsString());
    const auto to = Dest.DataSet()->CreateBlobStream(Dest, bmWrite);
    to->WriteBuffer(units.data(), static_cast<int64_t>(units.size() * 2));
    db::close_stream(*to);
  } else if (Source.IsBlob() && Dest.DataType() == ftWideString) {
    const std::string bytes = ReadBlob(Source);
    // A trailing odd byte is dropped: 7 bytes give 3 units, and the copy takes 6 bytes.
    std::u16string units(bytes.size() / 2, u'\0');
    std::memcpy(units.data(), bytes.data(), units.size() * 2);
    Dest.SetAsString(WideToUtf8(units));
  } else if (Dest.DataType() == ftLargeint) {
    Dest.SetAsLargeInt(Source.AsInteger());
  } else {
    Dest.Assign(Source);
  }
}
