// Backups and archives against the stand-in data server: the archive name,
// the local backup into a chosen folder, the restore from a local archive
// and from a server backup, the booking-list upload and the disc image
// downloaded for the burner window.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/data/C1_.h"
#include "app/data/SessionPort.h"
#include "app/session/Burner_.h"
#include "app/session/D_O1_.h"
#include "app/session/D_O3_.h"
#include "app/session/D_O7_.h"
#include "app/session/D_Z4_.h"
#include "app/session/Ordner.h"
#include "app/session/Sitzungsfenster_.h"
#include "app/session/tests/SessionTestSupport.h"
#include "app/session/tests/StartTestSupport.h"
#include "platform/archive/ZipArchive.h"
#include "platform/os/Identity.h"
#include "platform/os/TempFolder.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/IniFile.h"
#include "platform/ui/UiTest.h"

namespace {

namespace fs = std::filesystem;
using Commands = std::vector<std::string>;
using session_test::ausgabe;
using session_test::dateien;

constexpr const char* kNichtZurueckgespeichert =
    "Die Sicherung konnte nicht zurückgespeichert werden. Der Bearbeitungsstatus wurde zurückgesetzt.";
// The name expected for slot 1, "Muster GmbH" and the instant of mai_17(); the tests that look for
// this file must hold the clock at that instant.
constexpr const char* kArchiv = "ZR00001_2023_05_17_14h05m33s(Muster GmbH).zip";

// A missing file reads as an empty string, not as an error, so a caller that compares two reads
// has to check first that something was there.
std::string lies(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Another workstation's client: it sets up slot 1 and reads its status.
class Andere : public TD_O1Server {
 public:
  // The made-up workstation and user stand for someone other than the window under test.
  explicit Andere(const net_test::DataServer& server) {
    session_test::point_at(*this, server);
    compname = "PC99";
    username = "bob";
  }

 protected:
  // Names slot 1 outright, as this client has no grid to choose from; setmandant(1, ...) and
  // status() work on the same slot.
  int ausgewaehlterplatz() const override { return 1; }
};

// Makes the parent folders first and replaces an existing file. The temporary stream closes at the
// end of its statement, so the bytes are written out before the test goes on.
void schreibe(const fs::path& file, const std::string& bytes) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << bytes;
}

TDateTime mai_17() { return EncodeDate(2023, 5, 17) + EncodeTime(14, 5, 33, 0); }

TEST(BackupNameTest, NamesFollowSlotClockAndCleanedCompanyName) {
  // The company name may have 33 characters. n33 stays whole, while n34 with its 34 keeps the
  // first 30 and gets "...", which makes 33 again. "Bäckerei " plus 24 letters is 33 characters
  // but 34 bytes in UTF-8, and stays whole. Characters a file name cannot take become one space
  // each, so the ": " in "A/B: Test" turns into two spaces.
  const std::string n33(33, 'x');
  const std::string n34 = std::string(30, 'y') + "zzzz";
  struct Case {
    int slot;
    std::string name;
    std::string expected;
  } const cases[] = {
      {1, "Muster GmbH", kArchiv},
      {12, n33, "ZR00012_2023_05_17_14h05m33s(" + n33 + ").zip"},
      {12, n34, "ZR00012_2023_05_17_14h05m33s(" + std::string(30, 'y') + "...).zip"},
      {3, "A/B: Test", "ZR00003_2023_05_17_14h05m33s(A B  Test).zip"},
      {3, "a?b\\c|d<e>f*g\"h", "ZR00003_2023_05_17_14h05m33s(a b c d e f g h).zip"},
      // Characters, not bytes, decide the cut.
      {3, std::string("Bäckerei ") + std::string(24, 'u'), "ZR00003_2023_05_17_14h05m33s(Bäckerei " +
                                                               std::string(24, 'u') + ").zip"},
  };
  for (const Case& c : cases) EXPECT_EQ(TD_O1::sicherungsname(c.slot, c.name, mai_17()), c.expected) << c.name;
}

class BackupTest : public ui::test::FormTest {
 protected:
  // Prepares everything the window needs before open_window creates it: the data folders, the
  // template company on the server and the ini file with the entries for the test server.
  void SetUp() override {
    session::setze_ordner({fs::path(data_.path()), fs::path(data_.path())});
    session::datenordner_anlegen(data_.path());
    // The template company folder is filled from ZR_VORLAGE. copy_file throws when the target
    // exists, so this relies on each test having a fresh server folder.
    const fs::path vorlage = server_.data("companies/ZR99999");
    fs::create_directories(vorlage);
    for (const auto& entry : fs::directory_iterator(ZR_VORLAGE))
      fs::copy_file(entry.path(), vorlage / entry.path().filename());
    TIniFile file(session::ordner().ini().string());
    session_test::eintragen(file, server_);
  }
  void TearDown() override {
    // The backup-folder dialog makes its folder the current one.
    std::error_code ignored;
    // Leaves the temporary folder before the fixture's members remove it; the error code keeps a
    // failure here from throwing.
    fs::current_path(start_, ignored);
    window_.reset();
    D_O1 = nullptr;
    Application->SetMainForm(nullptr);
  }

