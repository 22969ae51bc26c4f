// The main window over one company: the layout of its pages, the headers
// steering their columns, the posted messages and the end code.

#include <filesystem>
#include <memory>
#include <string>

#include <QApplication>
#include <QImage>

#include "app/data/B1_.h"
#include "app/data/C1_.h"
#include "app/data/testing/CompanyFixture.h"
#include "app/mainwindow/A1_.h"
#include "app/rules/testing/SalesRows.h"
#include "app/session/warnung_.h"
#include "platform/ui/LayoutCheck.h"
#include "platform/ui/UiTest.h"

namespace {

using data::testing::shared_company;

// Each test gets a data module and a window of its own over the company filled by seed(). The
// window is created but not yet shown, so a test can still set its condition or bounds, which must
// happen before Show().
class A1Frame : public shared_company<A1Frame, ui::test::FormTest> {
 public:
  // One operation with one position gives the grid a record to stand on. No article is added, and
  // StockButtonsAreEnabledOnlyWithArticles asserts that the article table starts empty.
  static void seed(TC1& c1) {
    rules::testing::add_operation(c1, 1);
    rules::testing::add_position(c1, 1, 1, "", "4711", 2, 10);
  }

 protected:
  // The module comes first because controls of the window are bound to its data sources, VKsource
  // and EKsource among them.
  void SetUp() override {
    module_ = std::make_unique<TB1>();
    module_->B1Create();
    window_ = CreateForm<TA1>();
  }
  // The reverse of SetUp: the window goes while the data sources its controls point to still
  // exist.
  void TearDown() override {
    window_.reset();
    module_.reset();
  }
  // Posted messages run in settle(), not in Show(), so what a test reads after show() includes
  // their effects.
  void show() {
    window_->Show();
    ui::test::settle();
  }

  // Declared before window_ so that, even without TearDown, C++ destroys the window first and the
  // module after it.
  std::unique_ptr<TB1> module_;
  std::unique_ptr<TA1> window_;
};

// One window is taken through all the sizes in turn, so every layout starts from the one before it
// and an error that builds up over several resizes shows as well.
TEST_F(A1Frame, FormsetFitsGridAndAddressColumnsToTheClientSize) {
  struct Case {
    int width, height;
  };
  show();
  TA1& w = *window_;
  // The literal 40 in the arithmetic below is this row height; if it changed, each expected value
  // would have to change with it.
  ASSERT_EQ(w.pheight, 40);
  for (Case c : {Case{TA1::design_width, TA1::design_height}, Case{1200, 800}, Case{700, 420}, Case{600, 380}}) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    w.SetClientSize(c.width, c.height);
    ui::test::settle();
    // The height left for positions is the panel less two header strips of equal height. It can
    // fall below zero in a low window, hence the guard in the next line.
    const int area = w.Panel7.height() - 2 * w.HeaderControl1.height();
    // The grid is cut down to whole rows: an area of 230 gives 40 * (230 / 40) = 200, which is
    // five rows, and the remaining 30 pixels stay outside the grid.
    const int expected = area > 0 ? 40 * (area / 40) : 0;
    EXPECT_EQ(w.Panel1.width() + w.Panel2.width(), w.TabSheet1.width());
    EXPECT_EQ(w.DBCtrlGrid1.height(), expected);
    EXPECT_EQ(w.DBCtrlGrid1.RowCount(), expected / 40);
    EXPECT_EQ(w.DBCtrlGrid1.PanelHeight(), 40);
    // The division comes before the doubling and drops the remainder: a width of 510 gives 72 * 2
    // = 144, while 510 * 2 / 7 would give 145. The two forms are not interchangeable here.
    EXPECT_EQ(w.Panel11.width(), (w.Panel5.contentsRect().width() / 7) * 2);
    // 84 is the least width of the list; the 600 by 300 window below reaches it exactly.
    EXPECT_GE(w.Kundenliste.width(), 84);
    EXPECT_EQ(w.Panel12.x(), w.Panel11.width() + 1);
    EXPECT_EQ(w.Panel13.width(), w.Panel11.width());
  }
  // A position area lower than one row leaves an empty grid.
  w.SetClientSize(600, 300);
  ui::test::settle();
  EXPECT_EQ(w.DBCtrlGrid1.height(), 0);
  EXPECT_EQ(w.DBCtrlGrid1.RowCount(), 0);
  EXPECT_EQ(w.Kundenliste.width(), 84);

