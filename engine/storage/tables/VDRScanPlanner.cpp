// The record search of a table data: gathering and merging the conditions,
// choosing an index range by cost, and the scans that answer it.

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <span>
#include <vector>

#include "engine/foundation/VDRError.h"
#include "engine/foundation/VDRMemoryManager.h"
#include "engine/storage/database/VDRDatabaseData.h"
#include "engine/storage/pages/VDRPageTransactions.h"
#include "engine/storage/tables/VDRSearchExpression.h"
#include "engine/storage/tables/VDRTableData.h"

namespace vdr {

class record_search {
 public:
  record_search(TVDRTableData& Table, TVDRRecordSearch& Search)
      : table_(Table), s_(Search), cursor_(*Search.Cursor), session_(Search.Cursor->GetSessionID()) {}
  // Runs within the table's lock, which ends after the search. An index
  // closed meanwhile went with what it kept.
  ~record_search() {
    if (table_.FIndexManager == nullptr) return;
    for (const int32_t id : keeping_descents_)
      if (TVDRIndex* idx = table_.FIndexManager->FindOpenIndex(id)) idx->KeepDescents(false);
  }
  record_search(const record_search&) = delete;
  record_search& operator=(const record_search&) = delete;

  bool run();

 private:
  TVDRIndex& index(int32_t IndexID) { return table_.IndexByID(IndexID); }
  const TVDRIndexDefs& index_defs() const { return table_.IndexManager().FIndexDefs; }
  TVDRBaseRecordManager& records() const { return table_.RecordManager(); }
  bool chosen(int32_t n) const { return n == start_ || n == end_; }

  void prepare_conditions();
  void add_key_condition(TVDRSearchCondition Condition, const uint8_t* Key, int32_t FieldCount);
  void choose_scan_conditions();
  bool take_only_range();
  void order_range();
  bool heuristic_start();
  double index_scan_cost(int32_t First, int32_t Second) const;
  double no_condition_cost() const;
  bool other_conditions_to_check() const;
  double page_data_size() const;
  bool has_pages() const { return table_.FPageManager != nullptr && table_.FPageManager->GetPageDataSize() != 0; }
  bool matches(uint8_t* Candidate, const TVDRPageItemID& RecordID);
  // The text start that alone decides every condition a hit is tested on:
  // one expression is left to test, nothing else, and it offers one.
  std::optional<search_expression::text_start> deciding_text_start() const;
  bool condition_holds(const TVDRScanSearchCondition& Condition, const uint8_t* Candidate);

  bool scan();
  bool scan_without_condition();
  bool scan_current_index();
  bool scan_other_index();
  bool take_key_run(TVDRIndex& RangeIndex, const TVDRScanSearchCondition& Key, bool Single);
  bool order_other_index_hits(TVDRIndex& RangeIndex, const TVDRScanSearchCondition& Start,
                              const TVDRScanSearchCondition* End);
  bool bitmap_scan();
  // Known: the hit's position in the cursor's index when the search has it.
  void mark(const TVDRPageItemID& RecordID, const uint8_t* Candidate, const TVDRIndexPosition* Known = nullptr);
  void keep_ordered(const TVDRPageItemID& RecordID, const uint8_t* Candidate);
  void show(const TVDRPageItemID& RecordID);
  void flush_shown();
  bool read_current(uint8_t* Buffer);
  std::unique_ptr<TVDRIndexPosition> position_in_cursor_index(const TVDRPageItemID& RecordID, const uint8_t* Record,
                                                              int32_t Code);

