// The SQL lexer and expression parser on arbitrary text: every input ends in
// a parse tree or an engine error, never in a crash or a hang. Trees without
// fields are evaluated too.

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/foundation/VDRError.h"
#include "engine/sql/expr/VDRExpression.h"

namespace {

// One record with a text, a number and a date column, all null.
class fuzz_record : public vdr::record_source {
 public:
  fuzz_record() : FBuffer(64, 0xFF) {}
  bool FindField(const std::string& FieldName, vdr::field_info& Field) const override {
    static const struct {
      const char* Name;
      TVDRAdvancedFieldType Type;
      int32_t Offset, Size;
    } Columns[] = {{"A", aftString, 1, 11}, {"N", aftInteger, 12, 4}, {"D", aftDate, 16, 4}};
    for (size_t k = 0; k < 3; ++k)
      if (FieldName == Columns[k].Name) {
        Field.FieldNo = static_cast<int32_t>(k);
        Field.NameInSource = Columns[k].Name;
        Field.FieldType = Columns[k].Type;
        Field.BaseFieldType = AdvancedFieldTypeToBaseFieldType(Columns[k].Type);
        Field.OffsetInBuffer = Columns[k].Offset;
        Field.Size = Columns[k].Size;
        return true;
      }
    return false;
  }
  const uint8_t* CurrentRecordBuffer() const override { return FBuffer.data(); }
  void ReadTextBlob(const uint8_t*, const vdr::field_info&, TVDRVariant& Value) override { Value.Clear(bftClob); }

 private:
  std::basic_string<uint8_t> FBuffer;
};

template <class F>
void Guarded(F Action) {
  try {
    Action();
  } catch (const Exception&) {
    // Refusing the text is a correct answer.
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const std::string Text(reinterpret_cast<const char*>(Data), Size);
  TVDRSQLParams Params;
  Params.AddCreated().Name = "p";
  Params.Items(0).SetAsInteger(7);
  Params.AddCreated().Name = "s";
  Params.Items(1).SetAsAnsiString("x");

  Guarded([&] {
    TVDRLexer Lexer(Text, &Params, false);
    while (Lexer.GetNextCommand()) {
      TVDRExpression Condition;
      Guarded([&] {
        Condition.ParseForBooleanExpression(nullptr, Lexer);
        Condition.GetValue(true);
      });
      Lexer.SetCurrentTokenNo(0);
      TVDRExpression Value;
      Guarded([&] {
        Value.ParseForValueExpression(nullptr, Lexer);
        Value.GetDataType();
        Value.GetDataSize();
        Value.GetValue(true);
      });
    }
  });
  fuzz_record Record;
  Guarded([&] {
    TVDRExpression Filter;
    Filter.ParseForFilter(&Record, Text, true, true);
    Filter.GetResult();
  });
  TVDRExpression Default;
  Default.ParseForDefaultValueExpression(Text);
  return 0;
}
