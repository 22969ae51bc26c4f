/*
 * Shows tab-separated entries as a three-column list in which several can be selected, and ends
 * with mrOk when the button is clicked. The texts live in port_, while ListBox1 holds the rows and
 * their selection; the delegate joins the two by row number when it paints. Whoever fills the list
 * also sets tab1 and tab2, which the delegate reads at each paint. After the modal run, selected()
 * turns the marked rows into indexes.
 */
#include "app/mainwindow/ALP_.h"

#include <QEvent>
#include <QPainter>
#include <QStyledItemDelegate>

TALP* ALP = nullptr;
TARP* ARP = nullptr;

namespace {

constexpr int item_height = 13;
constexpr int font_pixels = 12;
constexpr int panel_height = 41;

}  // namespace

namespace mainwindow {

// The second search starts behind the first tab, and further tabs stay in the third column:
// "a\tb\tc\td" gives "a", "b" and "c\td". With one tab, "a\tb" leaves the third column empty.
position_spalten split_position(const std::string& entry) {
  const std::size_t first = entry.find('\t');
  if (first == std::string::npos) return {"", entry, ""};
  const std::size_t second = entry.find('\t', first + 1);
  if (second == std::string::npos) return {entry.substr(0, first), entry.substr(first + 1), ""};
  return {entry.substr(0, first), entry.substr(first + 1, second - first - 1), entry.substr(second + 1)};
}

}  // namespace mainwindow

// Draws an entry's columns at the filler's widths; a selected entry in the
// highlight colours, the others with the second and third column in navy
// and maroon.
class TPositionsauswahl::Delegate : public QStyledItemDelegate {
 public:
  explicit Delegate(TPositionsauswahl& form) : QStyledItemDelegate(&form.ListBox1), form_(form) {}

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const QRect r = option.rect;
    const QPalette& palette = form_.ListBox1.palette();
    // The selection is asked of the list item, not of option.state, and the text comes from port_
    // under the same row number, so both must stay in step.
    const bool selected = form_.ListBox1.item(index.row())->isSelected();
    painter->fillRect(r, selected ? palette.highlight() : palette.base());
    const auto spalten = mainwindow::split_position(form_.port_.items().Get(index.row()));
    painter->setFont(form_.ListBox1.font());
    // A rectangle is as wide as the row whatever its start, so tab1 and tab2 set where a column
    // begins, not where it ends. With tab1 50 and tab2 100 the columns begin at 2, 56 and 162
    // pixels.
    const auto draw = [&](int left, const std::string& text, const QColor& colour) {
      painter->setPen(colour);
      painter->drawText(QRect(r.left() + left, r.top(), r.width(), r.height()), Qt::AlignLeft | Qt::AlignTop,
                        QString::fromStdString(text));
    };
    const QColor on_highlight = palette.highlightedText().color();
    draw(2, spalten.erste, selected ? on_highlight : palette.text().color());
    draw(form_.tab1 + 6, spalten.zweite, selected ? on_highlight : ui::to_qcolor(clNavy));
    draw(form_.tab1 + form_.tab2 + 12, spalten.dritte, selected ? on_highlight : ui::to_qcolor(clMaroon));
  }
  // The same height for each row, which setUniformItemSizes relies on.
  QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return {0, item_height}; }

 private:
  TPositionsauswahl& form_;
};

TPositionsauswahl::TPositionsauswahl(const char* name, const char* caption, int help_context, int client_width,
                                     int client_height) {
  HelpContext = help_context;
  SetName(name);
  SetCaption(caption);
  ListBox1.setParent(this);
  ListBox1.setSelectionMode(QAbstractItemView::MultiSelection);
  ListBox1.setUniformItemSizes(true);
  QFont font(ui::program_font);
  font.setPixelSize(font_pixels);
  ListBox1.setFont(font);
  // setItemDelegate does not take ownership; the delegate is freed as a child of ListBox1, its
  // parent.
  ListBox1.setItemDelegate(new Delegate(*this));
  ListBox1.viewport()->installEventFilter(this);
  ListBox1.installEventFilter(this);
  Panel1.setParent(this);
  BitBtn1.setParent(&Panel1);
  BitBtn1.setText("OK");
  BitBtn1.resize(75, 25);
  connect(&BitBtn1, &QPushButton::clicked, this, [this] { SetModalResult(mrOk); });
  SetClientSize(client_width, client_height);
  ApplyProgramLook();
}

std::vector<int> TPositionsauswahl::selected() const {
  std::vector<int> rows;
  for (int i = 0; i < ListBox1.count(); ++i)
    if (ListBox1.item(i)->isSelected()) rows.push_back(i);
  return rows;
}

// The button is 25 high and sits 8 below the panel's top, which leaves 8 under it in the 41 of
// panel_height.
void TPositionsauswahl::FormResize() {
  ListBox1.setGeometry(0, 0, ClientWidth(), ClientHeight() - panel_height);
  Panel1.setGeometry(0, ClientHeight() - panel_height, ClientWidth(), panel_height);
  BitBtn1.move((Panel1.contentsRect().width() - BitBtn1.width()) / 2, 8);
}

TPositionsauswahl::~TPositionsauswahl() {
  // The list sends focus events while it is taken apart, after this body:
  // the filter must not look at it then.
  ListBox1.viewport()->removeEventFilter(this);
  ListBox1.removeEventFilter(this);
}

bool TPositionsauswahl::eventFilter(QObject* watched, QEvent* event) {
  // The colours follow the selection once the button or key is let go.
  if ((watched == ListBox1.viewport() && event->type() == QEvent::MouseButtonRelease) ||
      (watched == &ListBox1 && event->type() == QEvent::KeyRelease)) {
    const bool handled = TForm::eventFilter(watched, event);
    // update() only queues a repaint, so the rows are drawn after the list has handled the event
    // that is being filtered here.
    ListBox1.viewport()->update();
    return handled;
  }
  return TForm::eventFilter(watched, event);
}

TALP::TALP() : TPositionsauswahl("ALP", "Lieferpositionen auswählen", 58, 207, 373) {}

TARP::TARP() : TPositionsauswahl("ARP", "Positionen auswählen...", 59, 226, 355) {}
