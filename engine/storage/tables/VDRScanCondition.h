#pragma once
// Search conditions of a record search: key conditions on an index and whole
// expressions, gathered in one array per search, and the merging of key
// conditions on the same index.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class TVDRIndex;
class TVDRIndexDefs;
class TVDRExprNode;

namespace vdr {
class search_expression;
}

enum TVDRSearchCondition : uint8_t {
  scNone = 0,
  scEqual = 1,
  scLower = 2,
  scGreater = 3,
  scLowerEqual = 4,
  scGreaterEqual = 5
};

class TVDRScanSearchCondition {
 public:
  explicit TVDRScanSearchCondition(bool ExternalKeyRecordBuffer = false)
      : FExternalKeyRecordBuffer(ExternalKeyRecordBuffer) {}
  TVDRScanSearchCondition(const TVDRScanSearchCondition&) = delete;
  TVDRScanSearchCondition& operator=(const TVDRScanSearchCondition&) = delete;
  ~TVDRScanSearchCondition() { ClearKeyRecordBuffer(); }

  // Copies every field; the key buffer becomes a copy of its own.
  void Assign(const TVDRScanSearchCondition& Source);
  void ClearKeyRecordBuffer();
  // A zeroed key buffer of its own.
  void AllocateKeyRecordBuffer(int32_t Size);
  bool IsKeyCondition() const { return Expression == nullptr; }

  vdr::search_expression* Expression = nullptr;
  TVDRSearchCondition Condition = scNone;
  uint8_t* KeyRecordBuffer = nullptr;
  int32_t KeyRecordBufferSize = 0;
  int32_t KeyFieldCount = 0;
  int32_t IndexID = -1;
  bool CreatedFromExpression = false;
  std::vector<vdr::search_expression*> ParentExpressions;
  std::vector<TVDRExprNode*> ParentExpressionNodes;
  bool FExternalKeyRecordBuffer;
  bool PartialCompare = false;
};

class TVDRScanSearchConditionArray {
 public:
  int32_t Count() const { return static_cast<int32_t>(Items.size()); }
  TVDRScanSearchCondition& operator[](int32_t ItemNo) const { return *Items[ItemNo]; }

  void Delete(int32_t ItemNo);
  void AddExpression(vdr::search_expression* Expression);
  // Appends a copy.
  void AddCondition(const TVDRScanSearchCondition& Condition);
  // Appends the condition itself, its key buffer with it.
  void AddCondition(std::unique_ptr<TVDRScanSearchCondition> Condition);
  void CreateIndexScanConditionsFromExpressions(const TVDRIndexDefs& IndexDefs, int32_t SessionID);
  void RemoveUnusedConditionsCreatedFromExpressions(int32_t& ScanConditionNo, int32_t& ScanEndConditionNo);
  void ExtractChosenConditionsFromExpressions(int32_t ScanConditionNo, int32_t ScanEndConditionNo);
  void ReturnExtractedConditionsToExpressions(int32_t ScanConditionNo, int32_t ScanEndConditionNo);

  std::vector<std::unique_ptr<TVDRScanSearchCondition>> Items;
};

namespace vdr {

// What merging a kept condition A with a new condition B on the same index
// leaves.
enum class merge_outcome { contradiction, keep_a, take_b, fewer, more, more_as_equal, both };

// Compare is the index's comparison of A's key with B's key over the smaller
// of the two key field counts.
merge_outcome merge_outcome_of(TVDRSearchCondition A, int32_t AFieldCount, TVDRSearchCondition B,
                               int32_t BFieldCount, int Compare);

// Merges the key conditions of each index, drops duplicates and puts the
// expression items after them. False when two conditions exclude each
// other: then nothing can match, and the array is left empty.
using index_lookup = std::function<TVDRIndex&(int32_t IndexID)>;
bool optimize_search_conditions(TVDRScanSearchConditionArray& Conditions, const index_lookup& IndexOf);

}  // namespace vdr
