#pragma once
// "A26": one booking row of the open list, field by field, with its tax
// key shown in words. The radio buttons only show the key.

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <string>

#include "platform/ui/DBCtrls.h"
#include "platform/ui/Forms.h"

namespace settings {

// What the key's panels show: an empty text is a panel that is hidden.
struct schluessel_anzeige {
  bool automatik = false;
  std::string art;          // "Standard", "EU Erwerb --->", "Steuerfrei"
  std::string erwerb;       // kind of intra-EU acquisition
  std::string steuerfrei;   // kind of tax-free turnover
  bool operator==(const schluessel_anzeige&) const = default;
};

// The key taken as a 16-bit signed number.
schluessel_anzeige schluessel_lesen(int schl1);

inline constexpr const char* kDitto = "-\"- außerhalb des Untern.";

}  // namespace settings

class TA26 : public TForm {
 public:
  TA26();

  static constexpr int kFelder = 12;
  QLabel Labels[kFelder];
  TDBEdit Edits[kFelder];
  TDBEdit& DBEdit12 = Edits[kFelder - 1];  // Schl1
  TDBNavigator DBNavigator1;
  QPushButton BitBtn1;  // "Schließen"
  QGroupBox RadioGroup0, Panel1, Panel2, Panel3;
  QRadioButton Keine, Automatik;
  QRadioButton Standard, Erwerb, Steuerfrei;
  QRadioButton NormSatz, ErmSatz, NeuFahrzeug, ErwerbSteuerfrei;
  QRadioButton Export, Sonstige, EULieferung, EUNeuFahrzeug, Ausserhalb;

  void setcontrols();
  void BitBtn1Click();

 protected:
  void FormShow() override { setcontrols(); }
  void FormClose(TCloseAction& action) override;
};
