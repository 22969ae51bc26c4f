#include "engine/sql/statements/VDRSQLProcessor.h"

#include <algorithm>
#include <iterator>
#include <span>
#include <vector>

#include "engine/foundation/VDRError.h"
#include "engine/sql/ops/VDRAOGroupBy.h"
#include "engine/sql/statements/VDRSQLDDL.h"
#include "engine/sql/statements/VDRSQLDML.h"
#include "engine/sql/statements/VDRSQLTransaction.h"

namespace {

[[noreturn]] void Fail(int Code, const char* Message, const TToken& Token) {
  throw EVDRException(Code, Message, Token.MessageText(), Token.LineNum, Token.ColumnNum);
}

// CREATE, DROP, ALTER and RENAME name their object in the second token.
void CheckObjectKeyword(TVDRLexer& Lexer, const TToken& First) {
  struct rule {
    TReservedWord Word;
    std::vector<TReservedWord> Objects;
    int WrongCode, MissingCode;
  };
  static const std::vector<rule> Rules = {{rwCREATE, {rwTABLE, rwUNIQUE, rwINDEX}, 30147, 30148},
                                          {rwDROP, {rwTABLE, rwINDEX}, 30149, 30150},
                                          {rwALTER, {rwTABLE}, 30151, 30152},
                                          {rwRENAME, {}, 0, 30353}};
  for (const rule& R : Rules) {
    if (!TVDRLexer::IsReservedWord(First, R.Word)) continue;
    TToken Second;
    if (!Lexer.LookNextToken(Second) || Second.TokenType == tktNone)
      throw EVDRException(R.MissingCode, "Unexpected end of SQL command found at line %d, column %d", First.LineNum,
                          First.ColumnNum);
    if (R.Objects.empty()) return;
    for (const TReservedWord W : R.Objects)
      if (TVDRLexer::IsReservedWord(Second, W)) return;
    Fail(R.WrongCode, "Object type keyword expected, but '%s' found at line %d, column %d", Second);
  }
}

// The command for a statement that is no query. CREATE, DROP and ALTER are
// left on their object keyword, RENAME on the table name.
std::unique_ptr<TVDRSQLCommand> CreateCommand(TVDRLexer& Lexer, const TToken& First, vdr::sql_components& Components,
                                              bool InMemory) {
  const auto Is = [&](TReservedWord W) { return TVDRLexer::IsReservedWord(First, W); };
  TToken Second;
  if (Is(rwCREATE) || Is(rwDROP) || Is(rwALTER) || Is(rwRENAME)) Lexer.GetNextToken(Second);
  if (Is(rwRENAME) && TVDRLexer::IsReservedWord(Second, rwTABLE)) Lexer.GetNextToken(Second);
  const auto SecondIs = [&](TReservedWord W) { return TVDRLexer::IsReservedWord(Second, W); };
  if (Is(rwINSERT)) return std::make_unique<TVDRSQLInsert>(Lexer, Components, InMemory);
  if (Is(rwUPDATE)) return std::make_unique<TVDRSQLUpdate>(Lexer, Components, InMemory);
  if (Is(rwDELETE)) return std::make_unique<TVDRSQLDelete>(Lexer, Components, InMemory);
  if (Is(rwCREATE) && SecondIs(rwTABLE)) return std::make_unique<TVDRDDLCreateTable>(Lexer, Components, InMemory);
  if (Is(rwCREATE)) return std::make_unique<TVDRDDLCreateIndex>(Lexer, Components, InMemory);
  if (Is(rwDROP) && SecondIs(rwTABLE)) return std::make_unique<TVDRDDLDropTable>(Lexer, Components, InMemory);
  if (Is(rwDROP)) return std::make_unique<TVDRDDLDropIndex>(Lexer, Components, InMemory);
  if (Is(rwALTER)) return std::make_unique<TVDRDDLAlterTable>(Lexer, Components, InMemory);
  if (Is(rwRENAME)) return std::make_unique<TVDRDDLRenameTable>(Lexer, Components, InMemory);
  if (Is(rwTRUNCATE)) return std::make_unique<TVDRDDLTruncateTable>(Lexer, Components, InMemory);
  if (Is(rwSTART)) return std::make_unique<TVDRSQLStartTransaction>(Lexer, Components, InMemory);
  if (Is(rwCOMMIT)) return std::make_unique<TVDRSQLCommit>(Lexer, Components, InMemory);
  return std::make_unique<TVDRSQLRollback>(Lexer, Components, InMemory);
}

// A text whose parse may serve other texts of its shape: one command, and
// no parameter, whose value is read at the parse.
bool ShapeKeepable(const TVDRLexer& Lexer) {
  const std::span<const TToken> Tokens = Lexer.CommandTokens();
  return Lexer.NumCommands() == 1 && !Tokens.empty() &&
         std::none_of(Tokens.begin(), Tokens.end(), [](const TToken& T) { return T.TokenType == tktParameter; });
}

}  // namespace

