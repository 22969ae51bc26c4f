// A table written as a script of the engine's SQL dialect: DROP TABLE,
// CREATE TABLE with fields and indexes, one INSERT per record.

#include <memory>

#include "engine/access/VDRMain.h"
#include "engine/access/VDRTable.h"
#include "engine/foundation/VDRStringFormat.h"
#include "engine/sql/parse/VDRLexer.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/Strings.h"

namespace {

// Builds the whole script as one UTF-8 string in memory. ExportToSQL without arguments opens the
// table, turns the field and index definitions into text through field_text and index_text, then
// the rows through value_text, and closes the table again. The stream overload converts that
// string to code page 1252, and the file overload passes it a newly created file. The helpers keep
// no state and return fragments; separators between fields, indexes and statements are added by
// ExportToSQL.
constexpr const char* kLineEnd = "\r\n";

// A space or hyphen would split the name and a reserved word would be read as a keyword. The
// lookup gets the name in upper case, so Order and ORDER are treated alike.
bool needs_quotes(const std::string& Name) {
  return Name.find_first_of(" -") != std::string::npos || TVDRLexer::FindReservedWord(AnsiUpperCase(Name)) > 0;
}

// A quote inside the text is doubled so that it does not end the literal: O'Hara becomes
// 'O''Hara'.
std::string quoted(const std::string& Text) {
  std::string result = "'";
  for (const char c : Text) {
    result += c;
    if (c == '\'') result += '\'';
  }
  return result + "'";
}

std::string sql_name(const std::string& Name) { return needs_quotes(Name) ? quoted(Name) : Name; }

std::string type_name(TVDRAdvancedFieldType Type) {
  if (Type == aftString) return "VARCHAR";
  return AdvancedFieldTypeSQLName(Type);
}

const char* compression_name(TCompressionAlgorithm Algorithm) {
  switch (Algorithm) {
    case TCompressionAlgorithm::caZLIB:
      return "ZLIB";
    case TCompressionAlgorithm::caBZIP:
      return "BZIP";
    case TCompressionAlgorithm::caPPM:
      return "PPM";
    default:
      return "NONE";
  }
}

// Defaults and limits: string types quoted like values, so that the script
// runs back whatever quotes the text holds.
std::string limit_text(const TVDRVariant& Value, TVDRAdvancedFieldType Type) {
  // Variants give their text in code page 1252, while the script is UTF-8 until the stream
  // overload converts it back.
  const std::string text = rtl::cp1252_to_utf8(Value.AsAnsiString());
  return IsAdvStringType(Type) ? quoted(text) : text;
}

// Compares whole names, ignoring case, so that Nr is not found inside KundeNr as a substring
// search would.
bool in_list(const std::string& List, const std::string& Name) {
  TStringList names;
  GetNamesList(&names, List);
  for (int i = 0; i < names.Count(); ++i)
    if (SameText(names[i], Name)) return true;
  return false;
}

std::string field_text(const TVDRAdvFieldDef& Def, bool BlobSettings) {
  std::string text = "  " + sql_name(Def.FName) + " " + type_name(Def.FDataType);
  if (IsAdvSizedType(Def.FDataType)) text += "(" + std::to_string(Def.FSize) + ")";
  if (BlobSettings && IsAdvBLOBType(Def.FDataType)) {
    text += " BLOBBlockSize " + std::to_string(Def.FBLOBBlockSize);
    text += std::string(" BLOBCompressionAlgorithm ") + compression_name(Def.FBLOBCompressionAlgorithm);
    text += " BLOBCompressionMode " + std::to_string(Def.FBLOBCompressionMode);
  }
  if (!Def.FDefaultValue.IsNull()) text += " DEFAULT " + limit_text(Def.FDefaultValue, Def.FDataType);
  if (Def.FRequired) text += " NOT NULL";
  if (!Def.FMinValue.IsNull()) text += " MINVALUE " + limit_text(Def.FMinValue, Def.FDataType);
  if (!Def.FMaxValue.IsNull()) text += " MAXVALUE " + limit_text(Def.FMaxValue, Def.FDataType);
  return text;
}

// Primary is tested before unique, so an index with both flags becomes PRIMARY KEY. Descending and
// case-insensitive columns are looked up by name: ByKunde over Kunde and Nr, with Kunde in
// FDescFields, gives INDEX ByKunde (Kunde DESC, Nr).
std::string index_text(const TVDRAdvIndexDef& Def) {
  std::string text = (Def.FOptions & ixPrimary) != 0  ? "  PRIMARY KEY"
                     : (Def.FOptions & ixUnique) != 0 ? "  UNIQUE INDEX"
                                                      : "  INDEX";
  if (!Def.FName.empty()) text += " " + Def.FName;
  text += " (";
  TStringList fields;
  GetNamesList(&fields, Def.FFields);
  for (int i = 0; i < fields.Count(); ++i) {
    if (i > 0) text += ", ";
    text += fields[i];
    if (in_list(Def.FDescFields, fields[i])) text += " DESC";
    if (in_list(Def.FCaseInsFields, fields[i])) text += " NOCASE";
  }
  return text + ")";
}

// Relies on the order of the enum. Boolean is taken out so that value_text reaches its own True or
// False case.
bool is_numeric(TVDRAdvancedFieldType Type) { return Type >= aftShortint && Type <= aftCurrency && Type != aftBoolean; }

// Numbers with a full stop, whatever the platform's own separator.
std::string number_text(TField& Field, TVDRAdvancedFieldType Type) {
  // Called for numeric types only, so what lies before aftSingle needs no decimal separator.
  if (Type < aftSingle) return Field.AsString();
  TFormatSettings dot;
  dot.DecimalSeparator = '.';
  dot.ThousandSeparator = '\0';
  return FloatToStr(Field.AsFloat(), dot);
}

// The order of the tests matters: null comes before any read of the value, and memos are quoted as
// text before the BLOB test could encode them.
std::string value_text(TField& Field, TVDRAdvancedFieldType Type) {
  if (Field.IsNull()) return "NULL";
  if (IsAdvStringType(Type) || Type == aftMemo) return quoted(Field.AsString());
  if (is_numeric(Type)) return number_text(Field, Type);
  Word year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, msec = 0;
  switch (Type) {
    case aftDate:
      DecodeDate(Field.AsDateTime(), year, month, day);
      return Format("'%.4d-%.2d-%.2d'", {year, month, day});
    case aftTime:
      DecodeTime(Field.AsDateTime(), hour, minute, second, msec);
      // A time goes through ToDate with its format spelled out, unlike the plain date literals:
      // five past nine gives ToDate('09:05:00','HH24:NN:SS').
      return Format("ToDate('%.2d:%.2d:%.2d','HH24:NN:SS')", {hour, minute, second});
    case aftDateTime:
    case aftTimeStamp:
      DecodeDateTime(Field.AsDateTime(), year, month, day, hour, minute, second, msec);
      return Format("'%.4d-%.2d-%.2d %.2d:%.2d:%.2d'", {year, month, day, hour, minute, second});
    case aftBoolean:
      return Field.AsBoolean() ? "True" : "False";
    default:
      break;
  }
  // Fixed and variable bytes as well: an empty value would not parse.
  if (IsAdvBLOBType(Type) || Type == aftBytes || Type == aftVarBytes) {
    const TVariant::Bytes bytes = Field.AsBytes();
    // Base64 keeps arbitrary bytes within plain text: the bytes 1, 2, 3 become MimeToBin('AQID').
    return "MimeToBin('" + TStringFormat_MIME64().StrTo(bytes.data(), static_cast<int64_t>(bytes.size())) + "')";
  }
  return {};
}

}  // namespace

