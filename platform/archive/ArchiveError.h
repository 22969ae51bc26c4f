#pragma once

#include <stdexcept>
#include <string>

namespace archive {

enum class ArchiveErrorCode {
  open,       // the archive could not be opened or is no zip archive
  read,       // an entry or a source file could not be read
  write,      // the archive or an extracted file could not be written
  bad_name,   // an entry name that is empty, "." or ".." once its folders are stripped
  link,       // the archive holds a symbolic link
  too_large,  // extracting would pass the size limit of an entry or of the whole
  duplicate,  // two entries would be extracted under the same plain name
};

// A failed archive operation. The message names the operation and the file.
class ArchiveError : public std::runtime_error {
 public:
  ArchiveError(ArchiveErrorCode code, const std::string& message) : std::runtime_error(message), code_(code) {}
  ArchiveErrorCode code() const { return code_; }

 private:
  ArchiveErrorCode code_;
};

}  // namespace archive
