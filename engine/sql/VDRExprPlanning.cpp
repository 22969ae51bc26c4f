/*
 * Helpers that inspect expression trees and move nodes between them for query planning. Conditions
 * are gathered under an AND root, so that single conjuncts can be added by AddNode or taken out by
 * vdr::detach_node. Nodes have one owner, and moving a node takes it from its old tree. The GROUP
 * BY check compares upper-cased names, which FillFieldNames produces from a semicolon-separated
 * list.
 */
#include "sql/VDRExprPlanning.h"

#include <algorithm>

#include "foundation/VDRError.h"
#include "rtl/Strings.h"
#include "sql/VDRAggregates.h"
#include "sql/VDRExpression.h"

// The first node becomes the root; later ones are appended to the root's children without a look
// at its operator. A null node is ignored.
void AddNode(TVDRExpression& Expression, TVDRExprNodePtr Node) {
  if (!Node) return;
  if (Expression.Root()) Expression.Root()->AddChild(std::move(Node));
  else Expression.SetRoot(std::move(Node));
}

// Other gives up its root and ends up empty. A root that is not an AND is wrapped first, so A = 1
// joined with B = 2 becomes AND(A = 1, B = 2).
void AddAndMoveNodesFromExpression(TVDRExpression& Expression, TVDRExpression& Other) {
  TVDRExprNodePtr OtherRoot = Other.ReleaseRoot();
  if (!Expression.Root()) {
    Expression.SetRoot(std::move(OtherRoot));
    return;
  }
  if (Expression.Root()->Operator != doAND) {
    auto And = std::make_unique<TVDRExprNodeBoolean>(doAND);
    And->AddChild(Expression.ReleaseRoot());
    Expression.SetRoot(std::move(And));
  }
  if (OtherRoot) Expression.Root()->AddChild(std::move(OtherRoot));
  Expression.MoveAndNodesToRoot();
}

// A boolean node without children also counts as empty, as when the conjuncts of an AND have all
// been detached.
bool IsEmpty(const TVDRExpression& Expression) {
  const TVDRExprNode* Root = Expression.Root();
  return !Root || (dynamic_cast<const TVDRExprNodeBoolean*>(Root) && Root->ChildCount() == 0);
}

bool IsField(const TVDRExpression& Expression) {
  return dynamic_cast<const TVDRExprNodeField*>(Expression.Root()) != nullptr;
}

// Only the root and its direct children are looked at; a field deeper in the tree does not count.
bool IsFieldsExpression(const TVDRExpression& Expression) {
  if (IsField(Expression)) return true;
  const TVDRExprNode* Root = Expression.Root();
  return Root && std::any_of(Root->Children.begin(), Root->Children.end(), [](const TVDRExprNodePtr& C) {
           return dynamic_cast<const TVDRExprNodeField*>(C.get()) != nullptr;
         });
}

void GetFieldInfo(const TVDRExpression& Expression, std::string& TableName, std::string& FieldName) {
  const auto* Field = dynamic_cast<const TVDRExprNodeField*>(Expression.Root());
  if (!Field) throw EVDRException(30198, "Node is not a field");
  TableName = Field->TableName();
  FieldName = Field->FieldName();
}

namespace {

bool NodeFitsGroup(const TVDRExprNode& Node, const std::vector<std::string>& Names) {
  if (const auto* Field = dynamic_cast<const TVDRExprNodeField*>(&Node)) {
    const std::string Name = UpperCase(Field->FieldName());
    return std::find(Names.begin(), Names.end(), Name) != Names.end();
  }
  // An aggregate fits whatever fields it contains, so its children are not checked. A childless
  // node such as a constant passes below, because all_of is true for an empty range.
  if (dynamic_cast<const TVDRExprNodeAggregated*>(&Node)) return true;
  return std::all_of(Node.Children.begin(), Node.Children.end(),
                     [&](const TVDRExprNodePtr& C) { return NodeFitsGroup(*C, Names); });
}

}  // namespace

bool CanBeUsedInGroupBy(const TVDRExpression& Expression, const std::string& GroupByFields) {
  if (!Expression.Root()) return true;
  std::vector<std::string> Names;
  FillFieldNames(Names, GroupByFields);
  return NodeFitsGroup(*Expression.Root(), Names);
}

void FillFieldNames(std::vector<std::string>& List, const std::string& Text) {
  List.clear();
  size_t Position = 0;
  while (Position < Text.size()) {
    // With no further semicolon, find returns npos and min cuts the name at the end of the text.
    // "a; b;" gives A and B, while "a;;b" gives an empty name in the middle.
    const size_t Semicolon = std::min(Text.find(';', Position), Text.size());
    List.push_back(UpperCase(Trim(std::string_view(Text).substr(Position, Semicolon - Position))));
    Position = Semicolon + 1;
  }
}

bool IsNonConstantExpression(const TVDRVariant& Value) {
  if (Value.IsNull() || !Value.IsStringDataType()) return false;
  const std::string Text = Value.AsAnsiString();
  TVDRExpression Expression;
  if (!Expression.ParseForDefaultValueExpression(Text) || IsFieldsExpression(Expression)) return false;
  // The text counts as an expression only if evaluating it changes it: 2+3 yields 5 and passes, 5
  // yields 5 and does not.
  const TVDRVariant* Result = Expression.GetValue(true);
  return Result && Result->AsAnsiString() != Text;
}

namespace vdr {

// Finds the node by address, as the root or a direct child of it, and hands ownership to the
// caller. Anything else returns null and leaves the tree as it was.
TVDRExprNodePtr detach_node(TVDRExpression& Expression, const TVDRExprNode* Node) {
  TVDRExprNode* Root = Expression.Root();
  if (!Root || !Node) return nullptr;
  if (Root == Node) return Expression.ReleaseRoot();
  auto& Children = Root->Children;
  const auto It = std::find_if(Children.begin(), Children.end(), [&](const TVDRExprNodePtr& C) { return C.get() == Node; });
  if (It == Children.end()) return nullptr;
  TVDRExprNodePtr Detached = std::move(*It);
  Children.erase(It);
  return Detached;
}

}  // namespace vdr
