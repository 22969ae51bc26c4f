#pragma once
// "SEPA Zahlungsverkehr": a submission of direct debits or credit transfers
// collected by the business rules, reviewed, written as a SEPA XML file
// (payments flagged, list printed) or cancelled again. Stored submissions
// are shown read-only; a new one is discarded unless its file is written.

#include <string>
#include <vector>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

#include "app/data/C1_.h"
#include "app/mainwindow/Formulare.h"
#include "app/payments/Auswahl.h"
#include "app/payments/SepaDatei.h"
#include "app/report/RptWorks.h"
#include "platform/ui/DBCtrls.h"
#include "platform/ui/DBGrids.h"
#include "platform/ui/Forms.h"

namespace payments {
inline constexpr const char* kDateiErzeugen = "Datei\r\nerzeugen";
inline constexpr const char* kSepaStornieren = "SEPA\r\nstornieren";
inline constexpr const char* kSepaSchliessenText =
    "Es sind keine Zahlungsvorgänge auszuführen bzw. es können keine Zahlungsvorghänge ausgeführt werden,\r\n"
    "weil die Angaben zur SEPA-Lastschrift (Gläubiger-ID, Zulassung zum Verfahren, Ihre IBAN) unter Ein-\r\n"
    "stellungen-Betrieb-Bankverbindungen nicht eingetragen sind. ";

// Asked before a submission is cancelled; the file of a written one stays
// where it is and must not reach the bank.
std::string storno_frage(const std::string& nummer, const std::string& datei, bool geschrieben);
// Asked before a file that is there already is replaced.
std::string ersetzen_frage(const std::string& datei);
}  // namespace payments

class TSEPA : public TForm, public mainwindow::formular {
 public:
  TSEPA();
  ~TSEPA() override;

  TForm& fenster() override { return *this; }

  // The group boxes come first: their controls go before them.
  QGroupBox GroupBox1, GroupBox2;  // "Fälligkeiten bis inkl.", "SEPA XML-Datei"
  QLabel Label1, Label4, Label5;
  TDBEdit DBEdit1;  // SEPA_ST.Nummer
  TDBRadioGroup DBRadioGroup1;
  payments::auswahl_gruppe RadioGroup2;
  TDBEdit DBEdit5;                 // SEPA_ST.MaxFaellig
  TDBEdit DBEdit2;                 // SEPA_ST.Zielpfad
  QComboBox ComboBox4;
  QCheckBox CheckBox1, CheckBox2, CheckBox3;
  TDBGrid DBGrid1;
  QPushButton BitBtn1, BitBtn2, BitBtn3, BitBtn4, BitBtn5, BitBtn6, BitBtn7;
  TReportWorks ReportWorks1;

  // Usable own banks: 1 bank 1 has an IBAN, 2 bank 2 has one, 256 and 512
  // bank 1 or 2 admitted to direct debits.
  int bkv = 0;
  std::string eigINHABER, eigBIC, eigIBAN, eigBULA;
  std::string waehrung;
  double waehrungsfaktor = 1;

  void DBRadioGroup1Click();
  void RadioGroup2Click();
  void DBEdit5Change();
  void DBEdit1Change();
  void BitBtn7Click();
  void BitBtn2Click();
  void BitBtn4Click();
  void BitBtn5Click();
  void BitBtn6Click();
  void BitBtn1Click();
  void DBGrid1DblClick();
  void ComboBox4Change();
  void Label4Click();
  void schliessen(TMessage& message);
  void printliste();
  void formset();

  // A new submission is being inserted.
  bool neu() const;

 protected:
  void FormCreate() override;
  void FormClose(TCloseAction& action) override;
  void FormResize() override { formset(); }
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void eigenes_konto(int bank);
  // 1 or 2 for a bank-list caption (bank 1 is the one with setting 14).
  int bank_von(const std::string& iban) const;
  int gewaehlte_bank() const;
  void bankliste(int art);
  // SEPA_ST.Art of a kind-list entry.
  int art_von(int index) const;
  int zahlungsart(int art, int bank) const;
  void kopf_setzen(int art, const std::string& nummer);
  int sammeln(TDateTime bis);
  // A kind with the bank to collect it from (0: the one the bank list keeps).
  struct versuch {
    int art;
    int bank;
  };
  // The kinds "Neue SEPA-Einreichung" collects in turn: the one chosen, then
  // every kind as the opening tries them.
  std::vector<versuch> versuche(int art, int bank) const;
  // The new header set to that kind and bank and its entries collected:
  // their count, or -1 when the numbering refused the kind a run today.
  int versuchen(const versuch& v);
  void verwerfen();
  void modus(bool neu);
  void dateierzeugen();
  void stornieren();
  std::vector<payments::sepa_eintrag> eintraege(const std::string& nummer) const;
  std::string naechste(int art);
  std::string zielpfad(const std::string& nummer) const;

  std::vector<TFaktor> faktoren_;
  // SEPA_ST.Art of the kind-list entries.
  std::vector<int> arten_;
  std::string nrL_, nrU_, nrF_;
};

// "SEPA - Einzelheiten": one entry of the submission shown.
class TSepaa : public TForm {
 public:
  TSepaa();

  QLabel Label1, Label2, Label3, Label4, Label5;
  TDBEdit DBEdit1, DBEdit2, DBEdit3, DBEdit4, DBEdit5;
  TDBNavigator DBNavigator1;
  QPushButton BitBtn1, BitBtn2;

  void BitBtn1Click();
  void BitBtn2Click();
};
