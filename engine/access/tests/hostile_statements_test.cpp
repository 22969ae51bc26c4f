// Statements built to break the engine: deep nesting, long chains, patterns
// that make a naive matcher backtrack, huge arguments and sizes. Each must
// end with its right result or a clean engine error, and leave the stored
// rows as they were.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/access/VDRDatabase.h"
#include "engine/access/VDRQuery.h"
#include "engine/foundation/VDRError.h"
#include "engine/foundation/VDRMemoryManager.h"

namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

// Count times Item, with Separator between them.
std::string chain(std::string_view Item, std::string_view Separator, size_t Count) {
  std::string Text;
  // The separator goes in before each item but the first, so chain("a", ",", 3) gives "a,a,a" and
  // a Count of 0 gives an empty text.
  for (size_t k = 0; k < Count; ++k) (Text += k ? Separator : "") += Item;
  return Text;
}

std::string repeat(std::string_view Piece, size_t Count) { return chain(Piece, "", Count); }

// Before k After for k = 0 .. Count - 1, with Separator between them.
std::string numbered(std::string_view Before, std::string_view After, std::string_view Separator, size_t Count) {
  std::string Text;
  // Works like chain, with the running number between Before and After: numbered("e e", "", ", ",
  // 3) gives "e e0, e e1, e e2", which lists table e under three aliases.
  for (size_t k = 0; k < Count; ++k) ((Text += k ? Separator : "") += Before) += std::to_string(k) += After;
  return Text;
}

// The statements run in order; the last one gives Rows, or fails with Code
// (and a message that holds Says) when Code is not 0; every statement before
// it must succeed.
struct hostile_case {
  // Serves as the test's name suffix and as part of its folder name, so it must be unique and hold
  // letters and digits only.
  std::string Name;
  // A function rather than the texts themselves: the test body calls it, so the huge statements
  // are built only when their case runs.
  std::function<Lines()> Statements;
  // Written as Run returns them, fields joined by "|". A case that expects an error leaves this
  // empty, because the failing Run assigns nothing.
  Lines Rows;
  int32_t Code = 0;
  std::string Says = "";
};

// Lets GoogleTest print a case by its name in its messages instead of dumping the bytes of the
// struct.
std::ostream& operator<<(std::ostream& Out, const hostile_case& Case) { return Out << Case.Name; }

constexpr int32_t kNestedTooDeeply = 30509;
constexpr int32_t kCreateFailed = 30248;
// A create refused for its record size reports kCreateFailed as its code and names this error only
// in its message, so those cases check both.
constexpr const char* kRecordTooLarge = "Native error: 20174";

// t(a INTEGER, s VARCHAR(250), m MEMO) with an index on a: rows 1..50 hold
// "s<n>" and "memo<n>", row 51 "long" and 100,000 times "a". e(x) is empty.
// The engine may take no more than 256 MB of memory for any of them.
class HostileStatements : public testing::TestWithParam<hostile_case> {
 protected:
  void SetUp() override {
    // The limit belongs to the shared MemoryManager, not to this database, so the old value is
    // saved before it is replaced and TearDown puts it back.
    memory_limit_ = MemoryManager.MaxMemorySize();
    MemoryManager.SetMaxMemorySize(int64_t{256} << 20);
    // The process id and the case name keep test processes that run at the same time out of each
    // other's files.
    folder_ = fs::temp_directory_path() / ("zr_access_hostile_" + std::to_string(::getpid()) + "_" + GetParam().Name);
    fs::create_directories(folder_);
    database_ = std::make_unique<TVDRDatabase>();
    database_->SetDatabaseName("Firma");
    database_->SetDatabaseFileName((folder_ / "firma.vdr").string());
    database_->CreateDatabase();
    database_->Open();
    Run("CREATE TABLE t (a INTEGER, s VARCHAR(250), m MEMO)");
    Run("CREATE INDEX ta ON t (a)");
    Run("CREATE TABLE e (x INTEGER)");
    // One transaction holds all 51 inserts, and it is committed before the test body starts, so
    // the hostile statement meets stored rows.
    database_->StartTransaction();
    for (int n = 1; n <= 50; ++n)
      Run("INSERT INTO t (a, s, m) VALUES (" + std::to_string(n) + ", 's" + std::to_string(n) + "', 'memo" +
          std::to_string(n) + "')");
    // This memo holds no "b", so a LIKE pattern that ends in "b" can match no row, yet a naive
    // matcher would try a great many ways to split the "a"s first.
    Run("INSERT INTO t (a, s, m) VALUES (51, 'long', '" + repeat("a", 100000) + "')");
    database_->Commit();
  }
  void TearDown() override {
    // The database goes before its folder is removed, since its file lies in there.
    database_.reset();
    fs::remove_all(folder_);
    MemoryManager.SetMaxMemorySize(memory_limit_);
  }

