#include "engine/sql/expr/VDRExpression.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <string>
#include <string_view>
#include <typeinfo>
#include <utility>

#include "engine/foundation/VDRCollation.h"
#include "engine/foundation/VDRError.h"
#include "engine/sql/expr/VDRAggregates.h"
#include "engine/sql/expr/VDRExprFunctions.h"
#include "engine/storage/tables/VDRSearchExpression.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Rounding.h"
#include "platform/rtl/Strings.h"

TVDRAdvancedFieldType GetFieldType(const std::string& Name) { return SqlNameToAdvancedFieldType(Name); }

namespace {

// Deeper nesting than this is refused rather than left to the stack.
constexpr int32_t MaxNesting = 200;
// Operators chained without nesting (a OR b OR c, a * b * c) make the tree
// one level deeper per operator, and evaluation, planning and freeing the
// tree all recurse over it: the links of open chains count toward this
// bound together with the nesting they sit in.
constexpr int32_t MaxTreeDepth = 4000;

// A subquery is parsed again each time the query around it is planned, so
// the work doubles with every level of subqueries: deeper ones are refused.
constexpr int32_t MaxSubqueryNesting = 12;

// The counts are shared by the parsers of a thread: the expressions of a
// subquery, parsed by a parser of their own, count on from the expression
// the subquery sits in.
thread_local int32_t Nesting = 0;
thread_local int32_t TreeDepth = 0;
thread_local int32_t SubqueryNesting = 0;
// Backtracking is bounded: past this many tries the text is refused.
constexpr int64_t MaxPrimaryTries = 2000000;

constexpr const char* ExtractFields = "YEAR or MONTH or DAY or HOUR or MINUTE or SECOND";

// The parsers ask these of most tokens: a switch, not a search of a string.
bool IsArithmeticChar(char c) {
  switch (c) {
    case '-': case '+': case '*': case '/': case '%': case '&': case '|': return true;
    default: return false;
  }
}

bool IsOperatorText(std::string_view Text) {
  switch (Text.size()) {
    case 1:
      return IsArithmeticChar(Text[0]) || Text[0] == '=' || Text[0] == '<' || Text[0] == '>';
    case 2:
      return Text == "||" || Text == "<=" || Text == "<>" || Text == ">=";
    default:
      return false;
  }
}

// The operators that carry a value expression on past its first operand.
bool IsArithmeticText(std::string_view Text) {
  switch (Text.size()) {
    case 1:
      return IsArithmeticChar(Text[0]);
    case 2:
      return Text == "||";
    default:
      return false;
  }
}

template <class Node, class... A>
std::unique_ptr<Node> Make(A&&... Args) {
  return std::make_unique<Node>(std::forward<A>(Args)...);
}

TVDRExprNodePtr MakeConst() { return Make<TVDRExprNodeConst>(); }

// Node with its operands, the room for them made at once.
template <class Node, class... Operand>
std::unique_ptr<Node> WithOperands(std::unique_ptr<Node> N, Operand&&... Operands) {
  N->Children.reserve(sizeof...(Operands));
  (N->AddChild(std::forward<Operand>(Operands)), ...);
  return N;
}

bool IsConst(const TVDRExprNode* N) { return N != nullptr && node_cast<TVDRExprNodeConst>(*N) != nullptr; }
bool IsField(const TVDRExprNode* N) { return N != nullptr && node_cast<TVDRExprNodeField>(*N) != nullptr; }

bool IsTextOrDateType(TVDRBaseFieldType T) {
  return IsStringFieldType(T) || IsWideStringFieldType(T) || IsDateTimeFieldType(T);
}

// A quoted text as a value: 8-bit when the code page holds each of its
// characters, else wide; an empty text is a null 8-bit text. Plain ASCII
// fits the code page as it stands, without the round trip through UTF-16.
void SetTextLiteral(TVDRVariant& Value, std::string_view Text) {
  if (std::all_of(Text.begin(), Text.end(), [](char c) { return c > 0; })) {
    Value.Clear(bftVarchar);
    if (!Text.empty()) Value.SetAsAnsiString(Text);
    return;
  }
  // German text narrows straight from UTF-8, as the round trip below would.
  if (const std::optional<std::string> Narrow = Utf8ToAnsiExactly(Text)) {
    Value.Clear(bftVarchar);
    Value.SetAsAnsiString(*Narrow);
    return;
  }
  Value.SetAsWideString(Utf8ToWide(Text));
  Value.TryToReduceWideStringToAnsiString();
  if (Value.IsNull()) Value.Clear(bftVarchar);
}

// "ab%", a pattern that only asks for a prefix, cut to its prefix; false,
// the value left as it was, for any other. A code-page text holds "%" and
// "_" as the bytes they are in ASCII, each character one byte: it is told
// as it stands, without being widened.
bool CutPrefixPattern(TVDRVariant& Value) {
  if (Value.IsNull() || !Value.IsStringDataType()) return false;
  const auto prefix_of = [](const auto& Text) {
    const bool Prefix = Text.size() >= 2 && Text.find('%') == Text.size() - 1 && Text.find('_') == Text.npos;
    return Prefix ? std::optional(Text.substr(0, Text.size() - 1)) : std::nullopt;
  };
  if (Value.IsWideStringDataType()) {
    const std::optional<std::u16string> Prefix = prefix_of(Value.AsWideString());
    if (Prefix) Value.SetAsWideString(*Prefix);
    return Prefix.has_value();
  }
  const std::optional<std::string> Prefix = prefix_of(Value.AsAnsiString());
  if (Prefix) Value.SetAsAnsiString(*Prefix);
  return Prefix.has_value();
}

// Characters of a UTF-8 text.
size_t CharCount(const std::string& Text) {
  size_t Count = 0;
  for (char c : Text) Count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return Count;
}

}  // namespace

bool vdr::literal_value(literal_kind Kind, std::string_view Text, TVDRVariant& Value) {
  switch (Kind) {
    case literal_kind::integer: {
      int64_t I = 0;
      if (TryStrToInt64(Text, I)) {
        if (I < 2147483647) Value.SetAsInteger(static_cast<int32_t>(I));
        else Value.SetAsInt64(I);
        return true;
      }
      // Digits past a 64-bit number are read as a float.
      [[fallthrough]];
    }
    case literal_kind::decimal: {
      double D = 0;
      const auto [End, Error] = std::from_chars(Text.data(), Text.data() + Text.size(), D);
      if (Error != std::errc() || End != Text.data() + Text.size()) return false;
      Value.SetAsDouble(D);
      return true;
    }
    case literal_kind::text:
      SetTextLiteral(Value, Text);
      return true;
    case literal_kind::prefix_pattern: {
      // Cut as written: each character of the text stays one or two of its
      // value, and "%" and "_" stay themselves, so that the value cut by the
      // parser is the prefix's. A NUL would end a wide value where it
      // stands: such a text is left to the parser.
      const std::string_view Start = Text.substr(0, Text.empty() ? 0 : Text.size() - 1);
      const bool Prefix = !Start.empty() && Text.back() == '%' &&
                          std::none_of(Start.begin(), Start.end(), [](char c) { return c == '%' || c == '_' || c == 0; });
      if (Prefix) SetTextLiteral(Value, Start);
      return Prefix;
    }
    default:
      break;
  }
  bool (*const Reader)(const std::string&, TDateTime&) = Kind == literal_kind::date   ? ISODateStrToDate
                                                         : Kind == literal_kind::time ? ISOTimeStrToTime
                                                                                      : ISOTimeStampStrToDateTime;
  TDateTime Read = 0;
  try {
    if (!Reader(std::string(Text), Read)) return false;
  } catch (const EConvertError&) {
    return false;
  }
  if (Kind == literal_kind::date) {
    Value.Clear(bftDate);
    Value.SetAsTDate(Read);
  } else if (Kind == literal_kind::time) {
    Value.Clear(bftTime);
    Value.SetAsTTime(Read);
  } else {
    Value.Clear(bftDateTime);
    Value.SetAsTDateTime(Read);
  }
  return true;
}

