// The system's storage environment: a file's sole writer keeps its size
// from its own writes and cuts, which must always be the size the file
// has; once it is no longer the sole writer, the system is asked again.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/storage/file/VDRStorageEnv.h"
#include "platform/os/FileHandle.h"
#include "platform/os/TempFolder.h"

namespace {

TEST(StorageEnv, ASoleWritersSizeIsThatOfTheFileAfterEachOfItsChanges) {
  os::TempFolder folder;
  const std::string path = folder.path() + "/sole.bin";
  vdr::storage_env& env = vdr::storage_env::system();
  const std::unique_ptr<vdr::env_file> file = env.open(path, vdr::env_open::create_new);
  file->set_sole_writer(true);
  const std::vector<uint8_t> bytes(300, 0x6B);
  struct step {
    const char* what;
    std::function<void()> change;
  };
  const step steps[] = {
      {"first write", [&] { file->write_at(bytes.data(), 100, 0); }},
      {"pieces past the end",
       [&] {
         const os::WritePiece pieces[] = {{bytes.data(), 50}, {bytes.data(), 30}};
         file->write_pieces_at(pieces, 120);
       }},
      {"a write inside", [&] { file->write_at(bytes.data(), 10, 50); }},
      {"nothing written far out", [&] { file->write_at(bytes.data(), 0, 5000); }},
      {"no pieces far out", [&] { file->write_pieces_at({}, 7000); }},
      {"cut", [&] { file->truncate(64); }},
      {"grown by a cut", [&] { file->truncate(4096); }},
      {"a write over the end", [&] { file->write_at(bytes.data(), 300, 4000); }},
  };
  for (const step& s : steps) {
    s.change();
    EXPECT_EQ(file->size(), std::filesystem::file_size(path)) << s.what;
  }

  // Another handle changes the file: the sole writer no longer is one.
  const std::unique_ptr<vdr::env_file> other = env.open(path, vdr::env_open::read_write);
  other->truncate(10000);
  file->set_sole_writer(false);
  EXPECT_EQ(file->size(), 10000u);
  other->truncate(20000);
  EXPECT_EQ(file->size(), 20000u);
  file->set_sole_writer(true);
  EXPECT_EQ(file->size(), 20000u);
  file->close();
  other->close();
}

}  // namespace
