/*
 * Raises grid columns to the width their titles need and takes the added pixels back from the
 * widest column. The widths change only in the caller's vector; the grid merely supplies the
 * header that is measured.
 */
#include "app/mainwindow/Spaltentitel.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QStyle>
#include <algorithm>

namespace mainwindow {

namespace {

int titelbreite(const QHeaderView& header, const TColumn& spalte) {
  if (spalte.Title.empty()) return 0;
  // A header that highlights the current column draws its title bold.
  QFont font = header.font();
  if (header.highlightSections()) font.setBold(true);
  const int rand = header.style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, &header);
  return QFontMetrics(font).horizontalAdvance(QString::fromStdString(spalte.Title)) + 2 * rand + 2;
}

}  // namespace

void titel_schuetzen(TDBGrid& grid, std::vector<TColumn>& spalten) {
  const QHeaderView& header = *grid.View().horizontalHeader();
  int mehr = 0;
  for (TColumn& spalte : spalten) {
    const int noetig = titelbreite(header, spalte);
    if (spalte.Width < noetig) {
      mehr += noetig - spalte.Width;
      spalte.Width = noetig;
    }
  }
  if (mehr == 0 || spalten.empty()) return;
  auto breiteste = std::max_element(spalten.begin(), spalten.end(),
                                    [](const TColumn& a, const TColumn& b) { return a.Width < b.Width; });
  // Only the slack above its own title can go: with mehr 30 and a widest column of 100 whose title
  // needs 80, it ends at 80 and the columns together grow by 10.
  const int frei = breiteste->Width - titelbreite(header, *breiteste);
  breiteste->Width -= std::clamp(mehr, 0, std::max(0, frei));
}

}  // namespace mainwindow
