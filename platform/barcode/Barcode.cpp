/*
 * Turns text into bars measured in modules and paints those bars on a canvas. encode checks the
 * text first, lets zint build its vector form and copies that into a Symbol, so no library object
 * outlives the call. draw needs only the Symbol and a Placement. Positions stay in modules until
 * draw multiplies them by the module width, so one Symbol can be drawn at different sizes.
 */
#include "platform/barcode/Barcode.h"

#include <zint.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace barcode {
namespace {

// The library's vector output at scale 1 measures two units per module.
constexpr double kUnitsPerModule = 2.0;
// How far EAN guard bars reach below the others, in modules.
constexpr int kGuardDescent = 5;
// Height of the text line in modules.
constexpr double kTextModules = 9.0;

struct SymbolDeleter {
  void operator()(zint_symbol* s) const { ZBarcode_Delete(s); }
};
using ZintSymbol = std::unique_ptr<zint_symbol, SymbolDeleter>;

// Empty text fails too. ean_check_digit subtracts '0' from each character unchecked, so
// ean_payload has to pass this test first.
bool all_digits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The digits without check digit, checked against the symbology's lengths.
std::string ean_payload(std::string_view data, std::size_t length) {
  // For EAN-13 the length is 12: 12 digits pass as they are, and with 13 the last one is compared
  // with the computed check digit. The result leaves that digit out, because zint appends its own.
  if (!all_digits(data) || (data.size() != length && data.size() != length + 1))
    throw BarcodeError("EAN needs " + std::to_string(length) + " digits: " + std::string(data));
  const std::string payload(data.substr(0, length));
  if (data.size() == length + 1 && data.back() != ean_check_digit(payload))
    throw BarcodeError("wrong EAN check digit: " + std::string(data));
  return payload;
}

// Both EAN sizes share one zint symbology, which picks the variant by the number of digits;
// payload has already made sure of 12 or 7.
int zint_symbology(Symbology symbology) {
  switch (symbology) {
    case Symbology::ean13:
    case Symbology::ean8:
      return BARCODE_EANX;
    case Symbology::code39:
      return BARCODE_CODE39;
    case Symbology::industrial_2of5:
      return BARCODE_C25IND;
    case Symbology::code128b:
      return BARCODE_CODE128B;
    case Symbology::code128a:
    case Symbology::code128c:
      return BARCODE_CODE128;
  }
  throw BarcodeError("unknown symbology");
}

std::string payload(Symbology symbology, std::string_view data) {
  switch (symbology) {
    case Symbology::ean13:
      return ean_payload(data, 12);
    case Symbology::ean8:
      return ean_payload(data, 7);
    default:
      if (data.empty()) throw BarcodeError("empty barcode text");
      return std::string(data);
  }
}

// Rounding keeps float noise from losing a module: 5.9999 units give 3 modules, where cutting
// would give 2.
int modules_of(float units) { return static_cast<int>(std::lround(units / kUnitsPerModule)); }

Symbol read_vector(const zint_symbol& s) {
  Symbol symbol;
  symbol.modules = modules_of(s.vector->width);
  symbol.text = reinterpret_cast<const char*>(s.text);
  // The shortest bar must be known before the first one can be judged, hence two passes. Where all
  // bars are equally high, none counts as a guard.
  float shortest = s.vector->rectangles ? s.vector->rectangles->height : 0;
  for (const zint_vector_rect* r = s.vector->rectangles; r; r = r->next) shortest = std::min(shortest, r->height);
  for (const zint_vector_rect* r = s.vector->rectangles; r; r = r->next)
    symbol.bars.push_back({modules_of(r->x), modules_of(r->width), r->height > shortest});
  for (const zint_vector_string* t = s.vector->strings; t; t = t->next) {
    const auto align = t->halign == 1 ? TextPart::Align::left
                       : t->halign == 2 ? TextPart::Align::right
                                        : TextPart::Align::centre;
    symbol.text_parts.push_back({t->x / kUnitsPerModule, align, reinterpret_cast<const char*>(t->text)});
  }
  return symbol;
}

}  // namespace

char ean_check_digit(std::string_view digits) {
  int sum = 0;
  int weight = 3;
  // Walking from the right gives the last digit weight 3 whatever the length. For 9638507 the sum
  // is 21+0+15+8+9+6+27 = 86, so the check digit is 4.
  for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
    sum += (*it - '0') * weight;
    weight = 4 - weight;
  }
  // The outer remainder turns 10 into 0 when the sum is a multiple of ten.
  return static_cast<char>('0' + (10 - sum % 10) % 10);
}

Symbol encode(Symbology symbology, std::string_view data, bool with_text) {
  const std::string text = payload(symbology, data);
  ZintSymbol s(ZBarcode_Create());
  if (!s) throw BarcodeError("out of memory");
  s->symbology = zint_symbology(symbology);
  s->show_hrt = with_text ? 1 : 0;
  const int error = ZBarcode_Encode_and_Buffer_Vector(s.get(), reinterpret_cast<const unsigned char*>(text.data()),
                                                      static_cast<int>(text.size()), 0);
  // Codes below ZINT_ERROR are warnings and pass as long as a vector was made.
  if (error >= ZINT_ERROR || !s->vector) throw BarcodeError(std::string("cannot encode barcode: ") + s->errtxt);
  return read_vector(*s);
}

int drawn_width(const Symbol& symbol, int module_width) { return symbol.modules * module_width; }

void draw(print::Canvas& canvas, const Symbol& symbol, const Placement& placement) {
  const int m = placement.module_width;
  const bool with_text = !symbol.text_parts.empty();
  const int guard_extra = with_text ? kGuardDescent * m : 0;
  for (const Bar& bar : symbol.bars) {
    const int height = placement.bar_height + (bar.guard ? guard_extra : 0);
    canvas.fill(QRect(placement.top_left.x() + bar.start * m, placement.top_left.y(), bar.width * m, height), Qt::black);
  }
  if (!with_text) return;

  const double inch = canvas.units_per_inch_y();
  const print::Font before = canvas.font();
  print::Font font;
  font.name = "Arial";
  // Point size from modules: at 3 units per module and 300 units per inch, 6.75 * 3 / 300 * 72 =
  // 4.86, rounded to 5. Tiny symbols still get 1 point.
  font.size = std::max(1, static_cast<int>(std::lround(kTextModules * 0.75 * m / inch * 72.0)));
  canvas.set_font(font);
  const print::Brush brush_before = canvas.brush();
  canvas.set_brush({Qt::white, Qt::NoBrush});
  // One module below the normal bars, so the text stands between the guards, which reach five
  // modules down.
  const int top = placement.top_left.y() + placement.bar_height + m;
  for (const TextPart& part : symbol.text_parts) {
    const std::u32string text(part.text.begin(), part.text.end());
    const int width = canvas.text_width(text);
    int x = placement.top_left.x() + static_cast<int>(std::lround(part.x * m));
    if (part.align == TextPart::Align::centre) x -= width / 2;
    if (part.align == TextPart::Align::right) x -= width;
    // What draw_char returns is added to x, so it places the next character.
    for (const char32_t c : text) x += canvas.draw_char({x, top}, c);
  }
  canvas.set_brush(brush_before);
  canvas.set_font(before);
}

}  // namespace barcode
