/*
 * Implements the canvas operations on a QPainter that a derived surface starts and ends. With
 * batching on, draw_char does not paint at once but collects adjoining characters in run_, and
 * flush_text paints them as one glyph run. Whatever changes the font, pen or brush, or paints
 * something else, therefore flushes first, so that held text keeps its old look and its place in
 * the painting order. Metrics and glyphs are cached per font and dropped when the font changes or
 * painting begins.
 */
#include "platform/print/PainterCanvas.h"

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QImage>
#include <QList>
#include <QString>

#include "platform/print/PrintError.h"
#include "platform/rtl/Rounding.h"

namespace print {

QFont qt_font(const Font& font) {
  QFont q(QString::fromStdString(installed_face(font.name)));
  // Qt does not accept a point size of zero or less, so such sizes become 1.
  q.setPointSizeF(font.size > 0 ? font.size : 1);
  q.setBold(font.style & fsBold);
  q.setItalic(font.style & fsItalic);
  q.setUnderline(font.style & fsUnderline);
  q.setStrikeOut(font.style & fsStrikeOut);
  q.setKerning(false);
  q.setHintingPreference(QFont::PreferNoHinting);
  q.setStyleStrategy(QFont::PreferOutline);
  return q;
}

double exact_text_width(const Font& font, int dpi, std::u32string_view text) {
  // The one-pixel image is never drawn on; it just carries the resolution for the metrics. At 96
  // dpi it gets 96 / 0.0254, rounded to 3780 dots per metre.
  QImage device(1, 1, QImage::Format_RGB32);
  const int dots_per_metre = static_cast<int>(Round(dpi / 0.0254));
  device.setDotsPerMeterX(dots_per_metre);
  device.setDotsPerMeterY(dots_per_metre);
  const QFontMetricsF metrics(qt_font(font), &device);
  return metrics.horizontalAdvance(QString::fromUcs4(text.data(), static_cast<int>(text.size())));
}

void PainterCanvas::set_font(const Font& font) {
  if (font == font_) return;
  // Must come before font_ and the glyph caches change, because the held run is painted with the
  // old face and colour.
  flush_text();
  font_ = font;
  qfont_ = qt_font(font_);
  reset_metrics();
  if (painting()) painter_.setFont(qfont_);
}

void PainterCanvas::reset_metrics() {
  advances_.clear();
  // -1 marks the height as not yet measured. ascent_ is stale from here until text_height runs
  // again.
  height_ = -1;
  glyphs_.clear();
  raw_font_ready_ = false;
}

int PainterCanvas::advance(char32_t c) {
  auto it = advances_.find(c);
  if (it != advances_.end()) return it->second;
  const QFontMetricsF metrics(qfont_, &metric_device());
  // Rounded per character, so widths add up in whole device units. The sum may differ from
  // exact_text_width, which measures the text as a whole.
  const int width = static_cast<int>(Round(metrics.horizontalAdvance(QString::fromUcs4(&c, 1))));
  advances_.emplace(c, width);
  return width;
}

int PainterCanvas::text_height() {
  if (height_ < 0) {
    const QFontMetricsF metrics(qfont_, &metric_device());
    height_ = static_cast<int>(Round(metrics.ascent() + metrics.descent()));
    // Baselines are computed from ascent_, so text_height has to run before anything is drawn in a
    // new font.
    ascent_ = metrics.ascent();
  }
  return height_;
}

const PainterCanvas::Glyph& PainterCanvas::glyph(char32_t c) {
  auto it = glyphs_.find(c);
  if (it != glyphs_.end()) return it->second;
  if (!raw_font_ready_) {
    // The face and size the painter draws this font with on the device.
    raw_font_ = QRawFont::fromFont(QFont(qfont_, &metric_device()));
    raw_font_ready_ = true;
  }
  Glyph g;
  if (raw_font_.isValid() && raw_font_.supportsCharacter(c)) {
    const QList<quint32> indexes = raw_font_.glyphIndexesForString(QString::fromUcs4(&c, 1));
    // The index stays 0 when the face lacks the character or it does not map to exactly one glyph.
    // That answer is cached as well.
    if (indexes.size() == 1) g.index = indexes.front();
  }
  if (g.index != 0) g.spills = raw_font_.boundingRect(g.index).right() > advance(c);
  return glyphs_.emplace(c, g).first->second;
}

bool PainterCanvas::continues_run(const QRect& cell) const {
  // A cell painted opaque after a glyph that spills into it hides that
  // part of the glyph: that order must stay.
  const bool opaque = brush_.style != Qt::NoBrush;
  return cell.top() == run_.cells.top() && cell.height() == run_.cells.height() &&
         cell.left() == run_.cells.left() + run_.cells.width() && !(opaque && run_.last_spills);
}

void PainterCanvas::draw_alone(QPainter& p, QPoint top_left, char32_t c, int width, int height) {
  if (brush_.style != Qt::NoBrush) p.fillRect(QRect(top_left, QSize(width, height)), brush_.color);
  p.setPen(font_.color);
  p.drawText(QPointF(top_left.x(), top_left.y() + ascent_), QString::fromUcs4(&c, 1));
  // The text colour went into the painter's pen, so the canvas's own pen has to be put back for
  // the next shape.
  apply_state();
}

int PainterCanvas::draw_char(QPoint top_left, char32_t c) {
  QPainter& p = active_painter();
  const int width = advance(c);
  const int height = text_height();
  // Decorations are drawn per text object: those characters go alone.
  const bool decorated = (font_.style & (fsUnderline | fsStrikeOut)) != 0;
  // The conditional yields a copy whose lifetime g extends, so it is no reference into the cache.
  // Index 0 covers unbatched, decorated and unmapped characters alike.
  const Glyph& g = batch_text_ && !decorated ? glyph(c) : Glyph{};
  if (g.index == 0) {
    // Held characters were asked for earlier and must be painted before this one.
    flush_text();
    draw_alone(p, top_left, c, width, height);
    return width;
  }
  const QRect cell(top_left, QSize(width, height));
  if (!run_.glyphs.empty() && !continues_run(cell)) flush_text();
  // A new run starts with width 0 and grows by each advance, so advances of 7 and 5 from x = 100
  // give cells from 100 with width 12.
  if (run_.glyphs.empty()) run_.cells = QRect(top_left, QSize(0, height));
  run_.cells.setWidth(run_.cells.width() + width);
  run_.glyphs.push_back(g.index);
  run_.baselines.emplace_back(top_left.x(), top_left.y() + ascent_);
  run_.last_spills = g.spills;
  return width;
}

void PainterCanvas::flush_text() {
  // Returning before the painter is asked for lets font, pen and brush be set while no document is
  // open.
  if (run_.glyphs.empty()) return;
  QPainter& p = active_painter();
  // The cells side by side cover what their fills one by one covered.
  if (brush_.style != Qt::NoBrush && run_.cells.width() > 0) p.fillRect(run_.cells, brush_.color);
  QGlyphRun glyphs;
  glyphs.setRawFont(raw_font_);
  glyphs.setGlyphIndexes(QList<quint32>(run_.glyphs.begin(), run_.glyphs.end()));
  glyphs.setPositions(QList<QPointF>(run_.baselines.begin(), run_.baselines.end()));
  p.setPen(font_.color);
  // The baselines are already absolute positions, hence the origin (0, 0).
  p.drawGlyphRun(QPointF(0, 0), glyphs);
  apply_state();
  run_.glyphs.clear();
  run_.baselines.clear();
}

void PainterCanvas::set_pen(const Pen& pen) {
  if (pen == pen_) return;
  // The pen carries the composition mode, which also affects text, so held characters are painted
  // under the old one.
  flush_text();
  pen_ = pen;
  if (painting()) apply_state();
}

void PainterCanvas::set_brush(const Brush& brush) {
  if (brush == brush_) return;
  flush_text();
  brush_ = brush;
  if (painting()) apply_state();
}

void PainterCanvas::line(QPoint from, QPoint to) {
  flush_text();
  active_painter().drawLine(from, to);
}

void PainterCanvas::rectangle(QPoint a, QPoint b) {
  flush_text();
  // In floating point, corners (10, 10) and (30, 20) span 20 by 10; an integer QRect built from
  // the same corners would count both edges and give 21 by 11.
  active_painter().drawRect(QRectF(QPointF(a), QPointF(b)).normalized());
}

void PainterCanvas::ellipse(QPoint a, QPoint b) {
  flush_text();
  active_painter().drawEllipse(QRectF(QPointF(a), QPointF(b)).normalized());
}

void PainterCanvas::fill(const QRect& area, const QColor& color) {
  flush_text();
  active_painter().fillRect(area.normalized(), color);
}

void PainterCanvas::draw_image(const QRect& area, const QImage& picture) {
  flush_text();
  // Fetched before the null test, so drawing without an open document raises even for a null
  // picture.
  QPainter& p = active_painter();
  if (picture.isNull()) return;
  p.drawImage(QRectF(area.normalized()), picture);
}

void PainterCanvas::begin_painting(QPaintDevice& device) {
  begin_painting([&device](QPainter& painter) {
    if (!painter.begin(&device)) {
      throw PrintError(PrintError::Code::cannot_start, "Die Ausgabe kann nicht begonnen werden.");
    }
  });
}

void PainterCanvas::begin_painting(const std::function<void(QPainter&)>& start) {
  start(painter_);
  painter_.setRenderHint(QPainter::Antialiasing, false);
  painter_.setFont(qfont_);
  // Earlier measurements may stem from another resolution, so they are dropped once painting has
  // started. If start throws, none of this is reached.
  reset_metrics();
  apply_state();
}

void PainterCanvas::end_painting() {
  if (!painter_.isActive()) return;
  // Flushing needs an active painter, so it has to precede end. Calling this with no painting
  // under way does nothing.
  flush_text();
  painter_.end();
}

void PainterCanvas::apply_state() {
  QPen qpen(pen_.color);
  qpen.setWidth(pen_.width);
  qpen.setStyle(pen_.style);
  painter_.setPen(qpen);
  painter_.setBrush(QBrush(brush_.color, brush_.style));
  painter_.setCompositionMode(pen_.mode);
}

QPainter& PainterCanvas::active_painter() {
  if (!painter_.isActive()) {
    throw PrintError(PrintError::Code::not_open, "Es ist kein Dokument geöffnet.");
  }
  return painter_;
}

}  // namespace print