  // Back at the design size, no column was lost on the way through the
  // small sizes, and the strips keep their heights.
  w.SetClientSize(TA1::design_width, TA1::design_height);
  ui::test::settle();
  EXPECT_EQ(w.Panel3.height(), 92);
  EXPECT_EQ(w.Panel1.height() + w.Panel3.height(), w.TabSheet1.height());
  int sum = 0;
  // A section squeezed to nothing at a small size would have no width left to grow from, so each
  // one is checked on its own before the sum.
  for (int i = 0; i < w.HeaderControl1.SectionCount(); ++i) {
    EXPECT_GT(w.HeaderControl1.SectionWidth(i), 20) << i;
    sum += w.HeaderControl1.SectionWidth(i);
  }
  EXPECT_EQ(sum, w.DBCtrlGrid1.PanelWidth());  // header width less the allowance

  // The purchase rows take the sales row height, not their own design's.
  w.PageControl1.setCurrentWidget(&w.TabSheet2);
  ui::test::settle();
  EXPECT_EQ(w.DBCtrlGrid2.PanelHeight(), 40);
  EXPECT_EQ(w.DBCtrlGrid2.height() % 40, 0);
  EXPECT_GT(w.DBCtrlGrid2.RowCount(), 0);

  const std::filesystem::path folder = std::filesystem::path(ZR_ARTEFACTS);
  std::filesystem::create_directories(folder);
  // The names stand in the order of the tabs, because the loop uses one index for both the page
  // and the file.
  const char* const names[] = {"ausgang.png", "eingang.png", "retouren.png", "lager.png"};
  for (int page = 0; page < 4; ++page) {
    w.PageControl1.setCurrentIndex(page);
    ui::test::settle();
    EXPECT_TRUE(ui::test::save_png(w, (folder / names[page]).string()));
  }
}

// Widening one section must be paid for by others, since the total width of the header's sections
// stays the same.
TEST_F(A1Frame, DraggingASectionEdgeKeepsTheHeaderFilledAndMovesPlusAndMinus) {
  show();
  TA1& w = *window_;
  THeaderControl& header = w.HeaderControl1;
  const int before = header.SectionWidth(1);
  header.resizeSection(1, before + 60);
  ui::test::settle();
  // Measured instead of written as a number: the header is wider than a grid row by this
  // allowance, and the sections have to fill the header up to it.
  const int allowance = header.width() - w.DBCtrlGrid1.PanelWidth();
  int sum = 0;
  for (int i = 0; i < header.SectionCount(); ++i) {
    sum += header.SectionWidth(i);
    // Each control in HSub1 belongs to the section of the same index and must have followed its
    // left edge and width.
    EXPECT_EQ(w.HSub1[static_cast<size_t>(i)]->x(), header.SectionLeft(i)) << i;
    EXPECT_EQ(w.HSub1[static_cast<size_t>(i)]->width(), header.SectionWidth(i)) << i;
  }
  EXPECT_EQ(sum, header.width() - allowance);
  // The section has to have grown, but not necessarily by the full 60 pixels, because the layout
  // may share the width out again.
  EXPECT_GT(header.SectionWidth(1), before);
  const int last = header.SectionCount() - 1;
  const int right = header.SectionLeft(last) + header.SectionWidth(last);
  // Both buttons stand one pixel to the right of the last section, so they move whenever the
  // sections' right end moves.
  EXPECT_EQ(w.VKPlus.x(), right + 1);
  EXPECT_EQ(w.VKMinus.x(), right + 1);
  EXPECT_EQ(w.DBCtrlGrid1.width(), header.width() + 1);

  // The focused field's section is white with blue text; the others not.
  ui::test::focus(w.VKArtikel);
  ui::test::settle();
  const QImage image = ui::test::grab(header);
  const int y = header.height() / 2;
  // One pixel inside the left edge is meant to hit the section's background and not its caption.
  EXPECT_EQ(image.pixelColor(header.SectionLeft(1) + 1, y), QColor(Qt::white));
  EXPECT_NE(image.pixelColor(header.SectionLeft(2) + 1, y), QColor(Qt::white));
  bool blue = false;
  for (int x = header.SectionLeft(1); x < header.SectionLeft(2) && !blue; ++x)
    for (int yy = 0; yy < header.height() && !blue; ++yy) {
      const QColor c = image.pixelColor(x, yy);
      // Smoothed letters mix the text colour with the white behind them, so a range is accepted
      // instead of pure blue. One such pixel is enough, and both loops stop at it.
      blue = c.blue() > 180 && c.red() < 90 && c.green() < 90;
    }
  EXPECT_TRUE(blue);
}

