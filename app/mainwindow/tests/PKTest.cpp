// The price calculator: gross, tax and net follow each other as the user
// types, without echoing back into the field typed in; the tax code by the
// company's VAT status.

#include <filesystem>
#include <memory>
#include <string>

#include "app/mainwindow/PK_.h"
#include "platform/rtl/Format.h"
#include "platform/ui/DialogScript.h"
#include "platform/ui/UiTest.h"

namespace {

class PKTest : public ui::test::FormTest {
 protected:
  void SetUp() override {
    form_ = CreateForm<TPK>();
    form_->Netto.setText("100");
    form_->Steuer.setText("19");
    form_->Brutto.setText("119");
    form_->pk_in_process = false;
    form_->Show();
    ui::test::settle();
  }
  void retype(QLineEdit& field, const std::string& text) {
    field.clear();
    ui::test::type_text(field, text);
  }
  std::string text(const QLineEdit& field) const { return field.text().toStdString(); }
  std::unique_ptr<TPK> form_;
};

TEST_F(PKTest, TypedGrossGivesNetAndTypedNetGivesGross) {
  EXPECT_EQ(text(form_->Brutto), "119") << "setup changes nothing";
  EXPECT_EQ(text(form_->Netto), "100");
  retype(form_->Brutto, "238");
  EXPECT_EQ(text(form_->Netto), "200");
  EXPECT_EQ(text(form_->Brutto), "238") << "no echo into the field typed in";
  retype(form_->Netto, "50");
  EXPECT_EQ(text(form_->Brutto), "59,5");
  EXPECT_EQ(text(form_->Netto), "50");
  std::filesystem::create_directories(ZR_ARTEFACTS);
  EXPECT_TRUE(ui::test::save_png(*form_, std::string(ZR_ARTEFACTS) + "/PK.png"));
}

TEST_F(PKTest, TaxRateRecomputesNetOnlyUpTo99) {
  form_->Brutto.setText("238");
  retype(form_->Steuer, "7");
  EXPECT_EQ(text(form_->Netto), "222,429906542056");
  retype(form_->Steuer, "0");
  EXPECT_EQ(text(form_->Netto), "238");
  retype(form_->Steuer, "12");
  const std::string at_12 = text(form_->Netto);
  EXPECT_NE(at_12, "238");
  ui::test::type_text(form_->Steuer, "0");  // 120 %
  EXPECT_EQ(text(form_->Netto), at_12);
  retype(form_->Steuer, "x");
  EXPECT_EQ(text(form_->Netto), at_12);
  EXPECT_EQ(text(form_->Brutto), "238");
}

TEST_F(PKTest, AKeyThatChangesNothingDoesNotStopTheOtherFields) {
  // Ctrl+A and Tab change no text in the gross field; after it is left a
  // typed tax rate must still recompute the net.
  ui::test::focus(form_->Brutto);
  ui::test::press_key(form_->Brutto, Qt::Key_A, Qt::ControlModifier);
  ui::test::type_text(form_->Brutto, "4,50");
  EXPECT_EQ(text(form_->Netto), FloatToStr(4.5 / 1.19));
  ui::test::press_key(form_->Brutto, Qt::Key_Tab);
  ASSERT_TRUE(form_->Steuer.hasFocus());
  ui::test::press_key(form_->Steuer, Qt::Key_A, Qt::ControlModifier);
  ui::test::type_text(form_->Steuer, "7");
  EXPECT_EQ(text(form_->Steuer), "7");
  EXPECT_EQ(text(form_->Brutto), "4,50");
  EXPECT_EQ(text(form_->Netto), FloatToStr(4.5 / 1.07));
}

// Gross and net are read as the money fields read an amount: letters alone
// are refused with their message when "OK" would hand back a net price of
// 0, and the calculator stays open; stray letters beside digits go.
TEST_F(PKTest, LettersInPlaceOfAnAmountAreRefusedAsInTheMoneyFields) {
  for (QLineEdit* field : {&form_->Brutto, &form_->Netto}) {
    SCOPED_TRACE(field == &form_->Brutto ? "Brutto" : "Netto");
    form_->Netto.setText("100");
    form_->Brutto.setText("119");
    retype(*field, "abc");
    EXPECT_EQ(text(form_->Netto), field == &form_->Netto ? "abc" : "100");
    EXPECT_EQ(text(form_->Brutto), field == &form_->Brutto ? "abc" : "119");
    ui::DialogScript script;
    script.answer("„abc“ ist keine gültige Zahl. Bitte geben Sie eine Zahl wie 12,50 ein.", mrOk);
    ui::test::click(form_->OK);
    EXPECT_TRUE(script.done());
    EXPECT_EQ(form_->ModalResult(), mrNone);
    EXPECT_EQ(field->selectedText(), "abc");
  }
  retype(form_->Brutto, "23,8 EUR");
  EXPECT_EQ(text(form_->Netto), "20");
  ui::test::click(form_->OK);
  EXPECT_EQ(form_->ModalResult(), mrOk);
}

TEST(Steuercode, VatStatusAdjustsTheCode) {
  struct Case {
    int status, code, expected;
  };
  for (const Case& c : {Case{0, 1, 0}, Case{0, 4, 0}, Case{1, 3, 1}, Case{1, 5, 1}, Case{1, 4, 2}, Case{1, 1, 1},
                        Case{1, 2, 2}, Case{2, 1, 5}, Case{2, 2, 5}, Case{2, 3, 3}, Case{3, 4, 4}}) {
    SCOPED_TRACE(testing::Message() << c.status << "/" << c.code);
    EXPECT_EQ(mainwindow::steuercode_nach_status(c.code, c.status), c.expected);
  }
}

}  // namespace
