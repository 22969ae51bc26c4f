#pragma once
// "Zahlungseingang": a payment received from a customer and its
// allocation to the customer's open invoices. The allocation is spread by
// app/payments/Zuordnung, what a save, deletion or cancellation books is
// app/payments/Zahlungsbuchung; the form gathers their inputs.

#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

#include "app/mainwindow/Formulare.h"
#include "app/mainwindow/PickerCaller.h"
#include "app/payments/Zahlungsbuchung.h"
#include "app/payments/Zuordnung.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/Forms.h"
#include "platform/ui/HyperGrid.h"

class TZahlungseingang : public TForm,
                         public mainwindow::zahlungseingang_formular,
                         public mainwindow::picker_caller {
 public:
  // The grid's columns.
  enum spalte { cNummer, cDatum, cOffen, cGezahlt, cSkonto, cBeglichen, cNochOffen, cGebucht, spalten };

  TZahlungseingang();

  TForm& fenster() override { return *this; }
  target active_target() const override;
  void take_number(target where, const std::string& number) override;

  // Payer.
  QLineEdit Edit1;
  QLabel Label2;
  QPushButton Button1;
  // Payment head: number (read-only), date, voucher, kind.
  QLineEdit DBEdit1, DBEdit2, DBEdit3;
  QComboBox DBComboBox1;
  // "Gezahlter Betrag", the four "davon" amounts and "Zuzuordnen".
  std::array<QLineEdit, 6> EditAlign;
  // Kind panels: card, direct debit, cheque.
  QFrame Panel5, Panel4, Panel6;
  QComboBox KartenBank;
  QLineEdit KartenNr, KartenAblauf, IBAN, BIC, ScheckNr, ScheckKonto, ScheckBank;
  QTableWidget StringGrid2;
  QPushButton BitBtn2, BitBtn3, BitBtn4, BitBtn5, BitBtn6, BitBtn7, BitBtn8;
  THyperGrid HyperGrid1;
  TTimer Timer1;

  int aktuellkunde = 0;
  int renroffset = 0;
  double e1 = 0, e2 = 0, e3 = 0, e4 = 0, e5 = 0, uez = 0;
  bool inArbeit = false;
  bool anderezahlungInArbeit = false;
  bool andereZahlungInArbeit2 = false;
  bool edit1autochange = false;

  // The payment shown; 0 when there is none.
  int nr() const { return nr_; }
  bool neu() const { return neu_; }
  bool schreibgeschuetzt() const { return EditAlign[0].isReadOnly(); }

  void neuezahlung(int kunde);
  bool AndereZahlung(int nummer, int kunde);
  void FillHypergrid1(int nummer, bool fresh);
  void CheckHypergrid1();
  void HyperGrid1CellEdited(int col, int row);
  void EditAlign1Change();
  void CheckStringgrid2(int kunde);
  void checkbtnstatus();
  void speichern();
  void Edit1Change();
  void Timer1Timer();
  void Button1Click();
  void DBComboBox1Click();
  void BitBtn2Click();
  void BitBtn3Click();
  void BitBtn4Click();
  void BitBtn5Click();
  void BitBtn6Click();
  void BitBtn7Click();
  // "Bestätigung": the confirmation mail of the new payment.
  void BitBtn8Click();
  void negzahlung(int nummer, int mode);
  bool NegZahlungFortsetzung(int nummer);
  void StringGrid2Select(int row);

 protected:
  void FormShow() override;
  void FormCloseQuery(bool& can_close) override;

 private:
  void bauen();
  // A bank identifier as typed, normalised; taken back with the German
  // reason when fehler names one.
  void bankkennung_pruefen(QLineEdit& feld, const std::function<std::string(std::string_view)>& fehler);
  // Loads a stored payment's head into the controls.
  void kopf_zeigen(int nummer);
  int art() const;
  // The payment's date (today when the field does not parse) and its
  // factor and currency.
  TDateTime zahldatum() const;
  double faktor(TDateTime d) const;
  std::string waehrung(TDateTime d) const;
  double zelle(int col, int row) const;
  void setze_zelle(int col, int row, double value);
  payments::zahlung erfassen() const;
  void bearbeitbar(bool editable);
  void zeige_panel(int art);
  void laden(int nummer);
  void zeige_zeile(int row, const payments::zuordnungszeile& z);
  std::vector<payments::zuordnungszeile> zuordnung() const;
  void ueberzahlung_zeigen(double rest);
  // The allocation of "Zuzuordnen" over the rows: spread anew, or as it
  // stands (a stored payment), each row only cut to what it can take.
  void zuordnung_zeigen(bool verteilen);
  // "Bestätigung" is offered for a new payment of a bank kind.
  void bestaetigung_anbieten();
  int letzte_zahlung(const std::string& bedingung) const;
  void neuer_kunde(int kunde);

  int nr_ = 0;
  bool neu_ = false;
  // The kind of each entry of the kind box.
  std::vector<int> arten_;
};
