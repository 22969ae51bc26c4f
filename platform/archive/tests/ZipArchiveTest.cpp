#include "platform/archive/ZipArchive.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <functional>
#include <fstream>
#include <memory>

#include "platform/archive/ArchiveError.h"

namespace archive {
namespace {

namespace fs = std::filesystem;

void write_file(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Runs a command and gives its output and exit status.
std::pair<std::string, int> run(const std::string& command) {
  std::string output;
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return {"", -1};
  std::array<char, 4096> buffer;
  while (std::fgets(buffer.data(), buffer.size(), pipe) != nullptr) output += buffer.data();
  return {output, ::pclose(pipe)};
}

bool have_unzip() { return run("command -v unzip").second == 0; }

std::vector<std::string> names_of(const fs::path& archive) {
  std::vector<std::string> names;
  for (const zip_entry& entry : list_entries(archive)) names.push_back(entry.name);
  std::sort(names.begin(), names.end());
  return names;
}

// Builds an archive with libzip directly, for entries our writer would
// never make (paths, links).
void raw_archive(const fs::path& archive, const std::vector<std::pair<std::string, std::string>>& entries,
                 const std::string& link_name = "") {
  int code = 0;
  zip_t* handle = zip_open(archive.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  ASSERT_NE(handle, nullptr);
  static std::vector<std::unique_ptr<std::string>> keep;
  for (const auto& [name, bytes] : entries) {
    keep.push_back(std::make_unique<std::string>(bytes));
    zip_source_t* source = zip_source_buffer(handle, keep.back()->data(), keep.back()->size(), 0);
    ASSERT_GE(zip_file_add(handle, name.c_str(), source, ZIP_FL_OVERWRITE), 0);
  }
  if (!link_name.empty()) {
    keep.push_back(std::make_unique<std::string>("/etc/passwd"));
    zip_source_t* source = zip_source_buffer(handle, keep.back()->data(), keep.back()->size(), 0);
    const zip_int64_t index = zip_file_add(handle, link_name.c_str(), source, 0);
    ASSERT_GE(index, 0);
    ASSERT_EQ(zip_file_set_external_attributes(handle, index, 0, ZIP_OPSYS_UNIX, (S_IFLNK | 0777u) << 16), 0);
  }
  ASSERT_EQ(zip_close(handle), 0);
}

class ZipArchiveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("zr_archive_" + std::to_string(::getpid()) + "_" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder_);
    fs::create_directories(folder_ / "in");
    fs::create_directories(folder_ / "out");
  }
  void TearDown() override {
    fs::remove_all(folder_);
  }
  fs::path folder_;
};

TEST_F(ZipArchiveTest, FolderByMaskWithoutSubfoldersRoundTripsAndPassesUnzip) {
  write_file(folder_ / "in" / "10001.kto", "1;Meier\r\n");
  write_file(folder_ / "in" / "20002.KTO", "2;\xE4rger\r\n");
  write_file(folder_ / "in" / "notiz.txt", "nicht dabei");
  fs::create_directories(folder_ / "in" / "sub.kto");
  write_file(folder_ / "in" / "sub.kto" / "30003.kto", "tiefer");
  const fs::path target = folder_ / "in" / "kto.zip";

  zip_writer writer(target);
  EXPECT_EQ(writer.add_folder(folder_ / "in", "*.kto"), 2);
  writer.close();

  EXPECT_EQ(names_of(target), (std::vector<std::string>{"10001.kto", "20002.KTO"}));
  const auto written = extract_all(target, folder_ / "out");
  EXPECT_EQ(written.size(), 2u);
  EXPECT_EQ(read_file(folder_ / "out" / "20002.KTO"), "2;\xE4rger\r\n");
  EXPECT_EQ(read_file(folder_ / "out" / "10001.kto"), "1;Meier\r\n");
  // No temporary file is left beside the archive.
  int beside = 0;
  for (const auto& item : fs::directory_iterator(folder_ / "in")) beside += item.path().filename().string().rfind("kto.zip", 0) == 0;
  EXPECT_EQ(beside, 1);

  if (!have_unzip()) GTEST_SKIP() << "unzip is not installed: the archive is not checked by an outside tool";
  const auto [listing, listed] = run("unzip -l '" + target.string() + "'");
  EXPECT_EQ(listed, 0) << listing;
  EXPECT_NE(listing.find("10001.kto"), std::string::npos) << listing;
  EXPECT_NE(listing.find("20002.KTO"), std::string::npos) << listing;
  EXPECT_EQ(listing.find("30003.kto"), std::string::npos) << listing;
  EXPECT_NE(listing.find("2 files"), std::string::npos) << listing;
  const auto [tested, ok] = run("unzip -t '" + target.string() + "'");
  EXPECT_EQ(ok, 0) << tested;
  EXPECT_NE(tested.find("No errors detected"), std::string::npos) << tested;
}

TEST_F(ZipArchiveTest, EntryNamesLoseTheirFoldersAndTheSameNameReplaces) {
  write_file(folder_ / "in" / "a.txt", "erste");
  write_file(folder_ / "in" / "b.txt", "zweite");
  const fs::path target = folder_ / "x.zip";
  zip_writer writer(target);
  writer.add_file(folder_ / "in" / "a.txt", "../../etc/a.txt");
  writer.add_file(folder_ / "in" / "b.txt", "ordner\\a.txt");
  writer.add_bytes("c/d/e.txt", "bytes");
  EXPECT_EQ(writer.entry_names(), (std::vector<std::string>{"a.txt", "e.txt"}));
  writer.close();
  extract_all(target, folder_ / "out");
  EXPECT_EQ(read_file(folder_ / "out" / "a.txt"), "zweite");
  EXPECT_EQ(read_file(folder_ / "out" / "e.txt"), "bytes");
}

TEST(ZipEntryName, PlainNames) {
  const std::vector<std::pair<std::string, std::string>> kept = {
      {"x", "x"}, {"../x", "x"}, {"a/b", "b"}, {"a\\b", "b"}, {"/abs/c.kto", "c.kto"}, {"..x", "..x"}};
  for (const auto& [given, plain] : kept) EXPECT_EQ(plain_entry_name(given), plain) << given;
  for (const std::string bad : {"", ".", "..", "a/..", "a/", "a\\."}) {
    try {
      plain_entry_name(bad);
      ADD_FAILURE() << "accepted \"" << bad << "\"";
    } catch (const ArchiveError& error) {
      EXPECT_EQ(error.code(), ArchiveErrorCode::bad_name) << bad;
    }
  }
}

TEST_F(ZipArchiveTest, ExtractionPutsEveryEntryDirectlyIntoTheFolder) {
  const fs::path source = folder_ / "fremd.zip";
  raw_archive(source, {{"../flucht.txt", "1"}, {"a/b/tief.txt", "2"}, {"ordner/", ""}, {"flach.txt", "3"}});
  const auto written = extract_all(source, folder_ / "out");
  EXPECT_EQ(written.size(), 3u);
  EXPECT_EQ(read_file(folder_ / "out" / "flucht.txt"), "1");
  EXPECT_EQ(read_file(folder_ / "out" / "tief.txt"), "2");
  EXPECT_EQ(read_file(folder_ / "out" / "flach.txt"), "3");
  EXPECT_FALSE(fs::exists(folder_ / "flucht.txt"));
  EXPECT_FALSE(fs::exists(folder_ / "out" / "a"));
  EXPECT_FALSE(fs::exists(folder_ / "out" / "ordner"));
}

TEST_F(ZipArchiveTest, ArchiveWithALinkIsRefusedBeforeAnythingIsWritten) {
  const fs::path source = folder_ / "link.zip";
  raw_archive(source, {{"davor.txt", "1"}}, "verweis");
  try {
    extract_all(source, folder_ / "out");
    FAIL() << "a link was extracted";
  } catch (const ArchiveError& error) {
    EXPECT_EQ(error.code(), ArchiveErrorCode::link);
  }
  EXPECT_TRUE(fs::is_empty(folder_ / "out"));
}

TEST_F(ZipArchiveTest, FailedWriteKeepsThePreviousArchiveAndLeavesNoTemporaryFile) {
  write_file(folder_ / "in" / "a.txt", "alt");
  const fs::path target = folder_ / "in" / "kto.zip";
  {
    zip_writer first(target);
    first.add_file(folder_ / "in" / "a.txt", "a.txt");
    first.close();
  }
  const std::string before = read_file(target);

  // A source that vanished before the archive is closed.
  write_file(folder_ / "in" / "b.txt", "neu");
  zip_writer vanished(target);
  vanished.add_file(folder_ / "in" / "b.txt", "b.txt");
  fs::remove(folder_ / "in" / "b.txt");
  try {
    vanished.close();
    FAIL() << "close succeeded without its source";
  } catch (const ArchiveError& error) {
    EXPECT_EQ(error.code(), ArchiveErrorCode::read);
  }
  EXPECT_EQ(read_file(target), before);

  // Targets that cannot be written: a folder in the way of the rename and a
  // missing parent folder.
  fs::create_directories(folder_ / "in" / "ordner.zip" / "inhalt");
  for (const fs::path& blocked : {folder_ / "in" / "ordner.zip", folder_ / "in" / "fehlt" / "x.zip"}) {
    zip_writer writer(blocked);
    writer.add_file(folder_ / "in" / "a.txt", "a.txt");
    try {
      writer.close();
      ADD_FAILURE() << "wrote " << blocked;
    } catch (const ArchiveError& error) {
      EXPECT_EQ(error.code(), ArchiveErrorCode::write) << blocked;
    }
  }
  EXPECT_TRUE(fs::is_directory(folder_ / "in" / "ordner.zip" / "inhalt"));
  fs::remove_all(folder_ / "in" / "ordner.zip");
  std::vector<std::string> left;
  for (const auto& item : fs::directory_iterator(folder_ / "in")) left.push_back(item.path().filename().string());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"a.txt", "kto.zip"}));
}

