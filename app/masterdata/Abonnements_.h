#pragma once
// "Abonnements": the optional subscriber list "abonnenten" (which customer
// receives which program at which address), the addresses of one program
// for copying into a mail program, searches by address and number, and
// the subscribers' addresses copied into the customer master.

#include <memory>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "app/mainwindow/Formulare.h"
#include "platform/db/DataSource.h"
#include "platform/ui/DBGrids.h"
#include "platform/ui/Forms.h"

class TVDRQuery;
class TVDRTable;

class TAbonnements : public TForm, public mainwindow::formular {
 public:
  TAbonnements();
  ~TAbonnements() override;

  TForm& fenster() override { return *this; }

  // The subscriber table, positioned by callers on a customer's first row.
  TVDRTable& Table1() { return *table_; }

  TDBGrid DBGrid1;  // subscribers
  TDBGrid DBGrid2;  // programs
  QPlainTextEdit Memo1;
  QLineEdit Edit1;  // "Programm"
  QCheckBox CheckBox1;  // "Alle anzeigen"
  QLabel Label2;    // "Suche nach Adresse"
  QLineEdit Edit2;
  QPushButton Button1;  // "Los" (address)
  QLabel Label3;    // "Suche nach Nummer"
  QLineEdit Edit3;
  QPushButton Button2;  // "Los" (number)
  QPushButton Button3;  // "Kopiere in Zwischenablage"
  QPushButton Button6;  // "EMail Abgleich"
  QPushButton BitBtn1;  // close

  void Edit1Change();
  void Button1Click();
  void Button2Click();
  void Button3Click();
  void Button6Click();

 protected:
  void FormHide() override;
  void FormResize() override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void programme_lesen();
  // The first row of the customer number or, without one, of the next
  // number above it.
  void naechster_kunde(int nr);
  void standardknopf(QPushButton& button);

  std::unique_ptr<TVDRTable> table_;
  std::unique_ptr<TVDRQuery> programme_;
  TDataSource DataSource1, DataSource2;
};
