/*
 * Finds layout faults by comparing widget rectangles and font metrics with the room they have, and
 * focus faults by drawing the window once through a style that takes notes. install_layout_check
 * sets up that style and an event filter that remembers first sizes; before it has run, focus is
 * not checked and a window is checked at its current size. check_layout restores the first size,
 * delivers pending events, calls layout_faults and hands on what was not yet reported.
 * layout_faults neither resizes nor filters, so it can be called alone. The shared state has no
 * lock and belongs to the GUI thread.
 */
#include "platform/ui/LayoutCheck.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <utility>

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProxyStyle>
#include <QPushButton>
#include <QRadioButton>
#include <QStyleOption>
#include <QTabBar>
#include <QTextDocument>


namespace ui::test {

namespace {

// Empty until set_layout_sink is called, and check_layout tests it before each call because
// calling an empty std::function throws.
std::function<void(const std::string&)> layout_sink;
// A window grabbed again shows its faults once per sink.
std::set<std::string> reported;

// Notes every widget the style draws with the focus while the check grabs.
class focus_recorder : public QProxyStyle {
 public:
  // True only during the grab in check_focus, so ordinary painting leaves no notes.
  bool recording = false;
  // Borrowed pointers, good only right after a grab. check_focus clears the set before it records
  // again, so a widget deleted in between is never followed.
  std::set<const QWidget*> drawn_with_focus;

  void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
    // Each override takes its note first and then lets the base style draw, so the picture stays
    // the same.
    note(option, widget);
    QProxyStyle::drawPrimitive(element, option, painter, widget);
  }
  void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                   const QWidget* widget) const override {
    note(option, widget);
    QProxyStyle::drawControl(element, option, painter, widget);
  }
  void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                          const QWidget* widget) const override {
    note(option, widget);
    QProxyStyle::drawComplexControl(control, option, painter, widget);
  }

 private:
  // Const because the drawing functions of QStyle are const, which is why the set is changed
  // through a const_cast. A widget drawn in several pieces enters the set once.
  void note(const QStyleOption* option, const QWidget* widget) const {
    if (!recording || option == nullptr || widget == nullptr) return;
    if (!(option->state & State_HasFocus)) return;
    // A control drawn by the style for a table or list (a cell, a header)
    // belongs to that view.
    const_cast<focus_recorder*>(this)->drawn_with_focus.insert(widget);
  }
};

// Null until install_layout_check. The application owns the style afterwards; this pointer only
// reaches it.
focus_recorder* recorder = nullptr;

// The client size of every window when it was first shown, taken once the
// show has run its handlers (a form's FormShow may still size it).
class opened_sizes : public QObject {
 public:
  // An invalid size marks a window that was shown but not measured yet.
  std::map<const QWidget*, QSize> sizes;

  // Installed on the application, so it sees the events of other objects too. It only watches: the
  // base class returns false and the event goes on to its receiver.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show && watched->isWidgetType()) {
      auto* widget = static_cast<QWidget*>(watched);
      if (widget->isWindow() && !sizes.count(widget)) {
        // The invalid placeholder makes the count test above fail for a second show that comes
        // before the measurement, so only one measurement is queued.
        sizes[widget] = QSize();
        // Without this a new window allocated at the same address would inherit the size of the
        // dead one.
        connect(widget, &QObject::destroyed, this, [this, widget] { sizes.erase(widget); });
        // Queued, so it runs after the show handlers have returned to the event loop. The QPointer
        // turns null if the window is deleted before that.
        QMetaObject::invokeMethod(
            this, [this, guard = QPointer<QWidget>(widget)] { note(guard); }, Qt::QueuedConnection);
      }
    }
    return QObject::eventFilter(watched, event);
  }
  // The size of a window whose show has not come back to the event loop
  // yet is the one it has now.
  void note(const QPointer<QWidget>& widget) {
    // A size already fixed by of() is kept, even if the window was resized before this queued call
    // arrived.
    if (widget && !sizes[widget].isValid()) sizes[widget] = widget->size();
  }
  // Gives the first size of a window. A window never seen showing answers its current size, and
  // nothing is stored for it; one still waiting for its measurement is measured now and keeps that
  // size.
  QSize of(QWidget& window) {
    const auto found = sizes.find(&window);
    if (found == sizes.end()) return window.size();
    if (!found->second.isValid()) found->second = window.size();
    return found->second;
  }
};

opened_sizes* opened = nullptr;

