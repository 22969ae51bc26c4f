// The sales position grid over one company: the record pop-up with the
// group delete, the arrow keys of the fields, the enter and leave handlers,
// the serial-number form, and the series customer list of message 1026.

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QPainter>

#include "app/mainwindow/Formulare.h"
#include "app/mainwindow/tests/MainWindowTest.h"
#include "app/rules/Tracking.h"
#include "app/rules/testing/SalesRows.h"
#include "platform/ui/EventGuard.h"

namespace {

constexpr const char* kGeliefertFrage =
    "Diese Position wurde dem Auftraggeber bereits geliefert und ist darum für Änderungen gesperrt. Wollen Sie "
    "die Sperre aufheben?";

// The serial-number form of a later folder: records what the caller set.
struct snr_record {
  std::string artikel;
  mainwindow::seriennummern_belege belege;
  bool set = false;
};

class recorded_snr_form : public TForm, public mainwindow::seriennummern_formular {
 public:
  explicit recorded_snr_form(snr_record& record) : record_(record) { SetName("TA41"); }
  TForm& fenster() override { return *this; }
  void setze(const std::string& artikel, const mainwindow::seriennummern_belege& belege) override {
    record_ = {artikel, belege, true};
  }

 private:
  snr_record& record_;
};

// Articles of an operation's positions, in the order the view shows them.
std::vector<std::string> articles(TDataSet& positions) {
  std::vector<std::string> shown;
  for (positions.First(); !positions.Eof(); positions.Next())
    shown.push_back(positions.FieldByName("Artikel").AsString());
  return shown;
}

// Stored positions of an operation, read from the database itself, by
// title.
std::vector<std::string> stored_articles(int vg) {
  std::vector<std::string> stored;
  for (const rules::position& p : rules::positions_by_group("vkpos", vg)) stored.push_back(p.artikel);
  return stored;
}

class A1PositionGrid : public mainwindow::testing::main_window_test<A1PositionGrid> {
 public:
  static void seed(TC1& c1) {
    // Two titles, their positions interleaved; the first position of "Titel A"
    // is delivered, so its delete asks to lift the lock.
    for (int vg : {21, 22, 23}) {
      rules::testing::add_operation(c1, vg);
      rules::testing::add_position(c1, vg, 1, "Titel A", "100", 1, 5);
      rules::testing::add_position(c1, vg, 2, "Titel B", "200", 1, 5);
      rules::testing::add_position(c1, vg, 1, "Titel A", "101", 1, 5);
      rules::testing::add_position(c1, vg, 2, "Titel B", "201", 1, 5);
      rules::testing::add_position(c1, vg, 1, "Titel A", "102", 1, 5);
      rules::testing::add_delivery_note(c1, vg, 500 + vg, EncodeDate(2026, 2, 1));
      c1.VKART.Append();
      c1.VKART.FieldByName("Artikel").SetAsString("100");
      c1.VKART.FieldByName("UPosNr").SetAsInteger(1);
      c1.VKART.FieldByName("VK").SetAsInteger(vg);
      c1.VKART.FieldByName("Lieferung").SetAsString(" " + std::to_string(500 + vg) + "(1)");
      c1.VKART.Post();
    }
    rules::testing::add_operation(c1, 30);
    for (const char* artikel : {"300", "301", "302"}) rules::testing::add_position(c1, 30, 1, "", artikel, 1, 5);
    rules::testing::add_operation(c1, 33);
    for (const char* artikel : {"330", "331", "332"}) rules::testing::add_position(c1, 33, 1, "", artikel, 1, 5);
    // One delivered position and two plain ones for "-".
    rules::testing::add_operation(c1, 34);
    for (const char* artikel : {"340", "341", "342"}) rules::testing::add_position(c1, 34, 1, "", artikel, 1, 5);
    rules::testing::add_delivery_note(c1, 34, 534, EncodeDate(2026, 2, 1));
    c1.VKART.Append();
    c1.VKART.FieldByName("Artikel").SetAsString("340");
    c1.VKART.FieldByName("UPosNr").SetAsInteger(1);
    c1.VKART.FieldByName("VK").SetAsInteger(34);
    c1.VKART.FieldByName("Lieferung").SetAsString(" 534(1)");
    c1.VKART.Post();
    rules::testing::add_operation(c1, 31);
    rules::testing::add_operation(c1, 32, 1);
    rules::testing::add_position(c1, 32, 1, "", "320", 1, 5);
    c1.KK.Append();
    c1.KK.FieldByName("Nr").SetAsInteger(501);
    c1.KK.FieldByName("Name1").SetAsString("Berger");
    c1.KK.FieldByName("Name2").SetAsString("Einkauf");
    c1.KK.Post();
  }

