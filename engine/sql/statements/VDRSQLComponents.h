#pragma once
// The table and database components as the data-changing, definition and
// transaction statements use them. The access layer implements these over
// its own components; the SQL engine knows nothing else of them.

#include <cstdint>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>

#include "engine/sql/ops/VDRAO.h"
#include "engine/sql/statements/VDRAdvDefs.h"
#include "engine/sql/statements/VDRSQLSelect.h"
#include "platform/db/IndexDefs.h"

class TDataSet;
class TField;
class TVDRVariant;
enum TVDRLockType : uint8_t;

namespace vdr {

// One table component: closed when made, bound to one table of one
// database. Failures are exceptions of the component (engine errors).
class sql_table {
 public:
  virtual ~sql_table() = default;

  // The dataset for navigation, editing, fields and bookmarks.
  virtual TDataSet& DataSet() = 0;
  virtual void Open() = 0;
  virtual void Close() = 0;
  // False also when the database cannot be opened.
  virtual bool TableExists() = 0;
  // Whether the component's session is inside a transaction.
  virtual bool InTransaction() = 0;

  // Definitions: the advanced ones feed CreateTable; the restructure ones
  // hold the table's current definitions once the component has been opened
  // and closed, and feed RestructureTable.
  virtual TVDRAdvFieldDefs& AdvFieldDefs() = 0;
  virtual TVDRAdvIndexDefs& AdvIndexDefs() = 0;
  virtual TVDRAdvFieldDefs& RestructureFieldDefs() = 0;
  virtual TVDRAdvIndexDefs& RestructureIndexDefs() = 0;
  // Clears the platform index definitions of the dataset.
  virtual void ClearIndexDefs() = 0;

  virtual void CreateTable() = 0;
  virtual void DeleteTable() = 0;
  virtual void EmptyTable() = 0;
  // False with the problems appended to Log.
  virtual bool RestructureTable(std::string& Log) = 0;
  virtual void RenameTable(const std::string& NewTableName) = 0;
  virtual void RenameField(const std::string& FieldName, const std::string& NewFieldName) = 0;
  // Field lists separated by ";"; Options: ixPrimary, ixUnique.
  virtual void AddIndex(const std::string& Name, const std::string& Fields, TIndexOptions Options,
                        const std::string& DescFields, const std::string& CaseInsFields) = 0;
  virtual void DeleteIndex(const std::string& Name) = 0;

  // Table locks through the open component's cursor; false when the lock
  // could not be had within Tries (Delay milliseconds apart).
  virtual bool LockTable(TVDRLockType LockType, int32_t Tries, int32_t Delay, bool AllowXIRWAfterSIRW) = 0;
  virtual void UnlockTable(TVDRLockType LockType) = 0;
  // The table data's lock shared by every cursor of the table.
  virtual void LockTableData() = 0;
  virtual void UnlockTableData() = 0;
  // Changes between Begin and End are kept together; Cancel undoes them.
  virtual void BeginBatchUpdate() = 0;
  virtual void EndBatchUpdate() = 0;
  virtual void CancelBatchUpdate() = 0;
  // Whether Cancel undoes the rows posted since Begin (a table on a
  // database file); elsewhere they stay as posted.
  virtual bool BatchUndoable() = 0;

  // The open table's fields, all of them in definition order, and the
  // active record's value of one as an engine value.
  virtual int32_t FieldCount() = 0;
  virtual ao_table::column Field(int32_t FieldNo) = 0;
  virtual void GetFieldValue(int32_t FieldNo, TVDRVariant& Value) = 0;
  // Sets a field of the row being changed to an engine value, as
  // SetVDRVariantIntoField does; a component may take bytes the value
  // shares (StoresSharedBytes) without copying them.
  virtual void SetFieldValue(TField& Field, const TVDRVariant& Value);
  // Moves the dataset to a record by the bookmark that the table_opener's
  // view of the same table gives for it (ao_table::GetBookmark).
  virtual void GotoBookmark(bookmark Mark) = 0;
};

// The database component of the query.
class sql_database {
 public:
  virtual ~sql_database() = default;
  // "Database is already within a transaction" when one is active.
  virtual void StartTransaction() = 0;
  virtual void Commit(bool DoFlushBuffers) = 0;
  virtual void Rollback() = 0;
  virtual bool InTransaction() = 0;
};

// Everything the statements of one query reach: the tables a SELECT opens
// (table_opener), new table components and the query's database. The
// processor runs on one of these.
class sql_components : public table_opener {
 public:
  // A closed component for TableName. DatabaseFile is empty for the query's
  // own database, else already resolved inside DatabaseFolder() (a private
  // database component with Password is made for it).
  virtual std::unique_ptr<sql_table> CreateTableComponent(const std::filesystem::path& DatabaseFile,
                                                          const std::string& TableName, const std::string& Password,
                                                          bool InMemory) = 0;
  virtual sql_database& Database() = 0;
  // The component behind a table that OpenTable gave out, e.g. the result
  // of a live one-table query, whose cursor the query walks.
  virtual sql_table& OpenedComponent(const ao_table& Opened) = 0;
  // Whether an error of a statement's work is a lock held by someone else,
  // which a later attempt may not meet. The engine's own lock errors are;
  // an implementation adds the errors of its components.
  virtual bool IsLockConflict(const std::exception& Error) const;
};

}  // namespace vdr
