/*
 * Shows the records buffered by a data link as rows of a table view and turns keys, wheel, scroll
 * bar and clicks into moves of the dataset. The dataset holds the position: a user's action moves
 * it, and Sync then brings rows, current cell and scroll bar in line with it, mostly on the link's
 * notifications. While Sync runs, syncing_ keeps the signals it causes from being taken for the
 * user's moves. While a cell editor is open, cell_editing_ keeps Sync from resetting the model and
 * leaves the keys to the editor.
 */
#include "platform/ui/DBGrids.h"

#include <algorithm>

#include <QAbstractTableModel>
#include <QComboBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStyledItemDelegate>
#include <QWheelEvent>

#include "platform/ui/Forms.h"
#include "platform/ui/GridSupport.h"

namespace {

// Strings outside Qt are UTF-8; the length is passed along, so a zero character inside the text
// does not cut it short.
QString qs(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}
std::string us(const QString& text) { return text.toUtf8().toStdString(); }

}  // namespace

// ---------------------------------------------------------------- link

class TDBGrid::Link : public TDataLink {
 public:
  explicit Link(TDBGrid& grid) : grid_(grid) {}

 protected:
  // Whatever changed, the answer is the same full Sync; the distance scrolled is not needed,
  // because the model keeps no copy of the rows.
  void ActiveChanged() override { grid_.Sync(); }
  void DataSetChanged() override { grid_.Sync(); }
  void DataSetScrolled(int) override { grid_.Sync(); }
  void LayoutChanged() override { grid_.Sync(); }
  void RecordChanged(TField*) override { grid_.Sync(); }
  void EditingChanged() override { grid_.Sync(); }

 private:
  TDBGrid& grid_;
};

// --------------------------------------------------------------- model

class TDBGrid::Model : public QAbstractTableModel {
 public:
  explicit Model(TDBGrid& grid) : grid_(grid) {}

  // The model stores no data, so an empty reset is enough to make the view ask again. A reset also
  // drops the view's current cell and closes an open editor, which Sync has to allow for.
  void Reset() {
    beginResetModel();
    endResetModel();
  }

  // Rows are positions in the link's buffer, not record numbers of the dataset: row 0 is the first
  // buffered record, and the link's ActiveRecord is the current row.
  int rowCount(const QModelIndex& parent) const override {
    return parent.isValid() || !grid_.link_->Active() ? 0 : grid_.link_->RecordCount();
  }
  int columnCount(const QModelIndex& parent) const override {
    return parent.isValid() ? 0 : static_cast<int>(grid_.shown_.size());
  }

  // The caption falls back from the column's title to the field's label, and to the plain field
  // name while FieldAt finds no field, as with a closed dataset.
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    const TColumn* column = grid_.ColumnAt(section);
    if (column == nullptr) return {};
    if (!column->Title.empty()) return qs(column->Title);
    const TField* field = grid_.FieldAt(section);
    return qs(field != nullptr ? field->DisplayLabel() : column->FieldName);
  }

  QVariant data(const QModelIndex& index, int role) const override {
    TField* field = grid_.FieldAt(index.column());
    if (field == nullptr) return {};
    switch (role) {
      case Qt::DisplayRole: {
        // DisplayText takes no row, so the reader for this row must stay alive until the text has
        // been fetched.
        ui::RowReader reader(*grid_.link_, index.row());
        return qs(field->DisplayText());
      }
      case Qt::BackgroundRole:
      case Qt::ForegroundRole: {
        if (!grid_.OnCellColors) return {};
        bool selected = index.row() == grid_.link_->ActiveRecord();
        // The colours may depend on the row's own values.
        ui::RowReader reader(*grid_.link_, index.row());
        // With multi-select, the marked rows count instead of the current one. CurrentRowSelected
        // takes no row but asks the dataset for its bookmark, so it has to run while the reader is
        // alive.
        if ((grid_.options_ & dgMultiSelect) != 0) selected = grid_.CurrentRowSelected();
        TColor background = clWhite;
        TColor text = clBlack;
        grid_.OnCellColors(*grid_.ColumnAt(index.column()), selected, background, text);
        return ui::to_qcolor(role == Qt::BackgroundRole ? background : text);
      }
      default:
        return {};
    }
  }

  Qt::ItemFlags flags(const QModelIndex& index) const override {
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (grid_.CanEdit(index.column())) flags |= Qt::ItemIsEditable;
    return flags;
  }

 private:
  TDBGrid& grid_;
};

