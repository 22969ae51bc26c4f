// A second process for the tests of platform/os. Commands:
//   lock <file> <offset> <length> <status>   lock, report "locked"/"busy", hold until killed
//   try-lock <file> <offset> <length>        exit 0 when the range could be locked, 1 when busy
//   mutex <name> <status>                    take the named mutex, report "owned"/"exists", hold if owned
//   try-mutex <name>                         exit 0 when the mutex was free, 1 when it exists
//   args <out> <arg>...                      write the arguments to <out>, each ended by a NUL byte
//   cwd <out>                                write the working folder to <out>
//   temp <status>                            make the private temp folder, report its path, exit
//   exit <code>                              exit with that code
//   sleep                                    wait until killed
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/os/FileHandle.h"
#include "platform/os/NamedMutex.h"
#include "platform/os/RangeLock.h"
#include "platform/os/TempFolder.h"

namespace {

// Written beside and renamed into place, so the test never reads half a report.
void report(const std::string& path, const std::string& text) {
  const std::string temp = path + ".part";
  {
    std::ofstream out(temp, std::ios::binary);
    out << text;
  }
  std::filesystem::rename(temp, path);
}

[[noreturn]] void hold() {
  for (;;) pause();
}

int run(const std::vector<std::string>& args) {
  const std::string& command = args.at(0);
  if (command == "lock" || command == "try-lock") {
    const os::FileHandle file(args.at(1), os::Access::read_write, os::Disposition::open_always);
    const bool locked = os::lock_range(file, std::stoull(args.at(2)), std::stoull(args.at(3)));
    if (command == "try-lock") return locked ? 0 : 1;
    report(args.at(4), locked ? "locked" : "busy");
    if (locked) hold();
    return 1;
  }
  if (command == "mutex" || command == "try-mutex") {
    const os::NamedMutex mutex(args.at(1));
    if (command == "try-mutex") return mutex.already_exists() ? 1 : 0;
    report(args.at(2), mutex.already_exists() ? "exists" : "owned");
    if (!mutex.already_exists()) hold();
    return 1;
  }
  if (command == "args") {
    std::string text;
    for (std::size_t i = 2; i < args.size(); ++i) text += args[i] + '\0';
    report(args.at(1), text);
    return 0;
  }
  if (command == "cwd") {
    report(args.at(1), std::filesystem::current_path().string());
    return 0;
  }
  if (command == "temp") {
    report(args.at(1), os::private_temp_folder().path());
    return 0;
  }
  if (command == "exit") return std::stoi(args.at(1));
  if (command == "sleep") hold();
  return 100;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return run(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const std::exception& error) {
    std::fprintf(stderr, "os_test_helper: %s\n", error.what());
    return 101;
  }
}
