/*
 * Keeps rows in a vector and serves them to the TDataSet framework through record buffers. A
 * buffer holds the field slots (record_size_ bytes), then the 4-byte row id, one bookmark flag
 * byte and the calculated fields; blob contents lie beside it in blobs_, keyed by the buffer's
 * address. The cursor pos_ runs from -1 (before the first row) to rows_.size() (after the last),
 * and GetRecord moves it past rows that the master's range or the filter rejects. Edits stay in
 * the buffer until InternalPost writes them to rows_.
 */
#include "platform/db/testing/VectorDataSet.h"

#include <algorithm>
#include <cstring>

#include "platform/db/DBConsts.h"
#include "platform/db/FieldTypes.h"
#include "platform/db/RecordBlobStream.h"
#include "platform/rtl/Stream.h"

TVectorDataSet::TVectorDataSet() : master_link_(*this) {
  // A bookmark is the 4-byte row id, not a position, so it still finds its row after others are
  // deleted.
  SetBookmarkSize(4);
  master_link_.OnMasterChange = [this] { MasterChanged(); };
  master_link_.OnMasterDisable = [this] { MasterChanged(); };
}

TVectorDataSet::~TVectorDataSet() {
  Destroying();
  // Closing has to happen here: once the base destructor runs, virtual calls no longer reach
  // InternalClose and FreeRecordBuffer of this class.
  Close();
}

void TVectorDataSet::SetMasterSource(TDataSource* source) {
  // Checked before linking, so a refused source leaves the present link as it was.
  if (IsLinkedTo(source)) DatabaseError(db::msg::kCircularDataLink, this);
  master_link_.SetDataSource(source);
}

void TVectorDataSet::MasterChanged() {
  // A closed dataset can ignore the change because InternalOpen takes the master's values itself.
  if (!Active()) return;
  CheckBrowseMode();
  range_.clear();
  // Without an active master or without master fields the range is off and every row belongs to
  // the dataset.
  range_on_ = master_link_.Active() && !master_link_.Fields().empty();
  if (range_on_) {
    for (TField* f : master_link_.Fields()) range_.push_back(f->Value());
  }
  First();
}

// ---------------------------------------------------------------- buffers

TRecordBuffer TVectorDataSet::AllocRecordBuffer() {
  auto owned = std::make_unique<uint8_t[]>(static_cast<size_t>(BufferSize()));
  TRecordBuffer b = owned.get();
  std::memset(b, 0, static_cast<size_t>(BufferSize()));
  owned_[b] = std::move(owned);
  blobs_[b].assign(offsets_.size(), std::string());
  return b;
}

void TVectorDataSet::FreeRecordBuffer(TRecordBuffer& buffer) {
  // Both maps are keyed by address, and a later allocation may get the same one, so the entries
  // must go together with the buffer.
  blobs_.erase(buffer);
  owned_.erase(buffer);
  buffer = nullptr;
}

void TVectorDataSet::CopyBuffer(TRecordBuffer from, TRecordBuffer to) {
  std::memcpy(to, from, static_cast<size_t>(BufferSize()));
  // The memcpy takes slots, id, flag and calculated fields, but the blob contents live outside the
  // buffer and need their own copy.
  blobs_[to] = blobs_[from];
}

void TVectorDataSet::InternalInitRecord(TRecordBuffer buffer) {
  // Zeroing the has-value bytes makes each field null. The id, the flag and the calculated fields
  // behind the slots are left alone.
  std::memset(buffer, 0, static_cast<size_t>(record_size_));
  blobs_[buffer].assign(offsets_.size(), std::string());
}

void TVectorDataSet::ClearCalcFields(TRecordBuffer buffer) {
  // The 5 skips the row id and the bookmark flag.
  std::memset(buffer + record_size_ + 5, 0, static_cast<size_t>(CalcFieldsSize()));
}

// ---------------------------------------------------------------- open and close

