#pragma once
// TDataSet: the record-buffer machine every table and query of the system is
// built on. It keeps a ring of record buffers around the active record (as
// many as its data links show, plus one spare for Locate and key searches),
// the dataset state, the fields and their definitions, and sends data events
// to its data sources. A descendant supplies the records: it lays out and
// allocates the buffers and implements the protected hooks.
//
// What the base expects of a descendant's cursor:
// - GetRecord(gmNext/gmPrior) moves and reads; gmCurrent reads the record the
//   cursor stands on. A record read carries its bookmark with flag bfCurrent
//   and its calculated fields (GetCalcFields).
// - InternalFirst/InternalLast put the cursor before the first / after the
//   last record; InternalSetToRecord and InternalGotoBookmark put it on a
//   record so that gmCurrent reads it.
// - InternalPost leaves the cursor on the stored record, InternalDelete on
//   the record that followed (or past the end).
// A descendant that allocates record buffers must close itself in its own
// destructor (Destroying, then Close): buffers are freed through its hooks,
// which the base destructor can no longer reach.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/DBTypes.h"
#include "platform/db/Field.h"
#include "platform/db/FieldDefs.h"
#include "platform/db/Variant.h"

class TDataSource;
class TStream;

namespace db {

// Receives exceptions that a dataset must not let escape (a failing
// OnFilterRecord). The default writes the message to stderr; the UI layer
// installs the application's handler.
using exception_handler = std::function<void(const std::exception&)>;
void set_exception_handler(exception_handler handler);
void handle_exception(const std::exception& e);

// A BLOB stream whose contents reach the record when it is closed. The
// normal path calls Close, so that a failure reaches the caller; the
// destructor closes a stream left open without raising.
class closable_stream {
 public:
  virtual void Close() = 0;

 protected:
  ~closable_stream() = default;
};

// A BLOB stream that may hold its whole value in one piece that nobody
// changes while the stream is open: a reader takes a copy of it instead of
// reading the value into a buffer it had to clear first.
class whole_value_stream {
 public:
  // The value's first byte and size; false when the stream does not hold
  // the value so.
  virtual bool WholeValue(const uint8_t*& data, int64_t& size) = 0;

 protected:
  ~whole_value_stream() = default;
};

// Closes Stream when it is closable; any other stream is left as it is.
void close_stream(TStream& stream);

}  // namespace db

class TDataSet {
 public:
  using TDataSetNotifyEvent = std::function<void(TDataSet& dataset)>;
  using TDataSetErrorEvent =
      std::function<void(TDataSet& dataset, EDatabaseError& error, TDataAction& action)>;
  using TFilterRecordEvent = std::function<void(TDataSet& dataset, bool& accept)>;

  TDataSet();
  virtual ~TDataSet();
  TDataSet(const TDataSet&) = delete;
  TDataSet& operator=(const TDataSet&) = delete;

