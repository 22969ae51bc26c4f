#pragma once
// Every window reopens where the user left it: the position and size of
// each form, kept per workstation in the table SS.

#include <string>

#include "app/data/GeometryTable.h"
#include "platform/ui/Controls.h"

class TForm;

// The colour every form paints its background and panels in.
extern TColor farbe;

class TSizes {
 public:
  // SizesCreate and SizesDestroy: open SS and restore every form, store
  // every form and close SS.
  void SizesCreate() { openall(); }
  void SizesDestroy() { closeall(); }
  void openall();
  void closeall();
  void sset(TForm& F);
  void sstore(TForm& F);

  data::geometry_table SS;
};

extern TSizes* Sizes;