void TVectorDataSet::InternalOpen() {
  if (FieldCount() == 0) CreateFields();
  try {
    BindFields(true);
  } catch (...) {
    // Fields created for this open must not outlive its failure; the error itself goes on to the
    // caller.
    if (DefaultFields()) DestroyFields();
    throw;
  }
  offsets_.clear();
  record_size_ = 0;
  for (const TFieldDef& def : FieldDefs()) {
    offsets_.push_back(record_size_);
    // A field object is made just to ask its data size. Data sizes of 4 and 8, for example, give
    // offsets 0 and 5 and a record size of 14.
    record_size_ += 1 + CreateFieldForType(def.DataType(), def.Size())->DataSize();
  }
  for (Row& row : rows_) {
    // Rows outlive a close, so they are fitted to the layout just computed; bytes added are zero,
    // which reads as null.
    row.data.resize(static_cast<size_t>(record_size_));
    row.blobs.resize(offsets_.size());
  }
  // Only now can buffers be allocated, since BufferSize() depends on record_size_ and the blob
  // lists on offsets_.
  edit_copy_ = AllocRecordBuffer();
  key_buffer_ = AllocRecordBuffer();
  pos_ = -1;
  open_ = true;
  if (master_link_.Active() && !master_link_.Fields().empty()) {
    range_on_ = true;
    range_.clear();
    for (TField* f : master_link_.Fields()) range_.push_back(f->Value());
  }
}

void TVectorDataSet::InternalClose() {
  FreeRecordBuffer(edit_copy_);
  FreeRecordBuffer(key_buffer_);
  BindFields(false);
  if (DefaultFields()) DestroyFields();
  open_ = false;
  range_on_ = false;
}

// ---------------------------------------------------------------- records

uint32_t TVectorDataSet::IdOf(TRecordBuffer buffer) const {
  uint32_t id;
  std::memcpy(&id, buffer + record_size_, 4);
  return id;
}

// New rows take the next id and go to the end, so the ids grow along rows_.
int TVectorDataSet::RowIndex(uint32_t id) const {
  // The binary search relies on ascending ids: deleting keeps the order and an edited row keeps
  // its id. An id whose row is gone gives -1.
  const auto it = std::lower_bound(rows_.begin(), rows_.end(), id,
                                   [](const Row& row, uint32_t key) { return row.id < key; });
  return it != rows_.end() && it->id == id ? static_cast<int>(it - rows_.begin()) : -1;
}

void TVectorDataSet::ReadRow(int index, TRecordBuffer buffer) {
  const Row& row = rows_[static_cast<size_t>(index)];
  std::memcpy(buffer, row.data.data(), row.data.size());
  std::memcpy(buffer + record_size_, &row.id, 4);
  buffer[record_size_ + 4] = bfCurrent;
  // Creates the blobs_ entry if the buffer has none yet, which is why VisitRecords has to erase
  // the one of its scratch buffer.
  blobs_[buffer] = row.blobs;
}

bool TVectorDataSet::InRange(TRecordBuffer buffer) {
  if (!range_on_) return true;
  // In this state, with the filter buffer set, the fields read the record under test instead of
  // the active one. Both are put back below so that a surrounding filter call carries on
  // undisturbed.
  const TDataSetState saved = SetTempState(dsFilter);
  TRecordBuffer saved_buffer = FilterBuffer();
  SetFilterBuffer(buffer);
  bool in = true;
  const std::vector<TField*> fields = GetFieldList(detail_fields_);
  // Fields and values are paired by position; what the longer list has beyond the shorter is not
  // compared.
  for (size_t i = 0; i < fields.size() && i < range_.size(); ++i) {
    if (!(fields[i]->Value() == range_[i])) in = false;
  }
  SetFilterBuffer(saved_buffer);
  RestoreState(saved);
  return in;
}

bool TVectorDataSet::Accept(TRecordBuffer buffer) {
  // The range is tested first, so the filter is not asked about rows of other masters.
  return InRange(buffer) && (!Filtered() || DoFilterRecord(buffer));
}

