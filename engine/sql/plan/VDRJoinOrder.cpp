/*
 * Picks a join order greedily from the WHERE clause and the row counts of stored tables. The
 * clause is split at its top AND, each conjunct is classified by the items whose columns it reads,
 * and join_order turns the usable ones into counts per item and a symmetric table of links. Items
 * are then picked one at a time, those linked to an earlier pick going first.
 */
#include "engine/sql/plan/VDRJoinOrder.h"

#include <algorithm>
#include <limits>
#include <tuple>

#include "engine/sql/expr/VDRExpression.h"
#include "engine/sql/expr/VDRSubquery.h"
#include "engine/sql/ops/VDRAO.h"

namespace vdr {

namespace {

// What one conjunct of WHERE tells about the items.
struct conjunct {
  std::vector<size_t> Items;  // the items whose columns it reads
  bool Usable = true;         // false: ambiguous names or a subquery
  bool ConstantEquality = false;
  bool ColumnEquality = false;
};

void Collect(const TVDRExprNode& Node, const std::vector<TVDRAO*>& Items, conjunct& C) {
  if (node_cast<TVDRExprNodeSubquery>(Node)) {
    C.Usable = false;
    return;
  }
  if (const auto* Field = node_cast<TVDRExprNodeField>(Node)) {
    std::vector<size_t> Found;
    for (size_t i = 0; i < Items.size(); ++i) {
      const int32_t Count = Items[i]->FieldExists(Field->FieldName(), Field->TableName(), false, nullptr);
      // One entry per match, not per item: a name that matches two columns of a single item is as
      // ambiguous as one found in two items.
      for (int32_t k = 0; k < Count; ++k) Found.push_back(i);
    }
    // Not found: a column of an enclosing query, constant here.
    if (Found.size() > 1) C.Usable = false;
    else if (Found.size() == 1 && std::find(C.Items.begin(), C.Items.end(), Found[0]) == C.Items.end())
      C.Items.push_back(Found[0]);
    return;
  }
  for (const TVDRExprNodePtr& Child : Node.Children) Collect(*Child, Items, C);
}

conjunct Classify(const TVDRExprNode& Node, const std::vector<TVDRAO*>& Items) {
  conjunct C;
  Collect(Node, Items, C);
  if (!C.Usable || Node.Operator != doEQ || !node_cast<TVDRExprNodeComparison>(Node) ||
      Node.ChildCount() != 2)
    return C;
  const auto IsField = [](const TVDRExprNode& N) { return node_cast<TVDRExprNodeField>(N) != nullptr; };
  const auto IsConst = [](const TVDRExprNode& N) { return node_cast<TVDRExprNodeConst>(N) != nullptr; };
  const TVDRExprNode& A = Node.Child(0);
  const TVDRExprNode& B = Node.Child(1);
  // Two distinct items are required: a.x = a.y, or a.x = b.y with b outside this list, reads one
  // item and counts only as a filter.
  C.ColumnEquality = IsField(A) && IsField(B) && C.Items.size() == 2;
  C.ConstantEquality = ((IsField(A) && IsConst(B)) || (IsConst(A) && IsField(B))) && C.Items.size() == 1;
  return C;
}

std::vector<conjunct> Conjuncts(const TVDRExpression* Where, const std::vector<TVDRAO*>& Items) {
  std::vector<conjunct> Result;
  const TVDRExprNode* Root = Where ? Where->Root() : nullptr;
  if (!Root) return Result;
  // Only the top AND is split. An OR at the root stays one conjunct, and is a filter if it reads a
  // single item.
  if (Root->Operator == doAND && node_cast<TVDRExprNodeBoolean>(*Root))
    for (const TVDRExprNodePtr& Child : Root->Children) Result.push_back(Classify(*Child, Items));
  else
    Result.push_back(Classify(*Root, Items));
  return Result;
}

}  // namespace

std::vector<size_t> join_order(const std::vector<TVDRAO*>& Items, const TVDRExpression* Where) {
  const size_t N = Items.size();
  std::vector<int> Equalities(N, 0), Filters(N, 0);
  std::vector<std::vector<bool>> Linked(N, std::vector<bool>(N, false));
  for (const conjunct& C : Conjuncts(Where, Items)) {
    if (!C.Usable) continue;
    if (C.Items.size() == 1) {
      ++Filters[C.Items[0]];
      if (C.ConstantEquality) ++Equalities[C.Items[0]];
    } else if (C.ColumnEquality) {
      Linked[C.Items[0]][C.Items[1]] = Linked[C.Items[1]][C.Items[0]] = true;
    }
  }
  // Rows of a stored table are known before it is read; other items count
  // as large.
  std::vector<int64_t> Rows(N);
  for (size_t i = 0; i < N; ++i)
    Rows[i] = Items[i]->FIsAOTable ? Items[i]->GetRecordCount() : std::numeric_limits<int64_t>::max();
  // Better: more equalities with a constant, more filters, fewer rows, written earlier.
  const auto Key = [&](size_t i) { return std::make_tuple(-Equalities[i], -Filters[i], Rows[i], i); };

  std::vector<size_t> Order;
  std::vector<bool> Joined(N, false);
  while (Order.size() < N) {
    const auto IsLinked = [&](size_t i) {
      return std::any_of(Order.begin(), Order.end(), [&](size_t j) { return Linked[i][j]; });
    };
    size_t Best = N;
    bool BestLinked = false;
    for (size_t i = 0; i < N; ++i) {
      if (Joined[i]) continue;
      const bool L = IsLinked(i);
      // A link beats any key, and the key decides between equals; testing Best == N first keeps
      // Key from indexing past the end. Take A with 1000 rows, B with 10 and C with 50, under A.id
      // = 5 AND A.k = C.k. Nothing is linked in the first round, so A wins by its constant
      // equality; then C, linked to A, goes before the smaller B, giving 0, 2, 1.
      if (Best == N || (L && !BestLinked) || (L == BestLinked && Key(i) < Key(Best))) {
        Best = i;
        BestLinked = L;
      }
    }
    Joined[Best] = true;
    Order.push_back(Best);
  }
  return Order;
}

}  // namespace vdr