namespace {

// Whether the node is of a class whose whole state as parsed is its
// operator, flags, value and children (and a field's names), and still as
// parsed: a field bound to nothing, an aggregate that summed up nothing.
bool IsParsedState(const TVDRExprNode& Node) {
  switch (Node.Kind()) {
    case node_kind::constant:
    case node_kind::boolean: return true;
    case node_kind::field: {
      const auto& Field = static_cast<const TVDRExprNodeField&>(Node);
      return Field.FieldNo() == -1 && !Field.BoundAO() && !Field.FGetFromParent;
    }
    case node_kind::comparison: return Node.ChildCount() == 2;
    case node_kind::aggregated: {
      const auto& Aggregate = static_cast<const TVDRExprNodeAggregated&>(Node);
      return Aggregate.count == 0 && Aggregate.AvgSum.IsNull();
    }
    case node_kind::other: return typeid(Node) == typeid(TVDRExprNodeArithmetic);
    default: return false;
  }
}

// The node and its children made anew as the parser made them; nullptr
// where a node is not IsParsedState.
TVDRExprNodePtr CopyParsedNode(const TVDRExprNode& Node) {
  if (!IsParsedState(Node)) return nullptr;
  TVDRExprNodePtr Copy;
  switch (Node.Kind()) {
    case node_kind::constant: Copy = std::make_unique<TVDRExprNodeConst>(); break;
    case node_kind::field: {
      const auto& Field = static_cast<const TVDRExprNodeField&>(Node);
      auto F = std::make_unique<TVDRExprNodeField>(nullptr, Field.TableName(), Field.FieldName());
      F->FScanOnlyVisibleFieldsInAO = Field.FScanOnlyVisibleFieldsInAO;
      Copy = std::move(F);
      break;
    }
    case node_kind::comparison: {
      TVDRExprNodePtr Left = CopyParsedNode(Node.Child(0));
      TVDRExprNodePtr Right = Left ? CopyParsedNode(Node.Child(1)) : nullptr;
      if (!Right) return nullptr;
      const auto& Comparison = static_cast<const TVDRExprNodeComparison&>(Node);
      auto C = std::make_unique<TVDRExprNodeComparison>(Node.Operator, std::move(Left), std::move(Right),
                                                        Comparison.F3ValueLogic, Node.FCaseInsensitive,
                                                        Node.FPartialKey);
      C->FQuantifier = Comparison.FQuantifier;
      Copy = std::move(C);
      break;
    }
    case node_kind::boolean: {
      auto B = std::make_unique<TVDRExprNodeBoolean>(Node.Operator, Node.FCaseInsensitive);
      B->EscapeStr = static_cast<const TVDRExprNodeBoolean&>(Node).EscapeStr;
      Copy = std::move(B);
      break;
    }
    case node_kind::aggregated: {
      auto A = std::make_unique<TVDRExprNodeAggregated>(Node.Operator);
      A->distinct = static_cast<const TVDRExprNodeAggregated&>(Node).distinct;
      Copy = std::move(A);
      break;
    }
    default: Copy = std::make_unique<TVDRExprNodeArithmetic>(Node.Operator); break;
  }
  if (Copy->Children.empty() && !Node.Children.empty()) {
    Copy->Children.reserve(Node.Children.size());
    for (const TVDRExprNodePtr& Child : Node.Children) {
      TVDRExprNodePtr ChildCopy = CopyParsedNode(*Child);
      if (!ChildCopy) return nullptr;
      Copy->AddChild(std::move(ChildCopy));
    }
  }
  Copy->FCaseInsensitive = Node.FCaseInsensitive;
  Copy->FPartialKey = Node.FPartialKey;
  Copy->Value.Assign(Node.Value, true);
  return Copy;
}

// Whether To, a copy of From that a run used, still has From's classes and
// shape node for node: a run binds fields and sums up aggregates where they
// stand, which RenewNodeInPlace undoes, but may also have moved nodes out
// or put a CAST in front of one.
bool RenewableInPlace(const TVDRExprNode& From, const TVDRExprNode& To) {
  if (From.Kind() != To.Kind() || From.Children.size() != To.Children.size() || !IsParsedState(From)) return false;
  if (From.Kind() == node_kind::other && typeid(To) != typeid(TVDRExprNodeArithmetic)) return false;
  for (size_t k = 0; k < From.Children.size(); ++k)
    if (!To.Children[k] || !RenewableInPlace(*From.Children[k], *To.Children[k])) return false;
  return true;
}

// To made what CopyParsedNode(From) gives, on RenewableInPlace nodes.
void RenewNodeInPlace(const TVDRExprNode& From, TVDRExprNode& To) {
  switch (From.Kind()) {
    case node_kind::field:
      static_cast<TVDRExprNodeField&>(To).RenewParsed(static_cast<const TVDRExprNodeField&>(From));
      break;
    case node_kind::comparison: {
      const auto& Parsed = static_cast<const TVDRExprNodeComparison&>(From);
      auto& Comparison = static_cast<TVDRExprNodeComparison&>(To);
      Comparison.F3ValueLogic = Parsed.F3ValueLogic;
      Comparison.FQuantifier = Parsed.FQuantifier;
      break;
    }
    case node_kind::boolean:
      static_cast<TVDRExprNodeBoolean&>(To).EscapeStr = static_cast<const TVDRExprNodeBoolean&>(From).EscapeStr;
      break;
    case node_kind::aggregated:
      static_cast<TVDRExprNodeAggregated&>(To).RenewParsed(static_cast<const TVDRExprNodeAggregated&>(From));
      break;
    default: break;
  }
  To.Operator = From.Operator;
  To.FCaseInsensitive = From.FCaseInsensitive;
  To.FPartialKey = From.FPartialKey;
  To.Value.Assign(From.Value, true);
  for (size_t k = 0; k < From.Children.size(); ++k) RenewNodeInPlace(*From.Children[k], *To.Children[k]);
}

}  // namespace

std::unique_ptr<TVDRExpression> TVDRExpression::CopyParsed() const {
  auto Copy = std::make_unique<TVDRExpression>();
  if (!Copy->RenewParsed(*this)) return nullptr;
  return Copy;
}

bool TVDRExpression::RenewParsed(const TVDRExpression& From) {
  if (From.LCursor || From.LDataset || From.FOwnLexer || From.FCursorRows || From.FInFilter) return false;
  // A tree a run left in its parsed shape is renewed where it stands: a
  // copy of it took an allocation and a free per node.
  const bool InPlace =
      From.FRootExprNode && FRootExprNode && RenewableInPlace(*From.FRootExprNode, *FRootExprNode);
  TVDRExprNodePtr Root;
  if (!InPlace && From.FRootExprNode && !(Root = CopyParsedNode(*From.FRootExprNode))) return false;
  // What a run bound this expression to goes before its tree, which may
  // read through it.
  LCursor = nullptr;
  LDataset = nullptr;
  FCursorRows.reset();
  FInFilter = false;
  FLiteralOrigins = nullptr;
  if (InPlace) RenewNodeInPlace(*From.FRootExprNode, *FRootExprNode);
  else FRootExprNode = std::move(Root);
  FOwnLexer.reset();
  FCaseInsensitive = From.FCaseInsensitive;
  FPartialKey = From.FPartialKey;
  F3ValueLogic = From.F3ValueLogic;
  FInMemory = From.FInMemory;
  FDatabaseName = From.FDatabaseName;
  FSessionName = From.FSessionName;
  FSubqueryBuilder = From.FSubqueryBuilder;
  LLex = From.LLex;
  return true;
}

// The productions, one method each, over the expression's token stream.
// A production that yields nothing returns null with the position back
// where it started.
class TVDRExpression::parser {
 public:
  explicit parser(TVDRExpression& E) : X(E), L(*E.LLex) { L.GetCurrentToken(Token); }

  TToken Token;

  TVDRExprNodePtr SearchCondition() {
    nesting_guard Guard(*this);
    TVDRExprNodePtr Left = BooleanTerm();
    if (!Left) return nullptr;
    chain_guard Chain(*this);
    while (IsWord(rwOR)) {
      Chain.Link();
      Next();
      TVDRExprNodePtr Right = BooleanTerm();
      if (!Right) Found(30070, "Boolean expression expected, but '%s' found at line %d, column %d");
      Left = WithOperands(Make<TVDRExprNodeBoolean>(doOR), std::move(Left), std::move(Right));
    }
    return Left;
  }

  TVDRExprNodePtr ValueExpression() {
    nesting_guard Guard(*this);
    if (TVDRExprNodePtr N = SimpleValue()) return N;
    return Memo(1, [this] {
      TVDRExprNodePtr N;
      if ((N = Try(&parser::NumericValueExpression)) || (N = Try(&parser::IntervalValueExpression)) ||
          (N = Try(&parser::DatetimeValueExpression)) || (N = Try(&parser::StringValueExpression)) ||
          (N = Try(&parser::TrueFalseConst)) || (N = Try(&parser::NullConst)) || (N = Try(&parser::MimeToBin)))
        return N;
      return TVDRExprNodePtr();
    });
  }

  TVDRExprNodePtr AnySubquery() { return RowSubquery(false, false); }

  // What ValueExpression takes as a lone column name, with the same bounds
  // at the same token, as the name's parts instead of a node; false with
  // the position and the parts as they were for anything else.
  bool PlainColumn(std::string& Table, std::string& Field) {
    nesting_guard Guard(*this);
    const int32_t Start = Save();
    if (!IsName()) return false;
    PrimaryBounds(Start, 0);
    if (SimpleColumnName(Table, Field) && EndsValue()) return true;
    Restore(Start);
    Table.clear();
    Field.clear();
    if (TableStar(Table, Field)) return true;
    Restore(Start);
    Table.clear();
    Field.clear();
    return false;
  }

  // What ValueExpression takes as a lone number or quoted text, with the
  // same bounds at the same token, as the value its constant node would
  // hold; false with the position as it was for anything else.
  bool LiteralValue(TVDRVariant& Value) {
    nesting_guard Guard(*this);
    const int32_t Start = Save();
    const bool Text = IsType(tktQuotedString);
    if (!Text && !IsType(tktInt) && !IsType(tktFloat)) return false;
    PrimaryBounds(Start, 0);
    if (Text) SetTextLiteral(Value, Token.Text);
    else NumberInto(Value);
    Next();
    if (!EndsValue()) {
      Restore(Start);
      return false;
    }
    if (Text) {
      PrimaryBounds(Start, 1);
      PrimaryBounds(Start, 1);
    }
    return true;
  }

  [[noreturn]] void Found(int32_t Code, const char* Message) {
    throw EVDRException(Code, Message, Token.Text, Token.LineNum, Token.ColumnNum);
  }

 private:
  [[noreturn]] void NestedTooDeeply() const {
    throw EVDRException(30509, "Expression nested too deeply at line %d, column %d", Token.LineNum,
                        Token.ColumnNum);
  }

  struct nesting_guard {
    explicit nesting_guard(const parser& P) {
      if (Nesting >= MaxNesting || TreeDepth >= MaxTreeDepth) P.NestedTooDeeply();
      ++Nesting;
      ++TreeDepth;
    }
    ~nesting_guard() {
      --Nesting;
      --TreeDepth;
    }
    nesting_guard(const nesting_guard&) = delete;
    nesting_guard& operator=(const nesting_guard&) = delete;
  };

  struct subquery_guard {
    explicit subquery_guard(const parser& P) {
      if (SubqueryNesting >= MaxSubqueryNesting) P.NestedTooDeeply();
      ++SubqueryNesting;
    }
    ~subquery_guard() { --SubqueryNesting; }
    subquery_guard(const subquery_guard&) = delete;
    subquery_guard& operator=(const subquery_guard&) = delete;
  };

  // The links of one left-deep chain, counted until the chain is complete.
  class chain_guard {
   public:
    explicit chain_guard(const parser& P) : Owner(P) {}
    ~chain_guard() { TreeDepth -= Links; }
    chain_guard(const chain_guard&) = delete;
    chain_guard& operator=(const chain_guard&) = delete;
    void Link() {
      if (TreeDepth >= MaxTreeDepth) Owner.NestedTooDeeply();
      ++TreeDepth;
      ++Links;
    }

   private:
    const parser& Owner;
    int32_t Links = 0;
  };

  // ------------------------------------------------------------ tokens

  bool AtEnd() const { return Token.TokenType == tktNone; }
  void Next() { L.GetNextToken(Token); }
  int32_t Save() const { return L.GetCurrentTokenNo(); }
  void Restore(int32_t State) { L.SetCurrentTokenNo(State, Token); }
  bool IsWord(TReservedWord W) const { return TVDRLexer::IsReservedWord(Token, W); }
  bool IsText(std::string_view Text) const { return Token.TokenType == tktString && Token.Text == Text; }
  // The operator of one character at the current token, '\0' for none.
  char OperatorChar() const { return IsType(tktString) && Token.Text.size() == 1 ? Token.Text[0] : '\0'; }
  bool IsType(TTokenType T) const { return Token.TokenType == T; }
  bool IsName() const {
    return IsType(tktBracketedString) || (IsType(tktString) && !Token.Text.empty() && !IsOperatorText(Token.Text));
  }
  bool IsParamOf(bool (*Kind)(TVDRBaseFieldType)) const {
    return IsType(tktParameter) && Token.ParamValue && Kind(Token.ParamValue->DataType());
  }

