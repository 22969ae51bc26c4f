/*
 * Builds a small folder tree in a temporary directory, has the recorder turn it into ISO images
 * and pseudo-drive discs, and reads those back with isoinfo to compare volume name, paths and
 * content. No optical drive is touched, since each recorder is opened on a disk file with the
 * hardware scan off. Tests that need isoinfo skip themselves when it is missing, while the cancel
 * and error tests run without it. The last test checks the profile table alone and needs neither
 * files nor a recorder.
 */
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/disc/Recorder.h"
#include "platform/disc/tests/IsoInfo.h"

namespace fs = std::filesystem;

namespace {

using disc::test::extract;
using disc::test::have_isoinfo;
using disc::test::tree;
using disc::test::volume_id;

class DiscTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/zr-disc-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    // The source is a subfolder, so images written into dir_ never become part of the tree being
    // imaged.
    source_ = dir_ / "Export";
    fs::create_directories(source_ / "Unterordner");
    write(source_ / "index.xml", "<DataSet/>");
    // Too long and with spaces for a plain ISO 9660 name, so reading it back unchanged depends on
    // the Joliet names.
    write(source_ / "Buchungen mit langem Namen.csv", "1;2;3\r\n");
    // 300000 bytes fill 146 sectors of 2048 and 992 bytes of another, so reading back covers a
    // file of many sectors with a partly filled last one.
    write(source_ / "Unterordner" / "b.txt", std::string(300000, 'x'));
  }
  void TearDown() override { fs::remove_all(dir_); }

  static void write(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

  std::unique_ptr<disc::Recorder> pseudo(const fs::path& target) {
    disc::RecorderOptions options;
    // Without hardware recorders the pseudo-drive is number 1, whatever drives the machine has.
    options.scan_hardware = false;
    options.pseudo_drives = {"stdio:" + target.string()};
    auto recorder = disc::open_recorders(options);
    recorder->SelectDevice(1);
    return recorder;
  }

  // In the order tree() sorts by byte value: 'B' before 'U' before 'i', and a folder before its
  // content. Folders are listed too, and the names carry no ";1".
  const std::vector<std::string> expected_ = {"/Buchungen mit langem Namen.csv", "/Unterordner", "/Unterordner/b.txt",
                                              "/index.xml"};
  fs::path dir_;
  fs::path source_;
};

TEST_F(DiscTest, FolderIntoIsoFileKeepsVolumeNameAndTree) {
  if (!have_isoinfo()) GTEST_SKIP() << "isoinfo is missing: the image cannot be checked";
  const fs::path iso = dir_ / "gdpdu.iso";
  std::vector<std::string> imported;
  // The unequal start values make the later comparison fail if image_update is never called.
  std::int64_t last_copied = 0, last_total = -1;
  disc::WriteEvents events;
  events.image_import = [&](const std::string& item) { imported.push_back(item); };
  events.image_update = [&](const std::string&, std::int64_t copied, std::int64_t total, bool&) {
    last_copied = copied;
    last_total = total;
  };
  pseudo(dir_ / "unused")->WriteFolderToFile(source_.string(), "GDPdU-CD", iso.string(), events);

  EXPECT_EQ(volume_id(iso.string()), "GDPdU-CD");
  EXPECT_EQ(tree(iso.string()), expected_);
  EXPECT_TRUE(extract(iso.string(), "/Unterordner/b.txt") == std::string(300000, 'x'));
  // Two files at the top, the subfolder and the file in it; the source folder itself is not
  // reported.
  EXPECT_EQ(imported.size(), 4u);
  EXPECT_EQ(last_copied, last_total);
  // The progress counts are sectors of 2048 bytes, so the last total must give the exact file
  // size.
  EXPECT_EQ(static_cast<std::int64_t>(fs::file_size(iso)), last_total * 2048);
  EXPECT_FALSE(fs::exists(dir_ / "gdpdu.iso.part"));
}

TEST_F(DiscTest, CancelledImageLeavesNoFile) {
  const fs::path iso = dir_ / "gdpdu.iso";
  disc::WriteEvents events;
  int updates = 0;
  events.image_update = [&](const std::string&, std::int64_t, std::int64_t, bool& cancel) {
    ++updates;
    cancel = true;
  };
  try {
    pseudo(dir_ / "unused")->WriteFolderToFile(source_.string(), "X", iso.string(), events);
    FAIL() << "a cancelled image was reported as written";
  } catch (const disc::DiscError& e) {
    EXPECT_EQ(e.code(), disc::DiscErrorCode::cancelled);
  }
  // The flag set in the first update must end the work before a second one is reported.
  EXPECT_EQ(updates, 1);
  EXPECT_FALSE(fs::exists(iso));
  EXPECT_FALSE(fs::exists(dir_ / "gdpdu.iso.part"));
}

