// The small windows of the start: notice and warning timings, the password
// dialog, the about window's version and server lines, the splash's size
// and place, and the version text. PNG grabs go to artefacts/session.

#include <QApplication>
#include <QElapsedTimer>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>

#include "app/data/Sizes_.h"
#include "app/session/D_O5_.h"
#include "app/session/D_Z1_.h"
#include "app/session/Splash_.h"
#include "app/session/Timermessage_.h"
#include "app/session/Versions_.h"
#include "app/session/warnung_.h"
#include "platform/ui/UiTest.h"

namespace {

using ui::test::FormTest;

// Makes the folder on each call, which does nothing when it is already there, so a test can run
// alone or in any order.
std::string artefact(const std::string& name) {
  const std::filesystem::path folder = std::filesystem::path(ZR_ARTEFACTS) / "session";
  std::filesystem::create_directories(folder);
  return (folder / name).string();
}

// Milliseconds until the widget is hidden, measured from now.
qint64 ms_until_hidden(QWidget& widget, int max_ms) {
  // The clock starts with the call, not with Show, so callers show the widget directly before. On
  // a timeout the expectation fails, but the elapsed time is still returned for the caller's own
  // bounds.
  QElapsedTimer clock;
  clock.start();
  EXPECT_TRUE(ui::test::run_until([&] { return !widget.isVisible(); }, max_ms));
  return clock.elapsed();
}

// The second Show has to restart the full second. If the timer ran on from the first one, the
// notice would vanish about 600 ms after the second text and miss the lower bound of 950.
TEST_F(FormTest, NoticeShownTwiceWithinASecondHidesASecondAfterTheSecondText) {
  auto notice = CreateForm<TTimermessage>();
  EXPECT_EQ(notice->Caption(), "Meldung");
  notice->SetText("Erste Meldung");
  notice->Show();
  // The condition is never true, so this just runs the event loop for 400 ms. A plain sleep would
  // keep the notice's timer from being handled.
  ui::test::run_until([] { return false; }, 400);
  ASSERT_TRUE(notice->Visible());
  notice->SetText("Zweite Meldung");
  notice->Show();
  const qint64 shown_for = ms_until_hidden(*notice, 2500);
  EXPECT_GE(shown_for, 950);
  EXPECT_LE(shown_for, 1900);
  EXPECT_EQ(notice->Text(), "Zweite Meldung");
  // The timer must be off once the notice is hidden, or it would go on firing for a window nobody
  // sees.
  EXPECT_FALSE(notice->Timer1.Enabled());

  // Shown again after hiding, it hides again a second later.
  notice->Show();
  const qint64 again = ms_until_hidden(*notice, 2500);
  EXPECT_GE(again, 950);
  EXPECT_LE(again, 1900);
}

// Timers are measured from below exactly and from above with room for a
// loaded machine: never early, and gone soon after.
TEST_F(FormTest, WarningClosesSixSecondsAfterItsTimerStarts) {
  auto warning = CreateForm<Twarnung>();
  warning->Label1.setText("Nur Ansicht: Änderungen werden nicht gespeichert.");
  // The test starts the timer itself, just before Show, so the time measured from here is close to
  // the timer's own six seconds.
  warning->Timer1.SetEnabled(true);
  warning->Show();
  EXPECT_EQ(warning->Color(), clRed);
  const qint64 shown_for = ms_until_hidden(*warning, 9000);
  EXPECT_GE(shown_for, 5950);
  EXPECT_LE(shown_for, 7500);
  EXPECT_FALSE(warning->Timer1.Enabled());
}

// The dialog is opened as the selection window opens it, and driven by
// keys inside its modal loop; `then` scripts what the keys bring up.
TModalResult passwort(const std::string& realpw, const std::function<void(TD_O5&)>& keys,
                      const std::function<void(ui::DialogScript&)>& then = {}) {
  auto dialog = CreateForm<TD_O5>();
  dialog->realpw = realpw;
  // ShowModal blocks until the dialog closes, so the keys and all expected messages have to be in
  // the script before it is called. done() then proves that every scripted step was used.
  ui::DialogScript script;
  script.form("D_O5", [&](TForm& form) { keys(static_cast<TD_O5&>(form)); });
  if (then) then(script);
  const TModalResult result = dialog->ShowModal();
  EXPECT_TRUE(script.done());
  return result;
}

TEST_F(FormTest, PasswordDialogClosesWithOkOnTheLastCorrectKey) {
  int keys_left_open = 0;
  const TModalResult result = passwort("Geheim1", [&](TD_O5& dialog) {
    EXPECT_EQ(dialog.Caption(), "Kennwort");
    EXPECT_EQ(dialog.Edit1.echoMode(), QLineEdit::Password);
    // Types letter by letter to find the moment of acceptance. After each of the six letters of
    // "Geheim" the dialog must still be open, which gives the count of 6; the "1" then closes it
    // without Enter.
    for (const char c : std::string("Geheim")) {
      ui::test::type_text(dialog.Edit1, std::string(1, c));
      if (dialog.ModalResult() == mrNone) ++keys_left_open;
    }
    ui::test::type_text(dialog.Edit1, "1");
  });
  EXPECT_EQ(result, mrOk);
  EXPECT_EQ(keys_left_open, 6);
}

TEST_F(FormTest, PasswordDialogEnterWithEmptyOrWrongInputSaysSoAndCancels) {
  // The three inputs are nothing at all, the right word with a wrong capital, and a correct
  // beginning that is one character short. Each brings the message and ends the dialog with
  // mrCancel, so there is no second try within the same dialog.
  for (const std::string typed : {"", "geheim1", "Geheim"}) {
    SCOPED_TRACE(typed);
    const TModalResult result = passwort(
        "Geheim1",
        [&](TD_O5& dialog) {
          if (!typed.empty()) ui::test::type_text(dialog.Edit1, typed);
          ui::test::press_key(dialog.Edit1, Qt::Key_Return);
        },
        [](ui::DialogScript& script) { script.answer("Das Kennwort ist falsch!", mrOk); });
    EXPECT_EQ(result, mrCancel);
  }
}

TEST_F(FormTest, PasswordDialogEscapeCancelsWithoutMessage) {
  EXPECT_EQ(passwort("x", [](TD_O5& dialog) { ui::test::press_key(dialog.Edit1, Qt::Key_Escape); }),
            mrCancel);
}

// Lets the lambda put into web_oeffnen reach the test's local list without a capture.
std::vector<std::string>* opened_addresses = nullptr;

TEST_F(FormTest, AboutWindowShowsVersionAndServerAndOpensTheWebAddress) {
  // The argument is the server's version and comes back in the text of Label4; the program's own
  // version is in Label3.
  auto about = CreateForm<TD_Z1>("1.0");
  EXPECT_EQ(about->Caption(), "Produktinformation");
  // The tests carry no version stamp; the program does (its own test checks it).
  EXPECT_EQ(about->Label3.text().toStdString(), "Version Keine Versionsinformationen");
  EXPECT_EQ(about->Label4.text().toStdString(), "ZR45-Service(Win32) 1.0");
  EXPECT_EQ(about->Color(), farbe);

  std::vector<std::string> opened;
  opened_addresses = &opened;
  // web_oeffnen is shared by the whole process. It is put back right after the click, because a
  // later call would otherwise write through opened_addresses into a list that no longer exists.
  const auto previous = session::web_oeffnen;
  session::web_oeffnen = [](const std::string& address) {
    opened_addresses->push_back(address);
    return true;
  };
  about->Show();
  ui::test::click(about->Label6);
  session::web_oeffnen = previous;
  EXPECT_EQ(opened, std::vector<std::string>{session::hersteller_adresse});
  EXPECT_TRUE(ui::test::save_png(*about, artefact("TD_Z1.png")));

  ui::DialogScript script;
  // The key goes to the button, not to the form, and must still close the window with mrCancel.
  script.form("D_Z1", [&](TForm&) { ui::test::press_key(about->BitBtn1, Qt::Key_Escape); });
  EXPECT_EQ(about->ShowModal(), mrCancel);
}

TEST_F(FormTest, VersionTextNeedsFourNumbers) {
  struct Case {
    const char* stamp;
    std::string text;
  };
  const std::string none = "Keine Versionsinformationen";
  // A stamp is valid only with exactly four parts, each a number of one or more digits. "1.2.3."
  // fails because its fourth part is empty, "1..3.4" because of the gap, and null and "" are
  // allowed input that gives the fallback text.
  for (const Case& c : {Case{"1.12.3.0", "1.12.3.0"}, Case{"2.0.0.0", "2.0.0.0"},
                        Case{nullptr, none}, Case{"", none}, Case{"2.0", none},
                        Case{"1.2.3.4.5", none}, Case{"1..3.4", none}, Case{"1.2.3.x", none},
                        Case{"1.2.3.", none}}) {
    EXPECT_EQ(session::versionstext(c.stamp), c.text) << (c.stamp ? c.stamp : "null");
  }
  EXPECT_EQ(getversioninfo(), none);
}

TEST_F(FormTest, SplashTakesItsBevelSizeInTheMiddleOfTheScreen) {
  auto splash = CreateForm<TSplash>();
  splash->Show();
  EXPECT_EQ(splash->ClientWidth(), 316);
  EXPECT_EQ(splash->ClientHeight(), 280);
  // The place is reckoned from the outer size, while the two checks above are about the client
  // area. The division drops a half pixel when the space left over is odd.
  EXPECT_EQ(splash->Left(), (Screen->Width() - splash->Width()) / 2);
  EXPECT_EQ(splash->Top(), (Screen->Height() - splash->Height()) / 2);
  EXPECT_EQ(splash->Label1.text().toStdString(), "...wird geladen");
  EXPECT_TRUE(ui::test::save_png(*splash, artefact("Splash.png")));
}

}  // namespace