  [[noreturn]] void Expected(int32_t Code, std::string_view What) {
    throw EVDRException(Code, "Token '%s' expected, but '%s' found at line %d, column %d", What, Token.Text,
                        Token.LineNum, Token.ColumnNum);
  }
  [[noreturn]] void ArgumentExpected(int32_t Code, const std::string& Function) {
    throw EVDRException(Code, "Argument expected for function '%s' at line %d, column %d", Function, Token.LineNum,
                        Token.ColumnNum);
  }
  // What is a literal: naming it costs nothing where the token is as
  // required.
  void Require(bool Condition, int32_t Code, std::string_view What) {
    if (!Condition) Expected(Code, What);
    Next();
  }
  void RequireLeft(int32_t Code) { Require(IsType(tktLeftParenthesis), Code, "("); }
  void RequireRight(int32_t Code) { Require(IsType(tktRightParenthesis), Code, ")"); }

  template <class F>
  TVDRExprNodePtr Try(F Production) {
    const int32_t State = Save();
    TVDRExprNodePtr N = (this->*Production)();
    if (!N) Restore(State);
    return N;
  }

  // Remembers where a production failed, so that backtracking does not try
  // it again at the same token.
  template <class F>
  TVDRExprNodePtr Memo(uint64_t Production, F Body) {
    const uint64_t Key = (Production << 32) | static_cast<uint32_t>(Save());
    if (Failed && Failed->contains(Key)) return nullptr;
    const int32_t State = Save();
    TVDRExprNodePtr N = Body();
    if (!N) {
      Restore(State);
      if (!Failed) Failed = std::make_unique<std::unordered_set<uint64_t>>();
      Failed->insert(Key);
    }
    return N;
  }

  // A literal, a parameter or a column name with no operator after it is a
  // whole value expression: it is built once here, where the alternatives
  // would build it up to three times and back up. The node, the depth and
  // try bounds and every error are those of the full grammar, whose number
  // alternative reaches the primary first and whose text alternative, which
  // takes the other literals, reaches it twice more one level deeper.
  TVDRExprNodePtr SimpleValue() {
    const int32_t Start = Save();
    const bool DatetimeWord = IsWord(rwDATE) || IsWord(rwTIME) || IsWord(rwTIMESTAMP);
    const bool Text = DatetimeWord || IsType(tktQuotedString) || IsParamOf(IsStringFieldType) ||
                      IsParamOf(IsWideStringFieldType) || IsParamOf(IsBLOBFieldType);
    // A column name or number that a chain of operators may go on from.
    bool Operand = false;
    TVDRExprNodePtr N;
    if (DatetimeWord) {
      TToken After;
      if (!L.LookNextToken(After) || After.TokenType != tktQuotedString) return nullptr;
    }
    if (Text || IsType(tktInt) || IsType(tktFloat) || IsParamOf(IsNumericFieldType)) {
      PrimaryBounds(Start, 0);
      Operand = IsType(tktInt) || IsType(tktFloat);
      N = UnsignedLiteral();
    } else if (IsName()) {
      PrimaryBounds(Start, 0);
      Operand = true;
      N = SimpleColumnReference();
    }
    if (N && Operand && !X.LCursor && IsChainOperator()) N = Chain(std::move(N));
    if (!N || !EndsValue()) {
      Restore(Start);
      return nullptr;
    }
    if (Text) {
      PrimaryBounds(Start, 1);
      PrimaryBounds(Start, 1);
    }
    return N;
  }

  // The bounds ValueExpressionPrimary checks at its first token, At, when
  // it is entered Deeper levels below this production.
  void PrimaryBounds(int32_t At, int32_t Deeper) {
    if (Nesting + Deeper >= MaxNesting || TreeDepth + Deeper >= MaxTreeDepth || ++Tries > MaxPrimaryTries) {
      Restore(At);
      NestedTooDeeply();
    }
  }

  // ColumnReference for "name" and "name.name" only; anything else is left
  // to the full grammar. A node that binds to no cursor, and so cannot
  // fail, is made only when the name is the whole value: a column an
  // operator follows is read again by the full grammar.
  TVDRExprNodePtr SimpleColumnReference() {
    std::string Table;
    std::string Field;
    if (!SimpleColumnName(Table, Field) || (!X.LCursor && !EndsValue() && !IsChainOperator())) return nullptr;
    return Make<TVDRExprNodeField>(X.LCursor, std::move(Table), std::move(Field));
  }

  // A column name or a number, the operands Chain reads. Chains are read
  // only where no cursor binds the columns: a node that binds to none
  // cannot fail, so one made for a chain that the full grammar then reads
  // again is merely dropped.
  bool IsChainOperandStart() const { return IsType(tktInt) || IsType(tktFloat) || IsName(); }

  bool IsChainOperator() const { return IsArithmeticChar(OperatorChar()); }

  // The operands and operators after First, the first operand, of a value
  // such as "Menge * Preis": the tree, depth and try counts of the full
  // grammar's reading (NumericValueExpression, Term, Factor), without its
  // descent for every operand. Null, with the counts as they were, for
  // anything else (a sign after an operator, a parenthesis, a function, an
  // operand that is no column name or number, text after the value), which
  // the full grammar is left to read.
  TVDRExprNodePtr Chain(TVDRExprNodePtr First) {
    int32_t Operands = 1;
    TVDRExprNodePtr Sum;
    TVDRExprNodePtr Product = std::move(First);
    for (;; ++Operands) {
      const TVDRDataOperator Op = TermOperator();
      const bool Minus = OperatorChar() == '-';
      if (Op == doUNDEFINED && !Minus && OperatorChar() != '+') break;
      // Each operand is one primary of the full grammar, a term's operands
      // one level deeper each: near the bounds the full grammar reads on,
      // and raises where it reaches them.
      if (TreeDepth + Operands + 1 >= MaxTreeDepth || Tries + Operands + 1 > MaxPrimaryTries) return nullptr;
      Next();
      if (!IsChainOperandStart()) return nullptr;
      TVDRExprNodePtr Right = ChainOperand();
      if (!Right) return nullptr;
      if (Op != doUNDEFINED) {
        Product = WithOperands(Make<TVDRExprNodeArithmetic>(Op), std::move(Product), std::move(Right));
        continue;
      }
      // A sum's terms are its children; a minus negates the first factor of
      // the term that follows it.
      if (!Sum) Sum = Make<TVDRExprNodeArithmetic>(doADD);
      Sum->AddChild(std::move(Product));
      Product = Minus ? Negated(std::move(Right)) : std::move(Right);
    }
    if (!EndsValue()) return nullptr;
    Tries += Operands;
    if (!Sum) return Product;
    Sum->AddChild(std::move(Product));
    return Sum;
  }

  TVDRExprNodePtr ChainOperand() {
    if (IsType(tktInt) || IsType(tktFloat)) return UnsignedLiteral();
    std::string Table;
    std::string Field;
    if (!SimpleColumnName(Table, Field)) return nullptr;
    return Make<TVDRExprNodeField>(X.LCursor, std::move(Table), std::move(Field));
  }

  // A correlation name with a star after its dot: every column of that
  // table, Field "*".
  bool TableStar(std::string& Table, std::string& Field) {
    Table = Token.Text;
    Next();
    if (!IsType(tktDot)) return false;
    Next();
    if (!IsType(tktString) || Token.Text != "*") return false;
    Field = Token.Text;
    Next();
    return EndsValue();
  }

  bool SimpleColumnName(std::string& Table, std::string& Field) {
    return QualifiedName(Table, Field) && !IsType(tktDot) && !IsType(tktLeftParenthesis);
  }

  // No production of a value expression goes on from this token.
  bool EndsValue() const {
    return !IsType(tktDot) && !IsType(tktLeftParenthesis) && !(IsType(tktString) && IsArithmeticText(Token.Text));
  }

  // ------------------------------------------------------ conditions

  TVDRExprNodePtr BooleanTerm() {
    TVDRExprNodePtr First = BooleanFactor();
    if (!First || !IsWord(rwAND)) return First;
    auto And = Make<TVDRExprNodeBoolean>(doAND);
    And->AddChild(std::move(First));
    while (IsWord(rwAND)) {
      Next();
      TVDRExprNodePtr Factor = BooleanFactor();
      if (!Factor) Found(30069, "Boolean expression expected, but '%s' found at line %d, column %d");
      And->AddChild(std::move(Factor));
    }
    return And;
  }

  TVDRExprNodePtr BooleanFactor() {
    if (!IsWord(rwNOT)) return BooleanTest();
    const int32_t State = Save();
    Next();
    TVDRExprNodePtr Test = BooleanTest();
    if (!Test) {
      Restore(State);
      return nullptr;
    }
    auto Not = Make<TVDRExprNodeBoolean>(doNOT);
    Not->AddChild(std::move(Test));
    return Not;
  }

  TVDRExprNodePtr BooleanTest() {
    TVDRExprNodePtr P = BooleanPrimary();
    if (!P || !IsWord(rwIS)) return P;
    Next();
    const bool Negated = IsWord(rwNOT);
    if (Negated) Next();
    TVDRDataOperator Op;
    if (IsWord(rwTRUE))
      Op = Negated ? doNOT : doUNDEFINED;
    else if (IsWord(rwFALSE))
      Op = Negated ? doUNDEFINED : doNOT;
    else if (IsWord(rwUNKNOWN))
      Op = Negated ? doISNOTNULL : doISNULL;
    else
      Expected(30067, "TRUE, FALSE or UNKNOWN");
    Next();
    if (Op == doUNDEFINED) return P;
    auto Node = Make<TVDRExprNodeBoolean>(Op);
    Node->AddChild(std::move(P));
    return Node;
  }

  TVDRExprNodePtr BooleanPrimary() {
    TVDRExprNodePtr N;
    if ((N = Try(&parser::Predicate)) || (N = Try(&parser::ParenthesizedCondition)) ||
        (N = Try(&parser::RowValueConstructor)))
      return N;
    return nullptr;
  }

  TVDRExprNodePtr ParenthesizedCondition() {
    if (!IsType(tktLeftParenthesis)) return nullptr;
    Next();
    TVDRExprNodePtr Condition = SearchCondition();
    if (!Condition || !IsType(tktRightParenthesis)) return nullptr;
    Next();
    return Condition;
  }

  // ------------------------------------------------------- predicates

