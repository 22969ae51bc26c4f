// The layout of the pages and the position headers that steer the columns
// of their grid.

#include <algorithm>
#include <numeric>

#include <QApplication>
#include <QPainter>

#include "app/mainwindow/A1_.h"

namespace {

// Lower limit for the width of Kundenliste in layout_sales, which holds even where the column is
// too narrow for it.
constexpr int kKundenlisteMin = 84;
constexpr int kColumnMargin = 8;

void set_height(QWidget& widget, int height) { widget.resize(widget.width(), std::max(0, height)); }

}  // namespace

// Only the page in front is laid out. Code that switches the page therefore has to call this
// again, as BestellenClick does.
void TA1::formset() {
  const int menu_height = MainMenu1.sizeHint().height();
  MainMenu1.setGeometry(0, 0, width(), menu_height);
  PageControl1.setGeometry(0, menu_height, width(), std::max(0, height() - menu_height));
  QWidget* active = PageControl1.currentWidget();
  // A page shown for the first time may not have taken the stack's size yet.
  if (active != nullptr && active->parentWidget() != nullptr)
    active->setGeometry(active->parentWidget()->contentsRect());
  if (active == &TabSheet1) layout_sales();
  else if (active == &TabSheet2) layout_purchase();
  else if (active == &TabSheet3) layout_returns();
  else if (active == &TabSheet4) layout_stock();
}

// Cuts the grid down to whole rows: an area of 250 with rows of 60 gives 4 rows and a height of
// 240. The row height is a divisor and must not be 0.
void TA1::fit_grid(TDBCtrlGrid& grid, int area_height, int row_height) {
  // A position area too low for one row gives an empty grid, not a
  // negative one.
  const int height = row_height * std::max(0, area_height / row_height);
  grid.SetPanelHeight(row_height);
  grid.SetRowCount(height / row_height);
  grid.resize(grid.width(), height);
}

void TA1::layout_sales() {
  const int page_width = TabSheet1.width();
  const int page_height = TabSheet1.height();
  // Panel1 gets what the side panel and the bottom strip leave over, and the panels after it are
  // placed by its new size, so it comes first. A page of 1000 by 700 with a side panel of 200 and
  // a strip of 100 gives 800 by 600.
  Panel1.setGeometry(0, 0, std::max(0, page_width - Panel2.width()), std::max(0, page_height - Panel3.height()));
  Panel2.setGeometry(Panel1.width(), 0, Panel2.width(), Panel1.height());
  // The strip keeps its own height when the page is lower than it, so that
  // a page not yet laid out does not cost it its height for good.
  Panel3.setGeometry(0, Panel1.height(), page_width, std::max(Panel3.height(), page_height - Panel1.height()));

  for (TPanel* row : {&Panel4, &Panel5, &Panel6, &Panel7}) row->resize(Panel1.width(), row->height());
  Panel7.move(0, Panel6.y() + Panel6.height());
  // The position area takes the height the three rows above it leave, and 0 if they already fill
  // the panel.
  set_height(Panel7, Panel1.height() - Panel4.height() - Panel5.height() - Panel6.height());

  // A running series' list covers the order row as well.
  const bool serienlauf = serienmodus() && firstserienauftrag > 0;
  Serienliste.setGeometry(Panel5.x(), Panel5.y(), Panel5.width(),
                          Panel5.height() + (serienlauf ? Panel6.height() : 0));
  // Panel9 lies exactly over the order row and Panel10 over the bottom strip, so both have to
  // follow after Panel6 and Panel3 have their final size.
  Panel9.setGeometry(Panel6.x(), Panel6.y(), Panel6.width(), Panel6.height());
  Anwenden.move(Panel9.width() / 2 - Anwenden.width() / 2, Panel9.height() / 2 - Anwenden.height() / 2);
  Panel10.setGeometry(Panel3.geometry());

  // Keeps the width of the plus button and 2 pixels free at the right of the headers, where
  // HCResize places the buttons.
  const int header_width = std::max(0, Panel7.width() - VKPlus.width() - 2);
  // The grid follows the panel before the headers share their width by it.
  DBCtrlGrid1.resize(header_width + 1, DBCtrlGrid1.height());
  HeaderControl1.resize(header_width, HeaderControl1.height());
  HeaderControl2.resize(header_width, HeaderControl2.height());
  // Twice the height of the first header stands for both header rows, which are taken to be
  // equally high.
  fit_grid(DBCtrlGrid1, Panel7.height() - 2 * HeaderControl1.height(), pheight);

  // address area: customer column, delivery address, tax and price
  const int column = (Panel5.contentsRect().width() / 7) * 2;
  // The division comes before the doubling: an inner width of 705 gives 100 and so a column of
  // 200. The three columns together take about six sevenths of the row.
  Panel11.setGeometry(0, 0, column, Panel5.height());
  const int stretch_to = column - kColumnMargin;
  const int list_left = DBEdit2.x() + DBEdit2.width();
  // With a column of 200 the list may reach to 192. Starting at 150 it would be 42 wide, so the
  // minimum of 84 applies and it extends past the column.
  Kundenliste.setGeometry(list_left, Kundenliste.y(), std::max(kKundenlisteMin, stretch_to - list_left),
                          Kundenliste.height());
  // Sized before the loop below, which copies its width to the other address fields.
  DBEdit3.resize(std::max(0, stretch_to - DBEdit3.x()), DBEdit3.height());
  for (TDBEdit* edit : {&DBEdit4, &DBEdit5, &DBEdit6, &DBEdit44, &DBEdit45, &DBEdit46, &DBEdit47})
    edit->resize(DBEdit3.width(), edit->height());
  Panel12.setGeometry(column + 1, 0, column, Panel5.height());
  Panel13.setGeometry(Panel12.x() + Panel12.width() + 1, 0, column, Panel5.height());
  DBComboBox1.resize(std::max(0, column - kColumnMargin - DBComboBox1.x()), DBComboBox1.height());
  DBEdit8.resize(DBComboBox1.width(), DBEdit8.height());
  DBComboBox2.resize(DBComboBox1.width(), DBComboBox2.height());
}

