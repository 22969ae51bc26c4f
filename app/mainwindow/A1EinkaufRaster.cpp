// The purchase position grid, the twin of the sales grid: leaving the grid
// stores a pending position, its fields turn navy while edited, the arrow
// keys, "+", "-", the record pop-up and the article picker.

#include <algorithm>

#include <QApplication>
#include <QKeyEvent>

#include "app/data/B1_.h"
#include "app/mainwindow/A1_.h"
#include "app/mainwindow/Schrift.h"

namespace {

bool editing(const TDataSet& table) { return table.State() == dsEdit || table.State() == dsInsert; }

bool inside(const QWidget* widget, const QWidget& area) {
  return widget != nullptr && (widget == &area || area.isAncestorOf(widget));
}

// Hands every event of the watched controls to a handler first.
class event_hook : public QObject {
 public:
  explicit event_hook(std::function<bool(QObject*, QEvent*)> handler) : handler_(std::move(handler)) {}
  bool eventFilter(QObject* watched, QEvent* event) override { return handler_(watched, event); }

 private:
  std::function<bool(QObject*, QEvent*)> handler_;
};

}  // namespace

void TA1::bind_purchase_grid() {
  popup_on(DBCtrlGrid2, PopupMenu1);
  popup_on(EKUPos, PopupMenu1);
  popup_on(EKArtikel, ArtikelPopup);
  mainwindow::font_colour(EKArtikel, clTeal);
  connect(&EKPlus, &QPushButton::clicked, this, [this] { ui::guarded([this] { EKPlusClick(); }); });
  connect(&EKMinus, &QPushButton::clicked, this, [this] {
    ui::guarded([this] {
      if (B1 != nullptr) position_minus(B1->EKPOS, EKArtikel);
    });
  });
  connect(qApp, &QApplication::focusChanged, this,
          [this](QWidget* old, QWidget* now) { ui::guarded([&] { einkaufsfokus(old, now); }); });
  auto hook = std::make_unique<event_hook>([this](QObject* watched, QEvent* event) {
    bool handled = false;
    ui::guarded([&] { handled = EKPositionKey(watched, event); });
    return handled;
  });
  for (const std::array<QWidget*, 7>* row : {&HSub1a, &HSub2a})
    for (QWidget* field : *row)
      if (field != nullptr && field != &EKSNR) field->installEventFilter(hook.get());
  focus_hooks_.push_back(std::move(hook));
}

bool TA1::einkaufsfeld(const QWidget* widget, bool* upper) const {
  if (widget == nullptr || widget == &EKSNR) return false;
  const bool in_upper = std::find(HSub1a.begin(), HSub1a.end(), widget) != HSub1a.end();
  if (upper != nullptr) *upper = in_upper;
  return in_upper || std::find(HSub2a.begin(), HSub2a.end(), widget) != HSub2a.end();
}

// Moves of the focus inside this window only: a dialog opening or closing
// is no leaving of the grid.
void TA1::einkaufsfokus(QWidget* old, QWidget* now) {
  if (old == nullptr || now == nullptr || old->window() != this || now->window() != this || B1 == nullptr) return;
  bool upper = false;
  if (einkaufsfeld(old, &upper)) {
    if (exiter) {
      exiter = false;
    } else {
      mainwindow::font_colour(*old, old == &EKArtikel ? clTeal : clBlack);
      if (upper) B1->fbc.clear();
      post(data::main_window_port::ZR_RefreshEK);
    }
  }
  if (inside(old, DBCtrlGrid2) && !inside(now, DBCtrlGrid2) && editing(B1->EKPOS)) B1->EKPOS.Post();
  // The purchase grid selects no text of the field entered.
  if (einkaufsfeld(now)) mainwindow::font_colour(*now, clNavy);
}

bool TA1::EKPositionKey(QObject* watched, QEvent* event) {
  if (B1 == nullptr) return false;
  if (watched == &EKArtikel && event->type() == QEvent::MouseButtonDblClick) {
    ArtikelauswahlClick();
    return true;
  }
  if (event->type() != QEvent::KeyPress) return false;
  if (watched == &EKArtikel) leeren_artikel_ersetzen(EKArtikel, *static_cast<QKeyEvent*>(event));
  const int key = static_cast<QKeyEvent*>(event)->key();
  return (watched == &EKArtikel && ArtikelKeyDown(key, B1->EKPOS, EKVersandart)) ||
         PositionKeyDown(key, B1->EKPOS, EKArtikel);
}

void TA1::EKPlusClick() {
  if (B1 == nullptr) return;
  B1->postall();
  TVDRTable& positions = B1->EKPOS;
  EKlastupos = positions.IsEmpty() ? std::string() : positions.FieldByName("UPos").AsString();
  EKlastuposnr = positions.IsEmpty() ? 0 : positions.FieldByName("UPosNr").AsInteger();
  positions.Append();
  EKArtikel.setFocus();
}
