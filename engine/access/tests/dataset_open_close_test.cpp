// What a dataset leaves for later as it opens: the key buffers, made as a
// key is first set or read; the restructure copy of the field definitions,
// taken when asked for; the database component its names lead to, looked
// up again only when a name could lead elsewhere. Whatever was left must
// show as if it had been made at the open.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/access/VDRDatabase.h"
#include "engine/access/VDRQuery.h"
#include "engine/access/VDRSession.h"
#include "engine/access/VDRTable.h"
#include "engine/access/tests/engine_database.h"
#include "platform/db/BlobField.h"
#include "platform/db/NumericField.h"
#include "platform/db/StringField.h"

namespace {

class DatasetOpening : public EngineDatabase {
 protected:
  // Kunden (Nr, Name) with an index on Nr and the rows 1 to 3.
  void make_customers(TVDRTable& Table) {
    bind(Table, "Kunden");
    Table.AdvFieldDefs().Add("Nr", aftInteger, 0, true);
    Table.AdvFieldDefs().Add("Name", aftString, 30, false);
    Table.AdvIndexDefs().Add("ByNr", "Nr", TIndexOptions{ixUnique});
    Table.CreateTable();
    Table.Open();
    for (int nr = 1; nr <= 3; ++nr) {
      Table.Append();
      Table.FieldByName("Nr").SetAsInteger(nr);
      Table.FieldByName("Name").SetAsString("Kunde " + std::to_string(nr));
      Table.Post();
    }
  }
  static int rows(TVDRTable& Table) {
    int count = 0;
    for (Table.First(); !Table.Eof(); Table.Next()) ++count;
    return count;
  }
  static std::vector<std::string> names(const TVDRAdvFieldDefs& Defs) {
    std::vector<std::string> result;
    for (int32_t i = 0; i < Defs.GetCount(); ++i) result.push_back(Defs.GetDef(i).FName);
    return result;
  }
};

INSTANTIATE_TEST_SUITE_P(FileAndMemory, DatasetOpening, testing::Bool(),
                         [](const auto& info) { return info.param ? "File" : "Memory"; });

TEST_P(DatasetOpening, EveryOpenStartsWithClearedKeys) {
  TVDRTable table;
  make_customers(table);
  table.SetIndexName("ByNr");
  table.EditKey();
  EXPECT_TRUE(table.FieldByName("Nr").IsNull()) << "a key no one set holds nothing";
  table.Cancel();
  table.SetRange({TVariant(2)}, {TVariant(2)});
  EXPECT_EQ(rows(table), 1);
  table.Close();

  table.Open();
  table.SetIndexName("ByNr");
  EXPECT_EQ(rows(table), 3) << "the range went with the close";
  table.EditRangeStart();
  EXPECT_TRUE(table.FieldByName("Nr").IsNull()) << "the last open's range start";
  table.Cancel();
  // The same range again is a new range for the reopened cursor.
  table.SetRange({TVariant(2)}, {TVariant(2)});
  EXPECT_EQ(rows(table), 1);
  table.CancelRange();
  EXPECT_EQ(rows(table), 3);
}

TEST_P(DatasetOpening, RestructureDefinitionsCopyTheTableAsLastOpened) {
  TVDRTable table;
  make_customers(table);
  table.Close();
  TVDRTable items;
  bind(items, "Artikel");
  items.AdvFieldDefs().Add("Nr", aftInteger, 0, true);
  items.AdvFieldDefs().Add("Bezeichnung", aftString, 40, false);
  items.AdvFieldDefs().Add("Preis", aftDouble, 0, false);
  items.CreateTable();
  const std::vector<std::string> customer_fields = {"Nr", "Name"};
  const std::vector<std::string> item_fields = {"Nr", "Bezeichnung", "Preis"};

  table.Open();
  EXPECT_EQ(names(table.RestructureFieldDefs()), customer_fields);
  table.RestructureFieldDefs().Add("Ort", aftString, 20, false);
  EXPECT_EQ(names(table.AdvFieldDefs()), customer_fields) << "the copy is the caller's own";
  table.Close();
  EXPECT_EQ(names(table.RestructureFieldDefs()), (std::vector<std::string>{"Nr", "Name", "Ort"}));
  EXPECT_EQ(table.AdvFieldDefs().GetCount(), 0);

  // Opened and closed without a look: the copy is of this open.
  table.Open();
  table.Close();
  EXPECT_EQ(names(table.RestructureFieldDefs()), customer_fields);
  EXPECT_EQ(table.AdvFieldDefs().GetCount(), 0);

  const std::string customers = table.TableName();
  table.SetTableName(items.TableName());
  table.Open();
  EXPECT_EQ(names(table.AdvFieldDefs()), item_fields);
  EXPECT_EQ(names(table.RestructureFieldDefs()), item_fields);
  table.Close();
  table.Open();
  table.Close();
  EXPECT_EQ(names(table.RestructureFieldDefs()), item_fields);

  // A restructure takes the caller's changes to the copy.
  table.SetTableName(customers);
  table.Open();
  table.Close();
  table.RestructureFieldDefs().Add("Ort", aftString, 20, false);
  std::string log;
  ASSERT_TRUE(table.RestructureTable(log)) << log;
  table.Open();
  EXPECT_EQ(names(table.AdvFieldDefs()), (std::vector<std::string>{"Nr", "Name", "Ort"}));
  EXPECT_EQ(rows(table), 3);
}

// Closing hands the definitions as opened over to the restructure copy;
// opening again on the same table may take them back, but AdvFieldDefs
// always show the table as it is, whatever happened while it was closed.
TEST_P(DatasetOpening, ReopenedDefinitionsShowTheTableAsItIs) {
  struct reopen_case {
    const char* name;
    std::function<void(TVDRTable&)> while_closed;
    std::vector<std::string> expected;
  };
  const std::vector<reopen_case> cases = {
      {"nothing", [](TVDRTable&) {}, {"Nr", "Name"}},
      {"restructure copy changed, not applied",
       [](TVDRTable& Table) { Table.RestructureFieldDefs().Add("Ort", aftString, 20, false); },
       {"Nr", "Name"}},
      {"restructured through another component",
       [](TVDRTable& Table) {
         TVDRTable other;
         other.SetDatabaseName(Table.DatabaseName());
         other.SetTableName(Table.TableName());
         other.Open();
         other.Close();
         other.RestructureFieldDefs().Add("Plz", aftString, 5, false);
         std::string log;
         ASSERT_TRUE(other.RestructureTable(log)) << log;
       },
       {"Nr", "Name", "Plz"}},
  };
  for (const reopen_case& c : cases) {
    SCOPED_TRACE(c.name);
    TVDRTable table;
    make_customers(table);
    table.Close();
    table.Open();
    table.Close();
    c.while_closed(table);
    table.Open();
    EXPECT_EQ(names(table.AdvFieldDefs()), c.expected);
    EXPECT_TRUE(table.AdvFieldDefs().GetDef(0).FRequired) << "Nr is NOT NULL";
    EXPECT_EQ(rows(table), 3);
    table.Close();
    table.DeleteTable();
  }
}

// Opening again may take the record buffers closing let go of: what the
// last open read into them (a text, a BLOB, a calculated value) never shows
// for a record that has none now, records grown meanwhile fit, and a record
// changed through them is stored as the fields say.
TEST_P(DatasetOpening, AReopenedDatasetReadsItsRecordsAsANewOne) {
  {
    TVDRTable maker;
    bind(maker, "Notizen");
    maker.AdvFieldDefs().Add("Nr", aftInteger, 0, true);
    maker.AdvFieldDefs().Add("Name", aftString, 30, false);
    maker.AdvFieldDefs().Add("Notiz", aftMemo, 0, false);
    maker.CreateTable();
    maker.Open();
    maker.Append();
    maker.FieldByName("Nr").SetAsInteger(1);
    maker.FieldByName("Name").SetAsString("Eins");
    maker.FieldByName("Notiz").SetAsString(std::string(3000, 'a'));
    maker.Post();
  }
  TVDRTable table;
  bind(table, "Notizen");
  table.AddField<TIntegerField>("Nr");
  TStringField& name = table.AddField<TStringField>("Name", 30);
  TMemoField& note = table.AddField<TMemoField>("Notiz");
  TIntegerField& length = table.AddField<TIntegerField>("Laenge");
  length.SetFieldKind(fkCalculated);
  bool calculate = true;
  table.OnCalcFields = [&](TDataSet&) {
    if (calculate) length.SetAsInteger(static_cast<int>(name.AsString().size()));
  };
  table.Open();
  ASSERT_EQ(note.AsString(), std::string(3000, 'a'));
  ASSERT_EQ(length.AsInteger(), 4);
  table.Close();
  {
    TVDRTable other;
    bind(other, "Notizen");
    other.Open();
    other.Edit();
    other.FieldByName("Name").Clear();
    other.FieldByName("Notiz").SetAsString("neu");
    other.Post();
    other.Close();
    // Records of another size than the buffers closing let go of.
    other.RestructureFieldDefs().Add("Ort", aftString, 200, false);
    std::string log;
    ASSERT_TRUE(other.RestructureTable(log)) << log;
  }
  calculate = false;
  table.Open();
  EXPECT_TRUE(name.IsNull());
  EXPECT_EQ(note.AsString(), "neu");
  EXPECT_TRUE(length.IsNull());
  table.Edit();
  name.SetAsString("Zwei");
  table.Post();
  table.Close();

  TVDRTable fresh;
  bind(fresh, "Notizen");
  fresh.Open();
  EXPECT_EQ(fresh.FieldByName("Name").AsString(), "Zwei");
  EXPECT_EQ(fresh.FieldByName("Notiz").AsString(), "neu");
  EXPECT_EQ(rows(fresh), 1);
}

// Two database files with a table T of one row, 'A' and 'B'; the query
// names its database "Lager".
class DatabaseNames : public testing::Test {
 protected:
  void SetUp() override {
    folder_ = std::filesystem::temp_directory_path() / ("zr_access_names_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder_);
    for (const char* value : {"A", "B"}) {
      TVDRDatabase maker;
      maker.SetDatabaseName("Neu");
      maker.SetDatabaseFileName(path(value));
      maker.CreateDatabase();
      maker.Open();
      TVDRQuery query;
      query.SetDatabaseName("Neu");
      query.SQL().SetText(std::string("CREATE TABLE T (Wert VARCHAR(5)); INSERT INTO T (Wert) VALUES ('") + value +
                          "')");
      query.ExecSQL();
    }
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  std::string path(const std::string& Value) const { return (folder_ / (Value + ".vdr")).string(); }
  static std::unique_ptr<TVDRDatabase> component(const std::string& Name, const std::string& File,
                                                 const std::string& SessionName = {}) {
    auto database = std::make_unique<TVDRDatabase>();
    if (!SessionName.empty()) database->SetSessionName(SessionName);
    database->SetDatabaseName(Name);
    database->SetDatabaseFileName(File);
    database->Open();
    return database;
  }
  static std::string value(TVDRQuery& Query) {
    Query.Close();
    Query.Open();
    std::string result = Query.FieldByName("Wert").AsString();
    Query.Close();
    return result;
  }

  std::filesystem::path folder_;
};

TEST_F(DatabaseNames, AQueryFindsTheComponentItsNamesLeadToNow) {
  struct names_case {
    const char* name;
    // Leaves "Lager" of the query's session on B's file, in the component
    // it returns (first is the one on A's file the query used before).
    std::function<TVDRDatabase*(std::unique_ptr<TVDRDatabase>& first, std::unique_ptr<TVDRDatabase>& second,
                                TVDRQuery& query)>
        change;
  };
  TVDRSession other;
  other.SetSessionName("Andere");
  const std::vector<names_case> cases = {
      {"the component was freed",
       [&](auto& first, auto& second, TVDRQuery&) {
         first.reset();
         second = component("Lager", path("B"));
         return second.get();
       }},
      {"the component was renamed",
       [&](auto& first, auto& second, TVDRQuery&) {
         first->Close();
         first->SetDatabaseName("Alt");
         second = component("Lager", path("B"));
         return second.get();
       }},
      {"the component moved to another session",
       [&](auto& first, auto& second, TVDRQuery&) {
         first->Close();
         first->SetSessionName("Andere");
         second = component("Lager", path("B"));
         return second.get();
       }},
      {"the query was given another database name",
       [&](auto&, auto& second, TVDRQuery& query) {
         second = component("Zweit", path("B"));
         query.SetDatabaseName("Zweit");
         return second.get();
       }},
      {"the query was given another session",
       [&](auto&, auto& second, TVDRQuery& query) {
         second = component("Lager", path("B"), "Andere");
         query.SetSessionName("Andere");
         return second.get();
       }},
  };
  for (const names_case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<TVDRDatabase> first = component("Lager", path("A"));
    std::unique_ptr<TVDRDatabase> second;
    {
      TVDRQuery query;
      query.SetDatabaseName("Lager");
      query.SQL().SetText("SELECT Wert FROM T");
      EXPECT_EQ(value(query), "A");
      EXPECT_EQ(value(query), "A");
      query.Open();
      EXPECT_EQ(query.Database(), first.get());
      query.Close();
      TVDRDatabase* now = c.change(first, second, query);
      EXPECT_EQ(value(query), "B");
      query.Open();
      EXPECT_EQ(query.Database(), now);
      query.Close();
    }
    second.reset();
    first.reset();
  }
}

}  // namespace
