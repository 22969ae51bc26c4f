/*
 * Parses the table and index definition statements and carries them out through a table component.
 * A constructor reads the whole statement into clause lists, names and flags; ExecSQL later builds
 * a component from them and calls it. The parsing helpers share the current token: a helper starts
 * on the token that opens its construct and leaves on the first token after it, so they must run
 * in the order of the grammar. PRIMARY and UNIQUE written on a column join the same Indexes list
 * as the table-level clauses. ALTER then picks between a rename, an index built in place and a
 * full restructure.
 */
#include "engine/sql/statements/VDRSQLDDL.h"

#include <charconv>
#include <limits>

#include "engine/foundation/VDRCollation.h"
#include "engine/foundation/VDRCompress.h"
#include "engine/foundation/VDRError.h"
#include "engine/sql/expr/VDRExpression.h"
#include "platform/rtl/Strings.h"

namespace {

// Reserved words count as names here, so a column or index may be called by a word such as KEY.
// The parser must therefore test for the words that open a clause before it takes a token as a
// name.
const TTokenTypes NameOrWord{tktString, tktQuotedString, tktBracketedString, tktReservedWord};

// These texts are shared by several checks, for example 30227 and 30274 for a missing field name,
// so the number narrows down which check failed and the text does not.
constexpr const char* FieldNameExpected = "Field name expected, but '%s' found at line %d, column %d";
constexpr const char* CloseOrComma = "')' or ',' symbol expected, but '%s' found at line %d, column %d";
constexpr const char* IndexKeywordExpected = "'INDEX' keyword expected, but '%s' found at line %d, column %d";
constexpr const char* IndexNameExpected = "index name expected, but '%s' found at line %d, column %d";
constexpr const char* OpenExpected = "'(' symbol expected, but '%s' found at line %d, column %d";
constexpr const char* PasswordExpected =
    "Quoted password expected (for PASSWORD \"passwordData\"), but '%s' found at line %d, column %d";

// The names of a list joined with Separator, those that Take picks.
template <class Pick>
std::string Joined(const std::vector<TSQLIndexField>& Fields, char Separator, Pick Take) {
  std::string Text;
  for (const TSQLIndexField& F : Fields) {
    if (!Take(F)) continue;
    // Testing the text built so far, not the loop position, keeps a stray separator out when the
    // first names are not picked: for a, b DESC, c DESC the descending list is "b;c" and not
    // ";b;c".
    if (!Text.empty()) Text += Separator;
    Text += F.FieldName;
  }
  return Text;
}

// The width an AUTOINC column takes from a type name after it.
std::optional<TVDRAdvancedFieldType> AutoincOf(TVDRAdvancedFieldType Type) {
  switch (Type) {
    case aftShortint: return aftAutoIncShortint;
    case aftSmallint: return aftAutoIncSmallint;
    case aftInteger: return aftAutoInc;
    case aftLargeint: return aftAutoIncLargeint;
    case aftByte: return aftAutoIncByte;
    case aftWord: return aftAutoIncWord;
    case aftCardinal: return aftAutoIncCardinal;
    // A type that is already an autoinc type passes through unchanged. Other types give no value,
    // which ParseAutoincOptions reports as 30295.
    default: return IsAutoincFieldType(Type) ? std::optional(Type) : std::nullopt;
  }
}

// The words that begin a column option rather than name a type.
bool IsColumnOption(const TToken& T) {
  // ParseColumn takes a word missing from this list as a type name. An option added to
  // ParseColumnOptions must be added here too, or a MODIFY that gives the option without a type
  // would fail in FillColumnType.
  for (const TReservedWord W : {rwNOT, rwNULL, rwDEFAULT, rwMINVALUE, rwMAXVALUE, rwNOMINVALUE, rwNOMAXVALUE,
                                rwPRIMARY, rwUNIQUE, rwBLOBBLOCKSIZE, rwBLOBCOMPRESSIONMODE, rwBLOBCOMPRESSIONALGORITHM})
    if (TVDRLexer::IsReservedWord(T, W)) return true;
  return false;
}

// The default texts evaluated when a record is inserted.
std::optional<std::string> DefaultKeyword(const TToken& T) {
  static const TReservedWord Words[] = {rwNOW, rwCURRENT_TIMESTAMP, rwCURRENT_TIME, rwCURRENT_DATE, rwSYSDATE};
  for (const TReservedWord W : Words) {
    const std::string Name(VDRReservedWords[W]);
    // The keyword matches bare or as a quoted string, and the spelling returned comes from the
    // reserved word table rather than from the statement.
    if (TVDRLexer::IsReservedWord(T, W) || (T.TokenType == tktQuotedString && SameText(T.Text, Name))) return Name;
  }
  return std::nullopt;
}

std::string InnerMessage(const std::exception& E) { return E.what(); }

}  // namespace

// ------------------------------------------------------ shared table parts

void TVDRDDLTableManipulation::CheckEnd() const {
  if (Token.TokenType != tktNone) Fail(30246, "Unexpected token '%s' found at line %d, column %d");
}

