// The program start: the workstation checks and the pending quit they
// leave, one instance per user, the run with its start windows and the
// working-folder message at the end; the data folder and the port
// parameters of the command line.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>

#include "app/session/D_O1_.h"
#include "app/session/Ordner.h"
#include "app/session/Start.h"
#include "app/session/tests/StartTestSupport.h"
#include "platform/os/NamedMutex.h"
#include "platform/os/TempFolder.h"
#include "platform/rtl/IniFile.h"
#include "platform/ui/UiTest.h"

namespace {

constexpr const char* kKeinDrucker =
    "Richten Sie bitte einen beliebigen Drucker ein. "
    "(Start-(Einstellungen)-(Systemsteuerung)-Drucker und Faxgeräte).";
constexpr const char* kKeinTcpip =
    "Richten Sie bitte das TCP/IP Protokoll ein. "
    "(Start-(Einstellungen)-(Systemsteuerung)-Netzwerk).";
constexpr const char* kDatenGefunden =
    "Im Arbeitsverzeichnis wurden Daten gefunden. Bitte starten Sie das Programm erneut.";

// Both lambdas capture their flag by value, so the result stays valid after the parameters are
// gone. A missing printer is an empty list, not an error.
session::Arbeitsplatz platz(bool drucker, bool tcpip) {
  return {[drucker] { return drucker ? std::vector<std::string>{"PDF"} : std::vector<std::string>{}; },
          [tcpip] { return tcpip; }};
}

// Builds the form in which DialogScript logs a message box, so that whole logs can be compared.
std::string box(const std::string& text) { return "message box \"" + text + "\""; }

using StartTest = ui::test::FormTest;

TEST_F(StartTest, ChecksShowTheirMessagesAndTheSecondEndsAtOnceAfterTheFirst) {
  struct Case {
    bool drucker;
    bool tcpip;
    std::vector<std::string> shown;
    std::vector<std::string> cancelled;
  };
  // The last case is the one the test name speaks of: the first message leaves a quit pending, so
  // the second box is logged as cancelled and no user gets to answer it.
  const std::vector<Case> cases = {
      {true, true, {}, {}},
      {false, true, {box(kKeinDrucker)}, {}},
      {true, false, {box(kKeinTcpip)}, {}},
      {false, false, {box(kKeinDrucker)}, {box(kKeinTcpip)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.drucker) + std::to_string(c.tcpip));
    // The quit request belongs to the application and outlives a round. Left standing, it would
    // cancel the boxes of the next case.
    ui::test::clear_quit_request();
    ui::DialogScript script;
    // Cuts the bare text out of the log form: the prefix with its opening quote has 13 characters
    // and the closing quote is one more. For box("ab"), 16 characters long, this is substr(13, 2),
    // which gives "ab".
    for (const std::string& text : c.shown) script.answer(text.substr(13, text.size() - 14), mrOk);
    session::startpruefungen(platz(c.drucker, c.tcpip));
    EXPECT_EQ(script.seen(), c.shown);
    EXPECT_EQ(script.cancelled(), c.cancelled);
    EXPECT_EQ(Application->QuitPending(), !c.drucker || !c.tcpip);
  }
}

// Asks the machine the test runs on, so it fails where dieser() finds no printer or no TCP/IP.
TEST_F(StartTest, TheRealWorkstationHasAPrinterAndTcpIp) {
  const session::Arbeitsplatz real = session::Arbeitsplatz::dieser();
  EXPECT_FALSE(real.drucker().empty());
  EXPECT_TRUE(real.tcpip());
}

// Runs of the whole start in this process, with the instance lock in a
// folder of the test's own and the stand-in as the stored server.
class ProgramRunTest : public ui::test::FormTest {
 protected:
  // One server serves all tests of the suite; only the folders below are new for each test.
  static void SetUpTestSuite() { server_ = new net_test::DataServer; }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  void SetUp() override {
    // Copied into a string before setenv, which may make the pointer from getenv invalid. Unset
    // and empty both become "", and TearDown then removes the variable in either case.
    previous_runtime_ = std::getenv("XDG_RUNTIME_DIR") ? std::getenv("XDG_RUNTIME_DIR") : "";
    setenv("XDG_RUNTIME_DIR", runtime_.path().c_str(), 1);
    // The order matters: the folders are set first because ordner().ini() is derived from them,
    // and the data folder is made before the ini file in it is filled.
    session::setze_ordner({data_.path(), data_.path()});
    session::datenordner_anlegen(data_.path());
    TIniFile ini(session::ordner().ini().string());
    session_test::eintragen(ini, *server_);
  }
  void TearDown() override {
    if (previous_runtime_.empty()) {
      unsetenv("XDG_RUNTIME_DIR");
    } else {
      setenv("XDG_RUNTIME_DIR", previous_runtime_.c_str(), 1);
    }
  }

