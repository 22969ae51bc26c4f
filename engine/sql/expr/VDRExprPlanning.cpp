/*
 * Moves, tests and rewrites the condition trees of a statement while its operator tree is planned.
 * Trees are treated as AND lists: merging keeps the conjuncts flat under one root, filter
 * placement and join extraction then take them out one by one, and ownership moves with each node.
 * CanBeAssigned decides which operator can test a node and records in every field it looks up
 * whether that field reads the enclosing query's row. The join search and the ambiguity test rely
 * on that mark, so it has to be set before they run.
 */
#include "engine/sql/expr/VDRExprPlanning.h"

#include <algorithm>
#include <vector>

#include "engine/foundation/VDRError.h"
#include "engine/sql/expr/VDRAggregates.h"
#include "engine/sql/expr/VDRExpression.h"
#include "engine/sql/expr/VDRSubquery.h"
#include "engine/sql/ops/VDRAO.h"
#include "engine/sql/ops/VDRAOJoin.h"
#include "platform/rtl/Strings.h"

void AddNode(TVDRExpression& Expression, TVDRExprNodePtr Node) {
  // A null node is dropped. The root's operator is not looked at, so a caller adding a conjunct
  // needs a root that is already an AND.
  if (!Node) return;
  if (Expression.Root()) Expression.Root()->AddChild(std::move(Node));
  else Expression.SetRoot(std::move(Node));
}

void AddAndMoveNodesFromExpression(TVDRExpression& Expression, TVDRExpression& Other, size_t FlatChildren) {
  // Released before any branch, so Other ends up empty on each path.
  TVDRExprNodePtr OtherRoot = Other.ReleaseRoot();
  if (!Expression.Root()) {
    Expression.SetRoot(std::move(OtherRoot));
    return;
  }
  // Any other root becomes the first conjunct of a new AND: "a OR b" joined with "c" gives AND(a
  // OR b, c).
  if (Expression.Root()->Operator != doAND) {
    auto And = std::make_unique<TVDRExprNodeBoolean>(doAND);
    And->AddChild(Expression.ReleaseRoot());
    Expression.SetRoot(std::move(And));
  }
  if (OtherRoot) Expression.Root()->AddChild(std::move(OtherRoot));
  // Splices nested ANDs into the root: AND(a, AND(b, c)) becomes AND(a, b, c). Children before
  // FlatChildren are skipped, so too high a count would leave an AND nested there.
  Expression.MoveAndNodesToRoot(FlatChildren);
}

bool IsEmpty(const TVDRExpression& Expression) {
  const TVDRExprNode* Root = Expression.Root();
  // The second case is an AND whose conjuncts have all been taken out.
  return !Root || (node_cast<TVDRExprNodeBoolean>(*Root) && Root->ChildCount() == 0);
}

bool IsField(const TVDRExpression& Expression) {
  const TVDRExprNode* Root = Expression.Root();
  return Root && node_cast<TVDRExprNodeField>(*Root);
}

bool IsFieldsExpression(const TVDRExpression& Expression) {
  if (IsField(Expression)) return true;
  const TVDRExprNode* Root = Expression.Root();
  // Looks one level down only: "a + 1" passes, "(a + 1) * 2" does not.
  return Root && std::any_of(Root->Children.begin(), Root->Children.end(), [](const TVDRExprNodePtr& C) {
           return node_cast<TVDRExprNodeField>(*C) != nullptr;
         });
}

void GetFieldInfo(const TVDRExpression& Expression, std::string& TableName, std::string& FieldName) {
  const TVDRExprNode* Root = Expression.Root();
  const auto* Field = Root ? node_cast<TVDRExprNodeField>(*Root) : nullptr;
  if (!Field) throw EVDRException(30198, "Node is not a field");
  TableName = Field->TableName();
  FieldName = Field->FieldName();
}

