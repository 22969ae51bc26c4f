/*
 * Maps an article's stored barcode kind and text to a symbology with its payload, and measures or
 * draws a barcode. Width and DrawBarcode both encode anew from the current fields, so changed
 * fields take effect on the next call.
 */
#include "app/report/Barcode_.h"

#include <array>

using barcode::Symbology;

BarcodeOfKind barcode_of_kind(int barcodeart, std::string_view stored) {
  static constexpr std::array<Symbology, 10> kKinds = {
      Symbology::ean13,           Symbology::ean8,           Symbology::ean8,     Symbology::ean13,
      Symbology::code39,          Symbology::industrial_2of5, Symbology::industrial_2of5,
      Symbology::code128a,        Symbology::code128b,       Symbology::code128c};
  if (barcodeart < 0 || barcodeart >= static_cast<int>(kKinds.size()))
    throw barcode::BarcodeError("unknown barcode kind " + std::to_string(barcodeart));
  const Symbology typ = kKinds[static_cast<std::size_t>(barcodeart)];
  // substr clamps, so text shorter than 12 or 7 passes whole; kinds 2 and 3 keep their full text.
  const std::size_t length = barcodeart == 0 ? 12 : barcodeart == 1 ? 7 : stored.size();
  return {typ, std::string(stored.substr(0, length))};
}

barcode::Symbol TBarcode::encoded() const { return barcode::encode(Typ, Text, ShowText); }

int TBarcode::Width() const { return barcode::drawn_width(encoded(), Modul); }

void TBarcode::DrawBarcode(print::Canvas& canvas) const {
  barcode::draw(canvas, encoded(), {QPoint(Left, Top), Modul, Height});
}
