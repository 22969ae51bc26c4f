/*
 * Shows one invoice and its payments as two read-only grids, one above the other. The constructor
 * fixes the column titles, fuelle replaces the rows for each invoice found, and FormResize gives
 * the payments whatever height the invoice leaves. Losing the activation only hides the window, so
 * the same object can be filled again.
 */
#include "app/mainwindow/Rechnungsanzeige.h"

#include <QEvent>
#include <QHeaderView>

namespace mainwindow {

namespace {

constexpr int kLabelHeight = 16;
constexpr int kMargin = 4;

void set_titles(QTableWidget& grid, const std::vector<std::string>& titles) {
  grid.setColumnCount(static_cast<int>(titles.size()));
  QStringList labels;
  for (const std::string& title : titles) labels << QString::fromStdString(title);
  grid.setHorizontalHeaderLabels(labels);
  grid.verticalHeader()->hide();
  grid.setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid.setSelectionBehavior(QAbstractItemView::SelectRows);
}

void set_rows(QTableWidget& grid, const rechnungsanzeige::zeilen& rows) {
  grid.setRowCount(static_cast<int>(rows.size()));
  // Texts beyond the last column are dropped. The grid owns each item it is given and deletes the
  // one it replaces.
  for (size_t r = 0; r < rows.size(); ++r)
    for (size_t c = 0; c < rows[r].size() && static_cast<int>(c) < grid.columnCount(); ++c)
      grid.setItem(static_cast<int>(r), static_cast<int>(c),
                   new QTableWidgetItem(QString::fromStdString(rows[r][c])));
}

}  // namespace

rechnungsanzeige::rechnungsanzeige(const std::string& name, const std::vector<std::string>& rechnung_titel,
                                   const std::vector<std::string>& zahlung_titel, bool always_on_top)
    : Label1("Rechnung", this), Rechnung(this), Label2("Zahlung(en)", this), Zahlungen(this) {
  SetName(name);
  // Set before the window is first shown, because changing a window flag hides a visible window.
  if (always_on_top) setWindowFlag(Qt::WindowStaysOnTopHint);
  // Shown beside the picker, which keeps the keyboard.
  setAttribute(Qt::WA_ShowWithoutActivating);
  set_titles(Rechnung, rechnung_titel);
  set_titles(Zahlungen, zahlung_titel);
  SetClientSize(520, 230);
}

void rechnungsanzeige::fuelle(const zeilen& rechnung, const zeilen& zahlungen) {
  set_rows(Rechnung, rechnung);
  set_rows(Zahlungen, zahlungen);
}

void rechnungsanzeige::FormResize() {
  const int w = ClientWidth() - 2 * kMargin;
  const int invoice_height = 3 * kLabelHeight + 8;
  Label1.setGeometry(kMargin, kMargin, w, kLabelHeight);
  Rechnung.setGeometry(kMargin, kMargin + kLabelHeight, w, invoice_height);
  // With a client height of 230 the invoice grid runs from 20 to 76, the payments label starts at
  // 80 and the payments grid at 96 with 130 left. In a very low window that rest stops at 0.
  const int payments_top = Rechnung.y() + invoice_height + kMargin;
  Label2.setGeometry(kMargin, payments_top, w, kLabelHeight);
  Zahlungen.setGeometry(kMargin, payments_top + kLabelHeight, w,
                        std::max(0, ClientHeight() - payments_top - kLabelHeight - kMargin));
}

bool rechnungsanzeige::event(QEvent* event) {
  if (event->type() == QEvent::WindowDeactivate) Hide();
  return TForm::event(event);
}

}  // namespace mainwindow