namespace {

// Walks down until a field or an aggregate decides; a constant has no children and so fits.
bool NodeFitsGroup(const TVDRExprNode& Node, const std::vector<std::string>& Names,
                   const vdr::column_source* Group) {
  if (const auto* Field = node_cast<TVDRExprNodeField>(Node)) {
    const bool Bound = Group && Field->BoundAO() == Group;
    const std::string Name = UpperCase(Bound ? Field->FieldNameInAO() : Field->FieldName());
    return std::find(Names.begin(), Names.end(), Name) != Names.end();
  }
  // Answered before its argument is looked at: SUM(price) fits although price is not a grouping
  // column.
  if (node_cast<TVDRExprNodeAggregated>(Node)) return true;
  return std::all_of(Node.Children.begin(), Node.Children.end(),
                     [&](const TVDRExprNodePtr& C) { return NodeFitsGroup(*C, Names, Group); });
}

}  // namespace

bool CanBeAssigned(TVDRExprNode& Node, TVDRAO* AO, TVDRAO* ParentQueryAO) {
  if (node_cast<TVDRExprNodeConst>(Node)) return true;
  if (auto* Field = node_cast<TVDRExprNodeField>(Node)) {
    // The same node is asked about one operator after another, so a mark left by an earlier call
    // has to go first.
    Field->FGetFromParent = false;
    // Exactly 1 is required: 0 means unknown, more means ambiguous, and either falls through to
    // the enclosing query.
    if (AO && AO->FieldExists(Field->FieldName(), Field->TableName(), false, nullptr) == 1) return true;
    if (ParentQueryAO && ParentQueryAO->FieldExists(Field->FieldName(), Field->TableName(), false, nullptr) == 1) {
      Field->FGetFromParent = true;
      return true;
    }
    return false;
  }
  // Only a grouping operator can supply an aggregate; there the check goes on to its argument's
  // columns.
  if (node_cast<TVDRExprNodeAggregated>(Node) && !(AO && AO->FIsAOGroupBy)) return false;
  if (auto* Subquery = node_cast<TVDRExprNodeSubquery>(Node)) return !Subquery->FCorrelated || Subquery->CanBeAssigned(AO);
  return std::all_of(Node.Children.begin(), Node.Children.end(),
                     [&](const TVDRExprNodePtr& C) { return CanBeAssigned(*C, AO, ParentQueryAO); });
}

namespace {

// A column named more than once in the whole tree is ambiguous: such a
// conjunct stays where it is rather than settle on one of the inputs.
bool NamesColumnsOnce(TVDRExprNode& Node, TVDRAO& Tree) {
  if (auto* Field = node_cast<TVDRExprNodeField>(Node))
    return Field->FGetFromParent || Tree.FieldExists(Field->FieldName(), Field->TableName(), false, nullptr) <= 1;
  return std::all_of(Node.Children.begin(), Node.Children.end(),
                     [&](const TVDRExprNodePtr& C) { return NamesColumnsOnce(*C, Tree); });
}

// Operands are served before the operator itself, so a conjunct ends at the deepest place that can
// test it. All calls share one Expression, which shrinks as parts are taken.
void ApplyFilterPartsIn(TVDRExpression& Expression, TVDRAO& AO, TVDRAO& Tree, TVDRAO* ParentQueryAO, bool Recurse) {
  // Conditions applied before leave nothing to hand down the tree.
  if (!Expression.Root()) return;
  // A stored table's operator is never a join.
  const auto* Join = AO.FIsAOTable ? nullptr : dynamic_cast<const TVDRAOJoin*>(&AO);
  // A filter under an outer join could remove rows whose absence the join then fills with nulls,
  // changing the result.
  if (Recurse && !(Join && Join->OuterJoin()))
    for (TVDRAO* Operand : {AO.LeftAO(), AO.RightAO()})
      if (Operand) ApplyFilterPartsIn(Expression, *Operand, Tree, ParentQueryAO, Recurse);
  const auto Assignable = [&](TVDRExprNode& Node) {
    // The order matters: CanBeAssigned sets the FGetFromParent mark that NamesColumnsOnce reads.
    // With "id" in two joined tables, each table finds it once but the tree finds it twice, so the
    // conjunct stays.
    return CanBeAssigned(Node, &AO, ParentQueryAO) && (&AO == &Tree || NamesColumnsOnce(Node, Tree));
  };
  // Read again after the recursion, since an operand may have taken the whole tree.
  TVDRExprNode* Root = Expression.Root();
  if (!Root) return;
  // Made once a part is taken: a join asks each of its operators, and most
  // take nothing.
  std::unique_ptr<TVDRExpression> Taken;
  if (Root->Operator == doAND && node_cast<TVDRExprNodeBoolean>(*Root)) {
    // One pass in the written order; parts taken before the last one are
    // flat already (the first one alone is taken as it is).
    std::vector<TVDRExprNodePtr> Kept;
    size_t Flat = 0;
    for (TVDRExprNodePtr& Child : Root->Children) {
      if (!Assignable(*Child)) {
        Kept.push_back(std::move(Child));
        continue;
      }
      const bool First = !Taken;
      if (First) Taken = std::make_unique<TVDRExpression>();
      TVDRExpression Part(std::move(Child));
      AddAndMoveNodesFromExpression(*Taken, Part, Flat);
      // With p, q, r taken: p becomes the root and Flat stays 0, q makes AND(p, q) and Flat 2, so
      // r's merge checks from index 2 on. The first part may itself be an AND, hence no count
      // until the second merge has flattened it.
      if (!First) Flat = Taken->Root()->Children.size();
    }
    // Replaces the whole list, as the taken children left null pointers behind.
    Root->Children = std::move(Kept);
    if (Root->ChildCount() == 0) Expression.Clear();
  } else if (Assignable(*Root)) {
    Taken = std::make_unique<TVDRExpression>(Expression.ReleaseRoot());
  }
  if (Taken) AO.SetFilter(std::move(Taken));
}

}  // namespace

