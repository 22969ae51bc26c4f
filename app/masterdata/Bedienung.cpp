/*
 * Adds two mouse habits to finished widgets through event filters, so no widget class has to be
 * derived for them. Each filter is a QObject child of the label or scroll area it serves and is
 * deleted with it.
 */
#include "app/masterdata/Bedienung.h"

#include <QEvent>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>

namespace masterdata {

namespace {

// A wheel notch is 120 eighths of a degree.
constexpr int kRaste = 120;
constexpr int kTeile = 20;

class klick_fokus : public QObject {
 public:
  explicit klick_fokus(QLabel& caption) : QObject(&caption), caption_(caption) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == &caption_ && event->type() == QEvent::MouseButtonPress && caption_.buddy() != nullptr)
      caption_.buddy()->setFocus(Qt::MouseFocusReason);
    return false;
  }

 private:
  QLabel& caption_;
};

class rad : public QObject {
 public:
  explicit rad(QScrollArea& area) : QObject(&area), area_(area) {}

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() != QEvent::Wheel) return false;
    QScrollBar& leiste = *area_.verticalScrollBar();
    if (!leiste.isVisible()) return false;
    // Turning the wheel up gives a positive delta and lowers the value: one notch on a viewport
    // 400 pixels high moves the bar from 100 to 80.
    const int rasten = static_cast<QWheelEvent*>(event)->angleDelta().y() / kRaste;
    const int schritt = area_.viewport()->height() / kTeile;
    leiste.setValue(std::clamp(leiste.value() - rasten * schritt, 0, leiste.maximum()));
    // Consumed, or the scroll area would add its own step.
    return true;
  }

 private:
  QScrollArea& area_;
};

}  // namespace

void fokus_bei_klick(QLabel& caption) { caption.installEventFilter(new klick_fokus(caption)); }

void rad_zwanzigstel(QScrollArea& vorschau) { vorschau.viewport()->installEventFilter(new rad(vorschau)); }

}  // namespace masterdata
