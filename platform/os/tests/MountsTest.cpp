/*
 * Feeds a hand-written mount table to os::optical_mount and checks which mount point, if any,
 * comes back for a path.
 */
#include "platform/os/Mounts.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/os/TempFolder.h"

namespace {

TEST(MountsTest, TheLongestContainingMountDecidesWhetherAPathIsOnAnOpticalDrive) {
  os::TempFolder folder("zr45-mounts");
  const std::filesystem::path table = std::filesystem::path(folder.path()) / "mounts";
  // The table writes a space as \040, so the third entry must answer for /media/dvd neu. The sr1
  // entry counts as optical despite ext4, and /media/cd/inner, the longer match, shuts off the
  // disc mounted around it.
  std::ofstream(table) << "/dev/sda1 / ext4 rw 0 0\n"
                          "/dev/sr0 /media/cd iso9660 ro 0 0\n"
                          "/dev/loop3 /media/dvd\\040neu udf ro 0 0\n"
                          "/dev/sr1 /media/usb ext4 rw 0 0\n"
                          "/dev/sdb1 /media/cd/inner ext4 rw 0 0\n"
                          "/dev/sdc1 /media/cdx ext4 rw 0 0\n";
  struct Case {
    const char* path;
    const char* mount;
  } const cases[] = {
      {"/media/cd", "/media/cd"},       {"/media/cd/a/b", "/media/cd"}, {"/media/dvd neu/x", "/media/dvd neu"},
      {"/media/usb/x", "/media/usb"},   {"/media/cd/inner/x", ""},      {"/media/cdx/x", ""},
      {"/home/anna", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(os::optical_mount(c.path, table), c.mount) << c.path;
  EXPECT_EQ(os::optical_mount("/media/cd", table.string() + ".fehlt"), "");
}

}  // namespace
