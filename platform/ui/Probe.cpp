/*
 * Answers requests left as a file in a folder with a JSON description of the program's visible
 * windows. A timer started by install_probe_from_environment calls answer, which reads the
 * request's id, has state_json collect the windows and the focus, and writes the result.
 * window_json first gathers the labels and the Tab order, then turns each shown control into an
 * object with control_json, which adds what its class has to tell. Rectangles are given in screen
 * coordinates. It reads widgets directly and so has to run on the GUI thread, which the timer
 * ensures.
 */
#include "platform/ui/Probe.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTabBar>
#include <QTableView>
#include <QTextEdit>
#include <QTimer>

#include "platform/ui/LayoutCheck.h"

namespace ui {

namespace {

// Often enough that a walk waits little, seldom enough to cost nothing.
constexpr int kPollMs = 40;
// Visible cells of a table beyond these are left out of the answer.
constexpr int kMostRows = 60;
// Both limits count from row and column 0 of the model, whatever the scroll position. The "rows"
// entry still gives the full number of rows.
constexpr int kMostColumns = 40;
// How far a label may stand from the control it names.
constexpr int kLabelReach = 260;
// The environment variable that turns the probe on; its value is the folder where request and
// answer are exchanged.
constexpr const char* kSwitch = "ZR45_UI_PROBE";
constexpr const char* kRequest = "request";
constexpr const char* kAnswer = "answer.json";

// In the order x, y, width, height; the last two are sizes, not the right and bottom edges.
QJsonArray rect_json(const QRect& r) { return {r.x(), r.y(), r.width(), r.height()}; }

// The widget's own area in screen coordinates. For a window this is the client area, without the
// frame.
QRect on_screen(const QWidget& w) { return QRect(w.mapToGlobal(QPoint(0, 0)), w.size()); }

// The kind a walk looks for, from the Qt class the control is made of.
QString kind_of(const QWidget& w) {
  // The first match wins and inherits also accepts base classes, so a derived class must stand
  // before its base: QCheckBox before QAbstractButton, QHeaderView before QAbstractItemView. A
  // QSpinBox answers QAbstractSpinBox.
  static const char* const kinds[] = {"QMenuBar",       "QMenu",       "QTabBar",     "QComboBox",
                                      "QLineEdit",      "QCheckBox",   "QRadioButton", "QPushButton",
                                      "QToolButton",    "QAbstractButton", "QLabel",  "QTextEdit",
                                      "QPlainTextEdit", "QAbstractSpinBox", "QHeaderView", "QAbstractItemView",
                                      "QGroupBox",      "QTabWidget",  "QScrollBar"};
  for (const char* kind : kinds)
    if (w.inherits(kind)) return QString::fromLatin1(kind);
  return QStringLiteral("QWidget");
}

// The text in full, with mnemonic markers as the program set them. An empty string also stands for
// a class that has no text here.
QString text_of(const QWidget& w) {
  if (const auto* edit = qobject_cast<const QLineEdit*>(&w)) return edit->text();
  if (const auto* combo = qobject_cast<const QComboBox*>(&w)) return combo->currentText();
  if (const auto* button = qobject_cast<const QAbstractButton*>(&w)) return button->text();
  if (const auto* label = qobject_cast<const QLabel*>(&w)) return label->text();
  if (const auto* box = qobject_cast<const QGroupBox*>(&w)) return box->title();
  if (const auto* spin = qobject_cast<const QAbstractSpinBox*>(&w)) return spin->text();
  if (const auto* text = qobject_cast<const QTextEdit*>(&w)) return text->toPlainText();
  if (const auto* plain = qobject_cast<const QPlainTextEdit*>(&w)) return plain->toPlainText();
  return {};
}

bool shown(const QWidget& w, const QWidget& window) {
  // The last test keeps out the controls of a dialog that is a child of this window; they are
  // listed with the dialog. Controls on a hidden tab page fail the test before it.
  return !w.isHidden() && w.isVisibleTo(&window) && w.window() == &window;
}

// The label a person reads as the control's name: its buddy label, else the
// nearest label on its line to the left, else the nearest one just above.
QString label_of(const QWidget& w, const std::vector<const QLabel*>& labels) {
  // A buddy is set by the program itself, so it is taken before any guess from positions, however
  // far away the label stands.
  for (const QLabel* label : labels)
    if (label->buddy() == &w) return label->text();
  const QRect r = on_screen(w);
  const QLabel* best = nullptr;
  int best_gap = std::numeric_limits<int>::max();
  for (const QLabel* label : labels) {
    const QRect l = on_screen(*label);
    // On the same line means that the label's height spans the middle of the control, so the two
    // need not have equal tops or heights.
    const bool same_line = l.top() <= r.center().y() && l.bottom() >= r.center().y();
    // Measured from the label's right edge to the control's left: 96 and 100 give 4. Down to -4 is
    // accepted, so a slight overlap does not lose the label.
    const int gap = r.left() - l.right();
    if (same_line && gap >= -4 && gap < kLabelReach && gap < best_gap) {
      best = label;
      best_gap = gap;
    }
  }
  // Labels above are tried only when none was found on the left, so best_gap still has its
  // starting value here.
  if (best == nullptr) {
    for (const QLabel* label : labels) {
      const QRect l = on_screen(*label);
      // A control with its top at 50 under a label whose bottom is at 44 has a gap of 6. Gaps from
      // -2 to 29 count, and the label must also share some of the control's width.
      const int gap = r.top() - l.bottom();
      const bool overlapping = l.left() < r.right() && l.right() > r.left();
      if (overlapping && gap >= -2 && gap < 30 && gap < best_gap) {
        best = label;
        best_gap = gap;
      }
    }
  }
  return best != nullptr ? best->text() : QString();
}

// Serves menu bars and menus alike; rect_of turns an action into its screen rectangle, since each
// class has its own geometry call.
QJsonArray actions_json(const QList<QAction*>& actions, const std::function<QRect(QAction*)>& rect_of) {
  QJsonArray items;
  for (QAction* action : actions) {
    if (!action->isVisible() || action->isSeparator()) continue;
    const QRect r = rect_of(action);
    // An action without a valid rectangle has no place on the screen to point at and is left out.
    if (!r.isValid()) continue;
    items.append(QJsonObject{{"text", action->text()},
                             {"rect", rect_json(r)},
                             {"enabled", action->isEnabled()},
                             {"checked", action->isChecked()},
                             {"submenu", action->menu() != nullptr}});
  }
  return items;
}

// Adds columns for tables, and for any item view the cells in sight, the row count and the current
// cell. Without a model none of these keys appear.
void add_view(const QAbstractItemView& view, QJsonObject& control) {
  const QAbstractItemModel* model = view.model();
  if (model == nullptr) return;
  const QWidget& port = *view.viewport();
  if (const auto* table = qobject_cast<const QTableView*>(&view)) {
    QJsonArray columns;
    const QHeaderView& header = *table->horizontalHeader();
    for (int c = 0; c < model->columnCount() && c < kMostColumns; ++c) {
      if (table->isColumnHidden(c)) continue;
      // The column number is the logical one, so moved columns keep the model's numbering and the
      // rectangle tells where each stands. With the header hidden the height is 0, but the title
      // is still given.
      const QRect r(header.mapToGlobal(QPoint(header.sectionViewportPosition(c), 0)),
                    QSize(header.sectionSize(c), header.isVisible() ? header.height() : 0));
      columns.append(QJsonObject{{"column", c},
                                 {"title", model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString()},
                                 {"rect", rect_json(r)}});
    }
    control["columns"] = columns;
  }
  QJsonArray cells;
  for (int row = 0; row < model->rowCount() && row < kMostRows; ++row) {
    for (int c = 0; c < model->columnCount() && c < kMostColumns; ++c) {
      // Asked without a parent index, so a tree answers with its top level only.
      const QModelIndex index = model->index(row, c);
      QRect r = view.visualRect(index);
      // visualRect is relative to the viewport. Cells scrolled out of it are dropped, and one
      // partly in sight is cropped: a cell 100 wide with 30 beyond the edge answers 70, so its
      // rectangle holds only what can be seen.
      if (!r.isValid() || !port.rect().intersects(r)) continue;
      r = r.intersected(port.rect());
      QJsonObject cell{{"row", row},
                       {"column", c},
                       {"text", model->data(index, Qt::DisplayRole).toString()},
                       {"rect", rect_json(QRect(port.mapToGlobal(r.topLeft()), r.size()))}};
      // The key appears only when the model gives a check state; a partly checked cell answers
      // false.
      const QVariant check = model->data(index, Qt::CheckStateRole);
      if (check.isValid()) cell["checked"] = check.toInt() == Qt::Checked;
      cells.append(cell);
    }
  }
  control["rows"] = model->rowCount();
  control["cells"] = cells;
  // Without a current cell the index is invalid and the answer is -1, -1.
  const QModelIndex current = view.currentIndex();
  control["current"] = QJsonArray{current.row(), current.column()};
}

// The sections of a header standing alone above controls of its own, as a
// position grid made of line edits has.
void add_sections(const QHeaderView& header, QJsonObject& control) {
  const QAbstractItemModel* model = header.model();
  if (model == nullptr || header.orientation() != Qt::Horizontal) return;
  QJsonArray sections;
  // Goes by logical index, so the titles come in the model's order even if the sections were
  // moved.
  for (int i = 0; i < header.count() && i < kMostColumns; ++i) {
    if (header.isSectionHidden(i)) continue;
    const QRect r(header.mapToGlobal(QPoint(header.sectionViewportPosition(i), 0)),
                  QSize(header.sectionSize(i), header.height()));
    sections.append(QJsonObject{{"title", model->headerData(i, Qt::Horizontal, Qt::DisplayRole).toString()},
                                {"rect", rect_json(r)}});
  }
  control["sections"] = sections;
}

// The entries at the top are there for every control; the others depend on its class or state, and
// a missing key means it does not apply.
QJsonObject control_json(const QWidget& w, const std::vector<const QLabel*>& labels,
                         const std::map<const QWidget*, int>& tab_order) {
  QJsonObject control{{"kind", kind_of(w)},
                      {"class", QString::fromLatin1(w.metaObject()->className())},
                      {"name", w.objectName()},
                      {"rect", rect_json(on_screen(w))},
                      {"text", text_of(w)},
                      {"enabled", w.isEnabled()},
                      {"focus", w.hasFocus()}};
  const auto tab = tab_order.find(&w);
  // Left out for a control that Tab does not reach, which sets it apart from the first one,
  // numbered 0.
  if (tab != tab_order.end()) control["tab"] = tab->second;
  if (!qobject_cast<const QLabel*>(&w)) {
    const QString label = label_of(w, labels);
    if (!label.isEmpty()) control["label"] = label;
  }
  // The innermost group box wins. The walk stops at the window, so a box in a parent window is not
  // taken.
  for (const QWidget* up = w.parentWidget(); up != nullptr && !up->isWindow(); up = up->parentWidget()) {
    if (const auto* box = qobject_cast<const QGroupBox*>(up)) {
      control["group"] = box->title();
      break;
    }
  }
  if (const auto* button = qobject_cast<const QAbstractButton*>(&w)) {
    if (button->isCheckable()) control["checked"] = button->isChecked();
  }
  if (const auto* edit = qobject_cast<const QLineEdit*>(&w)) control["readonly"] = edit->isReadOnly();
  if (const auto* spin = qobject_cast<const QAbstractSpinBox*>(&w)) control["readonly"] = spin->isReadOnly();
  if (const auto* combo = qobject_cast<const QComboBox*>(&w)) {
    QJsonArray items;
    // Hidden tabs are skipped further down, but a combo box lists its items whole, so "index" can
    // be used as a position in "items".
    for (int i = 0; i < combo->count(); ++i) items.append(combo->itemText(i));
    control["items"] = items;
    control["index"] = combo->currentIndex();
  }
  if (const auto* bar = qobject_cast<const QTabBar*>(&w)) {
    QJsonArray tabs;
    for (int i = 0; i < bar->count(); ++i) {
      // The tabs carry no number, so after a hidden one the position in the list is no longer the
      // index in the bar.
      if (!bar->isTabVisible(i)) continue;
      const QRect r = bar->tabRect(i);
      tabs.append(QJsonObject{{"text", bar->tabText(i)},
                              {"rect", rect_json(QRect(bar->mapToGlobal(r.topLeft()), r.size()))},
                              {"enabled", bar->isTabEnabled(i)},
                              {"current", bar->currentIndex() == i}});
    }
    control["tabs"] = tabs;
  }
  if (const auto* menubar = qobject_cast<const QMenuBar*>(&w)) {
    // The lambda holds a plain pointer to the menu bar, which is enough because actions_json uses
    // it only during this call.
    control["items"] = actions_json(menubar->actions(), [menubar](QAction* a) {
      const QRect r = menubar->actionGeometry(a);
      return QRect(menubar->mapToGlobal(r.topLeft()), r.size());
    });
  }
  if (const auto* menu = qobject_cast<const QMenu*>(&w)) {
    control["items"] = actions_json(menu->actions(), [menu](QAction* a) {
      const QRect r = menu->actionGeometry(a);
      return QRect(menu->mapToGlobal(r.topLeft()), r.size());
    });
  }
  // A header is itself an item view, so it must be tested first or it would be listed as cells.
  if (const auto* header = qobject_cast<const QHeaderView*>(&w)) add_sections(*header, control);
  else if (const auto* view = qobject_cast<const QAbstractItemView*>(&w)) add_view(*view, control);
  return control;
}

// The controls reached by Tab from the window, numbered in that order.
std::map<const QWidget*, int> tab_order_of(QWidget& window) {
  std::map<const QWidget*, int> order;
  QWidget* w = window.nextInFocusChain();
  // The focus chain is a ring that comes back to the window, which ends the walk; the guard ends
  // it after 5000 steps if the window is not met again. Disabled and hidden widgets are in the
  // chain too and are passed over.
  for (int guard = 0; w != nullptr && w != &window && guard < 5000; ++guard, w = w->nextInFocusChain()) {
    if (w->window() != &window || !shown(*w, window) || !w->isEnabled()) continue;
    // Focus policies are bit sets: StrongFocus contains TabFocus and passes, ClickFocus does not.
    if ((w->focusPolicy() & Qt::TabFocus) != Qt::TabFocus) continue;
    // The size is read before the insertion, so the numbers run 0, 1, 2.
    if (!order.count(w)) order.emplace(w, static_cast<int>(order.size()));
  }
  return order;
}

QJsonObject window_json(QWidget& window) {
  const QScreen* screen = window.screen();
  QJsonObject json{{"title", window.windowTitle()},
                   {"class", QString::fromLatin1(window.metaObject()->className())},
                   {"name", window.objectName()},
                   {"frame", rect_json(window.frameGeometry())},
                   {"client", rect_json(on_screen(window))},
                   {"screen", rect_json(screen != nullptr ? screen->availableGeometry() : QRect())},
                   {"modal", window.isModal()},
                   {"active", window.isActiveWindow()},
                   {"popup", window.windowType() == Qt::Popup}};
  // The list does not contain the window itself.
  const auto all = window.findChildren<QWidget*>();
  std::vector<const QLabel*> labels;
  // The labels are collected before any control is described, because label_of has to compare a
  // control with all of them, including those later in the list.
  for (const QWidget* w : all)
    if (const auto* label = qobject_cast<const QLabel*>(w); label != nullptr && shown(*w, window)) labels.push_back(label);
  const auto tab_order = tab_order_of(window);
  QJsonArray controls;
  // An open menu is a window whose entries are actions, not child widgets, so it must be listed
  // itself for them to appear.
  if (qobject_cast<QMenu*>(&window)) controls.append(control_json(window, labels, tab_order));
  for (const QWidget* w : all)
    if (shown(*w, window)) controls.append(control_json(*w, labels, tab_order));
  json["controls"] = controls;
  // Popups get no "faults" key. Other windows are checked at their current size, not the first
  // one, and an empty list means nothing was found.
  if (window.windowType() != Qt::Popup) {
    QJsonArray faults;
    for (const std::string& fault : test::layout_faults(window)) faults.append(QString::fromStdString(fault));
    json["faults"] = faults;
  }
  return json;
}

QJsonObject state_json(const QString& id) {
  QJsonArray windows;
  for (QWidget* window : QApplication::topLevelWidgets())
    if (window->isVisible()) windows.append(window_json(*window));
  QJsonObject state{{"id", id}, {"windows", windows}};
  // The key is missing when no widget of this program has the keyboard focus, for example while
  // another program is active.
  if (const QWidget* focus = QApplication::focusWidget()) {
    state["focus"] = QJsonObject{{"window", focus->window()->windowTitle()},
                                 {"kind", kind_of(*focus)},
                                 {"class", QString::fromLatin1(focus->metaObject()->className())},
                                 {"name", focus->objectName()},
                                 {"rect", rect_json(on_screen(*focus))},
                                 {"text", text_of(*focus)}};
  }
  if (const QWidget* modal = QApplication::activeModalWidget()) state["modal"] = modal->windowTitle();
  return state;
}

// Handles at most one request. On most ticks there is none and it returns after looking for the
// file.
void answer(const std::filesystem::path& folder) {
  QFile request(QString::fromStdString((folder / kRequest).string()));
  if (!request.exists() || !request.open(QIODevice::ReadOnly)) return;
  // Sent back unchanged in the answer, so the asker can tell which request it belongs to.
  const QString id = QString::fromUtf8(request.readAll()).trimmed();
  request.close();
  // Removed before the answer is there: the next request comes only after
  // the answer, and must not be taken for this one.
  std::error_code error;
  std::filesystem::remove(folder / kRequest, error);
  // Written under another name and renamed when complete, so a reader waiting for the answer never
  // finds half of it. The rename also replaces the previous answer.
  const std::filesystem::path written = folder / (std::string(kAnswer) + ".part");
  QFile out(QString::fromStdString(written.string()));
  if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) return;
  out.write(QJsonDocument(state_json(id)).toJson(QJsonDocument::Compact));
  out.close();
  // The error code keeps a failed rename from throwing; the old answer, if any, then stays.
  std::filesystem::rename(written, folder / kAnswer, error);
}

}  // namespace

// Must be called after the application object exists; before that, or without the variable, it
// does nothing and may be called again later.
void install_probe_from_environment() {
  const char* folder = std::getenv(kSwitch);
  if (folder == nullptr || *folder == '\0' || qApp == nullptr) return;
  static bool installed = false;
  if (installed) return;
  installed = true;
  // The application owns the timer and deletes it at its own end.
  auto* timer = new QTimer(qApp);
  const std::filesystem::path where(folder);
  QObject::connect(timer, &QTimer::timeout, [where] {
    // The probe must never disturb the program it looks at.
    try {
      // An exception must not pass through Qt's event loop, so it ends here as a line on stderr
      // and the next tick tries again.
      answer(where);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "probe: %s\n", e.what());
    }
  });
  // The timer fires only when an event loop runs, a modal dialog's included, so a request waits
  // until the running handler has returned.
  timer->start(kPollMs);
}

}  // namespace ui
