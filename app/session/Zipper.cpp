#include "app/session/Zipper.h"

#include <filesystem>

#include "platform/archive/ArchiveError.h"
#include "platform/archive/ZipArchive.h"

TZipper::TZipper() = default;
TZipper::~TZipper() = default;

void TZipper::OpenArchive() {
  const std::filesystem::path file(file_);
  writer_ = std::make_unique<archive::zip_writer>(file.is_absolute() ? file : std::filesystem::path(base_) / file);
}

void TZipper::AddFiles(const std::string& mask) {
  if (!writer_) throw archive::ArchiveError(archive::ArchiveErrorCode::write, "no archive is open: " + file_);
  writer_->add_folder(base_, mask);
}

void TZipper::CloseArchive() {
  if (!writer_) return;
  // The writer is gone whether the write succeeded or not; the next
  // OpenArchive starts afresh.
  const std::unique_ptr<archive::zip_writer> writer = std::move(writer_);
  writer->close();
}
