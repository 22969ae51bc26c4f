/*
 * Shows, for one typed serial number, the matching nrn records as grid rows, with the article's
 * description and the numbers of the operations and vouchers involved. One column table drives
 * both steps: the constructor takes titles, widths and title colours from it, and SucheClick takes
 * the field, number offset and cell colour of each value. A search replaces the rows of the
 * previous one. Article descriptions and offsets come from the global C1, and the search still
 * runs without it, showing stored numbers and an empty description.
 */
#include "app/mainwindow/Y1_.h"

#include <QHeaderView>

#include "app/data/C1_.h"
#include "app/data/Datenbank.h"
#include "engine/access/VDRQuery.h"
#include "engine/sql/parse/VDRSQLQuote.h"
#include "platform/rtl/Format.h"

namespace {

// One result column: its title, width, title and cell colours, the field it
// shows and the number offset kind added to it (0: shown as stored).
struct column {
  const char* title;
  int width;
  QColor title_colour;
  QColor cell_colour;
  const char* field;
  int offset_kind;
};

const QColor kBlue(0, 0, 255), kMaroon(128, 0, 0), kRed(255, 0, 0);

// The order is the column order in the grid. SucheClick treats index 0 as the article and an entry
// without a field as the description, and both functions align the columns from index 2 on to the
// right, so moving an entry affects that code too.
const column kColumns[TY1::columns] = {
    {"Artikelnummer", 128, QColor(), QColor(), "Artikel", 0},
    {"Artikel", 144, QColor(), QColor(), nullptr, 0},
    {"Einkauf", 64, kBlue, QColor(196, 255, 255), "EK", 80},
    {"P -> L", 64, kBlue, QColor(206, 255, 255), "PL", 85},
    {"Retoure (V)", 84, kBlue, QColor(202, 255, 255), "ER", 0},
    {"Umwandl.", 74, kMaroon, QColor(255, 210, 210), "UM", 0},
    {"Verkauf", 64, kRed, QColor(255, 206, 206), "VK", 75},
    {"L -> V", 64, kRed, QColor(255, 202, 202), "LV", 82},
    {"L -> S", 64, kRed, QColor(255, 204, 204), "LS", 83},
    {"L -> P", 64, kRed, QColor(255, 210, 210), "LP", 81},
    {"Retoure (E)", 84, kRed, QColor(255, 202, 202), "VR", 0},
};

constexpr int kRowHeight = 20;
// Height of the bottom panel; FormResize subtracts it from the grid as well.
constexpr int kBottom = 41;

}  // namespace

TY1::TY1() : Label1(this), Edit1(this), Suche(this), StringGrid1(this), Panel1(this), Schliessen(&Panel1) {
  SetName("Y1");
  setWindowTitle("Seriennummern");
  SetClientSize(design_width, design_height);
  Label1.setText("Seriennummer");
  Label1.setGeometry(8, 12, 90, 17);
  Edit1.setGeometry(100, 8, 200, 23);
  Suche.setText("Suche");
  Suche.setDefault(true);
  Suche.setGeometry(310, 6, 75, 27);
  connect(&Suche, &QPushButton::clicked, this, [this] { ui::guarded([this] { SucheClick(); }); });
  connect(&Edit1, &QLineEdit::returnPressed, this, [this] { ui::guarded([this] { SucheClick(); }); });
  Schliessen.setText(QString::fromUtf8("Schließen"));
  connect(&Schliessen, &QPushButton::clicked, this, [this] { Close(); });

  StringGrid1.SetColCount(columns);
  // The count includes the title row, so 2 means the titles and one empty row.
  StringGrid1.SetRowCount(2);
  StringGrid1.setEditTriggers(QAbstractItemView::NoEditTriggers);
  StringGrid1.verticalHeader()->setDefaultSectionSize(kRowHeight);
  for (int c = 0; c < columns; ++c) {
    const column& col = kColumns[c];
    StringGrid1.SetCells(c, 0, col.title);
    StringGrid1.SetColWidths(c, col.width);
    QTableWidgetItem* title = StringGrid1.horizontalHeaderItem(c);
    title->setTextAlignment((c < 2 ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter);
    // A default QColor is invalid, so the first two columns keep the normal title colours.
    if (col.title_colour.isValid()) {
      title->setBackground(col.title_colour);
      title->setForeground(Qt::white);
    }
  }
  ApplyProgramLook();
  FormResize();
}

void TY1::FormResize() {
  const int w = width(), h = height();
  // At the design size of 928 x 360 the grid becomes 912 wide and 360 - 40 - 41 - 4 = 275 high.
  // The maximum keeps the height from going negative in a very low window.
  StringGrid1.setGeometry(8, 40, w - 16, std::max(0, h - 40 - kBottom - 4));
  Panel1.setGeometry(0, h - kBottom, w, kBottom);
  // The coordinates are relative to Panel1, the button's parent; 83 is the width of 75 plus a
  // margin of 8.
  Schliessen.setGeometry(w - 83, 7, 75, 27);
}

void TY1::SucheClick() {
  const std::string typed = Edit1.text().toStdString();
  // An empty input leaves the previous result on display.
  if (typed.empty()) return;
  TVDRQuery query;
  query.SetDatabaseName(Datenbank);
  // The typed number is one literal: a quote in it is part of the number.
  query.SQL().Add("SELECT * FROM nrn WHERE (snr=" + vdr::sql_string_literal(typed) + ")");
  query.Open();
  // Drops the rows of the last search. Row 1 survives this, so its texts are cleared separately in
  // case nothing is found.
  StringGrid1.SetRowCount(2);
  for (int c = 0; c < columns; ++c) StringGrid1.SetCells(c, 1, "");
  int row = 0;
  for (query.First(); !query.Eof(); query.Next()) {
    ++row;
    // The first record fills the existing row 1; the second has row = 2 and raises the count from
    // 2 to 3.
    if (row + 1 > StringGrid1.RowCount()) StringGrid1.SetRowCount(row + 1);
    const std::string artikel = query.FieldByName("Artikel").AsString();
    for (int c = 0; c < columns; ++c) {
      const column& col = kColumns[c];
      std::string text;
      if (c == 0) {
        text = artikel;
      } else if (col.field == nullptr) {
        text = C1 != nullptr ? C1->getartikelbezeichnung(artikel) : std::string();
      } else {
        const int offset = col.offset_kind != 0 && C1 != nullptr ? C1->getOffset(col.offset_kind) : 0;
        text = IntToStr(query.FieldByName(col.field).AsInteger() + offset);
      }
      StringGrid1.SetCells(c, row, text);
      // Item rows do not count the titles, so grid row 1 is item row 0.
      if (col.cell_colour.isValid()) StringGrid1.item(row - 1, c)->setBackground(col.cell_colour);
      if (c >= 2) StringGrid1.item(row - 1, c)->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    }
  }
  query.Close();
}
