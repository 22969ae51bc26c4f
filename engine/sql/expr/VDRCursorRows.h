#pragma once
// The records of a storage cursor as field nodes read them: field lookup in
// the cursor's definitions, its current record buffer, and CLOB texts read
// through the cursor's table data.

#include "engine/sql/expr/VDRRowSource.h"

class TVDRCursor;

namespace vdr {

class cursor_rows final : public record_source {
 public:
  explicit cursor_rows(TVDRCursor& Cursor) : FCursor(Cursor) {}

  bool FindField(const std::string& FieldName, field_info& Field) const override;
  const uint8_t* CurrentRecordBuffer() const override;
  void ReadTextBlob(const uint8_t* RecordBuffer, const field_info& Field, TVDRVariant& Value) override;

  TVDRCursor& Cursor() const { return FCursor; }

 private:
  TVDRCursor& FCursor;
};

}  // namespace vdr
