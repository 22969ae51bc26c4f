// The layout check of the test driver: what it finds on a form built
// wrong, that it checks a window at the size it was first shown with, and
// that a sound form passes.

#include <gtest/gtest.h>

#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QStandardItemModel>
#include <QStyleOption>
#include <QTableView>

#include "platform/ui/Forms.h"
#include "platform/ui/LayoutCheck.h"
#include "platform/ui/UiTest.h"

namespace {

using ui::test::layout_faults;

// A picture of an edit with the focus frame, as a repeated row would show
// it while the live edit has the focus.
class focus_picture : public QWidget {
 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    QStyleOptionFrame option;
    option.initFrom(this);
    option.state |= QStyle::State_HasFocus;
    style()->drawPrimitive(QStyle::PE_PanelLineEdit, &option, &painter, this);
  }
};

// A form of a label, an edit, two buttons and a grid laid out soundly at
// 400 x 300; each test breaks one thing.
class test_form : public TForm {
 public:
  test_form() {
    SetName("LT");
    SetCaption("Prüfform");
    label.setParent(this);
    label.setText("Bezeichnung");
    label.setGeometry(8, 8, 120, 20);
    edit.setParent(this);
    edit.setGeometry(136, 8, 200, 22);
    ok.setParent(this);
    ok.setText("Übernehmen");
    ok.setGeometry(8, 260, 120, 28);
    cancel.setParent(this);
    cancel.setText("Abbrechen");
    cancel.setGeometry(136, 260, 120, 28);
    model.setHorizontalHeaderLabels({"Nr", "Bezeichnung"});
    grid.setParent(this);
    grid.setModel(&model);
    grid.setGeometry(8, 40, 384, 210);
    grid.setColumnWidth(0, 60);
    grid.setColumnWidth(1, 200);
    SetClientSize(400, 300);
  }
  QLabel label;
  QLineEdit edit;
  QPushButton ok, cancel;
  QStandardItemModel model;
  QTableView grid;
};

class LayoutCheck : public ui::test::FormTest {
 protected:
  void SetUp() override {
    form.Show();
    ui::test::settle();
  }
  static bool names(const std::vector<std::string>& faults, const std::string& part) {
    for (const std::string& fault : faults)
      if (fault.find(part) != std::string::npos) return true;
    return false;
  }
  test_form form;
};

TEST_F(LayoutCheck, ASoundFormPasses) { EXPECT_EQ(layout_faults(form), std::vector<std::string>{}); }

TEST_F(LayoutCheck, EachFaultIsFoundAndNamed) {
  struct row {
    const char* what;
    std::function<void(test_form&)> breaks;
    std::vector<std::string> named;
  };
  const row rows[] = {
      {"overlapping buttons", [](test_form& f) { f.cancel.move(100, 262); },
       {"LT \"Prüfform\"", "QPushButton \"Übernehmen\" (8,260 120x28) overlaps QPushButton \"Abbrechen\" (100,262 120x28)"}},
      {"cut label", [](test_form& f) { f.label.resize(30, 20); }, {"label QLabel \"Bezeichnung\" (8,8 30x20) cut"}},
      {"cut button caption", [](test_form& f) { f.ok.resize(30, 28); }, {"caption of QPushButton \"Übernehmen\""}},
      {"cut column header", [](test_form& f) { f.grid.setColumnWidth(1, 20); },
       {"column header \"Bezeichnung\""}},
      {"control out of its parent", [](test_form& f) { f.edit.move(300, 8); },
       {"QLineEdit (300,8 200x22) reaches out of"}},
      {"overlapping buttons on the page of a scroll area",
       [](test_form& f) {
         f.grid.hide();
         auto* area = new QScrollArea(&f);
         area->setGeometry(8, 40, 384, 210);
         auto* page = new QWidget();
         page->resize(360, 400);
         for (int top : {10, 20}) (new QPushButton("Seite", page))->setGeometry(8, top, 120, 28);
         area->setWidget(page);
       },
       {"QPushButton \"Seite\" (8,10 120x28) overlaps QPushButton \"Seite\" (8,20 120x28)"}},
      {"two controls show focus",
       [](test_form& f) {
         auto* picture = new focus_picture();
         picture->setObjectName("focus_picture");
         picture->setParent(&f);
         picture->setGeometry(340, 8, 50, 22);
         picture->show();
         ui::test::focus(f.edit);
       },
       {"2 controls show focus", "QLineEdit", "focus_picture"}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    test_form broken;
    r.breaks(broken);
    broken.Show();
    ui::test::settle();
    const std::vector<std::string> faults = layout_faults(broken);
    EXPECT_EQ(faults.size(), 1u) << (faults.empty() ? "" : faults.front());
    for (const std::string& part : r.named) EXPECT_TRUE(names(faults, part)) << part;
  }
}

TEST_F(LayoutCheck, ACaptionBrokenIntoLinesIsMeasuredLineByLine) {
  struct row {
    const char* what;
    int width, height;
    bool cut;
  };
  const row rows[] = {
      {"both lines fit", 110, 40, false},
      {"narrower than the longer line", 60, 40, true},
      {"lower than two lines", 110, 22, true},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    test_form f;
    f.ok.setText("Neues Mandat\r\nanlegen");
    f.ok.resize(r.width, r.height);
    f.Show();
    ui::test::settle();
    const std::vector<std::string> faults = layout_faults(f);
    EXPECT_EQ(names(faults, "caption of QPushButton"), r.cut) << (faults.empty() ? "" : faults.front());
  }
}

TEST_F(LayoutCheck, AGrabChecksTheWindowAtTheSizeItWasFirstShownWith) {
  std::vector<std::string> reported;
  ui::test::set_layout_sink([&](const std::string& fault) { reported.push_back(fault); });
  // Resized by the test, the form is still checked as it opened.
  form.resize(200, 150);
  ui::test::settle();
  (void)ui::test::grab(form);
  EXPECT_EQ(reported, std::vector<std::string>{});
  EXPECT_EQ(form.size(), QSize(200, 150)) << "the size goes back after the check";
  // A form opened too small fails although the test widened it.
  test_form small;
  small.SetClientSize(200, 300);
  small.Show();
  ui::test::settle();
  small.resize(400, 300);
  ui::test::settle();
  (void)ui::test::grab(small);
  EXPECT_TRUE(names(reported, "reaches out of")) << reported.size();
  // Each fault once, however often the window is grabbed.
  const size_t count = reported.size();
  (void)ui::test::grab(small);
  EXPECT_EQ(reported.size(), count);
}

}  // namespace
