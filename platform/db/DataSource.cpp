/*
 * Carries data events from a dataset through its sources to their links, and keeps each link's
 * window onto the dataset's record buffers. A source caches the dataset's state, and a link
 * derives its active and editing flags from that cache, so the source's state must be updated
 * before its links are told. Other events are dropped while a source or link is inactive, and
 * otherwise end in a link's virtual hooks. The master link uses those hooks to tell a detail
 * dataset when to follow or let go.
 */
#include "platform/db/DataSource.h"

#include <algorithm>

#include "platform/db/DB.h"
#include "platform/db/DBConsts.h"

// ---------------------------------------------------------------- TDataSource

TDataSource::~TDataSource() {
  for (TDataLink* link : links_) {
    // Cleared first so that UpdateState finds no source and deactivates the link, and so that the
    // link's own destructor does not call back into this source.
    link->source_ = nullptr;
    link->UpdateState();
  }
  if (dataset_ != nullptr) dataset_->RemoveDataSource(this);
}

void TDataSource::SetDataSet(TDataSet* dataset) {
  if (dataset == dataset_) return;
  if (dataset_ != nullptr) dataset_->RemoveDataSource(this);
  dataset_ = dataset;
  if (dataset_ != nullptr) dataset_->AddDataSource(this);
  // OnStateChange therefore runs before the links hear of the new dataset.
  SetState(dataset_ != nullptr && enabled_ ? dataset_->State() : dsInactive);
  NotifyDataLinks(deUpdateState, 0);
}

// Drops the pointer without calling RemoveDataSource, because the dataset is the caller and is
// already going away.
void TDataSource::DataSetDestroyed() {
  dataset_ = nullptr;
  SetState(dsInactive);
  NotifyDataLinks(deUpdateState, 0);
}

void TDataSource::SetEnabled(bool v) {
  if (v == enabled_) return;
  enabled_ = v;
  SetState(dataset_ != nullptr && enabled_ ? dataset_->State() : dsInactive);
  NotifyDataLinks(deUpdateState, 0);
}

void TDataSource::Edit() {
  // state_ is dsInactive while the source is disabled, so a disabled source starts no edit, and a
  // dataset already editing or inserting is left alone.
  if (auto_edit_ && dataset_ != nullptr && state_ == dsBrowse) dataset_->Edit();
}

void TDataSource::SetState(TDataSetState state) {
  if (state == state_) return;
  state_ = state;
  if (OnStateChange) OnStateChange(*this);
}

void TDataSource::DataEvent(TDataEvent event, intptr_t info) {
  // Handled ahead of the activity check, because this event is what brings a source out of
  // dsInactive; behind the check, a source could not learn that its dataset had opened.
  if (event == deUpdateState) {
    SetState(dataset_ != nullptr && enabled_ ? dataset_->State() : dsInactive);
    NotifyDataLinks(event, info);
    return;
  }
  if (!enabled_ || state_ == dsInactive) return;
  NotifyDataLinks(event, info);
  switch (event) {
    case deFieldChange:
    case deRecordChange:
    case deDataSetChange:
    case deDataSetScroll:
    case deLayoutChange:
      if (OnDataChange) {
        // info holds a field pointer here, but for deDataSetScroll it is a distance, so the cast
        // must stay limited to the field event.
        TField* field = event == deFieldChange ? reinterpret_cast<TField*>(info) : nullptr;
        OnDataChange(*this, field);
      }
      break;
    case deUpdateRecord:
      if (OnUpdateData) OnUpdateData(*this);
      break;
    default:
      break;
  }
}

void TDataSource::NotifyDataLinks(TDataEvent event, intptr_t info) {
  // A link may leave (or a detail close) while the list is walked.
  const std::vector<TDataLink*> links = links_;
  for (TDataLink* link : links) {
    // The pointer is looked up in the live list before it is used, since a link that left may
    // already be destroyed. A link added during the walk is not called in this round.
    if (std::find(links_.begin(), links_.end(), link) != links_.end()) link->DataEvent(event, info);
  }
}

void TDataSource::AddDataLink(TDataLink* link) {
  links_.push_back(link);
  if (dataset_ != nullptr) dataset_->UpdateBufferCount();
}

void TDataSource::RemoveDataLink(TDataLink* link) {
  links_.erase(std::remove(links_.begin(), links_.end(), link), links_.end());
  if (dataset_ != nullptr) dataset_->UpdateBufferCount();
}

// ---------------------------------------------------------------- TDataLink

TDataLink::~TDataLink() {
  if (source_ != nullptr) source_->RemoveDataLink(this);
}

void TDataLink::SetDataSource(TDataSource* source) {
  if (source == source_) return;
  if (source_ != nullptr) source_->RemoveDataLink(this);
  source_ = source;
  if (source_ != nullptr) source_->AddDataLink(this);
  UpdateState();
}

TDataSet* TDataLink::DataSet() const { return source_ == nullptr ? nullptr : source_->DataSet(); }

void TDataLink::SetReadOnly(bool v) {
  if (v == read_only_) return;
  read_only_ = v;
  UpdateState();
}

void TDataLink::SetBufferCount(int count) {
  // Keeps buffer_count_ at 1 or more, which UpdateRange needs: a count of 0 with active record 3
  // would give std::clamp a lower bound of 4 and an upper bound of 3.
  if (count < 1 || count == buffer_count_) return;
  buffer_count_ = count;
  if (TDataSet* ds = DataSet()) {
    ds->UpdateBufferCount();
    if (active_) UpdateRange();
  }
}

