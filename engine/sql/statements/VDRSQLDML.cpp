#include "engine/sql/statements/VDRSQLDML.h"

#include <chrono>
#include <thread>

#include "engine/foundation/VDRError.h"
#include "engine/storage/file/VDRTableLocks.h"
#include "platform/db/DB.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/Strings.h"

namespace {

std::function<void(int32_t)>& SleepHook() {
  static std::function<void(int32_t)> Hook;
  return Hook;
}

void Sleep(int32_t Milliseconds) {
  if (SleepHook()) SleepHook()(Milliseconds);
  else std::this_thread::sleep_for(std::chrono::milliseconds(Milliseconds));
}

constexpr int32_t LockTries = 1125;
constexpr int32_t LockDelay = 80;
constexpr int32_t UpdateAttempts = 15;
constexpr int32_t AttemptDelay = 100;
// Rows a DELETE or UPDATE marks before it changes them: few enough that a
// table's worth of marks never builds up in memory; an UPDATE's run also
// ends once its new values hold this many bytes.
constexpr size_t ChangeRun = 4096;
constexpr size_t ChangeRunBytes = size_t{1} << 20;

// The read-write lock that keeps other writers out while a statement runs,
// and the exclusive-insert lock when it can be had at once. A statement
// that holds the table's data lock lets it go while it waits.
class table_write_lock {
 public:
  table_write_lock(vdr::sql_table& Table, bool HoldsDataLock) : T(Table) {
    if (!HoldsDataLock) {
      if (!T.LockTable(ltRW, LockTries, LockDelay, true)) throw EVDRException(20224, "Table is locked");
    } else {
      for (int32_t Try = 1; !T.LockTable(ltRW, 1, 0, true); ++Try) {
        if (Try == LockTries) throw EVDRException(20223, "Table is locked");
        T.UnlockTableData();
        Sleep(LockDelay);
        T.LockTableData();
      }
    }
    FExclusive = T.LockTable(ltXIRW, 1, 0, true);
  }
  ~table_write_lock() {
    // Only reached unreleased while an error is already on its way out.
    try {
      Release();
    } catch (...) {
    }
  }
  void Release() {
    if (FReleased) return;
    FReleased = true;
    if (FExclusive) T.UnlockTable(ltXIRW);
    T.UnlockTable(ltRW);
  }

 private:
  vdr::sql_table& T;
  bool FExclusive = false;
  bool FReleased = false;
};

// A batch of changes that is undone unless it was ended.
class batch_update {
 public:
  explicit batch_update(vdr::sql_table& Table) : T(Table) { T.BeginBatchUpdate(); }
  ~batch_update() {
    if (FEnded) return;
    try {
      T.CancelBatchUpdate();
    } catch (...) {
    }
  }
  void End() {
    FEnded = true;
    T.EndBatchUpdate();
  }
  void Cancel() {
    FEnded = true;
    T.CancelBatchUpdate();
  }

 private:
  vdr::sql_table& T;
  bool FEnded = false;
};

class table_data_lock {
 public:
  explicit table_data_lock(vdr::sql_table& Table) : T(Table) { T.LockTableData(); }
  ~table_data_lock() {
    try {
      T.UnlockTableData();
    } catch (...) {
    }
  }

