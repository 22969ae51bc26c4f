/*
 * Feeds two kill tests on one table and reads back what they leave. One child appends rows in
 * transactions of kSoakRowsPerCommit; the other restructures a table filled beforehand, whose rows
 * must come through unchanged. Names and BLOB bytes follow from the row number, so the reader
 * needs no record of what was written. It expects numbers without a gap from 1 up and whole
 * transactions, which holds only if each child starts where the last full transaction ended.
 */
#include "tests/crash/Soak.h"

#include <unistd.h>

#include <cstdlib>
#include <memory>

#include "engine/access/VDRDatabase.h"
#include "engine/access/VDRQuery.h"
#include "engine/access/VDRTable.h"
#include "platform/db/Variant.h"
#include "platform/rtl/Stream.h"
#include "platform/rtl/StringList.h"
#include "tests/crash/CrashWorkload.h"

namespace crash {

namespace {

constexpr const char* kTable = "Soak";

std::string soak_name(int32_t nr) { return "Zeile " + std::to_string(nr); }

// Every seventh row carries a BLOB over more than one page.
bool has_blob(int32_t nr) { return nr % 7 == 0; }

// first_nr must be one above a multiple of kSoakRowsPerCommit: 4 stores rows 4, 5 and 6. Any other
// start makes the reader report a transaction landed in part.
void append_soak_rows(engine_file& f, TVDRTable& t, int32_t first_nr) {
  f.db().StartTransaction();
  for (int32_t nr = first_nr; nr < first_nr + kSoakRowsPerCommit; ++nr) {
    t.Append();
    t.FieldByName("Nr").SetAsInteger(nr);
    t.FieldByName("Name").SetAsString(soak_name(nr));
    if (has_blob(nr)) {
      // The seed is the row number modulo 256; the reader builds the same bytes to compare.
      const std::string bytes = blob_bytes(9000, static_cast<uint8_t>(nr));
      const std::unique_ptr<TStream> stream = t.CreateBlobStream(t.FieldByName("Bild"), bmWrite);
      stream->Write(bytes.data(), static_cast<int64_t>(bytes.size()));
    }
    t.Post();
  }
  f.db().Commit(true);
}

void acknowledge(int out_fd, const std::string& text) {
  const std::string ack = text + "\n";
  // Goes straight to the descriptor, with no stdio buffer whose content a kill could lose. A
  // failed or short write ends the process, as the parent could no longer follow it.
  if (::write(out_fd, ack.data(), ack.size()) != static_cast<ssize_t>(ack.size())) std::_Exit(3);
}

}  // namespace

void create_soak_database(const std::string& path) {
  create_database(path);
  engine_file f(path, vdr::storage_env::system());
  const std::unique_ptr<TVDRTable> t = f.table(kTable);
  t->AdvFieldDefs().Add("Nr", aftInteger, 0, true);
  t->AdvFieldDefs().Add("Name", aftString, 20, false);
  t->AdvFieldDefs().Add("Bild", aftBlob, 0, false);
  t->AdvIndexDefs().Add("ByNr", "Nr", ixPrimary);
  t->CreateTable();
}

void run_soak_child(const std::string& path, int32_t first_nr, int out_fd) {
  engine_file f(path, vdr::storage_env::system());
  f.db().Open();
  const std::unique_ptr<TVDRTable> t = f.table(kTable);
  t->Open();
  for (int32_t nr = first_nr;; nr += kSoakRowsPerCommit) {
    append_soak_rows(f, *t, nr);
    // Names the last row of the commit: a start at 1 acknowledges 3, then 6.
    acknowledge(out_fd, std::to_string(nr + kSoakRowsPerCommit - 1));
  }
}

void create_restructure_soak_database(const std::string& path, int32_t rows) {
  create_soak_database(path);
  engine_file f(path, vdr::storage_env::system());
  f.db().Open();
  const std::unique_ptr<TVDRTable> t = f.table(kTable);
  t->Open();
  // Fills whole transactions only, so the count is rounded up: 10 rows asked for give 12.
  for (int32_t nr = 1; nr <= rows; nr += kSoakRowsPerCommit) append_soak_rows(f, *t, nr);
}

void run_restructure_child(const std::string& path, int out_fd) {
  engine_file f(path, vdr::storage_env::system());
  f.db().Open();
  for (int32_t round = 1;; ++round) {
    const std::unique_ptr<TVDRTable> t = f.table(kTable);
    t->Open();
    t->Close();
    TVDRAdvFieldDefs& fields = t->RestructureFieldDefs();
    // Goes by what the table holds, not by the round, because a restarted child begins at round 1
    // again with the field present or absent, as the kill left it.
    if (fields.Find("Extra") != nullptr) {
      fields.DeleteFieldDef("Extra");
    } else {
      fields.Add("Extra", aftInteger, 0, false);
    }
    if (!t->RestructureTable()) std::_Exit(4);
    // What the company open does at every open, in the statement's own spelling.
    TVDRQuery alter;
    alter.SetDatabaseName(f.db().DatabaseName());
    // The index is there since the table was created, so this must fail. The name is in lower case
    // on purpose of the test's final check: the reader accepts the table only as "Soak".
    alter.SQL().SetText("ALTER TABLE soak ADD (INDEX ByNr (Nr))");
    bool refused = false;
    try {
      alter.ExecSQL();
    } catch (const std::exception&) {
      refused = true;
    }
    // Success would mean that a second ByNr was accepted.
    if (!refused) std::_Exit(5);
    acknowledge(out_fd, std::to_string(round));
  }
}

soak_state read_soak_database(const std::string& path) {
  soak_state state;
  engine_file f(path, vdr::storage_env::system());
  f.db().Open();
  if (f.repair_needed()) state.problems.push_back("the file needs repair");
  TStringList tables;
  f.db().GetTablesList(tables);
  if (tables.Count() != 1 || tables[0] != kTable) {
    std::string names;
    for (int i = 0; i < tables.Count(); ++i) names += " " + tables[i];
    state.problems.push_back("the file lists the tables" + names);
    // Other tables are reported and reading goes on; without this table there is nothing to read.
    if (!f.db().TableExists(kTable)) return state;
  }
  const std::unique_ptr<TVDRTable> t = f.table(kTable);
  t->Open();
  t->SetIndexName("ByNr");
  int32_t expected = 1;
  for (t->First(); !t->Eof(); t->Next(), ++expected) {
    const int32_t nr = t->FieldByName("Nr").AsInteger();
    if (nr != expected) {
      state.problems.push_back("row " + std::to_string(nr) + " where " + std::to_string(expected) + " belongs");
      // Stops at the first gap, since every later row would be off as well. Rows 1, 2, 4 report
      // row 4 where 3 belongs and leave highest at 2, so the checks after the loop report too.
      break;
    }
    if (t->FieldByName("Name").AsString() != soak_name(nr)) state.problems.push_back("row " + std::to_string(nr) + ": name");
    TField& bild = t->FieldByName("Bild");
    // True for both mismatches: row 7 without its BLOB and row 8 with one.
    if (bild.IsNull() == has_blob(nr)) {
      state.problems.push_back("row " + std::to_string(nr) + ": BLOB");
    } else if (has_blob(nr)) {
      const std::unique_ptr<TStream> stream = t->CreateBlobStream(bild, bmRead);
      std::string bytes(static_cast<size_t>(stream->GetSize()), '\0');
      stream->Read(bytes.data(), static_cast<int64_t>(bytes.size()));
      if (bytes != blob_bytes(9000, static_cast<uint8_t>(nr))) state.problems.push_back("row " + std::to_string(nr) + ": BLOB bytes");
    }
    state.highest = nr;
  }
  if (state.highest % kSoakRowsPerCommit != 0)
    state.problems.push_back("a transaction landed in part: rows up to " + std::to_string(state.highest));
  // Compares the engine's own count with the rows walked; an empty table passes with 0 for both.
  if (t->RecordCount() != state.highest) state.problems.push_back("record count " + std::to_string(t->RecordCount()));
  return state;
}

}  // namespace crash