void TVDRDDLTableManipulation::ParseTableElementList() {
  // The caller must stand on "(", and on return the token is the one after ")". CREATE TABLE
  // relies on that to check for leftover text.
  if (Token.TokenType != tktLeftParenthesis) FailExpected(30226, "(");
  GetNextToken();
  while (Token.TokenType != tktRightParenthesis) {
    if (Token.TokenType == tktNone) FailEnd(30161);
    if (!IsType(NameOrWord)) Fail(30227, FieldNameExpected);
    // These three words open an index clause and so cannot start a column here, though NameOrWord
    // lets other reserved words through as column names.
    if (Is(rwPRIMARY) || Is(rwUNIQUE) || Is(rwINDEX)) ParseIndexElement();
    else ParseColumn();
    if (Token.TokenType == tktComma) GetNextToken();
  }
  GetNextToken();
}

// Reads PRIMARY [KEY] [name] (...), UNIQUE INDEX [name] (...) or INDEX [name] (...). The name is
// optional in each form: a "(" in its place leaves IndexName empty, and the static IndexName
// method makes one up later.
void TVDRDDLTableManipulation::ParseIndexElement() {
  TSQLIndexDef Index;
  if (Is(rwPRIMARY)) {
    Index.Primary = true;
    GetNextToken();
    if (Is(rwKEY)) GetNextToken();
    if (Token.TokenType != tktLeftParenthesis) {
      Index.IndexName = Token.Text;
      GetNextToken();
    }
  } else {
    if (Is(rwUNIQUE)) {
      Index.Unique = true;
      GetNextToken();
      // Two numbers for one text: 30267 means the token is no reserved word at all, 30268 that it
      // is a reserved word other than INDEX.
      if (Token.TokenType != tktReservedWord) Fail(30267, IndexKeywordExpected);
      if (!Is(rwINDEX)) Fail(30268, IndexKeywordExpected);
    }
    // Steps over INDEX in both forms: with UNIQUE the token has just been moved to it, without
    // UNIQUE it was the word that led here.
    GetNextToken();
    if (Token.TokenType != tktLeftParenthesis) {
      if (!IsType(NameOrWord)) Fail(30269, IndexNameExpected);
      Index.IndexName = Token.Text;
      GetNextToken();
    }
  }
  ParseIndexColumns(Index);
  Indexes.push_back(std::move(Index));
}

void TVDRDDLTableManipulation::ParseIndexColumns(TSQLIndexDef& Index) {
  if (Token.TokenType != tktLeftParenthesis) Fail(30273, OpenExpected);
  // The first pass steps over "(" and later passes over ",", so one GetNextToken at the top serves
  // both. It also means that an empty list fails with 30274, as at least one field name is
  // required.
  do {
    GetNextToken();
    if (!IsType(NameOrWord)) Fail(30274, FieldNameExpected);
    TSQLIndexField& Field = Index.IndexFields.emplace_back();
    Field.FieldName = Token.Text;
    // The modifiers may come in either order, and a repeated one overrides the earlier: "a ASC
    // NOCASE DESC" gives Desc and NoCase both true. ASC and CASE merely restate the defaults.
    for (GetNextToken(); Is(rwASC) || Is(rwDESC) || Is(rwCASE) || Is(rwNOCASE); GetNextToken()) {
      if (Is(rwASC) || Is(rwDESC)) Field.Desc = Is(rwDESC);
      else Field.NoCase = Is(rwNOCASE);
    }
  } while (Token.TokenType == tktComma);
  if (Token.TokenType != tktRightParenthesis) Fail(30229, CloseOrComma);
  GetNextToken();
}

void TVDRDDLTableManipulation::ParseColumn() {
  TSQLFieldDef Field;
  if (Is(rwIF)) {
    GetNextToken();
    if (!Is(rwNOT)) FailExpected(30488, "NOT");
    GetNextToken();
    if (!Is(rwEXISTS)) FailExpected(30489, "EXISTS");
    GetNextToken();
    if (!IsType(NameOrWord)) Fail(30227, FieldNameExpected);
    // Alter reads this flag for ADD, where a column that is already in the table is then skipped
    // instead of raising 30351.
    Field.CreateIfNotExists = true;
  }
  // The token is known to be a name by now, checked by ParseTableElementList or, after IF NOT
  // EXISTS, just above.
  Field.FieldName = Token.Text;
  GetNextToken();
  // MODIFY may change other attributes and keep the type.
  if (!IsColumnOption(Token) && !IsType({tktComma, tktRightParenthesis})) {
    if (!IsType({tktString, tktBracketedString, tktReservedWord}))
      Fail(30228, "Field type expected, but '%s' found at line %d, column %d");
    FillColumnType(Field);
  }
  ParseColumnOptions(Field);
  SQLFieldDefs.push_back(std::move(Field));
}

