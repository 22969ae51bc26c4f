#pragma once
// TP1 "Adressetikett": address labels of customers and suppliers, one per
// party number of its list (the delivery address, else salutation and
// name), under the company's sender line.

#include "app/mainwindow/Formulare.h"
#include "app/masterdata/Etikettenfenster.h"

class TP1 : public etiketten_fenster, public mainwindow::etiketten_formular {
 public:
  TP1();

  TForm& fenster() override { return *this; }
  QListWidget& ListBox1() override { return liste(); }

 protected:
  // Fills the fields from setting 93 and renders.
  void FormShow() override;
  const masterdata::etiketten_bogen& vorgabe() const override { return masterdata::kAdressVorgabe; }
  void etikett(const std::string& eintrag) override;
  masterdata::bogen_felder gespeicherte_felder() const override;
  int gezaehlte_anzahl() const override;
  bool list_rendert() const override { return true; }
};
