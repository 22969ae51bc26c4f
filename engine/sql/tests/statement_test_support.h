/*
 * Stands in for the storage layer beneath the SQL processor, so that a test can run a statement
 * and then look at the rows and the calls it led to. Run hands the SQL to a processor, which asks
 * test_components for a table_view to read from or a test_table to make changes with; both end at
 * the same stored_table in the Tables map. Names reach that map through Key, which puts them in
 * upper case. A test sets the failure counters before Run, since locks and, once a component is
 * opened, posts or deletes consult them. Afterwards it reads Log and Rows.
 */
#pragma once
// Table and database components for the statement tests: each stored table
// keeps its rows in one vector dataset, which every component of the table
// shares; the view a SELECT reads walks it by bookmarks and keeps the values
// of the row it stands on, so components may move the dataset in between.
// Every component call that matters to a statement is written to a log.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/foundation/VDRError.h"
#include "engine/sql/statements/VDRSQLComponents.h"
#include "engine/sql/statements/VDRSQLProcessor.h"
#include "engine/sql/tests/sql_test_support.h"
#include "engine/storage/file/VDRTableLocks.h"
#include "platform/db/testing/VectorDataSet.h"
#include "platform/rtl/Strings.h"

namespace stmttest {

struct stored_table {
  // The dataset knows four kinds of column; a type other than integer, memo or blob is kept as a
  // string of the given size. Fields keeps the real type, so definitions can be checked even where
  // the data is only text.
  stored_table(const std::vector<vdr::ao_table::column>& Definition) : Columns(Definition) {
    for (const auto& C : Columns) {
      if (C.Type == aftInteger) Data.FieldDefs().Add(C.Name, ftInteger);
      else if (C.Type == aftMemo) Data.FieldDefs().Add(C.Name, ftMemo);
      else if (C.Type == aftBlob) Data.FieldDefs().Add(C.Name, ftBlob);
      else Data.FieldDefs().Add(C.Name, ftString, C.Size);
      Fields.Add(C.Name, C.Type, C.Size, false);
    }
    // Opened last, once the field definitions are complete.
    Data.Open();
  }

  // Walks the shared dataset and leaves it at its end, so a caller that needs the current row must
  // position it again.
  std::vector<std::vector<TVariant>> Snapshot() {
    std::vector<std::vector<TVariant>> Rows;
    for (Data.First(); !Data.Eof(); Data.Next()) {
      auto& Row = Rows.emplace_back();
      for (int k = 0; k < Data.FieldCount(); ++k) Row.push_back(Data.Fields()[k].AsVariant());
    }
    return Rows;
  }
  void Restore(const std::vector<std::vector<TVariant>>& Rows) {
    // Taking the hook out keeps the deletes and appends below from failing on purpose or using up
    // the failures a test has planned for the statement itself.
    const auto Failing = std::exchange(Data.FailWhen, nullptr);
    while (!Data.IsEmpty()) {
      Data.First();
      Data.Delete();
    }
    for (const auto& Row : Rows) Data.AppendRecord(Row);
    Data.FailWhen = Failing;
  }

  std::vector<vdr::ao_table::column> Columns;
  TVectorDataSet Data;
  TVDRAdvFieldDefs Fields;
  TVDRAdvIndexDefs Indexes;
};

class test_database;

// The rows of a stored table as a SELECT reads them.
class table_view final : public vdr::ao_table {
 public:
  explicit table_view(stored_table& Table) : T(Table) {}
  int32_t FieldCount() const override { return static_cast<int32_t>(T.Columns.size()); }
  column Field(int32_t FieldNo) const override { return T.Columns.at(FieldNo); }
  void First() override {
    T.Data.First();
    Capture();
  }
  void Next() override {
    // FEof starts as true, so Next before First does nothing, and neither does Next past the end.
    if (FEof) return;
    // Another component may have moved the dataset since the last call, so the view first returns
    // to its own row and steps on from there.
    T.Data.GotoBookmark(FMark);
    T.Data.Next();
    Capture();
  }
  bool Eof() const override { return FEof; }
  bool IsEmpty() const override { return T.Data.IsEmpty(); }
  int64_t RecordCount() const override { return T.Data.RecordCount(); }
  // Comes from the captured copy and leaves the dataset where it is, whereas IsEmpty and
  // RecordCount ask the dataset as it stands now.
  void GetFieldValue(int32_t FieldNo, TVDRVariant& Value) const override { Value.Assign(FValues.at(FieldNo), true); }
  vdr::bookmark GetBookmark() const override { return ToNumber(FMark); }
  void GotoBookmark(vdr::bookmark Mark) override {
    T.Data.GotoBookmark(ToBytes(Mark));
    Capture();
  }
  void SetOrder(const std::vector<std::string>&, const std::vector<bool>&) override {
    throw std::logic_error("no orders in the statement tests");
  }

