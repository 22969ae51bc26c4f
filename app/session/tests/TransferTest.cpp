// Fetch and upload of a company folder against the stand-in data server,
// with the wait window's bar and the emergency copy.

#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <set>
#include <stdexcept>

#include <QProgressBar>

#include "app/session/D_Z4_.h"
#include "app/session/tests/SessionTestSupport.h"
#include "platform/ui/DialogScript.h"
#include "platform/ui/UiTest.h"

namespace {

using namespace net_test;

// The same seed gives the same bytes in every run, so a failure can be repeated. Masking the
// generator's output avoids the standard distributions, whose results differ between libraries.
std::string random_bytes(size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::string data(n, '\0');
  for (char& c : data) c = static_cast<char>(gen() & 0xFF);
  return data;
}

// The files of a folder, without its subfolders.
std::set<std::string> names_in(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder))
    if (entry.is_regular_file()) names.insert(entry.path().filename().string());
  return names;
}

// Breaks a transfer off once more than `limit` bytes have moved.
class Client : public TD_O1Server {
 public:
  std::int64_t limit = -1;
  void FTPWork(std::int64_t count) override {
    // A negative limit means no limit. The exception leaves from inside the progress call, so it
    // strikes in the middle of a running transfer, and the step that breaks off is not passed on
    // to the base class.
    if (limit >= 0 && count > limit) throw std::runtime_error("broken off");
    TD_O1Server::FTPWork(count);
  }
};

class Transfers : public ui::test::FormTest {
 protected:
  // The server and its folders are shared by all tests here. For this reason the tests use company
  // numbers of their own or set up the files they need, and remove leftovers from the one user
  // folder.
  static inline std::unique_ptr<DataServer> server;
  static void SetUpTestSuite() { server = std::make_unique<DataServer>(); }
  static void TearDownTestSuite() { server.reset(); }

  TempDir work;
  TempDir program;
  Client client;
  std::unique_ptr<TD_Z4> wait_window;
  fs::path L;

  void SetUp() override {
    session_test::point_at(client, *server);
    client.programmvz = program.path().string();
    session_test::fake_conversion_tool(program.path());
    L = work.path() / "Arbeit";
    fs::create_directories(L);
    // The client reaches the wait window through the global D_Z4, so that must be set before any
    // transfer. TearDown clears it because the fixture's window is destroyed soon afterwards.
    wait_window = CreateForm<TD_Z4>("1.0.0.0");
    D_Z4 = wait_window.get();
  }
  void TearDown() override { D_Z4 = nullptr; }

  // Makes the folder if it is missing, even when called from an expectation. A check through this
  // path therefore sees an empty folder where the transfer made none.
  fs::path company(const std::string& folder) const {
    const fs::path path = server->data("companies") / folder;
    fs::create_directories(path);
    return path;
  }
  fs::path user_folder() const {
    const fs::path path = server->data("users") / "PC07" / "anna";
    fs::create_directories(path);
    return path;
  }
  // The log of the fake conversion tool: the working folder and the arguments of each call, closed
  // by "end".
  std::string conversions() const { return read_file(program.path() / "tableconv.log"); }
};