// ------------------------------------------------------------ editing

// Edits the current record's field as its entry text; the entry reaches
// the field through OnSetText when the editor closes with the entry.
class TDBGrid::Delegate : public QStyledItemDelegate {
 public:
  explicit Delegate(TDBGrid& grid) : QStyledItemDelegate(&grid), grid_(grid) {}

  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                        const QModelIndex& index) const override {
    TField* field = grid_.FieldAt(index.column());
    // The dataset must be in edit before an editor opens; when it refuses, no editor appears. The
    // flag is set only after that, since a flag left behind without an editor would make HandleKey
    // ignore its keys.
    if (field == nullptr || !grid_.link_->Edit()) return nullptr;
    grid_.cell_editing_ = true;
    const TColumn* column = grid_.ColumnAt(index.column());
    if (!column->PickList.empty()) {
      auto* combo = new QComboBox(parent);  // owned by the view
      // The pick list only suggests: any other text can be typed, and setModelData takes the typed
      // text.
      combo->setEditable(true);
      for (const std::string& choice : column->PickList) combo->addItem(qs(choice));
      return combo;
    }
    // The model returns nothing for the edit role, so Qt's default factory makes a line edit, the
    // kind that the two data methods below look for.
    return QStyledItemDelegate::createEditor(parent, option, index);
  }

  // Tab and Shift+Tab end the entry and go on as they do in the grid
  // without an editor: through the view and the filters a form put on it.
  // Qt's own "edit the next cell" kept a cell that the move to another
  // record had taken away ("edit: index was invalid").
  bool eventFilter(QObject* object, QEvent* event) override {
    auto* editor = qobject_cast<QWidget*>(object);
    if (editor == nullptr || event->type() != QEvent::KeyPress) return QStyledItemDelegate::eventFilter(object, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() != Qt::Key_Tab && key->key() != Qt::Key_Backtab) return QStyledItemDelegate::eventFilter(object, event);
    // The order matters: the commit reads the editor's text, and closing then leads to
    // destroyEditor, which clears cell_editing_. The key sent afterwards thus finds a grid without
    // an editor.
    emit commitData(editor);
    emit closeEditor(editor, NoHint);
    QKeyEvent again(QEvent::KeyPress, key->key(), key->modifiers(), key->text());
    QCoreApplication::sendEvent(&grid_.view_, &again);
    return true;
  }

  // The view calls this whether the entry was written or dropped, so the flag cannot outlast the
  // editor.
  void destroyEditor(QWidget* editor, const QModelIndex& index) const override {
    grid_.cell_editing_ = false;
    QStyledItemDelegate::destroyEditor(editor, index);
  }

  void setEditorData(QWidget* editor, const QModelIndex& index) const override {
    const QString text = qs(grid_.FieldAt(index.column())->Text());
    if (auto* combo = qobject_cast<QComboBox*>(editor)) {
      combo->setEditText(text);
    } else if (auto* edit = qobject_cast<QLineEdit*>(editor)) {
      edit->setText(text);
    }
  }

  // The text goes straight to the field, not through the model, which has no setData. No row is
  // needed, because the field belongs to the current record, the one being edited.
  void setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const override {
    QString text;
    if (auto* combo = qobject_cast<QComboBox*>(editor)) {
      text = combo->currentText();
    } else if (auto* edit = qobject_cast<QLineEdit*>(editor)) {
      text = edit->text();
    }
    TField* field = grid_.FieldAt(index.column());
    ui::guarded([&] { field->SetText(us(text)); });
  }

 private:
  TDBGrid& grid_;
};

// ---------------------------------------------------------------- grid

