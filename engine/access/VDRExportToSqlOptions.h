#pragma once
// What a table's SQL script holds.

class TVDRExportToSqlOptions {
 public:
  void Assign(const TVDRExportToSqlOptions& Source) { *this = Source; }

  // The CREATE TABLE statement with the indexes.
  bool Structure = true;
  // A DROP TABLE statement before it.
  bool AddDropTable = true;
  // BLOB block size, compression algorithm and mode of BLOB columns.
  bool BlobSettings = false;
  // One INSERT statement per record.
  bool Data = false;
  bool FieldNamesInInserts = false;
};
