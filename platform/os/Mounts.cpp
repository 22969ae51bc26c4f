/*
 * Decides whether a path lies on an optical disc. The path is made absolute and its links are
 * resolved where possible, then it is compared with the mount points in the table; the deepest one
 * containing it decides.
 */
#include "platform/os/Mounts.h"

#include <fstream>
#include <sstream>
#include <system_error>

namespace os {

namespace {

// The table writes blanks, tabs, newlines and backslashes as octal escapes.
std::string unescape(const std::string& field) {
  std::string out;
  for (size_t i = 0; i < field.size(); ++i) {
    // A complete escape needs three more characters: "\040" becomes a blank, while a backslash
    // without three octal digits after it is kept as it stands.
    if (field[i] == '\\' && i + 3 < field.size()) {
      const std::string digits = field.substr(i + 1, 3);
      if (digits.size() == 3 && digits.find_first_not_of("01234567") == std::string::npos) {
        out += static_cast<char>(std::stoi(digits, nullptr, 8));
        i += 3;
        continue;
      }
    }
    out += field[i];
  }
  return out;
}

bool optical(const std::string& device, const std::string& type) {
  return device.starts_with("/dev/sr") || type == "iso9660" || type == "udf";
}

// True when folder is path itself or one of its parents.
bool contains(const std::filesystem::path& folder, const std::filesystem::path& path) {
  auto f = folder.begin();
  auto p = path.begin();
  for (; f != folder.end(); ++f, ++p) {
    if (f->empty()) continue;  // the trailing "" of "/mnt/"
    if (p == path.end() || *f != *p) return false;
  }
  return true;
}

}  // namespace

std::string optical_mount(const std::filesystem::path& path, const std::filesystem::path& table) {
  std::error_code error;
  std::filesystem::path where = std::filesystem::weakly_canonical(std::filesystem::absolute(path, error), error);
  if (error) where = path.lexically_normal();
  std::ifstream in(table);
  std::string line;
  std::string best;
  bool best_optical = false;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string device, mount, type;
    if (!(fields >> device >> mount >> type)) continue;
    mount = unescape(mount);
    // For "/mnt/cd/a" the mount "/mnt/cd" beats "/". At equal length the later line wins, since a
    // later mount covers an earlier one at the same point.
    if (!contains(mount, where) || mount.size() < best.size()) continue;
    best = mount;
    best_optical = optical(unescape(device), type);
  }
  // A disc mounted above an ordinary file system does not count, because only the deepest mount's
  // kind was kept.
  return best_optical ? best : std::string();
}

}  // namespace os