// Works like layout_sales for the frame, the rows and the grid, and in the same order, but has no
// series list, overlays or address columns to place.
void TA1::layout_purchase() {
  const int page_width = TabSheet2.width();
  const int page_height = TabSheet2.height();
  Panel21.setGeometry(0, 0, std::max(0, page_width - Panel22.width()), std::max(0, page_height - Panel23.height()));
  Panel22.setGeometry(Panel21.width(), 0, Panel22.width(), Panel21.height());
  Panel23.setGeometry(0, Panel21.height(), page_width, std::max(Panel23.height(), page_height - Panel21.height()));
  for (TPanel* row : {&Panel24, &Panel25, &Panel26, &Panel27}) row->resize(Panel21.width(), row->height());
  Panel27.move(0, Panel26.y() + Panel26.height());
  set_height(Panel27, Panel21.height() - Panel24.height() - Panel25.height() - Panel26.height());
  const int header_width = std::max(0, Panel27.width() - EKPlus.width() - 2);
  DBCtrlGrid2.resize(header_width + 1, DBCtrlGrid2.height());
  HeaderControl3.resize(header_width, HeaderControl3.height());
  HeaderControl4.resize(header_width, HeaderControl4.height());
  // The purchase rows keep the sales row height, whatever their design.
  fit_grid(DBCtrlGrid2, Panel27.height() - 2 * HeaderControl3.height(), pheight);
}

void TA1::layout_returns() {
  const int page_width = TabSheet3.width();
  const int page_height = TabSheet3.height();
  Panel31.setGeometry(0, 0, page_width, Panel31.height());
  Panel32.setGeometry(0, Panel31.height(), page_width, Panel32.height());
  // The middle area gets the rest: 600 less 40, 60 and 50 leaves 450. The bottom panel is placed
  // from the lower edge of the page, so on a page that is too low the area is 0 and the panel
  // overlaps the ones above.
  const int area = std::max(0, page_height - Panel32.height() - Panel31.height() - Panel34.height());
  Panel33.setGeometry(0, Panel32.y() + Panel32.height(), page_width, area);
  Panel34.setGeometry(0, page_height - Panel34.height(), page_width, Panel34.height());
  DBCtrlGrid4.resize(Panel33.width(), DBCtrlGrid4.height());
  // This grid has a single header row and a row height of its own.
  fit_grid(DBCtrlGrid4, area - HeaderControl6.height(), pheight4);
}

void TA1::layout_stock() {
  Panel41.move((TabSheet4.width() - Panel41.width()) / 2, (TabSheet4.height() - Panel41.height()) / 2);
}

// --- headers