 private:
  vdr::sql_table& T;
};

// Row subqueries of SET read no query component of their own.
class no_query_owner final : public vdr::query_owner {
 public:
  std::string DatabaseName() const override { return {}; }
  std::string SessionName() const override { return {}; }
};

// The internal SELECT of UPDATE and DELETE run live: the target table
// itself, walked through its filter.
std::unique_ptr<TVDRAO> LiveRows(TVDRSQLSelect& Select, vdr::sql_components& Components, const TToken& Statement) {
  std::unique_ptr<TVDRAO> Rows = Select.BuildAOTree(Components, true);
  if (!Rows->FIsAOTable)
    throw EVDRException(30611, "Statement '%s' at line %d, column %d cannot be run by the SQL processor",
                        Statement.MessageText(), Statement.LineNum, Statement.ColumnNum);
  Rows->Execute(true, nullptr);
  return Rows;
}

TToken MadeToken(TTokenType Type, std::string_view Text, const TToken& At, TReservedWord Word = rwNone) {
  TToken T;
  T.TokenType = Type;
  T.ReservedWord = Word;
  T.Text = Text;
  T.LineNum = At.LineNum;
  T.ColumnNum = At.ColumnNum;
  return T;
}

// A new tokenizer holding one statement: SELECT * then Tokens.
std::unique_ptr<TVDRLexer> SelectAllLexer(const TToken& At) {
  auto L = std::make_unique<TVDRLexer>("", nullptr, true);
  L->AddCommand();
  L->AddToken(MadeToken(tktReservedWord, "SELECT", At, rwSELECT));
  L->AddToken(MadeToken(tktString, "*", At));
  return L;
}

// The SELECT at the start of Lexer's statement, which must use all of it.
std::unique_ptr<TVDRSQLSelect> ParseInternalSelect(TVDRLexer& Lexer, vdr::sql_components& Components) {
  Lexer.SetCurrentTokenNo(0);
  auto Select = std::make_unique<TVDRSQLSelect>(Lexer, &Components);
  TToken Rest;
  Lexer.GetCurrentToken(Rest);
  if (Rest.TokenType != tktNone)
    throw EVDRException(20260, "End of SQL command expected, but '%s' found at line %d, column %d", Rest.MessageText(),
                        Rest.LineNum, Rest.ColumnNum);
  return Select;
}

const TTokenTypes TableNameTypes{tktString, tktQuotedString, tktBracketedString, tktReservedWord, tktParameter};
const TTokenTypes FieldNameTypes{tktString, tktQuotedString, tktBracketedString, tktReservedWord};
// Room for the columns of a usual statement, so that its lists are not
// moved while they are read.
constexpr size_t kColumnsReserved = 8;

}  // namespace

namespace vdr {
void set_statement_sleep(std::function<void(int32_t Milliseconds)> Sleep) { SleepHook() = std::move(Sleep); }
}  // namespace vdr

// ------------------------------------------------------------------ INSERT

TVDRSQLInsert::TVDRSQLInsert(TVDRLexer& Lexer, vdr::sql_components& Components, bool QueryInMemory)
    : TVDRSQLCommand(Lexer, Components, QueryInMemory), FSubqueries(&Components) {
  Parse();
}

void TVDRSQLInsert::Parse() {
  static constexpr const char* TableExpected = "Table name expected, but '%s' found at line %d, column %d";
  if (Token.TokenType == tktNone) throw EVDRException(30204, "Blank SQL command");
  if (!GetNextToken()) FailEnd(30205);
  if (!Is(rwINTO)) FailExpected(30206, "INTO");
  GetNextToken();
  if (!IsType(TableNameTypes)) Fail(30207, TableExpected);
  if (Is(rwMEMORY)) {
    Target.InMemory = true;
    GetNextToken();
    if (!IsType(TableNameTypes)) Fail(30208, TableExpected);
  }
  Target.TableName = TokenText();
  GetNextToken();
  if (Token.TokenType == tktDot) {
    GetNextToken();
    if (!IsType(TableNameTypes)) Fail(30493, TableExpected);
    Target.DatabaseFileName = Target.TableName;
    Target.TableName = TokenText();
    GetNextToken();
  }
  if (Token.TokenType == tktNone) FailEnd(30209);
  if (Is(rwPASSWORD)) {
    GetNextToken();
    if (!IsType({tktQuotedString, tktParameter}))
      Fail(30210, "Quoted password expected (for PASSWORD \"passwordData\"), but '%s' found at line %d, column %d");
    Target.Password = TokenText();
    if (!GetNextToken()) FailEnd(30211);
  }
  TToken After;
  LLex.LookNextToken(After);
  if (Token.TokenType == tktLeftParenthesis && !TVDRLexer::IsReservedWord(After, rwSELECT)) {
    FieldNames.reserve(kColumnsReserved);
    do {
      GetNextToken();
      if (!IsType(FieldNameTypes)) Fail(2156, "Field name expected, but '%s' found at line %d, column %d");
      FieldNames.emplace_back(Token.Text);
      GetNextToken();
      if (!IsType({tktComma, tktRightParenthesis}))
        Fail(30212, "')' or ',' symbol expected, but '%s' found at line %d, column %d");
    } while (Token.TokenType == tktComma);
    if (!GetNextToken()) FailEnd(30213);
  }
  if (Is(rwVALUES)) {
    ParseValues();
  } else if (Token.TokenType == tktLeftParenthesis || Is(rwSELECT)) {
    const bool Parenthesised = Token.TokenType == tktLeftParenthesis;
    if (Parenthesised) GetNextToken();
    InternalSelecter = std::make_unique<TVDRSQLSelect>(LLex, &LComponents);
    GetCurrentToken();
    if (Parenthesised) {
      if (Token.TokenType != tktRightParenthesis)
        throw EVDRException(20256, "Missing symbol ')' at line %d, column %d", Token.LineNum, Token.ColumnNum);
      GetNextToken();
    }
  } else {
    FailEnd(30213);
  }
}

