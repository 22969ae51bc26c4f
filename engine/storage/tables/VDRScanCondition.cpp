/*
 * Keeps the conditions of one record search and reduces them to as few key ranges as it can. The
 * search adds its key conditions and expressions, lets the expressions derive further key
 * conditions, and merges those with optimize_search_conditions. Once it has chosen a start and an
 * end condition, the unused derived ones are removed and the chosen ones are taken out of their
 * expressions for the scan, then put back afterwards. The two chosen numbers are positions in
 * Items, so the array must not change between taking out and putting back.
 */
#include "engine/storage/tables/VDRScanCondition.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "engine/foundation/VDRError.h"
#include "engine/foundation/VDRMemoryManager.h"
#include "engine/storage/btree/VDRIndex.h"
#include "engine/storage/tables/VDRSearchExpression.h"

// Source must be a different object, because this condition's own key is dropped before Source is
// read.
void TVDRScanSearchCondition::Assign(const TVDRScanSearchCondition& Source) {
  ClearKeyRecordBuffer();
  Expression = Source.Expression;
  Condition = Source.Condition;
  if (Source.KeyRecordBuffer != nullptr) {
    AllocateKeyRecordBuffer(Source.KeyRecordBufferSize);
    std::memcpy(KeyRecordBuffer, Source.KeyRecordBuffer, Source.KeyRecordBufferSize);
  }
  // Set here as well because a source without a buffer skips the allocation that would have set
  // it.
  KeyRecordBufferSize = Source.KeyRecordBufferSize;
  KeyFieldCount = Source.KeyFieldCount;
  IndexID = Source.IndexID;
  CreatedFromExpression = Source.CreatedFromExpression;
  ParentExpressions = Source.ParentExpressions;
  ParentExpressionNodes = Source.ParentExpressionNodes;
  // The copy owns its key even when Source only borrowed one, so it stays valid after the borrowed
  // buffer is gone.
  FExternalKeyRecordBuffer = false;
  PartialCompare = Source.PartialCompare;
}

// An external buffer is only forgotten, since it belongs to someone else; an owned one is freed.
// KeyRecordBufferSize keeps its old value, so test the pointer to learn whether there is a key.
void TVDRScanSearchCondition::ClearKeyRecordBuffer() {
  if (KeyRecordBuffer != nullptr && !FExternalKeyRecordBuffer) MemoryManager.FreeAndNillMem(KeyRecordBuffer);
  KeyRecordBuffer = nullptr;
}

void TVDRScanSearchCondition::AllocateKeyRecordBuffer(int32_t Size) {
  ClearKeyRecordBuffer();
  KeyRecordBuffer = static_cast<uint8_t*>(MemoryManager.AllocMem(Size));
  KeyRecordBufferSize = Size;
  // A condition constructed for an external buffer would otherwise treat this allocation as
  // borrowed and never free it.
  FExternalKeyRecordBuffer = false;
}

// Later items move down by one, so a caller that holds positions must adjust them, as
// RemoveUnusedConditionsCreatedFromExpressions does.
void TVDRScanSearchConditionArray::Delete(int32_t ItemNo) {
  if (ItemNo < 0 || ItemNo >= Count())
    throw EVDRException(10413, "Invalid item number - ItemNo = %d, ItemCount = %d", ItemNo, Count());
  if (!Items[ItemNo]) throw EVDRException(10414, "Nil pointer occured");
  Items.erase(Items.begin() + ItemNo);
}

void TVDRScanSearchConditionArray::AddExpression(vdr::search_expression* Expression) {
  auto item = std::make_unique<TVDRScanSearchCondition>();
  item->Expression = Expression;
  Items.push_back(std::move(item));
}

void TVDRScanSearchConditionArray::AddCondition(const TVDRScanSearchCondition& Condition) {
  auto item = std::make_unique<TVDRScanSearchCondition>();
  item->Assign(Condition);
  AddCondition(std::move(item));
}

