#pragma once
// "Mahnungen": the dunning items of the company (the window data module's
// dunning table, filtered by the main window to the due ones) and, for the
// items the user marks, a letter each on the printer or as a PDF mailed to
// the customer; court-stage items get the draft of a court dunning order.
// Making a letter records the stage's date and takes the item off the due
// list.

#include <string>
#include <vector>

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QToolButton>

#include "app/mainwindow/Formulare.h"
#include "app/payments/Mahnbrief.h"
#include "app/report/RptWorks.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Forms.h"

class TX1 : public TForm, public mainwindow::formular {
 public:
  enum spalte { cArt, cRechnung, cTage, cKunde, cKundenname, cBetrag, spalten };

  TX1();

  TForm& fenster() override { return *this; }

  QTableWidget DBGrid1;
  QLabel Label1;
  QCheckBox CheckBox1;  // "nur fällige Mahnungen zeigen"
  QCheckBox CheckBox2;  // "auch erledigte Mahnungen zeigen"
  QPushButton Button1;  // "Alle markieren"
  QToolButton SpeedButton1, SpeedButton2, SpeedButton3;  // letter paper, picture, standard letterhead
  QCheckBox CheckBox11;  // "Stempel"
  QComboBox ComboBox2;   // language
  QLabel Label7;
  QSpinBox Edit1;  // copies
  QPushButton BitBtn1;  // "Mahnen" on the printer
  QPushButton BitBtn2;  // "Mahnen" as PDF and e-mail
  TPrintDialog PrintDialog1;
  TReportWorks RW;

  int spr = 0;
  std::string myfilename;

  void CheckBox1Click();
  // The grid's columns share its width.
  void formset();
  void CheckBox2Click();
  void Button1Click();
  void ComboBox2Click();
  // Both "Mahnen" buttons; mail is the PDF-and-mail button.
  void BitBtn1Click(bool mail);
  // False when the PDF could not be written.
  bool PRINTmahnung(TDestination ziel, const payments::mahnposten& p);
  void PRINTmahnbescheid(const payments::mahnposten& p);
  // The text with the current item's variables replaced.
  std::string fillin(const payments::mahnposten& p, const std::string& text) const;
  // The invoice numbers (stored) of the marked rows, in marking order.
  const std::vector<int>& markiert() const { return markiert_; }

 protected:
  void FormShow() override;
  void FormResize() override { formset(); }

 private:
  void zeige_liste();
  void zaehler();
  void setze_briefkopf(int modus);
  int briefkopf() const;
  void setze_sprache_vorgabe();
  // Makes the item's letter; true when it went out (printed or mailed).
  bool mache_brief(const payments::mahnposten& p, bool mail, int optionen);
  void vermerke(const payments::mahnposten& p, int optionen);

  QButtonGroup briefkoepfe_;
  std::vector<int> zeilen_re_;  // stored invoice number of each grid row
  std::vector<int> markiert_;
  bool fuelle_ = false;
};
