#pragma once
// "Primanote": one booking list at a time. A new list is built on opening
// and rebuilt at every change of its options; "Datei erzeugen" writes it
// for the bookkeeping program (or prints it) and stamps every booked
// document with the list number, after which the list is read-only.

#include <string>
#include <vector>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "app/data/C1_.h"
#include "app/data/RunFormPort.h"
#include "app/mainwindow/Formulare.h"
#include "app/payments/Auswahl.h"
#include "app/report/RptWorks.h"
#include "platform/ui/DBCtrls.h"
#include "platform/ui/DBGrids.h"
#include "platform/ui/Forms.h"

namespace settings {
inline constexpr const char* kKeinDateiname = "Es wurde kein Dateiname angegeben!";
inline constexpr const char* kDateiErzeugt = "Die angegebene Datei wurde erzeugt.";
inline constexpr const char* kListeLeer =
    "Die Buchungsliste enthält keine Buchungen; es wurde keine Datei erzeugt.";
inline constexpr const char* kServerFehler =
    "Die Buchungsliste konnte nicht auf den Server übertragen werden. Die Datei bleibt erhalten.";
// "Die Datei " + name + " konnte nicht erzeugt werden!"
std::string datei_fehler(const std::string& name);
}  // namespace settings

class TA24 : public TForm, public mainwindow::formular, public data::run_form_port {
 public:
  TA24();
  ~TA24() override;

  TForm& fenster() override { return *this; }

  // Group boxes first: their controls go before them.
  QGroupBox GroupBox1, GroupBox2, GroupBox3, GroupBox4, GroupBox5;  // Einsetzen, Erfassen, Verfahren, Zieldatei, Währung
  QLabel Label1, Label2, Label3;
  TDBEdit DBEdit1;  // Nummer
  TDBEdit DBEdit3;  // Buchungsdatum
  TDBEdit DBEdit2;  // Zielpfad
  QLineEdit Edit2;  // "Start mit Beleg Nr."
  QCheckBox CheckBox1, CheckBox2, CheckBox3;  // Rechnungen, Zahlungen, Lagervorgänge
  QCheckBox CheckBox4, CheckBox5, CheckBox6;  // Belege drucken, Nur diese Belegnummer, Nach Datum sortieren
  QRadioButton RadioButton1, RadioButton2, RadioButton3;
  payments::auswahl_gruppe RadioGroup1;  // "Zielsystem"
  QComboBox ComboBox4;
  TDBGrid DBGrid1;
  QAction* Datensatzloeschen1 = nullptr;
  QPushButton BitBtn1, BitBtn2, BitBtn4, BitBtn5, BitBtn20, BitBtn3;
  TReportWorks ReportWorks1;

  int art = 0;
  bool alldisabled = false;
  bool createinprocess = false;

  // Builds the rows of the list and returns the voucher counter (0: nothing
  // booked); documents that could not be booked are listed in one notice.
  int makeDPN(int nummer, int optionen, TDateTime datum, int start, bool nur_diese);
  void setcontrols();
  void checkcontrols();
  bool neu() const;
  int nummer() const;

  void BitBtn1Click();
  void BitBtn2Click();
  void BitBtn4Click();
  void BitBtn5Click();
  void BitBtn20Click();
  void RadioGroup1Click();
  void ComboBox4Change();
  void DBGrid1DblClick();
  void Datensatzloeschen1Click();
  void schliessen();
  void printliste();
  void printbelege();

 protected:
  void FormShow() override;
  void FormClose(TCloseAction& action) override;
  void FormResize() override { formset(); }

 private:
  void formset();
  void verwerfen();
  void nur_lesen();
  void zielpfad_setzen();
  void beschriftung();
  bool gespeicherte_liste() const;
  void stempeln();
  void exportieren(bool v2);

  std::vector<TFaktor> faktoren_;
};