  TVDRExprNodePtr Predicate() {
    if (TVDRExprNodePtr N = TrueFalseConst()) return N;
    const int32_t Start = Save();
    if (TVDRExprNodePtr Left = RowValueConstructor()) {
      // The left operand is parsed once and offered to every form.
      const int32_t AfterLeft = Save();
      using form = TVDRExprNodePtr (parser::*)(TVDRExprNodePtr&);
      for (form Form : {&parser::Comparison, &parser::LikePredicate, &parser::NullPredicate,
                        &parser::BetweenPredicate, &parser::InPredicate}) {
        if (TVDRExprNodePtr N = (this->*Form)(Left)) return N;
        Restore(AfterLeft);
      }
    }
    Restore(Start);
    return Try(&parser::ExistsPredicate);
  }

  bool CompOp(TVDRDataOperator& Op) const {
    static constexpr std::pair<std::string_view, TVDRDataOperator> Ops[] = {
        {"=", doEQ}, {"<>", doNE}, {"<", doLT}, {">", doGT}, {"<=", doLE}, {">=", doGE}};
    if (!IsType(tktString)) return false;
    for (const auto& [Text, O] : Ops)
      if (Token.Text == Text) {
        Op = O;
        return true;
      }
    return false;
  }

  // At the token after the operator: ALL, ANY or SOME and a subquery; null,
  // with the position where it was, for anything else.
  TVDRExprNodePtr QuantifiedComparison(TVDRDataOperator Op, TVDRExprNodePtr& Left) {
    const TVDRQuantifier Quantifier = IsWord(rwALL) ? qALL : (IsWord(rwANY) || IsWord(rwSOME)) ? qANY : qUNDEFINED;
    if (Quantifier == qUNDEFINED) return nullptr;
    const int32_t AtQuantifier = Save();
    Next();
    TVDRExprNodePtr Subquery = RowSubquery(false, true);
    if (!Subquery) {
      Restore(AtQuantifier);
      return nullptr;
    }
    auto Node = Make<TVDRExprNodeComparison>(Op, std::move(Left), std::move(Subquery), X.F3ValueLogic,
                                             X.FCaseInsensitive, X.FPartialKey);
    Node->FQuantifier = Quantifier;
    return Node;
  }

  // Strips a final "*" of a text constant; true when there was one.
  static bool StripPartialKey(TVDRExprNode& N) {
    if (!IsConst(&N) || N.Value.IsNull() || !N.Value.IsStringDataType()) return false;
    if (N.Value.IsWideStringDataType()) {
      std::u16string Text = N.Value.AsWideString();
      if (Text.back() != u'*') return false;
      Text.pop_back();
      N.Value.SetAsWideString(Text);
    } else {
      std::string Text = N.Value.AsAnsiString();
      if (Text.back() != '*') return false;
      Text.pop_back();
      N.Value.SetAsAnsiString(Text);
    }
    return true;
  }

  // The operator is read once for both forms: a quantified comparison
  // first, else the words after it as the right operand.
  TVDRExprNodePtr Comparison(TVDRExprNodePtr& Left) {
    TVDRDataOperator Op;
    if (!CompOp(Op)) return nullptr;
    Next();
    if (TVDRExprNodePtr Quantified = QuantifiedComparison(Op, Left)) return Quantified;
    TVDRExprNodePtr Right = Try(&parser::RowValueConstructor);
    if (!Right) return nullptr;
    bool Partial = false;
    if (X.FPartialKey) {
      const bool LeftPartial = StripPartialKey(*Left);
      const bool RightPartial = StripPartialKey(*Right);
      Partial = LeftPartial || RightPartial;
    }
    TVDRExprNode* FieldSide = IsField(Left.get()) ? Left.get() : IsField(Right.get()) ? Right.get() : nullptr;
    TVDRExprNode* ConstSide = IsConst(Left.get()) ? Left.get() : IsConst(Right.get()) ? Right.get() : nullptr;
    const bool FieldAndConst = FieldSide && ConstSide && FieldSide != ConstSide;
    if (FieldAndConst && (Op == doEQ || Op == doNE) && ConstSide->Value.IsNull() &&
        IsTextOrDateType(ConstSide->Value.DataType())) {
      auto Test = Make<TVDRExprNodeBoolean>(Op == doEQ ? doISNULL : doISNOTNULL);
      Test->AddChild(FieldSide == Left.get() ? std::move(Left) : std::move(Right));
      return Test;
    }
    // The dialect compares a field with a text or date-time constant (or
    // with a null one) as an ordering in which NULL comes first and equals
    // NULL: "d < DATE '2024-06-01'" and "s <> 'abc'" take the rows without
    // a value, which business code written for it relies on. Against a
    // number a NULL takes no part. A field's or a computed node's value
    // holder is still empty here, so a text on one side switches the
    // logic off for whatever stands on the other.
    bool ThreeValueLogic =
        !(FieldAndConst && (ConstSide->Value.IsNull() || IsTextOrDateType(ConstSide->Value.DataType())));
    const TVDRVariant& LV = Left->Value;
    const TVDRVariant& RV = Right->Value;
    if ((LV.IsStringDataType() && RV.IsNull()) || (RV.IsStringDataType() && LV.IsNull())) ThreeValueLogic = false;
    return Make<TVDRExprNodeComparison>(Op, std::move(Left), std::move(Right), ThreeValueLogic, X.FCaseInsensitive,
                                        Partial);
  }

  TVDRExprNodePtr LikePredicate(TVDRExprNodePtr& Left) {
    const bool Negated = IsWord(rwNOT);
    if (Negated) Next();
    if (!IsWord(rwLIKE)) return nullptr;
    Next();
    TVDRExprNodePtr Pattern = Try(&parser::RowValueConstructor);
    if (!Pattern) return nullptr;
    bool HasEscape = false;
    std::string Escape;
    if (IsWord(rwESCAPE)) {
      Next();
      HasEscape = true;
      Escape = IsType(tktParameter) && Token.ParamValue ? WideToUtf8(Token.ParamValue->AsWideString()) : Token.Text;
      if (AtEnd() || CharCount(Escape) != 1)
        throw EVDRException(20294,
                            "Invalid escape character length (should be a single character) at line %d, column %d",
                            Token.LineNum, Token.ColumnNum);
      Next();
    }
    if (!HasEscape && IsConst(Pattern.get()) && CutPrefixPattern(Pattern->Value)) {
      NotedAgain(*Pattern, vdr::literal_kind::prefix_pattern);
      return Make<TVDRExprNodeComparison>(Negated ? doNE : doEQ, std::move(Left), std::move(Pattern), false,
                                          X.FCaseInsensitive, true);
    }
    auto Like = WithOperands(Make<TVDRExprNodeBoolean>(Negated ? doNOTLIKE : doLIKE, X.FCaseInsensitive),
                             std::move(Left), std::move(Pattern));
    Like->EscapeStr = Escape;
    return Like;
  }

  TVDRExprNodePtr NullPredicate(TVDRExprNodePtr& Left) {
    if (!IsWord(rwIS)) return nullptr;
    Next();
    const bool Negated = IsWord(rwNOT);
    if (Negated) Next();
    if (!IsWord(rwNULL)) return nullptr;
    Next();
    auto Test = Make<TVDRExprNodeBoolean>(Negated ? doISNOTNULL : doISNULL);
    Test->AddChild(std::move(Left));
    return Test;
  }

  TVDRExprNodePtr BetweenPredicate(TVDRExprNodePtr& Left) {
    const bool Negated = IsWord(rwNOT);
    if (Negated) Next();
    if (!IsWord(rwBETWEEN)) return nullptr;
    Next();
    TVDRExprNodePtr Low = Try(&parser::RowValueConstructor);
    if (!Low || !IsWord(rwAND)) return nullptr;
    Next();
    TVDRExprNodePtr High = Try(&parser::RowValueConstructor);
    if (!High) return nullptr;
    auto Between = WithOperands(Make<TVDRExprNodeBoolean>(Negated ? doNOTBETWEEN : doBETWEEN), std::move(Left),
                                std::move(Low), std::move(High));
    return Between;
  }

  TVDRExprNodePtr InPredicate(TVDRExprNodePtr& Left) {
    const bool Negated = IsWord(rwNOT);
    if (Negated) Next();
    if (!IsWord(rwIN)) return nullptr;
    Next();
    if (!IsType(tktLeftParenthesis)) return nullptr;
    auto In = Make<TVDRExprNodeBoolean>(Negated ? doNOTIN : doIN);
    const int32_t AtParenthesis = Save();
    Next();
    if (IsWord(rwSELECT)) {
      Restore(AtParenthesis);
      TVDRExprNodePtr Subquery = RowSubquery(false, true);
      if (!Subquery) return nullptr;
      In->AddChild(std::move(Left));
      In->AddChild(std::move(Subquery));
      return In;
    }
    std::vector<TVDRExprNodePtr> Elements;
    while (true) {
      TVDRExprNodePtr Element = ValueExpression();
      if (!Element) return nullptr;
      Elements.push_back(std::move(Element));
      if (IsType(tktComma)) Next();
      if (IsType(tktRightParenthesis)) {
        Next();
        break;
      }
      if (AtEnd()) return nullptr;
    }
    In->AddChild(std::move(Left));
    for (auto& E : Elements) In->AddChild(std::move(E));
    return In;
  }

  TVDRExprNodePtr ExistsPredicate() {
    if (!IsWord(rwEXISTS)) return nullptr;
    Next();
    int32_t Open = 0;
    while (IsType(tktLeftParenthesis)) {
      ++Open;
      Next();
    }
    if (!IsWord(rwSELECT)) return nullptr;
    TVDRExprNodePtr Subquery = BuildSubquery(false, false);
    for (; Open > 0; --Open) {
      if (!IsType(tktRightParenthesis))
        throw EVDRException(30492, "Missing symbol ')' at line %d, column %d", Token.LineNum, Token.ColumnNum);
      Next();
    }
    auto Exists = Make<TVDRExprNodeBoolean>(doEXISTS);
    Exists->AddChild(std::move(Subquery));
    return Exists;
  }

  // ------------------------------------------------------- subqueries

  TVDRExprNodePtr BuildSubquery(bool OneRow, bool OneField) {
    if (X.FInFilter)
      throw EVDRException(30507, "Subqueries are not allowed in a filter at line %d, column %d", Token.LineNum,
                          Token.ColumnNum);
    if (!X.FSubqueryBuilder)
      throw EVDRException(30510, "Subquery not available in this expression at line %d, column %d", Token.LineNum,
                          Token.ColumnNum);
    subquery_guard Guard(*this);
    TVDRExprNodePtr Node = X.FSubqueryBuilder->BuildSubquery(X, L, OneRow, OneField);
    L.GetCurrentToken(Token);
    return Node;
  }

