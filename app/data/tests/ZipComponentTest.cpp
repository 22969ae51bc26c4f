/*
 * Checks how data::zip_component collects files by mask and writes them into a zip archive. Each
 * test sets a file name, opens the archive, adds files and closes it, then reads the entry names
 * back from disk with archive::list_entries. The fixture gives every test its own temporary base
 * folder, in which the masks are looked up. Opening must come before adding, and the file appears
 * on closing.
 */
#include "app/data/ZipComponent.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/archive/ArchiveError.h"
#include "platform/archive/ZipArchive.h"
#include "platform/os/TempFolder.h"

namespace fs = std::filesystem;

namespace {

void write_file(const fs::path& path, const std::string& bytes) {
  // Binary mode keeps the bytes as given; the stream closes on return, so the file is complete for
  // the next step.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

std::vector<std::string> entries(const fs::path& archive) {
  std::vector<std::string> names;
  for (const archive::zip_entry& entry : archive::list_entries(archive)) names.push_back(entry.name);
  return names;
}

class ZipComponentTest : public ::testing::Test {
 protected:
  // The files differ on purpose: an extension in capitals, another extension, and a matching name
  // in a subfolder.
  void SetUp() override {
    fs::create_directories(base_ / "unter");
    write_file(base_ / "1.kto", "eins");
    write_file(base_ / "2.KTO", "zwei");
    write_file(base_ / "liste.txt", "liste");
    write_file(base_ / "unter" / "3.kto", "drei");
    zip_.SetBaseDirectory(base_.string());
  }

  // Must stay ahead of base_, which is initialised from its path.
  os::TempFolder temp_{"zr45-zip"};
  const fs::path base_{temp_.path()};
  data::zip_component zip_;
};

// A relative name lies in the base folder; every mask adds the matching
// files beside it, never those of a subfolder, and nothing exists before
// the archive is closed.
TEST_F(ZipComponentTest, FilesByMaskLandInTheArchiveWhenItIsClosed) {
  zip_.SetFileName("kto.zip");
  zip_.OpenArchive();
  zip_.AddFiles("*.kto");
  zip_.AddFiles("liste.*");
  EXPECT_FALSE(fs::exists(base_ / "kto.zip"));
  zip_.CloseArchive();
  std::vector<std::string> names = entries(base_ / "kto.zip");
  // Sorted because the order of entries in the archive is not what is tested. The mask *.kto has
  // to find 2.KTO as well.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"1.kto", "2.KTO", "liste.txt"}));
}

TEST_F(ZipComponentTest, AnAbsoluteNameIsTakenAsItStands) {
  os::TempFolder elsewhere("zr45-zip-ziel");
  const fs::path archive = fs::path(elsewhere.path()) / "konten.zip";
  zip_.SetFileName(archive.string());
  zip_.OpenArchive();
  // The mask is still looked up in the base folder, although the archive lies elsewhere.
  zip_.AddFiles("1.kto");
  zip_.CloseArchive();
  EXPECT_EQ(entries(archive), (std::vector<std::string>{"1.kto"}));
  EXPECT_FALSE(fs::exists(base_ / "konten.zip"));
}

TEST_F(ZipComponentTest, AddingWithoutAnOpenArchiveFailsAndWritesNothing) {
  zip_.SetFileName("kto.zip");
  EXPECT_THROW(zip_.AddFiles("*.kto"), archive::ArchiveError);
  // Closing with nothing open is accepted and creates no file.
  zip_.CloseArchive();
  EXPECT_FALSE(fs::exists(base_ / "kto.zip"));

  // A closed archive is not added to again by mistake.
  zip_.OpenArchive();
  zip_.AddFiles("1.kto");
  zip_.CloseArchive();
  EXPECT_THROW(zip_.AddFiles("2.kto"), archive::ArchiveError);
  EXPECT_EQ(entries(base_ / "kto.zip"), (std::vector<std::string>{"1.kto"}));
}

TEST_F(ZipComponentTest, OpeningAgainDropsTheUnwrittenArchive) {
  zip_.SetFileName("erste.zip");
  zip_.OpenArchive();
  zip_.AddFiles("*.kto");
  zip_.SetFileName("zweite.zip");
  // The second opening discards the files collected for erste.zip, so neither that file nor its
  // entries turn up later.
  zip_.OpenArchive();
  zip_.AddFiles("liste.txt");
  zip_.CloseArchive();
  EXPECT_FALSE(fs::exists(base_ / "erste.zip"));
  EXPECT_EQ(entries(base_ / "zweite.zip"), (std::vector<std::string>{"liste.txt"}));
}

// A failed write leaves no open archive behind: the next export starts
// afresh instead of adding to the failed one.
TEST_F(ZipComponentTest, AFailedCloseLeavesNoArchiveOpen) {
  // The folder fehlt does not exist, so the write on closing must fail.
  zip_.SetFileName((base_ / "fehlt" / "kto.zip").string());
  zip_.OpenArchive();
  zip_.AddFiles("*.kto");
  EXPECT_ANY_THROW(zip_.CloseArchive());
  EXPECT_THROW(zip_.AddFiles("*.kto"), archive::ArchiveError);
}

}  // namespace
