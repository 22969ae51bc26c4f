#pragma once
// The purchasing forms, registered by class name for the main window.

namespace purchasing {

void formulare_registrieren();

}  // namespace purchasing
