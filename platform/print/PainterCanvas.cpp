#include "platform/print/PainterCanvas.h"

#include <QFontMetricsF>
#include <QImage>
#include <QString>

#include "platform/print/PrintError.h"
#include "platform/rtl/Rounding.h"

namespace print {

QFont qt_font(const Font& font) {
  QFont q(QString::fromStdString(installed_face(font.name)));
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
  QImage device(1, 1, QImage::Format_RGB32);
  const int dots_per_metre = static_cast<int>(Round(dpi / 0.0254));
  device.setDotsPerMeterX(dots_per_metre);
  device.setDotsPerMeterY(dots_per_metre);
  const QFontMetricsF metrics(qt_font(font), &device);
  return metrics.horizontalAdvance(QString::fromUcs4(text.data(), static_cast<int>(text.size())));
}

void PainterCanvas::set_font(const Font& font) {
  if (font == font_) return;
  font_ = font;
  qfont_ = qt_font(font_);
  reset_metrics();
  if (painting()) painter_.setFont(qfont_);
}

void PainterCanvas::reset_metrics() {
  advances_.clear();
  height_ = -1;
}

int PainterCanvas::advance(char32_t c) {
  auto it = advances_.find(c);
  if (it != advances_.end()) return it->second;
  const QFontMetricsF metrics(qfont_, &metric_device());
  const int width = static_cast<int>(Round(metrics.horizontalAdvance(QString::fromUcs4(&c, 1))));
  advances_.emplace(c, width);
  return width;
}

int PainterCanvas::text_height() {
  if (height_ < 0) {
    const QFontMetricsF metrics(qfont_, &metric_device());
    height_ = static_cast<int>(Round(metrics.ascent() + metrics.descent()));
    ascent_ = metrics.ascent();
  }
  return height_;
}

int PainterCanvas::draw_char(QPoint top_left, char32_t c) {
  QPainter& p = active_painter();
  const int width = advance(c);
  const int height = text_height();
  if (brush_.style != Qt::NoBrush) p.fillRect(QRect(top_left, QSize(width, height)), brush_.color);
  p.setPen(font_.color);
  p.drawText(QPointF(top_left.x(), top_left.y() + ascent_), QString::fromUcs4(&c, 1));
  apply_state();
  return width;
}

void PainterCanvas::set_pen(const Pen& pen) {
  pen_ = pen;
  if (painting()) apply_state();
}

void PainterCanvas::set_brush(const Brush& brush) {
  brush_ = brush;
  if (painting()) apply_state();
}

void PainterCanvas::line(QPoint from, QPoint to) { active_painter().drawLine(from, to); }

void PainterCanvas::rectangle(QPoint a, QPoint b) {
  active_painter().drawRect(QRectF(QPointF(a), QPointF(b)).normalized());
}

void PainterCanvas::ellipse(QPoint a, QPoint b) {
  active_painter().drawEllipse(QRectF(QPointF(a), QPointF(b)).normalized());
}

void PainterCanvas::fill(const QRect& area, const QColor& color) {
  active_painter().fillRect(area.normalized(), color);
}

void PainterCanvas::draw_image(const QRect& area, const QImage& picture) {
  QPainter& p = active_painter();
  if (picture.isNull()) return;
  p.drawImage(QRectF(area.normalized()), picture);
}

void PainterCanvas::begin_painting(QPaintDevice& device) {
  if (!painter_.begin(&device)) {
    throw PrintError(PrintError::Code::cannot_start, "Die Ausgabe kann nicht begonnen werden.");
  }
  painter_.setRenderHint(QPainter::Antialiasing, false);
  painter_.setFont(qfont_);
  reset_metrics();
  apply_state();
}

void PainterCanvas::end_painting() {
  if (painter_.isActive()) painter_.end();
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
