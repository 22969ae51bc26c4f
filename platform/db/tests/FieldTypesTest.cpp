// Typed fields: their record-buffer forms, conversions, ranges, text and
// events, on the test dataset.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/db/DBConsts.h"
#include "platform/db/tests/TestData.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Strings.h"

namespace {

// One field of each kind, opened and in insert state.
class typed_fields : public ::testing::Test {
 protected:
  // Each test starts in a fresh inserted record of default fields. Tests that need persistent
  // fields or another state cancel this insert first.
  void SetUp() override {
    ds.SetName("Typen");
    ds.FieldDefs().Add("S", ftString, 5);
    ds.FieldDefs().Add("W", ftWideString, 3);
    ds.FieldDefs().Add("I", ftInteger);
    ds.FieldDefs().Add("SI", ftSmallint);
    ds.FieldDefs().Add("WO", ftWord);
    ds.FieldDefs().Add("L", ftLargeint);
    ds.FieldDefs().Add("F", ftFloat);
    ds.FieldDefs().Add("C", ftCurrency);
    ds.FieldDefs().Add("B", ftBoolean);
    ds.FieldDefs().Add("D", ftDate);
    ds.FieldDefs().Add("T", ftTime);
    ds.FieldDefs().Add("DT", ftDateTime);
    ds.FieldDefs().Add("M", ftMemo);
    ds.FieldDefs().Add("WM", ftWideMemo);
    ds.FieldDefs().Add("BL", ftBlob);
    ds.FieldDefs().Add("BY", ftBytes, 4);
    ds.FieldDefs().Add("VB", ftVarBytes, 4);
    ds.Open();
    ds.Append();
  }
  // The name is resolved on each call, so no reference is kept across a Close that may replace the
  // fields.
  TField& f(const char* name) { return ds.FieldByName(name); }
  template <class T>
  T raw(const char* name) {
    // GetFieldData writes through an untyped pointer, so T must have the size of the field's
    // buffer form, such as int16_t for a boolean. EXPECT is used because ASSERT needs a function
    // returning void; on failure the zeroed value is returned.
    T v{};
    EXPECT_TRUE(ds.GetFieldData(f(name), &v));
    return v;
  }

  TVectorDataSet ds;
};

}  // namespace

TEST_F(typed_fields, DefaultFieldsGetTheClassOfTheirType) {
  struct class_case {
    const char* name;
    bool (*is)(TField&);
    int data_size;
  };
  // typeid demands the exact class: a cast to TDateTimeField would accept a TDateField as well.
  // Sizes include what the buffer form needs beyond the text: 5 characters and a terminator make
  // 6, 3 UTF-16 units and a terminator make 8 bytes. Memos and blobs report 0.
  const std::vector<class_case> cases = {
      {"S", [](TField& x) { return dynamic_cast<TStringField*>(&x) != nullptr; }, 6},
      {"W", [](TField& x) { return dynamic_cast<TWideStringField*>(&x) != nullptr; }, 8},
      {"I", [](TField& x) { return typeid(x) == typeid(TIntegerField); }, 4},
      {"SI", [](TField& x) { return dynamic_cast<TSmallintField*>(&x) != nullptr; }, 2},
      {"WO", [](TField& x) { return dynamic_cast<TWordField*>(&x) != nullptr; }, 2},
      {"L", [](TField& x) { return dynamic_cast<TLargeintField*>(&x) != nullptr; }, 8},
      {"F", [](TField& x) { return typeid(x) == typeid(TFloatField); }, 8},
      {"C", [](TField& x) { return dynamic_cast<TCurrencyField*>(&x) != nullptr; }, 8},
      {"B", [](TField& x) { return dynamic_cast<TBooleanField*>(&x) != nullptr; }, 2},
      {"D", [](TField& x) { return dynamic_cast<TDateField*>(&x) != nullptr; }, 4},
      {"T", [](TField& x) { return dynamic_cast<TTimeField*>(&x) != nullptr; }, 4},
      {"DT", [](TField& x) { return typeid(x) == typeid(TDateTimeField); }, 8},
      {"M", [](TField& x) { return dynamic_cast<TMemoField*>(&x) != nullptr; }, 0},
      {"WM", [](TField& x) { return dynamic_cast<TWideMemoField*>(&x) != nullptr; }, 0},
      {"BL", [](TField& x) { return typeid(x) == typeid(TBlobField); }, 0},
      {"BY", [](TField& x) { return dynamic_cast<TBytesField*>(&x) != nullptr; }, 4},
      {"VB", [](TField& x) { return dynamic_cast<TVarBytesField*>(&x) != nullptr; }, 6},
  };
  for (const class_case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(c.is(f(c.name)));
    EXPECT_EQ(f(c.name).DataSize(), c.data_size);
    EXPECT_TRUE(f(c.name).IsNull());
  }
  EXPECT_TRUE(ds.DefaultFields());
  // Not every field type has a field class; asking for one without it throws instead of returning
  // null.
  EXPECT_THROW(CreateFieldForType(ftVariant, 0), EDatabaseError);
}

