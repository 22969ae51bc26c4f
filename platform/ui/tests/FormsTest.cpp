/*
 * Exercises forms, dialogs, messages, timers and window placement as a program uses them, with no
 * person at the screen. A DialogScript holds the expected dialogs in order and answers each as it
 * opens; for a modal form it can run a function inside the form's loop, which is how the tests act
 * while ShowModal has not returned. Capture collects the complaints about unscripted or leftover
 * dialogs, so that these can be tested too. LoggingForm records its hooks in a log that many of
 * the tests compare.
 */
#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include <QApplication>
#include <QCheckBox>
#include <QFontInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include "platform/rtl/Exceptions.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Placement.h"
#include "platform/ui/UiTest.h"

namespace {

using ui::test::FormTest;

class LoggingForm : public TForm {
 public:
  LoggingForm() {
    SetName("LogForm");
    SetClientSize(200, 100);
  }
  std::vector<std::string> log;
  // How many close queries are still to be refused; each refusal counts it down, so 1 refuses the
  // first close and lets the second through.
  int refuse_close = 0;

 protected:
  void FormCreate() override { log.push_back("create"); }
  void FormShow() override { log.push_back("show"); }
  void FormCloseQuery(bool& can_close) override {
    log.push_back("closequery");
    if (refuse_close > 0) {
      --refuse_close;
      can_close = false;
    }
  }
  void FormClose(TCloseAction&) override { log.push_back("close"); }
  // Reached by messages that have no handler of their own on the form; the log then shows their
  // number.
  void DefaultHandler(TMessage& message) override {
    log.push_back("default " + std::to_string(message.Msg));
  }
};

// ------------------------------------------------------------ dialogs

struct QuestionCase {
  const char* name;
  TMsgDlgButtons buttons;
  // Serves as both the script's answer and the result expected from the call.
  TModalResult scripted;
};

class ScriptedQuestion : public FormTest, public ::testing::WithParamInterface<QuestionCase> {};

TEST_P(ScriptedQuestion, ReturnsTheScriptedAnswer) {
  ui::DialogScript script;
  script.answer("Wollen Sie das?", GetParam().scripted);
  EXPECT_EQ(MessageDlg("Wollen Sie das?", mtConfirmation, GetParam().buttons), GetParam().scripted);
  EXPECT_TRUE(script.done());
}

// The names become part of the test names, so they must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Dialogs, ScriptedQuestion,
                         ::testing::Values(QuestionCase{"Ja", mbYesNo, mrYes},
                                           QuestionCase{"Nein", mbYesNo, mrNo},
                                           QuestionCase{"Abbrechen", mbYesNoCancel, mrCancel},
                                           QuestionCase{"OK", mbOK, mrOk}),
                         [](const auto& info) { return std::string(info.param.name); });

// Takes over the sink for script complaints while it lives, then installs one that reports them as
// test failures. Declare it before the DialogScript: a script reports its leftovers when it is
// destroyed, and the capture must still be there then.
struct Capture {
  std::vector<std::string> failures;
  Capture() {
    ui::set_unscripted_sink([this](const std::string& what) { failures.push_back(what); });
  }
  ~Capture() {
    ui::set_unscripted_sink([](const std::string& what) { ADD_FAILURE() << what; });
  }
};

TEST_F(FormTest, UnscriptedQuestionFailsNamingItsTextAndIsAnsweredAsClosed) {
  Capture capture;
  ui::DialogScript script;
  // An unscripted box is answered as its close box would: without a Cancel button that is No, with
  // one it is Cancel.
  EXPECT_EQ(MessageDlg("Daten wirklich löschen?", mtConfirmation, mbYesNo), mrNo);
  EXPECT_EQ(MessageDlg("Speichern?", mtConfirmation, mbYesNoCancel), mrCancel);
  ASSERT_EQ(capture.failures.size(), 2u);
  EXPECT_NE(capture.failures[0].find("\"Daten wirklich löschen?\""), std::string::npos);
  EXPECT_NE(capture.failures[1].find("\"Speichern?\""), std::string::npos);
}

TEST_F(FormTest, DialogOutOfOrderNamesBothAndLeftoversAreReported) {
  Capture capture;
  {
    // The script gets a scope of its own because leftovers are reported at its end, before the
    // checks below.
    ui::DialogScript script;
    script.answer("Erste Frage", mrYes).answer("Zweite Frage", mrYes);
    EXPECT_EQ(MessageDlg("Zweite Frage", mtConfirmation, mbYesNo), mrNo);
  }
  // One complaint for the wrong dialog and two for leftovers: a dialog that does not match uses up
  // no answer, so both stay in the script.
  ASSERT_EQ(capture.failures.size(), 3u);
  EXPECT_NE(capture.failures[0].find("\"Zweite Frage\" where message box \"Erste Frage\""),
            std::string::npos);
  EXPECT_NE(capture.failures[1].find("\"Erste Frage\" never came"), std::string::npos);
  EXPECT_NE(capture.failures[2].find("\"Zweite Frage\" never came"), std::string::npos);
}

TEST_F(FormTest, AnAnswerThatIsNoButtonOfTheBoxFails) {
  Capture capture;
  ui::DialogScript script;
  script.answer("Gespeichert.", mrYes);
  // A box that has just an OK button cannot return Yes; the call falls back to mrOk and the script
  // complains.
  EXPECT_EQ(MessageDlg("Gespeichert.", mtInformation, mbOK), mrOk);
  ASSERT_EQ(capture.failures.size(), 1u);
  EXPECT_NE(capture.failures[0].find("none of its buttons"), std::string::npos);
}

