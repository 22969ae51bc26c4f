#pragma once
// TIndexDefs: the indexes a dataset offers: name, ";"-separated fields, the
// descending and case-insensitive subsets, and options.

#include <string>
#include <string_view>
#include <vector>

#include "platform/db/DBTypes.h"

enum TIndexOption : unsigned {
  ixPrimary = 1,
  ixUnique = 2,
  ixDescending = 4,
  ixCaseInsensitive = 8,
  ixExpression = 16,
  ixNonMaintained = 32,
};
using TIndexOptions = unsigned;

class TIndexDef {
 public:
  TIndexDef(std::string name, std::string fields, TIndexOptions options)
      : name_(std::move(name)), fields_(std::move(fields)), options_(options) {}

  const std::string& Name() const { return name_; }
  const std::string& Fields() const { return fields_; }
  TIndexOptions Options() const { return options_; }
  void SetOptions(TIndexOptions v) { options_ = v; }
  const std::string& DescFields() const { return desc_fields_; }
  void SetDescFields(std::string v) { desc_fields_ = std::move(v); }
  const std::string& CaseInsFields() const { return case_ins_fields_; }
  void SetCaseInsFields(std::string v) { case_ins_fields_ = std::move(v); }

 private:
  std::string name_;
  std::string fields_;
  TIndexOptions options_;
  std::string desc_fields_;
  std::string case_ins_fields_;
};

class TIndexDefs {
 public:
  explicit TIndexDefs(TDataSet* dataset = nullptr) : dataset_(dataset) {}

  int Count() const { return static_cast<int>(defs_.size()); }
  const TIndexDef& operator[](int index) const;
  TIndexDef& operator[](int index);
  // A name already in the list (any case) raises.
  TIndexDef& Add(std::string name, std::string fields, TIndexOptions options);
  void Assign(const TIndexDefs& source) { defs_ = source.defs_; }
  void Clear() { defs_.clear(); }
  int IndexOf(std::string_view name) const;
  // By name, case-insensitive: nullptr / EDatabaseError when absent.
  const TIndexDef* Find(std::string_view name) const;
  const TIndexDef& FindIndex(std::string_view name) const;
  // The first index (not descending, not an expression; case-insensitive
  // when asked) whose fields are exactly `fields`, else the first whose
  // leading fields are; nullptr when none. "," and ";" both separate names.
  const TIndexDef* GetIndexForFields(std::string_view fields, bool case_insensitive) const;
  const TIndexDef& FindIndexForFields(std::string_view fields) const;

  bool Updated() const { return updated_; }
  void SetUpdated(bool v) { updated_ = v; }
  // Asks the dataset to bring the list up to date.
  void Update();

  auto begin() const { return defs_.begin(); }
  auto end() const { return defs_.end(); }

 private:
  TDataSet* dataset_;
  std::vector<TIndexDef> defs_;
  bool updated_ = false;
};

namespace db {

// Field names of a ";"- or ","-separated list, blanks around them removed.
std::vector<std::string> split_field_names(std::string_view names);

}  // namespace db
