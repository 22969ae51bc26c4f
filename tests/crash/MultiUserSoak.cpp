/*
 * Runs numbered transactions as one writer of a shared file, and afterwards checks the file
 * against the numbers known to be committed. Every stored value follows from the writer and the
 * transaction number through the small functions at the top, so writer and checker share no data
 * but those numbers. The database must be created first, for more writers than the highest writer
 * number. The writer repeats a refused transaction after a rollback and acknowledges it once
 * committed. The check reads all rows, compares them per writer, then holds counters, indexes and
 * record count against the result.
 */
#include "tests/crash/MultiUserSoak.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>

#include "engine/access/VDRDatabase.h"
#include "engine/access/VDRQuery.h"
#include "engine/access/VDRTable.h"
#include "platform/db/Variant.h"
#include "platform/rtl/Stream.h"
#include "tests/crash/CrashWorkload.h"

namespace crash {

namespace {

constexpr const char* kRows = "R";
constexpr const char* kCounters = "K";
constexpr const char* kByKey = "ByKey";
constexpr const char* kByName = "ByName";
// Refusals of one transaction in a row (lock waits the other writer wins)
// after which the engine counts as stuck.
constexpr int kMaxRefusals = 500;

// Runs against the number, so that the name order is not the key order.
std::string row_name(int writer, int32_t seq) {
  // The fixed width makes text order follow the number: transaction 1 of writer 0 gives
  // N99999998W0, transaction 2 gives N99999997W0, which sorts before it.
  char text[32];
  std::snprintf(text, sizeof text, "N%08dW%d", 99999999 - seq, writer);
  return text;
}

// 0 means no BLOB at all; the + 1 keeps each fourth row from getting an empty one. Transaction 28
// gets 1 byte, 4 gets 6001, and 20 gets the largest size, 9001.
size_t blob_size(int32_t seq) { return seq % 4 == 0 ? static_cast<size_t>(seq % 7) * 1500 + 1 : 0; }
// Wraps at 256: transaction 40 of writer 1 gives 281, stored as 25.
uint8_t blob_seed(int writer, int32_t seq) { return static_cast<uint8_t>(seq * 7 + writer); }
bool counts(int32_t seq) { return seq % 3 == 0; }
// The row a transaction deletes, or 0.
int32_t deletes(int32_t seq) { return seq % 5 == 0 && seq > 20 ? seq - 20 : 0; }
// Table creation, the UPDATE and the check all take the column name from here.
std::string per_column(int writer) { return "Per" + std::to_string(writer); }

// The query finds the database by the name "Crash" alone, so this must be the name the open
// database goes by.
void run_sql(const std::string& text) {
  TVDRQuery q;
  q.SetDatabaseName("Crash");
  q.SQL().SetText(text);
  q.ExecSQL();
}

// Transaction 60 takes every branch: a BLOB of 6001 bytes, both counters and the deletion of row
// 40. An exception may leave the transaction open and a table in the middle of an edit; the caller
// must then call roll_back.
void commit_transaction(engine_file& f, TVDRTable& r, TVDRTable& k, int writer, int32_t seq) {
  f.db().StartTransaction();
  r.Append();
  r.FieldByName("W").SetAsInteger(writer);
  r.FieldByName("Seq").SetAsInteger(seq);
  r.FieldByName("Name").SetAsString(row_name(writer, seq));
  // Without a BLOB the field is left alone, and the checker expects NULL there, not an empty
  // value.
  if (const size_t size = blob_size(seq)) {
    const std::string bytes = blob_bytes(size, blob_seed(writer, seq));
    // The stream ends with this block, before Post stores the row.
    const std::unique_ptr<TStream> stream = r.CreateBlobStream(r.FieldByName("Data"), bmWrite);
    stream->Write(bytes.data(), static_cast<int64_t>(bytes.size()));
  }
  r.Post();
  if (counts(seq)) {
    // Other writers change this row too; adding to a count read earlier would lose their
    // increments.
    k.Refresh();
    if (!k.FindKey({TVariant(1)})) throw std::runtime_error("the counter row is missing");
    k.Edit();
    k.FieldByName("N").SetAsLargeInt(k.FieldByName("N").AsLargeInt() + 1);
    k.Post();
    // Changes the row just posted, by the other route but in the same transaction. If either route
    // overwrites the other's work, N or the writer's column no longer matches the committed
    // numbers.
    run_sql("UPDATE K SET " + per_column(writer) + " = " + per_column(writer) + " + 1 WHERE Id = 1");
  }
  // Transaction 25 deletes row 5, transaction 20 nothing. After a restart has skipped numbers, the
  // row may never have existed; the DELETE then matches nothing.
  if (const int32_t old = deletes(seq))
    run_sql("DELETE FROM R WHERE W = " + std::to_string(writer) + " AND Seq = " + std::to_string(old));
  f.db().Commit(true);
}

// Pending edits are cancelled before the transaction is rolled back, so the next try starts from
// browsing tables. A failure is only printed; the writer tries again and its refusal count still
// limits the tries.
void roll_back(engine_file& f, TVDRTable& r, TVDRTable& k) {
  try {
    if (r.State() != dsBrowse) r.Cancel();
    if (k.State() != dsBrowse) k.Cancel();
    if (f.db().InTransaction()) f.db().Rollback();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "rollback failed: %s\n", e.what());
  }
}

struct stored_row {
  std::string name;
  // Empty for NULL, which differs from a BLOB of no bytes.
  std::optional<std::string> data;
};

using stored_rows = std::map<std::pair<int, int32_t>, stored_row>;

stored_rows read_rows(TVDRTable& r) {
  stored_rows rows;
  for (r.First(); !r.Eof(); r.Next()) {
    stored_row row{r.FieldByName("Name").AsString(), std::nullopt};
    TField& data = r.FieldByName("Data");
    if (!data.IsNull()) {
      const std::unique_ptr<TStream> stream = r.CreateBlobStream(data, bmRead);
      row.data.emplace(static_cast<size_t>(stream->GetSize()), '\0');
      stream->Read(row.data->data(), static_cast<int64_t>(row.data->size()));
    }
    // Two rows with the same key leave one entry, so duplicates show up later as index and record
    // counts above the size of the map.
    rows[{r.FieldByName("W").AsInteger(), r.FieldByName("Seq").AsInteger()}] = std::move(row);
  }
  return rows;
}

std::string row_text(int writer, int32_t seq) { return "row " + std::to_string(writer) + "/" + std::to_string(seq); }

// What each writer's committed transactions leave, against the rows read.
void compare_rows(const stored_rows& rows, int writer, const std::set<int32_t>& committed,
                  std::vector<std::string>& problems) {
  // Numbers must be positive, since deletes answers 0 for "none": a row 0 would pass for deleted
  // once transaction 20 is committed.
  for (const int32_t seq : committed) {
    const int32_t later = seq + 20;
    // Only the transaction twenty later can delete a row. Row 5 must be gone if 25 is committed
    // and must stay if 25 is not; row 6 stays either way, as 26 deletes nothing.
    const bool deleted = committed.count(later) != 0 && deletes(later) == seq;
    const auto found = rows.find({writer, seq});
    // Catches both directions: a deleted row that is there and a live row that is not.
    if ((found != rows.end()) == deleted) {
      problems.push_back(row_text(writer, seq) + (deleted ? " is there though deleted" : " is missing"));
      continue;
    }
    if (deleted) continue;
    if (found->second.name != row_name(writer, seq)) problems.push_back(row_text(writer, seq) + ": name");
    const size_t size = blob_size(seq);
    const std::optional<std::string> expected =
        size == 0 ? std::nullopt : std::optional<std::string>(blob_bytes(size, blob_seed(writer, seq)));
    if (found->second.data != expected) problems.push_back(row_text(writer, seq) + ": BLOB bytes");
  }
  // The loop above starts from the committed numbers; this one starts from the rows and finds
  // those no commit explains.
  for (const auto& [key, row] : rows)
    if (key.first == writer && committed.count(key.second) == 0)
      problems.push_back(row_text(writer, key.second) + " was never committed");
}

// Walks the index and answers the rows it shows, reporting steps out of order.
int64_t walk_index(TVDRTable& r, const std::string& index, std::vector<std::string>& problems) {
  r.SetIndexName(index);
  int64_t count = 0;
  std::string previous;
  for (r.First(); !r.Eof(); r.Next(), ++count) {
    char key[48];
    // Padding to ten digits, enough for the largest int32_t, makes text order equal number order:
    // 9 comes before 10.
    std::snprintf(key, sizeof key, "%010d/%010d", r.FieldByName("W").AsInteger(), r.FieldByName("Seq").AsInteger());
    const std::string current = index == kByName ? r.FieldByName("Name").AsString() : std::string(key);
    // Equal neighbours count as an error too, since both keys are unique to a row.
    if (count > 0 && !(previous < current))
      problems.push_back("index " + index + ": " + current + " after " + previous);
    previous = current;
  }
  return count;
}

}  // namespace