void TVDRScanSearchConditionArray::AddCondition(std::unique_ptr<TVDRScanSearchCondition> Condition) {
  // An item without an expression counts as a key condition and is later looked up by its IndexID,
  // so one that has neither is refused here.
  if (Condition->Expression == nullptr && Condition->IndexID == -1)
    throw EVDRException(10388, "Invalid scan condition - indexID = %d, count = %d", Condition->IndexID, Count());
  Items.push_back(std::move(Condition));
}

void TVDRScanSearchConditionArray::CreateIndexScanConditionsFromExpressions(const TVDRIndexDefs& IndexDefs,
                                                                             int32_t SessionID) {
  // The count is taken first because the expressions receive this array and may append to it: only
  // the original items are asked. Access by position also survives a reallocation of Items, which
  // an iterator would not.
  const int32_t initial = Count();
  for (int32_t i = 0; i < initial; ++i)
    if (Items[i]->Expression != nullptr) Items[i]->Expression->CreateIndexScanConditions(IndexDefs, *this, SessionID);
  std::vector<vdr::search_expression*> expressions;
  for (const auto& item : Items)
    if (item->Expression != nullptr) expressions.push_back(item->Expression);
  if (expressions.empty()) return;
  for (const auto& item : Items) {
    if (item->Expression != nullptr) continue;
    const TVDRIndexDef* index = IndexDefs.GetIndexDefByObjectId(item->IndexID);
    // An index of one column has no further key field to add.
    if (index == nullptr || index->GetColumnCount() < 2) continue;
    bool extended = true;
    // One added key field can make the next one possible, perhaps from an expression already
    // asked, so after each success the expressions are asked again from the first. The loop ends
    // when a full pass extends nothing.
    while (extended) {
      extended = std::any_of(expressions.begin(), expressions.end(), [&](vdr::search_expression* e) {
        return e->ExtendMultiFieldIndexCondition(*item, *index);
      });
    }
  }
}

// Expects the order left by optimize_search_conditions, where expression items come last; the
// final item is not examined. Both numbers are updated so that they still name the same
// conditions.
void TVDRScanSearchConditionArray::RemoveUnusedConditionsCreatedFromExpressions(int32_t& ScanConditionNo,
                                                                                int32_t& ScanEndConditionNo) {
  const auto chosen = [&](int32_t n) {
    return (n == ScanConditionNo || n == ScanEndConditionNo) && n >= 0 && n <= 255;
  };
  int32_t position = 0;
  while (position < Count() - 1) {
    if (chosen(position) || !Items[position]->CreatedFromExpression) {
      ++position;
      continue;
    }
    Delete(position);
    // With start 2, end 3 and items 0 and 1 unused, the first deletion gives 1 and 2, the second 0
    // and 1. A number of -1, for no condition, is never above a position and stays as it is.
    if (ScanConditionNo > position) --ScanConditionNo;
    if (ScanEndConditionNo > position) --ScanEndConditionNo;
    position = 0;
  }
}

void TVDRScanSearchConditionArray::ExtractChosenConditionsFromExpressions(int32_t ScanConditionNo,
                                                                          int32_t ScanEndConditionNo) {
  for (const auto& item : Items)
    if (item->Expression != nullptr) item->Expression->RemoveExtractedNodes(*this, ScanConditionNo, ScanEndConditionNo);
}

// Undoes ExtractChosenConditionsFromExpressions and needs the same numbers and an unchanged array.
// Node i goes back to parent expression i, so the two lists must stay parallel. The numbers must
// differ unless they are out of range, or the nodes of one condition would be added twice.
void TVDRScanSearchConditionArray::ReturnExtractedConditionsToExpressions(int32_t ScanConditionNo,
                                                                          int32_t ScanEndConditionNo) {
  for (const int32_t n : {ScanConditionNo, ScanEndConditionNo}) {
    if (n < 0 || n >= Count()) continue;
    const TVDRScanSearchCondition& c = *Items[n];
    for (size_t i = 0; i < c.ParentExpressions.size() && i < c.ParentExpressionNodes.size(); ++i)
      c.ParentExpressions[i]->AddNode(c.ParentExpressionNodes[i]);
  }
}

