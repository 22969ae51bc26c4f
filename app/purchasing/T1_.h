#pragma once
// TT1: the goods receipt of a purchase operation. The lines still to be
// received (or those of a stored receipt) in a grid of the work table
// TMP_EK_L; "Drucken", "EMail (PDF)" and "Speichern <--" store the receipt,
// confirm it to the supplier and book it, then show the customer orders
// waiting for the received articles.

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>
#include <string>
#include <vector>

#include "app/mainwindow/Formulare.h"
#include "app/report/RptWorks.h"
#include "engine/access/VDRTable.h"
#include "platform/db/DataSource.h"
#include "platform/rtl/StringList.h"
#include "platform/ui/DBCtrls.h"
#include "platform/ui/DBGrids.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Forms.h"

class TT1 : public TForm, public mainwindow::formular {
  Q_OBJECT

 public:
  // The document kinds whose numbers and print defaults the form uses.
  static constexpr int kArtEingang = 77;
  static constexpr int kArtBestellung = 76;
  static constexpr int kArtVorgang = 80;
  // The option bit of "Stempel und Unterschrift".
  static constexpr int kStempel = 1024;

  // A line of the work table.
  struct line {
    int uposnr = 0;
    std::string upos, artikel, einheit, bezeichnung;
    double anzahl = 0, altanzahl = 0;
  };

  TT1();
  ~TT1() override;

  TForm& fenster() override { return *this; }

  QLabel Label1, Label2, Label3, Label4;
  QComboBox ComboBox1;
  TDBEdit DBEdit1, DBEdit2;
  TDBText DBText1;
  // Edit1 with UpDown1: copies, 0 to 10.
  QSpinBox UpDown1;
  QToolButton SpeedButton1, SpeedButton2, SpeedButton3;
  QCheckBox CheckBox11;
  QPushButton BitBtn20, BitBtn1, BitBtn2, BitBtn3;
  TDBGrid DBGrid1;
  TVDRTable TMP_EK_L;
  TDataSource TMP_EK_Lsource;
  TReportWorks RW;
  TPrintDialog PrintDialog1;

  bool neuevorhanden = false;
  std::string myFilename;

  // Rebuilds the lines for choice ("neu" or a shown receipt number).
  void EKmakeLieferListe(int vg, const std::string& choice);
  void ComboBox1Exit();
  // The handler of "Drucken", "EMail (PDF)" and "Speichern <--".
  void BitBtn20Click(QPushButton& sender);
  // Books the lines as receipt nr of operation vg; the received articles
  // with a stock record are added to al. Refused, with nothing written,
  // when a position's tracking of receipts would overflow.
  void EKaddLieferung(int vg, int nr, TStrings& al);
  // The mail text with the receipt's variables replaced.
  std::string fillin(int lieferant, const std::string& text);
  // Article labels for the received quantities.
  void BitBtn3Click();
  // Renders the confirmation to RW's destination.
  void printlieferschein(int nr);

  int mode() const;
  int shown_receipt() const;

 protected:
  void FormCreate() override;
  void FormShow() override;
  void FormHide() override;
  void FormResize() override;

 private:
  class layout;

  void build();
  void connect_controls();
  void prepare_work_table();
  void size_columns();
  void fill_choice();
  void start_new();
  void load_existing(int shown);
  void press_mode(int mode);
  bool is_new() const { return ComboBox1.currentText() == "neu"; }
  std::vector<line> lines();
  void print(int copies);
  void check_tracking(int vg, int nr, const std::vector<line>& lines) const;
  bool output(QPushButton& sender);
  void mail(int nr);
  void show_waiting_orders(const TStrings& al);
  void after_failure();
};
