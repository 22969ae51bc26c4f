/*
 * Checks that a named mutex has one owner at a time, within a process and between processes. The
 * fixture points XDG_RUNTIME_DIR at its scratch folder before each test and restores it
 * afterwards. Helper processes either hold the name until killed or tell through their exit code
 * whether it was free.
 */
#include "platform/os/NamedMutex.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>

#include "platform/os/OsError.h"
#include "platform/os/tests/OsTestSupport.h"

namespace {

using os_test::helper;

// Each test gets its own runtime folder (the helpers inherit it), so no test
// meets a real running instance or another test's lock.
class NamedMutexTest : public os_test::ScratchTest {
 protected:
  void SetUp() override {
    const char* old = std::getenv("XDG_RUNTIME_DIR");
    // Copied, because setenv may invalidate the pointer from getenv. An empty optional records
    // that the variable was unset.
    if (old != nullptr) saved_ = old;
    ::setenv("XDG_RUNTIME_DIR", scratch_.path().c_str(), 1);
  }
  void TearDown() override {
    if (saved_) {
      ::setenv("XDG_RUNTIME_DIR", saved_->c_str(), 1);
    } else {
      ::unsetenv("XDG_RUNTIME_DIR");
    }
  }

  int other_process_try(const std::string& name) const {
    return os::run_and_wait({helper, "try-mutex", name}).exit_code;
  }

  std::optional<std::string> saved_;
};

TEST_F(NamedMutexTest, SecondProcessFindsItHeldUntilHolderDies) {
  auto holder = os::Process::start({helper, "mutex", "ZR45Mutex", file("status")});
  // Without this wait the mutex below could be made before the helper owns the name.
  ASSERT_EQ(os_test::wait_for_report(file("status"), holder), "owned");
  {
    const os::NamedMutex mine("ZR45Mutex");
    EXPECT_TRUE(mine.already_exists());
  }
  // Destroying the refused object above must leave the helper's hold intact.
  EXPECT_EQ(other_process_try("ZR45Mutex"), 1);

  holder.kill();
  holder.wait();
  const os::NamedMutex mine("ZR45Mutex");
  EXPECT_FALSE(mine.already_exists());
  EXPECT_EQ(other_process_try("ZR45Mutex"), 1) << "now we hold it";
}

TEST_F(NamedMutexTest, HeldOnceWithinOneProcessAndFreedWithItsOwner) {
  std::optional<os::NamedMutex> first("ZR45Mutex");
  ASSERT_FALSE(first->already_exists());
  EXPECT_TRUE(os::NamedMutex("ZR45Mutex").already_exists());
  EXPECT_FALSE(os::NamedMutex("OtherName").already_exists()) << "names are independent";
  EXPECT_FALSE(first->already_exists()) << "a refused second copy does not free the first";
  first.reset();
  EXPECT_EQ(other_process_try("ZR45Mutex"), 0);
}

TEST_F(NamedMutexTest, NamesThatAreNoPlainFileNameAreRefused) {
  // The explicit length 3 keeps the embedded NUL; taken as a plain literal, the string would end
  // after the a and be an ordinary name.
  const std::string names[] = {"", ".", "..", "a/b", "/abs", std::string("a\0b", 3)};
  for (const auto& name : names) {
    EXPECT_THROW(os::NamedMutex{name}, os::OsError) << name;
  }
}

TEST_F(NamedMutexTest, WithoutRuntimeFolderAPrivateFolderBelowTmpIsUsed) {
  ::unsetenv("XDG_RUNTIME_DIR");
  const std::string folder = os::user_runtime_folder();
  EXPECT_EQ(folder, "/tmp/zr45-" + std::to_string(::geteuid()));
  struct stat info {};
  ASSERT_EQ(::lstat(folder.c_str(), &info), 0);
  EXPECT_TRUE(S_ISDIR(info.st_mode));
  EXPECT_EQ(info.st_mode & 0777, 0700u);
}

}  // namespace