 protected:
  void go_to_article(const std::string& artikel) {
    ASSERT_TRUE(module_->VKPOS.Locate("Artikel", TVariant(artikel), {}));
    ui::test::settle();
  }
  // Opens the pop-up of control as a right click does.
  static void open_popup(QWidget& control) {
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(4, 4), control.mapToGlobal(QPoint(4, 4)));
    QApplication::sendEvent(&control, &event);
    ui::test::settle();
  }
  static TColor font_of(const QWidget& widget) { return ui::from_qcolor(widget.palette().color(QPalette::Text)); }
};

TEST_F(A1PositionGrid, GroupDeleteTakesEveryPositionOfTheTitleAndSkipsARefusedOne) {
  struct Case {
    int vg;
    TModalResult lift_lock;
    std::vector<std::string> left;
  };
  for (const Case& c : {Case{21, mrYes, {"200", "201"}}, Case{22, mrNo, {"100", "200", "201"}}}) {
    SCOPED_TRACE(c.vg);
    show_operation(c.vg);
    go_to_article("102");
    ui::test::focus(window_->VKUPos);
    open_popup(window_->VKUPos);
    ASSERT_TRUE(window_->PopupMenu1.isVisible());
    ui::DialogScript script;
    script.answer(kGeliefertFrage, c.lift_lock);
    window_->Datensatzloeschen1->trigger();
    window_->PopupMenu1.close();
    ui::test::settle();
    EXPECT_TRUE(script.done());
    EXPECT_EQ(window_->VKlastuposnr, 1);
    // Once "Titel A" is gone the titles are numbered again and "Titel B"
    // becomes group 1; its positions stay all the same.
    EXPECT_EQ(stored_articles(c.vg), c.left);
    EXPECT_EQ(articles(module_->VKPOS), c.left);
    EXPECT_EQ(rules::testing::tracking(company_->c1(), c.vg, 1, "100", "Lieferung"),
              c.lift_lock == mrYes ? "-" : " " + std::to_string(500 + c.vg) + "(1)");
  }
}

TEST_F(A1PositionGrid, GroupDeleteFailingPartWayKeepsEveryPosition) {
  show_operation(23);
  go_to_article("101");
  int deleted = 0;
  module_->VKPOS.BeforeDelete = [&deleted, rules = module_->VKPOS.BeforeDelete](TDataSet& d) {
    rules(d);
    if (++deleted == 2) throw EDatabaseError("Zeile gesperrt");
  };
  ui::test::focus(window_->VKUPos);
  {
    ui::DialogScript script;
    script.answer(kGeliefertFrage, mrYes);
    script.answer("Zeile gesperrt", mrOk);
    window_->Datensatzloeschen1->trigger();
    ui::test::settle();
    EXPECT_TRUE(script.done());
  }
  EXPECT_EQ(stored_articles(23), (std::vector<std::string>{"100", "101", "102", "200", "201"}));
  EXPECT_EQ(articles(module_->VKPOS), (std::vector<std::string>{"100", "200", "101", "201", "102"}));
  EXPECT_EQ(rules::testing::tracking(company_->c1(), 23, 1, "100", "Lieferung"), " 523(1)");
}

