#include "engine/sql/ops/VDROperatorResult.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <limits>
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

template <class T>
T Load(const void* Data) {
  T Value;
  std::memcpy(&Value, Data, sizeof Value);
  return Value;
}

}  // namespace

bool sorts_as_integer(TVDRBaseFieldType Type) {
  return IsIntegerFieldType(Type) || Type == bftDate || Type == bftTime;
}

std::optional<std::pair<bool, int64_t>> integer_sort_key(const TVDRVariant& Value) {
  if (Value.IsNull()) return std::pair<bool, int64_t>{false, 0};
  const void* Data = Value.pData();
  int64_t Number = 0;
  switch (Value.DataType()) {
    case bftSignedInt8: Number = Load<int8_t>(Data); break;
    case bftSignedInt16: Number = Load<int16_t>(Data); break;
    case bftSignedInt32:
    case bftDate:
    case bftTime: Number = Load<int32_t>(Data); break;
    case bftSignedInt64: Number = Load<int64_t>(Data); break;
    case bftUnsignedInt8: Number = Load<uint8_t>(Data); break;
    case bftUnsignedInt16: Number = Load<uint16_t>(Data); break;
    case bftUnsignedInt32: Number = Load<uint32_t>(Data); break;
    default: return std::nullopt;
  }
  return std::pair<bool, int64_t>{true, Number};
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
    if (FKind == kind::integers) {
      FIntegers.reserve(Rows.size());
      for (const auto& Row : Rows) FIntegers.push_back(*integer_sort_key(Row[static_cast<size_t>(Column)]));
    } else if (FKind == kind::reals) {
      FNull.reserve(Rows.size());
      FReals.reserve(Rows.size());
      for (const auto& Row : Rows) {
        const TVDRVariant& V = Row[static_cast<size_t>(Column)];
        FNull.push_back(V.IsNull());
        FReals.push_back(V.IsNull() ? 0 : ReadReal(V.pData(), Type));
      }
    }
  }

  // Each row's value as an integer key, a null before every number; empty
  // unless the column holds integers.
  const std::vector<std::pair<bool, int64_t>>& IntegerKeys() const { return FIntegers; }

  // As the value comparison without null logic: a null comes first.
  int Compare(size_t A, size_t B) const {
    if (FKind == kind::integers) return Order(FIntegers[A], FIntegers[B]);
    if (FKind == kind::values) {
      const TVDRCompareResult R = FRows[A][static_cast<size_t>(FColumn)].Compare(
          FRows[B][static_cast<size_t>(FColumn)], false, false, false);
      return R == cmprLower ? -1 : R == cmprGreater ? 1 : 0;
    }
    if (FNull[A] || FNull[B]) return FNull[A] == FNull[B] ? 0 : FNull[A] ? -1 : 1;
    return Order(FReals[A], FReals[B]);
  }

 private:
  enum class kind { values, integers, reals };

  template <class T>
  static int Order(const T& A, const T& B) {
    return A < B ? -1 : (B < A ? 1 : 0);
  }

  static kind KindOf(TVDRBaseFieldType Type) {
    if (sorts_as_integer(Type)) return kind::integers;
    if (Type == bftSingle || Type == bftDouble || Type == bftCurrency) return kind::reals;
    return kind::values;
  }

  static double ReadReal(const void* Data, TVDRBaseFieldType Type) {
    return Type == bftSingle ? Load<float>(Data) : Load<double>(Data);
  }

  const std::vector<std::vector<TVDRVariant>>& FRows;
  int32_t FColumn;
  kind FKind = kind::values;
  std::vector<std::pair<bool, int64_t>> FIntegers;
  std::vector<bool> FNull;
  std::vector<double> FReals;
};

