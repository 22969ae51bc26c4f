#pragma once
// What a field node needs of the rows it reads. A cursor (dataset filters,
// Locate, the rows of one table) hands out record buffers; a relational
// operator of a query hands out column values. The storage cursor and the
// query operators implement these; field nodes know nothing else of them.

#include <cstdint>
#include <string>

#include "engine/foundation/VDRTypes.h"

class TVDRVariant;

namespace vdr {

// Where a field lives in its source and what it holds.
struct field_info {
  int32_t FieldNo = -1;
  std::string NameInSource;
  int32_t OffsetInBuffer = 0;
  TVDRAdvancedFieldType FieldType = aftUnknown;
  TVDRBaseFieldType BaseFieldType = bftUnknown;
  int32_t Size = 0;
  int32_t Precision = 0;
};

class record_source {
 public:
  virtual ~record_source() = default;
  // By name among the field definitions, then among the visible ones.
  virtual bool FindField(const std::string& FieldName, field_info& Field) const = 0;
  virtual const uint8_t* CurrentRecordBuffer() const = 0;
  // The whole text of a CLOB (8-bit) or wide CLOB field of RecordBuffer, as
  // a value of the field's storage type.
  virtual void ReadTextBlob(const uint8_t* RecordBuffer, const field_info& Field, TVDRVariant& Value) = 0;
};

class column_source {
 public:
  virtual ~column_source() = default;
  // The first column that matches the names; OnlyVisible passes over hidden
  // columns.
  virtual bool FindColumn(const std::string& TableName, const std::string& FieldName, bool OnlyVisible,
                          field_info& Column) const = 0;
  virtual void GetColumnValue(int32_t ColumnNo, TVDRVariant& Value) = 0;
  // The value GetColumnValue would give, where the source holds it as it
  // stands and it may be copied from there; else nullptr.
  virtual const TVDRVariant* HeldColumnValue(int32_t /*ColumnNo*/) const { return nullptr; }
};

}  // namespace vdr
