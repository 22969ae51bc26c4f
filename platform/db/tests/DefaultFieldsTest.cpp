// Default fields a closed dataset let go serve its next open only as the
// fields it would make anew: same names, types, sizes, required flags and
// order of the definitions, and no setting or event changed on them.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/db/FieldTypes.h"
#include "platform/db/tests/TestData.h"

namespace {

struct shape {
  std::string name;
  TFieldType type;
  int size;
  bool required;
};

std::vector<shape> fields_of(const TDataSet& ds) {
  std::vector<shape> out;
  for (int k = 0; k < ds.FieldCount(); ++k) {
    const TField& f = ds.Fields()[k];
    out.push_back({f.FieldName(), f.DataType(), f.Size(), f.Required()});
  }
  return out;
}

std::vector<shape> defs_of(TDataSet& ds) {
  std::vector<shape> out;
  for (const TFieldDef& def : ds.FieldDefs()) out.push_back({def.Name(), def.DataType(), def.Size(), def.Required()});
  return out;
}

bool operator==(const shape& a, const shape& b) {
  return a.name == b.name && a.type == b.type && a.size == b.size && a.required == b.required;
}

void redefine(TVectorDataSet& ds, const std::vector<shape>& defs) {
  ds.FieldDefs().Clear();
  for (const shape& d : defs) ds.FieldDefs().Add(d.name, d.type, d.size, d.required);
}

const std::vector<shape> kCustomers = {
    {"Nr", ftInteger, 0, false}, {"Name", ftString, 20, false}, {"Betrag", ftFloat, 0, false}, {"Datum", ftDate, 0, false}};

TEST(DefaultFields, AReopenOnTheSameDefinitionsTakesTheSameFields) {
  TVectorDataSet ds;
  dbtest::define_customers(ds);
  ds.Open();
  std::vector<TField*> before;
  for (int k = 0; k < ds.FieldCount(); ++k) before.push_back(&ds.Fields()[k]);
  ds.Close();
  EXPECT_EQ(ds.FieldCount(), 0);
  EXPECT_FALSE(ds.DefaultFields());
  EXPECT_EQ(ds.FindField("Nr"), nullptr);
  ds.Open();
  ASSERT_EQ(ds.FieldCount(), 4);
  EXPECT_TRUE(ds.DefaultFields());
  for (int k = 0; k < ds.FieldCount(); ++k) {
    EXPECT_EQ(&ds.Fields()[k], before[static_cast<size_t>(k)]);
    EXPECT_EQ(ds.Fields()[k].DataSet(), &ds);
    EXPECT_EQ(ds.Fields()[k].FieldNo(), k + 1);
  }
  // The names still lead to their fields, whatever their case.
  EXPECT_EQ(ds.FindField("BETRAG"), before[2]);
  ds.Append();
  ds.FieldByName("Name").SetAsString("Anna");
  ds.Post();
  EXPECT_EQ(ds.FieldByName("name").AsString(), "Anna");
}

// Each case changes the definitions while the dataset is closed: the fields
// of the next open are those of the new definitions, in their order.
TEST(DefaultFields, ChangedDefinitionsMakeTheirOwnFields) {
  const struct {
    const char* what;
    std::vector<shape> defs;
    // A name of the first definitions no field answers to any longer.
    const char* gone = nullptr;
  } cases[] = {
      {"a column renamed", {kCustomers[0], {"Kurz", ftString, 20, false}, kCustomers[2], kCustomers[3]}, "Name"},
      {"a name in another case", {kCustomers[0], {"NAME", ftString, 20, false}, kCustomers[2], kCustomers[3]}},
      {"another size", {kCustomers[0], {"Name", ftString, 30, false}, kCustomers[2], kCustomers[3]}},
      {"another type", {kCustomers[0], kCustomers[1], {"Betrag", ftCurrency, 0, false}, kCustomers[3]}},
      {"required", {{"Nr", ftInteger, 0, true}, kCustomers[1], kCustomers[2], kCustomers[3]}},
      {"another order", {kCustomers[1], kCustomers[0], kCustomers[2], kCustomers[3]}},
      {"one column fewer", {kCustomers[0], kCustomers[1], kCustomers[2]}, "Datum"},
      {"one column more", {kCustomers[0], kCustomers[1], kCustomers[2], kCustomers[3], {"Ort", ftString, 8, false}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TVectorDataSet ds;
    dbtest::define_customers(ds);
    ds.Open();
    ds.Close();
    redefine(ds, c.defs);
    ds.Open();
    EXPECT_EQ(fields_of(ds), defs_of(ds));
    for (const shape& d : c.defs) {
      const TField* f = ds.FindField(d.name);
      ASSERT_NE(f, nullptr) << d.name;
      EXPECT_EQ(f->FieldName(), d.name);
    }
    if (c.gone != nullptr) {
      EXPECT_EQ(ds.FindField(c.gone), nullptr);
    }
  }
}

// Each case changes one setting or event of a default field while it is
// open: the next open shows a field as made, without that change.
TEST(DefaultFields, AFieldWithAChangedSettingIsMadeAnew) {
  const struct {
    const char* what;
    const char* field;
    std::function<void(TField&)> change;
    std::function<bool(const TField&)> changed;
  } cases[] = {
      {"display label", "Name", [](TField& f) { f.SetDisplayLabel("Kunde"); },
       [](const TField& f) { return f.DisplayLabel() != f.FieldName(); }},
      {"hidden", "Nr", [](TField& f) { f.SetVisible(false); }, [](const TField& f) { return !f.Visible(); }},
      {"read-only", "Nr", [](TField& f) { f.SetReadOnly(true); }, [](const TField& f) { return f.ReadOnly(); }},
      {"tag", "Nr", [](TField& f) { f.SetTag(7); }, [](const TField& f) { return f.Tag() != 0; }},
      {"display width", "Name", [](TField& f) { f.SetDisplayWidth(3); },
       [](const TField& f) { return f.DisplayWidth() == 3; }},
      {"text event", "Name", [](TField& f) { f.OnGetText = [](TField&, std::string& t, bool) { t = "x"; }; },
       [](const TField& f) { return static_cast<bool>(f.OnGetText); }},
      {"change event", "Nr", [](TField& f) { f.OnChange = [](TField&) {}; },
       [](const TField& f) { return static_cast<bool>(f.OnChange); }},
      {"number picture", "Betrag", [](TField& f) { static_cast<TFloatField&>(f).SetDisplayFormat("0.00"); },
       [](const TField& f) { return !static_cast<const TFloatField&>(f).DisplayFormat().empty(); }},
      {"precision", "Betrag", [](TField& f) { static_cast<TFloatField&>(f).SetPrecision(4); },
       [](const TField& f) { return static_cast<const TFloatField&>(f).Precision() == 4; }},
      {"money", "Betrag", [](TField& f) { static_cast<TFloatField&>(f).SetCurrency(true); },
       [](const TField& f) { return static_cast<const TFloatField&>(f).Currency(); }},
      {"integer limit", "Nr", [](TField& f) { static_cast<TIntegerField&>(f).SetMaxValue(9); },
       [](const TField& f) { return static_cast<const TIntegerField&>(f).MaxValue() != 0; }},
      {"date picture", "Datum", [](TField& f) { static_cast<TDateTimeField&>(f).SetDisplayFormat("yyyy"); },
       [](const TField& f) { return !static_cast<const TDateTimeField&>(f).DisplayFormat().empty(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TVectorDataSet ds;
    dbtest::define_customers(ds);
    ds.Open();
    c.change(ds.FieldByName(c.field));
    ASSERT_TRUE(c.changed(ds.FieldByName(c.field)));
    ds.Close();
    ds.Open();
    EXPECT_FALSE(c.changed(ds.FieldByName(c.field)));
    EXPECT_EQ(fields_of(ds), kCustomers);
  }
}

TEST(DefaultFields, PersistentFieldsLeaveTheKeptOnesUnused) {
  TVectorDataSet ds;
  dbtest::define_customers(ds);
  ds.Open();
  ds.Close();
  TIntegerField& nr = ds.AddField<TIntegerField>("Nr");
  ds.Open();
  ASSERT_EQ(ds.FieldCount(), 1);
  EXPECT_EQ(&ds.Fields()[0], &nr);
  EXPECT_FALSE(ds.DefaultFields());
  ds.Close();
  EXPECT_EQ(ds.FieldCount(), 1);
}

}  // namespace

namespace {

// Definitions that only name their columns otherwise (as a statement names
// a computed column anew each time) take the fields kept from before under
// the new names; the old names find nothing. With more fields than are
// searched along, the names are indexed and such fields are made anew:
// either way each name finds its own field.
TEST(DefaultFields, RenamedDefinitionsTakeTheKeptFieldsUnderTheirNewNames) {
  for (const int count : {3, 20}) {
    SCOPED_TRACE(count);
    std::vector<shape> first, second;
    for (int k = 0; k < count; ++k) {
      first.push_back({"A" + std::to_string(k), k % 2 ? ftFloat : ftString, k % 2 ? 0 : 8, false});
      second.push_back({(k == 1 ? "B" : "A") + std::to_string(k), first.back().type, first.back().size, false});
    }
    TVectorDataSet ds;
    redefine(ds, first);
    ds.Open();
    std::vector<TField*> before;
    for (int k = 0; k < ds.FieldCount(); ++k) before.push_back(&ds.Fields()[k]);
    ds.Close();
    redefine(ds, second);
    ds.Open();
    EXPECT_EQ(fields_of(ds), second);
    EXPECT_EQ(ds.FindField("A1"), nullptr);
    for (int k = 0; k < count; ++k) {
      const std::string& name = second[static_cast<size_t>(k)].name;
      EXPECT_EQ(ds.FindField(name), &ds.Fields()[k]) << name;
      EXPECT_EQ(ds.Fields()[k].FieldNo(), k + 1);
    }
    if (count <= 16) EXPECT_EQ(&ds.Fields()[1], before[1]);
    ds.Append();
    ds.FieldByName("B1").SetAsFloat(2.5);
    ds.Post();
    EXPECT_EQ(ds.FieldByName("b1").AsFloat(), 2.5);
  }
}

// A dataset that shows several shapes in turn, with the trade of layouts
// open to the test.
class layouts_dataset : public TVectorDataSet {
 public:
  using TDataSet::default_layout;
  using TDataSet::SwapDefaultLayout;
};

// A layout traded aside keeps its definitions and the default fields
// closing let go; traded back, the next open takes those fields again,
// while the other shape was shown with fields of its own. A dataset with
// fields trades nothing.
TEST(DefaultFields, ALayoutTradedAsideComesBackWithItsOwnFields) {
  layouts_dataset ds;
  dbtest::define_customers(ds);
  ds.Open();
  std::vector<TField*> before;
  for (int k = 0; k < ds.FieldCount(); ++k) before.push_back(&ds.Fields()[k]);
  const std::vector<shape> customers = defs_of(ds);
  layouts_dataset::default_layout aside;
  EXPECT_FALSE(ds.SwapDefaultLayout(aside));
  EXPECT_EQ(defs_of(ds), customers);
  ds.Close();

  ASSERT_TRUE(ds.SwapDefaultLayout(aside));
  EXPECT_EQ(ds.FieldDefs().Count(), 0);
  const std::vector<shape> other = {{"Kurz", ftString, 4, true}};
  redefine(ds, other);
  ds.Open();
  EXPECT_EQ(fields_of(ds), other);
  for (TField* field : before) EXPECT_NE(&ds.Fields()[0], field);
  ds.Close();

  ASSERT_TRUE(ds.SwapDefaultLayout(aside));
  EXPECT_EQ(defs_of(ds), customers);
  ASSERT_EQ(aside.defs.Count(), 1);
  EXPECT_EQ(aside.defs[0].Name(), "Kurz");
  ds.Open();
  ASSERT_EQ(ds.FieldCount(), static_cast<int>(before.size()));
  for (int k = 0; k < ds.FieldCount(); ++k) {
    EXPECT_EQ(&ds.Fields()[k], before[static_cast<size_t>(k)]);
    EXPECT_EQ(ds.Fields()[k].DataSet(), &ds);
  }
  EXPECT_EQ(fields_of(ds), customers);
  EXPECT_EQ(ds.FindField("Kurz"), nullptr);
  EXPECT_EQ(ds.FindField("betrag"), before[2]);
}

// A dataset keeps the definitions it made while their count of changes
// stands: every way to change the list moves it, reading does not.
TEST(FieldDefChanges, EveryWayToChangeTheListMovesTheCount) {
  TFieldDefs defs;
  uint64_t last = defs.Changes();
  const auto moved = [&] {
    const bool changed = defs.Changes() != last;
    last = defs.Changes();
    return changed;
  };
  defs.Add("Nr", ftInteger);
  EXPECT_TRUE(moved());
  EXPECT_THROW(defs.Add("NR", ftInteger), EDatabaseError);
  EXPECT_FALSE(moved());
  const TFieldDefs& reading = defs;
  EXPECT_EQ(reading[0].Name(), "Nr");
  EXPECT_NE(reading.Find("nr"), nullptr);
  EXPECT_FALSE(moved());
  defs[0].SetRequired(true);
  EXPECT_TRUE(moved());
  defs.Clear();
  EXPECT_TRUE(moved());
}

}  // namespace