// Setting a text converts it to the field's form and cuts it to the field's size, so AsString may
// return less than was assigned.
TEST_F(typed_fields, TextFieldsKeepTheirCodePageAndCountCharacters) {
  struct text_case {
    const char* field;
    std::string in;
    std::string out;  // "" means null
  };
  // S counts characters, not UTF-8 bytes: "Grüße" takes 7 bytes in UTF-8 and still fits 5.
  // Characters outside the code page turn into "?". W counts UTF-16 units, and the emoji needs
  // two: with "a" it fills 3, but after "ab" only one unit is left, so it is dropped whole rather
  // than split.
  const std::vector<text_case> cases = {
      {"S", "Grüße", "Grüße"},
      {"S", "Grüße!", "Grüße"},
      {"S", "日本", "??"},
      {"S", "5 €", "5 €"},
      {"W", "日本語x", "日本語"},
      {"W", "\xF0\x9F\x98\x80" "ab", "\xF0\x9F\x98\x80" "a"},
      {"W", "ab\xF0\x9F\x98\x80", "ab"},
      {"W", "Ä", "Ä"},
  };
  for (const text_case& c : cases) {
    SCOPED_TRACE(c.in);
    f(c.field).SetAsString(c.in);
    EXPECT_EQ(f(c.field).AsString(), c.out);
    EXPECT_FALSE(f(c.field).IsNull());
  }
  // Code may store an empty text; an emptied entry means no value.
  f("S").SetAsString("");
  EXPECT_FALSE(f("S").IsNull());
  EXPECT_EQ(f("S").AsString(), "");
  f("S").SetText("");
  EXPECT_TRUE(f("S").IsNull());
  f("S").SetAsString("Grüß€");
  // Five characters at one byte each and the terminator fill the buffer exactly; the euro sign is
  // one byte here and three in UTF-8.
  char bytes[6];
  ASSERT_TRUE(ds.GetFieldData(f("S"), bytes));
  EXPECT_EQ(std::string(bytes), "Gr\xFC\xDF\x80");
  f("W").SetAsString("Aß");
  // Three units and the terminator, the size the field reports for W.
  char16_t units[4];
  ASSERT_TRUE(ds.GetFieldData(f("W"), units));
  EXPECT_EQ(std::u16string(units), u"Aß");
}

