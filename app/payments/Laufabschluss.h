#pragma once
// A payment run commits its bookings first and puts its file in place after
// (Dateiablage.h); a run ended between the two is finished at the next open
// of its window, so that no file lies in place whose payments are open and
// no payments are flagged whose file is missing.

#include <functional>
#include <string>
#include <vector>

namespace payments {

// Whether the run of that number was committed: only a committed run flags
// payments with its number.
bool lauf_gebucht(const std::string& nummer);

// Every draft beside the Zielpfad of a run in kopftabelle or beside one of
// weitere_ziele: a committed run's goes into place, any other goes. Raises
// EWriteError when a file cannot be put in place.
void laeufe_nachholen(const std::string& kopftabelle, const std::vector<std::string>& weitere_ziele = {});
// The same for runs that tell by gebucht(number) whether they were committed.
void laeufe_nachholen(const std::string& kopftabelle, const std::function<bool(const std::string&)>& gebucht);

}  // namespace payments
