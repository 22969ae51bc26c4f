#pragma once
// Nodes of the scalar SQL functions: strings, dates and times, the last
// autoincrement value of a table, the row counter and Base64 to BLOB. The
// numeric functions are arithmetic nodes.

#include <functional>
#include <memory>
#include <string>

#include "engine/foundation/VDRDate.h"
#include "engine/sql/expr/VDRExprNode.h"

class TVDRExprNodeStringFunction : public TVDRExprNode {
 public:
  explicit TVDRExprNodeStringFunction(TVDRDataOperator Op) : TVDRExprNode(Op) {}
  TVDRVariant& GetDataValue() override;
  TVDRAdvancedFieldType GetDataType() override;
  int32_t GetDataSize() override;

 private:
  void Concatenate();
  void ChangeText();
  void Length();
  void Position();
  void Substring();
};

enum TVDRDateTimeExtractField : uint8_t { dtefYear, dtefMonth, dtefDay, dtefHour, dtefMinute, dtefSecond };

class TVDRExprNodeDateFunction : public TVDRExprNode {
 public:
  // The picture of TODATE and TOSTRING is compiled here, once.
  TVDRExprNodeDateFunction(TVDRDataOperator Op, const std::string& DateFormat = {});
  TVDRVariant& GetDataValue() override;
  TVDRAdvancedFieldType GetDataType() override;
  int32_t GetDataSize() override;

  std::unique_ptr<TDateFormater> DateFormater;
  TVDRDateTimeExtractField ExtractDateTimeField = dtefYear;
};

namespace vdr {

// A table opened read-only for LAST_AUTOINC; the access layer opens it.
class autoinc_table {
 public:
  virtual ~autoinc_table() = default;
  // By name, ignoring case.
  virtual bool FindField(const std::string& FieldName, field_info& Field) const = 0;
  virtual int64_t LastAutoincValue(int32_t FieldNo) = 0;
};

using autoinc_table_opener = std::function<std::unique_ptr<autoinc_table>(
    const std::string& SessionName, const std::string& DatabaseName, const std::string& TableName, bool InMemory)>;
// Installed by the access layer; an empty function removes it.
void set_autoinc_table_opener(autoinc_table_opener Opener);

}  // namespace vdr

class TVDRExprNodeSystem : public TVDRExprNode {
 public:
  // ROWNUM.
  TVDRExprNodeSystem();
  // LAST_AUTOINC: opens the table now; 30337 when it has no such column.
  TVDRExprNodeSystem(const std::string& SessionName, const std::string& DatabaseName, const std::string& TableName,
                     const std::string& ColumnName, bool InMemory);
  TVDRVariant& GetDataValue() override;
  TVDRAdvancedFieldType GetDataType() override;

 private:
  std::unique_ptr<vdr::autoinc_table> FTable;
  vdr::field_info FField;
  int64_t FRowNumValue = 0;
};

class TVDRExprNodeBlob : public TVDRExprNode {
 public:
  // MIMETOBIN of an 8-bit text constant.
  explicit TVDRExprNodeBlob(TVDRExprNodePtr Text);
  TVDRVariant& GetDataValue() override;
  TVDRAdvancedFieldType GetDataType() override { return aftString; }
  int32_t GetDataSize() override { return 0; }
};
