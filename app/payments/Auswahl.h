#pragma once
// Small pieces the payment-run forms share: an unbound choice among
// captions (the bank list of a run), and the currency list filled from the
// settings history.

#include <functional>
#include <string>
#include <vector>

#include <QButtonGroup>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

#include "platform/ui/DBCtrls.h"
#include "platform/ui/DBGrids.h"

struct TFaktor;
class TForm;
class TC1;

namespace payments {

class auswahl_gruppe : public QGroupBox {
 public:
  explicit auswahl_gruppe(QWidget* parent = nullptr);

  void setze_eintraege(const std::vector<std::string>& captions);
  const std::vector<std::string>& eintraege() const { return captions_; }
  int ItemIndex() const { return group_.checkedId(); }
  // Chooses without running OnClick, as a program's own choice does.
  void SetItemIndex(int index);
  // The chosen caption, empty when none is chosen.
  std::string text() const;
  int IndexOf(const std::string& caption) const;
  QRadioButton& Button(int index) { return *buttons_.at(static_cast<size_t>(index)); }

  // After the user chose an entry.
  std::function<void()> OnClick;

 private:
  std::vector<std::string> captions_;
  std::vector<QRadioButton*> buttons_;
  QButtonGroup group_;
};

// Fills the combo with the currencies of the settings history, each with
// its factor, and selects the one valid today; returns its index.
int waehrungen_fuellen(TC1& c1, QComboBox& liste, std::vector<TFaktor>& faktoren);

// Fills the combo with the five document languages.
void sprachen_fuellen(TC1& c1, QComboBox& liste);

// Grid columns of these fields, in order.
std::vector<TColumn> spalten(const std::vector<std::string>& felder);

// One line of a record's detail dialog: its label and the field it edits.
struct detail_zeile {
  QLabel* label;
  const char* text;
  TDBEdit* edit;
  const char* feld;
};

// Where the dialogs differ: the labels' width (the fields fill the rest up
// to 510), the buttons' row below the last line, the closing button's text.
struct detail_masse {
  int label_breite = 130;
  int knopf_abstand = 30;
  const char* schliessen = "Schließen";
};

// The detail dialog of one record of a list: its lines over the source,
// below them the prior/next navigator, "Löschen" and the closing button.
void einzelheiten_aufbauen(TForm& form, const std::vector<detail_zeile>& zeilen, TDataSource& quelle,
                           TDBNavigator& navigator, QPushButton& loeschen, std::function<void()> bei_loeschen,
                           QPushButton& schliessen, std::function<void()> bei_schliessen,
                           const detail_masse& masse = {});

// Shows the form modally at the size the workstation keeps for it, and
// keeps the size it was left at.
void mit_groesse_zeigen(TForm& form);

// "Löschen" of a detail dialog: deletes the record shown; the dialog closes
// when none is left.
void einzelheit_loeschen(TForm& form, TDataSet& daten);

// Finishes a run (abschliessen); false when a company file that could not
// take it in memory mode, or payments another run's file holds, refused
// it, which is said with the reason. Other failures reach the caller.
bool lauf_abschliessen(const std::function<void()>& abschliessen);

}  // namespace payments
