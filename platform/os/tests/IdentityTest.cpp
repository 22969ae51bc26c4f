/*
 * Compares the reported computer and user names with what the kernel and the account database say.
 */
#include "platform/os/Identity.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include "platform/os/tests/OsTestSupport.h"

namespace {

TEST(IdentityTest, ComputerNameIsTheKernelsHostNameUnchanged) {
  // The kernel's file ends with a newline that is not part of the name.
  std::string expected = os_test::read_file("/proc/sys/kernel/hostname");
  while (!expected.empty() && expected.back() == '\n') expected.pop_back();
  EXPECT_EQ(os::computer_name(), expected);
}

TEST(IdentityTest, UserNameComesFromTheAccountOrTheEnvironment) {
  const passwd* entry = ::getpwuid(::geteuid());
  const std::string name = os::user_name();
  if (entry != nullptr) {
    EXPECT_EQ(name, entry->pw_name);
  } else {
    // Without an account entry there is nothing to compare with.
    EXPECT_FALSE(name.empty());
  }
}

}  // namespace
