#pragma once
// "Zahlungen": the open purchase invoices due by a limit date, each with a
// payment kind, discount and amount the user may change; OK books the
// chosen ones (app/payments/Zahlungslauf).

#include <string>
#include <utility>
#include <vector>

#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>

#include "app/mainwindow/Formulare.h"
#include "app/payments/Zahlungslauf.h"
#include "engine/access/VDRTable.h"
#include "platform/ui/Forms.h"

class TW1 : public TForm, public mainwindow::formular {
 public:
  enum spalte { cRechnung, cLieferant, cFaellig, cForderung, cSkonto, cBetrag, cArt, spalten };

  TW1();
  // The work table goes with the form.
  ~TW1() override;

  TForm& fenster() override { return *this; }

  QLineEdit Edit1;   // the limit date
  QSpinBox UpDown1;  // days from today
  QTableWidget Grid;
  QPushButton BitBtn1;

  TDateTime f_datum = 0;
  // The work table of the session's database: every open invoice with the
  // user's entries, refilled on show, emptied after booking.
  TVDRTable TMP_EK_Z;
  // The rows of the work table due by the limit date, as the grid shows them.
  std::vector<payments::zahlvorschlag> zeilen;

  void Edit1Change();
  void Edit2Change();
  void makeTMP_EK_Z();
  void BitBtn1Click();
  // The user's entry in a cell of row: discount, amount or kind text.
  void eingabe(int row, int col, const std::string& text);
  // A click on a column heading.
  void HeaderSectionClick(int section);

 protected:
  void FormShow() override;
  void FormResize() override;

 private:
  void zeige(int row);
  void arbeitstabelle_anlegen();
  void arbeitstabelle_leeren();
  // The grid's rows: the work table's rows due by the limit date.
  void filtern();
  void schreibe(const payments::zahlvorschlag& v);
  std::string art_text(int art) const;
  bool manuell = true;
  bool automatik = false;
  // The kinds the kind box offers, value and text.
  std::vector<std::pair<int, std::string>> arten_;
};
