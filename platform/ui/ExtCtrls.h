// Panel and timer of the forms.
#pragma once

#include <functional>
#include <string>

#include <QFrame>
#include <QObject>
#include <QTimer>

#include "platform/ui/Controls.h"

// A panel: a plain area with its own colour and an optional centred
// caption; the program look paints every panel of a form. Its own meta
// object lets a search for panels among a form's children pass over labels
// and other frames.
class TPanel : public QFrame {
  Q_OBJECT

 public:
  explicit TPanel(QWidget* parent = nullptr);

  TColor Color() const;
  void SetColor(TColor colour);
  // With ParentBackground the panel shows its parent's colour.
  void SetParentBackground(bool parent_background);
  std::string Caption() const { return caption_; }
  void SetCaption(std::string caption);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::string caption_;
};

// A timer firing OnTimer every Interval milliseconds while Enabled.
// Exceptions of the handler are shown like those of any event handler.
class TTimer {
 public:
  TTimer();
  TTimer(const TTimer&) = delete;
  TTimer& operator=(const TTimer&) = delete;

  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  int Interval() const { return interval_; }
  // Setting the interval of a running timer starts the count anew.
  void SetInterval(int milliseconds);
  void SetOnTimer(std::function<void()> handler);
  bool Active() const { return timer_.isActive(); }

 private:
  void Update();

  QTimer timer_;
  bool enabled_ = true;
  int interval_ = 1000;
  std::function<void()> on_timer_;
};