void TVDRDDLTableManipulation::FillColumnType(TSQLFieldDef& Field) {
  const TVDRAdvancedFieldType Type = SqlNameToAdvancedFieldType(std::string(Token.Text));
  if (Type == aftUnknown) Fail(30232, "Unknown field type '%s' at line %d, column %d");
  Field.FieldType = Type;
  // An explicit zero, not an unset value, so that a MODIFY that names a type without a size also
  // replaces the old size. FillAdvFieldDef copies a length whenever one is set.
  Field.Length = 0;
  GetNextToken();
  // For these types the size is required: VARCHAR(20), if it maps to one of them, sets Length to
  // 20, while leaving out the parenthesis fails with 30233.
  if (IsSizebleFieldType(Type)) {
    if (Token.TokenType != tktLeftParenthesis) Fail(30233, OpenExpected);
    GetNextToken();
    int32_t Length = 0;
    const auto [End, Error] = std::from_chars(Token.Text.data(), Token.Text.data() + Token.Text.size(), Length);
    if (Token.TokenType != tktInt || Error != std::errc())
      Fail(30235, "Decimal constant expected, but '%s' found at line %d, column %d");
    Field.Length = Length;
    GetNextToken();
    if (Token.TokenType != tktRightParenthesis) Fail(30236, CloseOrComma);
    GetNextToken();
  }
  // The autoinc options are optional, so a plain autoinc column goes straight on to its column
  // options.
  if (IsAutoincFieldType(Type) && Token.TokenType == tktLeftParenthesis) ParseAutoincOptions(Field);
}

int64_t TVDRDDLTableManipulation::Int64Token() {
  static constexpr const char* IntegerExpected = "Integer expected, but '%s' found at line %d, column %d";
  if (Token.TokenType != tktInt) Fail(30292, IntegerExpected);
  int64_t Value = 0;
  const auto [End, Error] = std::from_chars(Token.Text.data(), Token.Text.data() + Token.Text.size(), Value);
  // The whole token has to be consumed, and a number too large for 64 bits is an error here rather
  // than being cut down.
  if (Error != std::errc() || End != Token.Text.data() + Token.Text.size()) Fail(30291, IntegerExpected);
  GetNextToken();
  return Value;
}

// Entered on "(" and left after ")". The options may come in any order and commas between them are
// optional, since a comma is just stepped over. A repeated option overrides the earlier value.
void TVDRDDLTableManipulation::ParseAutoincOptions(TSQLFieldDef& Field) {
  GetNextToken();
  while (Token.TokenType != tktRightParenthesis) {
    if (Token.TokenType == tktNone) FailEnd(30290);
    if (Token.TokenType == tktComma) {
      GetNextToken();
    } else if (Is(rwINCREMENT)) {
      GetNextToken();
      Field.AutoincIncrement = Int64Token();
    } else if (Is(rwINITIALVALUE) || Is(rwSTARTVALUE)) {
      GetNextToken();
      // INITIALVALUE and STARTVALUE are synonyms. The value is kept as AutoincLastValue and
      // reaches the field definition as FAutoincInitialValue.
      Field.AutoincLastValue = Int64Token();
    } else if (Is(rwMINVALUE)) {
      GetNextToken();
      Field.AutoincMinValue = Int64Token();
    } else if (Is(rwMAXVALUE)) {
      GetNextToken();
      Field.AutoincMaxValue = Int64Token();
    } else if (Is(rwNOMINVALUE) || Is(rwNOMAXVALUE)) {
      // Having no bound is stored as a concrete number, 0 below and the largest signed 64-bit
      // value above, so on MODIFY it replaces a bound set earlier.
      if (Is(rwNOMINVALUE)) Field.AutoincMinValue = 0;
      else Field.AutoincMaxValue = std::numeric_limits<int64_t>::max();
      GetNextToken();
    } else if (Is(rwCYCLED) || Is(rwNOCYCLED)) {
      Field.AutoincCycled = Is(rwCYCLED);
      GetNextToken();
    } else {
      const TVDRAdvancedFieldType Named = SqlNameToAdvancedFieldType(std::string(Token.Text));
      // A width is taken only while the type is still the plain aftAutoInc. After SMALLINT has
      // changed it to aftAutoIncSmallint, a second type name fails with 30294; after INTEGER the
      // type is still aftAutoInc, so another width would be accepted.
      if (Named == aftUnknown || Field.FieldType != aftAutoInc)
        Fail(30294, "Unexpected token '%s' found at line %d, column %d");
      const std::optional<TVDRAdvancedFieldType> Width = AutoincOf(Named);
      if (!Width) Fail(30295, "Unsupported Autoinc DataType (%s) found at line %d, column %d");
      Field.FieldType = *Width;
      GetNextToken();
    }
  }
  GetNextToken();
}

// Turns a column's own PRIMARY or UNIQUE into a one-field ascending, case-sensitive index without
// a name. For a column id, IndexName later yields "C_PK$id" or "C_Unique$id". The field name must
// be set before this is called.
void TVDRDDLTableManipulation::ColumnIndex(const TSQLFieldDef& Field, bool Primary) {
  TSQLIndexDef Index;
  Index.Primary = Primary;
  Index.Unique = !Primary;
  Index.IndexFields.push_back({Field.FieldName, false, false});
  Indexes.push_back(std::move(Index));
}

