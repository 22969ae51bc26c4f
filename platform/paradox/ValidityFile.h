#pragma once
// The validity checks of a Paradox table, kept in its .VAL file, handed out
// as the database engine's logical values: each value in a 256-byte buffer
// (text zero-terminated in Windows-1252, numbers, dates and times as
// little-endian integers and doubles).
//
// The layout read here, all integers little-endian unless said otherwise:
//   u16 number of entries (at most the table's field count)
//   per entry: u16 field number (1-based), u8 flags (1 required, 2 minimum,
//   4 maximum, 8 default), then for minimum, maximum and default, each
//   when flagged: u16 length and that many bytes of the value in the
//   table's record encoding (big-endian numbers with the sign bit flipped,
//   text in the table's code page).
// The file is untrusted: every count and length is bounded, and anything
// that does not fit the layout makes the whole file unreadable.

#include <array>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "platform/paradox/ParadoxTable.h"

namespace paradox {

// The engine's logical field types of the checks.
enum LogicalType : int {
  fldUNKNOWN = 0,
  fldZSTRING = 1,
  fldDATE = 2,
  fldBLOB = 3,
  fldBOOL = 4,
  fldINT16 = 5,
  fldINT32 = 6,
  fldFLOAT = 7,
  fldBCD = 8,
  fldBYTES = 9,
  fldTIME = 10,
  fldTIMESTAMP = 11,
  fldUINT16 = 12,
  fldUINT32 = 13,
};

// The logical type of a pxlib field type.
LogicalType logical_type(int px_type);

inline constexpr size_t kValueBufferSize = 256;
using ValueBuffer = std::array<uint8_t, kValueBufferSize>;

struct ValidityEntry {
  int field_number = 0;  // 1-based
  bool required = false;
  bool has_min = false;
  bool has_max = false;
  bool has_default = false;
  ValueBuffer min{};
  ValueBuffer max{};
  ValueBuffer default_value{};
};

// The checks of the table's .VAL file; none when the table has no such
// file. ParadoxError when the file cannot be read or does not fit.
std::vector<ValidityEntry> read_validity_checks(const TParadoxTable& table);

}  // namespace paradox
