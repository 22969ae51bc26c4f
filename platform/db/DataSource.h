#pragma once
// TDataSource connects a dataset to its data links (controls, detail
// datasets); TDataLink receives the dataset's data events; TMasterDataLink
// lets a detail dataset follow the key fields of its master's record.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/db/DBTypes.h"

class TField;
class TDataLink;

class TDataSource {
 public:
  using TNotifyEvent = std::function<void(TDataSource& sender)>;
  using TDataChangeEvent = std::function<void(TDataSource& sender, TField* field)>;

  TDataSource() = default;
  ~TDataSource();
  TDataSource(const TDataSource&) = delete;
  TDataSource& operator=(const TDataSource&) = delete;

  TDataSet* DataSet() const { return dataset_; }
  void SetDataSet(TDataSet* dataset);
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool v);
  // Controls may start an edit by themselves.
  bool AutoEdit() const { return auto_edit_; }
  void SetAutoEdit(bool v) { auto_edit_ = v; }
  // The dataset's state, inactive without a dataset or while disabled.
  TDataSetState State() const { return state_; }
  // Starts an edit when AutoEdit allows it and the dataset browses.
  void Edit();

  TNotifyEvent OnStateChange;
  TDataChangeEvent OnDataChange;
  TNotifyEvent OnUpdateData;

 private:
  friend class TDataSet;
  friend class TDataLink;

  void DataEvent(TDataEvent event, intptr_t info);
  void NotifyDataLinks(TDataEvent event, intptr_t info);
  void SetState(TDataSetState state);
  void AddDataLink(TDataLink* link);
  void RemoveDataLink(TDataLink* link);
  // Called by the dataset when it goes away.
  void DataSetDestroyed();

  TDataSet* dataset_ = nullptr;
  bool enabled_ = true;
  bool auto_edit_ = true;
  TDataSetState state_ = dsInactive;
  std::vector<TDataLink*> links_;
};

class TDataLink {
 public:
  TDataLink() = default;
  virtual ~TDataLink();
  TDataLink(const TDataLink&) = delete;
  TDataLink& operator=(const TDataLink&) = delete;

  TDataSource* DataSource() const { return source_; }
  void SetDataSource(TDataSource* source);
  TDataSet* DataSet() const;
  // Has an open dataset behind an enabled source.
  bool Active() const { return active_; }
  bool Editing() const { return editing_; }
  bool ReadOnly() const { return read_only_; }
  void SetReadOnly(bool v);
  // Records this link shows (a grid shows many).
  int BufferCount() const { return buffer_count_; }
  void SetBufferCount(int count);
  // The active record relative to this link's window of records.
  int ActiveRecord() const;
  // Makes record `index` of the window the dataset's active record, for
  // reading the fields of a row that is shown but not current.
  void SetActiveRecord(int index);
  int RecordCount() const;
  // Starts an edit through the source; true when the dataset edits.
  bool Edit();
  // Has the link write its pending value (UpdateData).
  void UpdateRecord();

 protected:
  virtual void ActiveChanged() {}
  virtual void CheckBrowseMode() {}
  virtual void DataSetChanged() { RecordChanged(nullptr); }
  // The window of records moved by `distance` rows.
  virtual void DataSetScrolled(int) { DataSetChanged(); }
  virtual void EditingChanged() {}
  virtual void FocusControl(TField*) {}
  virtual void LayoutChanged() { DataSetChanged(); }
  virtual void RecordChanged(TField*) {}
  virtual void UpdateData() {}

 private:
  friend class TDataSource;

  void DataEvent(TDataEvent event, intptr_t info);
  void UpdateState();
  void UpdateRange();

  TDataSource* source_ = nullptr;
  bool active_ = false;
  bool editing_ = false;
  bool read_only_ = false;
  bool updating_ = false;
  int buffer_count_ = 1;
  int first_record_ = 0;
};

// A link whose owner is a detail dataset of the source's dataset.
class TDetailDataLink : public TDataLink {
 public:
  virtual TDataSet* GetDetailDataSet() const { return nullptr; }
};

class TMasterDataLink : public TDetailDataLink {
 public:
  using TNotifyEvent = std::function<void()>;

  explicit TMasterDataLink(TDataSet& detail) : detail_(detail) {}

  // ";"-separated names of the master's fields the detail follows.
  const std::string& FieldNames() const { return field_names_; }
  void SetFieldNames(std::string names);
  // The master fields, resolved while the link is active.
  const std::vector<TField*>& Fields() const { return fields_; }
  TDataSet* GetDetailDataSet() const override { return &detail_; }

  // The master moved or one of its key fields changed.
  TNotifyEvent OnMasterChange;
  // The master closed or the link lost its fields.
  TNotifyEvent OnMasterDisable;

 protected:
  void ActiveChanged() override;
  void CheckBrowseMode() override;
  void LayoutChanged() override { ActiveChanged(); }
  void RecordChanged(TField* field) override;

 private:
  TDataSet& detail_;
  std::string field_names_;
  std::vector<TField*> fields_;
};
