/*
 * Shows two lists in which the same row describes one note: the left text starts with the party
 * number, the right one holds the note's counter in square brackets. auswahl parses both numbers
 * back out of the texts, and the buttons use them to find the records. After a change or a visit
 * to the customer form neu_fuellen builds both lists anew, so the chosen row has to be read before
 * it runs.
 */
#include "app/masterdata/A48_.h"

#include <algorithm>

#include "app/data/B1_.h"
#include "app/data/C1_.h"
#include "app/mainwindow/ListBoxPort.h"
#include "app/masterdata/KundenLieferanten_.h"

namespace {

constexpr int button_panel_width = 130;

int whole(const std::string& text) {
  try {
    // stoi stops at the first character that is no digit and throws when there is no number or it
    // is too large; both cases become -1.
    return std::stoi(text);
  } catch (const std::exception&) {
    return -1;
  }
}

}  // namespace

TA48::TA48() {
  SetName("A48");
  SetCaption("Noch nicht erledigter Schriftverkehr");
  SetClientSize(760, 400);
  liste1_.setParent(this);
  liste2_.setParent(this);
  Panel1.setParent(this);
  int y = 8;
  for (auto [button, text] : {std::pair{&BitBtn1, "Erledigt"}, std::pair{&BitBtn2, "Löschen"},
                              std::pair{&BitBtn3, "Aufsuchen"}, std::pair{&BitBtn4, "Schließen"}}) {
    button->setParent(&Panel1);
    button->setText(QString::fromUtf8(text));
    button->setGeometry(8, y, button_panel_width - 16, 28);
    y += 36;
  }
  // A line chosen in one list is chosen in the other.
  connect(&liste1_, &QListWidget::currentRowChanged, this, [this](int row) {
    // The comparison ends the mutual calls: once both lists stand on the same row, neither sets
    // the other again.
    if (liste2_.currentRow() != row) liste2_.setCurrentRow(row);
  });
  connect(&liste2_, &QListWidget::currentRowChanged, this, [this](int row) {
    if (liste1_.currentRow() != row) liste1_.setCurrentRow(row);
  });
  connect(&BitBtn1, &QPushButton::clicked, this, [this] { ui::guarded([this] { BitBtn1Click(); }); });
  connect(&BitBtn2, &QPushButton::clicked, this, [this] { ui::guarded([this] { BitBtn2Click(); }); });
  connect(&BitBtn3, &QPushButton::clicked, this, [this] { ui::guarded([this] { BitBtn3Click(); }); });
  connect(&BitBtn4, &QPushButton::clicked, this, [this] { SetModalResult(mrCancel); });
  ApplyProgramLook();
}

void TA48::FormResize() {
  const int w = ClientWidth(), h = ClientHeight();
  // The 8 pixels stay free between the right list and the panel. At a width of 760 each list gets
  // (760 - 130 - 8) / 2 = 311, and the panel starts at 630.
  const int list_width = (w - button_panel_width - 8) / 2;
  liste1_.setGeometry(0, 8, list_width, h - 16);
  liste2_.setGeometry(list_width, 8, list_width, h - 16);
  Panel1.setGeometry(w - button_panel_width, 0, button_panel_width, h);
  // This overrides the position from the constructor and keeps the button at the lower edge.
  BitBtn4.move(8, h - 16 - BitBtn4.height());
}

int TA48::gewaehlte_zeile() const {
  if (liste1_.currentRow() >= 0) return liste1_.currentRow();
  const QList<QListWidgetItem*> selected = liste1_.selectedItems();
  return selected.isEmpty() ? -1 : liste1_.row(selected.front());
}

bool TA48::auswahl(int& nr, int& zaehler) const {
  const int row = gewaehlte_zeile();
  if (row < 0 || row >= liste2_.count()) return false;
  const std::string left = liste1_.item(row)->text().toStdString();
  const std::string right = liste2_.item(row)->text().toStdString();
  // Two spaces end the number, so "1042  Name" gives 1042.
  nr = whole(left.substr(0, left.find("  ")));
  const size_t open = right.find('['), close = right.find(']');
  // The first '[' and the first ']' enclose the counter: "... [3]" gives 3. The text has to keep
  // this form, otherwise no note is found for the row.
  if (open == std::string::npos || close == std::string::npos || close < open) return false;
  zaehler = whole(right.substr(open + 1, close - open - 1));
  return true;
}

void TA48::neu_fuellen(int zeile) {
  // The ports start from what the lists hold; an empty result must leave
  // them empty.
  liste1_.clear();
  liste2_.clear();
  mainwindow::list_box_port left(liste1_);
  mainwindow::list_box_port right(liste2_);
  C1->makeoffenensv(left, right);
  if (zeile >= 0 && zeile < liste1_.count()) {
    liste1_.setCurrentRow(zeile);
    liste2_.setCurrentRow(zeile);
  }
}

void TA48::erledigen(bool loeschen) {
  int nr = 0, zaehler = 0;
  if (!auswahl(nr, zaehler)) return;
  // Taken before neu_fuellen clears the lists. Row 5 leads to row 4, and row 0 stays 0.
  const int above = std::max(0, gewaehlte_zeile() - 1);
  if (!C1->isInDatabase(nr)) return;
  TVDRTable& notes = C1->KNOT;
  // The counter is looked up together with the party number. If the note is not found, the lists
  // stay as they are.
  if (!notes.FindKey({TVariant(nr), TVariant(zaehler)})) return;
  if (loeschen) {
    notes.Delete();
  } else {
    notes.Edit();
    notes.FieldByName("Erledigt").SetAsBoolean(true);
    notes.Post();
  }
  neu_fuellen(above);
}

void TA48::BitBtn1Click() { erledigen(false); }

void TA48::BitBtn2Click() { erledigen(true); }

void TA48::BitBtn3Click() {
  int nr = 0, zaehler = 0;
  if (!auswahl(nr, zaehler) || !B1) return;
  // The row is remembered because the lists are refilled after the form closes; here the same row
  // is chosen again, not the one above.
  const int row = gewaehlte_zeile();
  if (!B1->KK.Locate("Nr", TVariant(nr), {})) return;
  {
    std::unique_ptr<TKundenLieferanten> form = CreateForm<TKundenLieferanten>();
    form->PageControl1.setCurrentWidget(&form->TabSheet4);
    // Has to be set before ShowModal, which returns after the form has been closed.
    form->startsv = zaehler;
    form->ShowModal();
  }
  neu_fuellen(row);
}
