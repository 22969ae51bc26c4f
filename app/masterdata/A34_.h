#pragma once
// TA34 "Serienbrief": letters kept in SBR, each written to many customers
// and suppliers picked with the customer picker, as printed letters, HTML
// mails or PDF attachments, every copy with its recipient's address and
// salutation. Sets A34 while it exists, so that the picker can hand over
// what it found.

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QToolButton>
#include <optional>
#include <string>

#include "app/mainwindow/Formulare.h"
#include "app/report/RptWorks.h"
#include "platform/ui/DBCtrls.h"
#include "platform/ui/DBGrids.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Forms.h"

class TF1;
class TB1;

class TA34 : public TForm, public mainwindow::formular {
 public:
  static constexpr unsigned WM_lb1akt = WM_USER + 1;
  static constexpr unsigned ZR_Serienliste = WM_USER + 2;

  TA34();
  ~TA34() override;

  TForm& fenster() override { return *this; }

  TDBGrid DBGrid1;  // "Datum", "Betreff"
  QPushButton BitBtn7, BitBtn6, BitBtn3;  // "Neu", "Löschen", "Empfänger"
  QLabel Label1, Label2, Label3, Label4;  // "Datum", "Betreff", "Kopien", "Dateianlage für EMail"
  TDBEdit DBEdit1, DBEdit2;  // "Datum", "Betreff"
  TDBEdit DBEdit3;  // the letter's Index, hidden: its change reloads the recipients
  TDBMemo DBMemo1;  // the text
  QListWidget ListBox1;  // the recipients
  QToolButton SpeedButton1, SpeedButton2, SpeedButton3;  // letter paper, picture, generated letterhead
  TDBCheckBox DBCheckBox1;  // "Stempel und Unterschrift"
  QComboBox ComboBox1;  // line spacing
  QCheckBox CheckBox1;  // "Steuernummern angeben"
  QSpinBox Kopien;
  QLineEdit Edit1;  // "Dateianlage für EMail"
  QPushButton Button1;  // "..."
  QPushButton BitBtn2, BitBtn45, BitBtn5, BitBtn4, BitBtn1;  // "Vorschau", "Drucken", "EMail", "EMail (PDF)", "Schließen"
  QScrollArea ScrollBox1;
  TReportWorks RW;
  TPrintDialog PrintDialog1;

  // The text with the variables of party n filled in.
  std::string fillin(int n, const std::string& text);
  // Lays out the letter for party n on RW's destination.
  void printSB(int n);
  // The selected entries' party numbers into the letter.
  void speichern();

  void BitBtn2Click();
  void BitBtn3Click();
  void BitBtn4Click();
  void BitBtn5Click();
  void BitBtn6Click();
  void BitBtn7Click();
  void BitBtn45Click();
  void Button1Click();
  void SpeedButton1Click(int formular);

 protected:
  void FormShow() override;
  void FormResize() override;

 private:
  TB1& b1();
  void build();
  void DBEdit3Change();
  void lb1akt();
  void serienliste(std::intptr_t anzahl);
  void drueckeBriefkopf(int formular);
  int briefkopf() const;
  void vorschau_neu();
  // The mail name of party n: address lines 1 and 2.
  std::string empfaengername(int n);

  TF1* picker_ = nullptr;
};

namespace masterdata {

// The party number an entry of the recipient list begins with.
std::optional<int> partei_von(const std::string& eintrag);

}  // namespace masterdata