  // Not owned: the entry in the owner's Tables must last as long as the view is used.
  // OpenedComponent also compares this address to find the table's name.
  stored_table& T;

  // The dataset's bookmark is a byte buffer and the engine's a number; the first four bytes are
  // copied as they are, and ToBytes reverses that, so 7 comes back as 7.
  static vdr::bookmark ToNumber(const TBookmark& Mark) {
    uint32_t Id = 0;
    std::memcpy(&Id, Mark.data(), sizeof Id);
    return Id;
  }
  static TBookmark ToBytes(vdr::bookmark Mark) {
    const uint32_t Id = static_cast<uint32_t>(Mark);
    TBookmark Bytes(sizeof Id);
    std::memcpy(Bytes.data(), &Id, sizeof Id);
    return Bytes;
  }

 private:
  // Takes the row the dataset stands on. At the end the values are reset but FMark keeps the last
  // row, since there is no row to mark.
  void Capture() {
    FEof = T.Data.Eof() || T.Data.IsEmpty();
    FValues = std::vector<TVDRVariant>(T.Columns.size());
    if (FEof) return;
    FMark = T.Data.GetBookmark();
    for (size_t k = 0; k < T.Columns.size(); ++k) {
      const TVariant V = T.Data.Fields()[static_cast<int>(k)].AsVariant();
      // A null TVariant does not tell its type, so the null gets the base type of its column.
      if (V.IsNull()) FValues[k].SetNull(AdvancedFieldTypeToBaseFieldType(T.Columns[k].Type));
      else FValues[k].SetAsVariant(V);
    }
  }

  TBookmark FMark;
  bool FEof = true;
  std::vector<TVDRVariant> FValues;
};

class test_components;

// A component of one table; its calls go to the owner's log.
class test_table final : public vdr::sql_table {
 public:
  // Name is already a key as Key builds it, with the file name in front for a table of another
  // database file.
  test_table(test_components& Owner, std::string Name) : O(Owner), FName(std::move(Name)) {}
  TDataSet& DataSet() override { return Stored().Data; }
  void Open() override;
  void Close() override;
  bool TableExists() override;
  bool InTransaction() override;
  TVDRAdvFieldDefs& AdvFieldDefs() override { return FFields; }
  TVDRAdvIndexDefs& AdvIndexDefs() override { return FIndexes; }
  TVDRAdvFieldDefs& RestructureFieldDefs() override { return FRestructureFields; }
  TVDRAdvIndexDefs& RestructureIndexDefs() override { return FRestructureIndexes; }
  void ClearIndexDefs() override;
  void CreateTable() override;
  void DeleteTable() override;
  void EmptyTable() override;
  bool RestructureTable(std::string& Log) override;
  void RenameTable(const std::string& NewTableName) override;
  void RenameField(const std::string& FieldName, const std::string& NewFieldName) override;
  void AddIndex(const std::string& Name, const std::string& Fields, TIndexOptions Options,
                const std::string& DescFields, const std::string& CaseInsFields) override;
  void DeleteIndex(const std::string& Name) override;
  bool LockTable(TVDRLockType LockType, int32_t Tries, int32_t Delay, bool AllowXIRWAfterSIRW) override;
  void UnlockTable(TVDRLockType LockType) override;
  void LockTableData() override;
  void UnlockTableData() override;
  void BeginBatchUpdate() override;
  void EndBatchUpdate() override;
  void CancelBatchUpdate() override;
  bool BatchUndoable() override;
  int32_t FieldCount() override { return static_cast<int32_t>(Stored().Columns.size()); }
  vdr::ao_table::column Field(int32_t FieldNo) override { return Stored().Columns.at(FieldNo); }
  // Reads the row the shared dataset stands on now, unlike table_view, so GotoBookmark has to come
  // first if something else moved it.
  void GetFieldValue(int32_t FieldNo, TVDRVariant& Value) override {
    Value.SetAsVariant(Stored().Data.Fields()[FieldNo].AsVariant());
  }
  // Takes the numbers that table_view::GetBookmark returns, which is how a component reaches the
  // row a SELECT stands on.
  void GotoBookmark(vdr::bookmark Mark) override { Stored().Data.GotoBookmark(table_view::ToBytes(Mark)); }