void TVDRSQLInsert::ParseValues() {
  GetNextToken();
  if (Token.TokenType != tktLeftParenthesis) Fail(30214, "'(' symbol expected, but '%s' found at line %d, column %d");
  TVDRExpression Literals;
  std::vector<vdr::literal_origin> Origins;
  for (;;) {
    auto& Row = FieldValues.emplace_back();
    Row.reserve(FieldNames.empty() ? kColumnsReserved : FieldNames.size());
    GetNextToken();
    while (Token.TokenType != tktRightParenthesis) {
      if (Token.TokenType == tktNone) FailEnd(30203);
      value_item& Item = Row.emplace_back();
      const int32_t TokenNo = LLex.GetCurrentTokenNo();
      const TTokenType Type = Token.TokenType;
      Origins.clear();
      if (!Literals.ParseForLiteral(LLex, Item.Literal)) {
        Item.Literal = TVDRVariant();
        Item.Expression = std::make_unique<TVDRExpression>();
        Item.Expression->FSubqueryBuilder = &FSubqueries;
        Item.Expression->FLiteralOrigins = &Origins;
        Item.Expression->ParseForValueExpression(nullptr, LLex);
        Item.Expression->FLiteralOrigins = nullptr;
        if (!Item.Expression->Root()) Fail(30357, "Error parsing parameter '%s' at line %d, column %d");
      }
      NoteSlot(TokenNo, Type, Origins);
      GetCurrentToken();
      if (Token.TokenType == tktNone) FailEnd(30203);
      // Whatever follows a value separates it from the next one.
      if (Token.TokenType != tktRightParenthesis) GetNextToken();
    }
    if (FieldValues.size() == 1 && !FieldNames.empty() && FieldNames.size() != Row.size())
      throw EVDRException(20259,
                          "Number of field names does not equal the number of field values: %d <> %d. Found at line "
                          "%d, column %d",
                          static_cast<int32_t>(FieldNames.size()), static_cast<int32_t>(Row.size()), Token.LineNum,
                          Token.ColumnNum);
    GetNextToken();
    if (Token.TokenType != tktComma) return;
    GetNextToken();
    if (Token.TokenType != tktLeftParenthesis)
      Fail(30214, "'(' symbol expected, but '%s' found at line %d, column %d");
  }
}

void TVDRSQLInsert::NoteSlot(int32_t TokenNo, TTokenType Type, const std::vector<vdr::literal_origin>& Origins) {
  if (FieldValues.size() != 1) return;
  const size_t ValueNo = FieldValues.front().size() - 1;
  const value_item& Item = FieldValues.front().back();
  if (!Item.Expression) {
    const vdr::literal_kind Kind = Type == tktQuotedString ? vdr::literal_kind::text
                                   : Type == tktFloat      ? vdr::literal_kind::decimal
                                                           : vdr::literal_kind::integer;
    FSlots.push_back({TokenNo, Kind, ValueNo, nullptr, bftUnknown, false});
    return;
  }
  // A date, time or timestamp: the expression is the one constant its
  // literal made.
  TVDRExprNode* Root = Item.Expression->Root();
  if (Origins.size() != 1 || Origins.front().Node != Root || !node_cast<TVDRExprNodeConst>(*Root)) return;
  FSlots.push_back({Origins.front().TokenNo, Origins.front().Kind, ValueNo, Root, Root->Value.DataType(),
                    Root->Value.IsNull()});
}

bool TVDRSQLInsert::RenewValues(std::span<const TToken> Tokens) {
  std::vector<value_item>& Row = FieldValues.front();
  for (const value_slot& Slot : FSlots) {
    if (Slot.TokenNo < 0 || static_cast<size_t>(Slot.TokenNo) >= Tokens.size()) return false;
    const std::string_view Text = Tokens[static_cast<size_t>(Slot.TokenNo)].Text;
    TVDRVariant& Value = Slot.Node ? Slot.Node->Value : Row[Slot.ValueNo].Literal;
    Value.Clear(bftUnknown);
    if (!vdr::literal_value(Slot.Kind, Text, Value)) return false;
    if (Slot.Node && (Value.DataType() != Slot.Type || Value.IsNull() != Slot.Null)) return false;
  }
  return true;
}

