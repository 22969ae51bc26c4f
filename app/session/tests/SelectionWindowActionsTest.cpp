// The selection window's slot actions against the stand-in data server:
// dragging a company onto a free slot, the actions behind a password, and
// the poll that finds the server gone while a session runs.

#include <QApplication>
#include <QMouseEvent>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "app/session/D_O1_.h"
#include "app/session/D_O2_.h"
#include "app/session/D_O5_.h"
#include "app/session/D_O6_.h"
#include "app/session/Ordner.h"
#include "app/session/tests/StartTestSupport.h"
#include "platform/os/FileSystem.h"
#include "platform/os/TempFolder.h"
#include "platform/rtl/IniFile.h"
#include "platform/ui/UiTest.h"

namespace {

namespace fs = std::filesystem;

// The wanted state of one slot. The tests use status 0 for free, 1 for set up, 3 for held by a
// client, 4 for released for deletion and 5 for locked. An empty pw means that no password dialog
// comes up.
struct Platz {
  int status;
  std::string name;
  std::string pw;
};

class SelectionWindowActionsTest : public ui::test::FormTest {
 protected:
  // One server serves the whole suite, so its slots carry over from one test to the next;
  // plaetze() brings them to a known state.
  static void SetUpTestSuite() { server_ = new net_test::DataServer; }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }

  void SetUp() override {
    // A fixture object is made per test, so data_ is a new folder each time and no ini file is
    // left from the test before.
    session::setze_ordner({data_.path(), data_.path()});
    session::datenordner_anlegen(data_.path());
  }
  // The window is a local of the test body and already destroyed here; the application must not
  // keep it as its main form.
  void TearDown() override { Application->SetMainForm(nullptr); }

  // The window on the server, with every command it sends recorded.
  std::unique_ptr<TD_O1> fenster(const net_test::DataServer& server) {
    {
      // The block ends the ini object before the window is created, so the window starts with the
      // server entered.
      TIniFile ini(session::ordner().ini().string());
      session_test::eintragen(ini, server);
    }
    auto window = CreateForm<TD_O1>();
    // Polls are run by hand through Timer1Timer(), so none can change the grid in the middle of a
    // test.
    window->Timer1.SetEnabled(false);
    window->TD_O1Server::sender = [this](const std::string& url, const net::HttpsOptions& options) {
      const size_t path = url.find('/', url.find("//") + 2);
      gesendet_.push_back(url.substr(path));
      return session::post_command(url, options);
    };
    window->Show();
    return window;
  }

  // The server's slots made as listed, through the window's own commands.
  void plaetze(TD_O1& w, const std::vector<Platz>& liste) {
    while (w.datensaetze < static_cast<int>(liste.size())) w.neuereintrag();
    while (w.datensaetze > static_cast<int>(liste.size())) w.letztenloeschen();
    // Slots count from 1 and the list from 0, hence the + 1.
    for (size_t i = 0; i < liste.size(); ++i) {
      w.setmandant(static_cast<int>(i) + 1, liste[i].status, liste[i].name, liste[i].pw, "");
    }
    // One poll brings the new slots into the grid. The timer is switched off again afterwards
    // because a poll can leave it running, and the list is cleared so that a test sees its own
    // commands alone.
    w.Timer1Timer();
    w.Timer1.SetEnabled(false);
    gesendet_.clear();
  }

  // Commands sent, without the polls.
  std::vector<std::string> befehle() const {
    std::vector<std::string> out;
    for (const std::string& sent : gesendet_) {
      // Drops the polls and cuts the parameters off: "/verschieben?quelle=1@ziel=3" becomes
      // "/verschieben". In "/changestatus5M1" the status and the slot are part of the command
      // itself and stay: status 5 for slot 1.
      if (!sent.starts_with("/global")) out.push_back(sent.substr(0, sent.find('?')));
    }
    return out;
  }
  // Searches the full text with its parameters, which befehle() has cut off.
  bool gesendet(const std::string& part) const {
    for (const std::string& sent : gesendet_) {
      if (sent.find(part) != std::string::npos) return true;
    }
    return false;
  }

