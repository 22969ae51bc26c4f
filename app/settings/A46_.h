#pragma once
// "Bruttopreisanpassung": after a change of the VAT rates, scales the net
// sales prices and variant surcharges of the selected articles so that
// their gross prices stay as they were.

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <string>
#include <vector>

#include "app/mainwindow/Formulare.h"
#include "platform/rtl/DateTime.h"
#include "platform/ui/Forms.h"

namespace settings {

// The old rates are those valid this many days ago.
inline constexpr int kAlteSaetzeVorTagen = 180;

// The factor that keeps a gross price: (1 + old) / (1 + new), rates as
// fractions.
double anpassungsfaktor(double alt, double neu);

// Multiplies the net price and every non-zero variant surcharge of each
// article by the factor of its VAT code (1 general, 2 reduced; others are
// left alone), all in one change. A number no article has changes nothing.
void bruttopreise_anpassen(const std::vector<std::string>& artikel, double faktor1, double faktor2);

}  // namespace settings

class TA46 : public TForm, public mainwindow::formular {
  Q_OBJECT

 public:
  TA46();
  TForm& fenster() override { return *this; }

  QListWidget ListBox1;  // "Artikel"
  QLineEdit Edit1;       // general rate, old
  QLineEdit Edit2;       // general rate, new
  QLineEdit Edit3;       // reduced rate, old
  QLineEdit Edit4;       // reduced rate, new
  QPushButton Button1;   // "Alle markieren"
  QPushButton BitBtn1;   // OK

  double S1alt = 0, s1neu = 0, s2alt = 0, s2neu = 0;

 protected:
  void FormShow() override;

 private:
  void saetze_lesen();
  void BitBtn1Click();

  // The rates as read when the dialog was shown, for an edit without a number.
  double vorgabe_[4] = {};
};