// Sorts numbers whose bits from KeyFrom up are the key and whose lower bits
// are ascending (the row numbers), by their key bits a byte at a time from
// the lowest, each pass stable: the same order as sorting the whole numbers,
// in a pass over the rows per byte in which keys differ. A grouping key of
// a few values differs in one byte, where comparing would take a dozen
// rounds over rows of thousands. False, with nothing done, when the keys
// differ in too many bytes for their number of rows to gain from it.
bool RadixSorted(std::vector<unsigned __int128>& Packed, int KeyFrom) {
  using packed = unsigned __int128;
  constexpr int kDigitBits = 8;
  constexpr size_t kDigits = size_t{1} << kDigitBits;
  // A pass costs about as much as a quarter of a comparison round.
  constexpr int kPassesPerRound = 4;
  const size_t Rows = Packed.size();
  if (Rows < 2) return true;
  packed Differ = 0;
  for (const packed Number : Packed) Differ |= Number ^ Packed[0];
  Differ >>= KeyFrom;
  std::vector<int> Shifts;
  for (int Shift = KeyFrom; Differ != 0; Shift += kDigitBits, Differ >>= kDigitBits)
    if ((Differ & (kDigits - 1)) != 0) Shifts.push_back(Shift);
  const int Rounds = std::bit_width(Rows);
  if (static_cast<int>(Shifts.size()) * kPassesPerRound > Rounds) return false;
  std::vector<packed> Into(Rows);
  for (const int Shift : Shifts) {
    std::array<size_t, kDigits> Starts{};
    const auto Digit = [Shift](packed Number) { return static_cast<size_t>(Number >> Shift) & (kDigits - 1); };
    for (const packed Number : Packed) ++Starts[Digit(Number)];
    size_t Start = 0;
    for (size_t& At : Starts) At = std::exchange(Start, Start + At);
    for (const packed Number : Packed) Into[Starts[Digit(Number)]++] = Number;
    Packed.swap(Into);
  }
  return true;
}

// Integer keys of at most 32 bits (dates, times, numbers up to INTEGER and
// CARDINAL) go with the row number into one 128-bit number per row, each key
// in 33 bits (0 for a null, which sorts first, a descending key reversed):
// sorting those numbers orders the rows as comparing their keys does, and the
// row number, their last part, keeps rows of equal keys in the order they
// came. Empty when a key does not fit.
std::vector<size_t> PackedOrder(const std::vector<const std::vector<std::pair<bool, int64_t>>*>& Integers,
                                const std::vector<char>& Down) {
  using packed = unsigned __int128;
  constexpr int kKeyBits = 33;
  constexpr int64_t kLowest = std::numeric_limits<int32_t>::min();
  constexpr int64_t kHighest = std::numeric_limits<uint32_t>::max();
  constexpr uint64_t kLargestCode = (uint64_t{1} << kKeyBits) - 1;
  if (Integers.empty() || Integers.size() * kKeyBits >= 128) return {};
  const size_t Rows = Integers[0]->size();
  const int RowBits = 128 - static_cast<int>(Integers.size()) * kKeyBits;
  if (RowBits < 64 && Rows >= (uint64_t{1} << RowBits)) return {};
  std::vector<packed> Packed(Rows);
  for (size_t k = 0; k < Integers.size(); ++k) {
    const int Shift = 128 - static_cast<int>(k + 1) * kKeyBits;
    for (size_t Row = 0; Row < Rows; ++Row) {
      const auto& [Present, Value] = (*Integers[k])[Row];
      if (Present && (Value < kLowest || Value > kHighest)) return {};
      uint64_t Code = Present ? static_cast<uint64_t>(Value - kLowest) + 1 : 0;
      if (Down[k]) Code = kLargestCode - Code;
      Packed[Row] |= static_cast<packed>(Code) << Shift;
    }
  }
  for (size_t Row = 0; Row < Rows; ++Row) Packed[Row] |= Row;
  if (!RadixSorted(Packed, RowBits)) std::sort(Packed.begin(), Packed.end());
  const packed RowMask = (static_cast<packed>(1) << RowBits) - 1;
  std::vector<size_t> Order(Rows);
  for (size_t k = 0; k < Rows; ++k) Order[k] = static_cast<size_t>(Packed[k] & RowMask);
  return Order;
}