  // The offset counts from the middle of the name cell in the given row. As in Qt's own events, a
  // move names no button but reports the left one as held, and a release reports none as held. The
  // event goes to the viewport, where a grid receives its mouse input.
  static void maus(TD_O1& w, QEvent::Type type, int row, QPoint offset,
                   Qt::KeyboardModifiers modifiers) {
    QWidget* viewport = w.StringGrid1.viewport();
    const QPoint local = w.StringGrid1.CellRect(2, row).center() + offset;
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, QPointF(local), QPointF(viewport->mapToGlobal(local)),
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, modifiers);
    QApplication::sendEvent(viewport, &event);
    ui::test::settle();
  }
  // Press on row von, move by the offset onto row nach, release there.
  static void ziehe(TD_O1& w, int von, int nach, QPoint weg, Qt::KeyboardModifiers modifiers) {
    // All positions are given relative to row von. The first move, by weg, has to be long enough
    // to start the drag; the second carries it to the target row, where the button is released.
    const QPoint ziel = w.StringGrid1.CellRect(2, nach).center() - w.StringGrid1.CellRect(2, von).center();
    maus(w, QEvent::MouseButtonPress, von, {}, modifiers);
    maus(w, QEvent::MouseMove, von, weg, modifiers);
    maus(w, QEvent::MouseMove, von, ziel + weg, modifiers);
    maus(w, QEvent::MouseButtonRelease, von, ziel + weg, modifiers);
  }

  os::TempFolder data_{"zr45-aktionen"};
  std::vector<std::string> gesendet_;
  static net_test::DataServer* server_;
};

net_test::DataServer* SelectionWindowActionsTest::server_ = nullptr;

// Slots 1 and 2 are set up and 3 is free. The drops that must do nothing come first, so that the
// grid is still unchanged when the real move from 1 to 3 is made.
TEST_F(SelectionWindowActionsTest, ACtrlDragOntoAFreeSlotMovesTheCompanyAndOtherDropsDoNothing) {
  auto w = fenster(*server_);
  plaetze(*w, {{1, "Muster GmbH", ""}, {1, "Zweite KG", ""}, {0, "unbenutzt", ""}});

  struct Case {
    const char* name;
    int nach;
    QPoint weg;  // the move beyond the straight line between the rows
  };
  // Nine pixels down and back: the row changes but no drag starts.
  {
    SCOPED_TRACE("nine pixels");
    // The drag threshold lies between these 9 pixels and the 12 used further down.
    maus(*w, QEvent::MouseButtonPress, 1, {}, Qt::ControlModifier);
    maus(*w, QEvent::MouseMove, 1, {0, 9}, Qt::ControlModifier);
    maus(*w, QEvent::MouseButtonRelease, 1, {0, 9}, Qt::ControlModifier);
    EXPECT_TRUE(befehle().empty());
    EXPECT_EQ(w->StringGrid1.Row(), 1);
  }
  {
    SCOPED_TRACE("onto a set-up slot");
    ziehe(*w, 1, 2, {12, 0}, Qt::ControlModifier);
    EXPECT_TRUE(befehle().empty());
    // The selection is back on the company that was dragged, not on the row under the mouse.
    EXPECT_EQ(w->StringGrid1.Row(), 1);
  }
  {
    SCOPED_TRACE("onto the header");
    ziehe(*w, 1, 0, {12, 0}, Qt::ControlModifier);
    EXPECT_TRUE(befehle().empty());
  }
  {
    SCOPED_TRACE("without Ctrl or Shift");
    ziehe(*w, 1, 3, {12, 0}, Qt::NoModifier);
    EXPECT_TRUE(befehle().empty());
  }
  ziehe(*w, 1, 3, {12, 0}, Qt::ControlModifier);
  EXPECT_EQ(befehle(), std::vector<std::string>{"/verschieben"});
  EXPECT_TRUE(gesendet("quelle=1@ziel=3"));
  // Tells a move from a copy: false after a drag with Ctrl, true after one with Shift.
  EXPECT_FALSE(w->copydrag);
  EXPECT_EQ(w->StringGrid1.Row(), 3);
  // The server's reply refilled the grid: the company is in slot 3.
  EXPECT_EQ(w->StringGrid1.Cell(2, 3), "Muster GmbH");
  EXPECT_EQ(w->StringGrid1.Cell(1, 3), "Eingerichtet");
  EXPECT_EQ(w->StringGrid1.Cell(2, 1), "unbenutzt");
  EXPECT_EQ(w->Button2.text().toStdString(), "Ansehen");

  // A free slot starts no drag; Shift copies.
  gesendet_.clear();
  // The move has emptied slot 1, so there is no company to drag from it. It also makes slot 1 the
  // free target for the copy from slot 3.
  ziehe(*w, 1, 2, {12, 0}, Qt::ShiftModifier);
  EXPECT_TRUE(befehle().empty());
  w->StringGrid1.SetRow(3);
  ziehe(*w, 3, 1, {12, 0}, Qt::ShiftModifier);
  EXPECT_EQ(befehle(), std::vector<std::string>{"/kopieren"});
  EXPECT_TRUE(gesendet("quelle=3@ziel=1"));
  EXPECT_TRUE(w->copydrag);
  EXPECT_EQ(w->StringGrid1.Cell(2, 1), "Muster GmbH");
}

