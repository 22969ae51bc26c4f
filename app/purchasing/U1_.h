#pragma once
// TU1: the supplier's invoice (or the credit note documented for it) of one
// purchase operation. Per line the quantity, the net unit price and the
// VAT rate in a repeating-panel grid of the work table TMP_EK_R; the
// supplier's number, dates, discount and invoice currency above it.
// "Drucken", "EMail (PDF)" and "Speichern" store and book the document,
// then output it.

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>
#include <string>
#include <utility>
#include <vector>

#include "app/data/C1_.h"
#include "app/mainwindow/Formulare.h"
#include "app/purchasing/U1datenmodul.h"
#include "app/report/DocumentOutput.h"
#include "app/report/RptWorks.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/DBCGrids.h"
#include "platform/ui/DBCtrls.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/Forms.h"

class QPainter;

class TU1 : public TForm, public mainwindow::formular {
  Q_OBJECT

 public:
  // The document kinds whose numbers and print defaults the form uses.
  static constexpr int kArtRechnung = 78;
  static constexpr int kArtBestellung = 76;
  static constexpr int kArtVorgang = 80;
  static constexpr const char* kNeu = "neu";
  // Option bits of EKRECH.Positionen.
  static constexpr int kStempel = 1024;
  static constexpr int kBestaetigung = 16384;
  // Articles of the two extra-cost lines.
  static constexpr const char* kVersand = "ZR45_001";
  static constexpr const char* kVerpackung = "ZR45_002";
  // Rate slots of the extra costs.
  static constexpr int kSlotVersand = 11, kSlotVerpackung = 12;
  // StAbw keys from here on hold the unit price a line was booked at.
  static constexpr int kPreisSchluessel = 50000;

  // A line of the work table.
  struct line {
    int i1 = 0;
    int uposnr = 0;
    std::string upos, artikel, einheit, bezeichnung;
    double anzahl = 0, altanzahl = 0, preis = 0, altpreis = 0, steuer = 0, altsteuer = 0;
    TDateTime datum = 0;
    int artsteuer = 0;
    bool extra_cost() const { return artikel.rfind("ZR45_00", 0) == 0; }
  };

  TU1();
  ~TU1() override;

  TForm& fenster() override { return *this; }

  // Lives as long as the form: made before its controls, freed after them.
  TU1datenmodul U1datenmodul;

  QLabel Label8, Label1, Label2, Label3, Label9, Label10, Label11, Label12, Label13, Label7, Label14, Label15;
  QComboBox ComboBox1;
  TDBEdit DBEdit2, DBEdit8, DBEdit13;
  TDBEdit DBEdit9, DBEdit10, DBEdit11, DBEdit12;
  // Edit2 with UpDown2: the discount, 0 to 10 per cent.
  QSpinBox UpDown2;
  QToolButton SpeedButton4, SpeedButton5;
  QToolButton SpeedButton1, SpeedButton2, SpeedButton3;
  QCheckBox CheckBox11;
  // Edit1 with UpDown1: copies, 0 to 10.
  QSpinBox UpDown1;
  QPushButton BitBtn20, BitBtn1, BitBtn2;
  TDBText DBText1;
  QLineEdit Edit3, Edit4;
  THeaderControl HeaderControl1;
  TDBCtrlGrid DBCtrlGrid1;
  TDBEdit DBEdit3, DBEdit7, DBEdit1;
  TPanel Panel5;
  TDBText DBText2, DBText3, DBText4;
  TReportWorks RW;
  TPrintDialog PrintDialog1;

  double altford = 0;
  TDateTime rdat = 0;
  bool at_formshow = true;
  bool neuevorhanden = false;
  std::vector<QWidget*> HSub;
  int pheight = 26;
  std::string myFilename;
  double gsumme = 0, gssp = 0;
  // The rate slots of the last totals.
  Tgposarray GPosArray{};

  // Fills the lines for choice: "neu" or a shown document number.
  void EKmakeBerechnetListe(int vg, const std::string& choice);
  void ComboBox1Exit();
  void DBEdit2Change();
  void Edit2Change();
  void Edit4Change();
  void DBEdit7DblClick();
  // Every line takes the date.
  void tmp_ek_rnewdate(TDateTime datum);
  // The handler of "Drucken", "EMail (PDF)" and "Speichern".
  void BitBtn20Click(QPushButton& sender);
  // The lines' net, rate and VAT by rate slot; the extra costs' net apart in
  // slots 11 and 12.
  void EKgetprintGesamt(Tgposarray& totals);
  // The document's printed total from its slots: what is claimed, booked
  // and paid.
  static double gesamt(const Tgposarray& totals);
  // Books the lines as invoice nr of operation vg: stock counts and mean
  // prices, the positions' tracking, the rate and price entries.
  void EKaddRechnung(int vg, int nr);
  // One run of the document to RW's destination.
  void printrechnung(int nr, int copy);
  std::string fillin(int lieferant, const std::string& text);
  double getpreis(double x) const { return x; }
  // The lines of the work table in key order.
  std::vector<line> lines();
  void formset();
  void HCResize();

  int mode() const;
  bool bestaetigung() const { return SpeedButton4.isChecked(); }
  // The shown number of the document (the next number for a new one).
  int shown_number() const;

 protected:
  void FormCreate() override;
  void FormShow() override;
  void FormHide() override;
  void FormResize() override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  class layout;

  void build();
  void build_grid();
  void connect_controls();
  void fill_choice();
  void load_stored(int shown);
  void load_new(bool append_always);
  void press_mode(int mode);
  void append_line(const line& l);
  // Refusals that keep everything as it stands.
  void check_rates(const std::vector<line>& all) const;
  void check_tracking(int vg, int nr, const std::vector<line>& all) const;
  // What the person entered in the document row, kept across a failed
  // output.
  struct entry {
    bool neu = false;
    int nr = 0;
    std::vector<std::pair<std::string, TVariant>> values;
  };
  static entry entry_of(TVDRTable& rech);
  // Stores, books and, for "Drucken" and "EMail (PDF)", puts the document
  // out in one transaction.
  void store_and_book(QPushButton& sender);
  void output(QPushButton& sender, report::output_guard& guard);
  void print_copies(int copies);
  void mail();
  void take_back();
  // After a failed booking the document is offered afresh; after a failed
  // output the entry stays as it was.
  void after_failure();
  void after_failed_output(const entry& typed);
  void draw_section(QPainter& painter, int section, const QRect& rect);
  void section_click(int section);
};