TEST_F(A1PositionGrid, MinusDeletesTheCurrentPositionAndKeepsARefusedOrFailedOne) {
  struct Case {
    std::string artikel;
    TModalResult lift_lock;  // mrNone: no question expected
    const char* error;       // a failure of the database, shown to the user
    std::vector<std::string> left;
  };
  show_operation(34);
  for (const Case& c : {Case{"340", mrNo, nullptr, {"340", "341", "342"}}, Case{"341", mrNone, nullptr, {"340", "342"}},
                        Case{"342", mrNone, "Zeile gesperrt", {"340", "342"}}}) {
    SCOPED_TRACE(c.artikel);
    go_to_article(c.artikel);
    const std::function<void(TDataSet&)> rules = module_->VKPOS.BeforeDelete;
    if (c.error != nullptr)
      module_->VKPOS.BeforeDelete = [rules, error = c.error](TDataSet& d) {
        rules(d);
        throw EDatabaseError(error);
      };
    {
      ui::DialogScript script;
      if (c.lift_lock != mrNone) script.answer(kGeliefertFrage, c.lift_lock);
      if (c.error != nullptr) script.answer(c.error, mrOk);
      window_->VKMinus.click();
      ui::test::settle();
      EXPECT_TRUE(script.done());
    }
    module_->VKPOS.BeforeDelete = rules;
    EXPECT_EQ(stored_articles(34), c.left);
    EXPECT_EQ(articles(module_->VKPOS), c.left);
    if (c.artikel != "341") {
      EXPECT_TRUE(window_->VKArtikel.hasFocus());
    }
  }
}

TEST_F(A1PositionGrid, PopupOutsideTheGroupLabelAppendsOrDeletesOneRecord) {
  show_operation(33);
  TA1& w = *window_;
  go_to_article("331");
  ui::test::focus(w.VKAnzahl);
  w.Datensatzloeschen1->trigger();
  ui::test::settle();
  EXPECT_EQ(stored_articles(33), (std::vector<std::string>{"330", "332"}));

  open_popup(w.DBCtrlGrid1);
  std::vector<QString> entries;
  for (const QAction* action : w.PopupMenu1.actions()) entries.push_back(action->text());
  EXPECT_EQ(entries, (std::vector<QString>{QString::fromUtf8("Datensatz hinzufügen"),
                                           QString::fromUtf8("Datensatz löschen")}));
  std::filesystem::create_directories(ZR_ARTEFACTS);
  // The pop-up is a window of its own; it is drawn into the page's grab
  // where it stands on the screen.
  QImage page = ui::test::grab(w);
  {
    QPainter painter(&page);
    painter.drawImage(w.mapFromGlobal(w.PopupMenu1.pos()), ui::test::grab(w.PopupMenu1));
  }
  EXPECT_TRUE(page.save(QString::fromStdString(std::string(ZR_ARTEFACTS) + "/sales_position_popup.png")));
  w.Datensatzhinzufuegen1->trigger();
  w.PopupMenu1.close();
  ui::test::settle();
  EXPECT_EQ(module_->VKPOS.State(), dsInsert);
  module_->VKPOS.Cancel();

  // A group delete while a new position is entered deletes nothing.
  module_->VKPOS.Append();
  ui::test::focus(w.VKUPos);
  w.Datensatzloeschen1->trigger();
  ui::test::settle();
  module_->VKPOS.Cancel();
  EXPECT_EQ(stored_articles(33), (std::vector<std::string>{"330", "332"}));
}

TEST_F(A1PositionGrid, ArrowKeysMoveThroughThePositionsAndAppendAtTheEnd) {
  TA1& w = *window_;
  struct Case {
    QWidget* field;
    std::string from;
    int key;
    std::string to;  // empty: a new position, entered in the article number
  };
  for (const Case& c : {Case{&w.VKAnzahl, "300", Qt::Key_Down, "301"}, Case{&w.VKSteuer, "301", Qt::Key_Down, "302"},
                        Case{&w.VKBezeichnung, "302", Qt::Key_Down, ""}, Case{&w.VKRabatt, "302", Qt::Key_Up, "301"},
                        Case{&w.VKArtikel, "301", Qt::Key_Up, "300"}, Case{&w.VKUPos, "300", Qt::Key_Up, "300"}}) {
    SCOPED_TRACE(c.from + " " + std::to_string(c.key));
    show_operation(30);
    go_to_article(c.from);
    ui::test::press_key(*c.field, c.key);
    if (c.to.empty()) {
      EXPECT_EQ(module_->VKPOS.State(), dsInsert);
      EXPECT_TRUE(w.VKArtikel.hasFocus());
      module_->VKPOS.Cancel();
    } else {
      EXPECT_EQ(module_->VKPOS.State(), dsBrowse);
      EXPECT_EQ(module_->VKPOS.FieldByName("Artikel").AsString(), c.to);
    }
  }
}

