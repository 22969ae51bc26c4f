#pragma once
// TQ1: the purchase order of one purchase operation to its supplier. A
// column of options beside a live preview; "Drucken" and "EMail (PDF)"
// store the options with the order, book a new order and output it.

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QToolButton>
#include <string>
#include <vector>

#include "app/mainwindow/Formulare.h"
#include "app/report/RptWorks.h"
#include "platform/rtl/StringList.h"
#include "platform/ui/DBCtrls.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/Forms.h"

class TQ1 : public TForm, public mainwindow::formular {
  Q_OBJECT

 public:
  // The document kinds whose numbers and print defaults the form uses.
  static constexpr int kArtBestellung = 76;
  static constexpr int kArtVorgang = 80;
  // Renders the preview again (WM_USER+101).
  static constexpr unsigned kNeuAnzeigen = 1125;
  // Option bits of the order.
  static constexpr int kFax = 16384;

  TQ1();
  ~TQ1() override;

  TForm& fenster() override { return *this; }
  std::vector<TStrings*> textlisten() override { return {&Eroeffnungstexte, &Schlusstexte, &Anlagetexte}; }

  TPanel Panel4;
  QLabel Label1, Label2, Label3;
  TDBEdit DBEdit1, DBEdit2, DBEdit3;
  QLabel Label4, Label6, Label5;
  QComboBox DBComboBox1, DBComboBox2, DBComboBox3;
  QToolButton SpeedButton1, SpeedButton2, SpeedButton3, SpeedButton4;
  QCheckBox CheckBox1, CheckBox2, CheckBox3, CheckBox4, CheckBox5, CheckBox6, CheckBox12, CheckBox11, CheckBox14,
      CheckBox9;
  QLabel Label7;
  // Edit1 with UpDown1: copies, 0 to 100.
  QSpinBox UpDown1;
  QPushButton BitBtn20, BitBtn1;
  // Edit2 with UpDown2: the page shown.
  QSpinBox UpDown2;
  QComboBox ComboBox2;
  QScrollArea ScrollBox1;
  TReportWorks RW;
  TPrintDialog PrintDialog1;
  // The text blocks of the opening, closing and attachment, filled by the caller.
  TStringList Eroeffnungstexte, Schlusstexte, Anlagetexte;

  int spr = 0;
  bool printsperre = false;
  bool neuebestellung = false;
  bool neuevorhanden = false;
  std::string myfilename;

  // Renders the order to RW's destination; copy 2 leaves out the
  // attachment page.
  void printbestellung(int numkopie);
  // The text with the order's variables replaced.
  std::string fillin(const std::string& text);
  // "Drucken" and "EMail (PDF)": store, book a new order, output; closes.
  void BitBtn20Click();
  void BitBtn1Click();

  // The option word of the boxes and the "Fax" toggle.
  int options() const;
  // The letterhead mode of the pressed button.
  int mode() const;
  // The fax address block is asked for.
  bool fax() const { return fax_offered_ && SpeedButton4.isChecked(); }

 protected:
  void FormCreate() override;
  void FormShow() override;
  void FormHide() override;

 private:
  class layout;
  enum class ausgabe { drucken, email };

  void build();
  void connect_controls();
  void render(TDestination destination, int numkopie = 1);
  void render_preview();
  void output(ausgabe sender);
  void store_and_book();
  void print_copies(int copies, int numkopie, bool required = true);
  // Renders the PDF and mails it; true when a paper copy is wanted as well.
  bool mail();
  // Shows the stored order, or starts a new one from the defaults.
  void load();
  void set_options(int positionen);
  void press_mode(int mode);
  void select_language(int index);
  void choose_text(QComboBox& box, const char* field);
  void show_text_choices();
  void fill_text_lists();

  int render_pages_ = 0;
  // The "Fax" toggle is offered: the supplier is a party.
  bool fax_offered_ = false;
};
