#pragma once
// The stand-in company data server as scripts/run.sh starts it: the
// template company seeded, tools/dataserver/dataserver.py as its own
// process on 127.0.0.1 with free ports and its state in
// <data folder>/dataserver, waited for by its ready file, and ZR45.INI
// pointed at it. The process is ended by its id when the object goes.

#include <filesystem>

#include "platform/os/Process.h"

namespace endtoend {

class StandIn {
 public:
  // source: the repository, for the scripts; data: the program's data folder.
  StandIn(const std::filesystem::path& source, const std::filesystem::path& data);
  ~StandIn();
  StandIn(const StandIn&) = delete;
  StandIn& operator=(const StandIn&) = delete;

  std::filesystem::path state() const { return state_; }
  // A file of the server's state, e.g. "companies/ZR00001/zr45v2.vdr".
  std::filesystem::path file(const std::string& relative) const { return state_ / relative; }

 private:
  void stop();

  std::filesystem::path state_;
  os::Process process_;
};

}  // namespace endtoend
