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
      form_.SetClientBounds(shrink_ ? fit_on_screen(client, frame, area_) : move_on_screen(client, frame, area_));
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

// The window a form opens over: the active one, else the main form.
const QWidget* opener(const TForm& form) {
  for (const QWidget* w : {static_cast<const QWidget*>(QApplication::activeWindow()),
                           static_cast<const QWidget*>(Application->MainForm())}) {
    if (w != nullptr && w != &form && w->isVisible()) return w;
  }
  return nullptr;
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
  QRect client = form.ClientBounds();
  if (!form.testAttribute(Qt::WA_Moved)) {
    const QWidget* over = opener(form);
    const QPoint centre = over != nullptr ? over->frameGeometry().center() : available_area(QPoint()).center();
    client.moveCenter(centre);
  }
  const QRect area = available_area(client.center());
  const QMargins frame = form.FrameMargins();
  const QRect placed = move_on_screen(client, frame, area);
  if (placed != form.ClientBounds()) form.SetClientBounds(placed);
  // A watch that came with the form's placement fits it once its frame shows.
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
