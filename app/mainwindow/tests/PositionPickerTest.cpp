// The position pickers: an entry's three columns, drawn where the filler's
// widths put them, a selected entry in the highlight colours, the OK button
// centred, and the list filled and pre-selected by the business rules.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include <QTest>

#include "app/data/C1_.h"
#include "app/data/testing/CompanyFixture.h"
#include "app/mainwindow/ALP_.h"
#include "app/rules/testing/SalesRows.h"
#include "platform/ui/UiTest.h"

namespace {

// The split happens at the first two tabs only. Without a tab the whole entry belongs to the
// second column, so "X" leaves the first and third empty. With three tabs the rest stays together:
// "A\tB\tC\tD" gives "C\tD" as the third part.
TEST(PositionEntry, SplitsIntoThreeColumns) {
  const std::pair<const char*, mainwindow::position_spalten> rows[] = {
      {"A\tB\tC", {"A", "B", "C"}},
      {"X", {"", "X", ""}},
      {"A\tB", {"A", "B", ""}},
      {"A\tB\tC\tD", {"A", "B", "C\tD"}},
      {"\t\t", {"", "", ""}},
  };
  for (const auto& [entry, expected] : rows) {
    const auto got = mainwindow::split_position(entry);
    EXPECT_EQ(got.erste, expected.erste) << entry;
    EXPECT_EQ(got.zweite, expected.zweite) << entry;
    EXPECT_EQ(got.dritte, expected.dritte) << entry;
  }
}

// The four text colours, told apart by their dominant channels so that
// anti-aliased strokes over the white list count as well.
enum class ink { navy, maroon, yellow, lime };

// The margin between the channels decides, not the exact colour. White and grey have equal
// channels, differ by 0 and match no ink. Navy (0,0,128) mixed half with white is about
// (127,127,191), a margin of 64, and still counts. Yellow also needs red and green close together,
// which keeps orange (255,128,0) out.
bool is(ink kind, const QColor& c) {
  const int r = c.red(), g = c.green(), b = c.blue();
  switch (kind) {
    case ink::navy: return b - std::max(r, g) > 40;
    case ink::maroon: return r - std::max(g, b) > 40;
    case ink::yellow: return std::min(r, g) - b > 60 && std::abs(r - g) < 60;
    case ink::lime: return g - std::max(r, b) > 60;
  }
  return false;
}

// Whether a pixel of that ink lies in the rectangle of the image.
bool has_colour(const QImage& image, QRect area, ink kind) {
  // Clipping keeps pixelColor inside the image. If nothing is left, the loops do not run and the
  // answer is false. QRect's bottom and right are the last pixels inside, hence the <= in the
  // loops.
  area = area.intersected(image.rect());
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x)
      if (is(kind, image.pixelColor(x, y))) return true;
  return false;
}

// Here one pixel that differs at all from the background is enough, so it suits only areas whose
// fill is exactly that colour, such as an unselected row.
bool has_ink(const QImage& image, QRect area, QColor background) {
  area = area.intersected(image.rect());
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x)
      if (image.pixelColor(x, y) != background) return true;
  return false;
}

constexpr ink navy = ink::navy, maroon = ink::maroon, yellow = ink::yellow, lime = ink::lime;

// Each test gets a shown form with two entries: row 0 fills all three columns, row 1 only the
// second. The helpers turn a row and column into a rectangle of the viewport, which the colour
// searches above then scan. TearDown releases the form before the base class cleans up; the member
// alone would keep it until the fixture's destructor.
class PositionPicker : public ui::test::FormTest {
 protected:
  void SetUp() override {
    form_ = CreateForm<TALP>();
    form_->items().Add("A\tB\tC");
    form_->items().Add("X");
    // Fixed widths make the column positions independent of the font. They are set before Show, so
    // the first painting already uses them.
    form_->tab1 = 30;
    form_->tab2 = 40;
    form_->Show();
    ui::test::settle();
  }
  void TearDown() override { form_.reset(); }

  // visualItemRect gives viewport coordinates, so the picture has to be of the viewport and not of
  // the list with its frame; otherwise the rectangles would be shifted.
  QImage viewport() { return ui::test::grab(*form_->ListBox1.viewport()); }
  QRect row(int index) const { return form_->ListBox1.visualItemRect(form_->ListBox1.item(index)); }
  // The three columns of a row: first, second, third.
  QRect column(int index, int which) const {
    const QRect r = row(index);
    // With tab1 30 and tab2 40 the starts are 2, 36, 82 and 110 from the row's left edge. The
    // fourth is only the end of the third column, so which must stay within 0 to 2. Four pixels
    // are taken off each width (30, 42 and 24 remain) to keep a neighbour's strokes out.
    const int starts[] = {2, form_->tab1 + 6, form_->tab1 + form_->tab2 + 12, form_->tab1 + form_->tab2 + 40};
    return QRect(r.left() + starts[which], r.top(), starts[which + 1] - starts[which] - 4, r.height());
  }
  void mouse_click_row(int index) {
    QWidget* target = form_->ListBox1.viewport();
    // Press and release hit the same point, and settling afterwards lets selection and repainting
    // finish before a test looks at pixels.
    QTest::mousePress(target, Qt::LeftButton, {}, row(index).center());
    QTest::mouseRelease(target, Qt::LeftButton, {}, row(index).center());
    ui::test::settle();
  }

  std::unique_ptr<TALP> form_;
};

// Whether a pixel within a small distance of colour lies in the rectangle
// (anti-aliased strokes reach the colour only at their core).
bool has_near(const QImage& image, QRect area, const QColor& colour) {
  area = area.intersected(image.rect());
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x) {
      const QColor c = image.pixelColor(x, y);
      // The three channel differences are added up. Against white, (240,240,240) sums to 45 and
      // counts, while (230,230,230) sums to 75 and does not.
      if (std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green()) +
              std::abs(c.blue() - colour.blue()) < 60)
        return true;
    }
  return false;
}

