/*
 * Checks how TParams turns :name markers in SQL into question marks and how the collected
 * parameters take values and types. The first test runs a table of statements through ParseSQL,
 * with a fresh TParams for each, and compares the rewritten text and the names found. The second
 * sets values by name, reads them back by position and carries them into another statement with
 * AssignValues.
 */
#include <gtest/gtest.h>

#include "platform/db/Params.h"

TEST(ParseSQL, ParametersOutsideQuotedText) {
  struct parse_case {
    const char* sql;
    const char* text;
    std::vector<std::string> names;
  };
  // A repeated name gives one entry but a question mark at each place: :neu, :alt, :neu yields
  // three marks and the names neu, alt. Case makes no new name, so :A and :a share the entry A. A
  // doubled colon shrinks to one, while 12:30 and a colon without a name stay as they are.
  const std::vector<parse_case> cases = {
      {"select * from VK where Nr = :Nr", "select * from VK where Nr = ?", {"Nr"}},
      {"update A set x=:neu where x=:alt and y=:neu", "update A set x=? where x=? and y=?",
       {"neu", "alt"}},
      {"select ':nr' from A where b=:b", "select ':nr' from A where b=?", {"b"}},
      {"select \":\" from A", "select \":\" from A", {}},
      {"select 'it''s :x' , :y", "select 'it''s :x' , ?", {"y"}},
      {"select \"Feld:a\" from A where c = :c_1", "select \"Feld:a\" from A where c = ?", {"c_1"}},
      {"select '12:30', 12:30 from A", "select '12:30', 12:30 from A", {}},
      {"select a::b from A", "select a:b from A", {}},
      {"select :\"mein Wert\" from A", "select ? from A", {"mein Wert"}},
      {"where a = :A and b = :a", "where a = ? and b = ?", {"A"}},
      {"select 'offen", "select 'offen", {}},
      {"x = :", "x = :", {}},
  };
  for (const parse_case& c : cases) {
    SCOPED_TRACE(c.sql);
    TParams params;
    EXPECT_EQ(params.ParseSQL(c.sql, true), c.text);
    std::vector<std::string> names;
    for (const TParam& p : params) names.push_back(p.Name());
    EXPECT_EQ(names, c.names);
  }
  // With false the text is still rewritten, but the parameter list stays empty.
  TParams untouched;
  EXPECT_EQ(untouched.ParseSQL("a = :b", false), "a = ?");
  EXPECT_EQ(untouched.Count(), 0);
}

TEST(Params, ValuesTypesAndLookups) {
  TParams params;
  params.ParseSQL("where a = :Kunde and d = :Datum", true);
  EXPECT_EQ(params[0].DataType(), ftUnknown);
  EXPECT_FALSE(params[0].Bound());
  params.ParamByName("kunde").SetAsInteger(4711);
  params.ParamByName("DATUM").SetAsDate(45000);
  EXPECT_EQ(params[0].DataType(), ftInteger);
  EXPECT_EQ(params[0].AsInteger(), 4711);
  EXPECT_TRUE(params[0].Bound());
  EXPECT_EQ(params[1].DataType(), ftDate);
  EXPECT_DOUBLE_EQ(params[1].AsDateTime(), 45000);
  try {
    params.ParamByName("Lieferant");
    ADD_FAILURE() << "found a parameter that is not there";
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Message(), "Parameter 'Lieferant' not found");
  }
  EXPECT_EQ(params.FindParam("Lieferant"), nullptr);

  TParams next;
  next.ParseSQL("where d = :datum and x = :x", true);
  // Values travel by name, not by position, and case does not matter: Datum at index 1 fills datum
  // at index 0. A name without a counterpart, here x, stays null.
  next.AssignValues(params);
  EXPECT_DOUBLE_EQ(next[0].AsDateTime(), 45000);
  EXPECT_EQ(next[0].DataType(), ftDate);
  EXPECT_TRUE(next[1].IsNull());

  TParam& free_value = next.ParamByName("x");
  free_value.SetValue(TVariant("Text"));
  EXPECT_EQ(free_value.DataType(), ftString);
  // Clear drops the value but keeps the type that the value had given the parameter.
  free_value.Clear();
  EXPECT_TRUE(free_value.IsNull());
  EXPECT_EQ(free_value.DataType(), ftString);
}
