#include "platform/ui/DBCGrids.h"

#include <algorithm>
#include <utility>

#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QApplication>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOption>
#include <QWheelEvent>

#include "platform/ui/DBCtrls.h"
#include "platform/ui/Forms.h"
#include "platform/ui/GridSupport.h"

class TDBCtrlGrid::Link : public TDataLink {
 public:
  explicit Link(TDBCtrlGrid& grid) : grid_(grid) {}

 protected:
  void ActiveChanged() override { grid_.Sync(); }
  void DataSetChanged() override { grid_.Sync(); }
  void DataSetScrolled(int) override { grid_.Sync(); }
  void LayoutChanged() override { grid_.Sync(); }
  // The current record is the live panel; the pictures stay valid.
  void RecordChanged(TField*) override {}

 private:
  TDBCtrlGrid& grid_;
};

namespace {

// Draws a control as it looks without the focus: the pictures of the
// other rows show their records, not the live row's focus frame.
class unfocused_style : public QProxyStyle {
 public:
  unfocused_style() : QProxyStyle(QStyleFactory::create(QApplication::style()->name())) {}

  void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
    without_focus(option, [&] { QProxyStyle::drawPrimitive(element, option, painter, widget); });
  }
  void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                   const QWidget* widget) const override {
    without_focus(option, [&] { QProxyStyle::drawControl(element, option, painter, widget); });
  }
  void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                          const QWidget* widget) const override {
    without_focus(option, [&] { QProxyStyle::drawComplexControl(control, option, painter, widget); });
  }

 private:
  template <class Draw>
  static void without_focus(const QStyleOption* option, Draw draw) {
    if (option == nullptr) return draw();
    // The option is the caller's, made for this one call.
    auto* changed = const_cast<QStyleOption*>(option);
    const QStyle::State state = changed->state;
    changed->state &= ~State_HasFocus;
    draw();
    changed->state = state;
  }
};

// While it lives, the focused control among controls is drawn unfocused.
class focus_hidden {
 public:
  explicit focus_hidden(QWidget& panel) {
    QWidget* focused = QApplication::focusWidget();
    if (focused == nullptr || !panel.isAncestorOf(focused)) return;
    static unfocused_style* const style = new unfocused_style();
    widget_ = focused;
    widget_->setStyle(style);
  }
  ~focus_hidden() {
    if (widget_ != nullptr) widget_->setStyle(nullptr);
  }
  focus_hidden(const focus_hidden&) = delete;
  focus_hidden& operator=(const focus_hidden&) = delete;

 private:
  QWidget* widget_ = nullptr;
};


// The entry state of the focused line edit on the panel: showing the other
// rows' records through the live controls sets its text away and back,
// which would drop the selection a key is about to replace.
class entry_kept {
 public:
  explicit entry_kept(QWidget& panel) {
    auto* edit = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    if (edit == nullptr || !panel.isAncestorOf(edit)) return;
    edit_ = edit;
    text_ = edit->text();
    start_ = edit->selectionStart();
    length_ = edit->selectionLength();
    cursor_ = edit->cursorPosition();
  }
  ~entry_kept() {
    if (edit_.isNull() || edit_->text() != text_) return;
    if (length_ > 0 && start_ == cursor_) {
      edit_->setSelection(start_ + length_, -length_);
    } else if (length_ > 0) {
      edit_->setSelection(start_, length_);
    } else {
      edit_->setCursorPosition(cursor_);
    }
  }
  entry_kept(const entry_kept&) = delete;
  entry_kept& operator=(const entry_kept&) = delete;

 private:
  QPointer<QLineEdit> edit_;
  QString text_;
  int start_ = -1, length_ = 0, cursor_ = 0;
};

std::vector<ui::FieldControl*> field_controls(QWidget& panel) {
  std::vector<ui::FieldControl*> controls;
  for (QWidget* child : panel.findChildren<QWidget*>()) {
    if (auto* control = dynamic_cast<ui::FieldControl*>(child)) controls.push_back(control);
  }
  return controls;
}

}  // namespace

