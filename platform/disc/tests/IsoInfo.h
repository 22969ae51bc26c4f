#pragma once
// Reading written ISO images back with isoinfo (package genisoimage), for
// the tests of the disc layer and of the burner window.

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace disc::test {

inline std::string run(const std::string& command) {
  std::string out;
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  if (!pipe) return out;
  std::array<char, 4096> buffer{};
  while (fgets(buffer.data(), buffer.size(), pipe.get()) != nullptr) out += buffer.data();
  return out;
}

inline bool have_isoinfo() { return run("command -v isoinfo").find("isoinfo") != std::string::npos; }

inline std::string volume_id(const std::string& image) {
  std::istringstream lines(run("isoinfo -d -i '" + image + "'"));
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("Volume id: ", 0) == 0) return line.substr(11);
  return "";
}

// Joliet paths of the image, sorted.
inline std::vector<std::string> tree(const std::string& image) {
  std::vector<std::string> paths;
  std::istringstream lines(run("isoinfo -J -f -i '" + image + "'"));
  for (std::string line; std::getline(lines, line);) {
    // The file version ";1" belongs to the format, not to the name.
    if (line.size() > 2 && line.compare(line.size() - 2, 2, ";1") == 0) line.resize(line.size() - 2);
    paths.push_back(line);
  }
  std::sort(paths.begin(), paths.end());
  return paths;
}

inline std::string extract(const std::string& image, const std::string& path) {
  return run("isoinfo -J -x '" + path + ";1' -i '" + image + "'");
}

}  // namespace disc::test
