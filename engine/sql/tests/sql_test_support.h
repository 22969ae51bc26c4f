#pragma once
// Helpers of the SQL engine tests: a small table of one record that field
// nodes read through the record-source interface, and short ways to parse
// and evaluate a text.

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/foundation/VDRArrays.h"
#include "engine/foundation/VDRCollation.h"
#include "engine/foundation/VDRError.h"
#include "engine/sql/expr/VDRExpression.h"
#include "platform/rtl/Strings.h"

namespace sqltest {

struct column {
  std::string Name;
  TVDRAdvancedFieldType Type;
  int32_t Size = 0;
};

// One record buffer laid out as the engine lays it out: the null bitmap,
// then the fields in order. CLOB texts live beside the buffer.
class test_table : public vdr::record_source {
 public:
  explicit test_table(std::vector<column> Columns) : FColumns(std::move(Columns)) {
    int32_t Offset = static_cast<int32_t>((FColumns.size() + 7) / 8);
    for (size_t k = 0; k < FColumns.size(); ++k) {
      vdr::field_info F;
      F.FieldNo = static_cast<int32_t>(k);
      F.NameInSource = FColumns[k].Name;
      F.FieldType = FColumns[k].Type;
      F.BaseFieldType = AdvancedFieldTypeToBaseFieldType(F.FieldType);
      F.Size = IsBLOBFieldType(F.BaseFieldType) ? 10 : GetDataSizeInMemory(F.BaseFieldType, FColumns[k].Size);
      F.OffsetInBuffer = Offset;
      Offset += F.Size;
      FFields.push_back(F);
    }
    FBuffer.assign(static_cast<size_t>(Offset), 0);
    for (size_t k = 0; k < FFields.size(); ++k) SetNullFlag(true, static_cast<int32_t>(k), FBuffer.data());
  }

  bool FindField(const std::string& FieldName, vdr::field_info& Field) const override {
    for (const auto& F : FFields)
      if (SameText(F.NameInSource, FieldName)) {
        Field = F;
        return true;
      }
    return false;
  }
  const uint8_t* CurrentRecordBuffer() const override { return FBuffer.data(); }
  void ReadTextBlob(const uint8_t*, const vdr::field_info& Field, TVDRVariant& Value) override {
    const std::string& Text = FBlobs[Field.FieldNo];
    if (Field.BaseFieldType == bftWideClob) {
      const std::u16string Wide = Utf8ToWide(Text);
      Value.SetData(Wide.data(), static_cast<int32_t>(Wide.size() * 2), bftWideClob, true);
    } else {
      const std::string Ansi = WideToAnsi(Utf8ToWide(Text));
      Value.SetData(Ansi.data(), static_cast<int32_t>(Ansi.size()), bftClob, true);
    }
  }

  void SetNull(const std::string& Name) { SetNullFlag(true, Field(Name).FieldNo, FBuffer.data()); }
  void Set(const std::string& Name, const TVDRVariant& Value) {
    const vdr::field_info& F = Field(Name);
    if (Value.IsNull()) return SetNull(Name);
    TVDRVariant Converted;
    Converted.Assign(Value, true);
    Converted.Cast(F.BaseFieldType);
    std::fill_n(FBuffer.begin() + F.OffsetInBuffer, F.Size, 0);
    Converted.CopyDataToAddress(FBuffer.data() + F.OffsetInBuffer, F.Size);
    SetNullFlag(false, F.FieldNo, FBuffer.data());
  }
  void SetInt(const std::string& Name, int32_t V) {
    TVDRVariant X;
    X.SetAsInteger(V);
    Set(Name, X);
  }
  void SetText(const std::string& Name, const std::string& Utf8) {
    const vdr::field_info& F = Field(Name);
    if (IsBLOBFieldType(F.BaseFieldType)) {
      FBlobs[F.FieldNo] = Utf8;
      SetNullFlag(Utf8.empty(), F.FieldNo, FBuffer.data());
      return;
    }
    TVDRVariant X;
    X.SetAsWideString(Utf8ToWide(Utf8));
    Set(Name, X);
  }

 private:
  const vdr::field_info& Field(const std::string& Name) const {
    for (const auto& F : FFields)
      if (SameText(F.NameInSource, Name)) return F;
    throw std::runtime_error("no column " + Name);
  }

  std::vector<column> FColumns;
  std::vector<vdr::field_info> FFields;
  std::vector<uint8_t> FBuffer;
  std::map<int32_t, std::string> FBlobs;
};

// A value expression of Sql, parsed and evaluated; Rest receives the text of
// the token where the parse stopped.
class value_of {
 public:
  explicit value_of(const std::string& Sql, vdr::record_source* Cursor = nullptr) : Lexer(Sql, nullptr, false) {
    Lexer.GetNextCommand();
    Expression.ParseForValueExpression(nullptr, Lexer);
    if (Cursor) Expression.AssignCursor(Cursor, nullptr, nullptr);
  }
  TVDRVariant& operator*() {
    TVDRVariant* V = Expression.GetValue(true);
    if (!V) throw std::runtime_error("no value expression");
    return *V;
  }
  TVDRVariant* operator->() { return &**this; }

  TVDRLexer Lexer;
  TVDRExpression Expression;
};

// Three-valued result of a condition: nullopt for null.
inline std::optional<bool> Condition(const std::string& Sql, vdr::record_source* Cursor = nullptr) {
  TVDRExpression E;
  if (Cursor) {
    E.ParseForFilter(Cursor, Sql, false, false);
  } else {
    TVDRLexer L(Sql, nullptr, false);
    L.GetNextCommand();
    E.ParseForBooleanExpression(nullptr, L);
    const TVDRVariant* V = E.GetValue(true);
    if (V->IsNull()) return std::nullopt;
    return V->AsBoolean();
  }
  const TVDRVariant* V = E.GetValue(true);
  if (V->IsNull()) return std::nullopt;
  return V->AsBoolean();
}

// The text of a value as UTF-8, "<null>" for null.
inline std::string Text(const TVDRVariant& V) {
  if (V.IsNull()) return "<null>";
  return WideToUtf8(V.AsWideString());
}

// Runs Action and returns the code and the message (without the code the
// exception appends) of the engine error it raises; code 0 when none.
template <class F>
std::pair<int32_t, std::string> ErrorOf(F Action) {
  try {
    Action();
  } catch (const EVDRException& E) {
    std::string Message = E.what();
    const size_t Suffix = Message.rfind(" - Native error: ");
    return {E.NativeError(), Message.substr(0, Suffix)};
  }
  return {0, ""};
}

inline std::pair<int32_t, std::string> BooleanParseError(const std::string& Sql) {
  return ErrorOf([&] {
    TVDRLexer L(Sql, nullptr, false);
    L.GetNextCommand();
    TVDRExpression E;
    E.ParseForBooleanExpression(nullptr, L);
  });
}

inline std::pair<int32_t, std::string> ValueParseError(const std::string& Sql) {
  return ErrorOf([&] {
    TVDRLexer L(Sql, nullptr, false);
    L.GetNextCommand();
    TVDRExpression E;
    E.ParseForValueExpression(nullptr, L);
  });
}

}  // namespace sqltest
