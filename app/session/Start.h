#pragma once
// The start of the program ZR45V2: the workstation checks, one instance
// per user, the start windows under the splash, the message loop, and the
// check of the working folder at the end.

#include <functional>
#include <string>
#include <vector>

namespace session {

inline constexpr const char* instanz_name = "ZR45Mutex";

// What the start checks ask of the workstation; tests replace it.
struct Arbeitsplatz {
  std::function<std::vector<std::string>()> drucker;
  std::function<bool()> tcpip;
  // The printers of the print system and the TCP/IP check of this machine.
  static Arbeitsplatz dieser();
};

// The printer and network checks: each failing one shows its message and
// asks the program to end (a pending quit, Application->Terminate).
void startpruefungen(const Arbeitsplatz& platz);

// The whole run after the application object exists; ports are the port
// parameters of the command line. Answers the process's exit code.
int programmlauf(const Arbeitsplatz& platz, const std::vector<std::string>& ports);

}  // namespace session
