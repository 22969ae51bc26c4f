/*
 * Runs the whole command line program in-process through SltProgram::run, with real script and
 * list files in a temporary directory. The fixture writes the files, passes the arguments and
 * captures both output streams. The tests then compare exit code, printed failures and counts, and
 * error messages.
 */
#include "tests/conformance/SltProgram.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace conformance {
namespace {

namespace fs = std::filesystem;

// On SQLite the two statements pass and the guarded query is skipped, which gives 2 passed, 0
// failed, 1 skipped.
const char* const kPassing =
    "statement ok\n"
    "CREATE TABLE t(a INTEGER)\n"
    "\n"
    "statement ok\n"
    "INSERT INTO t VALUES(1)\n"
    "\n"
    "skipif sqlite\n"
    "query I nosort\n"
    "SELECT 'other engines only'\n"
    "----\n"
    "0\n";

const char* const kFailing =
    "query I nosort\n"
    "SELECT 1\n"
    "----\n"
    "2\n"
    "\n"
    "query I nosort\n"
    "SELECT 3\n"
    "----\n"
    "3\n";

class SltProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running at the same time out of each other's directory.
    // Tests within one process reuse the name, so TearDown has to empty it.
    dir_ = fs::temp_directory_path() / ("sqllogic-test-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string write(const std::string& name, const std::string& text) {
    fs::path path = dir_ / name;
    // The unnamed stream closes at the end of this statement, so the text is on disk before the
    // program opens the file.
    std::ofstream(path) << text;
    return path.string();
  }

  int run(const std::vector<std::string>& args) {
    // Clearing both streams first makes each expectation see the output of the latest run alone.
    out_.str({});
    err_.str({});
    return SltProgram::run(args, out_, err_);
  }

  fs::path dir_;
  std::ostringstream out_;
  std::ostringstream err_;
};

TEST_F(SltProgramTest, PrintsOneCountLinePerScriptAndFailsOnAnyFailure) {
  std::string passing = write("passing.test", kPassing);
  std::string failing = write("failing.test", kFailing);

  EXPECT_EQ(run({"--engine", "sqlite", passing}), SltProgram::kAllPassed);
  EXPECT_EQ(out_.str(), passing + ": 2 passed, 0 failed, 1 skipped\n");

  // Without --engine the skipif sqlite guard still applies, so the default engine goes by that
  // name. One failing script decides the exit code even though the other passes.
  EXPECT_EQ(run({failing, passing}), SltProgram::kFailures);
  EXPECT_EQ(out_.str(), failing + ":1: expected 1 values [2], got 1 values [1]\n" + failing +
                            ": 1 passed, 1 failed, 0 skipped\n" + passing + ": 2 passed, 0 failed, 1 skipped\n");
  EXPECT_EQ(err_.str(), "");
}

TEST_F(SltProgramTest, DeviationListTurnsListedFailuresIntoSkips) {
  std::string failing = write("failing.test", kFailing);
  // The bare file name matches the full path given to the program, and the SQL text selects the
  // first query but not SELECT 3.
  std::string list = write("deviations.txt", "failing.test | sql SELECT 1 | engine counts from two\n");

  EXPECT_EQ(run({"--deviations", list, failing}), SltProgram::kAllPassed);
  EXPECT_EQ(out_.str(), failing + ": 1 passed, 0 failed, 1 skipped\n");

  // With --verbose the listed difference is also printed with its reason; the counts and exit code
  // stay the same.
  EXPECT_EQ(run({"--verbose", "--deviations", list, failing}), SltProgram::kAllPassed);
  EXPECT_EQ(out_.str(), failing + ":1: intended (engine counts from two): expected 1 values [2], got 1 values [1]\n" +
                            failing + ": 1 passed, 0 failed, 1 skipped\n");
}

TEST_F(SltProgramTest, UnusableArgumentsAndFilesStopWithoutCounts) {
  std::string passing = write("passing.test", kPassing);
  std::string broken = write("broken.test", "statement perhaps\nSELECT 1\n");
  std::string bad_list = write("bad.txt", "passing.test | line 1\n");
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const Case cases[] = {
      {{}, "sqllogic: no scripts given"},
      {{"--engine", "nosuchengine", passing}, "sqllogic: unknown engine nosuchengine"},
      {{"--engine"}, "sqllogic: unknown or incomplete option --engine"},
      {{"--fast", passing}, "sqllogic: unknown or incomplete option --fast"},
      {{(dir_ / "missing.test").string()}, "sqllogic: cannot read script " + (dir_ / "missing.test").string()},
      {{broken}, "sqllogic: " + broken + ":1: statement needs 'ok' or 'error'"},
      {{"--deviations", bad_list, passing},
       "sqllogic: " + bad_list + ":1: expected '<script pattern> | <selector> | <reason>'"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(run(c.args), SltProgram::kUnusable) << c.message;
    // Only the first line of the error output is compared, so more text may follow it.
    EXPECT_EQ(err_.str().substr(0, err_.str().find('\n')), c.message);
    // Even where a readable passing script is among the arguments, no count line may appear.
    EXPECT_EQ(out_.str(), "");
  }
}

}  // namespace
}  // namespace conformance