void TVDRDDLTableManipulation::ParseColumnOptions(TSQLFieldDef& Field) {
  // Starts on MINVALUE or MAXVALUE and leaves after the value. The text goes through a variant to
  // become a signed 64-bit integer, whatever type the column has.
  const auto BoundOf = [&](std::optional<TVDRVariant>& Bound) {
    GetNextToken();
    TVDRVariant Text;
    Text.SetAsAnsiString(Token.Text);
    Bound.emplace().SetAsInt64(Text.AsInt64());
    GetNextToken();
  };
  // Stops on the "," or ")" without consuming it, because ParseTableElementList needs that token
  // to decide whether another element follows.
  while (!IsType({tktComma, tktRightParenthesis})) {
    // Reached when the text ends right after the column name or type. If it ends after an option,
    // as in "(a INTEGER NOT NULL", the check at the bottom of the loop reports 30229 first.
    if (Token.TokenType == tktNone) FailEnd(30161);
    if (Is(rwNOT)) {
      GetNextToken();
      if (Token.TokenType != tktReservedWord) Fail(30237, "'NULL' expected (for NOT NULL), but '%s' found at line %d, column %d");
      if (!Is(rwNULL)) Fail(2011, "'NULL' expected (for NOT NULL), but '%s' found at line %d, column %d");
      Field.Required = true;
      GetNextToken();
    } else if (Is(rwNULL)) {
      // An explicit false differs from leaving Required unset: MODIFY with NULL lifts an existing
      // NOT NULL, while MODIFY without either leaves it alone.
      Field.Required = false;
      GetNextToken();
    } else if (Is(rwBLOBBLOCKSIZE)) {
      GetNextToken();
      Field.BlobBlockSize = static_cast<int32_t>(Int64Token());
    } else if (Is(rwBLOBCOMPRESSIONMODE)) {
      GetNextToken();
      Field.BlobCompressionMode = static_cast<uint8_t>(Int64Token());
    } else if (Is(rwBLOBCOMPRESSIONALGORITHM)) {
      GetNextToken();
      Field.BlobCompressionAlgorithm = static_cast<TCompressionAlgorithm>(GetCompressionAlgorithm(Token.Text));
      GetNextToken();
    } else if (Is(rwDEFAULT)) {
      ParseDefault(Field);
    } else if (Is(rwMINVALUE)) {
      BoundOf(Field.MinValue);
    } else if (Is(rwMAXVALUE)) {
      BoundOf(Field.MaxValue);
    } else if (Is(rwNOMINVALUE) || Is(rwNOMAXVALUE)) {
      (Is(rwNOMINVALUE) ? Field.MinValue : Field.MaxValue).emplace().SetNull(bftSignedInt64);
      GetNextToken();
    } else if (Is(rwPRIMARY)) {
      Field.PrimaryKey = true;
      // The queued index is what carries the key to the component, since FillAdvFieldDef does not
      // copy the PrimaryKey and Unique flags.
      ColumnIndex(Field, true);
      GetNextToken();
      if (Is(rwKEY)) GetNextToken();
    } else if (Is(rwUNIQUE)) {
      Field.Unique = true;
      ColumnIndex(Field, false);
      GetNextToken();
    } else {
      GetNextToken();
    }
    if (!IsType({tktString, tktQuotedString, tktBracketedString, tktReservedWord, tktRightParenthesis, tktComma}))
      Fail(30229, CloseOrComma);
  }
}

// Entered on DEFAULT. The value ends up in one of four forms: a keyword's name as text, a quoted
// literal as text, a typed single constant, or the text of an evaluated expression.
void TVDRDDLTableManipulation::ParseDefault(TSQLFieldDef& Field) {
  if (Field.DefaultValue) throw EVDRException(30299, "Default value for column '%s' declared twice", Field.FieldName);
  GetNextToken();
  TVDRVariant& Default = Field.DefaultValue.emplace();
  // Must come before the test for a quoted string, or a quoted keyword would be taken as an
  // ordinary literal. The result is kept as text, so it is not evaluated while the statement is
  // parsed.
  if (const std::optional<std::string> Keyword = DefaultKeyword(Token)) {
    Default.SetAsWideString(Utf8ToWide(*Keyword));
    GetNextToken();
    return;
  }
  if (Token.TokenType == tktQuotedString) {
    // The literal's value, as a default set on the table component is kept.
    Default.SetAsWideString(Utf8ToWide(Token.Text));
    GetNextToken();
    return;
  }
  const TToken First = Token;
  // The token number before and after the parse shows how long the expression was. "DEFAULT 5"
  // advances by one and keeps its integer type; "DEFAULT 2 + 3" advances by three and is stored as
  // the text of its result.
  const int32_t Start = LLex.GetCurrentTokenNo();
  TVDRExpression Expression;
  Expression.ParseForValueExpression(nullptr, LLex);
  const bool OneToken = LLex.GetCurrentTokenNo() == Start + 1;
  // The expression parser moved the lexer on by itself, so the current token has to be fetched
  // again before the column options go on reading.
  GetCurrentToken();
  if (!Expression.Root())
    throw EVDRException(30297, "Error parsing parameter '%s' at line %d, column %d", First.Text, First.LineNum,
                        First.ColumnNum);
  if (OneToken && TVDRLexer::IsReservedWord(First, rwNULL)) {
    Default.SetNull(bftSignedInt64);
  } else if (OneToken && First.TokenType == tktInt) {
    Default.SetAsInt64(Expression.GetValue(true)->AsInt64());
  } else if (OneToken && First.TokenType == tktFloat) {
    Default.SetAsDouble(Expression.GetValue(true)->AsDouble());
  } else {
    // Evaluation happens now, with no record at hand. A failure is reported as 30297 at the
    // position of the first token, and an expression without a value gives an empty text.
    try {
      const TVDRVariant* Value = Expression.GetValue(true);
      Default.SetAsWideString(Value ? Value->AsWideString() : std::u16string());
    } catch (const std::exception&) {
      throw EVDRException(30297, "Error parsing parameter '%s' at line %d, column %d", First.Text, First.LineNum,
                          First.ColumnNum);
    }
  }
}