// The password dialog is answered by typing into it.
void kennwort(ui::DialogScript& script, const std::string& typed) {
  // Stored now and run when the dialog opens, so the typed text is captured by value.
  script.form("D_O5", [typed](TForm& form) {
    auto& dialog = static_cast<TD_O5&>(form);
    ui::test::type_text(dialog.Edit1, typed);
    // Typing may already have closed the dialog; Return is pressed just while it is still open.
    if (dialog.Modal()) ui::test::press_key(dialog.Edit1, Qt::Key_Return);
  });
}

// Locking, unlocking and resetting a held slot all go through the same password dialog, and a
// wrong entry must send nothing. Unlock and reset end in the same command, status 1 for the slot.
TEST_F(SelectionWindowActionsTest, LockReleaseAndResetAskForThePasswordFirst) {
  auto w = fenster(*server_);
  plaetze(*w, {{1, "Muster GmbH", "geheim"}, {0, "unbenutzt", ""}});
  w->StringGrid1.SetRow(1);
  ASSERT_EQ(w->SpeedButton1.text().toStdString(), "Sperren");

  {
    ui::DialogScript script;
    kennwort(script, "falsch");
    script.answer("Das Kennwort ist falsch!", mrOk);
    ui::test::click(w->SpeedButton1);
    EXPECT_TRUE(script.done());
  }
  EXPECT_TRUE(befehle().empty());
  // The click itself toggles the button, so after a refused password it has to be set back.
  EXPECT_FALSE(w->SpeedButton1.isChecked());
  EXPECT_EQ(w->StringGrid1.Cell(1, 1), "Eingerichtet");

  {
    ui::DialogScript script;
    kennwort(script, "geheim");
    ui::test::click(w->SpeedButton1);
    EXPECT_TRUE(script.done());
  }
  EXPECT_EQ(befehle(), std::vector<std::string>{"/changestatus5M1"});
  EXPECT_EQ(w->StringGrid1.Cell(1, 1), "Gesperrt");
  EXPECT_EQ(w->SpeedButton1.text().toStdString(), "Gesperrt");
  EXPECT_TRUE(w->SpeedButton1.isChecked());

  // The popup's "Sperre aufheben" does what the button does.
  gesendet_.clear();
  {
    ui::DialogScript script;
    kennwort(script, "geheim");
    w->Sperren1->trigger();
    EXPECT_TRUE(script.done());
  }
  EXPECT_EQ(befehle(), std::vector<std::string>{"/changestatus1M1"});
  EXPECT_EQ(w->StringGrid1.Cell(1, 1), "Eingerichtet");

  // A slot left in status 3 by a crashed client: the reset asks first.
  w->changestatus(3);
  gesendet_.clear();
  ASSERT_TRUE(w->Statuszurcksetzen2->isVisible());
  {
    ui::DialogScript script;
    kennwort(script, "falsch");
    script.answer("Das Kennwort ist falsch!", mrOk);
    w->Statuszurcksetzen2->trigger();
    EXPECT_TRUE(script.done());
  }
  EXPECT_TRUE(befehle().empty());
  {
    ui::DialogScript script;
    kennwort(script, "geheim");
    w->Statuszurcksetzen2->trigger();
    EXPECT_TRUE(script.done());
  }
  EXPECT_EQ(befehle(), std::vector<std::string>{"/changestatus1M1"});
  EXPECT_EQ(w->StringGrid1.Cell(1, 1), "Eingerichtet");
}

