/*
 * Gives each test a fresh temporary folder, removed afterwards unless ZR_KEEP is set in the
 * environment.
 */
#pragma once
// A private folder per test.

#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>
#include <cstdlib>

#include <gtest/gtest.h>

namespace paradox::test {

class FolderTest : public ::testing::Test {
 protected:
  FolderTest() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // Suite, test name and process id keep parallel runs apart.
    folder_ = std::filesystem::temp_directory_path() /
              ("zr_paradox_" + std::string(info->test_suite_name()) + "_" + info->name() + "_" +
               std::to_string(::getpid()));
    // Clears leftovers of an earlier run that had the same process id.
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
  }
  ~FolderTest() override {
    if (!std::getenv("ZR_KEEP")) std::filesystem::remove_all(folder_);
  }

  void touch(const std::string& name, const std::string& contents = "x") const {
    std::ofstream(folder_ / name, std::ios::binary) << contents;
  }

  std::filesystem::path folder_;
};

}  // namespace paradox::test