  // Only a text that begins with exactly "SELECT" is opened and read. Anything else, a lower-case
  // select or a leading blank included, is executed and gives one line with the number of affected
  // rows.
  Lines Run(const std::string& Sql) {
    TVDRQuery Query;
    Query.SetDatabaseName("Firma");
    Query.SetParamCheck(false);
    Query.SQL().SetText(Sql);
    if (Sql.rfind("SELECT", 0) != 0) {
      Query.ExecSQL();
      return {std::to_string(Query.RowsAffected())};
    }
    Query.Open();
    Lines Rows;
    for (Query.First(); !Query.Eof(); Query.Next()) {
      std::string Row;
      // At most three fields go into a row's text, so SelectList2000, with its 2000 columns,
      // compares against just "1|1|1".
      for (int k = 0; k < Query.FieldCount() && k < 3; ++k)
        Row += (k ? "|" : "") + (Query.Fields()[k].IsNull() ? std::string("null") : Query.Fields()[k].AsString());
      Rows.push_back(Row);
    }
    return Rows;
  }

 private:
  int64_t memory_limit_ = 0;
  fs::path folder_;
  std::unique_ptr<TVDRDatabase> database_;
};

TEST_P(HostileStatements, EndsWithItsResultOrAnEngineError) {
  const hostile_case& Case = GetParam();
  const Lines Statements = Case.Statements();
  // The preparing statements run outside the try block, so an error in one of them fails the test
  // instead of passing for the expected one.
  for (size_t k = 0; k + 1 < Statements.size(); ++k) Run(Statements[k]);
  Lines Rows;
  int32_t Code = 0;
  std::string Message;
  try {
    // Only an EVDRException counts as a clean engine error. Any other exception leaves the body
    // and fails the test. On success Code stays 0, on failure Rows stays empty.
    Rows = Run(Statements.back());
  } catch (const EVDRException& E) {
    Code = E.NativeError();
    Message = E.what();
  }
  EXPECT_EQ(Code, Case.Code) << Message;
  EXPECT_NE(Message.find(Case.Says), std::string::npos) << Message;
  EXPECT_EQ(Rows, Case.Rows);
  // The numbers 1 to 51 add up to 51 * 52 / 2 = 1326, and as text "s9" sorts after "s50" and
  // "long". Running this after a failure also shows that the database still answers.
  EXPECT_EQ(Run("SELECT COUNT(*), SUM(a), MAX(s) FROM t"), Lines{"51|1326|s9"});
  EXPECT_EQ(Run("SELECT LENGTH(m) FROM t WHERE a = 51"), Lines{"100000"});
}

Lines One(std::string Sql) { return Lines{std::move(Sql)}; }

// Depth IN subqueries, each in the one before; the innermost holds 1 and 2.
std::string NestedIn(size_t Depth) {
  // NestedIn(1) ends in "a IN (SELECT a FROM t WHERE a IN (1, 2))". Each level passes on the same
  // two values, so the count is 2 at every depth the engine accepts.
  return "SELECT COUNT(*) FROM t WHERE a IN " + repeat("(SELECT a FROM t WHERE a IN ", Depth) + "(1, 2)" +
         repeat(")", Depth);
}