void create_multi_soak_database(const std::string& path, int writers) {
  create_database(path);
  engine_file f(path, vdr::storage_env::system());
  const std::unique_ptr<TVDRTable> r = f.table(kRows);
  r->AdvFieldDefs().Add("W", aftInteger, 0, true);
  r->AdvFieldDefs().Add("Seq", aftInteger, 0, true);
  r->AdvFieldDefs().Add("Name", aftString, 20, false);
  r->AdvFieldDefs().Add("Data", aftBlob, 0, false);
  r->AdvIndexDefs().Add(kByKey, "W;Seq", ixPrimary);
  r->AdvIndexDefs().Add(kByName, "Name", 0);
  r->CreateTable();
  const std::unique_ptr<TVDRTable> k = f.table(kCounters);
  k->AdvFieldDefs().Add("Id", aftInteger, 0, true);
  k->AdvFieldDefs().Add("N", aftLargeint, 0, false);
  for (int w = 0; w < writers; ++w) k->AdvFieldDefs().Add(per_column(w), aftLargeint, 0, false);
  k->AdvIndexDefs().Add("ById", "Id", ixPrimary);
  k->CreateTable();
  k->Open();
  // The writers only edit this row and never insert it. The zeros matter: NULL + 1 stays NULL in
  // SQL.
  k->Append();
  k->FieldByName("Id").SetAsInteger(1);
  k->FieldByName("N").SetAsLargeInt(0);
  for (int w = 0; w < writers; ++w) k->FieldByName(per_column(w)).SetAsLargeInt(0);
  k->Post();
}

