/*
 * Lists the slots that can take a copy or move and hands the picked one back in newnr and newvz.
 * FormCreate collects the candidates from the slot table of the selection window and asks that
 * window for one more slot when none is free. The grid texts are also the only store of the
 * choice: BitBtn1Click reads number and folder back out of the selected row, so columns 0 and 2
 * must keep their form. After "Abbruch" newnr is still 0 and newvz empty.
 */
#include "app/session/D_O2_.h"

#include <QHeaderView>
#include <vector>

#include "app/session/D_O1_Server.h"

TD_O2* D_O2 = nullptr;

namespace {
constexpr int kColumnWidths[] = {64, 219, 353};
constexpr const char* kColumnTitles[] = {"Nummer", "Bezeichnung", "Datenverzeichnis"};

bool frei(const TMandant& slot) { return slot.status == 0 || slot.status == 4; }
}  // namespace

TD_O2::TD_O2(TD_O1Server& auswahl)
    : TStartDialog(660, 300), StringGrid1(this), BitBtn1(this), BitBtn2(this), auswahl_(auswahl) {
  SetName("D_O2");
  SetCaption("Kopieren/Verschieben in...");
  StringGrid1.setGeometry(0, 0, 660, 250);
  StringGrid1.setColumnCount(3);
  for (int column = 0; column < 3; ++column) {
    StringGrid1.setColumnWidth(column, kColumnWidths[column]);
    StringGrid1.setHorizontalHeaderItem(column, new QTableWidgetItem(kColumnTitles[column]));
  }
  StringGrid1.verticalHeader()->hide();
  StringGrid1.setSelectionBehavior(QAbstractItemView::SelectRows);
  StringGrid1.setSelectionMode(QAbstractItemView::SingleSelection);
  StringGrid1.setEditTriggers(QAbstractItemView::NoEditTriggers);
  BitBtn1.setText("OK");
  BitBtn1.setGeometry(460, 262, 90, 26);
  BitBtn1.setDefault(true);
  BitBtn2.setText("Abbruch");
  BitBtn2.setGeometry(560, 262, 90, 26);
  connect(&BitBtn1, &QPushButton::clicked, this, [this] { ui::guarded([this] { BitBtn1Click(); }); });
  connect(&BitBtn2, &QPushButton::clicked, this, [this] { SetModalResult(mrCancel); });
}

void TD_O2::FormCreate() {
  std::vector<int> kandidaten;
  const int n = auswahl_.datensaetze;
  // Counting starts at 1 because entry 0 of the table is not a slot. The second bound guards
  // against a count larger than the table: with datensaetze 5 and a table of 4 entries, only slots
  // 1 to 3 are looked at.
  for (int nr = 1; nr <= n && nr < static_cast<int>(auswahl_.mandanten.size()); ++nr) {
    if (frei(auswahl_.mandanten[static_cast<size_t>(nr)])) kandidaten.push_back(nr);
  }
  if (kandidaten.empty()) {
    auswahl_.neuereintrag();
    // Only a slot the server really added is offered.
    if (auswahl_.datensaetze > n && n + 1 < static_cast<int>(auswahl_.mandanten.size())) {
      kandidaten.push_back(n + 1);
    }
  }
  StringGrid1.setRowCount(static_cast<int>(kandidaten.size()));
  for (size_t row = 0; row < kandidaten.size(); ++row) {
    const int nr = kandidaten[row];
    // For slot 7 the third text is "[Server]\ZR00007", which later becomes newvz unchanged.
    const std::string texts[] = {std::to_string(nr), auswahl_.mandanten[static_cast<size_t>(nr)].bezeichnung,
                                 "[Server]\\ZR" + fuehrendenullen(nr)};
    for (int column = 0; column < 3; ++column) {
      StringGrid1.setItem(static_cast<int>(row), column,
                          new QTableWidgetItem(QString::fromUtf8(texts[column].c_str())));
    }
  }
  if (!kandidaten.empty()) StringGrid1.setCurrentCell(0, 0);
  // Without a candidate the grid is empty and "Abbruch" is the way out.
  BitBtn1.setEnabled(!kandidaten.empty());
  TStartDialog::FormCreate();
}

void TD_O2::BitBtn1Click() {
  const int row = StringGrid1.currentRow();
  // Qt reports row -1 when no cell is current; the dialog then stays open.
  if (row < 0) return;
  newnr = StringGrid1.item(row, 0)->text().toInt();
  newvz = StringGrid1.item(row, 2)->text().toUtf8().toStdString();
  SetModalResult(mrOk);
}
