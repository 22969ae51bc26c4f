// The shipping-notice button of the sales page: the shipping-notice form,
// and the online delivery of an article by mail against a local mail
// server: the delivery note, the quantities, the booking by setting, and
// nothing kept when the booking fails.

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/data/C1_.h"
#include "app/mainwindow/Formulare.h"
#include "app/mainwindow/tests/MainWindowTest.h"
#include "app/report/Email_.h"
#include "app/report/testing/DocumentCompany.h"
#include "app/report/testing/MailSink.h"
#include "app/rules/Tracking.h"
#include "app/rules/testing/SalesRows.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Format.h"
#include "platform/ui/DialogScript.h"

namespace {

using report_test::document_company;

constexpr const char* kOnline = document_company::kArtikelB;
constexpr const char* kLiefertext = "Ihr Zugang: https://downloads.example/zr45";
// Both offsets are stored as standards in seed and added to the internal numbers in the mail
// subject. With them, operation 20 appears as 1020, so a subject built from the raw numbers is
// noticed.
constexpr int kNoteOffset = 500;
constexpr int kOperationOffset = 1000;
// Sales operations of the suite, each used by one test only.
constexpr int kBooked = 20;      // one online position of 2, booked by setting
constexpr int kUnbooked = 21;    // the same, the setting off
constexpr int kFailing = 22;     // the same, its booking fails
constexpr int kNothing = 23;     // delivered in full, without a delivery note
constexpr int kShipping = 24;    // an ordinary article
constexpr int kMailFails = 26;   // one online position of 2; its mail is refused
constexpr int kLabelled = 27;    // two group labels: the online article and an ordinary one
constexpr int kNoted = 25;       // an operation with a delivery note, read past by the others

// Collects the notices instead of showing them, so that a test can compare the last one or check
// that there was none.
class Notices : public report::notice_port {
 public:
  void show_notice(const std::string& text) override { shown.push_back(text); }
  std::vector<std::string> shown;
};

class shipping_notice_form : public TForm, public mainwindow::formular {
 public:
  shipping_notice_form() { SetName("M1"); }
  TForm& fenster() override { return *this; }
};

class A1Versand : public mainwindow::testing::main_window_test<A1Versand> {
 public:
  static void seed(TC1& c1) {
    document_company::seed(c1);
    c1.setStandard(72, 0, 0, 0, 0, 3, 1, kNoteOffset);
    c1.setStandard(75, 0, 0, 0, 0, 3, 1, kOperationOffset);
    ASSERT_TRUE(c1.AEI.Locate("Artikelnummer", TVariant(kOnline), {}));
    c1.AEI.Edit();
    // The text to be mailed belongs to the article, not to the operation. The tests look for it in
    // the first part of the received mail.
    c1.AEI.FieldByName("Liefermail").SetAsString(kLiefertext);
    c1.AEI.Post();
    // These operations have the same shape, one position of quantity 2. Only kShipping gets the
    // ordinary article. What else sets them apart is done by a setting, a handler or the tracking
    // row below.
    for (int vg : {kBooked, kUnbooked, kFailing, kNothing, kShipping, kMailFails}) {
      document_company::add_operation(c1, vg, document_company::kKundeMitMail, document_company::kZahlungRechnung);
      document_company::add_position(c1, vg, vg == kShipping ? document_company::kArtikelA : kOnline,
                                     2, 10);
    }
    document_company::add_operation(c1, kLabelled, document_company::kKundeMitMail,
                                    document_company::kZahlungRechnung);
    document_company::add_position(c1, kLabelled, kOnline, 2, 10, 1, 1, "A");
    document_company::add_position(c1, kLabelled, document_company::kArtikelA, 3, 10, 1, 2, "B");
    document_company::add_operation(c1, kNoted, document_company::kKundeMitMail, document_company::kZahlungRechnung);
    rules::testing::add_delivery_note(c1, kNoted, 1, data::testing::fixture_now());
    // Records the full quantity of 2 as delivered for kNothing while no delivery note row is added
    // for it. The page then finds nothing open and also no note it could send again.
    c1.VKART.Append();
    c1.VKART.FieldByName("Artikel").SetAsString(kOnline);
    c1.VKART.FieldByName("UPosNr").SetAsInteger(1);
    c1.VKART.FieldByName("VK").SetAsInteger(kNothing);
    c1.VKART.FieldByName(rules::delivery_field).SetAsString(rules::tracking_entry(1, 2));
    c1.VKART.Post();
  }