TEST_F(FormTest, MessageBoxFlagsMapToButtonsAndAnswers) {
  ui::DialogScript script;
  // For this call the script takes the ID values and not the mr results, as these are what
  // MessageBox returns.
  script.answer("Weiter?", IDYES).answer("Hinweis", IDOK);
  EXPECT_EQ(MessageBox("Weiter?", "ZR45", MB_YESNO | MB_ICONQUESTION), IDYES);
  EXPECT_EQ(Application->MessageBox("Hinweis", "ZR45", MB_OK | MB_ICONINFORMATION), IDOK);
}

// A quit asked for before a dialog opens ends every later dialog at once
// with the answer of its close box: nothing is shown to the script, and an
// unscripted dialog is no failure.
TEST_F(FormTest, APendingQuitAnswersEveryDialogWithItsCancelResult) {
  Capture capture;
  ui::DialogScript script;
  script.answer("Vorher", mrOk);
  // Before the quit a dialog still asks the script, which gives the first entry of seen() below.
  EXPECT_EQ(MessageDlg("Vorher", mtInformation, mbOK), mrOk);
  Application->Terminate();

  // The answer depends on the buttons: No where there is no Cancel, OK where it is the only
  // button, Cancel where there is one.
  EXPECT_EQ(MessageDlg("Weiter?", mtConfirmation, mbYesNo), mrNo);
  EXPECT_EQ(MessageDlg("Hinweis", mtInformation, mbOK), mrOk);
  EXPECT_EQ(MessageDlg("Speichern?", mtConfirmation, mbYesNoCancel), mrCancel);
  std::string typed = "Vorschlag";
  EXPECT_FALSE(InputQuery("Titel", "Eingabe", typed));
  // A cancelled query must leave the caller's text as it was.
  EXPECT_EQ(typed, "Vorschlag");
  TForm form;
  form.SetName("Dialog");
  EXPECT_EQ(form.ShowModal(), mrCancel);

  EXPECT_TRUE(capture.failures.empty());
  // seen() holds what reached the script and cancelled() what the quit ended, each in the order of
  // the calls; no dialog is in both.
  EXPECT_EQ(script.seen(), std::vector<std::string>{"message box \"Vorher\""});
  EXPECT_EQ(script.cancelled(),
            (std::vector<std::string>{"message box \"Weiter?\"", "message box \"Hinweis\"",
                                      "message box \"Speichern?\"", "input box \"Eingabe\"",
                                      "modal form \"Dialog\""}));
}

TEST_F(FormTest, InputFileAndPrinterDialogsTakeTheirScriptedValues) {
  ui::DialogScript script;
  // The entries are used up in order, so the calls below must follow the same sequence. A nullopt
  // stands for a dialog the user cancels.
  script.input("Adresse", std::string("10.0.0.1:8030"))
      .input("Adresse", std::nullopt)
      .choose(ui::DialogKind::open_file, std::string("/tmp/a.iso"))
      .choose(ui::DialogKind::save_file, std::nullopt)
      .choose(ui::DialogKind::print, std::string("Laser"), 3);

  std::string value = "localhost:8030";
  EXPECT_TRUE(InputQuery("Kein Server", "Adresse", value));
  EXPECT_EQ(value, "10.0.0.1:8030");
  // InputBox has no way to report a cancel; it returns the default it was given.
  EXPECT_EQ(InputBox("Kein Server", "Adresse", "vorher"), "vorher");

  TOpenDialog open;
  EXPECT_TRUE(open.Execute());
  EXPECT_EQ(open.FileName, "/tmp/a.iso");
  TSaveDialog save;
  save.FileName = "alt.iso";
  EXPECT_FALSE(save.Execute());
  // A cancelled dialog keeps the file name set before it opened.
  EXPECT_EQ(save.FileName, "alt.iso");
  TPrintDialog print;
  EXPECT_TRUE(print.Execute());
  EXPECT_EQ(print.PrinterName, "Laser");
  EXPECT_EQ(print.Copies, 3);
  EXPECT_TRUE(script.done());
}

TEST_F(FormTest, GermanButtonTextsAndCaptions) {
  EXPECT_EQ(ui::button_text(mbYes), "Ja");
  EXPECT_EQ(ui::button_text(mbNo), "Nein");
  EXPECT_EQ(ui::button_text(mbCancel), "Abbrechen");
  EXPECT_EQ(ui::button_text(mbOK), "OK");
  EXPECT_EQ(ui::dialog_caption(mtError), "Fehler");
}

// --------------------------------------------------------- modal forms

TEST_F(FormTest, ModalFormScriptedToCloseWithOkReturnsOkAfterItsHooks) {
  auto form = CreateForm<LoggingForm>();
  ui::DialogScript script;
  script.form("LogForm", mrOk);
  EXPECT_EQ(form->ShowModal(), mrOk);
  EXPECT_FALSE(form->isVisible());
  // The query comes before the close, and "create" stands first because CreateForm has already run
  // that hook.
  EXPECT_EQ(form->log, (std::vector<std::string>{"create", "show", "closequery", "close"}));
}

TEST_F(FormTest, RefusedCloseQueryKeepsTheModalLoopRunning) {
  auto form = CreateForm<LoggingForm>();
  form->refuse_close = 1;
  bool open_after_refusal = false;
  ui::DialogScript script;
  script.form("LogForm", [&](TForm& f) {
    f.SetModalResult(mrOk);
    ui::test::settle();
    // A refused close sets the result back to mrNone. If it kept mrOk, the form would count as
    // finished while it is still open.
    open_after_refusal = f.Modal() && f.ModalResult() == mrNone;
    // refuse_close has counted down to 0, so this second result gets through and is the one
    // ShowModal returns.
    f.SetModalResult(mrYes);
  });
  EXPECT_EQ(form->ShowModal(), mrYes);
  EXPECT_TRUE(open_after_refusal);
}

