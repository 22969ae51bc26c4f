#pragma once
// TField: one column of a dataset's current record, and TFields, the
// dataset's ordered list of them. A field reads and writes its value through
// its dataset's GetFieldData/SetFieldData in the form the dataset's record
// buffer keeps (the typed descendants document theirs); every text at this
// interface is UTF-8.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/db/DBTypes.h"
#include "platform/db/Variant.h"
#include "platform/rtl/DateTime.h"

class TField {
 public:
  using TFieldNotifyEvent = std::function<void(TField& sender)>;
  // display: true when the text is shown, false when an editor starts.
  using TFieldGetTextEvent = std::function<void(TField& sender, std::string& text, bool display)>;
  using TFieldSetTextEvent = std::function<void(TField& sender, const std::string& text)>;

  virtual ~TField();
  TField(const TField&) = delete;
  TField& operator=(const TField&) = delete;

  TDataSet* DataSet() const { return dataset_; }
  TFieldType DataType() const { return data_type_; }

  const std::string& FieldName() const { return field_name_; }
  void SetFieldName(std::string name);
  std::string DisplayLabel() const { return display_label_.empty() ? field_name_ : display_label_; }
  void SetDisplayLabel(std::string label) { display_label_ = std::move(label); }
  std::string DisplayName() const { return DisplayLabel(); }

  TFieldKind FieldKind() const { return kind_; }
  void SetFieldKind(TFieldKind kind);
  bool Calculated() const { return kind_ == fkCalculated; }
  bool IsLookup() const { return kind_ == fkLookup; }
  // 1-based number of the field definition the field is bound to; -1 for a
  // calculated or lookup field, 0 while unbound.
  int FieldNo() const { return field_no_; }
  // Position in the dataset's field list.
  int Index() const;

  // Characters for text fields, bytes for byte fields, 0 otherwise.
  int Size() const { return size_; }
  void SetSize(int size);
  // Bytes of the value in a record buffer.
  virtual int DataSize() const = 0;
  virtual bool IsBlob() const { return false; }
  // Byte offset of a calculated or lookup field inside the calculated-fields
  // area: one has-value byte, then DataSize() bytes.
  int Offset() const { return offset_; }

  bool Required() const { return required_; }
  void SetRequired(bool v) { required_ = v; }
  bool ReadOnly() const { return read_only_; }
  void SetReadOnly(bool v) { read_only_ = v; }
  bool Visible() const { return visible_; }
  void SetVisible(bool v) { visible_ = v; }
  int DisplayWidth() const { return display_width_ > 0 ? display_width_ : DefaultDisplayWidth(); }
  void SetDisplayWidth(int v) { display_width_ = v; }
  int Tag() const { return tag_; }
  void SetTag(int v) { tag_ = v; }
  // Whether a write is possible now: not read-only, dataset open and able to
  // modify, and not a calculated field outside the calculation.
  bool CanModify() const;
  // Whether the field belongs to the dataset's active index.
  bool IsIndexField() const;

  // Lookup fields: the value of LookupResultField in LookupDataSet at the row
  // whose LookupKeyFields equal this dataset's KeyFields (";"-separated).
  TDataSet* LookupDataSet() const { return lookup_dataset_; }
  void SetLookupDataSet(TDataSet* ds) { lookup_dataset_ = ds; }
  const std::string& KeyFields() const { return key_fields_; }
  void SetKeyFields(std::string v) { key_fields_ = std::move(v); }
  const std::string& LookupKeyFields() const { return lookup_key_fields_; }
  void SetLookupKeyFields(std::string v) { lookup_key_fields_ = std::move(v); }
  const std::string& LookupResultField() const { return lookup_result_field_; }
  void SetLookupResultField(std::string v) { lookup_result_field_ = std::move(v); }

  // Values of the active record.
  bool IsNull() const;
  void Clear();
  std::string AsString() const { return GetAsString(); }
  void SetAsString(std::string_view v) { SetAsStringValue(v); }
  int32_t AsInteger() const;
  void SetAsInteger(int32_t v) { SetAsLargeInt(v); }
  int64_t AsLargeInt() const { return GetAsLargeInt(); }
  void SetAsLargeInt(int64_t v) { SetAsLargeIntValue(v); }
  double AsFloat() const { return GetAsFloat(); }
  void SetAsFloat(double v) { SetAsFloatValue(v); }
  double AsCurrency() const { return GetAsFloat(); }
  void SetAsCurrency(double v) { SetAsCurrencyValue(v); }
  TDateTime AsDateTime() const { return GetAsDateTime(); }
  void SetAsDateTime(TDateTime v) { SetAsDateTimeValue(v); }
  bool AsBoolean() const { return GetAsBoolean(); }
  void SetAsBoolean(bool v) { SetAsBooleanValue(v); }
  TVariant::Bytes AsBytes() const { return GetAsBytes(); }
  void SetAsBytes(const TVariant::Bytes& v) { SetAsBytesValue(v); }
  // Null gives a null variant; otherwise the value in its natural kind.
  TVariant Value() const;
  void SetValue(const TVariant& v);
  TVariant AsVariant() const { return Value(); }
  void SetAsVariant(const TVariant& v) { SetValue(v); }
  // The value before the edit started, and the value being posted.
  TVariant OldValue() const;
  TVariant NewValue() const;
  // Copies the value of another field (null stays null).
  virtual void Assign(const TField& source);

