#pragma once
// TJ1: the order confirmation of a sales operation, one row per operation,
// dated and recorded again while positions are still unconfirmed; the
// customer's order date, number and orderer are edited on it; delivery
// times, a VAT statement, the cancellation policy for consumers and an
// attachment page.

#include "app/sales/Briefformular.h"

class TJ1 : public TBriefformular {
  Q_OBJECT

 public:
  static constexpr int kArtBestaetigung = 71;
  static constexpr unsigned kNeuAnzeigen = 1125;

  TJ1();

  std::vector<TStrings*> textlisten() override { return {&Eroeffnungstexte, &Schlusstexte, &Anlagetexte}; }

  QCheckBox CheckBox7, CheckBox12, CheckBox13, CheckBox14;
  QSpinBox& UpDown2 = Kopien;
  QSpinBox& UpDown1 = Seite;

  bool printsperre = false;
  bool neuebestaetigung = false;
  bool neuevorhanden = false;

  // Renders the confirmation to RW's destination.
  void printbestaetigung();
  std::string fillin(int kunde, const std::string& text);
  // The delivery time of a position as printed.
  std::string lieferfriststr(const std::string& artikel, double anzahl) const;
  void BitBtn20Click();
  void BitBtn1Click();

 protected:
  void FormShow() override;
  void FormHide() override;
  void dokument() override { printbestaetigung(); }
  void option_changed() override {
    if (!printsperre) render_preview();
  }

 private:
  class layout;
  enum class ausgabe { drucken, email };

  void output(ausgabe sender);
  void store();
  void set_options(int word);
  int options() const;
  std::string shown_number() const;
  std::string shown_operation() const;
};
