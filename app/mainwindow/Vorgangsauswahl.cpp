/*
 * Builds the picker from a seite record and ties its grid, search fields and companion invoice
 * window together. The mode buttons choose the index of the operations table, and the searches
 * depend on it, because their keys are looked up in the current index. Showing an invoice can move
 * the activation away and back, so a flag tells the picker's own return from the user's, which
 * hides the invoice. Column widths are worked out again when the form or the grid's viewport
 * changes size.
 */
#include "app/mainwindow/Vorgangsauswahl.h"

#include <algorithm>
#include <array>

#include <QApplication>
#include <QEvent>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>

#include "app/data/B1_.h"
#include "app/data/C1_.h"
#include "app/data/D1_.h"
#include "app/data/Sizes_.h"
#include "app/mainwindow/A1_.h"
#include "platform/rtl/Format.h"

namespace mainwindow {

namespace {

// The columns' shares of the grid's width in 147ths, and the pixels each
// gives back after its share.
constexpr int kShares = 147;
// Both arrays follow the order in which the constructor adds the columns.
constexpr std::array<int, 10> kShare{3, 3, 3, 12, 12, 27, 27, 20, 20, 20};
constexpr std::array<int, 10> kLess{0, 0, 0, 1, 1, 2, 2, 1, 1, 1};
// The position here is the grid column and also the spalte of status_farbe, so the order must
// match the first three columns.
constexpr std::array<const char*, 3> kStatusFields{"bestellt", "geliefert", "berechnet"};
constexpr int kRowHeight = 32;

// Rounds down: a width of 735 makes one share 5 pixels, so a share of 27 gives 135, and 133 after
// kLess.
int gw(int width, int share) { return static_cast<int>(static_cast<double>(width) / kShares * share); }

// A status cell is one block of its colour, the current row's too.
class status_block : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    painter->fillRect(option.rect, index.data(Qt::BackgroundRole).value<QColor>());
  }
};

int status_column(const std::string& field) {
  for (size_t i = 0; i < kStatusFields.size(); ++i)
    if (field == kStatusFields[i]) return static_cast<int>(i);
  return -1;
}

}  // namespace

// s is kept by reference and has to outlive the picker.
vorgangsauswahl::vorgangsauswahl(const seite& s, std::unique_ptr<rechnungsanzeige> begleiter)
    : DBGrid1(this), Panel1(this), Label1("Suchen", &Panel1), SpeedButton1(&Panel1), SpeedButton2(&Panel1),
      Edit1(&Panel1), Label2("Rechung suchen", &Panel1), Edit2(&Panel1), Panel2(&Panel1), OKButton(&Panel2),
      seite_(s), begleiter_(std::move(begleiter)) {
  SetName(s.name);
  SetCaption("Vorgang");
  SetClientSize(720, 320);
  SpeedButton1.setText(s.vorgang_modus);
  SpeedButton2.setText(s.partner_modus);
  for (QPushButton* mode : {&SpeedButton1, &SpeedButton2}) mode->setCheckable(true);
  SpeedButton1.setChecked(true);
  OKButton.setText("OK");
  OKButton.setDefault(true);

  DBGrid1.SetOptions(dgRowSelect);
  std::vector<TColumn> columns;
  for (auto [field, title] : std::initializer_list<std::pair<const char*, const char*>>{
           {"bestellt", "B"}, {"geliefert", "L"}, {"berechnet", "R"}, {s.nummer_feld, s.nummer_titel},
           {s.partner_feld, ""}, {s.name1, "Name"}, {s.name2, " "}, {"Gesamtnetto", "Netto"},
           {"GesamtUst", "Umsatzsteuer"}, {"Gesamtbrutto", "Brutto"}}) {
    TColumn column;
    column.FieldName = field;
    column.Title = title;
    columns.push_back(column);
  }
  DBGrid1.SetColumns(std::move(columns));
  if (B1 != nullptr) DBGrid1.SetDataSource(s.verkauf ? &B1->VKsource : &B1->EKsource);
  DBGrid1.OnCellColors = [this](const TColumn& column, bool, TColor& background, TColor& text) {
    const int spalte = status_column(column.FieldName);
    if (spalte < 0) return;
    const TVDRTable& table = vorgaenge();
    const int bestellt = table.FieldByName("bestellt").AsInteger();
    text = status_farbe(spalte, bestellt, table.FieldByName(column.FieldName).AsInteger(), text);
    // Text and background get the same colour, so the state's number does not show on its block.
    background = text;
  };
  DBGrid1.OnDblClick = [this] { OKClick(); };
  auto* blocks = new status_block(&DBGrid1);  // owned by the grid
  for (int column = 0; column < static_cast<int>(kStatusFields.size()); ++column)
    DBGrid1.View().setItemDelegateForColumn(column, blocks);

  connect(&SpeedButton1, &QPushButton::clicked, this, [this] { ui::guarded([this] { ModusClick(false); }); });
  connect(&SpeedButton2, &QPushButton::clicked, this, [this] { ui::guarded([this] { ModusClick(true); }); });
  connect(&Edit1, &QLineEdit::textChanged, this, [this] { ui::guarded([this] { Edit1Change(); }); });
  connect(&Edit2, &QLineEdit::textChanged, this, [this](const QString& text) {
    // A failed search leaves the picker as it was; nothing is shown.
    try {
      rechnung_suchen(text.toStdString());
    } catch (...) {
    }
  });
  connect(&OKButton, &QPushButton::clicked, this, [this] { ui::guarded([this] { OKClick(); }); });
  if (Sizes != nullptr) Sizes->sset(*begleiter_);
  Label1.installEventFilter(this);
  // Sees the events of every widget in the application, so eventFilter has to check which window a
  // press belongs to.
  qApp->installEventFilter(this);
}