// e0.x = e1.x AND e1.x = e2.x ... up to the last of Count tables.
std::string LinkedTables(size_t Count) {
  std::string Text;
  // Comparing k + 1 with Count avoids Count - 1, which would wrap for 0. Three tables give two
  // conditions, and the names e0, e1 and so on must match the aliases that numbered makes.
  for (size_t k = 0; k + 1 < Count; ++k)
    Text += (k ? " AND e" : "e") + std::to_string(k) + ".x = e" + std::to_string(k + 1) + ".x";
  return Text;
}

// The pattern goes into the literal as it is, so it must not hold a single quote.
std::string MemoLike(const std::string& Pattern) { return "SELECT COUNT(*) FROM t WHERE m LIKE '" + Pattern + "'"; }

// Several cases mark where a limit lies: 12 nested subqueries run and 13 are refused, 3,000 ORs
// run and 100,000 are refused, while equally long chains of AND, + and || must give their result.
// The counts follow from the rows: a > 1 leaves 50 of 51, and the numbers 0 to 2999 cover all 51.
// A pattern of 1,048,576 underscores asks for more characters than the longest memo's 100,000, so
// it finds none.
const hostile_case kCases[] = {
    {"UpperNested100k",
     [] { return One("SELECT " + repeat("UPPER(", 100000) + "s" + repeat(")", 100000) + " FROM t"); },
     {},
     kNestedTooDeeply},
    {"OrChain100k",
     [] { return One("SELECT COUNT(*) FROM t WHERE " + numbered("a = ", "", " OR ", 100000)); },
     {},
     kNestedTooDeeply},
    {"OrChain3000", [] { return One("SELECT COUNT(*) FROM t WHERE " + numbered("a = ", "", " OR ", 3000)); }, {"51"}},
    {"MulChain100k",
     [] { return One("SELECT " + chain("a", " * ", 100000) + " FROM t WHERE a = 1"); },
     {},
     kNestedTooDeeply},
    {"AndChain100k", [] { return One("SELECT COUNT(*) FROM t WHERE " + chain("a > 1", " AND ", 100000)); }, {"50"}},
    {"PlusChain100k", [] { return One("SELECT " + chain("a", " + ", 100000) + " FROM t WHERE a = 1"); }, {"100000"}},
    {"ConcatChain100k",
     [] { return One("SELECT LENGTH(" + chain("'x'", " || ", 100000) + ") FROM t WHERE a = 1"); },
     {"100000"}},
    {"NotChain100k", [] { return One("SELECT COUNT(*) FROM t WHERE " + repeat("NOT ", 100000) + "a = 1"); }, {}, 30066},
    {"MinusChain100k", [] { return One("SELECT " + repeat("- ", 100000) + "1 FROM t WHERE a = 1"); }, {}, 30164},
    {"CaseNested100k",
     [] {
       // Each CASE stands in the THEN branch of the one before, so the depth equals the repeat
       // count and every level needs its own ELSE and END.
       return One("SELECT " + repeat("CASE WHEN a = 1 THEN ", 100000) + "1" + repeat(" ELSE 0 END", 100000) +
                  " FROM t");
     },
     {},
     kNestedTooDeeply},
    {"Parens100k",
     [] { return One("SELECT * FROM t WHERE " + repeat("(", 100000) + "a = 1" + repeat(")", 100000)); },
     {},
     kNestedTooDeeply},
    {"SubqueryNested10k", [] { return One(NestedIn(10000)); }, {}, kNestedTooDeeply},
    {"SubqueryNested12", [] { return One(NestedIn(12)); }, {"2"}},
    {"SubqueryNested13", [] { return One(NestedIn(13)); }, {}, kNestedTooDeeply},
    {"InList100k",
     [] { return One("SELECT COUNT(*) FROM t WHERE a IN (" + numbered("", "", ",", 100000) + ")"); },
     {"51"}},
    {"LikeHalfMegabytePercentA", [] { return One(MemoLike(repeat("%a", 512 * 1024) + "b")); }, {"0"}},
    {"LikeMegabytePercent", [] { return One(MemoLike(repeat("%", 1 << 20))); }, {"51"}},
    {"LikeMegabyteUnderscore", [] { return One(MemoLike(repeat("_", 1 << 20))); }, {"0"}},
    {"LikeBacktrack40OnLongMemo", [] { return One(MemoLike(repeat("%a", 40) + "%b")); }, {"0"}},
    {"LikeBacktrackUnderscore40", [] { return One(MemoLike(repeat("%_", 40) + "b")); }, {"0"}},
    {"LikeBacktrackOn1000",
     [] {
       // The case makes a table of its own because the closing checks need t unchanged. Two "a"s
       // can be placed among 1000 in 499,500 ways, and with no "b" in the text a naive matcher
       // would try them all.
       return Lines{"CREATE TABLE lk (n INTEGER, m MEMO)",
                    "INSERT INTO lk (n, m) VALUES (1000, '" + repeat("a", 1000) + "')",
                    "SELECT COUNT(*) FROM lk WHERE m LIKE '%a%a%b'"};
     },
     {"0"}},
    {"RoundHundredMillionDigits",
     [] { return One("SELECT ROUND(123.456, 100000000) FROM t WHERE a = 1"); },
     {"123,456"}},
    {"RoundHundredThousandDigits", [] { return One("SELECT ROUND(123.456, 100000) FROM t WHERE a = 1"); }, {"123,456"}},
    {"RoundMaxIntDigits", [] { return One("SELECT ROUND(123.456, 2147483647) FROM t WHERE a = 1"); }, {"123,456"}},
    {"RoundMinIntDigits", [] { return One("SELECT ROUND(123.456, -2147483647) FROM t WHERE a = 1"); }, {"0"}},
    {"SelectList2000", [] { return One("SELECT " + chain("a", ",", 2000) + " FROM t WHERE a = 1"); }, {"1|1|1"}},
    {"Coalesce10k",
     [] { return One("SELECT COALESCE(" + chain("NULL", ",", 10000) + ", 1) FROM t WHERE a = 1"); },
     {"1"}},
    {"Coalesce100k",
     [] { return One("SELECT COALESCE(" + chain("NULL", ",", 100000) + ", 1) FROM t WHERE a = 1"); },
     {"1"}},
    {"Join300EmptyTables",
     [] { return One("SELECT COUNT(*) FROM " + numbered("e e", "", ", ", 300) + " WHERE " + LinkedTables(300)); },
     {"0"}},
    {"From300EmptyTables", [] { return One("SELECT COUNT(*) FROM " + numbered("e e", "", ", ", 300)); }, {"0"}},
    {"Parameters10k", [] { return One("SELECT " + numbered(":p", "", ", ", 10000) + " FROM t"); }, {}, 30358, "'p0'"},
    {"CreateColumns10k",
     [] { return One("CREATE TABLE wc (" + numbered("c", " INTEGER", ", ", 10000) + ")"); },
     {},
     kCreateFailed,
     kRecordTooLarge},
    {"VarcharBillion",
     [] { return One("CREATE TABLE w3 (s VARCHAR(1000000000))"); },
     {},
     kCreateFailed,
     kRecordTooLarge},
    {"VarcharMaxInt",
     [] { return One("CREATE TABLE w2 (s VARCHAR(2147483647))"); },
     {},
     kCreateFailed,
     kRecordTooLarge},
    // Each field fits the int range, their sum wraps to a one-byte record.
    {"VarcharSumPastIntRange",
     [] { return One("CREATE TABLE w4 (" + numbered("s", " VARCHAR(1073741823)", ", ", 4) + ")"); },
     {},
     kCreateFailed,
     kRecordTooLarge},
};

// The generator must return the bare case name, since SetUp builds the folder name from the same
// field.
INSTANTIATE_TEST_SUITE_P(Reproducers, HostileStatements, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<hostile_case>& Info) { return Info.param.Name; });

}  // namespace
