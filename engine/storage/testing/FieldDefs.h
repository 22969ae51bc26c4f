#pragma once
// Field definitions for tests in one expression:
//   field_defs().add("Nr", aftInteger).add("Name", aftString, 30)
// A builder converts to the definition list wherever one is taken.

#include <cstdint>
#include <memory>
#include <string>

#include "engine/storage/tables/VDRSchema.h"

namespace storage_test {

class field_defs {
 public:
  // Builds a list of its own.
  field_defs();
  // Adds to a list kept elsewhere (a field manager's, a table's).
  explicit field_defs(TVDRFieldDefs& Target);
  field_defs(field_defs&&) noexcept;
  ~field_defs();

  field_defs& add(const std::string& Name, TVDRAdvancedFieldType Type, int32_t Size = 0) &;
  field_defs& add(const std::string& Name, TVDRBaseFieldType Type, int32_t Size = 0) &;
  field_defs&& add(const std::string& Name, TVDRAdvancedFieldType Type, int32_t Size = 0) &&;
  field_defs&& add(const std::string& Name, TVDRBaseFieldType Type, int32_t Size = 0) &&;
  // The field added last, for settings beyond name, type and size.
  TVDRFieldDef& last() const;

  const TVDRFieldDefs& defs() const { return *target_; }
  operator const TVDRFieldDefs&() const { return *target_; }

 private:
  TVDRFieldDef& append(const std::string& Name);

  std::unique_ptr<TVDRFieldDefs> own_;
  TVDRFieldDefs* target_;
};

}  // namespace storage_test
