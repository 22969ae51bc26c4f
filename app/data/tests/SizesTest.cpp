// Window geometry kept per workstation.

#include <gtest/gtest.h>

#include "app/data/Sizes_.h"
#include "app/data/testing/CompanyFixture.h"
#include "platform/ui/Forms.h"
#include "platform/ui/UiTest.h"

namespace {

using data::testing::company_fixture;

// Each test has its own company and its own TSizes. The tests call SizesCreate before the first
// sset or sstore.
class Geometry : public ui::test::FormTest {
 protected:
  // Builds a form that is not yet shown. Its name matters because the geometry is stored under it,
  // and the bounds given here play the part of the designed ones.
  std::unique_ptr<TForm> form(const std::string& name, int left, int top, int width, int height) {
    auto f = std::make_unique<TForm>();
    f->SetName(name);
    f->SetBounds(left, top, width, height);
    return f;
  }
  company_fixture company_;
  TSizes sizes_;
};

TEST_F(Geometry, AFormReopensWhereItWasLeft) {
  sizes_.SizesCreate();
  auto first = form("A7", 10, 20, 300, 200);
  // No geometry is stored under A7 yet, so sset must leave the form as designed.
  sizes_.sset(*first);
  EXPECT_EQ(first->Left(), 10) << "first opening keeps the design";
  first->SetBounds(40, 50, 320, 210);
  sizes_.sstore(*first);
  // The first form is destroyed before one of the same name is built, so the new bounds can only
  // come from the store.
  first.reset();
  auto again = form("A7", 10, 20, 300, 200);
  sizes_.sset(*again);
  EXPECT_EQ(again->Left(), 40);
  EXPECT_EQ(again->Top(), 50);
  EXPECT_EQ(again->Width(), 320);
  EXPECT_EQ(again->Height(), 210);
}

TEST_F(Geometry, AStoredSizeBelowTheDesignGivesTheDesign) {
  sizes_.SizesCreate();
  struct row {
    int stored_width, stored_height, width, height;
  };
  // Width and height are decided separately, each as the larger of the stored and the designed
  // value: 320x150 against a design of 300x200 gives 320x200. The position is taken from the store
  // in each case.
  const row rows[] = {{200, 150, 300, 200}, {320, 150, 320, 200}, {250, 260, 300, 260}, {400, 300, 400, 300}};
  for (const row& r : rows) {
    SCOPED_TRACE(std::to_string(r.stored_width) + "x" + std::to_string(r.stored_height));
    sizes_.SS.store("A8", {40, 50, r.stored_width, r.stored_height});
    auto f = form("A8", 10, 20, 300, 200);
    sizes_.sset(*f);
    EXPECT_EQ(f->Left(), 40);
    EXPECT_EQ(f->Width(), r.width);
    EXPECT_EQ(f->Height(), r.height);
  }
}

TEST_F(Geometry, FixedDialogsAndSharedNames) {
  sizes_.SizesCreate();
  // Stored geometry is applied differently by form name. A13 takes the position but keeps its
  // designed size, so the 999 must not appear. A42 takes neither position nor size.
  sizes_.SS.store("A13", {40, 50, 999, 999});
  sizes_.SS.store("A42", {40, 50, 999, 999});
  sizes_.SS.store("Kundenfo", {70, 80, 500, 400});
  auto a13 = form("A13", 1, 2, 300, 200);
  sizes_.sset(*a13);
  EXPECT_EQ(a13->Left(), 40);
  EXPECT_EQ(a13->Width(), 300) << "designed size";
  auto a42 = form("A42", 1, 2, 300, 200);
  sizes_.sset(*a42);
  EXPECT_EQ(a42->Left(), 1) << "never moved";
  auto long_name = form("Kundenformular2", 1, 2, 300, 200);
  sizes_.sset(*long_name);
  EXPECT_EQ(long_name->Left(), 70) << "the first 8 characters share one row";
}

TEST_F(Geometry, OpeningAndClosingKeepTheClientSizeWhateverTheFrame) {
  sizes_.SizesCreate();
  std::vector<QRect> seen;
  // Several rounds are needed because an error in handling the frame adds up: a frame counted into
  // the stored size would make the window larger with each opening.
  for (int round = 0; round < 5; ++round) {
    auto f = std::make_unique<TForm>();
    f->SetName("A9");
    f->SetClientSize(300, 200);
    f->move(30, 40);
    sizes_.sset(*f);
    f->Show();
    // A real window manager adds its frame a moment after the window shows.
    ui::test::run_until([&] { return f->frameGeometry() != f->geometry(); }, 500);
    // The client size is noted before sstore, so the last entry in seen is what the store must
    // hold after the loop.
    seen.push_back(f->ClientBounds());
    sizes_.sstore(*f);
    f->Hide();
  }
  for (const QRect& r : seen) EXPECT_EQ(r.size(), seen.front().size());
  const std::optional<data::window_geometry> stored = sizes_.SS.find("A9");
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->width, seen.back().width()) << "the frame is not part of what is stored";
  EXPECT_EQ(stored->height, seen.back().height());
}