// The upper and lower header each map their sections to fields of the grid row; the field is
// recognised by its DataField and not by the control.
TEST_F(A1Frame, SectionClickFocusesTheFieldOfItsColumn) {
  struct Case {
    int header;  // 1 upper, 2 lower
    int section;
    bool from_grid;     // the focus is in the grid's quantity before the click
    const char* field;  // the field focused after it
  };
  show();
  TA1& w = *window_;
  // The total price is read-only: entering the grid there moves on to the
  // article number, moving inside the grid does not.
  for (Case c : {Case{1, 0, false, "UPos"}, Case{1, 2, false, "Anzahl"}, Case{1, 4, false, "Bezeichnung"},
                 Case{2, 1, false, "Lpreis"}, Case{2, 5, false, "Steuer"}, Case{2, 4, false, "Artikel"},
                 Case{2, 4, true, "GPreis"}}) {
    SCOPED_TRACE(std::to_string(c.header) + "/" + std::to_string(c.section));
    // DBEdit2 lies outside the grid, so the click then enters the grid. The cast gives both
    // branches the common type QWidget&, which the conditional operator needs.
    ui::test::focus(c.from_grid ? static_cast<QWidget&>(w.VKAnzahl) : w.DBEdit2);
    THeaderControl& header = c.header == 1 ? w.HeaderControl1 : w.HeaderControl2;
    // The signal is emitted directly, which runs the handler without depending on mouse
    // coordinates.
    emit header.sectionClicked(c.section);
    ui::test::settle();
    const auto* focused = dynamic_cast<const ui::FieldControl*>(QApplication::focusWidget());
    // Fatal, because the next line reads through the pointer; it is null when nothing or a control
    // without a data field has the focus.
    ASSERT_NE(focused, nullptr);
    EXPECT_EQ(focused->DataField(), c.field);
  }
}

// A handler may ask for the post while it is still working on the record; the message must
// therefore wait until control is back in the event loop.
TEST_F(A1Frame, PostedPositionPostIsDoneAfterTheRunningHandler) {
  show();
  TVDRTable& positions = module_->VKPOS;
  ASSERT_FALSE(positions.IsEmpty());
  positions.Edit();
  positions.FieldByName("Anzahl").SetAsInteger(5);
  window_->post(data::main_window_port::WM_PostVKPOS);
  // Still in edit directly after post(): the message is queued and not carried out within the
  // call.
  EXPECT_EQ(positions.State(), dsEdit);
  ui::test::settle();
  EXPECT_EQ(positions.State(), dsBrowse);
  // Reads the row again, so that the 5 is the stored quantity and not a leftover of the edit.
  positions.Refresh();
  EXPECT_EQ(positions.FieldByName("Anzahl").AsInteger(), 5);
}

// The count of AfterRefresh calls tells whether the refresh ran; the link to the master and the
// current position are compared with what they were before.
TEST_F(A1Frame, RefreshKeepsThePositionAndSkipsAnUnknownArticle) {
  show();
  TVDRTable& positions = module_->VKPOS;
  const int nr = positions.FieldByName("Nr").AsInteger();
  const int index = positions.FieldByName("Index").AsInteger();
  int refreshes = 0;
  module_->VK.AfterRefresh = [&](TDataSet&) { ++refreshes; };
  window_->post(TA1::ZR_RefreshVK);
  ui::test::settle();
  EXPECT_EQ(refreshes, 1);
  EXPECT_FALSE(window_->exiter) << "set only while the refresh runs";
  // The positions must be linked to their operation again afterwards, or they would no longer
  // follow it.
  EXPECT_EQ(positions.MasterSource(), &module_->VKsource);
  EXPECT_EQ(positions.FieldByName("Nr").AsInteger(), nr);
  EXPECT_EQ(positions.FieldByName("Index").AsInteger(), index);

  window_->VKBezeichnung.setText("unbekannt");
  window_->post(TA1::ZR_RefreshVK);
  ui::test::settle();
  // Still 1: while the description reads "unbekannt" the second message ends without a refresh.
  EXPECT_EQ(refreshes, 1);
}