  fs::path arbeit() const { return fs::path(data_.path()) / "Arbeit"; }

  // Opens the selection window on slot 1 with the given status. The status is set through the
  // other client first, so the window finds it when it loads. Its timer is switched off, so
  // nothing polls the server unless a test calls Timer1Timer itself.
  TD_O1& open_window(int status = 1) {
    andere_.setmandant(1, status, "Muster GmbH", "", "");
    window_ = CreateForm<TD_O1>();
    window_->Timer1.SetEnabled(false);
    window_->programmvz = tools_.path();
    // Records the path of each command and then really sends it. The lambda writes into commands_,
    // which is declared after window_ and so destroyed before it; TearDown therefore releases the
    // window explicitly.
    window_->TD_O1Server::sender = [this](const std::string& url, const net::HttpsOptions& options) {
      const size_t path = url.find('/', url.find("//") + 2);
      const std::string target = url.substr(path);
      commands_.push_back(target.substr(0, target.find('?')));
      return session::post_command(url, options);
    };
    window_->Show();
    window_->StringGrid1.SetRow(1);
    window_->checkcontrols();
    return *window_;
  }

  // Reloads the list through the other client, so the answer is the status the server holds and
  // not what the window remembers. at(1) throws when the slot is missing.
  int status() {
    andere_.holeglobal();
    return andere_.mandanten.at(1).status;
  }