void run_multi_soak_writer(const std::string& path, int writer, int32_t first_seq, int out_fd) {
  engine_file f(path, vdr::storage_env::system());
  f.db().SetMultiUser(true);
  f.db().SetSilentMode(true);
  f.db().Open();
  const std::unique_ptr<TVDRTable> r = f.table(kRows);
  r->Open();
  const std::unique_ptr<TVDRTable> k = f.table(kCounters);
  k->Open();
  k->SetIndexName("ById");
  int refusals = 0;
  // The number moves on only after the acknowledgement; a refused transaction is tried again under
  // the same number.
  for (int32_t seq = first_seq;;) {
    try {
      commit_transaction(f, *r, *k, writer, seq);
    } catch (const std::exception& e) {
      roll_back(f, *r, *k);
      // The pause before the next try differs by writer, 500 microseconds for writer 0 and 1900
      // for writer 2, so that they don't keep colliding in step.
      if (++refusals > kMaxRefusals) {
        std::fprintf(stderr, "writer %d, transaction %d refused %d times: %s\n", writer, seq, refusals, e.what());
        std::_Exit(4);
      }
      ::usleep(static_cast<useconds_t>(500 + 700 * writer));
      continue;
    }
    refusals = 0;
    const std::string ack = std::to_string(seq) + "\n";
    // Written after the commit, so a number read by the parent has been committed. A kill between
    // the two leaves a landed transaction unacknowledged, which the checker handles as in doubt.
    if (::write(out_fd, ack.data(), ack.size()) != static_cast<ssize_t>(ack.size())) std::_Exit(3);
    ++seq;
  }
}

namespace {

void compare_database(const std::string& path, const std::vector<multi_soak_writer_log>& logs,
                      std::vector<std::string>& problems) {
  engine_file f(path, vdr::storage_env::system());
  f.db().SetSilentMode(true);
  f.db().Open();
  if (f.repair_needed()) problems.push_back("the file needs repair");
  const std::unique_ptr<TVDRTable> r = f.table(kRows);
  r->Open();
  const stored_rows rows = read_rows(*r);
  int64_t counted = 0;
  std::vector<int64_t> per_writer;
  for (size_t w = 0; w < logs.size(); ++w) {
    const int writer = static_cast<int>(w);
    std::set<int32_t> committed = logs[w].acknowledged;
    // An in-doubt transaction counts as committed if its row is there. This relies on the restart
    // gap: after a kill at 40 the writer goes on at 61, so 60, the only one to delete row 40,
    // never runs. The counters and the deletion must then agree with that verdict.
    for (const int32_t seq : logs[w].in_doubt)
      if (rows.count({writer, seq}) != 0) committed.insert(seq);
    compare_rows(rows, writer, committed, problems);
    // Deleted rows still count, as a deletion lowers no counter: transactions 1 to 10 give 3.
    per_writer.push_back(static_cast<int64_t>(std::count_if(committed.begin(), committed.end(), counts)));
    counted += per_writer.back();
  }
  const std::unique_ptr<TVDRTable> k = f.table(kCounters);
  k->Open();
  k->SetIndexName("ById");
  if (!k->FindKey({TVariant(1)})) {
    problems.push_back("the counter row is missing");
  } else {
    if (k->FieldByName("N").AsLargeInt() != counted)
      problems.push_back("counter N " + k->FieldByName("N").AsString() + ", committed " + std::to_string(counted));
    for (size_t w = 0; w < logs.size(); ++w) {
      const int64_t stored = k->FieldByName(per_column(static_cast<int>(w))).AsLargeInt();
      if (stored != per_writer[w])
        problems.push_back("counter " + per_column(static_cast<int>(w)) + " " + std::to_string(stored) +
                           ", committed " + std::to_string(per_writer[w]));
    }
  }
  const auto expected = static_cast<int64_t>(rows.size());
  for (const std::string index : {kByKey, kByName}) {
    const int64_t shown = walk_index(*r, index, problems);
    if (shown != expected)
      problems.push_back("index " + index + " shows " + std::to_string(shown) + " rows of " + std::to_string(expected));
  }
  if (r->RecordCount() != expected) problems.push_back("record count " + std::to_string(r->RecordCount()));
}

}  // namespace

std::vector<std::string> check_multi_soak_database(const std::string& path,
                                                   const std::vector<multi_soak_writer_log>& logs) {
  std::vector<std::string> problems;
  try {
    // Problems found before an exception are kept, because the list is filled in place.
    compare_database(path, logs, problems);
  } catch (const std::exception& e) {
    problems.push_back(std::string("reading failed: ") + e.what());
  }
  return problems;
}

}  // namespace crash