TEST_F(typed_fields, IntegerRangesAndConversions) {
  auto& nummer = ds.FieldByName("I");
  struct range_case {
    const char* field;
    int64_t value;
    bool accepted;
  };
  // The pairs stand at the edges of each type: 32767 is the last value a Smallint takes and 32768
  // the first it refuses. A value out of range is refused, not wrapped or cut.
  const std::vector<range_case> cases = {
      {"SI", 32767, true},  {"SI", 32768, false}, {"SI", -32769, false},
      {"WO", 65535, true},  {"WO", -1, false},    {"I", 2147483647, true},
      {"I", 2147483648LL, false}, {"L", 9000000000000LL, true},
  };
  for (const range_case& c : cases) {
    SCOPED_TRACE(std::string(c.field) + " " + std::to_string(c.value));
    // The 7 is a marker: after a refused write it must still be there, which shows that the check
    // comes before the store.
    f(c.field).SetAsLargeInt(7);
    if (c.accepted) {
      f(c.field).SetAsLargeInt(c.value);
      EXPECT_EQ(f(c.field).AsLargeInt(), c.value);
    } else {
      EXPECT_THROW(f(c.field).SetAsLargeInt(c.value), EDatabaseError);
      EXPECT_EQ(f(c.field).AsLargeInt(), 7);
    }
  }
  // Persistent fields are added to a closed dataset, and the fixture's insert is dropped before
  // closing. On reopening, "I" is the field declared here, with its own limits.
  ds.Cancel();
  ds.Close();
  auto& limited = ds.AddField<TIntegerField>("I");
  limited.SetMinValue(0);
  limited.SetMaxValue(9999);
  limited.SetDisplayLabel("NUMMER");
  ds.Open();
  ds.Append();
  // The limits belong to the allowed range: 9999 passes and 10000 does not.
  limited.SetAsInteger(9999);
  try {
    limited.SetAsInteger(10000);
    ADD_FAILURE() << "out of range accepted";
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Message(),
              "10000 is not a valid value for field 'NUMMER'. The allowed range is 0 to 9999");
  }
  EXPECT_EQ(limited.AsInteger(), 9999);
  try {
    // Text that is no number fails as a conversion error, a number outside the limits as a
    // database error. Both messages use the label, not the field name.
    limited.SetAsString("abc");
    ADD_FAILURE() << "text accepted";
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), "'abc' is not a valid integer value for field 'NUMMER'");
  }
  // Blanks around the number are ignored.
  limited.SetAsString(" 42 ");
  EXPECT_EQ(limited.AsInteger(), 42);
  limited.SetAsFloat(2.5);
  EXPECT_EQ(limited.AsInteger(), 2) << "half to even";
  // An empty text means no value; it does not become 0.
  limited.SetAsString("");
  EXPECT_TRUE(limited.IsNull());
  (void)nummer;
}

TEST_F(typed_fields, FloatAndCurrencyTextUseGermanForms) {
  f("F").SetAsString("1,5");
  EXPECT_DOUBLE_EQ(f("F").AsFloat(), 1.5);
  // The comma is the decimal sign, so "1.5" is refused instead of being read as 15, and the old
  // value stays.
  EXPECT_THROW(f("F").SetAsString("1.5"), EConvertError);
  EXPECT_DOUBLE_EQ(f("F").AsFloat(), 1.5);
  EXPECT_EQ(f("F").AsString(), "1,5");
  // The display text has grouping and the euro sign. Text(), the form for editing, leaves both out
  // but keeps the two decimals.
  f("C").SetAsCurrency(1234.5);
  EXPECT_EQ(f("C").DisplayText(), "1.234,50 \xE2\x82\xAC");
  EXPECT_EQ(f("C").Text(), "1234,50");
  EXPECT_EQ(f("C").Value().Type(), TVarType::Currency);
  auto& fl = static_cast<TFloatField&>(f("F"));
  fl.SetDisplayFormat("0.00");
  EXPECT_EQ(fl.DisplayText(), "1,50");
  // 1.5 gives 2 and 0.5 gives 0 below: halves go to the even neighbour, which neither plain
  // rounding up nor cutting off would yield.
  EXPECT_EQ(f("F").AsInteger(), 2);
  f("F").SetAsFloat(0.5);
  EXPECT_EQ(f("F").AsInteger(), 0) << "half to even";
}

// Limits on a float field are checked on each write, below as well as above; a refused value
// leaves 0.25 in place.
TEST_F(typed_fields, FloatRangeWhenLimitsAreSet) {
  ds.Cancel();
  ds.Close();
  auto& rabatt = ds.AddField<TFloatField>("F");
  rabatt.SetMinValue(0);
  rabatt.SetMaxValue(1);
  ds.Open();
  ds.Append();
  rabatt.SetAsFloat(0.25);
  EXPECT_THROW(rabatt.SetAsFloat(1.5), EDatabaseError);
  EXPECT_THROW(rabatt.SetAsFloat(-0.01), EDatabaseError);
  EXPECT_DOUBLE_EQ(rabatt.AsFloat(), 0.25);
}

