#pragma once
// TFieldDefs: the columns a dataset offers (name, type, size, required), from
// which default fields are made and against which persistent fields are
// bound.

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/db/DBTypes.h"

class TFieldDef {
 public:
  TFieldDef(std::string name, TFieldType type, int size, bool required, int field_no)
      : name_(std::move(name)), data_type_(type), size_(size), required_(required),
        field_no_(field_no) {}

  const std::string& Name() const { return name_; }
  TFieldType DataType() const { return data_type_; }
  int Size() const { return size_; }
  bool Required() const { return required_; }
  void SetRequired(bool v) { required_ = v; }
  // 1-based position in the list.
  int FieldNo() const { return field_no_; }

 private:
  std::string name_;
  TFieldType data_type_;
  int size_;
  bool required_;
  int field_no_;
};

class TFieldDefs {
 public:
  explicit TFieldDefs(TDataSet* dataset = nullptr) : dataset_(dataset) {}

  int Count() const { return static_cast<int>(defs_.size()); }
  const TFieldDef& operator[](int index) const;
  // Counts as a change: the definition may be changed through it.
  TFieldDef& operator[](int index) {
    ++changes_;
    return const_cast<TFieldDef&>(std::as_const(*this)[index]);
  }
  // Appends a definition; a name already in the list (any case) raises.
  TFieldDef& Add(std::string name, TFieldType type, int size = 0, bool required = false);
  void Clear();
  // Room for count definitions in all, so that adding them moves none.
  void Reserve(int count) { defs_.reserve(static_cast<size_t>(count)); }
  int IndexOf(std::string_view name) const;
  // Case-insensitive; nullptr when absent.
  const TFieldDef* Find(std::string_view name) const;
  const TFieldDef& FieldDefByName(std::string_view name) const;

  // Whether the list reflects the dataset's current structure.
  bool Updated() const { return updated_; }
  void SetUpdated(bool v) { updated_ = v; }
  // Asks the dataset to bring the list up to date.
  void Update();
  // Moves with every Add, Clear and writable access to a definition: a
  // dataset that made the list can tell it is still as made.
  uint64_t Changes() const { return changes_; }
  // Trades the definitions, and the change count that goes with them, with
  // other's; each list keeps its dataset.
  void Swap(TFieldDefs& other) noexcept {
    defs_.swap(other.defs_);
    positions_.swap(other.positions_);
    std::swap(updated_, other.updated_);
    std::swap(changes_, other.changes_);
  }

  auto begin() const { return defs_.begin(); }
  auto end() const { return defs_.end(); }

 private:
  // A short list is searched along: most datasets show a few columns, and
  // folding each name into an index cost more than the searches it saved.
  static constexpr int kSearchedAlong = 16;

  int IndexAlong(std::string_view name) const;
  void IndexNames();

  TDataSet* dataset_;
  std::vector<TFieldDef> defs_;
  // Position of each name, case-folded (names AnsiSameText calls equal fold
  // alike), once the list grew past kSearchedAlong: a dataset of thousands
  // of columns looked each one up along the whole list.
  std::unordered_map<std::string, int> positions_;
  bool updated_ = false;
  uint64_t changes_ = 0;
};
