#pragma once
// The stand-in data server for tests: started on free loopback ports with a
// data folder of its own, stopped (SIGTERM) when the object goes.

#include <array>
#include <filesystem>
#include <string>

#include "platform/os/Process.h"

class TCustomIniFile;

namespace session::testing {

class StandIn {
 public:
  // Waits at most 20 s for the ready file; throws when it does not come.
  explicit StandIn(const std::filesystem::path& folder);
  ~StandIn();
  StandIn(const StandIn&) = delete;
  StandIn& operator=(const StandIn&) = delete;

  int http = 0;
  std::array<int, 4> ftp{};
  std::string certificate;

  // Points a client at this server: its ports and, in the section
  // computer name + "ZR45Server", the address and the certificate.
  void eintragen(TCustomIniFile& ini) const;

 private:
  os::Process process_;
};

// A loopback port nobody listens on (bound, then released).
int closed_port();

}  // namespace session::testing
