#pragma once
// Conversions between the platform's, the advanced and the engine's field
// and index definitions.

#include <cstdint>
#include <string>

#include "engine/foundation/VDRCompress.h"
#include "engine/sql/statements/VDRAdvDefs.h"

class TFieldDefs;
class TIndexDefs;
class TStrings;
class TVDRFieldDefs;
class TVDRIndexDef;
class TVDRIndexDefs;
class TVDRConstraintDefs;

void ConvertFieldDefsToVDRFieldDefs(const TFieldDefs& FieldDefs, TVDRFieldDefs& VDRFieldDefs);
void ConvertAdvFieldDefsToFieldDefs(const TVDRAdvFieldDefs& AdvFieldDefs, TFieldDefs& FieldDefs);
void ConvertFieldDefsToAdvFieldDefs(const TFieldDefs& FieldDefs, TVDRAdvFieldDefs& AdvFieldDefs);
// Required fields and value ranges become constraints unless Temporary;
// primary and unique indexes always do.
// What a declared field gets before its table is made: default and range
// values in the storage type (a default computed per record stays as
// written), no size where the storage keeps none, a GUID its fixed size.
void AutoCorrectAdvFieldDef(TVDRAdvFieldDef& Def, int32_t GuidSize);
void ConvertAdvFieldDefsToVDRFieldDefs(const TVDRAdvFieldDefs& AdvFieldDefs, TVDRFieldDefs& VDRFieldDefs,
                                       const TVDRIndexDefs& VDRIndexDefs, bool Temporary,
                                       TVDRConstraintDefs& ConstraintDefs);
void ConvertVDRFieldDefsToAdvFieldDefs(const TVDRFieldDefs& VisibleFieldDefs, const TVDRFieldDefs& StoredFieldDefs,
                                       const TVDRConstraintDefs& ConstraintDefs, TVDRAdvFieldDefs& AdvFieldDefs);
void ConvertVDRFieldDefsToFieldDefs(const TVDRFieldDefs& VDRFieldDefs, const TVDRConstraintDefs& ConstraintDefs,
                                    TFieldDefs& FieldDefs);

void FillVDRIndexDef(TVDRIndexDef& VDRIndexDef, const std::string& Name, const std::string& Fields,
                     TIndexOptions Options, bool Temporary, const std::string& DescFields,
                     const std::string& CaseInsFields, const std::string& MaxIndexedSizes,
                     const TFieldDefs& FieldDefs);
void ConvertAdvIndexDefToVDRIndexDef(const TVDRAdvIndexDef& AdvIndexDef, TVDRIndexDef& VDRIndexDef,
                                     const TFieldDefs& FieldDefs);
void ConvertAdvIndexDefsToVDRIndexDefs(const TVDRAdvIndexDefs& AdvIndexDefs, TVDRIndexDefs& VDRIndexDefs,
                                       const TFieldDefs& FieldDefs);
void ConvertVDRIndexDefToAdvIndexDef(const TVDRIndexDef& VDRIndexDef, TVDRAdvIndexDef& AdvIndexDef);
void ConvertVDRIndexDefsToAdvIndexDefs(const TVDRIndexDefs& VDRIndexDefs, TVDRAdvIndexDefs& AdvIndexDefs);
void ConvertAdvIndexDefsToIndexDefs(const TVDRAdvIndexDefs& AdvIndexDefs, TIndexDefs& IndexDefs);
void ConvertIndexDefsToAdvIndexDefs(const TIndexDefs& IndexDefs, TVDRAdvIndexDefs& AdvIndexDefs);

// "," and ";" both separate; blanks around names dropped.
void GetNamesList(TStrings* Strings, const std::string& Text);
bool FindFieldInFieldDefs(const TFieldDefs& FieldDefs, const std::string& Name);
TCompressionAlgorithm ConvertVDRCompressionAlgorithmToCompressionAlgorithm(TVDRCompressionAlgorithm Algorithm);

// String, BLOB and sized declared types as the conversions treat them.
bool IsAdvStringType(TVDRAdvancedFieldType Type);
bool IsAdvBLOBType(TVDRAdvancedFieldType Type);
bool IsAdvSizedType(TVDRAdvancedFieldType Type);
// The first SQL type name of a declared type.
// Declared types whose size gives the field's length.
bool AdvancedFieldTypeHasSize(TVDRAdvancedFieldType Type);
std::string AdvancedFieldTypeSQLName(TVDRAdvancedFieldType Type);
