/*
 * Implements the base of all fields and the list that owns them. A field stores no record value:
 * typed access ends in GetData and SetData, which pass raw bytes to and from the dataset, with a
 * false result or a null buffer standing for null. Subclasses override the conversions they
 * support. TFields sets each field's link back to the dataset and, once the list is long, keeps an
 * index by folded name that must follow every add, remove and rename; an empty index means that
 * names are searched one by one.
 */
#include "platform/db/Field.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "platform/db/DB.h"
#include "platform/db/DBConsts.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Strings.h"

namespace {

// Kept out of line: every value read checks for its field's dataset, and
// the message built in place made each read save and restore registers.
[[noreturn, gnu::cold, gnu::noinline]] void no_dataset(const TField& field) {
  DatabaseError(Format(db::msg::kNoDataSet, {field.DisplayName()}));
}

// The value an OnValidate handler is shown, out of line for the same
// reason.
[[gnu::noinline]] bool validated_data(const TField& field, const void* value, bool null, void* buffer) {
  // Answers as a dataset read does: false for null, and a null buffer merely asks whether there is
  // a value.
  if (null) return false;
  if (buffer != nullptr) std::memcpy(buffer, value, static_cast<size_t>(field.DataSize()));
  return true;
}

}  // namespace

TField::TField(TFieldType type, int size) : data_type_(type), size_(size) {}

TField::~TField() = default;

void TField::CheckInactive() const {
  // A field outside a dataset passes, so it can be set up freely before it is added.
  if (dataset_ != nullptr && dataset_->Active()) DatabaseError(db::msg::kNotClosed, dataset_);
}

void TField::SetFieldName(std::string name) {
  CheckInactive();
  // The old name is kept because the list's index still files the field under it.
  std::string old_name = std::exchange(field_name_, std::move(name));
  if (dataset_ != nullptr) dataset_->Fields().Renamed(*this, old_name);
}

void TField::SetFieldKind(TFieldKind kind) {
  CheckInactive();
  kind_ = kind;
}

void TField::SetDataType(TFieldType type) {
  CheckInactive();
  data_type_ = type;
}

void TField::SetSize(int size) {
  CheckInactive();
  size_ = size;
}

// True while the settings tested here have their initial values. A subclass with settings of its
// own adds them in an override, as TDateTimeField does with its display format.
bool TField::AsMade() const {
  return display_label_.empty() && kind_ == fkData && !read_only_ && visible_ && display_width_ == 0 && tag_ == 0 &&
         lookup_dataset_ == nullptr && key_fields_.empty() && lookup_key_fields_.empty() &&
         lookup_result_field_.empty() && !OnChange && !OnValidate && !OnGetText && !OnSetText;
}

int TField::Index() const { return dataset_ == nullptr ? -1 : dataset_->Fields().IndexOf(*this); }

bool TField::CanModify() const {
  if (read_only_ || dataset_ == nullptr || !dataset_->Active() || !dataset_->CanModify()) {
    return false;
  }
  const TDataSetState s = dataset_->State();
  // Calculated and lookup fields hold derived values, so they can be changed only while the
  // dataset is computing them.
  if (kind_ != fkData && kind_ != fkInternalCalc) return s == dsCalcFields || s == dsInternalCalc;
  return true;
}

bool TField::IsIndexField() const {
  return dataset_ != nullptr && dataset_->GetIsIndexField(*this);
}

// ---------------------------------------------------------------- data

bool TField::GetData(void* buffer) const {
  if (dataset_ == nullptr) no_dataset(*this);
  // While OnValidate runs, reads return the proposed value instead of the stored one. Both members
  // are tested because a null pointer alone could mean either a proposed null or no validation at
  // all.
  if (validating_ == nullptr && !validating_null_) return dataset_->GetFieldData(const_cast<TField&>(*this), buffer);
  return validated_data(*this, validating_, validating_null_, buffer);
}