  TVDRExprNodePtr RowSubquery(bool OneRow, bool OneField) {
    // Most values are no subquery: they are told by their first token.
    if (!IsType(tktLeftParenthesis) && !IsWord(rwSELECT)) return nullptr;
    const int32_t Start = Save();
    int32_t Open = 0;
    while (IsType(tktLeftParenthesis)) {
      ++Open;
      Next();
    }
    if (!IsWord(rwSELECT)) {
      Restore(Start);
      return nullptr;
    }
    TVDRExprNodePtr Subquery = BuildSubquery(OneRow, OneField);
    for (; Open > 0; --Open) {
      if (!IsType(tktRightParenthesis)) {
        Restore(Start);
        return nullptr;
      }
      Next();
    }
    return Subquery;
  }

  // ----------------------------------------------------------- values

  TVDRExprNodePtr RowValueConstructor() {
    if (TVDRExprNodePtr N = RowSubquery(true, true)) return N;
    TVDRExprNodePtr N;
    if ((N = NullConst()) || (N = ValueExpression())) return N;
    return nullptr;
  }

  // Both are tried before most values: they make no node for other tokens
  // and leave the position where it was.
  TVDRExprNodePtr TrueFalseConst() {
    TVDRExprNodePtr C;
    if (IsWord(rwTRUE) || IsWord(rwFALSE)) {
      C = MakeConst();
      C->Value.Clear(bftLogical);
      C->Value.SetAsBoolean(IsWord(rwTRUE));
    } else if (IsType(tktParameter) && Token.ParamValue && Token.ParamValue->DataType() == bftLogical) {
      C = ParamConst();
    } else {
      return nullptr;
    }
    Next();
    return C;
  }

  TVDRExprNodePtr NullConst() {
    TVDRExprNodePtr C;
    if (IsWord(rwNULL)) {
      C = MakeConst();
      C->Value.Clear(bftSignedInt32);
    } else if (IsType(tktParameter) && Token.ParamValue && Token.ParamValue->IsNull()) {
      const TVDRBaseFieldType T = Token.ParamValue->DataType();
      C = MakeConst();
      C->Value.Clear(T == bftUnknown ? bftSignedInt32 : T);
    } else {
      return nullptr;
    }
    Next();
    return C;
  }

  TVDRExprNodePtr NumericValueExpression() {
    TVDRExprNodePtr First = Term();
    if (!First) return nullptr;
    if (IsText("+") || IsText("-")) {
      auto Add = Make<TVDRExprNodeArithmetic>(doADD);
      Add->AddChild(std::move(First));
      while (IsText("+") || IsText("-")) {
        TVDRExprNodePtr T = Term();
        if (!T) return nullptr;
        Add->AddChild(std::move(T));
      }
      First = std::move(Add);
    }
    if (IsText("||")) return nullptr;
    return First;
  }

  // The operator that joins the factors of a term, doUNDEFINED for none.
  TVDRDataOperator TermOperator() const {
    switch (OperatorChar()) {
      case '*': return doMUL;
      case '/': return doDIV;
      case '&': return doBinaryAND;
      case '|': return doBinaryOR;
      case '%': return doModulo;
      default: return doUNDEFINED;
    }
  }

  TVDRExprNodePtr Term() {
    TVDRExprNodePtr Left = Factor();
    if (!Left) return nullptr;
    chain_guard Chain(*this);
    while (true) {
      const TVDRDataOperator Op = TermOperator();
      if (Op == doUNDEFINED) return Left;
      Chain.Link();
      Next();
      TVDRExprNodePtr Right = Factor();
      if (!Right)
        throw EVDRException(30064, "Unexpected token '%s' found at line %d, column %d", Token.Text, Token.LineNum,
                            Token.ColumnNum);
      Left = WithOperands(Make<TVDRExprNodeArithmetic>(Op), std::move(Left), std::move(Right));
    }
  }

  TVDRExprNodePtr Factor() {
    const bool Minus = IsText("-");
    if (Minus || IsText("+")) Next();
    TVDRExprNodePtr Primary = NumericPrimary();
    if (!Primary || !Minus) return Primary;
    return Negated(std::move(Primary));
  }

  static TVDRExprNodePtr Negated(TVDRExprNodePtr Primary) {
    auto Negation = Make<TVDRExprNodeArithmetic>(doSUB);
    Negation->AddChild(std::move(Primary));
    return Negation;
  }

  TVDRExprNodePtr NumericPrimary() {
    if (TVDRExprNodePtr N = ValueExpressionPrimary()) {
      if (!IsConst(N.get()) || N->Value.IsNumericDataType()) return N;
      return nullptr;
    }
    return Try(&parser::NumericValueFunction);
  }

  // Leaves the position where it was when it fails, as Memo does.
  TVDRExprNodePtr ValueExpressionPrimary() {
    nesting_guard Guard(*this);
    if (++Tries > MaxPrimaryTries) NestedTooDeeply();
    return Memo(2, [this] {
      // A set function or literal fails only before it takes a token.
      TVDRExprNodePtr N;
      if ((N = SetFunction()) || (N = UnsignedLiteral()) ||
          (N = Try(&parser::ColumnReference)) ||
          (N = RowSubquery(false, true)) || (N = Try(&parser::CaseExpression)) ||
          (N = Try(&parser::ParenthesizedValue)) || (N = Try(&parser::CastSpecification)))
        return N;
      return TVDRExprNodePtr();
    });
  }

  TVDRExprNodePtr ParenthesizedValue() {
    if (!IsType(tktLeftParenthesis)) return nullptr;
    Next();
    TVDRExprNodePtr Value = ValueExpression();
    if (!Value || !IsType(tktRightParenthesis)) return nullptr;
    Next();
    return Value;
  }

  TVDRExprNodePtr IntervalValueExpression() {
    if (TVDRExprNodePtr Left = Try(&parser::DatetimeValueExpression)) {
      if (IsText("+") || IsText("-")) {
        const TVDRDataOperator Op = IsText("+") ? doADD : doSUB;
        Next();
        if (TVDRExprNodePtr Right = ValueExpression()) return Interval(std::move(Left), Op, std::move(Right));
      }
    }
    return nullptr;
  }

  static TVDRExprNodePtr Interval(TVDRExprNodePtr Left, TVDRDataOperator Op, TVDRExprNodePtr Right) {
    auto Inner = Make<TVDRExprNodeArithmetic>(Op);
    Inner->AddChild(std::move(Right));
    auto Add = Make<TVDRExprNodeArithmetic>(doADD);
    Add->AddChild(std::move(Left));
    Add->AddChild(std::move(Inner));
    return Add;
  }

  TVDRExprNodePtr StringValueExpression() {
    nesting_guard Guard(*this);
    TVDRExprNodePtr N;
    if ((N = Try(&parser::Concatenation)) || (N = Try(&parser::CharacterPrimary))) return N;
    return nullptr;
  }

  TVDRExprNodePtr Concatenation() {
    TVDRExprNodePtr First = CharacterPrimary();
    if (!First) return nullptr;
    auto Concat = Make<TVDRExprNodeStringFunction>(doCONCAT);
    Concat->AddChild(std::move(First));
    while (IsText("||") || IsText("+")) {
      const int32_t BeforeOperator = Save();
      Next();
      TVDRExprNodePtr Operand = Try(&parser::CharacterPrimary);
      if (!Operand) {
        Restore(BeforeOperator);
        break;
      }
      Concat->AddChild(std::move(Operand));
    }
    if (Concat->ChildCount() < 2) return nullptr;
    return Concat;
  }

  TVDRExprNodePtr CharacterPrimary() {
    TVDRExprNodePtr N;
    if ((N = ValueExpressionPrimary()) || (N = Try(&parser::StringFunction)) ||
        (N = Try(&parser::DatetimeValueExpression)))
      return N;
    return nullptr;
  }

  TVDRExprNodePtr DatetimeValueExpression() {
    TVDRExprNodePtr N;
    if (IsWord(rwSYSDATE) || IsWord(rwNOW) || IsWord(rwCURRENT_TIMESTAMP))
      N = Make<TVDRExprNodeDateFunction>(doSYSDATE);
    else if (IsWord(rwCURRENT_TIME))
      N = Make<TVDRExprNodeDateFunction>(doCURRENT_TIME);
    else if (IsWord(rwCURRENT_DATE))
      N = Make<TVDRExprNodeDateFunction>(doCURRENT_DATE);
    else if (IsWord(rwTODATE))
      return ToDate();
    else if (IsParamOf(IsDateTimeFieldType))
      N = ParamConst();
    else
      return nullptr;
    Next();
    return N;
  }

  TVDRExprNodePtr ParamConst() const {
    auto C = MakeConst();
    C->Value.Assign(*Token.ParamValue, Token.ParamValue->SharedOwner() == nullptr);
    return C;
  }

  // ---------------------------------------------------------- literals

  TVDRExprNodePtr UnsignedLiteral() {
    if (!IsType(tktInt) && !IsType(tktFloat) && !IsType(tktQuotedString) && !IsType(tktParameter) &&
        !IsType(tktReservedWord))
      return nullptr;
    auto C = MakeConst();
    if (IsType(tktInt) || IsType(tktFloat)) {
      NumberInto(C->Value);
      Noted(*C, Save(), IsType(tktFloat) ? vdr::literal_kind::decimal : vdr::literal_kind::integer);
    } else if (IsParamOf(IsNumericFieldType) || IsParamOf(IsStringFieldType) || IsParamOf(IsWideStringFieldType) ||
               IsParamOf(IsBLOBFieldType)) {
      return WithNext(ParamConst());
    } else if (IsType(tktQuotedString)) {
      SetTextLiteral(C->Value, Token.Text);
      Noted(*C, Save(), vdr::literal_kind::text);
    } else if (IsWord(rwDATE) || IsWord(rwTIME) || IsWord(rwTIMESTAMP)) {
      return DatetimeLiteral();
    } else {
      return nullptr;
    }
    Next();
    return C;
  }

  // The number the current token, tktInt or tktFloat, writes.
  void NumberInto(TVDRVariant& Value) {
    const vdr::literal_kind Kind = IsType(tktFloat) ? vdr::literal_kind::decimal : vdr::literal_kind::integer;
    if (!vdr::literal_value(Kind, Token.Text, Value))
      throw EVDRException(30062, "Invalid numeric symbol '%s' at line %d, column %d", Token.Text, Token.LineNum,
                          Token.ColumnNum);
  }

  void Noted(TVDRExprNode& Node, int32_t TokenNo, vdr::literal_kind Kind) const {
    if (X.FLiteralOrigins) X.FLiteralOrigins->push_back({TokenNo, &Node, Kind});
  }

