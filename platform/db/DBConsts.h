/*
 * Error texts for datasets, fields and their links, held as inline constants so that every source
 * including the header shares one definition. A text with placeholders is filled through Format
 * before it is raised, while a plain one can go to DatabaseError directly. Arguments are matched
 * by position, so the order of the placeholders is part of each text's contract with its callers.
 */
#pragma once
// Texts of the dataset framework's errors ("%s" and "%d" as in Format).

namespace db::msg {

inline constexpr const char* kFieldNotFound = "Field '%s' not found";
inline constexpr const char* kFieldRequired = "Field '%s' must have a value";
inline constexpr const char* kFieldReadOnly = "Field '%s' cannot be modified";
inline constexpr const char* kFieldAccess = "Cannot access field '%s' as type %s";
// Takes value, field, lower and upper bound, all as text, so callers convert numbers first:
// TField::AsInteger uses IntToStr and CheckRange uses FloatToStr.
inline constexpr const char* kFieldRange =
    "%s is not a valid value for field '%s'. The allowed range is %s to %s";
// The rejected text comes before the field name, which is the order TField::ConvertError supplies;
// kFieldAccess has the field first.
inline constexpr const char* kInvalidInteger = "'%s' is not a valid integer value for field '%s'";
inline constexpr const char* kInvalidFloat =
    "'%s' is not a valid floating point value for field '%s'";
inline constexpr const char* kInvalidBoolean = "'%s' is not a valid boolean value for field '%s'";
inline constexpr const char* kInvalidDate = "'%s' is not a valid date and time for field '%s'";
inline constexpr const char* kFieldTypeMismatch =
    "Type mismatch for field '%s', expecting: %s actual: %s";
// The sizes are %d and need integer arguments, unlike the bounds in kFieldRange.
inline constexpr const char* kFieldSizeMismatch =
    "Size mismatch for field '%s', expecting: %d actual: %d";
inline constexpr const char* kDuplicateFieldName = "Duplicate field name '%s'";
inline constexpr const char* kFieldNameMissing = "Field name missing";
inline constexpr const char* kNoDataSet = "Field '%s' has no dataset";
inline constexpr const char* kLookupInfo = "Lookup information for field '%s' is incomplete";
inline constexpr const char* kFieldIndexRange = "Field index out of range";

inline constexpr const char* kNotOpen = "Cannot perform this operation on a closed dataset";
// TField::CheckInactive raises this when a field's name, kind, type or size is changed while its
// dataset is open.
inline constexpr const char* kNotClosed = "Cannot perform this operation on an open dataset";
inline constexpr const char* kNotEditing = "Dataset not in edit or insert mode";
inline constexpr const char* kReadOnly = "Cannot modify a read-only dataset";
inline constexpr const char* kEmpty = "Cannot perform this operation on an empty dataset";
inline constexpr const char* kRecordNotFound = "Record not found";
inline constexpr const char* kCircularDataLink = "Circular datalinks are not allowed";
inline constexpr const char* kNoBlobSupport = "Dataset does not support BLOB streams";

inline constexpr const char* kFieldDefNotFound = "Field definition '%s' not found";
inline constexpr const char* kDuplicateFieldDef = "Duplicate field definition '%s'";
inline constexpr const char* kIndexNotFound = "Index '%s' not found";
inline constexpr const char* kNoIndexForFields = "No index for fields '%s'";
inline constexpr const char* kDuplicateIndexName = "Duplicate index name '%s'";
inline constexpr const char* kParamNotFound = "Parameter '%s' not found";

}  // namespace db::msg
