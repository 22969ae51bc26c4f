#pragma once
// Which mount a path lies on, read from a mount table in the format of
// /proc/self/mounts (tests pass a table of their own).

#include <filesystem>
#include <string>

namespace os {

inline constexpr char kMountTable[] = "/proc/self/mounts";

// The mount point of the optical drive the path lies on (a device
// /dev/sr*, or a file system iso9660 or udf); empty when it lies elsewhere
// or the table cannot be read. The longest mount point containing the path
// decides.
std::string optical_mount(const std::filesystem::path& path, const std::filesystem::path& table = kMountTable);

}  // namespace os
