// The selection window's creation and poll against the stand-in data
// server: the stored server is found and written back with its ports, the
// slots are listed, the port rules of ZR45.INI, the user's typed address,
// a server that is missing or silent, and the end on the server's word.

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

#include "app/session/D_O1_.h"
#include "app/session/Ordner.h"
#include "app/session/tests/StartTestSupport.h"
#include "platform/os/Identity.h"
#include "platform/os/TempFolder.h"
#include "platform/rtl/IniFile.h"
#include "platform/ui/UiTest.h"

namespace {


// Must match the window's prompt character for character, because the scripts below pick the input
// box by this text.
constexpr const char* kEingabe =
    "Geben Sie bitte \"[IP Adresse]:[Http-Port]\" des Computers an, auf dem ZR45 Server läuft";
constexpr const char* kKeinServer =
    "Anscheinend wurde der ZR45 Service nicht gestartet. Das Programm wird nun beendet. Starten "
    "Sie ZR45 Service bzw. den Rechner im Netzwerk, auf dem der ZR45 Service läuft.";

// Addresses are stored per computer: the machine name is part of the section name, while the ports
// lie in the common section "Ports".
std::string section() { return os::computer_name() + "ZR45Server"; }

// One data server serves the whole suite, but each test gets a new fixture and so its own data
// folder and ini file. A test that changes the server's state must bring its own server.
class SelectionWindowTest : public ui::test::FormTest {
 protected:
  static void SetUpTestSuite() { server_ = new net_test::DataServer; }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }

  // The folders must be set before ini() or create() is called, since the ini path is taken from
  // session::ordner().
  void SetUp() override {
    session::setze_ordner({data_.path(), data_.path()});
    session::datenordner_anlegen(data_.path());
  }
  // A test's window is a local variable and is already destroyed here, so the globals must not
  // carry a pointer to it into the next test.
  void TearDown() override {
    if (D_O1 != nullptr) D_O1 = nullptr;
    Application->SetMainForm(nullptr);
  }

  TIniFile ini() const { return TIniFile(session::ordner().ini().string()); }

  // The search for the server runs during creation, so the ini file and any dialog script must be
  // ready before this call. The timer is stopped afterwards so that no poll disturbs the checks; a
  // test of the poll turns it on again.
  std::unique_ptr<TD_O1> create(std::vector<std::string> ports = {}) {
    auto window = CreateForm<TD_O1>(std::move(ports));
    window->Timer1.SetEnabled(false);
    return window;
  }

  // Reads in the order Http, Ftp1 to Ftp4, which the expected lists follow. A missing key gives
  // -1, which differs from every expected port.
  std::vector<int> ini_ports() const {
    TIniFile file = ini();
    std::vector<int> ports;
    for (const char* key : {"Http", "Ftp1", "Ftp2", "Ftp3", "Ftp4"}) {
      ports.push_back(file.ReadInteger("Ports", key, -1));
    }
    return ports;
  }

  // A stored server nobody answers at: loopback's second address.
  void nobody_stored(const std::vector<std::pair<std::string, int>>& ports) {
    TIniFile file = ini();
    file.WriteString(section(), "IP", "127.0.0.2");
    // Keys not listed are not written, so an empty list on a new file leaves the window without
    // stored ports.
    for (const auto& [key, value] : ports) file.WriteInteger("Ports", key, value);
  }

  os::TempFolder data_{"zr45-auswahl"};
  static net_test::DataServer* server_;
};

net_test::DataServer* SelectionWindowTest::server_ = nullptr;

TEST_F(SelectionWindowTest, FindsTheStoredServerWritesItBackAndListsTheSlots) {
  {
    // The inner block ends this TIniFile before the window opens the same file.
    TIniFile file = ini();
    session_test::eintragen(file, *server_);
    // Stale FTP ports: the server's own answer replaces them.
    file.WriteInteger("Ports", "Ftp1", 1001);
  }
  auto window = create();
  EXPECT_EQ(window->Caption(), "ZR45 Auswahl des Betriebs");
  EXPECT_FALSE(Application->Terminated());
  EXPECT_EQ(ini_ports(), (std::vector<int>{server_->http, server_->ftp.at(0), server_->ftp.at(1),
                                           server_->ftp.at(2), server_->ftp.at(3)}));
  EXPECT_EQ(ini().ReadString(section(), "IP", ""), "localhost");
  EXPECT_EQ(window->Edit1.text().toStdString(), "localhost");
  // The window is not shown yet; isVisibleTo tells whether the panel would appear together with
  // it.
  EXPECT_TRUE(window->Panel4.isVisibleTo(window.get()));
  EXPECT_EQ(window->compname, os::computer_name());
  EXPECT_EQ(window->programmvz, session::ordner().programm.string());

  // One header row and the server's two slots.
  ASSERT_EQ(window->StringGrid1.RowCount(), 3);
  const auto cell = [&](int row, int column) {
    return window->StringGrid1.Cell(column, row);
  };
  EXPECT_EQ(cell(0, 0), "Nummer");
  EXPECT_EQ(cell(0, 2), "Name (Bezeichnung)");
  EXPECT_EQ(cell(0, 4), "Aktueller Benutzer");
  for (int row = 1; row <= 2; ++row) {
    EXPECT_EQ(cell(row, 0), std::to_string(row));
    EXPECT_EQ(cell(row, 1), "Frei (unbenutzt)");
    EXPECT_EQ(cell(row, 2), "unbenutzt");
    EXPECT_EQ(cell(row, 3), "nein");
  }
  EXPECT_EQ(window->StringGrid1.ColWidth(2), 333);
  EXPECT_TRUE(std::filesystem::is_directory(window->tempvz));
  EXPECT_EQ(window->Edit3.text().toStdString(), window->tempvz);

  window->Show();
  const std::filesystem::path folder = std::filesystem::path(ZR_ARTEFACTS) / "session";
  std::filesystem::create_directories(folder);
  EXPECT_TRUE(ui::test::save_png(*window, (folder / "TD_O1.png").string()));
}

