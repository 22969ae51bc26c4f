#include "platform/ui/Placement.h"

#include <QEvent>
#include <QTimer>

namespace ui {

namespace {

constexpr int frame_poll_ms = 20;
constexpr int frame_polls = 100;
constexpr const char* frame_watch_name = "zr_frame_watch";
// Pixels between a field and a dialog placed beside it.
constexpr int beside_gap = 4;

// Watches a form placed before its frame was known: a client area put at
// the screen's edge would push the frame off the screen.
class FrameWatch : public QObject {
 public:
  FrameWatch(TForm& form, const QRect& area) : QObject(&form), form_(form), area_(area) {
    setObjectName(frame_watch_name);
    form.installEventFilter(this);
    timer_.setInterval(frame_poll_ms);
    connect(&timer_, &QTimer::timeout, this, [this] { Poll(); });
    if (form.isVisible()) timer_.start();
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == &form_ && event->type() == QEvent::Show) {
      polls_ = 0;
      timer_.start();
    }
    return false;
  }

 private:
  void Poll() {
    if (form_.frameGeometry() != form_.geometry()) {
      form_.SetClientBounds(fit_on_screen(form_.ClientBounds(), form_.FrameMargins(), area_));
      deleteLater();
      timer_.stop();
      return;
    }
    // Without a window manager no frame ever comes.
    if (!form_.isVisible() || ++polls_ >= frame_polls) timer_.stop();
  }

  TForm& form_;
  const QRect area_;
  QTimer timer_;
  int polls_ = 0;
};

}  // namespace

void place_on_screen(TForm& form, const QRect& client, const QRect& area) {
  for (QObject* earlier : form.findChildren<QObject*>(frame_watch_name, Qt::FindDirectChildrenOnly)) delete earlier;
  const QMargins frame = form.FrameMargins();
  form.SetClientBounds(fit_on_screen(client, frame, area));
  if (frame.isNull()) new FrameWatch(form, area);
}

void place_beside(TForm& form, const QWidget& field) {
  const QRect at(field.mapToGlobal(QPoint(0, 0)), field.size());
  const QRect area = available_area(at.center());
  const QMargins frame = form.FrameMargins();
  QRect client(QPoint(at.right() + 1 + frame.left() + beside_gap, at.top()), form.ClientBounds().size());
  if (client.right() + frame.right() > area.right()) client.moveRight(at.left() - 1 - frame.right() - beside_gap);
  place_on_screen(form, client, area);
}

}  // namespace ui