 private:
  stored_table& Stored();
  void Log(const std::string& Line);

  test_components& O;
  std::string FName;
  TVDRAdvFieldDefs FFields;
  TVDRAdvIndexDefs FIndexes;
  TVDRAdvFieldDefs FRestructureFields;
  TVDRAdvIndexDefs FRestructureIndexes;
  // The rows as BeginBatchUpdate found them. CancelBatchUpdate without a begin would restore an
  // empty list and so clear the table.
  std::vector<std::vector<TVariant>> FBatch;
};

// Transactions are a flag and log lines only: Rollback puts no rows back, and a second
// StartTransaction before a Commit or Rollback throws.
class test_database final : public vdr::sql_database {
 public:
  explicit test_database(std::vector<std::string>& Log) : L(Log) {}
  void StartTransaction() override {
    if (Active) throw Exception("Database is already within a transaction");
    Active = true;
    L.push_back("start");
  }
  void Commit(bool DoFlushBuffers) override {
    Active = false;
    L.push_back(DoFlushBuffers ? "commit flush" : "commit");
  }
  void Rollback() override {
    Active = false;
    L.push_back("rollback");
  }
  bool InTransaction() override { return Active; }
  bool Active = false;

 private:
  std::vector<std::string>& L;
};

// The components of a query whose database lives in /data/firma.
class test_components final : public vdr::sql_components {
 public:
  std::filesystem::path DatabaseFolder() const override { return "/data/firma"; }
  vdr::ao_table& OpenTable(const std::filesystem::path& DatabaseFile, const std::string& TableName,
                           const std::string&, bool) override {
    stored_table& T = Find(DatabaseFile, TableName);
    // Held by pointer, so the returned reference stays good when the vector grows.
    Views.push_back(std::make_unique<table_view>(T));
    return *Views.back();
  }
  std::unique_ptr<vdr::sql_table> CreateTableComponent(const std::filesystem::path& DatabaseFile,
                                                       const std::string& TableName, const std::string& Password,
                                                       bool InMemory) override {
    // Gives lines such as "component T password x memory". The table is not looked up here,
    // because CREATE TABLE needs a component for a table that does not exist yet.
    Log.push_back("component " + Key(DatabaseFile, TableName) + (Password.empty() ? "" : " password " + Password) +
                  (InMemory ? " memory" : ""));
    return std::make_unique<test_table>(*this, Key(DatabaseFile, TableName));
  }
  vdr::sql_database& Database() override { return Db; }
  vdr::sql_table& OpenedComponent(const vdr::ao_table& Opened) override {
    // The cast throws std::bad_cast for a table that is not a table_view.
    const auto& View = dynamic_cast<const table_view&>(Opened);
    for (auto& [Name, T] : Tables)
      if (T.get() == &View.T) {
        Filtered.push_back(std::make_unique<test_table>(*this, Name));
        return *Filtered.back();
      }
    throw std::logic_error("not a table of this query");
  }

  // Integer columns, and text columns (size 40) for names ending in "$".
  stored_table& Add(const std::string& Name, const std::vector<std::string>& Columns,
                    const std::vector<std::vector<TVariant>>& Rows = {}) {
    std::vector<vdr::ao_table::column> Definition;
    for (const std::string& C : Columns) {
      // "Name$" becomes the text column Name of size 40, and "A" the integer column A of size 0.
      // An empty name is not allowed, as back() needs a character.
      const bool Text = C.back() == '$';
      Definition.push_back({Text ? C.substr(0, C.size() - 1) : C, Text ? aftString : aftInteger, Text ? 40 : 0});
    }
    return AddTyped(Name, Definition, Rows);
  }
  stored_table& AddTyped(const std::string& Name, const std::vector<vdr::ao_table::column>& Definition,
                         const std::vector<std::vector<TVariant>>& Rows = {}) {
    // Adding a name a second time replaces the earlier table. The rows go in before a component
    // has set the failure hook, so they use up none of the planned failures.
    auto& T = Tables[UpperCase(Name)] = std::make_unique<stored_table>(Definition);
    for (const auto& Row : Rows) T->Data.AppendRecord(Row);
    return *T;
  }

