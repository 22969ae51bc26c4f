// The purchase payment form offscreen: the proposals due by the limit, the
// amount rules in the grid, the refused transfer and the booking by OK.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>

#include "app/data/CompanyData.h"
#include "app/data/testing/CompanyFixture.h"
#include "app/mainwindow/Formulare.h"
#include "app/payments/Payments.h"
#include "app/payments/W1_.h"
#include "app/payments/tests/Zahlungsdaten.h"
#include "app/session/Sitzungsmodule.h"
#include "platform/ui/DialogScript.h"
#include "platform/ui/UiTest.h"

namespace {

using namespace payments_test;

constexpr int lieferant = 20001;

// Seeds one supplier with one purchase operation and two open invoices. The tests reach the
// company through c1() and create the form themselves, because the form has to find these records
// when it opens.
class PurchasePaymentForm : public ui::test::FormTest {
 protected:
  PurchasePaymentForm() {
    c1().seteinstellung(42, EncodeDate(2025, 1, 1), "€|1", "Währung");
    // The bank name set here returns in the payment kinds the test enters below, "Ü
    // Stadtsparkasse" and "S Stadtsparkasse".
    c1().seteinstellung(12, Date(), "Stadtsparkasse", "Bank(1) Name");
    c1().KK.Append();
    c1().KK.FieldByName("Nr").SetAsInteger(lieferant);
    c1().KK.FieldByName("Art").SetAsInteger(2);
    c1().KK.FieldByName("Name1").SetAsString("Holz AG");
    c1().KK.Post();
    c1().EK.Append();
    c1().EK.FieldByName("Nr").SetAsInteger(7001);
    c1().EK.FieldByName("Lieferant").SetAsInteger(lieferant);
    c1().EK.Post();
    // One invoice is due tomorrow and the other in five days, so the limit of three days lists the
    // first alone and a limit of five lists both. Both allow 2 percent discount.
    for (auto [forderung, faellig] : {std::pair{1000.0, Date() + 1}, std::pair{300.0, Date() + 5}}) {
      c1().EKRECH.Append();
      c1().EKRECH.FieldByName("Vorgang").SetAsInteger(7001);
      c1().EKRECH.FieldByName("Forderung").SetAsFloat(forderung);
      c1().EKRECH.FieldByName("Bezahlt").SetAsFloat(0);
      c1().EKRECH.FieldByName("Skonto").SetAsFloat(2);
      c1().EKRECH.FieldByName("Faellig").SetAsDateTime(faellig);
      c1().EKRECH.FieldByName("Datum").SetAsDateTime(Date() - 10);
      c1().EKRECH.Post();
    }
  }
  TC1& c1() { return company_.c1(); }

