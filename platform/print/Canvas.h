#pragma once
// One drawing surface of the report engine. Positions and sizes are integer
// device units of the surface, measured from its origin (the printable
// area's corner); the report engine owns the page model above it.

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPoint>
#include <QRect>
#include <string>
#include <string_view>

namespace print {

enum FontStyle : unsigned { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };
using FontStyles = unsigned;

// Size is in points: a surface draws it at its own font resolution.
struct Font {
  std::string name = "Arial";
  int size = 8;
  QColor color = Qt::black;
  FontStyles style = 0;
  int charset = 1;
  bool operator==(const Font&) const = default;
};

struct Pen {
  QColor color = Qt::black;
  int width = 1;
  Qt::PenStyle style = Qt::SolidLine;
  QPainter::CompositionMode mode = QPainter::CompositionMode_SourceOver;
  bool operator==(const Pen&) const = default;
};

struct Brush {
  QColor color = Qt::white;
  Qt::BrushStyle style = Qt::SolidPattern;
  bool operator==(const Brush&) const = default;
};

enum class Orientation { portrait, landscape };

// What a document on a surface is started with.
struct Job {
  std::string title;
  int copies = 1;
  Orientation orientation = Orientation::portrait;
};

class Canvas {
 public:
  virtual ~Canvas() = default;

  // Device units per inch, and where the surface's origin lies on the
  // physical page (device units from its top-left corner).
  virtual int units_per_inch_x() const = 0;
  virtual int units_per_inch_y() const = 0;
  virtual QPoint origin_offset() const = 0;

  // The document is open from begin_document (first page) to end_document;
  // new_page starts another physical page at the given orientation.
  virtual void begin_document(const Job& job) = 0;
  virtual void new_page(Orientation orientation) = 0;
  virtual void end_document() = 0;

  virtual void set_font(const Font& font) = 0;
  virtual const Font& font() const = 0;
  // Advance of one character: per-character output moves by exactly this,
  // and a text's width is the sum over its characters.
  virtual int advance(char32_t c) = 0;
  int text_width(std::u32string_view text);
  // Cell height of the font (ascent + descent).
  virtual int text_height() = 0;
  // Draws c with the top of its cell at (x, y); a brush other than
  // Qt::NoBrush fills the cell behind it. Returns the advance.
  virtual int draw_char(QPoint top_left, char32_t c) = 0;

  virtual void set_pen(const Pen& pen) = 0;
  virtual const Pen& pen() const = 0;
  virtual void set_brush(const Brush& brush) = 0;
  virtual const Brush& brush() const = 0;

  virtual void line(QPoint from, QPoint to) = 0;
  // Corners in any order; drawn with the current pen and brush.
  virtual void rectangle(QPoint a, QPoint b) = 0;
  virtual void ellipse(QPoint a, QPoint b) = 0;
  // Fills with the colour, no outline; pen and brush stay.
  virtual void fill(const QRect& area, const QColor& color) = 0;
  // Stretches the picture into the area; a null picture draws nothing.
  virtual void draw_image(const QRect& area, const QImage& picture) = 0;
};

// Logical pixels per inch of the screen (96 without one).
int screen_dpi();

// "Arial" and the other faces documents name, as installed here.
std::string installed_face(std::string_view name);

}  // namespace print
