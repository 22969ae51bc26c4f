/*
 * Holds a dataset's index definitions and finds them by name or by the fields they cover. Both
 * kinds of search run along the list and ignore case in names. The Find and Get forms return
 * nullptr when nothing fits, and FindIndex and FindIndexForFields turn that into a database error.
 */
#include "platform/db/IndexDefs.h"

#include "platform/db/DB.h"
#include "platform/db/DBConsts.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Strings.h"

namespace db {

// Pieces are trimmed and empty ones dropped, so "A; B,,C" gives A, B and C, and an empty text
// gives an empty list. After the last piece pos is names.size() + 1, which ends the loop before
// substr could be called out of range.
std::vector<std::string> split_field_names(std::string_view names) {
  std::vector<std::string> out;
  size_t pos = 0;
  while (pos <= names.size()) {
    size_t end = names.find_first_of(";,", pos);
    if (end == std::string_view::npos) end = names.size();
    std::string name = Trim(names.substr(pos, end - pos));
    if (!name.empty()) out.push_back(std::move(name));
    pos = end + 1;
  }
  return out;
}

}  // namespace db

namespace {

// Whether `wanted` equals `have` (exact) or is its leading part.
bool FieldsMatch(const std::vector<std::string>& wanted, const std::vector<std::string>& have,
                 bool exact) {
  // An empty wanted list matches no index. The length test also keeps have[i] below within range.
  if (wanted.empty() || wanted.size() > have.size() || (exact && wanted.size() != have.size())) {
    return false;
  }
  for (size_t i = 0; i < wanted.size(); ++i) {
    if (!AnsiSameText(wanted[i], have[i])) return false;
  }
  return true;
}

}  // namespace

const TIndexDef& TIndexDefs::operator[](int index) const {
  if (index < 0 || index >= Count()) DatabaseError(db::msg::kFieldIndexRange, dataset_);
  return defs_[static_cast<size_t>(index)];
}

TIndexDef& TIndexDefs::operator[](int index) {
  // The cast to const selects the overload that checks the range; without it this one would call
  // itself endlessly.
  return const_cast<TIndexDef&>(static_cast<const TIndexDefs&>(*this)[index]);
}

TIndexDef& TIndexDefs::Add(std::string name, std::string fields, TIndexOptions options) {
  if (IndexOf(name) >= 0) DatabaseError(Format(db::msg::kDuplicateIndexName, {name}), dataset_);
  defs_.emplace_back(std::move(name), std::move(fields), options);
  return defs_.back();
}

int TIndexDefs::IndexOf(std::string_view name) const {
  for (size_t i = 0; i < defs_.size(); ++i) {
    if (AnsiSameText(defs_[i].Name(), name)) return static_cast<int>(i);
  }
  return -1;
}

const TIndexDef* TIndexDefs::Find(std::string_view name) const {
  const int i = IndexOf(name);
  return i < 0 ? nullptr : &defs_[static_cast<size_t>(i)];
}

const TIndexDef& TIndexDefs::FindIndex(std::string_view name) const {
  const TIndexDef* def = Find(name);
  if (def == nullptr) DatabaseError(Format(db::msg::kIndexNotFound, {name}), dataset_);
  return *def;
}

const TIndexDef* TIndexDefs::GetIndexForFields(std::string_view fields,
                                                bool case_insensitive) const {
  const std::vector<std::string> wanted = db::split_field_names(fields);
  // The whole list is tried for an exact match before any leading part counts. With indexes "A;B"
  // and then "A", a search for "A" returns the second; if only "A;B" exists, the second pass
  // returns that. Field order matters: "B;A" does not match "A;B".
  for (const bool exact : {true, false}) {
    for (const TIndexDef& def : defs_) {
      if (def.Options() & (ixDescending | ixExpression)) continue;
      // Without case_insensitive this option is not tested, so an index of either kind may be
      // returned.
      if (case_insensitive && !(def.Options() & ixCaseInsensitive)) continue;
      if (FieldsMatch(wanted, db::split_field_names(def.Fields()), exact)) return &def;
    }
  }
  return nullptr;
}

const TIndexDef& TIndexDefs::FindIndexForFields(std::string_view fields) const {
  const TIndexDef* def = GetIndexForFields(fields, false);
  if (def == nullptr) DatabaseError(Format(db::msg::kNoIndexForFields, {fields}), dataset_);
  return *def;
}

void TIndexDefs::Update() {
  if (dataset_ != nullptr) dataset_->UpdateIndexDefs();
  updated_ = true;
}