TEST_F(A1PositionGrid, EnteringAndLeavingFieldsColoursThemAndRefreshesOnceAfterEachExit) {
  TA1& w = *window_;
  show_operation(30);
  ui::test::focus(w.DBEdit10);
  EXPECT_EQ(font_of(w.VKArtikel), clTeal);
  ui::test::focus(w.VKAnzahl);
  EXPECT_TRUE(w.VKAnzahl.hasFocus());
  EXPECT_EQ(font_of(w.VKAnzahl), clNavy);
  EXPECT_EQ(w.VKAnzahl.selectedText(), w.VKAnzahl.text());

  // Leaving posts the refresh; the refresh leaves nothing behind for the
  // next exit, which refreshes again.
  int refreshes = 0;
  module_->VK.AfterRefresh = [&](TDataSet&) { ++refreshes; };
  module_->fbc = "4711";
  ui::test::focus(w.VKEinheit);
  EXPECT_EQ(font_of(w.VKAnzahl), clBlack);
  EXPECT_EQ(module_->fbc, "");
  EXPECT_EQ(refreshes, 1);
  EXPECT_FALSE(w.exiter);
  ui::test::focus(w.VKLpreis);
  EXPECT_EQ(refreshes, 2);
  EXPECT_EQ(font_of(w.VKEinheit), clBlack);
  EXPECT_EQ(font_of(w.VKLpreis), clNavy);
  // A field of the lower row leaves a barcode hit alone.
  ui::test::focus(w.VKRabatt);
  module_->fbc = "4711";
  ui::test::focus(w.VKEpreis);
  EXPECT_EQ(font_of(w.VKRabatt), clBlack);
  EXPECT_EQ(module_->fbc, "4711");
  // The article number goes back to teal.
  ui::test::focus(w.VKArtikel);
  ui::test::focus(w.VKBezeichnung);
  EXPECT_EQ(font_of(w.VKArtikel), clTeal);
}

// Tab from field to field in the grid brings the totals up to date with
// each field left, also right after a refresh, while the grid keeps the
// focus.
TEST_F(A1PositionGrid, TabInTheGridBringsTheTotalsUpToDate) {
  TA1& w = *window_;
  show_operation(33);
  module_->VKPOS.First();
  const std::string before = w.GesamtNetto.text().toStdString();
  ui::test::focus(w.VKArtikel);
  // Leaving the article number refreshes the operation once.
  ui::test::press_key(w.VKArtikel, Qt::Key_Tab);
  ASSERT_TRUE(w.VKAnzahl.hasFocus());
  EXPECT_EQ(w.GesamtNetto.text().toStdString(), before);
  w.VKAnzahl.selectAll();
  ui::test::type_text(w.VKAnzahl, "4");
  ui::test::press_key(w.VKAnzahl, Qt::Key_Tab);
  EXPECT_TRUE(w.VKEinheit.hasFocus());
  EXPECT_EQ(module_->VKPOS.State(), dsBrowse) << "the position left is stored";
  EXPECT_EQ(module_->VKPOS.FieldByName("Anzahl").AsFloat(), 4);
  EXPECT_NE(w.GesamtNetto.text().toStdString(), before);
  EXPECT_EQ(w.GesamtNetto.text().toStdString(), module_->VK.FieldByName("Gesamtnetto").DisplayText());
  module_->VKPOS.Edit();
  module_->VKPOS.FieldByName("Anzahl").SetAsFloat(1);
  module_->VKPOS.Post();
}

