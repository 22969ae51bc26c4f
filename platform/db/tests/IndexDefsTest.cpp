/*
 * Checks which index definition is chosen for a list of fields, and how definitions are found by
 * name, refused and copied. One table of lookups runs against six definitions whose options and
 * field orders are picked to compete with each other.
 */
#include <gtest/gtest.h>

#include "platform/db/IndexDefs.h"

TEST(IndexDefs, IndexForFieldsPrefersExactThenLeadingFields) {
  TIndexDefs defs;
  defs.Add("idxPrimaryKey", "Nr;Artikel", ixPrimary | ixUnique);
  defs.Add("ART", "Artikel;Nr", ixUnique);
  defs.Add("Absteigend", "Datum", ixDescending);
  defs.Add("NameCI", "Name", ixCaseInsensitive);
  defs.Add("NameVorname", "Name;Vorname", 0);
  defs.Add("Ausdruck", "Ort", ixExpression);
  struct lookup_case {
    const char* fields;
    bool case_insensitive;
    const char* expected;  // nullptr: none
  };
  // An exact field list wins over a longer one that begins with it: "Name" finds NameCI, not
  // NameVorname. Descending and expression indexes are passed over. A search without case needs an
  // index without case.
  const std::vector<lookup_case> cases = {
      {"Nr;Artikel", false, "idxPrimaryKey"},
      {"nr , artikel", false, "idxPrimaryKey"},
      {"Nr", false, "idxPrimaryKey"},
      {"Artikel", false, "ART"},
      {"Artikel;Nr;Menge", false, nullptr},
      {"Datum", false, nullptr},
      {"Name", false, "NameCI"},
      {"Name", true, "NameCI"},
      {"Name;Vorname", false, "NameVorname"},
      {"Name;Vorname", true, nullptr},
      {"Ort", false, nullptr},
      {"", false, nullptr},
  };
  for (const lookup_case& c : cases) {
    SCOPED_TRACE(c.fields);
    const TIndexDef* def = defs.GetIndexForFields(c.fields, c.case_insensitive);
    if (c.expected == nullptr) {
      EXPECT_EQ(def, nullptr);
    } else {
      ASSERT_NE(def, nullptr);
      EXPECT_EQ(def->Name(), c.expected);
    }
  }
  EXPECT_THROW(defs.FindIndexForFields("Ort"), EDatabaseError);
  EXPECT_EQ(defs.FindIndex("art").Fields(), "Artikel;Nr");
  EXPECT_THROW(defs.FindIndex("fehlt"), EDatabaseError);
  // The refused definition leaves nothing behind, so the copy below counts 6.
  EXPECT_THROW(defs.Add("ART", "x", 0), EDatabaseError);
  TIndexDefs copy;
  copy.Assign(defs);
  EXPECT_EQ(copy.Count(), 6);
  EXPECT_EQ(copy[0].Options(), ixPrimary | ixUnique);
}
