// The customer and supplier form driven as a person drives it, on a fresh
// company: a new customer, the matchcode following the names, the payment
// target packed with the lock, the bank data read from an IBAN, the jump by
// number, the mandate flag and button, and the opening through the registry.

#include <filesystem>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include <QApplication>
#include <QCoreApplication>
#include <QContextMenuEvent>
#include <QImage>
#include <QMouseEvent>
#include <QTableView>
#include <QTest>

#include "app/data/B1_.h"
#include "app/data/C1_.h"
#include "app/data/CompanyData.h"
#include "app/data/testing/CompanyFixture.h"
#include "app/data/testing/FakePorts.h"
#include "app/data/testing/MessageRecorder.h"
#include "app/mainwindow/Formulare.h"
#include "app/masterdata/Formulare.h"
#include "app/masterdata/KundenLieferanten_.h"
#include "engine/access/VDRQuery.h"
#include "platform/rtl/Format.h"
#include "platform/ui/DialogScript.h"
#include "platform/ui/LayoutCheck.h"
#include "platform/ui/UiTest.h"

namespace {

struct party {
  int nr;
  const char* name1;
  const char* name2;
  const char* matchcode;
  int konditionen = 0;
};

class PartyForm : public ui::test::FormTest {
 protected:
  void TearDown() override {
    if (form_) {
      form_->Hide();
      ui::test::settle();
      form_.reset();
    }
    b1_.reset();
  }

  void add(const party& p) {
    TC1& c1 = company_.c1();
    c1.KK.Append();
    c1.KK.FieldByName("Nr").SetAsInteger(p.nr);
    c1.KK.FieldByName("Art").SetAsInteger(1);
    c1.KK.FieldByName("Name1").SetAsString(p.name1);
    c1.KK.FieldByName("Name2").SetAsString(p.name2);
    c1.KK.FieldByName("Matchcode").SetAsString(p.matchcode);
    c1.KK.FieldByName("Konditionen").SetAsInteger(p.konditionen);
    c1.KK.Post();
  }
  void add_bank(int nr, const std::string& konto, const std::string& blz) {
    TC1& c1 = company_.c1();
    c1.KBK.Append();
    c1.KBK.FieldByName("Ktonr").SetAsInteger(nr);
    c1.KBK.FieldByName("Konto").SetAsString(konto);
    c1.KBK.FieldByName("Blz").SetAsString(blz);
    c1.KBK.Post();
  }

  // Opens the form as the menu does, on party nr when given.
  TKundenLieferanten& open(std::optional<int> nr = std::nullopt) {
    b1_ = std::make_unique<TB1>();
    b1_->B1Create();
    if (nr) {
      EXPECT_TRUE(b1_->KK.Locate("Nr", TVariant(*nr), {}));
    }
    form_ = CreateForm<TKundenLieferanten>();
    form_->Show();
    ui::test::settle();
    return *form_;
  }
  void fertig() {
    form_->BitBtn7.click();
    ui::test::settle();
  }
  static std::string stored(const std::string& sql) {
    const auto query = data::company_query(sql);
    query->Open();
    return query->Eof() ? "<none>" : query->Fields()[0].AsString();
  }
  // Types text key by key, umlauts too (the test keyboard knows ASCII only).
  static void type(QWidget& widget, const std::string& text) {
    ui::test::focus(widget);
    for (const QChar c : QString::fromUtf8(text.c_str())) {
      QKeyEvent press(QEvent::KeyPress, c.unicode() < 128 ? int(c.toUpper().unicode()) : int(Qt::Key_unknown), Qt::NoModifier,
                      QString(c));
      QCoreApplication::sendEvent(&widget, &press);
      QKeyEvent release(QEvent::KeyRelease, press.key(), Qt::NoModifier, QString(c));
      QCoreApplication::sendEvent(&widget, &release);
    }
    ui::test::settle();
  }
  static void retype(QLineEdit& edit, const std::string& text) {
    ui::test::focus(edit);
    edit.selectAll();
    ui::test::type_text(edit, text);
  }

