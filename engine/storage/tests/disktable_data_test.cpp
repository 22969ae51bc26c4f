// Disk tables in a database file: records with two indexes and BLOBs across
// reopening, reuse of freed pages, rollback, a process killed while it
// commits, the definitions a table just made opens on, and how definitions
// are stored.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/foundation/VDRError.h"
#include "engine/foundation/VDRStream.h"
#include "engine/storage/database/VDRDiskDatabaseData.h"
#include "engine/storage/pages/VDRDiskPageManager.h"
#include "engine/storage/tables/VDRDiskTableData.h"
#include "engine/storage/testing/FieldDefs.h"
#include "engine/storage/tests/db_cursor.h"
#include "platform/os/TempFolder.h"

namespace {

std::string name_of(int32_t Nr) { return "N" + std::to_string((Nr * 7919) % 100003); }

// Everything an open takes from a table's definitions, in memory as well
// as stored: names, types, sizes, offsets, ids and index roots.
std::string describe(const TVDRDiskTableData& Table) {
  std::string text;
  const TVDRFieldDefs& fields = Table.FFieldManager->FFieldDefs;
  for (int32_t i = 0; i < fields.GetCount(); ++i) {
    const TVDRFieldDef& f = *fields.GetFieldDef(i);
    text += f.FName + " " + std::to_string(f.FBaseFieldType) + "/" + std::to_string(f.FAdvancedFieldType) + " " +
            std::to_string(f.FFieldSize) + " disk " + std::to_string(f.FDiskOffset) + "+" +
            std::to_string(f.FDiskDataSize) + " memory " + std::to_string(f.FMemoryOffset) + "+" +
            std::to_string(f.FMemoryDataSize) + " id " + std::to_string(f.FObjectID) +
            (f.FDefaultValue.IsNull() ? std::string() : " default " + f.FDefaultValue.AsAnsiString()) + "\n";
  }
  const TVDRIndexDefs& indexes = Table.FIndexManager->FIndexDefs;
  for (int32_t i = 0; i < indexes.GetCount(); ++i) {
    const TVDRIndexDef& x = *indexes.GetIndexDef(i);
    text += x.FName + " root " + std::to_string(x.FRootPageNo) + " id " + std::to_string(x.FObjectID) +
            (x.FUnique ? " unique" : "") + (x.FPrimary ? " primary" : "") + ":";
    for (const TVDRIndexColumn& column : x.FIndexColumns)
      text += " " + column.FFieldName + "/" + std::to_string(column.FMaxIndexedSize);
    text += "\n";
  }
  text += "constraints " + std::to_string(Table.FConstraintManager->FConstraintDefs.GetCount()) + " record " +
          std::to_string(Table.GetDiskRecordBufferSize()) + "/" + std::to_string(fields.GetMemoryRecordBufferSize()) +
          " metadata page " + std::to_string(Table.FTableMetadataFile->StartPageNo());
  return text;
}

// The compression the table's metadata file names in its header.
TVDRCompressionAlgorithm metadata_compression(TVDRDiskTableData& Table, int32_t SessionID) {
  int32_t stored = 0, plain = 0;
  TVDRCompressionAlgorithm algorithm = acaNone;
  bool changed = false;
  Table.FTableMetadataFile->GetFileSize(SessionID, stored, plain, algorithm, changed, true);
  return algorithm;
}

std::vector<std::string> sorted(std::vector<std::string> Values, bool Numeric) {
  if (Numeric)
    std::sort(Values.begin(), Values.end(), [](const std::string& a, const std::string& b) { return std::stol(a) < std::stol(b); });
  else
    std::sort(Values.begin(), Values.end());
  return Values;
}

// One database file with one table "Artikel" (Nr, Name, Memo), indexes on
// Nr and Name; open and close it as a process of the program would.
class disk_table : public ::testing::Test {
 protected:
  void SetUp() override {
    path = folder.path() + "/daten.vdr";
    TVDRDiskDatabaseData creator;
    creator.FDatabaseName = path;
    creator.CreateDatabase();
    Open();
    const storage_test::field_defs fields = storage_test::field_defs()
        .add("Nr", aftInteger)
        .add("Name", aftString, 20)
        .add("Memo", aftMemo);
    TVDRIndexDefs indexes;
    TVDRIndexDef* byNr = indexes.AddCreated();
    byNr->FName = "idxNr";
    byNr->FIndexColumns = {{"Nr", false, false, 4}};
    TVDRIndexDef* byName = indexes.AddCreated();
    byName->FName = "idxName";
    byName->FIndexColumns = {{"Name", false, false, 20}};
    cursor->CreateTable(fields, indexes, TVDRConstraintDefs());
    cursor->Open();
  }
  void TearDown() override { Close(); }