bool TVDRSQLProcessor::TakeKeptInsert(const TVDRLexer& Lexer) {
  if (FKeptInserts.empty() || !ShapeKeepable(Lexer)) return false;
  const std::span<const TToken> Tokens = Lexer.CommandTokens();
  const auto Fits = [&](const kept_insert& K) {
    if (!K.Insert || K.InMemory != InMemory || K.Shape.size() != Tokens.size()) return false;
    for (size_t k = 0; k < Tokens.size(); ++k) {
      const insert_shape_token& Shaped = K.Shape[k];
      if (Shaped.Type != Tokens[k].TokenType || (!Shaped.Slot && Shaped.Text != Tokens[k].Text)) return false;
    }
    return true;
  };
  // Shapes that take turns were used last.
  const auto Found = std::find_if(FKeptInserts.rbegin(), FKeptInserts.rend(), [&](const auto& K) { return Fits(*K); });
  if (Found == FKeptInserts.rend() || !(*Found)->Insert->RenewValues(Tokens)) return false;
  FLentInsert = Found->get();
  FCommand = std::move(FLentInsert->Insert);
  const auto At = std::prev(Found.base());
  std::rotate(At, At + 1, FKeptInserts.end());
  return true;
}

void TVDRSQLProcessor::KeepInsert(const TVDRLexer& Lexer) {
  const auto* Insert = dynamic_cast<const TVDRSQLInsert*>(FCommand.get());
  if (Insert == nullptr || !Insert->Renewable() || !ShapeKeepable(Lexer)) return;
  const std::span<const TToken> Tokens = Lexer.CommandTokens();
  std::vector<bool> Slotted(Tokens.size(), false);
  for (const TVDRSQLInsert::value_slot& Slot : Insert->Slots()) {
    if (Slot.TokenNo < 0 || static_cast<size_t>(Slot.TokenNo) >= Tokens.size()) return;
    Slotted[static_cast<size_t>(Slot.TokenNo)] = true;
  }
  auto K = std::make_unique<kept_insert>();
  K->InMemory = InMemory;
  for (size_t k = 0; k < Tokens.size(); ++k)
    K->Shape.push_back({Tokens[k].TokenType, Slotted[k] ? std::string() : std::string(Tokens[k].Text), Slotted[k]});
  // A kept parse of the shape whose values this text could not take gives
  // way to this one.
  std::erase_if(FKeptInserts, [&](const auto& Kept) {
    return Kept->InMemory == K->InMemory && std::equal(Kept->Shape.begin(), Kept->Shape.end(), K->Shape.begin(),
                                                       K->Shape.end(), [](const auto& A, const auto& B) {
                                                         return A.Type == B.Type && A.Text == B.Text &&
                                                                A.Slot == B.Slot;
                                                       });
  });
  if (FKeptInserts.size() >= kKeptInserts) FKeptInserts.erase(FKeptInserts.begin());
  FLentInsert = K.get();
  FKeptInserts.push_back(std::move(K));
}

void TVDRSQLProcessor::PrepareStatement(const std::string& SQLText) {
  // The lexer reads the text in place: it goes, and the statements made
  // from it, before the text changes.
  ClearQueries();
  // The same text again, as a statement run over and over is: its tokens
  // serve again (OpenQuery).
  if (SQLText == SqlText() || TakeLexedLiterals(SQLText)) return;
  // The least recently used text gives way.
  std::rotate(FLexed.begin(), FLexed.begin() + 1, FLexed.end());
  *FLexed.back().Text = SQLText;
  FLexed.back().Stale = true;
}

bool TVDRSQLProcessor::TakeLexedLiterals(const std::string& Text) {
  *FSpareText = Text;
  for (auto Lexed = FLexed.rbegin(); Lexed != FLexed.rend(); ++Lexed) {
    if (Lexed->Stale || !Lexed->Lexer || !Lexed->Lexer->RelexLiterals(*FSpareText)) continue;
    std::swap(Lexed->Text, FSpareText);
    std::rotate(std::prev(Lexed.base()), Lexed.base(), FLexed.end());
    return true;
  }
  return false;
}