TEST_F(Transfers, FetchBringsEveryFileAndLeavesOnlyDatabasesAndTextsOnTheServer) {
  const fs::path folder = company("ZR00001");
  // Covers both fates of a fetched file: .vdr, .txt in any case and .dtd are copied and stay on
  // the server, while .dat and .db are moved and so vanish there.
  const std::map<std::string, std::string> files = {
      {"a.vdr", random_bytes(300 * 1024, 1)}, {"b.txt", "Text"},      {"Readme.TXT", "Lies mich"},
      {"c.dtd", "<!ELEMENT x>"},              {"d.dat", "daten"},     {"vk.db", random_bytes(5000, 2)},
  };
  for (const auto& [name, data] : files) write_file(folder / name, data);
  // a name that would leave the working folder
  write_file(folder / "..\\x", "outside");
  // a leftover of a broken upload
  write_file(folder / "zr45v2.vdr.upload", "halb");
  const fs::path users = user_folder();
  write_file(users / "zr45v2u.vdr", random_bytes(70000, 3));
  write_file(users / "ss.db", "alt");
  // Read before the fetch, so the comparison does not depend on what the fetch leaves on the
  // server.
  const std::string user_db = read_file(users / "zr45v2u.vdr");

  client.holedatenvz("ZR00001", L.string());

  for (const auto& [name, data] : files) EXPECT_EQ(data, read_file(L / name)) << name;
  EXPECT_EQ(user_db, read_file(L / "zr45v2u.vdr"));
  EXPECT_EQ("alt", read_file(L / "ss.db"));
  EXPECT_EQ((std::set<std::string>{"a.vdr", "b.txt", "Readme.TXT", "c.dtd", "d.dat", "vk.db", "zr45v2u.vdr", "ss.db"}),
            names_in(L));
  // This is the parent of L, where "..\\x" would land if its name were taken as a path.
  EXPECT_TRUE(names_in(work.path()).empty());
  EXPECT_EQ((std::set<std::string>{"a.vdr", "b.txt", "Readme.TXT", "c.dtd", "..\\x", "zr45v2.vdr.upload"}),
            names_in(folder));
  // The user folder follows the same rule: the database stays and ss.db is moved.
  EXPECT_EQ((std::set<std::string>{"zr45v2u.vdr"}), names_in(users));

  EXPECT_TRUE(client.konvertiert);
  const std::string p = program.path().string();
  // The tool runs twice from the program folder, first for the company database and then for the
  // user's. Only the second call has the additional argument that keeps it quiet.
  EXPECT_EQ("cwd=" + p + "\narg=" + L.string() + "\narg=" + (L / "zr45v2.vdr").string() + "\nend\n" +
                "cwd=" + p + "\narg=" + L.string() + "\narg=" + (L / "zr45v2u.vdr").string() +
                "\narg=NoScreen NoLogfile NoMessage\nend\n",
            conversions());
  EXPECT_FALSE(D_Z4->Visible());
  EXPECT_EQ(0, D_Z4->position());
}

// For ZR99999 the files go to L/reserve and not to L itself. They are still moved or kept by their
// ending, so extra.dat leaves the server and IBK.txt stays.
TEST_F(Transfers, TheTemplateCompanyGoesToReserveAndAMissingToolIsIgnored) {
  const fs::path folder = company("ZR99999");
  write_file(folder / "IBK.txt", "Bankleitzahlen");
  write_file(folder / "extra.dat", "weg");
  write_file(user_folder() / "ss.db", "alt");
  // Without the tool the fetch must still finish without an exception; konvertiert staying false
  // is the only sign of it.
  fs::remove(program.path() / "tableconv");

  client.holedatenvz("ZR99999", L.string());

  EXPECT_EQ("Bankleitzahlen", read_file(L / "reserve" / "IBK.txt"));
  EXPECT_EQ("weg", read_file(L / "reserve" / "extra.dat"));
  EXPECT_EQ((std::set<std::string>{"IBK.txt"}), names_in(folder));
  EXPECT_FALSE(client.konvertiert);
  // The user folder is shared with the other tests. remove does not fail when the fetch has
  // already taken the file away.
  fs::remove(user_folder() / "ss.db");
}

// A conversion tool that hangs is ended after the session's limit, one
// that fails is told; the session goes on either way.
TEST_F(Transfers, AConversionPastItsLimitIsEndedAndAFailedOneIsTold) {
  write_file(L / "vk.db", "paradox");
  const fs::path tool = program.path() / "tableconv";
  struct fall {
    const char* script;
    std::string message;
  };
  // With exec, sleep takes the place of the shell, so ending the tool's process ends the sleep
  // itself and leaves no child behind. The second script returns at once with an error status.
  const fall faelle[] = {
      {"#!/bin/sh\nexec sleep 30\n",
       "Die Umwandlung der Paradox-Tabellen in \"" + L.string() +
           "\" wurde nach 0 Sekunden abgebrochen. Nicht umgewandelte Tabellen bleiben im Ordner erhalten."},
      {"#!/bin/sh\nexit 1\n", "Die Umwandlung der Paradox-Tabellen in \"" + L.string() +
                                  "\" ist nicht vollständig gelungen. Nicht umgewandelte Tabellen bleiben im Ordner "
                                  "erhalten."},
  };
  // The message gives whole seconds, so 300 ms appear in it as "0 Sekunden".
  client.konvertierungsfrist = std::chrono::milliseconds(300);
  for (const fall& f : faelle) {
    SCOPED_TRACE(f.script);
    write_file(tool, f.script);
    fs::permissions(tool, fs::perms::owner_all);
    ui::DialogScript script;
    script.answer(f.message, mrOk);
    client.konvertiere(L.string());
    script.verify();
    // True even after a cancelled or failed run: the flag tells that the tool was started, not
    // that it succeeded.
    EXPECT_TRUE(client.konvertiert);
  }
}

