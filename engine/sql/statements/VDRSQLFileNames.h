#pragma once
// Database files named in SQL text (database.table in FROM, INTO, DML and
// DDL): the text comes from outside, so it may reach only files in the
// folder of the database the statement runs in.

#include <filesystem>
#include <string>

namespace vdr {

// The path of the file Name in DatabaseFolder. Name must be one plain file
// name: an absolute path, a drive, a folder part or "." / ".." raise 30610
// and nothing is opened.
std::filesystem::path resolve_sql_database_file(const std::filesystem::path& DatabaseFolder,
                                                const std::string& Name);

}  // namespace vdr