TEST_F(FormTest, ButtonClickEndsTheModalLoopAndCloseGivesCancel) {
  auto form = CreateForm<LoggingForm>();
  // Declared after the form, so it is destroyed first and takes itself off its parent, which would
  // otherwise delete an object on the stack.
  QPushButton ok("OK", form.get());
  QObject::connect(&ok, &QPushButton::clicked, [&] { form->SetModalResult(mrOk); });
  ui::DialogScript script;
  script.form("LogForm", [&](TForm&) { ui::test::click(ok); }).form("LogForm", [](TForm& f) {
    f.Close();
  });
  EXPECT_EQ(form->ShowModal(), mrOk);
  // The same form runs modally a second time. Close sets no result of its own, and the loop ends
  // with mrCancel instead of the mrOk of the first run.
  EXPECT_EQ(form->ShowModal(), mrCancel);
}

// A window with a button and an edit, to be worked on through its native
// window as the window system delivers a person's input.
class WorkForm : public TForm {
 public:
  explicit WorkForm(const std::string& name) : button("Los", this), edit(this) {
    SetName(name);
    SetClientSize(200, 100);
    button.setGeometry(10, 10, 80, 26);
    edit.setGeometry(10, 50, 120, 24);
    QObject::connect(&button, &QPushButton::clicked, [this] { ++clicks; });
  }
  // A click on the button and "ab" typed into the edit, through the window.
  void work() {
    // The events go to the native window and not to the widget, so a modal form's blocking applies
    // to them. The button and the edit are direct children of the form, so their geometry is
    // already in the window's coordinates.
    QTest::mouseClick(windowHandle(), Qt::LeftButton, {}, button.geometry().center());
    // This click also gives the edit the focus, which the keys after it depend on.
    QTest::mouseClick(windowHandle(), Qt::LeftButton, {}, edit.geometry().center());
    for (const char key : {'a', 'b'}) QTest::keyClick(windowHandle(), key);
    ui::test::settle();
  }
  QPushButton button;
  QLineEdit edit;
  int clicks = 0;
};

TEST_F(FormTest, AFormShownWhileAModalFormRunsTakesInputBesideItAndOthersStayBlocked) {
  // Shown before the modal loop starts and so blocked by it; beside gets its first show inside the
  // loop and is not.
  auto before = CreateForm<WorkForm>("Vorher");
  before->Show();
  ui::test::settle();
  auto modal = CreateForm<LoggingForm>();
  auto beside = CreateForm<WorkForm>("Daneben");
  ui::DialogScript script;
  script.form("LogForm", [&](TForm& f) {
    beside->Show();
    ui::test::settle();
    EXPECT_EQ(beside->windowHandle()->transientParent(), f.windowHandle()) << "kept above the modal window";
    EXPECT_EQ(beside->windowType(), Qt::Dialog) << "as the window manager keeps a dialog";
    EXPECT_TRUE(beside->windowFlags() & Qt::WindowMaximizeButtonHint) << "with the buttons of a window";
    beside->work();
    // The same input that works on beside is tried on the blocked window; the zero clicks and the
    // empty edit are checked after the loop.
    before->work();
    f.SetModalResult(mrOk);
  });
  EXPECT_EQ(modal->ShowModal(), mrOk);
  EXPECT_EQ(beside->clicks, 1);
  EXPECT_EQ(beside->edit.text(), "ab");
  EXPECT_EQ(before->clicks, 0) << "a window shown before the modal loop stays blocked by it";
  EXPECT_EQ(before->edit.text(), "");
  // Shown again with no modal loop running it belongs to no window.
  beside->Hide();
  // The tie to the modal window is made at each show and not kept: after Hide and Show with no
  // loop running, the form is an ordinary window again.
  beside->Show();
  EXPECT_EQ(beside->windowHandle()->transientParent(), nullptr);
  EXPECT_EQ(beside->windowType(), Qt::Window);
  beside->work();
  // One click from inside the modal loop and one from now.
  EXPECT_EQ(beside->clicks, 2);
}

// What a person's close does: the window manager's close box (or Alt+F4)
// and an Escape no control took press the form's own cancel, which may ask;
// without one they close as Close() does, Escape only a modal form that
// is a dialog.
enum class Way { close_box, escape };
// With none the button exists but the form is not told of it; with disabled the form knows it, but
// it cannot be pressed.
enum class Cancel { none, asks, disabled };

struct UserCloseCase {
  const char* name;
  Way way;
  bool modal;
  Cancel cancel;
  // The scripted answer of the cancel's question, when it asks.
  TModalResult answer;
  // Whether the form is still open after the close.
  bool stays_open;
  // How a modal form ended (the script ends one that stayed with mrAbort).
  TModalResult result;
  // A modal window that is no dialog turns Escape off.
  bool escape_closes = true;
};

class UserClose : public FormTest, public ::testing::WithParamInterface<UserCloseCase> {};