TEST_F(ZipArchiveTest, ErrorsCarryTheirCodes) {
  write_file(folder_ / "kaputt.zip", "kein Archiv");
  struct refused {
    const char* what;
    std::function<void()> call;
    ArchiveErrorCode code;
  };
  const std::vector<refused> cases = {
      {"missing archive", [&] { list_entries(folder_ / "fehlt.zip"); }, ArchiveErrorCode::open},
      {"no zip", [&] { list_entries(folder_ / "kaputt.zip"); }, ArchiveErrorCode::open},
      {"missing file", [&] { zip_writer(folder_ / "y.zip").add_file(folder_ / "fehlt.txt", "x"); },
       ArchiveErrorCode::read},
      {"missing folder", [&] { zip_writer(folder_ / "y.zip").add_folder(folder_ / "fehlt", "*"); },
       ArchiveErrorCode::read},
      {"folder as entry name", [&] { zip_writer(folder_ / "y.zip").add_bytes("a/", "x"); },
       ArchiveErrorCode::bad_name},
  };
  for (const refused& item : cases) {
    try {
      item.call();
      ADD_FAILURE() << item.what << ": no error";
    } catch (const ArchiveError& error) {
      EXPECT_EQ(error.code(), item.code) << item.what;
    }
  }
  EXPECT_FALSE(fs::exists(folder_ / "y.zip"));
}