  TVDRTableData& table_;
  TVDRRecordSearch& s_;
  TVDRCursor& cursor_;
  const int32_t session_;
  TVDRScanSearchConditionArray conditions_;
  int32_t start_ = -1;
  int32_t end_ = -1;
  bool check_others_ = false;
  // With check_others_: a hit whose index key starts with these bytes
  // passes without its record being read.
  std::optional<search_expression::text_start> key_decides_;
  TVDRRecordBuffer work_;
  // Indexes whose descents to the estimated bounds the scan takes again.
  mutable std::vector<int32_t> keeping_descents_;
  // Bits of hits not yet in a bitmap by record: set in batches, a few
  // hits' list is sorted once instead of kept sorted at each hit. Past a
  // batch the bitmap holds a map, where a bit is set at no cost.
  static constexpr size_t kShownBatch = 256;
  std::array<int32_t, kShownBatch> shown_;
  size_t shown_count_ = 0;
};

// ---- conditions --------------------------------------------------------------

void record_search::add_key_condition(TVDRSearchCondition Condition, const uint8_t* Key, int32_t FieldCount) {
  TVDRScanSearchCondition c(true);
  c.Condition = Condition;
  c.KeyRecordBuffer = const_cast<uint8_t*>(Key);
  c.KeyRecordBufferSize = cursor_.FKeyBufferSize;
  c.KeyFieldCount = FieldCount;
  c.IndexID = cursor_.FIndexID;
  conditions_.AddCondition(c);
}

void record_search::prepare_conditions() {
  if (s_.KeyCondition != nullptr) {
    if (s_.KeyCondition->IndexID == -1)
      throw EVDRException(20258,
                          "No active index is set for Key search. Set Table.IndexName to the index on search fields.");
    conditions_.AddCondition(*s_.KeyCondition);
  }
  for (search_expression* e : {s_.SearchExpression, cursor_.FFilterExpression.get(), cursor_.FSQLFilterExpression})
    if (e != nullptr) conditions_.AddExpression(e);
  if (cursor_.FIndexID != -1) {
    if (cursor_.FRangeStartBuffer)
      add_key_condition(cursor_.FRangeStartExclusive ? scGreater : scGreaterEqual, cursor_.FRangeStartBuffer.get(),
                        cursor_.FRangeStartKeyFieldCount);
    if (cursor_.FRangeEndBuffer)
      add_key_condition(cursor_.FRangeEndExclusive ? scLower : scLowerEqual, cursor_.FRangeEndBuffer.get(),
                        cursor_.FRangeEndKeyFieldCount);
    if (cursor_.IsDistinctApplied() && cursor_.FDistinctRecordBuffer != nullptr && !cursor_.FirstPosition &&
        !cursor_.LastPosition)
      add_key_condition(s_.GoForward ? scGreater : scLower, cursor_.FDistinctRecordBuffer,
                        cursor_.FDistinctFieldCount);
  }
}

bool record_search::heuristic_start() {
  const TVDRFieldDefs& fields = table_.FFieldManager->FFieldDefs;
  int32_t key_conditions = 0;
  int32_t only = -1;
  for (int32_t i = 0; i < conditions_.Count(); ++i) {
    const TVDRScanSearchCondition& c = conditions_[i];
    if (!c.IsKeyCondition()) continue;
    ++key_conditions;
    only = i;
    if (c.Condition != scEqual) continue;
    const TVDRIndexDef* def = index_defs().GetIndexDefByObjectId(c.IndexID);
    if (def == nullptr || def->GetColumnCount() != 1) continue;
    const auto autoinc = [&] {
      const TVDRFieldDef* field = fields.GetFieldDefByName(def->FIndexColumns[0].FFieldName);
      return field != nullptr && IsAutoincFieldType(field->FAdvancedFieldType);
    };
    if (def->FUnique || def->FPrimary || autoinc()) {
      start_ = i;
      return true;
    }
  }
  if (key_conditions == 1 && conditions_[only].IndexID == cursor_.FIndexID) {
    start_ = only;
    return true;
  }
  return false;
}

double record_search::page_data_size() const {
  const int32_t p = table_.FPageManager != nullptr ? table_.FPageManager->GetPageDataSize() : 0;
  // Without pages the costs stay in bytes; the comparison with the record
  // count still prefers narrow ranges.
  return p > 0 ? p : 1.0;
}

bool record_search::other_conditions_to_check() const {
  if (cursor_.FilterRecord) return true;
  for (int32_t i = 0; i < conditions_.Count(); ++i) {
    if (chosen(i)) continue;
    const TVDRScanSearchCondition& c = conditions_[i];
    const bool emptied = c.Expression != nullptr && c.Expression->IsEmpty();
    if (!c.CreatedFromExpression && !emptied) return true;
  }
  return false;
}

double record_search::index_scan_cost(int32_t First, int32_t Second) const {
  const TVDRScanSearchCondition& c = conditions_[First];
  TVDRIndex& idx = table_.IndexByID(c.IndexID);
  // The range chosen is searched from the same bounds the estimate finds.
  if (std::find(keeping_descents_.begin(), keeping_descents_.end(), c.IndexID) == keeping_descents_.end()) {
    keeping_descents_.push_back(c.IndexID);
    idx.KeepDescents(true);
  }
  const double n = static_cast<double>(idx.GetApproxRangeRecordCount(
      session_, records().FRecordCount, &c, Second == -1 ? nullptr : &conditions_[Second]));
  const double e = idx.GetEntrySize();
  const double r = table_.FFieldManager->FFieldDefs.GetDiskRecordBufferSize();
  const double p = page_data_size();
  const bool other_index = cursor_.FIndexID != -1 && cursor_.FIndexID != c.IndexID;
  double cost = n * e / p;
  // The choice is not made yet: everything but this pair counts as "other".
  record_search& self = const_cast<record_search&>(*this);
  const int32_t saved_start = start_, saved_end = end_;
  self.start_ = First;
  self.end_ = Second;
  const bool check = other_conditions_to_check();
  self.start_ = saved_start;
  self.end_ = saved_end;
  if (check || other_index) cost += n * r / p;
  if (other_index) cost += n * e / p;
  return cost;
}

double record_search::no_condition_cost() const {
  // A restarted scan reads the whole table whatever record the cursor was on.
  const bool restart = s_.Restart || cursor_.FirstPosition || cursor_.LastPosition;
  const double m = static_cast<double>(
      records().FRecordCount - (restart ? 0 : records().GetApproximateRecNo(session_, cursor_.CurrentRecordID)));
  if (cursor_.FIndexID != -1) return m;
  return m * table_.FFieldManager->FFieldDefs.GetDiskRecordBufferSize() / page_data_size();
}

void record_search::choose_scan_conditions() {
  if (!heuristic_start()) {
    double best = static_cast<double>(records().FRecordCount);
    for (int32_t i = 0; i < conditions_.Count(); ++i) {
      if (!conditions_[i].IsKeyCondition()) continue;
      const bool pair = i + 1 < conditions_.Count() && conditions_[i + 1].IsKeyCondition() &&
                        conditions_[i + 1].IndexID == conditions_[i].IndexID;
      const double cost = index_scan_cost(i, pair ? i + 1 : -1);
      if (cost < best) {
        best = cost;
        start_ = i;
        end_ = pair ? i + 1 : -1;
      }
      if (pair) ++i;
    }
    if (start_ != -1 && has_pages() && best > no_condition_cost()) start_ = end_ = -1;
  }
  order_range();
}

void record_search::order_range() {
  if (start_ == -1 || end_ == -1) return;
  const int c = table_.IndexByID(conditions_[start_].IndexID).CompareConditions(conditions_[start_], conditions_[end_]);
  if (s_.GoForward ? c > 0 : c < 0) std::swap(start_, end_);
}

// The one key range there is, when it answers the whole search (nothing
// left to test on a hit) of a table of pages, from the start and without a
// cursor index: the scan then reads index entries where a full scan reads
// records, never more bytes whatever the range holds, and no count of the
// range is estimated to choose. Taken, the range's conjuncts are out of
// their filters as choose_scan_conditions would leave them.
bool record_search::take_only_range() {
  const bool restart = s_.Restart || cursor_.FirstPosition || cursor_.LastPosition;
  if (cursor_.FIndexID != -1 || !restart || !has_pages()) return false;
  int32_t first = -1, count = 0;
  for (int32_t i = 0; i < conditions_.Count(); ++i) {
    if (!conditions_[i].IsKeyCondition()) continue;
    if (first == -1) first = i;
    ++count;
  }
  if (count == 0 || count > 2 || (count == 2 && conditions_[first + 1].IndexID != conditions_[first].IndexID))
    return false;
  if (index(conditions_[first].IndexID).GetEntrySize() > table_.FFieldManager->FFieldDefs.GetDiskRecordBufferSize())
    return false;
  const auto tested_again = [&](int32_t n) {
    const TVDRScanSearchCondition& c = conditions_[n];
    return std::any_of(c.ParentExpressions.begin(), c.ParentExpressions.end(),
                       [&](const search_expression* e) { return e != nullptr && e->TestsEveryHitOf(c); });
  };
  if (tested_again(first) || (count == 2 && tested_again(first + 1))) return false;
  start_ = first;
  end_ = count == 2 ? first + 1 : -1;
  order_range();
  conditions_.ExtractChosenConditionsFromExpressions(start_, end_);
  if (!other_conditions_to_check()) return true;
  conditions_.ReturnExtractedConditionsToExpressions(start_, end_);
  start_ = end_ = -1;
  return false;
}

bool record_search::condition_holds(const TVDRScanSearchCondition& c, const uint8_t* Candidate) {
  if (!c.IsKeyCondition()) return c.Expression->IsEmpty() || c.Expression->Evaluate();
  const int r = table_.IndexByID(c.IndexID).CompareRecordBuffersByIndex(Candidate, c.KeyRecordBuffer, c.KeyFieldCount);
  switch (c.Condition) {
    case scEqual: return r == 0;
    case scLower: return r < 0;
    case scGreater: return r > 0;
    case scLowerEqual: return r <= 0;
    case scGreaterEqual: return r >= 0;
    default: return false;
  }
}

bool record_search::matches(uint8_t* Candidate, const TVDRPageItemID& RecordID) {
  for (int32_t i = 0; i < conditions_.Count(); ++i)
    if (!chosen(i) && !condition_holds(conditions_[i], Candidate)) return false;
  if (!cursor_.FilterRecord) return true;
  TVDRRecordBuffer copy(cursor_.AllocateRecordBuffer());
  std::memcpy(copy.get(), Candidate,
              static_cast<size_t>(std::min(records().FRecordBufferSize, cursor_.FRecordBufferSize)));
  if (cursor_.FBookmarkOffset > 0 && cursor_.FBookmarkOffset + 6 <= cursor_.FRecordBufferSize)
    cursor_.SetBookmark(copy.get(), RecordID);
  return cursor_.FilterRecord(cursor_.Dataset, copy.get());
}

std::optional<search_expression::text_start> record_search::deciding_text_start() const {
  if (cursor_.FilterRecord) return std::nullopt;
  const search_expression* left = nullptr;
  for (int32_t i = 0; i < conditions_.Count(); ++i) {
    if (chosen(i)) continue;
    const TVDRScanSearchCondition& c = conditions_[i];
    if (c.IsKeyCondition()) return std::nullopt;
    if (c.Expression->IsEmpty() || c.Expression == left) continue;
    if (left != nullptr) return std::nullopt;
    left = c.Expression;
  }
  return left != nullptr ? left->SufficientTextStart() : std::nullopt;
}

// ---- scans ---------------------------------------------------------------------

bool record_search::read_current(uint8_t* Buffer) {
  return table_.ReadRecordByID(session_, cursor_.CurrentRecordID, Buffer);
}

void record_search::keep_ordered(const TVDRPageItemID& RecordID, const uint8_t* Candidate) {
  TVDROrderedRecord& hit = s_.Ordered->emplace_back();
  hit.RecordID = RecordID;
  index(cursor_.FIndexID).OrderKey(Candidate, hit.Key);
}

void record_search::show(const TVDRPageItemID& RecordID) {
  const int64_t bit = table_.GetBitmapRecNoByRecordID(RecordID);
  // Out of range: the error setting it alone gives.
  if (bit < 0 || bit > INT32_MAX - 1) s_.Bitmap->SetBit(bit, true);
  shown_[shown_count_++] = static_cast<int32_t>(bit);
  if (shown_count_ == kShownBatch) flush_shown();
}

void record_search::flush_shown() {
  if (shown_count_ == 1)
    s_.Bitmap->SetBit(shown_[0], true);
  else if (shown_count_ > 1)
    s_.Bitmap->SetBits(std::span<int32_t>(shown_.data(), shown_count_));
  shown_count_ = 0;
}

void record_search::mark(const TVDRPageItemID& RecordID, const uint8_t* Candidate, const TVDRIndexPosition* Known) {
  if (s_.Ordered != nullptr) {
    keep_ordered(RecordID, Candidate);
    return;
  }
  if (s_.Hits != nullptr) {
    s_.Hits->push_back(RecordID);
    return;
  }
  if (s_.Bitmap == nullptr) return;
  if (!s_.Bitmap->IndexBased()) {
    show(RecordID);
    return;
  }
  if (Known != nullptr) {
    s_.Bitmap->ShowRecord(cursor_.FIndexID, *Known);
    return;
  }
  TVDRIndex& idx = index(cursor_.FIndexID);
  std::unique_ptr<TVDRIndexPosition> position = idx.CreateIndexPosition();
  if (idx.GetIndexPosition(session_, RecordID, Candidate, *position)) s_.Bitmap->ShowRecord(cursor_.FIndexID, *position);
}

bool record_search::scan_without_condition() {
  const bool no_conditions = conditions_.Count() == 0 && !cursor_.FilterRecord;
  if (!table_.IsDiskTable() && s_.FindAll && s_.Bitmap != nullptr && no_conditions && cursor_.FIndexID == -1) {
    s_.Bitmap->SetSize(static_cast<int32_t>(std::min<int64_t>(table_.GetBitmapRecordCount(session_), INT32_MAX)));
    s_.Bitmap->SetAllBits();
    return false;
  }
  TVDRNavigationInfo nav;
  nav.IndexID = cursor_.FIndexID;
  nav.RecordBuffer = work_.get();
  nav.RecordID = cursor_.CurrentRecordID;
  nav.FirstPosition = s_.Restart ? s_.GoForward : cursor_.FirstPosition;
  nav.LastPosition = s_.Restart ? !s_.GoForward : cursor_.LastPosition;
  bool found = false;
  for (;;) {
    nav.GetRecordMode = s_.GoForward ? grmNext : grmPrior;
    if (cursor_.FIndexID != -1)
      table_.IndexManager().GetRecordBuffer(session_, nav, table_.GetTableState(), cursor_.IndexPositionCache());
    else
      records().GetRecordBuffer(session_, nav);
    if (nav.GetRecordResult != grrOK) return found;
    if (!matches(work_.get(), nav.RecordID)) continue;
    mark(nav.RecordID, work_.get());
    s_.FoundRecordID = nav.RecordID;
    found = true;
    if (!s_.FindAll) return true;
  }
}

bool record_search::scan_current_index() {
  TVDRIndex& idx = index(cursor_.FIndexID);
  std::unique_ptr<TVDRIndexSearchInfo> info = idx.CreateSearchInfo();
  // A step to the next record starts where the last step left the cursor.
  if (!s_.FindAll) {
    info->PositionCache = cursor_.IndexPositionCache();
    info->TableState = table_.GetTableState();
  }
  TVDRPageItemID id = cursor_.CurrentRecordID;
  bool restart = s_.Restart || cursor_.FirstPosition || cursor_.LastPosition;
  if (!restart && !read_current(work_.get())) return false;
  const TVDRScanSearchCondition* end = end_ == -1 ? nullptr : &conditions_[end_];
  bool found = false;
  // The first call finds the cursor's record by its key; with other
  // conditions each hit is read below, so the index need not read it too.
  uint8_t* hit_buffer = work_.get();
  while (idx.FindRecord(session_, restart, s_.GoForward, &conditions_[start_], end, hit_buffer, id, *info)) {
    restart = false;
    if (check_others_) {
      hit_buffer = nullptr;
      if (!table_.ReadRecordByID(session_, id, work_.get()) || !matches(work_.get(), id)) continue;
    }
    mark(id, work_.get(), idx.FoundPosition(*info));
    s_.FoundRecordID = id;
    found = true;
    if (!s_.FindAll) return true;
  }
  return found;
}

std::unique_ptr<TVDRIndexPosition> record_search::position_in_cursor_index(const TVDRPageItemID& RecordID,
                                                                           const uint8_t* Record, int32_t Code) {
  TVDRIndex& idx = index(cursor_.FIndexID);
  std::unique_ptr<TVDRIndexPosition> position = idx.CreateIndexPosition();
  if (!idx.GetIndexPosition(session_, RecordID, Record, *position))
    throw EVDRException(Code, "Cannot find record position in index %d, RecordID = %d %d", cursor_.FIndexID,
                        RecordID.PageNo, static_cast<int>(RecordID.ItemNo));
  return position;
}

// Index range on an index other than the cursor's: every hit is a
// candidate; the nearest one after (or before) the cursor's record wins.
bool record_search::scan_other_index() {
  const TVDRScanSearchCondition& start = conditions_[start_];
  const TVDRScanSearchCondition* end = end_ == -1 ? nullptr : &conditions_[end_];
  TVDRIndex& range_index = index(start.IndexID);
  const TVDRIndexDef* range_def = index_defs().GetIndexDefByObjectId(start.IndexID);
  const bool one_column_equal =
      start.Condition == scEqual && range_def != nullptr && range_def->GetColumnCount() == 1;
  // Only a unique key has no second hit to look for.
  const bool stop_at_first = one_column_equal && !start.PartialCompare && (range_def->FUnique || range_def->FPrimary);
  const bool by_position = cursor_.FIndexID != -1;
  const bool restart = s_.Restart || cursor_.FirstPosition || cursor_.LastPosition;
  const int direction = s_.GoForward ? 1 : -1;

  TVDRRecordBuffer current;
  std::unique_ptr<TVDRIndexPosition> current_position;
  if (!restart) {
    current.reset(static_cast<uint8_t*>(MemoryManager.AllocMem(records().FRecordBufferSize)));
    if (!read_current(current.get())) {
      if (!by_position) return false;
      throw EVDRException(s_.GoForward ? 10387 : 10415, "Cannot find record position in index %d, RecordID = %d %d",
                          cursor_.FIndexID, cursor_.CurrentRecordID.PageNo,
                          static_cast<int>(cursor_.CurrentRecordID.ItemNo));
    }
    if (by_position)
      current_position = position_in_cursor_index(cursor_.CurrentRecordID, current.get(), s_.GoForward ? 10386 : 10414);
  }

  if (restart && by_position && s_.Ordered != nullptr && !stop_at_first)
    return order_other_index_hits(range_index, start, end);
  const bool descents_kept =
      std::find(keeping_descents_.begin(), keeping_descents_.end(), start.IndexID) != keeping_descents_.end();
  if (restart && !by_position && s_.Ordered == nullptr && !check_others_ && s_.GoForward && end == nullptr &&
      start.Condition == scEqual && !descents_kept)
    return take_key_run(range_index, start, stop_at_first);
  std::unique_ptr<TVDRIndexSearchInfo> info = range_index.CreateSearchInfo();
  TVDRPageItemID id = cursor_.CurrentRecordID;
  bool index_restart = true;
  if (!restart && one_column_equal && !by_position) {
    std::memcpy(work_.get(), current.get(), static_cast<size_t>(records().FRecordBufferSize));
    index_restart = false;
  }
  bool found = false;
  TVDRPageItemID best_id;
  std::unique_ptr<TVDRIndexPosition> best_position;
  // Only a first call that starts after the cursor's record reads work_
  // (that record, to find it); a hit is read below when it is needed, else
  // not at all.
  uint8_t* hit_buffer = index_restart ? nullptr : work_.get();
  while (range_index.FindRecord(session_, index_restart, s_.GoForward, &start, end, hit_buffer, id, *info)) {
    index_restart = false;
    hit_buffer = nullptr;
    // Its key tells a hit that needs its record for nothing else.
    const bool decided = key_decides_ && !by_position && s_.Ordered == nullptr &&
                         range_index.FoundKeyStartsWith(*info, key_decides_->FieldNo, key_decides_->Bytes,
                                                        key_decides_->Size);
    if (!decided) {
      if ((check_others_ || by_position) && !table_.ReadRecordByID(session_, id, work_.get())) continue;
      if (check_others_ && !matches(work_.get(), id)) continue;
    }
    if (s_.Ordered != nullptr) {
      // Where the hit stands in the cursor's index is told by its key.
      keep_ordered(id, work_.get());
      best_id = id;
      found = true;
    } else if (by_position) {
      TVDRIndex& cursor_index = index(cursor_.FIndexID);
      std::unique_ptr<TVDRIndexPosition> position = position_in_cursor_index(id, work_.get(), 10432);
      if (s_.Bitmap != nullptr) s_.Bitmap->ShowRecord(cursor_.FIndexID, *position);
      const bool ahead =
          restart || cursor_index.CompareRecordPositionsInIndex(*position, *current_position) * direction > 0;
      if (ahead && (!best_position || cursor_index.CompareRecordPositionsInIndex(*position, *best_position) * direction < 0)) {
        best_position = std::move(position);
        best_id = id;
        found = true;
      }
    } else {
      if (s_.Hits != nullptr) s_.Hits->push_back(id);
      if (s_.Bitmap != nullptr) show(id);
      const bool ahead = restart || records().CompareRecordID(id, cursor_.CurrentRecordID) * direction > 0;
      if (ahead && (!found || records().CompareRecordID(id, best_id) * direction < 0)) {
        best_id = id;
        found = true;
      }
    }
    if (stop_at_first && found) break;
  }
  if (restart && !s_.FindAll && s_.Bitmap != nullptr) s_.Bitmap->SetActive(true);
  if (found) s_.FoundRecordID = best_id;
  return found;
}

// An equality with nothing to test on a hit, from the start and forward:
// its run of equal keys is read off the leaves at once, as a join's key
// look-up reads it, not stepped through by a search entry by entry. Every
// hit is one as the step would find it; the first by record id wins.
// (Descents an estimate kept are the search's to take again.)
bool record_search::take_key_run(TVDRIndex& RangeIndex, const TVDRScanSearchCondition& Key, bool Single) {
  std::vector<TVDRPageItemID> own;
  std::vector<TVDRPageItemID>& run = s_.Hits != nullptr ? *s_.Hits : own;
  const size_t first = run.size();
  RangeIndex.AppendKeyRun(session_, Key, Single, run);
  bool found = false;
  TVDRPageItemID best_id;
  for (size_t k = first; k < run.size(); ++k) {
    const TVDRPageItemID& id = run[k];
    if (s_.Bitmap != nullptr) show(id);
    if (!found || records().CompareRecordID(id, best_id) < 0) {
      best_id = id;
      found = true;
    }
  }
  if (!s_.FindAll && s_.Bitmap != nullptr) s_.Bitmap->SetActive(true);
  if (found) s_.FoundRecordID = best_id;
  return found;
}

// Each hit's record gives its key in the cursor's index. The records of an
// index range lie on pages all over the table: a batch of hits is asked for
// ahead, so that reading one record does not wait for memory alone.
bool record_search::order_other_index_hits(TVDRIndex& RangeIndex, const TVDRScanSearchCondition& Start,
                                           const TVDRScanSearchCondition* End) {
  constexpr size_t kReadAhead = 16;
  std::unique_ptr<TVDRIndexSearchInfo> info = RangeIndex.CreateSearchInfo();
  std::vector<TVDRPageItemID> batch;
  batch.reserve(kReadAhead);
  TVDRPageItemID id;
  bool restart = true;
  bool more = true;
  bool found = false;
  while (more) {
    batch.clear();
    while (batch.size() < kReadAhead &&
           (more = RangeIndex.FindRecord(session_, restart, s_.GoForward, &Start, End, nullptr, id, *info))) {
      restart = false;
      records().PrefetchRecord(session_, id);
      batch.push_back(id);
    }
    for (const TVDRPageItemID& hit : batch) {
      if (!table_.ReadRecordByID(session_, hit, work_.get())) continue;
      if (check_others_ && !matches(work_.get(), hit)) continue;
      keep_ordered(hit, work_.get());
      s_.FoundRecordID = hit;
      found = true;
    }
  }
  return found;
}

bool record_search::bitmap_scan() {
  TVDRRecordBitmap& bitmap = *s_.Bitmap;
  const bool restart = s_.Restart || cursor_.FirstPosition || cursor_.LastPosition;
  if (!bitmap.IndexBased())
    return bitmap.FindRecord(restart, s_.GoForward, cursor_.CurrentRecordID, s_.FoundRecordID);
  TVDRIndex& idx = index(cursor_.FIndexID);
  const int32_t state = table_.GetTableState();
  std::unique_ptr<TVDRIndexPosition> current;
  if (!restart) {
    current = idx.CreateIndexPosition();
    // A step from where the last one landed needs no search for the record.
    const int64_t kept = bitmap.KeptHitBit(cursor_.FIndexID, cursor_.CurrentRecordID, state);
    if (kept >= 0)
      table_.GetIndexPositionByBitmapRecNo(cursor_.FIndexID, kept, *current);
    else if (!table_.GetIndexPositionByRecordID(session_, cursor_.FIndexID, cursor_.CurrentRecordID, *current))
      return false;
  }
  std::unique_ptr<TVDRIndexPosition> found = idx.CreateIndexPosition();
  if (!bitmap.FindRecord(restart, s_.GoForward, current.get(), *found, cursor_.FIndexID)) return false;
  s_.FoundRecordID = table_.GetRecordIDByIndexPosition(session_, cursor_.FIndexID, *found);
  bitmap.KeepHit(cursor_.FIndexID, s_.FoundRecordID, state,
                 table_.GetBitmapRecNoByIndexPosition(cursor_.FIndexID, *found));
  return true;
}

bool record_search::scan() {
  if (start_ >= conditions_.Count())
    throw EVDRException(10382, "Invalid condition number = %d, count = %d", start_, conditions_.Count());
  work_.reset(static_cast<uint8_t*>(MemoryManager.AllocMem(std::max(records().FRecordBufferSize, cursor_.FRecordBufferSize))));
  for (int32_t i = 0; i < conditions_.Count(); ++i)
    if (!conditions_[i].IsKeyCondition()) conditions_[i].Expression->BindRecordBuffer(work_.get());
  check_others_ = other_conditions_to_check();
  if (check_others_ && start_ != -1) key_decides_ = deciding_text_start();
  if (start_ == -1) return scan_without_condition();
  if (conditions_[start_].IndexID == cursor_.FIndexID) return scan_current_index();
  return scan_other_index();
}

bool record_search::run() {
  if (!table_.HasRecords()) return false;
  TVDRRecordBitmap* bitmap = s_.Bitmap;
  if (bitmap != nullptr) {
    if (!s_.FindAll && bitmap->Active() && !bitmap->Outdated()) return bitmap_scan();
    // Anything else in the bitmap is stale or incomplete.
    table_.InitRecordBitmap(*bitmap, cursor_.FIndexID);
  }

  // A one-row search holds its filter and a key condition or two: room
  // made once instead of at each one added.
  conditions_.Items.reserve(4);
  prepare_conditions();
  conditions_.CreateIndexScanConditionsFromExpressions(index_defs(), session_);
  if (!optimize_search_conditions(conditions_, [this](int32_t id) -> TVDRIndex& { return index(id); })) {
    // Nothing can match: an empty bitmap is complete.
    if (bitmap != nullptr && s_.FindAll) bitmap->SetActive(true);
    return false;
  }
  if (!take_only_range()) {
    choose_scan_conditions();
    conditions_.RemoveUnusedConditionsCreatedFromExpressions(start_, end_);
    conditions_.ExtractChosenConditionsFromExpressions(start_, end_);
  }
  bool found = false;
  try {
    found = scan();
    flush_shown();
  } catch (...) {
    conditions_.ReturnExtractedConditionsToExpressions(start_, end_);
    throw;
  }
  conditions_.ReturnExtractedConditionsToExpressions(start_, end_);

  if (bitmap != nullptr && s_.FindAll) bitmap->SetActive(true);
  if (bitmap != nullptr && s_.Restart && bitmap->Active() && cursor_.IsDistinctApplied() && cursor_.FIndexID != -1)
    index(cursor_.FIndexID).ApplyDistinctToRecordBitmap(session_, *bitmap, cursor_.FDistinctFieldCount);
  return found;
}

}  // namespace vdr

bool TVDRTableData::FindRecord(TVDRRecordSearch& Search) {
  vdr::lock_scope<TVDRTableData> guard(*this);
  return vdr::record_search(*this, Search).run();
}
