/*
 * Calculates net from gross and tax, or gross from net and tax, while the person types, and writes
 * the net price to an article table on "OK". A key press raises the flag of its field before the
 * text changes; the change handler then fills the other field, whose own handler sees the flag and
 * returns, so the two do not answer each other. The handlers do nothing while pk_in_process is
 * true, which is its starting value.
 */
#include "app/mainwindow/PK_.h"

#include <QMouseEvent>

#include "app/data/B1_.h"
#include "app/data/C1_.h"
#include "app/data/EngineMessages.h"
#include "app/data/FieldConversions.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Strings.h"
#include "platform/ui/Dialogs.h"

namespace {

std::string text_of(const QLineEdit& edit) { return edit.text().toStdString(); }

bool number(const QLineEdit& edit, double& value) { return TryStrToFloat(text_of(edit), value); }

// Gross and net are read as the money fields read an amount: stray
// characters beside the digits are dropped, letters alone are no amount
// (EConvertError); a blank field holds none yet.
bool amount(const QLineEdit& edit, double& value) {
  if (Trim(text_of(edit)).empty()) return false;
  try {
    value = data::money_value(text_of(edit), data::currency{});
    return true;
  } catch (const EConvertError&) {
    return false;
  }
}

void show_number(QLineEdit& edit, double value) { edit.setText(QString::fromStdString(FloatToStr(value))); }

}  // namespace

TPK::TPK() : LabelBrutto(this), LabelSteuer(this), LabelNetto(this), Brutto(this), Steuer(this), Netto(this), OK(this) {
  SetName("PK");
  setWindowTitle("Preiskalkulator");
  SetClientSize(design_width, design_height);
  // The rows start at 16, 48 and 80, so the last field ends at 103, above the button at 114.
  int top = 16;
  for (auto [label, edit, caption] : {std::tuple{&LabelBrutto, &Brutto, "Brutto"}, {&LabelSteuer, &Steuer, "Steuer"},
                                      {&LabelNetto, &Netto, "Netto"}}) {
    label->setText(caption);
    label->setGeometry(12, top + 3, 70, 17);
    label->setBuddy(edit);
    // A label does not take the focus itself; the filter passes a click on to its buddy field.
    label->installEventFilter(this);
    edit->setGeometry(90, top, 150, 23);
    edit->setAlignment(Qt::AlignRight);
    edit->installEventFilter(this);
    top += 32;
  }
  OK.setText("OK");
  OK.setDefault(true);
  OK.setGeometry(165, 114, 75, 27);
  connect(&OK, &QPushButton::clicked, this, [this] { ui::guarded([this] { OKClick(); }); });
  connect(&Brutto, &QLineEdit::textChanged, this, [this] { ui::guarded([this] { BruttoChange(); }); });
  connect(&Steuer, &QLineEdit::textChanged, this, [this] { ui::guarded([this] { SteuerChange(); }); });
  connect(&Netto, &QLineEdit::textChanged, this, [this] { ui::guarded([this] { NettoChange(); }); });
  ApplyProgramLook();
}

void TPK::FormShow() {
  Brutto.setFocus();
  // A flag left from an earlier showing would block the handlers of the other fields.
  pk4 = pk5 = pk6 = false;
}

bool TPK::eventFilter(QObject* watched, QEvent* event) {
  // The filter sees the key before the field does, so the flag is already up when textChanged
  // arrives.
  if (event->type() == QEvent::KeyPress) {
    if (watched == &Brutto) pk4 = true;
    if (watched == &Steuer) pk5 = true;
    if (watched == &Netto) pk6 = true;
  }
  // A key that changed nothing (Tab, Ctrl+A, an arrow) leaves its flag set;
  // once the field is left nothing of it is pending any more, and a stale
  // flag would stop every later change in the other fields.
  if (event->type() == QEvent::FocusOut) {
    if (watched == &Brutto) pk4 = false;
    if (watched == &Steuer) pk5 = false;
    if (watched == &Netto) pk6 = false;
  }
  if (event->type() == QEvent::MouseButtonRelease) {
    if (auto* label = qobject_cast<QLabel*>(watched); label != nullptr && label->buddy() != nullptr)
      label->buddy()->setFocus();
  }
  // The event is passed on, since the filter only watches and the field still has to handle its
  // keys.
  return TForm::eventFilter(watched, event);
}

