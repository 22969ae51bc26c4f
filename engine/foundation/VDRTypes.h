#pragma once
// Storage and declared field types of the engine, the SQL type table that
// ties them to SQL names, sizes in memory and the type predicates.

#include <cstdint>
#include <string>

#include "platform/db/DBTypes.h"

class TField;

// How a value is held in a record buffer, a key or a value. The ordinals are
// stored in field definitions and value streams.
enum TVDRBaseFieldType : uint8_t {
  bftUnknown,
  bftChar,
  bftWideChar,
  bftVarchar,
  bftWideVarchar,
  bftSignedInt8,
  bftSignedInt16,
  bftSignedInt32,
  bftSignedInt64,
  bftUnsignedInt8,
  bftUnsignedInt16,
  bftUnsignedInt32,
  bftSingle,
  bftDouble,
  bftExtended,
  bftDate,
  bftTime,
  bftDateTime,
  bftBlob,
  bftClob,
  bftWideClob,
  bftLogical,
  bftCurrency,
  bftBytes,
  bftVarBytes,
  bftBFile
};

// What a column is declared as. The ordinals are stored in field definitions.
enum TVDRAdvancedFieldType : uint8_t {
  aftUnknown,
  aftChar,
  aftString,
  aftWideChar,
  aftWideString,
  aftShortint,
  aftSmallint,
  aftInteger,
  aftLargeint,
  aftByte,
  aftWord,
  aftCardinal,
  aftAutoInc,
  aftAutoIncShortint,
  aftAutoIncSmallint,
  aftAutoIncInteger,
  aftAutoIncLargeint,
  aftAutoIncByte,
  aftAutoIncWord,
  aftAutoIncCardinal,
  aftSingle,
  aftDouble,
  aftExtended,
  aftBoolean,
  aftCurrency,
  aftDate,
  aftTime,
  aftDateTime,
  aftTimeStamp,
  aftBytes,
  aftVarBytes,
  aftBlob,
  aftGraphic,
  aftMemo,
  aftFormattedMemo,
  aftWideMemo,
  aftGuid
};

// Bytes a value of the type takes in memory; Size is the declared length of
// texts and bytes. Refuses bftUnknown and bftBFile (30050).
int32_t GetDataSizeInMemory(TVDRBaseFieldType DataType, int32_t Size);

TVDRBaseFieldType AdvancedFieldTypeToBaseFieldType(TVDRAdvancedFieldType Aft);
TVDRAdvancedFieldType BaseFieldTypeToAdvancedFieldType(TVDRBaseFieldType Bft);
// Platform dataset field types: the first row's declared type, refusing a
// type without a row (30289); and back, ftUnknown when none.
TVDRAdvancedFieldType FieldTypeToVDRAdvFieldType(TFieldType Ft);
TFieldType VDRAdvFieldTypeToFieldType(TVDRAdvancedFieldType Aft);
std::string AftToStr(TVDRAdvancedFieldType Aft);
std::string BftToStr(TVDRBaseFieldType Bft);
// First declared type whose SQL name is Name (upper-cased); aftUnknown if none.
TVDRAdvancedFieldType SqlNameToAdvancedFieldType(const std::string& Name);

bool IsBLOBFieldType(TVDRBaseFieldType T);
bool IsBLOBFieldType(TVDRAdvancedFieldType T);
bool IsStringFieldType(TVDRBaseFieldType T);
bool IsStringFieldType(TVDRAdvancedFieldType T);
bool IsWideStringFieldType(TVDRBaseFieldType T);
bool IsWideStringFieldType(TVDRAdvancedFieldType T);
bool IsIntegerFieldType(TVDRBaseFieldType T);
bool IsNumericFieldType(TVDRBaseFieldType T);
bool IsNumericFieldType(TVDRAdvancedFieldType T);
bool IsDateTimeFieldType(TVDRBaseFieldType T);
bool IsDateTimeFieldType(TVDRAdvancedFieldType T);
bool IsBytesFieldType(TVDRAdvancedFieldType T);
bool IsAutoincFieldType(TVDRAdvancedFieldType T);
bool IsSizebleFieldType(TVDRAdvancedFieldType T);
bool IsConvertableFieldType(TVDRAdvancedFieldType T);

// An engine-owned copy of one value. For the string types Source is the
// address of a pointer to a zero-terminated text; otherwise the address of
// the value. Dest receives a block of the engine memory manager.
void AllocMemAndSetData(TVDRBaseFieldType DataType, const void* Source, void*& Dest, int32_t& DataSize);

// Copies the current value of one dataset field into another (imports,
// INSERT from a query, record copies), BLOBs through the datasets' BLOB
// streams.
void AssignField(TField& Source, TField& Dest);