  // Rows as "a|b", in stored order.
  std::vector<std::string> Rows(const std::string& Name) {
    std::vector<std::string> Result;
    for (const auto& Row : Find({}, Name).Snapshot()) {
      std::string Line;
      // A row with 1 and a null reads "1|null".
      for (size_t k = 0; k < Row.size(); ++k) Line += (k ? "|" : "") + (Row[k].IsNull() ? "null" : Row[k].AsString());
      Result.push_back(Line);
    }
    return Result;
  }

  // The statements' run: every lock and batch call in order.
  int64_t Run(const std::string& Sql) {
    TVDRSQLProcessor P(*this);
    P.PrepareStatement(Sql);
    P.ExecuteQuery();
    return P.RowsAffected();
  }

  stored_table& Find(const std::filesystem::path& DatabaseFile, const std::string& TableName) {
    auto Found = Tables.find(Key(DatabaseFile, TableName));
    if (Found == Tables.end()) throw EVDRException(10303, "Error on opening table \"%s\"", TableName.c_str());
    return *Found->second;
  }
  // The file t.dat and the table a give "T.DAT:A"; without a file the key is just "A". Since a
  // finished key passes through unchanged, test_table can look itself up with an empty file.
  static std::string Key(const std::filesystem::path& DatabaseFile, const std::string& TableName) {
    return UpperCase((DatabaseFile.empty() ? "" : DatabaseFile.filename().string() + ":") + TableName);
  }

  // The pointers keep each stored_table at its address when RenameTable moves its entry, so views
  // of it stay valid.
  std::map<std::string, std::unique_ptr<stored_table>> Tables;
  std::vector<std::string> Log;
  test_database Db{Log};
  // Read-write lock attempts that fail before one succeeds.
  int32_t LockFailures = 0;
  // Decides each XIRW attempt; LockFailures has no say in those.
  bool ExclusiveInsertFree = true;
  // Whether a cancelled batch takes back the rows posted in it.
  bool BatchUndoable = true;
  // After GoodBeforeFailures good posts (or deletes, by FailOn), Failures
  // of them fail with FailureCode; then they succeed again.
  std::string FailOn = "post";
  // With 2 here and Failures at 1, the first two posts pass, the third throws and the fourth
  // passes again. While Failures is 0 this count does not go down.
  int32_t GoodBeforeFailures = 0;
  int32_t Failures = 0;
  int32_t FailureCode = 20205;
  bool Transaction() { return Db.Active; }