int TDataLink::ActiveRecord() const {
  const TDataSet* ds = DataSet();
  return active_ && ds != nullptr ? ds->active_record_ - first_record_ : 0;
}

void TDataLink::SetActiveRecord(int index) {
  if (TDataSet* ds = DataSet(); active_ && ds != nullptr)
    ds->SetActiveRecord(index + first_record_);
}

int TDataLink::RecordCount() const {
  const TDataSet* ds = DataSet();
  if (!active_ || ds == nullptr) return 0;
  // With 3 records, a window starting at 0 and room for 5, the result is 3.
  return std::min(ds->record_count_ - first_record_, buffer_count_);
}

bool TDataLink::Edit() {
  if (!read_only_ && source_ != nullptr) source_->Edit();
  // Reports the flag rather than the outcome of the call; UpdateState sets it when the change of
  // state arrives as deUpdateState.
  return editing_;
}

void TDataLink::UpdateRecord() {
  // While set, field and record changes do not reach RecordChanged, so a link writing its value is
  // not made to reload halfway. The guard clears the flag even if UpdateData throws.
  updating_ = true;
  struct reset {
    bool& flag;
    ~reset() { flag = false; }
  } guard{updating_};
  UpdateData();
}

// Calls the hooks only when a flag really changes, and stores the flag first so that the hook sees
// the new state. On closing, ActiveChanged runs before editing_ is cleared.
void TDataLink::UpdateState() {
  const bool active = source_ != nullptr && source_->State() != dsInactive;
  const bool editing = active && !read_only_ &&
                       (source_->State() == dsEdit || source_->State() == dsInsert ||
                        source_->State() == dsSetKey);
  if (active != active_) {
    active_ = active;
    first_record_ = 0;
    if (active_) UpdateRange();
    ActiveChanged();
  }
  if (editing != editing_) {
    editing_ = editing;
    EditingChanged();
  }
}

void TDataLink::UpdateRange() {
  const TDataSet* ds = DataSet();
  if (ds == nullptr) return;
  // The window must contain the active record: with active record 7 and room for 5, it may start
  // anywhere from 3 to 7, so a start of 0 moves to 3.
  const int lowest = std::max(ds->active_record_ - buffer_count_ + 1, 0);
  first_record_ = std::clamp(first_record_, lowest, std::max(ds->active_record_, 0));
  // Keep the window full when the dataset has records beyond it.
  if (ds->record_count_ - first_record_ < buffer_count_) {
    // With 9 records, room for 5 and a start of 6, only 3 rows would show, so the start falls back
    // to 4.
    first_record_ = std::min(first_record_, std::max(ds->record_count_ - buffer_count_, 0));
  }
}

void TDataLink::DataEvent(TDataEvent event, intptr_t info) {
  if (event == deUpdateState) {
    UpdateState();
    return;
  }
  if (!active_) return;
  switch (event) {
    case deFieldChange:
    case deRecordChange:
      if (!updating_) RecordChanged(reinterpret_cast<TField*>(info));
      break;
    case deDataSetChange:
    case deLayoutChange: {
      UpdateRange();
      if (event == deLayoutChange) {
        LayoutChanged();
      } else {
        DataSetChanged();
      }
      break;
    }
    case deDataSetScroll: {
      const int before = first_record_;
      // The window first moves along with the records, then UpdateRange corrects it, and the hook
      // gets only the remainder. From start 2 with info 1, a start of 1 that stands gives distance
      // 0; from start 0, -1 is pushed back to 0 and the distance is 1.
      first_record_ -= static_cast<int>(info);
      UpdateRange();
      DataSetScrolled(static_cast<int>(info) - (before - first_record_));
      break;
    }
    case deUpdateRecord:
      UpdateRecord();
      break;
    case deCheckBrowseMode:
      CheckBrowseMode();
      break;
    case deFocusControl:
      FocusControl(reinterpret_cast<TField*>(info));
      break;
    default:
      break;
  }
}

// ---------------------------------------------------------------- TMasterDataLink

void TMasterDataLink::SetFieldNames(std::string names) {
  if (names == field_names_) return;
  field_names_ = std::move(names);
  ActiveChanged();
}

void TMasterDataLink::ActiveChanged() {
  // Emptied before anything else so that no pointers to the fields of a closed master remain. An
  // active master without resolved fields counts as disabled for the detail.
  fields_.clear();
  if (Active()) fields_ = DataSet()->GetFieldList(field_names_);
  if (!detail_.Active()) return;
  if (Active() && !fields_.empty()) {
    if (OnMasterChange) OnMasterChange();
  } else if (OnMasterDisable) {
    OnMasterDisable();
  }
}

void TMasterDataLink::CheckBrowseMode() {
  if (detail_.Active()) detail_.CheckBrowseMode();
}

void TMasterDataLink::RecordChanged(TField* field) {
  // In dsSetKey the fields hold search values, not a record to follow. A null field means that the
  // whole record may have changed, so it passes the key field test below.
  if (DataSource()->State() == dsSetKey || !detail_.Active() || fields_.empty()) return;
  if (field != nullptr && std::find(fields_.begin(), fields_.end(), field) == fields_.end()) return;
  if (OnMasterChange) OnMasterChange();
}