void ApplyFilterParts(TVDRExpression& Expression, TVDRAO& AO, TVDRAO* ParentQueryAO, bool Recurse) {
  ApplyFilterPartsIn(Expression, AO, AO, ParentQueryAO, Recurse);
}

namespace {

// A field read from the enclosing row is fixed while this query's rows are joined, so it is no
// join column.
TVDRExprNodeField* OwnField(TVDRExprNode& Node) {
  auto* Field = node_cast<TVDRExprNodeField>(Node);
  return Field && !Field->FGetFromParent ? Field : nullptr;
}

bool IsJoinCondition(TVDRExprNode& Node, TVDRAO& AO1, TVDRAO& AO2) {
  if (Node.Operator != doEQ || !node_cast<TVDRExprNodeComparison>(Node) || Node.ChildCount() != 2) return false;
  TVDRExprNodeField* A = OwnField(Node.Child(0));
  TVDRExprNodeField* B = OwnField(Node.Child(1));
  if (!A || !B) return false;
  const auto Count = [](TVDRAO& AO, TVDRExprNodeField& F) {
    return AO.FieldExists(F.FieldName(), F.TableName(), false, nullptr);
  };
  // One side must name a column of the operand that joins (a table, as a
  // rule): asked first, it spares the search of the operator tree built so
  // far for every other condition, which a long FROM list made cubic. A
  // name the tree holds twice was refused when its second table joined.
  const int32_t A2 = Count(AO2, *A), B2 = Count(AO2, *B);
  if (A2 + B2 == 0) return false;
  const int32_t A1 = Count(AO1, *A), B1 = Count(AO1, *B);
  if (A1 + A2 > 1) throw EVDRException(10404, "Ambiguous field reference to '%s'", A->FieldName().c_str());
  if (B1 + B2 > 1) throw EVDRException(10405, "Ambiguous field reference to '%s'", B->FieldName().c_str());
  // Each side is found once in total, so differing counts in AO1 mean one column per operand. With
  // both columns in AO2, A1 and B1 are 0 and the condition is left as a filter.
  return A1 + A2 == 1 && B1 + B2 == 1 && A1 != B1;
}

TVDRSelectListItem ColumnItem(const TVDRExprNode& Node) {
  const auto& Field = dynamic_cast<const TVDRExprNodeField&>(Node);
  TVDRSelectListItem Item;
  Item.TableName = Field.TableName();
  Item.FieldName = Field.FieldName();
  return Item;
}

}  // namespace

