#pragma once
// Internal to platform/disc: an ISO 9660 image with Joliet names of a
// folder's tree, handed out as the recorder library's data source.

#include <cstdint>
#include <string>

#include "platform/disc/Recorder.h"

namespace burn {
struct burn_source;
}
struct Iso_Image;

namespace disc {

// Both libraries set up once per process; a failure throws DiscError.
void init_libraries();

class FolderImage {
 public:
  // Takes every folder, regular file and link of the tree; import reports
  // each item. A missing folder throws DiscError(source).
  FolderImage(const std::string& folder, const std::string& volume_name, const WriteEvents& events);
  ~FolderImage();
  FolderImage(const FolderImage&) = delete;
  FolderImage& operator=(const FolderImage&) = delete;

  // A new source of the image's bytes; the caller frees it with
  // burn_source_free.
  burn::burn_source* CreateSource();
  // Writes the image into iso_file under a temporary name and renames it
  // when complete; a failure or cancel leaves no file.
  void WriteTo(const std::string& iso_file, const WriteEvents& events);
  const std::string& Folder() const { return folder_; }

 private:
  void AddTree(const std::string& path, void* parent, const WriteEvents& events);

  std::string folder_;
  Iso_Image* image_ = nullptr;
};

}  // namespace disc
