#pragma once
// Expression trees: every node owns its children and one value that holds
// its latest result; evaluating a node recomputes that value from its
// children and returns it.

#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/foundation/VDRVariant.h"
#include "engine/sql/expr/VDRRowSource.h"

enum TVDRDataOperator : uint8_t {
  doUNDEFINED, doEQ, doNE, doGT, doLT, doGE, doLE, doNOT, doAND, doOR, doIN, doNOTIN, doEXISTS, doBETWEEN,
  doNOTBETWEEN, doLIKE, doNOTLIKE, doISNULL, doISNOTNULL, doTRUE, doFALSE, doBinaryAND, doBinaryOR, doModulo,
  doIntdiv, doADD, doSUB, doMUL, doDIV, doCONCAT, doUPPER, doLOWER, doTRIM, doLTRIM, doRTRIM, doLENGTH, doPOS,
  doSUBSTRING, doSUM, doAVG, doMIN, doMAX, doCOUNT, doCOUNTALL, doSYSDATE, doCURRENT_DATE, doCURRENT_TIME, doTODATE,
  doTOSTRING, doEXTRACT, doCAST, doLASTAUTOINC, doMIMETOBIN, doROWNUM, doABS, doACOS, doASIN, doATAN, doCEIL, doCOS,
  doEXP, doFLOOR, doLOG, doPOWER, doRAND, doROUND, doSIGN, doSIN, doSQR, doSQRT
};

enum TVDRQuantifier : uint8_t { qUNDEFINED, qALL, qANY };

// The operator's text in messages, "unknown" for those without one.
std::string GetOperatorName(TVDRDataOperator Op);

class TVDRVariant;
namespace vdr {
// A nested query as IN, EXISTS and ANY/ALL ask it (the query layer's
// subquery node); read as a plain value it would give only its first row.
class row_set {
 public:
  virtual bool Exists() = 0;
  virtual bool IsValueIn(const TVDRVariant& ValueToCheck) = 0;
  virtual bool QuantifiedCompare(TVDRDataOperator Op, TVDRQuantifier Quantifier, const TVDRVariant& ValueToCheck) = 0;

 protected:
  ~row_set() = default;
};
}  // namespace vdr

namespace vdr {
// Result = A + B, A - B or A * B when both are non-null INTEGER or DOUBLE
// values, exactly as TVDRVariant's Add, Sub and Mul give it (two integers an
// integer, else a double reckoned in long double); false, Result untouched,
// for any other operator or operands. Result may be A.
bool CombineNumbers(TVDRDataOperator Op, const TVDRVariant& A, const TVDRVariant& B, TVDRVariant& Result);
}  // namespace vdr

class TVDRExprNode;
using TVDRExprNodePtr = std::unique_ptr<TVDRExprNode>;

// The node classes planning asks a node about by node_cast; every other
// class is `other`.
enum class node_kind : uint8_t { other, constant, field, comparison, boolean, aggregated, subquery };

class TVDRExprNode {
 public:
  explicit TVDRExprNode(TVDRDataOperator Op = doUNDEFINED, bool CaseInsensitive = true, bool PartialKey = false);
  TVDRExprNode(const TVDRExprNode&) = delete;
  TVDRExprNode& operator=(const TVDRExprNode&) = delete;
  virtual ~TVDRExprNode() = default;

  // Which of the classes node_cast asks about this node is.
  virtual node_kind Kind() const { return node_kind::other; }
  virtual void PatchWideStrings();
  virtual TVDRVariant& GetDataValue() = 0;
  // The value for a caller that reads it at once and keeps nothing of it:
  // a node may hand it from where it stands instead of copying it into
  // its own Value first.
  virtual const TVDRVariant& ReadValue() { return GetDataValue(); }
  // Aggregation hooks: the base passes them on; aggregate nodes override.
  virtual bool IsAggregated() const;
  virtual bool IsAggregatedCountAll() const { return false; }
  virtual void Init();
  virtual void Accumulate();
  virtual void SetCountAll(int64_t /*RecordCount*/) {}
  virtual void AssignAO(vdr::column_source* AO, vdr::column_source* ParentQueryAO, vdr::record_source* ParentCursor);
  virtual void AssignCursor(vdr::record_source* Cursor, vdr::column_source* ParentQueryAO,
                            vdr::record_source* ParentCursor);
  virtual void AssignCursorBuffer(const uint8_t* RecordBuffer, bool ApplyToParentQueryFields);
  // The common declared type of the children (30283 without one).
  virtual TVDRAdvancedFieldType GetDataType();
  virtual int32_t GetDataSize();
  virtual int32_t GetPrecision() { return 0; }

