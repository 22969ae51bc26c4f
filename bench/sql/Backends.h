#pragma once
// The two engines the SQL benchmarks run the same text on: this engine
// through its query and table components (a database file, or "MEMORY"),
// and SQLite through its C API (rollback journal, synchronous=FULL, a page
// cache larger than the data). Dates count in days from 1 January of
// kFirstYear on both sides.

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/access/VDRDatabase.h"
#include "engine/access/VDRQuery.h"
#include "engine/access/VDRTable.h"
#include "engine/sql/parse/VDRSQLQuote.h"
#include "platform/db/NumericField.h"
#include "platform/db/StringField.h"
#include "platform/rtl/DateTime.h"

namespace bench_sql {

namespace fs = std::filesystem;
using bytes = std::vector<uint8_t>;

// The first order date; orders spread over four years from it.
constexpr int kFirstYear = 2021;
constexpr int kDays = 4 * 365;

// What a result held: its rows, and a sum of its numbers and of the
// lengths of its texts and BLOBs, to see that both engines answered alike.
struct answer {
  int64_t rows = 0;
  double check = 0;
  void add(const answer& other) {
    rows += other.rows;
    check += other.check;
  }
};

class backend {
 public:
  virtual ~backend() = default;
  virtual std::string date_literal(int day) const = 0;
  virtual void exec(const std::string& sql) = 0;
  virtual answer query(const std::string& sql) = 0;
  virtual void begin() = 0;
  virtual void commit() = 0;
  virtual void insert_blob(int nr, const bytes& content) = 0;
  // Opens each table, reads its columns and indexes, closes it: columns
  // plus indexes counted as rows.
  virtual answer open_tables(const std::vector<std::string>& tables) = 0;
  // Every order with two values worked out per row, each by a keyed query:
  // the customer's name and the order's position total.
  virtual answer walk_orders_with_lookups() = 0;
};

std::string name_lookup(int64_t customer) {
  return "SELECT Name FROM Kunde WHERE Nr = " + std::to_string(customer);
}
std::string total_lookup(int64_t order) {
  return "SELECT SUM(Menge * Preis) FROM Position WHERE AuftragNr = " + std::to_string(order);
}

// ------------------------------------------------------------- this engine

class engine_backend final : public backend {
 public:
  // A file database when file is given, else "MEMORY".
  explicit engine_backend(const fs::path& file) {
    if (!file.empty()) {
      database_ = std::make_unique<TVDRDatabase>();
      database_->SetDatabaseName("Bench");
      database_->SetDatabaseFileName(file.string());
      database_->CreateDatabase();
      database_->Open();
    }
    query_.SetDatabaseName(database_ ? "Bench" : "MEMORY");
  }
  ~engine_backend() override { query_.Close(); }

  std::string date_literal(int day) const override {
    return vdr::sql_date_literal(EncodeDate(kFirstYear, 1, 1) + day);
  }
  void exec(const std::string& sql) override {
    query_.Close();
    query_.SQL().SetText(sql);
    query_.ExecSQL();
  }
  answer query(const std::string& sql) override {
    query_.Close();
    query_.SQL().SetText(sql);
    query_.Open();
    answer a;
    const int columns = query_.FieldCount();
    for (query_.First(); !query_.Eof(); query_.Next()) {
      ++a.rows;
      for (int k = 0; k < columns; ++k) a.check += value_of(query_.Fields()[k]);
    }
    query_.Close();
    return a;
  }
  void begin() override {
    if (database_) database_->StartTransaction();
  }
  void commit() override {
    if (database_) database_->Commit(true);
  }
  answer open_tables(const std::vector<std::string>& tables) override {
    answer a;
    for (const std::string& name : tables) {
      TVDRTable table;
      table.SetDatabaseName(query_.DatabaseName());
      table.SetTableName(name);
      table.Open();
      table.IndexDefs().Update();
      a.rows += table.FieldDefs().Count() + table.IndexDefs().Count();
      table.Close();
    }
    return a;
  }
  answer walk_orders_with_lookups() override {
    TVDRTable orders;
    orders.SetDatabaseName(query_.DatabaseName());
    orders.SetTableName("Auftrag");
    orders.AddField<TIntegerField>("Nr");
    TIntegerField& customer = orders.AddField<TIntegerField>("KundeNr");
    TStringField& name = orders.AddField<TStringField>("KundeName", 40);
    name.SetFieldKind(fkCalculated);
    TFloatField& total = orders.AddField<TFloatField>("Summe");
    total.SetFieldKind(fkCalculated);
    TVDRQuery lookup;
    lookup.SetDatabaseName(query_.DatabaseName());
    const auto first_value = [&lookup](const std::string& sql) {
      lookup.Close();
      lookup.SQL().SetText(sql);
      lookup.Open();
      return lookup.Fields()[0].Value();
    };
    orders.OnCalcFields = [&](TDataSet&) {
      name.SetValue(first_value(name_lookup(customer.AsInteger())));
      total.SetValue(first_value(total_lookup(orders.FieldByName("Nr").AsInteger())));
    };
    orders.Open();
    answer a;
    for (orders.First(); !orders.Eof(); orders.Next()) {
      ++a.rows;
      a.check += static_cast<double>(name.AsString().size()) + (total.IsNull() ? 0 : total.AsFloat());
    }
    orders.Close();
    return a;
  }
  void insert_blob(int nr, const bytes& content) override {
    query_.Close();
    query_.SQL().SetText("INSERT INTO Dokument (Nr, Inhalt) VALUES (" + std::to_string(nr) + ", :Inhalt)");
    query_.ParamByName("Inhalt").SetAsBlob(content);
    query_.ExecSQL();
  }

