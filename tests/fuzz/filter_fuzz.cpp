// Filter text of a table component on a small in-memory table: every input
// filters the rows or is refused with an error, never a crash or a hang.
// The first byte picks the filter options; the rest is the text.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/access/VDRTable.h"
#include "platform/rtl/Exceptions.h"

namespace {

// Rows with values of every kind the filter compares, and nulls.
std::unique_ptr<TVDRTable> MakeTable() {
  auto Table = std::make_unique<TVDRTable>();
  Table->SetDatabaseName("MEMORY");
  Table->SetTableName("FuzzFilter");
  if (Table->Exists()) Table->DeleteTable();
  TVDRAdvFieldDefs& Fields = Table->AdvFieldDefs();
  Fields.Add("Nr", aftInteger, 0, true);
  Fields.Add("Name", aftString, 20, false);
  Fields.Add("Preis", aftCurrency, 0, false);
  Fields.Add("Datum", aftDate, 0, false);
  Fields.Add("Aktiv", aftBoolean, 0, false);
  Fields.Add("Notiz", aftMemo, 0, false);
  Table->AdvIndexDefs().Add("ByNr", "Nr", ixPrimary);
  Table->CreateTable();
  Table->Open();
  const char* const Names[] = {"Meier", "müller", "", "O'Brien", "a%b_c", "ZZZ"};
  for (int Nr = 1; Nr <= 6; ++Nr) {
    Table->Append();
    Table->FieldByName("Nr").SetAsInteger(Nr);
    if (Nr != 3) Table->FieldByName("Name").SetAsString(Names[Nr - 1]);
    if (Nr % 2 == 0) Table->FieldByName("Preis").SetAsCurrency(Nr * 1.5);
    if (Nr != 5) Table->FieldByName("Datum").SetAsDateTime(TDateTime(45000 + Nr));
    Table->FieldByName("Aktiv").SetAsBoolean(Nr % 3 == 0);
    if (Nr == 1) Table->FieldByName("Notiz").SetAsString("Lieferung frei Haus");
    Table->Post();
  }
  return Table;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  static const std::unique_ptr<TVDRTable> Table = MakeTable();
  if (Size == 0) return 0;
  const TFilterOptions Options = Data[0] & (foCaseInsensitive | foNoPartialCompare);
  const std::string Text(reinterpret_cast<const char*>(Data) + 1, Size - 1);
  try {
    Table->SetFilterOptions(Options);
    Table->SetFilterText(Text);
    Table->SetFiltered(true);
    int Count = 0;
    for (Table->First(); !Table->Eof() && Count <= 6; Table->Next()) ++Count;
    if (Count > 6) __builtin_trap();  // a filter never adds rows
    Table->Last();
    Table->FindFirst();
  } catch (const Exception&) {
    // Refusing the text is a correct answer.
  }
  try {
    Table->SetFiltered(false);
  } catch (const Exception&) {
  }
  return 0;
}
