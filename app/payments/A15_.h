#pragma once
// "Zahlungsverkehr - Datenträgeraustausch": DTAUS runs of direct debits or
// transfers gathered by the business rules, reviewed, written as a DTAUS
// file to the diskette folder or a path, with the accompanying note and the
// transfer list printed and the written payments flagged. TA16 edits the
// items of a new run one by one.

#include <cstdint>
#include <string>
#include <vector>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "app/data/C1_.h"
#include "app/data/RunFormPort.h"
#include "app/mainwindow/Formulare.h"
#include "app/payments/Auswahl.h"
#include "app/payments/DtausDatei.h"
#include "app/report/RptWorks.h"
#include "platform/ui/DBCtrls.h"
#include "platform/ui/DBGrids.h"
#include "platform/ui/Forms.h"

namespace payments {
inline constexpr const char* kDiskette = "Diskette (A:\\DTAUS0)";
inline constexpr const char* kDtausDatei = "DTAUS-Datei";
inline constexpr const char* kDiskettenPfad = "A:\\DTAUS0";
inline constexpr const char* kDisketteEinlegen = "Legen Sie bitte eine leere und formatierte Diskette in das Laufwerk A:";
inline constexpr const char* kFehlerErzeugen = "Fehler beim Erzeugen der DTAUS-Datei!";
inline constexpr const char* kFehlerSchreiben = "Fehler beim Schreiben der DTAUS-Datei!";
// The workstation setting naming the folder that stands for the diskette.
inline constexpr int kDiskettenOrdner = 46;
}  // namespace payments

class TA15 : public TForm, public mainwindow::formular, public data::run_form_port {
 public:
  TA15();
  ~TA15() override;

  TForm& fenster() override { return *this; }

  // The group boxes come first: their controls go before them.
  QGroupBox GroupBox1, GroupBox2, GroupBox3;  // diskette, file, due dates
  QLabel Label1, Label2, Label3, Label4, Label5, Label6;
  TDBEdit DBEdit1;  // DTA_ST.Nummer
  TDBEdit DBEdit2;  // Datum
  TDBEdit DBEdit3;  // VolumeId
  TDBEdit DBEdit4;  // Zielpfad
  TDBEdit DBEdit5;  // MaxFaellig
  QLineEdit Edit1;  // ordering party's name
  TDBRadioGroup DBRadioGroup1;
  payments::auswahl_gruppe RadioGroup1;  // "Medium"
  payments::auswahl_gruppe RadioGroup2;  // "Bank"
  QComboBox ComboBox1;
  QCheckBox CheckBox1, CheckBox2;  // "Maximal 90 Vorgänge", "Beleg drucken"
  TDBGrid DBGrid1;
  QPushButton BitBtn1, BitBtn2, BitBtn3, SpeedButton1, SpeedButton2, SpeedButton3, SpeedButton4;
  TReportWorks ReportWorks1;

  // Count and sums of the file written last.
  int64_t nr1 = 0, nr2 = 0, nr3 = 0, nr4 = 0;

  bool neu() const;
  void BitBtn1Click();
  void BitBtn2Click();
  void SpeedButton1Click();
  void SpeedButton2Click();
  void SpeedButton3Click();
  void SpeedButton4Click();
  void DBRadioGroup1Click();
  void RadioGroup1Click();
  void RadioGroup2Click();
  void DBEdit1Change();
  void DBEdit5Change();
  void ComboBox1Change();
  void DBGrid1DblClick();
  void PrintBegleitZettel();
  void printliste();
  void formset();
  // The folder that stands for drive A: (workstation setting, else "A" in
  // the program's data folder).
  std::string diskettenordner() const;
  void unterbrochene_laeufe_abschliessen() const;
  // The target of the file: the diskette (after the prompt) or the path of
  // the run; false when cancelled or empty.
  bool zielpfad(std::string& pfad);

 protected:
  void FormShow() override;
  void FormClose(TCloseAction& action) override;
  void FormResize() override { formset(); }

 private:
  void neuerlauf(bool beim_oeffnen);
  int sammeln(TDateTime bis);
  void verwerfen();
  void einstellungen(bool offen);
  // The current run as it is: a new run open to its settings, a stored run
  // read-only with the bank and medium it was made with.
  void zeigen();
  bool bank2() const;
  void pfad_setzen();
  std::vector<payments::dtaus_posten> posten() const;

  std::vector<TFaktor> faktoren_;
};

// "DTA - Einzelheiten": the items of the run one by one.
class TA16 : public TForm {
 public:
  TA16();

  QLabel Label1, Label2, Label3, Label4, Label5;
  TDBEdit DBEdit1, DBEdit2, DBEdit3, DBEdit4, DBEdit5;
  TDBNavigator DBNavigator1;
  QPushButton BitBtn1, BitBtn2;

  void BitBtn1Click();
  void BitBtn2Click();
};
