/*
 * Keeps a dataset's column definitions in order and finds them by name in any case. Name lookups
 * go through IndexOf, which searches along the list while positions_ is empty and asks that map
 * otherwise. Add and Clear therefore have to keep the map in step with the list.
 */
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
  // Once the map is in use, one emplace both tests for a duplicate and records the new position,
  // which is Count() before the append. It has to run before name is moved from.
  const bool taken =
      positions_.empty() ? IndexAlong(name) >= 0 : !positions_.emplace(rtl::utf8_fold(name), Count()).second;
  if (taken) DatabaseError(Format(db::msg::kDuplicateFieldDef, {name}), dataset_);
  defs_.emplace_back(std::move(name), type, size, required, Count() + 1);
  if (positions_.empty() && Count() > kSearchedAlong) IndexNames();
  ++changes_;
  return defs_.back();
}

int TFieldDefs::IndexAlong(std::string_view name) const {
  for (size_t i = 0; i < defs_.size(); ++i)
    if (rtl::utf8_fold_equal(defs_[i].Name(), name)) return static_cast<int>(i);
  return -1;
}

// Built aside and moved in whole, so an exception midway leaves positions_ empty and lookups still
// search along the list.
void TFieldDefs::IndexNames() {
  std::unordered_map<std::string, int> positions;
  for (size_t i = 0; i < defs_.size(); ++i) positions.emplace(rtl::utf8_fold(defs_[i].Name()), static_cast<int>(i));
  positions_ = std::move(positions);
}

void TFieldDefs::Clear() {
  defs_.clear();
  positions_.clear();
  ++changes_;
}

int TFieldDefs::IndexOf(std::string_view name) const {
  if (positions_.empty()) return IndexAlong(name);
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