  data::testing::company_fixture company_;
  data::testing::fake_main_window main_;
  std::unique_ptr<TB1> b1_;
  std::unique_ptr<TKundenLieferanten> form_;
};

TEST_F(PartyForm, NewCustomerGetsTheFreeNumberAndTheStandardMatchcode) {
  add({5, "Fünf", "", "FUENF"});
  add({6, "Sechs", "", "SECHS"});
  add({9, "Neun", "", "NEUN"});
  TKundenLieferanten& form = open(5);
  form.BitBtn5.click();
  ui::test::settle();
  EXPECT_FALSE(form.DBEdit73.ReadOnly());
  EXPECT_EQ(b1_->KK.FieldByName("Nr").AsInteger(), 7);
  // Entering the name of a new party clears its "neu".
  type(form.DBEdit1, "Müller");
  EXPECT_EQ(b1_->KK.FieldByName("Matchcode").AsString(), "MUELLER");
  type(form.DBEdit2, "und Söhne");
  fertig();
  EXPECT_EQ(stored("SELECT name1 FROM kk WHERE nr=7"), "Müller");
  EXPECT_EQ(stored("SELECT matchcode FROM kk WHERE nr=7"), "MUELLER  UND SOEHNE");
  EXPECT_TRUE(form.DBEdit73.ReadOnly());
}

TEST_F(PartyForm, NameChangesRewriteOnlyAMatchcodeNotTypedByHand) {
  struct row {
    const char* matchcode;
    const char* after;
  };
  const row rows[] = {
      {"KUNDE-WEST", "KUNDE-WEST"},
      {"NEU", "ALTHAUS"},
      {"", "ALTHAUS"},
      {"ALT", "ALTHAUS"},
  };
  int nr = 20;
  for (const row& r : rows) add({nr++, "Alt", "", r.matchcode});
  TKundenLieferanten& form = open(20);
  nr = 20;
  for (const row& r : rows) {
    ASSERT_TRUE(b1_->KK.Locate("Nr", TVariant(nr), {}));
    ui::test::settle();
    ui::test::type_text(form.DBEdit1, "haus");
    ui::test::focus(form.DBEdit2);
    b1_->postall();
    EXPECT_EQ(stored("SELECT name1 FROM kk WHERE nr=" + std::to_string(nr)), "Althaus");
    EXPECT_EQ(stored("SELECT matchcode FROM kk WHERE nr=" + std::to_string(nr)), r.after) << r.matchcode;
    ++nr;
  }
}

TEST_F(PartyForm, DoubleClickOnTheMatchcodeWritesTheStandard) {
  add({3, "Meier", "Bau", "MB"});
  TKundenLieferanten& form = open(3);
  EXPECT_TRUE(form.Matchcode_abw);
  QMouseEvent click(QEvent::MouseButtonDblClick, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QCoreApplication::sendEvent(&form.DBEdit3, &click);
  ui::test::settle();
  EXPECT_FALSE(form.Matchcode_abw);
  fertig();
  EXPECT_EQ(stored("SELECT matchcode FROM kk WHERE nr=3"), "MEIER  BAU");
}

TEST_F(PartyForm, PaymentTargetIsPackedWithTheLockKind) {
  struct row {
    int konditionen;
    const char* typed;
    const char* stored;
  };
  const row rows[] = {
      {2 + 8 * 14, "30", "242"},    // "Liefersperre" kept
      {0, "500", "2920"},           // held to 365 days
      {1 + 8 * 10, "abc", "1"},     // not a number: no target
  };
  int nr = 30;
  for (const row& r : rows) add({nr++, "Ziel", "", "ZIEL", r.konditionen});
  TKundenLieferanten& form = open(30);
  form.PageControl1.setCurrentIndex(1);
  nr = 30;
  for (const row& r : rows) {
    ASSERT_TRUE(b1_->KK.Locate("Nr", TVariant(nr), {}));
    ui::test::settle();
    EXPECT_EQ(form.Edit4.text().toInt(), r.konditionen / 8);
    retype(form.Edit4, r.typed);
    b1_->postall();
    EXPECT_EQ(stored("SELECT konditionen FROM kk WHERE nr=" + std::to_string(nr)), r.stored) << r.typed;
    ++nr;
  }
}

TEST_F(PartyForm, GermanIbanFillsAccountBankCodeAndBankName) {
  struct row {
    const char* iban;
    const char* blz_before;
    const char* konto;
    const char* blz;
    const char* bank;
    const char* stored_iban;
  };
  const row rows[] = {
      {"DE89370400440532013000", "", "0532013000", "37040044", "Commerzbank", "DE89370400440532013000"},
      // Another length is no IBAN a bank takes: refused, nothing filled.
      {"DE8937040044053201300", "37040044", "", "37040044", "", ""},
      {"AT611904300234573201", "", "", "", "", "AT611904300234573201"},
  };
  data::testing::message_recorder messages;
  int nr = 40;
  for (const row& r : rows) {
    add({nr, "Bank", "", "BANK"});
    add_bank(nr++, "", r.blz_before);
  }
  TKundenLieferanten& form = open(40);
  form.PageControl1.setCurrentIndex(1);
  nr = 40;
  for (const row& r : rows) {
    ASSERT_TRUE(b1_->KK.Locate("Nr", TVariant(nr), {}));
    ui::test::settle();
    ui::test::type_text(form.DBEdit23, r.iban);
    ui::test::focus(form.DBEdit24);
    ui::test::settle();
    b1_->postall();
    const std::string where = " FROM kbk WHERE ktonr=" + std::to_string(nr);
    EXPECT_EQ(stored("SELECT konto" + where), r.konto) << r.iban;
    EXPECT_EQ(stored("SELECT blz" + where), r.blz) << r.iban;
    EXPECT_EQ(stored("SELECT bankname" + where), r.bank) << r.iban;
    EXPECT_EQ(stored("SELECT iban" + where), r.stored_iban);
    ++nr;
  }
  EXPECT_EQ(messages.messages(),
            std::vector<std::string>{"Die IBAN DE8937040044053201300 wurde nicht übernommen: IBAN hat 21 Zeichen, für DE "
                                     "gehören 22 dazu."});
}

// IBANs and BICs as they are typed: the keys take only letters and digits,
// the field holds 22 characters; what a bank would refuse is taken back
// with the reason, the rest is stored in its normal form.
TEST_F(PartyForm, IbansAndBicsAreStoredNormalisedOrRefusedWithTheReason) {
  struct row {
    const char* what;
    const char* iban;
    const char* bic;
    const char* stored_iban;
    const char* stored_bic;
    const char* message;
  };
  const row rows[] = {
      {"DE", "DE02120300000000202051", "cobadeffxxx", "DE02120300000000202051", "COBADEFFXXX", nullptr},
      {"AT", "AT611904300234573201", "", "AT611904300234573201", "", nullptr},
      {"CH", "CH9300762011623852957", "", "CH9300762011623852957", "", nullptr},
      {"NL", "NL91ABNA0417164300", "abnanl2a", "NL91ABNA0417164300", "ABNANL2A", nullptr},
      {"GB lower case", "gb29nwbk60161331926819", "", "GB29NWBK60161331926819", "", nullptr},
      {"blanks are no keys", "DE89 3704 0044 0532 0130 00", "", "DE89370400440532013000", "", nullptr},
      {"FR", "FR1420041010050500013M02606", "", "", "",
       "Die IBAN FR1420041010050500013M wurde nicht übernommen: IBANs aus FR haben 27 Zeichen, die Bankverbindung "
       "fasst nur 22."},
      {"IT", "IT60X0542811101000000123456", "", "", "",
       "Die IBAN IT60X05428111010000001 wurde nicht übernommen: IBANs aus IT haben 27 Zeichen, die Bankverbindung "
       "fasst nur 22."},
      {"check digit", "DE03120300000000202051", "", "", "",
       "Die IBAN DE03120300000000202051 wurde nicht übernommen: Prüfziffer der IBAN falsch."},
      {"check digits 99, the alias of 02", "DE99120300000000202051", "", "", "",
       "Die IBAN DE99120300000000202051 wurde nicht übernommen: Prüfziffern 99 der IBAN gibt es nicht, sie liegen "
       "zwischen 02 und 98."},
      {"BIC of 9", "DE02120300000000202051", "COBADEFFX", "DE02120300000000202051", "",
       "Die BIC COBADEFFX wurde nicht übernommen: BIC hat nicht 8 oder 11 Zeichen."},
  };
  int nr = 140;
  for (const row& r : rows) {
    (void)r;
    add({nr, "Bank", "", "BANK"});
    add_bank(nr++, "", "");
  }
  TKundenLieferanten& form = open(140);
  form.PageControl1.setCurrentIndex(1);
  nr = 140;
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    ASSERT_TRUE(b1_->KK.Locate("Nr", TVariant(nr), {}));
    ui::test::settle();
    data::testing::message_recorder messages;
    ui::test::focus(form.DBEdit23);
    ui::test::type_text(form.DBEdit23, r.iban);
    ui::test::focus(form.DBEdit24);
    ui::test::type_text(form.DBEdit24, r.bic);
    ui::test::focus(form.DBEdit25);
    ui::test::settle();
    b1_->postall();
    const std::string where = " FROM kbk WHERE ktonr=" + std::to_string(nr);
    EXPECT_EQ(stored("SELECT iban" + where), r.stored_iban);
    EXPECT_EQ(stored("SELECT bic" + where), r.stored_bic);
    EXPECT_EQ(messages.messages(), r.message ? std::vector<std::string>{r.message} : std::vector<std::string>{});
    ++nr;
  }
}

// Text the tables cannot hold, typed into an edit, a grid cell and the
// notes memo: each entry says which characters before it goes in as "?";
// text the tables hold goes in without a word, and a form closed hands the
// fields back silent.
TEST_F(PartyForm, CharactersTheTablesCannotHoldAreToldBeforeStoring) {
  add({60, "Alt", "", "ALT"});
  TC1& c1 = company_.c1();
  c1.KTEL.Append();
  c1.KTEL.FieldByName("KTONR").SetAsInteger(60);
  c1.KTEL.FieldByName("TELBEZ").SetAsString("Telefon");
  c1.KTEL.FieldByName("TELEFON").SetAsString("0711");
  c1.KTEL.Post();
  c1.KNOT.Append();
  c1.KNOT.FieldByName("Ktonr").SetAsInteger(60);
  c1.KNOT.FieldByName("Gegenstand").SetAsString("Anruf");
  c1.KNOT.Post();
  TKundenLieferanten& form = open(60);
  const std::string verlust = "Zeichen, die nicht gespeichert werden können:";
  const std::string hinweis = "\nSie werden als \"?\" gespeichert.";
  data::testing::message_recorder messages;
  ui::test::focus(form.DBEdit1);
  ui::test::press_key(form.DBEdit1, Qt::Key_A, Qt::ControlModifier);
  type(form.DBEdit1, "\u0418\u0432\u0430\u043d M\u00fcller \u0418\u0432");
  ui::test::focus(form.DBEdit2);
  type(form.DBEdit2, "Gr\u00fc\u00dfe \u20ac");
  ui::test::focus(form.DBEdit1);
  EXPECT_EQ(messages.messages(), std::vector<std::string>{verlust + " \u0418 \u0432 \u0430 \u043d" + hinweis});
  b1_->postall();
  EXPECT_EQ(stored("SELECT name1 FROM kk WHERE nr=60"), "???? M\u00fcller ??");
  EXPECT_EQ(stored("SELECT name2 FROM kk WHERE nr=60"), "Gr\u00fc\u00dfe \u20ac");

  {
    QTableView& view = form.DBGrid2.View();
    view.setCurrentIndex(view.model()->index(0, 1));
    ui::test::press_key(view, Qt::Key_F2);
    QWidget* editor = QApplication::focusWidget();
    ASSERT_NE(editor, &view);
    ui::test::press_key(*editor, Qt::Key_A, Qt::ControlModifier);
    type(*editor, "0711 \u0434\u043e\u0431. 12");
    ui::test::press_key(*editor, Qt::Key_Return);
  }
  form.PageControl1.setCurrentIndex(3);
  ui::test::settle();
  type(form.DBMemo1, "\u0417\u0432\u043e\u043d\u043e\u043a");
  ui::test::focus(form.DBGrid4.View());
  b1_->postall();
  ASSERT_EQ(messages.messages().size(), 3u);
  EXPECT_EQ(messages.messages()[1], verlust + " \u0434 \u043e \u0431" + hinweis);
  EXPECT_EQ(messages.messages()[2], verlust + " \u0417 \u0432 \u043e \u043d \u043a" + hinweis);
  EXPECT_EQ(stored("SELECT telefon FROM ktel WHERE ktonr=60"), "0711 ???. 12");
  EXPECT_EQ(stored("SELECT notiz FROM knot WHERE ktonr=60"), "??????");

  // Closed, the form leaves the tables' entry events as they were.
  form_->Hide();
  ui::test::settle();
  form_.reset();
  ASSERT_TRUE(b1_->KK.Locate("Nr", TVariant(60), {}));
  b1_->KK.Edit();
  b1_->KK.FieldByName("Name1").SetText("\u0418");
  b1_->KK.Post();
  EXPECT_EQ(messages.messages().size(), 3u);
  EXPECT_EQ(stored("SELECT name1 FROM kk WHERE nr=60"), "?");
}

TEST_F(PartyForm, EachMandateGetsItsOwnReferenceAndOnlyWhatTheFileSends) {
  add({90, "Mandat", "", "MANDAT"});
  add_bank(90, "0532013000", "37040044");
  add({91, "Anders", "", "ANDERS"});
  add_bank(91, "0532013000", "37040044");
  TKundenLieferanten& form = open(90);
  form.PageControl1.setCurrentIndex(1);
  ui::test::settle();
  // Two new mandates on one connection on one day.
  form.BitBtn9.click();
  ui::test::settle();
  form.BitBtn9.click();
  ui::test::settle();
  const std::string nr = std::to_string(b1_->KBK.FieldByName("Nr").AsInteger());
  const std::string tag = FormatDateTime("yyyymmdd", Date());
  const auto references = [](const std::string& connection) {
    std::vector<std::string> found;
    const auto query = data::company_query("SELECT mandat FROM kmandate WHERE nr=" + connection + " ORDER BY mnr");
    for (query->Open(); !query->Eof(); query->Next()) found.push_back(query->Fields()[0].AsString());
    return found;
  };
  EXPECT_EQ(references(nr), (std::vector<std::string>{tag + "X" + nr, tag + "X" + nr + "N2"}));

  // A reference the file would send without its hyphens, and one another
  // mandate has: refused with the reason, the stored one stays.
  const struct {
    std::string typed, message;
  } refused[] = {
      {"KW-2026-001",
       "Die Mandatsreferenz KW-2026-001 darf nur Buchstaben A bis Z und Ziffern enthalten (ohne Umlaute, Leer- und "
       "Sonderzeichen), weil die Lastschriftdatei alle anderen Zeichen weglässt."},
      {tag + "X" + nr, "Die Mandatsreferenz " + tag + "X" + nr + " ist schon für ein anderes Mandat vergeben."},
  };
  for (const auto& r : refused) {
    data::testing::message_recorder messages;
    retype(form.DBEdit26, r.typed);
    ui::test::focus(form.DBEdit27);
    ui::test::focus(form.BitBtn5);
    ui::test::settle();
    EXPECT_EQ(messages.messages(), std::vector<std::string>{r.message});
    b1_->KMANDATE.Cancel();
    EXPECT_EQ(references(nr), (std::vector<std::string>{tag + "X" + nr, tag + "X" + nr + "N2"}));
  }
  retype(form.DBEdit26, "KW2026001");
  ui::test::focus(form.DBEdit27);
  ui::test::focus(form.BitBtn5);
  ui::test::settle();
  EXPECT_EQ(references(nr), (std::vector<std::string>{tag + "X" + nr, "KW2026001"}));
}

TEST_F(PartyForm, JumpShowsTheNearestNumberAtOrAboveAfterTheWait) {
  add({10, "Zehn", "", "ZEHN"});
  add({15, "Fünfzehn", "", "FUENFZEHN"});
  add({20, "Zwanzig", "", "ZWANZIG"});
  TKundenLieferanten& form = open(10);
  form.BitBtn47.click();
  ui::test::settle();
  ASSERT_TRUE(form.Edit1.isVisible());
  EXPECT_EQ(form.Edit1.text().toStdString(), "10");
  retype(form.Edit1, "12");
  EXPECT_TRUE(form.Timer1.Active());
  EXPECT_EQ(b1_->KK.FieldByName("Nr").AsInteger(), 10);
  form.Timer1Timer();
  ui::test::settle();
  EXPECT_FALSE(form.Timer1.Active());
  EXPECT_EQ(b1_->KK.FieldByName("Nr").AsInteger(), 15);
  EXPECT_EQ(form.Edit1.text().toStdString(), "15");
  // An existing number shows at once; text that is no number is ignored.
  retype(form.Edit1, "20");
  EXPECT_FALSE(form.Timer1.Active());
  EXPECT_EQ(b1_->KK.FieldByName("Nr").AsInteger(), 20);
  retype(form.Edit1, "x");
  EXPECT_FALSE(form.Timer1.Active());
  EXPECT_EQ(b1_->KK.FieldByName("Nr").AsInteger(), 20);
  // Leaving the edit hides it.
  ui::test::focus(form.BitBtn5);
  EXPECT_FALSE(form.Edit1.isVisible());
}

TEST_F(PartyForm, SignedUsableMandatesSetTheFlagAndTheButtonFollowsTheKind) {
  struct row {
    int art;
    bool signed_mandate;
    bool eeliegtvor;
    const char* button;
  };
  const row rows[] = {
      {6, true, false, nullptr},
      {5, true, true, "Umst.mitteilung"},
      {3, false, false, "Mandatserteil."},
      {3, true, true, nullptr},
  };
  int nr = 50;
  for (const row& r : rows) {
    (void)r;
    add({nr, "Mandat", "", "MANDAT"});
    add_bank(nr++, "0532013000", "37040044");
  }
  TKundenLieferanten& form = open(50);
  form.PageControl1.setCurrentIndex(1);
  nr = 50;
  for (const row& r : rows) {
    ASSERT_TRUE(b1_->KK.Locate("Nr", TVariant(nr), {}));
    ui::test::settle();
    EXPECT_FALSE(form.DBCtrlGrid2.isVisible());
    EXPECT_TRUE(form.BitBtn9.isVisible());
    form.BitBtn9.click();
    ui::test::settle();
    TVDRTable& mandate = b1_->KMANDATE;
    mandate.Edit();
    mandate.FieldByName("Art").SetAsInteger(r.art);
    if (r.signed_mandate) mandate.FieldByName("SignDate").SetAsDateTime(data::testing::fixture_now() - 3);
    mandate.Post();
    ui::test::settle();
    EXPECT_EQ(stored("SELECT eeliegtvor FROM kbk WHERE ktonr=" + std::to_string(nr)) == "True", r.eeliegtvor)
        << r.art;
    EXPECT_EQ(form.BitBtn10.isVisible(), r.button != nullptr) << r.art;
    if (r.button) {
      EXPECT_EQ(form.BitBtn10.text().toStdString(), r.button);
    }
    ++nr;
  }
}

// Every page of a party with a bank connection and a mandate being
// entered, at the size the form opens with: nothing overlaps, nothing is
// cut, no control reaches past its page (the page checked on its own, as
// the window's check does not look into the tab control's pages).
TEST_F(PartyForm, EveryPageWithAMandateBeingEnteredFitsTheWindow) {
  add({80, "Passt", "", "PASST"});
  add_bank(80, "0532013000", "37040044");
  TKundenLieferanten& form = open(80);
  form.PageControl1.setCurrentIndex(1);
  ui::test::settle();
  form.BitBtn9.click();
  ui::test::settle();
  retype(form.DBEdit26, "M80");
  ASSERT_TRUE(form.DBCtrlGrid2.isVisible());
  ASSERT_TRUE(form.BitBtn47.isVisible());
  const std::filesystem::path grabs = std::filesystem::path(ZR_ARTEFACTS);
  std::filesystem::create_directories(grabs);
  for (int page = 0; page < form.PageControl1.count(); ++page) {
    SCOPED_TRACE(form.PageControl1.tabText(page).toStdString());
    form.PageControl1.setCurrentIndex(page);
    ui::test::settle();
    EXPECT_EQ(ui::test::layout_faults(form), std::vector<std::string>{});
    EXPECT_EQ(ui::test::layout_faults(*form.PageControl1.currentWidget()), std::vector<std::string>{});
    EXPECT_TRUE(ui::test::save_png(form, (grabs / ("KundenLieferanten_Seite" + std::to_string(page + 1) + ".png")).string()));
  }
}

// The caption of the mandate area is its own text under the mandate grid:
// it shows while the bank connection has no mandate, and nothing of it
// shows through the grid once a mandate is being entered.
TEST_F(PartyForm, TheNoMandateCaptionShowsOnlyWhileThereIsNoMandate) {
  add({85, "Mandat", "", "MANDAT"});
  add_bank(85, "0532013000", "37040044");
  TKundenLieferanten& form = open(85);
  form.PageControl1.setCurrentIndex(1);
  ui::test::settle();
  // Whether the caption changes the picture of the mandate area.
  auto caption_shows = [&form] {
    const std::string caption = form.Panel11.Caption();
    const QImage with = form.Panel11.grab().toImage();
    form.Panel11.SetCaption("");
    const QImage without = form.Panel11.grab().toImage();
    form.Panel11.SetCaption(caption);
    return with != without;
  };
  ASSERT_TRUE(form.Panel11.isVisible());
  ASSERT_EQ(form.Panel11.Caption(), "Kein SEPA Mandat verzeichnet");
  EXPECT_TRUE(caption_shows());
  form.BitBtn9.click();
  ui::test::settle();
  ui::test::focus(form.DBEdit26);
  ui::test::type_text(form.DBEdit26, "85");
  ASSERT_EQ(b1_->KMANDATE.State(), dsEdit);
  EXPECT_FALSE(caption_shows()) << "the caption shows through the mandate rows";
  // Leaving the signing date writes the row.
  ui::test::focus(form.DBEdit27);
  ui::test::focus(form.BitBtn5);
  ui::test::settle();
  ASSERT_EQ(b1_->KMANDATE.State(), dsBrowse);
  EXPECT_FALSE(caption_shows());
}

TEST_F(PartyForm, PartyWithoutBankConnectionShowsNoMandateArea) {
  add({60, "Ohne", "", "OHNE"});
  TKundenLieferanten& form = open(60);
  form.PageControl1.setCurrentIndex(1);
  ui::test::settle();
  EXPECT_FALSE(form.Panel11.isVisible());
  EXPECT_FALSE(form.Label70.isVisible());
  EXPECT_FALSE(form.BitBtn9.isVisible());
  EXPECT_FALSE(form.BitBtn10.isVisible());
}

TEST_F(PartyForm, DeleteAsksByNameAndTakesTheRowsWithIt) {
  add({70, "Weg", "Damit", "WEG"});
  add_bank(70, "1", "37040044");
  TKundenLieferanten& form = open(70);
  ui::DialogScript script;
  script.answer("Wollen Sie \"Weg Damit\" löschen?", mrNo).answer("Wollen Sie \"Weg Damit\" löschen?", mrYes);
  form.BitBtn6.click();
  ui::test::settle();
  EXPECT_EQ(stored("SELECT nr FROM kk WHERE nr=70"), "70");
  form.BitBtn6.click();
  ui::test::settle();
  EXPECT_EQ(stored("SELECT nr FROM kk WHERE nr=70"), "<none>");
  EXPECT_EQ(stored("SELECT ktonr FROM kbk WHERE ktonr=70"), "<none>");
  script.verify();
}

TEST_F(PartyForm, APartyWithDocumentsOrPaymentsIsNotDeletedAndItsNumberNotReused) {
  add({5, "Fünf", "", "FUENF"});
  add({6, "Sechs", "", "SECHS"});
  TC1& c1 = company_.c1();
  c1.VK.Append();
  c1.VK.FieldByName("Nr").SetAsInteger(900);
  c1.VK.FieldByName("Kunde").SetAsInteger(6);
  c1.VK.Post();
  c1.VKZST.Append();
  c1.VKZST.FieldByName("Nr").SetAsInteger(1);
  c1.VKZST.FieldByName("Kunde").SetAsInteger(6);
  c1.VKZST.Post();
  // A payment left behind by a party deleted long ago holds number 7.
  c1.VKZST.Append();
  c1.VKZST.FieldByName("Nr").SetAsInteger(2);
  c1.VKZST.FieldByName("Kunde").SetAsInteger(7);
  c1.VKZST.Post();
  TKundenLieferanten& form = open(6);
  {
    ui::DialogScript script;
    script.answer("\"Sechs \" kann nicht gelöscht werden, denn zu der Nummer 6 gibt es noch Verkaufsvorgänge (1), "
                  "Zahlungseingänge (1). Die Nummer bleibt belegt, damit nichts davon an einen anderen Kunden oder "
                  "Lieferanten geht.",
                  mrOk);
    form.BitBtn6.click();
    ui::test::settle();
    script.verify();
  }
  EXPECT_EQ(stored("SELECT nr FROM kk WHERE nr=6"), "6");
  form.BitBtn5.click();
  ui::test::settle();
  EXPECT_EQ(b1_->KK.FieldByName("Nr").AsInteger(), 8);
  b1_->KK.Cancel();
}

TEST_F(PartyForm, TheRegistryMakesTheFormAndThePortFollowsIt) {
  add({1, "Eins", "", "EINS"});
  b1_ = std::make_unique<TB1>();
  b1_->B1Create();
  masterdata::formulare_registrieren();
  std::unique_ptr<mainwindow::formular> form = mainwindow::erzeuge_formular(mainwindow::kTKundenLieferanten);
  ASSERT_TRUE(form);
  EXPECT_EQ(form->fenster().Caption(), "Kunden und Lieferanten");
  EXPECT_EQ(KundenLieferanten, dynamic_cast<data::party_form_port*>(form.get()));
  form.reset();
  EXPECT_EQ(KundenLieferanten, nullptr);
}

// The first party of an empty company is typed into visible pages, on a
// window whose top row fits at the size it opens with.
TEST_F(PartyForm, TheFirstPartyOfAnEmptyCompanyIsEnteredOnVisiblePages) {
  TKundenLieferanten& form = open();
  EXPECT_FALSE(form.PageControl1.isVisible());
  form.BitBtn5.click();
  ui::test::settle();
  EXPECT_TRUE(form.PageControl1.isVisible());
  type(form.DBEdit1, "Erster Kunde");
  form.BitBtn5.click();
  ui::test::settle();
  EXPECT_TRUE(form.PageControl1.isVisible());
  EXPECT_EQ(stored("SELECT name1 FROM kk WHERE nr=1"), "Erster Kunde");
  const std::filesystem::path grabs = std::filesystem::path(ZR_ARTEFACTS);
  std::filesystem::create_directories(grabs);
  EXPECT_TRUE(ui::test::save_png(form, (grabs / "KundenLieferanten_neu.png").string()));
}

TEST_F(PartyForm, ThePopupMenuAppendsAndDeletesARowOfTheGridsTable) {
  add({80, "Raster", "", "RASTER"});
  TKundenLieferanten& form = open(80);
  struct row {
    QWidget* grid;
    TVDRTable* dataset;
    const char* table;
    const char* key;
  };
  const row rows[] = {
      {&form.DBGrid2.View(), &b1_->KTEL, "ktel", "ktonr"},
      {&form.DBGrid3.View(), &b1_->KAN, "kan", "ktonr"},
      {&form.DBGrid4.View(), &b1_->KNOT, "knot", "ktonr"},
      {&form.DBCtrlGrid1, &b1_->KBK, "kbk", "ktonr"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.table);
    const std::string count = std::string("SELECT COUNT(*) FROM ") + r.table + " WHERE " + r.key + "=80";
    const std::string before = stored(count);
    for (QAction* action : {form.Datensatzhinzufgen1, form.Datensatzlschen1}) {
      // A right click on a table grid reaches it through its viewport.
      auto* area = qobject_cast<QAbstractScrollArea*>(r.grid);
      QWidget* target = area != nullptr ? area->viewport() : r.grid;
      QContextMenuEvent menu(QContextMenuEvent::Mouse, QPoint(5, 5), target->mapToGlobal(QPoint(5, 5)));
      QCoreApplication::sendEvent(target, &menu);
      ui::test::settle();
      ASSERT_TRUE(form.PopupMenu1.isVisible());
      action->trigger();
      form.PopupMenu1.hide();
      ui::test::settle();
      if (action == form.Datensatzhinzufgen1) {
        ASSERT_EQ(r.dataset->State(), dsInsert);
        r.dataset->Post();
        EXPECT_EQ(std::stoi(stored(count)), std::stoi(before) + 1);
      }
    }
    EXPECT_EQ(stored(count), before);
  }
}

TEST_F(PartyForm, AClickOnACaptionFocusesItsField) {
  add({81, "Beschriftung", "", "BESCHRIFTUNG"});
  TKundenLieferanten& form = open(81);
  ui::test::focus(form.BitBtn5);
  int clicked = 0;
  for (QLabel* label : form.TabSheet1.findChildren<QLabel*>()) {
    QWidget* field = label->buddy();
    if (field == nullptr || !field->isVisible()) continue;
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), label->mapToGlobal(QPointF(2, 2)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(label, &press);
    ui::test::settle();
    EXPECT_TRUE(field->hasFocus()) << label->text().toStdString();
    ++clicked;
  }
  EXPECT_GE(clicked, 8);
}

TEST_F(PartyForm, EnteringThePhoneGridOnARowWithoutLabelSelectsTheLabelColumn) {
  add({82, "Telefon", "", "TELEFON"});
  TKundenLieferanten& form = open(82);
  QTableView& view = form.DBGrid2.View();
  b1_->KTEL.Append();
  b1_->KTEL.FieldByName("Telefon").SetAsString("0711 1");
  b1_->KTEL.Post();
  for (auto [label, column] : {std::pair{"Büro", 1}, std::pair{"", 0}}) {
    SCOPED_TRACE(label);
    b1_->KTEL.Edit();
    b1_->KTEL.FieldByName("TelBez").SetAsString(label);
    b1_->KTEL.Post();
    ui::test::focus(form.DBEdit1);
    view.setCurrentIndex(view.model()->index(0, 1));
    ui::test::focus(view);
    EXPECT_EQ(form.DBGrid2.SelectedIndex(), column);
  }
}

TEST_F(PartyForm, TheFocusedBankFieldIsNavyUnderAWhiteHeaderSection) {
  add({83, "Bankfeld", "", "BANKFELD"});
  add_bank(83, "0532013000", "37040044");
  TKundenLieferanten& form = open(83);
  form.PageControl1.setCurrentIndex(1);
  ui::test::settle();
  const QColor navy(0, 0, 128);
  auto section_colour = [&](int section) {
    const QImage image = form.HeaderControl1.grab().toImage();
    return image.pixelColor(form.HeaderControl1.SectionLeft(section) + 3, 3);
  };
  for (auto [edit, section] : {std::pair{&form.DBEdit23, 3}, std::pair{&form.DBEdit21, 1}}) {
    SCOPED_TRACE(section);
    ui::test::focus(*edit);
    EXPECT_EQ(edit->palette().color(QPalette::Text), navy);
    for (int other = 0; other < 6; ++other) {
      EXPECT_EQ(section_colour(other) == QColor(Qt::white), other == section) << other;
    }
  }
  EXPECT_EQ(form.DBEdit23.palette().color(QPalette::Text), QColor(Qt::black));
  ui::test::focus(form.BitBtn5);
  EXPECT_EQ(form.DBEdit21.palette().color(QPalette::Text), QColor(Qt::black));
  for (int other = 0; other < 6; ++other) EXPECT_NE(section_colour(other), QColor(Qt::white)) << other;
}

}  // namespace