// Runs one case: the close is made inside the modal loop or on a form shown plainly, then the test
// compares whether the form stayed open, how it ended and how often its cancel asked.
TEST_P(UserClose, DoesWhatTheFormsCancelDoes) {
  const UserCloseCase& c = GetParam();
  auto form = CreateForm<LoggingForm>();
  QPushButton ok("OK", form.get());
  QPushButton cancel("Abbrechen", form.get());
  int questions = 0;
  // A Yes ends the form with mrIgnore, which nothing else here yields, so this result proves that
  // the close went through the button.
  QObject::connect(&cancel, &QPushButton::clicked, [&] {
    ++questions;
    if (MessageDlg("Eingabe verwerfen?", mtConfirmation, mbYesNo) == mrYes) form->SetModalResult(mrIgnore);
  });
  if (c.cancel != Cancel::none) form->SetCancelButton(&cancel);
  form->SetEscapeCloses(c.escape_closes);
  cancel.setEnabled(c.cancel != Cancel::disabled);
  bool open_after = false;
  const auto act = [&](TForm& f) {
    if (c.way == Way::close_box) {
      ui::test::close_by_window_manager(f);
    } else {
      ui::test::press_key(ok, Qt::Key_Escape);  // a button leaves Escape to its form
    }
    ui::test::settle();
    // A modal form counts as open only while it is both visible and in its loop.
    open_after = f.isVisible() && (!c.modal || f.Modal());
  };
  ui::DialogScript script;
  if (c.modal) {
    script.form("LogForm", [&](TForm& f) {
      act(f);
      // A form that outlived the close would keep ShowModal from returning. mrAbort ends it and
      // marks the result as the script's doing.
      if (f.Modal()) f.SetModalResult(mrAbort);
    });
    // The question opens while the form runs, so its answer comes after the form's entry in the
    // script.
    if (c.cancel == Cancel::asks) script.answer("Eingabe verwerfen?", c.answer);
    EXPECT_EQ(form->ShowModal(), c.result);
  } else {
    // ShowModal is not called here, so the case's result is not compared. A Yes still sets
    // mrIgnore, but without a modal loop that closes nothing: EscapeOnAWindowWithACancel expects
    // the window to stay.
    if (c.cancel == Cancel::asks) script.answer("Eingabe verwerfen?", c.answer);
    form->Show();
    ui::test::focus(ok);
    act(*form);
  }
  EXPECT_EQ(open_after, c.stays_open);
  EXPECT_EQ(questions, c.cancel == Cancel::asks ? 1 : 0);
}

// In EscapeAsksTheCancelNo the key presses the cancel, the question is answered No, the form stays
// open and the script ends it with mrAbort. A disabled cancel holds the form open in the same way
// but asks nothing. The last two cases turn escape_closes off: Escape then leaves the modal form
// open while the close box still ends it with mrCancel.
INSTANTIATE_TEST_SUITE_P(
    Forms, UserClose,
    ::testing::Values(
        UserCloseCase{"CloseBoxOfAModalForm", Way::close_box, true, Cancel::none, mrNone, false, mrCancel},
        UserCloseCase{"EscapeOnAModalForm", Way::escape, true, Cancel::none, mrNone, false, mrCancel},
        UserCloseCase{"CloseBoxAsksTheCancelYes", Way::close_box, true, Cancel::asks, mrYes, false, mrIgnore},
        UserCloseCase{"EscapeAsksTheCancelNo", Way::escape, true, Cancel::asks, mrNo, true, mrAbort},
        UserCloseCase{"EscapeWhileTheCancelIsDisabled", Way::escape, true, Cancel::disabled, mrNone, true, mrAbort},
        UserCloseCase{"CloseBoxWhileTheCancelIsDisabled", Way::close_box, true, Cancel::disabled, mrNone, true,
                      mrAbort},
        UserCloseCase{"EscapeOnAWindowThatIsNoDialog", Way::escape, false, Cancel::none, mrNone, true, mrNone},
        UserCloseCase{"CloseBoxOfAWindowThatIsNoDialog", Way::close_box, false, Cancel::none, mrNone, false,
                      mrNone},
        UserCloseCase{"EscapeOnAWindowWithACancel", Way::escape, false, Cancel::asks, mrYes, true, mrNone},
        UserCloseCase{"EscapeOnAModalWindowThatIsNoDialog", Way::escape, true, Cancel::none, mrNone, true, mrAbort,
                      false},
        UserCloseCase{"CloseBoxOfAModalWindowThatIsNoDialog", Way::close_box, true, Cancel::none, mrNone, false,
                      mrCancel, false}),
    [](const auto& info) { return std::string(info.param.name); });

// A control that takes Escape for itself (an edit dropping its change, a
// grid cancelling its row) keeps it from the form.
TEST_F(FormTest, AnEscapeAControlTakesDoesNotCloseTheForm) {
  class Undoing : public QLineEdit {
   public:
    using QLineEdit::QLineEdit;
    int undone = 0;

   protected:
    void keyPressEvent(QKeyEvent* event) override {
      // Other keys keep the edit's normal handling.
      if (event->key() != Qt::Key_Escape) return QLineEdit::keyPressEvent(event);
      ++undone;
      // An accepted key event is not passed on to the parent, so the form does not get this
      // Escape.
      event->accept();
    }
  };
  auto form = CreateForm<LoggingForm>();
  Undoing edit(form.get());
  int undone = 0;
  ui::DialogScript script;
  script.form("LogForm", [&](TForm& f) {
    ui::test::focus(edit);
    ui::test::press_key(edit, Qt::Key_Escape);
    undone = edit.undone;
    // The form should still be modal here. Had the Escape closed it, ShowModal would not return
    // mrAbort.
    if (f.Modal()) f.SetModalResult(mrAbort);
  });
  EXPECT_EQ(form->ShowModal(), mrAbort);
  EXPECT_EQ(undone, 1);
}

// A close the program asks for with QWidget::close() is no person's: it
// closes the form without pressing its cancel.
TEST_F(FormTest, AProgramsCloseDoesNotPressTheCancel) {
  auto form = CreateForm<LoggingForm>();
  QPushButton cancel("Abbrechen", form.get());
  int pressed = 0;
  QObject::connect(&cancel, &QPushButton::clicked, [&] { ++pressed; });
  form->SetCancelButton(&cancel);
  form->Show();
  // The lower-case close() belongs to QWidget. The form has to tell it from a close by the window
  // manager, which would press the cancel.
  form->close();
  ui::test::settle();
  EXPECT_FALSE(form->isVisible());
  EXPECT_EQ(pressed, 0);
}

TEST_F(FormTest, FormDestroyedInsideItsModalLoopEndsItWithCancel) {
  auto form = CreateForm<LoggingForm>();
  ui::DialogScript script;
  // The handler destroys the form whose loop is running it, so ShowModal has to finish without
  // touching its object again.
  script.form("LogForm", [&](TForm&) { form.reset(); });
  // Taken before the call, since form is empty by the time ShowModal returns.
  LoggingForm* raw = form.get();
  EXPECT_EQ(raw->ShowModal(), mrCancel);
  EXPECT_EQ(form, nullptr);
}

