/*
 * Implements the dataset on top of an engine reached through GetRecord and the Internal methods. A
 * row of buffers forms a window on the engine's records: record_count_ of them are filled,
 * active_record_ is the row the user is on, and current_record_ is the row the engine's cursor
 * stands on. Moving, editing and searching position that cursor, then slide the window or let
 * Resync rebuild it, and DataEvent tells the attached sources. The state decides which buffer the
 * fields read, so calculating, filtering and lookups switch it for a while.
 */
#include "platform/db/DB.h"

#include <algorithm>
#include <cstring>
#include <iostream>
#include <utility>

#include "platform/db/DBConsts.h"
#include "platform/db/DataSource.h"
#include "platform/db/FieldTypes.h"
#include "platform/db/IndexDefs.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Stream.h"
#include "platform/rtl/Strings.h"

namespace db {
namespace {

// Puts a member back to its value on every path out of a scope.
template <class T>
class restore_on_exit {
 public:
  explicit restore_on_exit(T& slot) : slot_(slot), value_(slot) {}
  ~restore_on_exit() { slot_ = value_; }
  // A copy would put the old value back a second time, at the end of its own scope.
  restore_on_exit(const restore_on_exit&) = delete;
  restore_on_exit& operator=(const restore_on_exit&) = delete;

 private:
  T& slot_;
  T value_;
};

exception_handler& handler() {
  // Built on first use, so a handler can be set even while other static objects are still being
  // constructed.
  static exception_handler h;
  return h;
}

}  // namespace

void set_exception_handler(exception_handler h) { handler() = std::move(h); }

void handle_exception(const std::exception& e) {
  if (handler()) {
    handler()(e);
  } else {
    std::cerr << e.what() << '\n';
  }
}

void close_stream(TStream& stream) {
  // Streams that do not offer closable_stream are left as they are.
  if (auto* closable = dynamic_cast<closable_stream*>(&stream)) closable->Close();
}

}  // namespace db

// Does not return on either path. Callers rely on that: FieldByName dereferences its pointer right
// after the check.
void DatabaseError(const std::string& message, const TDataSet* component) {
  if (component != nullptr && !component->Name().empty()) {
    throw EDatabaseError(component->Name() + ": " + message);
  }
  throw EDatabaseError(message);
}

TDataSet::TDataSet() : fields_(*this), field_defs_(this) {}

TDataSet::~TDataSet() {
  // The loop walks the list itself, so DataSetDestroyed must not take the source out of it.
  for (TDataSource* source : sources_) source->DataSetDestroyed();
}

// ---------------------------------------------------------------- state

void TDataSet::CheckActive() const {
  if (state_ == dsInactive) DatabaseError(db::msg::kNotOpen, this);
}

void TDataSet::CheckInactive() const {
  if (state_ != dsInactive) DatabaseError(db::msg::kNotClosed, this);
}

void TDataSet::CheckCanModify() const {
  if (!GetCanModify()) DatabaseError(db::msg::kReadOnly, this);
}

void TDataSet::SetState(TDataSetState value) {
  if (state_ == value) return;
  // Each real change of state drops this flag, and modified_ with it. Setting the same state again
  // does neither and sends no event.
  rows_as_opened_ = false;
  state_ = value;
  modified_ = false;
  DataEvent(deUpdateState, 0);
}

// Switches the state silently: no event is sent, modified_ stays, and the raised count holds back
// events to the sources. Each call needs its RestoreState, or the sources stay cut off.
TDataSetState TDataSet::SetTempState(TDataSetState value) {
  const TDataSetState saved = state_;
  state_ = value;
  ++disable_count_;
  return saved;
}

void TDataSet::RestoreState(TDataSetState value) {
  state_ = value;
  --disable_count_;
}

void TDataSet::SetActive(bool value) {
  if (value == Active()) return;
  if (value) {
    Fire(BeforeOpen);
    try {
      OpenCursor(false);
    } catch (...) {
      // The state is still inactive here, so only the cursor and the buffers have to be undone.
      AbandonOpening();
      throw;
    }
    // Has to come before the flag below is set, because SetState clears it.
    SetState(dsBrowse);
    // Read again, the records would be computed or filtered again.
    rows_as_opened_ = RowsStayAsRead() && calc_fields_size_ == 0 && !filtered_;
    Fire(AfterOpen);
    if (!IsEmpty()) DoAfterScroll();
  } else {
    if (!destroying_) Fire(BeforeClose);
    // Sources hear of the closing while the record buffers still exist; CloseCursor frees them
    // afterwards.
    SetState(dsInactive);
    CloseCursor();
    if (!destroying_) Fire(AfterClose);
  }
}

void TDataSet::OpenCursor(bool info_query) {
  if (info_query) {
    InternalInitFieldDefs();
    return;
  }
  InternalOpen();
  UpdateBufferCount();
  // Filling the buffers has cleared bof_ through ActivateBuffers, so it is set again for the first
  // record.
  bof_ = true;
}

void TDataSet::CloseCursor() {
  FreeBuffers();
  InternalClose();
}

