#pragma once
// A cursor for table engine tests: the test engine's cursor opening and
// creating tables through a real database data.

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/storage/database/VDRDatabaseData.h"
#include "engine/storage/testing/TestEngine.h"

namespace {

// The test engine's cursor over the tables of any database data.
class db_cursor : public test_engine::Cursor {
 public:
  db_cursor(TVDRDatabaseData& Database, TVDRBaseSession& Session, const std::string& TableName)
      : test_engine::Cursor(unused_db_, Session, TableName), db_(Database) {}
  ~db_cursor() override {
    if (FIsOpen) CloseTable();
  }
  void CreateTable(const TVDRFieldDefs& F, const TVDRIndexDefs& I, const TVDRConstraintDefs& C) override {
    db_.FindOrCreateTableData(*this)->CreateTable(*this, F, I, C);
  }
  void OpenTableByFieldDefs(const TVDRFieldDefs&, const TVDRIndexDefs&, const TVDRConstraintDefs&) override {
    TVDRTableData* table = db_.FindOrCreateTableData(*this);
    table->OpenTable(*this);
    FIsOpen = true;
    FirstPosition = true;
    LastPosition = false;
    FIndexDefs.Assign(table->FIndexManager->FIndexDefs);
    FRecordBitmap = std::make_unique<TVDRRecordBitmap>(table);
    InternalInitFieldDefs();
    buffer_.reset(AllocateRecordBuffer());
    FCurrentRecordBuffer = buffer_.get();
    FKeyBuffer.reset(AllocateRecordBuffer());
  }
  void Delete() { ASSERT_TRUE(FTableData->DeleteRecord(*this)); }
  // Edits the current record as the local cursor does: the stored form
  // stays in the edit buffer until the change is posted.
  void Update(int32_t FieldNo, const std::string& Value) {
    edit_.reset(AllocateRecordBuffer());
    std::memcpy(edit_.get(), FCurrentRecordBuffer, static_cast<size_t>(FRecordBufferSize));
    FEditRecordBuffer = edit_.get();
    TVDRVariant v(bftVarchar);
    v.SetAsAnsiString(Value);
    SetFieldValue(v, FieldNo, true);
    InternalPost(false);
    FEditRecordBuffer = nullptr;
    ASSERT_EQ(FErrorCode, 0) << FErrorMessage;
  }
  // Field values of every record in the order of an index ("" = physical).
  std::vector<std::string> Walk(const std::string& IndexName, int32_t FieldNo) {
    SetIndexName(IndexName);
    std::vector<std::string> seen;
    InternalFirst();
    while (GetRecordBuffer(grmNext) == grrOK) seen.push_back(Text(FieldNo));
    SetIndexName("");
    return seen;
  }

 private:
  test_engine::DatabaseData unused_db_;
  TVDRDatabaseData& db_;
  TVDRRecordBuffer buffer_;
  TVDRRecordBuffer edit_;
};

}  // namespace