// The steps build on one another and must run in this order: slot 2 can be deleted after it has
// been released, and the undo in between brings it back to status 1. The password is asked for at
// each step, the undo included.
TEST_F(SelectionWindowActionsTest, ReleasingForDeletionUndoingItAndDeletingTheReleasedLastSlot) {
  auto w = fenster(*server_);
  plaetze(*w, {{1, "Muster GmbH", ""}, {1, "Alt KG", "geheim"}});
  w->StringGrid1.SetRow(2);
  struct Step {
    const char* name;
    std::function<void()> act;
    std::vector<std::string> commands;
    int slots_after;
    const char* status_after;
  };
  const Step steps[] = {
      {"release", [&] { ui::test::click(w->SpeedButton2); }, {"/changestatus4M2"}, 2, "Frei (freigegeben)"},
      {"undo through the popup", [&] { w->Lschen1->trigger(); }, {"/changestatus1M2"}, 2, "Eingerichtet"},
      {"release again", [&] { ui::test::click(w->SpeedButton2); }, {"/changestatus4M2"}, 2,
       "Frei (freigegeben)"},
      {"delete", [&] { ui::test::click(w->SpeedButton3); }, {"/letztenloeschen"}, 1, nullptr},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    gesendet_.clear();
    ui::DialogScript script;
    kennwort(script, "geheim");
    step.act();
    // Fails if a step went through without opening the password dialog.
    EXPECT_TRUE(script.done());
    EXPECT_EQ(befehle(), step.commands);
    EXPECT_EQ(w->datensaetze, step.slots_after);
    // After the deletion there is no row 2 left to look at.
    if (step.status_after != nullptr) {
      EXPECT_EQ(w->StringGrid1.Cell(1, 2), step.status_after);
    }
  }
  EXPECT_EQ(w->StringGrid1.Row(), 1);
  EXPECT_EQ(w->StringGrid1.Cell(2, 1), "Muster GmbH");
}

// On a free slot the button that otherwise releases a company deletes at once. No dialog is
// scripted, because the slot has no password; the one on slot 1 plays no part.
TEST_F(SelectionWindowActionsTest, DeletingTheLastFreeSlotLeavesTheSlotBeforeIt) {
  auto w = fenster(*server_);
  plaetze(*w, {{1, "Muster GmbH", "geheim"}, {1, "Zweite KG", ""}, {0, "unbenutzt", ""}});
  w->StringGrid1.SetRow(3);
  ASSERT_EQ(w->SpeedButton2.text().toStdString(), "Löschen");
  ASSERT_TRUE(w->SpeedButton2.isVisibleTo(w.get()));
  ui::test::click(w->SpeedButton2);
  EXPECT_EQ(befehle(), std::vector<std::string>{"/letztenloeschen"});
  EXPECT_EQ(w->datensaetze, 2);
  // Two slots and the header row.
  EXPECT_EQ(w->StringGrid1.RowCount(), 3);
  EXPECT_EQ(w->StringGrid1.Row(), 2);
  EXPECT_EQ(w->StringGrid1.Cell(1, 2), "Eingerichtet");
  EXPECT_EQ(w->StringGrid1.Cell(2, 2), "Zweite KG");
}