// Opening may fail after the record buffers were taken, with the cursor
// already closed again by the engine: the buffers go either way.
void TDataSet::AbandonOpening() {
  if (IsCursorOpen())
    CloseCursor();
  else
    FreeBuffers();
}

void TDataSet::FreeBuffers() {
  SetBufListSize(0);
  buffer_count_ = 0;
  ClearBuffers();
}

void TDataSet::InitFieldDefs() {
  if (IsCursorOpen()) {
    InternalInitFieldDefs();
    return;
  }
  // A cursor opened only to learn the definitions is closed again.
  try {
    OpenCursor(true);
  } catch (...) {
    AbandonOpening();
    throw;
  }
  if (IsCursorOpen()) CloseCursor();
}

// ---------------------------------------------------------------- buffers

void TDataSet::SetBufListSize(int size) {
  while (static_cast<int>(buffers_.size()) > size) {
    TRecordBuffer b = buffers_.back();
    // Taken off the list before it is freed, so the list holds no dead pointer.
    buffers_.pop_back();
    FreeRecordBuffer(b);
  }
  while (static_cast<int>(buffers_.size()) < size) buffers_.push_back(AllocRecordBuffer());
}

void TDataSet::UpdateBufferCount() {
  if (!IsCursorOpen()) return;
  // The link that shows the most rows decides: links wanting 10 and 1 give a window of 10. Without
  // links there is still one buffer.
  int count = 1;
  for (TDataSource* source : sources_) {
    for (TDataLink* link : source->links_) count = std::max(count, link->BufferCount());
  }
  SetBufferCount(count);
}

void TDataSet::SetBufferCount(int count) {
  if (count == buffer_count_) return;
  rows_as_opened_ = false;
  // Shrinking drops buffered records away from the active one.
  while (record_count_ > count) {
    // Records go from the front until the active one is first, then from the back. With five
    // records, the active one at index 3 and room for two, three rounds leave it at index 0.
    if (active_record_ > 0) {
      MoveBuffer(0, static_cast<int>(buffers_.size()) - 1);
      --active_record_;
    }
    --record_count_;
  }
  if (count < buffer_count_) CursorPosChanged();
  // One buffer more than the window holds: the spare at buffers_[record_count_] takes the next
  // record read while the others are full.
  SetBufListSize(count + 1);
  buffer_count_ = count;
  // Reading would move the engine's cursor while a record is being edited or inserted.
  if (state_ != dsEdit && state_ != dsInsert) {
    GetNextRecords();
    GetPriorRecords();
  }
}

void TDataSet::MoveBuffer(int from, int to) {
  // Only pointers change place, and "to" is the final index: moving 0 to 3 turns A B C D into B C
  // D A.
  if (from == to) return;
  rows_as_opened_ = false;
  TRecordBuffer b = buffers_[from];
  buffers_.erase(buffers_.begin() + from);
  buffers_.insert(buffers_.begin() + to, b);
  CursorPosChanged();
}

void TDataSet::ClearBuffers() {
  rows_as_opened_ = false;
  record_count_ = 0;
  active_record_ = 0;
  current_record_ = -1;
  // An empty window is at its beginning and its end at once. First and Last rely on this when no
  // record can be read.
  bof_ = true;
  eof_ = true;
}

void TDataSet::ActivateBuffers() {
  record_count_ = 1;
  active_record_ = 0;
  current_record_ = 0;
  bof_ = false;
  eof_ = false;
}

// Brings the engine's cursor to the record in the given buffer, by the buffer's bookmark flag.
// When the cursor is already there, nothing is asked of the engine.
void TDataSet::SetCurrentRecord(int index) {
  if (current_record_ == index) return;
  TRecordBuffer b = buffers_[index];
  switch (GetBookmarkFlag(b)) {
    case bfCurrent: InternalSetToRecord(b); break;
    case bfBOF: InternalFirst(); break;
    case bfEOF: InternalLast(); break;
    case bfInserted: break;  // not stored yet: the cursor stays where it is
  }
  current_record_ = index;
}

void TDataSet::UpdateCursorPos() {
  if (record_count_ > 0) SetCurrentRecord(active_record_);
}

bool TDataSet::GetNextRecord() {
  rows_as_opened_ = false;
  // The read below is relative to the cursor, so it must stand on the last buffered record to
  // fetch the one after it.
  if (record_count_ > 0) SetCurrentRecord(record_count_ - 1);
  if (GetRecord(buffers_[record_count_], gmNext, true) != grOK) {
    CursorPosChanged();
    return false;
  }
  if (record_count_ == 0) {
    ActivateBuffers();
  } else if (record_count_ < buffer_count_) {
    // The spare buffer becomes part of the window just by being counted.
    ++record_count_;
  } else {
    MoveBuffer(0, record_count_);  // full: the first record drops out
  }
  current_record_ = record_count_ - 1;
  return true;
}

bool TDataSet::GetPriorRecord() {
  rows_as_opened_ = false;
  if (record_count_ > 0) SetCurrentRecord(0);
  if (GetRecord(buffers_[record_count_], gmPrior, true) != grOK) {
    CursorPosChanged();
    return false;
  }
  if (record_count_ == 0) {
    ActivateBuffers();
  } else {
    // The record was read into the spare behind the window and moves to the front: A B X becomes X
    // A B.
    MoveBuffer(record_count_, 0);  // when full, the last record drops out
    if (record_count_ < buffer_count_) {
      ++record_count_;
      ++active_record_;  // stays on the same record
    }
  }
  current_record_ = 0;
  return true;
}