// At most 40 characters, enough to recognise the control in a one-line message. Widgets of other
// classes give an empty string, which describe leaves out.
std::string text_of(const QWidget& w) {
  QString text;
  if (const auto* label = qobject_cast<const QLabel*>(&w)) text = label->text();
  else if (const auto* button = qobject_cast<const QAbstractButton*>(&w)) text = button->text();
  else if (const auto* box = qobject_cast<const QGroupBox*>(&w)) text = box->title();
  else if (const auto* edit = qobject_cast<const QLineEdit*>(&w)) text = edit->text();
  return text.left(40).toStdString();
}

// A rectangle at 10,20 that is 100 wide and 30 high becomes "(10,20 100x30)".
std::string rect_text(const QRect& r) {
  return "(" + std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x" +
         std::to_string(r.height()) + ")";
}

// A control as a reader of the failure finds it: its name or its class
// and text, and its rectangle in its parent.
std::string describe(const QWidget& w) {
  std::string name = w.objectName().toStdString();
  if (name.empty()) name = w.metaObject()->className();
  const std::string text = text_of(w);
  if (!text.empty()) name += " \"" + text + "\"";
  return name + " " + rect_text(w.geometry());
}

std::string form_name(const QWidget& window) {
  std::string name = window.objectName().toStdString();
  if (name.empty()) name = window.metaObject()->className();
  return name + " \"" + window.windowTitle().toStdString() + "\"";
}

// Controls whose children are their own parts, not controls of the form.
bool is_leaf(const QWidget& w) {
  // Scroll areas are in this list, so check_siblings has to look for a QScrollArea with a page
  // before it asks here, or the page would be skipped.
  return qobject_cast<const QAbstractScrollArea*>(&w) || qobject_cast<const QAbstractButton*>(&w) ||
         qobject_cast<const QLineEdit*>(&w) || qobject_cast<const QComboBox*>(&w) ||
         qobject_cast<const QAbstractSpinBox*>(&w) || qobject_cast<const QLabel*>(&w) ||
         qobject_cast<const QTabBar*>(&w) || qobject_cast<const QAbstractSlider*>(&w);
}

bool shown_in(const QWidget& w, const QWidget& window) {
  // isVisibleTo answers whether the control would show if the window did, so a window not yet on
  // screen can be checked too. Names starting with qt_ belong to helper widgets made by Qt itself.
  return !w.isWindow() && !w.isHidden() && w.isVisibleTo(&window) && !w.objectName().startsWith("qt_");
}

// Mnemonic markers are not drawn.
QString shown_text(QString text) {
  // The doubled marker is set aside first, or removing the single ones would take it as well:
  // "Save && &Close" becomes "Save & Close".
  text.replace("&&", QString(QChar(0x1)));
  text.remove('&');
  text.replace(QChar(0x1), "&");
  return text;
}

// Checks the direct children of parent and then goes down into them. Window stays the same through
// the recursion, since visibility is judged against it.
void check_siblings(const QWidget& parent, const QWidget& window, const std::string& form,
                    std::vector<std::string>& faults) {
  std::vector<const QWidget*> controls;
  for (const QObject* object : parent.children()) {
    const auto* child = qobject_cast<const QWidget*>(object);
    if (child != nullptr && shown_in(*child, window)) controls.push_back(child);
  }
  const QRect inside = parent.rect();
  for (size_t i = 0; i < controls.size(); ++i) {
    // The geometry of a child and the rect of its parent use the same coordinates, with the
    // parent's corner at 0,0. A child at x 80 that is 30 wide ends at 109 and so reaches out of a
    // parent 100 wide, whose last column is 99.
    const QRect a = controls[i]->geometry();
    if (!inside.contains(a))
      faults.push_back(form + ": " + describe(*controls[i]) + " reaches out of " + describe(parent));
    // Starting after i reports a pair once. Neighbours that only touch do not intersect: one
    // covering 0 to 49 and one starting at 50 are fine.
    for (size_t j = i + 1; j < controls.size(); ++j) {
      if (a.intersects(controls[j]->geometry()))
        faults.push_back(form + ": " + describe(*controls[i]) + " overlaps " + describe(*controls[j]));
    }
  }
  for (const QWidget* child : controls) {
    // The page a scroll area shows is checked at its own size: its controls
    // may lie beyond the scrolled part, never beyond the page.
    if (const auto* area = qobject_cast<const QScrollArea*>(child); area != nullptr && area->widget() != nullptr)
      check_siblings(*area->widget(), window, form, faults);
    else if (!is_leaf(*child))
      check_siblings(*child, window, form, faults);
  }
}

// An exact fit is not a cut.
bool cut(int needed, int available) { return needed > available; }

