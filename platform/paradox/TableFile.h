#pragma once
// The sizes, counts and block links of a Paradox table file, checked
// against the file itself before pxlib is handed it: pxlib trusts its
// header, and a damaged one makes it read far beyond the file or loop.
//
// Header (little endian): record size u16 at 0x00, header size u16 at 0x02,
// file type at 0x04, block size in KiB at 0x05, records u32 at 0x06, file
// blocks u16 at 0x0C, first data block u16 at 0x0E, fields u16 at 0x21,
// the password checksum u32 at 0x25 (0xFF00FF00: the one at 0x5C of the
// extended header); the fields' (type, length) pairs at 0x78 after the
// extended header (at 0x58 in the oldest files, which have none).
// A data block starts with the next block u16, the previous block u16 and
// the offset of its last record s16 (negative when it holds none).

#include <cstdint>
#include <filesystem>

namespace paradox {

struct table_file_facts {
  std::uint32_t header_records = 0;
  // The records the chain of data blocks holds.
  std::uint64_t block_records = 0;
};

// The facts of a table file; ParadoxError saying what does not fit when a
// size or count lies outside the file, the field lengths do not add up to
// the record size, the table is encrypted, or the block chain leaves the
// file or runs in a circle.
table_file_facts check_table_file(const std::filesystem::path& file);

}  // namespace paradox