// Whether each row's integer keys come at or after the row's before.
bool InOrder(const std::vector<const std::vector<std::pair<bool, int64_t>>*>& Integers,
             const std::vector<char>& Down) {
  if (Integers.empty()) return false;
  const size_t Rows = Integers[0]->size();
  for (size_t Row = 1; Row < Rows; ++Row)
    for (size_t k = 0; k < Integers.size(); ++k) {
      const std::pair<bool, int64_t>& Before = (*Integers[k])[Row - 1];
      const std::pair<bool, int64_t>& After = (*Integers[k])[Row];
      if (Before == After) continue;
      if ((After < Before) != (Down[k] != 0)) return false;
      break;
    }
  return true;
}

}  // namespace

std::vector<size_t> integer_key_order(const std::vector<const std::vector<std::pair<bool, int64_t>>*>& Integers,
                                      const std::vector<char>& Down) {
  // Rows an index range found in the order's come so: a stable sort
  // would leave them, ties too, as they are.
  if (InOrder(Integers, Down)) return {};
  std::vector<size_t> Order = PackedOrder(Integers, Down);
  const size_t Rows = Integers[0]->size();
  if (Order.size() == Rows) return Order;
  Order.resize(Rows);
  std::iota(Order.begin(), Order.end(), size_t{0});
  std::stable_sort(Order.begin(), Order.end(), [&](size_t A, size_t B) {
    for (size_t k = 0; k < Integers.size(); ++k) {
      const std::pair<bool, int64_t>& KeyA = (*Integers[k])[A];
      const std::pair<bool, int64_t>& KeyB = (*Integers[k])[B];
      if (KeyA != KeyB) return (KeyA < KeyB) != (Down[k] != 0);
    }
    return false;
  });
  return Order;
}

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
  std::vector<char> Down(Keys.size(), 0);
  for (size_t k = 0; k < Keys.size() && k < Descending.size(); ++k) Down[k] = Descending[k];
  // Keys that are all integers, dates or times (a group's or a join's key,
  // an ORDER BY of a date and a number) are compared straight from their
  // arrays, without asking each column at every comparison.
  std::vector<const std::vector<std::pair<bool, int64_t>>*> Integers;
  for (const sort_key_column& Key : Keys) {
    if (Key.IntegerKeys().empty()) {
      Integers.clear();
      break;
    }
    Integers.push_back(&Key.IntegerKeys());
  }
  const bool Ascending = std::none_of(Descending.begin(), Descending.end(), [](bool D) { return D; });
  FRow = 0;
  FOrderColumns = Ascending ? Columns : std::vector<int32_t>();
  std::vector<size_t> Order;
  if (!Integers.empty()) {
    Order = integer_key_order(Integers, Down);
    if (Order.empty()) return;
  } else {
    Order.resize(FRows.size());
    std::iota(Order.begin(), Order.end(), size_t{0});
    std::stable_sort(Order.begin(), Order.end(), [&](size_t A, size_t B) {
      for (size_t k = 0; k < Keys.size(); ++k) {
        const int R = Keys[k].Compare(A, B);
        if (R != 0) return (R < 0) != (Down[k] != 0);
      }
      return false;
    });
  }
  std::vector<std::vector<TVDRVariant>> Sorted;
  Sorted.reserve(FRows.size());
  for (const size_t At : Order) Sorted.push_back(std::move(FRows[At]));
  FRows = std::move(Sorted);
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

void operator_result::Reserve(int64_t Rows) {
  if (FTable || Rows <= 0) return;
  // Rows past the share go to the table: room for them would stay unused.
  constexpr int64_t kRowBytesAtLeast = sizeof(std::vector<TVDRVariant>) + sizeof(TVDRVariant);
  if (FTables) Rows = std::min(Rows, FMemoryShare / kRowBytesAtLeast + 1);
  FMemory.Reserve(static_cast<size_t>(Rows));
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
