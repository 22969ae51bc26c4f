/*
 * Drives a header of three sections with simulated mouse events and checks its section geometry,
 * its click and resize callbacks and its owner drawing. The fixture's callbacks append section
 * indices to two vectors that the tests read afterwards; each test runs on a fresh fixture, so
 * both start empty.
 */
#include <vector>

#include <QPainter>
#include <QTest>

#include "platform/ui/ComCtrls.h"
#include "platform/ui/UiTest.h"

namespace {

class HeaderControlTest : public ui::test::FormTest {
 protected:
  HeaderControlTest() {
    header.SetSections({{"Pos", 50, true}, {"Artikelnr.", 80, true}, {"Einheit", 40, false}});
    header.resize(300, 17);
    header.show();
    header.OnSectionClick = [this](int s) { clicked.push_back(s); };
    header.OnSectionResize = [this](int s) { resized.push_back(s); };
  }

  THeaderControl header;
  std::vector<int> clicked;
  std::vector<int> resized;
};

TEST_F(HeaderControlTest, SectionsLineUpByTheirWidths) {
  EXPECT_EQ(header.SectionCount(), 3);
  EXPECT_EQ(header.SectionLeft(1), 50);
  EXPECT_EQ(header.SectionLeft(2), 130);
  EXPECT_EQ(header.Section(1).Text, "Artikelnr.");
  header.SetSectionWidth(0, 70);
  EXPECT_EQ(header.SectionLeft(1), 70);
  EXPECT_TRUE(resized.empty()) << "widths set by code are no user resize";
}

TEST_F(HeaderControlTest, ClicksReachOnlyClickableSections) {
  // The sections start at 0, 50 and 130, so x = 60 hits section 1 and x = 140 hits section 2,
  // whose flag is false.
  QTest::mouseClick(header.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(60, 8));
  QTest::mouseClick(header.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(140, 8));
  EXPECT_EQ(clicked, std::vector<int>{1});
}

TEST_F(HeaderControlTest, DraggingAnEdgeResizesThatSection) {
  // Section 0 covers x = 0 to 49, so this press lands on its right edge, next to section 1.
  QTest::mousePress(header.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(49, 8));
  QTest::mouseMove(header.viewport(), QPoint(70, 8));
  QTest::mouseRelease(header.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(79, 8));
  ASSERT_FALSE(resized.empty());
  EXPECT_EQ(resized.front(), 0);
  EXPECT_GT(header.SectionWidth(0), 50);
}

TEST_F(HeaderControlTest, OwnerDrawingPaintsEverySection) {
  std::vector<int> drawn;
  header.OnDrawSection = [&](QPainter& painter, int section, const QRect& rect) {
    drawn.push_back(section);
    painter.fillRect(rect, section == 1 ? Qt::white : Qt::gray);
  };
  // Grabbing paints the widget at once, so the draw callback must be set before it.
  const QImage image = header.grab().toImage();
  EXPECT_EQ(drawn.size(), 3u);
  EXPECT_EQ(image.pixelColor(60, 8), QColor(Qt::white));
  EXPECT_EQ(image.pixelColor(20, 8), QColor(Qt::gray));
}

}  // namespace
