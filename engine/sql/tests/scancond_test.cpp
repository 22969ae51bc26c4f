// WHERE conjuncts over one table turned into index scan conditions, and the
// chosen conjuncts taken out of their tree for the scan and put back.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "engine/foundation/VDRCollation.h"
#include "engine/sql/expr/VDRExprPlanning.h"
#include "engine/sql/expr/VDRExpression.h"
#include "engine/sql/plan/VDRIndexScanConditions.h"
#include "engine/sql/tests/sql_test_support.h"
#include "engine/storage/testing/FieldDefs.h"
#include "engine/storage/testing/TestEngine.h"

namespace {

struct index_column {
  const char* Name;
  bool Descending = false;
  bool CaseInsensitive = false;
};

class ScanConditions : public testing::Test {
 protected:
  void SetUp() override {
    Cursor.CreateTable(storage_test::field_defs().add("A", aftInteger).add("B", aftInteger).add("NAME", aftString, 10),
                       TVDRIndexDefs(), TVDRConstraintDefs());
    Cursor.Open();
    AddIndex(1, {{"A"}});
    AddIndex(2, {{"A", true}});
    AddIndex(3, {{"A"}, {"B"}});
    AddIndex(4, {{"NAME", false, true}});
    TVDRIndexDef* Temporary = AddIndex(5, {{"B"}});
    Temporary->FTemporary = true;
    Temporary->FSessionID = 7;
  }
  TVDRIndexDef* AddIndex(int32_t Id, std::vector<index_column> Columns) {
    TVDRIndexDef* Def = Indexes.AddCreated();
    Def->FName = "I" + std::to_string(Id);
    Def->FObjectID = Id;
    for (const index_column& C : Columns) Def->FIndexColumns.push_back({C.Name, C.Descending, C.CaseInsensitive, 0});
    return Def;
  }
  // "index:condition:key,key" for each derived condition, in order.
  std::vector<std::string> Describe(const TVDRScanSearchConditionArray& Conditions) {
    std::vector<std::string> Result;
    for (int32_t n = 0; n < Conditions.Count(); ++n) {
      const TVDRScanSearchCondition& C = Conditions[n];
      if (!C.IsKeyCondition()) continue;
      std::string Text = std::to_string(C.IndexID) + ":" + std::to_string(C.Condition) + ":";
      uint8_t* Saved = Cursor.FCurrentRecordBuffer;
      Cursor.FCurrentRecordBuffer = C.KeyRecordBuffer;
      for (int32_t k = 0; k < C.KeyFieldCount; ++k) {
        TVDRVariant Key;
        Cursor.GetFieldValue(Key, FieldOf(*C.ParentExpressionNodes[k]), true);
        Text += (k ? "," : "") + sqltest::Text(Key);
      }
      Cursor.FCurrentRecordBuffer = Saved;
      Result.push_back(Text);
    }
    return Result;
  }
  int32_t FieldOf(const TVDRExprNode& Conjunct) {
    for (const auto& Child : Conjunct.Children) {
      const TVDRExprNode* N = Child.get();
      if ((N->Operator == doUPPER || N->Operator == doLOWER) && N->ChildCount() == 1) N = &N->Child(0);
      if (const auto* F = dynamic_cast<const TVDRExprNodeField*>(N)) return F->FieldNo();
    }
    return -1;
  }