void TDataSet::GetNextRecords() {
  // Stops when the window is full or the engine has no further record.
  while (record_count_ < buffer_count_ && GetNextRecord()) {
  }
}

void TDataSet::GetPriorRecords() {
  while (record_count_ < buffer_count_ && GetPriorRecord()) {
  }
}

void TDataSet::Resync(TResyncModes mode) {
  rows_as_opened_ = false;
  TRecordBuffer spare = buffers_[record_count_];
  if (mode & rmExact) {
    // An exact call insists on the record under the cursor and throws if it cannot be read.
    // Otherwise the next record and then the prior one may stand in, as after a Delete.
    CursorPosChanged();
    if (GetRecord(spare, gmCurrent, true) != grOK) DatabaseError(db::msg::kRecordNotFound, this);
  } else if (GetRecord(spare, gmCurrent, false) != grOK &&
             GetRecord(spare, gmNext, false) != grOK &&
             GetRecord(spare, gmPrior, false) != grOK) {
    ClearBuffers();
    DataEvent(deDataSetChange, 0);
    return;
  }
  // The number of records wanted above the active one: 4 for a centred window of 10, else as many
  // as there were, so that the active row keeps its place on the screen.
  int before = (mode & rmCenter) ? (buffer_count_ - 1) / 2 : active_record_;
  MoveBuffer(record_count_, 0);
  ActivateBuffers();
  while (before > 0 && GetPriorRecord()) --before;
  // Rows still free after reading forward are filled from before, so near the end of the data the
  // window stays full where it can.
  GetNextRecords();
  GetPriorRecords();
  DataEvent(deDataSetChange, 0);
}

void TDataSet::SetActiveRecord(int index) {
  // Index 0 is accepted for an empty window as well; other indexes outside the window are ignored.
  if (index < 0 || index >= std::max(record_count_, 1)) return;
  active_record_ = index;
}

// ---------------------------------------------------------------- navigation

void TDataSet::First() {
  // Finishes a pending edit by posting or cancelling it, before the buffers are given up.
  CheckBrowseMode();
  DoBeforeScroll();
  if (rows_as_opened_ && state_ == dsBrowse) {
    // The records a read from the first one would give are those at hand.
    active_record_ = 0;
    bof_ = true;
    eof_ = record_count_ == 0;
    DataEvent(deDataSetChange, 0);
    DoAfterScroll();
    return;
  }
  ClearBuffers();
  InternalFirst();
  GetNextRecord();
  GetNextRecords();
  // Set after the reads, since ActivateBuffers clears it with the first record. If nothing was
  // read, eof_ is still true from ClearBuffers.
  bof_ = true;
  DataEvent(deDataSetChange, 0);
  DoAfterScroll();
}

void TDataSet::Last() {
  CheckBrowseMode();
  DoBeforeScroll();
  ClearBuffers();
  InternalLast();
  GetPriorRecord();
  // Each record read in front raises active_record_ while the window grows, so the last record
  // stays the active one.
  GetPriorRecords();
  eof_ = true;
  DataEvent(deDataSetChange, 0);
  DoAfterScroll();
}

// Returns the steps really made, negative for backward ones; fewer than asked for when the data
// ends first.
int TDataSet::MoveBy(int distance) {
  CheckBrowseMode();
  int moved = 0;
  DoBeforeScroll();
  if ((distance > 0 && !eof_) || (distance < 0 && !bof_)) {
    bof_ = false;
    eof_ = false;
    const int old_count = record_count_;
    int scrolled = 0;
    while (distance > 0) {
      if (active_record_ < record_count_ - 1) {
        ++active_record_;
      } else {
        // Noted before the read: a full window slides by one row, which counts as scrolling, while
        // one with room only grows. In a full window of three with the last row active, two steps
        // forward give scrolled = 2.
        const bool full = record_count_ == buffer_count_;
        if (!GetNextRecord()) {
          eof_ = true;
          break;
        }
        if (full) ++scrolled;
        active_record_ = record_count_ - 1;
      }
      --distance;
      ++moved;
    }
    while (distance < 0) {
      if (active_record_ > 0) {
        --active_record_;
      } else {
        const bool full = record_count_ == buffer_count_;
        if (!GetPriorRecord()) {
          bof_ = true;
          break;
        }
        if (full) --scrolled;
        active_record_ = 0;
      }
      ++distance;
      --moved;
    }
    // A changed number of rows makes the sources take the whole window anew; otherwise they learn
    // by how many rows it slid.
    if (record_count_ != old_count) {
      DataEvent(deDataSetChange, 0);
    } else {
      DataEvent(deDataSetScroll, scrolled);
    }
  }
  DoAfterScroll();
  return moved;
}

// ---------------------------------------------------------------- editing

