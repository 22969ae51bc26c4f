#pragma once
// The purchase operation picker: finds a purchase operation by its number,
// by supplier or by the supplier's invoice number, and shows that invoice
// with its payments beside it (TR2).

#include "app/mainwindow/Vorgangsauswahl.h"

class TR1 : public mainwindow::vorgangsauswahl {
  Q_OBJECT

 public:
  TR1();

 protected:
  void rechnung_suchen(const std::string& text) override;
  int ok_nummer() const override;
  void layout_search_row() override;
  void FormShow() override;
};
