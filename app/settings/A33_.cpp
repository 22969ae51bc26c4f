/*
 * Asks for an age, turns it into a cut date and purges the operations up to that date. OK runs
 * schnittdatum on the chosen item and passes the result to vorgaenge_entfernen, which adjusts the
 * start date and purges under a single transaction.
 */
#include "app/settings/A33_.h"

#include <QHBoxLayout>
#include <QKeySequence>
#include <QShortcut>
#include <QVBoxLayout>
#include <array>
#include <string>
#include <vector>

#include "app/data/C1_.h"
#include "app/data/WriteTransaction.h"

namespace settings {
namespace {

constexpr int kInstallationsdatum = 38;
// Days per item, in the same order as kStufen; the two lists must change together.
constexpr std::array<int, kAlterStufen> kTage = {91, 183, 274, 365, 548, 731, 0};

const std::vector<std::string> kStufen = {"3 Monaten,",  "6 Monaten,", "9 Monaten,",
                                          "1 Jahr,",     "18 Monaten,", "2 Jahren",
                                          "1! Tag                     erledigt sind"};

}  // namespace

// Item 3 goes back 365 days. An item of -1 becomes a huge index, so at() throws before anything is
// purged.
TDateTime schnittdatum(int item, TDateTime now) { return now - kTage.at(static_cast<size_t>(item)); }

void vorgaenge_entfernen(TDateTime schnitt) {
  // Read before anything is written: a start date that is no date stops
  // the purge before it begins.
  const TDateTime start = StrToDate(C1->geteinstellungstr(kInstallationsdatum, 0, 0));
  data::write_transaction transaction(C1->transaction_database());
  // DateToStr drops the time of day, so the stored start reads back no later than the cut, and
  // repeating the same cut leaves it alone.
  if (start > schnitt) C1->seteinstellung(kInstallationsdatum, 0, DateToStr(schnitt), "Installationsdatum");
  C1->killvorgaenge(schnitt);
  transaction.commit();
}

}  // namespace settings

TA33::TA33()
    : RadioGroup1("RadioGroup1", "Vorgänge entfernen, die seit über", settings::kStufen, this),
      BitBtn1("OK", this),
      BitBtn2("Abbrechen", this) {
  SetName("A33");
  SetCaption("Vorgänge entfernen");
  // Preselects six months, 183 days.
  RadioGroup1.SetItemIndex(1);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(&RadioGroup1);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(&BitBtn1);
  buttons->addWidget(&BitBtn2);
  layout->addLayout(buttons);
  connect(&BitBtn1, &QPushButton::clicked, this, [this] {
    ui::guarded([this] { BitBtn1Click(); });
    SetModalResult(mrOk);
  });
  connect(&BitBtn2, &QPushButton::clicked, this, [this] { SetModalResult(mrCancel); });
  connect(new QShortcut(QKeySequence(Qt::Key_Escape), this), &QShortcut::activated, this,
          [this] { SetModalResult(mrCancel); });
  ApplyProgramLook();
}

void TA33::BitBtn1Click() { settings::vorgaenge_entfernen(settings::schnittdatum(RadioGroup1.ItemIndex(), Now())); }