TEST_F(FormTest, UnscriptedOrStuckModalFormsFailWithoutWaiting) {
  Capture capture;
  auto form = CreateForm<LoggingForm>();
  {
    ui::DialogScript script;
    EXPECT_EQ(form->ShowModal(), mrCancel);
    // Only "create" is logged: an unscripted modal form is given up before it is shown, so neither
    // its show hook nor its close hooks run.
    EXPECT_EQ(form->log, std::vector<std::string>{"create"});
    // A handler that leaves the form open would hang the test; the script ends the form with
    // mrCancel and reports that it stayed open.
    script.form("LogForm", [](TForm&) {});
    EXPECT_EQ(form->ShowModal(), mrCancel);
  }
  ASSERT_EQ(capture.failures.size(), 2u);
  EXPECT_NE(capture.failures[0].find("modal form \"LogForm\""), std::string::npos);
  EXPECT_NE(capture.failures[1].find("stayed open"), std::string::npos);
}

TEST_F(FormTest, ExceptionsOfHandlersAreShownAndAbortIsSilent) {
  ui::DialogScript script;
  script.answer("Datei fehlt", mrOk);
  // The box shows the exception's text. One answer is enough for both calls, because the abort
  // opens no box.
  ui::guarded([] { throw std::runtime_error("Datei fehlt"); });
  ui::guarded([] { Abort(); });
  EXPECT_TRUE(script.done());
}

class ClosingForm : public LoggingForm {
 public:
  TCloseAction action = caHide;

 protected:
  // Overwrites the action the form was called with, so a test chooses through the action field
  // what a close does.
  void FormClose(TCloseAction& a) override {
    LoggingForm::FormClose(a);
    a = action;
  }
};

TEST_F(FormTest, CloseOfAShownFormAsksAndThenDoesWhatFormCloseSays) {
  auto form = CreateForm<ClosingForm>();
  form->Show();
  form->refuse_close = 1;
  form->Close();
  EXPECT_TRUE(form->isVisible()) << "a refused close changes nothing";
  // This time the query lets the close pass, but caNone keeps the form open: the query and the
  // action can each hold it.
  form->action = caNone;
  form->Close();
  EXPECT_TRUE(form->isVisible());
  form->action = caHide;
  form->Close();
  EXPECT_FALSE(form->isVisible());

  // A form that frees itself on close is gone once the close is handled.
  auto* self_owned = CreateForm<ClosingForm>().release();
  // Turns null when the form is deleted. The form was released from its unique_ptr, so the
  // deletion on close is the only one.
  QPointer<QWidget> watch(self_owned);
  self_owned->action = caFree;
  self_owned->Show();
  self_owned->Close();
  EXPECT_FALSE(watch.isNull()) << "freed after the handler returns";
  // A deferred delete waits for an event loop, and none is running here; this call carries it out.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(watch.isNull());
}

// ----------------------------------------------------- window messages

class MessageForm : public LoggingForm {
 public:
  MessageForm() : button("Los", this) {
    // Logs the LParam, so a test can tell one posted message from another.
    OnMessage(WM_USER + 101, [this](TMessage& m) {
      log.push_back("message " + std::to_string(m.LParam));
    });
    // Answers through Result, which SendMessage returns to its caller.
    OnMessage(WM_USER + 8, [](TMessage& m) { m.Result = m.LParam * 2; });
  }
  QPushButton button;
};

TEST_F(FormTest, MessagePostedDuringClickRunsAfterTheHandler) {
  auto form = CreateForm<MessageForm>();
  QObject::connect(&form->button, &QPushButton::clicked, [&] {
    // Posting only queues the message. The click handler finishes first, so "click done" stands
    // before "message 7" in the log.
    PostMessage(form.get(), WM_USER + 101, 0, 7);
    form->log.push_back("click done");
  });
  form->show();
  ui::test::click(form->button);
  ui::test::settle();
  EXPECT_EQ(form->log,
            (std::vector<std::string>{"create", "show", "click done", "message 7"}));
}

TEST_F(FormTest, MessagePostedBeforeAModalFormRunsWhileItIsOpen) {
  auto main = CreateForm<MessageForm>();
  auto dialog = CreateForm<LoggingForm>();
  // A LoggingForm calls itself "LogForm"; the new name is the one the script waits for.
  dialog->SetName("Dialog");
  std::vector<std::string> seen_in_dialog;
  ui::DialogScript script;
  script.form("Dialog", [&](TForm& f) {
    ui::test::settle();
    // A copy taken while the dialog is open. It holds "message 1" but not "click done", since the
    // click handler is still waiting in ShowModal.
    seen_in_dialog = main->log;
    f.SetModalResult(mrOk);
  });
  QObject::connect(&main->button, &QPushButton::clicked, [&] {
    PostMessage(main.get(), WM_USER + 101, 0, 1);
    dialog->ShowModal();
    main->log.push_back("click done");
  });
  main->show();
  ui::test::click(main->button);
  EXPECT_EQ(seen_in_dialog, (std::vector<std::string>{"create", "show", "message 1"}));
  EXPECT_EQ(main->log.back(), "click done");
}

TEST_F(FormTest, SentMessagesRunAtOnceAndUnknownOnesReachTheDefaultHandler) {
  auto form = CreateForm<MessageForm>();
  // The handler has run by the time the call returns: 21 doubled is 42.
  EXPECT_EQ(SendMessage(form.get(), WM_USER + 8, 0, 21), 42);
  PostMessage(form.get(), WM_USER + 55);
  ui::test::settle();
  EXPECT_EQ(form->log.back(), "default " + std::to_string(WM_USER + 55));
}

