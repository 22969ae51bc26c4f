#pragma once
// The inside of the selection window's session: the modules it holds while
// a company is open, and the port through which the data layer and the
// exports read the session. Only the window's own files include it.

#include <memory>
#include <string>

#include "app/data/C1_.h"
#include "app/data/SessionPort.h"
#include "app/session/D_O1_.h"
#include "app/session/Sitzungsmodule.h"

// Released in the fixed order TA1, TEmail, TSizes, TPLDataModule,
// TA1DataModule, TB1, TC1.
struct TD_O1::laufende_module {
  std::unique_ptr<TC1> c1;
  std::unique_ptr<session::sitzungsmodul> b1, a1datamodule, pldatamodule, email, a1, sizes;
  session::sitzungsfenster* fenster = nullptr;
};

class TD_O1::sitzungsport : public data::company_session {
 public:
  explicit sitzungsport(TD_O1& owner) : o_(owner) {}
  int aktuell() const override;
  std::string tempvz() const override;
  bool konvertiert() const override;
  std::filesystem::path data_folder() const override;
  int selected_slot() const override;
  void holedatenvz(const std::string& F, const std::string& L) override;
  int bringekkdatei(const std::string& file) override;
  bool bringebuchungen(int k, const std::vector<std::string>& lines) override;
  void loeschedateien(const std::string& folder) override;
  data::zip_port& Zipper1() override;

 private:
  TD_O1& o_;
};
