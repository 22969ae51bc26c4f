#pragma once
// The zip component behind every session's Zipper1, the real session's and
// the test company's alike, so the exports are tested on the code they run
// with. Entries are stored by plain name; existing entries are replaced.

#include <memory>
#include <string>

#include "app/data/SessionPort.h"

namespace archive {
class zip_writer;
}

namespace data {

class zip_component : public zip_port {
 public:
  zip_component();
  ~zip_component() override;
  zip_component(const zip_component&) = delete;
  zip_component& operator=(const zip_component&) = delete;

  void SetBaseDirectory(const std::string& folder) override { base_ = folder; }
  void SetFileName(const std::string& archive) override { file_ = archive; }
  // Starts a new archive under the file name (a relative name lies in the
  // base folder); an archive still open is dropped unwritten.
  void OpenArchive() override;
  // Adds the files directly in the base folder that match the mask; throws
  // when no archive is open.
  void AddFiles(const std::string& mask) override;
  void CloseArchive() override;

 private:
  std::string base_;
  std::string file_;
  std::unique_ptr<archive::zip_writer> writer_;
};

}  // namespace data