TEST_F(A1Frame, SerialListMessageIsIgnoredForASingleOperation) {
  show();
  window_->post(TA1::ZR_Serienliste, 3);
  ui::test::settle();
  EXPECT_FALSE(window_->Serienliste.isVisible());
}

// Runs each start condition through the two menu actions and then through a plain Close().
// Answering the question with No still closes the window, but ends with 0 and leaves nocopy false;
// Yes ends with 2 and sets nocopy.
TEST_F(A1Frame, EndCodeOverTheSession) {
  struct Case {
    // Given to setcondition() before the window is shown. With 2 the Beenden action is disabled,
    // so that start is tried with Abbrechen, which then asks nothing.
    int start;
    bool beenden;
    TModalResult answer;  // mrNone: no question expected
    int end;
    bool nocopy;
  };
  const std::string question = "Wollen Sie die Änderungen in dieser Sitzung wirklich verwerfen?";
  for (Case c : {Case{0, true, mrNone, 0, false}, Case{4, true, mrNone, 0, false}, Case{0, false, mrYes, 2, true},
                 Case{4, false, mrNo, 0, false}, Case{2, false, mrNone, 2, false}}) {
    SCOPED_TRACE(std::to_string(c.start) + (c.beenden ? " Beenden" : " Abbrechen"));
    // The company outlives the window, and the case answered with Yes leaves the flag set; each
    // case has to start from false.
    company_->c1().nocopy = false;
    window_ = CreateForm<TA1>();
    window_->setcondition(c.start);
    ui::DialogScript script;
    if (c.answer != mrNone) script.answer(question, c.answer);
    window_->Show();
    ui::test::settle();
    EXPECT_EQ(window_->Beenden1->isEnabled(), c.start != 2);
    (c.beenden ? window_->Beenden1 : window_->Abbrechen1)->trigger();
    ui::test::settle();
    // True once every scripted answer was used, so a question that was expected but never came is
    // caught here.
    EXPECT_TRUE(script.done());
    EXPECT_FALSE(window_->isVisible());
    EXPECT_EQ(window_->condition(), c.end);
    EXPECT_EQ(company_->c1().nocopy, c.nocopy);
  }
  company_->c1().nocopy = false;
  // Closing the window any other way leaves 0 and 4 as 0, 2 as 2.
  for (auto [start, end] : {std::pair{0, 0}, {4, 0}, {2, 2}}) {
    window_ = CreateForm<TA1>();
    window_->setcondition(start);
    window_->Show();
    // Closes without either menu action, so no question is scripted and the result follows from
    // the start condition alone.
    window_->Close();
    EXPECT_EQ(window_->condition(), end) << start;
  }
}

// The window is shown modally, yet an Escape that no control takes (on a
// button, as after a form closed with Escape, or on the window itself)
// never ends the session; the close box does.
TEST_F(A1Frame, EscapeNeverEndsTheSessionTheCloseBoxDoes) {
  TA1& w = *window_;
  // Started with 4 so that the 0 read at the end can only come from closing the window.
  w.setcondition(4);
  bool open_after_escapes = false;
  ui::DialogScript script;
  // ShowModal() does not return until the window is closed, so the key presses and the closing
  // have to happen inside this callback while the modal loop runs.
  script.form("A1", [&](TForm& form) {
    ui::test::focus(w.Angebot);
    for (QWidget* target : {static_cast<QWidget*>(&w.Angebot), static_cast<QWidget*>(&w)}) {
      ui::test::press_key(*target, Qt::Key_Escape);
      ui::test::settle();
    }
    // Taken before the close box is used; afterwards the window is gone in either case and the
    // check would say nothing about Escape.
    open_after_escapes = form.Modal() && form.isVisible();
    ui::test::close_by_window_manager(form);
    ui::test::settle();
  });
  w.ShowModal();
  EXPECT_TRUE(script.done());
  EXPECT_TRUE(open_after_escapes);
  EXPECT_FALSE(w.isVisible());
  EXPECT_EQ(w.condition(), 0);
}