namespace {

void ReplaceIn(TVDRExprNodePtr& Slot, const std::vector<TVDRSelectListItem>& SelectList) {
  if (const auto* Field = node_cast<TVDRExprNodeField>(*Slot)) {
    for (const TVDRSelectListItem& Item : SelectList) {
      if (Item.IsExpression || Item.Pseudonym.empty() || !SameText(Field->FieldName(), Item.Pseudonym)) continue;
      if (!Field->TableName().empty() && !SameText(Field->TableName(), Item.TableName)) continue;
      // Destroys the node Field points to, so nothing may read Field afterwards. The new node is
      // bound to no rows, which makes this a step to run before binding.
      Slot = std::make_unique<TVDRExprNodeField>(nullptr, Item.TableName, Item.FieldName);
      return;
    }
    return;
  }
  for (TVDRExprNodePtr& Child : Slot->Children) ReplaceIn(Child, SelectList);
}

}  // namespace

void ReplacePseudonyms(TVDRExpression& Expression, const std::vector<TVDRSelectListItem>& SelectList) {
  if (!Expression.Root()) return;
  // Taken out so that ReplaceIn has an owning slot to overwrite even when the root itself is the
  // alias.
  TVDRExprNodePtr Root = Expression.ReleaseRoot();
  ReplaceIn(Root, SelectList);
  Expression.SetRoot(std::move(Root));
}

int32_t ExtractJoinConditions(TVDRExpression& Expression, TVDRAO& AO1, TVDRAO& AO2, TVDRFields& Fields1,
                              TVDRFields& Fields2) {
  TVDRExprNode* Root = Expression.Root();
  if (!Root) return 0;
  // Keeps the written sides: for "t2.b = t1.a" Fields1 gets t2.b, even when t2 belongs to AO2.
  const auto Take = [&](TVDRExprNode& Node) {
    Fields1.Append(ColumnItem(Node.Child(0)));
    Fields2.Append(ColumnItem(Node.Child(1)));
  };
  if (Root->Operator != doAND) {
    if (!IsJoinCondition(*Root, AO1, AO2)) return 0;
    Take(*Root);
    Expression.Clear();
    return 1;
  }
  int32_t Taken = 0;
  for (size_t k = 0; k < Root->Children.size();) {
    if (!IsJoinCondition(*Root->Children[k], AO1, AO2)) {
      ++k;
      continue;
    }
    Take(*Root->Children[k]);
    // The next conjunct moves into position k, so k advances only past those kept.
    Root->Children.erase(Root->Children.begin() + static_cast<std::ptrdiff_t>(k));
    ++Taken;
  }
  if (Root->ChildCount() == 0) Expression.Clear();
  return Taken;
}

bool CanBeUsedInGroupBy(const TVDRExpression& Expression, const std::string& GroupByFields,
                        const vdr::column_source* Group) {
  if (!Expression.Root()) return true;
  std::vector<std::string> Names;
  FillFieldNames(Names, GroupByFields);
  return NodeFitsGroup(*Expression.Root(), Names, Group);
}

void FillFieldNames(std::vector<std::string>& List, const std::string& Text) {
  List.clear();
  size_t Position = 0;
  while (Position < Text.size()) {
    // Without a further ";" the name runs to the end of the text. "a; b" gives A and B, "a;" only
    // A, while "a;;b" keeps an empty name in the middle.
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
  // True keeps a null result null instead of turning it into false.
  const TVDRVariant* Result = Expression.GetValue(true);
  // The text 5 evaluates to itself and is a constant; 1 + 1 yields 2 and is not.
  return Result && Result->AsAnsiString() != Text;
}

namespace vdr {

TVDRExprNodePtr detach_node(TVDRExpression& Expression, const TVDRExprNode* Node) {
  TVDRExprNode* Root = Expression.Root();
  if (!Root || !Node) return nullptr;
  if (Root == Node) return Expression.ReleaseRoot();
  auto& Children = Root->Children;
  const auto It = std::find_if(Children.begin(), Children.end(), [&](const TVDRExprNodePtr& C) { return C.get() == Node; });
  if (It == Children.end()) return nullptr;
  TVDRExprNodePtr Detached = std::move(*It);
  // The siblings keep their order. Taking the last child leaves a childless root, which IsEmpty
  // reports as empty if it is Boolean.
  Children.erase(It);
  return Detached;
}

}  // namespace vdr
