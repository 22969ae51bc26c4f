#pragma once
// The drawing shared by every surface that Qt paints: image, printer, PDF.

#include <QFont>
#include <QPainter>
#include <memory>
#include <unordered_map>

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
  void end_painting();
  bool painting() const { return painter_.isActive(); }
  // Font resolution of the device the text is measured for.
  virtual QPaintDevice& metric_device() = 0;

 private:
  void apply_state();
  void reset_metrics();
  QPainter& active_painter();

  QPainter painter_;
  Font font_;
  QFont qfont_ = qt_font(font_);
  Pen pen_;
  Brush brush_;
  std::unordered_map<char32_t, int> advances_;
  int height_ = -1;
  double ascent_ = 0;
};

}  // namespace print
