#pragma once
// The settings forms, registered by class name for the main window.

namespace settings {

void formulare_registrieren();

}  // namespace settings