// The source slot is set to status 3 before the target dialog opens and back to 1 when it closes,
// whether a target was chosen or not. A copy is sent after that release, so a cancelled dialog
// leaves just the pair of status commands.
TEST_F(SelectionWindowActionsTest, CopyChoosesTheTargetWithTheSlotHeldAndReleasedAroundTheDialog) {
  auto w = fenster(*server_);
  plaetze(*w, {{1, "Muster GmbH", ""}, {0, "unbenutzt", ""}, {0, "unbenutzt", ""}});
  w->StringGrid1.SetRow(1);
  {
    ui::DialogScript script;
    script.form("D_O2", [&](TForm& dialog) {
      EXPECT_FALSE(w->isVisible()) << "the window hides while the dialog runs";
      // The index is the slot number, so entry 1 belongs to slot 1.
      EXPECT_EQ(w->mandanten[1].status, 3);
      dialog.SetModalResult(mrCancel);
    });
    w->kopieren1->trigger();
    EXPECT_TRUE(script.done());
  }
  EXPECT_EQ(befehle(), (std::vector<std::string>{"/changestatus3M1", "/changestatus1M1"}));
  EXPECT_TRUE(w->isVisible());

  gesendet_.clear();
  {
    ui::DialogScript script;
    script.form("D_O2", [](TForm& dialog) {
      ui::test::click(static_cast<TD_O2&>(dialog).BitBtn1);  // the first free slot, 2
    });
    w->Kopieren2->trigger();
    EXPECT_TRUE(script.done());
  }
  EXPECT_EQ(befehle(), (std::vector<std::string>{"/changestatus3M1", "/changestatus1M1", "/kopieren"}));
  EXPECT_TRUE(gesendet("quelle=1@ziel=2"));
  EXPECT_EQ(w->StringGrid1.Cell(2, 2), "Muster GmbH");
  EXPECT_EQ(w->StringGrid1.Cell(1, 1), "Eingerichtet");

  // A locked company: the popup entry is there, but follows the main menu.
  w->changestatus(5);
  gesendet_.clear();
  ASSERT_TRUE(w->Kopieren2->isEnabled());
  ASSERT_FALSE(w->kopieren1->isEnabled());
  w->Verschieben2->trigger();
  EXPECT_TRUE(befehle().empty());
}

