/*
 * Translates column and index definitions among the platform's lists, the advanced definitions and
 * the engine's own. On the way to the engine an advanced column is split: name, type, size,
 * autoincrement and BLOB settings go into the engine field, while the required flag and value
 * range go into a separate constraint list. The way back folds those constraints into columns that
 * have already been built. Indexes hold their per-column settings as separated name lists in the
 * advanced form and as column records in the engine form, with names_in and joined translating
 * between the two. Conversions of whole lists clear the target first, so its earlier content is
 * lost.
 */
#include "engine/access/VDRMain.h"

#include <string_view>
#include <vector>

#include "engine/foundation/VDRError.h"
#include "engine/foundation/VDRSQLTypeTable.h"
#include "engine/storage/tables/VDRSchema.h"
#include "engine/storage/tables/VDRSearchExpression.h"
#include "platform/db/FieldDefs.h"
#include "platform/db/IndexDefs.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/Strings.h"

namespace {

// Used when a BLOB column's declared block size is zero or negative.
constexpr int32_t kDefaultBLOBBlockSize = 102400;
// Given to index columns that have no entry of their own in the list of indexed sizes.
constexpr int32_t kDefaultMaxIndexedSize = 20;

// Any value outside the three cases becomes no compression.
// ConvertVDRCompressionAlgorithmToCompressionAlgorithm is the inverse, so an algorithm added here
// has to be added there too, or it reads back as none.
TVDRCompressionAlgorithm to_engine(TCompressionAlgorithm Algorithm) {
  switch (Algorithm) {
    case TCompressionAlgorithm::caZLIB: return acaZLIB;
    case TCompressionAlgorithm::caBZIP: return acaBZIP;
    case TCompressionAlgorithm::caPPM: return acaPPM;
    default: return acaNone;
  }
}

// Either separates the names of an index's columns.
constexpr std::string_view kNameSeparators = ";,";

// The names of a list such as an index's columns, trimmed, empty ones left
// out. A plain vector: an index's definition is read from its texts every
// time a table is made or opened.
std::vector<std::string> names_in(std::string_view text) {
  std::vector<std::string> names;
  while (!text.empty()) {
    // Without a further separator end is npos, and substr then takes all the remaining text as the
    // last name.
    const size_t end = text.find_first_of(kNameSeparators);
    std::string name = Trim(text.substr(0, end));
    // Dropping empty names closes the gaps: "A; ,B" gives A and B, with B at position 1. Callers
    // that match two lists by position count only the names that are left.
    if (!name.empty()) names.push_back(std::move(name));
    // Needed to finish: npos + 1 wraps to 0, so remove_prefix would cut nothing and the loop would
    // read the last name forever.
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return names;
}

// The comparison ignores case, so a column listed as "name" matches an index field "Name".
bool in_list(const std::vector<std::string>& List, const std::string& Name) {
  for (const std::string& listed : List)
    if (AnsiSameText(listed, Name)) return true;
  return false;
}

// Storage types whose size gives the field's length.
bool keeps_size(TVDRBaseFieldType Type) {
  switch (Type) {
    case bftChar:
    case bftWideChar:
    case bftVarchar:
    case bftWideVarchar:
    case bftBytes:
    case bftVarBytes: return true;
    default: return false;
  }
}

// A value given as an empty text stands for no value; any other value is
// converted to the field's storage type. A BLOB's default stays text: it is
// written into the BLOB as text when a record is made.
void correct_value(TVDRVariant& Value, TVDRBaseFieldType StorageType) {
  // A null value stays null but still takes on the storage type, so the null test has to come
  // before the text test.
  if (Value.IsNull())
    Value.SetDataType(StorageType);
  else if (Value.AsAnsiString().empty())
    Value.SetNull(StorageType);
  else if (!IsBLOBFieldType(StorageType))
    Value.Cast(StorageType);
}

// The separator goes in front of a part once there is text already, so A and B give "A;B" and an
// empty list gives an empty text. names_in splits the result again.
std::string joined(const std::vector<std::string>& Parts) {
  std::string text;
  for (const std::string& part : Parts) text += (text.empty() ? "" : ";") + part;
  return text;
}

// The visible field that shows stored field StoredNo, or nullptr.
TVDRAdvFieldDef* field_showing(const TVDRFieldDefs& Visible, int32_t StoredNo, TVDRAdvFieldDefs& Adv) {
  // The position in Visible is used directly as the position in Adv, so Adv must already hold one
  // definition per visible field in the same order. If the first visible field refers to stored
  // field 2, a search for 2 returns definition 0 of Adv.
  for (int32_t i = 0; i < Visible.GetCount(); ++i)
    if (Visible.GetFieldDef(i)->FFieldNoReference == StoredNo) return &Adv.GetDef(i);
  return nullptr;
}

}  // namespace

// A GUID counts as a string here, which is why IsAdvSizedType has to take it out again.
bool IsAdvStringType(TVDRAdvancedFieldType Type) {
  return Type == aftChar || Type == aftString || Type == aftWideChar || Type == aftWideString || Type == aftGuid;
}

// A range test on the enumeration: it holds only while the BLOB types stand together between
// aftBlob and aftWideMemo.
bool IsAdvBLOBType(TVDRAdvancedFieldType Type) { return Type >= aftBlob && Type <= aftWideMemo; }

bool IsAdvSizedType(TVDRAdvancedFieldType Type) {
  return (IsAdvStringType(Type) && Type != aftGuid) || Type == aftBytes || Type == aftVarBytes;
}

std::string AdvancedFieldTypeSQLName(TVDRAdvancedFieldType Type) {
  // Rows are tried in table order, so among several names for a type the earliest wins. A type
  // without a row gives an empty text.
  for (const TSQLFieldType& row : SQLFieldTypes)
    if (row.AdvancedFieldType == Type) return std::string(row.SqlName);
  return {};
}

TCompressionAlgorithm ConvertVDRCompressionAlgorithmToCompressionAlgorithm(TVDRCompressionAlgorithm Algorithm) {
  switch (Algorithm) {
    case acaZLIB: return TCompressionAlgorithm::caZLIB;
    case acaBZIP: return TCompressionAlgorithm::caBZIP;
    case acaPPM: return TCompressionAlgorithm::caPPM;
    default: return TCompressionAlgorithm::caNone;
  }
}

void GetNamesList(TStrings* Strings, const std::string& Text) {
  if (Strings == nullptr) return;
  // Cleared even when Text holds no names, so the caller gets an empty list and not the former
  // one.
  Strings->Clear();
  for (std::string& name : names_in(Text)) Strings->Add(name);
}

bool FindFieldInFieldDefs(const TFieldDefs& FieldDefs, const std::string& Name) {
  for (const TFieldDef& def : FieldDefs)
    if (vdr::same_name(def.Name(), Name)) return true;
  return false;
}

// Only name, type and size cross over. The required flag is left behind, since the engine form
// expresses it as a constraint and this conversion has no constraint list to fill.
void ConvertFieldDefsToVDRFieldDefs(const TFieldDefs& FieldDefs, TVDRFieldDefs& VDRFieldDefs) {
  VDRFieldDefs.Clear();
  for (const TFieldDef& def : FieldDefs) {
    TVDRFieldDef* field = VDRFieldDefs.AddCreated();
    field->FName = vdr::short_string(def.Name());
    field->SetFieldDefDataType(FieldTypeToVDRAdvFieldType(def.DataType()), def.Size());
  }
}

void ConvertAdvFieldDefsToFieldDefs(const TVDRAdvFieldDefs& AdvFieldDefs, TFieldDefs& FieldDefs) {
  FieldDefs.Clear();
  for (int32_t i = 0; i < AdvFieldDefs.GetCount(); ++i) {
    const TVDRAdvFieldDef& def = AdvFieldDefs.GetDef(i);
    FieldDefs.Add(def.FName, VDRAdvFieldTypeToFieldType(def.FDataType), def.FSize, def.FRequired);
  }
}

void ConvertFieldDefsToAdvFieldDefs(const TFieldDefs& FieldDefs, TVDRAdvFieldDefs& AdvFieldDefs) {
  AdvFieldDefs.Clear();
  for (const TFieldDef& def : FieldDefs)
    AdvFieldDefs.Add(def.Name(), FieldTypeToVDRAdvFieldType(def.DataType()), def.Size(), def.Required());
}

void AutoCorrectAdvFieldDef(TVDRAdvFieldDef& Def, int32_t GuidSize) {
  const TVDRBaseFieldType storage = AdvancedFieldTypeToBaseFieldType(Def.FDataType);
  // A default for which parse_default_value returns true is left as it is; a null default skips
  // the parsing and only receives its type.
  if (Def.FDefaultValue.IsNull() || !vdr::parse_default_value(Def.FDefaultValue))
    correct_value(Def.FDefaultValue, storage);
  correct_value(Def.FMinValue, storage);
  correct_value(Def.FMaxValue, storage);
  if (Def.FSize != 0 && !keeps_size(storage)) Def.FSize = 0;
  // Comes after the size reset, so a GUID ends up with GuidSize whatever its storage type and
  // declared size were.
  if (Def.FDataType == aftGuid) Def.FSize = GuidSize;
}

void ConvertAdvFieldDefsToVDRFieldDefs(const TVDRAdvFieldDefs& AdvFieldDefs, TVDRFieldDefs& VDRFieldDefs,
                                       const TVDRIndexDefs& VDRIndexDefs, bool Temporary,
                                       TVDRConstraintDefs& ConstraintDefs) {
  VDRFieldDefs.Clear();
  ConstraintDefs.Clear();
  for (int32_t i = 0; i < AdvFieldDefs.GetCount(); ++i) {
    const TVDRAdvFieldDef& def = AdvFieldDefs.GetDef(i);
    TVDRFieldDef* field = VDRFieldDefs.AddCreated();
    field->FName = vdr::short_string(def.FName);
    field->SetFieldDefDataType(def.FDataType, def.FSize);
    field->FBLOBCompressionAlgorithm = to_engine(def.FBLOBCompressionAlgorithm);
    field->FBLOBCompressionMode = def.FBLOBCompressionMode;
    // Zero and negative sizes both fall back to the default, so the engine field always gets a
    // positive block size.
    field->FBLOBBlockSize = def.FBLOBBlockSize > 0 ? def.FBLOBBlockSize : kDefaultBLOBBlockSize;
    field->FAutoincIncrement = def.FAutoincIncrement;
    field->FAutoincInitialValue = def.FAutoincInitialValue;
    field->FAutoincMinValue = def.FAutoincMinValue;
    field->FAutoincMaxValue = def.FAutoincMaxValue;
    field->FAutoincCycled = def.FAutoincCycled;
    field->FDefaultValue.Assign(def.FDefaultValue, true);
    field->CreateDefaultValueExprIfNeeded();
    // Everything below in the loop makes constraints. The index constraints after the loop are not
    // skipped, so they are added for temporary tables as well.
    if (Temporary) continue;
    if (def.FRequired) ConstraintDefs.AddNotNull()->SetNames(field->FName, {}, {});
    // One check holds both limits, and either may be null. A minimum of 1 without a maximum gives
    // a check with FMinValue 1 and a null FMaxValue.
    if (!def.FMinValue.IsNull() || !def.FMaxValue.IsNull()) {
      TVDRConstraintDefCheck* check = ConstraintDefs.AddCheck();
      check->SetNames(field->FName, {}, {});
      check->FMinValue.Assign(def.FMinValue, true);
      check->FMaxValue.Assign(def.FMaxValue, true);
    }
  }
  for (int32_t i = 0; i < VDRIndexDefs.GetCount(); ++i) AddConstraintForIndex(*VDRIndexDefs.GetIndexDef(i), ConstraintDefs);
}

void ConvertVDRFieldDefsToAdvFieldDefs(const TVDRFieldDefs& VisibleFieldDefs, const TVDRFieldDefs& StoredFieldDefs,
                                       const TVDRConstraintDefs& ConstraintDefs, TVDRAdvFieldDefs& AdvFieldDefs) {
  AdvFieldDefs.Clear();
  for (int32_t i = 0; i < VisibleFieldDefs.GetCount(); ++i) {
    const TVDRFieldDef& field = *VisibleFieldDefs.GetFieldDef(i);
    TVDRAdvFieldDef& def = AdvFieldDefs.AddFieldDef();
    def.FName = field.FName;
    def.FObjectID = field.FObjectID;
    def.FDataType = field.FAdvancedFieldType;
    // The fixed size of a GUID is not reported as a declared size; AutoCorrectAdvFieldDef sets it
    // again from its GuidSize argument.
    def.FSize = field.FAdvancedFieldType == aftGuid ? 0 : field.FFieldSize;
    def.FAutoincIncrement = field.FAutoincIncrement;
    def.FAutoincInitialValue = field.FAutoincInitialValue;
    def.FAutoincMinValue = field.FAutoincMinValue;
    def.FAutoincMaxValue = field.FAutoincMaxValue;
    def.FAutoincCycled = field.FAutoincCycled;
    def.FBLOBCompressionAlgorithm = ConvertVDRCompressionAlgorithmToCompressionAlgorithm(field.FBLOBCompressionAlgorithm);
    def.FBLOBCompressionMode = field.FBLOBCompressionMode;
    def.FBLOBBlockSize = field.FBLOBBlockSize;
    def.FDefaultValue.Assign(field.FDefaultValue, true);
  }
  // A second pass, because field_showing needs the finished list of advanced definitions to find
  // its target by position.
  for (int32_t i = 0; i < ConstraintDefs.GetCount(); ++i) {
    const TVDRConstraintDef& constraint = *ConstraintDefs.GetConstraintDef(i);
    // Primary and unique constraints are not column properties in the advanced form; the opposite
    // conversion gets them from the index definitions.
    if (constraint.FConstraintType == ctPK || constraint.FConstraintType == ctUnique) continue;
    if (constraint.FConstraintType != ctNotNull && constraint.FConstraintType != ctCheck)
      throw EVDRException(30039, "Not implemented yet");
    // The cast serves both remaining kinds, merely to reach FColumnObjectID, so
    // TVDRConstraintDefCheck has to derive from TVDRConstraintDefNotNull.
    const auto& column = static_cast<const TVDRConstraintDefNotNull&>(constraint);
    // Constraints name their column by object ID, which is looked up among the stored fields. An
    // ID missing there is an error, with a separate code for each kind of constraint.
    const int32_t stored = StoredFieldDefs.GetDefNumberByObjectId(column.FColumnObjectID);
    if (stored == -1)
      throw EVDRException(constraint.FConstraintType == ctNotNull ? 30032 : 30031, "Field #%d not found",
                          column.FColumnObjectID);
    TVDRAdvFieldDef* def = field_showing(VisibleFieldDefs, stored, AdvFieldDefs);
    // The column is stored but not visible, so there is no definition to carry the constraint and
    // it is passed over without an error.
    if (def == nullptr) continue;
    if (constraint.FConstraintType == ctNotNull) {
      def->FRequired = true;
    } else {
      const auto& check = static_cast<const TVDRConstraintDefCheck&>(constraint);
      def->FMinValue.Assign(check.FMinValue, true);
      def->FMaxValue.Assign(check.FMaxValue, true);
    }
  }
}

void ConvertVDRFieldDefsToFieldDefs(const TVDRFieldDefs& VDRFieldDefs, const TVDRConstraintDefs& ConstraintDefs,
                                    TFieldDefs& FieldDefs) {
  FieldDefs.Clear();
  // Made only for a NOT NULL constraint: most results have none.
  std::vector<bool> not_null;
  for (int32_t i = 0; i < ConstraintDefs.GetCount(); ++i) {
    const TVDRConstraintDef& constraint = *ConstraintDefs.GetConstraintDef(i);
    if (constraint.FConstraintType != ctNotNull) continue;
    const int32_t stored =
        VDRFieldDefs.GetDefNumberByObjectId(static_cast<const TVDRConstraintDefNotNull&>(constraint).FColumnObjectID);
    // Unlike ConvertVDRFieldDefsToAdvFieldDefs, a constraint on a column outside this list is
    // ignored here and does not throw.
    if (stored == -1) continue;
    // Only the first call changes the length; later ones ask for the same count and keep the flags
    // already set.
    not_null.resize(static_cast<size_t>(VDRFieldDefs.GetCount()), false);
    not_null[static_cast<size_t>(stored)] = true;
  }
  for (int32_t i = 0; i < VDRFieldDefs.GetCount(); ++i) {
    const TVDRFieldDef& field = *VDRFieldDefs.GetFieldDef(i);
    const TFieldType type = VDRAdvFieldTypeToFieldType(field.FAdvancedFieldType);
    const bool sized = IsAdvSizedType(field.FAdvancedFieldType) && type != ftGuid;
    // The emptiness test must come first, as the vector has no elements to index when no NOT NULL
    // constraint matched. An autoincrement column is reported as not required even if it has such
    // a constraint.
    const bool required = !not_null.empty() && not_null[static_cast<size_t>(i)] && type != ftAutoInc;
    FieldDefs.Add(field.FName, type, sized ? field.FFieldSize : 0, required);
  }
}

void FillVDRIndexDef(TVDRIndexDef& VDRIndexDef, const std::string& Name, const std::string& Fields,
                     TIndexOptions Options, bool Temporary, const std::string& DescFields,
                     const std::string& CaseInsFields, const std::string& MaxIndexedSizes,
                     const TFieldDefs& FieldDefs) {
  // Both checks run before the definition is touched, so an empty name or field list leaves it
  // unchanged.
  if (Name.empty()) throw EVDRException(20048, "Invalid index name '%s'", Name);
  if (Fields.empty()) throw EVDRException(20049, "Cannot find index field '%s'", Fields);
  VDRIndexDef.FName = vdr::short_string(Name);
  VDRIndexDef.FIndexType = itBTree;
  VDRIndexDef.FUnique = (Options & ixUnique) != 0;
  VDRIndexDef.FPrimary = (Options & ixPrimary) != 0;
  VDRIndexDef.FTemporary = Temporary;
  const std::vector<std::string> fields = names_in(Fields);
  const std::vector<std::string> desc = names_in(DescFields);
  const std::vector<std::string> caseins = names_in(CaseInsFields);
  const std::vector<std::string> sizes = names_in(MaxIndexedSizes);
  VDRIndexDef.SetColumnCount(static_cast<int32_t>(fields.size()));
  for (size_t i = 0; i < fields.size(); ++i) {
    // Thrown in the middle of filling: name, options and earlier columns are already set, so the
    // definition is incomplete after this error.
    if (!FindFieldInFieldDefs(FieldDefs, fields[i])) throw EVDRException(20050, "Cannot find index field '%s'", fields[i]);
    TVDRIndexColumn& column = VDRIndexDef.FIndexColumns[i];
    column.FFieldName = fields[i];
    // The option for the whole index counts only when no columns are listed. For fields "A;B" with
    // ixDescending, an empty list makes both descending, while the list "B" leaves A ascending.
    // Case insensitivity on the next line follows the same rule.
    column.FDescending = in_list(desc, fields[i]) || ((Options & ixDescending) != 0 && desc.empty());
    column.FCaseInsensitive = in_list(caseins, fields[i]) || ((Options & ixCaseInsensitive) != 0 && caseins.empty());
    // Sizes are matched by position and not by name: fields "A;B;C" with sizes "10;30" give 10, 30
    // and the default 20. A size that is not a number makes std::stoi throw.
    column.FMaxIndexedSize = i < sizes.size() ? std::stoi(sizes[i]) : kDefaultMaxIndexedSize;
  }
}

void ConvertAdvIndexDefToVDRIndexDef(const TVDRAdvIndexDef& AdvIndexDef, TVDRIndexDef& VDRIndexDef,
                                     const TFieldDefs& FieldDefs) {
  FillVDRIndexDef(VDRIndexDef, AdvIndexDef.FName, AdvIndexDef.FFields, AdvIndexDef.FOptions, AdvIndexDef.FTemporary,
                  AdvIndexDef.FDescFields, AdvIndexDef.FCaseInsFields, AdvIndexDef.FMaxIndexedSizes, FieldDefs);
}

void ConvertAdvIndexDefsToVDRIndexDefs(const TVDRAdvIndexDefs& AdvIndexDefs, TVDRIndexDefs& VDRIndexDefs,
                                       const TFieldDefs& FieldDefs) {
  VDRIndexDefs.Clear();
  // Each engine definition is added to the list before it is filled, so when one fails, it and
  // those before it remain in VDRIndexDefs.
  for (int32_t i = 0; i < AdvIndexDefs.GetCount(); ++i)
    ConvertAdvIndexDefToVDRIndexDef(AdvIndexDefs.GetDef(i), *VDRIndexDefs.AddCreated(), FieldDefs);
}

void ConvertVDRIndexDefToAdvIndexDef(const TVDRIndexDef& VDRIndexDef, TVDRAdvIndexDef& AdvIndexDef) {
  std::vector<std::string> fields, desc, caseins, sizes;
  for (const TVDRIndexColumn& column : VDRIndexDef.FIndexColumns) {
    fields.push_back(column.FFieldName);
    if (column.FDescending) desc.push_back(column.FFieldName);
    if (column.FCaseInsensitive) caseins.push_back(column.FFieldName);
    // Written for every column, unlike the other two lists, because FillVDRIndexDef reads sizes by
    // position.
    sizes.push_back(std::to_string(column.FMaxIndexedSize));
  }
  AdvIndexDef.FName = VDRIndexDef.FName;
  AdvIndexDef.FFields = joined(fields);
  AdvIndexDef.FDescFields = joined(desc);
  AdvIndexDef.FCaseInsFields = joined(caseins);
  AdvIndexDef.FMaxIndexedSizes = joined(sizes);
  // Direction and case go into the name lists alone, without options for the whole index.
  // Converting back then gives the same columns, since an empty list without the option means
  // ascending and case sensitive.
  AdvIndexDef.FOptions = (VDRIndexDef.FUnique ? TIndexOptions{ixUnique} : 0u) | (VDRIndexDef.FPrimary ? TIndexOptions{ixPrimary} : 0u);
  AdvIndexDef.FTemporary = VDRIndexDef.FTemporary;
}

void ConvertVDRIndexDefsToAdvIndexDefs(const TVDRIndexDefs& VDRIndexDefs, TVDRAdvIndexDefs& AdvIndexDefs) {
  AdvIndexDefs.Clear();
  for (int32_t i = 0; i < VDRIndexDefs.GetCount(); ++i)
    ConvertVDRIndexDefToAdvIndexDef(*VDRIndexDefs.GetIndexDef(i), AdvIndexDefs.AddIndexDef());
}

void ConvertAdvIndexDefsToIndexDefs(const TVDRAdvIndexDefs& AdvIndexDefs, TIndexDefs& IndexDefs) {
  IndexDefs.Clear();
  for (int32_t i = 0; i < AdvIndexDefs.GetCount(); ++i) {
    const TVDRAdvIndexDef& def = AdvIndexDefs.GetDef(i);
    const std::string fields = UpperCase(Trim(def.FFields));
    TIndexOptions options = def.FOptions;
    // The option is set only if the two texts agree apart from case and outer blanks. Fields
    // "Name;City" with "name;city" become descending as a whole; with "Name" alone, or the names
    // in another order, the option is not added.
    if (UpperCase(Trim(def.FDescFields)) == fields) options |= ixDescending;
    if (UpperCase(Trim(def.FCaseInsFields)) == fields) options |= ixCaseInsensitive;
    TIndexDef& index = IndexDefs.Add(def.FName, def.FFields, options);
    // The lists are passed on besides the options, so an index with mixed directions keeps its
    // details.
    index.SetDescFields(def.FDescFields);
    index.SetCaseInsFields(def.FCaseInsFields);
  }
}

void ConvertIndexDefsToAdvIndexDefs(const TIndexDefs& IndexDefs, TVDRAdvIndexDefs& AdvIndexDefs) {
  AdvIndexDefs.Clear();
  // The platform definition supplies no temporary flag and no indexed sizes, so each index enters
  // as permanent and its sizes are left to the default of Add.
  for (const TIndexDef& def : IndexDefs)
    AdvIndexDefs.Add(def.Name(), def.Fields(), def.Options(), false, def.DescFields(), def.CaseInsFields());
}

// Differs from IsAdvSizedType in counting a GUID, so the two cannot stand in for each other.
bool AdvancedFieldTypeHasSize(TVDRAdvancedFieldType Type) {
  switch (Type) {
    case aftChar:
    case aftString:
    case aftWideChar:
    case aftWideString:
    case aftGuid:
    case aftBytes:
    case aftVarBytes: return true;
    default: return false;
  }
}
