#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

#include "platform/os/FileHandle.h"

namespace os {

// A folder only its owner can enter (0700), made with a unique name below
// $TMPDIR (or /tmp) and removed with everything in it when the object ends,
// but only by the process that made it.
class TempFolder {
 public:
  // Throws OsError when the folder cannot be made.
  explicit TempFolder(std::string_view prefix = "zr45-");
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  ~TempFolder();

  const std::string& path() const { return path_; }

  enum class Keep { name, unlink_now };

  // A new file with a unique name `prefix` + six characters + `suffix`, open
  // for reading and writing (mode 0600). With Keep::unlink_now the name is
  // removed at once and the file lives only as long as the handle.
  FileHandle make_file(std::string_view prefix, std::string_view suffix = {},
                       Keep keep = Keep::name) const;

 private:
  std::string path_;
  pid_t owner_;
};

// The process's own temp folder, made on first use and removed at exit.
const TempFolder& private_temp_folder();

}  // namespace os
