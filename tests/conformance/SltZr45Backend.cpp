/*
 * Runs script SQL on the engine through its query component. Each statement first passes through
 * zr45_dialect_sql, which rewrites column types in CREATE TABLE, and then through run, which turns
 * exceptions into an error in the outcome. Whether database_ is set tells the two storage modes
 * apart: it stays null for the in-memory database, and the destructor chooses its cleanup by that.
 */
#include "tests/conformance/SltZr45Backend.h"

#include <unistd.h>

#include <array>
#include <atomic>
#include <cctype>
#include <exception>

#include "engine/access/VDRDatabase.h"
#include "engine/access/VDRQuery.h"
#include "engine/access/VDRSession.h"
#include "engine/access/VDRTable.h"
#include "platform/rtl/StringList.h"

namespace conformance {
namespace {

// Text columns get a bounded string type: long enough for every value the
// scripts store.
constexpr const char* kTextType = "VARCHAR(250)";

// Pairs a type word as scripts write it with the text that takes its place.
struct TypeName {
  std::string_view script;
  std::string_view engine;
};
// SQLite's INTEGER holds 64 bits: the engine spells that LARGEINT.
constexpr std::array<TypeName, 5> kTypeNames = {{
    {"INTEGER", "LARGEINT"},
    {"INT", "LARGEINT"},
    {"TEXT", kTextType},
    {"REAL", "DOUBLE"},
    {"VARCHAR", kTextType},  // only when no length follows
}};

// Compares without regard to case. The casts to unsigned char are needed because toupper is
// undefined for negative char values.
bool same_word(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

bool is_word_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// Position of the first non-space character from `i`.
std::size_t skip_space(const std::string& s, std::size_t i) {
  while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
  return i;
}

// Accepts any case and spacing, but TABLE must be the very next word: "create  table t" matches,
// "CREATE INDEX" and "CREATE TEMP TABLE" do not.
bool is_create_table(const std::string& sql) {
  std::size_t i = skip_space(sql, 0);
  auto word_at = [&](std::size_t& at, std::string_view word) {
    std::size_t end = at;
    while (end < sql.size() && is_word_char(sql[end])) ++end;
    if (!same_word(std::string_view(sql).substr(at, end - at), word)) return false;
    // Moves on only after a match, past the spaces too, so the next call starts at the following
    // word.
    at = skip_space(sql, end);
    return true;
  };
  return word_at(i, "CREATE") && word_at(i, "TABLE");
}

std::string replacement(std::string_view word, const std::string& sql, std::size_t after) {
  for (const TypeName& name : kTypeNames) {
    if (!same_word(word, name.script)) continue;
    // A VARCHAR with its own length stays as written. Replacing the word in "VARCHAR(30)" would
    // give "VARCHAR(250)(30)".
    if (name.script == "VARCHAR" && skip_space(sql, after) < sql.size() && sql[skip_space(sql, after)] == '(') break;
    return std::string(name.engine);
  }
  return std::string(word);
}

// Engine values by the field's type: integers, reals, and text for the rest.
Value field_value(const TField& field) {
  // Tested before the type, so that NULL does not turn into a 0 or an empty text.
  if (field.IsNull()) return std::monostate{};
  switch (field.DataType()) {
    case ftSmallint: case ftInteger: case ftWord: case ftLargeint: case ftAutoInc: case ftBoolean:
    case ftShortint: case ftByte: case ftLongWord:
      return field.AsLargeInt();
    case ftFloat: case ftCurrency: case ftBCD: case ftFMTBcd: case ftExtended: case ftSingle:
      return field.AsFloat();
    default:
      return field.AsString();
  }
}

// The process id keeps processes running at the same time apart, and the atomic counter does so
// for calls within one process.
std::string unique_suffix() {
  static std::atomic<int> counter{0};
  return std::to_string(::getpid()) + "_" + std::to_string(++counter);
}

}  // namespace

// Copies the statement piece by piece, as quoted text, word or single character, and only whole
// words are looked up. "CREATE TABLE t1(a INTEGER, b TEXT)" becomes "CREATE TABLE t1(a LARGEINT, b
// VARCHAR(250))", while a name such as "INTEGER_ID" is one word and stays.
std::string zr45_dialect_sql(const std::string& sql) {
  if (!is_create_table(sql)) return sql;
  std::string out;
  out.reserve(sql.size() + 16);
  std::size_t i = 0;
  while (i < sql.size()) {
    char c = sql[i];
    if (c == '\'' || c == '"') {
      // Quoted texts and names stay as they are; a doubled quote continues.
      std::size_t end = i + 1;
      // Stops at a quote that is not followed by a second one and steps over pairs. In 'it''s' the
      // pair at offsets 3 and 4 is passed, and the loop ends at offset 6.
      while (end < sql.size() && !(sql[end] == c && (end + 1 >= sql.size() || sql[end + 1] != c)))
        end += sql[end] == c ? 2 : 1;
      // Includes the closing quote; the min covers a text that is never closed, where end is
      // already at the end of the statement.
      end = std::min(end + 1, sql.size());
      out.append(sql, i, end - i);
      i = end;
    } else if (is_word_char(c)) {
      std::size_t end = i;
      while (end < sql.size() && is_word_char(sql[end])) ++end;
      out += replacement(std::string_view(sql).substr(i, end - i), sql, end);
      i = end;
    } else {
      out += c;
      ++i;
    }
  }
  return out;
}

SltZr45Backend::SltZr45Backend(Storage storage) {
  if (storage == Storage::Memory) {
    database_name_ = "MEMORY";
    return;
  }
  folder_ = std::filesystem::temp_directory_path() / ("zr_sqllogic_" + unique_suffix());
  std::filesystem::create_directories(folder_);
  database_name_ = "SLT_" + unique_suffix();
  try {
    database_ = std::make_unique<TVDRDatabase>();
    database_->SetDatabaseName(database_name_);
    database_->SetDatabaseFileName((folder_ / "slt.vdr").string());
    database_->CreateDatabase();
    database_->Open();
  } catch (const std::exception& e) {
    // The destructor does not run when a constructor throws, so the cleanup is done here. The
    // database goes first, then the folder that holds its file.
    database_.reset();
    std::filesystem::remove_all(folder_);
    throw SltError(SltErrorCode::Backend, std::string("cannot create the database: ") + e.what());
  }
}

SltZr45Backend::~SltZr45Backend() {
  if (!database_) {
    drop_memory_tables();
    return;
  }
  database_.reset();
  std::error_code ignored;
  // The overload with an error code is used so that a failed removal does not throw out of the
  // destructor.
  std::filesystem::remove_all(folder_, ignored);
}

// The in-memory database outlives the backend: the next script must find it
// empty.
void SltZr45Backend::drop_memory_tables() {
  // Called from the destructor, which must not let an exception escape.
  try {
    TStringList names;
    VDRDefaultSession().GetTableNames(database_name_, names);
    for (int i = 0; i < names.Count(); ++i) {
      TVDRTable table;
      table.SetDatabaseName(database_name_);
      table.SetTableName(names[i]);
      table.DeleteTable();
    }
  } catch (const std::exception&) {
    // A table that cannot be dropped stays; the next script reports it.
  }
}

SltOutcome SltZr45Backend::run(const std::string& sql, bool with_rows) {
  SltOutcome outcome;
  try {
    TVDRQuery query;
    query.SetDatabaseName(database_name_);
    query.SetParamCheck(false);
    query.SQL().SetText(zr45_dialect_sql(sql));
    // A statement run for its effect returns here with no rows and a column count of 0, so only
    // query reports a result set.
    if (!with_rows) {
      query.ExecSQL();
      return outcome;
    }
    query.Open();
    // Taken before the loop, so a query without rows still reports its columns and the runner can
    // check their number.
    outcome.column_count = static_cast<std::size_t>(query.FieldCount());
    for (query.First(); !query.Eof(); query.Next()) {
      Row row;
      for (int c = 0; c < query.FieldCount(); ++c) row.push_back(field_value(query.Fields()[c]));
      outcome.rows.push_back(std::move(row));
    }
  } catch (const std::exception& e) {
    // Starts from a fresh outcome, since rows and a column count may have been filled in before
    // the exception.
    outcome = SltOutcome{};
    outcome.error = e.what();
  }
  return outcome;
}

SltOutcome SltZr45Backend::execute(const std::string& sql) { return run(sql, false); }

SltOutcome SltZr45Backend::query(const std::string& sql) { return run(sql, true); }

}  // namespace conformance