// The session is always left: an edit that cannot be stored is dropped
// and named in one message, the others are stored; a discarded session
// drops its edits without a word.
TEST_F(A1Frame, CloseStoresWhatItCanAndNamesTheEditItDropped) {
  // Two edits are pending at once, a party that is refused and a position that is not, so a
  // failure of the first must not keep the second from being stored.
  for (const bool discard : {false, true}) {
    SCOPED_TRACE(discard ? "Abbrechen" : "Beenden");
    window_ = CreateForm<TA1>();
    window_->setcondition(4);
    show();
    TVDRTable& parties = module_->KK;
    TVDRTable& positions = module_->VKPOS;
    parties.Append();
    parties.FieldByName("Name1").SetAsString("Gesperrt");
    // The original handler is kept and called first, so its rules still apply, and it is put back
    // below before the tables are examined.
    const auto rules = parties.BeforePost;
    parties.BeforePost = [rules](TDataSet& d) {
      if (rules) rules(d);
      throw EDatabaseError("Satz gesperrt");
    };
    positions.Edit();
    positions.FieldByName("Bezeichnung").SetAsString("gespeichert");
    ui::DialogScript script;
    if (discard)
      script.answer("Wollen Sie die Änderungen in dieser Sitzung wirklich verwerfen?", mrYes);
    else
      script.answer("Nicht alles aus dieser Sitzung konnte gespeichert werden. Verworfen wurde:\n– Kunde oder "
                    "Lieferant: Satz gesperrt",
                    mrOk);
    (discard ? window_->Abbrechen1 : window_->Beenden1)->trigger();
    ui::test::settle();
    EXPECT_TRUE(script.done());
    EXPECT_FALSE(window_->isVisible());
    EXPECT_EQ(window_->condition(), discard ? 2 : 0);
    parties.BeforePost = rules;
    // No table may be left in edit or insert, whichever way the session ended.
    for (TVDRTable* table : module_->tables()) EXPECT_EQ(table->State(), dsBrowse) << table->Name();
    EXPECT_FALSE(parties.Locate("Name1", TVariant("Gesperrt"), {}));
    if (!discard) {
      positions.Refresh();
      EXPECT_EQ(positions.FieldByName("Bezeichnung").AsString(), "gespeichert");
    }
  }
  // The discarding pass set the flag; it is cleared again for the company's next user.
  company_->c1().nocopy = false;
}

// The button decides captions, data source and field together, so a page half switched would show
// one side's captions over the other's record.
TEST_F(A1Frame, ReturnsModeFollowsTheSalesSpeedButton) {
  show();
  TA1& w = *window_;
  // Both name fields are filled so that the long name checked at the end, the two joined by a
  // blank, can be told from either one.
  module_->VK.Edit();
  module_->VK.FieldByName("KName1").SetAsString("Meier");
  module_->VK.FieldByName("KName2").SetAsString("Bau");
  module_->VK.Post();
  w.PageControl1.setCurrentWidget(&w.TabSheet3);
  ui::test::settle();
  // Sales comes last on purpose: the check after the loop reads the long name from the sales
  // record.
  for (bool sales : {false, true}) {
    SCOPED_TRACE(sales);
    w.Verkauf.setChecked(sales);
    ui::test::settle();
    EXPECT_EQ(w.RetoureAktion.text().toStdString(), sales ? "Retoure annehmen" : "Retoure veranlassen");
    EXPECT_EQ(w.LabelVorgang.text().toStdString(), sales ? "Vorgang" : "Bestellung");
    EXPECT_EQ(w.LabelPartner.text().toStdString(), sales ? "Kunde" : "Lieferant");
    // Its panel shows only with something to return; the button itself follows the mode.
    EXPECT_EQ(!w.VerkaufStornieren.isHidden(), sales);
    TDataSource* source = sales ? &module_->VKsource : &module_->EKsource;
    EXPECT_EQ(w.RetPartner.DataSource(), source);
    EXPECT_EQ(w.RetPartner.DataField(), sales ? "Kunde" : "Lieferant");
    EXPECT_EQ(w.RetLangname.DataSource(), source);
    EXPECT_EQ(w.RetLangname.DataField(), "Langname");
  }
  EXPECT_EQ(w.RetLangname.text().toStdString(), "Meier Bau");
}

TEST_F(A1Frame, StockButtonsAreEnabledOnlyWithArticles) {
  show();
  TA1& w = *window_;
  TVDRTable& articles = company_->c1().AST;
  // The first pass needs a company without articles.
  ASSERT_TRUE(articles.IsEmpty());
  for (bool with_article : {false, true}) {
    SCOPED_TRACE(with_article);
    if (with_article) {
      articles.Append();
      articles.FieldByName("Artikelnummer").SetAsString("4711");
      articles.Post();
      // The article was added through the company's own table; the module's table has to be read
      // again before it sees the row.
      module_->AST.Refresh();
    }
    // Leaving the page and entering it again makes every pass go through the page change, where
    // the buttons can take their new state.
    w.PageControl1.setCurrentWidget(&w.TabSheet1);
    w.PageControl1.setCurrentWidget(&w.TabSheet4);
    ui::test::settle();
    for (QPushButton* button : w.Lagerbuttons)
      EXPECT_EQ(button->isEnabled(), with_article) << button->text().toStdString();
    EXPECT_EQ(w.LagerSpeed.isEnabled(), with_article);
  }
  // The cursor still stands on the article added above, so this empties the table again.
  articles.Delete();
}