TEST_F(typed_fields, BooleanTexts) {
  auto& b = static_cast<TBooleanField&>(f("B"));
  b.SetAsBoolean(true);
  EXPECT_EQ(b.AsString(), "True");
  EXPECT_EQ(b.Value(), TVariant(true));
  EXPECT_EQ(raw<int16_t>("B"), 1);
  // A beginning of "False" is enough, and case does not count.
  b.SetAsString("f");
  EXPECT_FALSE(b.AsBoolean());
  EXPECT_THROW(b.SetAsString("ja"), EConvertError);
  // The first text stands for true, the second for false. They serve for reading and for display,
  // so "ja", refused just before, is now accepted.
  b.SetDisplayValues("Ja;Nein");
  b.SetAsString("ja");
  EXPECT_TRUE(b.AsBoolean());
  EXPECT_EQ(b.DisplayText(), "Ja");
  b.SetAsString("");
  EXPECT_TRUE(b.IsNull());
}

TEST_F(typed_fields, DatesTravelInTheEngineForms) {
  // The buffer counts a date in days with 1 January of year 1 as day 1, while TDateTime counts
  // from the end of 1899; the conversion has to go both ways without loss.
  f("D").SetAsDateTime(EncodeDate(1, 1, 1));
  EXPECT_EQ(raw<int32_t>("D"), 1);
  EXPECT_DOUBLE_EQ(f("D").AsDateTime(), EncodeDate(1, 1, 1));
  f("T").SetAsDateTime(EncodeTime(23, 59, 59, 999));
  // A time is stored as milliseconds since midnight: a day has 86,400,000, and the last one is
  // numbered 86,399,999. The text form leaves the milliseconds out.
  EXPECT_EQ(raw<int32_t>("T"), 86399999);
  EXPECT_EQ(f("T").AsString(), "23:59:59");
  const TDateTime moment = EncodeDateTime(2024, 2, 29, 12, 0, 0, 0);
  f("DT").SetAsDateTime(moment);
  const auto both = raw<db::engine_date_time>("DT");
  // DateDelta shifts the day number of TDateTime to the count from year 1. Noon is 12 * 3,600,000
  // = 43,200,000 milliseconds.
  EXPECT_EQ(both.date, static_cast<int32_t>(EncodeDate(2024, 2, 29)) + DateDelta);
  EXPECT_EQ(both.time, 43200000);
  EXPECT_DOUBLE_EQ(f("DT").AsDateTime(), moment);
  EXPECT_EQ(f("DT").AsString(), "29.02.2024 12:00:00");
  f("D").SetAsString("31.12.1999");
  EXPECT_EQ(f("D").DisplayText(), "31.12.1999");
  // A day the month does not have is refused, not carried into March, and the earlier date stays.
  EXPECT_THROW(f("D").SetAsString("31.02.1999"), EConvertError);
  EXPECT_EQ(f("D").AsString(), "31.12.1999");
  // The format governs the display text only; the text for editing keeps the German form, so it
  // can be typed back.
  static_cast<TDateTimeField&>(f("D")).SetDisplayFormat("yyyy-mm-dd");
  EXPECT_EQ(f("D").DisplayText(), "1999-12-31");
  EXPECT_EQ(f("D").Text(), "31.12.1999");
  // A time just below midnight rounds into the next day.
  f("DT").SetAsDateTime(EncodeDate(2024, 1, 1) + 0.9999999999);
  // The fraction lies about 9 microseconds before midnight and rounds to 86,400,000 milliseconds,
  // one more than a day can hold, so it has to be carried into the date.
  EXPECT_DOUBLE_EQ(f("DT").AsDateTime(), EncodeDate(2024, 1, 2));
}

