#pragma once
// A dataset over one Paradox table of a folder, on pxlib. Opening reads the
// whole table: its field and index definitions and every record, text
// converted from the table's code page, memos and blobs from its .MB file.
// A table this component created takes appended records, written when it
// closes. Nothing else of a table is ever changed through it.

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/db/DB.h"
#include "platform/db/IndexDefs.h"

namespace paradox {

// One field as the table file describes it.
struct FieldDescriptor {
  std::string name;
  int type = 0;    // pxlib's field type (pxfAlpha …)
  int length = 0;  // bytes in the record
};

}  // namespace paradox

class TParadoxTable : public TDataSet {
 public:
  TParadoxTable();
  ~TParadoxTable() override;

  const std::filesystem::path& Folder() const { return folder_; }
  void SetFolder(std::filesystem::path folder);
  const std::string& TableName() const { return table_name_; }
  void SetTableName(std::string name);
  // The table's file; empty when there is none.
  std::filesystem::path FileName() const;
  bool Exists() const { return !FileName().empty(); }

  // The primary key from the header; secondary indexes by the name of their
  // file and without fields: their key fields are not read.
  TIndexDefs& IndexDefs() { return index_defs_; }
  void UpdateIndexDefs() override;
  const std::vector<paradox::FieldDescriptor>& Descriptors() const { return descriptors_; }
  // The DOS code page of the header (437, 850, 1252 …).
  int CodePage() const { return code_page_; }

  // Creates the table (closed) from FieldDefs, replacing a table of the
  // name; ParadoxError when a type has no Paradox form or the file fails.
  void CreateTable();
  // Deletes the table's whole family in its folder.
  void DeleteTable();

  std::unique_ptr<TStream> CreateBlobStream(TField& field, TBlobStreamMode mode) override;
  bool BookmarkValid(const TBookmark& bookmark) override;
  int CompareBookmarks(const TBookmark& a, const TBookmark& b) override;
  bool GetFieldData(TField& field, void* buffer) override;
  void SetFieldData(TField& field, const void* buffer) override;
  void SetRecNo(int64_t value) override;

 protected:
  TRecordBuffer AllocRecordBuffer() override;
  void FreeRecordBuffer(TRecordBuffer& buffer) override;
  int GetRecordSize() const override { return record_size_; }
  void InternalInitRecord(TRecordBuffer buffer) override;
  void InternalOpen() override;
  void InternalClose() override;
  bool IsCursorOpen() const override { return open_; }
  void InternalInitFieldDefs() override;
  TGetResult GetRecord(TRecordBuffer buffer, TGetMode mode, bool do_check) override;
  void InternalFirst() override { pos_ = -1; }
  void InternalLast() override { pos_ = static_cast<int>(rows_.size()); }
  void InternalSetToRecord(TRecordBuffer buffer) override;
  int64_t GetRecordCount() override { return static_cast<int64_t>(rows_.size()); }
  int64_t GetRecNo() override;
  bool GetCanModify() const override { return writable_; }
  void InternalPost() override;
  void InternalDelete() override;
  void GetBookmarkData(TRecordBuffer buffer, void* data) override;
  void SetBookmarkData(TRecordBuffer buffer, const void* data) override;
  TBookmarkFlag GetBookmarkFlag(TRecordBuffer buffer) override;
  void SetBookmarkFlag(TRecordBuffer buffer, TBookmarkFlag flag) override;
  void InternalGotoBookmark(const void* bookmark) override;

 private:
  struct Row {
    std::vector<uint8_t> data;
    std::vector<std::string> blobs;
  };
  struct Buffer {
    std::unique_ptr<uint8_t[]> bytes;
    std::vector<std::string> blobs;
  };

  std::filesystem::path RequireFile() const;
  void ReadHeader();
  void ReadRecords();
  void WriteRecords();
  void Layout();
  Buffer& BufferOf(TRecordBuffer buffer);
  int Slot(const TField& field) const { return offsets_[static_cast<size_t>(field.FieldNo() - 1)]; }

  std::filesystem::path folder_;
  std::string table_name_;
  TIndexDefs index_defs_;
  std::vector<paradox::FieldDescriptor> descriptors_;
  int code_page_ = 0;
  int key_fields_ = 0;

  std::vector<Row> rows_;
  std::map<TRecordBuffer, std::unique_ptr<Buffer>> buffers_;
  std::vector<int> offsets_;  // per field: has-value byte, then the field's data
  int record_size_ = 0;
  int pos_ = -1;
  bool open_ = false;
  // Created by this component and not yet closed: records may be appended.
  bool writable_ = false;
  bool dirty_ = false;
};
