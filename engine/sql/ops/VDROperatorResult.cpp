#include "engine/sql/ops/VDROperatorResult.h"

#include <algorithm>
#include <cstring>
#include <numeric>
#include <utility>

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

namespace {

// One column of a sort's key, read out of the rows once. Each value keeps
// its data in a block of its own, so comparing rows in place loaded a
// scattered block per comparison: that was most of sorting a grouped join.
// A column whose values are numbers of one storage type compares them
// here, as the value comparison does for one type; any other column is
// compared value by value.
class sort_key_column {
 public:
  sort_key_column(const std::vector<std::vector<TVDRVariant>>& Rows, int32_t Column) : FRows(Rows), FColumn(Column) {
    TVDRBaseFieldType Type = bftUnknown;
    for (const auto& Row : Rows) {
      const TVDRVariant& V = Row[static_cast<size_t>(Column)];
      if (V.IsNull()) continue;
      if (Type != bftUnknown && V.DataType() != Type) return;
      Type = V.DataType();
    }
    FKind = KindOf(Type);
    if (FKind == kind::values) return;
    FNull.reserve(Rows.size());
    FNumbers.reserve(Rows.size());
    for (const auto& Row : Rows) {
      const TVDRVariant& V = Row[static_cast<size_t>(Column)];
      FNull.push_back(V.IsNull());
      FNumbers.push_back(V.IsNull() ? number{} : Read(V.pData(), Type));
    }
  }

  // Each row's value as an integer key, a null before every number; empty
  // unless the column holds integers.
  std::vector<std::pair<bool, int64_t>> IntegerKeys() const {
    std::vector<std::pair<bool, int64_t>> Keys;
    if (FKind != kind::integers) return Keys;
    Keys.reserve(FNumbers.size());
    for (size_t k = 0; k < FNumbers.size(); ++k) Keys.emplace_back(!FNull[k], FNull[k] ? 0 : FNumbers[k].Integer);
    return Keys;
  }

  // As the value comparison without null logic: a null comes first.
  int Compare(size_t A, size_t B) const {
    if (FKind == kind::values) {
      const TVDRCompareResult R = FRows[A][static_cast<size_t>(FColumn)].Compare(
          FRows[B][static_cast<size_t>(FColumn)], false, false, false);
      return R == cmprLower ? -1 : R == cmprGreater ? 1 : 0;
    }
    if (FNull[A] || FNull[B]) return FNull[A] == FNull[B] ? 0 : FNull[A] ? -1 : 1;
    return FKind == kind::integers ? Order(FNumbers[A].Integer, FNumbers[B].Integer)
                                   : Order(FNumbers[A].Real, FNumbers[B].Real);
  }

 private:
  enum class kind { values, integers, reals };
  union number {
    int64_t Integer = 0;
    double Real;
  };

  template <class T>
  static int Order(T A, T B) {
    return A < B ? -1 : (B < A ? 1 : 0);
  }
  template <class T>
  static T Load(const void* Data) {
    T Value;
    std::memcpy(&Value, Data, sizeof Value);
    return Value;
  }

  static kind KindOf(TVDRBaseFieldType Type) {
    if (IsIntegerFieldType(Type) || Type == bftDate || Type == bftTime) return kind::integers;
    if (Type == bftSingle || Type == bftDouble || Type == bftCurrency) return kind::reals;
    return kind::values;
  }

  static number Read(const void* Data, TVDRBaseFieldType Type) {
    number N;
    switch (Type) {
      case bftSignedInt8: N.Integer = Load<int8_t>(Data); break;
      case bftSignedInt16: N.Integer = Load<int16_t>(Data); break;
      case bftSignedInt32:
      case bftDate:
      case bftTime: N.Integer = Load<int32_t>(Data); break;
      case bftSignedInt64: N.Integer = Load<int64_t>(Data); break;
      case bftUnsignedInt8: N.Integer = Load<uint8_t>(Data); break;
      case bftUnsignedInt16: N.Integer = Load<uint16_t>(Data); break;
      case bftUnsignedInt32: N.Integer = Load<uint32_t>(Data); break;
      case bftSingle: N.Real = Load<float>(Data); break;
      default: N.Real = Load<double>(Data); break;
    }
    return N;
  }

  const std::vector<std::vector<TVDRVariant>>& FRows;
  int32_t FColumn;
  kind FKind = kind::values;
  std::vector<bool> FNull;
  std::vector<number> FNumbers;
};

}  // namespace

// The row numbers are sorted and the rows moved once into their places.
void memory_result::SetOrder(const std::vector<std::string>& Fields, const std::vector<bool>& Descending) {
  std::vector<int32_t> Columns;
  for (const std::string& Name : Fields) {
    int32_t No = -1;
    for (int32_t k = 0; k < FieldCount() && No < 0; ++k)
      if (SameText(FColumns[k].Name, Name)) No = k;
    if (No < 0) throw EVDRException(30195, "Column '%s' from ORDER BY clause not found", Name.c_str());
    Columns.push_back(No);
  }
  std::vector<sort_key_column> Keys;
  Keys.reserve(Columns.size());
  for (const int32_t No : Columns) Keys.emplace_back(FRows, No);
  std::vector<size_t> Order(FRows.size());
  std::iota(Order.begin(), Order.end(), size_t{0});
  // One integer key (a group's or a join's usual one) is compared straight
  // from one array, without asking its column at every comparison.
  const std::vector<std::pair<bool, int64_t>> Integers =
      Keys.size() == 1 ? Keys[0].IntegerKeys() : std::vector<std::pair<bool, int64_t>>();
  const bool Down = !Descending.empty() && Descending[0];
  if (!Integers.empty() && Down)
    std::stable_sort(Order.begin(), Order.end(), [&](size_t A, size_t B) { return Integers[B] < Integers[A]; });
  else if (!Integers.empty())
    std::stable_sort(Order.begin(), Order.end(), [&](size_t A, size_t B) { return Integers[A] < Integers[B]; });
  else
    std::stable_sort(Order.begin(), Order.end(), [&](size_t A, size_t B) {
      for (size_t k = 0; k < Keys.size(); ++k) {
        const int R = Keys[k].Compare(A, B);
        if (R == 0) continue;
        return (R < 0) != (k < Descending.size() && Descending[k]);
      }
      return false;
    });
  std::vector<std::vector<TVDRVariant>> Sorted;
  Sorted.reserve(FRows.size());
  for (const size_t At : Order) Sorted.push_back(std::move(FRows[At]));
  FRows = std::move(Sorted);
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
