#pragma once
// TK1: the delivery note of a sales operation ("Lieferung"): a column of
// options beside a live preview. "Drucken" and "EMail (PDF)" store the
// options, output the note and book a new one; a series run of kind 1
// stores and books without output. For a delivery back to a supplier the
// return's reference shows in place of the text lists.

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QToolButton>
#include <memory>
#include <string>
#include <vector>

#include "app/mainwindow/ALP_.h"
#include "app/mainwindow/Formulare.h"
#include "app/report/RptWorks.h"
#include "platform/rtl/StringList.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/Forms.h"

class TK1 : public TForm, public mainwindow::formular {
  Q_OBJECT

 public:
  // The document kinds whose numbers and defaults the note uses.
  static constexpr int kArtLieferung = 72;
  static constexpr int kArtVorgang = 75;
  // Window messages the form handles.
  static constexpr unsigned kDrucke = 1025;
  static constexpr unsigned kNeuAnzeigen = 1125;

  TK1();
  ~TK1() override;

  TForm& fenster() override { return *this; }
  std::vector<TStrings*> textlisten() override { return {&Eroeffnungstexte, &Schlusstexte, &Anlagetexte}; }

  TPanel Panel4;
  QLabel Label2;
  QComboBox ComboBox1;
  QLabel Label4, Label6, Label1;
  QComboBox DBComboBox1, DBComboBox2, DBComboBox3;
  QLineEdit Edit3;
  QToolButton SpeedButton1, SpeedButton2, SpeedButton3;
  // "Position Nr.", "Artikelnummer", "Anzahl", "Einheit", "Bezeichnung",
  // "Beschreibung", "Preise"; "nachzuliefernde Pos. aufführen"; "Stempel
  // und Unterschrift".
  QCheckBox CheckBox1, CheckBox2, CheckBox3, CheckBox4, CheckBox5, CheckBox6, CheckBox12, CheckBox10, CheckBox11;
  QPushButton BitBtn2;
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
  bool meldung = false;
  std::string myfilename;

  // Renders the note of the current rows to RW's destination; decides and
  // stores each position's quantity; with the PDF destination mails it.
  void printlieferschein();
  // The text with the delivery note's variables replaced.
  std::string fillin(int kunde, const std::string& text);
  // "Drucken", "EMail (PDF)": store, output, book a new note; closes the form.
  void BitBtn20Click();
  void BitBtn1Click();
  void ComboBox1Exit();
  // The series run (WM_USER+1): store and book without output.
  void drucke();

 protected:
  void FormCreate() override;
  void FormShow() override;
  void FormHide() override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  class layout;
  enum class ausgabe { keine, drucken, email };

  void build();
  void connect_controls();
  void render(TDestination destination);
  void render_preview() { render(dPreview); }
  void output(ausgabe sender);
  void print_copies(int copies, bool dialog);
  void store_note();
  void after_failed_output();

  void fill_choice();
  void load_existing(int shown);
  void start_new();
  void fill_picker();
  void open_picker();
  void enable_buttons();
  void show_texts();
  void show_text_choices();
  void choose_text(QComboBox& box, const char* field);
  void set_options(int positionen);
  int options() const;
  int mode() const;
  void press_mode(int mode);
  void select_language(int index);
  bool is_new() const { return ComboBox1.currentText() == "neu"; }

  std::unique_ptr<TALP> alp_;
  // The choice last read: leaving the list reads it again only when it changed.
  QString choice_;
  int render_pages_ = 0;
};
