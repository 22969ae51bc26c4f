#pragma once
// TA25 "Inventur": the stock-taking. The counting panel shows the sheet of
// the stock-taking data module (which must exist before the form): counts
// are entered by scanning or typing an article number, the counting list
// prints with barcodes, and storing makes the counted stocks and values the
// articles' own. The stored panel browses the stored stock-takings, deletes
// unbooked ones, starts a new counting and prints the stock valuation.

#include <QButtonGroup>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <functional>
#include <string>

#include "app/mainwindow/Formulare.h"
#include "app/report/Barcode_.h"
#include "app/report/RptWorks.h"
#include "platform/db/DB.h"
#include "platform/ui/DBCtrls.h"
#include "platform/ui/DBGrids.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Forms.h"

class TA25 : public TForm, public mainwindow::formular {
  Q_OBJECT

 public:
  // The sheet's orders under "Reihenfolge".
  enum reihenfolge { nach_artikel = 0, nach_lagerstelle = 1, nach_barcode = 2 };

  TA25();
  ~TA25() override;

  TForm& fenster() override { return *this; }

  // The two panels: counting and the stored stock-takings.
  QStackedWidget Panels;
  QWidget Panel1, Panel2;
  // Counting.
  QLabel Label1;  // "Barcodeeingabe"
  QLineEdit Edit1;
  QRadioButton Reihenfolge[3];
  QStackedWidget GridOrPreview;
  TDBGrid DBGrid1;
  QScrollArea PreviewBox;
  TReportWorks RW;
  QPushButton BitBtn1, BitBtn2, BitBtn3;  // "Erfassungsliste", "Erfassung abbrechen", "Inventar speichern"
  // Stored stock-takings.
  QLabel Label2, Label3, Label4;  // "Inventar Nr.", "Datum", "Lagerwert"
  TDBText DBText1, DBText2, DBText3;
  TDBNavigator DBNavigator1;
  TDBGrid DBGrid2;
  QPushButton BitBtn4, BitBtn5;  // "Inventar", "Schliessen"

  TPrintDialog PrintDialog1;
  TBarcode Barcode;

  // Leaving "Barcodeeingabe": finds the text as a barcode, else as an
  // article number, and puts the grid on the count of that row.
  void Edit1Exit();
  void ReihenfolgeClick(int order);
  void BitBtn1Click();  // the counting list: preview, then printer
  void BitBtn2Click();  // cancel the counting
  void BitBtn3Click();  // store the stock-taking
  void BitBtn4Click();  // print the stock valuation
  // The counting list to RW's destination; the preview gets its first page only.
  void printinvliste();
  // The stock valuation of the current stored stock-taking, to RW's destination.
  void printinventar();

  bool counting_shown() const { return Panels.currentWidget() == &Panel1; }
  bool preview_shown() const { return GridOrPreview.currentWidget() == &PreviewBox; }

 protected:
  void FormCreate() override;
  void FormResize() override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  class layout;

  void build();
  void connect_controls();
  void size_columns();
  void show_counting();
  void show_stored();
  void new_counting();
  void apply_order();
  bool print_dialog();

  int order_ = nach_artikel;
  std::function<void(TDataSet&)> old_before_insert_;
};