void check_label(const QLabel& label, const std::string& form, std::vector<std::string>& faults) {
  // Rich text is skipped because plain font metrics would measure its tags as words.
  if (label.text().isEmpty() || Qt::mightBeRichText(label.text())) return;
  if (label.wordWrap()) {
    // Its lines wrap to its width; the last of them must still show.
    const int needed = label.heightForWidth(label.width());
    if (cut(needed, label.height()))
      faults.push_back(form + ": label " + describe(label) + " cut, its lines need a height of " +
                       std::to_string(needed));
    return;
  }
  const QFontMetrics metrics(label.font());
  // The frame is already outside contentsRect; the label's own margin comes off on each side as
  // well.
  const QRect room = label.contentsRect().adjusted(label.margin(), label.margin(), -label.margin(), -label.margin());
  // The flag leaves the mnemonic marker out of the measured width, as it is not drawn.
  const QSize needed = metrics.size(Qt::TextShowMnemonic, label.text());
  if (cut(needed.width(), room.width()) || cut(metrics.height(), room.height()))
    faults.push_back(form + ": label " + describe(label) + " cut, needs " + std::to_string(needed.width()) + "x" +
                     std::to_string(metrics.height()));
}

void check_button(const QAbstractButton& button, const std::string& form, std::vector<std::string>& faults) {
  const QString text = shown_text(button.text());
  if (text.isEmpty()) return;
  const QFontMetrics metrics(button.font());
  QStyleOptionButton option;
  // The style works out the contents rectangle from the option, so it needs the button's
  // rectangle, state and font metrics before it is asked.
  option.initFrom(&button);
  option.text = button.text();
  // The room for the caption depends on the kind: check boxes and radio buttons lose the space of
  // their indicator, push buttons that of their border. Other buttons get their rectangle less 2
  // pixels on each side.
  QRect room = button.rect();
  if (qobject_cast<const QCheckBox*>(&button))
    room = button.style()->subElementRect(QStyle::SE_CheckBoxContents, &option, &button);
  else if (qobject_cast<const QRadioButton*>(&button))
    room = button.style()->subElementRect(QStyle::SE_RadioButtonContents, &option, &button);
  else if (qobject_cast<const QPushButton*>(&button))
    room = button.style()->subElementRect(QStyle::SE_PushButtonContents, &option, &button);
  else
    room = button.rect().adjusted(2, 2, -2, -2);
  // A caption broken into lines needs its longest line and a line's height
  // for each.
  const QStringList lines = QString(text).remove('\r').split('\n');
  // The longest line decides the width and the number of lines the height: two lines in a font 15
  // high need 30.
  int needed = 0;
  for (const QString& line : lines) needed = std::max(needed, metrics.horizontalAdvance(line));
  const int height = metrics.height() * static_cast<int>(lines.size());
  // The icon stands beside the caption, so an icon 16 wide adds 20 to the width.
  if (!button.icon().isNull()) needed += button.iconSize().width() + 4;
  if (cut(needed, room.width()) || cut(height, room.height()))
    faults.push_back(form + ": caption of " + describe(button) + " cut, needs " + std::to_string(needed) + "x" +
                     std::to_string(height) + " in " + rect_text(room));
}

void check_group_title(const QGroupBox& box, const std::string& form, std::vector<std::string>& faults) {
  if (box.title().isEmpty()) return;
  // 16 pixels are allowed for besides the text: a title 84 wide passes in a box of 100 and is cut
  // in one of 99.
  const int needed = QFontMetrics(box.font()).horizontalAdvance(shown_text(box.title())) + 16;
  if (cut(needed, box.width())) faults.push_back(form + ": title of " + describe(box) + " cut");
}

void check_header(const QHeaderView& header, const std::string& form, std::vector<std::string>& faults) {
  // Only column titles are measured; a header without a model has none to ask for.
  if (header.orientation() != Qt::Horizontal || header.model() == nullptr) return;
  // A header that highlights the current column draws its title bold.
  QFont font = header.font();
  if (header.highlightSections()) font.setBold(true);
  const QFontMetrics metrics(font);
  const int margin = header.style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, &header);
  for (int section = 0; section < header.count(); ++section) {
    if (header.isSectionHidden(section)) continue;
    const QString text = header.model()->headerData(section, Qt::Horizontal, Qt::DisplayRole).toString();
    if (text.isEmpty()) continue;
    // Relative to the viewport, so it follows the scroll position. A section that starts beyond
    // the right edge is not on view and cannot be cut.
    const int left = header.sectionViewportPosition(section);
    if (left >= header.viewport()->width()) continue;
    // The part of the section left of the viewport's right edge: one at 80 that is 50 wide in a
    // viewport of 100 shows 20.
    const int shown = std::min(header.sectionSize(section), header.viewport()->width() - left);
    const int needed = metrics.horizontalAdvance(text) + 2 * margin;
    if (cut(needed, shown))
      faults.push_back(form + ": column header \"" + text.toStdString() + "\" of " + describe(header) +
                       " cut, needs " + std::to_string(needed) + " in " + std::to_string(shown));
  }
}