TGetResult TVectorDataSet::GetRecord(TRecordBuffer buffer, TGetMode mode, bool) {
  const int n = static_cast<int>(rows_.size());
  // Reads the row under the cursor again without moving; a row that no longer passes the range or
  // filter is an error, not a reason to search on.
  if (mode == gmCurrent) {
    if (pos_ < 0) return grBOF;
    if (pos_ >= n) return grEOF;
    ReadRow(pos_, buffer);
    if (!Accept(buffer)) return grError;
  } else {
    const int step = mode == gmNext ? 1 : -1;
    int i = pos_ + step;
    for (; i >= 0 && i < n; i += step) {
      ReadRow(i, buffer);
      if (Accept(buffer)) break;
    }
    // Running off an end parks the cursor just outside. With 3 rows, gmNext from row 2 leaves pos_
    // at 3, and a gmPrior after it starts with row 2 again.
    pos_ = std::clamp(i, -1, n);
    if (i < 0) return grBOF;
    if (i >= n) return grEOF;
  }
  ++reads;
  GetCalcFields(buffer);
  return grOK;
}

void TVectorDataSet::InternalSetToRecord(TRecordBuffer buffer) {
  InternalGotoBookmark(buffer + record_size_);
}

// Calls visit(row index) for the rows that are records (in the master's
// range and filtered in), in order, while it returns true.
template <class Visit>
void TVectorDataSet::VisitRecords(Visit visit) {
  std::vector<uint8_t> scratch(static_cast<size_t>(BufferSize()));
  for (size_t i = 0; i < rows_.size(); ++i) {
    ReadRow(static_cast<int>(i), scratch.data());
    if (Accept(scratch.data()) && !visit(static_cast<int>(i))) break;
  }
  blobs_.erase(scratch.data());
}

int64_t TVectorDataSet::RecordsBefore(int end) {
  // With neither range nor filter, the rows before index end are exactly that many records, so
  // nothing has to be visited.
  if (AllRowsAreRecords()) return end;
  int64_t count = 0;
  VisitRecords([&](int i) {
    if (i >= end) return false;
    ++count;
    return true;
  });
  return count;
}

// The row of record number `value`, held to the first and the last record.
int TVectorDataSet::RowOfRecNo(int64_t value) {
  const int n = static_cast<int>(rows_.size());
  if (AllRowsAreRecords()) {
    // Record numbers start at 1: of 30 rows, 17 gives index 16, 0 gives 0 and 99 gives 29.
    return n == 0 ? 0 : static_cast<int>(std::clamp<int64_t>(value - 1, 0, n - 1));
  }
  // Stays at n, after the last row, if no row is a record. Otherwise the visit stops at the wanted
  // number or leaves the last record found.
  int row = n;
  int64_t no = 0;
  VisitRecords([&](int i) {
    row = i;
    return ++no < value;
  });
  return row;
}

int64_t TVectorDataSet::GetRecordCount() {
  return sequenced ? RecordsBefore(static_cast<int>(rows_.size())) : -1;
}

int64_t TVectorDataSet::GetRecNo() {
  TRecordBuffer b = GetActiveRecordBuffer();
  if (!sequenced || State() == dsInsert || b == nullptr || GetBookmarkFlag(b) != bfCurrent) {
    return -1;
  }
  const int i = RowIndex(IdOf(b));
  // Counting up to i + 1 includes the record itself, which makes the number start at 1. If the row
  // is gone, the total count is returned.
  return RecordsBefore(i < 0 ? static_cast<int>(rows_.size()) : i + 1);
}

// Positions without reading the records on the way, as a store that knows
// record numbers does.
void TVectorDataSet::SetRecNo(int64_t value) {
  CheckBrowseMode();
  DoBeforeScroll();
  pos_ = RowOfRecNo(value);
  Resync(rmExact | rmCenter);
  DoAfterScroll();
}

// ---------------------------------------------------------------- field data

TRecordBuffer TVectorDataSet::GetActiveRecordBuffer() const {
  // Old values come from the copy InternalEdit made and key values from the key buffer. Field
  // reads, field writes and blob streams all pick their buffer here, so switching the state is
  // enough to redirect them.
  if (State() == dsOldValue) return edit_copy_;
  if (State() == dsSetKey) return key_buffer_;
  return TDataSet::GetActiveRecordBuffer();
}