  const std::string& Name() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }
  int Tag() const { return tag_; }
  void SetTag(int tag) { tag_ = tag; }

  // Opening and state.
  bool Active() const { return state_ != dsInactive; }
  virtual void SetActive(bool value);
  void Open() { SetActive(true); }
  void Close() { SetActive(false); }
  TDataSetState State() const { return state_; }
  // Database errors unless the dataset is open / closed.
  void CheckActive() const;
  void CheckInactive() const;
  bool Modified() const { return modified_; }
  bool CanModify() const { return GetCanModify(); }
  // Bytes of a record's data fields in a record buffer.
  int RecordSize() const { return GetRecordSize(); }

  // Navigation.
  void First();
  void Last();
  void Next() { MoveBy(1); }
  void Prior() { MoveBy(-1); }
  int MoveBy(int distance);
  bool Bof() const { return bof_; }
  bool Eof() const { return eof_; }
  bool IsEmpty() const { return record_count_ == 0; }
  int64_t RecordCount() { return GetRecordCount(); }
  int64_t RecNo() { return GetRecNo(); }
  // Moves to the record with this 1-based number (a dataset without record
  // numbers stays where it is).
  virtual void SetRecNo(int64_t) {}

  // Editing.
  void Insert();
  void Append();
  void Edit();
  virtual void Post();
  virtual void Cancel();
  void Delete();
  // A new record with these values for the fields in field order (a null
  // value leaves the field as the new record has it), posted at once.
  void AppendRecord(const std::vector<TVariant>& values) { AddRecord(values, true); }
  void InsertRecord(const std::vector<TVariant>& values) { AddRecord(values, false); }
  void Refresh();
  // Posts or cancels a pending edit (post when fields changed).
  void CheckBrowseMode();
  // Lets the data links write their pending control values into the fields.
  void UpdateRecord();

  // Bookmarks: empty when the active record has none.
  TBookmark GetBookmark();
  void GotoBookmark(const TBookmark& bookmark);
  virtual bool BookmarkValid(const TBookmark& bookmark);
  // <0, 0, >0 by the records' order; an empty bookmark sorts first.
  virtual int CompareBookmarks(const TBookmark& a, const TBookmark& b);

  // While disabled (nesting), data links get no notifications; enabling
  // again sends one data-set change (or layout change).
  void DisableControls();
  void EnableControls();
  bool ControlsDisabled() const { return disable_count_ > 0; }

  // Filtering. The filter text is the descendant's to evaluate; the base
  // applies OnFilterRecord through DoFilterRecord.
  const std::string& Filter() const { return filter_text_; }
  virtual void SetFilterText(const std::string& text) {
    filter_text_ = text;
    rows_as_opened_ = false;
  }
  bool Filtered() const { return filtered_; }
  virtual void SetFiltered(bool value) {
    filtered_ = value;
    rows_as_opened_ = false;
  }
  TFilterOptions FilterOptions() const { return filter_options_; }
  virtual void SetFilterOptions(TFilterOptions value) {
    filter_options_ = value;
    rows_as_opened_ = false;
  }
  const TFilterRecordEvent& OnFilterRecord() const { return on_filter_record_; }
  virtual void SetOnFilterRecord(TFilterRecordEvent event) {
    on_filter_record_ = std::move(event);
    rows_as_opened_ = false;
  }

  // Searching. Several key fields are ";"-separated and take an array
  // variant; several result fields give an array variant.
  virtual bool Locate(const std::string& key_fields, const TVariant& key_values,
                      TLocateOptions options);
  virtual TVariant Lookup(const std::string& key_fields, const TVariant& key_values,
                          const std::string& result_fields);
  // Records accepted by OnFilterRecord (also while not Filtered).
  bool FindFirst() { return FindRecord(true, true); }
  bool FindLast() { return FindRecord(true, false); }
  bool FindNext() { return FindRecord(false, true); }
  bool FindPrior() { return FindRecord(false, false); }
  bool Found() const { return found_; }

  // Fields.
  TFields& Fields() { return fields_; }
  const TFields& Fields() const { return fields_; }
  int FieldCount() const { return fields_.Count(); }
  TFieldDefs& FieldDefs() { return field_defs_; }
  TField* FindField(std::string_view name) const { return fields_.FindField(name); }
  TField& FieldByName(std::string_view name) const;
  // Declares a persistent field: F made from args, named, owned by the
  // dataset. The dataset must be closed.
  template <class F, class... Args>
  F& AddField(std::string name, Args&&... args) {
    auto field = std::make_unique<F>(std::forward<Args>(args)...);
    field->SetFieldName(std::move(name));
    F& ref = *field;
    fields_.Add(std::move(field));
    return ref;
  }
  // Fields named in a ";"-separated list, in its order.
  std::vector<TField*> GetFieldList(std::string_view field_names) const;
  // True while the fields were made from the definitions at open.
  bool DefaultFields() const { return default_fields_; }
  bool AutoCalcFields() const { return auto_calc_fields_; }
  void SetAutoCalcFields(bool v) { auto_calc_fields_ = v; }
  int CalcFieldsSize() const { return calc_fields_size_; }

  virtual std::unique_ptr<TStream> CreateBlobStream(TField& field, TBlobStreamMode mode);
  // The data source this dataset follows (a master), or nullptr.
  virtual TDataSource* GetDataSource() const { return nullptr; }
  // Whether following `source` would lead back to this dataset: its
  // dataset is this one or follows this one through its masters. A master
  // source for which this holds makes a loop ("Circular datalinks").
  bool IsLinkedTo(const TDataSource* source) const;

  // Brings the field definitions up to date.
  virtual void InitFieldDefs();
  // Brings index definitions up to date; a dataset without indexes has none.
  virtual void UpdateIndexDefs() {}
  // Reads the record under the cursor into buffer; false when there is none.
  virtual bool GetCurrentRecord(TRecordBuffer) { return false; }
  // Ends the use of a BLOB stream opened on field (called by the stream).
  virtual void CloseBlob(TField&) {}

  // Buffer access for fields and descendants.
  virtual TRecordBuffer GetActiveRecordBuffer() const;
  TRecordBuffer ActiveBuffer() const {
    return buffers_.empty() ? nullptr : buffers_[active_record_];
  }
  TRecordBuffer CalcBuffer() const { return calc_buffer_; }

  // Field data in the form the record buffer keeps; false for null.
  // buffer nullptr asks only whether the value is null.
  virtual bool GetFieldData(TField& field, void* buffer) = 0;
  // nullptr writes null. Implementations validate data fields first
  // (ValidateField) and send the field change (NotifyFieldChange).
  virtual void SetFieldData(TField& field, const void* buffer) = 0;

  // Events.
  TDataSetNotifyEvent BeforeOpen, AfterOpen, BeforeClose, AfterClose;
  TDataSetNotifyEvent BeforeInsert, AfterInsert, BeforeEdit, AfterEdit;
  TDataSetNotifyEvent BeforePost, AfterPost, BeforeCancel, AfterCancel;
  TDataSetNotifyEvent BeforeDelete, AfterDelete, BeforeScroll, AfterScroll;
  TDataSetNotifyEvent BeforeRefresh, AfterRefresh;
  TDataSetNotifyEvent OnNewRecord, OnCalcFields;
  TDataSetErrorEvent OnPostError, OnEditError, OnDeleteError;
  // Ends every Delete that fired BeforeDelete, whichever way it ends: with
  // true once the row is gone (before AfterDelete; a throw then fails the
  // Delete), with false when the Delete throws (the Delete's own error
  // stays the one raised). Lets what BeforeDelete began end with the row.
  std::function<void(TDataSet& dataset, bool deleted)> OnDeleteEnded;

 protected:
  // Marks the dataset as going away: closing then fires no events.
  void Destroying() { destroying_ = true; }

  // Record buffers: allocation and layout.
  virtual TRecordBuffer AllocRecordBuffer() = 0;
  virtual void FreeRecordBuffer(TRecordBuffer& buffer) = 0;
  virtual int GetRecordSize() const = 0;
  virtual void InternalInitRecord(TRecordBuffer buffer) = 0;
  // InternalInitRecord, calculated fields cleared, bookmark flag "inserted".
  virtual void InitRecord(TRecordBuffer buffer);
  virtual void ClearCalcFields(TRecordBuffer) {}

  // Cursor.
  virtual void InternalOpen() = 0;
  virtual void InternalClose() = 0;
  virtual bool IsCursorOpen() const = 0;
  virtual void InternalInitFieldDefs() = 0;
  virtual void OpenCursor(bool info_query);
  virtual void CloseCursor();
  // Reads the current, next or prior record into buffer. With do_check an
  // error is raised instead of answering grError. Implementations set the
  // bookmark (flag bfCurrent) and compute the calculated fields (GetCalcFields).
  virtual TGetResult GetRecord(TRecordBuffer buffer, TGetMode mode, bool do_check) = 0;
  virtual void InternalFirst() = 0;
  virtual void InternalLast() = 0;
  // Whether nobody but this dataset can change the rows it shows while it
  // is open (a private copy of a result): First asked before anything moved
  // then finds the records the open read ahead still standing.
  virtual bool RowsStayAsRead() const { return false; }
  virtual void InternalSetToRecord(TRecordBuffer buffer) = 0;
  virtual void InternalRefresh() {}
  virtual void InternalHandleException(const std::exception& e) { db::handle_exception(e); }
  virtual int64_t GetRecordCount() { return -1; }
  virtual int64_t GetRecNo() { return -1; }
  virtual bool GetCanModify() const { return true; }
  virtual bool GetIsIndexField(const TField&) const { return false; }

  // Editing.
  virtual void InternalInsert() {}
  virtual void InternalEdit() {}
  virtual void InternalCancel() {}
  // Checks the required fields; descendants call it before storing.
  virtual void InternalPost();
  virtual void InternalDelete() = 0;
  virtual void DoOnNewRecord();

  // Bookmarks.
  virtual void GetBookmarkData(TRecordBuffer buffer, void* data) = 0;
  virtual void SetBookmarkData(TRecordBuffer buffer, const void* data) = 0;
  virtual TBookmarkFlag GetBookmarkFlag(TRecordBuffer buffer) = 0;
  virtual void SetBookmarkFlag(TRecordBuffer buffer, TBookmarkFlag flag) = 0;
  virtual void InternalGotoBookmark(const void* bookmark) = 0;
  int BookmarkSize() const { return bookmark_size_; }
  void SetBookmarkSize(int size) { bookmark_size_ = size; }

  // Searching; the generic forms walk the records with the spare buffer.
  virtual bool FindRecord(bool restart, bool go_forward);

  // Fields. Default fields are made from the definitions; destroyed, they
  // are kept aside, and the next CreateFields takes them back when the
  // definitions give the same types, sizes and required flags in the same
  // order and no field setting or event was changed (TField::AsMade); a
  // field takes its definition's name (up to the number of fields whose
  // names are searched along).
  void CreateFields();
  void DestroyFields();
  // The definitions and the default fields closing kept aside, as a
  // descendant that shows several shapes in turn keeps them for a shape
  // that comes again.
  struct default_layout {
    TFieldDefs defs;
    TFields::taken fields;
  };
  // Trades the dataset's definitions and kept default fields with other's;
  // false, and nothing traded, while the dataset has fields.
  bool SwapDefaultLayout(default_layout& other) noexcept;
  // Binds the persistent fields to their definitions by name and lays out
  // the calculated-fields area; unbinds with false.
  void BindFields(bool binding);
  // OnValidate of the field with the value about to be written.
  void ValidateField(TField& field, const void* buffer) { field.Validate(buffer); }
  // The field change: Modified, calculated fields, links, OnChange. Not in
  // the calculation, filter and new-value states.
  void NotifyFieldChange(TField& field);
  // Calculated and lookup fields of buffer (the calculated-fields state).
  void GetCalcFields(TRecordBuffer buffer);
  virtual void CalculateFields(TRecordBuffer buffer);
  // Plain copy helpers for a calculated-fields area laid out by BindFields.
  static bool GetCalcFieldData(const uint8_t* calc_area, const TField& field, void* buffer);
  static void SetCalcFieldData(uint8_t* calc_area, const TField& field, const void* buffer);
  // OnFilterRecord for buffer in the filter state; true when no event is set.
  bool DoFilterRecord(TRecordBuffer buffer);

  // State and buffers.
  void CheckCanModify() const;
  void SetState(TDataSetState value);
  TDataSetState SetTempState(TDataSetState value);
  void RestoreState(TDataSetState value);
  virtual void DataEvent(TDataEvent event, intptr_t info);
  void ClearBuffers();
  void Resync(TResyncModes mode);
  void UpdateCursorPos();
  void CursorPosChanged() { current_record_ = -1; }
  TRecordBuffer TempBuffer() const { return buffers_[record_count_]; }
  int ActiveRecord() const { return active_record_; }
  int BufferCount() const { return buffer_count_; }
  void SetFilterBuffer(TRecordBuffer buffer) { filter_buffer_ = buffer; }
  // The buffer the calculated-fields state reads (a Lookup reads the spare).
  void SetCalcBuffer(TRecordBuffer buffer) { calc_buffer_ = buffer; }
  void SetFound(bool found) { found_ = found; }
  TRecordBuffer FilterBuffer() const { return filter_buffer_; }
  void DoBeforeScroll() { Fire(BeforeScroll); }
  void DoAfterScroll() { Fire(AfterScroll); }

  // Runs op, offering an EDatabaseError to the error event: daFail raises
  // it, daAbort raises EAbort, daRetry runs op again.
  void CheckOperation(const std::function<void()>& op, const TDataSetErrorEvent& on_error);

 private:
  friend class TDataSource;
  friend class TDataLink;
  friend class TField;

  // Holds a temporary state for a scope.
  class TempState {
   public:
    TempState(TDataSet& ds, TDataSetState state) : ds_(ds), saved_(ds.SetTempState(state)) {}
    ~TempState() { ds_.RestoreState(saved_); }
    TempState(const TempState&) = delete;
    TempState& operator=(const TempState&) = delete;

   private:
    TDataSet& ds_;
    TDataSetState saved_;
  };

  // Locates into the spare buffer; the cursor stays on the found record.
  bool LocateRecord(const std::string& key_fields, const TVariant& key_values,
                    TLocateOptions options);
  bool RecordMatches(const std::vector<TField*>& fields, const TVariant& key_values,
                     TLocateOptions options) const;
  void CheckRequiredFields();
  void CalcLookupValue(TField& field);
  void UpdateCalcFields(const TField& changed);
  void Fire(const TDataSetNotifyEvent& event) { if (event) event(*this); }

  void SetBufListSize(int size);
  void FreeBuffers();
  void AbandonOpening();
  void UpdateBufferCount();
  void SetBufferCount(int count);
  void MoveBuffer(int from, int to);
  void ActivateBuffers();
  void SetCurrentRecord(int index);
  bool GetNextRecord();
  bool GetPriorRecord();
  void GetNextRecords();
  void GetPriorRecords();
  void AddRecord(const std::vector<TVariant>& values, bool append);
  void BeginInsertAppend();
  void EndInsertAppend();
  void LeaveInsert();
  void SetActiveRecord(int index);
  void AddDataSource(TDataSource* source);
  void RemoveDataSource(TDataSource* source);
  void NotifySources(TDataEvent event, intptr_t info);

  std::string name_;
  int tag_ = 0;
  TDataSetState state_ = dsInactive;
  bool modified_ = false;
  bool bof_ = true;
  bool eof_ = true;
  bool found_ = false;
  bool destroying_ = false;
  bool default_fields_ = false;
  bool auto_calc_fields_ = true;
  // The buffers hold the records the open read ahead, the first ones, and
  // nothing moved or changed since (see RowsStayAsRead).
  bool rows_as_opened_ = false;
  int calc_fields_size_ = 0;
  int bookmark_size_ = 0;

  std::vector<TRecordBuffer> buffers_;  // buffer_count_ + 1 while open
  int buffer_count_ = 0;
  int record_count_ = 0;
  int active_record_ = 0;
  int current_record_ = -1;
  TRecordBuffer calc_buffer_ = nullptr;
  TRecordBuffer filter_buffer_ = nullptr;
  // The record that was active when Insert began, to return to on cancel.
  TBookmark insert_return_;

  int disable_count_ = 0;
  TDataSetState disable_state_ = dsInactive;
  TDataEvent enable_event_ = deDataSetChange;
  std::vector<TDataSource*> sources_;

  std::string filter_text_;
  bool filtered_ = false;
  TFilterOptions filter_options_ = 0;
  TFilterRecordEvent on_filter_record_;

  TFields fields_;
  TFieldDefs field_defs_;
  // The default fields DestroyFields took out, for CreateFields.
  TFields::taken kept_fields_;
  // CreateFields made or took back the fields just now, for BindFields.
  bool fields_as_made_ = false;
  bool KeptFieldsServe() const;
};
