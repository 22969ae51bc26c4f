/*
 * Builds sequences of database steps and checks what they leave stored. A step pairs run, which
 * acts on an engine_file through the engine's components, with apply, which makes the same change
 * to a db_model, so the model shows what the database should hold once run has returned.
 * compare_with_model reads the database back and lists the differences; partly_applied makes the
 * model for a step that failed midway. An engine_file on a path swaps the engine's shared
 * create_file factory while it lives, so the lifetimes of such objects must nest.
 */
#include "tests/crash/CrashWorkload.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>
#include <set>

#include "engine/access/VDRDatabase.h"
#include "engine/access/VDRLocalSession.h"
#include "engine/access/VDRSession.h"
#include "engine/access/VDRTable.h"
#include "engine/foundation/VDRError.h"
#include "engine/storage/database/VDRDatabaseData.h"
#include "platform/db/Variant.h"
#include "platform/rtl/StringList.h"

namespace crash {

namespace {

constexpr const char* kAlias = "Crash";

struct known_index {
  const char* name;
  const char* field;
  TIndexOptions options;
};
// create_table finds an index here by its exact name. key_less has to know the order of each one
// too: a name it has no case for is compared by nr.
constexpr known_index kIndexes[] = {{"ByNr", "Nr", ixPrimary}, {"ByName", "Name", 0}, {"ByPreis", "Preis", 0}};

const known_index& index_named(const std::string& name) {
  for (const known_index& index : kIndexes)
    if (name == index.name) return index;
  throw std::logic_error("unknown index " + name);
}

std::string upper(const std::string& text) {
  std::string result = text;
  for (char& c : result) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return result;
}

// Everything follows from the arguments, so two equal calls give equal rows: 7 gives "Artikel
// 9993" and 8.75. These multiples of 1.25 are exact in a double, which lets prices be compared
// with ==. A blob_size of 0 means a null BLOB, not an empty one.
row make_row(int32_t nr, size_t blob_size = 0) {
  row r;
  r.nr = nr;
  // Name runs against Nr, so that the name order is another order.
  r.name = "Artikel " + std::to_string(10000 - nr);
  r.preis = nr * 1.25;
  if (blob_size > 0) r.bild = blob_bytes(blob_size, static_cast<uint8_t>(nr));
  return r;
}

void write_blob(TVDRTable& t, const std::optional<std::string>& bytes) {
  TField& field = t.FieldByName("Bild");
  if (!bytes) {
    field.Clear();
    return;
  }
  const std::unique_ptr<TStream> stream = t.CreateBlobStream(field, bmWrite);
  stream->Write(bytes->data(), static_cast<int64_t>(bytes->size()));
}

std::optional<std::string> read_blob(TVDRTable& t) {
  TField& field = t.FieldByName("Bild");
  if (field.IsNull()) return std::nullopt;
  const std::unique_ptr<TStream> stream = t.CreateBlobStream(field, bmRead);
  std::string bytes(static_cast<size_t>(stream->GetSize()), '\0');
  if (!bytes.empty()) stream->Read(bytes.data(), static_cast<int64_t>(bytes.size()));
  return bytes;
}

void write_fields(TVDRTable& t, const row& r) {
  t.FieldByName("Nr").SetAsInteger(r.nr);
  t.FieldByName("Name").SetAsString(r.name);
  t.FieldByName("Preis").SetAsFloat(r.preis);
  write_blob(t, r.bild);
}

// Without with_blob, bild stays null whatever is stored, so the caller must fill it before
// comparing the row.
row read_fields(TVDRTable& t, bool with_blob = true) {
  row r;
  r.nr = t.FieldByName("Nr").AsInteger();
  r.name = t.FieldByName("Name").AsString();
  r.preis = t.FieldByName("Preis").AsFloat();
  if (with_blob) r.bild = read_blob(t);
  return r;
}

// Runs action on the open table.
void with_table(engine_file& f, const std::string& name, const std::function<void(TVDRTable&)>& action) {
  // Close is reached only when action returns; after an exception the component just goes with t.
  // Where this runs inside in_transaction, the table is therefore gone before the commit or
  // rollback either way.
  const std::unique_ptr<TVDRTable> t = f.table(name);
  t->Open();
  action(*t);
  t->Close();
}

// Runs action in a transaction that ends in a commit (or a rollback when
// asked); a failure rolls it back.
void in_transaction(engine_file& f, const std::function<void()>& action, bool commit = true) {
  f.db().StartTransaction();
  try {
    action();
    if (commit) {
      f.db().Commit(true);
    } else {
      f.db().Rollback();
    }
  } catch (...) {
    try {
      if (f.db().InTransaction()) f.db().Rollback();
    } catch (...) {
      // The first failure is the one to report.
    }
    throw;
  }
}

// FindKey searches the index in use, so ByNr is set first, and it stays set for the caller. A
// missing row throws std::logic_error rather than the engine's own EVDRException.
void seek(TVDRTable& t, int32_t nr) {
  t.SetIndexName("ByNr");
  if (!t.FindKey({TVariant(nr)})) throw std::logic_error("row " + std::to_string(nr) + " is missing");
}

void insert_rows(TVDRTable& t, const std::vector<row>& rows) {
  for (const row& r : rows) {
    t.Append();
    write_fields(t, r);
    t.Post();
  }
}

std::vector<row> rows_from(int32_t first, int32_t last, size_t (*blob_size)(int32_t)) {
  std::vector<row> rows;
  for (int32_t nr = first; nr <= last; ++nr) rows.push_back(make_row(nr, blob_size(nr)));
  return rows;
}

size_t no_blob(int32_t) { return 0; }
// Of the first thirty rows, 4, 8 and so on to 28 get 1200 to 8400 bytes; the 0 for the others
// becomes a null BLOB in make_row.
size_t some_blobs(int32_t nr) { return nr % 4 == 0 ? static_cast<size_t>(nr) * 300 : 0; }
size_t large_blobs(int32_t nr) { return nr % 3 == 0 ? 9000 + static_cast<size_t>(nr) * 10 : 0; }

void create_table(engine_file& f, const std::string& name, const std::vector<std::string>& indexes) {
  const std::unique_ptr<TVDRTable> t = f.table(name);
  TVDRAdvFieldDefs& fields = t->AdvFieldDefs();
  // compare_table takes these four as fields 0 to 3 and whatever follows as added, so another
  // field here would move its starting index.
  fields.Add("Nr", aftInteger, 0, true);
  fields.Add("Name", aftString, 24, false);
  fields.Add("Preis", aftDouble, 0, false);
  fields.Add("Bild", aftBlob, 0, false);
  for (const std::string& index : indexes) {
    const known_index& k = index_named(index);
    t->AdvIndexDefs().Add(k.name, k.field, k.options);
  }
  t->CreateTable();
}

// The lambdas hold their own copy of rows because the step outlives this call. Without transaction
// nothing here rolls back earlier rows when a later one fails; the workloads use that form for
// single rows only. writes_blobs is worked out from the rows and is true as soon as one has a
// BLOB.
step insert_step(const std::string& table, std::vector<row> rows, bool transaction) {
  const std::string name = "insert " + std::to_string(rows.size()) + " rows into " + table +
                           (transaction ? " in one transaction" : "");
  return {name,
          [=](engine_file& f) {
            if (transaction) {
              in_transaction(f, [&] { with_table(f, table, [&](TVDRTable& t) { insert_rows(t, rows); }); });
            } else {
              with_table(f, table, [&](TVDRTable& t) { insert_rows(t, rows); });
            }
          },
          [=](db_model& m) {
            for (const row& r : rows) m[table].rows[r.nr] = r;
          },
          std::any_of(rows.begin(), rows.end(), [](const row& r) { return r.bild.has_value(); })};
}

// Changes the rows picked out by nr through change, each posted (in one
// transaction when asked).
step update_step(const std::string& name, std::vector<int32_t> nrs, std::function<void(row&)> change,
                 bool transaction) {
  auto run = [=](engine_file& f) {
    auto body = [&] {
      with_table(f, "Artikel", [&](TVDRTable& t) {
        for (int32_t nr : nrs) {
          seek(t, nr);
          // The BLOB is read too because write_fields sets all four fields: with bild left null, a
          // change of price alone would clear the stored BLOB.
          row r = read_fields(t);
          // change runs here on the stored row and again in apply on the model's row, so its
          // result must depend on nothing but the row.
          change(r);
          t.Edit();
          write_fields(t, r);
          t.Post();
        }
      });
    };
    if (transaction) {
      in_transaction(f, body);
    } else {
      body();
    }
  };
  return {name, run, [=](db_model& m) {
            for (int32_t nr : nrs) change(m["Artikel"].rows.at(nr));
          }};
}

step delete_step(const std::string& name, std::vector<int32_t> nrs, bool transaction) {
  auto run = [=](engine_file& f) {
    auto body = [&] {
      with_table(f, "Artikel", [&](TVDRTable& t) {
        for (int32_t nr : nrs) {
          seek(t, nr);
          t.Delete();
        }
      });
    };
    if (transaction) {
      in_transaction(f, body);
    } else {
      body();
    }
  };
  return {name, run, [=](db_model& m) {
            for (int32_t nr : nrs) m["Artikel"].rows.erase(nr);
          }};
}

std::vector<int32_t> multiples(int32_t of, int32_t first, int32_t last) {
  std::vector<int32_t> nrs;
  for (int32_t nr = first; nr <= last; ++nr)
    if (nr % of == 0) nrs.push_back(nr);
  return nrs;
}

}  // namespace

std::string blob_bytes(size_t size, uint8_t seed) {
  std::string bytes(size, '\0');
  // i * 13 alone repeats every 256 bytes; i / 509 slowly shifts the pattern, which helps data from
  // a wrong offset to show. With seed 2, bytes 0 and 256 are both 2, but byte 512 is 3.
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(seed + i * 13 + i / 509);
  return bytes;
}

engine_file::engine_file(const std::string& path, vdr::storage_env& env)
    : alias_(kAlias), previous_(vdr::database_data_engines().create_file) {
  // previous_ already holds the earlier factory. The lambda keeps a reference to env, so env must
  // outlive this object. Of two such objects the later one has to go first, or its destructor
  // would put back the lambda of the one already gone.
  vdr::database_data_engines().create_file = [&env](const TVDRLocalSession& session) {
    return vdr::file_database_data(session, env);
  };
  db_ = std::make_unique<TVDRDatabase>();
  db_->SetDatabaseName(alias_);
  db_->SetDatabaseFileName(path);
}

// Leaves create_file as it is; previous_ is saved only because the destructor puts it back in both
// cases.
engine_file::engine_file(in_memory_t)
    : alias_("MEMORY"), previous_(vdr::database_data_engines().create_file) {
  db_ = std::make_unique<TVDRDatabase>();
  db_->SetDatabaseName(alias_);
  db_->SetTemporary(true);
}

engine_file::~engine_file() {
  try {
    db_->Close();
  } catch (...) {
    // A crashed disk may refuse the close; the component goes all the same.
  }
  db_.reset();
  vdr::database_data_engines().create_file = previous_;
}

std::unique_ptr<TVDRTable> engine_file::table(const std::string& name) const {
  auto t = std::make_unique<TVDRTable>();
  t->SetDatabaseName(alias_);
  t->SetTableName(name);
  return t;
}

bool engine_file::repair_needed() const { return db_->Handle() != nullptr && db_->Handle()->FRepairNeeded; }

void create_database(const std::string& path) {
  // The system environment, not a fault_env, so making the empty file counts no events and meets
  // no planned fault.
  engine_file f(path, vdr::storage_env::system());
  f.db().CreateDatabase();
}

// Later steps rely on the rows and indexes earlier ones left. Rows 1 to 32, less the six multiples
// of five and row 31, leave 25; the last step adds 33 to 45, for 38 in all. Row 18, doubled to 45,
// then has the same price as row 36, so ByPreis holds equal keys.
std::vector<step> standard_workload() {
  std::vector<step> steps;
  steps.push_back({"create table Artikel", [](engine_file& f) { create_table(f, "Artikel", {"ByNr", "ByName"}); },
                   [](db_model& m) { m["Artikel"].indexes = {"ByNr", "ByName"}; }});
  steps.push_back(insert_step("Artikel", rows_from(1, 30, some_blobs), true));
  steps.push_back(insert_step("Artikel", rows_from(31, 31, no_blob), false));
  steps.push_back(insert_step("Artikel", {make_row(32, 20000)}, false));
  steps.push_back(update_step(
      "double the price of every third row", multiples(3, 1, 32), [](row& r) { r.preis *= 2; }, true));
  steps.push_back(update_step(
      "rename row 7", {7}, [](row& r) { r.name = "Umbenannt"; }, false));
  steps.push_back(delete_step("delete every fifth row", multiples(5, 1, 32), true));
  steps.push_back(delete_step("delete row 31", {31}, false));
  steps.push_back(update_step(
      "write a BLOB of 40000 bytes", {2}, [](row& r) { r.bild = blob_bytes(40000, 77); }, false));
  steps.back().writes_blobs = true;
  steps.push_back(update_step(
      "clear a BLOB", {4}, [](row& r) { r.bild.reset(); }, false));
  steps.push_back({"add index ByPreis",
                   [](engine_file& f) { f.table("Artikel")->AddIndex("ByPreis", "Preis", 0); },
                   [](db_model& m) { m["Artikel"].indexes.push_back("ByPreis"); }});
  steps.push_back({"create table Lager", [](engine_file& f) { create_table(f, "Lager", {"ByNr"}); },
                   [](db_model& m) { m["Lager"].indexes = {"ByNr"}; }});
  steps.push_back(insert_step("Lager", rows_from(1, 15, no_blob), true));
  steps.push_back({"roll back a transaction",
                   [](engine_file& f) {
                     in_transaction(
                         f,
                         [&] {
                           with_table(f, "Artikel", [](TVDRTable& t) {
                             insert_rows(t, {make_row(100, 5000)});
                             seek(t, 1);
                             t.Delete();
                           });
                         },
                         false);
                   },
                   [](db_model&) {}});
  // Must mirror the action above: on the in-memory database row 100 stays and row 1 stays deleted.
  // leave picks this over the empty apply only for that database.
  steps.back().apply_in_memory = [](db_model& m) {
    m["Artikel"].rows[100] = make_row(100, 5000);
    m["Artikel"].rows.erase(1);
  };
  steps.push_back({"delete index ByName", [](engine_file& f) { f.table("Artikel")->DeleteIndex("ByName"); },
                   [](db_model& m) { std::erase(m["Artikel"].indexes, "ByName"); }});
  steps.push_back({"delete table Lager", [](engine_file& f) { f.table("Lager")->DeleteTable(); },
                   [](db_model& m) { m.erase("Lager"); }});
  steps.push_back(insert_step("Artikel", rows_from(33, 45, large_blobs), true));
  return steps;
}

namespace {

// Rebuilds Artikel with the definitions change leaves; Refused: the
// engine must refuse them, changing nothing.
void restructure(engine_file& f, const std::function<void(TVDRTable&)>& change, bool refused) {
  const std::unique_ptr<TVDRTable> t = f.table("Artikel");
  t->Open();
  t->Close();
  change(*t);
  std::string log;
  // Two outcomes pass: done when a rebuild was wanted, and not done when a refusal was. A rebuild
  // that should have been refused throws std::logic_error, which keeps it apart from an engine
  // error.
  const bool done = t->RestructureTable(log);
  if (done && refused) throw std::logic_error("the restructure was not refused");
  // A refusal the engine gives is an engine error of the step.
  if (!done && !refused) throw EVDRException(30347, "Restructure table error: '%s'", log);
}

}  // namespace

std::vector<step> restructure_workload() {
  std::vector<step> steps;
  steps.push_back({"create table Artikel", [](engine_file& f) { create_table(f, "Artikel", {"ByNr", "ByName"}); },
                   [](db_model& m) { m["Artikel"].indexes = {"ByNr", "ByName"}; }});
  steps.push_back(insert_step("Artikel", rows_from(1, 12, some_blobs), true));
  steps.push_back({"add field Menge",
                   [](engine_file& f) {
                     restructure(
                         f, [](TVDRTable& t) { t.RestructureFieldDefs().Add("Menge", aftInteger, 0, false); }, false);
                   },
                   [](db_model& m) { m["Artikel"].added_fields = {"Menge"}; }});
  steps.back().may_land_on_error = true;
  steps.push_back({"add index ByName again",
                   [](engine_file& f) {
                     restructure(
                         f, [](TVDRTable& t) { t.RestructureIndexDefs().Add("ByName", "Name", 0); }, true);
                   },
                   [](db_model&) {}});
  // These rows go in while Menge exists. write_fields does not set it and read_fields does not
  // read it, so the model tracks only the field's name, not its values.
  steps.push_back(insert_step("Artikel", rows_from(13, 15, no_blob), true));
  steps.push_back({"drop field Menge",
                   [](engine_file& f) {
                     restructure(f, [](TVDRTable& t) { t.RestructureFieldDefs().DeleteFieldDef("Menge"); }, false);
                   },
                   [](db_model& m) { m["Artikel"].added_fields.clear(); }});
  steps.back().may_land_on_error = true;
  return steps;
}

namespace {

std::string describe(const row& r) {
  return std::to_string(r.nr) + " '" + r.name + "' " + std::to_string(r.preis) + " " +
         (r.bild ? std::to_string(r.bild->size()) + " BLOB bytes" : "no BLOB");
}

// Strictly less, so rows with equal keys may come in either order. compare_order passes the
// current row as a and the previous one as b: true means the index went backwards.
bool key_less(const std::string& index, const row& a, const row& b) {
  if (index == "ByName") return a.name < b.name;
  if (index == "ByPreis") return a.preis < b.preis;
  return a.nr < b.nr;
}

// Reads the table in one order (empty: natural) and compares with the rows.
// BLOBs are compared in the natural order only.
void compare_order(TVDRTable& t, const std::string& index, const table_model& model,
                   std::vector<std::string>& problems) {
  const std::string where = t.TableName() + (index.empty() ? "" : " by " + index);
  t.SetIndexName(index);
  std::map<int32_t, row> seen;
  std::optional<row> previous;
  for (t.First(); !t.Eof(); t.Next()) {
    row r = read_fields(t, index.empty());
    // The BLOB was not read under an index, so the model's own is filled in to let the maps
    // compare equal; a row the model lacks gets null.
    if (!index.empty()) r.bild = model.rows.count(r.nr) != 0 ? model.rows.at(r.nr).bild : std::nullopt;
    if (!seen.emplace(r.nr, r).second) problems.push_back(where + ": row " + std::to_string(r.nr) + " twice");
    if (!index.empty() && previous && key_less(index, r, *previous))
      problems.push_back(where + ": row " + std::to_string(r.nr) + " out of order");
    previous = r;
    if (seen.size() > model.rows.size() + 10) {
      problems.push_back(where + ": more rows than stored");
      break;
    }
  }
  // Order and duplicates are already reported; from here only contents count. On a difference the
  // model is walked for missing and changed rows, then seen for extra ones. After an early stop,
  // rows not reached also count as missing.
  if (seen == model.rows) return;
  for (const auto& [nr, r] : model.rows) {
    const auto it = seen.find(nr);
    if (it == seen.end()) {
      problems.push_back(where + ": missing " + describe(r));
    } else if (!(it->second == r)) {
      problems.push_back(where + ": holds " + describe(it->second) + " instead of " + describe(r));
    }
  }
  for (const auto& [nr, r] : seen)
    if (model.rows.count(nr) == 0) problems.push_back(where + ": extra " + describe(r));
}

void compare_table(engine_file& f, const std::string& name, const table_model& model,
                   std::vector<std::string>& problems) {
  const std::unique_ptr<TVDRTable> t = f.table(name);
  t->Open();
  t->UpdateIndexDefs();
  std::set<std::string> stored, expected;
  for (const TIndexDef& def : t->IndexDefs()) stored.insert(upper(def.Name()));
  for (const std::string& index : model.indexes) expected.insert(upper(index));
  if (stored != expected) {
    std::string names;
    for (const std::string& n : stored) names += " " + n;
    problems.push_back(name + ": indexes" + names);
  }
  std::vector<std::string> added;
  // Starts after Nr, Name, Preis and Bild. Unlike the indexes, added fields must match in order
  // and case.
  for (int k = 4; k < t->FieldCount(); ++k) added.push_back(t->Fields()[k].FieldName());
  if (added != model.added_fields) {
    std::string names;
    for (const std::string& n : added) names += " " + n;
    problems.push_back(name + ": added fields" + names);
  }
  if (t->RecordCount() != static_cast<int64_t>(model.rows.size()))
    problems.push_back(name + ": record count " + std::to_string(t->RecordCount()) + " instead of " +
                       std::to_string(model.rows.size()));
  compare_order(*t, "", model, problems);
  for (const std::string& index : model.indexes)
    if (stored.count(upper(index)) != 0) compare_order(*t, index, model, problems);
  if (stored.count("BYNR") != 0) {
    t->SetIndexName("ByNr");
    // Runs from 0, below the lowest number, to 101, past row 100 of the rolled-back insert, so
    // that a key which should be gone is caught as well as one that is lost.
    for (int32_t nr = 0; nr <= 101; ++nr)
      if (t->FindKey({TVariant(nr)}) != (model.rows.count(nr) != 0))
        problems.push_back(name + ": key search for " + std::to_string(nr) + " disagrees");
  }
  t->Close();
}

}  // namespace

std::vector<std::string> compare_with_model(engine_file& f, const db_model& model) {
  std::vector<std::string> problems;
  TStringList list;
  f.db().GetTablesList(list);
  std::set<std::string> stored, expected;
  for (int i = 0; i < list.Count(); ++i) stored.insert(upper(list[i]));
  for (const auto& [name, table] : model) expected.insert(upper(name));
  if (stored != expected) {
    std::string names;
    for (const std::string& n : stored) names += " " + n;
    problems.push_back("tables:" + names);
  }
  for (const auto& [name, table] : model)
    if (stored.count(upper(name)) != 0) compare_table(f, name, table, problems);
  return problems;
}

db_model partly_applied(engine_file& f, const db_model& before, const db_model& after) {
  // Starts from before and changes rows only: index lists and added fields stay as before has
  // them, and a table that only after has is not added.
  db_model result = before;
  for (auto& [name, table] : result) {
    const auto changed = after.find(name);
    if (changed == after.end() || !f.db().TableExists(name)) continue;
    std::map<int32_t, row> stored;
    with_table(f, name, [&](TVDRTable& t) {
      for (t.First(); !t.Eof(); t.Next()) {
        row r = read_fields(t);
        stored.emplace(r.nr, r);
      }
    });
    std::set<int32_t> nrs;
    for (const auto& [nr, r] : table.rows) nrs.insert(nr);
    for (const auto& [nr, r] : changed->second.rows) nrs.insert(nr);
    for (int32_t nr : nrs) {
      const auto held = stored.find(nr);
      const auto wanted = changed->second.rows.find(nr);
      if (wanted == changed->second.rows.end()) {
        if (held == stored.end()) table.rows.erase(nr);
      } else if (held != stored.end() && held->second == wanted->second) {
        // Taken only when the stored row equals after's version exactly. If doubling prices
        // stopped after row 3, that row is stored with 7.5 and taken from after, while row 9,
        // still at 11.25 and not 22.5, stays as in before. A half-changed row matches neither,
        // which leaves it for compare_with_model to report.
        table.rows[nr] = wanted->second;
      }
    }
  }
  return result;
}

}  // namespace crash