TEST_F(A1PositionGrid, EnteringTheGridStartsAPositionAndLeavingStoresATypedOne) {
  TA1& w = *window_;
  show_operation(31);
  ui::test::focus(w.DBEdit10);
  // Coming in on the read-only total sends the focus to the article number.
  w.VKGPreis.setFocus();
  EXPECT_EQ(module_->VKPOS.State(), dsInsert);
  EXPECT_TRUE(w.VKArtikel.hasFocus());
  // Untouched, the new position is not stored on the way out.
  w.DBEdit10.setFocus();
  EXPECT_EQ(module_->VKPOS.State(), dsInsert);
  module_->VKPOS.Cancel();

  show_operation(30);
  w.VKUPos.setFocus();
  EXPECT_TRUE(w.VKUPos.hasFocus());
  go_to_article("300");
  ui::test::type_text(w.VKAnzahl, "7");
  ASSERT_EQ(module_->VKPOS.State(), dsEdit);
  w.DBEdit10.setFocus();
  EXPECT_EQ(module_->VKPOS.State(), dsBrowse);
  EXPECT_EQ(module_->VKPOS.FieldByName("Anzahl").AsFloat(), 7);
  ui::test::settle();
}

TEST_F(A1PositionGrid, SerialNumberPanelOpensTheFormForThePositionsArticle) {
  snr_record record;
  session::registriere_modul(mainwindow::kTA41, [&record]() -> std::unique_ptr<session::sitzungsmodul> {
    return std::make_unique<recorded_snr_form>(record);
  });
  struct Case {
    int vg;
    std::string artikel;
    int vk, er;
  };
  for (const Case& c : {Case{30, "301", 30, 0}, Case{32, "320", 0, 32}}) {
    SCOPED_TRACE(c.vg);
    show_operation(c.vg);
    go_to_article(c.artikel);
    record = {};
    ui::DialogScript script;
    script.form("TA41", mrOk);
    ui::test::click(window_->VKSNR);
    EXPECT_TRUE(script.done());
    ASSERT_TRUE(record.set);
    EXPECT_EQ(record.artikel, c.artikel);
    const mainwindow::seriennummern_belege& b = record.belege;
    EXPECT_EQ(b.vk, c.vk);
    EXPECT_EQ(b.er, c.er);
    EXPECT_EQ(b.ek + b.pl + b.um + b.lv + b.ls + b.lp + b.vr, 0);
  }
  session::registriere_modul(mainwindow::kTA41, {});
  ui::DialogScript script;
  script.answer("Das Fenster TA41 ist in dieser Programmversion nicht vorhanden.", mrOk);
  ui::test::click(window_->VKSNR);
  EXPECT_TRUE(script.done());
}

TEST_F(A1PositionGrid, DoubleClickAndPopupOfTheArticleNumberOpenTheArticlePicker) {
  TA1& w = *window_;
  show_operation(30);
  const std::function<void()> openings[] = {
      [&w] {
        const QPointF at(4, 4);
        QMouseEvent click(QEvent::MouseButtonDblClick, at, w.VKArtikel.mapToGlobal(at), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&w.VKArtikel, &click);
      },
      [&w] {
        open_popup(w.VKArtikel);
        ASSERT_TRUE(w.ArtikelPopup.isVisible());
        w.Auswahlliste1->trigger();
        w.ArtikelPopup.close();
      }};
  for (const std::function<void()>& open : openings) {
    ui::DialogScript script;
    std::intptr_t tag = 0;
    script.form("E1", [&tag](TForm& form) {
      tag = form.Tag();
      form.SetModalResult(mrCancel);
    });
    open();
    ui::test::settle();
    EXPECT_TRUE(script.done());
    EXPECT_EQ(tag, reinterpret_cast<std::intptr_t>(static_cast<TForm*>(&w)));
  }
}

