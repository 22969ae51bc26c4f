/*
 * Declares a backend that owns a single connection and closes it on destruction; copying is
 * disabled.
 */
#pragma once
// SQLite on an in-memory database: the reference engine.

#include <memory>

#include "tests/conformance/SltBackend.h"

struct sqlite3;

namespace conformance {

class SltSqliteBackend : public SltBackend {
 public:
  SltSqliteBackend();
  ~SltSqliteBackend() override;
  SltSqliteBackend(const SltSqliteBackend&) = delete;
  SltSqliteBackend& operator=(const SltSqliteBackend&) = delete;

  std::string_view name() const override { return "sqlite"; }
  SltOutcome execute(const std::string& sql) override;
  SltOutcome query(const std::string& sql) override;

 private:
  // The deleter is only declared here, as its body needs sqlite3.h, which this header avoids by
  // forward-declaring the handle type.
  struct Close {
    void operator()(sqlite3* db) const;
  };
  std::unique_ptr<sqlite3, Close> db_;
};

}  // namespace conformance