  // Text for an editor (OnGetText with display false) and its entry
  // (OnSetText; without the event an empty entry clears the field, any
  // other goes to AsString).
  std::string Text() const;
  void SetText(std::string_view text);
  // The entry as it goes without OnSetText, for an event that adds to it.
  void SetTextDefault(std::string_view text);
  // Text for showing (OnGetText with display true).
  std::string DisplayText() const;

  // Raises the range error unless lo <= value <= hi.
  void CheckRange(double value, double lo, double hi) const;

  TFieldNotifyEvent OnChange;
  TFieldNotifyEvent OnValidate;
  TFieldGetTextEvent OnGetText;
  TFieldSetTextEvent OnSetText;

 protected:
  TField(TFieldType type, int size);

  // Reads the value into buffer (DataSize() bytes; nullptr only asks for
  // null). False when the value is null. During OnValidate the value being
  // written is read.
  bool GetData(void* buffer) const;
  void SetData(const void* buffer);

  virtual std::string GetAsString() const;
  virtual void SetAsStringValue(std::string_view v);
  virtual int64_t GetAsLargeInt() const;
  virtual void SetAsLargeIntValue(int64_t v);
  virtual double GetAsFloat() const;
  virtual void SetAsFloatValue(double v);
  virtual void SetAsCurrencyValue(double v) { SetAsFloatValue(v); }
  virtual TDateTime GetAsDateTime() const;
  virtual void SetAsDateTimeValue(TDateTime v);
  virtual bool GetAsBoolean() const;
  virtual void SetAsBooleanValue(bool v);
  virtual TVariant::Bytes GetAsBytes() const;
  virtual void SetAsBytesValue(const TVariant::Bytes& v);
  virtual TVariant GetValue() const = 0;
  virtual void GetText(std::string& text, bool display) const;
  virtual int DefaultDisplayWidth() const { return 10; }

  void SetDataType(TFieldType type);
  // Whether no setting or event of the field was changed since it was
  // made (name, type, size and required aside): a default field in that
  // state may serve again when its dataset opens on the same definitions.
  // A descendant with settings of its own adds them.
  virtual bool AsMade() const;
  [[noreturn]] void AccessError(const char* type_name) const;
  [[noreturn]] void ConvertError(const char* message, std::string_view text) const;
  void CheckInactive() const;

 private:
  friend class TDataSet;
  friend class TFields;

  // Called by the dataset before a data field's value is written.
  void Validate(const void* buffer);
  void Change();
  TVariant StateValue(TDataSetState state) const;

  TDataSet* dataset_ = nullptr;
  TFieldType data_type_;
  std::string field_name_;
  std::string display_label_;
  TFieldKind kind_ = fkData;
  int field_no_ = 0;
  int size_;
  int offset_ = 0;
  bool required_ = false;
  bool read_only_ = false;
  bool visible_ = true;
  int display_width_ = 0;
  int tag_ = 0;
  TDataSet* lookup_dataset_ = nullptr;
  std::string key_fields_;
  std::string lookup_key_fields_;
  std::string lookup_result_field_;
  // The value being validated (OnValidate reads it), or nothing.
  const void* validating_ = nullptr;
  bool validating_null_ = false;
};

// The fields of a dataset, in order; the list owns them.
class TFields {
 public:
  explicit TFields(TDataSet& dataset) : dataset_(dataset) {}

  int Count() const { return static_cast<int>(fields_.size()); }
  TField& operator[](int index) const;
  // Takes the field, which must have a name unique in the list.
  TField& Add(std::unique_ptr<TField> field);
  std::unique_ptr<TField> Remove(TField& field);
  void Clear();
  int IndexOf(const TField& field) const;
  // Case-insensitive name lookups.
  TField* FindField(std::string_view name) const;
  TField& FieldByName(std::string_view name) const;
  TField* FieldByNumber(int field_no) const;

  // The whole list with its names, taken out as it stands into into (its
  // fields then belong to no dataset; what into held goes) and put back into
  // the empty list unchanged, without a name folded again, leaving list
  // empty.
  struct taken {
    std::vector<std::unique_ptr<TField>> fields;
    std::unordered_map<std::string, std::vector<TField*>> named;
  };
  void TakeAll(taken& into);
  void PutBack(taken& list);

  auto begin() const { return fields_.begin(); }
  auto end() const { return fields_.end(); }

 private:
  friend class TField;
  // A short list is searched along: most datasets have a few fields, and
  // folding each name into an index cost more than the searches it saved.
  static constexpr int kSearchedAlong = 16;

  // A field of the list was renamed from old_name.
  void Renamed(TField& field, std::string_view old_name);
  std::vector<TField*>& Named(std::string_view name);
  TField* FindAlong(std::string_view name) const;
  // The index entry a new field of that name joins, nullptr while the list
  // is searched along; raises when the list holds the name.
  std::vector<TField*>* EntryForNew(std::string_view name);
  void IndexNames();

  TDataSet& dataset_;
  std::vector<std::unique_ptr<TField>> fields_;
  // The fields of each case-folded name in list order, once the list grew
  // past kSearchedAlong, kept in step with the list and the fields' names:
  // a dataset of thousands of columns looked each one up along the whole
  // list.
  std::unordered_map<std::string, std::vector<TField*>> named_;
};
