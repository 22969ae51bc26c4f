#pragma once
// A dataset over rows kept in memory, for the data-aware control tests: the
// position of a row is its bookmark, record number and count are known
// without reading, and every record read through GetRecord is counted.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "db/DB.h"
#include "db/DataSource.h"

class MemoryDataSet : public TDataSet {
 public:
  MemoryDataSet();
  ~MemoryDataSet() override;

  // Records read since the last reset.
  int64_t reads = 0;
  // Off: the dataset knows neither record numbers nor its record count.
  bool sequenced = true;
  int64_t StoredRows() const { return static_cast<int64_t>(rows_.size()); }

  bool GetFieldData(TField& field, void* buffer) override;
  void SetFieldData(TField& field, const void* buffer) override;
  bool BookmarkValid(const TBookmark& bookmark) override;
  void SetRecNo(int64_t value) override;
  int CompareBookmarks(const TBookmark& a, const TBookmark& b) override;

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
  void InternalLast() override { pos_ = static_cast<int64_t>(rows_.size()); }
  void InternalSetToRecord(TRecordBuffer buffer) override;
  int64_t GetRecordCount() override { return sequenced ? static_cast<int64_t>(rows_.size()) : -1; }
  int64_t GetRecNo() override;

  void InternalEdit() override {}
  void InternalPost() override;
  void InternalDelete() override;
  void GetBookmarkData(TRecordBuffer buffer, void* data) override;
  void SetBookmarkData(TRecordBuffer buffer, const void* data) override;
  TBookmarkFlag GetBookmarkFlag(TRecordBuffer buffer) override;
  void SetBookmarkFlag(TRecordBuffer buffer, TBookmarkFlag flag) override;
  void InternalGotoBookmark(const void* bookmark) override;

 private:
  int BufferSize() const { return record_size_ + 9 + CalcFieldsSize(); }
  int64_t PosOf(TRecordBuffer buffer) const;
  void ReadRow(int64_t index, TRecordBuffer buffer);

  std::vector<std::vector<uint8_t>> rows_;
  std::vector<std::unique_ptr<uint8_t[]>> owned_;
  std::vector<int> offsets_;
  int record_size_ = 0;
  int64_t pos_ = -1;
  bool open_ = false;
};