  // Taken before a test can change the current folder. The declaration order matters below as
  // well: server_ must exist before andere_, which is pointed at it on construction.
  const fs::path start_ = fs::current_path();
  os::TempFolder data_{"zr45-sicherung"};
  os::TempFolder tools_{"zr45-werkzeug"};
  os::TempFolder ziel_{"zr45-ziel"};
  net_test::DataServer server_;
  Andere andere_{server_};
  std::unique_ptr<TD_O1> window_;
  Commands commands_;
};

// Three targets: a normal folder that takes the archive, a folder the mount table calls an optical
// drive, which is refused with a message, and a path under /proc where nothing can be created,
// which ends without a message. After each one the slot must be free again and the working folder
// empty.
TEST_F(BackupTest, ALocalBackupLandsInTheTargetOrNowhereAndLeavesTheSlotFree) {
  const fs::path mounts = fs::path(tools_.path()) / "mounts";
  struct Case {
    std::string what;
    std::string target;
    bool optical;
    bool archive_in_target;
    std::vector<std::string> messages;
  } const cases[] = {
      {"folder", ziel_.path(), false, true, {}},
      {"optical", ziel_.path(), true, false, {"message: " + std::string(ziel_.path()) + " ist ein CD/DVD-Laufwerk!"}},
      {"unwritable", "/proc/zr45-ziel", false, false, {}},
  };
  // Fixes the time stamp in the archive's name, so that it equals kArchiv.
  rtl::scoped_clock clock(mai_17());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    schreibe(server_.data("companies/ZR00001/zr45v2.vdr"), "firma");
    // A made-up mount table: the root on a disk, and the target either on /dev/sr0 with iso9660 or
    // on /dev/sdb1 with ext4. The same folder thus counts as optical or not without a real drive.
    schreibe(mounts, "/dev/sda1 / ext4 rw 0 0\n" +
                                     std::string(c.optical ? "/dev/sr0 " : "/dev/sdb1 ") + ziel_.path() +
                                     (c.optical ? " iso9660" : " ext4") + " ro 0 0\n");
    // Starting from status 5 shows that the backup ends at 1 by setting it, not by putting back
    // what was there.
    TD_O1& w = open_window(5);
    w.mounttabelle = mounts.string();
    // Drops the commands sent while the window opened, so that only those of the backup are
    // compared.
    commands_.clear();
    ui::DialogScript script;
    script.form("D_O3", [&](TForm& form) {
      auto& dialog = dynamic_cast<TD_O3&>(form);
      EXPECT_EQ(dialog.Caption(), "Sicherungsverzeichnis");
      EXPECT_EQ(dialog.Edit1.text().toStdString(), (arbeit() / "backup").string());
      EXPECT_EQ(dialog.Left(), w.Left() + 100);
      // The slot is already set to 3 on the server while the dialog is still waiting for the
      // folder.
      EXPECT_EQ(status(), 3);
      dialog.Edit2.setText(QString::fromStdString(c.target));
      ui::test::click(dialog.BitBtn1);
    });
    // The first nine characters are the prefix "message: "; the script expects the bare text.
    for (const auto& m : c.messages) script.answer(m.substr(9), mrOk);
    w.Sichern1Click();
    script.verify();
    EXPECT_EQ(commands_, (Commands{"/changestatus3M1", "/changestatus1M1"}));
    EXPECT_EQ(status(), 1);
    EXPECT_TRUE(dateien(arbeit()).empty());
    EXPECT_TRUE(dateien(arbeit() / "backup").empty());
    // Looked for in ziel_ in all three cases, so for the /proc target this checks that the archive
    // does not land there instead.
    const fs::path archiv = fs::path(ziel_.path()) / kArchiv;
    EXPECT_EQ(fs::exists(archiv), c.archive_in_target);
    if (c.archive_in_target) {
      // One bare name: the entry carries neither the company's folder nor the working folder.
      const std::string listing = ausgabe("zipinfo -1 '" + archiv.string() + "'");
      EXPECT_EQ(listing, "zr45v2.vdr\n");
      EXPECT_NE(ausgabe("unzip -t '" + archiv.string() + "'").find("No errors"), std::string::npos);
      // With the clock fixed, each case would use the same name; a file left here would make the
      // optical case find an archive.
      fs::remove(archiv);
    }
    // The company stays on the server.
    EXPECT_EQ(lies(server_.data("companies/ZR00001/zr45v2.vdr")), "firma");
    // open_window creates the new window before it lets go of the old one, so without this two
    // would exist at once.
    window_.reset();
  }
}

class RestoreTest : public BackupTest {
 protected:
  // A local archive holding the old company table and two entries whose
  // names try to leave the folder.
  fs::path alte_sicherung() {
    // Each entry's content is its own name. "VK.DB" stands for the old table that makes the
    // restore convert.
    const fs::path zip = fs::path(ziel_.path()) / "zr00001_alt.zip";
    // Our writer keeps plain names only: the bad ones come from outside.
    ausgabe("/usr/bin/python3 -c \"import zipfile,sys; z=zipfile.ZipFile(sys.argv[1],'w'); "
            "[z.writestr(n, n) for n in ('VK.DB','../x','a/b')]; z.close()\" '" + zip.string() + "'");
    return zip;
  }
};

