#pragma once
// The export form "Export": writes every customer and supplier into the
// address file or the account file for the bookkeeping program.

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "app/mainwindow/Formulare.h"
#include "platform/ui/Forms.h"

class TA30 : public TForm, public mainwindow::export_formular {
  Q_OBJECT

 public:
  TA30();

  TForm& fenster() override { return *this; }

  QLabel Label1;
  QLineEdit Edit1;
  QPushButton Button1;
  QPushButton BitBtn1;
  QLabel Label2;

  void Button1Click();
  void BitBtn1Click();

 protected:
  void FormShow() override;

 private:
  std::string exportordner() const;
};
