#pragma once
// The price list "Preisliste": the options column beside a live preview of
// the list; the same render goes to the preview, the printer or a PDF that
// is mailed.

#include <string>
#include <vector>

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QToolButton>

#include "app/mainwindow/Formulare.h"
#include "app/report/RptWorks.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/StringList.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/Forms.h"

class TA39 : public TForm, public mainwindow::formular {
 public:
  // WM_USER + 101: render again.
  static constexpr unsigned WM_Neuzeichnen = 1125;

  TA39();
  ~TA39() override;

  TForm& fenster() override { return *this; }
  // Opening texts (usage 1) and closing texts (usage 2), filled by the caller.
  std::vector<TStrings*> textlisten() override { return {&Eroeffnungstexte, &Schlusstexte}; }

  TPanel Panel1;
  QComboBox ComboBox1, ComboBox2;
  QLineEdit Edit3, Edit4;
  QCheckBox CheckBox1, CheckBox2;
  QToolButton SpeedButton1, SpeedButton2, SpeedButton3;
  QListWidget ListBox1;
  QSpinBox UpDown1;
  QPushButton BitBtn20;
  QLineEdit Edit5;
  QPushButton BitBtn1;
  QLineEdit Edit2;
  QSpinBox UpDown2;
  QScrollArea ScrollBox1;
  TReportWorks RW;
  TPrintDialog PrintDialog1;
  TStringList Eroeffnungstexte, Schlusstexte;

  // While set, option changes do not render.
  bool printsperre = false;
  std::string myfilename;

  // Renders the list to RW's destination; a PDF is written and mailed.
  void printpreisliste();
  // Text variables; party 0 for the list's own texts.
  std::string fillin(int kunde, const std::string& text) const;
  void BitBtn20Click();
  void BitBtn1Click();
  void Edit2Change();

 protected:
  void FormShow() override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void render(TDestination destination);
  void render_preview();
  bool mail_settings() const;
  int mode() const;
  // Edit4 ("Stand") and Edit3 ("Gültig bis") as dates, bad ones replaced.
  TDateTime stand() const;
  void mail(const std::string& attachment);

  QButtonGroup modes_;
  int pages_ = 0;
};