void TDataSet::CheckBrowseMode() {
  CheckActive();
  DataEvent(deCheckBrowseMode, 0);
  switch (state_) {
    case dsEdit:
    case dsInsert:
      // Gives controls the chance to hand over their pending input first, as that may set
      // modified_ and so decide between Post and Cancel.
      UpdateRecord();
      if (modified_) {
        Post();
      } else {
        Cancel();
      }
      break;
    case dsSetKey:
      Post();
      break;
    default:
      break;
  }
}

void TDataSet::UpdateRecord() {
  if (state_ != dsEdit && state_ != dsInsert && state_ != dsSetKey) {
    DatabaseError(db::msg::kNotEditing, this);
  }
  DataEvent(deUpdateRecord, 0);
}

void TDataSet::CheckOperation(const std::function<void()>& op, const TDataSetErrorEvent& on_error) {
  for (;;) {
    try {
      // Repeated for each attempt, because the error handler may have moved the cursor. An action
      // other than fail or abort runs the operation again; without a handler the error goes on to
      // the caller.
      UpdateCursorPos();
      op();
      return;
    } catch (EDatabaseError& e) {
      TDataAction action = daFail;
      if (on_error) on_error(*this, e, action);
      if (action == daFail) throw;
      if (action == daAbort) Abort();
    }
  }
}

void TDataSet::BeginInsertAppend() {
  CheckBrowseMode();
  CheckCanModify();
  Fire(BeforeInsert);
  DoBeforeScroll();
}

void TDataSet::EndInsertAppend() {
  SetState(dsInsert);
  try {
    DoOnNewRecord();
  } catch (...) {
    LeaveInsert();
    throw;
  }
  // Values set in OnNewRecord have marked the record as modified. With the mark removed, a new
  // record nobody touched is cancelled by CheckBrowseMode instead of stored.
  modified_ = false;
  DataEvent(deDataSetChange, 0);
  Fire(AfterInsert);
  DoAfterScroll();
}

// Back to browsing after an insert that is not stored: the cursor returns to
// the record that was active before.
void TDataSet::LeaveInsert() {
  UpdateCursorPos();
  // Append keeps no bookmark. Its buffer is flagged bfEOF, so UpdateCursorPos goes through
  // InternalLast and Resync starts from the end.
  if (!insert_return_.empty()) InternalGotoBookmark(insert_return_.data());
  insert_return_.clear();
  SetState(dsBrowse);
  Resync(0);
}

void TDataSet::Insert() {
  BeginInsertAppend();
  // Taken before the buffers move, while the active buffer still holds the old record.
  insert_return_ = GetBookmark();
  // The spare takes the active row and pushes that record down: with B active, A B X becomes A X
  // B. In a full window the last record drops into the spare place.
  MoveBuffer(record_count_, active_record_);
  TRecordBuffer b = ActiveBuffer();
  InitRecord(b);
  // Replaces the bfInserted set by InitRecord, so that positioning on this buffer goes to the
  // beginning of the data.
  if (record_count_ == 0) SetBookmarkFlag(b, bfBOF);
  if (record_count_ < buffer_count_) ++record_count_;
  InternalInsert();
  EndInsertAppend();
}

void TDataSet::Append() {
  BeginInsertAppend();
  insert_return_.clear();
  ClearBuffers();
  TRecordBuffer b = buffers_[0];
  InitRecord(b);
  // Makes GetPriorRecords below work: positioning on this buffer calls InternalLast, and the prior
  // reads then fill the rows above the new record.
  SetBookmarkFlag(b, bfEOF);
  record_count_ = 1;
  bof_ = false;
  GetPriorRecords();
  InternalInsert();
  EndInsertAppend();
}

void TDataSet::AddRecord(const std::vector<TVariant>& values, bool append) {
  if (append) {
    Append();
  } else {
    Insert();
  }
  for (size_t i = 0; i < values.size(); ++i) {
    // Values go to the fields by position. Nulls are skipped, so what OnNewRecord filled in there
    // remains.
    if (!values[i].IsNull()) fields_[static_cast<int>(i)].SetValue(values[i]);
  }
  Post();
}

void TDataSet::InitRecord(TRecordBuffer buffer) {
  InternalInitRecord(buffer);
  ClearCalcFields(buffer);
  SetBookmarkFlag(buffer, bfInserted);
}

void TDataSet::DoOnNewRecord() { Fire(OnNewRecord); }

void TDataSet::Edit() {
  if (state_ == dsEdit || state_ == dsInsert) return;
  if (record_count_ == 0) {
    Insert();
    return;
  }
  CheckBrowseMode();
  CheckCanModify();
  Fire(BeforeEdit);
  // Runs before the state changes, so a failure leaves the dataset browsing.
  CheckOperation([this] { InternalEdit(); }, OnEditError);
  GetCalcFields(ActiveBuffer());
  SetState(dsEdit);
  DataEvent(deRecordChange, 0);
  Fire(AfterEdit);
}

void TDataSet::Post() {
  UpdateRecord();
  if (state_ != dsEdit && state_ != dsInsert) return;
  DataEvent(deCheckBrowseMode, 0);
  Fire(BeforePost);
  // If this throws, the state is still edit or insert and the input is kept, so it can be
  // corrected and posted again.
  CheckOperation([this] { InternalPost(); }, OnPostError);
  insert_return_.clear();
  SetState(dsBrowse);
  Resync(0);
  Fire(AfterPost);
}

