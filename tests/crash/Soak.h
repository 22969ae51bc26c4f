#pragma once
// The kill -9 soak: a child process appends numbered rows to a table of a
// database file, three rows to a transaction, and after each commit writes
// the highest number committed to its standard output; the parent kills it
// at random times and checks that every acknowledged row is there.

#include <cstdint>
#include <string>
#include <vector>

namespace crash {

constexpr int32_t kSoakRowsPerCommit = 3;

// Creates the database file and its one table.
void create_soak_database(const std::string& path);

// Appends commits of rows from first_nr on until the process is killed;
// acknowledges each commit on out_fd.
[[noreturn]] void run_soak_child(const std::string& path, int32_t first_nr, int out_fd);

// The restructure soak: the file holds rows 1..rows of the soak table; the
// child restructures the table again and again (a field added, then
// dropped, and between them the index the table has added again, which is
// refused) and acknowledges each round on out_fd.
void create_restructure_soak_database(const std::string& path, int32_t rows);
[[noreturn]] void run_restructure_child(const std::string& path, int out_fd);

struct soak_state {
  std::vector<std::string> problems;
  int32_t highest = 0;  // rows 1 .. highest are there
};

// Opens the file (without repair) and reads the table; the file must list
// that table alone, under its own name.
soak_state read_soak_database(const std::string& path);

}  // namespace crash
