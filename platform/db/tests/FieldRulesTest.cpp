// Required fields, calculated and lookup fields, master-detail, searching
// and filtering on the test dataset.
#include <gtest/gtest.h>

#include "platform/db/DBConsts.h"
#include "platform/db/tests/Helpers.h"
#include "platform/db/tests/TestData.h"

using dbtest::numbered;
using dbtest::walk;

namespace {

// Orders: Nr, KundeNr, Text; several per customer.
std::unique_ptr<TVectorDataSet> orders(const std::vector<std::pair<int, int>>& nr_kunde) {
  // The definitions have to stand before Open, because no persistent field is declared and the
  // fields are made from them. Text is left unset, so it starts out null in these rows.
  auto ds = std::make_unique<TVectorDataSet>();
  ds->SetName("Auftraege");
  ds->FieldDefs().Add("Nr", ftInteger);
  ds->FieldDefs().Add("KundeNr", ftInteger);
  ds->FieldDefs().Add("Text", ftString, 30);
  ds->Open();
  for (const auto& [nr, kunde] : nr_kunde) {
    ds->Append();
    ds->FieldByName("Nr").SetAsInteger(nr);
    ds->FieldByName("KundeNr").SetAsInteger(kunde);
    ds->Post();
  }
  // The cursor stands on the last appended row after the loop; callers get the dataset on its
  // first row and in browse state.
  ds->First();
  return ds;
}

}  // namespace

// Post must check required fields before a row reaches storage. The two cases differ only in the
// label: with an empty one the message falls back on the field name.
TEST(RequiredFields, EmptyRequiredFieldRefusesPostAndKeepsTheEdit) {
  struct required_case {
    const char* title;
    const char* label;
    const char* message;
  };
  const std::vector<required_case> cases = {
      {"by field name", "", "Field 'Name' must have a value"},
      {"by display label", "Kundenname", "Field 'Kundenname' must have a value"},
  };
  for (const required_case& c : cases) {
    SCOPED_TRACE(c.title);
    TVectorDataSet ds;
    dbtest::define_customers(ds);
    // Persistent fields are declared while the dataset is closed, so the required flag and the
    // label are in force from the first insert.
    ds.AddField<TIntegerField>("Nr");
    TStringField& name = ds.AddField<TStringField>("Name", 20);
    name.SetRequired(true);
    name.SetDisplayLabel(c.label);
    ds.Open();
    std::string offered;
    // The handler leaves the action alone, so the error still reaches the caller after the handler
    // has seen it.
    ds.OnPostError = [&](TDataSet&, EDatabaseError& e, TDataAction&) { offered = e.Message(); };
    ds.Insert();
    ds.FieldByName("Nr").SetAsInteger(7);
    try {
      ds.Post();
      ADD_FAILURE() << "posted without a name";
    } catch (const EDatabaseError& e) {
      EXPECT_EQ(e.Message(), c.message);
    }
    // A refused post changes nothing: the dataset is still inserting, the typed 7 is kept and no
    // row is stored.
    EXPECT_EQ(offered, c.message);
    EXPECT_EQ(ds.State(), dsInsert);
    EXPECT_EQ(ds.FieldByName("Nr").AsInteger(), 7);
    EXPECT_EQ(ds.StoredRows(), 0u);
    // A name typed and emptied again counts as no value as well.
    ds.FieldByName("Name").SetText("Mus");
    ds.FieldByName("Name").SetText("");
    EXPECT_THROW(ds.Post(), EDatabaseError);
    // No second Insert is needed, since the refused record is still being edited; supplying the
    // name lets the same record through as the one stored row.
    ds.FieldByName("Name").SetAsString("Muster");
    ds.Post();
    EXPECT_EQ(ds.StoredRows(), 1u);
  }
}