void TDataSet::InternalPost() { CheckRequiredFields(); }

void TDataSet::CheckRequiredFields() {
  for (const auto& f : fields_) {
    if (f->Required() && !f->ReadOnly() && f->FieldKind() == fkData && f->IsNull()) {
      // Sent before the throw, so that a control can take the focus on the first field lacking a
      // value. Read-only and calculated fields are not asked for.
      DataEvent(deFocusControl, reinterpret_cast<intptr_t>(f.get()));
      DatabaseError(Format(db::msg::kFieldRequired, {f->DisplayName()}));
    }
  }
}

void TDataSet::Cancel() {
  if (state_ != dsEdit && state_ != dsInsert) return;
  DataEvent(deCheckBrowseMode, 0);
  Fire(BeforeCancel);
  const bool inserting = state_ == dsInsert;
  UpdateCursorPos();
  InternalCancel();
  if (inserting) {
    LeaveInsert();
  } else {
    SetState(dsBrowse);
    Resync(0);
  }
  Fire(AfterCancel);
}

void TDataSet::Delete() {
  CheckActive();
  // A record being inserted is not stored yet, so deleting it means cancelling it.
  if (state_ == dsInsert || state_ == dsSetKey) {
    Cancel();
    return;
  }
  if (record_count_ == 0) DatabaseError(db::msg::kEmpty, this);
  DataEvent(deCheckBrowseMode, 0);
  try {
    Fire(BeforeDelete);
    DoBeforeScroll();
    CheckOperation([this] { InternalDelete(); }, OnDeleteError);
    SetState(dsBrowse);
    Resync(0);
  } catch (...) {
    // The failure that ended the Delete is the one the caller sees.
    try {
      if (OnDeleteEnded) OnDeleteEnded(*this, false);
    } catch (...) {
    }
    throw;
  }
  // Stands outside the try block: an exception thrown here is not reported a second time as a
  // failed Delete.
  if (OnDeleteEnded) OnDeleteEnded(*this, true);
  Fire(AfterDelete);
  DoAfterScroll();
}

void TDataSet::Refresh() {
  CheckBrowseMode();
  Fire(BeforeRefresh);
  // Puts the cursor on the active record, from which Resync starts after the refresh.
  UpdateCursorPos();
  InternalRefresh();
  Resync(0);
  Fire(AfterRefresh);
}

// ---------------------------------------------------------------- bookmarks

TBookmark TDataSet::GetBookmark() {
  TRecordBuffer b = ActiveBuffer();
  if (bookmark_size_ == 0 || state_ == dsInactive || record_count_ == 0 || b == nullptr ||
      GetBookmarkFlag(b) != bfCurrent) {
    return {};
  }
  TBookmark bm(static_cast<size_t>(bookmark_size_));
  GetBookmarkData(b, bm.data());
  return bm;
}

void TDataSet::GotoBookmark(const TBookmark& bookmark) {
  if (bookmark.empty()) return;
  CheckBrowseMode();
  DoBeforeScroll();
  InternalGotoBookmark(bookmark.data());
  // Exact, so a bookmark whose record can no longer be read raises an error instead of landing on
  // a neighbour.
  Resync(rmExact | rmCenter);
  DoAfterScroll();
}

bool TDataSet::BookmarkValid(const TBookmark&) { return false; }

int TDataSet::CompareBookmarks(const TBookmark& a, const TBookmark& b) {
  // Empty bookmarks sort before others, and two empty ones are equal.
  if (a.empty() || b.empty()) return a.empty() ? (b.empty() ? 0 : -1) : 1;
  return std::memcmp(a.data(), b.data(), std::min(a.size(), b.size()));
}

// ---------------------------------------------------------------- controls

void TDataSet::DisableControls() {
  // Calls may nest; only the outermost one notes the state to compare with in EnableControls.
  if (disable_count_ == 0) {
    disable_state_ = state_;
    enable_event_ = deDataSetChange;
  }
  ++disable_count_;
}

void TDataSet::EnableControls() {
  if (disable_count_ == 0) return;
  if (--disable_count_ > 0) return;
  // One state event, if the state differs, and one data event stand for all that was held back.
  // The data event has become a layout change if the dataset was closed or its layout changed
  // meanwhile.
  if (disable_state_ != state_) NotifySources(deUpdateState, 0);
  if (disable_state_ != dsInactive && state_ != dsInactive) DataEvent(enable_event_, 0);
}

void TDataSet::DataEvent(TDataEvent event, intptr_t info) {
  if (event == dePropertyChange) field_defs_.SetUpdated(false);
  TField* changed = event == deFieldChange ? reinterpret_cast<TField*>(info) : nullptr;
  if (changed != nullptr) {
    // Calculated and lookup fields do not mark the record as modified, since their values are
    // derived from it.
    if (changed->FieldKind() == fkData || changed->FieldKind() == fkInternalCalc) modified_ = true;
    UpdateCalcFields(*changed);
  }
  if (disable_count_ == 0) {
    NotifySources(event, info);
  } else if ((event == deUpdateState && state_ == dsInactive) || event == deLayoutChange) {
    enable_event_ = deLayoutChange;
  }
  // Typing a search key is no change of the record: no field rules run.
  if (changed != nullptr && state_ != dsSetKey) changed->Change();
}

