/*
 * Checks what becomes of an exception that leaves an event handler nobody guarded: it is rolled
 * back, logged and told to the user, while an abort leaves just a log line. GuardedForm sends a
 * click, a timer and a posted event to one replaceable function, fail. The fixture directs the log
 * and rollback hooks into recorded_, and each test runs through the table of sources with a new
 * form and a cleared record.
 */
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QPushButton>
#include <QTimer>

#include "platform/rtl/Exceptions.h"
#include "platform/ui/EventGuard.h"
#include "platform/ui/Forms.h"
#include "platform/ui/UiTest.h"

namespace {

// A control of the form that fails on a posted event of its own kind.
class FailingControl : public QWidget {
 public:
  using QWidget::QWidget;
  // The static local registers the event type once, on the first call; later calls return the same
  // number, so the sender and event() agree on it.
  static QEvent::Type kind() {
    static const auto registered = static_cast<QEvent::Type>(QEvent::registerEventType());
    return registered;
  }
  std::function<void()> fail;

 protected:
  bool event(QEvent* event) override {
    if (event->type() == kind()) {
      fail();
      return true;
    }
    return QWidget::event(event);
  }
};

class GuardedForm : public TForm {
 public:
  // Both lambdas look up fail when they run, so a test can replace it after construction. It has
  // to be set before a trigger, since calling an empty std::function throws.
  GuardedForm() : button(this), control(this) {
    SetName("GuardedForm");
    SetClientSize(200, 100);
    // Connected without a guard of its own, as a hurried handler would be.
    connect(&button, &QPushButton::clicked, this, [this] { fail(); });
    control.fail = [this] { fail(); };
  }
  QPushButton button;
  FailingControl control;
  std::function<void()> fail;
};

struct Recorded {
  std::vector<std::string> log;
  int rollbacks = 0;
};

class EventGuardTest : public ui::test::FormTest {
 protected:
  EventGuardTest() {
    ui::set_failure_log([this](const std::string& line) { recorded_.log.push_back(line); });
    ui::set_failure_rollback([this] { ++recorded_.rollbacks; });
  }
  // The hooks hold this, so they are emptied before the fixture goes; a later failure would
  // otherwise write into a destroyed object.
  ~EventGuardTest() override {
    ui::set_failure_log({});
    ui::set_failure_rollback({});
  }
  Recorded recorded_;
};

struct Source {
  const char* name;
  std::function<void(GuardedForm&)> trigger;
};

const Source sources[] = {
    {"button", [](GuardedForm& form) { ui::test::click(form.button); }},
    {"timer",
     [](GuardedForm& form) {
       // A timer of 0 ms fires only once events are processed, which settle does before the lambda
       // and its reference to form go out of use.
       QTimer::singleShot(0, &form, [&form] { form.fail(); });
       ui::test::settle();
     }},
    {"posted message",
     [](GuardedForm& form) {
       // The event queue takes ownership of a posted event and deletes it, so it must come from
       // new.
       QCoreApplication::postEvent(&form.control, new QEvent(FailingControl::kind()));
       ui::test::settle();
     }},
};

TEST_F(EventGuardTest, AFailingHandlerIsRolledBackLoggedAndToldWhileTheWindowStays) {
  for (const Source& source : sources) {
    SCOPED_TRACE(source.name);
    // The hooks go on writing to this same object, so it is emptied for each source and the counts
    // below start from zero.
    recorded_ = {};
    auto form = CreateForm<GuardedForm>();
    form->Show();
    form->fail = [] { throw std::runtime_error("Platte voll"); };
    ui::DialogScript script;
    // The box is expected with the text that failure_message builds from the exception's own, not
    // with the bare text.
    script.answer(ui::failure_message("Platte voll"), mrOk);
    source.trigger(*form);
    script.verify();
    EXPECT_TRUE(form->Visible());
    EXPECT_FALSE(Application->Terminated());
    EXPECT_EQ(recorded_.rollbacks, 1);
    ASSERT_EQ(recorded_.log.size(), 1u);
    EXPECT_NE(recorded_.log.front().find("Platte voll"), std::string::npos) << recorded_.log.front();

    // The window goes on working.
    int clicks = 0;
    // Same form and same source, now with a handler that succeeds: exactly one more call shows
    // that the failure neither cut the connection nor left an event queued.
    form->fail = [&clicks] { ++clicks; };
    source.trigger(*form);
    EXPECT_EQ(clicks, 1);
  }
}

TEST_F(EventGuardTest, AnAbortLeavesAHandlerSilentlyAndOnlyTheLogNamesIt) {
  for (const Source& source : sources) {
    SCOPED_TRACE(source.name);
    recorded_ = {};
    auto form = CreateForm<GuardedForm>();
    form->Show();
    form->fail = [] { Abort(); };
    // Nothing is scripted, and seen() must stay empty: an abort opens no box.
    ui::DialogScript script;
    source.trigger(*form);
    EXPECT_TRUE(script.seen().empty());
    EXPECT_TRUE(form->Visible());
    EXPECT_EQ(recorded_.rollbacks, 0);
    // Comparing the whole log also rules out a second line.
    EXPECT_EQ(recorded_.log, std::vector<std::string>{"an abort left an unguarded handler"});
  }
}

}  // namespace