// The table must be closed on entry, because the export opens it and closes it itself, on failure
// as well.
std::string TVDRTable::ExportToSQL() {
  CheckInactive();
  Open();
  std::string script;
  try {
    const TVDRExportToSqlOptions& options = FExportToSqlOptions;
    const std::string name = sql_name(FTableName);
    if (options.Structure) {
      // Sits inside the structure branch, so AddDropTable has no effect on a script of data alone.
      if (options.AddDropTable) script += "DROP TABLE " + name + ";" + kLineEnd;
      script += "CREATE TABLE " + name + " (" + kLineEnd;
      for (int32_t i = 0; i < FAdvFieldDefs.GetCount(); ++i) {
        // The comma precedes each field but the first, so none is left hanging when there are no
        // indexes.
        if (i > 0) script += std::string(",") + kLineEnd;
        script += field_text(FAdvFieldDefs.GetDef(i), options.BlobSettings);
      }
      for (int32_t i = 0; i < FAdvIndexDefs.GetCount(); ++i)
        script += std::string(", ") + kLineEnd + index_text(FAdvIndexDefs.GetDef(i));
      script += std::string(kLineEnd) + ");" + kLineEnd;
    }
    if (options.Data) {
      std::string names;
      // Built once, in the order of the definitions that the values below follow too.
      for (int32_t i = 0; i < FAdvFieldDefs.GetCount(); ++i)
        names += (i > 0 ? ", " : "") + sql_name(FAdvFieldDefs.GetDef(i).FName);
      for (First(); !Eof(); Next()) {
        script += "INSERT INTO " + name + " ";
        script += options.FieldNamesInInserts ? "(" + names + ") values (" : std::string("values (");
        // Value and type are paired by position; the double bound keeps both lookups in range.
        for (int32_t i = 0; i < FAdvFieldDefs.GetCount() && i < FieldCount(); ++i) {
          if (i > 0) script += ", ";
          script += value_text(Fields()[i], FAdvFieldDefs.GetDef(i).FDataType);
        }
        script += std::string(");") + kLineEnd;
      }
    }
    script += kLineEnd;
  } catch (...) {
    // Leaves the table inactive, as it was found, before the error goes on to the caller.
    Close();
    throw;
  }
  Close();
  return script;
}

void TVDRTable::ExportToSQL(TStream& Stream) {
  // The script is complete before the first write, so a failed export leaves the stream untouched.
  const std::string text = rtl::utf8_to_cp1252(ExportToSQL());
  Stream.WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
}

void TVDRTable::ExportToSQL(const std::string& FileName) {
  TFileStream file(FileName, fmCreate | fmShareDenyWrite);
  ExportToSQL(file);
}
