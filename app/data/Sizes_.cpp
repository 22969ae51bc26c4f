#include "app/data/Sizes_.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "app/data/Datenbank.h"
#include "platform/ui/Forms.h"

TColor farbe = ui::program_colour;
TSizes* Sizes = nullptr;

namespace {

// The splash window takes its stored place and size but is held on the
// screen.
constexpr std::string_view splash = "Splash";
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

// Keeps one axis of the window on the screen.
void hold_on_screen(int& position, int& size, int screen) {
  if (position + size <= screen) return;
  position = screen - size;
  if (position < 0) {
    position = 0;
    size = screen;
  }
}

}  // namespace

void TSizes::openall() {
  SS.open(DatenbankU, Datenbankmodus == 1);
  for (TForm* form : Application->Forms()) sset(*form);
}

void TSizes::closeall() {
  for (TForm* form : Application->Forms()) sstore(*form);
  SS.close();
}

void TSizes::sset(TForm& F) {
  const std::string name = F.Name();
  const std::optional<data::window_geometry> stored = SS.find(name);
  if (!stored) {
    SS.store(name, {F.Left(), F.Top(), F.Width(), F.Height()});
    return;
  }
  int left = F.Left(), top = F.Top(), width = F.Width(), height = F.Height();
  if (!listed(fixed_place, name)) left = stored->left, top = stored->top;
  // A stored size smaller than the design would cut and stack the form's
  // controls; the form grows, never shrinks below its design.
  if (!listed(fixed_size, name)) width = std::max(width, stored->width), height = std::max(height, stored->height);
  if (name == splash) {
    hold_on_screen(left, width, Screen->Width());
    hold_on_screen(top, height, Screen->Height());
  }
  F.SetBounds(left, top, width, height);
}

void TSizes::sstore(TForm& F) { SS.store(F.Name(), {F.Left(), F.Top(), F.Width(), F.Height()}); }
