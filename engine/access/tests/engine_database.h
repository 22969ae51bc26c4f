#pragma once
// A test's database: a new database file (parameter true) or the in-memory
// database, whose tables the test leaves behind are dropped afterwards.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <mutex>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/access/VDRDatabase.h"
#include "engine/access/VDRQuery.h"
#include "engine/access/VDRSession.h"
#include "engine/access/VDRTable.h"
#include "engine/storage/database/VDRTemporaryDatabaseData.h"

class EngineDatabase : public testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    test_name_ = testing::UnitTest::GetInstance()->current_test_info()->name();
    for (char& c : test_name_)
      if (c == '/') c = '_';
    if (!on_file()) return;
    folder_ = std::filesystem::temp_directory_path() / ("zr_access_" + std::to_string(::getpid()) + "_" + test_name_);
    std::filesystem::create_directories(folder_);
    database_ = std::make_unique<TVDRDatabase>();
    database_->SetDatabaseName("Firma");
    database_->SetDatabaseFileName((folder_ / "firma.vdr").string());
    database_->CreateDatabase();
    database_->Open();
  }
  void TearDown() override {
    if (on_file()) {
      database_.reset();
      std::filesystem::remove_all(folder_);
      return;
    }
    for (const std::string& name : memory_tables_) {
      TVDRTable dropper;
      dropper.SetDatabaseName("MEMORY");
      dropper.SetTableName(name);
      if (dropper.Exists()) dropper.DeleteTable();
    }
  }

  bool on_file() const { return GetParam(); }
  std::string database_name() const { return on_file() ? "Firma" : "MEMORY"; }
  // A closed table component; Name is made unique for the test.
  void bind(TVDRTable& Table, const std::string& Name) {
    const std::string table_name = Name + "_" + test_name_;
    Table.SetDatabaseName(database_name());
    Table.SetTableName(table_name);
    if (!on_file()) memory_tables_.push_back(table_name);
  }

  std::unique_ptr<TVDRDatabase> database_;

 private:
  std::string test_name_;
  std::filesystem::path folder_;
  std::vector<std::string> memory_tables_;
};

// The same database for tests that speak SQL to it.
class SqlDatabase : public EngineDatabase {
 protected:
  using Lines = std::vector<std::string>;

  // A table name of this test; "T" becomes "T_<test>".
  std::string Name(const std::string& Base) {
    TVDRTable Binder;
    bind(Binder, Base);
    return Binder.TableName();
  }
  // Runs the text; the rows all its statements affected.
  int32_t Run(const std::string& Sql) {
    TVDRQuery Query;
    Query.SetDatabaseName(database_name());
    Query.SQL().SetText(Sql);
    Query.ExecSQL();
    return Query.RowsAffected();
  }
  // Column values of every row, "a|b", in the order of the query.
  Lines Select(const std::string& Sql, bool Live = false) {
    TVDRQuery Query;
    Query.SetDatabaseName(database_name());
    Query.SetRequestLive(Live);
    Query.SQL().SetText(Sql);
    Query.Open();
    return RowsOf(Query);
  }
  // Column values of every row of an open query, "a|b", from its first.
  static Lines RowsOf(TVDRQuery& Query) {
    Lines Rows;
    for (Query.First(); !Query.Eof(); Query.Next()) {
      std::string Row;
      for (int k = 0; k < Query.FieldCount(); ++k)
        Row += (k ? "|" : "") + (Query.Fields()[k].IsNull() ? std::string("null") : Query.Fields()[k].AsString());
      Rows.push_back(Row);
    }
    return Rows;
  }
};

inline std::string engine_name(const testing::TestParamInfo<bool>& Info) { return Info.param ? "File" : "Memory"; }

// How many tables the temporary database holds now.
inline size_t temporary_tables() {
  std::lock_guard guard(DBDataList().lock());
  for (const auto& data : DBDataList().items())
    if (const auto* temporary = dynamic_cast<const TVDRTemporaryDatabaseData*>(data.get()))
      return temporary->Tables().size();
  throw std::logic_error("no temporary database");
}