 protected:
  void SetUp() override {
    // The port is known only once the sink is running, so it is stored here and not in seed, and
    // before the base class sets up the window. The certificate comes first because the sink is
    // built from it.
    certificate_ = std::make_unique<report_test::sink_certificate>();
    sink_ = std::make_unique<report_test::MailSink>("plain", certificate_->certificate(), certificate_->key(),
                                                    "konto:geheim");
    document_company::set(c1(), 168, IntToStr(sink_->port()));
    main_window_test::SetUp();
    mail_ = std::make_unique<TEmail>();
    mail_->SetNotice(&notices_);
    // The page sends through this global pointer. It has to be set before the first click and, as
    // TearDown does, reset before mail_ is destroyed.
    Email = mail_.get();
  }
  void TearDown() override {
    Email = nullptr;
    main_window_test::TearDown();
  }
  static TC1& c1() { return company_->c1(); }
  // Setting 50 decides whether an online delivery is also booked in the tracking table. The note,
  // the current quantity and the mail do not depend on it.
  void book_online(bool on) { document_company::set(c1(), 50, on ? "TRUE" : "FALSE"); }
  void click() {
    window_->Versandmitteilung.click();
    ui::test::settle();
  }
  // Filters by operation because the table also holds the note of kNoted. An empty result means
  // that no note was made, and the notes come in table order.
  std::vector<int> notes_of(int vg) {
    std::vector<int> notes;
    TVDRTable& table = c1().VKLIEF;
    for (table.First(); !table.Eof(); table.Next())
      if (table.FieldByName("Vorgang").AsInteger() == vg) notes.push_back(table.FieldByName("Nr").AsInteger());
    return notes;
  }
  // Reads the first position found for vg, which is enough for operations with a single position.
  // It moves the cursor of VKPOS. The check is an EXPECT because an ASSERT cannot be used in a
  // function that returns a value.
  double current_quantity(int vg) {
    EXPECT_TRUE(c1().VKPOS.Locate("Nr", TVariant(vg), {}));
    return c1().VKPOS.FieldByName("AktAnzahl").AsFloat();
  }
  std::string delivered(int vg) { return rules::testing::tracking(c1(), vg, 1, kOnline, rules::delivery_field); }
  std::string position_text(int vg) {
    EXPECT_TRUE(c1().VKPOS.Locate("Nr", TVariant(vg), {}));
    return c1().VKPOS.FieldByName("Bezeichnung").AsString();
  }
  // Note and operation are shown with their offsets, the customer number without one. Note 2 of
  // operation 20 would read "502-1020-" followed by the customer, a colon and the text of the
  // position.
  std::string subject(int note, int vg) {
    return "header=Subject: Online Lieferung Nr. " + IntToStr(note + kNoteOffset) + "-" +
           IntToStr(vg + kOperationOffset) + "-" + IntToStr(document_company::kKundeMitMail) + ": " + position_text(vg);
  }

