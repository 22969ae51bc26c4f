#pragma once
// "Auszuführende Zahlungen": the supplier payments due by transfer or
// cheque gathered into a numbered payment list, printed for the person who
// carries them out (with a cover letter per cheque when asked for), which
// flags them; "Zahlungslisten" picks a stored list, "Zahlungslisten -
// Einzelheiten" edits one entry.

#include <string>

#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

#include "app/mainwindow/Formulare.h"
#include "app/payments/Zahlungsliste.h"
#include "app/report/RptWorks.h"
#include "platform/ui/DBCtrls.h"
#include "platform/ui/DBGrids.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Forms.h"

class TA21 : public TForm, public mainwindow::formular {
 public:
  TA21();
  ~TA21() override;

  TForm& fenster() override { return *this; }

  QLabel Label1, Label2, Label3;
  TDBEdit DBEdit1;  // DZL_ST.Nummer
  TDBEdit DBEdit3;  // DZL_ST.Datum
  TDBEdit DBEdit5;  // DZL_ST.MaxFaellig, "Fälligkeiten bis inkl."
  QPushButton BitBtn1, BitBtn4, BitBtn5, BitBtn6, BitBtn7, BitBtn20, BitBtn3;
  TDBGrid DBGrid1;
  QCheckBox CheckBox1;  // "Anschreiben drucken"
  QToolButton SpeedButton1, SpeedButton2, SpeedButton3;
  QCheckBox CheckBox2;  // "Stempel und Unterschrift"
  TPrintDialog PrintDialog1;
  TReportWorks ReportWorks1;

  bool automatik = false;

  void DBEdit1Change();
  void DBEdit5Change();
  void BitBtn7Click();
  void BitBtn4Click();
  void BitBtn5Click();
  void BitBtn6Click();
  void BitBtn1Click();
  void BitBtn20Click();
  void DBGrid1DblClick();
  void MinusClick();
  void CheckBox1Click();
  void checkcontrols();
  void formset();
  void printzl();
  void printanschreiben(const payments::zl_eintrag& e);

  // The list shown is new, not yet stored.
  bool neu() const;

 protected:
  void FormShow() override;
  void FormClose(TCloseAction& action) override;
  void FormResize() override { formset(); }
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Starts a new list under the next number; false when none was started
  // (the tenth list of the day, or nothing due).
  bool neue_liste();
  int sammeln(TDateTime bis);
  void verwerfen();
  int briefkopf() const;
  void spaltenbreiten();

  QButtonGroup briefkoepfe_;
};

// "Zahlungslisten": the stored lists; the one chosen is the current one.
class TA22 : public TForm {
 public:
  TA22();

  TDBGrid DBGrid1;
  QPushButton BitBtn1;
};

// "Zahlungslisten - Einzelheiten": one entry of the list shown.
class TA23 : public TForm {
 public:
  TA23();

  QLabel Label1, Label2, Label3, Label4;
  TDBEdit DBEdit1, DBEdit2, DBEdit3, DBEdit4;
  TDBNavigator DBNavigator1;
  QPushButton BitBtn1, BitBtn2;

  void BitBtn1Click();
  void BitBtn2Click();
};