 private:
  static double value_of(const TField& field) {
    if (field.IsNull()) return 0;
    switch (field.DataType()) {
      case ftSmallint: case ftInteger: case ftWord: case ftLargeint: case ftAutoInc: case ftFloat:
      case ftCurrency:
        return field.AsFloat();
      case ftBlob: case ftGraphic: case ftMemo:
        return static_cast<double>(field.AsBytes().size());
      case ftDate:
        // SQLite holds a date as its ISO text and counts that text; the date
        // is read here and counted alike, without a display text made for
        // it that SQLite's side never makes.
        return iso_date_length(field.AsDateTime());
      default:
        return static_cast<double>(field.AsString().size());
    }
  }

  // The length of "yyyy-mm-dd", a year of at least four digits.
  static double iso_date_length(TDateTime date) {
    Word year = 0, month = 0, day = 0;
    DecodeDate(date, year, month, day);
    return static_cast<double>(std::max<size_t>(4, std::to_string(year).size()) + 6);
  }

  std::unique_ptr<TVDRDatabase> database_;
  TVDRQuery query_;
};

// ------------------------------------------------------------------ SQLite

class sqlite_backend final : public backend {
 public:
  explicit sqlite_backend(const std::string& path) {
    if (sqlite3_open(path.c_str(), &db_) != SQLITE_OK) throw std::runtime_error("sqlite: cannot open " + path);
    exec("PRAGMA journal_mode=DELETE");
    exec("PRAGMA synchronous=FULL");
    exec("PRAGMA cache_size=-262144");
    // LIKE of this engine tells case; so may SQLite's, and then use an index.
    exec("PRAGMA case_sensitive_like=ON");
  }
  ~sqlite_backend() override { sqlite3_close(db_); }

  // Dates as ISO text, which orders and compares like the dates.
  std::string date_literal(int day) const override {
    const std::chrono::year_month_day date{std::chrono::sys_days{std::chrono::year{kFirstYear} / 1 / 1} +
                                           std::chrono::days{day}};
    char text[16];
    std::snprintf(text, sizeof text, "'%04d-%02u-%02u'", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
    return text;
  }
  void exec(const std::string& sql) override {
    char* error = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
      const std::string message = error != nullptr ? error : "?";
      sqlite3_free(error);
      throw std::runtime_error("sqlite: " + message + " in " + sql);
    }
  }
  answer query(const std::string& sql) override {
    sqlite3_stmt* statement = prepare(sql);
    answer a;
    const int columns = sqlite3_column_count(statement);
    int step;
    while ((step = sqlite3_step(statement)) == SQLITE_ROW) {
      ++a.rows;
      for (int k = 0; k < columns; ++k) a.check += value_of(statement, k);
    }
    sqlite3_finalize(statement);
    if (step != SQLITE_DONE) throw std::runtime_error(std::string("sqlite: ") + sqlite3_errmsg(db_));
    return a;
  }
  void begin() override { exec("BEGIN"); }
  void commit() override { exec("COMMIT"); }
  answer open_tables(const std::vector<std::string>& tables) override {
    answer a;
    for (const std::string& name : tables) {
      sqlite3_stmt* columns = prepare("SELECT * FROM " + name + " LIMIT 0");
      a.rows += sqlite3_column_count(columns);
      sqlite3_finalize(columns);
      sqlite3_stmt* indexes = prepare("PRAGMA index_list(" + name + ")");
      while (sqlite3_step(indexes) == SQLITE_ROW) ++a.rows;
      sqlite3_finalize(indexes);
    }
    return a;
  }
  answer walk_orders_with_lookups() override {
    sqlite3_stmt* orders = prepare("SELECT Nr, KundeNr FROM Auftrag");
    answer a;
    while (sqlite3_step(orders) == SQLITE_ROW) {
      ++a.rows;
      a.check += query(name_lookup(sqlite3_column_int64(orders, 1))).check;
      a.check += query(total_lookup(sqlite3_column_int64(orders, 0))).check;
    }
    sqlite3_finalize(orders);
    return a;
  }
  void insert_blob(int nr, const bytes& content) override {
    sqlite3_stmt* statement = prepare("INSERT INTO Dokument (Nr, Inhalt) VALUES (" + std::to_string(nr) + ", ?)");
    sqlite3_bind_blob(statement, 1, content.data(), static_cast<int>(content.size()), SQLITE_STATIC);
    const int step = sqlite3_step(statement);
    sqlite3_finalize(statement);
    if (step != SQLITE_DONE) throw std::runtime_error(std::string("sqlite: ") + sqlite3_errmsg(db_));
  }

 private:
  sqlite3_stmt* prepare(const std::string& sql) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK)
      throw std::runtime_error(std::string("sqlite: ") + sqlite3_errmsg(db_) + " in " + sql);
    return statement;
  }
  static double value_of(sqlite3_stmt* statement, int column) {
    switch (sqlite3_column_type(statement, column)) {
      case SQLITE_INTEGER: case SQLITE_FLOAT: return sqlite3_column_double(statement, column);
      case SQLITE_TEXT: case SQLITE_BLOB: return sqlite3_column_bytes(statement, column);
      default: return 0;
    }
  }

  sqlite3* db_ = nullptr;
};

}  // namespace bench_sql