void TPK::BruttoChange() {
  if (pk_in_process || pk6 || pk5) return;
  double brutto = 0, steuer = 0;
  // Gross 119 at 19 percent gives 119 / 1.19 = 100. Setting the net text runs NettoChange at once,
  // so pk4 may be cleared only after this line.
  if (amount(Brutto, brutto) && number(Steuer, steuer)) show_number(Netto, brutto / (steuer / 100 + 1));
  pk4 = false;
}

// A new tax rate keeps the gross price and recalculates the net price: gross 119 going from 19 to
// 7 percent moves net from 100 to about 111.21.
void TPK::SteuerChange() {
  if (pk_in_process || pk4 || pk6) return;
  double steuer = 0;
  if (!number(Steuer, steuer)) {
    pk5 = false;
    return;
  }
  if (steuer < 0 || steuer > 99) return;
  double brutto = 0;
  if (!amount(Brutto, brutto)) return;
  show_number(Netto, brutto / (steuer / 100 + 1));
  pk5 = false;
}

void TPK::NettoChange() {
  if (pk_in_process || pk4 || pk5) return;
  double netto = 0, steuer = 0;
  // The reverse of BruttoChange: net 100 at 19 percent gives 100 * 1.19 = 119.
  if (amount(Netto, netto) && number(Steuer, steuer)) show_number(Brutto, netto * (steuer / 100 + 1));
  pk6 = false;
}

bool TPK::refused(QLineEdit& edit) {
  try {
    data::money_value(text_of(edit), data::currency{});
    return false;
  } catch (const EConvertError& error) {
    MessageDlg(data::error_text(error), mtError, mbOK, 0);
    edit.setFocus();
    edit.selectAll();
    return true;
  }
}

void TPK::OKClick() {
  // Letters in place of an amount would hand back a net price of 0.
  if (refused(Brutto) || refused(Netto)) return;
  // With ziel_aufrufer no table is touched: the dialog closes with mrOk and the net price stays in
  // the Netto field.
  if (Tag() >= ziel_artikelpreis && Tag() <= ziel_zuschlag_av2 && B1 != nullptr && C1 != nullptr) {
    double netto = 0;
    if (amount(Netto, netto)) {
      std::string waehrung;
      // The price is divided by today's factor before it is stored, so net 100 with a factor of 2
      // is written as 50. The string passed along is not read afterwards.
      netto /= C1->wf(Date(), waehrung);
    }
    TVDRTable& table = Tag() == ziel_artikelpreis ? B1->AST : Tag() == ziel_zuschlag_av1 ? B1->AV1 : B1->AV2;
    // The value goes into the table's current record, which is put into edit mode but not posted
    // here.
    table.Edit();
    table.FieldByName(Tag() == ziel_artikelpreis ? "VKPREIS" : "VK_ZUSCHLAG").SetAsFloat(netto);
  }
  SetModalResult(mrOk);
}

namespace mainwindow {

// Under status 0, 1 and 2, code 4 becomes 0, 2 and 4, and code 1 becomes 0, 1 and 5. An unknown
// status leaves the code unchanged.
int steuercode_nach_status(int code, int status) {
  switch (status) {
    case 0: return 0;
    case 1: return code == 3 || code == 5 ? 1 : code == 4 ? 2 : code;
    case 2: return code == 1 || code == 2 ? 5 : code;
    default: return code;
  }
}

}  // namespace mainwindow