TEST_F(FormTest, MessagePostedToAFormThatIsGoneIsDropped) {
  auto form = CreateForm<MessageForm>();
  PostMessage(form.get(), WM_USER + 101);
  // The message is still queued when its form goes. The test passes if settle gets through without
  // delivering it to the destroyed form.
  form.reset();
  ui::test::settle();
  SUCCEED();
}

// ------------------------------------------------------------- timers

TEST_F(FormTest, TimerFiresWhileEnabledAndShowsErrorsOfItsHandler) {
  TTimer timer;
  timer.SetEnabled(false);
  timer.SetInterval(5);
  int ticks = 0;
  timer.SetOnTimer([&] { ++ticks; });
  EXPECT_FALSE(timer.Active());
  timer.SetEnabled(true);
  // Waits for two ticks, since one alone would not show that the timer repeats. The 5000 ms are an
  // upper limit, not a delay.
  EXPECT_TRUE(ui::test::run_until([&] { return ticks >= 2; }, 5000));
  timer.SetEnabled(false);
  // The count is not fixed at 2, as more ticks may have come before the stop; what matters is that
  // it no longer grows.
  const int stopped_at = ticks;
  ui::test::settle();
  EXPECT_EQ(ticks, stopped_at);

  ui::DialogScript script;
  script.answer("Server weg", mrOk);
  timer.SetOnTimer([&] {
    // Stops the timer before throwing. At an interval of 5 ms another tick could otherwise fail as
    // well and open a box the script does not expect.
    timer.SetEnabled(false);
    throw Exception("Server weg");
  });
  timer.SetEnabled(true);
  EXPECT_TRUE(ui::test::run_until([&] { return script.done(); }, 5000));
}

// ------------------------------------------------ look, cursor, geometry

TEST_F(FormTest, ProgramLookPaintsFormAndPanelsWithArialOnLabelsAndEdits) {
  TForm form;
  form.SetClientSize(120, 80);
  TPanel panel(&form);
  panel.setGeometry(60, 0, 60, 80);
  // White before the look is applied, so the pixel check shows that the look replaces a colour set
  // earlier.
  panel.SetColor(clWhite);
  QLabel label("Kunde", &form);
  QLineEdit edit(&form);
  edit.setGeometry(0, 50, 50, 20);
  form.ApplyProgramLook();
  form.show();

  const QColor expected(228, 233, 250);
  // The panel covers x from 60 to 119: x = 5 hits the form itself and x = 100 the panel. At y = 40
  // both points lie above the edit, which begins at 50.
  EXPECT_EQ(ui::test::pixel(form, 5, 40), expected);
  EXPECT_EQ(ui::test::pixel(form, 100, 40), expected);
  EXPECT_EQ(label.font().family(), "Arial");
  EXPECT_EQ(edit.font().family(), "Arial");
  // The label asks for Arial, but the font actually drawn is the one the system puts in its place,
  // here Liberation Sans.
  EXPECT_EQ(QFontInfo(label.font()).family(), "Liberation Sans");

  // The saved picture is read back and compared at the same point, so the file has to keep the
  // exact colour.
  const auto png = std::filesystem::temp_directory_path() / "zr45-look.png";
  ASSERT_TRUE(ui::test::save_png(form, png.string()));
  QImage image(QString::fromStdString(png.string()));
  EXPECT_EQ(image.pixelColor(5, 40), expected);
  std::filesystem::remove(png);
}

// Ink a control draws for its text that it does not draw for the other
// text: the pixels darker than mid-grey in one grab and not in the other.
int ink_only_in(QWidget& control, const QString& text, const QString& other) {
  auto grab = [&control](const QString& t) {
    if (auto* label = qobject_cast<QLabel*>(&control)) label->setText(t);
    if (auto* button = qobject_cast<QAbstractButton*>(&control)) button->setText(t);
    // The control is fitted to each text before the grab, so the two pictures may differ in size;
    // only the area they share is compared.
    control.adjustSize();
    return control.grab().toImage();
  };
  const QImage with = grab(text), without = grab(other);
  int ink = 0;
  for (int y = 0; y < std::min(with.height(), without.height()); ++y)
    for (int x = 0; x < std::min(with.width(), without.width()); ++x)
      if (qGray(with.pixel(x, y)) < 128 && qGray(without.pixel(x, y)) >= 128) ++ink;
  return ink;
}

// A one-line control is as high as its font's ascent and descent; the
// marks of capital umlauts must lie inside, or "Überweisungen" reads
// "Uberweisungen".
TEST_F(FormTest, ControlsDrawTheMarksOfCapitalUmlauts) {
  QLabel label;
  QRadioButton radio;
  QCheckBox box;
  QPushButton button;
  for (QWidget* control : std::initializer_list<QWidget*>{&label, &radio, &box, &button}) {
    SCOPED_TRACE(control->metaObject()->className());
    // In each pair the texts differ only in the marks over the first letter, so the extra dark
    // pixels come from the two dots. If the control cut them off, the count would be near zero.
    for (const auto& [marked, plain] : {std::pair{"Überweisungen", "Uberweisungen"}, {"Änderung", "Anderung"},
                                        {"Öffnen", "Offnen"}})
      EXPECT_GE(ink_only_in(*control, QString::fromUtf8(marked), QString::fromUtf8(plain)), 2) << marked;
  }
}

// The window system would put the program's name into an empty title.
TEST_F(FormTest, AFormWithoutCaptionKeepsItsTitleBarEmpty) {
  TForm form;
  form.SetCaption("");
  EXPECT_EQ(form.Caption(), "");
  // The window's title is blank but not empty, while Caption still reports the empty text that was
  // set.
  EXPECT_FALSE(form.windowTitle().isEmpty());
  EXPECT_TRUE(form.windowTitle().trimmed().isEmpty());
  form.SetCaption("Rechnung");
  EXPECT_EQ(form.Caption(), "Rechnung");
  EXPECT_EQ(form.windowTitle(), "Rechnung");
}

