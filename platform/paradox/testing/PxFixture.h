#pragma once
// Writes Paradox tables straight through pxlib, so that tests read files
// the dataset under test did not make.

#include <filesystem>
#include <string>
#include <variant>
#include <vector>

namespace paradox::testing {

struct Column {
  std::string name;
  int type;    // pxlib field type
  int length;  // bytes in the record
};

// Empty: NULL. long: short, long, date (days from 1 Jan 1), time (ms),
// logical, autoincrement. double: number, currency, timestamp (ms).
// string: alpha, memo, blob and bytes, in the table's code page.
using Cell = std::variant<std::monostate, long, double, std::string>;
using Rows = std::vector<std::vector<Cell>>;

void write_table(const std::filesystem::path& file, const std::vector<Column>& columns, const Rows& rows,
                 int code_page = 1252, int primary_key_fields = 0);

// pxlib's day number of a date and millisecond count of a timestamp.
long px_date(int year, int month, int day);
double px_timestamp(int year, int month, int day, int hour, int minute, int second, int ms = 0);

}  // namespace paradox::testing
