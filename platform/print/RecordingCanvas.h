#pragma once
// Keeps every drawing call made on a surface, with the page it went to,
// and passes each call on to the surface it wraps. Tests compare what a
// report drew without reading pixels.

#include <memory>
#include <string>
#include <vector>

#include "platform/print/Canvas.h"

namespace print {

struct RecordedCall {
  enum class Kind { begin, page, end, text, line, rectangle, ellipse, fill, image };
  Kind kind = Kind::text;
  int page = 0;         // physical page, from 1
  QPoint a, b;          // surface coordinates
  std::u32string text;  // one character per text call
  int advance = 0;
  int height = 0;       // cell height of a text call
  Font font;
  Pen pen;
  Brush brush;
  QColor color;         // fill colour
  QSize image_size;
  Job job;              // begin
  Orientation orientation = Orientation::portrait;  // begin, page
};

class RecordingCanvas : public Canvas {
 public:
  explicit RecordingCanvas(std::unique_ptr<Canvas> inner) : inner_(std::move(inner)) {}

  const std::vector<RecordedCall>& calls() const { return calls_; }
  // One line per call, positions in centimetres from the physical page's
  // corner; characters drawn one after the other on one line with one font
  // are joined into one text line.
  std::string dump() const;
  // The characters (UTF-8, in drawing order) that a filled shape, fill or
  // picture drawn later on the same page paints over: on paper they are
  // gone. A character counts as covered when its cell's centre is.
  std::string covered_text() const;
  // The characters (UTF-8, in drawing order) drawn where an earlier
  // character of the same page stands: on paper the two are one blot. A
  // character counts when its cell's centre lies in the other's cell;
  // blanks draw nothing and count neither way.
  std::string overprinted_text() const;
  // What a person reads on a page: the runs of text as dump() joins them,
  // each with the place of its first character in centimetres.
  struct TextRun {
    std::string text;
    double x = 0, y = 0;
  };
  std::vector<TextRun> text_runs(int page) const;
  // Centimetres from the physical page's corner of a surface position.
  double cm_x(int x) const;
  double cm_y(int y) const;
  Canvas& inner() { return *inner_; }

  int units_per_inch_x() const override { return inner_->units_per_inch_x(); }
  int units_per_inch_y() const override { return inner_->units_per_inch_y(); }
  QPoint origin_offset() const override { return inner_->origin_offset(); }

  void begin_document(const Job& job) override;
  void new_page(Orientation orientation) override;
  void end_document() override;

  void set_font(const Font& font) override { inner_->set_font(font); }
  const Font& font() const override { return inner_->font(); }
  int advance(char32_t c) override { return inner_->advance(c); }
  int text_height() override { return inner_->text_height(); }
  int draw_char(QPoint top_left, char32_t c) override;

  void set_pen(const Pen& pen) override { inner_->set_pen(pen); }
  const Pen& pen() const override { return inner_->pen(); }
  void set_brush(const Brush& brush) override { inner_->set_brush(brush); }
  const Brush& brush() const override { return inner_->brush(); }

  void line(QPoint from, QPoint to) override;
  void rectangle(QPoint a, QPoint b) override;
  void ellipse(QPoint a, QPoint b) override;
  void fill(const QRect& area, const QColor& color) override;
  void draw_image(const QRect& area, const QImage& picture) override;

 private:
  RecordedCall& record(RecordedCall::Kind kind, QPoint a = {}, QPoint b = {});

  std::unique_ptr<Canvas> inner_;
  std::vector<RecordedCall> calls_;
  int page_ = 0;
};

}  // namespace print