TEST_F(A1PositionGrid, SeriesCustomerCountFillsTheListOrLeavesSeriesMode) {
  TA1& w = *window_;
  show_operation(30);
  // Series mode as the key search leaves it: the hint covers the bottom
  // strip and "Dupl." reads "Einzel".
  const auto series_mode = [&w] {
    w.VKDupl.setText("Einzel");
    w.VKSerie.setChecked(true);
    w.Panel10.show();
    w.Serienkunden.clear();
    w.Serienkunden.addItems({"501", "999"});
  };
  series_mode();
  w.post(TA1::ZR_Serienliste, 2);
  ui::test::settle();
  ASSERT_EQ(w.Serienkunden.count(), 2);
  EXPECT_TRUE(w.Serienkunden.item(0)->text().startsWith("501  Berger, Einkauf, "));
  EXPECT_TRUE(w.Serienkunden.item(0)->isSelected());
  EXPECT_EQ(w.Serienkunden.item(1)->text(), "999");
  EXPECT_FALSE(w.Serienkunden.item(1)->isSelected());
  EXPECT_TRUE(w.Serienliste.isVisible());
  EXPECT_TRUE(w.Panel9.isVisible());
  EXPECT_TRUE(w.Anwenden.isEnabled());
  EXPECT_EQ(w.Panel10.Caption(), "Markieren Sie die Kunden und betätigen dann \"Anwenden\"");
  for (QPushButton* off : {&w.Angebot, &w.Lieferung, &w.Rechnung, &w.RechnungLieferung, &w.Zahlungseingang,
                           &w.VKVorlageHin, &w.VKPlus, &w.VKMinus})
    EXPECT_FALSE(off->isEnabled()) << off->text().toStdString();
  EXPECT_TRUE(w.Adressetikett.isEnabled());
  EXPECT_FALSE(w.DBCtrlGrid1.isEnabled());

  // No customer found: series mode ends while its hint is shown, not after.
  w.post(TA1::ZR_Serienliste, 0);
  ui::test::settle();
  EXPECT_EQ(w.VKDupl.text(), "Dupl.");
  EXPECT_FALSE(w.VKSerie.isChecked());
  EXPECT_FALSE(w.Serienliste.isVisible());
  EXPECT_FALSE(w.Panel10.isVisible());
  for (QPushButton* on : {&w.Angebot, &w.Rechnung, &w.VKPlus, &w.Loeschen, &w.Anwenden})
    EXPECT_TRUE(on->isEnabled()) << on->text().toStdString();
  EXPECT_TRUE(w.DBCtrlGrid1.isEnabled());

  series_mode();
  w.Panel10.hide();
  w.post(TA1::ZR_Serienliste, 0);
  ui::test::settle();
  EXPECT_EQ(w.VKDupl.text(), "Einzel");
  EXPECT_TRUE(w.VKSerie.isChecked());
}

}  // namespace

// A position the customer has got is refused with "Nein": the typed key is
// dropped, the position stays as it was, and "Neu" then starts a new
// operation as always.
TEST_F(A1PositionGrid, ARefusedLockKeepsThePositionAndNeuStartsANewOperation) {
  show_operation(34);
  const std::vector<std::string> positions = stored_articles(34);
  const int operations = module_->VK.RecordCount();
  go_to_article("340");
  const double before = module_->VKPOS.FieldByName("Anzahl").AsFloat();
  // Nothing may reach the application's last guard: the control takes the
  // refusal itself.
  std::vector<std::string> escaped;
  ui::set_failure_log([&escaped](const std::string& line) { escaped.push_back(line); });
  {
    ui::DialogScript script;
    script.answer(kGeliefertFrage, mrNo);
    ui::test::type_text(window_->VKAnzahl, "7");
    ui::test::press_key(window_->VKAnzahl, Qt::Key_Tab);
    script.verify();
  }
  EXPECT_EQ(module_->VKPOS.State(), dsBrowse);
  EXPECT_EQ(module_->VKPOS.FieldByName("Artikel").AsString(), "340");
  EXPECT_EQ(module_->VKPOS.FieldByName("Anzahl").AsFloat(), before);
  EXPECT_EQ(stored_articles(34), positions);
  for (const rules::position& p : rules::positions_by_group("vkpos", 34)) EXPECT_EQ(p.anzahl, 1) << p.artikel;
  EXPECT_EQ(rules::testing::tracking(company_->c1(), 34, 1, "340", "Lieferung"), " 534(1)");

  ui::DialogScript script;
  ui::test::click(window_->Neu);
  script.verify();
  // A new operation is stored at once under the next number.
  EXPECT_EQ(module_->VK.RecordCount(), operations + 1);
  EXPECT_NE(module_->VK.FieldByName("Nr").AsInteger(), 34);
  EXPECT_EQ(module_->VKPOS.RecordCount(), 0);
  EXPECT_TRUE(window_->Visible());
  ui::set_failure_log({});
  EXPECT_EQ(escaped, std::vector<std::string>{});
}