TEST(CalculatedFields, ComputedOnEveryReadAndNeverStored) {
  TVectorDataSet ds;
  dbtest::define_customers(ds);
  // One persistent field is enough to stop default fields from being made, so Nr and Betrag must
  // be added by hand beside Brutto or the handler could not find them.
  for (const char* n : {"Nr", "Betrag"}) {
    auto f = CreateFieldForType(ds.FieldDefs().FieldDefByName(n).DataType(), 0);
    f->SetFieldName(n);
    ds.Fields().Add(std::move(f));
  }
  TFloatField& brutto = ds.AddField<TFloatField>("Brutto");
  brutto.SetFieldKind(fkCalculated);
  // The handler holds both variables by reference, so a later change of the rate works without
  // setting the event again.
  double rate = 0.19;
  int calculations = 0;
  ds.OnCalcFields = [&](TDataSet& d) {
    ++calculations;
    d.FieldByName("Brutto").SetAsFloat(d.FieldByName("Betrag").AsFloat() * (1 + rate));
  };
  ds.Open();
  for (int i = 1; i <= 3; ++i) {
    ds.Append();
    ds.FieldByName("Nr").SetAsInteger(i);
    ds.FieldByName("Betrag").SetAsFloat(100.0 * i);
    // The value is right before Post already: for i = 2, Betrag is 200 and Brutto reads 238.
    EXPECT_DOUBLE_EQ(brutto.AsFloat(), 119.0 * i) << "recomputed when a data field changes";
    ds.Post();
  }
  // Both counters start the walk at zero, so equal totals mean one calculation per record read.
  // The check for at least 3 keeps 0 == 0 from passing.
  ds.reads = 0;
  calculations = 0;
  ds.First();
  while (!ds.Eof()) ds.Next();
  EXPECT_EQ(calculations, ds.reads);
  EXPECT_GE(calculations, 3);

  // The stored rows carry no calculated value: a new rule shows at once.
  rate = 0.07;
  // Records already buffered hold values computed with 0.19. Refresh reads them anew, giving 100 *
  // 1.07 = 107 for the first and 300 * 1.07 = 321 for the last.
  ds.Refresh();
  ds.First();
  EXPECT_DOUBLE_EQ(brutto.AsFloat(), 107.0);
  ds.Last();
  EXPECT_DOUBLE_EQ(brutto.AsFloat(), 321.0);

  // Outside the calculation the field cannot be written by code.
  EXPECT_FALSE(brutto.CanModify());
  EXPECT_THROW(brutto.SetAsFloat(1), EDatabaseError);
}

// The order's KundeNr is searched in the customers' Nr, and the Name of the row found becomes the
// value of the field.
TEST(CalculatedFields, LookupFieldShowsTheLookedUpValue) {
  auto customers = dbtest::numbered(0);
  dbtest::fill(*customers, {{1, "Meier", 0}, {2, "Huber", 0}, {3, "Schulz", 0}});
  TVectorDataSet ords;
  ords.FieldDefs().Add("Nr", ftInteger);
  ords.FieldDefs().Add("KundeNr", ftInteger);
  ords.AddField<TIntegerField>("Nr");
  ords.AddField<TIntegerField>("KundeNr");
  TStringField& name = ords.AddField<TStringField>("KundeName", 20);
  name.SetFieldKind(fkLookup);
  name.SetLookupDataSet(customers.get());
  name.SetKeyFields("KundeNr");
  name.SetLookupKeyFields("Nr");
  name.SetLookupResultField("Name");
  ords.Open();
  struct row {
    int kunde;  // 0: none
    const char* shown;
  };
  // Keys come out of order, so the result cannot follow from the position of the customer. 9 has
  // no customer, and for 0 the key is not assigned and stays null; both must show nothing.
  const std::vector<row> rows = {{2, "Huber"}, {3, "Schulz"}, {9, ""}, {0, ""}, {1, "Meier"}};
  int nr = 0;
  for (const row& r : rows) {
    ords.Append();
    ords.FieldByName("Nr").SetAsInteger(++nr);
    if (r.kunde != 0) ords.FieldByName("KundeNr").SetAsInteger(r.kunde);
    EXPECT_EQ(name.AsString(), r.shown) << "while inserting";
    ords.Post();
  }
  // The customers are parked on row 2 so that the last check can tell whether a lookup moved them;
  // the walk looks up keys in other rows as well.
  customers->SetRecNo(2);
  ords.First();
  for (const row& r : rows) {
    EXPECT_EQ(name.AsString(), r.shown);
    // A key without a match gives a null value, not just an empty text.
    EXPECT_EQ(name.IsNull(), std::string(r.shown).empty());
    ords.Next();
  }
  EXPECT_EQ(customers->FieldByName("Nr").AsInteger(), 2) << "lookups leave the master where it was";
}

