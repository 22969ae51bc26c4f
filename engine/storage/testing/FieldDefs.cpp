/*
 * Chained calls append fields through target_, which points either at a list the builder owns or
 * at one its caller keeps and must keep alive.
 */
#include "engine/storage/testing/FieldDefs.h"

#include <utility>

namespace storage_test {

field_defs::field_defs() : own_(std::make_unique<TVDRFieldDefs>()), target_(own_.get()) {}

field_defs::field_defs(TVDRFieldDefs& Target) : target_(&Target) {}

// The owned list stays at its heap address when own_ moves, so the copied target_ remains valid.
field_defs::field_defs(field_defs&&) noexcept = default;

field_defs::~field_defs() = default;

TVDRFieldDef& field_defs::append(const std::string& Name) {
  TVDRFieldDef& def = *target_->AddCreated();
  def.FName = Name;
  return def;
}

field_defs& field_defs::add(const std::string& Name, TVDRAdvancedFieldType Type, int32_t Size) & {
  append(Name).SetFieldDefDataType(Type, Size);
  return *this;
}

field_defs& field_defs::add(const std::string& Name, TVDRBaseFieldType Type, int32_t Size) & {
  append(Name).SetFieldDefDataType(Type, Size);
  return *this;
}

field_defs&& field_defs::add(const std::string& Name, TVDRAdvancedFieldType Type, int32_t Size) && {
  // *this is an lvalue here, so this reaches the & overload instead of calling itself.
  return std::move(add(Name, Type, Size));
}

field_defs&& field_defs::add(const std::string& Name, TVDRBaseFieldType Type, int32_t Size) && {
  return std::move(add(Name, Type, Size));
}

TVDRFieldDef& field_defs::last() const { return *target_->GetFieldDef(target_->GetCount() - 1); }

}  // namespace storage_test
