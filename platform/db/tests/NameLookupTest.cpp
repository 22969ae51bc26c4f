// Field definitions, fields and parameters are found by name: a short list
// is searched along, a long one through an index kept beside it. Either must
// answer as the list compares names (case folded, "Ä" as "ä", the Kelvin
// sign as "k"), follow every change of the list and of a field's name, and
// refuse the duplicates the list refuses.
#include <gtest/gtest.h>

#include <string>

#include "platform/db/FieldDefs.h"
#include "platform/db/Params.h"
#include "platform/db/tests/TestData.h"

namespace {

// Names put before the ones a test looks up: none leaves the list short,
// twenty take it past the length from which it is indexed.
const int kLeadingNames[] = {0, 20};

std::string leading_name(int i) { return "Vorne" + std::to_string(i); }

TEST(FieldDefinitionNames, FoundAndRefusedWithoutCase) {
  for (const int leading : kLeadingNames) {
    SCOPED_TRACE(leading);
    TFieldDefs defs;
    for (int i = 0; i < leading; ++i) defs.Add(leading_name(i), ftInteger);
    defs.Add("Nr", ftInteger);
    defs.Add("\xC3\x84nderung", ftDate);  // Änderung
    defs.Add("Stra\xC3\x9F" "e", ftString, 30);
    defs.Add("\xE2\x84\xAA" "unde", ftString, 30);  // Kelvin sign, then "unde"
    struct lookup {
      const char* name;
      int index;
    };
    const std::vector<lookup> lookups = {{"nr", 0},           {"NR", 0},     {"\xC3\xA4NDERUNG", 1},
                                         {"STRA\xC3\x9F" "E", 2}, {"kunde", 3}, {"Strasse", -1},
                                         {"Nr ", -1},         {"N", -1},     {"", -1}};
    for (const lookup& l : lookups) {
      SCOPED_TRACE(l.name);
      const int index = l.index < 0 ? -1 : leading + l.index;
      EXPECT_EQ(defs.IndexOf(l.name), index);
      EXPECT_EQ(defs.Find(l.name), index < 0 ? nullptr : &defs[index]);
    }
    for (const char* taken : {"NR", "\xC3\xA4nderung", "KUNDE"}) {
      SCOPED_TRACE(taken);
      EXPECT_THROW(defs.Add(taken, ftInteger), EDatabaseError);
      EXPECT_EQ(defs.Count(), leading + 4);
    }
    defs.Clear();
    EXPECT_EQ(defs.IndexOf("Nr"), -1);
    EXPECT_EQ(defs.IndexOf(leading_name(0)), -1);
    EXPECT_EQ(defs.Add("NR", ftString, 5).FieldNo(), 1);
    EXPECT_EQ(defs.IndexOf("nr"), 0);
  }
}

// A list that grows past the indexed length keeps finding the names it held.
TEST(FieldDefinitionNames, FoundAsTheListGrowsLong) {
  TFieldDefs defs;
  for (int i = 0; i < 40; ++i) {
    defs.Add(leading_name(i), ftInteger);
    ASSERT_EQ(defs.IndexOf("VORNE0"), 0);
    ASSERT_EQ(defs.IndexOf("vorne" + std::to_string(i)), i);
    ASSERT_THROW(defs.Add("VORNE" + std::to_string(i), ftInteger), EDatabaseError);
  }
}

TEST(FieldNames, IndexFollowsAddRemoveAndRenames) {
  for (const int leading : kLeadingNames) {
    SCOPED_TRACE(leading);
    TVectorDataSet ds;
    for (int i = 0; i < leading; ++i) ds.AddField<TIntegerField>(leading_name(i));
    TField& nr = ds.AddField<TIntegerField>("Nr");
    TField& text = ds.AddField<TStringField>("\xC3\x9C" "bersicht");  // Übersicht
    TField& third = ds.AddField<TIntegerField>("Menge");
    EXPECT_EQ(ds.FindField("NR"), &nr);
    EXPECT_EQ(ds.FindField("\xC3\xBC" "BERSICHT"), &text);
    EXPECT_THROW(ds.AddField<TIntegerField>("menge"), EDatabaseError);
    EXPECT_EQ(ds.Fields().Count(), leading + 3);

    // A renamed field answers to its new name only.
    third.SetFieldName("Anzahl");
    EXPECT_EQ(ds.FindField("Menge"), nullptr);
    EXPECT_EQ(ds.FindField("ANZAHL"), &third);
    // Renamed onto a name the list holds, the first in list order is found,
    // whichever was named so first.
    third.SetFieldName("nr");
    nr.SetFieldName("Anzahl");
    nr.SetFieldName("Nr");
    EXPECT_EQ(ds.FindField("NR"), &nr);
    // Named with the Kelvin sign, a field answers to "k".
    text.SetFieldName("\xE2\x84\xAA" "unde");
    EXPECT_EQ(ds.FindField("KUNDE"), &text);
    EXPECT_THROW(ds.AddField<TIntegerField>("kunde"), EDatabaseError);
    // Grown past the indexed length, the list finds its names as renamed.
    for (int i = leading; i < 20; ++i) ds.AddField<TIntegerField>(leading_name(i));
    EXPECT_EQ(ds.FindField("NR"), &nr);
    EXPECT_EQ(ds.FindField("kunde"), &text);
    ASSERT_NE(ds.FindField("vorne19"), nullptr);
    EXPECT_EQ(ds.FindField("vorne19")->FieldName(), leading_name(19));
    EXPECT_THROW(ds.AddField<TIntegerField>("nR"), EDatabaseError);

    std::unique_ptr<TField> removed = ds.Fields().Remove(nr);
    EXPECT_EQ(ds.FindField("Nr"), &third);
    // A field out of the list renames freely and is not found.
    removed->SetFieldName("Menge");
    EXPECT_EQ(ds.FindField("Menge"), nullptr);
    ds.Fields().Clear();
    EXPECT_EQ(ds.FindField("Nr"), nullptr);
    TField& again = ds.AddField<TIntegerField>("Nr");
    EXPECT_EQ(ds.FindField("nr"), &again);
  }
}

TEST(ParameterNames, OnePerNameWithoutCaseAndTheFirstTakesTheValue) {
  TParams params;
  EXPECT_EQ(params.ParseSQL("where a = :Kunde and b = :KUNDE or c = :\xC3\x84nd and d = :\"\xC3\xA4nd\"", true),
            "where a = ? and b = ? or c = ? and d = ?");
  ASSERT_EQ(params.Count(), 2);
  EXPECT_EQ(params[0].Name(), "Kunde");
  EXPECT_EQ(params[1].Name(), "\xC3\x84nd");
  // Parsing again adds only the names not known yet.
  params.ParseSQL("x = :kunde and y = :Neu", true);
  ASSERT_EQ(params.Count(), 3);
  EXPECT_EQ(params[2].Name(), "Neu");

  // Two of one name (made by hand): the first takes the value.
  TParams target;
  target.CreateParam(ftUnknown, "nr", ptInput);
  target.CreateParam(ftUnknown, "NR", ptInput);
  target.CreateParam(ftUnknown, "\xC3\xA4nd", ptInput);
  TParams source;
  source.CreateParam(ftUnknown, "Nr", ptInput).SetAsInteger(7);
  source.CreateParam(ftUnknown, "\xC3\x84ND", ptInput).SetAsString("x");
  source.CreateParam(ftUnknown, "fehlt", ptInput).SetAsInteger(1);
  target.AssignValues(source);
  EXPECT_EQ(target[0].AsInteger(), 7);
  EXPECT_TRUE(target[1].IsNull());
  EXPECT_EQ(target[2].AsString(), "x");
  EXPECT_EQ(target.Count(), 3);
}

}  // namespace