  void Open() {
    db = std::make_unique<TVDRDiskDatabaseData>();
    db->FDatabaseName = path;
    session = std::make_unique<test_engine::Session>();
    db->ConnectSession(*session);
    cursor = std::make_unique<db_cursor>(*db, *session, "Artikel");
  }
  void Close() {
    cursor.reset();
    if (db) db->DisconnectSession(*session);
    db.reset();
  }
  void Reopen() {
    Close();
    Open();
    cursor->Open();
  }
  void Insert(int32_t Nr) {
    cursor->Insert({std::to_string(Nr), name_of(Nr)});
    ASSERT_EQ(cursor->FErrorCode, 0) << cursor->FErrorMessage;
  }
  // Many rows in transactions of a thousand: each commit is synced.
  void InsertMany(int32_t From, int32_t To) {
    for (int32_t i = From; i <= To; ++i) {
      session->FInTransaction = true;
      Insert(i);
      if ((i - From) % 1000 == 999 || i == To) Commit();
    }
  }
  void Commit() {
    db->Commit(session->FSessionID, false);
    session->FInTransaction = false;
  }
  TVDRDiskTableData& disk() const { return static_cast<TVDRDiskTableData&>(*cursor->FTableData); }
  // The session keeps two changed pages in memory and a commit none of its
  // new pages past the file's end: the rest go to the session's temporary
  // file and straight into the database file.
  void BoundMemory() const {
    db->PageManager()->SetSessionPageBytes(8192);
    db->PageManager()->DatabaseFile().SetMostWaitingUnusedBytes(0);
  }
  int32_t FilePages() const { return db->PageManager()->GetPageCount(); }

