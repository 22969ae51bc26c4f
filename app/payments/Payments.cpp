/*
 * Connects the payment forms to the session's module registry, so that a form can be opened by its
 * registered name without its caller knowing the class. Each entry pairs a name constant with a
 * factory.
 */
#include "app/payments/Payments.h"

#include "app/mainwindow/Formulare.h"
#include "app/payments/A15_.h"
#include "app/payments/A17_.h"
#include "app/payments/A21_.h"
#include "app/payments/BLZImport_.h"
#include "app/payments/SEPA_.h"
#include "app/payments/W1_.h"
#include "app/payments/X1_.h"
#include "app/payments/Zahlungseingang_.h"

namespace payments {

// Registering builds no form: each lambda runs CreateForm only when it is called.
void formulare_registrieren() {
  session::registriere_modul(mainwindow::kTSEPA, [] { return CreateForm<TSEPA>(); });
  session::registriere_modul(mainwindow::kTA15, [] { return CreateForm<TA15>(); });
  session::registriere_modul(mainwindow::kTBLZImport, [] { return CreateForm<TBLZImport>(); });
  session::registriere_modul(mainwindow::kTZahlungseingang, [] { return CreateForm<TZahlungseingang>(); });
  session::registriere_modul(mainwindow::kTW1, [] { return CreateForm<TW1>(); });
  session::registriere_modul(mainwindow::kTX1, [] { return CreateForm<TX1>(); });
  session::registriere_modul(mainwindow::kTA21, [] { return CreateForm<TA21>(); });
  session::registriere_modul(mainwindow::kTA17, [] { return CreateForm<TA17>(); });
}

}  // namespace payments
