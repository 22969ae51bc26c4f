#include "engine/sql/ops/VDROperatorResult.h"

#include <algorithm>

#include "engine/foundation/VDRError.h"
#include "platform/rtl/Strings.h"

namespace vdr {

void memory_result::GetFieldValue(int32_t FieldNo, TVDRVariant& Value) const {
  if (Eof()) {
    Value.SetNull(Value.DataType());
    return;
  }
  // Shared bytes (a stored BLOB value) never change: a link to them is as
  // good as a copy.
  const TVDRVariant& Held = FRows[static_cast<size_t>(FRow)].at(FieldNo);
  Value.Assign(Held, Held.SharedOwner() == nullptr);
}

int compare_rows(const std::vector<TVDRVariant>& A, const std::vector<TVDRVariant>& B) {
  for (size_t k = 0; k < A.size() && k < B.size(); ++k) {
    const TVDRCompareResult R = A[k].Compare(B[k], false, false, false);
    if (R == cmprLower) return -1;
    if (R == cmprGreater) return 1;
  }
  return 0;
}

bool memory_result::SetKeyRange(const std::vector<TVDRVariant>* Key) {
  FRangeBegin = 0;
  FRangeEnd = -1;
  if (!Key) return true;
  if (Key->size() > FOrderColumns.size()) return false;
  const auto Compare = [&](const std::vector<TVDRVariant>& Row) {
    for (size_t k = 0; k < Key->size(); ++k) {
      const TVDRCompareResult R = Row[FOrderColumns[k]].Compare((*Key)[k], false, false, false);
      if (R == cmprLower) return -1;
      if (R == cmprGreater) return 1;
    }
    return 0;
  };
  const auto Begin = std::partition_point(FRows.begin(), FRows.end(), [&](const auto& Row) { return Compare(Row) < 0; });
  const auto End = std::partition_point(Begin, FRows.end(), [&](const auto& Row) { return Compare(Row) == 0; });
  FRangeBegin = Begin - FRows.begin();
  FRangeEnd = End - FRows.begin();
  FRow = FRangeBegin;
  return true;
}

void memory_result::SetOrder(const std::vector<std::string>& Fields, const std::vector<bool>& Descending) {
  std::vector<int32_t> Columns;
  for (const std::string& Name : Fields) {
    int32_t No = -1;
    for (int32_t k = 0; k < FieldCount() && No < 0; ++k)
      if (SameText(FColumns[k].Name, Name)) No = k;
    if (No < 0) throw EVDRException(30195, "Column '%s' from ORDER BY clause not found", Name.c_str());
    Columns.push_back(No);
  }
  std::stable_sort(FRows.begin(), FRows.end(), [&](const auto& A, const auto& B) {
    for (size_t k = 0; k < Columns.size(); ++k) {
      const TVDRCompareResult R = A[Columns[k]].Compare(B[Columns[k]], false, false, false);
      if (R == cmprEqual) continue;
      return (R == cmprLower) != (k < Descending.size() && Descending[k]);
    }
    return false;
  });
  FRow = 0;
  const bool Ascending = std::none_of(Descending.begin(), Descending.end(), [](bool D) { return D; });
  FOrderColumns = Ascending ? Columns : std::vector<int32_t>();
}

std::vector<std::vector<TVDRVariant>> memory_result::TakeRows() {
  std::vector<std::vector<TVDRVariant>> Rows = std::move(FRows);
  FRows.clear();
  FRow = FRangeBegin = 0;
  FRangeEnd = -1;
  return Rows;
}

namespace {

// What a row costs in memory: its values, their data and the vector.
int64_t BytesOf(const std::vector<TVDRVariant>& Row) {
  int64_t Bytes = static_cast<int64_t>(sizeof(Row) + Row.size() * sizeof(TVDRVariant));
  for (const TVDRVariant& Value : Row)
    if (!Value.IsNull()) Bytes += Value.DataSize();
  return Bytes;
}

// A kept key is a node of the set besides its row.
constexpr int64_t kSetNodeBytes = 48;

bool RowLess(const std::vector<TVDRVariant>& A, const std::vector<TVDRVariant>& B) { return compare_rows(A, B) < 0; }

}  // namespace

operator_result::operator_result(std::vector<column> Columns, std::vector<int32_t> UniqueKey, temporary_tables* Tables)
    : FMemory(std::move(Columns)), FUniqueKey(std::move(UniqueKey)), FSeen(RowLess), FTables(Tables) {
  if (FTables) FMemoryShare = FTables->MemoryShare();
}

operator_result::~operator_result() = default;

ao_table& operator_result::Rows() {
  if (FTable) return FTable->Rows();
  return FMemory;
}

const ao_table& operator_result::Rows() const {
  if (FTable) return FTable->Rows();
  return FMemory;
}

std::vector<TVDRVariant> operator_result::KeyOf(const std::vector<TVDRVariant>& Row) const {
  std::vector<TVDRVariant> Key(FUniqueKey.size());
  for (size_t k = 0; k < Key.size(); ++k) Key[k].Assign(Row.at(FUniqueKey[k]), true);
  return Key;
}

bool operator_result::Append(std::vector<TVDRVariant> Row) {
  if (FTable) return FTable->Append(Row);
  if (!FUniqueKey.empty()) {
    std::vector<TVDRVariant> Key = KeyOf(Row);
    const int64_t KeyBytes = BytesOf(Key) + kSetNodeBytes;
    if (!FSeen.insert(std::move(Key)).second) return false;
    FBytesHeld += KeyBytes;
  }
  FBytesHeld += BytesOf(Row);
  FMemory.Append(std::move(Row));
  if (FTables && FBytesHeld > FMemoryShare) Spill();
  return true;
}

// The rows so far go to the table in their order, so that rows of equal
// order keys keep it there too.
void operator_result::Spill() {
  std::vector<column> Columns;
  const auto Taken = [&](const std::string& Name) {
    return std::any_of(Columns.begin(), Columns.end(), [&](const column& D) { return SameText(D.Name, Name); });
  };
  for (int32_t k = 0; k < FMemory.FieldCount(); ++k) {
    column C = FMemory.Field(k);
    const std::string Base = C.Name;
    for (int n = 1; Taken(C.Name); ++n) C.Name = Base + "_" + std::to_string(n);
    FTableNames.push_back(C.Name);
    Columns.push_back(std::move(C));
  }
  FTable = FTables->CreateResult(Columns, FUniqueKey);
  for (const std::vector<TVDRVariant>& Row : FMemory.TakeRows()) FTable->Append(Row);
  FSeen.clear();
  FBytesHeld = 0;
}

void operator_result::GetFieldValue(int32_t FieldNo, TVDRVariant& Value) const {
  if (FTable && Eof()) {
    Value.SetNull(Value.DataType());
    return;
  }
  Rows().GetFieldValue(FieldNo, Value);
}

// A name stands for the first column of that name, as in memory.
void operator_result::SetOrder(const std::vector<std::string>& Fields, const std::vector<bool>& Descending) {
  if (!FTable) {
    FMemory.SetOrder(Fields, Descending);
    return;
  }
  std::vector<std::string> Names;
  for (const std::string& Name : Fields) {
    int32_t No = 0;
    while (No < FieldCount() && !SameText(Field(No).Name, Name)) ++No;
    if (No == FieldCount()) throw EVDRException(30195, "Column '%s' from ORDER BY clause not found", Name.c_str());
    Names.push_back(FTableNames[No]);
  }
  FTable->Rows().SetOrder(Names, Descending);
}

}  // namespace vdr
