/*
 * Registers a factory for each of six form classes under a key of the main window, so a form can
 * be opened without its type being known there. No form is created here; that happens when a
 * factory runs.
 */
#include "app/sales/Formulare.h"

#include "app/mainwindow/Formulare.h"
#include "app/sales/I1_.h"
#include "app/sales/J1_.h"
#include "app/sales/K1_.h"
#include "app/sales/L1_.h"
#include "app/sales/M1_.h"
#include "app/sales/N1_.h"

namespace sales {

void formulare_registrieren() {
  session::registriere_modul(mainwindow::kTI1, [] { return CreateForm<TI1>(); });
  session::registriere_modul(mainwindow::kTJ1, [] { return CreateForm<TJ1>(); });
  session::registriere_modul(mainwindow::kTK1, [] { return CreateForm<TK1>(); });
  session::registriere_modul(mainwindow::kTL1, [] { return CreateForm<TL1>(); });
  session::registriere_modul(mainwindow::kTN1, [] { return CreateForm<TN1>(); });
  session::registriere_modul(mainwindow::kTM1, [] { return CreateForm<TM1>(); });
}

}  // namespace sales
