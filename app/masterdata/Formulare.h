#pragma once
// The master-data forms, registered by class name for the main window.

namespace masterdata {

void formulare_registrieren();

}  // namespace masterdata
