#include "app/data/Sizes_.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "app/data/Datenbank.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Placement.h"

TColor farbe = ui::program_colour;
TSizes* Sizes = nullptr;

namespace {

// Forms that always open at their designed place.
constexpr std::array<std::string_view, 1> fixed_place = {"A42"};
// Dialogs of fixed size.
constexpr std::array<std::string_view, 20> fixed_size = {"A13", "A14", "A16", "A19", "A23", "A26", "A29",
                                                         "A30", "A33", "A42", "A44", "A46", "A50", "G1",
                                                         "H1",  "PK",  "RD",  "TR",  "Z3",  "D_Z4"};

template <size_t N>
bool listed(const std::array<std::string_view, N>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

data::window_geometry geometry_of(const QRect& r) { return {r.x(), r.y(), r.width(), r.height()}; }

}  // namespace

void TSizes::openall() {
  SS.open(DatenbankU, Datenbankmodus == 1);
  for (TForm* form : Application->Forms()) sset(*form);
}

void TSizes::closeall() {
  for (TForm* form : Application->Forms()) sstore(*form);
  SS.close();
}

// Client areas without the window manager's frame: a frame stored as part
// of the size would be added again at every opening.
void TSizes::sset(TForm& F) {
  const std::string name = F.Name();
  const QRect designed = F.ClientBounds();
  QRect bounds = designed;
  if (const std::optional<data::window_geometry> stored = SS.find(name)) {
    if (!listed(fixed_place, name)) bounds.moveTo(stored->left, stored->top);
    // A stored size smaller than the design would cut and stack the form's
    // controls; the form grows, never shrinks below its design.
    if (!listed(fixed_size, name))
      bounds.setSize(QSize(std::max(designed.width(), stored->width), std::max(designed.height(), stored->height)));
  } else {
    SS.store(name, geometry_of(designed));
  }
  // A place stored on a larger or another screen, or a design larger than
  // this screen, would leave buttons out of reach.
  ui::place_on_screen(F, bounds, ui::available_area(bounds.center()));
}

void TSizes::sstore(TForm& F) { SS.store(F.Name(), geometry_of(F.ClientBounds())); }