void TVDRSQLInsert::ExecSQL() {
  RowsAffected = 0;
  TVDRTableName Name = Target;
  std::unique_ptr<vdr::sql_table> Table = CreateTableComponent(Name);
  Table->Open();
  if (InternalSelecter) InsertSelected(*Table);
  else InsertValues(*Table);
  Table->Close();
}

void TVDRSQLInsert::InsertValues(vdr::sql_table& Table) {
  // Inside a transaction the rows before a failing one stay as posted, so
  // their values are not kept for posting them again.
  if (Table.InTransaction()) {
    RowsAffected = PostValueRows(Table, nullptr);
    return;
  }
  std::vector<value_row> Posted;
  // One durable commit for the statement instead of one a row. Rows posted
  // before a failing row stay; the failing row may have left part of
  // itself in the batch, so an undoable batch is undone whole and the rows
  // before it are posted again from their values.
  table_write_lock Lock(Table, false);
  {
    batch_update Batch(Table);
    try {
      PostValueRows(Table, &Posted);
    } catch (...) {
      if (!Table.BatchUndoable()) {
        Batch.End();
        throw;
      }
      Batch.Cancel();
      try {
        batch_update Again(Table);
        for (const value_row& Row : Posted) PostRow(Table, Row);
        Again.End();
      } catch (...) {
        // The first error is the one to report.
      }
      throw;
    }
    Batch.End();
  }
  Lock.Release();
  RowsAffected = static_cast<int32_t>(Posted.size());
}

// The columns of a statement mostly follow the table's order: the field
// Next, after the one named before, is asked first, before a search of
// them all; Next moves on behind the field found. The fields of a table
// have names of their own.
TField& TVDRSQLInsert::FieldNamed(const TDataSet& Data, const std::string& Name, int& Next) {
  const TFields& Fields = Data.Fields();
  if (Next < Fields.Count()) {
    const std::string& Guessed = Fields[Next].FieldName();
    // A name written as defined needs no folding.
    if (Guessed == Name || rtl::utf8_fold_equal(Guessed, Name)) return Fields[Next++];
  }
  TField& Field = Data.FieldByName(Name);
  Next = Field.Index() + 1;
  return Field;
}

int32_t TVDRSQLInsert::PostValueRows(vdr::sql_table& Table, std::vector<value_row>* Posted) {
  TDataSet& Data = Table.DataSet();
  int32_t Count = 0;
  // Several rows look their named columns up once, not once a value; a
  // single row (the usual statement) looks them up as it goes.
  std::vector<TField*> Named;
  const bool KeepNamed = FieldValues.size() > 1;
  for (auto& Row : FieldValues) {
    const bool ByName = FieldNames.size() == Row.size();
    value_row Values;
    if (Posted) Values.reserve(Row.size());
    Data.Append();
    try {
      if (ByName && KeepNamed && Named.empty())
        for (const std::string& Name : FieldNames) Named.push_back(&Data.FieldByName(Name));
      int Next = 0;
      for (size_t k = 0; k < Row.size(); ++k) {
        TField& Field = !ByName          ? Data.Fields()[static_cast<int>(k)]
                        : Named.empty() ? FieldNamed(Data, FieldNames[k], Next)
                                        : *Named[k];
        const TVDRVariant* Value = Row[k].Get();
        if (!Value) {
          const vdr::ao_table::column Column = Table.Field(Field.Index());
          throw EVDRException(30356, "Parameter Value undefined (FieldName='%s', Type='%s')", Field.FieldName(),
                              AftToStr(Column.Type));
        }
        Table.SetFieldValue(Field, *Value);
        if (Posted)
          Values.emplace_back(Field.Index(), TVDRVariant()).second.Assign(*Value, Value->SharedOwner() == nullptr);
      }
      Data.Post();
    } catch (...) {
      Data.Cancel();
      throw;
    }
    ++Count;
    if (Posted) Posted->push_back(std::move(Values));
  }
  return Count;
}

