#include "platform/db/FieldDefs.h"

#include "platform/db/DB.h"
#include "platform/db/DBConsts.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/Format.h"

const TFieldDef& TFieldDefs::operator[](int index) const {
  if (index < 0 || index >= Count()) DatabaseError(db::msg::kFieldIndexRange, dataset_);
  return defs_[static_cast<size_t>(index)];
}

TFieldDef& TFieldDefs::Add(std::string name, TFieldType type, int size, bool required) {
  if (!positions_.emplace(rtl::utf8_fold(name), Count()).second)
    DatabaseError(Format(db::msg::kDuplicateFieldDef, {name}), dataset_);
  defs_.emplace_back(std::move(name), type, size, required, Count() + 1);
  ++changes_;
  return defs_.back();
}

void TFieldDefs::Clear() {
  defs_.clear();
  positions_.clear();
  ++changes_;
}

int TFieldDefs::IndexOf(std::string_view name) const {
  const auto found = positions_.find(rtl::utf8_fold(name));
  return found == positions_.end() ? -1 : found->second;
}

const TFieldDef* TFieldDefs::Find(std::string_view name) const {
  const int i = IndexOf(name);
  return i < 0 ? nullptr : &defs_[static_cast<size_t>(i)];
}

const TFieldDef& TFieldDefs::FieldDefByName(std::string_view name) const {
  const TFieldDef* def = Find(name);
  if (def == nullptr) DatabaseError(Format(db::msg::kFieldDefNotFound, {name}), dataset_);
  return *def;
}

void TFieldDefs::Update() {
  if (dataset_ != nullptr) dataset_->InitFieldDefs();
  updated_ = true;
}