std::unique_ptr<vdr::sql_table> TVDRDDLTableManipulation::CreateInternalVDRTable(bool WithFields) const {
  std::unique_ptr<vdr::sql_table> Component = CreateTableComponent(Table);
  if (WithFields) {
    // Starts from an empty list so that the definitions match the column clauses exactly.
    // Statements on an existing table pass WithFields as false and skip this.
    Component->AdvFieldDefs().Clear();
    for (const TSQLFieldDef& Clause : SQLFieldDefs) FillAdvFieldDef(Component->AdvFieldDefs().AddFieldDef(), Clause);
  }
  return Component;
}

// Serves both new columns and MODIFY. An unset attribute leaves Def as it was, so "MODIFY (a NOT
// NULL)" on an existing column changes FRequired and keeps type, size and bounds.
void TVDRDDLTableManipulation::FillAdvFieldDef(TVDRAdvFieldDef& Def, const TSQLFieldDef& Clause) {
  Def.FName = Clause.FieldName;
  if (Clause.FieldType) Def.FDataType = *Clause.FieldType;
  if (Clause.Length) Def.FSize = *Clause.Length;
  if (Clause.Required) Def.FRequired = *Clause.Required;
  if (Clause.AutoincIncrement) Def.FAutoincIncrement = *Clause.AutoincIncrement;
  if (Clause.AutoincLastValue) Def.FAutoincInitialValue = *Clause.AutoincLastValue;
  if (Clause.AutoincMinValue) Def.FAutoincMinValue = *Clause.AutoincMinValue;
  if (Clause.AutoincMaxValue) Def.FAutoincMaxValue = *Clause.AutoincMaxValue;
  if (Clause.AutoincCycled) Def.FAutoincCycled = *Clause.AutoincCycled;
  if (Clause.BlobBlockSize) Def.FBLOBBlockSize = *Clause.BlobBlockSize;
  if (Clause.BlobCompressionAlgorithm) Def.FBLOBCompressionAlgorithm = *Clause.BlobCompressionAlgorithm;
  if (Clause.BlobCompressionMode) Def.FBLOBCompressionMode = *Clause.BlobCompressionMode;
  if (Clause.DefaultValue) Def.FDefaultValue.Assign(*Clause.DefaultValue, true);
  // NOMINVALUE and NOMAXVALUE arrive as a variant that is set but holds null, so they overwrite an
  // older bound, whereas an unset optional keeps it.
  if (Clause.MinValue) Def.FMinValue.Assign(*Clause.MinValue, true);
  if (Clause.MaxValue) Def.FMaxValue.Assign(*Clause.MaxValue, true);
}

std::string TVDRDDLTableManipulation::IndexName(const TSQLIndexDef& Index) {
  if (!Index.IndexName.empty()) return Index.IndexName;
  // An INDEX clause on a and b without a name becomes "i$a$b", and a UNIQUE one "C_Unique$a$b".
  // The same fields and kind give the same name each time.
  std::string Name = Index.Primary ? "C_PK" : Index.Unique ? "C_Unique" : "i";
  for (const TSQLIndexField& F : Index.IndexFields) Name += "$" + F.FieldName;
  return Name;
}

// For "INDEX x (a DESC, b NOCASE)" the lists are "a,b" for the fields, "a" for descending and "b"
// for case-insensitive. The component's definitions take commas, unlike its AddIndex method, which
// is given semicolons. Both definition lists get the same entries because this one routine serves
// CREATE TABLE as well as ALTER TABLE.
void TVDRDDLTableManipulation::AddIndexes(vdr::sql_table& Component) const {
  Component.ClearIndexDefs();
  for (const TSQLIndexDef& Index : Indexes) {
    const std::string Name = IndexName(Index);
    const std::string Fields = Joined(Index.IndexFields, ',', [](const TSQLIndexField&) { return true; });
    const std::string Desc = Joined(Index.IndexFields, ',', [](const TSQLIndexField& F) { return F.Desc; });
    const std::string CaseIns = Joined(Index.IndexFields, ',', [](const TSQLIndexField& F) { return F.NoCase; });
    const TIndexOptions Options = (Index.Unique ? ixUnique : 0u) | (Index.Primary ? ixPrimary : 0u);
    Component.AdvIndexDefs().Add(Name, Fields, Options, false, Desc, CaseIns);
    Component.RestructureIndexDefs().Add(Name, Fields, Options, false, Desc, CaseIns);
  }
}

