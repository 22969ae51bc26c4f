// The company session cycle against the stand-in data server: the Start
// action's commands and transfers, viewing, setting up, a slot another
// user holds, the emergency-copy offer, the salvage of an interrupted run,
// the server lost during a session, a module that fails to open, and what
// the data layer and the exports use of the session.

#include <QApplication>
#include <QTimer>
#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>
#include <zlib.h>

#include "app/data/C1_.h"
#include "app/data/SessionPort.h"
#include "app/session/D_O1_.h"
#include "app/session/D_O4_.h"
#include "app/session/Ordner.h"
#include "app/session/Sitzungsfenster_.h"
#include "app/session/Sitzungsmodule.h"
#include "app/session/tests/StartTestSupport.h"
#include "platform/os/Identity.h"
#include "platform/os/Process.h"
#include "platform/os/TempFolder.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/IniFile.h"
#include "platform/ui/EventGuard.h"
#include "platform/ui/UiTest.h"

namespace {

namespace fs = std::filesystem;
using Commands = std::vector<std::string>;
using session_test::ausgabe;
using session_test::dateien;

constexpr const char* kNichtGeoeffnet =
    "Der Betrieb konnte nicht geöffnet werden. Der Bearbeitungsstatus wurde zurückgesetzt.";
constexpr const char* kNotsicherungFrage =
    "Für diesen Betrieb wurde eine Notsicherung wegen Ausfall des ZR45-Servers gefunden. Soll diese "
    "Warenwirtschaft gestartet werden? JA startet die gesicherte Warenwirtschaft, NEIN startet die "
    "Warenwirtschaft auf dem Server. Die Notsicherung wird gelöscht.";
constexpr const char* kAbgebrochenGesichert =
    "Die Sitzung wurde wegen eines Fehlers beendet. Die Daten der Sitzung wurden auf dem Server gesichert.";
// A setting no part of the program uses: it tells two company files apart.
constexpr int kMarke = 3999;
// The kill test's child: the data folder of the session it runs.
constexpr const char* kKindOrdner = "ZR_SITZUNG_KIND";
// The child writes this file once its bookings are stored, and the test waits for it before
// sending the signal. A kill can therefore not come too early.
constexpr const char* kKindBereit = "kind-bereit";
// The day of the kill test, in the child and in the test alike: the child's
// setting is dated by its clock and read back by the test's.
const TDateTime kKillTag = EncodeDate(2026, 12, 16) + EncodeTime(10, 0, 0, 0);
// The customer the killed session books.
constexpr int kKunde = 4711;
// The workstation's folder of payment files, kept in its per-user file.
constexpr int kZahlungsordner = 44;

// The work of a session: a setting of the company and one of the
// workstation, and a customer, each stored at once.
void buche(const std::string& marke) {
  // The marker lands in the company's file zr45v2.vdr and the folder in the workstation's
  // zr45v2u.vdr, so one call leaves a trace in both files of a session.
  C1->seteinstellung(kMarke, TDateTime(0), marke, "");
  C1->seteinstellung(kZahlungsordner, TDateTime(0), "/ordner/" + marke, "");
  C1->KK.Append();
  C1->KK.FieldByName("Nr").SetAsInteger(kKunde);
  C1->KK.FieldByName("Name1").SetAsString("Gerettet");
  C1->KK.Post();
}

// FindKey must come before the name is read, because it moves KK to the customer's record; &&
// keeps that order and skips the read when the customer is missing. One absent part makes the
// whole result false.
bool gebucht(const std::string& marke) {
  return C1->geteinstellungstr(kMarke, 0, TDateTime(0)) == marke &&
         C1->geteinstellungstr(kZahlungsordner, 0, TDateTime(0)) == "/ordner/" + marke &&
         C1->KK.FindKey({TVariant(kKunde)}) &&
         C1->KK.FieldByName("Name1").AsString() == "Gerettet";
}

// Another workstation's client, on a slot of its choice.
class Andere : public TD_O1Server {
 public:
  // The identity is set after point_at so that it replaces the one given there, and the server
  // sees PC99(bob) as a different user from the window under test.
  explicit Andere(const net_test::DataServer& server) {
    session_test::point_at(*this, server);
    compname = "PC99";
    username = "bob";
  }
  int platz = 1;

 protected:
  int ausgewaehlterplatz() const override { return platz; }
};

// A registered module that notes its end.
class Protokollmodul : public session::sitzungsmodul {
 public:
  Protokollmodul(std::string name, std::vector<std::string>& log) : name_(std::move(name)), log_(log) {
    // Reads the member, because the parameter name has been moved from by now. The log is held by
    // reference and must outlive the module, whose destructor writes to it as well.
    log_.push_back(name_);
  }
  ~Protokollmodul() override { log_.push_back("~" + name_); }

 private:
  std::string name_;
  std::vector<std::string>& log_;
};

// Takes the place of the session's main window. Scripts find it by the form name "A1", and its
// entries in the log show when it is built and destroyed among the other modules.
class ProtokollA1 : public TForm, public session::sitzungsfenster {
 public:
  explicit ProtokollA1(std::vector<std::string>& log, bool scheitert = false) : log_(log), scheitert_(scheitert) {
    SetName("A1");
    log_.push_back("TA1");
  }
  ~ProtokollA1() override { log_.push_back("~TA1"); }
  TForm& fenster() override { return *this; }
  // A session that fails once its window has closed.
  int condition() const override {
    if (scheitert_) throw std::runtime_error("end code unreadable");
    return condition_;
  }
  void setcondition(int code) override { condition_ = code; }
  int condition_ = 0;