// The slot is held before the password is asked for. A wrong password or a cancelled dialog
// releases it with status 1; a change needs no separate release, because setmandant puts the slot
// back to "Eingerichtet" along with the new name.
TEST_F(SelectionWindowActionsTest, RenamingHoldsTheSlotAsksThePasswordAndSendsTheNewNameOrReleasesIt) {
  struct Case {
    const char* name;
    const char* typed_pw;
    bool ok;
    std::vector<std::string> commands;
    const char* name_after;
  };
  const Case cases[] = {
      {"wrong password", "falsch", false, {"/changestatus3M1", "/changestatus1M1"}, "Muster GmbH"},
      {"cancelled", "geheim", false, {"/changestatus3M1", "/changestatus1M1"}, "Muster GmbH"},
      {"changed", "geheim", true, {"/changestatus3M1", "/setmandant"}, "Muster & Söhne"},
  };
  auto w = fenster(*server_);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Sets name and password back for each case, since a successful change leaves different ones
    // behind.
    plaetze(*w, {{1, "Muster GmbH", "geheim"}, {0, "unbenutzt", ""}});
    w->StringGrid1.SetRow(1);
    ui::DialogScript script;
    kennwort(script, c.typed_pw);
    if (std::string(c.typed_pw) != "geheim") {
      script.answer("Das Kennwort ist falsch!", mrOk);
    } else if (c.ok) {
      script.form("D_O6", [](TForm& form) {
        auto& dialog = static_cast<TD_O6&>(form);
        EXPECT_EQ(dialog.Edit1.text().toStdString(), "Muster GmbH");
        // The ampersand and the umlaut have to survive the way through the command to the server
        // and back into the grid.
        dialog.Edit1.setText(QString::fromUtf8("Muster & Söhne"));
        dialog.Edit2.setText("neu");
        ui::test::click(dialog.BitBtn1);
      });
    } else {
      script.form("D_O6", mrCancel);
    }
    w->ndern1->trigger();
    EXPECT_TRUE(script.done());
    EXPECT_EQ(befehle(), c.commands);
    EXPECT_EQ(w->StringGrid1.Cell(2, 1), c.name_after);
    EXPECT_EQ(w->StringGrid1.Cell(1, 1), "Eingerichtet");
    EXPECT_EQ(w->Button2.text().toStdString(), "Starten");
    EXPECT_FALSE(w->Button1.isHidden());
    EXPECT_EQ(w->mandanten[1].pw, c.ok ? "neu" : "geheim");
    // The change carries an empty user value.
    if (c.ok) {
      EXPECT_EQ(w->mandanten[1].user, "");
    }
  }
}

// The session's window runs modally while the poll finds the server gone.
class LostServerTest : public SelectionWindowActionsTest {
 protected:
  // Each test stops a server of its own; the shared one is not needed.
  static void SetUpTestSuite() {}
  // Hides the base version, as the empty function above does for the setup, so the shared server
  // is neither started nor deleted for these tests.
  static void TearDownTestSuite() {}