void TField::SetData(const void* buffer) {
  if (dataset_ == nullptr) no_dataset(*this);
  const TDataSetState s = dataset_->State();
  // In these states the write is not a user's edit of the record, so read_only_ does not block it;
  // a read-only calculated field can still be filled in dsCalcFields.
  const bool own_write = s == dsSetKey || s == dsCalcFields || s == dsFilter ||
                         s == dsNewValue || s == dsInternalCalc;
  if (read_only_ && !own_write) DatabaseError(Format(db::msg::kFieldReadOnly, {DisplayName()}));
  dataset_->SetFieldData(*this, buffer);
}

void TField::Validate(const void* buffer) {
  if (!OnValidate) return;
  // Resets on every way out, including a handler that rejects the value by throwing. Otherwise
  // later reads would still use the caller's buffer after it is gone.
  struct reset {
    TField& f;
    ~reset() {
      f.validating_ = nullptr;
      f.validating_null_ = false;
    }
  } guard{*this};
  validating_ = buffer;
  validating_null_ = buffer == nullptr;
  OnValidate(*this);
}

void TField::Change() {
  if (OnChange) OnChange(*this);
}

bool TField::IsNull() const { return !GetData(nullptr); }

void TField::Clear() { SetData(nullptr); }

// ---------------------------------------------------------------- typed access

void TField::AccessError(const char* type_name) const {
  DatabaseError(Format(db::msg::kFieldAccess, {DisplayName(), type_name}));
}

void TField::ConvertError(const char* message, std::string_view text) const {
  throw EConvertError(Format(message, {text, DisplayName()}));
}

// These defaults have no return statement because AccessError throws. A subclass overrides just
// the conversions that make sense for its type.
std::string TField::GetAsString() const { AccessError("String"); }
void TField::SetAsStringValue(std::string_view) { AccessError("String"); }
int64_t TField::GetAsLargeInt() const { AccessError("Integer"); }
void TField::SetAsLargeIntValue(int64_t) { AccessError("Integer"); }
double TField::GetAsFloat() const { AccessError("Float"); }
void TField::SetAsFloatValue(double) { AccessError("Float"); }
TDateTime TField::GetAsDateTime() const { AccessError("DateTime"); }
void TField::SetAsDateTimeValue(TDateTime) { AccessError("DateTime"); }
bool TField::GetAsBoolean() const { AccessError("Boolean"); }
void TField::SetAsBooleanValue(bool) { AccessError("Boolean"); }

TVariant::Bytes TField::GetAsBytes() const {
  // Bytes are taken from the text form, so a field without string access fails here with the
  // "String" message.
  const std::string s = GetAsString();
  return TVariant::Bytes(s.begin(), s.end());
}

void TField::SetAsBytesValue(const TVariant::Bytes& v) {
  SetAsStringValue(std::string_view(reinterpret_cast<const char*>(v.data()), v.size()));
}

int32_t TField::AsInteger() const {
  const int64_t v = GetAsLargeInt();
  // Checked in 64 bits before narrowing: 2147483648 raises the range error instead of wrapping to
  // a negative number.
  if (v < INT32_MIN || v > INT32_MAX) {
    DatabaseError(Format(db::msg::kFieldRange,
                         {IntToStr(v), DisplayName(), IntToStr(INT32_MIN), IntToStr(INT32_MAX)}));
  }
  return static_cast<int32_t>(v);
}

TVariant TField::Value() const {
  // Tested first because a typed getter may return an ordinary value for null, as TDateTimeField
  // does with 0.
  if (IsNull()) return TVariant();
  return GetValue();
}

