#pragma once
// TPL: the stock voucher of one of six kinds (its Tag): production to
// stock, stock to production, shrinkage, internal consumption, conversion
// and replacement delivery. The header of the kind's voucher table and its
// lines in the work tables of TPLDataModule; saved and booked by speichern,
// laid out by printpl to the preview or the printer.

#include <QCheckBox>
#include <array>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QToolButton>
#include <string>
#include <vector>

#include "app/data/StockVoucherFormPort.h"
#include "app/mainwindow/Formulare.h"
#include "app/mainwindow/PickerCaller.h"
#include "app/report/RptWorks.h"
#include "platform/ui/DBCGrids.h"
#include "platform/ui/DBCtrls.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Forms.h"

class TVDRTable;

class TPL : public TForm,
            public mainwindow::lagerbeleg_formular,
            public data::stock_voucher_form_port,
            public mainwindow::picker_caller {
  Q_OBJECT

 public:
  // The kinds (Tag).
  enum art : int {
    kProduktionLager = 1,
    kLagerProduktion = 2,
    kSchwund = 3,
    kVerbrauch = 4,
    kUmwandlung = 5,
    kErsatz = 8,
  };
  // Bit of the column mask that prints the stamp.
  static constexpr int kStempel = 1024;
  static constexpr unsigned WM_RefreshTMP_PL_Msg = WM_USER + 101;
  static constexpr unsigned WM_RefreshTMP_PL2_Msg = WM_USER + 102;

  TPL();
  ~TPL() override;

  // mainwindow::lagerbeleg_formular
  TForm& fenster() override { return *this; }
  void setze_art(int art) override;
  // data::stock_voucher_form_port
  void empty(entered_lines table) override;
  // mainwindow::picker_caller
  target active_target() const override;
  TDataSet* line_table(target where) override;

  int art() const { return static_cast<int>(Tag()); }
  bool umwandlung() const { return art() == kUmwandlung; }
  // The header table of the kind (P_L, L_P, L_S, L_V or UMW of TB1).
  TVDRTable& kopf() const;
  // The shown voucher number: Nr + the offset of the kind's document code.
  int belegnummer() const;
  // The document code of the kind (print defaults, copies, offset).
  int belegart() const;
  // The pressed letterhead button; none counts as 1.
  int mode() const;
  bool vorschaumodus() const { return vorschau_; }

  // Saves and books the current voucher (see PLSpeichern.cpp).
  void speichern();
  // Loads the lines of the voucher that has become current.
  void DBEdit1Change();
  // Sum of Anzahl × Preis of "TMP_PL" or "TMP_PL2"; Posten posts the
  // table's pending line first.
  double getsum(const std::string& tabellenName, bool Posten);
  // Lays the current voucher out on RW's destination.
  void printpl();
  // The value displays from the posted lines at the date of the current
  // line of each table.
  void werte_zeigen();
  // The date typed in the date field; now when it is none.
  TDateTime datumsfeld() const;

  // Header panel.
  QLabel Label1, Label2, Label3, Label4, Label5;
  TDBEdit DBEdit1, DBEdit2, DBEdit8, DBEdit14, DBEdit15;
  QPushButton BitBtn8, BitBtn12, BitBtn21, BitBtn29, BitBtn36;
  // Line area.
  // The column heads "Artikel", "Anzahl", "Einheit", "Bezeichnung", "Stückkosten".
  QWidget HeaderControl1;
  TDBCtrlGrid DBCtrlGrid1, DBCtrlGrid2;
  TDBEdit DBEdit3, DBEdit4, DBEdit5, DBEdit6, DBEdit7;
  TDBEdit DBEdit9, DBEdit10, DBEdit11, DBEdit12, DBEdit13;
  QScrollArea ScrollBox1;
  TReportWorks RW;
  QCheckBox CheckBox11;
  // Side panel.
  QLabel Label6, Label8, StaticText1, StaticText2, StaticText3, StaticText4;
  TDBNavigator DBNavigator2, DBNavigator3;
  QPushButton BitBtn4, BitBtn5;
  // Bottom panel.
  QPushButton BitBtn1, BitBtn2, BitBtn3;
  QLabel Label7;
  QSpinBox UpDown1;
  QToolButton SpeedButton1, SpeedButton2, SpeedButton3;
  TPrintDialog PrintDialog1;

  bool openinprocess = true;
  // The next leaving of a line field is the form's own, after it posted the
  // line and began a new one; it posts nothing.
  bool exiter = false;

  void BitBtn1Click();
  void BitBtn2Click();
  void BitBtn3Click();
  // "SNR..." of the first (false) or second (true) line table.
  void SNRClick(bool second);
  void BitBtn8Click();
  void BitBtn12Click();
  void BitBtn21Click();
  void BitBtn29Click();
  void BitBtn36Click();
  // A change of the quantity or price field of the first or second grid.
  void AnzahlChange(bool second);
  void PreisChange(bool second);
  // The article picker for the line whose article field has the focus.
  void Artikelauswahl(QWidget& field);
  // The calculator on a price field; its result becomes the field's text.
  void Taschenrechner(TDBEdit& field);
  // "Datensatz hinzufügen" and "Datensatz löschen" of a grid's pop-up.
  void DatensatzHinzufuegen(bool second);
  void DatensatzLoeschen(bool second);

 protected:
  void FormCreate() override;
  void FormShow() override;
  void FormHide() override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  class layout;

  void build();
  void connect_controls();
  void bind_header();
  void set_entry_mode(bool entry);
  // Prints the voucher shown in the preview through the printer dialog
  // when it is wanted, then returns to the entry.
  void drucken();
  void render_preview();
  // Moves the header with move after saving, then loads and lays out.
  void navigate(void (*move)(TVDRTable&));
  // Posts or, with quantity 0, drops the table's pending line.
  static void settle(TVDRTable& table);
  void next_line(bool second);
  // The handler of WM_USER+101 and +102: the line of the field left is posted.
  void post_left_line(bool second);
  // The focus to the article field of the line just begun.
  void focus_new_line(bool second);
  bool scanned(const TDBEdit& edit) const;
  // The line fields (article, quantity, price) of both grids.
  bool zeilenfeld(const QObject* object, bool* second = nullptr) const;
  void install_line_fields();
  bool line_key(QWidget& field, bool second, int key);
  // The heads show which column's field has the focus.
  void kopf_zeichnen();
  void kopf_klick(size_t section);

  std::array<QLabel*, 5> sections_{};

  bool vorschau_ = false;
  // A grid is being given its rows; the resizing that causes is no new size.
  bool sizing_ = false;
  bool shown_ = false;
};