void TVDRSQLInsert::PostRow(vdr::sql_table& Table, const value_row& Row) {
  TDataSet& Data = Table.DataSet();
  Data.Append();
  try {
    for (const auto& [FieldNo, Value] : Row) Table.SetFieldValue(Data.Fields()[FieldNo], Value);
    Data.Post();
  } catch (...) {
    Data.Cancel();
    throw;
  }
}

void TVDRSQLInsert::InsertSelected(vdr::sql_table& Table) {
  // The source is copied whole before the first row goes in, so a query of
  // the target table itself sees none of the new rows.
  std::vector<std::vector<TVDRVariant>> Rows;
  {
    std::unique_ptr<TVDRAO> Source = InternalSelecter->BuildAOTree(LComponents, false);
    Source->Execute(true, nullptr);
    const std::vector<int32_t> Columns = Source->ResultColumns();
    for (Source->First(); !Source->GetEof(); Source->Next()) {
      auto& Row = Rows.emplace_back(Columns.size());
      for (size_t k = 0; k < Columns.size(); ++k) Source->GetFieldValue(Row[k], Columns[k], true);
    }
  }
  if (Table.InTransaction()) {
    RowsAffected = AppendRows(Table, Rows);
    return;
  }
  table_write_lock Lock(Table, false);
  batch_update Batch(Table);
  const int32_t Count = AppendRows(Table, Rows);
  Batch.End();
  Lock.Release();
  RowsAffected = Count;
}

int32_t TVDRSQLInsert::AppendRows(vdr::sql_table& Table, const std::vector<std::vector<TVDRVariant>>& Rows) {
  TDataSet& Data = Table.DataSet();
  int32_t Count = 0;
  for (const auto& Row : Rows) {
    Data.Append();
    try {
      for (size_t k = 0; k < Row.size(); ++k) {
        TField& Field = FieldNames.empty() ? Data.Fields()[static_cast<int>(k)] : Data.FieldByName(FieldNames.at(k));
        Table.SetFieldValue(Field, Row[k]);
      }
      Data.Post();
    } catch (...) {
      Data.Cancel();
      throw;
    }
    ++Count;
  }
  return Count;
}

// ------------------------------------------------------------------ UPDATE

TVDRSQLUpdate::TVDRSQLUpdate(TVDRLexer& Lexer, vdr::sql_components& Components, bool QueryInMemory)
    : TVDRSQLCommand(Lexer, Components, QueryInMemory), FSubqueries(&Components) {
  Parse();
}

std::unique_ptr<TVDRExpression> TVDRSQLUpdate::NewExpression() {
  auto E = std::make_unique<TVDRExpression>();
  E->FSubqueryBuilder = &FSubqueries;
  return E;
}

// Any token names a column; the table's own name may qualify it.
std::string TVDRSQLUpdate::ColumnName() {
  std::string Name(Token.Text);
  TToken After;
  LLex.LookNextToken(After);
  if (SameText(Name, Target.TableName) && After.TokenType == tktDot) {
    GetNextToken();
    GetNextToken();
    Name = Token.Text;
  }
  GetNextToken();
  return Name;
}

