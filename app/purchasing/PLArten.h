#pragma once
// The six kinds of stock voucher: caption, header and position tables,
// document code (print defaults, copies, number offset), help context and
// the texts of the printout.

#include "app/data/B1_.h"
#include "app/data/C1_.h"

namespace purchasing {

struct lagerbeleg_art {
  int art;
  const char* caption;
  TVDRTable TB1::*kopf;
  TVDRTable TC1::*positionen;
  int belegart;
  int hilfe;
  // Printout: title and continuation word, intro text (none: nullptr).
  const char* titel;
  const char* fortsetzung;
  const char* einleitung;
  // The "SNR..." column of the serial numbers this kind fills.
  int mainwindow_slot;
};

// The serial-number slots, as the fields of mainwindow::seriennummern_belege.
enum snr_slot { snr_pl, snr_lp, snr_ls, snr_lv, snr_um };

inline constexpr lagerbeleg_art lagerbeleg_arten[] = {
    {1, "Produktion -> Lager", &TB1::P_L, &TC1::P_LPOS, 85, 76, "Wareneinlieferung Nr. ",
     " zur Wareneinlieferung Nr. ", "Wareneingang aus der Produktion:", snr_pl},
    {2, "Lager -> Produktion", &TB1::L_P, &TC1::L_PPOS, 81, 77, "Warenauslieferung Nr. ", " zur Warenauslieferung Nr. ",
     "Warenausgabe an Produktion:", snr_lp},
    {3, "Schwund", &TB1::L_S, &TC1::L_SPOS, 83, 78, "Schwundmeldung Nr. ", " zur Schwundmeldung Nr. ",
     "Verluste durch Schwund (Diebstahl, Verderben etc.):", snr_ls},
    {4, "Innerbetrieblicher Verbrauch", &TB1::L_V, &TC1::L_VPOS, 82, 80, "Verbrauchsmeldung Nr. ",
     " zur Verbrauchsmeldung Nr. ", "Für den innerbetrieblichen Verbrauch wurden ausgeliefert:", snr_lv},
    {5, "Umwandlung", &TB1::UMW, &TC1::UMWPOS, 84, 81, "Umwandlungsmeldung Nr. ", " zur Umwandlungsmeldung Nr. ",
     "Folgende Lagerartikel werden umgewidmet:", snr_um},
    {8, "Ersatzlieferung", &TB1::L_S, &TC1::L_SPOS, 72, 79, "Ersatzlieferung Nr. ", " zur Ersatzlieferung Nr. ",
     nullptr, snr_ls},
};

// The kind's entry; the first kind for a Tag that is none.
const lagerbeleg_art& lagerbeleg(int art);

}  // namespace purchasing