TEST_F(Geometry, AGeometryOffThisScreenIsMovedAndShrunkOntoIt) {
  sizes_.SizesCreate();
  // The limits come from the screen the test runs on, so the cases are built relative to this area
  // and not from fixed numbers.
  const QRect area = ui::available_area(QPoint(0, 0));
  struct row {
    data::window_geometry stored;
  };
  const row rows[] = {{{area.right() + 500, area.bottom() + 300, 300, 200}},  // a larger screen's far corner
                      {{-900, -700, 300, 200}},                              // left of and above this one
                      {{10, 10, area.width() * 2, area.height() * 3}}};      // larger than this screen
  for (const row& r : rows) {
    SCOPED_TRACE(std::to_string(r.stored.left) + "," + std::to_string(r.stored.top));
    sizes_.SS.store("A10", r.stored);
    auto f = form("A10", 0, 0, 200, 100);
    sizes_.sset(*f);
    EXPECT_TRUE(area.contains(f->ClientBounds())) << "on the screen";
    EXPECT_LE(f->ClientBounds().width(), area.width());
    // A stored width of 300 must survive being moved, while twice the screen's width comes back as
    // exactly the width of the area.
    EXPECT_EQ(f->ClientBounds().width(), std::min(r.stored.width, area.width())) << "shrunk only as needed";
  }
}

TEST(FitOnScreen, TheFrameStaysInsideTheArea) {
  const QRect area(0, 0, 1366, 768);
  const QMargins frame(4, 25, 4, 4);
  struct row {
    QRect client, fitted;
  };
  // The frame takes 4 on the left, right and bottom and 25 at the top. Near the far corner the
  // client area therefore starts at 1366 - 4 - 800 = 562 and 768 - 4 - 500 = 264. The oversized
  // one shrinks to 1366 - 8 = 1358 by 768 - 29 = 739.
  const row rows[] = {{QRect(100, 100, 800, 500), QRect(100, 100, 800, 500)},
                      {QRect(0, 0, 800, 500), QRect(4, 25, 800, 500)},
                      {QRect(1000, 600, 800, 500), QRect(562, 264, 800, 500)},
                      {QRect(10, 10, 1500, 900), QRect(4, 25, 1358, 739)}};
  for (const row& r : rows) EXPECT_EQ(ui::fit_on_screen(r.client, frame, area), r.fitted);
}

TEST_F(Geometry, TheSplashWindowIsHeldOnTheScreen) {
  sizes_.SizesCreate();
  const int screen = Screen->Width();
  sizes_.SS.store("Splash", {screen + 200, 0, 400, 100});
  auto splash = form("Splash", 0, 0, 300, 100);
  sizes_.sset(*splash);
  // The window is 400 wide and stored beyond the right edge, so it is pulled back until its right
  // side meets the screen's edge.
  EXPECT_EQ(splash->Left(), screen - 400);
  // A width greater than the screen is cut to the screen's width, which leaves 0 as the only
  // possible left position. The same form is used again, so sset must read the store anew on each
  // call.
  sizes_.SS.store("Splash", {10, 0, screen + 300, 100});
  sizes_.sset(*splash);
  EXPECT_EQ(splash->Left(), 0);
  EXPECT_EQ(splash->Width(), screen);
  sizes_.SizesDestroy();
}

}  // namespace
