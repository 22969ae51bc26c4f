#pragma once
// A storage environment that answers every call with the system's own, for
// tests that change one or two answers. The size of a file is not
// forwarded: the base environment asks it by opening the file, as any
// environment without an answer of its own does.

#include <cstdint>
#include <memory>
#include <string>

#include "engine/storage/file/VDRStorageEnv.h"

namespace storage_test {

class forwarding_env : public vdr::storage_env {
 public:
  std::unique_ptr<vdr::env_file> open(const std::string& path, vdr::env_open mode) override {
    return system().open(path, mode);
  }
  bool exists(const std::string& path) override { return system().exists(path); }
  bool is_writable(const std::string& path) override { return system().is_writable(path); }
  void remove(const std::string& path) override { system().remove(path); }
  void rename(const std::string& from, const std::string& to) override { system().rename(from, to); }
  void sync_folder_of(const std::string& path) override { system().sync_folder_of(path); }
  uint64_t free_space(const std::string& path) override { return system().free_space(path); }
  void sleep_ms(int32_t milliseconds) override { system().sleep_ms(milliseconds); }
  uint64_t now_ms() override { return system().now_ms(); }
  uint32_t random(uint32_t below) override { return system().random(below); }
};

}  // namespace storage_test
