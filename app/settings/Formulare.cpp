/*
 * Hands session::registriere_modul one factory for each of five settings forms, keyed by a
 * mainwindow constant. CreateForm sits inside the lambdas, so a form is built when its factory is
 * called and not by passing the factory along.
 */
#include "app/settings/Formulare.h"

#include "app/mainwindow/Formulare.h"
#include "app/settings/A24_.h"
#include "app/settings/A33_.h"
#include "app/settings/A46_.h"
#include "app/settings/D_X6_.h"
#include "app/settings/Einstell_.h"

namespace settings {

void formulare_registrieren() {
  session::registriere_modul(mainwindow::kTEinstell, [] { return CreateForm<TEinstell>(); });
  session::registriere_modul(mainwindow::kTA46, [] { return CreateForm<TA46>(); });
  session::registriere_modul(mainwindow::kTA24, [] { return CreateForm<TA24>(); });
  session::registriere_modul(mainwindow::kTA33, [] { return CreateForm<TA33>(); });
  session::registriere_modul(mainwindow::kTD_X6, [] { return CreateForm<TD_X6>(); });
}

}  // namespace settings
