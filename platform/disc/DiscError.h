#pragma once

#include <stdexcept>
#include <string>

namespace disc {

enum class DiscErrorCode {
  no_recorder,  // no recorder at the chosen number, or it cannot be grabbed
  query,        // the medium could not be read
  source,       // the ISO file or the source folder cannot be read
  image,        // the image could not be built
  write,        // writing to the disc or into the ISO file failed
  erase,        // erasing failed
  cancelled,    // the cancel flag of a progress event was set
};

// A failed disc operation. The message names the operation and the drive
// or file.
class DiscError : public std::runtime_error {
 public:
  DiscError(DiscErrorCode code, const std::string& message) : std::runtime_error(message), code_(code) {}
  DiscErrorCode code() const { return code_; }

 private:
  DiscErrorCode code_;
};

}  // namespace disc
