#pragma once
// The kill -9 soak of a file shared by writers in multi-user mode: each
// writer commits numbered transactions that insert a row (with a BLOB for
// some), count every third one in a shared counter row through the table
// component and in its own counter column through SQL, and delete its row
// of twenty transactions before for every fifth; after each commit it
// writes the transaction's number to its standard output. The parent kills
// writers at random times and restarts them; at the end the file must hold
// exactly the acknowledged transactions, whole.

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace crash {

// A restarted writer goes on this far beyond the transaction under way at
// the kill, so that no later transaction deletes its row and whether it
// landed can be read from that row.
constexpr int32_t kMultiSoakRestartGap = 21;

// Creates the database file with its two tables for the given writers.
void create_multi_soak_database(const std::string& path, int writers);

// Commits transactions from first_seq on in multi-user mode until killed;
// acknowledges each on out_fd. Ends the process with an error when the
// engine keeps refusing one transaction.
[[noreturn]] void run_multi_soak_writer(const std::string& path, int writer, int32_t first_seq, int out_fd);

struct multi_soak_writer_log {
  std::set<int32_t> acknowledged;
  std::set<int32_t> in_doubt;  // under way when the writer was killed
};

// Opens the file single-user without repair and compares it with the logs;
// answers the differences.
std::vector<std::string> check_multi_soak_database(const std::string& path,
                                                   const std::vector<multi_soak_writer_log>& logs);

}  // namespace crash
