/*
 * Serves rows held as flat byte vectors to TDataSet through record buffers. InternalOpen derives
 * the field offsets and the record size, on which the buffer layout rests, so it has to run before
 * buffers are allocated or read. GetRecord moves the shared cursor pos_ and copies a row with its
 * index into the buffer; InternalPost copies the edited bytes back. That index doubles as bookmark
 * and, plus one, as record number.
 */
#include "MemoryDataSet.h"

#include <algorithm>
#include <cstring>

#include "db/DBConsts.h"
#include "db/FieldTypes.h"

// Buffer: the fields (a has-value byte, then the data), the row position
// (8 bytes), the bookmark flag (1 byte), the calculated fields.

MemoryDataSet::MemoryDataSet() { SetBookmarkSize(8); }

// Closes here because virtual calls made from the base destructor would no longer reach the
// overrides of this class.
MemoryDataSet::~MemoryDataSet() { Close(); }

TRecordBuffer MemoryDataSet::AllocRecordBuffer() {
  owned_.push_back(std::make_unique<uint8_t[]>(static_cast<size_t>(BufferSize())));
  std::memset(owned_.back().get(), 0, static_cast<size_t>(BufferSize()));
  return owned_.back().get();
}

void MemoryDataSet::FreeRecordBuffer(TRecordBuffer& buffer) {
  // Buffers are matched by address; erasing the unique_ptr releases the memory, after which the
  // caller's pointer is set to null.
  owned_.erase(std::remove_if(owned_.begin(), owned_.end(),
                              [&](const auto& p) { return p.get() == buffer; }),
               owned_.end());
  buffer = nullptr;
}

void MemoryDataSet::InternalInitRecord(TRecordBuffer buffer) {
  // A zero has-value byte means null, so this makes the data fields null and leaves position, flag
  // and calculated fields alone.
  std::memset(buffer, 0, static_cast<size_t>(record_size_));
}

void MemoryDataSet::ClearCalcFields(TRecordBuffer buffer) {
  std::memset(buffer + record_size_ + 9, 0, static_cast<size_t>(CalcFieldsSize()));
}

void MemoryDataSet::InternalOpen() {
  if (DefaultFields() || FieldCount() == 0) CreateFields();
  BindFields(true);
  offsets_.clear();
  record_size_ = 0;
  for (const TFieldDef& def : FieldDefs()) {
    offsets_.push_back(record_size_);
    // Each field takes one has-value byte plus its data: sizes 4 and 8 give offsets 0 and 5 and a
    // record size of 14.
    record_size_ += 1 + CreateFieldForType(def.DataType(), def.Size())->DataSize();
  }
  // Rows survive a close, so they are fitted to the layout on each open; bytes added by resize are
  // zero.
  for (auto& row : rows_) row.resize(static_cast<size_t>(record_size_));
  pos_ = -1;
  open_ = true;
}

void MemoryDataSet::InternalClose() {
  BindFields(false);
  if (DefaultFields()) DestroyFields();
  open_ = false;
}

int64_t MemoryDataSet::PosOf(TRecordBuffer buffer) const {
  int64_t pos;
  std::memcpy(&pos, buffer + record_size_, 8);
  return pos;
}

void MemoryDataSet::ReadRow(int64_t index, TRecordBuffer buffer) {
  std::memcpy(buffer, rows_[static_cast<size_t>(index)].data(), static_cast<size_t>(record_size_));
  std::memcpy(buffer + record_size_, &index, 8);
  buffer[record_size_ + 8] = bfCurrent;
}

TGetResult MemoryDataSet::GetRecord(TRecordBuffer buffer, TGetMode mode, bool) {
  const auto n = static_cast<int64_t>(rows_.size());
  // The cursor stops one step outside the rows at either end. With 3 rows, gmNext from 2 gives 3
  // and grEOF, and gmPrior from there returns row 2. Other modes reread the row at pos_.
  if (mode == gmNext) pos_ = std::min(pos_ + 1, n);
  if (mode == gmPrior) pos_ = std::max(pos_ - 1, int64_t{-1});
  if (pos_ < 0) return grBOF;
  if (pos_ >= n) return grEOF;
  ReadRow(pos_, buffer);
  ++reads;
  GetCalcFields(buffer);
  return grOK;
}

void MemoryDataSet::InternalSetToRecord(TRecordBuffer buffer) { pos_ = PosOf(buffer); }

int64_t MemoryDataSet::GetRecNo() {
  TRecordBuffer b = GetActiveRecordBuffer();
  if (!sequenced || State() == dsInsert || b == nullptr || GetBookmarkFlag(b) != bfCurrent) {
    return -1;
  }
  return PosOf(b) + 1;
}