// Labels and plain frames share the panel's base class: the look paints
// only real panels and leaves the others showing the form behind them.
TEST_F(FormTest, ProgramLookPaintsNoFrameThatIsNoPanel) {
  TForm form;
  TPanel panel(&form);
  QLabel label("Kunde", &form);
  QFrame frame(&form);
  // Comes after the children are made, since the look is applied to the controls the form has at
  // that moment.
  form.ApplyProgramLook();

  EXPECT_TRUE(panel.autoFillBackground());
  EXPECT_EQ(panel.Color(), ui::program_colour);
  EXPECT_FALSE(label.autoFillBackground());
  EXPECT_FALSE(frame.autoFillBackground());
}

TEST_F(FormTest, TheMessageLoopRunsUntilTerminate) {
  std::vector<std::string> order;
  // A timer of 0 ms runs only when a loop handles events, so "in loop" proves that Run started
  // one.
  QTimer::singleShot(0, [&] {
    order.push_back("in loop");
    Application->Terminate();
  });
  Application->Run();
  order.push_back("after loop");
  EXPECT_EQ(order, (std::vector<std::string>{"in loop", "after loop"}));
  EXPECT_TRUE(Application->Terminated());
  // Returns at once, and the test would hang here if it did not.
  Application->Run();  // a terminated program has no loop left to run
}

// The loop takes the quit: a message shown after it, at the program's
// end, reaches the user.
TEST_F(FormTest, TheLoopTakesAPendingQuitSoThatLaterDialogsShow) {
  Application->Terminate();
  ASSERT_TRUE(Application->QuitPending());
  // Run meets the quit already waiting, ends without a wait and clears it. Without this step the
  // box below would be answered as cancelled and never reach the script.
  Application->Run();
  EXPECT_FALSE(Application->QuitPending());
  ui::DialogScript script;
  script.answer("Am Ende", mrOk);
  EXPECT_EQ(MessageDlg("Am Ende", mtInformation, mbOK), mrOk);
}

TEST_F(FormTest, ClosingTheMainFormEndsTheProgramUnlessItsCloseIsRefused) {
  struct Refusing : TForm {
    bool allow = false;
    void FormCloseQuery(bool& can_close) override { can_close = allow; }
  } main_form;
  TForm other;
  Application->SetMainForm(&main_form);
  // Only the main form's close ends the program; this one is an ordinary form.
  other.Close();
  EXPECT_FALSE(Application->Terminated());
  main_form.Close();
  // A refused close must leave the program running too, so the end may not be decided before the
  // query is answered.
  EXPECT_FALSE(Application->Terminated());
  main_form.allow = true;
  main_form.Close();
  EXPECT_TRUE(Application->Terminated());
  // main_form lives on the stack while Application goes on, so the pointer is taken back before
  // the form is destroyed.
  Application->SetMainForm(nullptr);
}

TEST_F(FormTest, HourglassCoversTheWorkAndIsRestoredAfterwards) {
  ASSERT_EQ(Screen->Cursor(), crDefault);
  {
    ui::HourglassCursor busy;
    // The next line dereferences the cursor, so the test stops here if there is none.
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    EXPECT_EQ(Screen->Cursor(), crHourGlass);
  }
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
  EXPECT_EQ(Screen->Cursor(), crDefault);
}

TEST_F(FormTest, GeometryReadsBackAndTheApplicationListsLiveForms) {
  auto form = CreateForm<LoggingForm>();
  form->SetBounds(30, 40, 300, 200);
  form->show();
  EXPECT_EQ(form->Left(), 30);
  EXPECT_EQ(form->Top(), 40);
  EXPECT_EQ(form->Width(), 300);
  EXPECT_EQ(form->Height(), 200);
  // A reference to the live list and not a copy, so the search after the reset sees the form gone.
  const auto& forms = Application->Forms();
  EXPECT_NE(std::find(forms.begin(), forms.end(), form.get()), forms.end());
  EXPECT_EQ(Application->FindForm("LogForm"), form.get());
  // Kept only to be compared as an address after the form is deleted; it must not be dereferenced
  // then.
  TForm* raw = form.get();
  form.reset();
  EXPECT_EQ(std::find(forms.begin(), forms.end(), raw), forms.end());
  EXPECT_EQ(Application->FindForm("LogForm"), nullptr);
}

class PreviewForm : public TForm {
 public:
  PreviewForm() : edit(this) { SetKeyPreview(true); }
  QLineEdit edit;
  std::vector<int> keys;

 protected:
  void FormKeyDown(int& key, Qt::KeyboardModifiers) override {
    keys.push_back(key);
    // A key set to 0 goes no further. The hook has recorded it by then, so X is in keys although
    // the edit ends up with "ab".
    if (key == Qt::Key_X) key = 0;
  }
};

TEST_F(FormTest, KeyPreviewSeesKeysFirstAndCanSwallowThem) {
  PreviewForm form;
  form.show();
  ui::test::type_text(form.edit, "axb");
  ui::test::press_key(form.edit, Qt::Key_Escape);  // the edit passes it on to the form
  EXPECT_EQ(form.edit.text(), "ab");
  EXPECT_EQ(form.keys, (std::vector<int>{Qt::Key_A, Qt::Key_X, Qt::Key_B, Qt::Key_Escape}));
}