TEST_F(typed_fields, BlobsAndMemosThroughStreams) {
  f("M").SetAsString("Grüße\r\nZeile 2");
  EXPECT_EQ(f("M").AsString(), "Grüße\r\nZeile 2");
  // AsBytes gives the stored form: "Grüße" in 5 single bytes, the line break in 2 and "Zeile 2" in
  // 7, together the 14 that BlobSize reports.
  const TVariant::Bytes memo = f("M").AsBytes();
  EXPECT_EQ(std::string(memo.begin(), memo.end()), "Gr\xFC\xDF" "e\r\nZeile 2");
  EXPECT_EQ(static_cast<TBlobField&>(f("M")).BlobSize(), 14);
  // The display text is a placeholder: upper case when the memo holds something, lower case when
  // it is null, as seen after Clear below.
  EXPECT_EQ(f("M").DisplayText(), "(MEMO)");
  f("WM").SetAsString("日本");
  EXPECT_EQ(f("WM").AsString(), "日本");
  // A wide memo keeps UTF-16, two characters at two bytes each.
  EXPECT_EQ(f("WM").AsBytes().size(), 4u);
  // Zero bytes inside and at the start show that the length is kept and no terminator is looked
  // for.
  const TVariant::Bytes binary = {0, 1, 0, 255};
  f("BL").SetAsBytes(binary);
  EXPECT_EQ(f("BL").AsBytes(), binary);
  ds.FieldByName("S").SetAsString("x");
  ds.Post();
  ds.First();
  EXPECT_EQ(f("M").AsString(), "Grüße\r\nZeile 2") << "stored with the record";
  EXPECT_EQ(f("BL").AsBytes(), binary);
  ds.Edit();
  f("M").Clear();
  EXPECT_TRUE(f("M").IsNull());
  EXPECT_EQ(f("M").DisplayText(), "(memo)");
  // Blob contents follow the edit like other values: Post stores them with the record, Cancel
  // brings the stored ones back. Afterwards the dataset browses, so the next write must fail.
  ds.Cancel();
  EXPECT_EQ(f("M").AsString(), "Grüße\r\nZeile 2") << "cancel drops the change";
  EXPECT_THROW(f("M").SetAsString("nicht im Browse"), EDatabaseError);
}

TEST_F(typed_fields, ByteFields) {
  // A fixed field is filled up with zeros to its size. A variable one keeps its own length, loses
  // what exceeds 4 bytes, and can hold zero bytes without being null.
  f("BY").SetAsBytes({1, 2});
  EXPECT_EQ(f("BY").AsBytes(), (TVariant::Bytes{1, 2, 0, 0}));
  f("VB").SetAsBytes({9, 8, 7, 6, 5});
  EXPECT_EQ(f("VB").AsBytes(), (TVariant::Bytes{9, 8, 7, 6}));
  f("VB").SetAsBytes({});
  EXPECT_EQ(f("VB").AsBytes(), TVariant::Bytes{});
  EXPECT_FALSE(f("VB").IsNull());
}

TEST_F(typed_fields, ValidateSeesTheNewValueAndMayRefuseIt) {
  TField& s = f("S");
  s.SetAsString("alt");
  std::vector<std::string> seen;
  // During OnValidate the field already reads as the new value although it is not yet stored.
  // Throwing therefore refuses it: "nein" is seen, but the field still holds "neu" afterwards.
  s.OnValidate = [&](TField& x) {
    seen.push_back(x.AsString());
    if (x.AsString() == "nein") throw EDatabaseError("abgelehnt");
  };
  s.OnChange = [&](TField& x) { seen.push_back("changed to " + x.AsString()); };
  s.SetAsString("neu");
  EXPECT_THROW(s.SetAsString("nein"), EDatabaseError);
  EXPECT_EQ(s.AsString(), "neu");
  s.Clear();
  // Validation comes before the change event, and a refused value causes no change event. Clear
  // passes through both with an empty text. "alt" is missing because it was set before the
  // handlers.
  EXPECT_EQ(seen, (std::vector<std::string>{"neu", "changed to neu", "nein", "", "changed to "}));
}

TEST_F(typed_fields, ChangeRuleThatRefusesKeepsTheValue) {
  // OnChange runs after the value is in the record, unlike OnValidate. Aborting there reaches the
  // caller but takes nothing back: -1 stays and the record counts as modified.
  f("I").OnChange = [](TField& x) {
    if (x.AsInteger() <= 0) Abort();
  };
  f("I").SetAsInteger(5);
  EXPECT_THROW(f("I").SetAsInteger(-1), EAbort);
  EXPECT_EQ(f("I").AsInteger(), -1);
  EXPECT_TRUE(ds.Modified());
  EXPECT_EQ(ds.State(), dsInsert);
}