// Walks one row through unselected, selected and unselected again, while row 1 serves as the
// control that must keep its own colours.
TEST_F(PositionPicker, DrawsColumnsAndColoursBySelection) {
  const QPalette& palette = form_->ListBox1.palette();
  const QColor background = palette.base().color();
  // Right of every column: only the row's fill shows there.
  const auto fill = [&](int index) {
    return ui::test::pixel(*form_->ListBox1.viewport(), row(index).right() - 2, row(index).center().y());
  };
  QImage image = viewport();
  EXPECT_TRUE(has_ink(image, column(0, 0), background));
  EXPECT_TRUE(has_colour(image, column(0, 1), navy));
  EXPECT_TRUE(has_colour(image, column(0, 2), maroon));
  EXPECT_EQ(fill(0), background);
  // X stands in the second column; the first and third stay empty.
  EXPECT_FALSE(has_ink(image, column(1, 0), background));
  EXPECT_TRUE(has_colour(image, column(1, 1), navy));
  EXPECT_FALSE(has_ink(image, column(1, 2), background));

  mouse_click_row(0);
  EXPECT_EQ(form_->selected(), std::vector<int>{0});
  // The image is a snapshot from before the click, so it has to be taken again.
  image = viewport();
  EXPECT_EQ(fill(0), palette.highlight().color());
  for (int which = 0; which < 3; ++which) {
    SCOPED_TRACE(which);
    EXPECT_TRUE(has_near(image, column(0, which), palette.highlightedText().color()));
    // The inks of an unselected row must be gone as well, not just joined by the highlight text.
    // Navy has no check here, because a blue highlight fill would itself count as navy.
    EXPECT_FALSE(has_colour(image, column(0, which), yellow));
    EXPECT_FALSE(has_colour(image, column(0, which), lime));
    EXPECT_FALSE(has_colour(image, column(0, which), maroon));
  }
  EXPECT_EQ(fill(1), background);
  EXPECT_TRUE(has_colour(image, column(1, 1), navy));
  const std::filesystem::path folder = ZR_ARTEFACTS;
  std::filesystem::create_directories(folder);
  EXPECT_TRUE(ui::test::save_png(*form_, (folder / "TALP_selected.png").string()));

  // A second click on a selected row takes the selection back, so clicks toggle rows and do not
  // replace the selection.
  mouse_click_row(0);
  EXPECT_TRUE(form_->selected().empty());
  EXPECT_EQ(fill(0), background);
  EXPECT_TRUE(has_colour(viewport(), column(0, 1), navy));
}

TEST_F(PositionPicker, OkStaysCentredAndBothTwinsKeepTheirTexts) {
  for (int width : {207, 400, 651}) {
    form_->resize(width, 373);
    ui::test::settle();
    // Integer division drops half a pixel, so odd and even form widths are both tried.
    EXPECT_EQ(form_->BitBtn1.x(), (form_->Panel1.contentsRect().width() - form_->BitBtn1.width()) / 2) << width;
    EXPECT_EQ(form_->ListBox1.width(), width);
  }
  EXPECT_EQ(form_->Caption(), "Lieferpositionen auswählen");
  EXPECT_EQ(form_->HelpContext, 58);
  const auto twin = CreateForm<TARP>();
  EXPECT_EQ(twin->Caption(), "Positionen auswählen...");
  EXPECT_EQ(twin->HelpContext, 59);
  EXPECT_EQ(twin->ClientWidth(), 226);
  EXPECT_EQ(twin->ClientHeight(), 355);
}

// The selection must still be readable after OK has set the modal result.
TEST_F(PositionPicker, OkReturnsTheSelectionUnchanged) {
  mouse_click_row(1);
  ui::test::click(form_->BitBtn1);
  EXPECT_EQ(form_->ModalResult(), mrOk);
  EXPECT_EQ(form_->selected(), std::vector<int>{1});
}

TEST(PositionPickerFill, RulesFillAndPreselectTheDeliverablePositions) {
  // This test has no form fixture, and Qt needs its application object before the first widget is
  // built.
  ui::test::application();
  data::testing::company_fixture company;
  rules::testing::add_operation(company.c1(), 1);
  rules::testing::add_position(company.c1(), 1, 1, "", "100*0000*0000", 2, 10);
  rules::testing::add_position(company.c1(), 1, 1, "", "200*0000*0000", 1, 5);
  const auto form = CreateForm<TALP>();
  // The filler is handed the form's two column widths, and tab1 is expected below to hold the
  // width of the widest first column.
  company.c1().VKmakeLieferbarListe(*form, 1, form->tab1, form->tab2);
  ASSERT_EQ(form->ListBox1.count(), 2);
  // The number has 13 characters, so the fourteenth must be the tab that ends the first column.
  EXPECT_EQ(form->items().Get(0).substr(0, 14), "100*0000*0000\t");
  EXPECT_EQ(form->ListBox1.item(1)->text().toStdString(), form->items().Get(1));
  // Nothing has been clicked: both rows must come out of the filling already selected.
  EXPECT_EQ(form->selected(), (std::vector<int>{0, 1}));
  // The expected width is the larger of the two numbers' widths, measured by the form itself, so
  // no font size is written into the test.
  EXPECT_EQ(form->tab1, form->text_width("200*0000*0000") > form->text_width("100*0000*0000")
                            ? form->text_width("200*0000*0000")
                            : form->text_width("100*0000*0000"));
  EXPECT_GT(form->tab1, 0);
}

}  // namespace