namespace {

// The signing date of a mandate typed, then one click on "liegt vor": the
// press takes the focus from the date, which stores the mandate and lets
// the form tick the box from it before the button comes up; the click
// still ticks what the person saw unticked, and that is stored.
TEST_F(PartyForm, OneClickTicksLiegtVorRightAfterTheSigningDate) {
  add({96, "Klick", "", "KLICK"});
  add_bank(96, "0532013000", "37040044");
  TKundenLieferanten& form = open(96);
  form.PageControl1.setCurrentIndex(1);
  ui::test::settle();
  form.BitBtn9.click();
  ui::test::settle();
  b1_->KMANDATE.Edit();
  b1_->KMANDATE.FieldByName("Art").SetAsInteger(3);
  retype(form.DBEdit26, "M96");
  retype(form.DBEdit27, DateToStr(data::testing::fixture_now() - 3));
  ASSERT_FALSE(form.DBCheckBox10.isChecked());
  QWindow* window = form.windowHandle();
  const QPoint at = form.DBCheckBox10.mapTo(&form, QPoint(8, form.DBCheckBox10.height() / 2));
  QTest::mousePress(window, Qt::LeftButton, {}, at);
  ui::test::settle();
  EXPECT_TRUE(form.DBCheckBox10.hasFocus());
  QTest::mouseRelease(window, Qt::LeftButton, {}, at);
  ui::test::settle();
  EXPECT_TRUE(form.DBCheckBox10.isChecked());
  fertig();
  EXPECT_EQ(stored("SELECT eeliegtvor FROM kbk WHERE ktonr=96"), "True");
}

}  // namespace

