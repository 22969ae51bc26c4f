#pragma once
// A memory-database table for the tests: "Kunden" with Nr (integer, unique
// index) and Name (text 30, plain index), opened through the storage tests'
// cursor.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "engine/storage/btree/VDRBTreeRecordIndex.h"
#include "engine/storage/database/VDRMemoryDatabaseData.h"
#include "engine/storage/tables/VDRMemoryTableData.h"
#include "engine/storage/testing/FieldDefs.h"
#include "engine/storage/testing/TestEngine.h"

namespace memory_test {

// Lets the storage tests' cursor open tables of the memory database.
class memory_bridge : public test_engine::DatabaseData {
 public:
  explicit memory_bridge(TVDRMemoryDatabaseData& Memory) : memory_(Memory) {}
  TVDRTableData* FindTableData(const TVDRCursor& Cursor) override { return memory_.FindTableData(Cursor); }
  TVDRTableData* FindOrCreateTableData(TVDRCursor& Cursor) override { return memory_.FindOrCreateTableData(Cursor); }
  int32_t GetNewObjectId() override { return memory_.GetNewObjectId(); }

 private:
  TVDRMemoryDatabaseData& memory_;
};

// A table of the memory database opened through the storage tests' cursor.
class memory_fixture : public ::testing::Test {
 protected:
  explicit memory_fixture(const std::string& TableName) : cursor{bridge, session, TableName} {
    memory.ConnectSession(session);
  }
  void create(const TVDRFieldDefs& Fields, const TVDRIndexDefs& Indexes = TVDRIndexDefs(),
              const TVDRConstraintDefs& Constraints = TVDRConstraintDefs()) {
    cursor.CreateTable(Fields, Indexes, Constraints);
    cursor.Open();
  }
  // Nr (integer) and one BLOB column of the given type.
  void create_with_blob(const std::string& BlobName, TVDRAdvancedFieldType BlobType) {
    const storage_test::field_defs fields = storage_test::field_defs().add("Nr", aftInteger).add(BlobName, BlobType);
    create(fields);
  }

  TVDRMemoryTableData& table() { return static_cast<TVDRMemoryTableData&>(*cursor.FTableData); }

  void go_to(int32_t Slot) {
    cursor.FIndexID = -1;
    cursor.CurrentRecordID = {Slot, 0};
    cursor.FirstPosition = cursor.LastPosition = false;
    ASSERT_EQ(cursor.GetRecordBuffer(grmCurrent), grrOK);
  }

  TVDRMemoryDatabaseData memory;
  memory_bridge bridge{memory};
  test_engine::Session session;
  test_engine::Cursor cursor;
};

// Table "Kunden": Nr (integer, unique), Name (text 30, plain index).
class memory_table : public memory_fixture {
 public:
  memory_table() : memory_fixture("Kunden") {
    const storage_test::field_defs fields = storage_test::field_defs().add("Nr", aftInteger).add("Name", aftString, 30);
    TVDRIndexDefs indexes;
    TVDRIndexDef* byNr = indexes.AddCreated();
    byNr->FName = "idxNr";
    byNr->FUnique = true;
    byNr->FIndexColumns = {{"Nr", false, false, 20}};
    TVDRIndexDef* byName = indexes.AddCreated();
    byName->FName = "idxName";
    byName->FIndexColumns = {{"Name", false, false, 20}};
    TVDRConstraintDefs constraints;
    TVDRConstraintDefUnique* unique = constraints.AddUnique();
    unique->FName = "C_U$Nr";
    unique->FIndexName = "idxNr";
    unique->Columns = {{"Nr", -1}};
    create(fields, indexes, constraints);
  }

  int32_t index_id(const std::string& Name) {
    return table().FIndexManager->FIndexDefs.GetIndexDefByName(Name)->FObjectID;
  }
  TVDRBTreeRecordIndex& index(const std::string& Name) {
    return static_cast<TVDRBTreeRecordIndex&>(table().IndexByID(index_id(Name)));
  }

  // (Nr, Name) of every record in the order of the index (-1: physical).
  std::vector<std::pair<int32_t, std::string>> walk(int32_t IndexID) {
    std::vector<std::pair<int32_t, std::string>> rows;
    cursor.FIndexID = IndexID;
    cursor.InternalFirst();
    while (cursor.GetRecordBuffer(grmNext) == grrOK) rows.emplace_back(std::stoi(cursor.Text(0)), cursor.Text(1));
    return rows;
  }
};

}  // namespace memory_test