 private:
  std::vector<std::unique_ptr<table_view>> Views;
  std::vector<std::unique_ptr<test_table>> Filtered;
};

// Looked up on each call, so the component follows a create, delete or rename; while the table is
// missing, Find throws 10303.
inline stored_table& test_table::Stored() { return O.Find({}, FName); }
inline void test_table::Log(const std::string& Line) { O.Log.push_back(Line); }

inline void test_table::Open() {
  stored_table& T = Stored();
  // The hook stays on the dataset after this component is gone, so it captures the owner and not
  // this.
  T.Data.FailWhen = [&O = O](const std::string& Operation) {
    if (Operation != O.FailOn || O.Failures == 0) return;
    if (O.GoodBeforeFailures > 0) {
      --O.GoodBeforeFailures;
      return;
    }
    --O.Failures;
    throw EVDRException(O.FailureCode, "Cannot lock record");
  };
  // RestructureTable writes these copies back, so Open must come first, or it would replace the
  // table's definitions with empty ones.
  FRestructureFields.Assign(T.Fields);
  FRestructureIndexes.Assign(T.Indexes, false);
}
inline void test_table::Close() {}
inline bool test_table::TableExists() { return O.Tables.count(FName) > 0; }
inline bool test_table::InTransaction() { return O.Db.Active; }
inline void test_table::ClearIndexDefs() { Log("clear index defs"); }

inline void test_table::CreateTable() {
  std::vector<vdr::ao_table::column> Columns;
  for (int32_t k = 0; k < FFields.GetCount(); ++k) {
    const TVDRAdvFieldDef& D = FFields.GetDef(k);
    // Types other than integer are stored as text, 20 wide when no size is given. The definitions
    // as declared are kept in T->Fields.
    Columns.push_back({D.FName, D.FDataType == aftInteger ? aftInteger : aftString, D.FSize ? D.FSize : 20});
  }
  auto T = std::make_unique<stored_table>(Columns);
  T->Fields.Assign(FFields);
  T->Indexes.Assign(FIndexes, false);
  O.Tables[FName] = std::move(T);
  Log("create " + FName);
}
inline void test_table::DeleteTable() {
  if (!O.Tables.erase(FName)) throw EVDRException(20132, "Table '%s' not found", FName);
  Log("delete " + FName);
}
inline void test_table::EmptyTable() {
  // Checked first so that a missing table gives 20133 and not the 10303 of Stored.
  if (!TableExists()) throw EVDRException(20133, "Table '%s' not found", FName);
  Stored().Restore({});
  Log("empty " + FName);
}
inline bool test_table::RestructureTable(std::string& Log) {
  (void)Log;
  // Only the definitions change; Columns and the stored rows stay as they were.
  Stored().Fields.Assign(FRestructureFields);
  Stored().Indexes.Assign(FRestructureIndexes, false);
  // The parameter hides the member function Log, hence this->.
  this->Log("restructure " + FName);
  return true;
}
inline void test_table::RenameTable(const std::string& NewTableName) {
  // The table must exist, as an empty node has no key to set. Logged before FName changes, the
  // line shows the old name.
  auto Node = O.Tables.extract(FName);
  Node.key() = UpperCase(NewTableName);
  O.Tables.insert(std::move(Node));
  Log("rename " + FName + " to " + NewTableName);
  FName = UpperCase(NewTableName);
}
inline void test_table::RenameField(const std::string& FieldName, const std::string& NewFieldName) {
  Log("rename field " + FieldName + " to " + NewFieldName);
}
inline void test_table::AddIndex(const std::string& Name, const std::string& Fields, TIndexOptions Options,
                                 const std::string& DescFields, const std::string& CaseInsFields) {
  // Goes straight to the stored table, not to the FIndexes that CreateTable uses.
  Stored().Indexes.Add(Name, Fields, Options, false, DescFields, CaseInsFields);
  Log("add index " + Name);
}
inline void test_table::DeleteIndex(const std::string& Name) {
  Stored().Indexes.DeleteIndexDef(Name);
  Log("delete index " + Name);
}
inline bool test_table::LockTable(TVDRLockType LockType, int32_t Tries, int32_t Delay, bool AllowXIRWAfterSIRW) {
  const std::string Kind = LockType == ltRW ? "RW" : LockType == ltXIRW ? "XIRW" : "other";
  // Worked out before the count goes down: with LockFailures at 2, two RW calls are refused and
  // the third is granted. Tries does not matter, as one call counts as one attempt.
  const bool Had = LockType == ltXIRW ? O.ExclusiveInsertFree : O.LockFailures == 0;
  if (LockType == ltRW && O.LockFailures > 0) --O.LockFailures;
  // Gives lines such as "lock RW 3x100 strict refused".
  Log("lock " + Kind + " " + std::to_string(Tries) + "x" + std::to_string(Delay) +
      (AllowXIRWAfterSIRW ? "" : " strict") + (Had ? "" : " refused"));
  return Had;
}
inline void test_table::UnlockTable(TVDRLockType LockType) {
  Log(std::string("unlock ") + (LockType == ltRW ? "RW" : "XIRW"));
}
inline void test_table::LockTableData() { Log("lock data"); }
inline void test_table::UnlockTableData() { Log("unlock data"); }
inline void test_table::BeginBatchUpdate() {
  // Must precede the first change of the batch, since the rows copied here are what a cancel puts
  // back.
  FBatch = Stored().Snapshot();
  Log("begin batch");
}
inline void test_table::EndBatchUpdate() { Log("end batch"); }
inline void test_table::CancelBatchUpdate() {
  Stored().Restore(FBatch);
  Log("cancel batch");
}
inline bool test_table::BatchUndoable() { return O.BatchUndoable; }

}  // namespace stmttest