TEST_F(typed_fields, GetTextAndSetTextEvents) {
  TField& c = f("C");
  c.SetAsFloat(100);
  std::vector<bool> flags;
  // The flag tells which text is wanted: true for DisplayText, false for the Text that is edited.
  c.OnGetText = [&](TField& x, std::string& text, bool display) {
    flags.push_back(display);
    text = display ? FloatToStr(x.AsFloat() / 2) + " Euro" : FloatToStr(x.AsFloat() / 2);
  };
  // This undoes the halving of the other handler: "51,13" typed in is stored as 102.26. Writing
  // through SetAsFloat does not raise the entry event again.
  c.OnSetText = [](TField& x, const std::string& text) { x.SetAsFloat(StrToFloat(text) * 2); };
  EXPECT_EQ(c.DisplayText(), "50 Euro");
  EXPECT_EQ(c.Text(), "50");
  EXPECT_EQ(flags, (std::vector<bool>{true, false}));
  c.SetText("51,13");
  EXPECT_DOUBLE_EQ(c.AsFloat(), 102.26);
  c.SetAsString("7");
  EXPECT_DOUBLE_EQ(c.AsFloat(), 7) << "AsString bypasses the entry event";
}

TEST_F(typed_fields, WritesNeedAnEditAndAWritableField) {
  // The test needs a stored record in browse state, so it drops the fixture's insert and posts one
  // of its own.
  ds.Cancel();
  ds.Append();
  f("I").SetAsInteger(1);
  ds.Post();
  try {
    f("I").SetAsInteger(2);
    ADD_FAILURE() << "written while browsing";
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Message(), "Typen: Dataset not in edit or insert mode");
  }
  // The field is locked before Edit, which still succeeds: read-only bars this field, not the
  // record, and S stays writable.
  f("I").SetReadOnly(true);
  ds.Edit();
  try {
    f("I").SetAsInteger(2);
    ADD_FAILURE() << "read-only field written";
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Message(), "Field 'I' cannot be modified");
  }
  EXPECT_FALSE(f("I").CanModify());
  EXPECT_TRUE(f("S").CanModify());
  EXPECT_EQ(f("I").AsInteger(), 1);
  // An integer field has no date form, so reading it as one throws instead of converting the
  // number.
  EXPECT_THROW(f("I").AsDateTime(), EDatabaseError);
}

// A field binds to the definition of its name wherever either stands in
// its list: default fields stand where their definitions do, persistent
// ones in the caller's order and case.
TEST(FieldBinding, EachFieldTakesTheNumberOfItsNamesDefinition) {
  struct order_case {
    const char* title;
    std::vector<std::string> names;
  };
  const std::vector<order_case> cases = {
      {"as defined", {"Nr", "Name", "Betrag", "Datum"}},
      {"reversed", {"Datum", "Betrag", "Name", "Nr"}},
      {"other case in place", {"NR", "name", "BETRAG", "datum"}},
      {"some left out", {"Name", "Datum"}},
  };
  for (const order_case& c : cases) {
    SCOPED_TRACE(c.title);
    TVectorDataSet ds;
    dbtest::define_customers(ds);
    // The class must suit the definition or Open would refuse the field; SameText picks it
    // whatever case the list uses.
    for (const std::string& name : c.names) {
      if (SameText(name, "Nr")) ds.AddField<TIntegerField>(name);
      else if (SameText(name, "Name")) ds.AddField<TStringField>(name, 20);
      else if (SameText(name, "Betrag")) ds.AddField<TFloatField>(name);
      else ds.AddField<TDateField>(name);
    }
    ds.Open();
    for (int i = 0; i < ds.FieldCount(); ++i) {
      const TField& field = ds.Fields()[i];
      // In the reversed list Datum stands first and must still get the number of its definition,
      // not 1. A number taken from the position would read another column's data.
      EXPECT_EQ(field.FieldNo(), ds.FieldDefs().FieldDefByName(field.FieldName()).FieldNo()) << field.FieldName();
    }
    ds.Close();
  }
  TVectorDataSet defaults;
  dbtest::define_customers(defaults);
  defaults.Open();
  ASSERT_TRUE(defaults.DefaultFields());
  // Field numbers start at 1 while list positions start at 0.
  for (int i = 0; i < defaults.FieldCount(); ++i) EXPECT_EQ(defaults.Fields()[i].FieldNo(), i + 1);
}

