#pragma once
// The frame of the offer and the order confirmation: a column of options
// beside a live preview, the letterhead buttons, the fax toggle, the
// customer's reference fields, the text lists, copies, "Drucken" and
// "EMail (PDF)", the page shown and the document language. The two forms
// add their own option boxes and decide what is stored and printed.

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QToolButton>
#include <functional>
#include <initializer_list>
#include <string>

#include "app/mainwindow/Formulare.h"
#include "app/report/RptWorks.h"
#include "platform/rtl/StringList.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/Forms.h"

class TDataSet;

class TBriefformular : public TForm, public mainwindow::formular {
  Q_OBJECT

 public:
  // The operation numbers' document kind.
  static constexpr int kArtVorgang = 75;

  struct beschriftung {
    const char* name;
    const char* caption;
    // The labels of the three reference fields and the three text lists.
    const char* felder[3];
    const char* texte[3];
  };

  ~TBriefformular() override;

  TForm& fenster() override { return *this; }

  TPanel Panel4;
  QToolButton SpeedButton1, SpeedButton2, SpeedButton3;
  // "Fax": the address is the customer's fax number.
  QToolButton SpeedButton4;
  QCheckBox CheckBox1, CheckBox2, CheckBox3, CheckBox4, CheckBox5, CheckBox6, CheckBox11;
  QLabel Label1, Label2, Label3;
  QLineEdit DBEdit1, DBEdit2, DBEdit3;
  QLabel Label4, Label5, Label6;
  QComboBox DBComboBox1, DBComboBox2, DBComboBox3;
  QLabel Label7;
  // The copies, 0 to 10.
  QSpinBox Kopien;
  QPushButton BitBtn20, BitBtn1;
  // The page shown.
  QSpinBox Seite;
  QComboBox ComboBox1;
  QScrollArea ScrollBox1;
  TReportWorks RW;
  TPrintDialog PrintDialog1;
  TStringList Eroeffnungstexte, Schlusstexte, Anlagetexte;

  int spr = 0;
  std::string myFilename;

 protected:
  explicit TBriefformular(const beschriftung& b);

  // Lays the column out: the frame's boxes, then the form's own options,
  // then the fields, lists and buttons.
  void build(std::initializer_list<QWidget*> options);

  // Renders the document to RW's destination.
  virtual void dokument() = 0;
  // An option changed; renders unless the form holds it back.
  virtual void option_changed() { render_preview(); }

  void FormCreate() override;
  bool eventFilter(QObject* watched, QEvent* event) override;

  void render(TDestination destination);
  void render_preview() { render(dPreview); }
  // Buttons off while a document is made, then "Drucken" on and
  // "EMail (PDF)" only when the mail settings are there.
  void enable_buttons();
  // Prints copies on the printer: the printer dialog first when the
  // workstation asks for it (cancel prints nothing), one copy on a printer
  // that makes only one. Nothing for copies below 1.
  void print_copies(int copies);
  // The document drawn by draw to RW's destination; for a PDF under name
  // in the company's PDF folder, written under a temporary name, opened
  // when setting 96 says so and mailed to the customer with the text block
  // begleittext filled by fill, the subject being name.
  void output_frame(const std::string& name, const std::string& begleittext, const std::function<void()>& draw,
                    const std::function<std::string(int kunde, const std::string&)>& fill);

  int mode() const;
  void press_mode(int mode);
  void select_language(int index);
  int offset(int art) const;
  // The fax toggle shows only for a stored customer.
  void show_fax();
  bool fax_down() const { return !SpeedButton4.isHidden() && SpeedButton4.isChecked(); }

  // The text lists, bound to fields of table: filled from the caller's
  // lists, the field's block chosen.
  void show_text_lists(TDataSet& table, std::initializer_list<const char*> fields);
  void choose_text(TDataSet& table, QComboBox& box, const char* field);
  // The text of a date field; empty for none.
  static std::string date_text(TDataSet& table, const char* field);
  // A typed date into the field: empty or not a date clears it.
  static void set_date(TDataSet& table, const char* field, const QString& text);

  QButtonGroup modes_;
  int pages_ = 0;
};
