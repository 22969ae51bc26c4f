#pragma once
// What the client's tests against the stand-in data server share: a client
// pointed at the server, a fake conversion tool that records how it was
// started, and a port where nothing listens.

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/session/D_O1_Server.h"
#include "platform/net/tests/NetTestSupport.h"

namespace session_test {

namespace fs = std::filesystem;

// A loopback port that was free a moment ago; nothing listens on it.
inline int closed_port() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t size = sizeof address;
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
  close(fd);
  return ntohs(address.sin_port);
}

inline void point_at(TD_O1Server& client, const net_test::DataServer& server) {
  client.serverip = "localhost";
  client.httpPort1 = server.http;
  client.ftpPort1 = server.ftp.at(0);
  client.ftpPort2 = server.ftp.at(1);
  client.ftpPort3 = server.ftp.at(2);
  client.ftpPort4 = server.ftp.at(3);
  client.zugang.tls.ca_file = server.certificate.string();
  client.compname = "PC07";
  client.username = "anna";
}

// A conversion tool that appends its working folder and arguments to
// "<program>.log", one invocation a block.
inline fs::path fake_conversion_tool(const fs::path& folder) {
  const fs::path tool = folder / "tableconv";
  net_test::write_file(tool,
                       "#!/bin/sh\n"
                       "{ printf 'cwd=%s\\n' \"$PWD\"; for a in \"$@\"; do printf 'arg=%s\\n' \"$a\"; done;"
                       " echo end; } >> \"$0.log\"\n");
  fs::permissions(tool, fs::perms::owner_all);
  return tool;
}

// The names of the regular files in folder, sorted.
inline std::vector<std::string> dateien(const fs::path& folder) {
  std::vector<std::string> names;
  if (!fs::is_directory(folder)) return names;
  for (const auto& entry : fs::directory_iterator(folder))
    if (entry.is_regular_file()) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// What a command prints.
inline std::string ausgabe(const std::string& command) {
  std::string text;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return text;
  char buffer[512];
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, n);
  pclose(pipe);
  return text;
}

}  // namespace session_test
