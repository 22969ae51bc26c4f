/*
 * Links the class-name constants of the main window to factories for the purchasing forms, so that
 * the main window can name a form without including its class.
 */
#include "app/purchasing/Formulare.h"

#include "app/mainwindow/Formulare.h"
#include "app/purchasing/A25DataModule_.h"
#include "app/purchasing/A25_.h"
#include "app/purchasing/A28_.h"
#include "app/purchasing/A41_.h"
#include "app/purchasing/PL_.h"
#include "app/purchasing/Q1_.h"
#include "app/purchasing/T1_.h"
#include "app/purchasing/U1_.h"
#include "app/purchasing/V1_.h"

namespace purchasing {

void formulare_registrieren() {
  // Each factory captures nothing and returns a new object on each call, so two openings share no
  // form state.
  session::registriere_modul(mainwindow::kTQ1, [] { return CreateForm<TQ1>(); });
  session::registriere_modul(mainwindow::kTT1, [] { return CreateForm<TT1>(); });
  session::registriere_modul(mainwindow::kTU1, [] { return CreateForm<TU1>(); });
  session::registriere_modul(mainwindow::kTV1, [] { return CreateForm<TV1>(); });
  // The data module is no form, so it is built directly instead of through CreateForm.
  session::registriere_modul(mainwindow::kTA25DataModule, [] { return std::make_unique<TA25DataModule>(); });
  session::registriere_modul(mainwindow::kTA25, [] { return CreateForm<TA25>(); });
  session::registriere_modul(mainwindow::kTA28, [] { return CreateForm<TA28>(); });
  session::registriere_modul(mainwindow::kTPL, [] { return CreateForm<TPL>(); });
  session::registriere_modul(mainwindow::kTA41, [] { return CreateForm<TA41>(); });
}

}  // namespace purchasing