TEST_F(DiscTest, MissingSourcesFailWithTheirCode) {
  const fs::path iso = dir_ / "x.iso";
  auto recorder = pseudo(dir_ / "disc.img");
  // One recorder serves all the cases, so a failed call must also leave it usable for the next.
  // SelectDevice(2) fails because only one pseudo-drive exists.
  const struct {
    std::function<void()> call;
    disc::DiscErrorCode code;
  } cases[] = {
      {[&] { recorder->WriteFolderToFile((dir_ / "fehlt").string(), "X", iso.string(), {}); },
       disc::DiscErrorCode::source},
      {[&] { recorder->WriteFolder((dir_ / "fehlt").string(), "X", true, {}); }, disc::DiscErrorCode::source},
      {[&] { recorder->WriteIsoFile((dir_ / "fehlt.iso").string(), true, {}); }, disc::DiscErrorCode::source},
      {[&] { recorder->SelectDevice(2); }, disc::DiscErrorCode::no_recorder},
  };
  for (const auto& c : cases) {
    try {
      c.call();
      // Unlike FAIL, this records the failure and lets the remaining cases run.
      ADD_FAILURE() << "no error";
    } catch (const disc::DiscError& e) {
      EXPECT_EQ(e.code(), c.code) << e.what();
    }
  }
  EXPECT_FALSE(fs::exists(iso));
  // A missing source must be noticed before the drive's target file is created.
  EXPECT_FALSE(fs::exists(dir_ / "disc.img"));
}

TEST_F(DiscTest, PseudoDriveIsBlankThenTakesImageAndFolderAlike) {
  if (!have_isoinfo()) GTEST_SKIP() << "isoinfo is missing: the written discs cannot be checked";
  const fs::path iso = dir_ / "image.iso";
  auto recorder = pseudo(dir_ / "unused");
  recorder->WriteFolderToFile(source_.string(), "GDPdU-CD", iso.string(), {});

  const fs::path from_image = dir_ / "disc1.img";
  const fs::path from_folder = dir_ / "disc2.img";
  auto disc1 = pseudo(from_image);
  // A target file that does not exist yet counts as a blank medium. The mask leaves room for other
  // state flags.
  EXPECT_EQ(disc1->MediaStates() & disc::msBlank, disc::msBlank);
  EXPECT_EQ(disc1->PhysicalType(), disc::mtDisk);
  std::vector<int> actions;
  disc::WriteEvents events;
  events.write_update = [&](const disc::WriteProgress& p, bool&) { actions.push_back(p.action); };
  disc1->WriteIsoFile(iso.string(), true, events);
  // Stops the test here when no event came, since back() on an empty vector is undefined.
  ASSERT_FALSE(actions.empty());
  EXPECT_EQ(actions.back(), disc::waCompleted);

  // The empty WriteEvents also checks that a write runs with no callbacks set.
  pseudo(from_folder)->WriteFolder(source_.string(), "GDPdU-CD", true, {});
  EXPECT_EQ(volume_id(from_image.string()), "GDPdU-CD");
  EXPECT_EQ(volume_id(from_folder.string()), "GDPdU-CD");
  EXPECT_EQ(tree(from_image.string()), expected_);
  EXPECT_EQ(tree(from_folder.string()), expected_);
  EXPECT_EQ(extract(from_folder.string(), "/index.xml"), "<DataSet/>");
}

// The profiles are written as numbers, not as the header's constants, so a changed constant fails
// here as well. A failure prints the profile in decimal, 0x1234 as 4660.
TEST(PhysicalType, FromProfile) {
  const struct {
    int profile;
    int type;
  } cases[] = {
      {0x0000, disc::mtUnknown}, {0x0008, disc::mtCdRom},  {0x0009, disc::mtCdR},       {0x000a, disc::mtCdRW},
      {0x0010, disc::mtDvdRom},  {0x0012, disc::mtDvdRam}, {0x001b, disc::mtDvdPlusR},  {0x001a, disc::mtDvdPlusRW},
      {0x002b, disc::mtDvdPlusRDualLayer}, {0x0011, disc::mtDvdDashR}, {0x0013, disc::mtDvdDashRW},
      {0x0014, disc::mtDvdDashRW}, {0x0015, disc::mtDvdDashRDualLayer}, {0x0016, disc::mtDvdDashRDualLayer},
      {0x0002, disc::mtDisk},    {0xffff, disc::mtDisk},   {0x002a, disc::mtDvdPlusRWDualLayer},
      {0x0050, disc::mtHdDvdRom}, {0x0051, disc::mtHdDvdR}, {0x0052, disc::mtHdDvdRam}, {0x0040, disc::mtBdRom},
      {0x0041, disc::mtBdR},     {0x0042, disc::mtBdR},    {0x0043, disc::mtBdRE},      {0x1234, disc::mtUnknown},
  };
  for (const auto& c : cases) EXPECT_EQ(disc::physical_type_from_profile(c.profile), c.type) << c.profile;
}

}  // namespace
