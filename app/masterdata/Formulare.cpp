/*
 * Gives the main window's registry one creation function for each of the ten master-data forms,
 * stored under that form's class-name constant. Registering only hands the functions over; a form
 * comes into being when CreateForm runs inside one of them.
 */
#include "app/masterdata/Formulare.h"

#include "app/mainwindow/Formulare.h"
#include "app/masterdata/A30_.h"
#include "app/masterdata/A37_.h"
#include "app/masterdata/A39_.h"
#include "app/masterdata/A44_.h"
#include "app/masterdata/A48_.h"
#include "app/masterdata/A50_.h"
#include "app/masterdata/Abonnements_.h"
#include "app/masterdata/Artikelverwaltung_.h"
#include "app/masterdata/KundenLieferanten_.h"

namespace masterdata {

void formulare_registrieren() {
  session::registriere_modul(mainwindow::kTKundenLieferanten, [] { return CreateForm<TKundenLieferanten>(); });
  session::registriere_modul(mainwindow::kTArtikelverwaltung, [] { return CreateForm<TArtikelverwaltung>(); });
  session::registriere_modul(mainwindow::kTAbonnements, [] { return CreateForm<TAbonnements>(); });
  session::registriere_modul(mainwindow::kTA30, [] { return CreateForm<TA30>(); });
  session::registriere_modul(mainwindow::kTA48, [] { return CreateForm<TA48>(); });
  session::registriere_modul(mainwindow::kTA50, [] { return CreateForm<TA50>(); });
  session::registriere_modul(mainwindow::kTA44, [] { return CreateForm<TA44>(); });
  session::registriere_modul(mainwindow::kTA39, [] { return CreateForm<TA39>(); });
  session::registriere_modul(mainwindow::kTA37, [] { return CreateForm<TA37>(); });
  // TA38 has no include named after it in the list above: its class arrives through one of the
  // other headers, so dropping an include that looks unrelated can break this line.
  session::registriere_modul(mainwindow::kTA38, [] { return CreateForm<TA38>(); });
}

}  // namespace masterdata
