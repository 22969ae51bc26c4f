/*
 * Maps each field type to its name, its record-buffer form and the field class that serves it.
 * StorageOf is the shared base: the size and compatibility tests compare its result, and
 * CreateFieldForType falls back on it for blob types without a case of their own. A newly
 * supported type therefore needs a form in StorageOf, and also a case in CreateFieldForType unless
 * that form is blob.
 */
#include "platform/db/FieldTypes.h"

#include "platform/db/DB.h"
#include "platform/rtl/Format.h"

namespace {

// Types that share a record-buffer form.
enum class storage { none, text8, text16, int16, uint16, int32, int64, real, boolean, date, time,
                     date_time, bytes, var_bytes, blob, memo, wide_memo };

// Types grouped on one line here can be bound to each other's definitions, so a group may only
// hold types whose values are laid out alike. A type that is not listed gets none, which makes it
// incompatible with everything, itself included.
storage StorageOf(TFieldType type) {
  switch (type) {
    case ftString: case ftFixedChar: case ftGuid: return storage::text8;
    case ftWideString: case ftFixedWideChar: return storage::text16;
    case ftSmallint: return storage::int16;
    case ftWord: return storage::uint16;
    case ftInteger: case ftAutoInc: return storage::int32;
    case ftLargeint: return storage::int64;
    case ftFloat: case ftCurrency: case ftBCD: return storage::real;
    case ftBoolean: return storage::boolean;
    case ftDate: return storage::date;
    case ftTime: return storage::time;
    case ftDateTime: case ftTimeStamp: return storage::date_time;
    case ftBytes: return storage::bytes;
    case ftVarBytes: return storage::var_bytes;
    case ftBlob: case ftGraphic: case ftParadoxOle: case ftDBaseOle: case ftTypedBinary:
    case ftOraBlob: case ftOraClob: return storage::blob;
    case ftMemo: case ftFmtMemo: return storage::memo;
    case ftWideMemo: return storage::wide_memo;
    default: return storage::none;
  }
}

}  // namespace

const char* FieldTypeName(TFieldType type) {
  static const char* const names[] = {
      "Unknown", "String", "Smallint", "Integer", "Word", "Boolean", "Float", "Currency", "BCD",
      "Date", "Time", "DateTime", "Bytes", "VarBytes", "AutoInc", "Blob", "Memo", "Graphic",
      "FmtMemo", "ParadoxOle", "DBaseOle", "TypedBinary", "Cursor", "FixedChar", "WideString",
      "Largeint", "ADT", "Array", "Reference", "DataSet", "OraBlob", "OraClob", "Variant",
      "Interface", "IDispatch", "Guid", "TimeStamp", "FMTBcd", "FixedWideChar", "WideMemo",
      "OraTimeStamp", "OraInterval", "LongWord", "Shortint", "Byte", "Extended", "Connection",
      "Params", "Stream", "TimeStampOffset", "Object", "Single"};
  // The enum value is the index into names, so the table has to follow the order of TFieldType. A
  // value past the end gives "Unknown" instead of reading outside the table.
  const auto i = static_cast<size_t>(type);
  return i < std::size(names) ? names[i] : "Unknown";
}

bool FieldTypeHasSize(TFieldType type) {
  const storage s = StorageOf(type);
  return s == storage::text8 || s == storage::text16 || s == storage::bytes ||
         s == storage::var_bytes;
}

// For example, an ftAutoInc field binds to an ftInteger definition because both are int32, while
// ftSmallint against ftInteger compares int16 with int32 and fails. The test against none is
// needed because two unsupported types would otherwise compare equal.
bool FieldTypesCompatible(TFieldType field_type, TFieldType def_type) {
  const storage s = StorageOf(field_type);
  return s != storage::none && s == StorageOf(def_type);
}

// The size reaches only the string, wide string and byte classes; for the other types it is
// ignored.
std::unique_ptr<TField> CreateFieldForType(TFieldType type, int size) {
  switch (type) {
    case ftString: return std::make_unique<TStringField>(size);
    case ftFixedChar: {
      auto f = std::make_unique<TStringField>(size);
      f->SetFixedChar(true);
      return f;
    }
    case ftGuid: return std::make_unique<TGuidField>();
    case ftWideString:
    case ftFixedWideChar: return std::make_unique<TWideStringField>(size);
    case ftSmallint: return std::make_unique<TSmallintField>();
    case ftWord: return std::make_unique<TWordField>();
    case ftInteger: return std::make_unique<TIntegerField>();
    case ftAutoInc: return std::make_unique<TAutoIncField>();
    case ftLargeint: return std::make_unique<TLargeintField>();
    case ftFloat:
    case ftBCD: return std::make_unique<TFloatField>();
    case ftCurrency: return std::make_unique<TCurrencyField>();
    case ftBoolean: return std::make_unique<TBooleanField>();
    case ftDate: return std::make_unique<TDateField>();
    case ftTime: return std::make_unique<TTimeField>();
    case ftDateTime: return std::make_unique<TDateTimeField>();
    case ftTimeStamp: return std::make_unique<TSQLTimeStampField>();
    case ftBytes: return std::make_unique<TBytesField>(size);
    case ftVarBytes: return std::make_unique<TVarBytesField>(size);
    case ftGraphic: return std::make_unique<TGraphicField>();
    case ftMemo:
    case ftFmtMemo: return std::make_unique<TMemoField>(type);
    case ftWideMemo: return std::make_unique<TWideMemoField>();
    default:
      // Takes the blob types not named above, such as ftTypedBinary and ftOraClob. ftGraphic
      // shares their form but has its own class, so its case has to come first. Whatever remains
      // raises with the type's name.
      if (StorageOf(type) == storage::blob) return std::make_unique<TBlobField>();
      DatabaseError(Format("Field type %s is not supported", {FieldTypeName(type)}));
  }
}