 private:
  std::vector<std::string>& log_;
  bool scheitert_;
};

// Makes tempvz, which ends in a slash, comparable with the path the data layer reports: "/a/b/"
// becomes "/a/b". The size check keeps the root "/" from becoming empty.
std::string ohne_schraegstrich(std::string text) {
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

class SessionCycleTest : public ui::test::FormTest {
 protected:
  void SetUp() override {
    // The folders must point into the temporary directory first, since session::ordner().ini()
    // below takes its path from them.
    session::setze_ordner({fs::path(data_.path()), fs::path(data_.path())});
    session::datenordner_anlegen(data_.path());
    const fs::path vorlage = server_.data("companies/ZR99999");
    fs::create_directories(vorlage);
    for (const auto& entry : fs::directory_iterator(ZR_VORLAGE))
      fs::copy_file(entry.path(), vorlage / entry.path().filename());
    TIniFile file(session::ordner().ini().string());
    session_test::eintragen(file, server_);
  }
  void TearDown() override {
    // The window goes while the server and the data folder still exist. The two global pointers
    // are cleared after it, so that the next test does not start with pointers to a destroyed
    // form.
    window_.reset();
    D_O1 = nullptr;
    Application->SetMainForm(nullptr);
  }

  TIniFile ini() const { return TIniFile(session::ordner().ini().string()); }
  // Tells three states apart: -1 when the entry was never written, 0 after a session has ended or
  // been salvaged, and the slot number while a session is open or after it was killed.
  int mandant_ini() const { return ini().ReadInteger(os::computer_name() + "Aktuell", "Mandant", -1); }
  fs::path arbeit() const { return fs::path(data_.path()) / "Arbeit"; }

  // CreateForm already does the start-up work, including the salvage of leftover files, so tests
  // lay out such files before this call. The recording sender is installed afterwards, and
  // commands sent during construction do not appear in commands_. On a second call the new window
  // is built before the assignment destroys the previous one.
  TD_O1& open_window() {
    window_ = CreateForm<TD_O1>();
    // A running timer could send polls of its own at any moment and upset the exact command lists.
    // A test that needs a tick calls Timer1Timer itself.
    window_->Timer1.SetEnabled(false);
    window_->TD_O1Server::sender = [this](const std::string& url, const net::HttpsOptions& options) {
      // Skips the "//" of the scheme and takes the next slash as the start of the target.
      // commands_ holds the target up to the '?', queries_ the whole of it, and both have the same
      // index for the same request.
      const size_t path = url.find('/', url.find("//") + 2);
      const std::string target = url.substr(path);
      queries_.push_back(target);
      commands_.push_back(target.substr(0, target.find('?')));
      // Runs after the command is noted and before it is sent, which lets another client step in
      // between two requests of the window.
      if (before_send_) before_send_(commands_.back());
      // The command is noted but does not reach the server, so the slot there stays as it was. By
      // default unanswered_ is empty and matches nothing, because each command begins with a
      // slash.
      if (commands_.back() == unanswered_) return std::string();
      return session::post_command(url, options);
    };
    return *window_;
  }

  // The server's slot as another workstation sees it.
  TMandant slot(int nr) {
    // Asks through the second client, whose requests bypass the window's sender and leave
    // commands_ untouched. The at() call throws if the slot does not exist.
    andere_.holeglobal();
    return andere_.mandanten.at(static_cast<size_t>(nr));
  }

  // Starts the selected slot with the Start caption; the session window
  // runs action and ends with the button given.
  void starte(const std::string& caption, std::function<void(TSitzungsfenster&)> action, bool speichern = true) {
    // The script has to be ready before the click, because Button2Click runs the whole session and
    // returns after the session window has closed.
    ui::DialogScript script;
    script.form("Sitzungsfenster", [&](TForm& form) {
      auto& fenster = dynamic_cast<TSitzungsfenster&>(form);
      if (action) action(fenster);
      // Button1 ends the session with saving, Button2 without.
      ui::test::click(speichern ? fenster.Button1 : fenster.Button2);
    });
    // One button serves several actions, and its caption selects which: the tests use "Start",
    // "Ansehen" and "Einrichten".
    window_->Button2.setText(QString::fromUtf8(caption.c_str()));
    window_->Button2Click();
    script.verify();
  }

  // The order of these members matters. andere_ is built from server_ and must follow it, and
  // since destruction runs backwards, the window goes before the server and the data folder.
  os::TempFolder data_{"zr45-sitzung"};
  net_test::DataServer server_;
  Andere andere_{server_};
  std::unique_ptr<TD_O1> window_;
  Commands commands_;
  Commands queries_;
  std::function<void(const std::string&)> before_send_;
  // A command the server leaves without a reply.
  std::string unanswered_;
};

TEST_F(SessionCycleTest, StartOfASetUpCompanyFetchesOpensSendsBackAndResetsTheSlot) {
  andere_.setmandant(1, 1, "Muster GmbH", "", "");
  TD_O1& w = open_window();
  const std::string me = w.benutzerkennung();
  starte("Start", [&](TSitzungsfenster& fenster) {
    EXPECT_EQ(fenster.Caption(), "ZR45 (Muster GmbH)");
    EXPECT_EQ(fenster.condition(), 0);
    const fs::path grabs = fs::path(ZR_ARTEFACTS) / "session";
    fs::create_directories(grabs);
    EXPECT_TRUE(ui::test::save_png(fenster, (grabs / "Sitzungsfenster.png").string()));
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(mandant_ini(), 1);
    // While the session runs, the selection window is hidden, and both the ini entry and aktuell
    // name slot 1. After the session both must be back at 0, or the next start would take it for
    // an interrupted run.
    EXPECT_EQ(w.aktuell, 1);
    // The data layer opened the company in the working folder.
    ASSERT_NE(C1, nullptr);
    EXPECT_EQ(C1->getaliaspath(), ohne_schraegstrich(w.tempvz));
    EXPECT_EQ(C1->company_slot(), 1);
    // The engine keeps its journals beside the open files.
    const std::vector<std::string> offen = dateien(arbeit());
    for (const char* name : {"zr45v2.vdr", "zr45v2u.vdr"})
      EXPECT_NE(std::find(offen.begin(), offen.end(), name), offen.end()) << name;
    // The reference files were loaded and deleted; the tax-audit export's
    // DTD stays for its runs.
    EXPECT_EQ(dateien(arbeit() / "reserve"), std::vector<std::string>{"gdpdu-01-08-2002.dtd"});
    EXPECT_EQ(C1->getstring(0, 4, 1), "Rechnung");
    const TMandant held = slot(1);
    EXPECT_EQ(held.status, 2);
    EXPECT_EQ(held.user, me);
  });
  // The slot moves 1, 3, 2, 3, 1: processing while the files are fetched, in use during the
  // session, processing again while they go back, and set up at the end. The backup is requested
  // after the transfer and before the slot is released.
  EXPECT_EQ(commands_, (Commands{"/global", "/changestatus3M1", "/changestatus2M1", "/changestatus3M1",
                                 "/autobackup", "/changestatus1M1"}));
  // Index 4 is the "/autobackup" request; at() throws if fewer requests were made.
  EXPECT_NE(queries_.at(4).find("@nr=1@newstatus=1"), std::string::npos) << queries_.at(4);
  EXPECT_GT(fs::file_size(server_.data("companies/ZR00001/zr45v2.vdr")), 0u);
  // The workstation's settings are stored by computer and user, not in the company's folder, so
  // they follow the user into each company.
  EXPECT_TRUE(fs::exists(server_.data("users") / os::computer_name() / os::user_name() / "zr45v2u.vdr"));
  EXPECT_EQ(dateien(server_.data("backups/00001")).size(), 1u);
  EXPECT_TRUE(dateien(arbeit()).empty());
  EXPECT_EQ(mandant_ini(), 0);
  EXPECT_EQ(w.aktuell, 0);
  EXPECT_EQ(C1, nullptr);
  EXPECT_TRUE(w.isVisible());
  EXPECT_EQ(slot(1).status, 1);
}

// starte presses the saving button here too, yet condition 2 keeps the files from going back. The
// slot is at 3 during the viewing and must return to the 5 it had before, not to 1, which would
// unlock it.
TEST_F(SessionCycleTest, ViewingSendsNothingBackAsksNoBackupAndEmptiesTheFolder) {
  andere_.setmandant(1, 5, "Gesperrt GmbH", "", "");
  TD_O1& w = open_window();
  starte("Ansehen", [&](TSitzungsfenster& fenster) {
    EXPECT_EQ(fenster.condition(), 2);
    EXPECT_EQ(slot(1).status, 3);
  });
  EXPECT_EQ(commands_, (Commands{"/global", "/changestatus3M1", "/changestatus5M1"}));
  EXPECT_FALSE(fs::exists(server_.data("companies/ZR00001/zr45v2.vdr")));
  EXPECT_TRUE(dateien(server_.data("backups/00001")).empty());
  EXPECT_TRUE(dateien(arbeit()).empty());
  EXPECT_EQ(slot(1).status, 5);
  EXPECT_EQ(mandant_ini(), 0);
  EXPECT_TRUE(w.isVisible());
}

TEST_F(SessionCycleTest, CancelledSetUpLeavesAFreeUnusedSlot) {
  struct Case {
    std::string name;
    Commands commands;
  };
  // A free slot that still has a company's name may hold old files, so "/dateienloeschen" comes
  // first; the name "unbenutzt" skips that step. The remaining commands are the same in both
  // cases.
  const Case cases[] = {
      {"Alte Firma", {"/global", "/dateienloeschen", "/setmandant", "/setmandant"}},
      {"unbenutzt", {"/global", "/setmandant", "/setmandant"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    andere_.setmandant(1, 0, c.name, "", "");
    commands_.clear();
    TD_O1& w = open_window();
    commands_.clear();
    ui::DialogScript script;
    script.form("D_O4", [&](TForm& form) {
      auto& dialog = dynamic_cast<TD_O4&>(form);
      EXPECT_EQ(dialog.StaticText1.text().toStdString(), "[server]\\ZR00001");
      EXPECT_EQ(dialog.Left(), w.Left() + 50);
      // The old name is already gone while the dialog is open, so a cancel has nothing to restore.
      // The "Neue Firma" typed below must not reach the server.
      EXPECT_EQ(slot(1).bezeichnung, "unbenutzt");
      dialog.Edit2.setText("Neue Firma");
      ui::test::click(dialog.BitBtn2);
    });
    w.Button2.setText("Einrichten");
    w.Button2Click();
    script.verify();
    EXPECT_EQ(commands_, c.commands);
    const TMandant after = slot(1);
    EXPECT_EQ(after.status, 0);
    EXPECT_EQ(after.bezeichnung, "unbenutzt");
    EXPECT_FALSE(fs::exists(arbeit() / "reserve"));
    // The value -1 shows that the cancelled set-up wrote no session entry, which a later start
    // could take for an interrupted session.
    EXPECT_EQ(mandant_ini(), -1);
  }
}

TEST_F(SessionCycleTest, ClosingTheSelectionWindowEndsTheSessionKeepingANoSaveAnswer) {
  // A restored session's code 4 becomes 0 and its files go back; a session
  // ended without saving stays so.
  struct Case {
    int condition;
    bool uploaded;
  };
  andere_.setmandant(1, 1, "Muster GmbH", "", "");
  TD_O1& w = open_window();
  for (const Case& c : {Case{4, true}, Case{2, false}}) {
    SCOPED_TRACE(c.condition);
    commands_.clear();
    // Removes what an earlier session sent, so that the file's presence after this round proves an
    // upload of this round.
    fs::remove(server_.data("companies/ZR00001/zr45v2.vdr"));
    ui::DialogScript script;
    script.form("Sitzungsfenster", [&](TForm& form) {
      dynamic_cast<TSitzungsfenster&>(form).setcondition(c.condition);
      // Closes the selection window from inside the session window's modal loop. That loop must
      // end as well, or Button2Click would not return; hence the check that the form no longer
      // waits without a result.
      w.Close();
      EXPECT_FALSE(form.Modal() && form.ModalResult() == mrNone) << "the session window's loop goes on";
    });
    w.Button2Click();
    script.verify();
    const bool uploaded = std::find(commands_.begin(), commands_.end(), "/autobackup") != commands_.end();
    EXPECT_EQ(uploaded, c.uploaded);
    EXPECT_EQ(fs::exists(server_.data("companies/ZR00001/zr45v2.vdr")), c.uploaded);
    EXPECT_EQ(w.aktuell, 0);
  }
}

TEST_F(SessionCycleTest, ASlotAnotherUserTakesIsNotFetched) {
  // The grid still showed the slot free to start when the user clicked.
  struct Case {
    const char* when;
    int status;
    bool before_poll;
    Commands commands;
  };
  const Case cases[] = {
      {"in processing before the first poll", 3, true, {"/global"}},
      {"in a session between the poll and the status change", 2, false, {"/global", "/changestatus3M1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.when);
    // Puts the slot back to status 1 for each case, so that the newly opened window shows it as
    // free to start before the other user takes it.
    andere_.setmandant(1, 1, "Muster GmbH", "", "");
    TD_O1& w = open_window();
    w.Show();
    commands_.clear();
    if (c.before_poll) {
      andere_.changestatus(c.status);
    } else {
      // Changes the slot after the window's poll has reported it free and just before its own
      // status change arrives. The window then has to notice from the reply to "/changestatus3M1"
      // that somebody else holds the slot.
      before_send_ = [this, &c](const std::string& command) {
        if (command == "/changestatus3M1") andere_.changestatus(c.status);
      };
    }
    ui::DialogScript script;
    script.answer("Der Betrieb wird bereits von PC99(bob) bearbeitet.", mrOk);
    w.Button2Click();
    script.verify();
    // The hook refers to the loop variable c, so it must not outlive this round.
    before_send_ = nullptr;
    EXPECT_EQ(commands_, c.commands);
    EXPECT_FALSE(fs::exists(arbeit() / "reserve"));
    EXPECT_TRUE(dateien(arbeit()).empty());
    EXPECT_EQ(mandant_ini(), -1);
    // The other user's entry must survive the failed attempt: the window neither overwrites the
    // name nor resets the status it found.
    EXPECT_EQ(slot(1).user, "PC99(bob)");
    EXPECT_EQ(slot(1).status, c.status);
    EXPECT_TRUE(w.isVisible());
  }
}

TEST_F(SessionCycleTest, AStatusChangeWithoutAReplyClosesTheWindowWithoutFetching) {
  andere_.setmandant(1, 1, "Muster GmbH", "", "");
  TD_O1& w = open_window();
  w.Show();
  commands_.clear();
  // The command is swallowed before it reaches the server, so the slot really stays at 1. The
  // client cannot tell that from a lost reply, which is why it fetches nothing and ends.
  unanswered_ = "/changestatus3M1";
  ui::DialogScript script;
  script.answer("Der ZR45-Server hat nicht geantwortet. Der Betrieb wurde nicht geöffnet; das Programm wird beendet.",
                mrOk);
  w.Button2.setText("Start");
  w.Button2Click();
  script.verify();
  EXPECT_EQ(commands_, (Commands{"/global", "/changestatus3M1"}));
  EXPECT_FALSE(w.isVisible());
  EXPECT_EQ(C1, nullptr);
  EXPECT_FALSE(fs::exists(arbeit() / "reserve"));
  EXPECT_TRUE(dateien(arbeit()).empty());
  EXPECT_EQ(mandant_ini(), -1);
  EXPECT_EQ(slot(1).status, 1);
}

TEST_F(SessionCycleTest, AModuleThatFailsToOpenPutsEverythingBack) {
  // The replaced modules apply until this object goes out of scope; later sessions get the regular
  // ones again.
  session::registrierung_sichern sichern;
  std::vector<std::string> log;
  // The factory itself throws, so the opening stops halfway. B1 opens before the mail module and
  // must be destroyed again, which is the "TB1", "~TB1" in the log.
  session::registriere_modul(session::kModulEmail, [&]() -> std::unique_ptr<session::sitzungsmodul> {
    throw std::runtime_error("no mail module");
  });
  session::registriere_modul(session::kModulB1, [&] { return std::make_unique<Protokollmodul>("TB1", log); });
  andere_.setmandant(1, 1, "Muster GmbH", "", "");
  TD_O1& w = open_window();
  // An emergency copy declined: it stays while the session did not open.
  fs::create_directories(arbeit() / "1");
  net_test::write_file(arbeit() / "1" / "zr45v2.vdr", "copy");
  net_test::write_file(arbeit() / "1" / "zr45v2u.vdr", "user copy");
  ui::DialogScript script;
  script.answer(kNotsicherungFrage, mrNo);
  script.answer(kNichtGeoeffnet, mrOk);
  w.Button2Click();
  script.verify();
  EXPECT_EQ(dateien(arbeit() / "1"), (std::vector<std::string>{"zr45v2.vdr", "zr45v2u.vdr"}));
  // The failure comes after the slot was set to 2, so it has to be released with status 1. No
  // "/autobackup" appears, because a session that did not open has nothing to send back.
  EXPECT_EQ(commands_, (Commands{"/global", "/changestatus3M1", "/changestatus2M1", "/changestatus1M1"}));
  EXPECT_EQ(log, (std::vector<std::string>{"TB1", "~TB1"}));
  EXPECT_EQ(C1, nullptr);
  EXPECT_EQ(w.aktuell, 0);
  EXPECT_TRUE(dateien(arbeit()).empty());
  EXPECT_EQ(mandant_ini(), 0);
  EXPECT_EQ(Screen->Cursor(), crDefault);
  EXPECT_TRUE(w.isVisible());
  EXPECT_EQ(slot(1).status, 1);
}

TEST_F(SessionCycleTest, TheEmergencyCopyIsOfferedAndYesOpensItNoTheServersFiles) {
  andere_.setmandant(1, 1, "Muster GmbH", "", "");
  TD_O1& w = open_window();
  const auto marke = [](const std::string& wert) {
    // The inner lambda copies wert, since it runs after the outer call, and with it the reference,
    // has ended.
    return [wert](TSitzungsfenster&) { C1->seteinstellung(kMarke, TDateTime(0), wert, ""); };
  };
  // Two saved sessions produce two sets of files that differ in the marker. The first set is
  // copied aside as the later emergency copy, the second stays on the server, so the marker shows
  // which set a session has opened.
  starte("Start", marke("Kopie"));
  const fs::path kopie = fs::path(data_.path()) / "kopie";
  fs::create_directories(kopie);
  for (const char* name : {"zr45v2.vdr", "zr45v2u.vdr"}) {
    const fs::path from = name == std::string("zr45v2.vdr")
                              ? server_.data("companies/ZR00001") / name
                              : server_.data("users") / os::computer_name() / os::user_name() / name;
    fs::copy_file(from, kopie / name);
  }
  starte("Start", marke("Server"));

  struct Case {
    TModalResult answer;
    const char* expected;
  };
  for (const Case& c : {Case{mrYes, "Kopie"}, Case{mrNo, "Server"}}) {
    SCOPED_TRACE(c.expected);
    // Lays the emergency copy out anew for each answer, because a session that opened empties the
    // folder whether the copy was used or declined.
    fs::create_directories(arbeit() / "1");
    for (const char* name : {"zr45v2.vdr", "zr45v2u.vdr"})
      fs::copy_file(kopie / name, arbeit() / "1" / name, fs::copy_options::overwrite_existing);
    ui::DialogScript script;
    script.answer(kNotsicherungFrage, c.answer);
    std::string gesehen;
    script.form("Sitzungsfenster", [&](TForm& form) {
      gesehen = C1->geteinstellungstr(kMarke, 0, TDateTime(0));
      // Ends without saving, so the server still holds the marker "Server" when the second round
      // starts.
      ui::test::click(dynamic_cast<TSitzungsfenster&>(form).Button2);
    });
    w.Button2.setText("Start");
    w.Button2Click();
    script.verify();
    EXPECT_EQ(gesehen, c.expected);
    EXPECT_TRUE(dateien(arbeit() / "1").empty());
    EXPECT_TRUE(dateien(arbeit()).empty());
  }
}

TEST_F(SessionCycleTest, TheServerLostInASessionKeepsTheFilesInTheEmergencyCopy) {
  struct Case {
    const char* what;
    bool blocked;
  };
  for (const Case& c : {Case{"copy possible", false}, Case{"copy folder blocked", true}}) {
    SCOPED_TRACE(c.what);
    // Each round stops its server, so it needs one of its own in place of the fixture's. The ini
    // entries are rewritten below so that the window connects to it.
    net_test::DataServer server;
    {
      const fs::path vorlage = server.data("companies/ZR99999");
      fs::create_directories(vorlage);
      for (const auto& entry : fs::directory_iterator(ZR_VORLAGE))
        fs::copy_file(entry.path(), vorlage / entry.path().filename());
      TIniFile file(session::ordner().ini().string());
      session_test::eintragen(file, server);
    }
    Andere(server).setmandant(1, 1, "Muster GmbH", "", "");
    session::registrierung_sichern sichern;
    std::vector<std::string> log;
    // All modules are replaced by ones that log, which makes the complete opening and closing
    // order visible.
    for (const char* name : {session::kModulB1, session::kModulA1DataModule, session::kModulPLDataModule,
                             session::kModulEmail, session::kModulSizes})
      session::registriere_modul(name, [&log, name] { return std::make_unique<Protokollmodul>(name, log); });
    session::registriere_modul(session::kModulA1, [&log] { return std::make_unique<ProtokollA1>(log); });
    fs::remove_all(arbeit() / "1");

    TD_O1& w = open_window();
    // Made after the window's start, which empties the working folder.
    if (c.blocked) net_test::write_file(arbeit() / "1", "no folder");
    const std::string folder = w.tempvz + "1";
    ui::DialogScript script;
    script.form("A1", [&](TForm&) {
      // Stops the server first and then triggers the timer by hand. The tick's poll gets no
      // answer, and the session must end by itself without a button being pressed.
      server.process->stop();
      w.Timer1Timer();
    });
    script.answer("ZR45Server funktioniert nicht mehr. Die aktuell bearbeitete Warenwirtschaft wird in " + folder +
                      " kopiert. Danach wird das Programm beendet.",
                  mrOk);
    if (c.blocked)
      script.answer("Die Daten konnten nicht zum Server übertragen werden, und die Notfallkopie von zr45v2u.vdr, "
                    "zr45v2.vdr nach \"" + folder + "\" ist nicht gelungen. Die Arbeitsdateien bleiben in \"" +
                        w.tempvz + "\". Bitte sichern Sie sie, bevor Sie weiterarbeiten.",
                    mrOk);
    w.Show();
    w.Button2.setText("Start");
    w.Button2Click();
    script.verify();
    // Closing is not the plain reverse of opening: TSizes is built last but goes after TA1 and
    // TEmail. The window goes first, and TB1, built first, goes last.
    EXPECT_EQ(log, (std::vector<std::string>{"TB1", "TA1DataModule", "TPLDataModule", "TEmail", "TA1", "TSizes",
                                             "~TA1", "~TEmail", "~TSizes", "~TPLDataModule", "~TA1DataModule",
                                             "~TB1"}));
    EXPECT_EQ(C1, nullptr);
    EXPECT_FALSE(w.isVisible());
    const std::vector<std::string> pair{"zr45v2.vdr", "zr45v2u.vdr"};
    if (c.blocked) {
      // When the copy fails, the working files are the last ones left and must stay where they
      // are. The entry "1" is the blocking file, not a folder.
      EXPECT_EQ(dateien(arbeit()), (std::vector<std::string>{"1", "zr45v2.vdr", "zr45v2u.vdr"}));
    } else {
      EXPECT_EQ(dateien(arbeit() / "1"), pair);
      EXPECT_TRUE(dateien(arbeit()).empty());
      EXPECT_GT(fs::file_size(arbeit() / "1" / "zr45v2.vdr"), 0u);
    }
    // The window has to go before its working folder is removed and before this round's server is
    // destroyed.
    window_.reset();
    fs::remove_all(arbeit());
  }
}

TEST_F(SessionCycleTest, LeftoverFilesAreSalvagedIntoANewSlot) {
  struct Case {
    const char* what;
    bool mandant_known;
    const char* archive;
    const char* backups;
    const char* name;
  };
  const Case cases[] = {
      {"slot known", true, "ZR00001_Wiederhergestellt_2023_05_17_14h05m33s.ZIP", "backups/00001",
       "00001 Wiederhergestellt 2023-05-17"},
      {"slot missing", false, "ZR00000_Wiederhergestellt_2023_05_17_14h05m33s.ZIP", "backups/00000",
       "00000 Wiederhergestellt 2023-05-17"},
  };
  // A fixed clock makes the archive's name and the new slot's name predictable, down to the
  // 14h05m33s.
  const rtl::scoped_clock clock(EncodeDate(2023, 5, 17) + EncodeTime(14, 5, 33, 0));
  // The server starts with two slots and each salvage appends one, so the new companies are slots
  // 3 and 4.
  int letzter = 2;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::create_directories(arbeit());
    net_test::write_file(arbeit() / "zr45v2.vdr", "left over company data");
    net_test::write_file(arbeit() / "zr45v2u.vdr", "left over workstation settings");
    {
      TIniFile file = ini();
      if (c.mandant_known)
        file.WriteInteger(os::computer_name() + "Aktuell", "Mandant", 1);
      else
        file.DeleteKey(os::computer_name() + "Aktuell", "Mandant");
    }
    TD_O1& w = open_window();
    // The salvage is finished when the window has been built. The message waits in vorgefunden
    // until the window is shown, and showing it clears the text.
    EXPECT_EQ(w.vorgefunden, c.archive);
    EXPECT_TRUE(dateien(arbeit()).empty());
    EXPECT_FALSE(fs::exists(arbeit() / "vgv"));
    EXPECT_EQ(mandant_ini(), 0);
    const fs::path archive = server_.data(c.backups) / c.archive;
    ASSERT_TRUE(fs::exists(archive));
    const std::string listing = ausgabe("/usr/bin/unzip -l '" + archive.string() + "'");
    EXPECT_NE(listing.find("zr45v2.vdr"), std::string::npos) << listing;
    // One file in the archive means that it holds the company's data without the workstation's
    // settings.
    EXPECT_NE(listing.find("1 file"), std::string::npos) << listing;
    ++letzter;
    EXPECT_EQ(net_test::read_file(server_.data("companies/ZR0000" + std::to_string(letzter) + "/zr45v2.vdr")),
              "left over company data");
    // The workstation's settings go where every later session of this
    // user fetches them, not into the salvaged company.
    EXPECT_EQ(net_test::read_file(server_.data("users") / os::computer_name() / os::user_name() / "zr45v2u.vdr"),
              "left over workstation settings");
    EXPECT_FALSE(fs::exists(server_.data("companies/ZR0000" + std::to_string(letzter) + "/zr45v2u.vdr")));

    ui::DialogScript script;
    script.answer(std::string("Es wurden Daten gefunden, die bei der letzten Sitzung nicht übernommen wurden. "
                              "Ein neuer Mandant  \"") + c.name + "\" wurde eingerichtet.",
                  mrOk);
    w.Show();
    script.verify();
    EXPECT_EQ(w.vorgefunden, "");
    EXPECT_EQ(w.StringGrid1.Row(), letzter);
    const TMandant neu = slot(letzter);
    EXPECT_EQ(neu.status, 1);
    EXPECT_EQ(neu.bezeichnung, c.name);
    EXPECT_EQ(neu.pw, "");
    window_.reset();
  }
}

// The side journal a writer leaves beside a database file when it dies
// after syncing the journal of a commit and before the file took it: its
// header (the magic "VDRJRNL1", the size the file is cut to first, its size
// after the commit, the entry count, the body's length, the checksums of
// the body and of the header's first 40 bytes) and one entry, little-endian,
// that writes the whole committed file from offset 0.
std::string journal_des_commits(const std::string& vorher, const std::string& nachher) {
  // Writes the lowest byte first: le(1, 4) gives the bytes 01 00 00 00.
  const auto le = [](uint64_t value, int bytes) {
    std::string out;
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
    return out;
  };
  // The engine's CRC-32 runs zlib's without its conditioning on entry and exit.
  const auto crc = [](const std::string& bytes) {
    // zlib inverts the start value and the result. Passing 0xFFFFFFFF makes the register start at
    // 0, and the ~ takes back the inversion at the end. The mask is needed where zlib's result
    // type has 64 bits.
    return ~crc32(0xFFFFFFFFu, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())) &
           0xFFFFFFFFu;
  };
  // The entry is the offset in 8 bytes, the length in 4, and then the data, so the body is 12
  // bytes longer than the committed file.
  const std::string body = le(0, 8) + le(nachher.size(), 4) + nachher;
  // These fields take 8 + 8 + 8 + 4 + 8 + 4 = 40 bytes, which is the range the checksum appended
  // next covers. The header is 44 bytes in all.
  std::string header = std::string("VDRJRNL1") + le(vorher.size(), 8) + le(nachher.size(), 8) + le(1, 4) +
                       le(body.size(), 8) + le(crc(body), 4);
  header += le(crc(header), 4);
  return header + body;
}

// A program killed between the journal of its last commit and the database
// file leaves that commit in the journal alone: the salvage sends the file
// with it, here the workstation's folder set last.
TEST_F(SessionCycleTest, ACommitLeftInTheJournalOfAKilledRunIsSalvagedWithItsFile) {
  andere_.setmandant(1, 1, "Muster GmbH", "", "");
  const rtl::scoped_clock clock(EncodeDate(2023, 5, 17) + EncodeTime(14, 5, 33, 0));
  const std::string vorher = "/ordner/vorher", nachher = "/ordner/nachher";
  std::string firma, alt, neu;
  open_window();
  starte("Start", [&](TSitzungsfenster&) {
    C1->seteinstellung(kZahlungsordner, TDateTime(0), vorher, "");
    // The files are read while the session is open: alt holds the first setting and neu the
    // second, so the two are the states before and after one commit.
    firma = net_test::read_file(arbeit() / "zr45v2.vdr");
    alt = net_test::read_file(arbeit() / "zr45v2u.vdr");
    C1->seteinstellung(kZahlungsordner, TDateTime(0), nachher, "");
    neu = net_test::read_file(arbeit() / "zr45v2u.vdr");
  });
  // The session ended normally and emptied its folder. The files are then put back by hand in the
  // state a killed run would leave: the old settings file with the newer commit beside it in the
  // journal.
  window_.reset();
  D_O1 = nullptr;
  // If the second setting had not changed the file, the journal would prove nothing.
  ASSERT_NE(alt, neu);
  net_test::write_file(arbeit() / "zr45v2.vdr", firma);
  net_test::write_file(arbeit() / "zr45v2u.vdr", alt);
  net_test::write_file(arbeit() / "zr45v2u.vdr-journal", journal_des_commits(alt, neu));
  ini().WriteInteger(os::computer_name() + "Aktuell", "Mandant", 1);

  TD_O1& w = open_window();
  ASSERT_FALSE(w.vorgefunden.empty());
  EXPECT_TRUE(dateien(arbeit()).empty());
  ui::DialogScript script;
  script.answer(std::string("Es wurden Daten gefunden, die bei der letzten Sitzung nicht übernommen wurden. "
                            "Ein neuer Mandant  \"00001 Wiederhergestellt 2023-05-17\" wurde eingerichtet."),
                mrOk);
  w.Show();
  script.verify();
  starte("Ansehen", [&](TSitzungsfenster&) {
    // The first session had already sent nachher to the server. A salvage that ignored the journal
    // would overwrite it with the old file, and vorher would appear here.
    EXPECT_EQ(C1->geteinstellungstr(kZahlungsordner, 0, TDateTime(0)), nachher);
  });
}

// A company file of zero bytes holds nothing to save, so there is no archive, no new slot and no
// message; the count stays at 2. Both leftovers are still cleared away, so that the next start
// does not find them again.
TEST_F(SessionCycleTest, AnEmptyLeftoverGoesSilently) {
  fs::create_directories(arbeit());
  net_test::write_file(arbeit() / "zr45v2.vdr", "");
  net_test::write_file(arbeit() / "zr45v2u.vdr", "user");
  ini().WriteInteger(os::computer_name() + "Aktuell", "Mandant", 1);
  TD_O1& w = open_window();
  w.Show();
  EXPECT_EQ(w.vorgefunden, "");
  EXPECT_TRUE(dateien(arbeit()).empty());
  EXPECT_TRUE(dateien(server_.data("backups/00001")).empty());
  EXPECT_EQ(slot(1).status, 0);
  EXPECT_EQ(w.datensaetze, 2);
}

TEST_F(SessionCycleTest, AWorkingFolderThatCannotBeMadeEndsTheProgram) {
  net_test::write_file(arbeit(), "a file where the folder belongs");
  // The script must exist before the window is opened, because the message already appears while
  // the form is being built.
  ui::DialogScript script;
  script.answer("Temporärverzeichnis " + arbeit().string() + "/ konnte nicht erzeugt werden!", mrOk);
  open_window();
  script.verify();
  EXPECT_TRUE(Application->Terminated());
  // The file in the way belongs to somebody else and must not be deleted to make room.
  EXPECT_EQ(net_test::read_file(arbeit()), "a file where the folder belongs");
}

TEST_F(SessionCycleTest, ExchangeFilesGoToTheCompanysFolderAndKtoZipIsUnpacked) {
  TD_O1& w = open_window();
  ASSERT_EQ(w.StringGrid1.Row(), 1);
  data::company_session* port = data::running_session();
  ASSERT_NE(port, nullptr);
  EXPECT_EQ(port->selected_slot(), 1);
  const fs::path export_folder = fs::path(data_.path()) / "export";
  fs::create_directories(export_folder);
  net_test::write_file(export_folder / "1.kto", "first");
  net_test::write_file(export_folder / "2.KTO", "second");
  net_test::write_file(export_folder / "liste.txt", "not taken");
  data::zip_port& zip = port->Zipper1();
  zip.SetBaseDirectory(export_folder.string());
  zip.SetFileName("kto.zip");
  zip.OpenArchive();
  // The pattern ignores case: "2.KTO" goes into the archive along with "1.kto".
  zip.AddFiles("*.kto");
  zip.CloseArchive();
  net_test::write_file(export_folder / "17.txt", "numbered");

  const fs::path exchange = server_.data("companies/ZR00001/KundenLieferanten");
  struct Case {
    const char* file;
    bool server_up;
    int result;
    bool ktozip;
    std::vector<std::string> on_server;
  };
  // The result is 0 on success. On failure it is the number in the file's name, 17 for "17.txt",
  // or -1 if the name is no number. The request to unpack follows a zip that arrived, so the
  // failed transfer of kto.zip sends no command.
  const Case cases[] = {
      {"kto.zip", true, 0, true, {"1.kto", "2.KTO"}},
      {"17.txt", true, 0, false, {"17.txt"}},
      {"17.txt", false, 17, false, {}},
      {"kto.zip", false, -1, false, {}},
      {"liste.txt", false, -1, false, {}},
  };
  const int ftp = w.ftpPort1;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + (c.server_up ? " up" : " down"));
    // Clears the exchange folder so that each row sees what it sent itself.
    fs::remove_all(exchange);
    commands_.clear();
    // Points the transfer at a port where nobody listens, which makes it fail while the command
    // connection still works. The real port was saved above and is restored after the loop.
    w.ftpPort1 = c.server_up ? ftp : session_test::closed_port();
    EXPECT_EQ(port->bringekkdatei((export_folder / c.file).string()), c.result);
    EXPECT_EQ(commands_, c.ktozip ? Commands{"/ktozip"} : Commands{});
    EXPECT_EQ(dateien(exchange), c.on_server);
    EXPECT_TRUE(fs::exists(export_folder / c.file));
  }
  w.ftpPort1 = ftp;
}

TEST_F(SessionCycleTest, AFailingHandlerInTheSessionWindowKeepsTheWindowAndItsFiles) {
  andere_.setmandant(1, 1, "Muster GmbH", "", "");
  open_window();
  starte("Start", [&](TSitzungsfenster& fenster) {
    buche("vor dem Fehler");
    ui::DialogScript script;
    script.answer(ui::failure_message("Platte voll"), mrOk);
    // The exception is thrown from the event loop, as by a failing button handler, and not from
    // the test's own call stack. It must end in a message; if it left the loop, the session window
    // would go with it.
    QTimer::singleShot(0, &fenster, [] { throw std::runtime_error("Platte voll"); });
    ui::test::settle();
    script.verify();
    EXPECT_TRUE(fenster.Visible());
    EXPECT_TRUE(fenster.Modal());
    // Returns from this lambda alone if the data layer is gone; starte still closes the window.
    ASSERT_NE(C1, nullptr);
    EXPECT_TRUE(gebucht("vor dem Fehler"));
    const std::vector<std::string> offen = dateien(arbeit());
    EXPECT_NE(std::find(offen.begin(), offen.end(), "zr45v2.vdr"), offen.end());
  });
  // A second session fetches the files anew, so it shows that the booking also reached the server
  // after the error.
  starte("Start", [&](TSitzungsfenster&) { EXPECT_TRUE(gebucht("vor dem Fehler")); });
}

TEST_F(SessionCycleTest, ASessionFailingAfterItsWindowSendsItsWorkBackInsteadOfDeletingIt) {
  andere_.setmandant(1, 1, "Muster GmbH", "", "");
  TD_O1& w = open_window();
  {
    session::registrierung_sichern sichern;
    std::vector<std::string> log;
    // With true as its second argument, condition() throws once the window has closed. The program
    // then does not know whether to save, and it must send the work back instead of dropping it.
    session::registriere_modul(session::kModulA1, [&log] { return std::make_unique<ProtokollA1>(log, true); });
    ui::DialogScript script;
    script.form("A1", [&](TForm& form) {
      buche("nach dem Fehler");
      // Ends the modal window with a result, which stands for the user closing it.
      form.SetModalResult(mrOk);
    });
    script.answer(kAbgebrochenGesichert, mrOk);
    w.Button2.setText("Start");
    w.Button2Click();
    script.verify();
    EXPECT_EQ(log, (std::vector<std::string>{"TA1", "~TA1"}));
  }
  EXPECT_EQ(C1, nullptr);
  EXPECT_EQ(w.aktuell, 0);
  EXPECT_TRUE(dateien(arbeit()).empty());
  EXPECT_EQ(mandant_ini(), 0);
  EXPECT_TRUE(w.isVisible());
  EXPECT_EQ(slot(1).status, 1);
  // The regular window is registered again here, and the bookings can come from the server alone,
  // since the working folder was found empty above.
  starte("Start", [&](TSitzungsfenster&) { EXPECT_TRUE(gebucht("nach dem Fehler")); });
}

// The child of the kill test: it books in a session and waits there until
// it is killed. Skipped unless started so; no fixture, so that a kill
// leaves no server of its own behind.
TEST(SessionKillChild, BooksAndWaits) {
  const char* ordner = std::getenv(kKindOrdner);
  if (ordner == nullptr) GTEST_SKIP() << "runs only as the kill test's child";
  ui::test::application();
  const rtl::scoped_clock clock(kKillTag);
  // Uses the test's data folder, so the child finds the server entries there and leaves its
  // working files where the test will look for them.
  session::setze_ordner({fs::path(ordner), fs::path(ordner)});
  auto window = CreateForm<TD_O1>();
  window->Timer1.SetEnabled(false);
  ui::DialogScript script;
  script.form("Sitzungsfenster", [&](TForm&) {
    buche("vor dem Ende");
    net_test::write_file(fs::path(ordner) / kKindBereit, "");
    // Keeps handling events without returning, so the session stays open until the signal ends the
    // process.
    for (;;) ui::test::run_until([] { return false; }, 1000);
  });
  window->Button2.setText("Start");
  window->Button2Click();
  // Reached if the session window closes by itself or never opens, and marks the child as failed.
  ADD_FAILURE() << "the session ended before it was killed";
}

// A program killed in a session (SIGKILL, or SIGTERM, which has no handler
// that could delete anything) leaves its files; the next start salvages
// them into a new slot, where the bookings are, and the workstation's
// settings into its per-user folder, where every company reads them.
TEST_F(SessionCycleTest, AKilledSessionIsSalvagedAtTheNextStartWithItsBookings) {
  andere_.setmandant(1, 1, "Muster GmbH", "", "");
  const rtl::scoped_clock clock(kKillTag);
  const std::string name = "00001 Wiederhergestellt 2026-12-16";
  for (int signal : {SIGKILL, SIGTERM}) {
    SCOPED_TRACE(signal);
    const fs::path bereit = fs::path(data_.path()) / kKindBereit;
    // The first round's file would otherwise make the second round send its signal before the new
    // child has booked.
    fs::remove(bereit);
    // The variable is set just for the start: the child inherits it, and clearing it afterwards
    // keeps later processes from taking themselves for the child.
    setenv(kKindOrdner, data_.path().c_str(), 1);
    os::Process kind = os::Process::start(
        {fs::read_symlink("/proc/self/exe").string(), "--gtest_filter=SessionKillChild.BooksAndWaits"});
    unsetenv(kKindOrdner);
    std::optional<os::ExitStatus> status;
    // Stops waiting when the child is ready or when it has ended early, so a child that fails at
    // its start does not cost the full 120 seconds.
    ui::test::run_until([&] { return fs::exists(bereit) || (status = kind.wait_for(std::chrono::milliseconds(0))); },
                        120000);
    ASSERT_TRUE(fs::exists(bereit)) << "the child ended before its session ran";
    ::kill(kind.pid(), signal);
    status = kind.wait_for(std::chrono::seconds(30));
    ASSERT_TRUE(status);
    // Shows that the signal itself ended the child. A handler that cleaned up and exited would
    // give an ordinary exit instead.
    EXPECT_EQ(status->signal, signal);
    // The entry still names slot 1, and the salvage takes the 00001 in the new company's name from
    // it.
    EXPECT_EQ(mandant_ini(), 1);

    TD_O1& w = open_window();
    ui::DialogScript script;
    script.answer(std::string("Es wurden Daten gefunden, die bei der letzten Sitzung nicht übernommen wurden. "
                              "Ein neuer Mandant  \"") + name + "\" wurde eingerichtet.",
                  mrOk);
    w.Show();
    script.verify();
    const int neu = w.StringGrid1.Row();
    EXPECT_GT(neu, 2);
    EXPECT_EQ(slot(neu).bezeichnung, name);
    starte("Start", [&](TSitzungsfenster&) { EXPECT_TRUE(gebucht("vor dem Ende")); });
    // The killed session still holds slot 1 for this user: the next child
    // starts it again.
    window_.reset();
    D_O1 = nullptr;
  }
}

TEST(SessionFolderTest, DeletingFilesLeavesFoldersAndHiddenFiles) {
  os::TempFolder temp("zr45-loeschen");
  const fs::path folder(temp.path());
  net_test::write_file(folder / "zr45v2.vdr", "a");
  net_test::write_file(folder / "liste.txt", "b");
  net_test::write_file(folder / ".versteckt", "c");
  fs::create_directories(folder / "1");
  net_test::write_file(folder / "1" / "zr45v2.vdr", "d");
  TD_O1::loeschedateien(folder.string());
  // Subfolders must survive because the emergency copy lies in one of them, and the hidden file
  // stays too. The listing has no entry for the folder "1", so its content is checked on the next
  // line.
  EXPECT_EQ(dateien(folder), (std::vector<std::string>{".versteckt"}));
  EXPECT_EQ(dateien(folder / "1"), (std::vector<std::string>{"zr45v2.vdr"}));
  // A folder that does not exist must be accepted without an exception.
  TD_O1::loeschedateien((folder / "missing").string());
}

}  // namespace
