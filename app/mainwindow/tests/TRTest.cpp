// The desk calculator driven by its keys: the tape, the result display,
// the memory register and the prefix key, the signs on the tape.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>

#include "app/mainwindow/TR_.h"
#include "platform/ui/UiTest.h"

namespace {

// Keys by the character a person types; '<' is Backspace.
int key_of(char c) {
  // Qt numbers its digit and letter keys consecutively, so '7' becomes Key_0 + 7 and, in the
  // default branch, 'M' becomes Key_A + 12. Letters have to be capitals for that sum to work.
  if (c >= '0' && c <= '9') return Qt::Key_0 + (c - '0');
  switch (c) {
    case '+': return Qt::Key_Plus;
    case '-': return Qt::Key_Minus;
    case '*': return Qt::Key_Asterisk;
    case '/': return Qt::Key_Slash;
    case '=': return Qt::Key_Equal;
    case '%': return Qt::Key_Percent;
    case ',': return Qt::Key_Comma;
    case '<': return Qt::Key_Backspace;
    default: return Qt::Key_A + (c - 'A');
  }
}

class TRTest : public ui::test::FormTest {
 protected:
  void SetUp() override {
    form_ = CreateForm<TTR>();
    ui::test::focus(*form_);
  }
  void type(const std::string& keys) {
    // The target is looked up again for every key, because a key may move the focus.
    for (char c : keys) ui::test::press_key(target(), key_of(c));
    ui::test::settle();
  }
  // Keys reach the control with the focus, the form sees them first.
  QWidget& target() const {
    QWidget* focused = QApplication::focusWidget();
    // Without a focused widget, or with the focus in another window, the form itself receives the
    // key.
    return focused != nullptr && focused->window() == form_.get() ? *focused : *form_;
  }
  std::vector<std::string> tape() const {
    std::vector<std::string> lines;
    for (int row = 0; row < form_->Tape.count(); ++row) lines.push_back(form_->Tape.item(row)->text().toStdString());
    return lines;
  }
  std::unique_ptr<TTR> form_;
};

// The tape marks a subtraction with a soft hyphen, not with the ordinary minus, which appears in a
// negated entry such as "-9".
const std::string kSoftHyphen = "\u00AD";

TEST_F(TRTest, KeysWriteTheTapeAndTheResult) {
  struct Case {
    const char* keys;
    std::vector<std::string> tape;
    const char* display;
    double result;
    const char* entry;
  };
  // The tape shows three rows. "1+2+3=" writes four lines, so the first has already scrolled out.
  // In "200+10%" the percent key turns 10 into 20, a tenth of 200, but the result stays 200 until
  // "=" makes it 220. Dividing by zero blanks tape, display and entry.
  const std::vector<Case> cases = {
      {"1+2+3=", {"+2,00", "+3,00", "=6,00"}, "6,00", 6, "6,00"},
      {"7/0=", {"", "", ""}, "", 0, ""},
      {"200+10%", {"200,00", "+20,00", ""}, "200,00", 200, "20,00"},
      {"200+10%=", {"200,00", "+20,00", "=220,00"}, "220,00", 220, "220,00"},
      {"1+2+3=5", {"+2,00", "+3,00", "=6,005"}, "6,00", 6, "6,005"},
      {"200+10%5", {"", "", ""}, "", 0, ""},
      {"5-3=", {"5,00", kSoftHyphen + "3,00", "=2,00"}, "2,00", 2, "2,00"},
      {"5,5*2=", {"5,50", "x2,00", "=11,00"}, "11,00", 11, "11,00"},
      {"9V", {"-9", "", ""}, "0,00", 0, "-9"},
      {"12<", {"", "", ""}, "0,00", 0, ""},
      {"4+<", {"4,00", "", ""}, "4,00", 4, ""},
      {"8+2C", {"", "", ""}, "", 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    // One form serves all cases, so "C" wipes what the case before left behind.
    type("C");
    type(c.keys);
    EXPECT_EQ(tape(), c.tape);
    EXPECT_EQ(form_->Ergebnis.text().toStdString(), c.display);
    EXPECT_DOUBLE_EQ(form_->aktuellergebnis, c.result);
    EXPECT_EQ(form_->aktuellzahlstr, c.entry);
  }
}

TEST_F(TRTest, TheMemoryTakesTheResultAfterItsPrefixKey) {
  struct Case {
    const char* keys;
    double memory;
    const char* shown;
  };
  // The sign after "M" acts on the memory: with a result of 3, "M+M+M-" gives 3 + 3 - 3 = 3.
  // Without "M", as in "2+5+", plus is plain addition and the memory display stays empty.
  for (const Case& c : {Case{"1+2=M+", 3, "3,00"}, Case{"1+2=M+M+M-", 3, "3,00"}, Case{"4+6=M-", -10, "-10,00"},
                        Case{"1+2=M+MC", 0, "0,00"}, Case{"2+5+", 0, ""}}) {
    SCOPED_TRACE(c.keys);
    // A new form is needed for each case, since "C" would not reset the memory.
    form_ = CreateForm<TTR>();
    ui::test::focus(*form_);
    type(c.keys);
    EXPECT_DOUBLE_EQ(form_->memory, c.memory);
    EXPECT_EQ(form_->Speicher.text().toStdString(), c.shown);
  }
  // "M" "C" clears only the memory; "C" alone clears the rest and keeps it.
  type("C3=M+7");
  type("C");
  EXPECT_DOUBLE_EQ(form_->memory, 3);
  EXPECT_TRUE(form_->aktuellzahlstr.empty());
  type("R");
  // Recalling makes the memory the current entry, written "3" without the two decimals of the
  // display.
  EXPECT_EQ(form_->aktuellzahlstr, "3");
}

TEST_F(TRTest, TheTapeDrawsTheSignLeftAndTheNumberRight) {
  struct Case {
    QString line;
    QString left, right;
  };
  // A soft hyphen is split off and drawn as a minus, whereas an ordinary minus stays with its
  // number. A leading comma is no sign either.
  for (const Case& c : {Case{"+2,00", "+", "2,00"}, Case{QString::fromUtf8("\u00AD3,00"), "-", "3,00"},
                        Case{"-3,00", "", "-3,00"}, Case{"6,00", "", "6,00"}, Case{",5", "", ",5"},
                        Case{"", "", ""}, Case{QString::fromUtf8("\u00F74"), QString::fromUtf8("\u00F7"), "4"},
                        Case{"=220,00", "=", "220,00"}}) {
    SCOPED_TRACE(c.line.toStdString());
    const auto [left, right] = TTR::tape_parts(c.line);
    EXPECT_EQ(left, c.left);
    EXPECT_EQ(right, c.right);
  }
}

TEST_F(TRTest, AStartValueIsTheEntryAndOkNeedsATarget) {
  EXPECT_FALSE(form_->OK.isEnabled());
  // This local name hides the fixture's target() in the test body; type still uses the member
  // function.
  QWidget target;
  form_ = CreateForm<TTR>();
  // The start value 12.5 becomes the entry "12,5" with a decimal comma, and doubling it must give
  // 25. Handing over a target is also what enables OK, which a plain new form keeps disabled.
  form_->updatebereich(&target, 12.5);
  ui::test::focus(*form_);
  EXPECT_TRUE(form_->OK.isEnabled());
  EXPECT_EQ(form_->aktuellzahlstr, "12,5");
  type("*2=");
  EXPECT_DOUBLE_EQ(form_->aktuellergebnis, 25);
  type("1+2+3=");
  std::filesystem::create_directories(ZR_ARTEFACTS);
  EXPECT_TRUE(ui::test::save_png(*form_, std::string(ZR_ARTEFACTS) + "/TR.png"));
}

// A key without a meaning after "M" leaves the prefix waiting; the digit then ends it.
TEST_F(TRTest, OtherKeysPassAndKeepThePrefix) {
  type("M");
  ui::test::press_key(target(), Qt::Key_Q);
  ui::test::settle();
  EXPECT_TRUE(form_->wfk);
  type("5");
  EXPECT_FALSE(form_->wfk);
}

}  // namespace
