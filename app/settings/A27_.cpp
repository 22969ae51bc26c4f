/*
 * Lists the stored booking lists in a read-only, row-selecting grid on a data source shared
 * through B1, with an OK button to close.
 */
#include "app/settings/A27_.h"

#include "app/data/B1_.h"
#include "app/payments/Auswahl.h"

namespace {
// Narrower grids keep their columns as they are.
constexpr int kMindestbreite = 124;
}  // namespace

TA27::TA27() {
  SetName("A27");
  SetCaption("Buchungen");
  SetClientSize(300, 360);
  DBGrid1.setParent(this);
  DBGrid1.SetDataSource(&B1->DPN_STsource);
  DBGrid1.SetColumns(payments::spalten({"Nummer", "Datum"}));
  DBGrid1.SetOptions((DBGrid1.Options() | dgRowSelect) & ~dgEditing);
  BitBtn1.setParent(this);
  BitBtn1.setText("OK");
  connect(&BitBtn1, &QPushButton::clicked, this, [this] { SetModalResult(mrOk); });
  ApplyProgramLook();
  // Lays the controls out once, without waiting for a resize event.
  FormResize();
}

void TA27::FormResize() {
  DBGrid1.setGeometry(8, 8, width() - 16, height() - 56);
  BitBtn1.setGeometry(width() - 108, height() - 40, 100, 28);
  const int breite = DBGrid1.View().viewport()->width();
  if (breite < kMindestbreite) return;
  std::vector<TColumn> spalten = DBGrid1.Columns();
  // Integer halves for the two columns: a viewport of 301 gives 150 each, leaving one pixel.
  for (TColumn& s : spalten) s.Width = breite / 2;
  DBGrid1.SetColumns(spalten);
}