// Follows a restore from the file dialog to the end of the session it opens: unpack, convert, run
// the session window, send the files back and show the selection window again.
TEST_F(RestoreTest, ALocalArchiveIsConvertedRunAsRestoredSessionAndSentBack) {
  session_test::fake_conversion_tool(tools_.path());
  const fs::path zip = alte_sicherung();
  TD_O1& w = open_window();
  commands_.clear();
  ui::DialogScript script;
  script.choose(ui::DialogKind::open_file, zip.string());
  script.form("Sitzungsfenster", [&](TForm& form) {
    auto& fenster = dynamic_cast<TSitzungsfenster&>(form);
    // A restored session starts with end code 4; the click on Button1 below replaces it with 0, so
    // the files go back.
    EXPECT_EQ(fenster.condition(), 4);
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(status(), 2);
    const auto files = dateien(arbeit());
    // "../x" and "a/b" arrive as plain "x" and "b" in the working folder. The two checks after the
    // loop make sure that neither the folder "a" nor a file beside the working folder came into
    // being.
    for (const char* name : {"VK.DB", "x", "b"})
      EXPECT_NE(std::find(files.begin(), files.end(), name), files.end()) << name;
    EXPECT_FALSE(fs::exists(arbeit() / "a"));
    EXPECT_FALSE(fs::exists(arbeit().parent_path() / "x"));
    ui::test::click(fenster.Button1);
  });
  w.Zurckspeichern1Click();
  script.verify();
  // The slot is at 3 during the restore, 2 while the session runs, 3 again while the files go back
  // and 1 at the end.
  EXPECT_EQ(commands_, (Commands{"/changestatus3M1", "/changestatus2M1", "/changestatus3M1", "/changestatus1M1"}));
  const std::string log = lies(fs::path(tools_.path()) / "tableconv.log");
  EXPECT_NE(log.find("arg=" + (arbeit() / "zr45v2.vdr").string()), std::string::npos) << log;
  EXPECT_TRUE(fs::exists(server_.data("companies/ZR00001/zr45v2.vdr")));
  // Neither the restore nor the sending back leaves a backup on the server.
  EXPECT_TRUE(dateien(server_.data("backups/00001")).empty());
  EXPECT_TRUE(dateien(arbeit()).empty());
  EXPECT_TRUE(w.isVisible());
  EXPECT_EQ(status(), 1);
}

TEST_F(RestoreTest, TheServerLostInARestoredSessionKeepsThePairInTheEmergencyCopy) {
  session_test::fake_conversion_tool(tools_.path());
  const fs::path zip = alte_sicherung();
  TD_O1& w = open_window();
  // Joined as text, so it names the same folder as arbeit() / "1" only because tempvz ends in a
  // separator.
  const std::string folder = w.tempvz + "1";
  ui::DialogScript script;
  script.choose(ui::DialogKind::open_file, zip.string());
  script.form("Sitzungsfenster", [&](TForm&) {
    // The server process is stopped during the session and the timer handler is called by hand, as
    // the timer itself is off. No button is clicked: the handler has to notice the loss and end
    // the session by itself.
    server_.process->stop();
    w.Timer1Timer();
  });
  script.answer("ZR45Server funktioniert nicht mehr. Die aktuell bearbeitete Warenwirtschaft wird in " + folder +
                    " kopiert. Danach wird das Programm beendet.",
                mrOk);
  w.Zurckspeichern1Click();
  script.verify();
  // The company file and the workstation's settings file must both survive, as neither can be sent
  // to the server any more.
  EXPECT_EQ(dateien(arbeit() / "1"), (std::vector<std::string>{"zr45v2.vdr", "zr45v2u.vdr"}));
  EXPECT_GT(fs::file_size(arbeit() / "1" / "zr45v2.vdr"), 0u);
  EXPECT_TRUE(dateien(arbeit()).empty());
  // Unlike after a normal session, the selection window stays hidden, since the message announces
  // the end of the program.
  EXPECT_FALSE(w.isVisible());
}