void TA1::draw_section(const header_binding& binding, QPainter& painter, int section, const QRect& rect) const {
  // The columns run parallel to the header's sections, and at() throws if a section has no entry.
  // A null entry is allowed here and is drawn as not focused.
  QWidget* control = binding.columns->at(static_cast<size_t>(section));
  const bool focused = control != nullptr && control == focusWidget();
  painter.fillRect(rect, focused ? Qt::white : QApplication::palette().color(QPalette::Button));
  painter.setPen(focused ? QColor(Qt::blue) : binding.header->palette().color(QPalette::ButtonText));
  painter.setFont(binding.header->font());
  const QString text = QString::fromStdString(binding.header->Section(section).Text);
  const int text_width = painter.fontMetrics().horizontalAdvance(text);
  // Centred first, then overruled by the alignment. For a section of 100 and a text of 40 the
  // offset is 30 centred, 2 on the left and 58 on the right. If the text is wider than the
  // section, the offset falls below 2 and is raised to 2, so the beginning stays readable.
  int a = rect.width() / 2 - text_width / 2;
  if (section == binding.left_aligned_a || section == binding.left_aligned_b) a = 2;
  if (binding.right_aligned && (section == 1 || section == 3 || section == 4)) a = rect.width() - text_width - 2;
  if (a < 2) a = 2;
  // drawText expects the baseline, hence the ascent on top of the 2 pixels of margin.
  painter.drawText(QPoint(rect.left() + a, rect.top() + 2 + painter.fontMetrics().ascent()), text);
}

void TA1::section_click(const header_binding& binding, int section) {
  // A click on this header shares out its column widths anew; on the others it moves the focus to
  // the column's field.
  if (binding.header == &HeaderControl6) {
    HCResize(HeaderControl6);
    return;
  }
  QWidget* control = binding.columns->at(static_cast<size_t>(section));
  if (control == nullptr) return;
  control->setFocus();
  // Text is selected only where it may be overwritten: both the widget's own read-only state and
  // the control's ReadOnly() have to allow it.
  if (auto* edit = dynamic_cast<TDBEdit*>(control); edit != nullptr && !edit->isReadOnly() && !edit->ReadOnly())
    edit->selectAll();
}

// The dragged section widths go to the controls first, because HCResize takes its proportions from
// the widths of the controls. Called on its own, it would undo the drag. Each section needs a
// control here.
void TA1::section_resize(const header_binding& binding) {
  THeaderControl& header = *binding.header;
  for (int i = 0; i < header.SectionCount(); ++i) {
    QWidget* control = binding.columns->at(static_cast<size_t>(i));
    control->setGeometry(header.SectionLeft(i), control->y(), header.SectionWidth(i), control->height());
  }
  HCResize(header);
}

// Shares the header's width among its columns in proportion to the present widths of their
// controls, then brings the grid, controls and buttons into line. A header not found in headers_
// is left alone.
void TA1::HCResize(THeaderControl& header) {
  const auto found = std::find_if(headers_.begin(), headers_.end(),
                                  [&](const header_binding& b) { return b.header == &header; });
  if (found == headers_.end()) return;
  const header_binding& b = *found;
  const int count = header.SectionCount();
  if (count == 0) return;
  // The allowance is the part of the header that lies beyond the grid's row panel. If both are
  // equally wide, the width of the sales page's plus button is kept free instead, for every grid.
  int allowance = header.width() - b.grid->PanelWidth();
  if (allowance == 0) allowance = VKPlus.width();
  int sum = 0;
  for (int i = 0; i < count; ++i) sum += b.columns->at(static_cast<size_t>(i))->width();
  const int room = header.width() - allowance;
  // A header not shown yet has no room to share; sharing it would leave
  // every column but one at width 0 for good.
  if (!header.isVisible() || header.width() < count || sum <= 0 || room < count) return;
  for (int i = count - 1; i >= 0; --i)
    header.SetSectionWidth(i, room * b.columns->at(static_cast<size_t>(i))->width() / sum);
  // The last column takes what the integer division lost. A header of 120 with an allowance of 20
  // and three equal columns gives 33 each, and the last one becomes 120 - 66 - 20 = 34.
  int others = 0;
  for (int i = 0; i < count - 1; ++i) others += header.SectionWidth(i);
  header.SetSectionWidth(count - 1, std::max(0, header.width() - others - allowance));
  b.grid->resize(header.width() + 1, b.grid->height());
  // The controls must end up as wide as their sections, since the next call measures them again.
  for (int i = 0; i < count; ++i) {
    QWidget* control = b.columns->at(static_cast<size_t>(i));
    control->setGeometry(header.SectionLeft(i), control->y(), header.SectionWidth(i), control->height());
  }
  // A binding has both buttons or neither: only plus is tested before minus is moved too.
  if (b.plus != nullptr) {
    const int right = header.x() + header.SectionLeft(count - 1) + header.SectionWidth(count - 1);
    b.plus->move(right + 1, b.plus->y());
    b.minus->move(right + 1, b.minus->y());
  }
}
