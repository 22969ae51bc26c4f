#pragma once
// The two lists of unfinished operations, "Offene Ausgänge" (sales) and
// "Offene Eingänge" (purchases): kept by the main window between uses,
// rebuilt on every show and on "Aktualisieren", filtered by three check
// boxes, printed as a landscape list, and "Aufsuchen" shows the operation
// in the main window.

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>

#include "app/mainwindow/Formulare.h"
#include "app/masterdata/OffeneVorgaenge.h"
#include "app/report/RptWorks.h"
#include "engine/access/VDRQuery.h"
#include "engine/access/VDRTable.h"
#include "platform/db/DataSource.h"
#include "platform/ui/DBCtrls.h"
#include "platform/ui/DBGrids.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Forms.h"

class TOffeneVorgaenge : public TForm, public mainwindow::formular {
 public:
  ~TOffeneVorgaenge() override;

  TForm& fenster() override { return *this; }
  TVDRTable* arbeitstabelle() override { return &Arbeitstabelle; }
  QAbstractButton* aktionsknopf() override { return &BitBtn2; }

  TVDRTable Arbeitstabelle;
  TVDRQuery Ansicht;
  TDataSource AnsichtSource;
  TDBGrid DBGrid1;
  QLabel Leer;
  QPushButton BitBtn1, BitBtn2, BitBtn45, BitBtn4;
  QCheckBox CheckBox1, CheckBox2, CheckBox3;
  QLabel Label1, Label2;
  TDBMemo DBMemo1, DBMemo2;
  TReportWorks rw;
  TPrintDialog PrintDialog1;

  // Rows of the current view.
  int op = 0;

  // Rebuilds the work table and its view; the view's row count.
  int getOffene();
  // The view by the check boxes; 0 and the view kept when none is checked.
  int newview();
  void BitBtn1Click();
  void BitBtn2Click();
  void BitBtn45Click();
  const masterdata::offene_art& art() const { return art_; }

 protected:
  explicit TOffeneVorgaenge(const masterdata::offene_art& art);

  void FormShow() override;
  // The view over the work table goes with the window, so that the main
  // window can delete the table; the next show reads it afresh.
  void FormHide() override;
  void FormActivate() override;
  void FormResize() override;

 private:
  void show_grid();
  void display_texts();
  void formset();
  // The columns' shares of the grid's width.
  void spalten_teilen();

  const masterdata::offene_art& art_;
};

class TA37 : public TOffeneVorgaenge {
 public:
  TA37();
};

class TA38 : public TOffeneVorgaenge {
 public:
  TA38();
};
