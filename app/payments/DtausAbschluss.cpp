#include "app/payments/DtausAbschluss.h"

#include "app/data/C1_.h"
#include "app/data/CompanyData.h"
#include "app/data/DurableWrite.h"
#include "app/data/RowWrites.h"
#include "app/data/WriteTransaction.h"
#include "app/payments/Dateiablage.h"
#include "platform/rtl/DateTime.h"

namespace payments {
namespace {

void buchen(TC1& c1, const std::string& nummer, int art, const dtaus_inhalt& inhalt, TDateTime heute) {
  const std::string tabelle = art == kDtausLastschriften ? "vkzst" : "ekz";
  data::write_transaction transaktion(c1.transaction_database());
  std::string liste;
  for (int referenz : inhalt.geschrieben) liste += (liste.empty() ? "" : ",") + std::to_string(referenz);
  if (!liste.empty())
    data::update_where(tabelle, "nr IN (" + liste + ")",
                       {{"Exported", TVariant(nummer)}, {"Datum", TVariant(static_cast<double>(DateOf(heute)))}});
  // In memory mode the bookings reach the company file before the file
  // goes into place; a failure there undoes them in memory too.
  data::write_back_changes(c1);
  transaktion.commit();
}

}  // namespace

void dtaus_abschliessen(TC1& c1, const std::string& nummer, int art, const dtaus_inhalt& inhalt,
                        const std::string& pfad, TDateTime heute) {
  // In memory mode the run's header is in the company file before its
  // draft is: the next open finds every draft's run.
  data::write_back_changes(c1);
  datei_entwurf datei(pfad, inhalt.bytes, nummer);
  buchen(c1, nummer, art, inhalt, heute);
  datei.gebucht();
  datei.einsetzen();
}

}  // namespace payments
