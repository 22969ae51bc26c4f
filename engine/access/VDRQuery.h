#pragma once
// The query component: runs SQL text on the database its DatabaseName
// names. Open shows the result of the last statement; ExecSQL runs
// statements without a result and reports RowsAffected. Parameters
// (":name") go to the engine as typed values; a master data source fills
// the unbound ones from its record and re-runs the query when it moves.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/access/VDRDataSet.h"
#include "platform/db/DataSource.h"
#include "platform/db/Params.h"
#include "platform/rtl/StringList.h"

class TVDRLocalSQLProcessor;
class TVDRQuery;
namespace vdr {
class kept_results;
}

class TVDRQueryDataLink final : public TDetailDataLink {
 public:
  explicit TVDRQueryDataLink(TVDRQuery& Query) : FQuery(Query) {}
  TDataSet* GetDetailDataSet() const override;

 protected:
  void ActiveChanged() override;
  void CheckBrowseMode() override;
  void RecordChanged(TField* Field) override;

 private:
  TVDRQuery& FQuery;
};

class TVDRQuery : public TVDRDataSet {
 public:
  TVDRQuery();
  ~TVDRQuery() override;

  // Changing the text closes and unprepares the query.
  TStringList& SQL() { return FSQL; }
  void SetSQL(const TStrings& Value);
  // The text with its parameters as "?".
  const std::string& Text() const { return FText; }
  bool ParamCheck() const { return FParamCheck; }
  void SetParamCheck(bool Value) { FParamCheck = Value; }
  bool RequestLive() const { return FRequestLive; }
  void SetRequestLive(bool Value) { FRequestLive = Value; }

  TParams& Params() { return FParams; }
  // Values of same-named parameters.
  void SetParams(const TParams& Value) { FParams.AssignValues(Value); }
  int ParamCount() const { return FParams.Count(); }
  TParam& ParamByName(const std::string& Value) { return FParams.ParamByName(Value); }

  bool Prepared() const { return FPrepared; }
  void SetPrepared(bool Value);
  void Prepare();
  void UnPrepare();
  void ExecSQL();
  // -1 until known.
  int32_t RowsAffected() const;
  TVDRLocalSQLProcessor* StmtHandle() const { return FPrepared ? FStmtHandle.get() : nullptr; }

  TDataSource* DataSource() const { return FDataLink.DataSource(); }
  void SetDataSource(TDataSource* Value);
  TDataSource* GetDataSource() const override { return DataSource(); }
  // Master fields named like a parameter, and the query's fields of the
  // same names.
  void GetDetailLinkFields(std::vector<TField*>& MasterFields, std::vector<TField*>& DetailFields);

  bool is_query() const override { return true; }

 protected:
  std::unique_ptr<TVDRCursor> CreateHandle() override;
  void Disconnect() override;
  void InternalRefresh() override;
  void SetDBFlag(int Flag, bool Value) override;
  bool RowsStayAsRead() const override;

 private:
  friend class TVDRQueryDataLink;
  void QueryChanged();
  const std::string& SQLText();
  TVDRCursor* CreateCursor(bool GenHandle);
  TVDRCursor* GetQueryCursor(bool GenHandle);
  void SetParamsFromCursor();
  void RefreshParams();

  // The tables of the last results, for the next statements; they outlive
  // the processor that parks them there.
  std::unique_ptr<vdr::kept_results> FKeptResults;
  // Kept while the query lives and released when it is unprepared: a
  // statement after statement would otherwise make and free one each.
  std::unique_ptr<TVDRLocalSQLProcessor> FStmtHandle;
  TStringList FSQL;
  // FSQL's lines joined, as of FSQL's change stamp FSQLTextStamp.
  std::string FSQLText;
  uint64_t FSQLTextStamp = 0;
  bool FPrepared = false;
  TParams FParams;
  std::string FText;
  TVDRQueryDataLink FDataLink{*this};
  int32_t FRowsAffected = -1;
  bool FRequestLive = false;
  bool FParamCheck = true;
  bool FExecSQL = false;
  bool FCheckRowsAffected = false;
};