namespace vdr {

// Decides from the operators and one key comparison, without touching the conditions. A negative
// Compare means that A's key comes first in index order: A > 5 with B < 3 compares positive and is
// a contradiction, while A > 3 with B < 5 leaves both.
merge_outcome merge_outcome_of(TVDRSearchCondition A, int32_t AFieldCount, TVDRSearchCondition B,
                               int32_t BFieldCount, int Compare) {
  using enum merge_outcome;
  if (A == scNone || B == scNone) return both;
  const int c = Compare < 0 ? -1 : (Compare > 0 ? 1 : 0);
  const int32_t kmin = std::min(AFieldCount, BFieldCount);
  const int32_t kmax = std::max(AFieldCount, BFieldCount);
  // With equal field counts a key is both the longer and the shorter one, so each of these flags
  // is true then.
  const bool a_max = AFieldCount == kmax;
  const bool a_min = AFieldCount == kmin;
  const bool b_max = BFieldCount == kmax;
  const bool b_min = BFieldCount == kmin;
  const bool same_count = AFieldCount == BFieldCount;
  switch (A) {
    case scEqual:
      switch (B) {
        case scEqual: return c == 0 ? more : contradiction;
        case scLower: return c < 0 ? keep_a : contradiction;
        case scGreater: return c > 0 ? keep_a : contradiction;
        // When the shared fields agree, an equality on (5, 7) already implies <= 5 and absorbs it.
        // An equality on 5 alone does not imply <= (5, 7), so both stay.
        case scLowerEqual: return c > 0 ? contradiction : c < 0 ? keep_a : (a_max ? keep_a : both);
        default: return c < 0 ? contradiction : c > 0 ? keep_a : (a_max ? keep_a : both);
      }
    case scLower:
      switch (B) {
        case scEqual: return c > 0 ? take_b : contradiction;
        // For strict bounds that agree on the shared fields the shorter key is tighter: < 5
        // excludes every row starting with 5, while < (5, 7) still admits (5, 6).
        case scLower: return c < 0 ? keep_a : c > 0 ? take_b : fewer;
        case scGreater: return c > 0 ? both : contradiction;
        case scLowerEqual: return c <= 0 ? keep_a : take_b;
        // Below 5 and at least (5, 7) has no match, so a shorter strict key is a contradiction
        // here. Below (5, 7) and at least 5 still admits (5, 6), so both stay.
        default: return c < 0 ? contradiction : c == 0 ? (a_min ? contradiction : both) : both;
      }
    case scGreater:
      switch (B) {
        case scEqual: return c < 0 ? take_b : contradiction;
        case scLower: return c < 0 ? both : contradiction;
        case scGreater: return c > 0 ? keep_a : c < 0 ? take_b : fewer;
        case scLowerEqual: return c > 0 ? contradiction : c == 0 ? (a_min ? contradiction : both) : both;
        default: return c >= 0 ? keep_a : take_b;
      }
    case scLowerEqual:
      switch (B) {
        case scEqual: return c < 0 ? contradiction : c > 0 ? take_b : (b_max ? take_b : both);
        case scLower: return c < 0 ? keep_a : c > 0 ? take_b : both;
        case scGreater: return c < 0 ? contradiction : c == 0 ? (b_min ? contradiction : both) : both;
        // For inclusive bounds the longer key is tighter: <= (5, 7) excludes (5, 8), which <= 5
        // admits.
        case scLowerEqual: return c < 0 ? keep_a : c > 0 ? take_b : more;
        default: return c < 0 ? contradiction : (c == 0 && same_count) ? more_as_equal : both;
      }
    default:  // scGreaterEqual
      switch (B) {
        case scEqual: return c > 0 ? contradiction : c < 0 ? take_b : (b_max ? take_b : both);
        case scLower: return c > 0 ? contradiction : c == 0 ? (b_min ? contradiction : both) : both;
        case scGreater: return c > 0 ? keep_a : take_b;
        case scLowerEqual: return c > 0 ? contradiction : (c == 0 && same_count) ? more_as_equal : both;
        default: return c > 0 ? keep_a : c < 0 ? take_b : more;
      }
  }
}

namespace {

// An equality on fewer key fields than a strict bound cannot absorb it.
bool mergeable(const TVDRScanSearchCondition& A, const TVDRScanSearchCondition& B) {
  const auto strict = [](TVDRSearchCondition c) { return c == scLower || c == scGreater; };
  // Without this test, = 5 with > (5, 7) would compare equal on the one shared field and be
  // reported as a contradiction, although (5, 8) satisfies both.
  if (A.Condition == scEqual && strict(B.Condition) && A.KeyFieldCount < B.KeyFieldCount) return false;
  if (B.Condition == scEqual && strict(A.Condition) && B.KeyFieldCount < A.KeyFieldCount) return false;
  return true;
}

// Applies B to the kept condition A; false when nothing was merged.
bool apply(merge_outcome Outcome, TVDRScanSearchCondition& A, const TVDRScanSearchCondition& B) {
  switch (Outcome) {
    case merge_outcome::keep_a:
      return true;
    case merge_outcome::take_b:
      // Assign also copies B's parent expressions and nodes, so those lists go on describing the
      // condition now held in this slot.
      A.Assign(B);
      return true;
    case merge_outcome::fewer:
      if (B.KeyFieldCount < A.KeyFieldCount) A.Assign(B);
      return true;
    case merge_outcome::more:
    case merge_outcome::more_as_equal:
      if (B.KeyFieldCount > A.KeyFieldCount) A.Assign(B);
      // This outcome arises only with equal field counts, so A keeps its key and just the operator
      // changes: >= 5 with <= 5 becomes = 5.
      if (Outcome == merge_outcome::more_as_equal) A.Condition = scEqual;
      return true;
    default:
      return false;
  }
}

// The keys are compared last, once index, operator and field count are known to agree; keys of
// different indexes have no common order.
bool same_condition(TVDRIndex& Index, const TVDRScanSearchCondition& A, const TVDRScanSearchCondition& B) {
  return A.IndexID == B.IndexID && A.Condition != scNone && A.Condition == B.Condition &&
         A.KeyFieldCount == B.KeyFieldCount &&
         Index.CompareRecordBuffersByIndex(A.KeyRecordBuffer, B.KeyRecordBuffer, A.KeyFieldCount) == 0;
}

}  // namespace

namespace {

// Two key conditions of one index, one bounding its range from below and
// one from above (a prefix's or a BETWEEN's range): unless the bounds
// contradict each other or meet, neither merges into the other and both
// only move before the expression items, as the general way leaves them.
// Nothing when the conditions are no such pair.
std::optional<bool> keep_two_ended_range(std::vector<std::unique_ptr<TVDRScanSearchCondition>>& Items,
                                         const index_lookup& IndexOf) {
  const auto is_key = [](const auto& item) { return item->IsKeyCondition(); };
  const auto first = std::find_if(Items.begin(), Items.end(), is_key);
  if (first == Items.end()) return std::nullopt;
  const auto second = std::find_if(first + 1, Items.end(), is_key);
  // A third key condition needs the general merging, so exactly two are accepted. The items must
  // hold no null pointers, which the caller checks first.
  if (second == Items.end() || std::find_if(second + 1, Items.end(), is_key) != Items.end()) return std::nullopt;
  const TVDRScanSearchCondition& a = **first;
  const TVDRScanSearchCondition& b = **second;
  const auto lower = [](TVDRSearchCondition c) { return c == scGreater || c == scGreaterEqual; };
  const auto upper = [](TVDRSearchCondition c) { return c == scLower || c == scLowerEqual; };
  const bool two_ended =
      (lower(a.Condition) && upper(b.Condition)) || (upper(a.Condition) && lower(b.Condition));
  if (a.IndexID != b.IndexID || !two_ended) return std::nullopt;
  const int32_t fields = std::min(a.KeyFieldCount, b.KeyFieldCount);
  const merge_outcome outcome =
      merge_outcome_of(a.Condition, a.KeyFieldCount, b.Condition, b.KeyFieldCount,
                       IndexOf(a.IndexID).CompareRecordBuffersByIndex(a.KeyRecordBuffer, b.KeyRecordBuffer, fields));
  if (outcome == merge_outcome::contradiction) {
    Items.clear();
    return false;
  }
  // Bounds that meet, such as >= 5 with <= 5, are left to the general merging, which turns them
  // into one equality.
  if (outcome != merge_outcome::both) return std::nullopt;
  // [E, K1, F, K2] becomes [K1, E, F, K2] and then [K1, K2, E, F]. The first rotation ends before
  // second, so that iterator still points at K2. The planner pairs a start and an end only when
  // they are neighbours.
  std::rotate(Items.begin(), first, first + 1);
  std::rotate(Items.begin() + 1, second, second + 1);
  return true;
}

}  // namespace

// The array's own items move into the result: a condition merged into a
// kept one stays behind and goes with the old list.
bool optimize_search_conditions(TVDRScanSearchConditionArray& Conditions, const index_lookup& IndexOf) {
  // A lone key condition (a one-row statement's) has nothing to merge with:
  // it only moves before the expression items.
  std::vector<std::unique_ptr<TVDRScanSearchCondition>>& items = Conditions.Items;
  const auto is_key = [](const auto& item) { return item->IsKeyCondition(); };
  if (std::none_of(items.begin(), items.end(), [](const auto& item) { return !item; })) {
    if (std::count_if(items.begin(), items.end(), is_key) <= 1) {
      const auto key = std::find_if(items.begin(), items.end(), is_key);
      if (key != items.end()) std::rotate(items.begin(), key, key + 1);
      return true;
    }
    if (const std::optional<bool> kept = keep_two_ended_range(items, IndexOf)) return *kept;
  }
  std::vector<int32_t> index_ids;
  for (const auto& item : Conditions.Items)
    if (item->IsKeyCondition() && std::find(index_ids.begin(), index_ids.end(), item->IndexID) == index_ids.end())
      index_ids.push_back(item->IndexID);

  std::vector<std::unique_ptr<TVDRScanSearchCondition>> result;
  result.reserve(Conditions.Items.size());
  for (const int32_t id : index_ids) {
    TVDRIndex& index = IndexOf(id);
    // Results of earlier indexes lie before this position. Merging starts here, so only keys of
    // the same index are compared.
    const size_t first_kept = result.size();
    for (auto& item : Conditions.Items) {
      if (!item || !item->IsKeyCondition() || item->IndexID != id) continue;
      bool merged = false;
      // The loop goes on after a merge because one item can tighten several kept conditions: = 5
      // replaces both > 3 and < 9.
      for (size_t k = first_kept; k < result.size(); ++k) {
        TVDRScanSearchCondition& kept = *result[k];
        if (!mergeable(kept, *item)) continue;
        const merge_outcome outcome =
            kept.Condition == scNone || item->Condition == scNone
                ? merge_outcome::both
                : merge_outcome_of(kept.Condition, kept.KeyFieldCount, item->Condition, item->KeyFieldCount,
                                   index.CompareRecordBuffersByIndex(kept.KeyRecordBuffer, item->KeyRecordBuffer,
                                                                     std::min(kept.KeyFieldCount, item->KeyFieldCount)));
        if (outcome == merge_outcome::contradiction) {
          Conditions.Items.clear();
          return false;
        }
        merged = apply(outcome, kept, *item) || merged;
      }
      // A moved item leaves a null pointer in the old list, which is why the loops over it test
      // for null.
      if (!merged) result.push_back(std::move(item));
    }
    // Merging can leave equal conditions, as when > 3 and < 9 have both become = 5. The earlier
    // copy is erased and the last one stays; after an erase, i already names the next item.
    for (size_t i = first_kept; i < result.size();) {
      const bool repeated =
          std::any_of(result.begin() + static_cast<std::ptrdiff_t>(i) + 1, result.end(),
                      [&](const auto& later) { return same_condition(index, *result[i], *later); });
      if (repeated)
        result.erase(result.begin() + static_cast<std::ptrdiff_t>(i));
      else
        ++i;
    }
  }
  for (auto& item : Conditions.Items)
    if (item && !item->IsKeyCondition()) result.push_back(std::move(item));
  Conditions.Items = std::move(result);
  return true;
}

}  // namespace vdr
