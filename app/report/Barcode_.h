#pragma once
// TBarcode: one linear barcode of an article drawn on a report surface, as
// the article labels and the stock-taking counting list place it. Position
// and sizes are device units of the surface it is drawn on.

#include <string>
#include <string_view>

#include "platform/barcode/Barcode.h"
#include "platform/print/Canvas.h"

// The symbology and text an article's stored barcode is drawn with, from its
// kind (AEI.BarcodeArt 0 to 9): UPC-E and UPC-A go to EAN-13 and EAN-8, both
// 2-of-5 kinds to industrial 2 of 5; EAN-13 takes the first 12 characters,
// EAN-8 the first 7 (the check digit is drawn anew). Throws
// barcode::BarcodeError for a kind outside 0 to 9.
struct BarcodeOfKind {
  barcode::Symbology Typ;
  std::string Text;
};
BarcodeOfKind barcode_of_kind(int barcodeart, std::string_view stored);

class TBarcode {
 public:
  barcode::Symbology Typ = barcode::Symbology::ean13;
  std::string Text;
  int Modul = 1;    // narrow-bar width
  int Height = 1;   // bar height
  int Left = 0;
  int Top = 0;
  bool ShowText = true;

  // Width of the drawn symbol; both throw barcode::BarcodeError for a text
  // the symbology cannot carry.
  int Width() const;
  void DrawBarcode(print::Canvas& canvas) const;

 private:
  barcode::Symbol encoded() const;
};
