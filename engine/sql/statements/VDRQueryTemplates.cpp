#include "engine/sql/statements/VDRQueryTemplates.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "engine/sql/statements/VDRSQLSelect.h"

namespace vdr {

namespace {

bool IsLiteral(TTokenType Type) { return Type == tktInt || Type == tktFloat || Type == tktQuotedString; }

// A text the parser may read for more than its value: a pattern's
// wildcards and a partial key's star shape the tree it makes.
bool PlainText(std::string_view Text) { return Text.find_first_of("%_*") == std::string_view::npos; }

bool SameValue(const TVDRVariant& A, const TVDRVariant& B) {
  if (A.DataType() != B.DataType() || A.IsNull() != B.IsNull()) return false;
  if (A.IsNull()) return true;
  return A.DataSize() == B.DataSize() && std::memcmp(A.pData(), B.pData(), static_cast<size_t>(A.DataSize())) == 0;
}

void AddConstants(TVDRExprNode& Node, std::unordered_set<const TVDRExprNode*>& Found) {
  if (node_cast<TVDRExprNodeConst>(Node)) Found.insert(&Node);
  for (const TVDRExprNodePtr& Child : Node.Children) AddConstants(*Child, Found);
}

}  // namespace

struct query_templates::kept {
  // A literal whose value goes into a constant node of the kept parse. The
  // value of a text of the same shape must be of the same type and as null
  // as the one parsed: the parser reads those for more than the value.
  struct slot {
    int32_t TokenNo;
    TVDRExprNode* Node;
    literal_kind Kind;
    TVDRBaseFieldType Type;
    bool Null;
  };
  shape Shape;
  // Null for a shape whose parse cannot be copied: its texts are parsed
  // each time, without trying again to keep one.
  std::unique_ptr<TVDRSQLUnion> Parse;
  std::vector<slot> Slots;
  // The literals the parse holds in no constant of their own (a quoted
  // table name, a pattern the parser cut, TOP's count): a text of the same
  // shape must write them alike.
  std::vector<std::pair<int32_t, std::string>> Fixed;
  // The copy of Parse a run gave back, to be renewed for the next run.
  std::unique_ptr<TVDRSQLUnion> Spare;
  // Texts of the shape in a row that it could not serve, and how many it
  // takes to give way.
  int Misses = 0;
  int Patience = kMissesBeforeReplaced;
};

query_templates::query_templates() = default;
query_templates::~query_templates() = default;

bool query_templates::Keepable(const TVDRLexer& Lexer) {
  const std::span<const TToken> Tokens = Lexer.CommandTokens();
  if (Lexer.NumCommands() != 1 || Tokens.empty()) return false;
  // A parameter's value is bound anew per run and its type shapes the parse.
  return std::none_of(Tokens.begin(), Tokens.end(), [](const TToken& T) { return T.TokenType == tktParameter; });
}

bool query_templates::ShapeOf(const shape& Shape, std::span<const TToken> Tokens) {
  if (Shape.size() != Tokens.size()) return false;
  for (size_t k = 0; k < Tokens.size(); ++k) {
    const TToken& Token = Tokens[k];
    if (Shape[k].Type != Token.TokenType || (!IsLiteral(Token.TokenType) && Shape[k].Text != Token.Text)) return false;
  }
  return true;
}

bool query_templates::Shape(const TVDRLexer& Lexer) {
  FShape.clear();
  if (!Keepable(Lexer)) return false;
  for (const TToken& Token : Lexer.CommandTokens())
    FShape.push_back({Token.TokenType, IsLiteral(Token.TokenType) ? std::string() : std::string(Token.Text)});
  return true;
}

std::unique_ptr<TVDRSQLUnion> query_templates::Lend(kept& K) {
  std::unique_ptr<TVDRSQLUnion> Query = std::move(K.Spare);
  if (!Query || !Query->RenewExpressions(*K.Parse)) Query = K.Parse->CopyParsed();
  Query->LendNo = FLentNo = ++FLends;
  FLentFrom = &K;
  return Query;
}

void query_templates::GiveBack(std::unique_ptr<TVDRSQLUnion> Query) {
  const uint64_t Lent = std::exchange(FLentNo, 0);
  const kept* From = std::exchange(FLentFrom, nullptr);
  if (!Query || Lent == 0 || Query->LendNo != Lent) return;
  // The entry may have given way since.
  const auto Found = std::find_if(FKept.begin(), FKept.end(), [&](const auto& K) { return K.get() == From; });
  if (Found != FKept.end() && (*Found)->Parse) (*Found)->Spare = std::move(Query);
}

std::unique_ptr<TVDRSQLUnion> query_templates::Take(const TVDRLexer& Lexer) {
  FKeepable = false;
  FLentNo = 0;
  FLentFrom = nullptr;
  if (!Keepable(Lexer)) return nullptr;
  // The kept shapes are matched against the tokens as they stand: the
  // shape's text is made only for a parse that is to be kept.
  const std::span<const TToken> Tokens = Lexer.CommandTokens();
  const auto Found =
      std::find_if(FKept.begin(), FKept.end(), [&](const auto& K) { return ShapeOf(K->Shape, Tokens); });
  if (Found == FKept.end()) {
    FKeepable = Shape(Lexer);
    return nullptr;
  }
  kept& K = **Found;
  if (!K.Parse) return nullptr;
  ++K.Misses;
  FKeepable = K.Misses >= K.Patience && Shape(Lexer);
  for (const auto& [No, Text] : K.Fixed)
    if (Tokens[static_cast<size_t>(No)].Text != Text) return nullptr;
  // Every value is read before any goes in: a text that does not fit
  // leaves the kept parse as it was.
  if (FValues.size() < K.Slots.size()) FValues.resize(K.Slots.size());
  for (size_t k = 0; k < K.Slots.size(); ++k) {
    const kept::slot& Slot = K.Slots[k];
    const std::string_view Text = Tokens[static_cast<size_t>(Slot.TokenNo)].Text;
    TVDRVariant& Value = FValues[k];
    Value.Clear(bftUnknown);
    if (Slot.Kind == literal_kind::text && !PlainText(Text)) return nullptr;
    if (!literal_value(Slot.Kind, Text, Value) || Value.DataType() != Slot.Type || Value.IsNull() != Slot.Null)
      return nullptr;
  }
  for (size_t k = 0; k < K.Slots.size(); ++k) K.Slots[k].Node->Value.Assign(FValues[k], true);
  K.Misses = 0;
  FKeepable = false;
  std::unique_ptr<TVDRSQLUnion> Query = Lend(K);
  std::rotate(Found, Found + 1, FKept.end());
  return Query;
}

std::unique_ptr<TVDRSQLUnion> query_templates::Keep(std::unique_ptr<TVDRSQLUnion> Parsed, const TVDRLexer& Lexer,
                                                    const std::vector<literal_origin>& Literals) {
  FLentNo = 0;
  FLentFrom = nullptr;
  if (!Shape(Lexer)) return Parsed;
  const auto Same = std::find_if(FKept.begin(), FKept.end(), [&](const auto& Kept) { return Kept->Shape == FShape; });
  if (Same != FKept.end() && (!(*Same)->Parse || (*Same)->Misses < (*Same)->Patience)) return Parsed;
  return KeepShaped(std::move(Parsed), Lexer, Literals);
}

std::unique_ptr<TVDRSQLUnion> query_templates::KeepShaped(std::unique_ptr<TVDRSQLUnion> Parsed, const TVDRLexer& Lexer,
                                                          const std::vector<literal_origin>& Literals) {
  FKeepable = false;
  FLentNo = 0;
  FLentFrom = nullptr;
  const auto Same = std::find_if(FKept.begin(), FKept.end(), [&](const auto& Kept) { return Kept->Shape == FShape; });
  std::unique_ptr<TVDRSQLUnion> Copy = Parsed->CopyParsed();
  auto K = std::make_unique<kept>();
  K->Shape = FShape;
  if (Same != FKept.end()) K->Patience = std::min(2 * (*Same)->Patience, kMostMisses);
  if (!Copy) {
    Add(std::move(K), Same);
    return Parsed;
  }
  std::unordered_set<const TVDRExprNode*> Live;
  for (const TVDRExpression* Expression : Parsed->Expressions())
    if (Expression->Root()) AddConstants(*Expression->Root(), Live);
  // The last note of a node counts: a node dropped when the parser backed
  // up may have left its place to a later one.
  std::unordered_map<const TVDRExprNode*, literal_origin> Last;
  for (const literal_origin& Origin : Literals) Last.insert_or_assign(Origin.Node, Origin);
  const std::span<const TToken> Tokens = Lexer.CommandTokens();
  std::vector<bool> Slotted(Tokens.size(), false);
  for (const auto& [Node, Origin] : Last) {
    if (!Live.contains(Node) || Origin.TokenNo < 0 || static_cast<size_t>(Origin.TokenNo) >= Tokens.size()) continue;
    const TToken& Token = Tokens[static_cast<size_t>(Origin.TokenNo)];
    if (!IsLiteral(Token.TokenType)) continue;
    // One literal read into two constants: a value would have to go to both.
    if (Slotted[static_cast<size_t>(Origin.TokenNo)]) {
      K->Slots.clear();
      Add(std::move(K), Same);
      return Parsed;
    }
    TVDRVariant Value;
    if (!literal_value(Origin.Kind, Token.Text, Value) || !SameValue(Value, Origin.Node->Value)) continue;
    if (Origin.Kind == literal_kind::text && !PlainText(Token.Text)) continue;
    Slotted[static_cast<size_t>(Origin.TokenNo)] = true;
    K->Slots.push_back({Origin.TokenNo, Origin.Node, Origin.Kind, Value.DataType(), Value.IsNull()});
  }
  std::sort(K->Slots.begin(), K->Slots.end(),
            [](const kept::slot& A, const kept::slot& B) { return A.TokenNo < B.TokenNo; });
  for (size_t k = 0; k < Tokens.size(); ++k)
    if (IsLiteral(Tokens[k].TokenType) && !Slotted[k])
      K->Fixed.emplace_back(static_cast<int32_t>(k), std::string(Tokens[k].Text));
  K->Parse = std::move(Parsed);
  Copy->LendNo = FLentNo = ++FLends;
  FLentFrom = K.get();
  Add(std::move(K), Same);
  return Copy;
}

void query_templates::Add(std::unique_ptr<kept> Made, std::vector<std::unique_ptr<kept>>::iterator Same) {
  if (Same != FKept.end()) FKept.erase(Same);
  else if (FKept.size() >= kCapacity) FKept.erase(FKept.begin());
  FKept.push_back(std::move(Made));
}

size_t query_templates::Size() const {
  return static_cast<size_t>(std::count_if(FKept.begin(), FKept.end(), [](const auto& K) { return K->Parse != nullptr; }));
}

}  // namespace vdr