// ------------------------------------------------------------ CREATE TABLE

TVDRDDLCreateTable::TVDRDDLCreateTable(TVDRLexer& Lexer, vdr::sql_components& Components, bool QueryInMemory)
    : TVDRDDLTableManipulation(Lexer, Components, QueryInMemory) {
  if (!GetNextToken()) throw EVDRException(30249, "Blank SQL command");
  if (Is(rwIF)) {
    GetNextToken();
    if (!Is(rwNOT)) FailExpected(30488, "NOT");
    GetNextToken();
    if (!Is(rwEXISTS)) FailExpected(30489, "EXISTS");
    GetNextToken();
    FCreateIfNotExists = true;
  }
  ParseTableNameToken(Table);
  ParseTableElementList();
  CheckEnd();
}

void TVDRDDLCreateTable::ExecSQL() {
  std::unique_ptr<vdr::sql_table> Component = CreateInternalVDRTable(true);
  if (Component->TableExists()) {
    // IF NOT EXISTS goes by the table's name alone: the existing table is not compared with the
    // column clauses. The error below stands outside the try block, so it keeps its number 30247
    // instead of being wrapped as 30248.
    if (FCreateIfNotExists) return;
    throw EVDRException(30247, "Cannot create table. Table '%s' already exists", Table.TableName);
  }
  try {
    AddIndexes(*Component);
    Component->CreateTable();
  } catch (const std::exception& E) {
    throw EVDRException(30248, "Error creating table: '%s'", InnerMessage(E));
  }
}

// -------------------------------------------------------------- DROP TABLE

TVDRDDLDropTable::TVDRDDLDropTable(TVDRLexer& Lexer, vdr::sql_components& Components, bool QueryInMemory)
    : TVDRDDLTableManipulation(Lexer, Components, QueryInMemory) {
  if (!GetNextToken()) throw EVDRException(30251, "Blank SQL command");
  if (Is(rwIF)) {
    // The words are checked but no flag is kept, because ExecSQL looks for the table in either
    // case and does nothing if it is missing.
    GetNextToken();
    if (!Is(rwEXISTS)) FailExpected(30489, "EXISTS");
    GetNextToken();
  }
  ParseTableNameToken(Table);
  CheckEnd();
}

void TVDRDDLDropTable::ExecSQL() {
  std::unique_ptr<vdr::sql_table> Component = CreateInternalVDRTable(false);
  try {
    if (Component->TableExists()) Component->DeleteTable();
  } catch (const std::exception& E) {
    throw EVDRException(30250, "Error dropping table: '%s'", InnerMessage(E));
  }
}

// ---------------------------------------------------------------- TRUNCATE

TVDRDDLTruncateTable::TVDRDDLTruncateTable(TVDRLexer& Lexer, vdr::sql_components& Components, bool QueryInMemory)
    : TVDRDDLTableManipulation(Lexer, Components, QueryInMemory) {
  if (!GetNextToken()) throw EVDRException(30490, "Blank SQL command");
  // TABLE is optional, so "TRUNCATE t" and "TRUNCATE TABLE t" both work.
  if (Is(rwTABLE)) GetNextToken();
  ParseTableNameToken(Table);
  CheckEnd();
}

void TVDRDDLTruncateTable::ExecSQL() {
  std::unique_ptr<vdr::sql_table> Component = CreateInternalVDRTable(false);
  try {
    Component->EmptyTable();
  } catch (const std::exception& E) {
    throw EVDRException(30491, "Error truncating table: '%s'", InnerMessage(E));
  }
}

// ------------------------------------------------------------- ALTER TABLE

TVDRDDLAlterTable::TVDRDDLAlterTable(TVDRLexer& Lexer, vdr::sql_components& Components, bool QueryInMemory)
    : TVDRDDLTableManipulation(Lexer, Components, QueryInMemory) {
  static constexpr const char* KeywordExpected =
      "ADD, DROP or MODIFY keyword expected, but '%s' found at line %d, column %d";
  if (!GetNextToken()) throw EVDRException(30261, "Blank SQL command");
  ParseTableNameToken(Table);
  if (Is(rwADD) || Is(rwMODIFY)) {
    AlterType = Is(rwADD) ? atAdd : atModify;
    GetNextToken();
    ParseTableElementList();
  } else if (Is(rwDROP)) {
    AlterType = atDrop;
    // The "(" or COLUMN after DROP.
    GetNextToken();
    GetNextToken();
    ParseColumnList(DropColumnNamesList);
  } else if (Is(rwRENAME)) {
    GetNextToken();
    // TO straight after RENAME means that the table is renamed. Otherwise a column is, with COLUMN
    // optional: "RENAME COLUMN a TO b" and "RENAME a TO b" are the same.
    if (Is(rwTO)) {
      AlterType = atRenameTable;
      GetNextToken();
      NewTableName = TokenText();
    } else {
      AlterType = atRenameColumn;
      if (Is(rwCOLUMN)) GetNextToken();
      RenameColumnOldName = Token.Text;
      GetNextToken();
      if (!Is(rwTO)) FailExpected(30352, "TO");
      GetNextToken();
      RenameColumnNewName = Token.Text;
    }
  } else {
    Fail(Token.TokenType == tktReservedWord ? 30252 : 30253, KeywordExpected);
  }
}

