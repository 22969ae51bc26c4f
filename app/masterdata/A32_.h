#pragma once
// TA32 "Artikeletiketten": article labels, one per single-article number of
// its list, with the article's barcode and, by choice, the company's short
// name, the article name and the price.

#include <QRadioButton>

#include "app/mainwindow/Formulare.h"
#include "app/masterdata/Etikettenfenster.h"
#include "app/report/Barcode_.h"

class TA32 : public etiketten_fenster, public mainwindow::artikeletiketten_formular {
 public:
  TA32();

  TForm& fenster() override { return *this; }
  QListWidget& ListBox1() override { return liste(); }
  void setze_feld(int n, const std::string& text) override { etiketten_fenster::setze_feld(n, text); }

  QCheckBox Preisangabe, EigenerName, Artikelbezeichnung;
  QGroupBox RadioGroup1;
  QRadioButton Brutto, Netto;
  TBarcode Barcode1;

  // Keeps the three options' switches in step with the label height.
  void hoehe_geaendert();

 protected:
  void FormShow() override;
  const masterdata::etiketten_bogen& vorgabe() const override { return masterdata::kArtikelVorgabe; }
  void etikett(const std::string& eintrag) override;
  masterdata::bogen_felder gespeicherte_felder() const override;
  int gezaehlte_anzahl() const override { return anzahl(); }
  bool list_rendert() const override { return isVisible(); }

 private:
  // Text centred in the current label at y.
  void zentriert(const std::string& text, double y);
  // Draws the entry's barcode at y; its height in the label unit, 0 when
  // the symbology cannot carry the text.
  double barcode(const std::string& eintrag, double y);
  std::string preis(const std::string& eintrag);
};

namespace masterdata {

// The barcode an article label draws: the stored barcode by its kind, else
// Code 128 A of the master number (short-article mode) or of the article
// number without its asterisks.
BarcodeOfKind etiketten_barcode(const std::string& artikel, const std::string& gespeichert, int art,
                                bool kurzartikel);

}  // namespace masterdata