  // A literal's node read for more than its value as written: a text of the
  // same shape gives its value the same way, or does not fit.
  void NotedAgain(TVDRExprNode& Node, vdr::literal_kind Kind) const {
    if (!X.FLiteralOrigins) return;
    const auto& Origins = *X.FLiteralOrigins;
    const auto Last = std::find_if(Origins.rbegin(), Origins.rend(),
                                   [&](const vdr::literal_origin& O) { return O.Node == &Node; });
    if (Last != Origins.rend()) Noted(Node, Last->TokenNo, Kind);
  }

  TVDRExprNodePtr WithNext(TVDRExprNodePtr N) {
    Next();
    return N;
  }

  TVDRExprNodePtr DatetimeLiteral() {
    struct form {
      TReservedWord Word;
      vdr::literal_kind Kind;
      int32_t NotQuoted, Invalid;
      const char *NotQuotedMessage, *Picture;
    };
    static const form Forms[] = {
        {rwDATE, vdr::literal_kind::date, 20283, 20284,
         "Date string expected \"YYYY-MM-DD\", but found \"%s\" at line %d, column %d", "YYYY-MM-DD"},
        {rwTIME, vdr::literal_kind::time, 20285, 20286,
         "Time string expected \"HH:MM:SS\", but found \"%s\" at line %d, column %d", "HH:MM:SS"},
        {rwTIMESTAMP, vdr::literal_kind::timestamp, 20287, 20288,
         "Time string expected \"HH:MM:SS\", but found \"%s\" at line %d, column %d", "YYYY-MM-DD"}};
    const form* F = nullptr;
    for (const form& Candidate : Forms)
      if (IsWord(Candidate.Word)) F = &Candidate;
    Next();
    if (!IsType(tktQuotedString)) Found(F->NotQuoted, F->NotQuotedMessage);
    auto C = MakeConst();
    if (!vdr::literal_value(F->Kind, Token.Text, C->Value)) Expected(F->Invalid, F->Picture);
    Noted(*C, Save(), F->Kind);
    Next();
    return C;
  }

  // "name" or "name.name" from the name token on; false when a dot is not
  // followed by a name.
  bool QualifiedName(std::string& Table, std::string& Field) {
    Field = Token.Text;
    Next();
    if (!IsType(tktDot)) return true;
    Next();
    if (!IsName() && !IsType(tktReservedWord)) return false;
    Table = std::move(Field);
    Field = Token.Text;
    Next();
    return true;
  }

  TVDRExprNodePtr ColumnReference() {
    if (!IsName()) return nullptr;
    std::string Table;
    std::string Field;
    if (!QualifiedName(Table, Field)) return nullptr;
    if (IsType(tktLeftParenthesis)) return nullptr;
    return Make<TVDRExprNodeField>(X.LCursor, std::move(Table), std::move(Field));
  }

  // ------------------------------------------------- CASE, COALESCE, CAST

  TVDRExprNodePtr CaseExpression() {
    if (IsWord(rwCOALESCE)) return Coalesce();
    if (!IsWord(rwCASE)) return nullptr;
    Next();
    if (IsWord(rwWHEN)) return SearchedCase();
    TVDRExprNodePtr Input = ValueExpression();
    if (!Input) Found(30467, "Input expression for CASE function expected, but '%s' found at line %d, column %d");
    auto Case = Make<TVDRExprNodeCase>(TVDRExprNodeCase::kind::Simple, std::move(Input));
    if (!IsWord(rwWHEN)) Expected(30468, "WHEN");
    constexpr const char* WhenMissing = "When Expression for CASE function expected, but '%s' found at line %d, column %d";
    while (IsWord(rwWHEN)) {
      Next();
      TVDRExprNodePtr When = ValueExpression();
      if (!When) Found(30469, WhenMissing);
      Case->AddWhenExpression(std::move(When));
      Require(IsWord(rwTHEN), 30470, "THEN");
      TVDRExprNodePtr Result = ValueExpression();
      if (!Result) Found(30469, WhenMissing);
      Case->AddResultExpression(std::move(Result));
    }
    return CaseEnd(std::move(Case), 30471, 30472);
  }

  TVDRExprNodePtr SearchedCase() {
    auto Case = Make<TVDRExprNodeCase>(TVDRExprNodeCase::kind::Searched, nullptr);
    while (IsWord(rwWHEN)) {
      Next();
      TVDRExprNodePtr Condition = SearchCondition();
      if (!Condition)
        Found(30474, "Search Condition for CASE function expected, but '%s' found at line %d, column %d");
      Case->AddWhenExpression(std::move(Condition));
      Require(IsWord(rwTHEN), 30475, "THEN");
      TVDRExprNodePtr Result = ValueExpression();
      if (!Result) Found(30476, "When Expression for CASE function expected, but '%s' found at line %d, column %d");
      Case->AddResultExpression(std::move(Result));
    }
    return CaseEnd(std::move(Case), 30477, 30478);
  }

  TVDRExprNodePtr CaseEnd(std::unique_ptr<TVDRExprNodeCase> Case, int32_t ElseCode, int32_t EndCode) {
    if (IsWord(rwELSE)) {
      Next();
      TVDRExprNodePtr Else = ValueExpression();
      if (!Else)
        Found(ElseCode, "'Else Result Expression' for CASE function expected, but '%s' found at line %d, column %d");
      Case->SetElseResultExpression(std::move(Else));
    }
    Require(IsWord(rwEND), EndCode, "END");
    return Case;
  }

  TVDRExprNodePtr Coalesce() {
    Next();
    RequireLeft(20275);
    auto Coalesce = Make<TVDRExprNodeCase>(TVDRExprNodeCase::kind::Coalesce, nullptr);
    while (TVDRExprNodePtr Arg = ValueExpression()) {
      Coalesce->AddCoalesceExpression(std::move(Arg));
      if (IsType(tktComma)) Next();
    }
    if (Coalesce->ChildCount() == 0)
      throw EVDRException(20276, "COALESCE arguments are missing at line %d, column %d", Token.LineNum,
                          Token.ColumnNum);
    if (!IsType(tktRightParenthesis))
      throw EVDRException(30064, "Unexpected token '%s' found at line %d, column %d", Token.Text, Token.LineNum,
                          Token.ColumnNum);
    Next();
    return Coalesce;
  }

  TVDRExprNodePtr CastSpecification() {
    if (!IsWord(rwCAST)) return nullptr;
    Next();
    if (!IsType(tktLeftParenthesis)) return nullptr;
    Next();
    TVDRExprNodePtr Operand = Try(&parser::NullConst);
    if (!Operand) Operand = ValueExpression();
    if (!Operand || !(IsWord(rwAS) || IsType(tktComma))) return nullptr;
    Next();
    const TVDRAdvancedFieldType Type = GetFieldType(std::string(Token.Text));
    if (!IsConvertableFieldType(Type))
      throw EVDRException(30077, "Cannot convert an expression to specified type: '%s'",
                          Type == aftUnknown ? std::string("Unknown") : AftToStr(Type));
    Next();
    TVDRExprNodePtr Size;
    if (IsType(tktLeftParenthesis)) {
      Next();
      Size = NumericValueExpression();
      RequireRight(30465);
    }
    RequireRight(30076);
    return Make<TVDRExprNodeCast>(std::move(Operand), Type, std::move(Size));
  }

  // Set functions of grouped queries: the grouping operator feeds their
  // node the rows of each group.
  TVDRExprNodePtr SetFunction() {
    static const std::pair<TReservedWord, TVDRDataOperator> Functions[] = {
        {rwCOUNT, doCOUNT}, {rwAVG, doAVG}, {rwMAX, doMAX}, {rwMIN, doMIN}, {rwSUM, doSUM}};
    const auto* F = std::find_if(std::begin(Functions), std::end(Functions),
                                 [&](const auto& Entry) { return IsWord(Entry.first); });
    if (F == std::end(Functions)) return nullptr;
    const TVDRDataOperator Op = F->second;
    Next();
    RequireLeft(30074);
    if (Op == doCOUNT && IsType(tktString) && Token.Text == "*") {
      Next();
      RequireRight(30073);
      return Make<TVDRExprNodeAggregated>(doCOUNTALL);
    }
    bool Distinct = false;
    if (IsWord(rwDISTINCT)) {
      Distinct = true;
      Next();
    } else if (IsWord(rwALL)) {
      Next();
    }
    TVDRExprNodePtr Argument = ValueExpression();
    if (!Argument) ArgumentExpected(30102, GetOperatorName(Op));
    RequireRight(30075);
    return Make<TVDRExprNodeAggregated>(Op, std::move(Argument), Distinct);
  }

  // ---------------------------------------------------------- functions

  TVDRExprNodePtr StringFunction() {
    static const std::pair<TReservedWord, TVDRDataOperator> TextChanges[] = {
        {rwUPPER, doUPPER}, {rwLOWER, doLOWER}, {rwTRIM, doTRIM}, {rwLTRIM, doLTRIM}, {rwRTRIM, doRTRIM}};
    for (const auto& [Word, Op] : TextChanges) {
      if (!IsWord(Word)) continue;
      const std::string Name(Token.Text);
      Next();
      RequireLeft(30090);
      TVDRExprNodePtr Arg = StringValueExpression();
      if (!Arg)
        throw EVDRException(30092, "String argument expected for function '%s', but '%s' found at line %d, column %d",
                            Name, Token.Text, Token.LineNum, Token.ColumnNum);
      RequireRight(30091);
      auto Node = Make<TVDRExprNodeStringFunction>(Op);
      Node->AddChild(std::move(Arg));
      return Node;
    }
    if (IsWord(rwSUBSTRING)) return Substring();
    if (IsWord(rwTOSTRING)) return ToString();
    return nullptr;
  }

  TVDRExprNodePtr Substring() {
    Next();
    RequireLeft(30098);
    auto Node = Make<TVDRExprNodeStringFunction>(doSUBSTRING);
    TVDRExprNodePtr Text = StringValueExpression();
    if (!Text) ArgumentExpected(30099, "SUBSTRING");
    Node->AddChild(std::move(Text));
    Require(IsWord(rwFROM) || IsType(tktComma), 30100, ",' or 'from");
    TVDRExprNodePtr Start = NumericValueExpression();
    if (!Start) ArgumentExpected(30101, "SUBSTRING");
    Node->AddChild(std::move(Start));
    if (IsWord(rwFOR) || IsType(tktComma)) {
      Next();
      TVDRExprNodePtr Length = NumericValueExpression();
      if (!Length) ArgumentExpected(30101, "SUBSTRING");
      Node->AddChild(std::move(Length));
      RequireRight(30104);
    } else {
      Require(IsType(tktRightParenthesis), 30103, ")' or ',' or 'FOR");
    }
    return Node;
  }