namespace {

// A customer typed whole before anything of it is stored, as a person
// goes through the form: master data and address, on the bank page a row
// added through the grid's pop-up menu with account and bank code (IBAN,
// BIC and bank filled in), a new mandate, its signing date, "liegt vor"
// clicked straight from the date (press and release come before the form's
// own work on leaving the date runs), dunning "Standard", "Fertig". The
// session's own writes never meet as another workplace's: no message, the
// form closes, everything is stored.
TEST_F(PartyForm, ACustomerTypedWholeBeforeItsFirstSaveIsStoredByFertig) {
  TKundenLieferanten& form = open();
  form.BitBtn5.click();
  ui::test::settle();
  type(form.DBEdit1, "Neukunde");
  type(form.DBEdit6, "Hauptstr. 1");
  type(form.DBEdit7, "70173");
  type(form.DBEdit8, "Stuttgart");
  form.PageControl1.setCurrentIndex(1);
  ui::test::settle();
  QContextMenuEvent menu(QContextMenuEvent::Mouse, QPoint(5, 5), form.DBCtrlGrid1.mapToGlobal(QPoint(5, 5)));
  QCoreApplication::sendEvent(&form.DBCtrlGrid1, &menu);
  ui::test::settle();
  form.Datensatzhinzufgen1->trigger();
  form.PopupMenu1.hide();
  ui::test::settle();
  type(form.DBEdit21, "532013000");
  type(form.DBEdit22, "37040044");
  ui::test::focus(form.DBEdit23);
  ui::test::settle();
  EXPECT_EQ(form.DBEdit23.text().toStdString(), "DE89370400440532013000");
  form.BitBtn9.click();
  ui::test::settle();
  const std::string signed_on = DateToStr(data::testing::fixture_now() - 3);
  type(form.DBEdit27, signed_on);
  QTest::mouseClick(form.windowHandle(), Qt::LeftButton, {},
                    form.DBCheckBox10.mapTo(&form, QPoint(8, form.DBCheckBox10.height() / 2)));
  ui::test::settle();
  EXPECT_TRUE(form.DBCheckBox10.isChecked());
  ui::test::focus(form.DBComboBox5);
  while (form.DBComboBox5.currentText() != "Standard" && form.DBComboBox5.currentIndex() + 1 < form.DBComboBox5.count())
    ui::test::press_key(form.DBComboBox5, Qt::Key_Down);
  ASSERT_EQ(form.DBComboBox5.currentText().toStdString(), "Standard");
  fertig();
  EXPECT_EQ(company_.messages(), std::vector<std::string>{});
  EXPECT_FALSE(form.isVisible());
  EXPECT_EQ(stored("SELECT name1 FROM kk WHERE nr=1"), "Neukunde");
  EXPECT_EQ(stored("SELECT mahnkondition FROM kk WHERE nr=1"), "0");
  EXPECT_EQ(stored("SELECT ort FROM kadr WHERE nr=1"), "Stuttgart");
  EXPECT_EQ(stored("SELECT iban FROM kbk WHERE ktonr=1"), "DE89370400440532013000");
  EXPECT_EQ(stored("SELECT eeliegtvor FROM kbk WHERE ktonr=1"), "True");
  EXPECT_EQ(stored("SELECT COUNT(*) FROM kmandate WHERE NOT(signdate IS NULL)"), "1");
  for (TVDRTable* table : b1_->tables()) EXPECT_EQ(table->State(), dsBrowse) << table->Name();
}

// A changed bank code on a stored bank row: IBAN, BIC and bank name the
// form derived follow it; an IBAN typed by hand that no longer holds the
// code is told once before the row is stored, and stays as typed.
TEST_F(PartyForm, AChangedBankCodeDerivesTheBankAgainOrSaysTheIbanDisagrees) {
  add({97, "Bankwechsel", "", "BANKWECHSEL"});
  TKundenLieferanten& form = open(97);
  form.PageControl1.setCurrentIndex(1);
  ui::test::settle();
  b1_->KBK.Append();
  ui::test::settle();
  type(form.DBEdit21, "532013000");
  type(form.DBEdit22, "37040044");
  ui::test::focus(form.DBEdit20);
  ui::test::settle();
  b1_->postall();
  ASSERT_EQ(stored("SELECT iban FROM kbk WHERE ktonr=97"), "DE89370400440532013000");
  retype(form.DBEdit22, "10000000");
  ui::test::focus(form.DBEdit20);
  ui::test::settle();
  b1_->postall();
  const std::string where = " FROM kbk WHERE ktonr=97";
  EXPECT_EQ(stored("SELECT iban" + where), "DE98100000000532013000");
  EXPECT_EQ(stored("SELECT bic" + where), "MARKDEF1100");
  EXPECT_EQ(stored("SELECT bankname" + where), "Bundesbank");
  EXPECT_EQ(company_.messages(), std::vector<std::string>{});

  // The IBAN typed by hand: the bank code no longer derives it.
  retype(form.DBEdit23, "DE89370400440532013000");
  ui::test::focus(form.DBEdit20);
  ui::test::settle();
  const std::string told =
      "IBAN und Bankverbindung passen nicht zusammen: Die IBAN DE89370400440532013000 passt nicht zur Bankleitzahl "
      "10000000 (sie enthält die Bankleitzahl 37040044). Bitte prüfen Sie IBAN, Bankleitzahl und Konto.";
  EXPECT_EQ(company_.messages(), std::vector<std::string>{told});
  EXPECT_EQ(stored("SELECT iban" + where), "DE98100000000532013000") << "told before it is stored";
  // Leaving the account as it was tells nothing again.
  ui::test::focus(form.DBEdit21);
  ui::test::focus(form.DBEdit20);
  ui::test::settle();
  EXPECT_EQ(company_.messages(), std::vector<std::string>{told});
  b1_->postall();
  EXPECT_EQ(stored("SELECT iban" + where), "DE89370400440532013000");
  EXPECT_EQ(stored("SELECT blz" + where), "10000000");
}

// One click on "liegt vor" straight from a bank field, before any mandate
// is signed: leaving the field runs the form's bank rules after the click,
// and they leave the tick by hand alone; it is stored without a message.
TEST_F(PartyForm, OneClickFromABankFieldTicksLiegtVorAndTheTickIsStored) {
  add({98, "Haken", "", "HAKEN"});
  add_bank(98, "0532013000", "37040044");
  TKundenLieferanten& form = open(98);
  form.PageControl1.setCurrentIndex(1);
  ui::test::settle();
  retype(form.DBEdit24, "COBADEFFXXX");
  QTest::mouseClick(form.windowHandle(), Qt::LeftButton, {},
                    form.DBCheckBox10.mapTo(&form, QPoint(8, form.DBCheckBox10.height() / 2)));
  ui::test::settle();
  EXPECT_TRUE(form.DBCheckBox10.isChecked());
  fertig();
  EXPECT_EQ(company_.messages(), std::vector<std::string>{});
  EXPECT_EQ(stored("SELECT eeliegtvor FROM kbk WHERE ktonr=98"), "True");
  EXPECT_EQ(stored("SELECT bic FROM kbk WHERE ktonr=98"), "COBADEFFXXX");
}

}  // namespace
