/*
 * Asks for the date of a returned payment and the bank's fee. FormShow proposes now and the
 * default fee, and BitBtn1Click turns the typed values into dat and ret, which the caller reads
 * after mrOk.
 */
#include "app/payments/RD_.h"

#include "app/data/C1_.h"
#include "app/data/D1_.h"
#include "platform/rtl/Format.h"

namespace {

// The fee a returned payment costs unless the user types another, in the
// current currency.
constexpr double default_fee = 8.50;

}  // namespace

TRD::TRD() {
  SetName("RD");
  SetCaption("Retourendaten");
  SetClientSize(260, 130);
  auto label = [this](const char* text, int y, QWidget* buddy) {
    auto* l = new QLabel(QString::fromUtf8(text), this);
    l->setGeometry(12, y, 70, 22);
    l->setBuddy(buddy);
  };
  Edit1.setParent(this);
  Edit1.setGeometry(90, 12, 110, 22);
  Edit1.setAlignment(Qt::AlignCenter);
  label("Datum", 12, &Edit1);
  Edit2.setParent(this);
  Edit2.setGeometry(90, 44, 110, 22);
  Edit2.setAlignment(Qt::AlignRight);
  label("Gebühr", 44, &Edit2);
  Label3.setParent(this);
  Label3.setText("DM");
  Label3.setGeometry(206, 44, 44, 22);
  BitBtn1.setParent(this);
  BitBtn1.setText("OK");
  BitBtn1.setGeometry(40, 90, 90, 28);
  BitBtn2.setParent(this);
  BitBtn2.setText("Abbrechen");
  BitBtn2.setGeometry(140, 90, 90, 28);
  connect(&BitBtn1, &QPushButton::clicked, this, [this] { ui::guarded([this] { BitBtn1Click(); }); });
  connect(&BitBtn2, &QPushButton::clicked, this, [this] { SetModalResult(mrCancel); });
  ApplyProgramLook();
}

void TRD::FormShow() {
  dat = Now();
  std::string currency;
  const double factor = C1->wf(dat, currency);
  // The default is an amount in the current currency, while ret is kept in the base unit: with a
  // factor of 2, ret becomes 4.25 and the field shows 4.25 * 2 = 8.50 again.
  ret = default_fee / factor;
  Edit1.setText(QString::fromStdString(datetostring(dat)));
  Edit2.setText(QString::fromStdString(FormatFloat("0.00", ret * factor)));
  Label3.setText(QString::fromStdString(currency));
}

void TRD::BitBtn1Click() {
  TDateTime typed = 0;
  // The date is settled first because the factor depends on it. An unreadable date counts as now.
  dat = TryStrToDate(Edit1.text().toStdString(), typed) ? typed : Now();
  std::string currency;
  const double factor = C1->wf(dat, currency);
  double fee = 0;
  // A fee that does not parse leaves the default.
  if (TryStrToFloat(Edit2.text().toStdString(), fee)) ret = fee / factor;
  Label3.setText(QString::fromStdString(currency));
  SetModalResult(mrOk);
}
