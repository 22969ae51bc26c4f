#pragma once
// The SQL type table: every lookup takes the first matching row, so the
// order of the rows is part of the engine's behaviour.

#include <array>
#include <string_view>

#include "foundation/VDRTypes.h"

struct TSQLFieldType {
  std::string_view SqlName;
  TVDRAdvancedFieldType AdvancedFieldType;
  TVDRBaseFieldType BaseFieldType;
};

inline constexpr std::array<TSQLFieldType, 62> SQLFieldTypes = {{
    {"CHAR", aftChar, bftChar},
    {"FIXEDCHAR", aftChar, bftChar},
    {"STRING", aftString, bftVarchar},
    {"VARCHAR", aftString, bftVarchar},
    {"VARCHAR2", aftString, bftVarchar},
    {"WIDECHAR", aftWideChar, bftWideChar},
    {"FIXEDWIDECHAR", aftWideChar, bftWideChar},
    {"WIDESTRING", aftWideString, bftWideVarchar},
    {"WIDEVARCHAR", aftWideString, bftWideVarchar},
    {"SMALLINT", aftSmallint, bftSignedInt16},
    {"SIGNEDINT16", aftSmallint, bftSignedInt16},
    {"SHORTINT", aftShortint, bftSignedInt8},
    {"SIGNEDINT8", aftShortint, bftSignedInt8},
    {"INTEGER", aftInteger, bftSignedInt32},
    {"SIGNEDINT32", aftInteger, bftSignedInt32},
    {"LARGEINT", aftLargeint, bftSignedInt64},
    {"INT64", aftLargeint, bftSignedInt64},
    {"SIGNEDINT64", aftLargeint, bftSignedInt64},
    {"WORD", aftWord, bftUnsignedInt16},
    {"UNSIGNEDINT16", aftWord, bftUnsignedInt16},
    {"BYTE", aftByte, bftUnsignedInt8},
    {"UNSIGNEDINT8", aftByte, bftUnsignedInt8},
    {"CARDINAL", aftCardinal, bftUnsignedInt32},
    {"UNSIGNEDINT32", aftCardinal, bftUnsignedInt32},
    {"AUTOINC", aftAutoInc, bftSignedInt32},
    {"AUTOINCSHORTINT", aftAutoIncShortint, bftSignedInt8},
    {"AUTOINCSMALLINT", aftAutoIncSmallint, bftSignedInt16},
    {"AUTOINCINTEGER", aftAutoIncInteger, bftSignedInt32},
    {"AUTOINCLARGEINT", aftAutoIncLargeint, bftSignedInt64},
    {"AUTOINCBYTE", aftAutoIncByte, bftUnsignedInt8},
    {"AUTOINCWORD", aftAutoIncWord, bftUnsignedInt16},
    {"AUTOINCCARDINAL", aftAutoIncCardinal, bftUnsignedInt32},
    {"FLOAT", aftDouble, bftDouble},
    {"FLOAT", aftDouble, bftDouble},
    {"SINGLE", aftSingle, bftSingle},
    {"DOUBLE", aftDouble, bftDouble},
    {"EXTENDED", aftExtended, bftExtended},
    {"LOGICAL", aftBoolean, bftLogical},
    {"BOOLEAN", aftBoolean, bftLogical},
    {"BOOL", aftBoolean, bftLogical},
    {"BIT", aftBoolean, bftLogical},
    {"CURRENCY", aftCurrency, bftCurrency},
    {"MONEY", aftCurrency, bftCurrency},
    {"DATE", aftDate, bftDate},
    {"TIME", aftTime, bftTime},
    {"DATETIME", aftDateTime, bftDateTime},
    {"TIMESTAMP", aftTimeStamp, bftDateTime},
    {"BYTES", aftBytes, bftBytes},
    {"VARBYTES", aftVarBytes, bftVarBytes},
    {"BLOB", aftBlob, bftBlob},
    {"BLOB", aftBlob, bftBlob},
    {"BLOB", aftBlob, bftBlob},
    {"BLOB", aftBlob, bftBlob},
    {"BLOB", aftBlob, bftBlob},
    {"BLOB", aftBlob, bftBlob},
    {"GRAPHIC", aftGraphic, bftBlob},
    {"MEMO", aftMemo, bftClob},
    {"CLOB", aftMemo, bftClob},
    {"FORMATTEDMEMO", aftFormattedMemo, bftClob},
    {"WIDEMEMO", aftWideMemo, bftWideClob},
    {"WIDECLOB", aftWideMemo, bftWideClob},
    {"GUID", aftGuid, bftChar},
}};
