#pragma once
// Queries parsed before, kept by the shape of their text: a program sends
// the same SELECT again and again with other numbers, texts and dates in
// it, and each one parsed anew cost more than running it on a small table.
// A text of a kept shape is not parsed: the numbers, texts and dates its
// comparisons hold go into the constant nodes of the kept parse, and the
// query runs on a fresh copy of it, which the planner consumes as it would
// a fresh parse. Only the parse is kept: tables are opened and every plan
// is made anew per run, with the new values, so that a changed table, index
// or definition is seen as by a text parsed anew.

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "engine/sql/expr/VDRExpression.h"
#include "engine/sql/parse/VDRLexer.h"

class TVDRSQLUnion;

namespace vdr {

class query_templates {
 public:
  static constexpr size_t kCapacity = 8;

  query_templates();
  ~query_templates();
  query_templates(const query_templates&) = delete;
  query_templates& operator=(const query_templates&) = delete;

  // The query of the lexer's current command, made from a kept parse of
  // the same shape; nullptr when none fits, and the caller parses the text.
  std::unique_ptr<TVDRSQLUnion> Take(const TVDRLexer& Lexer);
  // Parsed is the query just parsed from the lexer's current command, with
  // the constant nodes made from its literals noted in Literals: it is kept
  // for its shape when it can serve texts of that shape. Answers the query
  // to run: a copy of it when it is kept, else Parsed itself.
  std::unique_ptr<TVDRSQLUnion> Keep(std::unique_ptr<TVDRSQLUnion> Parsed, const TVDRLexer& Lexer,
                                     const std::vector<literal_origin>& Literals);
  void Clear();
  size_t Size() const { return FKept.size(); }

 private:
  struct kept;
  // Whether the command's text may be kept at all, and its shape into
  // FShape: every token as written but literals, which are only typed.
  bool Shape(const TVDRLexer& Lexer);

  // The most recently used last.
  std::vector<std::unique_ptr<kept>> FKept;
  std::string FShape;
  // The values of a text being taken, room kept for the next one.
  std::vector<TVDRVariant> FValues;
};

}  // namespace vdr
