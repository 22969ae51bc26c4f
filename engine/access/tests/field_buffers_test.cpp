// Field values between the dataset and the engine's record buffers: bytes
// fields hold one byte less than the engine moves for them, and the key
// buffers keep their field count unaligned behind two flags. Run under the
// asan preset, these tests show any read or write past a buffer or any
// misaligned access.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/access/tests/engine_database.h"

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

INSTANTIATE_TEST_SUITE_P(Engines, FieldBuffers, testing::Bool(), engine_name);

}  // namespace