TEST(FieldBinding, PersistentFieldsMustMatchTheirDefinitions) {
  struct binding_case {
    const char* title;
    std::function<void(TVectorDataSet&)> declare;
    const char* error;  // nullptr: opens
  };
  // The name is matched without case, and related types pass: an auto-increment field fits an
  // integer column, a currency field a float one. In the messages "expecting" is what the field
  // declares and "actual" what the definition has, so 30 is the field's size and 20 the column's.
  const std::vector<binding_case> cases = {
      {"matching", [](TVectorDataSet& ds) { ds.AddField<TStringField>("name", 20); }, nullptr},
      {"fixed text on a text column",
       [](TVectorDataSet& ds) { ds.AddField<TStringField>("Name", 20).SetFixedChar(true); },
       nullptr},
      {"auto-increment on an integer column",
       [](TVectorDataSet& ds) { ds.AddField<TAutoIncField>("Nr"); }, nullptr},
      {"currency on a float column",
       [](TVectorDataSet& ds) { ds.AddField<TCurrencyField>("Betrag"); }, nullptr},
      {"unknown name", [](TVectorDataSet& ds) { ds.AddField<TIntegerField>("Kundennummer"); },
       "Kunden: Field 'Kundennummer' not found"},
      {"wrong type", [](TVectorDataSet& ds) { ds.AddField<TStringField>("Nr", 10); },
       "Kunden: Type mismatch for field 'Nr', expecting: String actual: Integer"},
      {"wrong size", [](TVectorDataSet& ds) { ds.AddField<TStringField>("Name", 30); },
       "Kunden: Size mismatch for field 'Name', expecting: 30 actual: 20"},
  };
  for (const binding_case& c : cases) {
    SCOPED_TRACE(c.title);
    TVectorDataSet ds;
    ds.SetName("Kunden");
    dbtest::define_customers(ds);
    c.declare(ds);
    if (c.error == nullptr) {
      ds.Open();
      EXPECT_FALSE(ds.DefaultFields());
      // One persistent field suppresses the default ones, so the other columns have no field.
      EXPECT_EQ(ds.FieldCount(), 1);
      EXPECT_GT(ds.Fields()[0].FieldNo(), 0);
    } else {
      try {
        ds.Open();
        ADD_FAILURE() << "opened";
      } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), c.error);
      }
      // A failed Open must leave the dataset closed, not half opened.
      EXPECT_FALSE(ds.Active());
    }
  }
}

TEST(SearchKeys, KeyValuesRunNoFieldRules) {
  auto ds = dbtest::numbered(2);
  int changes = 0;
  ds->FieldByName("Nr").OnChange = [&](TField&) { ++changes; };
  // In this state writes go to a separate key buffer, so they may raise no change event and may
  // not touch the record, though Modified() still reports them.
  ds->SetKey();
  EXPECT_EQ(ds->State(), dsSetKey);
  ds->FieldByName("Nr").SetAsInteger(2);
  EXPECT_TRUE(ds->Modified());
  EXPECT_EQ(changes, 0);
  EXPECT_EQ(ds->KeyValue("Nr").AsInt64(), 2);
  // Post here only ends the key entry; no record is written.
  ds->Post();
  EXPECT_EQ(ds->State(), dsBrowse);
  EXPECT_EQ(ds->FieldByName("Nr").AsInteger(), 1) << "the record is untouched";
  ds->Edit();
  ds->FieldByName("Nr").SetAsInteger(5);
  // The same handler does run in an ordinary edit, so the zero above was not due to a missing
  // connection.
  EXPECT_EQ(changes, 1);
  ds->Cancel();
}