TDBCtrlGrid::TDBCtrlGrid(QWidget* parent)
    : QWidget(parent), link_(std::make_unique<Link>(*this)), panel_(this),
      scroll_bar_(Qt::Vertical, this) {
  // Rows without a record show the grid's own colour, never what lies
  // beneath the grid.
  setAutoFillBackground(true);
  panel_.installEventFilter(this);
  scroll_bar_.setTracking(false);
  connect(&scroll_bar_, &QScrollBar::valueChanged, this, [this](int value) {
    if (syncing_) return;
    Move([&](TDataSet& ds) { ui::move_to_bar(scroll_bar_, ds, value, std::max(1, row_count_)); });
  });
  link_->SetBufferCount(row_count_);
  resize(width(), row_count_ * panel_height_);
  Layout();
}

TDBCtrlGrid::~TDBCtrlGrid() { link_->SetDataSource(nullptr); }

TDataSource* TDBCtrlGrid::DataSource() const { return link_->DataSource(); }

void TDBCtrlGrid::SetDataSource(TDataSource* source) {
  for (ui::FieldControl* control : field_controls(panel_)) {
    if (control->DataSource() == nullptr) control->SetDataSource(source);
  }
  link_->SetDataSource(source);
  Sync();
}

void TDBCtrlGrid::SetRowCount(int rows) {
  row_count_ = std::max(0, rows);
  link_->SetBufferCount(std::max(1, row_count_));
  resize(width(), row_count_ * panel_height_);
  Sync();
}

void TDBCtrlGrid::SetPanelHeight(int height) {
  panel_height_ = std::max(1, height);
  resize(width(), row_count_ * panel_height_);
  Sync();
}

int TDBCtrlGrid::PanelWidth() const { return width() - scroll_bar_.sizeHint().width(); }

int TDBCtrlGrid::PanelIndex() const { return link_->Active() ? link_->ActiveRecord() : 0; }

QPixmap TDBCtrlGrid::RowImage(int row) const {
  return row >= 0 && row < static_cast<int>(rows_.size()) ? rows_[static_cast<size_t>(row)]
                                                          : QPixmap();
}

void TDBCtrlGrid::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // A new height divides among the rows.
  if (row_count_ > 0 && height() != row_count_ * panel_height_) {
    panel_height_ = std::max(1, height() / row_count_);
  }
  Sync();
}

void TDBCtrlGrid::Layout() {
  const int bar = scroll_bar_.sizeHint().width();
  scroll_bar_.setGeometry(width() - bar, 0, bar, height());
  panel_.setGeometry(0, PanelIndex() * panel_height_, PanelWidth(), panel_height_);
  panel_.setVisible(row_count_ > 0);
}

void TDBCtrlGrid::Sync() {
  // Drawing the pictures sends the grid its pending resize; that is no
  // reason to draw them again.
  if (syncing_) return;
  syncing_ = true;
  Layout();
  PaintRows();
  if (TDataSet* ds = link_->DataSet(); ds != nullptr && link_->Active()) {
    ui::show_record_position(scroll_bar_, *ds, std::max(1, row_count_));
  }
  update();
  syncing_ = false;
}

void TDBCtrlGrid::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  Sync();
}

void TDBCtrlGrid::PaintRows() {
  if (!isVisible()) return;
  if (!link_->Active() || row_count_ == 0) {
    rows_.clear();
    return;
  }
  const std::vector<ui::FieldControl*> controls = field_controls(panel_);
  // A pending entry would be lost by showing other records; the pictures
  // stay as they are until it is written.
  for (ui::FieldControl* control : controls) {
    if (control->DataLink().IsModified()) return;
  }
  const int count = link_->RecordCount();
  const int active = link_->ActiveRecord();
  rows_.assign(static_cast<size_t>(count), QPixmap());
  const entry_kept entry(panel_);
  const focus_hidden unfocused(panel_);
  for (int row = 0; row < count; ++row) {
    if (row == active) continue;
    ui::RowReader reader(*link_, row);
    for (ui::FieldControl* control : controls) control->ShowField();
    rows_[static_cast<size_t>(row)] = panel_.grab();
  }
  for (ui::FieldControl* control : controls) control->ShowField();
}

