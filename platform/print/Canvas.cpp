/*
 * Holds the parts of the drawing surface that need no particular device: adding up text widths,
 * finding the screen resolution and replacing font names.
 */
#include "platform/print/Canvas.h"

#include <QGuiApplication>
#include <QScreen>
#include <array>
#include <utility>

#include "platform/rtl/Rounding.h"
#include "platform/rtl/Strings.h"

namespace print {

int Canvas::text_width(std::u32string_view text) {
  int width = 0;
  // Adds the same whole-unit advances that draw_char moves by, so a measured text ends exactly
  // where the drawn one does. An empty text is 0 wide.
  for (char32_t c : text) width += advance(c);
  return width;
}

int screen_dpi() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  return screen ? static_cast<int>(Round(screen->logicalDotsPerInchX())) : 96;
}

std::string installed_face(std::string_view name) {
  // Metric-compatible faces, so that layouts measured for the original
  // faces keep their line breaks.
  static const std::array<std::pair<std::string_view, std::string_view>, 6> faces{{
      {"Arial", "Liberation Sans"},
      {"Helvetica", "Liberation Sans"},
      {"MS Sans Serif", "Liberation Sans"},
      {"Small Fonts", "Liberation Sans"},
      {"Times New Roman", "Liberation Serif"},
      {"Courier New", "Liberation Mono"},
  }};
  for (const auto& [original, installed] : faces) {
    // The comparison ignores case, so "ARIAL" is replaced too. A name that is not listed is
    // returned unchanged.
    if (SameText(name, original)) return std::string(installed);
  }
  return std::string(name);
}

}  // namespace print