// Looks at descendants at any depth, so it also reaches the header inside a table, where
// check_siblings does not go. The window test drops the controls of dialogs that are children of
// this window.
void check_texts(const QWidget& window, const std::string& form, std::vector<std::string>& faults) {
  for (const QWidget* w : window.findChildren<QWidget*>()) {
    if (w->window() != &window || w->isHidden() || !w->isVisibleTo(&window)) continue;
    if (const auto* label = qobject_cast<const QLabel*>(w)) check_label(*label, form, faults);
    else if (const auto* button = qobject_cast<const QAbstractButton*>(w)) {
      if (!w->objectName().startsWith("qt_")) check_button(*button, form, faults);
    } else if (const auto* box = qobject_cast<const QGroupBox*>(w)) check_group_title(*box, form, faults);
    else if (const auto* header = qobject_cast<const QHeaderView*>(w)) check_header(*header, form, faults);
  }
}

void check_focus(QWidget& window, const std::string& form, std::vector<std::string>& faults) {
  if (recorder == nullptr) return;
  recorder->drawn_with_focus.clear();
  // The grab paints the window into a pixmap at once, so the notes are complete when it returns
  // and hold this window's drawing.
  recorder->recording = true;
  (void)window.grab();
  recorder->recording = false;
  // A control drawn with the focus of one of its parts (a tab widget and
  // its tab bar) shows one focus.
  std::vector<const QWidget*> showing;
  // A widget counts only if no ancestor of it was drawn with the focus too: a tab widget and its
  // tab bar leave just the tab widget.
  for (const QWidget* w : recorder->drawn_with_focus) {
    const bool part = std::any_of(recorder->drawn_with_focus.begin(), recorder->drawn_with_focus.end(),
                                  [w](const QWidget* other) { return other != w && other->isAncestorOf(w); });
    if (!part) showing.push_back(w);
  }
  if (showing.size() <= 1) return;
  std::string fault = form + ": " + std::to_string(showing.size()) + " controls show focus:";
  for (const QWidget* w : showing) fault += " " + describe(*w);
  faults.push_back(fault);
}

}  // namespace

// Needs an existing QApplication. A second call does nothing, so the style and the filter are
// never stacked.
void install_layout_check() {
  if (recorder != nullptr) return;
  recorder = new focus_recorder();
  // The application takes ownership and deletes the style when another is set, so no other
  // application style may be set while recorder is in use.
  QApplication::setStyle(recorder);
  opened = new opened_sizes();
  qApp->installEventFilter(opened);
}

// Returns the full list on each call, repeated faults included; only check_layout leaves out those
// it has reported.
std::vector<std::string> layout_faults(QWidget& window) {
  std::vector<std::string> faults;
  const std::string form = form_name(window);
  check_siblings(window, window, form, faults);
  check_texts(window, form, faults);
  check_focus(window, form, faults);
  return faults;
}

// Any widget of the window will do, as the check goes up to the window itself.
void check_layout(QWidget& widget) {
  QWidget& window = *widget.window();
  const QSize current = window.size();
  const QSize first = opened != nullptr ? opened->of(window) : current;
  if (first != current) window.resize(first);
  // A resize posts layout requests; they are delivered here so that the children have their final
  // rectangles when they are measured.
  QCoreApplication::sendPostedEvents();
  for (const std::string& fault : layout_faults(window)) {
    // The whole text is the key, rectangles included, so the same control at another place counts
    // as a new fault.
    if (!reported.insert(fault).second) continue;
    if (layout_sink) layout_sink(fault);
    else std::fprintf(stderr, "layout: %s\n", fault.c_str());
  }
  if (first != current) {
    // Puts back the size the caller had, and lets the children follow before the caller goes on.
    window.resize(current);
    QCoreApplication::sendPostedEvents();
  }
}

// Forgetting the reported faults lets the new sink hear of those an earlier one was already given.
void set_layout_sink(std::function<void(const std::string&)> sink) {
  layout_sink = std::move(sink);
  reported.clear();
}

}  // namespace ui::test