TEST_F(RestoreTest, TheFileDialogStartsInTheDataFolder) {
  // Notes the folder the file dialog would open in and gives an empty answer, so no file is chosen
  // and the restore stops there.
  struct StartFolder : ui::DialogHandler {
    std::string start;
    // The handler installs itself as it is built and keeps the previous one, which the destructor
    // puts back even when the test leaves early.
    ui::DialogHandler* previous = ui::set_dialog_handler(this);
    ~StartFolder() override { ui::set_dialog_handler(previous); }
    ui::DialogAnswer answer(const ui::DialogRequest& request) override {
      if (request.kind == ui::DialogKind::open_file) start = request.value;
      return {};
    }
  };
  const fs::path daten = fs::path(ziel_.path()) / "daten";
  fs::create_directories(daten);
  ui::set_file_dialog_folder(daten.string());
  TD_O1& w = open_window();
  StartFolder dialog;
  w.Zurckspeichern1Click();
  // The dialog folder is a setting outside the fixture, so it has to be cleared for the tests that
  // follow.
  ui::set_file_dialog_folder("");
  EXPECT_EQ(dialog.start, daten.string());
}

// The workstation's settings live in its per-user file on the server: a
// local backup, a restore run as a session and the next Start each leave
// them as the first session stored them.
TEST_F(RestoreTest, TheWorkstationsSettingsOutliveABackupARestoreAndTheNextStart) {
  constexpr int kZahlungsordner = 44;
  const std::string ordner = "/daten/zahlungsverkehr";
  // The settings file lies under the real computer and user name, as the window uses those and not
  // the names of the other client.
  const fs::path pro_benutzer = server_.data("users") / os::computer_name() / os::user_name() / "zr45v2u.vdr";
  TD_O1& w = open_window();
  // Runs a session of the selection window by action (a restore chooses
  // the archive); in it, check runs and the session ends saving.
  const auto sitzung = [&](const std::function<void()>& action, const std::function<void()>& check,
                           bool archiv = false) {
    ui::DialogScript script;
    if (archiv) script.choose(ui::DialogKind::open_file, (fs::path(ziel_.path()) / kArchiv).string());
    script.form("Sitzungsfenster", [&](TForm& form) {
      // C1 is used by both checks, so a session without its data module must stop here and not
      // dereference null.
      ASSERT_NE(C1, nullptr);
      check();
      ui::test::click(dynamic_cast<TSitzungsfenster&>(form).Button1);
    });
    action();
    script.verify();
  };
  const rtl::scoped_clock clock(mai_17());
  w.Button2.setText("Start");
  // Button1 ends the session with code 0, so the setting made here is sent to the server with the
  // files.
  sitzung([&] { w.Button2Click(); }, [&] { C1->seteinstellung(kZahlungsordner, 0, ordner, ""); });
  const std::string gespeichert = lies(pro_benutzer);
  // lies gives an empty text for a missing file, so without this check the comparison after the
  // backup could pass with no file at all.
  ASSERT_FALSE(gespeichert.empty());

  ui::DialogScript script;
  script.form("D_O3", [&](TForm& form) {
    auto& dialog = dynamic_cast<TD_O3&>(form);
    dialog.Edit2.setText(QString::fromStdString(ziel_.path()));
    ui::test::click(dialog.BitBtn1);
  });
  w.Sichern1Click();
  script.verify();
  ASSERT_TRUE(fs::exists(fs::path(ziel_.path()) / kArchiv));
  EXPECT_EQ(lies(pro_benutzer), gespeichert);

  // Reads the setting back through C1, once in the restored session and once after the next normal
  // start, so the file must be not only present but also loaded.
  const auto gelesen = [&] { EXPECT_EQ(C1->geteinstellungstr(kZahlungsordner, 0, 0), ordner); };
  sitzung([&] { w.Zurckspeichern1Click(); }, gelesen, true);
  EXPECT_EQ(status(), 1);
  w.Button2.setText("Start");
  sitzung([&] { w.Button2Click(); }, gelesen);
}

