#pragma once
// The definition statements: CREATE, DROP, TRUNCATE, ALTER and RENAME
// TABLE, CREATE [UNIQUE] INDEX and DROP INDEX. None touches storage itself:
// each fills the definitions of a table component and lets it do the work.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/sql/parse/VDRSQLCommand.h"
#include "engine/sql/statements/VDRAdvDefs.h"

// One column clause; only the attributes the statement gave are applied.
struct TSQLFieldDef {
  std::string FieldName;
  bool CreateIfNotExists = false;
  std::optional<TVDRAdvancedFieldType> FieldType;
  std::optional<int32_t> Length;
  std::optional<bool> Required;
  std::optional<int64_t> AutoincIncrement;
  std::optional<int64_t> AutoincLastValue;
  std::optional<int64_t> AutoincMinValue;
  std::optional<int64_t> AutoincMaxValue;
  std::optional<bool> AutoincCycled;
  std::optional<int32_t> BlobBlockSize;
  std::optional<TCompressionAlgorithm> BlobCompressionAlgorithm;
  std::optional<uint8_t> BlobCompressionMode;
  std::optional<TVDRVariant> DefaultValue;
  std::optional<TVDRVariant> MinValue;
  std::optional<TVDRVariant> MaxValue;
  bool PrimaryKey = false;
  bool Unique = false;
};

struct TSQLIndexField {
  std::string FieldName;
  bool Desc = false;
  bool NoCase = false;
};

// A PRIMARY KEY, UNIQUE or INDEX clause.
struct TSQLIndexDef {
  std::string IndexName;
  bool Unique = false;
  bool Primary = false;
  std::vector<TSQLIndexField> IndexFields;
};

class TVDRDDLTableManipulation : public TVDRSQLCommand {
 public:
  using TVDRSQLCommand::TVDRSQLCommand;

  TVDRTableName Table;
  std::vector<TSQLFieldDef> SQLFieldDefs;
  std::vector<TSQLIndexDef> Indexes;

 protected:
  // 30246 for a token after the statement's end.
  void CheckEnd() const;
  void ParseTableElementList();
  // The component for the table; WithFields fills its advanced field
  // definitions from the column clauses.
  std::unique_ptr<vdr::sql_table> CreateInternalVDRTable(bool WithFields) const;
  static void FillAdvFieldDef(TVDRAdvFieldDef& Def, const TSQLFieldDef& Clause);
  void AddIndexes(vdr::sql_table& Component) const;
  // The index's own name, or one made of its kind and fields.
  static std::string IndexName(const TSQLIndexDef& Index);

 private:
  void ParseIndexElement();
  void ParseIndexColumns(TSQLIndexDef& Index);
  void ParseColumn();
  void FillColumnType(TSQLFieldDef& Field);
  void ParseAutoincOptions(TSQLFieldDef& Field);
  void ParseColumnOptions(TSQLFieldDef& Field);
  void ParseDefault(TSQLFieldDef& Field);
  int64_t Int64Token();
  void ColumnIndex(const TSQLFieldDef& Field, bool Primary);
};

class TVDRDDLCreateTable : public TVDRDDLTableManipulation {
 public:
  TVDRDDLCreateTable(TVDRLexer& Lexer, vdr::sql_components& Components, bool QueryInMemory);
  void ExecSQL() override;
  bool FCreateIfNotExists = false;
};

class TVDRDDLDropTable : public TVDRDDLTableManipulation {
 public:
  TVDRDDLDropTable(TVDRLexer& Lexer, vdr::sql_components& Components, bool QueryInMemory);
  void ExecSQL() override;
};

class TVDRDDLTruncateTable : public TVDRDDLTableManipulation {
 public:
  TVDRDDLTruncateTable(TVDRLexer& Lexer, vdr::sql_components& Components, bool QueryInMemory);
  void ExecSQL() override;
};

enum TAlterType : uint8_t { atAdd, atDrop, atModify, atRenameColumn, atRenameTable };

class TVDRDDLAlterTable : public TVDRDDLTableManipulation {
 public:
  TVDRDDLAlterTable(TVDRLexer& Lexer, vdr::sql_components& Components, bool QueryInMemory);
  void ExecSQL() override;

  TAlterType AlterType = atAdd;
  std::vector<std::string> DropColumnNamesList;
  std::string RenameColumnOldName;
  std::string RenameColumnNewName;
  std::string NewTableName;

 protected:
  struct rename_tag {};
  // For RENAME TABLE, which parses itself.
  TVDRDDLAlterTable(TVDRLexer& Lexer, vdr::sql_components& Components, bool QueryInMemory, rename_tag)
      : TVDRDDLTableManipulation(Lexer, Components, QueryInMemory) {}

 private:
  void Alter(vdr::sql_table& Component);
  void AddIndexInPlace(vdr::sql_table& Component, const TSQLIndexDef& Index);
};

class TVDRDDLRenameTable : public TVDRDDLAlterTable {
 public:
  TVDRDDLRenameTable(TVDRLexer& Lexer, vdr::sql_components& Components, bool QueryInMemory);
};

class TVDRDDLCreateIndex : public TVDRSQLCommand {
 public:
  TVDRDDLCreateIndex(TVDRLexer& Lexer, vdr::sql_components& Components, bool QueryInMemory);
  void ExecSQL() override;

  bool Unique = false;
  std::string IndexName;
  TVDRTableName Table;
  std::vector<TSQLIndexField> VDRIndexFields;
};

class TVDRDDLDropIndex : public TVDRSQLCommand {
 public:
  TVDRDDLDropIndex(TVDRLexer& Lexer, vdr::sql_components& Components, bool QueryInMemory);
  void ExecSQL() override;

  std::string IndexName;
  TVDRTableName Table;
};
