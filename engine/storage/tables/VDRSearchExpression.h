#pragma once
// What the storage layer needs of the SQL layer's expressions. The SQL
// engine sits above storage, so the table data reaches filters, Locate
// conditions and computed defaults only through these interfaces; the SQL
// engine derives its expression classes from them and installs its parser.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class TVDRVariant;
class TVDRBaseSession;
class TVDRIndexDef;
class TVDRIndexDefs;
class TVDRScanSearchCondition;
class TVDRScanSearchConditionArray;
class TVDRExprNode;

namespace vdr {

// A Boolean condition over one table's records (dataset filter, SQL filter,
// Locate condition).
class search_expression {
 public:
  virtual ~search_expression() = default;

  // Field references read from this buffer until it is bound again.
  virtual void BindRecordBuffer(uint8_t* RecordBuffer) = 0;
  virtual bool Evaluate() = 0;
  // All conjuncts taken out for the scan: nothing is left to test.
  virtual bool IsEmpty() const = 0;

  // Index scan conditions from the conjuncts that can use an index.
  virtual void CreateIndexScanConditions(const TVDRIndexDefs& IndexDefs, TVDRScanSearchConditionArray& Conditions,
                                         int32_t SessionID) = 0;
  // Whether CreateIndexScanConditions would make any condition. An
  // expression that can tell without making the keys says so cheaper.
  virtual bool CanUseIndex(const TVDRIndexDefs& IndexDefs, int32_t SessionID);
  virtual bool ExtendMultiFieldIndexCondition(TVDRScanSearchCondition& Condition, const TVDRIndexDef& IndexDef) = 0;
  // Takes the conjuncts of the chosen conditions out of the tree and puts
  // them back.
  virtual void RemoveExtractedNodes(TVDRScanSearchConditionArray& Conditions, int32_t ScanConditionNo,
                                    int32_t ScanEndConditionNo) = 0;
  virtual void AddNode(TVDRExprNode* Node) = 0;
  // True when a conjunct behind Chosen, one this expression made, stays in
  // the tree whatever range Chosen bounds (its range holds more than its
  // matches): a search then knows the range cannot answer it alone without
  // taking the conjuncts out and back.
  virtual bool TestsEveryHitOf(const TVDRScanSearchCondition& /*Chosen*/) const { return false; }

  // Bytes a field's stored text may start with, as the record buffer holds
  // them: a record whose field starts with them satisfies the whole
  // expression as it stands (after its conjuncts were taken out for the
  // scan), whatever else it holds. A search then takes an index entry whose
  // key starts with them without reading its record to test it. Asked after
  // BindRecordBuffer; the bytes stay valid until the expression changes.
  struct text_start {
    int32_t FieldNo = -1;
    const uint8_t* Bytes = nullptr;
    size_t Size = 0;
  };
  virtual std::optional<text_start> SufficientTextStart() const { return std::nullopt; }
};

// The computed default of a field (for example the current date).
class value_expression {
 public:
  virtual ~value_expression() = default;
  virtual void Evaluate(TVDRBaseSession* Session, TVDRVariant& Result) = 0;
};

// Turns a default value into its expression, or nullptr when the value is a
// constant. Installed by the SQL engine; without it every default is a
// constant.
using default_value_parser = std::function<std::unique_ptr<value_expression>(const TVDRVariant& DefaultValue)>;
void set_default_value_parser(default_value_parser Parser);
std::unique_ptr<value_expression> parse_default_value(const TVDRVariant& DefaultValue);

}  // namespace vdr