TEST_F(Transfers, AUserFileThatKeepsFailingIsGivenUpAndTheNextOneStillComes) {
  company("ZR00006");
  // a folder answers no size: every attempt fails
  fs::create_directories(user_folder() / "sub");
  write_file(user_folder() / "sub" / "inner.dat", "bleibt");
  write_file(user_folder() / "later.dat", "kommt");

  client.holedatenvz("ZR00006", L.string());

  // The later file has to arrive and be moved off the server, although "sub" failed every time.
  // The failed entry is left as it was, with its content.
  EXPECT_EQ("kommt", read_file(L / "later.dat"));
  EXPECT_FALSE(fs::exists(L / "sub"));
  EXPECT_FALSE(fs::exists(user_folder() / "later.dat"));
  EXPECT_EQ("bleibt", read_file(user_folder() / "sub" / "inner.dat"));
  // Removed because the folder would make every later fetch of this user go through the same
  // failing attempts.
  fs::remove_all(user_folder() / "sub");
}

TEST_F(Transfers, AFetchFromAClosedPortRaisesAndHidesTheBar) {
  // Only the first port is closed, and that alone must make the fetch throw. The exception must
  // not leave the wait window standing, hence the check after it.
  client.ftpPort1 = session_test::closed_port();
  EXPECT_THROW(client.holedatenvz("ZR00001", L.string()), std::exception);
  EXPECT_FALSE(D_Z4->Visible());
}

TEST_F(Transfers, UploadReplacesBothFilesAndDeletesTheWorkingPairOnlyWhenAsked) {
  // Five bytes more than 2 MiB, so the size is no multiple of a usual block and a lost short last
  // block would show.
  const std::string company_db = random_bytes(2 * 1024 * 1024 + 5, 4);
  const std::string user_db = random_bytes(40000, 5);
  write_file(company("ZR00002") / "zr45v2.vdr", "alter Stand");
  // Both files are written again in each round, as the round with D true deletes them. The
  // server's copies from the first round are replaced in the second.
  for (const bool D : {false, true}) {
    SCOPED_TRACE(D);
    write_file(L / "zr45v2.vdr", company_db);
    write_file(L / "zr45v2u.vdr", user_db);
    EXPECT_TRUE(client.bringedatenvz(L.string(), "ZR00002", D));
    EXPECT_EQ(company_db, read_file(company("ZR00002") / "zr45v2.vdr"));
    EXPECT_EQ(user_db, read_file(user_folder() / "zr45v2u.vdr"));
    EXPECT_EQ(!D, fs::exists(L / "zr45v2.vdr"));
    EXPECT_EQ(!D, fs::exists(L / "zr45v2u.vdr"));
    // The emergency folder is named by the company number without its leading zeros, "2" for
    // ZR00002. After a successful upload it must not exist.
    EXPECT_FALSE(fs::exists(L / "2"));
    // no temporary name is left behind
    EXPECT_EQ((std::set<std::string>{"zr45v2.vdr"}), names_in(company("ZR00002")));
    EXPECT_EQ((std::set<std::string>{"zr45v2u.vdr"}), names_in(user_folder()));
    EXPECT_FALSE(D_Z4->Visible());
  }
}

TEST_F(Transfers, AFailedUserUploadSendsNoCompanyFileAndKeepsBothInTheEmergencyCopy) {
  write_file(company("ZR00002") / "zr45v2.vdr", "alter Stand");
  const std::string company_db = random_bytes(100000, 6);
  write_file(L / "zr45v2.vdr", company_db);
  write_file(L / "zr45v2u.vdr", "benutzer");
  // The user's database goes over the third port and is sent first. Its failure therefore ends the
  // upload before the company file is touched, which is why the server still has the old state.
  client.ftpPort3 = session_test::closed_port();

  EXPECT_FALSE(client.bringedatenvz(L.string(), "ZR00002", true));

  EXPECT_EQ("alter Stand", read_file(company("ZR00002") / "zr45v2.vdr"));
  EXPECT_EQ(company_db, read_file(L / "2" / "zr45v2.vdr"));
  EXPECT_EQ("benutzer", read_file(L / "2" / "zr45v2u.vdr"));
  // the upload ended early: the working pair stays for the caller
  EXPECT_TRUE(fs::exists(L / "zr45v2.vdr"));
}

