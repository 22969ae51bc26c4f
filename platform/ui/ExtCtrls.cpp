/*
 * Paints a captioned panel, and wraps a QTimer whose setters record their value and let Update
 * match the running timer to three conditions: enabled, a positive interval and a handler.
 */
#include "platform/ui/ExtCtrls.h"

#include <QPainter>

#include "platform/ui/Forms.h"

TPanel::TPanel(QWidget* parent) : QFrame(parent) {}

TColor TPanel::Color() const { return ui::from_qcolor(palette().color(QPalette::Window)); }

void TPanel::SetColor(TColor colour) { ui::set_colour(*this, colour); }

void TPanel::SetParentBackground(bool parent_background) {
  setAutoFillBackground(!parent_background);
}

void TPanel::SetCaption(std::string caption) {
  caption_ = std::move(caption);
  update();
}

void TPanel::paintEvent(QPaintEvent* event) {
  // The frame is painted first so that the caption lies on top.
  QFrame::paintEvent(event);
  if (caption_.empty()) return;
  QPainter painter(this);
  painter.drawText(contentsRect(), Qt::AlignCenter, QString::fromUtf8(caption_.c_str()));
}

TTimer::TTimer() {
  // A coarse timer may fire up to 5% early; the forms count on never early.
  timer_.setTimerType(Qt::PreciseTimer);
  QObject::connect(&timer_, &QTimer::timeout, [this] {
    if (on_timer_) ui::guarded(on_timer_);
  });
}

void TTimer::SetEnabled(bool enabled) {
  enabled_ = enabled;
  Update();
}

void TTimer::SetInterval(int milliseconds) {
  if (milliseconds == interval_) return;
  interval_ = milliseconds;
  // Update leaves an active timer alone; without this stop, a change from 1000 to 200 would keep
  // firing every 1000.
  timer_.stop();
  Update();
}

void TTimer::SetOnTimer(std::function<void()> handler) {
  on_timer_ = std::move(handler);
  Update();
}

void TTimer::Update() {
  if (enabled_ && interval_ > 0 && on_timer_) {
    // Starting an active QTimer restarts its count, so swapping the handler or enabling twice must
    // not reach start.
    if (!timer_.isActive()) timer_.start(interval_);
  } else {
    timer_.stop();
  }
}