TEST(MasterDetail, DetailFollowsTheMasterAndFillsItsKeyOnInsert) {
  auto customers = numbered(3);
  auto ords = orders({{1, 1}, {2, 2}, {3, 1}, {4, 3}, {5, 1}, {6, 2}});
  TDataSource master;
  // Source, master fields and detail fields together make the link. From then on the detail shows
  // just the orders whose KundeNr equals the Nr of the current customer, for customer 1 the orders
  // 1, 3 and 5.
  master.SetDataSet(customers.get());
  ords->SetMasterSource(&master);
  ords->SetMasterFields("Nr");
  ords->SetDetailFields("KundeNr");

  const std::vector<std::vector<int>> expected = {{1, 3, 5}, {2, 6}, {4}};
  customers->First();
  for (const std::vector<int>& want : expected) {
    EXPECT_EQ(walk(*ords), want);
    EXPECT_EQ(ords->RecordCount(), static_cast<int64_t>(want.size()));
    customers->Next();
  }

  customers->SetRecNo(2);
  // Insert copies the master's key into the detail's KundeNr, so the new order belongs to customer
  // 2 without code setting it and appears in the walk as 2, 6, 7.
  ords->Insert();
  EXPECT_EQ(ords->FieldByName("KundeNr").AsInteger(), 2);
  ords->FieldByName("Nr").SetAsInteger(7);
  ords->Post();
  EXPECT_EQ(walk(*ords), (std::vector<int>{2, 6, 7}));

  // Moving the master posts a pending detail edit first.
  ords->Edit();
  ords->FieldByName("Text").SetAsString("geaendert");
  customers->Next();
  // Browse state alone would also fit a cancelled edit; the text read back from order 7 further
  // down proves that it was posted.
  EXPECT_EQ(ords->State(), dsBrowse);
  EXPECT_EQ(walk(*ords), (std::vector<int>{4}));
  customers->SetRecNo(2);
  ASSERT_TRUE(ords->Locate("Nr", 7, 0));  // the walk ended on the last row
  EXPECT_EQ(ords->FieldByName("Text").AsString(), "geaendert");

  // A master that is switched off frees the detail.
  master.SetEnabled(false);
  // Six orders from the start and the one inserted: without an active master no order is held
  // back.
  EXPECT_EQ(ords->RecordCount(), 7);
}

// A dataset may not follow itself, neither directly nor through others. Once b follows a, linking
// a to b closes a loop that shows only when the chain is followed beyond the direct source.
TEST(MasterDetail, CircularLinksAreRefused) {
  auto a = numbered(1);
  auto b = numbered(1);
  TDataSource source_a;
  source_a.SetDataSet(a.get());
  TDataSource source_b;
  source_b.SetDataSet(b.get());
  EXPECT_THROW(a->SetMasterSource(&source_a), EDatabaseError);
  b->SetMasterSource(&source_a);
  try {
    a->SetMasterSource(&source_b);
    ADD_FAILURE() << "a loop of links was accepted";
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Message(), "Kunden: Circular datalinks are not allowed");
  }
}

TEST(Searching, LocateWithOneValueOrSeveral) {
  auto ds = numbered(0);
  dbtest::fill(*ds, {{1, "Meier", 10}, {2, "Müller", 20}, {3, "Meier", 30}, {4, "Maier", 40}});
  struct locate_case {
    const char* fields;
    TVariant values;
    TLocateOptions options;
    int found_nr;  // 0: not found, no move
  };
  // Without options a text must match whole and in case. loPartialKey accepts a beginning,
  // loCaseInsensitive folds letters such as "Ü" too. With several fields one row must match them
  // all: "Meier" with 30 skips row 1 and finds row 3.
  const std::vector<locate_case> cases = {
      {"Nr", 3, 0, 3},
      {"Name", "Meier", 0, 1},
      {"Name", "meier", 0, 0},
      {"Name", "meier", loCaseInsensitive, 1},
      {"Name", "Mü", 0, 0},
      {"Name", "Mü", loPartialKey, 2},
      {"Name", "MÜ", loPartialKey | loCaseInsensitive, 2},
      {"Name;Betrag", TVariant::ArrayOf({"Meier", 30.0}), 0, 3},
      {"Name;Nr", TVariant::ArrayOf({"Meier", 2}), 0, 0},
      {"Betrag", 40, 0, 4},
  };
  for (const locate_case& c : cases) {
    SCOPED_TRACE(std::string(c.fields) + " " + std::to_string(c.found_nr));
    // Starting on row 2 shows two things: a match in row 1 is found although it lies before the
    // cursor, and a miss leaves the cursor on 2.
    ds->SetRecNo(2);
    EXPECT_EQ(ds->Locate(c.fields, c.values, c.options), c.found_nr != 0);
    EXPECT_EQ(ds->FieldByName("Nr").AsInteger(), c.found_nr != 0 ? c.found_nr : 2);
  }
}

