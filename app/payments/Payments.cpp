#include "app/payments/Payments.h"

#include "app/mainwindow/Formulare.h"
#include "app/payments/Zahlungseingang_.h"

namespace payments {

void formulare_registrieren() {
  session::registriere_modul(mainwindow::kTZahlungseingang, [] { return CreateForm<TZahlungseingang>(); });
}

}  // namespace payments