  report_test::advancing_clock clock_{data::testing::fixture_now()};
  std::unique_ptr<report_test::sink_certificate> certificate_;
  std::unique_ptr<report_test::MailSink> sink_;
  Notices notices_;
  // Declared after notices_ and therefore destroyed before it, since it keeps a pointer to it.
  std::unique_ptr<TEmail> mail_;
};

TEST_F(A1Versand, OnlineDeliveryMakesTheNoteMailsTheTextAndBooksBySetting) {
  TA1& w = *window_;
  struct Case {
    int vg;
    bool booked;
  };
  int mails = 0;
  for (const Case c : {Case{kBooked, true}, Case{kUnbooked, false}}) {
    SCOPED_TRACE(c.vg);
    // Both cases run through the same steps, and only the tracking entry differs: filled with note
    // and quantity when the setting is on, empty when it is off.
    book_online(c.booked);
    show_operation(c.vg);
    // As the sales page reads it for a single online position still open.
    w.Versandmitteilung.setText("Lieferung per EMail");
    // Asks for the next number before the click and expects the new note to carry it, so the call
    // must not use the number up.
    const int note = c1().VKGetNextNr("Lieferung", 0);
    click();

    EXPECT_EQ(notes_of(c.vg), std::vector<int>{note});
    ASSERT_TRUE(c1().VKLIEF.FindKey({TVariant(c.vg), TVariant(note)}));
    // The integer part of a date value is the day. Cutting off the time keeps the check
    // independent of the moment of the click.
    EXPECT_EQ(static_cast<int>(c1().VKLIEF.FieldByName("Datum").AsDateTime()), static_cast<int>(Date()));
    EXPECT_EQ(current_quantity(c.vg), 2);
    ASSERT_TRUE(c1().VK.FindKey({TVariant(c.vg)}));
    EXPECT_EQ(static_cast<int>(c1().VK.FieldByName("BestDatum").AsDateTime()), static_cast<int>(Date()))
        << "an operation without order date is dated today";
    EXPECT_EQ(delivered(c.vg), c.booked ? rules::tracking_entry(note, 2) : "");

    ASSERT_EQ(sink_->count(), ++mails);
    EXPECT_EQ(sink_->with(mails, "header=Subject: "), std::vector<std::string>{subject(note, c.vg)});
    EXPECT_EQ(sink_->with(mails, "rcpt="), std::vector<std::string>{std::string("rcpt=") + document_company::kMailKunde});
    EXPECT_NE(sink_->part(mails, 0).find(kLiefertext), std::string::npos);
    EXPECT_EQ(notices_.shown.back(), std::string("Die Email an ") + document_company::kMailKunde + " wurde versandt.");
    // The caption chooses what the button does, so after a full delivery it has to return to the
    // shipping notice.
    EXPECT_EQ(w.Versandmitteilung.text().toStdString(), "Versandmitteilung");
    EXPECT_TRUE(w.Versandmitteilung.isEnabled()) << "the document buttons are on again";
  }

  // Clicked again after the full delivery: the note is sent again, nothing
  // new is made or booked.
  book_online(true);
  show_operation(kBooked);
  const std::vector<int> notes = notes_of(kBooked);
  const std::string booked = delivered(kBooked);
  // The caption is set by hand again to force the online path although nothing is open any more.
  // The page then has to fall back on the existing note, and the subject below carries its number.
  w.Versandmitteilung.setText("Lieferung per EMail");
  click();
  EXPECT_EQ(notes_of(kBooked), notes);
  EXPECT_EQ(delivered(kBooked), booked);
  EXPECT_EQ(current_quantity(kBooked), 2);
  ASSERT_EQ(sink_->count(), ++mails);
  EXPECT_EQ(sink_->with(mails, "header=Subject: "), std::vector<std::string>{subject(notes.front(), kBooked)});
}

TEST_F(A1Versand, AFailingBookingKeepsNoNoteNoQuantityAndSendsNoMail) {
  TA1& w = *window_;
  book_online(true);
  show_operation(kFailing);
  w.Versandmitteilung.setText("Lieferung per EMail");
  // The delivery's tracking entry cannot be stored; the order's can.
  TVDRTable& tracking = c1().VKART;
  const auto post = tracking.BeforePost;
  // Refuses rows with a delivery entry and lets the order entry through, so the failure comes
  // after part of the work has been done. That makes the checks below a test of the rollback:
  // note, quantity and order date must all be gone.
  tracking.BeforePost = [](TDataSet& row) {
    if (!row.FieldByName(rules::delivery_field).AsString().empty()) throw EDatabaseError("Datenträger voll");
  };
  {
    ui::DialogScript script;
    script.answer("Datenträger voll", mrOk);
    click();
    EXPECT_TRUE(script.done());
  }
  tracking.BeforePost = post;
  // A post that throws can leave the table in edit or insert state. The pending row is dropped so
  // that the following reads see stored data.
  if (tracking.State() != dsBrowse) tracking.Cancel();
  EXPECT_TRUE(notes_of(kFailing).empty());
  EXPECT_EQ(current_quantity(kFailing), 0);
  ASSERT_TRUE(c1().VK.FindKey({TVariant(kFailing)}));
  EXPECT_EQ(c1().VK.FieldByName("BestDatum").AsDateTime(), 0);
  EXPECT_EQ(delivered(kFailing), "");
  EXPECT_EQ(sink_->count(), 0);
  // An open transaction would hold back later changes, so the failure path has to end it as well.
  EXPECT_FALSE(c1().transaction_database()->InTransaction());
  EXPECT_EQ(module_->VKLIEF.State(), dsBrowse);
  EXPECT_TRUE(w.Versandmitteilung.isEnabled());
}

TEST_F(A1Versand, AMailThatFailsLeavesTheStoredDeliveryBooked) {
  TA1& w = *window_;
  book_online(true);
  show_operation(kMailFails);
  w.Versandmitteilung.setText("Lieferung per EMail");
  // Replaces the sending itself, so nothing reaches the sink and its count stays 0. The delivery
  // is stored before the mail goes out, and a refused mail must not undo it: note, quantity and
  // booking remain, while the user gets the error in place of the sent notice.
  mail_->SetSender([](const net::SmtpSettings&, const net::MailMessage&) {
    throw std::runtime_error("Verbindung abgelehnt");
  });
  const int note = c1().VKGetNextNr("Lieferung", 0);
  {
    ui::DialogScript script;
    script.answer("Fehler: Verbindung abgelehnt", mrOk);
    click();
    EXPECT_TRUE(script.done());
  }
  EXPECT_EQ(notes_of(kMailFails), std::vector<int>{note});
  EXPECT_EQ(current_quantity(kMailFails), 2);
  EXPECT_EQ(delivered(kMailFails), rules::tracking_entry(note, 2));
  EXPECT_TRUE(notices_.shown.empty()) << "no sent-notice";
  EXPECT_EQ(sink_->count(), 0);
  EXPECT_EQ(w.Versandmitteilung.text().toStdString(), "Versandmitteilung");
}

TEST_F(A1Versand, PositionsUnderGroupLabelsAreFoundInThePositionList) {
  TA1& w = *window_;
  book_online(false);
  // The positions lie under the labels "A" and "B" and not under the empty label of the other
  // operations. Looking them up without their label would find neither, and the quantities would
  // not become 2 and 3. Both belong to one delivery note.
  show_operation(kLabelled);
  w.Versandmitteilung.setText("Lieferung per EMail");
  click();
  std::vector<double> quantities;
  TVDRTable& positions = c1().VKPOS;
  for (positions.First(); !positions.Eof(); positions.Next())
    if (positions.FieldByName("Nr").AsInteger() == kLabelled)
      quantities.push_back(positions.FieldByName("AktAnzahl").AsFloat());
  EXPECT_EQ(quantities, (std::vector<double>{2, 3}));
  EXPECT_EQ(notes_of(kLabelled).size(), 1u);
}

TEST_F(A1Versand, NothingToDeliverAndNoNoteDeliversNothing) {
  TA1& w = *window_;
  book_online(true);
  show_operation(kNothing);
  w.Versandmitteilung.setText("Lieferung per EMail");
  ASSERT_TRUE(w.Versandmitteilung.isEnabled());
  // Has no entries on purpose. It records what opens, so an empty seen() shows that the click
  // brought up neither a form nor a message.
  ui::DialogScript none;
  click();
  EXPECT_TRUE(none.seen().empty());
  EXPECT_TRUE(notes_of(kNothing).empty());
  EXPECT_EQ(sink_->count(), 0);
  EXPECT_EQ(w.Versandmitteilung.text().toStdString(), "Versandmitteilung");
}

TEST_F(A1Versand, TheOtherCaptionRecordsTheOrderAndOpensTheShippingNoticeForm) {
  TA1& w = *window_;
  session::registriere_modul(mainwindow::kTM1, []() -> std::unique_ptr<session::sitzungsmodul> {
    return std::make_unique<shipping_notice_form>();
  });
  show_operation(kShipping);
  // The caption is left as the page set it, which is what selects the shipping-notice form here
  // instead of the online delivery.
  ASSERT_EQ(w.Versandmitteilung.text().toStdString(), "Versandmitteilung");
  bool buttons_off = false;
  std::string order;
  ui::DialogScript script;
  script.form("M1", [&](TForm& form) {
    // Button state and order entry are read while the form is open. This proves the order of the
    // steps: the buttons are off and the order is stored before the form appears, not after it
    // closes.
    buttons_off = !w.Versandmitteilung.isEnabled();
    order = rules::testing::tracking(c1(), kShipping, 1, document_company::kArtikelA, rules::order_field);
    form.SetModalResult(mrOk);
  });
  click();
  EXPECT_TRUE(script.done());
  EXPECT_TRUE(buttons_off);
  // An order entry carries the number of the operation together with the quantity, whereas a
  // delivery entry carries the number of the note.
  EXPECT_EQ(order, rules::tracking_entry(kShipping, 2));
  EXPECT_TRUE(w.Versandmitteilung.isEnabled());
  EXPECT_TRUE(notes_of(kShipping).empty());
  EXPECT_EQ(sink_->count(), 0);
}

}  // namespace
