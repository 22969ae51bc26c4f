// The selection window without a server: the buttons, menu items and popup
// entries for every slot status, row and server status; the drawn grid; the
// slot number typed or chosen by key.

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "app/data/Sizes_.h"
#include "app/session/D_O1_.h"
#include "platform/ui/UiTest.h"

namespace {

// The window with the grid refill open to the test.
class Fenster : public TD_O1 {
 public:
  using TD_O1::fuellegrid;
};

// The reply to "/global" for the slot statuses given (slot r has status
// statuses[r - 1]).
std::string antwort(int server_status, const std::vector<int>& statuses) {
  std::string reply = "Status=" + std::to_string(server_status) + "\rVersion=1.0\rMandanten=" +
                      std::to_string(statuses.size()) + "\r";
  for (size_t i = 0; i < statuses.size(); ++i) {
    const std::string nr = std::to_string(i + 1);
    reply += "Mandant=" + nr + ";" + std::to_string(statuses[i]) + ";Betrieb " + nr + ";;\r";
  }
  return reply;
}

std::unique_ptr<Fenster> fenster(int server_status, const std::vector<int>& statuses) {
  auto window = std::make_unique<Fenster>();
  window->parsestr(antwort(server_status, statuses));
  window->fuellegrid();
  return window;
}

std::string text(const QPushButton& button) { return button.text().toUtf8().toStdString(); }
std::string text(const QAction* action) { return action->text().toUtf8().toStdString(); }

// What the buttons show: "+" shown, "-" hidden; "v" down, "^" up; for a
// shown button its caption and, for the speed buttons, its left edge.
std::string knoepfe(const TD_O1& w) {
  const auto speed = [&](const char* name, const QPushButton& b) {
    std::string out = std::string(name) + (b.isHidden() ? "-" : "+") + (b.isChecked() ? "v" : "^");
    if (!b.isHidden()) out += text(b) + "@" + std::to_string(b.x());
    return out;
  };
  return std::string("B1") + (w.Button1.isHidden() ? "-" : "+") + " B2" +
         (w.Button2.isHidden() ? "-" : "+" + text(w.Button2)) + " " + speed("SB1", w.SpeedButton1) +
         " " + speed("SB2", w.SpeedButton2) + " " + speed("SB3", w.SpeedButton3);
}

// Enabled ("e") or disabled ("d"): Weiterer, kopieren, verschieben,
// Sichern, Zurückspeichern, ändern, popup Kopieren and Verschieben; then
// whether the popup's "Status zurücksetzen" and its separator show.
std::string menues(const TD_O1& w) {
  std::string out;
  for (const QAction* a : {w.WeitererMandantenplatz1, w.kopieren1, w.verschieben1, w.Sichern1,
                           w.Zurckspeichern1.menuAction(), w.ndern1, w.Kopieren2, w.Verschieben2}) {
    out += a->isEnabled() ? "e" : "d";
  }
  out += " rs";
  out += w.Statuszurcksetzen2->isVisible() ? "+" : "-";
  out += w.N5->isVisible() ? "+" : "-";
  return out;
}

// The popup's N3, "Starten" (with "e"/"d"), N4, "Sperren" and "Löschen"
// entries: "+" with caption when shown, "-" when hidden.
std::string popup(const TD_O1& w) {
  const auto entry = [](const char* name, const QAction* a, bool with_enabled) {
    if (!a->isVisible()) return std::string(name) + "-";
    return std::string(name) + "+" + (with_enabled ? (a->isEnabled() ? "e:" : "d:") : ":") + text(a);
  };
  return std::string("N3") + (w.N3->isVisible() ? "+" : "-") + " " + entry("St", w.Starten1, true) +
         " N4" + (w.N4->isVisible() ? "+" : "-") + " " + entry("Sp", w.Sperren1, false) + " " +
         entry("L", w.Lschen1, false);
}

// One row of the tables by slot status and row kind; the *_last texts
// replace the plain ones when the row is the last of at least two slots.
struct Erwartet {
  int s;
  bool vorn;  // rows 1-2
  const char* knoepfe;
  const char* knoepfe_last;
  const char* menues;
  const char* popup;
  const char* popup_last;
};

// s 7 leaves what the status before it (1, in the same row) set, except
// that SpeedButton1 reads "Sperren" and SpeedButton3 is hidden.
const Erwartet kTabelle[] = {
    {0, true, "B1+ B2+Einrichten SB1-^ SB2-^ SB3-^", "B1+ B2+Einrichten SB1-^ SB2+^Löschen@15 SB3-^",
     "eddddddd rs--", "N3+ St+e:Einrichten N4- Sp- L-", "N3+ St+e:Einrichten N4+ Sp- L+:Löschen"},
    {0, false, "B1+ B2- SB1-^ SB2-^ SB3-^", "B1+ B2- SB1-^ SB2+^Löschen@15 SB3-^", "eddddddd rs--",
     "N3+ St+d:Einrichten N4- Sp- L-", "N3+ St+d:Einrichten N4+ Sp- L+:Löschen"},
    {1, true, "B1+ B2+Starten SB1+^Sperren@15 SB2+^Freigeben@122 SB3-^", nullptr, "eeeeeeee rs--",
     "N3+ St+e:Starten N4+ Sp+:Sperren L+:Freigeben zum Löschen", nullptr},
    {1, false, "B1+ B2+Ansehen SB1-^ SB2+^Freigeben@15 SB3-^", nullptr, "eeedddee rs--",
     "N3+ St+e:Ansehen N4+ Sp- L+:Freigeben zum Löschen", nullptr},
    {2, true, "B1+ B2+Ansehen SB1-^ SB2-^ SB3-^", nullptr, "eddddddd rs++",
     "N3+ St+e:Ansehen N4- Sp- L-", nullptr},
    {2, false, "B1+ B2+Ansehen SB1-^ SB2-^ SB3-^", nullptr, "eddddddd rs++",
     "N3+ St+e:Ansehen N4- Sp- L-", nullptr},
    {3, true, "B1- B2- SB1-^ SB2-^ SB3-^", nullptr, "eddddddd rs++", "N3- St- N4- Sp- L-", nullptr},
    {3, false, "B1- B2- SB1-^ SB2-^ SB3-^", nullptr, "eddddddd rs++", "N3- St- N4- Sp- L-", nullptr},
    {4, true, "B1+ B2+Einrichten SB1-^ SB2+vFreigegeben@15 SB3-^",
     "B1+ B2+Einrichten SB1-^ SB2+vFreigegeben@15 SB3+^Löschen@122", "eddddddd rs--",
     "N3+ St+e:Einrichten N4+ Sp- L+:Löschfreigabe aufheben", nullptr},
    {4, false, "B1+ B2- SB1-^ SB2+vFreigegeben@15 SB3-^",
     "B1+ B2- SB1-^ SB2+vFreigegeben@15 SB3+^Löschen@122", "eddddddd rs--",
     "N3- St- N4+ Sp- L+:Löschfreigabe aufheben", nullptr},
    {5, true, "B1+ B2+Ansehen SB1+vGesperrt@15 SB2-^ SB3-^", nullptr, "eddeddee rs--",
     "N3+ St+e:Ansehen N4+ Sp+:Sperre aufheben L-", nullptr},
    {5, false, "B1+ B2+Ansehen SB1+vGesperrt@15 SB2-^ SB3-^", nullptr, "eddeddee rs--",
     "N3+ St+e:Ansehen N4+ Sp+:Sperre aufheben L-", nullptr},
    {7, true, "B1+ B2+Starten SB1+^Sperren@15 SB2+^Freigeben@122 SB3-^", nullptr, "eeeeeeee rs--",
     "N3+ St+e:Starten N4+ Sp+:Sperren L+:Freigeben zum Löschen", nullptr},
    {7, false, "B1+ B2+Ansehen SB1-^ SB2+^Freigeben@15 SB3-^", nullptr, "eeedddee rs--",
     "N3+ St+e:Ansehen N4+ Sp- L+:Freigeben zum Löschen", nullptr},
};

// Where the selected row lies: its number and the slot count.
struct Lage {
  const char* name;
  int row;
  int anzahl;
};
const Lage kLagen[] = {
    {"row 1 of 1", 1, 1},  {"row 1 of 3", 1, 3}, {"row 2 of 2 (last)", 2, 2},
    {"row 2 of 4", 2, 4},  {"row 3 of 3 (last)", 3, 3}, {"row 4 of 6", 4, 6},
    {"row 6 of 6 (last)", 6, 6},
};

class SelectionWindowControlsTest : public ui::test::FormTest {};

TEST_F(SelectionWindowControlsTest, CheckcontrolsByServerStatusSlotStatusRowAndLast) {
  for (const Lage& lage : kLagen) {
    for (const Erwartet& e : kTabelle) {
      const bool vorn = lage.row <= 2;
      if (e.vorn != vorn) continue;
      for (int server_status : {0, 8}) {
        SCOPED_TRACE(std::string(lage.name) + ", s " + std::to_string(e.s) + ", server status " +
                     std::to_string(server_status));
        // Every slot set up; the window first shows status 1 in that row,
        // so that "unchanged" has something to keep.
        std::vector<int> statuses(static_cast<size_t>(lage.anzahl), 1);
        auto w = fenster(0, statuses);
        w->StringGrid1.SetRow(lage.row);
        w->checkcontrols();
        statuses[static_cast<size_t>(lage.row - 1)] = e.s;
        w->parsestr(antwort(server_status, statuses));
        w->checkcontrols();
        ASSERT_EQ(w->StringGrid1.Row(), lage.row);

        const bool last = lage.row == lage.anzahl && lage.anzahl >= 2;
        // The delete button of a released slot shows on the last slot even
        // when it is the only one.
        const bool letzter = lage.row == lage.anzahl;
        if (server_status == 8) {
          const std::string sb3 = e.s == 4 && letzter ? "SB3+^Löschen@122" : "SB3-^";
          EXPECT_EQ(knoepfe(*w), "B1- B2- SB1-^ SB2-^ " + sb3);
          EXPECT_EQ(menues(*w), "dddddddd rs--");
          EXPECT_EQ(popup(*w), "N3- St- N4- Sp- L-");
          EXPECT_FALSE(w->Statuszurcksetzen1->isVisible());
          EXPECT_FALSE(w->ndern2->isEnabled());
          for (const QAction* usable : {w->Info1, w->CDAbbild1, w->CDBrennen1}) {
            EXPECT_TRUE(usable->isEnabled() && usable->isVisible()) << text(usable);
          }
          continue;
        }
        std::string buttons = last && e.knoepfe_last != nullptr ? e.knoepfe_last : e.knoepfe;
        if (e.s == 4 && letzter && !last) buttons = e.knoepfe_last;
        EXPECT_EQ(knoepfe(*w), buttons);
        EXPECT_EQ(menues(*w), e.menues);
        EXPECT_EQ(popup(*w), last && e.popup_last != nullptr ? e.popup_last : e.popup);
        EXPECT_TRUE(w->Statuszurcksetzen1->isVisible());
        EXPECT_EQ(w->ndern2->isEnabled(), w->ndern1->isEnabled());
      }
    }
  }
}

// Once configuration mode was seen, the main menu's status reset stays
// hidden, also after the server leaves that mode.
TEST_F(SelectionWindowControlsTest, TheStatusResetStaysHiddenAfterConfigurationMode) {
  auto w = fenster(8, {2, 1});
  w->checkcontrols();
  w->parsestr(antwort(0, {2, 1}));
  w->checkcontrols();
  EXPECT_FALSE(w->Statuszurcksetzen1->isVisible());
  EXPECT_TRUE(w->Statuszurcksetzen2->isVisible());
  EXPECT_TRUE(w->Button1.isVisibleTo(w.get()));
}

// The colour of a cell's text: of the pixels inside the cell, the one
// farthest from the cell's background (probed at its top-left corner).
QColor tinte(QWidget& window, TD_O1Grid& grid, int col, int row) {
  const QRect cell = grid.CellRect(col, row);
  const QPoint origin = grid.viewport()->mapTo(&window, cell.topLeft());
  const QImage image = ui::test::grab(window);
  const QColor background = image.pixelColor(origin + QPoint(1, 1));
  QColor ink = background;
  int best = 0;
  for (int y = 2; y < cell.height() - 2; ++y) {
    for (int x = 2; x < cell.width() - 2; ++x) {
      const QColor c = image.pixelColor(origin + QPoint(x, y));
      const int distance = std::abs(c.red() - background.red()) +
                           std::abs(c.green() - background.green()) +
                           std::abs(c.blue() - background.blue());
      if (distance > best) {
        best = distance;
        ink = c;
      }
    }
  }
  return ink;
}

// Within 60 in every channel: text is smoothed at its edges, so only its
// strongest pixel comes close to the colour it was drawn in.
::testing::AssertionResult nahe(const QColor& actual, const QColor& expected) {
  if (std::abs(actual.red() - expected.red()) <= 60 && std::abs(actual.green() - expected.green()) <= 60 &&
      std::abs(actual.blue() - expected.blue()) <= 60) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << actual.name().toStdString() << " is not near "
                                       << expected.name().toStdString();
}

std::filesystem::path artefakte() {
  const std::filesystem::path folder = std::filesystem::path(ZR_ARTEFACTS) / "session";
  std::filesystem::create_directories(folder);
  return folder;
}

TEST_F(SelectionWindowControlsTest, ConfigurationModeShowsInEveryStatusCellRedOnlyInTheFirstTwoRows) {
  auto w = fenster(8, {1, 0, 4, 5});
  w->StringGrid1.SetRow(3);
  w->checkcontrols();
  w->Show();
  ui::test::settle();
  EXPECT_TRUE(ui::test::save_png(*w, (artefakte() / "TD_O1_Serverkonfiguration.png").string()));
  // Header and rows 1-2 red; row 3 is selected (white); row 4 grey.
  const QColor expected[] = {QColor(0, 0, 0), QColor(255, 0, 0), QColor(255, 0, 0),
                             QColor(255, 255, 255), QColor(128, 128, 128)};
  for (int row = 0; row <= 4; ++row) {
    SCOPED_TRACE("row " + std::to_string(row));
    EXPECT_EQ(w->StringGrid1.Cell(1, row), "Serverkonfiguration");
    EXPECT_TRUE(nahe(tinte(*w, w->StringGrid1, 1, row), expected[row]));
  }
  // Backgrounds: the header and the number column in the program colour,
  // the selected row's other cells in the selection colour, others white.
  const auto colour_at = [&](int col, int row) {
    const QPoint p = w->StringGrid1.viewport()->mapTo(w.get(), w->StringGrid1.CellRect(col, row).topLeft());
    return ui::test::pixel(*w, p.x() + 1, p.y() + 1);
  };
  EXPECT_EQ(colour_at(2, 0), ui::to_qcolor(farbe));
  EXPECT_EQ(colour_at(0, 3), ui::to_qcolor(farbe));
  EXPECT_EQ(colour_at(2, 3), QColor(99, 153, 156));
  EXPECT_EQ(colour_at(2, 4), QColor(Qt::white));
}

TEST_F(SelectionWindowControlsTest, StatusTextsInTheirColoursAndTheSelectedReserveRowInWhite) {
  struct Case {
    int status;
    QColor colour;
  };
  const Case cases[] = {{0, QColor(0, 128, 0)}, {1, QColor(0, 0, 255)}, {2, QColor(0, 0, 128)},
                        {3, QColor(255, 0, 0)},  {4, QColor(0, 255, 0)}, {5, QColor(128, 0, 0)}};
  for (const Case& c : cases) {
    SCOPED_TRACE("status " + std::to_string(c.status));
    auto w = fenster(0, {c.status, 1, 1, 1});
    w->StringGrid1.SetRow(4);
    w->Show();
    ui::test::settle();
    EXPECT_EQ(w->StringGrid1.Cell(1, 1), inttostatus(c.status));
    EXPECT_TRUE(nahe(tinte(*w, w->StringGrid1, 1, 1), c.colour));
    EXPECT_TRUE(nahe(tinte(*w, w->StringGrid1, 2, 1), QColor(0, 0, 0)));
    // Reserve rows grey, the selected one white.
    EXPECT_TRUE(nahe(tinte(*w, w->StringGrid1, 1, 3), QColor(128, 128, 128)));
    EXPECT_TRUE(nahe(tinte(*w, w->StringGrid1, 2, 4), QColor(255, 255, 255)));
    EXPECT_TRUE(nahe(tinte(*w, w->StringGrid1, 0, 4), QColor(128, 128, 128)));
  }
}

TEST_F(SelectionWindowControlsTest, TypingASlotNumberSelectsItAndANumberBeyondTheCountTakesTheLast) {
  auto w = fenster(0, {1, 1, 1, 1, 1, 1, 1});
  w->Show();
  ui::test::type_text(w->Edit2, "3");
  EXPECT_EQ(w->StringGrid1.Row(), 3);
  ui::test::type_text(w->Edit2, "x");
  EXPECT_EQ(w->Edit2.text().toStdString(), "3");
  w->Edit2.clear();
  ui::test::type_text(w->Edit2, "12");
  EXPECT_EQ(w->StringGrid1.Row(), 7);
  EXPECT_EQ(w->Edit2.text().toStdString(), "7");
}

TEST_F(SelectionWindowControlsTest, KeysMoveTheSelectionWhileTheFocusIsOutsideTheGrid) {
  auto w = fenster(0, std::vector<int>(45, 1));
  w->Show();
  struct Case {
    const char* name;
    int from;
    int key;
    int to;
  };
  const Case cases[] = {
      {"down", 5, Qt::Key_Down, 6},        {"down at the end", 45, Qt::Key_Down, 45},
      {"up", 5, Qt::Key_Up, 4},            {"up at the top", 1, Qt::Key_Up, 1},
      {"home", 30, Qt::Key_Home, 1},       {"end", 3, Qt::Key_End, 45},
      {"page up", 30, Qt::Key_PageUp, 10}, {"page up near the top", 12, Qt::Key_PageUp, 1},
      {"page down", 10, Qt::Key_PageDown, 30}, {"page down near the end", 40, Qt::Key_PageDown, 45},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    w->StringGrid1.SetRow(c.from);
    ui::test::focus(w->Edit2);
    ui::test::press_key(w->Edit2, c.key);
    EXPECT_EQ(w->StringGrid1.Row(), c.to);
    // The selected row is scrolled into view.
    EXPECT_FALSE(w->StringGrid1.CellRect(0, c.to).isEmpty());
  }
  // In the grid the grid moves the selection, once per key.
  w->StringGrid1.SetRow(5);
  ui::test::focus(w->StringGrid1);
  ui::test::press_key(w->StringGrid1, Qt::Key_Down);
  EXPECT_EQ(w->StringGrid1.Row(), 6);
  ui::test::press_key(w->StringGrid1, Qt::Key_PageDown);
  EXPECT_EQ(w->StringGrid1.Row(), 26);
  ui::test::press_key(w->StringGrid1, Qt::Key_Escape);
  EXPECT_FALSE(w->isVisible());
}

TEST_F(SelectionWindowControlsTest, ADoubleClickStartsOnlyWhatTheStartButtonWould) {
  auto w = fenster(0, {3, 1});
  int started = 0;
  w->sitzung.starten = [&] { ++started; };
  w->Show();
  const auto double_click = [&](int row) {
    QWidget* viewport = w->StringGrid1.viewport();
    const QPoint at = w->StringGrid1.CellRect(2, row).center();
    QMouseEvent event(QEvent::MouseButtonDblClick, QPointF(at), QPointF(viewport->mapToGlobal(at)),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &event);
  };
  w->StringGrid1.SetRow(1);
  ASSERT_TRUE(w->Button2.isHidden());
  double_click(1);
  EXPECT_EQ(started, 0);
  w->StringGrid1.SetRow(2);
  double_click(2);
  EXPECT_EQ(started, 1);
  ui::test::click(w->Button2);
  w->Starten1->trigger();
  EXPECT_EQ(started, 3);
}

TEST_F(SelectionWindowControlsTest, ClosingDuringASessionClosesTheSessionFirstAndIsNeverRefused) {
  for (const int aktuell : {0, 1}) {
    SCOPED_TRACE("aktuell " + std::to_string(aktuell));
    auto w = fenster(0, {2});
    int closed = 0;
    w->sitzung.schliessen = [&] { ++closed; };
    w->aktuell = aktuell;
    w->Show();
    w->Close();
    EXPECT_EQ(closed, aktuell);
    EXPECT_FALSE(w->isVisible());
  }
}

}  // namespace