TEST_F(Transfers, ABrokenOffUploadLeavesTheServersFileIntact) {
  const std::string old_db = random_bytes(300000, 7);
  write_file(company("ZR00003") / "zr45v2.vdr", old_db);
  const std::string company_db = random_bytes(6 * 1024 * 1024, 8);
  write_file(L / "zr45v2.vdr", company_db);
  // Breaks off after 1 MiB of 6, when part of the new file has already been sent. The old file
  // must be whole all the same, and no partial file may remain beside it.
  client.limit = 1024 * 1024;

  EXPECT_FALSE(client.bringedatenvz(L.string(), "ZR00003", true));

  EXPECT_EQ(old_db, read_file(company("ZR00003") / "zr45v2.vdr"));
  EXPECT_EQ((std::set<std::string>{"zr45v2.vdr"}), names_in(company("ZR00003")));
  EXPECT_EQ(company_db, read_file(L / "3" / "zr45v2.vdr"));
  // No user database was written to L in this test, so the copy has none either; its absence does
  // not make the copy fail.
  EXPECT_FALSE(fs::exists(L / "3" / "zr45v2u.vdr"));
  // the emergency copy holds the pair, so the working files may go
  EXPECT_FALSE(fs::exists(L / "zr45v2.vdr"));
}

TEST_F(Transfers, AFailedEmergencyCopyIsToldAndKeepsTheWorkingFiles) {
  const std::string company_db = random_bytes(2 * 1024 * 1024, 9);
  write_file(L / "zr45v2.vdr", company_db);
  // a file where the emergency folder should go
  write_file(L / "4", "im Weg");
  // Breaks the upload off after 256 KiB of 2 MiB, so the emergency copy is tried and meets the
  // blocking file.
  client.limit = 256 * 1024;
  ui::DialogScript dialogs;
  dialogs.answer("Die Daten konnten nicht zum Server übertragen werden, und die Notfallkopie von zr45v2.vdr nach \"" +
                     (L / "4").string() + "\" ist nicht gelungen. Die Arbeitsdateien bleiben in \"" + L.string() +
                     "\". Bitte sichern Sie sie, bevor Sie weiterarbeiten.",
                 mrOk);

  // D is true, yet the working file has to survive: with neither the upload nor the copy done, it
  // is the only one left.
  EXPECT_FALSE(client.bringedatenvz(L.string(), "ZR00004", true));

  dialogs.verify();
  EXPECT_EQ(company_db, read_file(L / "zr45v2.vdr"));
}

TEST_F(Transfers, ALargeUploadMovesTheBarMonotonicallyToItsMaximum) {
  // The bar counts in units of 1024 bytes, so its last value is 50000000 / 1024 = 48828, with the
  // remainder dropped.
  const std::int64_t size = 50 * 1000 * 1000;
  write_file(L / "zr45v2.vdr", random_bytes(size, 10));
  std::vector<int> values;
  QObject::connect(&D_Z4->ProgressBar2, &QProgressBar::valueChanged, [&](int value) {
    // After the transfer the window is hidden and the bar goes back to 0. Recording that step
    // would break both the rising order and the check of the last value.
    if (D_Z4->Visible()) values.push_back(value);
  });

  EXPECT_TRUE(client.bringedatenvz(L.string(), "ZR00005", false));
  EXPECT_FALSE(D_Z4->Visible());
  EXPECT_EQ(0, D_Z4->position());

  // An assertion, because values.back() below needs a list that is not empty. More than ten values
  // also show that the bar moves during the transfer and does not jump once at the end.
  ASSERT_GT(values.size(), 10u);
  for (size_t i = 1; i < values.size(); ++i) ASSERT_LE(values[i - 1], values[i]) << "at " << i;
  EXPECT_EQ(size / 1024, values.back());
  EXPECT_EQ(fs::file_size(L / "zr45v2.vdr"), fs::file_size(company("ZR00005") / "zr45v2.vdr"));
}

TEST_F(Transfers, TheWaitWindowIsGrabbedWithItsBarHalfWay) {
  // The maximum is given in bytes and the position in units of 1024 bytes: 200 * 1024 makes a
  // maximum of 200, so position 100 is half way.
  D_Z4->setmaximum(200 * 1024);
  D_Z4->setposition(100);
  D_Z4->Show();
  const fs::path folder = fs::path(ZR_ARTEFACTS) / "session";
  fs::create_directories(folder);
  ASSERT_TRUE(ui::test::save_png(*D_Z4, (folder / "D_Z4.png").string()));
  EXPECT_EQ(200, D_Z4->maximum());
  // positions are capped at the maximum
  D_Z4->setposition(5000);
  EXPECT_EQ(200, D_Z4->position());
  D_Z4->Hide();
}

}  // namespace