  TVDRExprNode* AddChild(TVDRExprNodePtr Child);
  int32_t ChildCount() const { return static_cast<int32_t>(Children.size()); }
  TVDRExprNode& Child(int32_t Index) const { return *Children.at(Index); }

  std::vector<TVDRExprNodePtr> Children;
  TVDRDataOperator Operator;
  TVDRVariant Value;
  bool FCaseInsensitive;
  bool FPartialKey;

 protected:
  // Puts a CAST to Type, the node's type, in front of the child in Slot when
  // its type differs (so that all branches yield one type) and returns what
  // now stands there. The caller asks the node's type once for all children.
  static TVDRExprNode* MakeUniform(TVDRExprNodePtr& Slot, TVDRAdvancedFieldType Type);
};

class TVDRExprNodeConst final : public TVDRExprNode {
 public:
  static constexpr node_kind kKind = node_kind::constant;
  node_kind Kind() const override { return kKind; }
  TVDRExprNodeConst() = default;
  TVDRVariant& GetDataValue() override { return Value; }
  TVDRAdvancedFieldType GetDataType() override;
  int32_t GetDataSize() override;
};

class TVDRExprNodeField final : public TVDRExprNode {
 public:
  static constexpr node_kind kKind = node_kind::field;
  node_kind Kind() const override { return kKind; }
  TVDRExprNodeField(vdr::record_source* Cursor, std::string TableName, std::string FieldName);

  TVDRVariant& GetDataValue() override;
  // A column its operator holds is read where it stands.
  const TVDRVariant& ReadValue() override;
  void AssignAO(vdr::column_source* AO, vdr::column_source* ParentQueryAO, vdr::record_source* ParentCursor) override;
  void AssignCursor(vdr::record_source* Cursor, vdr::column_source* ParentQueryAO,
                    vdr::record_source* ParentCursor) override;
  void AssignCursorBuffer(const uint8_t* RecordBuffer, bool ApplyToParentQueryFields) override;
  TVDRAdvancedFieldType GetDataType() override;
  int32_t GetDataSize() override { return FField.Size; }

  const std::string& TableName() const { return FTableName; }
  const std::string& FieldName() const { return FFieldName; }
  // -1 until the field is bound to its rows.
  int32_t FieldNo() const { return FField.FieldNo; }
  // The operator the field reads, and the column's name there.
  const vdr::column_source* BoundAO() const { return LAO; }
  const std::string& FieldNameInAO() const { return FFieldNameInAO; }
  TVDRBaseFieldType BaseFieldType() const { return FField.BaseFieldType; }
  // The node as From, a field bound to nothing, was parsed: a kept parse's
  // copy undoes what its last run bound.
  void RenewParsed(const TVDRExprNodeField& From);

  // The field belongs to the enclosing query of a correlated subquery.
  bool FGetFromParent = false;
  bool FScanOnlyVisibleFieldsInAO = false;

 private:
  bool FindFieldInCursor(vdr::record_source& Cursor);
  void SetFieldData(const uint8_t* Data);
  bool TryAssignAO(vdr::column_source* AO);

  std::string FFieldNameInAO;

  vdr::record_source* LCursor = nullptr;
  vdr::column_source* LAO = nullptr;
  const uint8_t* LRecordBuffer = nullptr;
  std::string FTableName;
  std::string FFieldName;
  vdr::field_info FField;
};

