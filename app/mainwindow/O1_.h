#pragma once
// The sales operation picker: finds a sales operation by its shown number,
// by customer or by a sales invoice number, shows the invoice with its
// payments beside it (TO2) and opens the payment receipt of the customer.

#include <QPushButton>

#include "app/mainwindow/Vorgangsauswahl.h"

class TO1 : public mainwindow::vorgangsauswahl {
  Q_OBJECT

 public:
  TO1();

  QPushButton Zahlungseingang;

 protected:
  void rechnung_suchen(const std::string& text) override;
  int ok_nummer() const override;
  void layout_search_row() override;

 private:
  void ZahlungseingangClick();
};
