#pragma once
// TA28 "Bestellungen": the reorder proposal. The options (days, ordering
// rule, supplier preference) recompute the lines of BestellBedarf; the user
// corrects them in the grid or line by line in TA29, prints them as a list
// and turns them into prepared purchase operations and, for an internal
// supplier, printed stock requisitions.

#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimer>
#include <string>

#include "app/mainwindow/Formulare.h"
#include "app/report/RptWorks.h"
#include "engine/access/VDRTable.h"
#include "platform/db/DataSource.h"
#include "platform/ui/DBGrids.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Forms.h"

class TA28 : public TForm, public mainwindow::formular {
  Q_OBJECT

 public:
  // The purchase-operation kind whose offset the message shows, and the
  // purchase-order kind whose letterhead the requisition takes.
  static constexpr int kArtVorgang = 80;
  static constexpr int kArtBestellung = 76;
  // Modes of printbestellung.
  enum modus { beginnen = 1, zeile = 2, beenden = 3 };

  TA28();
  ~TA28() override;

  TForm& fenster() override { return *this; }

  QLabel Label1;  // "Tage"
  QSpinBox UpDown1;
  QRadioButton Regel[4];
  QRadioButton Wahl[2];
  TDBGrid DBGrid1;
  QMenu PopupMenu1;
  QPushButton BitBtn1, BitBtn2, BitBtn3;  // "Liste drucken", "Bestellungen erzeugen", "Schließen"
  QTimer Timer1;
  // The lines of BestellBedarf with the article's and supplier's names.
  TVDRTable TMP_BED;
  TDataSource TMP_BEDsource;
  TReportWorks RW;
  TPrintDialog PrintDialog1;

  int tage = 14, bp = 0, lp = 0;

  void checkcontrols();
  void makeBestellbedarf(int tage, int bp, int lp);
  // The day arrows restart the 2-second timer; its end recomputes once.
  void UpDown1Click();
  void Timer1Timer();
  void BitBtn1Click();  // the list
  void BitBtn2Click();  // create the operations and requisitions
  void DBGrid1DblClick();
  void printbestelliste();
  // The stock requisition of supplier lieferant: start, one line, end.
  void printbestellung(modus m, int lieferant, const std::string& artikel, double bestellen);

 protected:
  void FormCreate() override;
  void FormShow() override;
  void FormHide() override;
  void FormResize() override;

 private:
  void size_columns();
  void build();
  void define_fields();
  void TMP_BEDCalcFields(TDataSet& DataSet);
  void requisition_page_break();
  void requisition_head();

  // The requisition being printed: its line position and whether its start
  // reached the printer.
  double anforderung_y_ = 0;
  bool anforderung_offen_ = false;
  bool anforderung_druckt_ = false;
};
