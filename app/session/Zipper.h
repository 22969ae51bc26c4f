#pragma once
// The selection window's zip component: archives written with entry names
// stripped of their folders, existing entries replaced, the file written
// when the archive is closed (platform/archive).

#include <memory>
#include <string>

#include "app/data/SessionPort.h"

namespace archive {
class zip_writer;
}

class TZipper : public data::zip_port {
 public:
  TZipper();
  ~TZipper() override;
  TZipper(const TZipper&) = delete;
  TZipper& operator=(const TZipper&) = delete;

  void SetBaseDirectory(const std::string& folder) override { base_ = folder; }
  void SetFileName(const std::string& archive) override { file_ = archive; }
  // Starts a new archive under FileName (relative names lie in the base
  // folder); an archive already open is dropped unwritten.
  void OpenArchive() override;
  // Adds the files of the base folder matching mask; throws when no
  // archive is open.
  void AddFiles(const std::string& mask) override;
  void CloseArchive() override;

 private:
  std::string base_;
  std::string file_;
  std::unique_ptr<archive::zip_writer> writer_;
};