// Every name in folder, hidden ones included.
std::vector<std::string> listing(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& item : fs::directory_iterator(folder)) names.push_back(item.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

ArchiveErrorCode refusal_of(const std::function<void()>& call) {
  try {
    call();
  } catch (const ArchiveError& error) {
    return error.code();
  }
  ADD_FAILURE() << "nothing was refused";
  return ArchiveErrorCode::open;
}

// Overwrites the uncompressed size of the entry at local_offset in its
// local header and in its central record.
void declare_size(const fs::path& archive, std::uint32_t local_offset, std::uint32_t size) {
  std::string bytes = read_file(archive);
  const std::size_t central = bytes.rfind(std::string("PK\x01\x02", 4));
  ASSERT_NE(central, std::string::npos);
  for (int i = 0; i < 4; ++i) {
    bytes[local_offset + 22 + i] = static_cast<char>((size >> (8 * i)) & 0xFF);
    bytes[central + 24 + i] = static_cast<char>((size >> (8 * i)) & 0xFF);
  }
  write_file(archive, bytes);
}

TEST_F(ZipArchiveTest, LimitsPassedByTheCallerAreHonouredAndARefusalLeavesNothing) {
  constexpr std::uint64_t mib = 1 << 20;
  struct limit_case {
    const char* what;
    std::vector<std::uint64_t> sizes;
    extract_limits limits;
    bool refused;
  };
  const std::vector<limit_case> cases = {
      {"one entry past its limit", {4 * mib}, {8 * mib, 2 * mib}, true},
      {"entries together past the total", {3 * mib, 3 * mib}, {5 * mib, 4 * mib}, true},
      {"far past both", {64 * mib}, {1 * mib, 1 * mib}, true},
      {"exactly at both", {3 * mib, 3 * mib}, {6 * mib, 3 * mib}, false},
  };
  for (const limit_case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(folder_ / "out");
    fs::create_directories(folder_ / "out");
    write_file(folder_ / "out" / "alt.txt", "bleibt");
    std::vector<std::pair<std::string, std::string>> entries;
    for (std::size_t i = 0; i < c.sizes.size(); ++i)
      entries.emplace_back("n" + std::to_string(i) + ".bin", std::string(c.sizes[i], '\0'));
    const fs::path source = folder_ / "nullen.zip";
    raw_archive(source, entries);
    ASSERT_LT(fs::file_size(source), 512 * 1024u);  // zeros pack small
    if (c.refused) {
      EXPECT_EQ(refusal_of([&] { extract_all(source, folder_ / "out", c.limits); }), ArchiveErrorCode::too_large);
      EXPECT_EQ(listing(folder_ / "out"), (std::vector<std::string>{"alt.txt"}));
    } else {
      EXPECT_EQ(extract_all(source, folder_ / "out", c.limits).size(), c.sizes.size());
      EXPECT_EQ(listing(folder_ / "out"), (std::vector<std::string>{"alt.txt", "n0.bin", "n1.bin"}));
      EXPECT_EQ(fs::file_size(folder_ / "out" / "n1.bin"), c.sizes[1]);
    }
  }
}

TEST(ExtractLimits, TheRatioToTheArchiveLowersTheLimitsDownToTheFloor) {
  constexpr std::uint64_t mib = 1 << 20;
  const extract_limits limits{1024 * mib, 512 * mib, 100, 16 * mib};
  struct ratio_case {
    std::uint64_t archive, total, entry;
  };
  const ratio_case cases[] = {
      {1000, 16 * mib, 16 * mib},              // the floor
      {1 * mib, 100 * mib, 100 * mib},         // the ratio
      {8 * mib, 800 * mib, 512 * mib},         // the entry's absolute limit
      {1024 * mib, 1024 * mib, 512 * mib},     // the absolute limits
      {UINT64_MAX / 2, 1024 * mib, 512 * mib}, // no overflow
  };
  for (const ratio_case& c : cases) {
    const extract_limits got = limits.for_archive(c.archive);
    EXPECT_EQ(got.total, c.total) << c.archive;
    EXPECT_EQ(got.entry, c.entry) << c.archive;
  }
  // The defaults: a 1 MB archive may not write a GiB.
  EXPECT_LT(extract_limits{}.for_archive(1000 * 1000).total, std::uint64_t{1} << 30);
}

TEST_F(ZipArchiveTest, AnArchiveExpandingPastItsRatioIsRefused) {
  // 64 MiB of zeros pack to some 64 KiB, a thousand times less.
  const fs::path source = folder_ / "bombe.zip";
  raw_archive(source, {{"bombe.bin", std::string(64 << 20, '\0')}});
  write_file(folder_ / "out" / "alt.txt", "bleibt");
  const extract_limits limits{std::uint64_t{16} << 30, std::uint64_t{8} << 30, 100, 1 << 20};
  EXPECT_EQ(refusal_of([&] { extract_all(source, folder_ / "out", limits); }), ArchiveErrorCode::too_large);
  EXPECT_EQ(listing(folder_ / "out"), (std::vector<std::string>{"alt.txt"}));
  // With the ratio of the data it holds, it is extracted.
  const extract_limits roomy{std::uint64_t{16} << 30, std::uint64_t{8} << 30, 2000, 1 << 20};
  EXPECT_EQ(extract_all(source, folder_ / "out", roomy).size(), 1u);
}

TEST_F(ZipArchiveTest, AnEntryYieldingMoreThanItDeclaresIsRefused) {
  // 64 MiB of zeros whose headers claim 1 KiB: within the limit by what it
  // says, far past it by what it holds.
  const fs::path source = folder_ / "luege.zip";
  raw_archive(source, {{"luege.bin", std::string(64 << 20, '\0')}});
  declare_size(source, 0, 1024);
  write_file(folder_ / "out" / "alt.txt", "bleibt");
  // libzip hands out every byte the data hold, whatever the header says:
  // only the count of the bytes written stops it.
  EXPECT_EQ(refusal_of([&] { extract_all(source, folder_ / "out", {1 << 20, 1 << 20}); }), ArchiveErrorCode::too_large);
  EXPECT_EQ(listing(folder_ / "out"), (std::vector<std::string>{"alt.txt"}));
  EXPECT_EQ(read_file(folder_ / "out" / "alt.txt"), "bleibt");
}

TEST_F(ZipArchiveTest, DamagedOrAmbiguousArchivesLeaveTheFolderAsItWas) {
  const std::string payload(20000, 'k');
  const fs::path whole = folder_ / "ganz.zip";
  raw_archive(whole, {{"k1.kto", payload}, {"k2.kto", payload}, {"k3.kto", payload}});
  const std::string bytes = read_file(whole);
  // The third member's compressed data, after its local header.
  const std::size_t third = bytes.find(std::string("PK\x03\x04", 4), bytes.find("k2.kto") + 6);
  ASSERT_NE(third, std::string::npos);
  const auto field = [&](std::size_t at) {
    return static_cast<std::size_t>(static_cast<unsigned char>(bytes[at])) +
           256 * static_cast<std::size_t>(static_cast<unsigned char>(bytes[at + 1]));
  };
  const std::size_t data = third + 30 + field(third + 26) + field(third + 28);
  std::string corrupt = bytes;
  for (std::size_t i = data; i < data + 16; ++i) corrupt[i] = static_cast<char>(corrupt[i] ^ 0x5A);

  struct damaged_case {
    const char* what;
    std::function<void(const fs::path&)> make;
  };
  const std::vector<damaged_case> cases = {
      {"empty", [](const fs::path& p) { write_file(p, ""); }},
      {"truncated", [&](const fs::path& p) { write_file(p, bytes.substr(0, bytes.size() / 2)); }},
      {"random", [](const fs::path& p) {
         std::string noise(4096, '\0');
         std::uint32_t state = 7;
         for (char& c : noise) c = static_cast<char>((state = state * 1103515245u + 12345u) >> 24);
         write_file(p, noise);
       }},
      {"third member corrupt", [&](const fs::path& p) { write_file(p, corrupt); }},
      {"one plain name twice", [](const fs::path& p) { raw_archive(p, {{"a/x.kto", "eins"}, {"b/x.kto", "zwei"}}); }},
  };
  for (const damaged_case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(folder_ / "out");
    fs::create_directories(folder_ / "out");
    write_file(folder_ / "out" / "k1.kto", "alt");
    const fs::path source = folder_ / "kaputt.zip";
    c.make(source);
    EXPECT_THROW(extract_all(source, folder_ / "out"), ArchiveError);
    EXPECT_EQ(listing(folder_ / "out"), (std::vector<std::string>{"k1.kto"}));
    EXPECT_EQ(read_file(folder_ / "out" / "k1.kto"), "alt");
  }
  EXPECT_EQ(refusal_of([&] {
              raw_archive(folder_ / "doppelt.zip", {{"a/x.kto", "eins"}, {"b/x.kto", "zwei"}});
              extract_all(folder_ / "doppelt.zip", folder_ / "out");
            }),
            ArchiveErrorCode::duplicate);
  EXPECT_EQ(extract_all(whole, folder_ / "out").size(), 3u);
  EXPECT_EQ(read_file(folder_ / "out" / "k3.kto"), payload);
}

TEST_F(ZipArchiveTest, AnArchiveWithoutEntriesIsStillAnArchive) {
  const fs::path target = folder_ / "leer.zip";
  zip_writer writer(target);
  EXPECT_EQ(writer.add_folder(folder_ / "in", "*.kto"), 0);
  writer.close();
  EXPECT_TRUE(list_entries(target).empty());
}

}  // namespace
}  // namespace archive
