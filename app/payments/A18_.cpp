/*
 * Lists the stored DTA_ST records and closes with mrOk; the row selected is simply the shared
 * table's current record.
 */
#include "app/payments/A18_.h"

#include "app/data/B1_.h"
#include "app/payments/Auswahl.h"

namespace {
constexpr int min_breite = 124;
}

TA18::TA18() {
  SetName("A18");
  SetCaption("DTA - Auswahl");
  SetClientSize(260, 300);
  DBGrid1.setParent(this);
  DBGrid1.SetDataSource(&B1->DTA_STsource);
  DBGrid1.SetColumns(payments::spalten({"Nummer", "Datum"}));
  DBGrid1.SetOptions(dgRowSelect);
  BitBtn1.setParent(this);
  BitBtn1.setText("OK");
  connect(&BitBtn1, &QPushButton::clicked, this, [this] { SetModalResult(mrOk); });
  ApplyProgramLook();
  FormResize();
}

void TA18::FormResize() {
  BitBtn1.setGeometry(width() - 88, height() - 36, 80, 28);
  DBGrid1.setGeometry(8, 8, width() - 16, height() - 52);
  const int breite = DBGrid1.width();
  // A narrower grid keeps its widths. At 260 pixels of form width the grid has 244 and each column
  // 244 / 2 - 1 = 121.
  if (breite < min_breite) return;
  std::vector<TColumn> spalten = DBGrid1.Columns();
  for (TColumn& s : spalten) s.Width = breite / 2 - 1;
  DBGrid1.SetColumns(spalten);
}
