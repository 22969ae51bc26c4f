#pragma once
// A dataset over rows kept in memory, for testing the framework without an
// engine. Rows keep their order of storing; new rows go to the end. It
// follows a master through MasterSource/MasterFields/DetailFields and
// applies OnFilterRecord while Filtered.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/db/DB.h"
#include "platform/db/DataSource.h"

class TVectorDataSet : public TDataSet {
 public:
  TVectorDataSet();
  ~TVectorDataSet() override;

  void SetReadOnly(bool v) { read_only_ = v; }
  void SetMasterSource(TDataSource* source);
  void SetMasterFields(const std::string& names) { master_link_.SetFieldNames(names); }
  // The detail's fields that take the master's values, in the same order.
  void SetDetailFields(std::string names) { detail_fields_ = std::move(names); }
  TDataSource* GetDataSource() const override { return master_link_.DataSource(); }

  // Called with "edit", "post" or "delete" before the store is asked;
  // throwing stands for a store that refuses.
  std::function<void(const std::string& operation)> FailWhen;
  size_t StoredRows() const { return rows_.size(); }
  // Records read from the store through GetRecord since the last reset;
  // counting and numbering records does not read them.
  int reads = 0;
  // Off: the dataset knows neither record numbers nor its record count, as
  // a store without them, so its users cannot lean on them.
  bool sequenced = true;

  // Editing a search key (set-key state) until Post or Cancel; the key's
  // values can be read with KeyValue.
  void SetKey();
  TVariant KeyValue(const std::string& field);
  void Post() override;
  void Cancel() override;

  std::unique_ptr<TStream> CreateBlobStream(TField& field, TBlobStreamMode mode) override;
  bool BookmarkValid(const TBookmark& bookmark) override;
  int CompareBookmarks(const TBookmark& a, const TBookmark& b) override;
  bool GetFieldData(TField& field, void* buffer) override;
  void SetFieldData(TField& field, const void* buffer) override;
  TRecordBuffer GetActiveRecordBuffer() const override;
  void SetRecNo(int64_t value) override;

 protected:
  TRecordBuffer AllocRecordBuffer() override;
  void FreeRecordBuffer(TRecordBuffer& buffer) override;
  int GetRecordSize() const override { return record_size_; }
  void InternalInitRecord(TRecordBuffer buffer) override;
  void ClearCalcFields(TRecordBuffer buffer) override;
  void InternalOpen() override;
  void InternalClose() override;
  bool IsCursorOpen() const override { return open_; }
  void InternalInitFieldDefs() override {}
  TGetResult GetRecord(TRecordBuffer buffer, TGetMode mode, bool do_check) override;
  void InternalFirst() override { pos_ = -1; }
  void InternalLast() override { pos_ = static_cast<int>(rows_.size()); }
  void InternalSetToRecord(TRecordBuffer buffer) override;
  int64_t GetRecordCount() override;
  int64_t GetRecNo() override;
  bool GetCanModify() const override { return !read_only_; }
  void InternalEdit() override;
  void InternalCancel() override;
  void InternalPost() override;
  void InternalDelete() override;
  void DoOnNewRecord() override;
  void GetBookmarkData(TRecordBuffer buffer, void* data) override;
  void SetBookmarkData(TRecordBuffer buffer, const void* data) override;
  TBookmarkFlag GetBookmarkFlag(TRecordBuffer buffer) override;
  void SetBookmarkFlag(TRecordBuffer buffer, TBookmarkFlag flag) override;
  void InternalGotoBookmark(const void* bookmark) override;

 private:
  struct Row {
    uint32_t id;
    std::vector<uint8_t> data;
    std::vector<std::string> blobs;
  };

  int BufferSize() const { return record_size_ + 5 + CalcFieldsSize(); }
  uint32_t IdOf(TRecordBuffer buffer) const;
  int RowIndex(uint32_t id) const;
  bool AllRowsAreRecords() const { return !range_on_ && !Filtered(); }
  template <class Visit>
  void VisitRecords(Visit visit);
  int64_t RecordsBefore(int end);
  int RowOfRecNo(int64_t value);
  void ReadRow(int index, TRecordBuffer buffer);
  bool Accept(TRecordBuffer buffer);
  bool InRange(TRecordBuffer buffer);
  void MasterChanged();
  void CopyBuffer(TRecordBuffer from, TRecordBuffer to);

  std::vector<Row> rows_;
  uint32_t next_id_ = 1;
  bool open_ = false;
  bool read_only_ = false;
  int pos_ = -1;
  int record_size_ = 0;
  std::vector<int> offsets_;  // per definition: has-value byte, then data
  std::map<TRecordBuffer, std::unique_ptr<uint8_t[]>> owned_;
  std::map<TRecordBuffer, std::vector<std::string>> blobs_;
  TRecordBuffer edit_copy_ = nullptr;
  TRecordBuffer key_buffer_ = nullptr;

  TMasterDataLink master_link_;
  std::string detail_fields_;
  std::vector<TVariant> range_;
  bool range_on_ = false;
};
