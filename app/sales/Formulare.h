#pragma once
// The sales document forms, registered by class name for the main window.

namespace sales {

void formulare_registrieren();

}  // namespace sales
