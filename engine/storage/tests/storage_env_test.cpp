// The system's storage environment: a file's sole writer keeps its size
// and first bytes from its own writes, reads and cuts, which must always be
// what the file has; once it is no longer the sole writer, the system is
// asked again.

#include <gtest/gtest.h>

#include <cstdint>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/storage/file/VDRStorageEnv.h"
#include "platform/os/FileHandle.h"
#include "platform/os/TempFolder.h"

namespace {

// What the file holds at offset, as many bytes as it has up to count.
std::vector<uint8_t> held(const std::string& path, uint64_t offset, size_t count) {
  std::ifstream in(path, std::ios::binary);
  in.seekg(static_cast<std::streamoff>(offset));
  std::vector<uint8_t> bytes(count);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(count));
  bytes.resize(in ? count : static_cast<size_t>(std::max<std::streamsize>(in.gcount(), 0)));
  return bytes;
}

// After every change of its own, a sole writer's size and reads (of its
// first bytes above all, which it keeps) are those of the file.
TEST(StorageEnv, ASoleWritersSizeAndReadsAreThoseOfTheFileAfterEachOfItsChanges) {
  os::TempFolder folder;
  const std::string path = folder.path() + "/sole.bin";
  vdr::storage_env& env = vdr::storage_env::system();
  const std::unique_ptr<vdr::env_file> file = env.open(path, vdr::env_open::create_new);
  file->set_sole_writer(true);
  std::vector<uint8_t> bytes(700);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7 + 1);
  struct step {
    const char* what;
    std::function<void()> change;
  };
  const step steps[] = {
      {"first write", [&] { file->write_at(bytes.data(), 100, 0); }},
      {"pieces past the end, after a gap",
       [&] {
         const os::WritePiece pieces[] = {{bytes.data() + 300, 50}, {bytes.data() + 400, 30}};
         file->write_pieces_at(pieces, 120);
       }},
      {"a write inside", [&] { file->write_at(bytes.data() + 200, 10, 50); }},
      {"the gap written", [&] { file->write_at(bytes.data() + 600, 20, 100); }},
      {"nothing written far out", [&] { file->write_at(bytes.data(), 0, 5000); }},
      {"no pieces far out", [&] { file->write_pieces_at({}, 7000); }},
      {"cut", [&] { file->truncate(64); }},
      {"grown by a cut", [&] { file->truncate(4096); }},
      {"a write over the end", [&] { file->write_at(bytes.data(), 300, 4000); }},
      {"a write over the first bytes and beyond", [&] { file->write_at(bytes.data() + 1, 650, 0); }},
      {"cut inside the first bytes", [&] { file->truncate(300); }},
  };
  const std::pair<uint64_t, size_t> reads[] = {{0, 76}, {0, 600}, {50, 20}, {96, 30}, {376, 4}, {290, 40}};
  for (const step& s : steps) {
    s.change();
    EXPECT_EQ(file->size(), std::filesystem::file_size(path)) << s.what;
    for (const auto& [offset, count] : reads) {
      std::vector<uint8_t> got(count);
      got.resize(file->read_at(got.data(), count, offset));
      EXPECT_EQ(got, held(path, offset, count)) << s.what << ": " << count << " at " << offset;
    }
  }

  // Another handle changes the file: the sole writer no longer is one.
  const std::unique_ptr<vdr::env_file> other = env.open(path, vdr::env_open::read_write);
  const uint8_t changed[4] = {9, 8, 7, 6};
  other->write_at(changed, sizeof changed, 0);
  other->truncate(10000);
  file->set_sole_writer(false);
  EXPECT_EQ(file->size(), 10000u);
  uint8_t got[4] = {};
  ASSERT_EQ(file->read_at(got, sizeof got, 0), sizeof got);
  EXPECT_EQ(std::vector<uint8_t>(got, got + 4), std::vector<uint8_t>(changed, changed + 4));
  other->truncate(20000);
  EXPECT_EQ(file->size(), 20000u);
  file->set_sole_writer(true);
  EXPECT_EQ(file->size(), 20000u);
  file->close();
  other->close();
}

}  // namespace
