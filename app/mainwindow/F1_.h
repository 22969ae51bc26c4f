#pragma once
// The customer and supplier picker: finds parties of KK by number, match
// code or address, contact and note criteria with wildcards, and takes the
// chosen number into the field its caller is working on.

#include <array>
#include <string>

#include <QButtonGroup>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>

#include "engine/access/VDRQuery.h"
#include "platform/db/DataSource.h"
#include "platform/rtl/StringList.h"
#include "platform/ui/DBGrids.h"
#include "platform/ui/Forms.h"

class TF1 : public TForm {
  Q_OBJECT

 public:
  // Sent to the main window and the mail-merge form with the count of the
  // last search.
  static constexpr unsigned ZR_Serienliste = WM_USER + 2;
  // The extended search fields in the order their criteria are added.
  enum feld { Bezeichnung, EMail, PLZ, Ort, Strasse, Telefon, Bemerkung, Schluessel, Schriftverkehr, feld_count };

  TF1();

  // Quick search.
  QGroupBox GroupBox1;
  QLineEdit Edit1;
  QPushButton Button1;
  // Extended search: a field per criterion, each but the first with its
  // "U" (AND) and "O" (OR) buttons.
  QGroupBox GroupBox2;
  std::array<QLabel, feld_count> Labels;
  std::array<QLineEdit, feld_count> Felder;
  std::array<QToolButton, feld_count> UButtons;
  std::array<QToolButton, feld_count> OButtons;
  QPushButton Button2;
  QPushButton Button3;
  QGroupBox RadioGroup1;
  std::array<QRadioButton, 3> Enthalten;
  QGroupBox RadioGroup2;
  std::array<QRadioButton, 2> Reihenfolge;
  TDBGrid DBGrid1;
  QLabel Label1;
  QPushButton BitBtn1;
  QPushButton BitBtn2;

  TVDRQuery Query1;
  TDataSource DataSource1;
  // The number of every row of the last search, in result order.
  TStringList ListBox1;
  std::string abfragebedingung;

  // "Enthalten": 0 all, 1 customers, 2 suppliers; the caller may preset it
  // before showing the form.
  int EnthaltenIndex() const;
  void SetEnthaltenIndex(int index);

  void suchen();
  void schnellsuche();
  void erweitertesuche();

 protected:
  void FormShow() override;
  void FormResize() override;
  void FormKeyDown(int& key, Qt::KeyboardModifiers shift) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QButtonGroup enthalten_group_;
  // The button Enter presses.
  QPushButton* default_ = nullptr;
  QButtonGroup reihenfolge_group_;
  std::array<QButtonGroup, feld_count> connector_groups_;

  void build();
  void set_default(QPushButton& button);
  void layout_columns();
  void Query1CalcFields(TDataSet& DataSet);
  void DataSource1DataChange();
  void EnthaltenClick();
  void ReihenfolgeClick();
  void FelderLeeren();
  void BitBtn1Click();
  // The criterion joined by the field's "U" or "O"; nothing on the first.
  std::string connector(const std::string& condition, int field) const;
  // Appends the numbers the query finds as ((nr=a)OR(nr=b)), nothing when
  // it finds none; a failing query throws.
  void nummernliste(std::string& condition, int field, const std::string& sql) const;
  void uebernehmen_vk(int nr);
  void uebernehmen_ek(int nr);
};

// Set while the picker is open.
extern TF1* F1;
