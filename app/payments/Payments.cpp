#include "app/payments/Payments.h"

#include "app/mainwindow/Formulare.h"
#include "app/payments/W1_.h"
#include "app/payments/Zahlungseingang_.h"

namespace payments {

void formulare_registrieren() {
  session::registriere_modul(mainwindow::kTZahlungseingang, [] { return CreateForm<TZahlungseingang>(); });
  session::registriere_modul(mainwindow::kTW1, [] { return CreateForm<TW1>(); });
}

}  // namespace payments
