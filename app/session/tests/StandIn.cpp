/*
 * Runs the Python data server as a child process for as long as a StandIn object lives. The
 * constructor blocks until the server has written its ready file, then picks the ports and the
 * certificate out of that text into the public fields. eintragen turns those fields into ini
 * entries, so it needs a fully built object. closed_port stands apart and needs no server.
 */
#include "app/session/tests/StandIn.h"

#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "platform/os/Identity.h"
#include "platform/rtl/IniFile.h"

namespace session::testing {
namespace {

std::string read_all(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The exception carries the whole text, so a failed start shows what the server wrote.
int number(const std::string& text, const std::regex& pattern, int group = 1) {
  std::smatch match;
  if (!std::regex_search(text, match, pattern)) throw std::runtime_error("ready file: " + text);
  return std::stoi(match[group]);
}

}  // namespace

StandIn::StandIn(const std::filesystem::path& folder)
    : process_(os::Process::start({ZR_SYSTEM_PYTHON, ZR_DATASERVER, "--data", folder.string(),
                                   "--host", "127.0.0.1", "--http-port", "0", "--ftp-ports",
                                   "0,0,0,0", "--ready-file", (folder / "ready.json").string()})) {
  const std::filesystem::path ready = folder / "ready.json";
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!std::filesystem::exists(ready)) {
    // Watching the process as well ends the wait within one 50 ms step when the server exits
    // early, not after the full 20 s.
    if (std::chrono::steady_clock::now() > deadline || !process_.running()) {
      throw std::runtime_error("the stand-in data server did not start");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  const std::string text = read_all(ready);
  http = number(text, std::regex("\"http\": *(\\d+)"));
  std::smatch ports;
  if (!std::regex_search(text, ports,
                         std::regex("\"ftp\": *\\[(\\d+), *(\\d+), *(\\d+), *(\\d+)\\]"))) {
    throw std::runtime_error("ready file: " + text);
  }
  // Group 0 is the whole match, so port i sits in group i + 1.
  for (size_t i = 0; i < 4; ++i) ftp[i] = std::stoi(ports[i + 1]);
  std::smatch cert;
  if (!std::regex_search(text, cert, std::regex("\"certificate\": *\"([^\"]+)\""))) {
    throw std::runtime_error("ready file: " + text);
  }
  certificate = cert[1];
}

StandIn::~StandIn() {
  ::kill(process_.pid(), SIGTERM);
  // SIGTERM gives the server ten seconds to finish; after that it is killed, and the last wait
  // collects the ended process.
  if (!process_.wait_for(std::chrono::seconds(10))) {
    process_.kill();
    process_.wait();
  }
}

void StandIn::eintragen(TCustomIniFile& ini) const {
  ini.WriteInteger("Ports", "Http", http);
  const char* keys[] = {"Ftp1", "Ftp2", "Ftp3", "Ftp4"};
  for (size_t i = 0; i < 4; ++i) ini.WriteInteger("Ports", keys[i], ftp[i]);
  const std::string section = os::computer_name() + "ZR45Server";
  ini.WriteString(section, "IP", "localhost");
  ini.WriteString(section, "Zertifikat", certificate);
}

int closed_port() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  // The zeroed sin_port makes bind choose a free port, which getsockname then reads back.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t size = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
  ::close(fd);
  return ntohs(address.sin_port);
}

}  // namespace session::testing
