/*
 * Runs script SQL through the SQLite C interface and copies the results into engine-neutral
 * values. The constructor opens the connection that query and execute share, so tables made by one
 * call are there for the next. Failures while opening throw, whereas failures in SQL are returned
 * in the outcome.
 */
#include "tests/conformance/SltSqliteBackend.h"

#include <sqlite3.h>

namespace conformance {
namespace {

struct Finalize {
  void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Statement = std::unique_ptr<sqlite3_stmt, Finalize>;

Value column_value(sqlite3_stmt* statement, int column) {
  switch (sqlite3_column_type(statement, column)) {
    case SQLITE_NULL:
      return std::monostate{};
    case SQLITE_INTEGER:
      return static_cast<std::int64_t>(sqlite3_column_int64(statement, column));
    case SQLITE_FLOAT:
      return sqlite3_column_double(statement, column);
    default: {
      // Text and BLOB alike: the bytes as they are.
      const auto* bytes = static_cast<const char*>(sqlite3_column_blob(statement, column));
      // SQLite returns a null pointer for a zero-length BLOB, and std::string must not be built
      // from one.
      return std::string(bytes ? bytes : "", static_cast<std::size_t>(sqlite3_column_bytes(statement, column)));
    }
  }
}

}  // namespace

void SltSqliteBackend::Close::operator()(sqlite3* db) const { sqlite3_close(db); }

SltSqliteBackend::SltSqliteBackend() {
  sqlite3* db = nullptr;
  int rc = sqlite3_open(":memory:", &db);
  // Takes ownership before the check, since SQLite usually hands out a handle even when opening
  // fails and that one must be closed too.
  db_.reset(db);
  if (rc != SQLITE_OK)
    throw SltError(SltErrorCode::Backend, std::string("cannot open SQLite: ") + sqlite3_errstr(rc));
}

SltSqliteBackend::~SltSqliteBackend() = default;

// Runs every statement of the text; the rows are those of the last one.
SltOutcome SltSqliteBackend::query(const std::string& sql) {
  SltOutcome outcome;
  const char* tail = sql.c_str();
  while (*tail) {
    sqlite3_stmt* raw = nullptr;
    // On success this moves tail past the statement just compiled, which is what ends the loop.
    if (sqlite3_prepare_v2(db_.get(), tail, -1, &raw, &tail) != SQLITE_OK) {
      outcome.error = sqlite3_errmsg(db_.get());
      return outcome;
    }
    if (!raw) continue;  // only whitespace or a comment was left
    // Finalizes the statement on every way out of this pass; sqlite3_close refuses to close a
    // connection that still has open statements.
    Statement statement(raw);
    outcome.rows.clear();
    outcome.column_count = static_cast<std::size_t>(sqlite3_column_count(raw));
    int rc;
    while ((rc = sqlite3_step(raw)) == SQLITE_ROW) {
      Row row;
      for (int c = 0; c < static_cast<int>(outcome.column_count); ++c) row.push_back(column_value(raw, c));
      outcome.rows.push_back(std::move(row));
    }
    if (rc != SQLITE_DONE) {
      outcome.error = sqlite3_errmsg(db_.get());
      // Drops rows fetched before the error, so a failed query carries no partial result.
      outcome.rows.clear();
      return outcome;
    }
  }
  return outcome;
}

SltOutcome SltSqliteBackend::execute(const std::string& sql) {
  SltOutcome outcome = query(sql);
  outcome.rows.clear();
  outcome.column_count = 0;
  return outcome;
}

}  // namespace conformance