TDBGrid::TDBGrid(QWidget* parent)
    : QWidget(parent),
      link_(std::make_unique<Link>(*this)),
      model_(std::make_unique<Model>(*this)),
      view_(this),
      scroll_bar_(Qt::Vertical, this) {
  auto* layout = new QHBoxLayout(this);  // owned by the grid
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(&view_);
  layout->addWidget(&scroll_bar_);
  // Setting a model gives the view a new selection model, so this must come before the connection
  // to currentChanged below.
  view_.setModel(model_.get());
  view_.setItemDelegate(new Delegate(*this));  // owned by the grid
  // The view knows only the buffered rows, so its own bar would show the wrong extent; scroll_bar_
  // stands for the whole dataset.
  view_.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  view_.setSelectionMode(QAbstractItemView::SingleSelection);
  view_.setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                        QAbstractItemView::AnyKeyPressed);
  view_.verticalHeader()->setDefaultSectionSize(view_.fontMetrics().height() + 6);
  // Both need the filter: keys arrive at the view, while wheel, mouse and resize events arrive at
  // its viewport.
  view_.installEventFilter(this);
  view_.viewport()->installEventFilter(this);
  connect(view_.selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this](const QModelIndex& current) {
            if (!syncing_ && current.isValid()) MoveTo(current.row());
          });
  connect(&view_, &QTableView::doubleClicked, this, [this] {
    if (OnDblClick) ui::guarded(OnDblClick);
  });
  // Without tracking the value changes once, when the handle is released, and the dataset is not
  // moved at each step of a drag.
  scroll_bar_.setTracking(false);
  connect(&scroll_bar_, &QScrollBar::valueChanged, this, [this](int value) {
    if (!syncing_) ScrollTo(value);
  });
  SetOptions(options_);
}

TDBGrid::~TDBGrid() {
  // The view sends its last events while it is taken apart, after this
  // body: the filter must not look at it then.
  view_.viewport()->removeEventFilter(this);
  view_.removeEventFilter(this);
  // Detached while the model and the view still exist, because a notification arriving later would
  // run Sync on destroyed members.
  link_->SetDataSource(nullptr);
}

TDataSource* TDBGrid::DataSource() const { return link_->DataSource(); }

void TDBGrid::SetDataSource(TDataSource* source) {
  link_->SetDataSource(source);
  // UpdateBufferCount does nothing without a source, so the count from earlier resizes has to be
  // set again for the new one.
  UpdateBufferCount();
  Sync();
}

void TDBGrid::SetColumns(std::vector<TColumn> columns) {
  columns_ = std::move(columns);
  Sync();
}

void TDBGrid::SetOptions(unsigned options) {
  options_ = options;
  view_.setSelectionBehavior((options & dgRowSelect) != 0 ? QAbstractItemView::SelectRows
                                                          : QAbstractItemView::SelectItems);
}

// The pointer leads into shown_, which each Sync replaces; do not keep it across a move of the
// dataset.
const TColumn* TDBGrid::ColumnAt(int column) const {
  return column >= 0 && column < static_cast<int>(shown_.size()) ? &shown_[column] : nullptr;
}

// The field is looked up by name on each call and no pointer is kept, so reopening the dataset
// leaves nothing stale. Null means no such column, a closed dataset or an unknown name.
TField* TDBGrid::FieldAt(int column) const {
  const TColumn* shown = ColumnAt(column);
  TDataSet* ds = link_->DataSet();
  return shown != nullptr && ds != nullptr && link_->Active() ? ds->FindField(shown->FieldName)
                                                              : nullptr;
}

bool TDBGrid::CanEdit(int column) const {
  const TColumn* shown = ColumnAt(column);
  const TField* field = FieldAt(column);
  // Grid, column, field and link must all agree; row selection rules out editing even when
  // dgEditing is set.
  return (options_ & dgEditing) != 0 && (options_ & dgRowSelect) == 0 && shown != nullptr &&
         !shown->ReadOnly && field != nullptr && field->CanModify() && !link_->ReadOnly();
}

TField* TDBGrid::SelectedField() const { return FieldAt(SelectedIndex()); }

int TDBGrid::SelectedIndex() const {
  // Without a current cell the first column counts as selected, so Sync has a column to start
  // from.
  return view_.currentIndex().isValid() ? view_.currentIndex().column() : 0;
}

// Only whole rows count: with a row height of 20, a viewport of 205 pixels gives 10. The result is
// at least 1, so a hidden or tiny grid still buffers the current record.
int TDBGrid::VisibleRowCount() const {
  const int row_height = std::max(1, view_.verticalHeader()->defaultSectionSize());
  return std::max(1, view_.viewport()->height() / row_height);
}

// Asks the model, so the text is the one on screen; a cell outside the table gives an empty
// string.
std::string TDBGrid::CellText(int row, int column) const {
  return us(model_->data(model_->index(row, column), Qt::DisplayRole).toString());
}

void TDBGrid::UpdateBufferCount() {
  if (link_->DataSource() != nullptr) link_->SetBufferCount(VisibleRowCount());
}

