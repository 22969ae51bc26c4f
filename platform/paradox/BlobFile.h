#pragma once
// The .MB file of a Paradox table: memo and blob contents that do not fit
// the leader kept in the record. Read here rather than by pxlib, whose
// reader of this file overruns its stack on files it wrote itself.
//
// A blob field ends with ten bytes: the offset (u32: the block's file
// offset in the upper bits, the entry in the low byte, 0xFF for a block of
// its own), the length (u32) and a modification number (u16). A block of
// its own (type 2) holds the contents from byte 9; a shared block (type 3)
// has a table of 5-byte entries from byte 12: data offset / 16, length /
// 16 rounded up, modification number (u16), length % 16.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace paradox {

class BlobFile {
 public:
  // No file: every blob must fit its leader.
  BlobFile() = default;
  explicit BlobFile(const std::filesystem::path& file);

  // The contents of a blob field's record bytes (leader, then the ten
  // bytes above); ParadoxError when they point outside the file or at
  // something that is not a blob of that length.
  std::string read(std::string_view field) const;

 private:
  std::string read_at(std::uint64_t offset, std::uint64_t length) const;

  std::filesystem::path file_;
  std::uint64_t size_ = 0;
  mutable std::ifstream in_;
};

}  // namespace paradox
