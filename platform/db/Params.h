#pragma once
// TParams: the named parameters of an SQL text. ParseSQL finds ":name" in
// the text, outside quoted text, and gives the text with "?" in their place.

#include <string>
#include <string_view>
#include <vector>

#include "platform/db/DBTypes.h"
#include "platform/db/Variant.h"

enum TParamType { ptUnknown, ptInput, ptOutput, ptInputOutput, ptResult };

class TParam {
 public:
  TParam(std::string name, TFieldType type, TParamType param_type)
      : name_(std::move(name)), data_type_(type), param_type_(param_type) {}

  const std::string& Name() const { return name_; }
  TFieldType DataType() const { return data_type_; }
  void SetDataType(TFieldType v) { data_type_ = v; }
  TParamType ParamType() const { return param_type_; }
  void SetParamType(TParamType v) { param_type_ = v; }
  // Set when a value was given by code (not taken from a master record).
  bool Bound() const { return bound_; }
  void SetBound(bool v) { bound_ = v; }

  bool IsNull() const { return value_.IsNull(); }
  void Clear();
  const TVariant& Value() const { return value_; }
  // Takes the value; the data type follows the value's kind when unknown.
  void SetValue(const TVariant& v);

  std::string AsString() const { return value_.AsString(); }
  void SetAsString(std::string_view v) { Set(TVariant(v), ftString); }
  int32_t AsInteger() const { return static_cast<int32_t>(value_.AsInt64()); }
  void SetAsInteger(int32_t v) { Set(TVariant(v), ftInteger); }
  int64_t AsLargeInt() const { return value_.AsInt64(); }
  void SetAsLargeInt(int64_t v) { Set(TVariant(v), ftLargeint); }
  double AsFloat() const { return value_.AsDouble(); }
  void SetAsFloat(double v) { Set(TVariant(v), ftFloat); }
  double AsCurrency() const { return value_.AsDouble(); }
  void SetAsCurrency(double v) { Set(TVariant::FromCurrency(v), ftCurrency); }
  bool AsBoolean() const { return value_.AsBoolean(); }
  void SetAsBoolean(bool v) { Set(TVariant(v), ftBoolean); }
  TDateTime AsDateTime() const { return value_.AsDateTime(); }
  void SetAsDateTime(TDateTime v) { Set(TVariant::FromDateTime(v), ftDateTime); }
  void SetAsDate(TDateTime v) { Set(TVariant::FromDateTime(v), ftDate); }
  void SetAsTime(TDateTime v) { Set(TVariant::FromDateTime(v), ftTime); }
  TVariant::Bytes AsBlob() const { return value_.AsBytes(); }
  // The bytes a BLOB was set to, shared rather than copied; null when the
  // value is not bytes.
  std::shared_ptr<const TVariant::Bytes> SharedBlob() const { return value_.SharedBytesValue(); }
  void SetAsBlob(const TVariant::Bytes& v) { Set(TVariant(v), ftBlob); }
  void SetAsMemo(std::string_view v) { Set(TVariant(v), ftMemo); }

  // Copies name, types, value and bound flag.
  void Assign(const TParam& source) { *this = source; }
  // Value and data type only.
  void AssignValue(const TParam& source);
  // The same, from a parameter about to go: a BLOB's bytes are not copied.
  void AssignValue(TParam&& source);

 private:
  void Set(TVariant v, TFieldType type);

  std::string name_;
  TFieldType data_type_;
  TParamType param_type_;
  TVariant value_;
  bool bound_ = false;
};

class TParams {
 public:
  int Count() const { return static_cast<int>(items_.size()); }
  TParam& operator[](int index);
  const TParam& operator[](int index) const;
  TParam& CreateParam(TFieldType type, std::string name, TParamType param_type);
  void Clear() { items_.clear(); }
  // Case-insensitive: nullptr / EDatabaseError "Parameter 'x' not found".
  TParam* FindParam(std::string_view name);
  TParam& ParamByName(std::string_view name);
  // Values of the same-named parameters of source.
  void AssignValues(const TParams& source);
  // The same, from parameters about to go.
  void AssignValues(TParams&& source);
  // Text with every parameter reference replaced by "?". Quoted text ('...'
  // or "...") is left alone; "::" stands for a colon; a name is letters,
  // digits and "_" or a double-quoted text. With create, one parameter per
  // distinct name (any case) is appended, in order of first appearance.
  std::string ParseSQL(std::string_view sql, bool create);

  auto begin() { return items_.begin(); }
  auto end() { return items_.end(); }

 private:
  std::vector<TParam> items_;
};