// Cuts off events and text changes before the members go. From here on the derived part is gone
// and rechnung_suchen is pure virtual again, so a late change of Edit2 must not reach it.
vorgangsauswahl::~vorgangsauswahl() {
  qApp->removeEventFilter(this);
  disconnect(&Edit1, nullptr, this, nullptr);
  disconnect(&Edit2, nullptr, this, nullptr);
}

TColor vorgangsauswahl::status_farbe(int spalte, int bestellt, int wert, TColor schrift) {
  if (spalte == 0) {
    switch (wert) {
      case 0: return clRed;
      case 1: return clLime;
      case 2: return clBlue;
      default: return schrift;
    }
  }
  // A 0 depends on the order state: with bestellt 0 the block is grey, with bestellt 1 it is red,
  // and a negative bestellt keeps the text colour.
  switch (wert) {
    case 0:
      if (bestellt == 0) return clGray;
      return bestellt > 0 ? clRed : schrift;
    case 1: return clLime;
    case 2: return clMaroon;
    default: return schrift;
  }
}

TVDRTable& vorgangsauswahl::vorgaenge() const { return seite_.verkauf ? B1->VK : B1->EK; }

TA1* vorgangsauswahl::hauptfenster() const { return dynamic_cast<TA1*>(TagAs<TForm>()); }

void vorgangsauswahl::ModusClick(bool partner) {
  // The buttons form no group, so both are set by hand; a click on the active one would otherwise
  // switch it off.
  SpeedButton1.setChecked(!partner);
  SpeedButton2.setChecked(partner);
  // Fires textChanged, but an empty text is no number, so Edit1Change leaves the row alone.
  Edit1.clear();
  vorgaenge().SetIndexName(partner ? seite_.partner_index : "idxPrimaryKey");
}

void vorgangsauswahl::Edit1Change() {
  int nr = 0;
  if (!TryStrToInt(Edit1.text().toStdString(), nr)) return;
  TVDRTable& table = vorgaenge();
  // Purchase goes to the nearest key with the number as typed, in either mode. Sales needs an
  // exact hit, and in number mode the offset is taken off first: with an offset of 1000, typing
  // 1005 looks for key 5.
  if (!seite_.verkauf) {
    table.FindNearest({TVariant(nr)});
    return;
  }
  if (SpeedButton1.isChecked()) nr -= C1->getOffset(75);
  table.FindKey({TVariant(nr)});
}

void vorgangsauswahl::zeige_rechnung(int vorgang, const std::string& caption, const rechnungsanzeige::zeilen& rechnung,
                                     const rechnungsanzeige::zeilen& zahlungen) {
  TVDRTable& table = vorgaenge();
  if (SpeedButton1.isChecked()) {
    table.FindKey({TVariant(vorgang)});
  } else {
    // The party index cannot find an operation number directly. The party is read from the other
    // data module's table, then its rows are walked until Nr matches or the party changes. If the
    // operation is not stored, the row stays where it was, yet the invoice is still shown.
    TVDRTable& stored = seite_.verkauf ? C1->VK : C1->EK;
    if (stored.FindKey({TVariant(vorgang)})) {
      const int partner = stored.FieldByName(seite_.partner_feld).AsInteger();
      table.FindKey({TVariant(partner)});
      while (!table.Eof() && table.FieldByName(seite_.partner_feld).AsInteger() == partner &&
             table.FieldByName("Nr").AsInteger() != vorgang)
        table.Next();
    }
  }
  begleiter_->fuelle(rechnung, zahlungen);
  begleiter_->SetCaption(caption);
  begleiter_->Show();
  if (!isActiveWindow()) {
    // Set before the activation is requested, so that event finds it whenever the activation
    // arrives.
    refocus_pending_ = true;
    activateWindow();
  }
  Edit2.setFocus();
}

