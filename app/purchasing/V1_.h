#pragma once
// TV1: the credit note the firm writes itself for the supplier of one
// purchase operation. A column of options beside a live preview; "Drucken"
// and "EMail (PDF)" store the credit note with its goods receipt, book a
// new one as purchase invoice and goods receipt, and output it.

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QToolButton>
#include <string>
#include <vector>

#include "app/data/C1_.h"
#include "app/mainwindow/Formulare.h"
#include "app/report/RptWorks.h"
#include "platform/rtl/StringList.h"
#include "platform/ui/DBCtrls.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/Forms.h"

class TV1 : public TForm, public mainwindow::formular {
  Q_OBJECT

 public:
  // The document kinds whose numbers and print defaults the form uses.
  static constexpr int kArtLieferung = 77;
  static constexpr int kArtRechnung = 78;
  static constexpr int kArtGutschrift = 79;
  static constexpr int kArtVorgang = 80;
  static constexpr const char* kNeu = "neu";

  TV1();
  ~TV1() override;

  TForm& fenster() override { return *this; }
  std::vector<TStrings*> textlisten() override { return {&Eroeffnungstexte, &Schlusstexte, &Anlagetexte}; }

  TPanel Panel4;
  QLabel Label8;
  QComboBox ComboBox1;
  QLabel Label4, Label6, Label5, Label1;
  QComboBox DBComboBox1, DBComboBox2, DBComboBox3;
  TDBEdit DBEdit1;
  QToolButton SpeedButton1, SpeedButton2, SpeedButton3;
  QCheckBox CheckBox1, CheckBox2, CheckBox3, CheckBox4, CheckBox5, CheckBox6, CheckBox8, CheckBox11;
  QLabel Label7;
  // Edit1 with UpDown1: copies, 0 to 10.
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
  bool neuevorhanden = false;
  // The gross total of the last rendering: the claim of a new credit note.
  double gssp = 0;
  double gsumme = 0;
  std::string myFilename;
  // The per-code totals of the last rendering.
  Tgposarray totals{};

  // Renders the credit note to RW's destination and writes every
  // position's quantity on it to EKPOS.AktAnzahl.
  void printrechlief();
  // The text with the credit note's variables replaced.
  std::string fillin(const std::string& text);
  // x as gross price of the current position when "Preise brutto" is checked.
  double getpreis(double x);
  void BitBtn20Click();
  void BitBtn1Click();

  // The option word of the boxes.
  int options() const;
  // The letterhead mode of the pressed button.
  int mode() const;
  // The choice list shows "neu".
  bool neu() const { return ComboBox1.currentText() == kNeu; }

 protected:
  void FormCreate() override;
  void FormShow() override;
  void FormHide() override;

 private:
  class layout;
  enum class ausgabe { drucken, email };

  void build();
  void connect_controls();
  void render(TDestination destination);
  void render_preview();
  void output(ausgabe sender);
  void store_and_book();
  void print_copies(int copies, bool required = true);
  // Renders the PDF and mails it; true when a paper copy is wanted as well.
  bool mail();
  void fill_choices();
  // The choice list's entry: a stored credit note, or "neu".
  void choose(const std::string& entry);
  void load_stored(int shown);
  void load_defaults();
  void cancel_new();
  // The choice list shows stored credit note nr instead of "neu".
  void show_stored(int nr);
  void set_options(int positionen);
  void press_mode(int mode);
  void select_language(int index);
  void choose_text(QComboBox& box, const char* field);
  void show_text_choices();
  void fill_text_lists();
  // A row the incoming-invoice form made: reprinted only.
  bool eingangsrechnung() const;

  int render_pages_ = 0;
  // The positions the last rendering put on the credit note.
  int positionen_ = 0;
  // The goods receipt that belongs to the shown credit note was found or appended.
  bool lief_ = false;
};