// Visibility is asked relative to the grid, so the result also holds before the grid is shown. For
// example, width 400 with a bar of 16, a header of 24 and a frame of 1 leaves 358.
int TDBGrid::ClientWidth() const {
  const int header = view_.verticalHeader()->isVisibleTo(this) ? view_.verticalHeader()->sizeHint().width() : 0;
  const int bar = scroll_bar_.isVisibleTo(this) ? scroll_bar_.sizeHint().width() : 0;
  return std::max(0, width() - bar - header - 2 * view_.frameWidth());
}

void TDBGrid::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  UpdateBufferCount();
  Sync();
}

void TDBGrid::Sync() {
  // Set before anything is touched: the reset, the new current cell and the scroll bar all emit
  // signals that would otherwise move the dataset again.
  syncing_ = true;
  std::vector<TColumn> shown = columns_;
  // Without columns of its own the grid shows each visible field of the open dataset, 64 pixels
  // wide.
  if (shown.empty()) {
    if (TDataSet* ds = link_->DataSet(); ds != nullptr && link_->Active()) {
      for (int i = 0; i < ds->FieldCount(); ++i) {
        const TField& field = ds->Fields()[i];
        if (field.Visible()) shown.push_back({field.FieldName(), {}, 64, false, {}});
      }
    }
  }
  // Widths are set when the columns change, not on every move, so that the
  // user's widths stay.
  const auto same = [](const TColumn& a, const TColumn& b) {
    return a.FieldName == b.FieldName && a.Width == b.Width;
  };
  // A column dragged from 64 to 120 stays at 120 while the records move; once a name, a width or
  // the number of columns differs, all widths are set anew.
  const bool columns_changed =
      !std::equal(shown.begin(), shown.end(), shown_.begin(), shown_.end(), same);
  shown_ = std::move(shown);
  // Read before the reset, which clears the current cell; otherwise each move would jump back to
  // the first column.
  const int column = SelectedIndex();
  const bool editing = cell_editing_;
  // A reset would close the open editor and lose the entry, so during editing the cells are only
  // repainted further down.
  if (!editing) model_->Reset();
  for (int i = 0; columns_changed && i < static_cast<int>(shown_.size()); ++i) {
    view_.setColumnWidth(i, shown_[i].Width);
  }
  if (link_->Active() && link_->RecordCount() > 0) {
    const QModelIndex current = model_->index(link_->ActiveRecord(), column);
    view_.selectionModel()->setCurrentIndex(current, QItemSelectionModel::ClearAndSelect |
                                                         ((options_ & dgRowSelect) != 0
                                                              ? QItemSelectionModel::Rows
                                                              : QItemSelectionModel::NoUpdate));
  }
  if (editing) view_.viewport()->update();
  UpdateScrollBar();
  syncing_ = false;
}

void TDBGrid::UpdateScrollBar() {
  TDataSet* ds = link_->DataSet();
  if (ds == nullptr || !link_->Active()) {
    // An empty range leaves nothing to scroll. Changing it can emit valueChanged, which is ignored
    // because Sync, the caller, has syncing_ set.
    scroll_bar_.setRange(0, 0);
    return;
  }
  ui::show_record_position(scroll_bar_, *ds, VisibleRowCount());
}

void TDBGrid::ScrollTo(int value) {
  TDataSet* ds = link_->DataSet();
  if (ds == nullptr || !link_->Active()) return;
  ui::guarded([&] { ui::move_to_bar(scroll_bar_, *ds, value, VisibleRowCount()); });
  // Needed even when the move fails: the bar already stands where the user left it and must return
  // to the dataset's real position.
  Sync();
}

void TDBGrid::MoveTo(int row) {
  TDataSet* ds = link_->DataSet();
  if (ds == nullptr || !link_->Active()) return;
  // Rows and ActiveRecord count in the same buffer, so their difference is the distance: from row
  // 3, a click on row 7 moves by 4. The Sync at the end takes the view back if the dataset did not
  // follow.
  const int distance = row - link_->ActiveRecord();
  if (distance != 0) ui::guarded([&] { ds->MoveBy(distance); });
  Sync();
}

bool TDBGrid::CurrentRowSelected() const {
  TDataSet* ds = link_->DataSet();
  if (ds == nullptr || !link_->Active()) return false;
  // Marks are kept as bookmarks, not rows, so they stay with their records when the buffer
  // scrolls.
  const TBookmark current = ds->GetBookmark();
  return std::find(selected_rows_.begin(), selected_rows_.end(), current) != selected_rows_.end();
}