TVDRLexer& TVDRSQLProcessor::CurrentLexer() {
  lexed_text& Lexed = FLexed.back();
  if (!Lexed.Lexer) {
    Lexed.Stale = true;
    Lexed.Lexer = std::make_unique<TVDRLexer>(TVDRLexer::in_place{}, *Lexed.Text, &FSQLParams, false);
  } else if (Lexed.Stale || !Lexed.Lexer->Rewind()) {
    // Stale until the text is lexed whole: a lexical error is raised again
    // by the next run.
    Lexed.Stale = true;
    Lexed.Lexer->Relex(*Lexed.Text);
  }
  Lexed.Stale = false;
  return *Lexed.Lexer;
}

void TVDRSQLProcessor::ClearQueries() {
  // The operators go first: they hold parts of the query's expressions.
  FResult.reset();
  if (FQuery) FTemplates.GiveBack(std::move(FQuery));
  if (FLentInsert != nullptr && FCommand)
    FLentInsert->Insert.reset(static_cast<TVDRSQLInsert*>(FCommand.release()));
  FLentInsert = nullptr;
  FCommand.reset();
  FTables.StatementDone();
}

bool TVDRSQLProcessor::ParseNextCommand(TVDRLexer& Lexer) {
  if (Lexer.NumCommands() == 0) throw EVDRException(30145, "Blank SQL command");
  if (!Lexer.GetNextCommand()) return false;
  ClearQueries();
  TToken First;
  Lexer.GetCurrentToken(First);
  if (First.TokenType == tktNone) throw EVDRException(30146, "Blank SQL command");
  const bool Query = TVDRLexer::IsReservedWord(First, rwSELECT) || First.TokenType == tktLeftParenthesis;
  if (!Query) {
    if (First.TokenType != tktReservedWord) Fail(30154, "SQL token expected, but '%s' found at line %d, column %d", First);
    static const std::vector<TReservedWord> Statements = {rwINSERT, rwUPDATE, rwDELETE, rwCREATE, rwDROP, rwALTER,
                                                          rwRENAME, rwTRUNCATE, rwSTART, rwCOMMIT, rwROLLBACK};
    if (std::none_of(Statements.begin(), Statements.end(),
                     [&](TReservedWord W) { return TVDRLexer::IsReservedWord(First, W); }))
      Fail(30153, "SQL token expected, but '%s' found at line %d, column %d", First);
    CheckObjectKeyword(Lexer, First);
    const bool Insert = TVDRLexer::IsReservedWord(First, rwINSERT);
    if (Insert && TakeKeptInsert(Lexer)) return true;
    FCommand = CreateCommand(Lexer, First, FTables, InMemory);
    if (Insert) KeepInsert(Lexer);
    return true;
  }
  // A query of a shape run before is not parsed again.
  FQuery = FTemplates.Query(Lexer, [&](std::vector<vdr::literal_origin>* Literals) {
    auto Parsed = std::make_unique<TVDRSQLUnion>(Lexer, &FTables, Literals);
    TToken Rest;
    Lexer.GetCurrentToken(Rest);
    if (Rest.TokenType != tktNone)
      Fail(20260, "End of SQL command expected, but '%s' found at line %d, column %d", Rest);
    return Parsed;
  });
  return true;
}

TVDRAO* TVDRSQLProcessor::OpenQuery() {
  FRowsAffected = 0;
  ClearQueries();
  TVDRLexer& Lexer = CurrentLexer();
  while (ParseNextCommand(Lexer)) {
    if (FCommand) {
      FCommand->ExecSQL();
      FRowsAffected += FCommand->RowsAffected;
      continue;
    }
    FResult = FQuery->ExecSQL(FTables, RequestLive, nullptr, FRowSinks);
    // A table whose rows this statement still has to drop (a condition
    // with a subquery) cannot be shown as it is: its rows are kept now,
    // while the statement's text is at hand for the subquery.
    const TVDRAOTable* Table = AsAOTable(FResult.get());
    if (Table && Table->FiltersOwnRows()) {
      FResult = std::make_unique<TVDRAOTableExpr>(std::move(FResult));
      FResult->SetResultFields({}, false);
      FResult->Execute(true, nullptr);
    }
    FReadOnly = !RequestLive || !FResult->FIsAOTable;
  }
  if (!FResult) return nullptr;
  FResult->First();
  return FResult.get();
}
