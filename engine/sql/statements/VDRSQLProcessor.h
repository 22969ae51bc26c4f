#pragma once
// Runs the SQL text of one query: its statements one at a time, each parsed
// only after the one before it has run, so that a statement may use a table
// an earlier one made. The last statement's result stays for the query.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/sql/parse/VDRLexer.h"
#include "engine/sql/parse/VDRSQLCommand.h"
#include "engine/sql/statements/VDRQueryTemplates.h"
#include "engine/sql/statements/VDRSQLComponents.h"
#include "engine/sql/statements/VDRSQLDML.h"
#include "engine/sql/statements/VDRSQLSelect.h"

class TVDRSQLProcessor {
 public:
  // Sinks: where a statement's shown rows may go as they are made.
  explicit TVDRSQLProcessor(vdr::sql_components& Components, vdr::result_row_sinks* Sinks = nullptr)
      : FTables(Components), FRowSinks(Sinks) {}

  void PrepareStatement(const std::string& SQLText);
  // The result of the last statement on its first row, or nil when the last
  // statement gives no rows. RowsAffected sums every statement's rows, also
  // those before a statement that failed.
  TVDRAO* OpenQuery();
  void ExecuteQuery() { OpenQuery(); }
  void ClearQueries();
  // False when the text has no further statement.
  bool ParseNextCommand(TVDRLexer& Lexer);

  bool ReadOnly() const { return FReadOnly; }
  int64_t RowsAffected() const { return FRowsAffected; }
  TVDRSQLParams& SQLParams() { return FSQLParams; }

  bool RequestLive = false;
  bool InMemory = false;

 private:
  vdr::sql_components& FTables;
  vdr::result_row_sinks* FRowSinks;
  // A text with the lexer that read it in place. A query that takes turns
  // between a few statements (a name, then a sum, row after row) finds the
  // one it sent last of a shape: a text that only writes other literals
  // into it takes its tokens (TVDRLexer::RelexLiterals) while it still
  // stands, the new text made apart first. The texts stay where they are
  // as the list turns.
  struct lexed_text {
    std::unique_ptr<std::string> Text = std::make_unique<std::string>();
    std::unique_ptr<TVDRLexer> Lexer;
    // The lexer has not read the text whole (a new text, a lexical error).
    bool Stale = true;
  };
  static constexpr size_t kLexedTexts = 4;
  // The most recently used last: the current text.
  std::array<lexed_text, kLexedTexts> FLexed;
  std::unique_ptr<std::string> FSpareText = std::make_unique<std::string>();
  const std::string& SqlText() const { return *FLexed.back().Text; }
  // Whether a lexer of another text takes Text for its own, then current.
  bool TakeLexedLiterals(const std::string& Text);
  TVDRSQLParams FSQLParams;
  // The lexer of SqlText(). Kept when the text changes, so that its room
  // serves the next text: it is then stale and lexes the new text before
  // it serves.
  TVDRLexer& CurrentLexer();
  std::unique_ptr<TVDRSQLUnion> FQuery;
  // The queries of texts run before, by their shape.
  vdr::query_templates FTemplates;
  std::unique_ptr<TVDRSQLCommand> FCommand;
  // INSERTs of one VALUES row of literals run before, by the shape of
  // their text: a program inserts row after row with a text of its own
  // each, and a text of a kept shape runs on that parse with only its
  // literals read anew. The tables are opened per run, as for a parse.
  struct insert_shape_token {
    TTokenType Type;
    std::string Text;
    bool Slot;
  };
  struct kept_insert {
    std::vector<insert_shape_token> Shape;
    bool InMemory;
    // Empty while FCommand runs on it.
    std::unique_ptr<TVDRSQLInsert> Insert;
  };
  static constexpr size_t kKeptInserts = 8;
  bool TakeKeptInsert(const TVDRLexer& Lexer);
  void KeepInsert(const TVDRLexer& Lexer);
  // The most recently used last.
  std::vector<std::unique_ptr<kept_insert>> FKeptInserts;
  // The entry FCommand goes back to once it has run.
  kept_insert* FLentInsert = nullptr;
  std::unique_ptr<TVDRAO> FResult;
  bool FReadOnly = true;
  int64_t FRowsAffected = 0;
};