void TDBGrid::ToggleCurrentRow() {
  TDataSet* ds = link_->DataSet();
  if (ds == nullptr || !link_->Active()) return;
  const TBookmark current = ds->GetBookmark();
  const auto it = std::find(selected_rows_.begin(), selected_rows_.end(), current);
  if (it == selected_rows_.end()) {
    selected_rows_.push_back(current);
  } else {
    selected_rows_.erase(it);
  }
  // Marking changes nothing in the dataset, so no notification comes, and the colours must be
  // repainted here.
  view_.viewport()->update();
}

void TDBGrid::ClearSelectedRows() {
  selected_rows_.clear();
  view_.viewport()->update();
}

// False passes the key on to the view, as with a closed dataset or an open editor. Otherwise the
// key counts as handled, even if it changed nothing. The view is not updated here; that comes with
// the link's notifications.
bool TDBGrid::HandleKey(int key, Qt::KeyboardModifiers modifiers) {
  TDataSet* ds = link_->DataSet();
  if (ds == nullptr || !link_->Active() || cell_editing_) {
    return false;
  }
  const bool control = (modifiers & Qt::ControlModifier) != 0;
  ui::guarded([&] {
    switch (key) {
      case Qt::Key_Up: ds->Prior(); break;
      case Qt::Key_Down:
        // Eof is asked after Next, so a new record starts only when there was none to go to, and
        // only if the selected column can be edited.
        ds->Next();
        // Below the last record an editing grid starts a new one.
        if (ds->Eof() && CanEdit(SelectedIndex()) && ds->CanModify()) ds->Append();
        break;
      case Qt::Key_PageUp: ds->MoveBy(-VisibleRowCount()); break;
      case Qt::Key_PageDown: ds->MoveBy(VisibleRowCount()); break;
      case Qt::Key_Home: if (control) ds->First(); break;
      case Qt::Key_End: if (control) ds->Last(); break;
      case Qt::Key_Escape: if (link_->Editing()) ds->Cancel(); break;
      case Qt::Key_Space: if ((options_ & dgMultiSelect) != 0 && control) ToggleCurrentRow(); break;
      default: break;
    }
  });
  return true;
}

bool TDBGrid::eventFilter(QObject* watched, QEvent* event) {
  if (watched == &view_ && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    // Only keys that change the record or end its edit are taken. Home and End without Ctrl, the
    // arrows to the side and Tab stay with the view, which moves within the row.
    const bool moves = key->key() == Qt::Key_Up || key->key() == Qt::Key_Down ||
                       key->key() == Qt::Key_PageUp || key->key() == Qt::Key_PageDown ||
                       ((key->key() == Qt::Key_Home || key->key() == Qt::Key_End) &&
                        (key->modifiers() & Qt::ControlModifier) != 0) ||
                       key->key() == Qt::Key_Escape ||
                       (key->key() == Qt::Key_Space && (key->modifiers() & Qt::ControlModifier) != 0);
    return moves && HandleKey(key->key(), key->modifiers());
  }
  // The rows that fit follow the viewport, which a grid sized while hidden
  // gets only when it is shown.
  if (watched == view_.viewport() && event->type() == QEvent::Resize && link_->DataSource() != nullptr &&
      link_->BufferCount() != VisibleRowCount()) {
    UpdateBufferCount();
    Sync();
  }
  if (watched == view_.viewport() && event->type() == QEvent::Wheel) {
    // Qt reports 120 units per wheel notch, positive when turned up, hence the minus: -240 gives
    // -2 steps and moves 2 records on. The event ends here, so the view does not scroll its rows
    // as well.
    const int steps = static_cast<QWheelEvent*>(event)->angleDelta().y() / 120;
    if (TDataSet* ds = link_->DataSet(); ds != nullptr && link_->Active() && steps != 0) {
      ui::guarded([&] { ds->MoveBy(-steps); });
    }
    return true;
  }
  if (watched == view_.viewport() && event->type() == QEvent::MouseButtonPress &&
      (options_ & dgMultiSelect) != 0 &&
      (static_cast<QMouseEvent*>(event)->modifiers() & Qt::ControlModifier) != 0) {
    const QModelIndex index = view_.indexAt(static_cast<QMouseEvent*>(event)->position().toPoint());
    if (index.isValid()) {
      // The move comes first because ToggleCurrentRow marks the dataset's current record. The
      // click then goes no further, so the view does not apply its own selection to it.
      MoveTo(index.row());
      ToggleCurrentRow();
    }
    return true;
  }
  return QWidget::eventFilter(watched, event);
}
