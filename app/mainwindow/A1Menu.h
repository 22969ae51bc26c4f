#pragma once
// What the main menu hands to the desktop (the manual beside the program)
// and its account-export loop.

#include <functional>
#include <string>

namespace mainwindow {

// The manual's path: the program's folder, "Dokumentation", "zr45v2.pdf".
std::string handbuch_pfad();

// The account export into the exchange folder: lauf(start) writes the
// accounts from start on and answers where to go on; it runs from the first
// account and again while it answers neither 0 nor the start it was given.
void konten_austauschen(const std::function<int(int)>& lauf);

// Hands a document to the desktop's opener (os::shell_open); tests replace it.
extern bool (*dokument_oeffnen)(const std::string& path);

}  // namespace mainwindow
