#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>

#include "platform/os/Process.h"
#include "platform/os/TempFolder.h"

namespace os_test {

inline const std::string helper = ZR_OS_TEST_HELPER;

inline std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void write_file(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

// Waits until the helper has written its report; fails the test when the
// helper ends without one. The bound only keeps a broken helper from hanging
// the run.
inline std::string wait_for_report(const std::string& path, os::Process& process) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < give_up) {
    if (std::ifstream(path)) return read_file(path);
    if (!process.running() || process.wait_for(std::chrono::milliseconds(10))) {
      if (std::ifstream(path)) return read_file(path);
      ADD_FAILURE() << "helper ended without a report";
      return {};
    }
  }
  ADD_FAILURE() << "helper gave no report";
  return {};
}

// A fresh folder for each test, removed afterwards.
class ScratchTest : public ::testing::Test {
 protected:
  std::string file(const std::string& name) const { return scratch_.path() + "/" + name; }

  os::TempFolder scratch_{"zr45-os-test-"};
};

}  // namespace os_test