void TDBCtrlGrid::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const int active = PanelIndex();
  for (size_t row = 0; row < rows_.size(); ++row) {
    if (static_cast<int>(row) == active || rows_[row].isNull()) continue;
    painter.drawPixmap(0, static_cast<int>(row) * panel_height_, rows_[row]);
  }
}

void TDBCtrlGrid::Move(const std::function<void(TDataSet&)>& move) {
  TDataSet* ds = link_->DataSet();
  if (ds == nullptr || !link_->Active()) return;
  ui::guarded([&] { move(*ds); });
}

void TDBCtrlGrid::mousePressEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  const int row = at.y() / panel_height_;
  if (!link_->Active() || row >= link_->RecordCount() || row == PanelIndex()) return;
  const int distance = row - PanelIndex();
  Move([&](TDataSet& ds) { ds.MoveBy(distance); });
  // The control under the click takes the focus, as if the row were live.
  QWidget* child = panel_.childAt(at - panel_.pos());
  if (child != nullptr) child->setFocus(Qt::MouseFocusReason);
  // A check box or button answers the click as it would on the live row;
  // the release still comes to the grid, which took the press.
  pressed_button_ = qobject_cast<QAbstractButton*>(child);
}

void TDBCtrlGrid::mouseReleaseEvent(QMouseEvent* event) {
  const QPointer<QAbstractButton> button = std::exchange(pressed_button_, nullptr);
  if (button.isNull() || !button->isEnabled() || !button->isVisibleTo(this)) return;
  if (!button->rect().contains(button->mapFrom(this, event->position().toPoint()))) return;
  ui::guarded([&] { button->click(); });
}

void TDBCtrlGrid::wheelEvent(QWheelEvent* event) {
  const int steps = event->angleDelta().y() / 120;
  if (steps != 0) Move([&](TDataSet& ds) { ds.MoveBy(-steps); });
}

bool TDBCtrlGrid::HandleKey(int key, Qt::KeyboardModifiers modifiers) {
  const bool control = (modifiers & Qt::ControlModifier) != 0;
  switch (key) {
    case Qt::Key_Up: Move([](TDataSet& ds) { ds.Prior(); }); return true;
    case Qt::Key_Down:
      Move([this](TDataSet& ds) {
        ds.Next();
        if (ds.Eof() && AllowInsert && ds.CanModify()) ds.Append();
      });
      return true;
    case Qt::Key_PageUp: Move([this](TDataSet& ds) { ds.MoveBy(-std::max(1, row_count_)); }); return true;
    case Qt::Key_PageDown: Move([this](TDataSet& ds) { ds.MoveBy(std::max(1, row_count_)); }); return true;
    case Qt::Key_Home:
      if (!control) return false;
      Move([](TDataSet& ds) { ds.First(); });
      return true;
    case Qt::Key_End:
      if (!control) return false;
      Move([](TDataSet& ds) { ds.Last(); });
      return true;
    case Qt::Key_Insert:
      if (!AllowInsert) return false;
      Move([](TDataSet& ds) { ds.Insert(); });
      return true;
    case Qt::Key_Delete:
      if (!control || !AllowDelete) return false;
      Move([](TDataSet& ds) { ds.Delete(); });
      return true;
    case Qt::Key_Escape:
      Move([](TDataSet& ds) { ds.Cancel(); });
      return true;
    default:
      return false;
  }
}

bool TDBCtrlGrid::eventFilter(QObject* watched, QEvent* event) {
  // Keys the focused control leaves alone come up to the panel.
  if (watched == &panel_ && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    return HandleKey(key->key(), key->modifiers());
  }
  return QWidget::eventFilter(watched, event);
}