std::string vorgangsauswahl::betrag(double wert, TDateTime datum) {
  std::string name;
  const double factor = C1->wf(datum, name);
  return formfloatA(wert * factor) + " " + name;
}

void vorgangsauswahl::OKClick() {
  TA1* main = hauptfenster();
  // The number is written only if the returns page is open and its sales or purchase choice
  // matches this twin. The picker closes either way.
  if (main != nullptr && main->PageControl1.currentWidget() == &main->TabSheet3 &&
      main->Verkauf.isChecked() == seite_.verkauf)
    main->RetNr.setText(QString::number(ok_nummer()));
  Close();
}

void vorgangsauswahl::layout_search_row() {
  int x = 4;
  for (auto [widget, width] : {std::pair<QWidget*, int>{&Label1, 48}, {&SpeedButton1, 80}, {&SpeedButton2, 70},
                               {&Edit1, 70}, {&Label2, 100}, {&Edit2, 80}}) {
    // Labels sit 4 pixels lower than buttons and fields. Each widget starts 4 pixels after the
    // last: Label1 at 4, SpeedButton1 at 4 + 48 + 4 = 56, SpeedButton2 at 140.
    widget->setGeometry(x, widget == &Label1 || widget == &Label2 ? 8 : 4, width, 24);
    x += width + 4;
  }
  Panel2.setGeometry(Panel1.width() - 88, 0, 88, kRowHeight);
  OKButton.setGeometry(4, 4, 76, 24);
}

void vorgangsauswahl::FormResize() {
  Panel1.setGeometry(0, ClientHeight() - kRowHeight, ClientWidth(), kRowHeight);
  DBGrid1.setGeometry(0, 0, ClientWidth(), std::max(0, ClientHeight() - kRowHeight));
  layout_search_row();
  spaltenbreiten();
}

void vorgangsauswahl::spaltenbreiten() {
  QTableView& view = DBGrid1.View();
  const int width = view.viewport()->width();
  // The shares follow the window, but a title never gets less room than it
  // needs: what that takes more is given up by the columns with room to spare.
  const QHeaderView& header = *view.horizontalHeader();
  std::array<int, kShare.size()> widths{};
  std::array<int, kShare.size()> needed{};
  // Starts at minus the width, so the sum ends as the overhang. A negative rest is not shared out.
  int excess = -width;
  for (size_t i = 0; i < kShare.size(); ++i) {
    needed[i] = header.sectionSizeHint(static_cast<int>(i));
    widths[i] = std::max({0, gw(width, kShare[i]) - kLess[i], needed[i]});
    excess += widths[i];
  }
  // Takes half the overhang at a time from the column that has most to spare, which spreads the
  // loss: 40 goes as 20, 10, 5, 2, 1, 1, 1. At least one pixel goes each round, so the loop ends;
  // once no column has room, the grid stays wider than its viewport.
  while (excess > 0) {
    size_t roomiest = 0;
    for (size_t i = 1; i < widths.size(); ++i)
      if (widths[i] - needed[i] > widths[roomiest] - needed[roomiest]) roomiest = i;
    const int spare = widths[roomiest] - needed[roomiest];
    if (spare <= 0) break;
    const int taken = std::min(spare, std::max(1, excess / 2));
    widths[roomiest] -= taken;
    excess -= taken;
  }
  for (size_t i = 0; i < widths.size(); ++i) view.setColumnWidth(static_cast<int>(i), widths[i]);
}

bool vorgangsauswahl::event(QEvent* event) {
  if (event->type() == QEvent::WindowActivate) {
    // The activation announced by zeige_rechnung only uses up the flag; any other one hides the
    // invoice.
    if (refocus_pending_) refocus_pending_ = false;
    else if (begleiter_->isVisible()) begleiter_->Hide();
  } else if (event->type() == QEvent::WindowDeactivate) {
    // Clearing a filled field fires textChanged, so rechnung_suchen also gets to see an empty
    // text.
    Edit2.clear();
  }
  return TForm::event(event);
}

bool vorgangsauswahl::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonPress) {
    auto* widget = qobject_cast<QWidget*>(watched);
    if (widget != nullptr && widget->window() == this && begleiter_->isVisible()) begleiter_->Hide();
    if (watched == &Label1) Edit1.setFocus();
  }
  // The viewport also changes size without the form, for instance when a scroll bar appears.
  if (event->type() == QEvent::Resize && watched == DBGrid1.View().viewport()) spaltenbreiten();
  return TForm::eventFilter(watched, event);
}

}  // namespace mainwindow
