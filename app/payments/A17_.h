#pragma once
// "Scheckeinreichung": the customers' cheques not yet submitted, domestic
// or foreign, gathered into a numbered submission (TC1.makeDSE), reviewed,
// printed as the list for the bank and flagged as submitted. Sets the
// global A17 while it exists, so the cheque amounts show in its currency.
// "Scheckeinreichung - Einzelheiten" edits the cheques, "Scheckeinreichungen"
// picks a stored submission.

#include <string>
#include <vector>

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "app/data/C1_.h"
#include "app/data/RunFormPort.h"
#include "app/mainwindow/Formulare.h"
#include "app/payments/Auswahl.h"
#include "app/report/RptWorks.h"
#include "platform/ui/DBCtrls.h"
#include "platform/ui/DBGrids.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Forms.h"

class TA17 : public TForm, public mainwindow::formular, public data::run_form_port {
 public:
  TA17();
  ~TA17() override;

  TForm& fenster() override { return *this; }

  QGroupBox GroupBox1, GroupBox2;  // "Datum", "Auftragsnummer"
  QLabel Label1, Label2;
  TDBEdit DBEdit1;  // DSE_ST.Nummer
  TDBEdit DBEdit2;  // DSE_ST.Datum
  TDBEdit DBEdit3;  // DSE_ST.ENr
  QLineEdit Edit1;  // company name printed on the list
  payments::auswahl_gruppe RadioGroup1;  // "Art"
  payments::auswahl_gruppe RadioGroup2;  // "Bank"
  QComboBox ComboBox1;                   // "Währung"
  TDBGrid DBGrid1;
  QPushButton BitBtn1, BitBtn4, BitBtn5, BitBtn6, BitBtn7, BitBtn20, BitBtn3;
  TPrintDialog PrintDialog1;
  TReportWorks ReportWorks1;

  void DBEdit1Change();
  void RadioGroup1Click();
  void RadioGroup2Click();
  void ComboBox1Change();
  void BitBtn1Click();
  void BitBtn4Click();
  void BitBtn5Click();
  void BitBtn6Click();
  void BitBtn7Click();
  void BitBtn20Click();
  void DBGrid1DblClick();
  void printse();
  void formset();

  // The submission shown is new, not yet stored.
  bool neu() const;

 protected:
  void FormShow() override;
  void FormClose(TCloseAction& action) override;
  void FormResize() override { formset(); }

 private:
  enum class anlass { oeffnen, dialog, neu };
  // A new submission with the open cheques; false when none was started.
  bool neue_einreichung(anlass wozu);
  int sammeln(int art);
  void verwerfen();
  void steuerung(bool offen);

  std::vector<TFaktor> faktoren_;
};

// "Scheckeinreichung - Einzelheiten": the cheques of the submission shown.
class TA19 : public TForm {
 public:
  TA19();

  QLabel Label1, Label2, Label3, Label4, Label5;
  TDBEdit DBEdit1, DBEdit2, DBEdit3, DBEdit4, DBEdit5;
  TDBNavigator DBNavigator1;
  QPushButton BitBtn1, BitBtn2;

  void BitBtn1Click();
  void BitBtn2Click();
};

// "Scheckeinreichungen": the stored submissions; the one chosen is current.
class TA20 : public TForm {
 public:
  TA20();

  TDBGrid DBGrid1;
  QPushButton BitBtn1;
};