// For ADD, MODIFY and DROP the clauses first edit the component's definitions, and
// RestructureTable then applies them in one go. A clause that fails, such as a MODIFY of an
// unknown field, throws before that call. The two renames and the index built in place return
// early and do not restructure.
void TVDRDDLAlterTable::Alter(vdr::sql_table& Component) {
  // Opening and closing loads the table's current definitions.
  Component.Open();
  Component.Close();
  TVDRAdvFieldDefs& Fields = Component.RestructureFieldDefs();
  switch (AlterType) {
    case atAdd: {
      bool Added = false;
      for (const TSQLFieldDef& Clause : SQLFieldDefs) {
        if (Fields.Find(Clause.FieldName)) {
          if (Clause.CreateIfNotExists) continue;
          throw EVDRException(30351, "A field with the name '%s' already exists", Clause.FieldName);
        }
        FillAdvFieldDef(Fields.AddFieldDef(), Clause);
        Added = true;
      }
      // Every column there already and no index: the table stays as it is.
      if (!Added && Indexes.empty()) return;
      // One secondary index and nothing else is built on the rows where they
      // are, as CREATE INDEX does: one structure change instead of copying
      // every row (and every memo) into a new table.
      if (!Added && Indexes.size() == 1 && !Indexes.front().Primary) {
        AddIndexInPlace(Component, Indexes.front());
        return;
      }
      AddIndexes(Component);
      break;
    }
    case atModify:
      for (const TSQLFieldDef& Clause : SQLFieldDefs) {
        TVDRAdvFieldDef* Def = Fields.Find(Clause.FieldName);
        if (!Def) throw EVDRException(30259, "Field '%s' not found", Clause.FieldName);
        // Works on the loaded definition itself, so attributes that the clause leaves out keep
        // their current values.
        FillAdvFieldDef(*Def, Clause);
      }
      AddIndexes(Component);
      break;
    case atDrop:
      for (const std::string& Name : DropColumnNamesList) Fields.DeleteFieldDef(Name);
      break;
    case atRenameColumn: Component.RenameField(RenameColumnOldName, RenameColumnNewName); return;
    case atRenameTable: Component.RenameTable(NewTableName); return;
  }
  std::string Log;
  // A failed restructure is signalled by the return value, with its reason in Log, so it has to be
  // turned into an exception here for ExecSQL to report.
  if (!Component.RestructureTable(Log)) throw EVDRException(30347, "Restructure table error: '%s'", Log);
}

// Passes on no primary option because Alter sends primary keys through the restructure. Alter has
// closed the table after loading its definitions, so it is opened again here.
void TVDRDDLAlterTable::AddIndexInPlace(vdr::sql_table& Component, const TSQLIndexDef& Index) {
  Component.Open();
  try {
    Component.AddIndex(IndexName(Index), Joined(Index.IndexFields, ';', [](const TSQLIndexField&) { return true; }),
                       Index.Unique ? ixUnique : 0u,
                       Joined(Index.IndexFields, ';', [](const TSQLIndexField& F) { return F.Desc; }),
                       Joined(Index.IndexFields, ';', [](const TSQLIndexField& F) { return F.NoCase; }));
  } catch (...) {
    // Closes the table before the error goes on to ExecSQL, which wraps it as 30265.
    Component.Close();
    throw;
  }
  Component.Close();
}

void TVDRDDLAlterTable::ExecSQL() {
  std::unique_ptr<vdr::sql_table> Component = CreateInternalVDRTable(false);
  try {
    Alter(*Component);
  } catch (const std::exception& E) {
    // Errors raised in Alter come out under 30265, with their own text inside the message.
    throw EVDRException(30265, "Error altering table: '%s'", InnerMessage(E));
  }
}

TVDRDDLRenameTable::TVDRDDLRenameTable(TVDRLexer& Lexer, vdr::sql_components& Components, bool QueryInMemory)
    : TVDRDDLAlterTable(Lexer, Components, QueryInMemory, rename_tag{}) {
  // The current token is already the table name here, so nothing is skipped first, unlike in the
  // ALTER TABLE constructor. The tag constructor of the base reads no tokens; this one sets the
  // same fields as ALTER TABLE ... RENAME TO, and the inherited ExecSQL does the rest.
  if (Token.TokenType == tktNone) throw EVDRException(30354, "Blank SQL command");
  ParseTableNameToken(Table);
  if (!Is(rwTO)) FailExpected(30355, "TO");
  GetNextToken();
  AlterType = atRenameTable;
  NewTableName = TokenText();
}

// ------------------------------------------------------------ CREATE INDEX