void TField::SetValue(const TVariant& v) {
  // The variant's type picks the setter, and the field converts or refuses. An empty string goes
  // to SetAsStringValue, not to Clear as in SetTextDefault. The Array case needs no break because
  // AccessError throws.
  switch (v.Type()) {
    case TVarType::Null: Clear(); break;
    case TVarType::Boolean: SetAsBooleanValue(v.AsBoolean()); break;
    case TVarType::Integer: SetAsLargeIntValue(v.AsInt64()); break;
    case TVarType::Double: SetAsFloatValue(v.AsDouble()); break;
    case TVarType::Currency: SetAsCurrencyValue(v.AsDouble()); break;
    case TVarType::DateTime: SetAsDateTimeValue(v.AsDateTime()); break;
    case TVarType::String: SetAsStringValue(v.AsString()); break;
    case TVarType::Bytes: SetAsBytesValue(v.AsBytes()); break;
    case TVarType::Array: AccessError("Array");
  }
}

TVariant TField::StateValue(TDataSetState state) const {
  if (dataset_ == nullptr) no_dataset(*this);
  // The guard lives until the return value has been built, so Value() is read under the requested
  // state.
  TDataSet::TempState guard(*dataset_, state);
  return Value();
}

TVariant TField::OldValue() const { return StateValue(dsOldValue); }

TVariant TField::NewValue() const { return StateValue(dsNewValue); }

// Goes through a variant, so null is copied as null and the two fields may differ in type if this
// one accepts the value.
void TField::Assign(const TField& source) { SetValue(source.Value()); }

void TField::CheckRange(double value, double lo, double hi) const {
  // Both bounds are allowed. NaN fails both comparisons and is therefore reported as out of range.
  if (value >= lo && value <= hi) return;
  DatabaseError(Format(db::msg::kFieldRange,
                       {FloatToStr(value), DisplayName(), FloatToStr(lo), FloatToStr(hi)}));
}

// ---------------------------------------------------------------- text

void TField::GetText(std::string& text, bool) const { text = GetAsString(); }

std::string TField::Text() const {
  std::string text;
  // A handler replaces the default conversion entirely and starts from an empty string. The flag
  // is false here for plain text and true in DisplayText.
  if (OnGetText) {
    OnGetText(const_cast<TField&>(*this), text, false);
  } else {
    GetText(text, false);
  }
  return text;
}

std::string TField::DisplayText() const {
  std::string text;
  if (OnGetText) {
    OnGetText(const_cast<TField&>(*this), text, true);
  } else {
    GetText(text, true);
  }
  return text;
}

void TField::SetText(std::string_view text) {
  if (OnSetText) {
    OnSetText(*this, std::string(text));
  } else {
    SetTextDefault(text);
  }
}

void TField::SetTextDefault(std::string_view text) {
  // Empty text means null, whatever the field type.
  if (text.empty()) {
    Clear();
  } else {
    SetAsStringValue(text);
  }
}

// ---------------------------------------------------------------- TFields

TField& TFields::operator[](int index) const {
  if (index < 0 || index >= Count()) DatabaseError(db::msg::kFieldIndexRange, &dataset_);
  return *fields_[static_cast<size_t>(index)];
}

TField& TFields::Add(std::unique_ptr<TField> field) {
  if (field->FieldName().empty()) DatabaseError(db::msg::kFieldNameMissing, &dataset_);
  // The checks come before any change to the list. If the dataset turns out to be open, an indexed
  // list may keep an empty entry for the name, which lookups treat as not found.
  std::vector<TField*>* const named = EntryForNew(field->FieldName());
  dataset_.CheckInactive();
  // Room is made before the field joins the list, so the later push_back cannot fail and leave a
  // listed field out of the index.
  if (named != nullptr) named->reserve(named->size() + 1);
  fields_.push_back(std::move(field));
  fields_.back()->dataset_ = &dataset_;
  if (named != nullptr)
    named->push_back(fields_.back().get());
  else if (Count() > kSearchedAlong)
    IndexNames();
  return *fields_.back();
}

std::vector<TField*>* TFields::EntryForNew(std::string_view name) {
  const bool indexed = !named_.empty();
  // An indexed list folds the name once for the check and the entry.
  std::vector<TField*>* const named = indexed ? &Named(name) : nullptr;
  if (indexed ? !named->empty() : FindAlong(name) != nullptr)
    DatabaseError(Format(db::msg::kDuplicateFieldName, {name}), &dataset_);
  return named;
}