// Ports are written back at once, before the server is searched.
TEST_F(SelectionWindowTest, PortRulesOfTheIniFileAndTheCommandLine) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, int>> stored;
    std::vector<std::string> parameters;
    std::vector<int> written;
  };
  // The expected values show the order of the rules. The nth parameter replaces the nth port if it
  // is a number, so "x" keeps 9001 and a sixth is ignored. A port out of range falls back to its
  // own default, 8030 plus its position: 70000 for Ftp2 becomes 8032. Two equal ports reset all
  // five, even when a parameter made them equal: "9001" for Http meets the stored Ftp1 9001,
  // giving 8030 to 8034.
  const std::vector<Case> cases = {
      {"two equal ports", {{"Http", 9000}, {"Ftp1", 8031}, {"Ftp2", 9002}, {"Ftp3", 8031}, {"Ftp4", 9004}},
       {}, {8030, 8031, 8032, 8033, 8034}},
      {"none stored", {}, {}, {8030, 8031, 8032, 8033, 8034}},
      {"out of range", {{"Http", 0}, {"Ftp1", 9001}, {"Ftp2", 70000}, {"Ftp3", 9003}, {"Ftp4", -5}},
       {}, {8030, 9001, 8032, 9003, 8034}},
      {"high ports kept", {{"Http", 40000}, {"Ftp1", 40001}, {"Ftp2", 40002}, {"Ftp3", 40003}, {"Ftp4", 40004}},
       {}, {40000, 40001, 40002, 40003, 40004}},
      {"parameters", {{"Http", 9000}, {"Ftp1", 9001}, {"Ftp2", 9002}, {"Ftp3", 9003}, {"Ftp4", 9004}},
       {"7000", "x", "7002", "7003", "7004", "7005"}, {7000, 9001, 7002, 7003, 7004}},
      {"parameter equal to a stored port", {{"Http", 9000}, {"Ftp1", 9001}, {"Ftp2", 9002}, {"Ftp3", 9003}, {"Ftp4", 9004}},
       {"9001"}, {8030, 8031, 8032, 8033, 8034}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The case before ended with a quit request; left pending, it would cancel this case's dialogs
    // instead of letting the script answer them.
    ui::test::clear_quit_request();
    // The window writes ports back, so the old file would pass them on to the next case, and "none
    // stored" would find some.
    std::filesystem::remove(session::ordner().ini());
    session::datenordner_anlegen(session::ordner().daten);
    nobody_stored(c.stored);
    ui::DialogScript script;
    // An empty optional cancels the input box; the message that no server runs then follows and is
    // confirmed.
    script.input(kEingabe, std::nullopt).answer(kKeinServer, mrOk);
    auto window = create(c.parameters);
    EXPECT_EQ(ini_ports(), c.written);
    EXPECT_TRUE(Application->Terminated());
  }
}

// A listening socket that takes connections and never says a word.
class SilentServer {
 public:
  // Nothing ever calls accept: the system completes connections from the listen queue, so a client
  // connects and then waits in vain for a reply.
  SilentServer() : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
    // The zeroed port lets the system choose a free one, which getsockname reads back below.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(fd_, 8);
    socklen_t size = sizeof address;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size);
    port = ntohs(address.sin_port);
  }
  ~SilentServer() { ::close(fd_); }
  int port = 0;

 private:
  int fd_;
};

TEST_F(SelectionWindowTest, AClosedPortOrASilentServerAsksThenEndsWithinTheTimeOuts) {
  SilentServer silent;
  struct Case {
    const char* name;
    int port;
  };
  // A closed port refuses the connection at once, whereas the silent server is given up only
  // through the time limit.
  for (const Case& c : {Case{"closed port", session_test::closed_port()},
                        Case{"silent server", silent.port}}) {
    SCOPED_TRACE(c.name);
    ui::test::clear_quit_request();
    {
      TIniFile file = ini();
      file.WriteString(section(), "IP", "127.0.0.1");
      file.WriteInteger("Ports", "Http", c.port);
    }
    ui::DialogScript script;
    script.input(kEingabe, std::nullopt).answer(kKeinServer, mrOk);
    QElapsedTimer clock;
    clock.start();
    auto window = create();
    // One probe of 2 s at most each way, then the box and the message.
    EXPECT_LT(clock.elapsed(), 6000);
    EXPECT_TRUE(script.done());
    EXPECT_TRUE(Application->Terminated());
    EXPECT_FALSE(window->Timer1.Enabled());
  }
}