// Whatever goes wrong, the selection window stays visible, the working and backup folders are
// empty and the slot ends at 1. The cases differ in how far they get: once the slot has been
// locked, it must be released again.
TEST_F(RestoreTest, NoChosenFileOrADamagedArchiveOrAFailedDownloadEndsWithTheSlotFree) {
  const fs::path kaputt = fs::path(ziel_.path()) / "ZR00001_kaputt.ZIP";
  // It starts with the signature of a zip entry, but plain text follows, so the failure comes when
  // the archive is read.
  schreibe(kaputt, "PK\x03\x04 kein Archiv");
  schreibe(server_.data("backups/00001/ZR00001_a.zip"), "PK");
  // script lists the expected dialogs before run starts the menu action. The download case must
  // stay behind the damaged server backup, because it deletes the file that case needs and the
  // file is written only once.
  struct Case {
    std::string what;
    std::function<void(ui::DialogScript&)> script;
    std::function<void(TD_O1&)> run;
    Commands commands;
  } const cases[] = {
      {"none chosen", [](ui::DialogScript& s) { s.choose(ui::DialogKind::open_file, std::nullopt); },
       [](TD_O1& w) { w.Zurckspeichern1Click(); }, {"/changestatus3M1", "/changestatus1M1"}},
      {"damaged local",
       [&](ui::DialogScript& s) {
         s.choose(ui::DialogKind::open_file, kaputt.string());
         s.answer(kNichtZurueckgespeichert, mrOk);
       },
       [](TD_O1& w) { w.Zurckspeichern1Click(); }, {"/changestatus3M1", "/changestatus1M1"}},
      {"damaged server backup",
       [&](ui::DialogScript& s) {
         s.form("D_O7", [](TForm& form) {
           auto& d = dynamic_cast<TD_O7&>(form);
           EXPECT_EQ(d.Auswahl(), "ZR00001_a.zip");
           ui::test::click(d.Button1);
         });
         s.answer(kNichtZurueckgespeichert, mrOk);
       },
       [](TD_O1& w) { w.vomServer1Click(); }, {"/changestatus3M1", "/changestatus1M1"}},
      {"download failed",
       [&](ui::DialogScript& s) {
         s.form("D_O7", [&](TForm& form) {
           // The backup disappears after the dialog has listed it, so the choice is valid but the
           // download fails. That happens before the slot is locked, which is why this case
           // expects no commands.
           fs::remove(server_.data("backups/00001/ZR00001_a.zip"));
           ui::test::click(dynamic_cast<TD_O7&>(form).Button1);
         });
         s.answer("Die Sicherung konnte nicht vom Server geladen werden.", mrOk);
       },
       [](TD_O1& w) { w.vomServer1Click(); }, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TD_O1& w = open_window();
    commands_.clear();
    ui::DialogScript script;
    c.script(script);
    c.run(w);
    script.verify();
    EXPECT_EQ(commands_, c.commands);
    EXPECT_EQ(status(), 1);
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(dateien(arbeit()).empty());
    EXPECT_TRUE(dateien(arbeit() / "backup").empty());
    // This fixture need not have created the wait window, so it is checked only when it exists.
    EXPECT_FALSE(D_Z4 != nullptr && D_Z4->Visible());
    window_.reset();
  }
}

TEST_F(BackupTest, BookingListsTravelAsWindowsTextAndAnEmptyListSendsNothing) {
  TD_O1& w = open_window();
  // The exports reach it through the session port, which answers whether
  // the list arrived: a "Buchungen" that is no folder cannot take it.
  ASSERT_NE(data::running_session(), nullptr);
  // A plain file takes the folder's place, so the server cannot store the list and the caller must
  // get false; the file's content must stay as it was.
  const fs::path buchungen = server_.data("companies/ZR00001/Buchungen");
  fs::remove_all(buchungen);
  schreibe(buchungen, "kein Ordner");
  EXPECT_FALSE(data::running_session()->bringebuchungen(7, {"x"}));
  EXPECT_EQ(lies(buchungen), "kein Ordner");
  fs::remove(buchungen);
  fs::create_directories(buchungen);
  // An empty list also answers false, and the next line checks that no empty ZR8.PN was left
  // behind.
  EXPECT_FALSE(w.bringebuchungen(8, {}));
  EXPECT_FALSE(fs::exists(server_.data("companies/ZR00001/Buchungen/ZR8.PN")));
  EXPECT_TRUE(data::running_session()->bringebuchungen(7, {"Bär", "5 €"}));
  // The text is sent in Windows-1252, where "ä" is the byte E4 and "€" the byte 80, and every
  // line, the last included, ends in CR LF. The number goes into the file name without padding: 7
  // gives ZR7.PN.
  EXPECT_EQ(lies(server_.data("companies/ZR00001/Buchungen/ZR7.PN")), "B\xE4r\r\n5 \x80\r\n");
}

TEST_F(BackupTest, TheRequestedImageOpensTheBurnerInIsoModeAndNoImageOpensNothing) {
  TD_O1& w = open_window();
  // An empty script: with no image on the server, not even the selection dialog may open.
  ui::DialogScript none;
  w.CDAbbildmitServerSicherungenaufMediumbrennen1Click();
  none.verify();
  EXPECT_TRUE(none.seen().empty());

  schreibe(server_.data("backups/00001/ZR00001_a.zip"), "archiv");
  // An image of slot 2, which the dialog for slot 1 must not offer; hence the count of 1 below
  // although the server holds two.
  schreibe(server_.data("images/ZRArchiv00002_x.iso"), "fremd");
  commands_.clear();
  w.ServerCDBackup1Click();
  // The slot is locked at 3 only for the request and is free again before the image is fetched.
  EXPECT_EQ(commands_, (Commands{"/changestatus3M1", "/anforderung:cdbackup", "/changestatus1M1"}));
  // images[0] is used below as the new image, which relies on name order: "ZRArchiv00001_" comes
  // before "ZRArchiv00002_".
  const auto images = dateien(server_.data("images"));
  ASSERT_EQ(images.size(), 2u);
  ui::DialogScript script;
  script.form("D_O7", [&](TForm& form) {
    auto& d = dynamic_cast<TD_O7&>(form);
    EXPECT_EQ(d.ListBox1.count(), 1);
    EXPECT_TRUE(d.Auswahl().starts_with("ZRArchiv00001_"));
    ui::test::click(d.Button1);
  });
  script.form("Burner", [&](TForm& form) {
    auto& b = dynamic_cast<TBurner&>(form);
    const fs::path abbild = arbeit() / "iso" / images[0];
    EXPECT_EQ(b.isofilename, abbild.string());
    EXPECT_EQ(b.isofolder, (arbeit() / "iso").string());
    EXPECT_EQ(b.StaticText2.text().toStdString(), abbild.string());
    // Equal sizes show that the download was complete before the burner window opened.
    EXPECT_EQ(fs::file_size(abbild), fs::file_size(server_.data("images") / images[0]));
    EXPECT_TRUE(b.RadioButton2.isChecked());
    EXPECT_FALSE(b.saveisovisible);
    // The image is already chosen, so the mode is fixed: the ISO button is checked, and neither
    // mode can be changed.
    for (QWidget* off : std::initializer_list<QWidget*>{&b.RadioButton1, &b.RadioButton2, &b.Button1})
      EXPECT_FALSE(off->isEnabled());
    EXPECT_FALSE(b.bSaveISO.isVisible());
    // Leaves the burner window with Cancel, so no burn is started.
    b.SetModalResult(mrCancel);
  });
  w.CDAbbildmitServerSicherungenaufMediumbrennen1Click();
  script.verify();
}

}  // namespace
