#include "app/data/ZipComponent.h"

#include <filesystem>

#include "platform/archive/ArchiveError.h"
#include "platform/archive/ZipArchive.h"

namespace data {

zip_component::zip_component() = default;
zip_component::~zip_component() = default;

void zip_component::OpenArchive() {
  const std::filesystem::path file(file_);
  writer_ = std::make_unique<archive::zip_writer>(file.is_absolute() ? file : std::filesystem::path(base_) / file);
}

void zip_component::AddFiles(const std::string& mask) {
  if (!writer_) throw archive::ArchiveError(archive::ArchiveErrorCode::write, "no archive is open: " + file_);
  writer_->add_folder(base_, mask);
}

void zip_component::CloseArchive() {
  if (!writer_) return;
  // The writer is gone whether the write succeeded or not; the next
  // OpenArchive starts afresh.
  const std::unique_ptr<archive::zip_writer> writer = std::move(writer_);
  writer->close();
}

}  // namespace data
