/*
 * Drives the progress window, the message boxes and the password window as a user would, mostly
 * through the hooks that VDRRegisterUIHandlers fills. Waiting is done with ui::test::run_until and
 * settle, which let the window's timer and events run. Modal windows are answered by a
 * DialogScript, which has to be set up before the call that opens them.
 */
#include <string>

#include <QApplication>
#include <QFontInfo>

#include "engine/access/VDRUIHooks.h"
#include "engine/ui/VDRDlgWait.h"
#include "engine/ui/VDRPasswordDialog.h"
#include "engine/ui/VDRUI.h"
#include "platform/ui/UiTest.h"

namespace {

// Generous: the window's own delay is far shorter; only order and
// visibility are checked, never durations.
constexpr int kPatience = 5000;
// Longer than the window's delay, for "never appears" checks.
constexpr int kPastDelay = 900;

class WaitWindowTest : public ui::test::FormTest {
 protected:
  // Registering here lets each test create its window through vdr::ui_hooks, as the engine does.
  WaitWindowTest() { VDRRegisterUIHandlers(); }

  // The hook hands out only the vdr::wait_window interface, so the form behind it is looked up by
  // name. The answer is null once the window has been closed and freed.
  static TfrmWait* form() { return static_cast<TfrmWait*>(Application->FindForm("frmWait")); }
  static bool visible() { return form() != nullptr && form()->isVisible(); }
};

TEST_F(WaitWindowTest, LayoutCaptionsAndFontAreTheEngines) {
  TfrmWait wait;
  EXPECT_EQ(wait.Caption(), "Please Wait...");
  EXPECT_EQ(wait.ClientWidth(), 312);
  EXPECT_EQ(wait.ClientHeight(), 118);
  EXPECT_TRUE(wait.windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_FALSE(wait.windowFlags() & Qt::WindowCloseButtonHint);
  EXPECT_EQ(wait.font().family(), "MS Sans Serif");
  // QFontInfo tells which font is really drawn, so this check needs the test machine to replace MS
  // Sans Serif by Liberation Sans.
  EXPECT_EQ(QFontInfo(wait.font()).family(), "Liberation Sans");
  EXPECT_EQ(wait.cursor().shape(), Qt::WaitCursor);
  struct Control {
    QWidget* widget;
    QRect geometry;
  };
  for (const Control& c : {Control{&wait.lMessage, {0, 0, 312, 49}},
                           Control{&wait.btnCancel, {104, 89, 75, 25}},
                           Control{&wait.pb, {16, 64, 281, 16}},
                           Control{&wait.btnBgMode, {192, 88, 105, 25}}}) {
    EXPECT_EQ(c.widget->geometry(), c.geometry) << c.widget->metaObject()->className();
  }
  EXPECT_EQ(wait.lMessage.text(), "Wait...");
  EXPECT_EQ(wait.btnCancel.text(), "Abort");
  EXPECT_EQ(wait.btnBgMode.text(), "Background Mode");
  EXPECT_EQ(wait.pb.minimum(), 0);
  EXPECT_EQ(wait.pb.maximum(), 100);
}

TEST_F(WaitWindowTest, AppearsOnlyAfterTheDelayAndAbortStopsTheWork) {
  auto window = vdr::ui_hooks().create_wait_window();
  ASSERT_NE(window, nullptr);
  window->set_position(0);
  window->show("Compacting Database...");
  ui::test::settle();
  EXPECT_FALSE(visible()) << "the window must wait before it appears";
  ASSERT_TRUE(ui::test::run_until(visible, kPatience));
  EXPECT_EQ(form()->lMessage.text(), "Compacting Database...");

  // The operation as the engine runs it: report, let messages run, check.
  int reached = 0;
  for (int percent = 0; percent <= 100; ++percent) {
    window->set_position(percent);
    // The click at 10 sets Terminated, and the loop breaks before it stores 10, so reached stays
    // at 9.
    if (percent == 10) ui::test::click(form()->btnCancel);
    window->process_messages();
    if (window->terminated()) break;
    reached = percent;
  }
  EXPECT_EQ(reached, 9);
  window->close();
  EXPECT_EQ(form(), nullptr);
}

TEST_F(WaitWindowTest, EscapeAbortsLikeTheAbortButton) {
  auto window = vdr::ui_hooks().create_wait_window();
  window->show("Repairing Database...");
  window->show_now();
  ASSERT_TRUE(visible());
  // The key is sent to the button, yet the form's FormKeyDown handles it, because the form has key
  // preview switched on.
  ui::test::press_key(form()->btnCancel, Qt::Key_Escape);
  EXPECT_TRUE(window->terminated());
}

// One way for the window to stay hidden: the work ends early, or its position is already past half
// when the timer fires.
struct QuietCase {
  const char* name;
  bool close_early;
  int position;
};

class WaitWindowStaysHidden : public WaitWindowTest,
                              public ::testing::WithParamInterface<QuietCase> {};

TEST_P(WaitWindowStaysHidden, WhenTheWorkEndsOrPassesHalfBeforeTheDelay) {
  TfrmWait wait;
  wait.pb.setValue(0);
  wait.Show("Export Table...");
  wait.pb.setValue(GetParam().position);
  if (GetParam().close_early) wait.Close();
  bool ever_shown = false;
  // The condition always returns false, so the wait lasts the full kPastDelay and visibility is
  // looked at all along; a window that appeared only briefly would be noticed too.
  ui::test::run_until([&] { ever_shown = ever_shown || wait.isVisible(); return false; },
                      kPastDelay);
  EXPECT_FALSE(ever_shown);
  // Close stops the timer in the first case, the timer's own handler in the second.
  EXPECT_FALSE(wait.ShowTimer.Active());
}

// 51 is the smallest position that keeps the window away; at 50 it would still appear.
INSTANTIATE_TEST_SUITE_P(Delay, WaitWindowStaysHidden,
                         ::testing::Values(QuietCase{"FinishedWithinTheDelay", true, 0},
                                           QuietCase{"PastHalfBeforeTheDelay", false, 51}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(WaitWindowTest, BlocksOtherWindowsWhileVisibleAndGivesBackTheActiveOne) {
  TForm main;
  main.SetName("Main");
  // The main window must be visible before show_now, because FormShow disables only visible
  // windows and remembers the one active at that moment.
  main.show();
  ui::test::focus(main);
  ASSERT_EQ(QApplication::activeWindow(), &main);

  auto window = vdr::ui_hooks().create_wait_window();
  window->show("Import Table...");
  window->show_now();
  EXPECT_FALSE(main.isEnabled());
  window->close();
  ui::test::settle();
  EXPECT_TRUE(main.isEnabled());
  EXPECT_EQ(QApplication::activeWindow(), &main);
}

TEST_F(WaitWindowTest, BackgroundModeHidesUntilTheApplicationIsRestored) {
  TForm main;
  main.show();
  bool restored_before = false;
  // Set before window->show, which saves the handler it finds and puts it back later.
  Application->OnRestore = [&] { restored_before = true; };
  auto window = vdr::ui_hooks().create_wait_window();
  window->show("Batch Moving...");
  window->show_now();
  ui::test::click(form()->btnBgMode);
  EXPECT_FALSE(visible());
  EXPECT_TRUE(Application->Minimized());
  // Hiding for background mode also ends the blocking, so the main window can be used while the
  // work goes on.
  EXPECT_TRUE(main.isEnabled());

  // The user brings the application back from the task bar.
  EXPECT_TRUE(main.isMinimized());
  main.showNormal();
  ui::test::settle();
  EXPECT_FALSE(Application->Minimized());
  EXPECT_FALSE(restored_before) << "the window's own restore replaces the old handler";
  ui::test::settle();
  // Coming back starts the delay again, so the window is not there at once.
  EXPECT_FALSE(visible());
  ASSERT_TRUE(ui::test::run_until(visible, kPatience));
  window->close();
  // The old handler is back once the window is gone.
  Application->OnRestore();
  EXPECT_TRUE(restored_before);
  // The handler refers to a local variable of this test and must not outlive it.
  Application->OnRestore = nullptr;
}

TEST_F(WaitWindowTest, EngineMessagesAreMessageBoxesOfTheirKind) {
  ui::DialogScript script;
  // One answer for each box expected below. A confirmation is true only for Yes, a warning for OK,
  // and done() shows that no answer was left over.
  script.answer("Database file was not correctly closed last time. Do you want to repair it?", mrYes)
      .answer("Repair?", mrNo)
      .answer("Record #3 corrupted and skipped.", mrOk);
  const auto& show = vdr::ui_hooks().show_message;
  EXPECT_TRUE(show(vdr::message_kind::confirmation,
                   "Database file was not correctly closed last time. Do you want to repair it?"));
  EXPECT_FALSE(show(vdr::message_kind::confirmation, "Repair?"));
  EXPECT_TRUE(show(vdr::message_kind::warning, "Record #3 corrupted and skipped."));
  EXPECT_TRUE(script.done());
}

// ----------------------------------------------------------- password

class PasswordTest : public ui::test::FormTest {};

TEST_F(PasswordTest, ReturnsTheTypedPasswordShownMasked) {
  VDRRegisterUIHandlers();
  // The old value must neither show up in the edit field nor survive OK.
  std::string password = "alt";
  std::string shown;
  std::string name_shown;
  ui::DialogScript script;
  script.form("VDRPassDialog", [&](TForm& f) {
    auto& dialog = static_cast<TVDRPassDialog&>(f);
    EXPECT_EQ(dialog.Caption(), "Database authentication");
    EXPECT_EQ(dialog.ClientWidth(), 216);
    EXPECT_EQ(dialog.ClientHeight(), 118);
    EXPECT_TRUE(dialog.Pass.text().isEmpty());
    name_shown = dialog.lbName.text().toStdString();
    ui::test::type_text(dialog.Pass, "geheim");
    shown = dialog.Pass.displayText().toStdString();
    // Return in the edit field presses OK through the form's key preview, and that writes the
    // password and ends the modal loop.
    ui::test::press_key(dialog.Pass, Qt::Key_Return);
  });
  EXPECT_TRUE(vdr::ui_hooks().ask_password("Kunden", password));
  EXPECT_EQ(password, "geheim");
  EXPECT_EQ(shown, "******");
  EXPECT_EQ(name_shown, "Kunden");
}

TEST_F(PasswordTest, CancelLeavesThePasswordUnchanged) {
  std::string password = "alt";
  ui::DialogScript script;
  script.form("VDRPassDialog", [](TForm& f) {
    auto& dialog = static_cast<TVDRPassDialog&>(f);
    // Text is typed first, so the test shows that Cancel drops it and not merely that nothing was
    // entered.
    ui::test::type_text(dialog.Pass, "falsch");
    ui::test::click(dialog.cbCancel);
  });
  EXPECT_FALSE(PasswordDialog(password, ""));
  EXPECT_EQ(password, "alt");
}

}  // namespace