  // googletest builds a new fixture for each test, so no lock, ini file or working data passes
  // from one test to the next.
  os::TempFolder runtime_{"zr45-runtime"};
  os::TempFolder data_{"zr45-start"};
  std::string previous_runtime_;
  static net_test::DataServer* server_;
};

net_test::DataServer* ProgramRunTest::server_ = nullptr;

TEST_F(ProgramRunTest, ASecondInstanceEndsAtOnceWithoutAWindowOrMessage) {
  // Holds the instance lock until the test ends, so programmlauf meets it as a second start would.
  // The assertion makes sure that this really is the first holder.
  const os::NamedMutex first(session::instanz_name);
  ASSERT_FALSE(first.already_exists());
  ui::DialogScript script;
  // The count before the run is kept because forms may already exist; only a difference would show
  // that the second instance made a window.
  const size_t forms_before = Application->Forms().size();
  EXPECT_EQ(session::programmlauf(platz(true, true), {}), 0);
  EXPECT_TRUE(script.seen().empty());
  EXPECT_EQ(Application->Forms().size(), forms_before);
  EXPECT_FALSE(Application->Terminated());
}

// Without a printer the start windows are still made (the server is found
// and written back), the loop ends as it starts, and the message about
// data left in the working folder still reaches the user.
TEST_F(ProgramRunTest, WithoutAPrinterTheWindowsAreMadeAndTheLoopEndsAtOnce) {
  const std::filesystem::path arbeit = std::filesystem::path(data_.path()) / "Arbeit";
  std::filesystem::create_directories(arbeit);
  // One byte is enough, as the message depends on data being found and not on a readable database.
  std::ofstream(arbeit / "zr45v2.vdr") << "x";
  ui::DialogScript script;
  // The printer message comes from the checks at the start, the one about found data from the end
  // of the run. The missing printer must not cancel the second one, hence the empty cancelled()
  // below.
  script.answer(kKeinDrucker, mrOk).answer(kDatenGefunden, mrOk);
  EXPECT_EQ(session::programmlauf(platz(false, true), {}), 0);
  EXPECT_TRUE(script.done());
  EXPECT_TRUE(script.cancelled().empty());
  EXPECT_EQ(D_O1, nullptr);
  // Reads the file afresh through a new object. Ftp2 is the second port, so it stands at index 1.
  EXPECT_EQ(TIniFile(session::ordner().ini().string()).ReadInteger("Ports", "Ftp2", 0),
            server_->ftp.at(1));
}

TEST(StartFolders, TheDataFolderComesFromTheOptionTheEnvironmentOrTheHome) {
  using Env = std::map<std::string, std::string>;
  struct Case {
    std::vector<std::string> args;
    Env env;
    std::string folder;
  };
  // The order of precedence: the last --data option, then ZR45_DATA, then XDG_DATA_HOME with
  // "zr45" below it, then HOME with ".local/share/zr45". An empty option or variable counts as not
  // given: "--data=" falls through to "/x", and an empty ZR45_DATA to "/y/zr45".
  const std::vector<Case> cases = {
      {{"--data=/srv/zr"}, {{"ZR45_DATA", "/x"}, {"XDG_DATA_HOME", "/y"}}, "/srv/zr"},
      {{"--data=/a", "8030", "--data=/b"}, {}, "/b"},
      {{"--data="}, {{"ZR45_DATA", "/x"}}, "/x"},
      {{}, {{"ZR45_DATA", "/x"}, {"XDG_DATA_HOME", "/y"}}, "/x"},
      {{}, {{"ZR45_DATA", ""}, {"XDG_DATA_HOME", "/y"}, {"HOME", "/h"}}, "/y/zr45"},
      {{}, {{"HOME", "/h"}}, "/h/.local/share/zr45"},
  };
  for (const Case& c : cases) {
    // Being static, the pointer can be used by the lambda without a capture, which keeps the
    // lambda convertible to a plain function pointer. It is set anew for each case.
    static const Env* env = nullptr;
    env = &c.env;
    const auto lookup = [](const char* name) -> const char* {
      const auto found = env->find(name);
      return found == env->end() ? nullptr : found->second.c_str();
    };
    EXPECT_EQ(session::datenordner(c.args, lookup), c.folder) << c.folder;
  }
}

TEST(StartFolders, OptionsAreNoPortParameters) {
  // Arguments that begin with "--" are dropped, known or not. The rest keep their order and are
  // not checked for being numbers, so "x" stays.
  EXPECT_EQ(session::portparameter({"--data=/x", "8030", "--irgendwas", "8031", "x"}),
            (std::vector<std::string>{"8030", "8031", "x"}));
}

TEST(StartFolders, TheDataFolderIsMadeWithAnIniFileThatASecondStartKeeps) {
  os::TempFolder temp("zr45-daten");
  // Neither "a" nor "b" exists yet, so the call has to make the parent folders too.
  const std::filesystem::path folder = std::filesystem::path(temp.path()) / "a" / "b";
  session::datenordner_anlegen(folder);
  ASSERT_TRUE(std::filesystem::is_regular_file(folder / "ZR45.INI"));
  // A changed value shows whether the second call leaves the file alone; an ini file written anew
  // would lose the 9000.
  TIniFile((folder / "ZR45.INI").string()).WriteInteger("Ports", "Http", 9000);
  session::datenordner_anlegen(folder);
  EXPECT_EQ(TIniFile((folder / "ZR45.INI").string()).ReadInteger("Ports", "Http", 0), 9000);
  EXPECT_FALSE(session::programmordner().empty());
  EXPECT_TRUE(std::filesystem::is_directory(session::programmordner()));
}

}  // namespace
