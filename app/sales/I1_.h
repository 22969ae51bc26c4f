#pragma once
// TI1: the offer or cost estimate of a sales operation, one per operation,
// stored when first shown; net or gross prices with list price, discount
// and net price columns, group subtotals and an optional grand total. It
// books nothing.

#include <QButtonGroup>
#include <QRadioButton>

#include "app/sales/Briefformular.h"

class TI1 : public TBriefformular {
  Q_OBJECT

 public:
  static constexpr int kArtAngebot = 70;

  TI1();

  std::vector<TStrings*> textlisten() override { return {&Eroeffnungstexte, &Schlusstexte}; }

  QCheckBox CheckBox7, CheckBox8, CheckBox9, CheckBox10, CheckBox12;
  QRadioButton RadioButton1, RadioButton2;
  // "A" offer, "V" cost estimate.
  QToolButton SpeedButton5, SpeedButton6;
  QSpinBox& UpDown1 = Kopien;
  QSpinBox& UpDown2 = Seite;

  bool neuesangebot = false;

  // Renders the offer to RW's destination.
  void printangebot();
  std::string fillin(int kunde, const std::string& text);
  // A price as printed: gross adds today's rate of the VAT code the rules
  // give the position.
  double getpreis(bool brutto, double preis, int code) const;
  void BitBtn20Click();
  void BitBtn1Click();

 protected:
  void FormShow() override;
  void FormHide() override;
  void dokument() override { printangebot(); }

 private:
  class layout;

  void store();
  void set_options(int word);
  int options() const;
  bool angebot() const { return SpeedButton5.isChecked(); }
  std::string shown_number() const;
  std::string shown_operation() const;
  std::string file_name() const;

  QButtonGroup art_group_;
};
