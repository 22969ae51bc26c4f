#pragma once
// The article import "Import von Artikeldaten": the user names a delimited
// file, lets the form analyse its first line, connects file columns with
// the 15 targets in the two lists and reads the file in, one new master
// article per line.

#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include "app/mainwindow/Formulare.h"
#include "app/masterdata/ArtikelImport.h"
#include "platform/rtl/CodePage.h"
#include "platform/ui/Forms.h"

class TA44 : public TForm, public mainwindow::formular {
 public:
  TA44();

  TForm& fenster() override { return *this; }

  QLineEdit Edit1;
  QPushButton Button2, Button1;
  QComboBox ComboBox1;
  QCheckBox CheckBox1, CheckBox2, CheckBox3;
  QListWidget ListBox1, ListBox2;
  QPushButton BitBtn1, BitBtn2, BitBtn3, BitBtn4;
  // The separator "Testen" found; the import reads with it.
  std::string ts;

  void Button1Click();
  void Button2Click();
  void BitBtn1Click();
  void BitBtn2Click();
  void BitBtn4Click();
  // The connections the target list holds, as target -> column.
  masterdata::artikelimport::verbindungen verbindungen() const;
  void einlesen();

 private:
  // The file opened at its start (read as CP437 when "OEM (DOS) Zeichen"
  // is checked), or nothing after telling the user why it cannot be read.
  std::optional<std::ifstream> datei();
  rtl::code_page seite() const;
  void setlistbox2();
  void enable_import();
};
