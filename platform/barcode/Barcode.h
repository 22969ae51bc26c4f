#pragma once
// Linear barcodes encoded by the zint library and drawn bar by bar on a
// print surface, so that a printed, previewed or recorded page shows the
// same modules.

#include <QPoint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/print/Canvas.h"
#include "platform/rtl/Exceptions.h"

namespace barcode {

// Code 128 A and C cannot be forced through the library: both draw its own
// Code 128 of the same text (it takes subset C for even digit runs by
// itself); Code 128 B keeps subset C out.
enum class Symbology { ean13, ean8, code39, industrial_2of5, code128a, code128b, code128c };

class BarcodeError : public Exception {
 public:
  using Exception::Exception;
};

// A bar in modules from the symbol's left edge; guard bars of EAN reach
// below the others into the text line.
struct Bar {
  int start = 0;
  int width = 0;
  bool guard = false;
};

// A line of human-readable text, anchored in modules from the left edge.
struct TextPart {
  enum class Align { centre, left, right };
  double x = 0;
  Align align = Align::centre;
  std::string text;
};

struct Symbol {
  std::vector<Bar> bars;
  std::vector<TextPart> text_parts;
  int modules = 0;   // width; an EAN keeps its left quiet zone, where its first digit stands
  std::string text;  // the complete human-readable text (EAN with check digit)
};

// GS1 check digit of the digits (weights 3 and 1 from the right).
char ean_check_digit(std::string_view digits);

// EAN-13 takes 12 digits (13 with a correct check digit), EAN-8 7 (or 8);
// throws BarcodeError for a text the symbology cannot carry.
Symbol encode(Symbology symbology, std::string_view data, bool with_text);

struct Placement {
  QPoint top_left;
  int module_width = 1;  // device units
  int bar_height = 1;    // device units
};

int drawn_width(const Symbol& symbol, int module_width);

// Bars in black, text (when the symbol carries any) in Arial below them.
void draw(print::Canvas& canvas, const Symbol& symbol, const Placement& placement);

}  // namespace barcode