void MemoryDataSet::SetRecNo(int64_t value) {
  CheckBrowseMode();
  DoBeforeScroll();
  pos_ = std::clamp<int64_t>(value - 1, 0, static_cast<int64_t>(rows_.size()) - 1);
  Resync(rmExact | rmCenter);
  DoAfterScroll();
}

bool MemoryDataSet::GetFieldData(TField& field, void* buffer) {
  TRecordBuffer b = GetActiveRecordBuffer();
  if (b == nullptr) return false;
  if (field.FieldKind() != fkData) return GetCalcFieldData(b + record_size_ + 9, field, buffer);
  // FieldNo counts from 1, offsets_ from 0.
  const uint8_t* slot = b + offsets_[static_cast<size_t>(field.FieldNo() - 1)];
  if (slot[0] == 0) return false;
  // A null buffer only asks whether the field has a value.
  if (buffer != nullptr) std::memcpy(buffer, slot + 1, static_cast<size_t>(field.DataSize()));
  return true;
}

void MemoryDataSet::SetFieldData(TField& field, const void* buffer) {
  const TDataSetState s = State();
  if (s == dsBrowse || s == dsInactive) DatabaseError(db::msg::kNotEditing, this);
  TRecordBuffer b = GetActiveRecordBuffer();
  if (field.FieldKind() != fkData) {
    SetCalcFieldData(b + record_size_ + 9, field, buffer);
  } else {
    // Validation comes before the slot is touched, so an exception thrown from it leaves the old
    // value in place.
    ValidateField(field, buffer);
    uint8_t* slot = b + offsets_[static_cast<size_t>(field.FieldNo() - 1)];
    // Null only clears the has-value byte; the old data stays behind it, but GetFieldData returns
    // before reading it.
    slot[0] = buffer != nullptr ? 1 : 0;
    if (buffer != nullptr) std::memcpy(slot + 1, buffer, static_cast<size_t>(field.DataSize()));
  }
  NotifyFieldChange(field);
}

void MemoryDataSet::InternalPost() {
  TDataSet::InternalPost();
  TRecordBuffer b = ActiveBuffer();
  // Only the field bytes are stored; position, bookmark flag and calculated fields belong to the
  // buffer.
  std::vector<uint8_t> row(b, b + record_size_);
  if (State() == dsInsert) {
    // New rows go to the end, wherever the cursor stood.
    rows_.push_back(std::move(row));
    pos_ = static_cast<int64_t>(rows_.size()) - 1;
  } else {
    pos_ = PosOf(b);
    rows_[static_cast<size_t>(pos_)] = std::move(row);
  }
}

void MemoryDataSet::InternalDelete() {
  pos_ = PosOf(ActiveBuffer());
  // pos_ keeps its value and now names the row that followed, or equals the row count if the last
  // row went.
  rows_.erase(rows_.begin() + pos_);
}

void MemoryDataSet::GetBookmarkData(TRecordBuffer buffer, void* data) {
  std::memcpy(data, buffer + record_size_, 8);
}

void MemoryDataSet::SetBookmarkData(TRecordBuffer buffer, const void* data) {
  std::memcpy(buffer + record_size_, data, 8);
}

TBookmarkFlag MemoryDataSet::GetBookmarkFlag(TRecordBuffer buffer) {
  return static_cast<TBookmarkFlag>(buffer[record_size_ + 8]);
}

void MemoryDataSet::SetBookmarkFlag(TRecordBuffer buffer, TBookmarkFlag flag) {
  buffer[record_size_ + 8] = static_cast<uint8_t>(flag);
}

void MemoryDataSet::InternalGotoBookmark(const void* bookmark) {
  std::memcpy(&pos_, bookmark, 8);
}

bool MemoryDataSet::BookmarkValid(const TBookmark& bookmark) {
  if (bookmark.size() != 8 || !open_) return false;
  int64_t pos;
  std::memcpy(&pos, bookmark.data(), 8);
  return pos >= 0 && pos < static_cast<int64_t>(rows_.size());
}

int MemoryDataSet::CompareBookmarks(const TBookmark& a, const TBookmark& b) {
  // An empty bookmark has no 8 bytes to copy, so the base class decides those cases.
  if (a.empty() || b.empty()) return TDataSet::CompareBookmarks(a, b);
  int64_t pa;
  int64_t pb;
  std::memcpy(&pa, a.data(), 8);
  std::memcpy(&pb, b.data(), 8);
  return pa < pb ? -1 : (pa > pb ? 1 : 0);
}