TEST_F(SelectionWindowTest, TheTypedAddressIsProbedAndKeptWhenTheServerAnswers) {
  nobody_stored({{"Http", 8030}});
  ui::DialogScript script;
  script.input(kEingabe, "localhost:" + std::to_string(server_->http));
  // nobody_stored writes just the address and ports, so the server's certificate has to be entered
  // before the search starts.
  ini().WriteString(section(), "Zertifikat", server_->certificate.string());
  auto window = create();
  EXPECT_TRUE(script.done());
  EXPECT_FALSE(Application->Terminated());
  EXPECT_EQ(ini().ReadString(section(), "IP", ""), "localhost");
  EXPECT_EQ(ini_ports()[0], server_->http);
  EXPECT_EQ(ini_ports()[1], server_->ftp.at(0));
  EXPECT_EQ(window->StringGrid1.RowCount(), 3);
}

// Whatever is typed becomes part of a URL only as a plain host and port.
TEST_F(SelectionWindowTest, ATypedAddressThatIsNoHostAndPortFindsNoServer) {
  // Most of the addresses carry the real port, so a careless split into host and port could still
  // reach the running server.
  const std::string port = std::to_string(server_->http);
  for (const std::string& typed : std::vector<std::string>{"localhost", "localhost:abc", "localhost:0", ":" + port,
        "local/host:" + port, "localhost/global?user=x:" + port, "user@localhost:" + port}) {
    SCOPED_TRACE(typed);
    ui::test::clear_quit_request();
    nobody_stored({{"Http", 8030}});
    ui::DialogScript script;
    script.input(kEingabe, typed).answer(kKeinServer, mrOk);
    auto window = create();
    EXPECT_TRUE(Application->Terminated());
    // The stored address stays as it was; a rejected entry is not written back.
    EXPECT_EQ(ini().ReadString(section(), "IP", ""), "127.0.0.2");
  }
}

TEST_F(SelectionWindowTest, APendingQuitCancelsTheSearchDialogsAndEnds) {
  nobody_stored({{"Http", 8030}});
  Application->Terminate();
  // The script expects nothing: with a quit pending, both boxes are cancelled in turn without
  // being answered.
  ui::DialogScript script;
  auto window = create();
  EXPECT_TRUE(script.seen().empty());
  EXPECT_EQ(script.cancelled(), (std::vector<std::string>{"input box \"" + std::string(kEingabe) + "\"",
                                                          "message box \"" + std::string(kKeinServer) + "\""}));
}

TEST_F(SelectionWindowTest, ThePollClosesTheMainWindowWhenTheServerSaysClientsMustClose) {
  // A server of its own, because telling the shared one to end would affect the tests that follow.
  const net_test::DataServer own;
  {
    TIniFile file = ini();
    session_test::eintragen(file, own);
  }
  auto window = create();
  ASSERT_FALSE(Application->Terminated());
  // The poll closes the application's main form, so the window has to be registered as such first.
  Application->SetMainForm(window.get());
  window->Show();
  window->Timer1.SetEnabled(true);
  window->beenden();
  // The timer fires only while events are processed, hence the loop of up to 4 s.
  EXPECT_TRUE(ui::test::run_until([] { return Application->Terminated(); }, 4000));
  EXPECT_FALSE(window->Visible());
  EXPECT_EQ(window->server_status, server_beenden);
}

TEST(SelectionWindow, AFolderIsEmptyWhenItHoldsNoDatabaseFile) {
  os::TempFolder temp("zr45-vzleer");
  const std::filesystem::path folder = temp.path();
  const std::string path = folder.string();
  EXPECT_TRUE(TD_O1::vzleer(path));
  EXPECT_TRUE(TD_O1::vzleer(path + "/fehlt"));
  // A directory does not count, even with the right ending; it stays in place for all later
  // checks.
  std::filesystem::create_directory(folder / "sub.vdr");
  for (const char* name : {"a.txt", "vdr", ".vdrx", "zr45v2.vdr.bak"}) {
    std::ofstream(folder / name) << "x";
  }
  EXPECT_TRUE(TD_O1::vzleer(path));
  // Case does not matter, and a bare ".vdr" counts too, although std::filesystem treats such a
  // name as having no extension.
  for (const char* name : {"zr45v2.vdr", "ZR45V2U.VDR", ".vdr"}) {
    SCOPED_TRACE(name);
    std::ofstream(folder / name) << "x";
    EXPECT_FALSE(TD_O1::vzleer(path));
    EXPECT_FALSE(TD_O1::vzleer(path + "/"));
    // Without the removal, this file would make the check of the next name pass by itself.
    std::filesystem::remove(folder / name);
  }
}

}  // namespace