void TDataSet::NotifySources(TDataEvent event, intptr_t info) {
  // A handler may detach a source while the list is walked.
  const std::vector<TDataSource*> sources = sources_;
  for (TDataSource* source : sources) {
    // Looked up in the live list before each call, because an earlier handler may have detached
    // this source.
    if (std::find(sources_.begin(), sources_.end(), source) != sources_.end()) {
      source->DataEvent(event, info);
    }
  }
}

bool TDataSet::IsLinkedTo(const TDataSource* source) const {
  // Follows the chain from source to dataset to that dataset's own source. The limit ends a ring
  // that does not pass through this dataset, and such a ring counts as linked.
  for (int depth = 0; source != nullptr && depth < 1000; ++depth) {
    const TDataSet* ds = source->DataSet();
    if (ds == nullptr) return false;
    if (ds == this) return true;
    source = ds->GetDataSource();
  }
  return source != nullptr;
}

void TDataSet::AddDataSource(TDataSource* source) {
  sources_.push_back(source);
  // The new source's links may show more rows than the window holds so far.
  UpdateBufferCount();
}

void TDataSet::RemoveDataSource(TDataSource* source) {
  sources_.erase(std::remove(sources_.begin(), sources_.end(), source), sources_.end());
  UpdateBufferCount();
}

// ---------------------------------------------------------------- fields

TField& TDataSet::FieldByName(std::string_view name) const {
  TField* f = fields_.FindField(name);
  if (f == nullptr) DatabaseError(Format(db::msg::kFieldNotFound, {name}), this);
  return *f;
}

// Keeps the order of the names and throws at the first one that is unknown.
std::vector<TField*> TDataSet::GetFieldList(std::string_view field_names) const {
  std::vector<TField*> list;
  for (const std::string& name : db::split_field_names(field_names)) {
    list.push_back(&FieldByName(name));
  }
  return list;
}

// The kept default fields are those CreateFields would make from the
// definitions, but for names: a statement names a computed column anew
// each time, and its field serves under the new name. A list whose names
// are indexed keeps them as they are.
bool TDataSet::KeptFieldsServe() const {
  if (kept_fields_.fields.empty() || static_cast<int>(kept_fields_.fields.size()) != field_defs_.Count()) return false;
  const bool renamable = kept_fields_.named.empty();
  // Definitions and kept fields are compared place by place, which the equal counts above make
  // possible.
  auto def = field_defs_.begin();
  for (const std::unique_ptr<TField>& kept : kept_fields_.fields) {
    const TField& f = *kept;
    if ((!renamable && f.FieldName() != def->Name()) || f.DataType() != def->DataType() || f.Size() != def->Size() ||
        f.Required() != def->Required() || !f.AsMade())
      return false;
    ++def;
  }
  return true;
}

void TDataSet::CreateFields() {
  const bool none_before = fields_.Count() == 0;
  if (none_before && KeptFieldsServe()) {
    // Out of the list, a field's new name reaches no index of names.
    auto def = field_defs_.begin();
    for (const std::unique_ptr<TField>& kept : kept_fields_.fields) {
      if (kept->FieldName() != def->Name()) kept->SetFieldName(def->Name());
      ++def;
    }
    fields_.PutBack(kept_fields_);
    default_fields_ = true;
    fields_as_made_ = true;
    return;
  }
  // The kept fields do not fit the definitions and are destroyed before new ones are made.
  kept_fields_.fields.clear();
  kept_fields_.named.clear();
  for (const TFieldDef& def : field_defs_) {
    std::unique_ptr<TField> f = CreateFieldForType(def.DataType(), def.Size());
    f->SetFieldName(def.Name());
    f->SetRequired(def.Required());
    fields_.Add(std::move(f));
  }
  default_fields_ = true;
  // Only in a list that was empty before does each field stand at the place of its definition, as
  // the quick way in BindFields needs.
  fields_as_made_ = none_before;
}

void TDataSet::DestroyFields() {
  // The fields are set aside, not destroyed, so that CreateFields can take them back at the next
  // opening.
  fields_.TakeAll(kept_fields_);
  default_fields_ = false;
  fields_as_made_ = false;
}

bool TDataSet::SwapDefaultLayout(default_layout& other) noexcept {
  // Refused while fields are in the list, as they belong to the present definitions.
  if (fields_.Count() != 0) return false;
  field_defs_.Swap(other.defs);
  kept_fields_.fields.swap(other.fields.fields);
  kept_fields_.named.swap(other.fields.named);
  return true;
}

