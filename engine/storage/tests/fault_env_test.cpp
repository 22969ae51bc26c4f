// The fault environment under the crash and I/O-error tests: a fault lands
// on the planned call of the kind it counts, a crash leaves what its mode
// says reached the disk, and a read-only file cannot be written. A fault
// here would let those tests pass without testing anything.

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "engine/storage/testing/FaultEnv.h"
#include "platform/os/OsError.h"
#include "platform/os/TempFolder.h"

namespace {

using storage_test::crash_mode;
using storage_test::fault_counting;
using storage_test::fault_env;
using storage_test::fault_kind;
using storage_test::fault_plan;

std::string contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The errno a call fails with, 0 when it succeeds.
template <class Call>
int error_of(Call&& call) {
  try {
    call();
  } catch (const os::OsError& e) {
    return e.code();
  }
  return 0;
}

struct counting_case {
  const char* name;
  fault_plan plan;
  std::vector<int> errors;  // per step: create, write (grows), sync, write in place, write (grows)
};

TEST(FaultEnv, TheFaultLandsOnThePlannedCallOfTheKindItCounts) {
  const counting_case cases[] = {
      {"second write fails once", storage_test::failing_write(2, ENOSPC), {0, 0, 0, ENOSPC, 0}},
      {"third change is the sync", {fault_kind::io_error, 3}, {0, 0, EIO, 0, 0}},
      {"disk full from the sync on", {fault_kind::disk_full, 3}, {0, 0, 0, 0, ENOSPC}},
      {"no plan", {}, {0, 0, 0, 0, 0}},
  };
  for (const counting_case& c : cases) {
    SCOPED_TRACE(c.name);
    os::TempFolder folder;
    const std::string path = folder.path() + "/f";
    fault_env env(c.plan);
    std::unique_ptr<vdr::env_file> file;
    const std::vector<int> errors = {
        error_of([&] { file = env.open(path, vdr::env_open::create_new); }),
        error_of([&] { file->write_at("abcd", 4, 0); }),
        error_of([&] { file->sync(); }),
        error_of([&] { file->write_at("ABCD", 4, 0); }),
        error_of([&] { file->write_at("efgh", 4, 4); }),
    };
    EXPECT_EQ(errors, c.errors);
    EXPECT_EQ(env.events(), 5);
    EXPECT_EQ(env.writes(), 3);
    EXPECT_EQ(env.syncs(), c.errors[2] == 0 ? 1 : 0);
    EXPECT_FALSE(env.crashed());
  }
}

struct crash_case {
  crash_mode mode;
  const char* left;  // the file after the crash
};

// "aaaa" synced, then "bbbb" over it and "cc" behind it unsynced; the
// crash comes with the write of "dddd" at the start.
TEST(FaultEnv, ACrashLeavesWhatItsModeSaysReachedTheDisk) {
  const crash_case cases[] = {
      {crash_mode::lose_unsynced, "aaaa"},
      {crash_mode::keep_unsynced, "bbbbcc"},
      {crash_mode::torn_write, "ddbbcc"},
  };
  for (const crash_case& c : cases) {
    SCOPED_TRACE(c.left);
    os::TempFolder folder;
    const std::string path = folder.path() + "/f";
    fault_env env(storage_test::crash_at_write(4, c.mode));
    const auto file = env.open(path, vdr::env_open::create_new);
    env.sync_folder_of(path);
    file->write_at("aaaa", 4, 0);
    file->sync();
    file->write_at("bbbb", 4, 0);
    file->write_at("cc", 2, 4);
    EXPECT_EQ(error_of([&] { file->write_at("dddd", 4, 0); }), EIO);
    EXPECT_TRUE(env.crashed());
    EXPECT_TRUE(env.fired());
    EXPECT_EQ(contents(path), c.left);
    EXPECT_EQ(error_of([&] { (void)env.exists(path); }), EIO) << "a crashed machine answers nothing";
  }
}

TEST(FaultEnv, ACrashLosingUnsyncedWritesLosesFilesWhoseFolderWasNotSynced) {
  for (const bool folderSynced : {false, true}) {
    SCOPED_TRACE(folderSynced ? "folder synced" : "folder not synced");
    os::TempFolder folder;
    const std::string path = folder.path() + "/neu";
    fault_env env;
    const auto file = env.open(path, vdr::env_open::create_new);
    file->write_at("x", 1, 0);
    file->sync();
    if (folderSynced) env.sync_folder_of(path);
    env.crash();
    EXPECT_EQ(std::filesystem::exists(path), folderSynced);
  }
}

TEST(FaultEnv, AReadOnlyFileOpensOnlyForReading) {
  os::TempFolder folder;
  const std::string path = folder.path() + "/f";
  std::ofstream(path) << "x";
  fault_env env;
  env.make_read_only(path);
  EXPECT_FALSE(env.is_writable(path));
  EXPECT_EQ(error_of([&] { (void)env.open(path, vdr::env_open::read_write); }), EACCES);
  char byte = 0;
  EXPECT_EQ(env.open(path, vdr::env_open::read_only)->read_at(&byte, 1, 0), 1u);
  EXPECT_EQ(env.reads(), 1);
  EXPECT_EQ(env.writes(), 0);
}

}  // namespace
