#pragma once
// What the main menu hands to the desktop: the manual beside the program.

#include <string>

namespace mainwindow {

// The manual's path: the program's folder, "Dokumentation", "zr45v2.pdf".
std::string handbuch_pfad();

// Hands a document to the desktop's opener (os::shell_open); tests replace it.
extern bool (*dokument_oeffnen)(const std::string& path);

}  // namespace mainwindow