void TDataSet::BindFields(bool binding) {
  // Fields CreateFields has just made or taken back stand, each at its
  // place, under the name, type and size of their definition: they are
  // bound without a search or a check.
  if (std::exchange(fields_as_made_, false) && binding && fields_.Count() == field_defs_.Count()) {
    calc_fields_size_ = 0;
    auto def = field_defs_.begin();
    for (const std::unique_ptr<TField>& f : fields_) f->field_no_ = (def++)->FieldNo();
    return;
  }
  calc_fields_size_ = 0;
  for (int i = 0; i < fields_.Count(); ++i) {
    TField* const f = &fields_[i];
    if (!binding) {
      f->field_no_ = 0;
      continue;
    }
    if (f->FieldKind() == fkData) {
      // Default fields stand in the order of their definitions, under the
      // same names: the definition of the same place and name is the one a
      // search by name finds, as the list's names differ in any case.
      const TFieldDefs& defs = field_defs_;
      const TFieldDef* def = i < defs.Count() && defs[i].Name() == f->FieldName() ? &defs[i] : defs.Find(f->FieldName());
      if (def == nullptr) DatabaseError(Format(db::msg::kFieldNotFound, {f->DisplayName()}), this);
      if (!FieldTypesCompatible(f->DataType(), def->DataType())) {
        DatabaseError(Format(db::msg::kFieldTypeMismatch,
                             {f->DisplayName(), FieldTypeName(f->DataType()),
                              FieldTypeName(def->DataType())}),
                      this);
      }
      // Sizes are compared only for types that carry one.
      if (FieldTypeHasSize(def->DataType()) && f->Size() != def->Size()) {
        DatabaseError(
            Format(db::msg::kFieldSizeMismatch, {f->DisplayName(), f->Size(), def->Size()}), this);
      }
      f->field_no_ = def->FieldNo();
    } else {
      if (f->FieldKind() == fkLookup &&
          (f->LookupDataSet() == nullptr || f->KeyFields().empty() ||
           f->LookupKeyFields().empty() || f->LookupResultField().empty())) {
        DatabaseError(Format(db::msg::kLookupInfo, {f->DisplayName()}), this);
      }
      f->field_no_ = -1;
      // Fields without a column share one calculated area, each with a flag byte before its data.
      // Fields of 4 and 8 bytes get offsets 0 and 5 and take 14 bytes together.
      f->offset_ = calc_fields_size_;
      calc_fields_size_ += f->DataSize() + 1;
    }
  }
}

void TDataSet::NotifyFieldChange(TField& field) {
  // Values set while calculating or filtering are no edits by the user: they neither mark the
  // record nor reach the sources.
  if (state_ == dsCalcFields || state_ == dsFilter || state_ == dsNewValue) return;
  DataEvent(deFieldChange, reinterpret_cast<intptr_t>(&field));
}

void TDataSet::UpdateCalcFields(const TField& changed) {
  // Changes of calculated fields stop here, so a calculation does not start another one.
  if (state_ == dsSetKey || changed.FieldKind() != fkData) return;
  if (calc_fields_size_ > 0 && auto_calc_fields_) CalculateFields(ActiveBuffer());
}

void TDataSet::GetCalcFields(TRecordBuffer buffer) {
  if (calc_fields_size_ > 0) CalculateFields(buffer);
}

void TDataSet::CalculateFields(TRecordBuffer buffer) {
  // Calculations can nest; the outer one gets its buffer back when the inner one ends.
  db::restore_on_exit<TRecordBuffer> restore(calc_buffer_);
  calc_buffer_ = buffer;
  TempState guard(*this, dsCalcFields);
  ClearCalcFields(buffer);
  for (const auto& f : fields_) {
    if (f->FieldKind() == fkLookup) CalcLookupValue(*f);
  }
  // Fired after the lookup fields are filled, so the handler can use their values.
  Fire(OnCalcFields);
}

void TDataSet::CalcLookupValue(TField& field) {
  if (!field.LookupDataSet()->Active()) return;
  std::vector<TField*> keys = GetFieldList(field.KeyFields());
  TVariant::Array values;
  for (TField* k : keys) {
    // With any key field null the lookup is not tried.
    if (k->IsNull()) return;
    values.push_back(k->Value());
  }
  // A single key travels as a plain value, several as an array; RecordMatches takes both forms.
  const TVariant key = values.size() == 1 ? values.front() : TVariant(std::move(values));
  field.SetValue(field.LookupDataSet()->Lookup(field.LookupKeyFields(), key,
                                               field.LookupResultField()));
}

bool TDataSet::GetCalcFieldData(const uint8_t* calc_area, const TField& field, void* buffer) {
  const uint8_t* slot = calc_area + field.Offset();
  // The first byte of a slot is 0 for null. With a null buffer the call only tells whether there
  // is a value.
  if (slot[0] == 0) return false;
  if (buffer != nullptr) std::memcpy(buffer, slot + 1, static_cast<size_t>(field.DataSize()));
  return true;
}

void TDataSet::SetCalcFieldData(uint8_t* calc_area, const TField& field, const void* buffer) {
  uint8_t* slot = calc_area + field.Offset();
  // A null buffer stores null: the flag is cleared and the old data bytes stay behind it.
  slot[0] = buffer != nullptr ? 1 : 0;
  if (buffer != nullptr) std::memcpy(slot + 1, buffer, static_cast<size_t>(field.DataSize()));
}

