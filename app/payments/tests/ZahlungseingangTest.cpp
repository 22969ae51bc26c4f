// The payment-receipt form offscreen: a new payment spread over the open
// invoices, amounts and fees, saving twice, a zero payment left, a
// payment handed to the bookkeeping, a returned cheque, the payer field
// and its timer, and the opening through the registry.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include <QApplication>

#include "app/data/CompanyData.h"
#include "app/data/testing/CompanyFixture.h"
#include "app/mainwindow/Formulare.h"
#include "app/payments/Payments.h"
#include "app/payments/RD_.h"
#include "app/payments/Zahlungseingang_.h"
#include "app/payments/tests/Zahlungsdaten.h"
#include "app/session/Sitzungsmodule.h"
#include "engine/access/VDRQuery.h"
#include "platform/ui/DialogScript.h"
#include "platform/ui/UiTest.h"

namespace {

using namespace payments_test;

// Each test runs on a company of its own with two customers and no invoices; owe() adds those
// before open() shows the form. The helpers cell(), type_amount() and choose_kind() go through
// form_, so they may be called only after open().
class PaymentForm : public ui::test::FormTest {
 protected:
  PaymentForm() {
    // Amounts of these days shown as stored.
    c1().seteinstellung(42, EncodeDate(2025, 1, 1), "€|1", "Währung");
    // This name becomes the first entry of DBComboBox1, which
    // RetoureIsOfferedForChequesAndDebitsOnly looks for and chooses by its text.
    c1().seteinstellung(12, Date(), "Stadtsparkasse", "Bank(1) Name");
    add_customer(c1(), kunde, 0);
    add_customer(c1(), 10002, 0);
  }
  // The form is hidden and its pending events run while the company's tables still exist. A test
  // that never called open(), such as the one for the registry, has no form to hide.
  void TearDown() override {
    if (form_) {
      form_->Hide();
      ui::test::settle();
    }
    form_.reset();
  }
  TC1& c1() { return company_.c1(); }

  // The starting customer has to be set before Show, because the form picks its payer and payment
  // while opening. A second call destroys the form before it, so a reference from an earlier call
  // must not be used afterwards.
  TZahlungseingang& open(int start = kunde) {
    form_ = CreateForm<TZahlungseingang>();
    form_->startkunde = start;
    form_->Show();
    ui::test::settle();
    return *form_;
  }
  // An invoice the customer owes: its claim on the balance.
  void owe(int re, double forderung, int ku = kunde) {
    add_invoice(c1(), re, forderung, 0, ku);
    // addsaldo takes its argument off the balance, so the negative claim raises it: owe(2001, 60)
    // moves a balance of 0 to 60, and a payment of 60 brings it back to 0.
    c1().addsaldo(ku, -forderung);
  }
  // Returns the bare cell text such as "60,00"; the currency sign appears only in the grid's
  // DisplayText.
  std::string cell(int col, int row) { return form_->HyperGrid1.Cells(col, row); }
  void type_amount(int edit, const std::string& text) {
    // setText replaces the whole entry at once, so the filter on single keys is not exercised
    // here; that needs ui::test::type_text.
    form_->EditAlign[edit].setText(QString::fromStdString(text));
    ui::test::settle();
  }
  void choose_kind(const char* text) {
    form_->DBComboBox1.setCurrentText(QString::fromUtf8(text));
    // Choosing an entry from code does not count as a user's choice in Qt, so the handler is
    // called by hand.
    form_->DBComboBox1Click();
  }

