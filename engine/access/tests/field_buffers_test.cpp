// Field values between the dataset and the engine's record buffers: bytes
// fields hold one byte less than the engine moves for them, and the key
// buffers keep their field count unaligned behind two flags. Run under the
// asan preset, these tests show any read or write past a buffer or any
// misaligned access.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/access/tests/engine_database.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/StringList.h"

namespace {

class FieldBuffers : public EngineDatabase {};

TEST_P(FieldBuffers, BytesFieldsKeepEveryByteAtTheirFullSize) {
  TVDRTable table;
  bind(table, "B");
  table.AdvFieldDefs().Add("Nr", aftInteger, 0, true);
  for (int size : {1, 4, 16}) table.AdvFieldDefs().Add("B" + std::to_string(size), aftBytes, size, false);
  table.CreateTable();
  table.Open();
  const auto value = [](int size, int row) {
    TVariant::Bytes bytes(static_cast<size_t>(size));
    for (int k = 0; k < size; ++k) bytes[k] = static_cast<uint8_t>(0xFF - k - row);
    return bytes;
  };
  for (int row = 0; row < 3; ++row) {
    table.Append();
    table.FieldByName("Nr").SetValue(TVariant(row));
    for (int size : {1, 4, 16}) table.FieldByName("B" + std::to_string(size)).SetValue(TVariant(value(size, row)));
    table.Post();
  }
  table.Close();
  table.Open();
  int row = 0;
  for (table.First(); !table.Eof(); table.Next(), ++row)
    for (int size : {1, 4, 16})
      EXPECT_EQ(table.FieldByName("B" + std::to_string(size)).Value(), TVariant(value(size, row)))
          << "row " << row << ", size " << size;
  EXPECT_EQ(row, 3);
}

TEST_P(FieldBuffers, KeysWithAFieldCountFindAndBoundRows) {
  TVDRTable table;
  bind(table, "K");
  table.AdvFieldDefs().Add("Kunde", aftInteger, 0, true);
  table.AdvFieldDefs().Add("Nr", aftInteger, 0, true);
  table.CreateTable();
  table.AddIndex("KundeNr", "Kunde;Nr", {});
  table.Open();
  for (int kunde = 1; kunde <= 3; ++kunde)
    for (int nr = 1; nr <= 4; ++nr) table.AppendRecord({TVariant(kunde), TVariant(nr)});
  table.SetIndexName("KundeNr");
  table.SetKey();
  table.FieldByName("Kunde").SetValue(TVariant(2));
  table.SetKeyFieldCount(1);
  EXPECT_EQ(table.KeyFieldCount(), 1);
  ASSERT_TRUE(table.GotoKey());
  EXPECT_EQ(table.FieldByName("Kunde").AsInteger(), 2);
  EXPECT_EQ(table.FieldByName("Nr").AsInteger(), 1);
  table.SetRangeStart();
  table.FieldByName("Kunde").SetValue(TVariant(2));
  table.SetKeyFieldCount(1);
  table.SetRangeEnd();
  table.FieldByName("Kunde").SetValue(TVariant(3));
  table.SetKeyFieldCount(1);
  table.ApplyRange();
  std::vector<std::string> found;
  for (table.First(); !table.Eof(); table.Next())
    found.push_back(table.FieldByName("Kunde").AsString() + "/" + table.FieldByName("Nr").AsString());
  EXPECT_EQ(found, (std::vector<std::string>{"2/1", "2/2", "2/3", "2/4", "3/1", "3/2", "3/3", "3/4"}));
}

// Where a value stands and how it widens is worked out once per opening: a
// projection shows the fields in another order than they are stored, so a
// field's null flag and bytes are found by its stored number, not its place.
TEST_P(FieldBuffers, EveryTypeReadsAsStoredInTableOrderAndThroughAProjection) {
  TVDRTable table;
  bind(table, "W");
  TVDRAdvFieldDefs& f = table.AdvFieldDefs();
  f.Add("Nr", aftInteger, 0, true);
  f.Add("Klein", aftShortint, 0, false);
  f.Add("Kardinal", aftCardinal, 0, false);
  f.Add("Einfach", aftSingle, 0, false);
  f.Add("Genau", aftExtended, 0, false);
  f.Add("Name", aftString, 12, false);
  f.Add("Datum", aftDate, 0, false);
  table.CreateTable();
  table.Open();
  // Each field's value in the first row; the second row has only its number.
  struct written {
    std::string Name;
    TVariant Value;
  };
  const std::vector<written> first = {{"Nr", TVariant(1)},
                                      {"Klein", TVariant(-5)},
                                      {"Kardinal", TVariant(int64_t{4000000000})},
                                      {"Einfach", TVariant(1.5)},
                                      {"Genau", TVariant(-2.25)},
                                      {"Name", TVariant(std::string("Müller"))},
                                      {"Datum", TVariant(EncodeDate(2024, 2, 29))}};
  table.Append();
  for (const written& w : first) table.FieldByName(w.Name).SetValue(w.Value);
  table.Post();
  table.AppendRecord({TVariant(2)});
  table.Close();
  table.Open();
  const auto check = [&](const char* How) {
    int row = 0;
    for (table.First(); !table.Eof(); table.Next(), ++row)
      for (const written& w : first) {
        const TField& field = table.FieldByName(w.Name);
        const bool number = w.Name == "Nr";
        EXPECT_EQ(field.IsNull(), row == 1 && !number) << How << ", row " << row << ", " << w.Name;
        if (field.IsNull()) continue;
        if (number)
          EXPECT_EQ(field.AsInteger(), row + 1) << How;
        else if (w.Name == "Name")
          EXPECT_EQ(field.AsString(), w.Value.AsString()) << How;
        else
          EXPECT_EQ(field.AsFloat(), w.Value.AsDouble()) << How << ", " << w.Name;
      }
    EXPECT_EQ(row, 2) << How;
  };
  check("as stored");
  TStringList reversed;
  TStringList aliases;
  for (auto w = first.rbegin(); w != first.rend(); ++w) {
    reversed.Add(w->Name);
    aliases.Add("");
  }
  table.ApplyProjection(reversed, aliases);
  ASSERT_EQ(table.Fields()[0].FieldName(), "Datum");
  check("projected");
}

// A field that read its value while browsing reads the record of the state
// the dataset is in afterwards: the edited one while editing, the stored one
// as its old value and after a cancel, none on an empty dataset.
TEST_P(FieldBuffers, ReadsFollowTheDatasetsStateAfterBrowsing) {
  TVDRTable table;
  bind(table, "S");
  table.AdvFieldDefs().Add("Nr", aftInteger, 0, true);
  table.AdvFieldDefs().Add("Name", aftString, 20, false);
  table.AdvFieldDefs().Add("Betrag", aftDouble, 0, false);
  table.CreateTable();
  table.Open();
  table.AppendRecord({TVariant(1), TVariant(std::string("Alt")), TVariant(2.5)});
  TField& nr = table.FieldByName("Nr");
  TField& name = table.FieldByName("Name");
  TField& amount = table.FieldByName("Betrag");
  struct seen {
    std::string Name;
    bool AmountNull;
    double Amount;
  };
  const auto shown = [&] { return seen{name.AsString(), amount.IsNull(), amount.IsNull() ? 0 : amount.AsFloat()}; };
  const auto expect = [&](const seen& s, const seen& e, const char* when) {
    EXPECT_EQ(s.Name, e.Name) << when;
    EXPECT_EQ(s.AmountNull, e.AmountNull) << when;
    EXPECT_EQ(s.Amount, e.Amount) << when;
  };
  table.First();
  expect(shown(), {"Alt", false, 2.5}, "browsing");
  table.Edit();
  name.SetValue(TVariant(std::string("Neu")));
  amount.Clear();
  expect(shown(), {"Neu", true, 0}, "editing");
  EXPECT_EQ(name.OldValue(), TVariant(std::string("Alt")));
  EXPECT_EQ(amount.OldValue(), TVariant(2.5));
  table.Cancel();
  expect(shown(), {"Alt", false, 2.5}, "after the cancel");
  table.Edit();
  name.SetValue(TVariant(std::string("Neu")));
  amount.Clear();
  table.Post();
  expect(shown(), {"Neu", true, 0}, "after the post");
  table.Delete();
  EXPECT_TRUE(table.IsEmpty());
  EXPECT_TRUE(nr.IsNull());
  EXPECT_TRUE(name.IsNull());
  EXPECT_EQ(name.AsString(), "");
}

INSTANTIATE_TEST_SUITE_P(Engines, FieldBuffers, testing::Bool(), engine_name);

}  // namespace