bool TVectorDataSet::GetFieldData(TField& field, void* buffer) {
  TRecordBuffer b = GetActiveRecordBuffer();
  if (b == nullptr) return false;
  if (field.FieldKind() != fkData) return GetCalcFieldData(b + record_size_ + 5, field, buffer);
  const uint8_t* slot = b + offsets_[static_cast<size_t>(field.FieldNo() - 1)];
  // The first byte of a slot tells whether there is a value. A null buffer argument asks only that
  // question.
  if (slot[0] == 0) return false;
  if (buffer != nullptr) std::memcpy(buffer, slot + 1, static_cast<size_t>(field.DataSize()));
  return true;
}

void TVectorDataSet::SetFieldData(TField& field, const void* buffer) {
  const TDataSetState s = State();
  if (s != dsEdit && s != dsInsert && s != dsSetKey && s != dsCalcFields && s != dsFilter &&
      s != dsNewValue && s != dsInternalCalc) {
    DatabaseError(db::msg::kNotEditing, this);
  }
  TRecordBuffer b = GetActiveRecordBuffer();
  if (field.FieldKind() != fkData) {
    SetCalcFieldData(b + record_size_ + 5, field, buffer);
  } else {
    // Runs before the slot is touched, so a value refused by an exception leaves the old one in
    // place.
    ValidateField(field, buffer);
    uint8_t* slot = b + offsets_[static_cast<size_t>(field.FieldNo() - 1)];
    slot[0] = buffer != nullptr ? 1 : 0;
    if (buffer != nullptr) std::memcpy(slot + 1, buffer, static_cast<size_t>(field.DataSize()));
    if (buffer == nullptr && field.IsBlob()) {
      // The contents lie outside the slot and would otherwise remain behind a field marked null.
      blobs_[b][static_cast<size_t>(field.FieldNo() - 1)].clear();
    }
  }
  NotifyFieldChange(field);
}

std::unique_ptr<TStream> TVectorDataSet::CreateBlobStream(TField& field, TBlobStreamMode mode) {
  const bool writable = mode != bmRead;
  if (writable && State() != dsEdit && State() != dsInsert)
    DatabaseError(db::msg::kNotEditing, this);
  TRecordBuffer b = GetActiveRecordBuffer();
  std::string contents;
  // bmWrite starts from nothing; the other modes start with the present contents.
  if (b != nullptr && mode != bmWrite)
    contents = blobs_[b][static_cast<size_t>(field.FieldNo() - 1)];
  const auto index = static_cast<size_t>(field.FieldNo() - 1);
  // The callback holds on to the buffer that was active at creation, so the bytes go there even if
  // another one is active by then. Field, buffer and dataset must outlive the stream's last use of
  // it.
  return std::make_unique<db::record_blob_stream>(contents, writable, [this, &field, b, index](const std::string& bytes) {
    blobs_[b][index] = bytes;
    // Empty contents make the field null.
    b[offsets_[index]] = bytes.empty() ? 0 : 1;
    NotifyFieldChange(field);
  });
}

// ---------------------------------------------------------------- editing

void TVectorDataSet::SetKey() {
  CheckBrowseMode();
  InternalInitRecord(key_buffer_);
  SetState(dsSetKey);
  DataEvent(deDataSetChange, 0);
}

TVariant TVectorDataSet::KeyValue(const std::string& field) {
  // The temporary state makes the field read key_buffer_, whatever state the dataset is in.
  const TDataSetState saved = SetTempState(dsSetKey);
  TVariant v = FieldByName(field).Value();
  RestoreState(saved);
  return v;
}

void TVectorDataSet::Post() {
  TDataSet::Post();
  if (State() == dsSetKey) SetState(dsBrowse);
}

void TVectorDataSet::Cancel() {
  TDataSet::Cancel();
  if (State() == dsSetKey) SetState(dsBrowse);
}

void TVectorDataSet::InternalEdit() {
  if (FailWhen) FailWhen("edit");
  CopyBuffer(ActiveBuffer(), edit_copy_);
}