  std::string DateFormat(int32_t Code) {
    if (!IsType(tktQuotedString))
      Found(Code, "Const DateFormat string expected, but '%s' found at line %d, column %d");
    std::string Format(Token.Text);
    Next();
    return Format;
  }

  TVDRExprNodePtr ToString() {
    Next();
    RequireLeft(30093);
    TVDRExprNodePtr Source = ValueExpression();
    if (!Source) ArgumentExpected(30094, "TOSTRING");
    Require(IsType(tktComma) || IsWord(rwFROM), 30095, ",");
    auto Node = Make<TVDRExprNodeDateFunction>(doTOSTRING, DateFormat(30096));
    Node->AddChild(std::move(Source));
    RequireRight(30097);
    return Node;
  }

  TVDRExprNodePtr ToDate() {
    Next();
    RequireLeft(30105);
    TVDRExprNodePtr Text = StringValueExpression();
    if (!Text) ArgumentExpected(30107, "ToDate");
    Require(IsType(tktComma), 30108, ",");
    auto Node = Make<TVDRExprNodeDateFunction>(doTODATE, DateFormat(30109));
    Node->AddChild(std::move(Text));
    RequireRight(30106);
    return Node;
  }

  TVDRExprNodePtr NumericValueFunction() {
    if (IsWord(rwPOSITION) || IsWord(rwPOS)) return Position();
    if (IsWord(rwLENGTH)) return Length();
    if (IsWord(rwEXTRACT)) return Extract();
    if (IsWord(rwLAST_AUTOINC)) return LastAutoinc();
    if (IsWord(rwPOWER)) return Power();
    if (IsWord(rwROUND)) return RoundFunction();
    if (IsWord(rwROWNUM)) return WithNext(Make<TVDRExprNodeSystem>());
    return MathFunction();
  }

  TVDRExprNodePtr Position() {
    Next();
    RequireLeft(30078);
    auto Node = Make<TVDRExprNodeStringFunction>(doPOS);
    TVDRExprNodePtr Sub = StringValueExpression();
    if (!Sub) ArgumentExpected(30079, "POS");
    Node->AddChild(std::move(Sub));
    Require(IsType(tktComma) || IsWord(rwIN), 30080, ",' or 'IN");
    TVDRExprNodePtr Text = StringValueExpression();
    if (!Text) ArgumentExpected(30081, "POS");
    Node->AddChild(std::move(Text));
    RequireRight(30082);
    return Node;
  }

  TVDRExprNodePtr Length() {
    Next();
    RequireLeft(30083);
    TVDRExprNodePtr Text = StringValueExpression();
    if (!Text) ArgumentExpected(30085, "LENGTH");
    RequireRight(30084);
    auto Node = Make<TVDRExprNodeStringFunction>(doLENGTH);
    Node->AddChild(std::move(Text));
    return Node;
  }

  TVDRExprNodePtr Extract() {
    static const std::pair<TReservedWord, TVDRDateTimeExtractField> Fields[] = {
        {rwYEAR, dtefYear}, {rwMONTH, dtefMonth},   {rwDAY, dtefDay},
        {rwHOUR, dtefHour}, {rwMINUTE, dtefMinute}, {rwSECOND, dtefSecond}};
    Next();
    RequireLeft(20277);
    if (!IsType(tktReservedWord)) Expected(20278, ExtractFields);
    auto Node = Make<TVDRExprNodeDateFunction>(doEXTRACT);
    bool Known = false;
    for (const auto& [Word, Field] : Fields)
      if (IsWord(Word)) {
        Node->ExtractDateTimeField = Field;
        Known = true;
      }
    if (!Known) Expected(20279, ExtractFields);
    Next();
    Require(IsWord(rwFROM), 20280, "FROM");
    TVDRExprNodePtr Source = Try(&parser::ValueExpressionPrimary);
    if (!Source) ArgumentExpected(20281, "EXTRACT (... FROM ...)");
    Node->AddChild(std::move(Source));
    RequireRight(20282);
    return Node;
  }

  TVDRExprNodePtr LastAutoinc() {
    Next();
    RequireLeft(30086);
    const std::string Table(Token.Text);
    Next();
    const bool InMemory = IsWord(rwMEMORY) || X.FInMemory;
    if (IsWord(rwMEMORY)) Next();
    Require(IsType(tktComma), 30334, ",");
    const std::string Column(Token.Text);
    Next();
    RequireRight(30089);
    return Make<TVDRExprNodeSystem>(X.FSessionName, X.FDatabaseName, Table, Column, InMemory);
  }

  TVDRExprNodePtr NumericArgument(int32_t Code, const std::string& Function) {
    nesting_guard Guard(*this);
    TVDRExprNodePtr Arg = NumericValueExpression();
    if (!Arg) ArgumentExpected(Code, Function);
    return Arg;
  }

  TVDRExprNodePtr MathFunction() {
    static const std::pair<TReservedWord, TVDRDataOperator> Functions[] = {
        {rwABS, doABS},   {rwACOS, doACOS}, {rwASIN, doASIN}, {rwATAN, doATAN}, {rwCEIL, doCEIL},
        {rwCOS, doCOS},   {rwEXP, doEXP},   {rwFLOOR, doFLOOR}, {rwLOG, doLOG}, {rwRAND, doRAND},
        {rwSIGN, doSIGN}, {rwSIN, doSIN},   {rwSQR, doSQR},   {rwSQRT, doSQRT}};
    for (const auto& [Word, Op] : Functions) {
      if (!IsWord(Word)) continue;
      const std::string Name(VDRReservedWords[Word]);
      Next();
      RequireLeft(20261);
      auto Node = Make<TVDRExprNodeArithmetic>(Op);
      Node->AddChild(NumericArgument(20262, Name));
      RequireRight(20263);
      return Node;
    }
    return nullptr;
  }

  TVDRExprNodePtr Power() {
    Next();
    RequireLeft(20264);
    auto Node = Make<TVDRExprNodeArithmetic>(doPOWER);
    Node->AddChild(NumericArgument(20265, "POWER"));
    if (!IsType(tktComma))
      throw EVDRException(20267, "comma (\",\") expected but not found at line %d, column %d", Token.LineNum,
                          Token.ColumnNum);
    Next();
    Node->AddChild(NumericArgument(20268, "POWER"));
    RequireRight(20266);
    return Node;
  }

  TVDRExprNodePtr RoundFunction() {
    Next();
    RequireLeft(30502);
    auto Node = Make<TVDRExprNodeArithmetic>(doROUND);
    Node->AddChild(NumericArgument(30503, "ROUND"));
    if (IsType(tktComma)) {
      Next();
      Node->AddChild(NumericArgument(30504, "ROUND"));
      if (IsType(tktComma)) {
        Next();
        if (!IsType(tktReservedWord)) ArgumentExpected(30505, "ROUND");
        if (Token.ReservedWord < rwHALFEVEN || Token.ReservedWord > rwRNDUP)
          throw EVDRException(30508, "Unknown rounding mode '%s' at line %d, column %d", Token.Text, Token.LineNum,
                              Token.ColumnNum);
        auto Mode = MakeConst();
        Mode->Value.SetAsInteger(Token.ReservedWord);
        Node->AddChild(std::move(Mode));
        Next();
      }
    }
    RequireRight(30506);
    return Node;
  }

  TVDRExprNodePtr MimeToBin() {
    if (!IsWord(rwMIMETOBIN)) return nullptr;
    Next();
    RequireLeft(30479);
    if (!IsType(tktQuotedString))
      throw EVDRException(30480, "String argument expected for function '%s', but '%s' found at line %d, column %d",
                          "MimeToBin()", Token.Text, Token.LineNum, Token.ColumnNum);
    auto Text = MakeConst();
    Text->Value.Clear(bftVarchar);
    Text->Value.SetAsAnsiString(WideToAnsi(Utf8ToWide(Token.Text)));
    Next();
    RequireRight(30481);
    return Make<TVDRExprNodeBlob>(std::move(Text));
  }

  TVDRExpression& X;
  TVDRLexer& L;
  int64_t Tries = 0;
  // Made at the first failure: a parser is made for every plain column of
  // a select list, and most of them never back up.
  std::unique_ptr<std::unordered_set<uint64_t>> Failed;
};

// ------------------------------------------------------------ expression

TVDRExpression::TVDRExpression() = default;

TVDRExpression::TVDRExpression(TVDRExprNodePtr Root) : FRootExprNode(std::move(Root)) {}

TVDRExpression::~TVDRExpression() {
  if (FRootHome && FRootExprNode && !FRootHome->FRootExprNode) FRootHome->FRootExprNode = std::move(FRootExprNode);
}

void TVDRExpression::Clear() { FRootExprNode.reset(); }

void TVDRExpression::TakeOwner(vdr::query_owner* Dataset) {
  LDataset = Dataset;
  if (!Dataset) return;
  FDatabaseName = Dataset->DatabaseName();
  FSessionName = Dataset->SessionName();
}

void TVDRExpression::ParseForBooleanExpression(vdr::query_owner* Dataset, TVDRLexer& Lexer) {
  Clear();
  LLex = &Lexer;
  TakeOwner(Dataset);
  parser P(*this);
  if (P.Token.TokenType == tktNone)
    throw EVDRException(30118, "Unexpected end of SQL command found at line %d, column %d", P.Token.LineNum,
                        P.Token.ColumnNum);
  TVDRExprNodePtr Root = P.SearchCondition();
  if (!Root) P.Found(30066, "Boolean expression expected, but '%s' found at line %d, column %d");
  FRootExprNode = std::move(Root);
  MoveAndNodesToRoot();
  if (LCursor) FRootExprNode->PatchWideStrings();
}

void TVDRExpression::ParseForValueExpression(vdr::query_owner* Dataset, TVDRLexer& Lexer) {
  Clear();
  LLex = &Lexer;
  TakeOwner(Dataset);
  parser P(*this);
  if (P.Token.TokenType == tktNone)
    throw EVDRException(30136, "Unexpected end of SQL command found at line %d, column %d", P.Token.LineNum,
                        P.Token.ColumnNum);
  FRootExprNode = P.ValueExpression();
}

bool TVDRExpression::ParseForPlainColumn(TVDRLexer& Lexer, std::string& TableName, std::string& FieldName) {
  Clear();
  LLex = &Lexer;
  TakeOwner(nullptr);
  parser P(*this);
  return P.Token.TokenType != tktNone && P.PlainColumn(TableName, FieldName);
}