void TVDRSQLUpdate::Parse() {
  const TToken Statement = Token;
  if (Token.TokenType == tktNone) throw EVDRException(30216, "Blank SQL command");
  GetNextToken();
  if (!IsType(TableNameTypes)) Fail(30217, "Table name expected, but '%s' found at line %d, column %d");
  ParseTableNameToken(Target);
  if (!Is(rwSET)) FailExpected(30220, "SET");
  GetNextToken();
  if (Token.TokenType == tktLeftParenthesis) {
    IsFieldValuesSubquery = true;
    do {
      GetNextToken();
      FieldNames.push_back(ColumnName());
    } while (Token.TokenType == tktComma);
    if (Token.TokenType != tktRightParenthesis) FailExpected(30494, ")");
    GetNextToken();
    if (Token.Text != "=") FailExpected(30495, "=");
    GetNextToken();
    FieldValuesSubqueryExpr = NewExpression();
    no_query_owner Owner;
    FieldValuesSubqueryExpr->ParseForRowSubqueryExpression(Owner, LLex);
    if (!dynamic_cast<TVDRExprNodeSubquery*>(FieldValuesSubqueryExpr->Root())) FailExpected(30495, "SELECT");
    GetCurrentToken();
  } else {
    for (;;) {
      FieldNames.push_back(ColumnName());
      if (Token.Text != "=") FailExpected(30221, "=");
      GetNextToken();
      FieldValues.push_back(NewExpression());
      FieldValues.back()->ParseForValueExpression(nullptr, LLex);
      GetCurrentToken();
      if (!FieldValues.back()->Root()) FailExpected(30222, ",");
      if (Token.TokenType == tktNone || Is(rwWHERE)) break;
      if (Token.TokenType != tktComma) FailExpected(30222, ",");
      if (!GetNextToken()) FailEnd(30223);
    }
  }
  if (Token.TokenType != tktNone && !Is(rwWHERE)) Fail(20260, "End of SQL command expected, but '%s' found at line %d, column %d");
  FSelectLexer = SelectAllLexer(Statement);
  FSelectLexer->AddToken(MadeToken(tktReservedWord, "FROM", Statement, rwFROM));
  if (Target.InMemory) FSelectLexer->AddToken(MadeToken(tktReservedWord, "MEMORY", Statement, rwMEMORY));
  if (!Target.DatabaseFileName.empty()) {
    FSelectLexer->AddToken(MadeToken(tktQuotedString, Target.DatabaseFileName, Statement));
    FSelectLexer->AddToken(MadeToken(tktDot, ".", Statement));
  }
  FSelectLexer->AddToken(MadeToken(tktBracketedString, Target.TableName, Statement));
  if (!Target.Pseudonym.empty()) FSelectLexer->AddToken(MadeToken(tktBracketedString, Target.Pseudonym, Statement));
  if (!Target.Password.empty()) {
    FSelectLexer->AddToken(MadeToken(tktReservedWord, "PASSWORD", Statement, rwPASSWORD));
    FSelectLexer->AddToken(MadeToken(tktQuotedString, Target.Password, Statement));
  }
  for (; Token.TokenType != tktNone; GetNextToken()) FSelectLexer->AddToken(Token);
  InternalSelecter = ParseInternalSelect(*FSelectLexer, LComponents);
}

std::vector<TVDRVariant> TVDRSQLUpdate::NewValues() {
  std::vector<TVDRVariant> Values(FieldNames.size());
  if (IsFieldValuesSubquery) {
    auto& Subquery = dynamic_cast<TVDRExprNodeSubquery&>(*FieldValuesSubqueryExpr->Root());
    const std::vector<TVDRVariant> Row = Subquery.FirstRow();
    if (Row.empty()) {
      for (TVDRVariant& V : Values) V.SetNull(bftSignedInt32);
      return Values;
    }
    if (Row.size() != Values.size())
      throw EVDRException(20259,
                          "Number of field names does not equal the number of field values: %d <> %d. Found at line "
                          "%d, column %d",
                          static_cast<int32_t>(Values.size()), static_cast<int32_t>(Row.size()), Token.LineNum,
                          Token.ColumnNum);
    for (size_t k = 0; k < Row.size(); ++k) Values[k].Assign(Row[k], true);
    return Values;
  }
  for (size_t k = 0; k < FieldValues.size(); ++k) {
    const TVDRVariant* Value = FieldValues[k]->GetValue(true);
    if (!Value) throw EVDRException(30359, "Value is Null");
    Values[k].Assign(*Value, true);
  }
  return Values;
}

int32_t TVDRSQLUpdate::UpdateRows(TVDRAO& Rows, vdr::sql_table& Table) {
  TDataSet& Data = Table.DataSet();
  int32_t Count = 0;
  // The values read the row as it was; the walk marks a run of rows with
  // their values before any of them changes, as a DELETE does, and stands
  // on the row after the run, so a row that leaves the filter does not
  // disturb it. Large values (a bound BLOB) end a run early.
  struct change {
    vdr::bookmark Mark;
    std::vector<TVDRVariant> Values;
  };
  std::vector<change> Run;
  for (Rows.First(); !Rows.GetEof();) {
    Run.clear();
    size_t RunBytes = 0;
    for (; !Rows.GetEof() && Run.size() < ChangeRun && RunBytes < ChangeRunBytes; Rows.Next()) {
      Run.push_back({Rows.GetBookmark(), NewValues()});
      for (const TVDRVariant& Value : Run.back().Values) RunBytes += static_cast<size_t>(Value.DataSize());
    }
    for (const change& Change : Run) {
      Table.GotoBookmark(Change.Mark);
      Data.Edit();
      try {
        for (size_t k = 0; k < Change.Values.size(); ++k)
          Table.SetFieldValue(Data.FieldByName(FieldNames[k]), Change.Values[k]);
        Data.Post();
      } catch (...) {
        Data.Cancel();
        throw;
      }
      ++Count;
    }
  }
  return Count;
}

