#pragma once
// What the address-label and the article-label form share: the sheet and
// label fields (tenths of a millimetre), "Ab Etikett" and "Anzahl", the
// multi-select list of what to print, the outline switch, the live preview
// of the labels and "Drucken", which prints on the label printer and
// stores the sheet with the label the next print starts at. Each form says
// what one label holds and how it falls back.

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <array>
#include <string>
#include <vector>

#include "app/masterdata/Etikettenbogen.h"
#include "app/report/LblWorks.h"
#include "app/report/RptWorks.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/Forms.h"

class etiketten_fenster : public TForm {
 public:
  ~etiketten_fenster() override;

  TPanel Panel1;
  QGroupBox GroupBox1, GroupBox2, GroupBox3;
  // 1-4 the sheet, 5-8 the label, 9 "Ab Etikett", 10 "Anzahl".
  std::array<QLineEdit, 10> EditAlign;
  std::array<QLabel, 10> Beschriftung;
  QCheckBox CheckBox1;  // outlines, preview only
  QPushButton BitBtn20;  // "Drucken"
  QScrollArea ScrollBox1;
  TReportWorks RW;
  TLabelWorks LW;
  TPrintDialog PrintDialog1;
  // Keeps the geometry handler from rendering while the form is set up.
  bool gesperrt = true;

  QListWidget& liste() { return liste_; }
  void setze_feld(int n, const std::string& text);
  std::string feld(int n) const;

  // The labels of the selected entries on RW's destination.
  void printlabels();
  void EditAlign1Change();
  void ListBox1Click();
  void CheckBox1Click();
  // "Drucken".
  void BitBtn20Click();

 protected:
  etiketten_fenster(const char* name, const char* caption, const char* umriss);

  void FormResize() override;
  // The sheet printed with, from the fields and the form's fallbacks.
  masterdata::etiketten_bogen bogen() const;
  int anzahl() const;
  std::vector<std::string> ausgewaehlt() const;

  // Room for a form's own controls below the print group.
  QWidget& extras() { return extras_; }

  virtual const masterdata::etiketten_bogen& vorgabe() const = 0;
  // One label at the current label of LW.
  virtual void etikett(const std::string& eintrag) = 0;
  // The fields and the copies per entry that "Drucken" stores and counts.
  virtual masterdata::bogen_felder gespeicherte_felder() const = 0;
  virtual int gezaehlte_anzahl() const = 0;
  // Whether the list and outline handlers render now.
  virtual bool list_rendert() const = 0;

 private:
  void build(const char* umriss);

  QListWidget liste_;
  QWidget extras_;
};
