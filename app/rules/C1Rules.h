#pragma once
// The company module with its business rules: the one class derived from
// TC1, which the session and the tests create. It defines the business
// methods TC1 declares and installs the rules' table events before the
// company is opened.

#include "app/data/C1_.h"

class TC1Rules : public TC1 {
 public:
  TC1Rules();
  ~TC1Rules() override;

  // Sales chain, tracking and stock counters, numbers, VAT lines.

  // Payment methods and terms texts, purchase terms, tax entries, accounts
  // and tax keys, bank connections and mandates.
  std::string getZATextInhalt(int za, int spr) override;
  std::string VKZWFillIn(bool ausgang, std::string s, int vg, TDateTime RDat, double rbetrag, TDateTime& fae,
                         double verrechnung, int spr) override;
  void VKgetzaparams(int za, bool& ezwm, bool& scheck, bool& kk, bool& ez, bool& bar, bool& pnn, bool& nn) override;
  int VKgetZAre() override;
  int VKgetZAezwm() override;
  int VKgetZAez() override;
  int getfirstzahlungsart() override;
  int getfirstversandart() override;
  std::string EKZWFillIn(std::string s, int vg, TDateTime datum, double betrag, bool ohnebetrag, int spr) override;
  void EKgetzaparams(int za, bool& scheck, bool& kk, bool& ez, bool& bar, bool& pnn, bool& nn) override;
  std::string getINCOTERM(int va) override;
  int getlieferant(int vg) override;
  std::string getlieferantenname(int nr) override;
  std::string getkundenname(int nr) override;
  bool getsteuereintrag(const std::string& s, int schl, double& betrag) override;
  void setsteuereintrag(int schl, std::string& s, double betrag) override;
  double EKgetsteuersatz() override;
  std::string findbarcode(const std::string& barcode) override;
  std::string getliefereinheit(const std::string& artikel) override;
  std::string getartikelbezeichnung(const std::string& artikel) override;
  bool AEICalculatedFields(const std::string& artikelnummer, std::string& varname, double& vkpreis,
                           double& vorratswert) override;
  std::string artikelbezeichnung(const std::string& artikelstamm, const std::string& artikelnummer) override;
  void AEIAfterPost(TDataSet& DataSet) override;
  void VKPostError(TDataSet& DataSet, EDatabaseError& E, TDataAction& Action) override;
  void setstandardkonto(int nr, int wert) override;
  int getartikelkonto(const std::string& a, int art, int& ka) override;
  int DPNgetnextnr(int& art, int& lastbel) override;
  int getArtikelsteuerschl(const std::string& artikelstamm) override;
  bool getArtikeldreizehn(const std::string& artikelstamm) override;
  int getmandat(int kunde) override;
  std::string getbankmandat(int mandatnr) override;
  int getbankmandatart(int mandatnr) override;
  TDateTime getbankmandatdatum(int mandatnr) override;
  std::string getbankkonto(int kunde) override;
  std::string getBankBLZ(int kunde) override;
  std::string getbankiban(int kunde, bool mandaterf) override;
  std::string getbankbic(int kunde, bool mandaterf) override;
  std::string getBankname(int kunde) override;

 private:
  // The value of field of the party's chosen bank connection; with
  // mandaterf only connections with a valid mandate of their own yield.
  std::string bank_value(int kunde, const char* field, bool mandaterf);
  bool valid_mandate_of(int connection, int* mandate);
  // The name an article is printed and shown by: the master's short name
  // and the text of its variants; in surcharges the variants' price
  // surcharges. One composition for the printed and the display name.
  std::string display_name(const std::string& artikelnummer, double* surcharges);
};
