#pragma once
// The drawing shared by every surface that Qt paints: image, printer, PDF.

#include <QFont>
#include <QPainter>
#include <QPointF>
#include <QRawFont>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/print/Canvas.h"

namespace print {

// The Qt font for a report font at a font resolution: installed face,
// kerning and hinting off so that advances scale linearly.
QFont qt_font(const Font& font);

// Width of a whole text at a font resolution, unrounded: in pixels of a
// device with `dpi` pixels per inch.
double exact_text_width(const Font& font, int dpi, std::u32string_view text);

class PainterCanvas : public Canvas {
 public:
  // batch_text: characters drawn side by side on one line are held back
  // and drawn as one glyph run (a paged device pays per text object).
  explicit PainterCanvas(bool batch_text = false) : batch_text_(batch_text) {}

  void set_font(const Font& font) override;
  const Font& font() const override { return font_; }
  int advance(char32_t c) override;
  int text_height() override;
  int draw_char(QPoint top_left, char32_t c) override;

  void set_pen(const Pen& pen) override;
  const Pen& pen() const override { return pen_; }
  void set_brush(const Brush& brush) override;
  const Brush& brush() const override { return brush_; }

  void line(QPoint from, QPoint to) override;
  void rectangle(QPoint a, QPoint b) override;
  void ellipse(QPoint a, QPoint b) override;
  void fill(const QRect& area, const QColor& color) override;
  void draw_image(const QRect& area, const QImage& picture) override;

 protected:
  // Starts painting on the device; pen, brush and font are applied anew.
  void begin_painting(QPaintDevice& device);
  // The same for a device that begins the painter itself and throws
  // PrintError when it refuses.
  void begin_painting(const std::function<void(QPainter&)>& start);
  void end_painting();
  QPainter& painter() { return painter_; }
  bool painting() const { return painter_.isActive(); }
  // Draws the characters held back; before the page changes.
  void flush_text();
  // Font resolution of the device the text is measured for.
  virtual QPaintDevice& metric_device() = 0;

 private:
  struct Glyph {
    quint32 index = 0;    // 0: not in the face, drawn alone
    bool spills = false;  // ink reaches past the advance, into the next cell
  };
  // Characters held back, each cell directly right of the one before.
  struct Run {
    std::vector<quint32> glyphs;
    std::vector<QPointF> baselines;
    QRect cells;
    bool last_spills = false;
  };

  void apply_state();
  void reset_metrics();
  QPainter& active_painter();
  const Glyph& glyph(char32_t c);
  bool continues_run(const QRect& cell) const;
  void draw_alone(QPainter& p, QPoint top_left, char32_t c, int width, int height);

  QPainter painter_;
  Font font_;
  QFont qfont_ = qt_font(font_);
  Pen pen_;
  Brush brush_;
  std::unordered_map<char32_t, int> advances_;
  int height_ = -1;
  double ascent_ = 0;
  const bool batch_text_;
  QRawFont raw_font_;
  bool raw_font_ready_ = false;
  std::unordered_map<char32_t, Glyph> glyphs_;
  Run run_;
};

}  // namespace print