  os::TempFolder folder;
  std::string path;
  std::unique_ptr<TVDRDiskDatabaseData> db;
  std::unique_ptr<test_engine::Session> session;
  std::unique_ptr<db_cursor> cursor;
};

TEST_F(disk_table, ten_thousand_rows_survive_reopen_and_freed_pages_are_reused) {
  constexpr int32_t kRows = 10000;
  std::vector<std::string> numbers, names;
  for (int32_t i = 1; i <= kRows; ++i) {
    numbers.push_back(std::to_string(i));
    names.push_back(name_of(i));
  }
  InsertMany(1, kRows);
  Reopen();
  EXPECT_EQ(cursor->GetRecordCount(), kRows);
  EXPECT_EQ(cursor->Walk("", 0), numbers);
  EXPECT_EQ(cursor->Walk("", 1), names);
  EXPECT_EQ(cursor->Walk("idxNr", 0), sorted(numbers, true));
  EXPECT_EQ(cursor->Walk("idxName", 1), sorted(names, false));

  // Delete every second record.
  session->FInTransaction = true;
  cursor->InternalFirst();
  std::vector<std::string> kept;
  ASSERT_EQ(cursor->GetRecordBuffer(grmNext), grrOK);
  for (int32_t i = 1; i <= kRows; ++i) {
    if (i % 2 == 0) {
      EXPECT_EQ(cursor->Text(0), std::to_string(i));
      cursor->Delete();
    } else {
      kept.push_back(std::to_string(i));
      if (i < kRows) {
        ASSERT_EQ(cursor->GetRecordBuffer(grmNext), grrOK);
      }
    }
  }
  Commit();
  Reopen();
  EXPECT_EQ(cursor->GetRecordCount(), kRows / 2);
  EXPECT_EQ(cursor->Walk("idxNr", 0), sorted(kept, true));
  const int32_t pagesBefore = FilePages();
  InsertMany(kRows + 1, kRows + kRows / 2);
  EXPECT_LE(FilePages(), pagesBefore);
  Reopen();
  EXPECT_EQ(cursor->GetRecordCount(), kRows);
  EXPECT_EQ(cursor->Walk("idxName", 1).size(), static_cast<size_t>(kRows));
  EXPECT_EQ(disk().DiskRecords().FRecordCount, kRows);
}

// Rows added after the table's last record page was emptied within the
// same transaction go to pages the record page map still holds: the map
// counts every row, and all of them are found after the commit.
TEST_F(disk_table, rows_added_after_the_last_page_was_emptied_are_counted_and_found) {
  session->FInTransaction = true;
  for (int32_t i = 1; i <= 300; ++i) Insert(i);
  const int32_t pages = [&] {
    int32_t n = 0, page = -1;
    TVDRBTreeRecordPageIndex& map = disk().DiskRecords().RecordPageIndex();
    for (bool more = map.GetFirstRecordPage(session->FSessionID, page); more;
         more = map.GetNextRecordPage(session->FSessionID, page, page))
      ++n;
    return n;
  }();
  ASSERT_GT(pages, 2) << "the rows fit fewer pages than the test needs";
  // The physically last rows go, a page's worth and more.
  std::vector<std::string> kept;
  for (int32_t i = 1; i <= 150; ++i) kept.push_back(std::to_string(i));
  for (int32_t i = 151; i <= 300; ++i) {
    cursor->InternalLast();
    ASSERT_EQ(cursor->GetRecordBuffer(grmPrior), grrOK);
    cursor->Delete();
  }
  for (int32_t i = 301; i <= 400; ++i) {
    Insert(i);
    kept.push_back(std::to_string(i));
  }
  Commit();
  Reopen();
  EXPECT_EQ(cursor->GetRecordCount(), 250);
  EXPECT_EQ(cursor->Walk("idxNr", 0), sorted(kept, true));
  EXPECT_NO_THROW(disk().DiskRecords().RecordPageIndex().Validate(session->FSessionID, 250));
}

TEST_F(disk_table, rollback_restores_counts_rows_and_indexes) {
  for (int32_t i = 1; i <= 50; ++i) Insert(i);
  const std::vector<std::string> before = cursor->Walk("idxName", 1);
  const std::vector<std::string> physical = cursor->Walk("", 0);

  session->FInTransaction = true;
  for (int32_t i = 51; i <= 80; ++i) Insert(i);
  cursor->SetRecNo(3);
  ASSERT_EQ(cursor->GetRecordBuffer(grmCurrent), grrOK);
  cursor->Update(1, "AAA geändert");
  cursor->SetRecNo(10);
  ASSERT_EQ(cursor->GetRecordBuffer(grmCurrent), grrOK);
  cursor->Delete();
  EXPECT_EQ(cursor->Walk("idxName", 1).front(), "AAA geändert");
  EXPECT_EQ(cursor->GetRecordCount(), 79);
  db->Rollback(session->FSessionID);
  session->FInTransaction = false;

  EXPECT_EQ(cursor->GetRecordCount(), 50);
  EXPECT_EQ(cursor->Walk("idxName", 1), before);
  EXPECT_EQ(cursor->Walk("", 0), physical);
  Reopen();
  EXPECT_EQ(cursor->GetRecordCount(), 50);
  EXPECT_EQ(cursor->Walk("idxName", 1), before);
  EXPECT_EQ(cursor->Walk("idxNr", 0).size(), 50u);
}

// A transaction far beyond what the session keeps in memory sees its own
// rows through both indexes, rolls back to nothing, and commits them all.
TEST_F(disk_table, transaction_beyond_the_sessions_memory_reads_rolls_back_and_commits) {
  BoundMemory();
  constexpr int32_t kRows = 3000;
  std::vector<std::string> numbers, names;
  for (int32_t i = 1; i <= kRows; ++i) {
    numbers.push_back(std::to_string(i));
    names.push_back(name_of(i));
  }
  for (const bool commit : {false, true}) {
    SCOPED_TRACE(commit ? "commit" : "rollback");
    session->FInTransaction = true;
    for (int32_t i = 1; i <= kRows; ++i) Insert(i);
    const TVDRSessionPageInfo* pages = db->PageManager()->FindSession(session->FSessionID);
    ASSERT_NE(pages, nullptr);
    EXPECT_GT(pages->SpilledCount, 0) << "every changed page stayed in memory";
    EXPECT_EQ(cursor->GetRecordCount(), kRows);
    EXPECT_EQ(cursor->Walk("idxNr", 0), sorted(numbers, true));
    EXPECT_EQ(cursor->Walk("idxName", 1), sorted(names, false));
    if (commit) {
      Commit();
    } else {
      db->Rollback(session->FSessionID);
      session->FInTransaction = false;
    }
    EXPECT_FALSE(pages->HasChangedPages());
    EXPECT_EQ(cursor->GetRecordCount(), commit ? kRows : 0);
  }
  Reopen();
  EXPECT_EQ(cursor->GetRecordCount(), kRows);
  EXPECT_EQ(cursor->Walk("", 0), numbers);
  EXPECT_EQ(cursor->Walk("idxNr", 0), sorted(numbers, true));
  EXPECT_EQ(cursor->Walk("idxName", 1), sorted(names, false));
}

TEST_F(disk_table, committed_transaction_stays_after_reopen) {
  session->FInTransaction = true;
  for (int32_t i = 1; i <= 20; ++i) Insert(i);
  db->Commit(session->FSessionID, true);
  session->FInTransaction = false;
  Reopen();
  EXPECT_EQ(cursor->GetRecordCount(), 20);
  EXPECT_EQ(cursor->Walk("idxNr", 0).size(), 20u);
}

// A table opened again counts its rows as the file shows them: neither a
// change rolled back while the table was closed nor counters changed in
// memory alone stay in the count, and a commit's rows do.
TEST_F(disk_table, a_table_opened_again_counts_as_the_file_shows) {
  InsertMany(1, 20);
  const auto insert_closed = [&](int32_t From, int32_t To) {
    session->FInTransaction = true;
    cursor->Open();
    for (int32_t i = From; i <= To; ++i) Insert(i);
    cursor->CloseTable();
  };
  struct counters_case {
    const char* what;
    std::function<void()> change;
    int64_t count;
  };
  const std::vector<counters_case> cases = {
      {"rows rolled back while closed",
       [&] {
         insert_closed(21, 25);
         db->Rollback(session->FSessionID);
         session->FInTransaction = false;
       },
       20},
      {"rows committed while closed",
       [&] {
         insert_closed(21, 25);
         Commit();
       },
       25},
      {"a count changed in memory alone", [&] { cursor->FTableData->FRecordManager->FRecordCount = 99; }, 25},
      {"nothing changed", [] {}, 25},
  };
  cursor->CloseTable();
  for (const counters_case& c : cases) {
    SCOPED_TRACE(c.what);
    cursor->Open();
    ASSERT_GT(cursor->GetRecordCount(), 0);
    cursor->CloseTable();
    c.change();
    cursor->Open();
    EXPECT_EQ(cursor->GetRecordCount(), c.count);
    EXPECT_EQ(static_cast<int64_t>(cursor->Walk("idxNr", 0).size()), c.count);
    cursor->CloseTable();
  }
}

TEST_F(disk_table, memo_values_travel_through_the_record) {
  const std::vector<size_t> sizes = {0, 10, 4031, 4032, 100000};
  for (size_t k = 0; k < sizes.size(); ++k) {
    cursor->InternalInitRecord(cursor->FCurrentRecordBuffer, true);
    TVDRVariant nr(bftVarchar);
    nr.SetAsAnsiString(std::to_string(k));
    cursor->SetFieldValue(nr, 0, true);
    std::unique_ptr<TVDRStream> stream = disk().InternalCreateBlobStream(*cursor, true, 2, bomWrite);
    const std::string text(sizes[k], static_cast<char>('a' + k));
    if (!text.empty()) stream->Write(text.data(), static_cast<int64_t>(text.size()));
    stream->FModified = true;
    disk().WriteBLOBFieldToRecordBuffer(*cursor, 2, *stream);
    cursor->InternalPost(true);
    ASSERT_EQ(cursor->FErrorCode, 0);
  }
  Reopen();
  cursor->InternalFirst();
  for (size_t k = 0; k < sizes.size(); ++k) {
    ASSERT_EQ(cursor->GetRecordBuffer(grmNext), grrOK);
    std::unique_ptr<TVDRStream> stream = disk().InternalCreateBlobStream(*cursor, false, 2, bomRead);
    std::string back(static_cast<size_t>(stream->Size()), '\0');
    if (!back.empty()) stream->Read(back.data(), stream->Size());
    EXPECT_EQ(back, std::string(sizes[k], static_cast<char>('a' + k)));
    disk().ClearBlobsCacheInRecordBuffer(cursor->FCurrentRecordBuffer);
  }
  EXPECT_EQ(disk().Blobs().CacheEntryCount(), 0u);
}

TEST_F(disk_table, a_deleted_record_hands_the_cursor_to_its_neighbour) {
  for (int32_t i = 1; i <= 3; ++i) Insert(i);
  struct step {
    int64_t recNo;
    std::string landsOn;  // "" = before the first record
  };
  for (const step& s : {step{2, "3"}, step{2, "1"}, step{1, ""}}) {
    cursor->SetRecNo(s.recNo);
    ASSERT_EQ(cursor->GetRecordBuffer(grmCurrent), grrOK);
    cursor->Delete();
    EXPECT_EQ(cursor->FirstPosition, s.landsOn.empty());
    if (!s.landsOn.empty()) {
      EXPECT_EQ(cursor->Text(0), s.landsOn);
    }
  }
  EXPECT_EQ(cursor->GetRecordCount(), 0);
}

TEST_F(disk_table, structure_changes_reach_the_file) {
  InsertMany(1, 300);
  const int32_t pages = FilePages();

  // A second, exclusive cursor is refused while the first one is open.
  db_cursor second(*db, *session, "Artikel");
  second.FExclusive = true;
  try {
    second.Open();
    FAIL() << "opened";
  } catch (const EVDRException& e) {
    EXPECT_EQ(e.NativeError(), 20242);
  }

  // Emptying (a closed cursor's work) frees the record and index pages.
  cursor->CloseTable();
  disk().EmptyTable(cursor.get());
  cursor->Open();
  EXPECT_EQ(cursor->GetRecordCount(), 0);
  InsertMany(1, 300);
  EXPECT_LE(FilePages(), pages);
  Reopen();
  EXPECT_EQ(cursor->GetRecordCount(), 300);

  cursor->CloseTable();
  TVDRTableData* table = cursor->FTableData;
  table->RenameTable("Artikel2", cursor.get());
  EXPECT_TRUE(db->TableExists("Artikel2"));
  EXPECT_FALSE(db->TableExists("Artikel"));
  Close();
  Open();
  db_cursor renamed(*db, *session, "Artikel2");
  renamed.Open();
  EXPECT_EQ(renamed.GetRecordCount(), 300);
  EXPECT_EQ(renamed.Walk("idxName", 1).size(), 300u);
  renamed.CloseTable();
  renamed.FTableData->DeleteTable(&renamed, false);
  EXPECT_FALSE(db->TableExists("Artikel2"));
}

// Table names are found without regard to case, in ASCII and beyond it
// (the list keeps them in the ANSI code page), and only whole.
TEST_F(disk_table, table_names_are_found_in_any_case_and_only_whole) {
  for (const char* name : {"Straße", "Übersicht", "Artikelgruppe"}) {
    db_cursor made(*db, *session, name);
    made.CreateTable(storage_test::field_defs().add("Nr", aftInteger), TVDRIndexDefs(), TVDRConstraintDefs());
  }
  struct Case {
    const char* asked;
    bool found;
  };
  const Case cases[] = {
      {"Artikel", true},        {"ARTIKEL", true},     {"artikel", true},       {"Artike", false},
      {"Artikel ", false},      {"Artikelx", false},   {"ARTIKELGRUPPE", true}, {"straße", true},
      {"STRAßE", true},         {"Strasse", false},    {"Strase", false},       {"übersicht", true},
      {"ÜBERSICHT", true},      {"Ubersicht", false},  {"Übersich", false},     {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(db->TableExists(c.asked), c.found) << c.asked;
}

// A closed table keeps the definitions it loaded, and the next cursor opens
// on them, until a change of the structure: then the next cursor reads the
// definitions from the file. The kept definitions are marked to tell them
// apart from ones read again.
TEST_F(disk_table, a_closed_table_keeps_its_definitions_until_its_structure_changes) {
  InsertMany(1, 20);
  TVDRTableData& table = *cursor->FTableData;
  const auto mark_kept = [&] {
    ASSERT_TRUE(table.KeepsDefinitionsWhenClosed());
    table.FFieldManager->FFieldDefs.GetFieldDef(1)->FName = "Kept";
  };
  const auto second_field = [&] { return std::string(cursor->FFieldDefs.GetFieldDef(1)->FName); };

  cursor->CloseTable();
  mark_kept();
  cursor->Open();
  EXPECT_EQ(second_field(), "Kept") << "the kept definitions were not used";
  table.FFieldManager->FFieldDefs.GetFieldDef(1)->FName = "Name";

  struct structure_case {
    const char* what;
    std::function<void()> change;
    std::string second_field;
    int32_t indexes;
  };
  const std::vector<structure_case> cases = {
      {"index added",
       [&] {
         TVDRIndexDef def;
         def.FName = "idxNrName";
         def.FIndexColumns = {{"Nr", false, false, 4}, {"Name", false, false, 20}};
         table.AddIndex(def, cursor.get());
       },
       "Name", 3},
      {"index deleted",
       [&] {
         table.DeleteIndex(table.FIndexManager->FIndexDefs.GetIndexDefByName("idxNrName")->FObjectID, cursor.get());
       },
       "Name", 2},
      {"field renamed", [&] { table.RenameField("Name", "Bezeichnung"); }, "Bezeichnung", 2},
      {"emptied",
       [&] {
         cursor->CloseTable();
         disk().EmptyTable(cursor.get());
       },
       "Bezeichnung", 2},
  };
  for (const structure_case& c : cases) {
    SCOPED_TRACE(c.what);
    const uint64_t version = table.StructureVersion();
    c.change();
    EXPECT_GT(table.StructureVersion(), version);
    if (cursor->FIsOpen) cursor->CloseTable();
    if (table.KeepsDefinitionsWhenClosed()) mark_kept();
    cursor->Open();
    EXPECT_EQ(second_field(), c.second_field);
    EXPECT_EQ(table.FIndexManager->FIndexDefs.GetCount(), c.indexes);
  }
  EXPECT_EQ(cursor->GetRecordCount(), 0);
}

// A table just made keeps the definitions it wrote, and its first open takes
// them instead of reading them back: they must be what the file gives an
// open in a later process, and rows written through them must read back
// there.
TEST_F(disk_table, a_table_just_made_opens_on_definitions_equal_to_those_its_file_gives) {
  TVDRIndexDefs indexes;
  TVDRIndexDef* primary = indexes.AddCreated();
  primary->FName = "idxPrimaryKey";
  primary->FPrimary = primary->FUnique = true;
  primary->FIndexColumns = {{"Nr", false, false, 4}};
  TVDRIndexDef* byName = indexes.AddCreated();
  byName->FName = "idxName";
  byName->FIndexColumns = {{"Name", false, true, 30}, {"Preis", true, false, 8}};
  db_cursor made(*db, *session, "Kunde");
  storage_test::field_defs fields;
  fields.add("Nr", aftInteger).add("Name", aftString, 30);
  // A default is kept as given at the creation, and read back parsed.
  fields.last().FDefaultValue.SetAsAnsiString("Neu");
  fields.add("Preis", aftDouble).add("Notiz", aftMemo).add("Bild", aftBlob);
  made.CreateTable(fields, indexes, TVDRConstraintDefs());
  TVDRDiskTableData& table = static_cast<TVDRDiskTableData&>(*db->FindOrCreateTableData(made));
  ASSERT_TRUE(table.KeepsDefinitionsWhenClosed()) << "the definitions just written were dropped";
  // Marked to tell them from definitions read from the file.
  table.FFieldManager->FFieldDefs.GetFieldDef(1)->FName = "Kept";
  made.Open();
  EXPECT_EQ(std::string(made.FFieldDefs.GetFieldDef(1)->FName), "Kept") << "the open read the definitions again";
  table.FFieldManager->FFieldDefs.GetFieldDef(1)->FName = "Name";
  const std::string kept = describe(table);
  for (int32_t nr : {3, 1, 2}) {
    made.Insert({std::to_string(nr), name_of(nr)});
    ASSERT_EQ(made.FErrorCode, 0) << made.FErrorMessage;
  }
  made.CloseTable();

  Reopen();
  db_cursor opened(*db, *session, "Kunde");
  opened.Open();
  EXPECT_EQ(describe(static_cast<TVDRDiskTableData&>(*opened.FTableData)), kept);
  EXPECT_EQ(opened.Walk("idxPrimaryKey", 0), (std::vector<std::string>{"1", "2", "3"}));
  EXPECT_EQ(opened.Walk("idxName", 1), sorted({name_of(1), name_of(2), name_of(3)}, false));
}

// Definitions that fit their file's first page are stored as they are, as
// they take that one page either way; longer ones are compressed. An open
// reads either, and reads definitions compressed although they would fit,
// as files written before hold them.
TEST_F(disk_table, definitions_are_stored_plain_when_they_fit_a_page_and_read_back_either_way) {
  storage_test::field_defs narrow;
  narrow.add("Nr", aftInteger).add("Name", aftString, 30);
  storage_test::field_defs wide;
  for (int32_t i = 0; i < 300; ++i) wide.add("Feld_mit_einem_langen_Namen_" + std::to_string(i), aftInteger);
  struct storage_case {
    const char* what;
    const TVDRFieldDefs& fields;
    bool rewrite_compressed;
    TVDRCompressionAlgorithm stored;
  };
  const storage_case cases[] = {
      {"one page, as written now", narrow, false, acaNone},
      {"one page, compressed by an older writer", narrow, true, acaZLIB},
      {"many pages", wide, false, acaZLIB},
  };
  int32_t n = 0;
  for (const storage_case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string name = "Tabelle" + std::to_string(n++);
    std::string written;
    {
      db_cursor made(*db, *session, name);
      made.CreateTable(c.fields, TVDRIndexDefs(), TVDRConstraintDefs());
      made.Open();
      TVDRDiskTableData& table = static_cast<TVDRDiskTableData&>(*made.FTableData);
      if (c.rewrite_compressed) {
        const std::vector<uint8_t> plain = table.FTableMetadataFile->ReadAll(session->FSessionID, true);
        table.FTableMetadataFile->WriteFile(session->FSessionID, plain.data(), static_cast<int32_t>(plain.size()),
                                            acaZLIB, 1);
        table.ApplyChanges(session->FSessionID, false);
      }
      EXPECT_EQ(metadata_compression(table, session->FSessionID), c.stored);
      written = describe(table);
      made.Insert({"7"});
      ASSERT_EQ(made.FErrorCode, 0) << made.FErrorMessage;
    }
    Reopen();
    db_cursor opened(*db, *session, name);
    opened.Open();
    EXPECT_EQ(describe(static_cast<TVDRDiskTableData&>(*opened.FTableData)), written);
    EXPECT_EQ(opened.Walk("", 0), std::vector<std::string>{"7"});
  }
}

TEST_F(disk_table, a_wrong_stored_count_is_repaired_on_open) {
  InsertMany(1, 120);
  // Store a count that the record pages do not hold.
  disk().DiskRecords().FRecordCount = 7;
  disk().SaveMostUpdated(session->FSessionID);
  disk().ApplyChanges(session->FSessionID, false);
  Reopen();
  EXPECT_EQ(cursor->GetRecordCount(), 7);
  cursor->CloseTable();
  cursor->FTableData->FIsRepairing = true;
  cursor->Open();
  EXPECT_EQ(cursor->GetRecordCount(), 120);
  cursor->FTableData->FIsRepairing = false;
  Reopen();
  EXPECT_EQ(cursor->GetRecordCount(), 120);
  EXPECT_EQ(cursor->Walk("", 0).size(), 120u);
}

TEST_F(disk_table, creating_without_fields_leaves_no_table) {
  db_cursor empty(*db, *session, "Leer");
  EXPECT_THROW(empty.CreateTable(TVDRFieldDefs(), TVDRIndexDefs(), TVDRConstraintDefs()), EVDRException);
  EXPECT_FALSE(db->TableExists("Leer"));
}

// A child process commits batches of 100 rows and is killed at some moment;
// the file then holds a whole number of batches, the same in every order.
// Also with the session's changed pages and the commit's new pages mostly
// out of memory.
TEST_F(disk_table, a_process_killed_while_committing_leaves_old_or_new_state) {
  Close();
  struct kill_case {
    bool bounded;
    int delayMs;
  };
  for (const kill_case c : {kill_case{false, 30}, kill_case{false, 120}, kill_case{false, 300}, kill_case{true, 30},
                            kill_case{true, 120}, kill_case{true, 300}}) {
    const bool bounded = c.bounded;
    const int delayMs = c.delayMs;
    SCOPED_TRACE(std::to_string(delayMs) + (bounded ? " ms, bounded" : " ms"));
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      try {
        Open();
        if (bounded) BoundMemory();
        cursor->Open();
        for (int32_t batch = 0; batch < 1000; ++batch) {
          session->FInTransaction = true;
          for (int32_t i = 0; i < 100; ++i) cursor->Insert({std::to_string(batch * 100 + i), name_of(i)});
          db->Commit(session->FSessionID, false);
        }
      } catch (...) {
        _exit(2);
      }
      _exit(0);
    }
    usleep(static_cast<useconds_t>(delayMs) * 1000);
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    Open();
    cursor->Open();
    const int64_t count = cursor->GetRecordCount();
    EXPECT_EQ(count % 100, 0);
    EXPECT_EQ(static_cast<int64_t>(cursor->Walk("", 0).size()), count);
    EXPECT_EQ(static_cast<int64_t>(cursor->Walk("idxNr", 0).size()), count);
    EXPECT_EQ(static_cast<int64_t>(cursor->Walk("idxName", 1).size()), count);
    Close();
  }
}

}  // namespace