TVDRDDLCreateIndex::TVDRDDLCreateIndex(TVDRLexer& Lexer, vdr::sql_components& Components, bool QueryInMemory)
    : TVDRSQLCommand(Lexer, Components, QueryInMemory) {
  static constexpr const char* OnExpected = "'ON' keyword expected, but '%s' found at line %d, column %d";
  if (Token.TokenType == tktNone) throw EVDRException(30266, "Blank SQL command");
  if (Is(rwUNIQUE)) {
    Unique = true;
    GetNextToken();
    if (Token.TokenType != tktReservedWord) Fail(30267, IndexKeywordExpected);
    if (!Is(rwINDEX)) Fail(30268, IndexKeywordExpected);
  }
  // Steps over INDEX whether or not UNIQUE came before it. Without UNIQUE the word is not checked
  // here, so the constructor has to be entered on INDEX.
  GetNextToken();
  if (!IsType(NameOrWord)) Fail(30269, IndexNameExpected);
  IndexName = Token.Text;
  GetNextToken();
  if (Token.TokenType != tktReservedWord) Fail(30270, OnExpected);
  if (!Is(rwON)) Fail(30271, OnExpected);
  GetNextToken();
  ParseTableNameToken(Table);
  if (Token.TokenType != tktLeftParenthesis) Fail(30273, OpenExpected);
  do {
    if (!GetNextToken()) FailEnd(30161);
    if (!IsType(NameOrWord)) Fail(30274, FieldNameExpected);
    // PASSWORD followed by its value may stand among the fields, as in (a, PASSWORD "..."). It
    // sets the table's password and adds no field to the index.
    if (Is(rwPASSWORD)) {
      GetNextToken();
      if (!IsType({tktQuotedString, tktParameter})) Fail(30275, PasswordExpected);
      Table.Password = TokenText();
      GetNextToken();
      if (!IsType({tktComma, tktRightParenthesis})) Fail(30276, CloseOrComma);
      // In a do-while loop this jumps to the condition, so a "," goes on to the next item and a
      // ")" ends the list.
      continue;
    }
    TSQLIndexField& Field = VDRIndexFields.emplace_back();
    Field.FieldName = Token.Text;
    while (GetNextToken(), !IsType({tktComma, tktRightParenthesis})) {
      // Needed to end the loop: the end of the text is neither "," nor ")", so without this test
      // an unclosed list would be read on past its end.
      if (Token.TokenType == tktNone) FailEnd(30161);
      if (Is(rwASC) || Is(rwDESC)) Field.Desc = Is(rwDESC);
      else if (Is(rwCASE) || Is(rwNOCASE)) Field.NoCase = Is(rwNOCASE);
    }
  } while (Token.TokenType == tktComma);
}

// The table must be open while the index is added. Errors from the component pass through under
// their own numbers, as there is no wrapping here.
void TVDRDDLCreateIndex::ExecSQL() {
  std::unique_ptr<vdr::sql_table> Component = CreateTableComponent(Table);
  Component->Open();
  Component->AddIndex(IndexName, Joined(VDRIndexFields, ';', [](const TSQLIndexField&) { return true; }),
                      Unique ? ixUnique : 0u, Joined(VDRIndexFields, ';', [](const TSQLIndexField& F) { return F.Desc; }),
                      Joined(VDRIndexFields, ';', [](const TSQLIndexField& F) { return F.NoCase; }));
  Component->Close();
}

// -------------------------------------------------------------- DROP INDEX

TVDRDDLDropIndex::TVDRDDLDropIndex(TVDRLexer& Lexer, vdr::sql_components& Components, bool QueryInMemory)
    : TVDRSQLCommand(Lexer, Components, QueryInMemory) {
  if (!GetNextToken()) FailEnd(30278);
  // Kept because ParseTableNameToken moves on, while the 30498 error below has to point at the
  // name itself.
  const TToken NameToken = Token;
  TVDRTableName Reference;
  ParseTableNameToken(Reference);
  Table = Reference;
  // A dot still left over means that the name had three parts, database.table.index, so the
  // reference already holds the right table and the index name follows.
  if (Token.TokenType == tktDot) {
    if (!GetNextToken()) FailEnd(30281);
    IndexName = Token.Text;
    GetNextToken();
  } else {
    if (Reference.DatabaseFileName.empty())
      throw EVDRException(30498, "Table name expected, but '%s' found at line %d, column %d", Reference.TableName,
                          NameToken.LineNum, NameToken.ColumnNum);
    // With two parts the general parser has read the table as a database. "DROP INDEX t.i" arrives
    // as DatabaseFileName "t" and TableName "i", and becomes index "i" on table "t" with no
    // database. With one part there is no table to use, hence the error above.
    IndexName = Reference.TableName;
    Table.TableName = Reference.DatabaseFileName;
    Table.DatabaseFileName.clear();
  }
  if (Is(rwPASSWORD)) {
    GetNextToken();
    if (!IsType({tktQuotedString, tktParameter})) Fail(30282, PasswordExpected);
    Table.Password = TokenText();
  }
}

void TVDRDDLDropIndex::ExecSQL() {
  std::unique_ptr<vdr::sql_table> Component = CreateTableComponent(Table);
  Component->Open();
  Component->DeleteIndex(IndexName);
  Component->Close();
}