TEST(Searching, LookupLeavesTheActiveRecord) {
  auto ds = numbered(0);
  dbtest::fill(*ds, {{1, "Meier", 10}, {2, "Huber", 20}, {3, "Meier", 30}});
  ds->SetRecNo(2);
  EXPECT_EQ(ds->Lookup("Nr", 3, "Name").AsString(), "Meier");
  // Several result fields come back as an array in the order they were named, here Nr and then
  // Name; a single one comes back as a plain value.
  const TVariant both = ds->Lookup("Name;Betrag", TVariant::ArrayOf({"Meier", 30.0}), "Nr;Name");
  ASSERT_TRUE(both.IsArray());
  EXPECT_EQ(both.AsArray().at(0).AsInt64(), 3);
  EXPECT_EQ(both.AsArray().at(1).AsString(), "Meier");
  EXPECT_TRUE(ds->Lookup("Nr", 99, "Name").IsNull());
  EXPECT_EQ(ds->FieldByName("Nr").AsInteger(), 2);
  ds->Next();
  EXPECT_EQ(ds->FieldByName("Nr").AsInteger(), 3) << "the cursor follows the buffers again";
}

TEST(Searching, FilterRecordAndFindRecord) {
  auto ds = numbered(10);
  const auto even = [](TDataSet& d, bool& accept) {
    accept = d.FieldByName("Nr").AsInteger() % 2 == 0;
  };
  // Find works with the event while the dataset is not filtered.
  ds->SetOnFilterRecord(even);
  EXPECT_TRUE(ds->FindFirst());
  EXPECT_EQ(ds->FieldByName("Nr").AsInteger(), 2);
  EXPECT_TRUE(ds->FindNext());
  EXPECT_EQ(ds->FieldByName("Nr").AsInteger(), 4);
  EXPECT_TRUE(ds->FindLast());
  EXPECT_EQ(ds->FieldByName("Nr").AsInteger(), 10);
  EXPECT_TRUE(ds->FindPrior());
  EXPECT_EQ(ds->FieldByName("Nr").AsInteger(), 8);
  EXPECT_EQ(ds->RecordCount(), 10);
  // No match lies beyond the last row, so the find fails and Found() reports the same.
  ds->Last();
  EXPECT_FALSE(ds->FindNext());
  EXPECT_FALSE(ds->Found());

  // The handler set above now decides which rows are seen at all: 5 of 10 count, where the find
  // calls left the count at 10.
  ds->SetFiltered(true);
  ds->First();
  EXPECT_EQ(walk(*ds), (std::vector<int>{2, 4, 6, 8, 10}));
  EXPECT_EQ(ds->RecordCount(), 5);

  // A handler that leaves the flag alone accepts; one that fails is
  // reported and its flag at that point is the answer.
  ds->SetOnFilterRecord([](TDataSet&, bool&) {});
  ds->First();
  EXPECT_EQ(ds->RecordCount(), 10);
  std::vector<std::string> reported;
  db::set_exception_handler([&](const std::exception& e) { reported.push_back(e.what()); });
  ds->SetOnFilterRecord([](TDataSet& d, bool& accept) {
    accept = d.FieldByName("Nr").AsInteger() < 3;
    // The flag is already false when record 5 throws, since 5 < 3 does not hold. The record stays
    // out and the walk goes on, giving 1 and 2.
    if (d.FieldByName("Nr").AsInteger() == 5) throw EDatabaseError("kaputt");
  });
  ds->First();
  EXPECT_EQ(walk(*ds), (std::vector<int>{1, 2}));
  EXPECT_FALSE(reported.empty());
  EXPECT_EQ(reported.front(), "kaputt");
  // The handler refers to the local vector, so it must be taken off before the test returns.
  db::set_exception_handler(nullptr);
}

TEST(OldAndNewValues, OldValueIsTheRecordBeforeTheEdit) {
  auto ds = numbered(2);
  ds->Edit();
  ds->FieldByName("Name").SetAsString("Neu");
  EXPECT_EQ(ds->FieldByName("Name").OldValue().AsString(), "K1");
  EXPECT_EQ(ds->FieldByName("Name").NewValue().AsString(), "Neu");
  EXPECT_EQ(ds->FieldByName("Name").AsString(), "Neu");
  // Reading the old value must not end the edit or disturb the new value; Cancel then brings "K1"
  // back.
  EXPECT_EQ(ds->State(), dsEdit);
  ds->Cancel();
  EXPECT_EQ(ds->FieldByName("Name").AsString(), "K1");
}
