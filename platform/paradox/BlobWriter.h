#pragma once
// Writes the .MB file of a new Paradox table and the record bytes of its
// blob fields: contents longer than a field's leader go into a block of
// their own (the layout BlobFile reads); pxlib writes no binary blobs.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

namespace paradox {

class BlobWriter {
 public:
  explicit BlobWriter(const std::filesystem::path& file);

  // Fills a blob field's record bytes (length = leader + 10) for contents.
  void put(char* field, int length, const std::string& contents);
  // Flushes the file; ParadoxError when it could not be written.
  void close();

 private:
  std::filesystem::path file_;
  std::ofstream out_;
  std::uint64_t size_ = 0;
  std::uint16_t modification_ = 0;
};

}  // namespace paradox