// The warning is reached through a global pointer that the test points at a local form.
TEST_F(A1Frame, ViewOnlySessionShowsTheWarningCentredOverTheWindow) {
  Twarnung shown;
  warnung = &shown;
  window_->setcondition(2);
  // With these bounds the warning belongs at 100 + 450 - 150 = 400 from the left and 80 + 320 - 72
  // = 328 from the top.
  window_->SetBounds(100, 80, 900, 640);
  show();
  EXPECT_TRUE(shown.isVisible());
  EXPECT_EQ(shown.Left(), window_->Left() + window_->Width() / 2 - 150);
  EXPECT_EQ(shown.Top(), window_->Top() + window_->Height() / 2 - 72);
  EXPECT_TRUE(shown.Timer1.Enabled());
  EXPECT_NE(shown.Label1.text().indexOf("nur\r\nangesehen werden"), -1);
  // Every line of the warning inside the red window.
  EXPECT_EQ(ui::test::layout_faults(shown), std::vector<std::string>{});
  EXPECT_FALSE(window_->Beenden1->isEnabled());
  // The local form ends with this function, but the window lives until TearDown, so the pointer
  // must not be left behind.
  warnung = nullptr;
}

// The first step not yet done shows red: with nothing ordered that is B, after the order L, after
// the delivery R. A 2 gives blue for B and maroon for L and R.
TEST_F(A1Frame, StatusLettersFollowTheOperationsState) {
  struct Case {
    int ordered, delivered, invoiced;
    TColor b, l, r;
  };
  show();
  TA1& w = *window_;
  // The colour is read back from the label's palette, which is where the text colour is kept.
  auto colour = [](QLabel& letter) { return ui::from_qcolor(letter.palette().color(QPalette::WindowText)); };
  for (Case c : {Case{0, 0, 0, clRed, clGray, clGray}, Case{1, 0, 0, clLime, clRed, clBlack},
                 Case{2, 2, 0, clBlue, clMaroon, clMaroon}, Case{1, 1, 0, clLime, clLime, clRed},
                 Case{1, 1, 1, clLime, clLime, clLime}, Case{1, 1, 2, clLime, clLime, clMaroon}}) {
    SCOPED_TRACE(std::to_string(c.ordered) + std::to_string(c.delivered) + std::to_string(c.invoiced));
    w.colour_status(c.ordered, c.delivered, c.invoiced);
    EXPECT_EQ(colour(w.StatusB), c.b);
    EXPECT_EQ(colour(w.StatusL), c.l);
    EXPECT_EQ(colour(w.StatusR), c.r);
  }
  // Values out of range leave every letter as it was.
  w.colour_status(1, 1, 2);
  // The call before gave lime, lime and maroon, so a letter that changes on 3, -1 or 7 is noticed.
  w.colour_status(3, -1, 7);
  EXPECT_EQ(colour(w.StatusB), clLime);
  EXPECT_EQ(colour(w.StatusL), clLime);
  EXPECT_EQ(colour(w.StatusR), clMaroon);
}

TEST_F(A1Frame, ThePurchasePageIsCaptionedBeforeTheFirstPurchaseOperation) {
  // Without any purchase record the captions cannot be the result of moving to one.
  ASSERT_TRUE(module_->EK.IsEmpty()) << "a company without purchase operations";
  show();
  window_->PageControl1.setCurrentWidget(&window_->TabSheet2);
  ui::test::settle();
  EXPECT_EQ(window_->LabelLieferant.text().toStdString(), "Lieferantennummer");
  EXPECT_EQ(window_->LabelEKDatum.text().toStdString(), "Bestelldatum");
  EXPECT_EQ(window_->LabelEKBesteller.text().toStdString(), "Besteller");
  EXPECT_EQ(window_->LabelEKAngebot.text().toStdString(), "Angebot vom");
}

}  // namespace