  // Declared before form_ and therefore destroyed after it: the form works on this company's
  // tables until its end.
  data::testing::company_fixture company_;
  std::unique_ptr<TZahlungseingang> form_;
};

TEST_F(PaymentForm, ANewPaymentIsSpreadOverTheOpenInvoices) {
  owe(2001, 60);
  owe(2002, 70);
  TZahlungseingang& form = open();
  // Four rows are the heading, the two invoices and the overpayment row, which comes last.
  ASSERT_EQ(form.HyperGrid1.RowCount(), 4);
  EXPECT_TRUE(form.neu());
  // A new payment proposes the sum of what is open, 60 + 70.
  EXPECT_EQ(form.EditAlign[0].text(), "130,00");
  EXPECT_EQ(form.Label2.text().toStdString(), c1().getkundenname(kunde));
  EXPECT_EQ(form.DBComboBox1.count(), 6) << "without a second bank";
  EXPECT_EQ(cell(TZahlungseingang::cNummer, 3), "Überzahlung");

  // The amount fills the invoices from the top: 60 settles the first, the remaining 40 go to the
  // second and leave 30 of its 70 open.
  type_amount(0, "100");
  EXPECT_EQ(cell(TZahlungseingang::cGezahlt, 1), "60,00");
  EXPECT_EQ(cell(TZahlungseingang::cGezahlt, 2), "40,00");
  EXPECT_EQ(cell(TZahlungseingang::cNochOffen, 1), "0,00");
  EXPECT_EQ(cell(TZahlungseingang::cNochOffen, 2), "30,00");
  EXPECT_EQ(cell(TZahlungseingang::cGezahlt, 3), "0,00");
  EXPECT_EQ(form.HyperGrid1.DisplayText(TZahlungseingang::cOffen, 1), "€ 60,00");

  // 150 covers both invoices (130), and the 20 left over land in the overpayment row.
  type_amount(0, "150");
  EXPECT_EQ(cell(TZahlungseingang::cGezahlt, 2), "70,00");
  EXPECT_EQ(cell(TZahlungseingang::cGezahlt, 3), "20,00");

  // Fees come off what is allocated; a stray minus and separator go.
  type_amount(0, "100");
  type_amount(2, "5");
  type_amount(3, "2");
  // 100 - 5 - 2 = 93 remain to be allocated.
  EXPECT_EQ(form.EditAlign[5].text(), "93,00");
  // The minus is dropped because it does not lead, and only the first separator is kept, so the
  // digits close up to 12,34.
  type_amount(4, "1-2,3,4");
  EXPECT_EQ(form.EditAlign[4].text(), "12,34");
  type_amount(4, "0");
  // Typed keys: only digits, minus and the separator get through.
  form.EditAlign[1].clear();
  ui::test::type_text(form.EditAlign[1], "1x;2,5");
  EXPECT_EQ(form.EditAlign[1].text(), "12,5");
  // The 12,5 only served to try the key filter; it is set back so that it stays out of the figures
  // checked after saving.
  type_amount(1, "0");

  // "Scheck" shows the cheque panel even without a second bank.
  choose_kind("Scheck");
  EXPECT_TRUE(form.Panel6.isVisible());
  EXPECT_FALSE(form.Panel4.isVisible());

  const std::filesystem::path folder(ZR_ARTEFACTS);
  std::filesystem::create_directories(folder);
  EXPECT_TRUE(ui::test::save_png(form, (folder / "Zahlungseingang.png").string()));

  // With 100 paid and 7 in fees, 93 are booked: 60 on the first invoice and 33 on the second. The
  // list of payments still shows the full 100, while the balance falls only by the 93.
  form.speichern();
  EXPECT_DOUBLE_EQ(bezahlt(2001), 60);
  EXPECT_DOUBLE_EQ(bezahlt(2002), 33);
  ASSERT_TRUE(form.AndereZahlung(1, 0));
  EXPECT_EQ(form.StringGrid2.item(0, 2)->text().toStdString(), "100,00 €");
  EXPECT_EQ(form.StringGrid2.item(0, 3)->text().toStdString(), "Scheck");
  EXPECT_NEAR(saldo(), 130 - 93, 1e-9);
  EXPECT_DOUBLE_EQ(value("SELECT art FROM vkzst WHERE nr=1"), 4);
  EXPECT_DOUBLE_EQ(value("SELECT geb_stfrei FROM vkzst WHERE nr=1"), 2);
}

TEST_F(PaymentForm, AnEditedDiscountStepsDownAndRowsAboveStay) {
  owe(2001, 50);
  owe(2002, 100);
  TZahlungseingang& form = open();
  type_amount(0, "200");
  // 200 on invoices of 50 and 100 first fills both. Lowering the first row to 30 must hold through
  // the later edits further down, where a fresh spread from the top would put it back to 50.
  form.HyperGrid1.CommitEdit(TZahlungseingang::cGezahlt, 1, "30");
  EXPECT_EQ(cell(TZahlungseingang::cGezahlt, 1), "30,00");
  // Row 2 is already paid in full with 100, so nothing is open for a discount and the 3 is cut to
  // 0.
  form.HyperGrid1.CommitEdit(TZahlungseingang::cSkonto, 2, "3");
  EXPECT_EQ(cell(TZahlungseingang::cGezahlt, 1), "30,00");
  EXPECT_EQ(cell(TZahlungseingang::cGezahlt, 2), "100,00");
  EXPECT_EQ(cell(TZahlungseingang::cSkonto, 2), "0,00");
  // Paying 97 first makes room for the discount of 3, and together they settle the 100. The
  // discount is not money received, so the overpayment is 200 - 30 - 97 = 73.
  form.HyperGrid1.CommitEdit(TZahlungseingang::cGezahlt, 2, "97");
  form.HyperGrid1.CommitEdit(TZahlungseingang::cSkonto, 2, "3");
  EXPECT_EQ(cell(TZahlungseingang::cGezahlt, 2), "97,00");
  EXPECT_EQ(cell(TZahlungseingang::cSkonto, 2), "3,00");
  EXPECT_EQ(cell(TZahlungseingang::cBeglichen, 2), "100,00");
  EXPECT_EQ(cell(TZahlungseingang::cGezahlt, 3), "73,00");
}

TEST_F(PaymentForm, SavingAgainBooksNothingAndAZeroPaymentIsUndone) {
  owe(2001, 100);
  // An overpayment of 20 from before.
  payments::zahlung earlier;
  earlier.nr = 1;
  earlier.kunde = kunde;
  earlier.datum = EncodeDate(2026, 1, 5);
  // Without invoice rows the whole amount is an overpayment, which takes the balance from 100 to
  // 80.
  earlier.betrag = earlier.ueberzahlung = 20;
  payments::zahlung_speichern(c1(), earlier);
  const double saldo_before = saldo();

  TZahlungseingang& form = open();
  const int nr = form.nr();
  EXPECT_EQ(nr, 2);
  // The earlier overpayment was applied to the invoice on opening: 80 are
  // open, 100 paid overpay by 20.
  EXPECT_EQ(form.EditAlign[0].text(), "80,00");
  type_amount(0, "100");
  // With a single invoice, row 2 is the overpayment row: 100 - 80 = 20.
  EXPECT_EQ(cell(TZahlungseingang::cGezahlt, 2), "20,00");
  form.speichern();
  const double saldo_saved = saldo();
  const std::string after_first = snapshot();
  // Loading the payment again makes the second save start from what is booked, so the difference
  // to write is nothing.
  ASSERT_TRUE(form.AndereZahlung(nr, 0));
  form.speichern();
  EXPECT_EQ(snapshot(), after_first);

  // A zero amount alone changes no table; the booking is taken back when the payment is left. The
  // balance then goes from -20 back to 80, the figure before this payment.
  type_amount(0, "0");
  form.BitBtn3Click();  // leaving it for the payment before
  EXPECT_EQ(form.nr(), 1);
  EXPECT_EQ(count("vkzst WHERE nr=" + std::to_string(nr)), 0);
  EXPECT_EQ(count("vkz WHERE nr=" + std::to_string(nr)), 0);
  // Paid 80 on the invoice and overpaid 20: both come back, the
  // overpayment once.
  EXPECT_NEAR(saldo(), saldo_saved + 100, 1e-6);
  EXPECT_NEAR(saldo(), saldo_before, 1e-6);
  EXPECT_NEAR(bezahlt(2001), 20, 1e-6) << "what the earlier overpayment paid stays";
}

TEST_F(PaymentForm, APaymentInTheBookkeepingIsReadOnlyAndIsCancelledByACounterPayment) {
  owe(2001, 100);
  TZahlungseingang& form = open();
  type_amount(0, "120");
  form.speichern();
  const int nr = form.nr();
  const double saldo_after_payment = saldo();
  EXPECT_NEAR(saldo_after_payment, -20, 1e-9);
  // The export marks are written past the form, which notices them only when AndereZahlung loads
  // the payment again and then becomes read-only.
  data::company_query("UPDATE vkzst SET pn=3, exported='L1' WHERE nr=" + std::to_string(nr))->ExecSQL();
  ASSERT_TRUE(form.AndereZahlung(nr, 0));
  EXPECT_TRUE(form.schreibgeschuetzt());
  EXPECT_FALSE(form.DBComboBox1.isEnabled());
  const std::string before = snapshot();
  form.speichern();
  EXPECT_EQ(snapshot(), before);

  // The form moves on to the counter-payment it has just booked, under the next number. Taking
  // back all 120, the overpayment of 20 included, lifts the balance from -20 to 100.
  form.BitBtn6Click();
  EXPECT_EQ(form.nr(), nr + 1);
  EXPECT_NEAR(saldo(), 100, 1e-9) << "the balance stands where it stood before the payment";
  EXPECT_NEAR(bezahlt(2001), 0, 1e-9);
  EXPECT_EQ(count("mahn"), 0);
  // Leaving the counter-payment books nothing more.
  form.BitBtn3Click();
  EXPECT_NEAR(saldo(), 100, 1e-9);

  // Pressed again on the cancelled payment: refused, nothing booked.
  ASSERT_TRUE(form.AndereZahlung(nr, 0));
  const std::string cancelled = snapshot();
  {
    // The answer must be scripted before the click, since the message appears while the click is
    // still being handled; verify() then checks that it was really shown.
    ui::DialogScript script;
    script.answer(payments::kSchonStorniert, mrOk);
    form.BitBtn6Click();
    ui::test::settle();
    script.verify();
  }
  EXPECT_EQ(snapshot(), cancelled);
  EXPECT_NEAR(saldo(), 100, 1e-9);
}

// A debit's IBAN and BIC are checked as they are typed, by the one check a
// bank's would agree with: a value it would refuse is taken back with the
// reason, a sound one is kept in its stored form.
TEST_F(PaymentForm, ADebitsBankDataIsCheckedWhereItIsTyped) {
  owe(2001, 60);
  TZahlungseingang& form = open();
  choose_kind("Lastschrift");
  // One entry typed into a field: what the field shows afterwards and the message expected on the
  // way.
  struct fall {
    QLineEdit* feld;
    const char* getippt;
    const char* gezeigt;
    const char* meldung;  // nullptr: taken
  };
  // The cases share one form, so their order counts: the refused entries leave their fields empty,
  // and the two sound ones come last and are what gets saved. Check digits 99 need their own range
  // test, because 99 and the correct 02 leave the same remainder modulo 97 (99 - 97 = 2) and the
  // checksum alone would accept them.
  const fall faelle[] = {
      {&form.IBAN, "DE00120300000000202051", "",
       "Die IBAN DE00120300000000202051 wurde nicht übernommen: Prüfziffer der IBAN falsch."},
      {&form.IBAN, "DE99120300000000202051", "",
       "Die IBAN DE99120300000000202051 wurde nicht übernommen: Prüfziffern 99 der IBAN gibt es nicht, sie liegen "
       "zwischen 02 und 98."},
      {&form.IBAN, "DE03120300000000202051", "",
       "Die IBAN DE03120300000000202051 wurde nicht übernommen: Prüfziffer der IBAN falsch."},
      {&form.IBAN, "FR1420041010050500013M02606", "",
       "Die IBAN FR1420041010050500013M02606 wurde nicht übernommen: IBANs aus FR haben 27 Zeichen, die "
       "Bankverbindung fasst nur 25."},
      {&form.BIC, "COBADEFFX", "", "Die BIC COBADEFFX wurde nicht übernommen: BIC hat nicht 8 oder 11 Zeichen."},
      {&form.IBAN, " de02 1203 0000 0000 2020 51", "DE02120300000000202051", nullptr},
      {&form.BIC, "byladem1001", "BYLADEM1001", nullptr},
  };
  for (const fall& f : faelle) {
    SCOPED_TRACE(f.getippt);
    ui::DialogScript script;
    if (f.meldung != nullptr) script.answer(f.meldung, mrOk);
    f.feld->setText(QString::fromUtf8(f.getippt));
    // In Qt setText does not emit editingFinished, so the signal that starts the check is sent by
    // hand.
    Q_EMIT f.feld->editingFinished();
    ui::test::settle();
    script.verify();
    EXPECT_EQ(f.feld->text().toStdString(), f.gezeigt);
  }
  form.speichern();
  const auto q = data::company_query("SELECT zmiban, zmbic FROM vkzst WHERE nr=" + std::to_string(form.nr()));
  q->Open();
  EXPECT_EQ(q->Fields()[0].AsString(), "DE02120300000000202051");
  EXPECT_EQ(q->Fields()[1].AsString(), "BYLADEM1001");
}

TEST_F(PaymentForm, ARetouredChequeOpensItsInvoicesAgain) {
  owe(2001, 60);
  owe(2002, 40);
  TZahlungseingang& form = open();
  choose_kind("Scheck");
  form.speichern();
  const int nr = form.nr();
  ASSERT_TRUE(form.AndereZahlung(nr, 0));
  ASSERT_TRUE(form.BitBtn2.isEnabled());

  ui::DialogScript script;
  // The click on BitBtn2 returns only once the dialog is closed, so the dialog is checked and
  // confirmed from this callback, registered beforehand. The cast to a reference throws if some
  // other form turns up.
  script.form("RD", [](TForm& dialog) {
    auto& rd = dynamic_cast<TRD&>(dialog);
    EXPECT_EQ(rd.Edit2.text(), "8,50");
    EXPECT_EQ(rd.Label3.text().toStdString(), "€");
    rd.BitBtn1.click();
  });
  form.BitBtn2.click();
  ui::test::settle();
  EXPECT_TRUE(script.done());
  const int f = form.nr();
  ASSERT_EQ(f, nr + 1);
  const std::string n = std::to_string(f);
  // The return carries the cheque's 100 and the fee of 8,50, both negative: -108,50 in total, of
  // which -100 go back to the invoices as -60 and -40.
  EXPECT_EQ(form.EditAlign[0].text(), "-108,50");
  EXPECT_EQ(form.EditAlign[3].text(), "-8,50");
  EXPECT_DOUBLE_EQ(value("SELECT betragangerechnet FROM vkz WHERE (nr=" + n + ") AND (rechnung=2001)"), -60);
  EXPECT_DOUBLE_EQ(value("SELECT betragangerechnet FROM vkz WHERE (nr=" + n + ") AND (rechnung=2002)"), -40);
  // Each of the two invoices gets a dunning item pointing to the cheque's number, but the fee is
  // charged on the first one only, so the customer does not owe it twice.
  EXPECT_EQ(count("mahn WHERE (retoure=4) AND (z=" + std::to_string(nr) + ")"), 2);
  EXPECT_DOUBLE_EQ(value("SELECT retourengebuehr FROM mahn WHERE re=2001"), 8.5);
  EXPECT_DOUBLE_EQ(value("SELECT retourengebuehr FROM mahn WHERE re=2002"), 0);

  form.BitBtn3Click();  // leaving it, back to the cheque
  EXPECT_EQ(form.nr(), nr);
  EXPECT_NEAR(value("SELECT forderung-bezahlt FROM vkrech WHERE nr=2001"), 60, 1e-9);
  EXPECT_NEAR(value("SELECT forderung-bezahlt FROM vkrech WHERE nr=2002"), 40, 1e-9);
  EXPECT_FALSE(form.BitBtn2.isEnabled()) << "a cheque returns once";
}

TEST_F(PaymentForm, RetoureIsOfferedForChequesAndDebitsOnly) {
  owe(2001, 60);
  TZahlungseingang& form = open();
  const int nr = form.nr();
  EXPECT_EQ(form.DBComboBox1.itemText(0).toStdString(), "Stadtsparkasse");
  EXPECT_EQ(form.StringGrid2.item(0, 3)->text().toStdString(), "Stadtsparkasse");
  // std::pair{...} turns the literals into const char*, so pairs with texts of different length
  // have one type and can stand in one list. Each pass saves the same payment under another kind
  // and loads it again before the button is checked.
  for (auto [kind, offered] : {std::pair{"Stadtsparkasse", false}, std::pair{"Kasse", false},
                               std::pair{"Scheck", true}, std::pair{"Lastschrift", true}}) {
    choose_kind(kind);
    form.speichern();
    ASSERT_TRUE(form.AndereZahlung(nr, 0));
    EXPECT_EQ(form.BitBtn2.isEnabled(), offered) << kind;
  }
}

TEST_F(PaymentForm, APayerNumberKKLacksIsShownAgainWhenTheTimerFires) {
  owe(2001, 60);
  owe(2002, 70, 10002);
  TZahlungseingang& form = open();
  form.Edit1.setText("99999");
  ui::test::settle();
  EXPECT_TRUE(form.Timer1.Enabled());
  // The timer's handler is called directly instead of waiting for it to run out. It puts the
  // current payer's number back and stops the timer.
  form.Timer1Timer();
  EXPECT_EQ(form.Edit1.text(), QString::number(kunde));
  EXPECT_FALSE(form.Timer1.Enabled());

  // A known number takes its payer at once, the current payment saved.
  const int first = form.nr();
  // The proposed 60 of the first payer is saved without a call to speichern, and the form turns to
  // a new payment for the other customer with that customer's 70.
  form.take_number(mainwindow::picker_caller::target::payment_number, "10002");
  ui::test::settle();
  EXPECT_EQ(form.aktuellkunde, 10002);
  EXPECT_NE(form.nr(), first);
  EXPECT_EQ(form.EditAlign[0].text(), "70,00");
  EXPECT_DOUBLE_EQ(bezahlt(2001), 60);
}

TEST_F(PaymentForm, APayerWithNothingGetsANewPaymentThatVanishesWhenLeftAtZero) {
  owe(2001, 60);
  // The invoice of 60 belongs to the other customer and must not show up here, neither in the
  // amount nor as a row.
  TZahlungseingang& form = open(10002);
  EXPECT_TRUE(form.neu());
  EXPECT_EQ(form.aktuellkunde, 10002);
  EXPECT_EQ(form.EditAlign[0].text(), "0,00");
  EXPECT_EQ(form.HyperGrid1.RowCount(), 2) << "the overpayment row only";
  form.speichern();
  EXPECT_EQ(count("vkzst"), 0);
}

// A payment split by hand over two invoices, the window closed by its close
// box and opened again: the split stays as it was made and booked, whether
// the last entry was taken by the grid or still stood in its editor.
TEST_F(PaymentForm, AHandSplitClosedByTheCloseBoxIsThereWhenOpenedAgain) {
  // Each case has its own customer and invoices, so the payment booked by the first case cannot
  // reach the second one's spread.
  struct Case {
    const char* what;
    int ku, first, second;
    bool editor_open;
  };
  const Case cases[] = {{"entry taken", kunde, 2001, 2002, false}, {"entry still in the editor", 10002, 2003, 2004, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    owe(c.first, 150, c.ku);
    owe(c.second, 50, c.ku);
    TZahlungseingang& form = open(c.ku);
    // The first invoice is open by 150 and takes the full 132,20, leaving nothing for the second
    // until the entry is changed by hand.
    type_amount(0, "132,20");
    ASSERT_EQ(cell(TZahlungseingang::cGezahlt, 1), "132,20");
    form.HyperGrid1.SelectCell(TZahlungseingang::cGezahlt, 1);
    ui::test::focus(form.HyperGrid1);
    // The first digit opens the cell's editor, which takes the focus. The other keys must go to
    // that editor, so it is fetched anew and checked not to be the grid itself.
    ui::test::press_key(form.HyperGrid1, Qt::Key_1);
    QWidget* editor = QApplication::focusWidget();
    ASSERT_NE(editor, nullptr);
    ASSERT_NE(editor, &form.HyperGrid1);
    ui::test::press_key(*editor, Qt::Key_0);
    ui::test::press_key(*editor, Qt::Key_0);
    // Return hands the 100 to the grid, and the remaining 32,20 move to the second invoice.
    // Without it the entry is still in the editor, and closing the window has to take it over
    // before saving, with the same bookings as the result.
    if (!c.editor_open) {
      ui::test::press_key(*editor, Qt::Key_Return);
      EXPECT_EQ(cell(TZahlungseingang::cGezahlt, 2), "32,20");
    }
    const int nr = form.nr();
    ui::test::close_by_window_manager(form);
    ui::test::settle();
    ASSERT_FALSE(form.isVisible());
    EXPECT_NEAR(bezahlt(c.first), 100, 1e-9);
    EXPECT_NEAR(bezahlt(c.second), 32.2, 1e-9);
    const std::string booked = snapshot();

    // Opened again on the newest payment, this one; closed again.
    TZahlungseingang& again = open(0);
    ASSERT_EQ(again.nr(), nr);
    EXPECT_EQ(cell(TZahlungseingang::cGezahlt, 1), "100,00");
    EXPECT_EQ(cell(TZahlungseingang::cGezahlt, 2), "32,20");
    EXPECT_EQ(cell(TZahlungseingang::cGezahlt, 3), "0,00");
    ui::test::close_by_window_manager(again);
    ui::test::settle();
    EXPECT_EQ(snapshot(), booked) << "opening and closing books nothing";
  }
}

TEST_F(PaymentForm, TheRegistryOpensTheFormWithItsStartingCustomer) {
  owe(2001, 60);
  owe(2002, 70, 10002);
  session::registrierung_sichern registry;
  payments::formulare_registrieren();
  auto form = mainwindow::erzeuge_formular<mainwindow::zahlungseingang_formular>(mainwindow::kTZahlungseingang);
  ASSERT_NE(form, nullptr);
  // The caller knows the form only through the registry's interface, and the starting customer has
  // to be set before ShowModal.
  form->startkunde = 10002;
  ui::DialogScript script;
  // ShowModal returns only after the form has closed, so the open form is checked in this
  // callback; setting the modal result at its end is what closes it.
  script.form("Zahlungseingang", [](TForm& shown) {
    auto& payment = dynamic_cast<TZahlungseingang&>(shown);
    EXPECT_EQ(payment.Edit1.text(), "10002");
    EXPECT_EQ(payment.EditAlign[0].text(), "70,00");
    shown.SetModalResult(mrOk);
  });
  form->fenster().ShowModal();
  EXPECT_TRUE(script.done());
  // Closing saved the payment.
  EXPECT_DOUBLE_EQ(bezahlt(2002), 70);
}

}  // namespace