// Renamed fields may share a name: the first in the list is found first.
TField* TFields::FindAlong(std::string_view name) const {
  for (const auto& f : fields_)
    if (rtl::utf8_fold_equal(f->FieldName(), name)) return f.get();
  return nullptr;
}

// Walks the fields in list order, so each name's entry is ordered too. The map is built aside and
// moved in at the end; if building fails, named_ stays empty and searching one by one still works.
void TFields::IndexNames() {
  std::unordered_map<std::string, std::vector<TField*>> named;
  for (const auto& f : fields_) named[rtl::utf8_fold(f->FieldName())].push_back(f.get());
  named_ = std::move(named);
}

std::unique_ptr<TField> TFields::Remove(TField& field) {
  dataset_.CheckInactive();
  const int i = IndexOf(field);
  // The field is not in this list, so nothing is changed.
  if (i < 0) return nullptr;
  // Must happen while the field still has the name it is filed under. The entry itself may stay
  // behind empty.
  if (!named_.empty()) std::erase(Named(field.FieldName()), &field);
  std::unique_ptr<TField> owned = std::move(fields_[static_cast<size_t>(i)]);
  fields_.erase(fields_.begin() + i);
  owned->dataset_ = nullptr;
  return owned;
}

void TFields::Clear() {
  // The index holds bare pointers to the fields destroyed next.
  named_.clear();
  fields_.clear();
}

// Swapped, not moved: the list and its index keep the memory they had.
void TFields::TakeAll(taken& into) {
  // After the swap this list holds whatever `into` contained, and the clear below destroys those
  // fields.
  into.fields.swap(fields_);
  into.named.swap(named_);
  fields_.clear();
  named_.clear();
  // Out of the list, a field belongs to no dataset: a change of its name
  // then reaches no list of names.
  for (const auto& f : into.fields) f->dataset_ = nullptr;
}

void TFields::PutBack(taken& list) {
  // With fields still present, the swap would move them into `list`, where the clear would destroy
  // them.
  if (!fields_.empty()) throw std::logic_error("TFields::PutBack: the list is not empty");
  fields_.swap(list.fields);
  named_.swap(list.named);
  list.fields.clear();
  list.named.clear();
  for (const auto& f : fields_) f->dataset_ = &dataset_;
}

std::vector<TField*>& TFields::Named(std::string_view name) { return named_[rtl::utf8_fold(name)]; }

void TFields::Renamed(TField& field, std::string_view old_name) {
  // Without an index, searches read the names from the fields themselves, so there is nothing to
  // update.
  if (named_.empty()) return;
  std::erase(Named(old_name), &field);
  // Renamed fields may share a name: the first in the list is found first.
  std::vector<TField*>& after = Named(field.FieldName());
  const int position = IndexOf(field);
  // Inserts by list position: if fields 2 and 9 have the name and field 5 takes it, the entry
  // becomes 2, 5, 9 and a lookup still finds field 2.
  after.insert(std::find_if(after.begin(), after.end(), [&](const TField* f) { return IndexOf(*f) > position; }),
               &field);
}

int TFields::IndexOf(const TField& field) const {
  for (size_t i = 0; i < fields_.size(); ++i) {
    if (fields_[i].get() == &field) return static_cast<int>(i);
  }
  return -1;
}

TField* TFields::FindField(std::string_view name) const {
  if (named_.empty()) return FindAlong(name);
  const auto found = named_.find(rtl::utf8_fold(name));
  // An entry can be empty after a removal or rename, so finding the key is not enough.
  return found == named_.end() || found->second.empty() ? nullptr : found->second.front();
}

TField& TFields::FieldByName(std::string_view name) const { return dataset_.FieldByName(name); }

TField* TFields::FieldByNumber(int field_no) const {
  for (const auto& f : fields_) {
    // The first match in list order wins if several fields have the same number.
    if (f->FieldNo() == field_no) return f.get();
  }
  return nullptr;
}