// Fields reach their data through the state. This is how a calculation, a filter or a search makes
// them read another buffer than the active row.
TRecordBuffer TDataSet::GetActiveRecordBuffer() const {
  switch (state_) {
    case dsBrowse: return record_count_ == 0 ? nullptr : ActiveBuffer();
    case dsEdit:
    case dsInsert:
    case dsNewValue: return ActiveBuffer();
    case dsCalcFields:
    case dsInternalCalc: return calc_buffer_;
    case dsFilter: return filter_buffer_;
    default: return nullptr;
  }
}

std::unique_ptr<TStream> TDataSet::CreateBlobStream(TField&, TBlobStreamMode) {
  DatabaseError(db::msg::kNoBlobSupport, this);
}

// ---------------------------------------------------------------- filters and search

bool TDataSet::DoFilterRecord(TRecordBuffer buffer) {
  if (!on_filter_record_) return true;
  db::restore_on_exit<TRecordBuffer> restore(filter_buffer_);
  filter_buffer_ = buffer;
  bool accept = true;
  TempState guard(*this, dsFilter);
  try {
    on_filter_record_(*this, accept);
  } catch (const std::exception& e) {
    // If this call returns, the record is judged by accept as it stands, which is true unless the
    // handler had already changed it.
    InternalHandleException(e);
  }
  return accept;
}

bool TDataSet::RecordMatches(const std::vector<TField*>& fields, const TVariant& key_values,
                             TLocateOptions options) const {
  for (size_t i = 0; i < fields.size(); ++i) {
    const TVariant& key = fields.size() == 1 && !key_values.IsArray() ? key_values
                                                                       : key_values.AsArray().at(i);
    const TVariant value = fields[i]->Value();
    // Null matches only null.
    if (key.IsNull() || value.IsNull()) {
      if (key.IsNull() != value.IsNull()) return false;
      continue;
    }
    // One string is enough to compare both sides as text, so the key "42" can find the number 42.
    if (key.Type() == TVarType::String || value.Type() == TVarType::String) {
      std::string want = key.AsString();
      std::string have = value.AsString();
      if (options & loCaseInsensitive) {
        want = AnsiUpperCase(want);
        have = AnsiUpperCase(have);
      }
      if (options & loPartialKey) {
        // Only the beginning has to agree: "Mei" finds "Meier", and an empty key matches each
        // text.
        if (have.compare(0, want.size(), want) != 0) return false;
      } else if (have != want) {
        return false;
      }
    } else if (!(key == value)) {
      return false;
    }
  }
  return true;
}

bool TDataSet::LocateRecord(const std::string& key_fields, const TVariant& key_values,
                            TLocateOptions options) {
  CheckBrowseMode();
  const std::vector<TField*> fields = GetFieldList(key_fields);
  CursorPosChanged();
  TRecordBuffer spare = TempBuffer();
  db::restore_on_exit<TRecordBuffer> restore(filter_buffer_);
  // In the filter state set below, the fields read this buffer, so RecordMatches sees each record
  // as it is fetched, without touching the window.
  filter_buffer_ = spare;
  TempState guard(*this, dsFilter);
  InternalFirst();
  while (GetRecord(spare, gmNext, true) == grOK) {
    if (RecordMatches(fields, key_values, options)) return true;
  }
  return false;
}

bool TDataSet::Locate(const std::string& key_fields, const TVariant& key_values,
                      TLocateOptions options) {
  DoBeforeScroll();
  const bool found = LocateRecord(key_fields, key_values, options);
  // When nothing is found the window is not rebuilt, and the active row stays.
  if (found) {
    Resync(rmExact | rmCenter);
    DoAfterScroll();
  }
  return found;
}

TVariant TDataSet::Lookup(const std::string& key_fields, const TVariant& key_values,
                          const std::string& result_fields) {
  if (!LocateRecord(key_fields, key_values, 0)) return TVariant();
  db::restore_on_exit<TRecordBuffer> restore(calc_buffer_);
  // LocateRecord has left the found record in this buffer. The calculating state makes the fields
  // read it, while the user's row stays where it is.
  calc_buffer_ = TempBuffer();
  TempState guard(*this, dsCalcFields);
  const std::vector<TField*> fields = GetFieldList(result_fields);
  // One result field gives its plain value, several give an array in the order named; a failed
  // search has given a null variant above.
  if (fields.size() == 1) return fields.front()->Value();
  TVariant::Array values;
  for (TField* f : fields) values.push_back(f->Value());
  return TVariant(std::move(values));
}

bool TDataSet::FindRecord(bool restart, bool go_forward) {
  CheckBrowseMode();
  DoBeforeScroll();
  found_ = false;
  // Without a restart the search goes on from the active record, so the cursor must stand there
  // first.
  UpdateCursorPos();
  CursorPosChanged();
  if (restart) {
    if (go_forward) {
      InternalFirst();
    } else {
      InternalLast();
    }
  }
  TRecordBuffer spare = TempBuffer();
  while (GetRecord(spare, go_forward ? gmNext : gmPrior, true) == grOK) {
    if (DoFilterRecord(spare)) {
      found_ = true;
      break;
    }
  }
  if (found_) {
    Resync(rmExact | rmCenter);
    DoAfterScroll();
  }
  return found_;
}
