#pragma once
// The conjuncts of an SQL condition over one table, as the table data sees
// them when it searches: conjuncts of the form field-operator-constant and
// field IS [NOT] NULL become index scan conditions with the constant in a
// key record, a BETWEEN of constants and a text prefix a range of two; the
// chosen ones the range answers exactly leave the tree for the scan and come
// back afterwards.

#include <cstdint>
#include <optional>
#include <vector>

#include "engine/storage/tables/VDRScanCondition.h"
#include "engine/storage/tables/VDRSearchExpression.h"

class TVDRCursor;
class TVDRExpression;
class TVDRExprNode;
class TVDRExprNodeField;
class TVDRIndexDef;

namespace vdr {

struct text_prefix;
struct key_conjunct;

class sql_search_expression final : public search_expression {
 public:
  // Both must outlive this object; the expression's fields are bound to the
  // cursor's records.
  sql_search_expression(TVDRExpression& Expression, TVDRCursor& Cursor);

  void BindRecordBuffer(uint8_t* RecordBuffer) override;
  bool Evaluate() override;
  bool IsEmpty() const override;
  void CreateIndexScanConditions(const TVDRIndexDefs& IndexDefs, TVDRScanSearchConditionArray& Conditions,
                                 int32_t SessionID) override;
  // Asked for every filtered table of a statement before its search makes
  // the conditions: the keys (a prefix's bounds through the collation) are
  // not made twice.
  bool CanUseIndex(const TVDRIndexDefs& IndexDefs, int32_t SessionID) override;
  bool ExtendMultiFieldIndexCondition(TVDRScanSearchCondition& Condition, const TVDRIndexDef& IndexDef) override;
  void RemoveExtractedNodes(TVDRScanSearchConditionArray& Conditions, int32_t ScanConditionNo,
                            int32_t ScanEndConditionNo) override;
  // Takes ownership.
  void AddNode(TVDRExprNode* Node) override;
  bool TestsEveryHitOf(const TVDRScanSearchCondition& Chosen) const override;
  // The pattern of a prefix comparison that is all that is left to test.
  std::optional<text_start> SufficientTextStart() const override;

  TVDRExpression& Expression() const { return FExpression; }

 private:
  // Makes the conditions into Conditions; without it only tells whether
  // any would be made. True when any is (or would be) made.
  bool CollectConditions(TVDRExprNode& Node, const TVDRIndexDefs& IndexDefs,
                         TVDRScanSearchConditionArray* Conditions, int32_t SessionID);
  bool Extend(TVDRExprNode& Node, TVDRScanSearchCondition& Condition, const TVDRIndexDef& IndexDef);
  void AddAsIndexScanCondition(const key_conjunct& Key, TVDRScanSearchConditionArray& Conditions,
                               const TVDRIndexDef& IndexDef);
  void FillScanCondition(TVDRScanSearchCondition& Condition, const key_conjunct& Key);
  void FillKey(TVDRScanSearchCondition& Condition, TVDRExprNode& Node, int32_t FieldNo, const TVDRVariant& Key);
  // The key field a condition's key record was given, and the conjunct it
  // came from.
  void NoteKeyField(TVDRScanSearchCondition& Condition, TVDRExprNode& Node);
  void AddPrefixRange(TVDRExprNode& Node, const text_prefix& Prefix, TVDRScanSearchConditionArray& Conditions,
                      const TVDRIndexDef& IndexDef);
  void AddBetweenRange(TVDRExprNode& Node, const TVDRExprNodeField& Field, TVDRScanSearchConditionArray& Conditions,
                       const TVDRIndexDef& IndexDef);
  // Other: the chosen condition at the range's other end, if any.
  bool StaysInTree(TVDRExprNode& Node, const TVDRScanSearchCondition* Other) const;

  // A record whose text starts with the very characters of a prefix
  // comparison's pattern matches it at any collation and case: the one
  // conjunct left to test on the hits of its own range is first tried on
  // the record's bytes, and evaluated only where they differ.
  struct byte_prefix {
    const TVDRExprNode* Node = nullptr;
    int32_t FieldNo = -1;
    int32_t Offset = 0;
    int32_t Size = 0;
    bool Wide = false;
  };
  std::optional<byte_prefix> BytePrefixOf(const TVDRExprNode* Root) const;
  // The pattern's bytes as a field of the prefix's width holds them, when
  // they fit it and hold no terminator.
  std::optional<text_start> PatternBytes(const byte_prefix& Prefix) const;
  bool StartsWithPattern(const byte_prefix& Prefix) const;

  TVDRExpression& FExpression;
  TVDRCursor& FCursor;
  const uint8_t* FRecordBuffer = nullptr;
  std::optional<byte_prefix> FBytePrefix;
  // One entry for each return to swallow: a chosen conjunct that stayed in
  // the tree (a pattern behind both ends of its range is listed twice), and
  // once a conjunct behind both ends that left it. A search keeps one or
  // two: a list, where a set took an allocation each.
  std::vector<const TVDRExprNode*> FKeptInTree;
};

}  // namespace vdr
