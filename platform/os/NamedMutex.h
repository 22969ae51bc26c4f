#pragma once

#include <string>

#include "platform/os/FileHandle.h"

namespace os {

// A lock named per user: the first holder owns it until it is destroyed or
// its process ends; anyone else who asks for the same name, in this or
// another process of the user, learns that it already exists and owns
// nothing. Kept as a locked file in the user's runtime folder
// ($XDG_RUNTIME_DIR, else a private folder below the temp folder).
class NamedMutex {
 public:
  // Throws OsError when the name is not a plain file name or the lock file
  // cannot be made.
  explicit NamedMutex(const std::string& name);

  bool already_exists() const { return !owned_; }
  const std::string& path() const { return file_.path(); }

 private:
  FileHandle file_;
  bool owned_ = false;
};

// The folder that holds the user's lock files, created when needed.
std::string user_runtime_folder();

}  // namespace os
