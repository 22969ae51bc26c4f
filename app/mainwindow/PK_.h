#pragma once
// The price calculator "Preiskalkulator": gross price, tax rate and net
// price kept consistent with each other; "OK" hands back the net price.

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "platform/ui/Forms.h"

class TPK : public TForm {
  Q_OBJECT

 public:
  static constexpr int design_width = 260;
  static constexpr int design_height = 152;

  // What "OK" writes, by Tag.
  enum ziel { ziel_artikelpreis = 1, ziel_zuschlag_av1 = 2, ziel_zuschlag_av2 = 3, ziel_aufrufer = 4 };

  TPK();

  QLabel LabelBrutto, LabelSteuer, LabelNetto;
  QLineEdit Brutto, Steuer, Netto;
  QPushButton OK;

  // Setup in progress: no field recomputes another.
  bool pk_in_process = true;
  // A key was typed into gross, tax or net and its change is not handled yet.
  bool pk4 = false, pk5 = false, pk6 = false;

 protected:
  void FormShow() override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BruttoChange();
  void SteuerChange();
  void NettoChange();
  void OKClick();
  // Tells the person, in the money fields' words, and keeps the focus in
  // the field when it holds letters in place of an amount.
  bool refused(QLineEdit& edit);
};

namespace mainwindow {

// The tax code of a position as the company's VAT status (setting 29)
// allows it: 0 a small business charging none, 1 a company whose reduced
// and special codes fall back to the standard ones, 2 one that charges the
// special code only.
int steuercode_nach_status(int code, int status);

}  // namespace mainwindow
