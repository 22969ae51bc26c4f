/*
 * Writes an engine value into a dataset field, converting it by the field's type, and tells when
 * the value's bytes could become the field's without conversion. Both functions treat strings
 * apart from other values, because text is re-encoded as UTF-8 on its way into a blob and so no
 * longer matches the bytes the value holds.
 */
#include "engine/sql/statements/VDRSQLFieldValue.h"

#include "engine/foundation/VDRCollation.h"
#include "engine/foundation/VDRError.h"
#include "engine/foundation/VDRVariant.h"
#include "platform/db/Field.h"
#include "platform/rtl/CodePage.h"

namespace {

// A BLOB, memo or bytes field takes text as text and anything else byte for byte.
void SetIntoBlobField(const TVDRVariant& Value, TField& Field) {
  if (Value.IsWideStringDataType()) {
    Field.SetAsString(WideToUtf8(Value.AsWideString()));
  } else if (Value.IsStringDataType()) {
    Field.SetAsString(rtl::cp1252_to_utf8(Value.AsAnsiString()));
  } else {
    // The length is passed along, so zero bytes inside the data are kept.
    Field.SetAsString(std::string_view(static_cast<const char*>(Value.pData()), static_cast<size_t>(Value.DataSize())));
  }
}

}  // namespace

void SetVDRVariantIntoField(const TVDRVariant* Value, TField& Field) {
  if (!Value) throw EVDRException(30359, "Value is Null");
  if (Value->IsNull()) {
    Field.Clear();
    return;
  }
  switch (Field.DataType()) {
    case ftInteger: Field.SetAsInteger(Value->AsInteger()); break;
    case ftLargeint: Field.SetAsLargeInt(Value->AsInt64()); break;
    case ftDate: Field.SetAsDateTime(Value->AsTDate()); break;
    case ftTime: Field.SetAsDateTime(Value->AsTTime()); break;
    case ftDateTime:
    case ftTimeStamp: Field.SetAsDateTime(Value->AsTDateTime()); break;
    case ftBlob:
    case ftGraphic:
    case ftMemo:
    case ftFmtMemo:
    case ftBytes:
    case ftVarBytes: SetIntoBlobField(*Value, Field); break;
    default: Field.SetAsVariant(Value->AsVariant());
  }
}

bool StoresSharedBytes(const TVDRVariant& Value, const TField& Field) {
  // Narrower than the blob cases above: memo and bytes fields take raw bytes too, but get false
  // here.
  const bool binary = Field.DataType() == ftBlob || Field.DataType() == ftGraphic;
  return binary && Value.SharedOwner() != nullptr && !Value.IsNull() && !Value.IsStringDataType() &&
         !Value.IsWideStringDataType();
}
