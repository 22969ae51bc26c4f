/*
 * Starts programs through os::Process and os::run_and_wait and checks what reaches them and what
 * comes back: arguments, working folder, exit code, ending signal and start errors. Where the
 * helper has something to show, it writes it to a file in the scratch folder, which the test reads
 * once the process has ended. A helper told to sleep does not end by itself, so its test must kill
 * it or send it a signal.
 */
#include "platform/os/Process.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>

#include "platform/os/OsError.h"
#include "platform/os/tests/OsTestSupport.h"

namespace {

using os_test::helper;
using os_test::read_file;

class ProcessTest : public os_test::ScratchTest {};

TEST_F(ProcessTest, ArgumentsArriveVerbatim) {
  // Quotes, wildcards and blanks would change if a shell took part or if the arguments were joined
  // and split again.
  const std::vector<std::string> args = {
      "with space",  "\"quoted\"", "'single'", "a;b",     "$(x)",      "`id`",    "$HOME",
      "*",           "",           "back\\slash", "a|b",  "x > y",     "\"C:\\TMP\" \"zr45v2.vdr\"",
      "NoScreen NoLogfile NoMessage", "ümlaut €", "line\nbreak", "-dash"};
  std::vector<std::string> argv = {helper, "args", file("out")};
  argv.insert(argv.end(), args.begin(), args.end());
  const auto status = os::run_and_wait(argv);
  ASSERT_EQ(status.exit_code, 0);

  std::string expected;
  // The NUL ends each argument, so an empty one still leaves a byte and a line break cannot pass
  // for a boundary.
  for (const auto& arg : args) expected += arg + '\0';
  EXPECT_EQ(read_file(file("out")), expected);
}

TEST_F(ProcessTest, ExitCodesAreReported) {
  for (const int code : {0, 1, 42, 255}) {
    const auto status = os::run_and_wait({helper, "exit", std::to_string(code)});
    EXPECT_EQ(status.exit_code, code);
    EXPECT_EQ(status.signal, 0);
  }
}

TEST_F(ProcessTest, WorkingFolderIsTheGivenOne) {
  const auto status = os::run_and_wait({helper, "cwd", file("out")}, scratch_.path());
  ASSERT_EQ(status.exit_code, 0);
  EXPECT_EQ(std::filesystem::canonical(read_file(file("out"))),
            std::filesystem::canonical(scratch_.path()));
}

TEST_F(ProcessTest, RelativeProgramPathIsOursNotTheWorkingFolders) {
  const std::string relative = std::filesystem::relative(helper).string();
  // A name without a slash would be looked up in PATH and test nothing about relative paths.
  ASSERT_NE(relative.find('/'), std::string::npos) << relative;
  const auto status = os::run_and_wait({relative, "cwd", file("out")}, scratch_.path());
  ASSERT_EQ(status.exit_code, 0);
  EXPECT_EQ(std::filesystem::canonical(read_file(file("out"))),
            std::filesystem::canonical(scratch_.path()));
}

TEST_F(ProcessTest, FailedStartsThrow) {
  struct Case {
    const char* what;
    std::vector<std::string> argv;
    std::string folder;
    int code;
  };
  const std::string not_executable = file("plain.txt");
  // A file newly created by an ofstream has no execute permission, which yields EACCES.
  os_test::write_file(not_executable, "text");
  const Case cases[] = {
      {"missing program", {file("no-such-program")}, {}, ENOENT},
      {"missing program in PATH", {"zr45-no-such-program"}, {}, ENOENT},
      {"not executable", {not_executable}, {}, EACCES},
      {"missing working folder", {helper, "exit", "0"}, file("no-such-folder"), ENOENT},
  };
  for (const auto& c : cases) {
    try {
      os::Process::start(c.argv, c.folder);
      ADD_FAILURE() << c.what << ": started";
    } catch (const os::OsError& error) {
      EXPECT_EQ(error.code(), c.code) << c.what << ": " << error.what();
    }
  }
  EXPECT_THROW(os::Process::start({}), os::OsError);
}

TEST_F(ProcessTest, TimeLimitLeavesProgramRunningUntilKilled) {
  auto process = os::Process::start({helper, "sleep"});
  EXPECT_FALSE(process.wait_for(std::chrono::milliseconds(20)));
  EXPECT_TRUE(process.running());
  process.kill();
  const auto status = process.wait();
  EXPECT_EQ(status.signal, SIGKILL);
  // -1 cannot be mistaken for a real exit code, which lies between 0 and 255.
  EXPECT_EQ(status.exit_code, -1);
  EXPECT_FALSE(process.running());
  EXPECT_EQ(process.wait().signal, SIGKILL) << "the status stays readable";
}

TEST_F(ProcessTest, TimeLimitReturnsStatusOfFinishedProgram) {
  auto process = os::Process::start({helper, "exit", "7"});
  std::optional<os::ExitStatus> status;
  while (!status) status = process.wait_for(std::chrono::milliseconds(100));
  EXPECT_EQ(status->exit_code, 7);
}

TEST_F(ProcessTest, IgnoredSignalsAreDefaultAgainInTheProgram) {
  struct sigaction ignore {}, previous{};
  ignore.sa_handler = SIG_IGN;
  // An ignored signal stays ignored across exec, so the start itself must set it back to default.
  sigaction(SIGTERM, &ignore, &previous);
  auto process = os::Process::start({helper, "sleep"});
  // Restored straight after the start, so the test process ignores SIGTERM no longer than the
  // inheritance needs.
  sigaction(SIGTERM, &previous, nullptr);
  ::kill(process.pid(), SIGTERM);
  // Bounded only so that a program that ignores the signal fails the test
  // instead of hanging it.
  const auto status = process.wait_for(std::chrono::seconds(30));
  // Killed before the assertion, which leaves the test at once and would leave the helper
  // sleeping.
  if (!status) process.kill();
  ASSERT_TRUE(status) << "the program still ignores SIGTERM";
  EXPECT_EQ(status->signal, SIGTERM);
}

}  // namespace