  // Different letters and lengths, so a swapped or shortened copy is noticed.
  void arbeitspaar(const TD_O1& w) {
    std::ofstream(w.tempvz + "zr45v2.vdr", std::ios::binary) << std::string(70000, 'F');
    std::ofstream(w.tempvz + "zr45v2u.vdr", std::ios::binary) << std::string(3000, 'U');
  }
  // A file that cannot be opened gives an empty string, which does not match the contents expected
  // here.
  static std::string inhalt(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  static std::string meldung(const TD_O1& w) {
    return "ZR45Server funktioniert nicht mehr. Die aktuell bearbeitete Warenwirtschaft wird in " +
           w.tempvz + "1 kopiert. Danach wird das Programm beendet.";
  }
};

// The poll closes the session's window, the session releases its modules, and the files are moved
// after that. The test plays the part of the session and calls the steps in this order.
TEST_F(LostServerTest, ThePollEndsTheSessionWindowAndTheWorkingPairGoesIntoItsSlotFolder) {
  auto server = std::make_unique<net_test::DataServer>();
  auto w = fenster(*server);
  arbeitspaar(*w);
  w->aktuell = 1;

  TForm sitzungsfenster;
  sitzungsfenster.SetName("TA1");
  std::vector<std::string> ablauf;
  // Notes whether the modal loop was still running when the poll called, then ends that loop;
  // ShowModal() returns the mrAbort set here.
  w->sitzung.abbrechen = [&] {
    ablauf.push_back(sitzungsfenster.Modal() ? "abbrechen im Fenster" : "abbrechen ohne Fenster");
    sitzungsfenster.SetModalResult(mrAbort);
  };
  ui::DialogScript script;
  // Runs inside the modal loop: the server is stopped, the timer switched on, and events are
  // handled until the poll has called the hook, for 8 seconds at most.
  script.form("TA1", [&](TForm&) {
    server->process->stop();
    w->Timer1.SetEnabled(true);
    ui::test::run_until([&] { return !ablauf.empty(); }, 8000);
  });
  script.answer(meldung(*w), mrOk);
  EXPECT_EQ(sitzungsfenster.ShowModal(), mrAbort);
  // What the session does once its window's loop returned.
  ablauf.push_back("Module freigegeben");
  // The session is over, yet the loss stays noted, and so does the slot: the copy below still goes
  // into folder "1".
  w->aktuell = 0;
  EXPECT_TRUE(w->serververloren());
  EXPECT_TRUE(os::exists(w->tempvz + "zr45v2.vdr")) << "nothing goes before the modules are released";
  w->serververlust_sichern();
  EXPECT_TRUE(script.done());

  EXPECT_EQ(ablauf, (std::vector<std::string>{"abbrechen im Fenster", "Module freigegeben"}));
  const fs::path kopie = fs::path(w->tempvz) / "1";
  EXPECT_EQ(inhalt(kopie / "zr45v2.vdr"), std::string(70000, 'F'));
  EXPECT_EQ(inhalt(kopie / "zr45v2u.vdr"), std::string(3000, 'U'));
  // The originals are gone once the copies are made.
  EXPECT_FALSE(fs::exists(fs::path(w->tempvz) / "zr45v2.vdr"));
  EXPECT_FALSE(fs::exists(fs::path(w->tempvz) / "zr45v2u.vdr"));
  EXPECT_FALSE(w->isVisible());
  EXPECT_FALSE(w->Timer1.Enabled());
}

TEST_F(LostServerTest, AFailedCopyDeletesNothingAndSaysWhereTheFilesAre) {
  auto server = std::make_unique<net_test::DataServer>();
  auto w = fenster(*server);
  arbeitspaar(*w);
  // A file where the slot's folder would be: the copy cannot be made.
  std::ofstream(w->tempvz + "1") << "x";
  w->aktuell = 1;
  server->process->stop();

  ui::DialogScript script;
  script.answer(meldung(*w), mrOk);
  script.answer("Die Daten konnten nicht zum Server übertragen werden, und die Notfallkopie von "
                "zr45v2u.vdr, zr45v2.vdr nach \"" + w->tempvz + "1\" ist nicht gelungen. Die "
                "Arbeitsdateien bleiben in \"" + w->tempvz + "\". Bitte sichern Sie sie, bevor Sie "
                "weiterarbeiten.",
                mrOk);
  // No session window is open here, so this one poll reports the loss and tries the copy itself.
  // The second message has to name both files and the folder they stay in.
  w->Timer1Timer();
  EXPECT_TRUE(script.done());
  EXPECT_EQ(inhalt(fs::path(w->tempvz) / "zr45v2.vdr"), std::string(70000, 'F'));
  EXPECT_EQ(inhalt(fs::path(w->tempvz) / "zr45v2u.vdr"), std::string(3000, 'U'));
  EXPECT_FALSE(w->isVisible());
}

// Without a session the lost server only leaves the last slots shown.
TEST_F(LostServerTest, WithoutASessionThePollKeepsTheSlotsAndGoesOn) {
  auto server = std::make_unique<net_test::DataServer>();
  auto w = fenster(*server);
  // A new server starts with two slots; the third row is the header.
  ASSERT_EQ(w->StringGrid1.RowCount(), 3);
  server->process->stop();
  // No slot is marked as being worked on, so a failed poll shows no message and leaves the timer
  // running for the next try.
  w->Timer1Timer();
  EXPECT_EQ(w->StringGrid1.RowCount(), 3);
  EXPECT_EQ(w->StringGrid1.Cell(2, 1), "unbenutzt");
  EXPECT_TRUE(w->isVisible());
  EXPECT_TRUE(w->Timer1.Enabled());
  EXPECT_FALSE(w->serververloren());
}

}  // namespace
