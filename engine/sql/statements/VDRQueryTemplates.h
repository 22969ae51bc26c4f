#pragma once
// Queries parsed before, kept by the shape of their text: a program sends
// the same SELECT again and again with other numbers, texts and dates in
// it, and each one parsed anew cost more than running it on a small table.
// A text of a kept shape is not parsed: the numbers, texts and dates its
// comparisons hold (and the prefix a LIKE pattern "ab%" asks for, cut as
// the parser cuts it) go into the constant nodes of the kept parse, and the
// query runs on a fresh copy of it, which the planner consumes as it would
// a fresh parse. The copy the last run consumed, once given back, serves
// the next run of its shape with only its expressions copied anew (the
// planner consumes nothing else). Only the parse is kept: tables are opened
// and every plan is made anew per run, with the new values, so that a
// changed table, index or definition is seen as by a text parsed anew.

#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/sql/expr/VDRExpression.h"
#include "engine/sql/parse/VDRLexer.h"

class TVDRSQLUnion;

namespace vdr {

class query_templates {
 public:
  static constexpr size_t kCapacity = 8;
  // A kept parse whose shape came this many times in a row with literals
  // it cannot serve (a pattern per text, another TOP count) gives
  // way to the next parse of that shape. Before that, such a text is parsed
  // and run without being kept: copying and keeping a parse per text cost
  // more than the parse itself. The parse that takes its place waits twice
  // as long, up to kMostMisses: a shape whose every text differs there is
  // then seldom copied.
  static constexpr int kMissesBeforeReplaced = 8;
  static constexpr int kMostMisses = 1024;

  query_templates();
  ~query_templates();
  query_templates(const query_templates&) = delete;
  query_templates& operator=(const query_templates&) = delete;

  // The query of the lexer's current command: made from a kept parse of its
  // shape, else what Parse(Literals) parses from the command, which is kept
  // when it may serve the texts of its shape. Literals is where the parse
  // notes the constant nodes it makes from literals, nullptr when the parse
  // is not to be kept.
  template <class ParseText>
  std::unique_ptr<TVDRSQLUnion> Query(const TVDRLexer& Lexer, ParseText&& Parse) {
    if (std::unique_ptr<TVDRSQLUnion> Made = Take(Lexer)) return Made;
    if (!FKeepable) return Parse(nullptr);
    FLiterals.clear();
    std::unique_ptr<TVDRSQLUnion> Parsed = Parse(&FLiterals);
    return KeepShaped(std::move(Parsed), Lexer, FLiterals);
  }

  // The steps of Query. Take: the query made from a kept parse of the
  // command's shape; nullptr when none fits, and the caller parses the text.
  std::unique_ptr<TVDRSQLUnion> Take(const TVDRLexer& Lexer);
  // Parsed is the query just parsed from the lexer's current command, with
  // the constant nodes made from its literals noted in Literals: it is kept
  // for its shape when it can serve texts of that shape and no parse of the
  // shape is kept that may serve the next text. Answers the query to run: a
  // copy of it when it is kept, else Parsed itself.
  std::unique_ptr<TVDRSQLUnion> Keep(std::unique_ptr<TVDRSQLUnion> Parsed, const TVDRLexer& Lexer,
                                     const std::vector<literal_origin>& Literals);
  // The query the last Take or Keep answered, its run done: kept to serve
  // the next text of its shape. Any other query is dropped.
  void GiveBack(std::unique_ptr<TVDRSQLUnion> Query);
  // The parses kept.
  size_t Size() const;

 private:
  struct kept;
  // A text's shape: every token as written but literals, which are only
  // typed (their text is left empty).
  struct shape_token {
    TTokenType Type;
    std::string Text;
    bool operator==(const shape_token&) const = default;
  };
  using shape = std::vector<shape_token>;
  // Whether the command's text may be kept at all, and its shape into
  // FShape.
  bool Shape(const TVDRLexer& Lexer);
  static bool Keepable(const TVDRLexer& Lexer);
  // Whether Shape is the shape of Tokens.
  static bool ShapeOf(const shape& Shape, std::span<const TToken> Tokens);
  // Keep for the command whose shape the last Take found keepable.
  std::unique_ptr<TVDRSQLUnion> KeepShaped(std::unique_ptr<TVDRSQLUnion> Parsed, const TVDRLexer& Lexer,
                                           const std::vector<literal_origin>& Literals);
  // Made goes last, in place of Same or of the least recently used.
  void Add(std::unique_ptr<kept> Made, std::vector<std::unique_ptr<kept>>::iterator Same);

  // The most recently used last.
  std::vector<std::unique_ptr<kept>> FKept;
  shape FShape;
  // The last Take found no kept parse fit and the command's parse is to be
  // kept: its shape is FShape.
  bool FKeepable = false;
  std::vector<literal_origin> FLiterals;
  // The query last answered from a kept parse, and that parse's entry: only
  // that query comes back to serve again.
  uint64_t FLentNo = 0;
  const kept* FLentFrom = nullptr;
  // Lendings so far: each lent query carries its own number.
  uint64_t FLends = 0;
  // A copy of K's parse for the next run: its spare when that can be
  // renewed, else a fresh copy; noted as lent.
  std::unique_ptr<TVDRSQLUnion> Lend(kept& K);
  // The values of a text being taken, room kept for the next one.
  std::vector<TVDRVariant> FValues;
};

}  // namespace vdr