  test_engine::Session Session;
  test_engine::DatabaseData Database;
  test_engine::Cursor Cursor{Database, Session, "T"};
  TVDRIndexDefs Indexes;
};

TEST_F(ScanConditions, ConjunctsBecomeKeyConditionsOfTheIndexesTheyFit) {
  const std::string Gt = std::to_string(scGreater), Lt = std::to_string(scLower), Eq = std::to_string(scEqual);
  const std::string Ge = std::to_string(scGreaterEqual), Le = std::to_string(scLowerEqual);
  struct row {
    const char* Filter;
    int32_t SessionID;
    std::vector<std::string> Conditions;
  };
  const std::vector<row> Rows = {
      {"A > 5", 3, {"1:" + Gt + ":5", "2:" + Lt + ":5", "3:" + Gt + ":5"}},
      {"5 < A", 3, {"1:" + Gt + ":5", "2:" + Lt + ":5", "3:" + Gt + ":5"}},
      {"A <> 5", 3, {}},
      {"A = B", 3, {}},
      {"A = 1 OR A = 2", 3, {}},
      {"NAME LIKE 'x%'", 3, {}},
      // Only equalities carry a condition on to the next index column.
      {"A = 1 AND B = 2", 3, {"1:" + Eq + ":1", "2:" + Eq + ":1", "3:" + Eq + ":1,2"}},
      {"A > 1 AND B = 2", 3, {"1:" + Gt + ":1", "2:" + Lt + ":1", "3:" + Gt + ":1"}},
      {"A = 1 AND B IS NULL", 3, {"1:" + Eq + ":1", "2:" + Eq + ":1", "3:" + Eq + ":1,<null>"}},
      {"A IS NOT NULL", 3, {"1:" + Gt + ":<null>", "2:" + Lt + ":<null>", "3:" + Gt + ":<null>"}},
      // A temporary index serves only the session that made it.
      {"B = 2", 3, {}},
      {"B = 2", 7, {"5:" + Eq + ":2"}},
      // Case-insensitive index: reached through UPPER with an upper-case
      // constant only.
      {"UPPER(NAME) = 'SMITH'", 3, {"4:" + Eq + ":SMITH"}},
      {"UPPER(NAME) = 'Smith'", 3, {}},
      {"NAME = 'SMITH'", 3, {}},
      {"UPPER(NAME) = 'ABCDEFGHIJKLMNOPQRSTUVWXYZ'", 3, {}},
      // BETWEEN of constants: a closed range of every index leading with
      // the field; not for bounds the field cannot hold, text, NOT BETWEEN
      // or a bound that is another column.
      {"A BETWEEN 2 AND 5", 3, {"1:" + Ge + ":2", "1:" + Le + ":5", "2:" + Le + ":2", "2:" + Ge + ":5",
                                "3:" + Ge + ":2", "3:" + Le + ":5"}},
      {"B BETWEEN 1 AND 2", 3, {}},
      {"B BETWEEN 1 AND 2", 7, {"5:" + Ge + ":1", "5:" + Le + ":2"}},
      {"A BETWEEN 2.5 AND 5", 3, {}},
      {"A NOT BETWEEN 2 AND 5", 3, {}},
      {"A BETWEEN B AND 5", 3, {}},
      {"NAME BETWEEN 'a' AND 'b'", 3, {}},
  };
  for (const row& R : Rows) {
    TVDRExpression E;
    E.ParseForFilter(Cursor, R.Filter, false, false);
    vdr::sql_search_expression Search(E, Cursor);
    TVDRScanSearchConditionArray Conditions;
    Conditions.AddExpression(&Search);
    Conditions.CreateIndexScanConditionsFromExpressions(Indexes, R.SessionID);
    EXPECT_EQ(Describe(Conditions), R.Conditions) << R.Filter << " session " << R.SessionID;
    // Asked without making the keys, the answer is the same.
    EXPECT_EQ(Search.CanUseIndex(Indexes, R.SessionID), !R.Conditions.empty()) << R.Filter;
  }
}

TEST_F(ScanConditions, ChosenConjunctsLeaveTheTreeForTheScanAndComeBack) {
  Cursor.Insert({"1", "4", "x"});
  Cursor.Insert({"2", "1", "y"});
  struct row {
    const char* Filter;
    bool EmptyDuringScan;
    std::vector<bool> DuringScan;  // the conjuncts left, per record
  };
  for (const row& R : {row{"A = 1", true, {}}, row{"A = 1 AND B > 3", false, {true, false}}}) {
    TVDRExpression E;
    E.ParseForFilter(Cursor, R.Filter, false, false);
    vdr::sql_search_expression Search(E, Cursor);
    TVDRScanSearchConditionArray Conditions;
    Conditions.AddExpression(&Search);
    Conditions.CreateIndexScanConditionsFromExpressions(Indexes, 3);
    int32_t Start = 1, End = -1;  // the condition on index 1
    ASSERT_EQ(Conditions[Start].IndexID, 1) << R.Filter;
    Conditions.RemoveUnusedConditionsCreatedFromExpressions(Start, End);
    Conditions.ExtractChosenConditionsFromExpressions(Start, End);
    EXPECT_EQ(Search.IsEmpty(), R.EmptyDuringScan) << R.Filter;
    for (size_t k = 0; k < R.DuringScan.size(); ++k) {
      Cursor.SetRecNo(static_cast<int64_t>(k + 1));
      Cursor.GetRecordBuffer(grmCurrent);
      Search.BindRecordBuffer(Cursor.FCurrentRecordBuffer);
      EXPECT_EQ(Search.Evaluate(), R.DuringScan[k]) << R.Filter << " record " << k + 1;
    }
    Conditions.ReturnExtractedConditionsToExpressions(Start, End);
    EXPECT_FALSE(Search.IsEmpty());
    Cursor.SetRecNo(2);
    Cursor.GetRecordBuffer(grmCurrent);
    Search.BindRecordBuffer(Cursor.FCurrentRecordBuffer);
    EXPECT_FALSE(Search.Evaluate()) << R.Filter;
  }
}

// A pattern with a literal start gives a range of every case-sensitive
// index on its field: from the start to the start with its last character
// replaced by the next digit or letter; the pattern itself stays a filter.
TEST_F(ScanConditions, TextPatternsWithALiteralStartGiveARange) {
  AddIndex(6, {{"NAME"}});
  AddIndex(7, {{"NAME", true}});
  const std::string Ge = std::to_string(scGreaterEqual), Lt = std::to_string(scLower),
                    Le = std::to_string(scLowerEqual), Gt = std::to_string(scGreater);
  const auto range = [&](const std::string& From, const std::string& To) {
    return std::vector<std::string>{"6:" + Ge + ":" + From, "6:" + Lt + ":" + To, "7:" + Le + ":" + From,
                                    "7:" + Gt + ":" + To};
  };
  struct row {
    const char* Filter;
    std::vector<std::string> Conditions;
  };
  const std::vector<row> Rows = {
      {"NAME LIKE 'x%'", range("x", "y")},
      {"NAME LIKE 'Mü%'", range("Mü", "Mv")},
      {"NAME LIKE 'M9%'", range("M9", "Ma")},
      {"NAME LIKE 'a c%'", range("a c", "a d")},
      {"NAME LIKE 'ab_d%'", range("ab", "ac")},
      {"NAME LIKE 'ab%d'", range("ab", "ac")},
      {"NAME LIKE 'abc'", range("abc", "abd")},
      {"NAME LIKE 'a!%b%' ESCAPE '!'", range("a%b", "a%c")},
      // Nothing sorts right after "z" here: the range stays open.
      {"NAME LIKE 'Mz%'", {"6:" + Ge + ":Mz", "7:" + Le + ":Mz"}},
      {"NAME LIKE '%x'", {}},
      {"NAME LIKE '_x%'", {}},
      {"NAME NOT LIKE 'x%'", {}},
      // A prefix longer than the field is no key.
      {"NAME LIKE 'abcdefghijk%'", {}},
  };
  for (const row& R : Rows) {
    TVDRExpression E;
    E.ParseForFilter(Cursor, R.Filter, false, false);
    vdr::sql_search_expression Search(E, Cursor);
    TVDRScanSearchConditionArray Conditions;
    Conditions.AddExpression(&Search);
    Conditions.CreateIndexScanConditionsFromExpressions(Indexes, 3);
    EXPECT_EQ(Describe(Conditions), R.Conditions) << R.Filter;
    EXPECT_EQ(Search.CanUseIndex(Indexes, 3), !R.Conditions.empty()) << R.Filter;
  }
}

// The index order of the German collation puts "Muller 15" between
// "Müller 1" and "Müller 2", and case variants beside each other: the
// range of a pattern holds texts the pattern does not match, so the
// pattern decides each hit. A hit whose text starts with the very
// characters of the pattern is taken without evaluating it; the answer
// stays the evaluated one for every record, pattern, case and width.
TEST(PrefixPatterns, AHitIsTakenAsTheEvaluatedPatternWouldTakeIt) {
  test_engine::Session Session;
  test_engine::DatabaseData Database;
  test_engine::Cursor Cursor{Database, Session, "P"};
  Cursor.CreateTable(storage_test::field_defs().add("N", aftString, 8).add("W", aftWideString, 8),
                     TVDRIndexDefs(), TVDRConstraintDefs());
  Cursor.Open();
  const std::optional<std::string> Texts[] = {"Müller 1", "Muller 1", "müller", "MÜLLER", "Müllers", "Mü",
                                              "Straße",   "Strasse",  std::nullopt, "ab%c", "ab_c", "abcdefgh",
                                              "ab",       "Mü\xE2\x82\xAC"};
  for (const std::optional<std::string>& Text : Texts) {
    Cursor.InternalInitRecord(Cursor.FCurrentRecordBuffer, true);
    if (Text) {
      TVDRVariant Value(bftWideVarchar);
      Value.SetAsWideString(Utf8ToWide(*Text));
      Cursor.SetFieldValue(Value, 0, true);
      Cursor.SetFieldValue(Value, 1, true);
    }
    Cursor.InternalPost(true);
  }
  const char* const Patterns[] = {
      "{c} LIKE 'Mü%'",       "{c} LIKE 'Mu%'",        "{c} LIKE 'mü%'",       "{c} LIKE 'MÜ%'",
      "{c} LIKE 'Müller 1%'", "{c} LIKE 'Straß%'",     "{c} LIKE 'Stras%'",    "{c} LIKE 'ab%'",
      "{c} LIKE 'ab\\%%' ESCAPE '\\'", "{c} LIKE 'ab_%'", "{c} LIKE 'abcdefgh%'", "{c} LIKE 'abcdefghi%'",
      "{c} LIKE '%'",         "{c} NOT LIKE 'Mü%'",    "{c} LIKE 'Mü€%'",      "{c} = 'Mü'",
  };
  for (const char* Column : {"N", "W"}) {
    for (const char* Pattern : Patterns) {
      std::string Filter = Pattern;
      Filter.replace(Filter.find("{c}"), 3, Column);
      for (const bool CaseInsensitive : {false, true}) {
        TVDRExpression Plain, Searched;
        Plain.ParseForFilter(Cursor, Filter, CaseInsensitive, false);
        Searched.ParseForFilter(Cursor, Filter, CaseInsensitive, false);
        vdr::sql_search_expression Search(Searched, Cursor);
        for (int64_t RecNo = 1; RecNo <= static_cast<int64_t>(std::size(Texts)); ++RecNo) {
          Cursor.SetRecNo(RecNo);
          Cursor.GetRecordBuffer(grmCurrent);
          Plain.AssignCursorBuffer(Cursor.FCurrentRecordBuffer, false);
          Search.BindRecordBuffer(Cursor.FCurrentRecordBuffer);
          EXPECT_EQ(Search.Evaluate(), Plain.GetResult())
              << Filter << (CaseInsensitive ? " ignoring case" : "") << ", record " << RecNo;
        }
      }
    }
  }
}

// Both ends of the range stand for the one pattern: it stays in the tree
// during the scan and is there once afterwards.
TEST_F(ScanConditions, PatternBehindBothEndsStaysInTheTreeOnce) {
  AddIndex(6, {{"NAME"}});
  Cursor.Insert({"1", "4", "xa"});
  Cursor.Insert({"2", "1", "x"});
  Cursor.Insert({"3", "1", "ya"});
  struct row {
    const char* Filter;
    int32_t Start;  // the two conditions on one index
    int32_t Count;
    int32_t Operands;
  };
  for (const row& R : {row{"NAME LIKE 'xa%'", 1, 3, 2}, row{"NAME LIKE 'x_%'", 1, 3, 2}}) {
    TVDRExpression E;
    E.ParseForFilter(Cursor, R.Filter, false, false);
    vdr::sql_search_expression Search(E, Cursor);
    TVDRScanSearchConditionArray Conditions;
    Conditions.AddExpression(&Search);
    Conditions.CreateIndexScanConditionsFromExpressions(Indexes, 3);
    int32_t Start = R.Start, End = R.Start + 1;
    ASSERT_EQ(Conditions.Count(), R.Count) << R.Filter;
    ASSERT_EQ(Conditions[Start].IndexID, Conditions[End].IndexID) << R.Filter;
    Conditions.RemoveUnusedConditionsCreatedFromExpressions(Start, End);
    Conditions.ExtractChosenConditionsFromExpressions(Start, End);
    for (int32_t Pass = 0; Pass < 2; ++Pass) {
      const std::vector<bool> Expected = {true, false, false};
      for (size_t k = 0; k < Expected.size(); ++k) {
        Cursor.SetRecNo(static_cast<int64_t>(k + 1));
        Cursor.GetRecordBuffer(grmCurrent);
        Search.BindRecordBuffer(Cursor.FCurrentRecordBuffer);
        EXPECT_EQ(Search.Evaluate(), Expected[k]) << R.Filter << " record " << k + 1 << " pass " << Pass;
      }
      if (Pass == 0) Conditions.ReturnExtractedConditionsToExpressions(Start, End);
    }
    ASSERT_NE(E.Root(), nullptr);
    // The conjunct's own operands, nothing appended.
    EXPECT_EQ(E.Root()->ChildCount(), R.Operands) << R.Filter;
  }
}

// A chosen conjunct the range answers exactly (a number, date or flag
// against a constant that is not null) leaves the tree for the scan; a
// bound whose range is open towards the nulls stays unless the other end
// closes it, and so does a BETWEEN with one end chosen; a text pattern
// stays whatever its range, as its expression tells before the choice.
// Each conjunct is there once afterwards and the condition decides as
// before.
TEST_F(ScanConditions, ConjunctsTheRangeAnswersLeaveTheTreeForTheScan) {
  AddIndex(6, {{"NAME"}});
  Cursor.Insert({"1", "4", "xa"});
  Cursor.Insert({"2", "1", "x"});
  Cursor.Insert({"", "1", "ya"});
  Cursor.Insert({"3", "", "y"});
  struct row {
    const char* Filter;
    int32_t IndexID;  // the chosen conditions: the first one or two on it
    int32_t Ends;
    int32_t LeftDuringScan;  // conjuncts left in the tree
    // Known before the choice: a chosen end's conjunct stays whatever.
    bool TestsEveryHit = false;
  };
  const row Rows[] = {
      {"A BETWEEN 1 AND 2", 1, 2, 0},
      {"A BETWEEN 1 AND 2", 2, 2, 0},
      {"A BETWEEN 1 AND 2", 1, 1, 1},
      {"A > 1", 1, 1, 0},
      {"A >= 1", 2, 1, 0},
      {"2 > A", 1, 1, 1},
      {"A < 2", 1, 1, 1},
      {"A <= 2", 2, 1, 1},
      {"A < 3 AND A >= 2", 1, 2, 0},
      {"A < 3 AND 1 < A", 2, 2, 0},
      {"A <= 3 AND A IS NOT NULL", 1, 2, 0},
      {"A < 3 AND A BETWEEN 2 AND 5", 1, 2, 1},
      {"A < 3 AND A > 1 AND B = 1", 1, 2, 1},
      {"A > NULL", 1, 1, 1},
      {"A < 3 AND A > NULL", 1, 2, 2},
      {"NAME > 'x'", 6, 1, 1},
      {"NAME >= 'x' AND NAME < 'y'", 6, 2, 2},
      {"NAME LIKE 'x%'", 6, 2, 1, true},
      {"NAME LIKE 'x_%'", 6, 2, 1, true},
      {"NAME LIKE 'x%' AND A > 1", 6, 2, 2, true},
      {"NAME LIKE 'x%' AND A > 1", 1, 1, 1},
  };
  for (const row& R : Rows) {
    TVDRExpression E;
    E.ParseForFilter(Cursor, R.Filter, false, false);
    vdr::sql_search_expression Search(E, Cursor);
    const auto evaluate_each = [&] {
      std::vector<bool> Results;
      for (int64_t RecNo = 1; RecNo <= 4; ++RecNo) {
        Cursor.SetRecNo(RecNo);
        Cursor.GetRecordBuffer(grmCurrent);
        Search.BindRecordBuffer(Cursor.FCurrentRecordBuffer);
        Results.push_back(Search.Evaluate());
      }
      return Results;
    };
    const auto conjuncts = [&] {
      const TVDRExprNode* Root = E.Root();
      return !Root ? 0 : Root->Operator == doAND ? Root->ChildCount() : 1;
    };
    const std::vector<bool> Before = evaluate_each();
    const int32_t Conjuncts = conjuncts();
    TVDRScanSearchConditionArray Conditions;
    Conditions.AddExpression(&Search);
    Conditions.CreateIndexScanConditionsFromExpressions(Indexes, 3);
    int32_t Start = -1, End = -1;
    for (int32_t n = 0; n < Conditions.Count(); ++n) {
      if (!Conditions[n].IsKeyCondition() || Conditions[n].IndexID != R.IndexID) continue;
      if (Start == -1) Start = n;
      else if (End == -1 && R.Ends == 2) End = n;
    }
    ASSERT_NE(Start, -1) << R.Filter;
    ASSERT_EQ(End != -1, R.Ends == 2) << R.Filter;
    const bool TestsEveryHit =
        Search.TestsEveryHitOf(Conditions[Start]) || (End != -1 && Search.TestsEveryHitOf(Conditions[End]));
    EXPECT_EQ(TestsEveryHit, R.TestsEveryHit) << R.Filter << " index " << R.IndexID;
    Conditions.RemoveUnusedConditionsCreatedFromExpressions(Start, End);
    Conditions.ExtractChosenConditionsFromExpressions(Start, End);
    EXPECT_EQ(conjuncts(), R.LeftDuringScan) << R.Filter << " index " << R.IndexID;
    EXPECT_EQ(Search.IsEmpty(), R.LeftDuringScan == 0) << R.Filter;
    Conditions.ReturnExtractedConditionsToExpressions(Start, End);
    EXPECT_EQ(conjuncts(), Conjuncts) << R.Filter << " index " << R.IndexID;
    EXPECT_EQ(evaluate_each(), Before) << R.Filter << " index " << R.IndexID;
  }
}

// Reading a conjunct on UPPER marks its comparison case-insensitive: asked
// only whether an index serves the filter, every conjunct is read as when
// the conditions are made, not just those up to the first that answers.
TEST_F(ScanConditions, AskingWhetherAnIndexServesReadsEveryConjunct) {
  TVDRExpression E;
  E.ParseForFilter(Cursor, "A = 1 AND UPPER(NAME) = 'SMITH'", false, false);
  vdr::sql_search_expression Search(E, Cursor);
  ASSERT_EQ(E.Root()->ChildCount(), 2);
  EXPECT_FALSE(E.Root()->Child(1).FCaseInsensitive);
  EXPECT_TRUE(Search.CanUseIndex(Indexes, 3));
  EXPECT_TRUE(E.Root()->Child(1).FCaseInsensitive);
}

TEST_F(ScanConditions, ConjunctOnAnUnboundFieldIsRefused) {
  auto Compare = std::make_unique<TVDRExprNodeComparison>(
      doEQ, std::make_unique<TVDRExprNodeField>(nullptr, "", "A"), std::make_unique<TVDRExprNodeConst>(), true,
      false, false);
  Compare->Child(1).Value.SetAsInteger(1);
  TVDRExpression E(std::move(Compare));
  vdr::sql_search_expression Search(E, Cursor);
  TVDRScanSearchConditionArray Conditions;
  Conditions.AddExpression(&Search);
  EXPECT_EQ(sqltest::ErrorOf([&] { Conditions.CreateIndexScanConditionsFromExpressions(Indexes, 3); }),
            std::make_pair(20054, std::string("Pointer is nil")));
  // Asked only whether an index serves it, it is refused alike.
  EXPECT_EQ(sqltest::ErrorOf([&] { Search.CanUseIndex(Indexes, 3); }),
            std::make_pair(20054, std::string("Pointer is nil")));
}

}  // namespace
