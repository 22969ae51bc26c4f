#pragma once
// What the start's tests add to the client's: ZR45.INI pointed at the
// stand-in data server, as scripts/run.sh writes it.

#include <string>

#include "app/session/tests/SessionTestSupport.h"
#include "platform/os/Identity.h"
#include "platform/rtl/IniFile.h"

namespace session_test {

// The server's ports, and in the section computer name + "ZR45Server" its
// address and certificate.
inline void eintragen(TCustomIniFile& ini, const net_test::DataServer& server) {
  ini.WriteInteger("Ports", "Http", server.http);
  const char* keys[] = {"Ftp1", "Ftp2", "Ftp3", "Ftp4"};
  for (size_t i = 0; i < 4; ++i) ini.WriteInteger("Ports", keys[i], server.ftp.at(i));
  const std::string section = os::computer_name() + "ZR45Server";
  ini.WriteString(section, "IP", "localhost");
  ini.WriteString(section, "Zertifikat", server.certificate.string());
}

}  // namespace session_test
