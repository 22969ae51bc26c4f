#pragma once
// The customer and supplier import "Import": the user names a delimited
// file, connects its columns to the 19 targets and reads it in.

#include <string>
#include <vector>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include "app/mainwindow/Formulare.h"
#include "app/masterdata/KundenImport.h"
#include "platform/rtl/CodePage.h"
#include "platform/ui/Forms.h"

class TA50 : public TForm, public mainwindow::formular {
 public:
  TA50();

  TForm& fenster() override { return *this; }

  QLineEdit Edit1;
  QPushButton Button2;
  QComboBox ComboBox1;
  QCheckBox CheckBox1, CheckBox2, CheckBox3;
  QListWidget ListBox1, ListBox2, ListBox3;
  QPushButton BitBtn1, BitBtn2, BitBtn3, BitBtn4;
  // The separator the analysis found.
  std::string ts;

  void Edit1Change();
  void Button2Click();
  void BitBtn1Click();
  void BitBtn2Click();
  void BitBtn4Click();
  void setlistbox2();
  void checklb3();
  // The connections of ListBox3 as target -> column.
  masterdata::verbindungen verbindungen() const;
  void einlesen();

 protected:
  void FormKeyDown(int& key, Qt::KeyboardModifiers shift) override;

 private:
  // The code page the file is read in.
  rtl::code_page seite() const;
};