// Pages declared after their tab control go first, and each one leaving
// tells the form that another page is current; the watched edit is hidden
// on its way out.
class WatchingForm : public TForm {
 public:
  WatchingForm(bool detach, int& late_calls) : detach_(detach), late_calls_(late_calls) {
    SetClientSize(300, 200);
    tabs.setParent(this);
    tabs.addTab(&first, "Eins");
    tabs.addTab(&second, "Zwei");
    edit.setParent(&second);
    edit.installEventFilter(this);
    connect(&tabs, &QTabWidget::currentChanged, this, [this](int) { note(); });
  }
  // The body runs before the members are destroyed: it first cuts the form off from its controls
  // if asked to, then marks the form as dying. Calls that note gets from then on come out of the
  // teardown and are counted.
  ~WatchingForm() override {
    if (detach_) DetachFromControls();
    dying_ = true;
  }
  // The order matters: members go in reverse, so the edit and both pages are destroyed before the
  // tab control, and each page leaves it while it is still alive. With the tab control last in the
  // list the case would not arise.
  QTabWidget tabs;
  QWidget first;
  QWidget second;
  QLineEdit edit;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == &edit) note();
    return TForm::eventFilter(watched, event);
  }

 private:
  void note() { late_calls_ += dying_ ? 1 : 0; }
  bool detach_;
  // Refers to the test's variable, which must outlive the form because it is counted up during the
  // destruction.
  int& late_calls_;
  bool dying_ = false;
};

TEST_F(FormTest, ADetachedFormHearsNothingFromControlsTornDownWithIt) {
  // The run without detaching proves that the controls do speak during the teardown; without it, a
  // zero in the other run would mean nothing.
  for (const bool detach : {false, true}) {
    SCOPED_TRACE(detach);
    int late_calls = 0;
    {
      WatchingForm form(detach, late_calls);
      form.Show();
      // The second page has to be current for the edit on it to be visible and take the focus, so
      // that destroying it causes events.
      form.tabs.setCurrentIndex(1);
      form.edit.setFocus();
      ui::test::settle();
    }
    if (detach) EXPECT_EQ(late_calls, 0);
    else EXPECT_GT(late_calls, 0) << "the fixture no longer shows a control speaking to a dying form";
  }
}

// Every form shows with its frame inside the screen's free area, moved but
// never shrunk; one larger than the area keeps its title bar on it.
TEST_F(FormTest, AFormShowsInsideTheScreen) {
  const QRect area = ui::available_area(QPoint());
  enum Corner { none, top_left, bottom_right };
  struct Case {
    const char* what;
    QRect placed;
    // The corner of the frame that meets the area's; none: not moved.
    Corner corner;
  };
  const Case cases[] = {
      {"inside", QRect(30, 40, 300, 200), none},
      {"below and right of the edges", QRect(area.right() - 100, area.bottom() - 50, 300, 200), bottom_right},
      {"above and left of the edges", QRect(area.left() - 50, area.top() - 80, 300, 200), top_left},
      {"larger than the screen", QRect(50, 50, area.width() + 100, area.height() + 100), top_left},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto form = CreateForm<LoggingForm>();
    // The form is placed and shown twice, since the window and its frame are already known at the
    // second show and the correction must work then as well.
    for (const char* opening : {"first", "again"}) {
      SCOPED_TRACE(opening);
      form->SetClientBounds(c.placed);
      form->Show();
      ui::test::settle();
      const QRect frame = form->frameGeometry();
      // Compared in all cases, so a form that does not fit must be moved and not made smaller.
      EXPECT_EQ(form->ClientBounds().size(), c.placed.size());
      if (c.corner == none) EXPECT_EQ(form->ClientBounds(), c.placed);
      if (c.corner == top_left) EXPECT_EQ(frame.topLeft(), area.topLeft());
      if (c.corner == bottom_right) EXPECT_EQ(frame.bottomRight(), area.bottomRight());
      // A form wider than the area cannot lie inside it; for that one the top left corner, where
      // the title bar is, has to do.
      if (c.placed.width() < area.width()) EXPECT_TRUE(area.contains(frame)) << frame.x() << "," << frame.y();
      form->Hide();
    }
  }
}

// A form the program never placed is left to the window system and moved
// only where its frame lies off the screen, once the frame is known.
TEST_F(FormTest, AFormNeverPlacedEndsInsideTheScreen) {
  const QRect area = ui::available_area(QPoint());
  auto form = CreateForm<LoggingForm>();
  form->Show();
  // The window system may report the frame only some time after the show, so the position is
  // polled for up to 3 seconds and not read once.
  EXPECT_TRUE(ui::test::run_until([&] { return area.contains(form->frameGeometry()); }, 3000))
      << form->frameGeometry().x() << "," << form->frameGeometry().y();
  // Still the client size that LoggingForm sets in its constructor: the move has not resized it.
  EXPECT_EQ(form->ClientBounds().size(), QSize(200, 100));
}

TEST(Placement, MovedOnScreenWithItsFrame) {
  const QRect area(0, 0, 1366, 768);
  // Left, top, right and bottom: the frame adds 25 above the client area for the title and 4 on
  // the other sides.
  const QMargins frame(4, 25, 4, 4);
  struct Case {
    QRect client, moved;
  };
  // The client area may start at 4, 25 at the earliest and end at 1362, 764 at the latest. The
  // third case is 620 high and moves up to 764 - 620 = 144; the fourth moves to 1362 - 800 = 562
  // and 764 - 500 = 264. The last fits in neither direction, so it keeps its size and goes to 4,
  // 25, where its title bar shows.
  const Case cases[] = {{QRect(100, 100, 800, 500), QRect(100, 100, 800, 500)},
                        {QRect(0, 0, 800, 500), QRect(4, 25, 800, 500)},
                        {QRect(300, 300, 900, 620), QRect(300, 144, 900, 620)},
                        {QRect(1000, 600, 800, 500), QRect(562, 264, 800, 500)},
                        {QRect(10, 10, 1500, 900), QRect(4, 25, 1500, 900)}};
  for (const Case& c : cases) EXPECT_EQ(ui::move_on_screen(c.client, frame, area), c.moved) << c.client.x();
}

}  // namespace
