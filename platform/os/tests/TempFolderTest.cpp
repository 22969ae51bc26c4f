/*
 * Checks that temporary folders and files are private to the user, uniquely named, and gone when
 * their owner is. An os::TempFolder removes its folder and contents when destroyed, while the one
 * from private_temp_folder goes at its process's normal exit, which takes a helper process to
 * observe. Names and permissions are read back from the file system.
 */
#include "platform/os/TempFolder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <set>

#include "platform/os/FileSystem.h"
#include "platform/os/tests/OsTestSupport.h"

namespace {

unsigned mode_of(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
  // The mask 07777 keeps the setuid, setgid and sticky bits too, so a stray one fails the
  // comparison.
  return info.st_mode & 07777;
}

TEST(TempFolderTest, FolderIsPrivateAndRemovedWithItsContents) {
  std::string path;
  {
    const os::TempFolder folder("zr45-os-test-");
    path = folder.path();
    EXPECT_EQ(mode_of(path), 0700u);
    os::create_folders(path + "/sub/deeper");
    os_test::write_file(path + "/sub/deeper/file", "x");
  }
  EXPECT_FALSE(os::exists(path));
}

TEST(TempFolderTest, FilesAreUniquePrivateAndKeepTheirSuffix) {
  const os::TempFolder folder("zr45-os-test-");
  std::set<std::string> names;
  std::vector<os::FileHandle> handles;
  for (int i = 0; i < 50; ++i) {
    handles.push_back(folder.make_file("report", ".pdf"));
    const std::string& path = handles.back().path();
    EXPECT_TRUE(names.insert(path).second) << "duplicate " << path;
    // rfind with position 0 matches at the start or not at all, so this is a prefix test.
    EXPECT_EQ(path.rfind(folder.path() + "/report", 0), 0u) << path;
    EXPECT_EQ(path.substr(path.size() - 4), ".pdf");
    EXPECT_EQ(mode_of(path), 0600u);
  }
  EXPECT_EQ(os::list_folder(folder.path()).size(), 50u);
}

TEST(TempFolderTest, UnlinkedFileLivesOnlyThroughItsHandle) {
  const os::TempFolder folder("zr45-os-test-");
  const auto handle = folder.make_file("scratch", "", os::TempFolder::Keep::unlink_now);
  EXPECT_FALSE(os::exists(handle.path()));
  EXPECT_TRUE(os::list_folder(folder.path()).empty());
  handle.write_at("abc", 3, 0);
  char back[3] = {};
  EXPECT_EQ(handle.read_at(back, 3, 0), 3u);
  EXPECT_EQ(std::string(back, 3), "abc");
}

TEST(TempFolderTest, FolderFollowsTmpdir) {
  const os::TempFolder base("zr45-os-test-");
  const char* old = std::getenv("TMPDIR");
  // The text must be copied before setenv changes the variable; below, old serves only as a sign
  // that TMPDIR was set.
  const std::string saved = old ? old : "";
  ::setenv("TMPDIR", base.path().c_str(), 1);
  const os::TempFolder inner("zr45-");
  if (old) {
    ::setenv("TMPDIR", saved.c_str(), 1);
  } else {
    ::unsetenv("TMPDIR");
  }
  EXPECT_EQ(inner.path().rfind(base.path() + "/zr45-", 0), 0u) << inner.path();
}

TEST(TempFolderTest, PrivateFolderIsRemovedAtExitOfItsProcessOnly) {
  // A program that uses it and ends normally leaves nothing behind.
  const os::TempFolder scratch("zr45-os-test-");
  const std::string report = scratch.path() + "/status";
  const auto status = os::run_and_wait({os_test::helper, "temp", report});
  ASSERT_EQ(status.exit_code, 0);
  const std::string used = os_test::read_file(report);
  ASSERT_FALSE(used.empty());
  EXPECT_FALSE(os::exists(used));

  // A forked child that exits must not remove its parent's folder.
  const std::string ours = os::private_temp_folder().path();
  // Output still buffered at the fork would be written twice, since the child's exit flushes its
  // own copy.
  std::fflush(nullptr);
  const pid_t child = ::fork();
  // std::exit runs the exit handlers and static destructors, where a removal could happen; _exit
  // would skip them and prove nothing.
  if (child == 0) std::exit(0);
  int raw = 0;
  ::waitpid(child, &raw, 0);
  EXPECT_TRUE(os::is_folder(ours));
}

}  // namespace
