#pragma once
// TA41 "Seriennummern": the serial numbers of one article (NRN, filtered
// to it). Opened for a voucher, each serial number scanned or typed is
// recorded with that voucher's number in the column of its kind; opened
// without one, the form only finds serial numbers.

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <string>

#include "app/mainwindow/Formulare.h"
#include "platform/ui/DBGrids.h"
#include "platform/ui/Forms.h"

class TA41 : public TForm, public mainwindow::seriennummern_formular {
  Q_OBJECT

 public:
  TA41();

  TForm& fenster() override { return *this; }
  void setze(const std::string& artikel, const mainwindow::seriennummern_belege& belege) override;

  std::string artikel;
  int ek = 0, pl = 0, um = 0, vk = 0, lv = 0, ls = 0, lp = 0, vr = 0, er = 0;

  QLabel Label1, Label2;
  QLineEdit Edit1;  // the article key, read-only
  QLineEdit Edit2;  // the serial number entered
  TDBGrid DBGrid1;
  QPushButton BitBtn1;

  // True when any voucher number is set: entries are recorded.
  bool erfassen() const;
  // Leaving the serial-number field.
  void Edit2Exit();

 protected:
  void FormCreate() override;
  void FormShow() override;
  void FormHide() override;
  void FormResize() override;

 private:
  void size_columns();
};
