#include "platform/ui/Placement.h"

#include <algorithm>
#include <vector>

#include <QApplication>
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
  FrameWatch(TForm& form, const QRect& area, bool shrink)
      : QObject(&form), form_(form), area_(area), shrink_(shrink) {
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
      const QRect client = form_.ClientBounds();
      const QMargins frame = form_.FrameMargins();
      // Without an area: the one where the window manager put the form.
      const QRect area = area_.isNull() ? available_area(form_.frameGeometry().center()) : area_;
      const QRect placed = shrink_ ? fit_on_screen(client, frame, area) : move_on_screen(client, frame, area);
      if (placed != client) form_.SetClientBounds(placed);
      deleteLater();
      timer_.stop();
      return;
    }
    // Without a window manager no frame ever comes.
    if (!form_.isVisible() || ++polls_ >= frame_polls) timer_.stop();
  }

  TForm& form_;
  const QRect area_;
  const bool shrink_;
  QTimer timer_;
  int polls_ = 0;
};

std::vector<QObject*> frame_watches(const TForm& form) {
  const QList<QObject*> found = form.findChildren<QObject*>(frame_watch_name, Qt::FindDirectChildrenOnly);
  return {found.begin(), found.end()};
}

// The frame the form has or, while the window system has not framed it
// yet, the frame of another framed window of the program.
QMargins known_frame(const TForm& form) {
  const QMargins own = form.FrameMargins();
  if (!own.isNull()) return own;
  for (const QWidget* w : QApplication::topLevelWidgets()) {
    if (w != &form && w->isVisible() && w->frameGeometry() != w->geometry()) {
      const QRect outer = w->frameGeometry(), inner = w->geometry();
      return {inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
              outer.bottom() - inner.bottom()};
    }
  }
  return own;
}

}  // namespace

QRect move_on_screen(QRect client, const QMargins& frame, const QRect& area) {
  const QRect room = area.marginsRemoved(frame);
  if (room.isEmpty()) return client;
  client.moveLeft(std::max(std::min(client.left(), room.right() - client.width() + 1), room.left()));
  client.moveTop(std::max(std::min(client.top(), room.bottom() - client.height() + 1), room.top()));
  return client;
}

void place_on_screen(TForm& form, const QRect& client, const QRect& area) {
  for (QObject* earlier : frame_watches(form)) delete earlier;
  const QMargins frame = form.FrameMargins();
  form.SetClientBounds(fit_on_screen(client, frame, area));
  if (frame.isNull()) new FrameWatch(form, area, true);
}

void keep_on_screen(TForm& form) {
  if (form.windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized)) return;
  // A form the program never placed is placed by the window manager; it is
  // moved, if it must be, once it is framed where the window manager put it.
  if (!form.testAttribute(Qt::WA_Moved)) {
    if (frame_watches(form).empty()) new FrameWatch(form, QRect(), false);
    return;
  }
  const QRect client = form.ClientBounds();
  const QMargins frame = known_frame(form);
  const QRect area = available_area(client.center());
  const QRect placed = move_on_screen(client, frame, area);
  if (placed != client) form.SetClientBounds(placed);
  // Without a frame yet the form is fitted again once its frame shows.
  if (frame.isNull() && frame_watches(form).empty()) new FrameWatch(form, area, false);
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
