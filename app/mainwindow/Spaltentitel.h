#pragma once
// Grid columns that never cut their titles, whatever share of the grid
// the form gives them.

#include <vector>

#include "platform/ui/DBGrids.h"

namespace mainwindow {

// Widens each titled column of spalten to what its title needs in grid's
// header; what that adds is given up by the widest column as far as it has
// room to spare, so the columns keep the width they shared.
void titel_schuetzen(TDBGrid& grid, std::vector<TColumn>& spalten);

}  // namespace mainwindow