bool TVDRExpression::ParseForLiteral(TVDRLexer& Lexer, TVDRVariant& Value) {
  Clear();
  LLex = &Lexer;
  TakeOwner(nullptr);
  parser P(*this);
  return P.Token.TokenType != tktNone && P.LiteralValue(Value);
}

void TVDRExpression::ParseForRowSubqueryExpression(vdr::query_owner& Dataset, TVDRLexer& Lexer) {
  Clear();
  LLex = &Lexer;
  TakeOwner(&Dataset);
  parser P(*this);
  if (P.Token.TokenType == tktNone)
    throw EVDRException(30497, "Unexpected end of SQL command found at line %d, column %d", P.Token.LineNum,
                        P.Token.ColumnNum);
  FRootExprNode = P.AnySubquery();
}

void TVDRExpression::ParseForFilter(vdr::record_source* Cursor, const std::string& FilterText, bool CaseInsensitive,
                                    bool PartialKey) {
  Clear();
  LCursor = Cursor;
  FCaseInsensitive = CaseInsensitive;
  FPartialKey = PartialKey;
  FOwnLexer = std::make_unique<TVDRLexer>(FilterText, nullptr, false);
  if (!FOwnLexer->GetNextCommand()) throw EVDRException(30119, "Blank SQL command");
  struct filter_mode {
    explicit filter_mode(bool& F) : Flag(F) { Flag = true; }
    ~filter_mode() { Flag = false; }
    bool& Flag;
  } Mode(FInFilter);
  ParseForBooleanExpression(nullptr, *FOwnLexer);
  TToken Rest;
  if (FOwnLexer->GetCurrentToken(Rest)) {
    Clear();
    throw EVDRException(30064, "Unexpected token '%s' found at line %d, column %d", Rest.Text, Rest.LineNum,
                        Rest.ColumnNum);
  }
}

void TVDRExpression::ParseForLocate(vdr::record_source* Cursor, const std::string& KeyFields,
                                    const TVariant& KeyValues, bool CaseInsensitive, bool PartialKey) {
  Clear();
  LCursor = Cursor;
  F3ValueLogic = false;
  std::vector<std::string> Names;
  size_t From = 0;
  while (true) {
    const size_t Semicolon = KeyFields.find(';', From);
    Names.push_back(UpperCase(Trim(KeyFields.substr(From, Semicolon - From))));
    if (Semicolon == std::string::npos) break;
    From = Semicolon + 1;
  }
  const bool IsArray = KeyValues.IsArray();
  const size_t ValueCount = IsArray ? KeyValues.AsArray().size() : 1;
  if (Names.size() != ValueCount)
    throw EVDRException(30112, "Count of FieldNames (%d) does not equal counts of KeyValues (%d)",
                        static_cast<int32_t>(Names.size()), static_cast<int32_t>(ValueCount));
  auto And = std::make_unique<TVDRExprNodeBoolean>(doAND);
  for (size_t k = 0; k < Names.size(); ++k) {
    const TVariant& Key = IsArray ? KeyValues.AsArray()[k] : KeyValues;
    auto Field = std::make_unique<TVDRExprNodeField>(Cursor, "", Names[k]);
    auto Const = std::make_unique<TVDRExprNodeConst>();
    const bool Numeric = Key.Type() == TVarType::Integer || Key.Type() == TVarType::Double;
    if (Numeric && IsDateTimeFieldType(Field->BaseFieldType()))
      Const->Value.SetAsTDateTime(Key.AsDouble());
    else
      Const->Value.SetAsVariant(Key);
    And->AddChild(std::make_unique<TVDRExprNodeComparison>(doEQ, std::move(Field), std::move(Const), false,
                                                           CaseInsensitive, PartialKey));
  }
  FRootExprNode = IsArray ? std::move(And) : std::move(And->Children[0]);
  FRootExprNode->PatchWideStrings();
}

void TVDRExpression::ParseForIsAnyRecordMatchCondition(vdr::record_source* Cursor, const std::string& FieldName,
                                                       TVDRDataOperator Operator, const TVDRVariant& Value) {
  Clear();
  LCursor = Cursor;
  F3ValueLogic = false;
  auto Const = std::make_unique<TVDRExprNodeConst>();
  Const->Value.Assign(Value, true);
  FRootExprNode = std::make_unique<TVDRExprNodeComparison>(
      Operator, std::make_unique<TVDRExprNodeField>(Cursor, "", FieldName), std::move(Const), false, false, false);
  FRootExprNode->PatchWideStrings();
}

bool TVDRExpression::ParseForDefaultValueExpression(const std::string& DefaultValue) {
  try {
    TVDRLexer Lexer(DefaultValue, nullptr, true);
    if (Lexer.NumCommands() != 1) return false;
    Lexer.GetNextCommand();
    ParseForValueExpression(nullptr, Lexer);
    TToken Rest;
    const bool Complete = FRootExprNode && !Lexer.GetCurrentToken(Rest);
    LLex = nullptr;
    return Complete;
  } catch (const Exception&) {
    LLex = nullptr;
    return false;
  }
}

vdr::record_source* TVDRExpression::RowsOf(TVDRCursor& Cursor) {
  if (!FCursorRows || &FCursorRows->Cursor() != &Cursor) FCursorRows = std::make_unique<vdr::cursor_rows>(Cursor);
  return FCursorRows.get();
}

void TVDRExpression::ParseForFilter(TVDRCursor& Cursor, const std::string& FilterText, bool CaseInsensitive,
                                    bool PartialKey) {
  ParseForFilter(RowsOf(Cursor), FilterText, CaseInsensitive, PartialKey);
}

void TVDRExpression::ParseForLocate(TVDRCursor& Cursor, const std::string& KeyFields, const TVariant& KeyValues,
                                    bool CaseInsensitive, bool PartialKey) {
  ParseForLocate(RowsOf(Cursor), KeyFields, KeyValues, CaseInsensitive, PartialKey);
}

void TVDRExpression::ParseForIsAnyRecordMatchCondition(TVDRCursor& Cursor, const std::string& FieldName,
                                                       TVDRDataOperator Operator, const TVDRVariant& Value) {
  ParseForIsAnyRecordMatchCondition(RowsOf(Cursor), FieldName, Operator, Value);
}

// ------------------------------------------------------------ evaluation

TVDRVariant* TVDRExpression::GetValue(bool TrueFalseNullLogic) {
  if (!FRootExprNode) return nullptr;
  TVDRVariant* Result = &FRootExprNode->GetDataValue();
  if (Result->IsNull() && !TrueFalseNullLogic) {
    Result->Clear(bftLogical);
    Result->SetAsBoolean(false);
  }
  return Result;
}

bool TVDRExpression::GetResult() {
  TVDRVariant* Result = GetValue(false);
  if (!Result) throw EVDRException(30110, "Value is Null");
  return Result->AsBoolean();
}

void TVDRExpression::AssignAO(vdr::column_source* AO, vdr::column_source* ParentQueryAO,
                              vdr::record_source* ParentCursor) {
  if (!FRootExprNode) return;
  FRootExprNode->AssignAO(AO, ParentQueryAO, ParentCursor);
  FRootExprNode->PatchWideStrings();
}

void TVDRExpression::AssignCursor(vdr::record_source* Cursor, vdr::column_source* ParentQueryAO,
                                  vdr::record_source* ParentCursor) {
  if (!FRootExprNode) return;
  FRootExprNode->AssignCursor(Cursor, ParentQueryAO, ParentCursor);
  FRootExprNode->PatchWideStrings();
}

void TVDRExpression::AssignCursorBuffer(const uint8_t* RecordBuffer, bool ApplyToParentQueryFields) {
  if (!FRootExprNode) return;
  FRootExprNode->AssignCursorBuffer(RecordBuffer, ApplyToParentQueryFields);
  FRootExprNode->PatchWideStrings();
}

void TVDRExpression::Init() {
  if (FRootExprNode) FRootExprNode->Init();
}

void TVDRExpression::Accumulate() {
  if (FRootExprNode) FRootExprNode->Accumulate();
}

void TVDRExpression::SetCountAll(int64_t RecordCount) {
  if (FRootExprNode) FRootExprNode->SetCountAll(RecordCount);
}

TVDRAdvancedFieldType TVDRExpression::GetDataType() {
  return FRootExprNode ? FRootExprNode->GetDataType() : aftUnknown;
}

int32_t TVDRExpression::GetDataSize() { return FRootExprNode ? FRootExprNode->GetDataSize() : 0; }

int32_t TVDRExpression::GetPrecision() { return FRootExprNode ? FRootExprNode->GetPrecision() : 0; }

void TVDRExpression::MoveAndNodesToRoot(size_t FlatChildren) {
  if (!FRootExprNode || FRootExprNode->Operator != doAND || !node_cast<TVDRExprNodeBoolean>(*FRootExprNode))
    return;
  auto& Children = FRootExprNode->Children;
  for (size_t k = FlatChildren; k < Children.size();) {
    TVDRExprNode* Child = Children[k].get();
    if (Child->Operator != doAND || !node_cast<TVDRExprNodeBoolean>(*Child)) {
      ++k;
      continue;
    }
    std::vector<TVDRExprNodePtr> Moved = std::move(Child->Children);
    Children.erase(Children.begin() + static_cast<std::ptrdiff_t>(k));
    for (auto& M : Moved) Children.push_back(std::move(M));
  }
}

// ---------------------------------------------------------- default values

namespace {

class default_value_expression final : public vdr::value_expression {
 public:
  void Evaluate(TVDRBaseSession* /*Session*/, TVDRVariant& Result) override {
    Result.Assign(*Expression.GetValue(true), true);
  }
  TVDRExpression Expression;
};

std::unique_ptr<vdr::value_expression> ParseDefaultValue(const TVDRVariant& DefaultValue) {
  if (DefaultValue.IsNull() || !DefaultValue.IsStringDataType()) return nullptr;
  const std::string Text = WideToUtf8(DefaultValue.AsWideString());
  auto Result = std::make_unique<default_value_expression>();
  if (!Result->Expression.ParseForDefaultValueExpression(Text)) return nullptr;
  try {
    // A field reference has nothing to read here and refuses.
    TVDRVariant Value;
    Result->Evaluate(nullptr, Value);
    if (Value.IsNull()) return nullptr;
    Value.Cast(IsWideStringFieldType(Value.DataType()) ? bftWideVarchar : bftVarchar);
    if (WideToUtf8(Value.AsWideString()) == Text) return nullptr;
  } catch (const Exception&) {
    return nullptr;
  }
  return Result;
}

}  // namespace

void vdr::install_default_value_parser() { vdr::set_default_value_parser(ParseDefaultValue); }