class TVDRExprNodeComparison final : public TVDRExprNode {
 public:
  static constexpr node_kind kKind = node_kind::comparison;
  node_kind Kind() const override { return kKind; }
  TVDRExprNodeComparison(TVDRDataOperator Op, TVDRExprNodePtr Left, TVDRExprNodePtr Right, bool ThreeValueLogic,
                         bool CaseInsensitive, bool PartialKey);
  void PatchWideStrings() override;
  TVDRVariant& GetDataValue() override;

  bool F3ValueLogic;
  TVDRQuantifier FQuantifier = qUNDEFINED;
};

class TVDRExprNodeBoolean final : public TVDRExprNode {
 public:
  static constexpr node_kind kKind = node_kind::boolean;
  node_kind Kind() const override { return kKind; }
  explicit TVDRExprNodeBoolean(TVDRDataOperator Op, bool CaseInsensitive = true);
  TVDRVariant& GetDataValue() override;

  std::string EscapeStr;

 private:
  // Null, or whether a value lies in the list / range / pattern.
  void EvaluateIn();
  void EvaluateBetween();
  void EvaluateLike();
  void NegateUnlessNull();
};

class TVDRExprNodeArithmetic : public TVDRExprNode {
 public:
  explicit TVDRExprNodeArithmetic(TVDRDataOperator Op) : TVDRExprNode(Op) {}
  TVDRVariant& GetDataValue() override;
  TVDRAdvancedFieldType GetDataType() override;

 private:
  void EvaluateMath();
  // Value combined with the operand by the node's operator.
  void Apply(const TVDRVariant& Operand);
};

class TVDRExprNodeCast : public TVDRExprNode {
 public:
  // Size may be null: strings are then cut at 4096 characters.
  TVDRExprNodeCast(TVDRExprNodePtr Operand, TVDRAdvancedFieldType CastType, TVDRExprNodePtr Size);
  TVDRVariant& GetDataValue() override;
  TVDRAdvancedFieldType GetDataType() override { return FCastType; }
  int32_t GetDataSize() override;

  TVDRAdvancedFieldType FCastType;

 private:
  TVDRExprNode* LCastSizeNode = nullptr;
};

class TVDRExprNodeCase : public TVDRExprNode {
 public:
  enum class kind { Simple, Searched, Coalesce };
  // A simple CASE takes its input expression as the first child.
  TVDRExprNodeCase(kind Kind, TVDRExprNodePtr InputExpression);

  void AddWhenExpression(TVDRExprNodePtr Node);
  void AddResultExpression(TVDRExprNodePtr Node);
  void SetElseResultExpression(TVDRExprNodePtr Node);
  void AddCoalesceExpression(TVDRExprNodePtr Node);

  TVDRVariant& GetDataValue() override;
  TVDRAdvancedFieldType GetDataType() override;
  int32_t GetDataSize() override;

 private:
  // The THEN results and the ELSE, or the COALESCE arguments.
  std::vector<TVDRExprNode*> Branches() const;

  kind FKind;
  std::vector<TVDRExprNode*> FWhenExpressions;
  std::vector<TVDRExprNode*> FResultExpressions;
  TVDRExprNode* FElseResultExpression = nullptr;
  TVDRExprNode* FInputExpression = nullptr;
  std::vector<TVDRExprNode*> FCoalesceNodes;
};

// The node as a Node when it is one, else nullptr. Planning asks this of
// every node of a condition several times a statement: for a class nothing
// derives from, the node's kind answers as a dynamic_cast would, and a node
// of another class is told without the name compare a type_info mismatch
// costs.
template <class Node>
Node* node_cast(TVDRExprNode& N) {
  static_assert(std::is_final_v<Node> && std::is_base_of_v<TVDRExprNode, Node>);
  return N.Kind() == Node::kKind ? static_cast<Node*>(&N) : nullptr;
}

template <class Node>
const Node* node_cast(const TVDRExprNode& N) {
  static_assert(std::is_final_v<Node> && std::is_base_of_v<TVDRExprNode, Node>);
  return N.Kind() == Node::kKind ? static_cast<const Node*>(&N) : nullptr;
}