void TVDRSQLUpdate::ExecSQL() {
  RowsAffected = 0;
  std::unique_ptr<TVDRAO> Rows = LiveRows(*InternalSelecter, LComponents, Token);
  vdr::sql_table& Filtered = LComponents.OpenedComponent(*Rows->ResultDataset());
  std::unique_ptr<vdr::sql_table> Table = CreateTableComponent(Target);
  Table->Open();
  for (auto& Value : FieldValues) Value->AssignAO(Rows.get(), nullptr, nullptr);
  if (FieldValuesSubqueryExpr) FieldValuesSubqueryExpr->AssignAO(Rows.get(), nullptr, nullptr);
  {
    table_data_lock DataLock(Filtered);
    if (Table->InTransaction()) {
      RowsAffected = UpdateRows(*Rows, *Table);
    } else {
      // Only a lock held by someone else is worth another attempt; any
      // other error ends the statement at once, its batch undone.
      for (int32_t Attempt = 1;; ++Attempt) {
        try {
          table_write_lock Lock(Filtered, true);
          batch_update Batch(*Table);
          const int32_t Count = UpdateRows(*Rows, *Table);
          Batch.End();
          Lock.Release();
          RowsAffected = Count;
          break;
        } catch (const std::exception& Error) {
          if (Attempt == UpdateAttempts || !LComponents.IsLockConflict(Error)) throw;
        }
        Sleep(AttemptDelay);
      }
    }
  }
  Table->Close();
}

// ------------------------------------------------------------------ DELETE

TVDRSQLDelete::TVDRSQLDelete(TVDRLexer& Lexer, vdr::sql_components& Components, bool QueryInMemory)
    : TVDRSQLCommand(Lexer, Components, QueryInMemory) {
  // DELETE FROM ... reads as SELECT * FROM ...
  const TToken Statement = Token;
  if (!GetNextToken()) FailEnd(30224);
  FSelectLexer = SelectAllLexer(Statement);
  for (; Token.TokenType != tktNone; GetNextToken()) FSelectLexer->AddToken(Token);
  InternalSelecter = ParseInternalSelect(*FSelectLexer, LComponents);
}

void TVDRSQLDelete::ExecSQL() {
  RowsAffected = 0;
  std::unique_ptr<TVDRAO> Rows = LiveRows(*InternalSelecter, LComponents, Token);
  vdr::sql_table& Filtered = LComponents.OpenedComponent(*Rows->ResultDataset());
  const TVDRTableReference& From = *InternalSelecter->FromTables.at(0);
  TVDRTableName Name;
  Name.DatabaseFileName = From.DatabaseName;
  Name.TableName = From.TableName;
  Name.Password = From.Password;
  Name.InMemory = From.InMemory;
  std::unique_ptr<vdr::sql_table> Table = CreateTableComponent(Name);
  Table->Open();
  // The walk marks a run of rows before any of them goes: each change to
  // the table outdates the walk's view of it, and a step after one searched
  // the whole filter anew. The walk stands on the row after the run, which
  // stays, and steps on from there as it did after a single row.
  const auto DeleteRows = [&] {
    int32_t Count = 0;
    std::vector<vdr::bookmark> Marks;
    for (Rows->First(); !Rows->GetEof();) {
      Marks.clear();
      for (; !Rows->GetEof() && Marks.size() < ChangeRun; Rows->Next()) Marks.push_back(Rows->GetBookmark());
      for (const vdr::bookmark Mark : Marks) {
        Table->GotoBookmark(Mark);
        Table->DataSet().Delete();
        ++Count;
      }
    }
    return Count;
  };
  {
    table_data_lock DataLock(Filtered);
    if (Table->InTransaction()) {
      RowsAffected = DeleteRows();
    } else {
      table_write_lock Lock(Filtered, true);
      batch_update Batch(*Table);
      const int32_t Count = DeleteRows();
      Batch.End();
      Lock.Release();
      RowsAffected = Count;
    }
  }
  Table->Close();
}