// There is nothing to undo in the store, since rows_ changes only in InternalPost and
// InternalDelete.
void TVectorDataSet::InternalCancel() {}

void TVectorDataSet::InternalPost() {
  TDataSet::InternalPost();
  // Asked before rows_ changes, so a refusal by exception leaves the store untouched.
  if (FailWhen) FailWhen("post");
  TRecordBuffer b = ActiveBuffer();
  // Only the slots and blobs are stored; id, flag and calculated fields belong to the buffer.
  Row row{0, std::vector<uint8_t>(b, b + record_size_), blobs_[b]};
  if (State() == dsInsert) {
    // The counter only goes up, so a bookmark of a deleted row does not come to mean a newer one.
    row.id = next_id_++;
    rows_.push_back(std::move(row));
    pos_ = static_cast<int>(rows_.size()) - 1;
  } else {
    const int i = RowIndex(IdOf(b));
    if (i < 0) DatabaseError(db::msg::kRecordNotFound, this);
    // Keeping the id keeps bookmarks to the edited row valid and rows_ in order.
    row.id = IdOf(b);
    rows_[static_cast<size_t>(i)] = std::move(row);
    pos_ = i;
  }
}

void TVectorDataSet::InternalDelete() {
  if (FailWhen) FailWhen("delete");
  const int i = RowIndex(IdOf(ActiveBuffer()));
  if (i < 0) DatabaseError(db::msg::kRecordNotFound, this);
  rows_.erase(rows_.begin() + i);
  // The following row has moved up to this index. After deleting the last row the index equals the
  // row count, which is the position after the end.
  pos_ = i;
}

void TVectorDataSet::DoOnNewRecord() {
  if (range_on_) {
    const std::vector<TField*> fields = GetFieldList(detail_fields_);
    // The master's values go in before the base class step, so an OnNewRecord handler finds them
    // already set.
    for (size_t i = 0; i < fields.size() && i < range_.size(); ++i) fields[i]->SetValue(range_[i]);
  }
  TDataSet::DoOnNewRecord();
}

// ---------------------------------------------------------------- bookmarks

void TVectorDataSet::GetBookmarkData(TRecordBuffer buffer, void* data) {
  std::memcpy(data, buffer + record_size_, 4);
}

void TVectorDataSet::SetBookmarkData(TRecordBuffer buffer, const void* data) {
  std::memcpy(buffer + record_size_, data, 4);
}

TBookmarkFlag TVectorDataSet::GetBookmarkFlag(TRecordBuffer buffer) {
  return static_cast<TBookmarkFlag>(buffer[record_size_ + 4]);
}

void TVectorDataSet::SetBookmarkFlag(TRecordBuffer buffer, TBookmarkFlag flag) {
  buffer[record_size_ + 4] = static_cast<uint8_t>(flag);
}

void TVectorDataSet::InternalGotoBookmark(const void* bookmark) {
  uint32_t id;
  std::memcpy(&id, bookmark, 4);
  const int i = RowIndex(id);
  // A missing row puts the cursor after the end, so a read of the current record reports grEOF
  // instead of some other row.
  pos_ = i < 0 ? static_cast<int>(rows_.size()) : i;
}

bool TVectorDataSet::BookmarkValid(const TBookmark& bookmark) {
  // The size is checked before four bytes are copied out of the bookmark.
  if (bookmark.size() != 4 || !open_) return false;
  uint32_t id;
  std::memcpy(&id, bookmark.data(), 4);
  return RowIndex(id) >= 0;
}

int TVectorDataSet::CompareBookmarks(const TBookmark& a, const TBookmark& b) {
  if (a.empty() || b.empty()) return TDataSet::CompareBookmarks(a, b);
  uint32_t ia, ib;
  std::memcpy(&ia, a.data(), 4);
  std::memcpy(&ib, b.data(), 4);
  // Order is the order of rows; a bookmark whose row is gone has position -1 and sorts before the
  // existing ones.
  const int pa = RowIndex(ia);
  const int pb = RowIndex(ib);
  return pa < pb ? -1 : (pa > pb ? 1 : 0);
}