  data::testing::company_fixture company_;
};

TEST_F(PurchasePaymentForm, ProposesPaysAndRefusesATransferWithoutAccount) {
  // Declared before the form, so it is destroyed after it.
  session::registrierung_sichern registry;
  payments::formulare_registrieren();
  auto made = mainwindow::erzeuge_formular(mainwindow::kTW1);
  ASSERT_NE(made, nullptr);
  // The reference points into the object that made owns and is invalid once made is reset. A form
  // of another class would make the cast throw.
  auto& form = dynamic_cast<TW1&>(made->fenster());
  ui::DialogScript script;
  // The lambda is only stored here and runs once ShowModal shows the form. A failed ASSERT inside
  // it leaves the lambda alone, not the test.
  script.form("W1", [&](TForm&) {
    // Due within three days: the first invoice only.
    ASSERT_EQ(form.Grid.rowCount(), 1);
    // 2 percent of 1000 is 20, which leaves 980 to pay.
    EXPECT_EQ(form.Grid.item(0, TW1::cSkonto)->text().toStdString(), "20,00 €");
    EXPECT_EQ(form.Grid.item(0, TW1::cBetrag)->text().toStdString(), "980,00 €");
    // The work table holds every open invoice, the one due later too.
    EXPECT_EQ(form.TMP_EK_Z.RecordCount(), 2);
    form.Grid.item(0, TW1::cBetrag)->setText("975");
    // The discount takes what the entered amount leaves open: 1000 - 975 = 25.
    EXPECT_EQ(form.Grid.item(0, TW1::cSkonto)->text().toStdString(), "25,00 €");
    // Locate also moves the table to the record that the next two checks read.
    ASSERT_TRUE(form.TMP_EK_Z.Locate("Rechnung", TVariant(form.zeilen[0].rechnung), {}));
    EXPECT_DOUBLE_EQ(form.TMP_EK_Z.FieldByName("Betrag").AsFloat(), 975);
    EXPECT_DOUBLE_EQ(form.TMP_EK_Z.FieldByName("Skonto").AsFloat(), 25);
    // Five days ahead lists the second invoice too; the entry stays.
    form.UpDown1.setValue(5);
    ASSERT_EQ(form.Grid.rowCount(), 2);
    EXPECT_EQ(form.Grid.item(0, TW1::cBetrag)->text().toStdString(), "975,00 €");

    auto* kind = qobject_cast<QComboBox*>(form.Grid.cellWidget(0, TW1::cArt));
    ASSERT_NE(kind, nullptr);
    EXPECT_EQ(kind->count(), 6) << "---, Bar, three of bank 1, Verrechnung";
    // The supplier has no bank connection, so this kind raises the message answered below and the
    // row falls back to kind 0.
    form.eingabe(0, TW1::cArt, "Ü Stadtsparkasse");
    EXPECT_EQ(form.zeilen[0].art, 0);
    // This kind is accepted without a bank connection, and its number 3 is what the booking
    // stores.
    form.eingabe(0, TW1::cArt, "S Stadtsparkasse");
    EXPECT_EQ(form.zeilen[0].art, 3);

    const std::filesystem::path folder(ZR_ARTEFACTS);
    std::filesystem::create_directories(folder);
    EXPECT_TRUE(ui::test::save_png(form, (folder / "W1_Zahlungen.png").string()));
    // Books the payment and ends the modal form with mrOk.
    form.BitBtn1.click();
  });
  // Has to be queued before ShowModal, since the message appears while the lambda runs.
  script.answer("Für den Lieferanten ist keine Bankverbindung gespeichert!", mrOk);
  EXPECT_EQ(form.ShowModal(), mrOk);
  EXPECT_TRUE(script.done());
  EXPECT_EQ(form.TMP_EK_Z.RecordCount(), 0) << "emptied after booking";
  // Destroying the form is what removes its work table, so this precedes the check for the table.
  // From here on form must not be used.
  made.reset();
  TVDRTable gone;
  data::bind_to_company(gone);
  gone.SetTableName("TMP_EK_Z");
  EXPECT_FALSE(gone.Exists()) << "deleted with the form";
  // Two rows were listed, but only the first was given a payment kind, and one payment is booked.
  EXPECT_EQ(count("ekz"), 1);
  EXPECT_DOUBLE_EQ(value("SELECT zahlung FROM ekz"), 975);
  EXPECT_DOUBLE_EQ(value("SELECT art FROM ekz"), 3);
  // The invoice counts as settled by payment and discount together, 975 + 25; the second invoice
  // adds 0.
  EXPECT_DOUBLE_EQ(value("SELECT SUM(bezahlt) FROM ekrech"), 1000);
}

TEST_F(PurchasePaymentForm, TheFilledColumnsAnswerTheirHeadingAndTheColumnsShareTheWidth) {
  session::registrierung_sichern registry;
  payments::formulare_registrieren();
  auto made = mainwindow::erzeuge_formular(mainwindow::kTW1);
  ASSERT_NE(made, nullptr);
  auto& form = dynamic_cast<TW1&>(made->fenster());
  ui::DialogScript script;
  script.form("W1", [&](TForm&) {
    ASSERT_EQ(form.Grid.rowCount(), 1);
    QHeaderView& heading = *form.Grid.horizontalHeader();
    // The signal is emitted directly, without a mouse click; settle then lets the form finish
    // reacting before the focus is read.
    emit heading.sectionClicked(TW1::cSkonto);
    ui::test::settle();
    EXPECT_EQ(form.Grid.currentColumn(), TW1::cSkonto);
    EXPECT_NE(qobject_cast<QLineEdit*>(QApplication::focusWidget()), nullptr) << "the discount's editor is open";
    emit heading.sectionClicked(TW1::cArt);
    ui::test::settle();
    EXPECT_EQ(QApplication::focusWidget(), form.Grid.cellWidget(0, TW1::cArt));
    emit heading.sectionClicked(TW1::cLieferant);
    ui::test::settle();
    EXPECT_EQ(form.Grid.currentColumn(), TW1::cArt) << "another heading does nothing";
    // Wider: every column grows in its share, the last takes the rest.
    form.resize(form.width() + 300, form.height());
    ui::test::settle();
    int sum = 0;
    for (int c = 0; c < TW1::spalten; ++c) sum += form.Grid.columnWidth(c);
    // The widths must add up exactly, so no pixel may be lost to rounding.
    EXPECT_EQ(sum, form.Grid.viewport()->width());
    // The two columns keep their ratio of 220 to 90, about 2.44; the tolerance covers widths
    // rounded to whole pixels.
    EXPECT_NEAR(double(form.Grid.columnWidth(TW1::cLieferant)) / form.Grid.columnWidth(TW1::cRechnung), 220.0 / 90,
                0.05);
    form.SetModalResult(mrCancel);
  });
  made->fenster().ShowModal();
  EXPECT_TRUE(script.done());
}

}  // namespace
