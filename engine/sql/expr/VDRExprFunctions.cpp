/*
 * Evaluates the built-in SQL functions on text, dates, row numbers, autoincrement values and
 * MIME-encoded BLOBs. Each node reads its children, computes into its own Value and returns a
 * reference to it, so a result lasts until the node is read again. GetDataType and GetDataSize
 * describe the result for the same operator, and an operator unknown to a node raises an error.
 * The autoincrement function reaches its table through an opener that must be installed before
 * such a node is built.
 */
#include "engine/sql/expr/VDRExprFunctions.h"

#include <algorithm>

#include "engine/foundation/VDRCollation.h"
#include "engine/foundation/VDRError.h"
#include "engine/foundation/VDRStringFormat.h"
#include "engine/foundation/VDRTextMatch.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Rounding.h"

namespace {

// Used when a SUBSTRING has no length argument and its source reports no size.
constexpr int32_t DefaultSubstringSize = 4096;
// 0001-01-01 and the day after 9999-12-31.
constexpr TDateTime FirstDay = -693593;
constexpr TDateTime AfterLastDay = 2958466;

// A copy of V as text: non-string values become 8-bit text; null stays null.
void CopyAsText(const TVDRVariant& V, TVDRVariant& Text) {
  // The cast is applied to the copy, so the child's own value keeps its type.
  Text.Assign(V, true);
  if (!Text.IsNull() && !Text.IsStringDataType()) Text.Cast(bftVarchar);
}

// Takes in the control characters below the space too, so tabs and line ends are trimmed.
bool IsTrimmed(char16_t c) { return c <= u' '; }

template <class S>
S TrimText(const S& Text, bool Left, bool Right) {
  // Begin and End enclose what is kept. For " ab " trimmed on both sides they stop at 1 and 3,
  // giving two characters from index 1; text of blanks alone makes them meet and gives an empty
  // string.
  size_t Begin = 0;
  size_t End = Text.size();
  if (Left)
    while (Begin < End && IsTrimmed(static_cast<unsigned char>(Text[Begin]))) ++Begin;
  if (Right)
    while (End > Begin && IsTrimmed(static_cast<unsigned char>(Text[End - 1]))) --End;
  return Text.substr(Begin, End - Begin);
}

std::u16string TrimWide(const std::u16string& Text, bool Left, bool Right) {
  size_t Begin = 0;
  size_t End = Text.size();
  if (Left)
    while (Begin < End && IsTrimmed(Text[Begin])) ++Begin;
  if (Right)
    while (End > Begin && IsTrimmed(Text[End - 1])) --End;
  return Text.substr(Begin, End - Begin);
}

// The platform's substring copy: a start below 1 counts as 1.
template <class S>
S CopyText(const S& Text, int32_t Start, int32_t Count) {
  const int64_t From = std::max<int64_t>(Start, 1);
  // This test also protects substr, which throws when the position lies beyond the end. A count
  // that runs too far is cut by substr itself: "abcdef" from 5 for 10 gives "ef", and from 0 for 3
  // gives "abc".
  if (From > static_cast<int64_t>(Text.size()) || Count <= 0) return S();
  return Text.substr(static_cast<size_t>(From - 1), static_cast<size_t>(Count));
}

bool IsTextChange(TVDRDataOperator Op) {
  return Op == doUPPER || Op == doLOWER || Op == doTRIM || Op == doLTRIM || Op == doRTRIM;
}

}  // namespace

// ------------------------------------------------------------- strings

void TVDRExprNodeStringFunction::Concatenate() {
  // Only the first operand is turned into text here; the others go to Add as they are, nulls
  // included.
  CopyAsText(Children[0]->GetDataValue(), Value);
  for (size_t k = 1; k < Children.size(); ++k) Value.Add(Children[k]->GetDataValue());
}

void TVDRExprNodeStringFunction::ChangeText() {
  CopyAsText(Children[0]->GetDataValue(), Value);
  if (Value.IsNull()) return;
  // Each one-sided trim switches off the opposite side, which leaves both on for TRIM. The case
  // changes ignore the flags.
  const bool Left = Operator != doRTRIM;
  const bool Right = Operator != doLTRIM;
  if (Value.IsWideStringDataType()) {
    std::u16string Text = Value.AsWideString();
    if (Operator == doUPPER) Text = WideUpperCase(Text);
    else if (Operator == doLOWER) Text = WideLowerCase(Text);
    else Text = TrimWide(Text, Left, Right);
    Value.SetAsWideString(Text);
    return;
  }
  std::string Text = Value.AsAnsiString();
  // 8-bit text is widened for the case change and converted back, so both kinds of text follow the
  // same case rules.
  if (Operator == doUPPER) Text = WideToAnsi(WideUpperCase(AnsiToWide(Text)));
  else if (Operator == doLOWER) Text = WideToAnsi(WideLowerCase(AnsiToWide(Text)));
  else Text = TrimText(Text, Left, Right);
  Value.SetAsAnsiString(Text);
}

void TVDRExprNodeStringFunction::Length() {
  // The text needs a variant of its own because Value is to hold an integer.
  TVDRVariant Text;
  CopyAsText(Children[0]->GetDataValue(), Text);
  Value.Clear(bftSignedInt32);
  Value.SetAsInteger(Text.IsNull() ? 0 : Text.StrLen());
}

void TVDRExprNodeStringFunction::Position() {
  TVDRVariant Sub;
  TVDRVariant Text;
  CopyAsText(Children[0]->GetDataValue(), Sub);
  CopyAsText(Children[1]->GetDataValue(), Text);
  size_t Found;
  bool Empty;
  // One wide operand is enough to search in wide characters; otherwise both stay 8-bit.
  if (Sub.IsWideStringDataType() || Text.IsWideStringDataType()) {
    const std::u16string S = Sub.AsWideString();
    Empty = S.empty();
    Found = Text.AsWideString().find(S);
  } else {
    const std::string S = Sub.AsAnsiString();
    Empty = S.empty();
    Found = Text.AsAnsiString().find(S);
  }
  Value.Clear(bftSignedInt32);
  // Positions count from 1, with 0 for not found: "c" in "abc" is found at index 2 and gives 3. An
  // empty search text would be found at index 0, so it is set to 0 explicitly.
  Value.SetAsInteger(Empty || Found == std::string::npos ? 0 : static_cast<int32_t>(Found) + 1);
}

void TVDRExprNodeStringFunction::Substring() {
  const TVDRVariant& Start = Children[1]->GetDataValue();
  const TVDRVariant* Length = Children.size() > 2 ? &Children[2]->GetDataValue() : nullptr;
  // A null start or length settles the result before the source text is read. Value is still
  // cleared to the type the node reports.
  if (Start.IsNull() || (Length && Length->IsNull())) {
    Value.Clear(AdvancedFieldTypeToBaseFieldType(GetDataType()));
    return;
  }
  const int32_t From = Start.AsInteger();
  CopyAsText(Children[0]->GetDataValue(), Value);
  if (Value.IsNull()) return;
  // Without a length the whole text length serves as the count, and CopyText cuts the excess:
  // "abcdef" from 3 asks for 6 characters and gets "cdef".
  const int32_t Count = Length ? Length->AsInteger() : Value.StrLen();
  if (Value.IsWideStringDataType())
    Value.SetAsWideString(CopyText(Value.AsWideString(), From, Count));
  else
    Value.SetAsAnsiString(CopyText(Value.AsAnsiString(), From, Count));
}

TVDRVariant& TVDRExprNodeStringFunction::GetDataValue() {
  switch (Operator) {
    case doCONCAT: Concatenate(); break;
    case doLENGTH: Length(); break;
    case doPOS: Position(); break;
    case doSUBSTRING: Substring(); break;
    default:
      // Past this check ChangeText can take whatever is neither UPPER nor LOWER as a trim.
      if (!IsTextChange(Operator)) throw EVDRException(30131, "Unknown operator: '%s'", GetOperatorName(Operator));
      ChangeText();
  }
  return Value;
}

TVDRAdvancedFieldType TVDRExprNodeStringFunction::GetDataType() {
  if (Operator == doLENGTH || Operator == doPOS) return aftInteger;
  if (Operator == doCONCAT) return TVDRExprNode::GetDataType();
  if (!IsTextChange(Operator) && Operator != doSUBSTRING)
    throw EVDRException(30131, "Unknown operator: '%s'", GetOperatorName(Operator));
  const TVDRAdvancedFieldType Arg = Children[0]->GetDataType();
  if (IsStringFieldType(Arg)) return Arg;
  // CLOB arguments yield plain strings of the same character width, since the functions return
  // their text in Value.
  switch (AdvancedFieldTypeToBaseFieldType(Arg)) {
    case bftClob: return aftString;
    case bftWideClob: return aftWideString;
    default: return Arg;
  }
}

int32_t TVDRExprNodeStringFunction::GetDataSize() {
  switch (Operator) {
    case doCONCAT: {
      const TVDRAdvancedFieldType Type = GetDataType();
      int32_t Size = 0;
      // Each operand is brought to the common type before its size is added, so the sizes are
      // comparable: 10 and 20 give 30.
      for (TVDRExprNodePtr& Slot : Children) Size += MakeUniform(Slot, Type)->GetDataSize();
      return Size;
    }
    case doSUBSTRING: {
      // A part is never longer than its source, so the source's size is a sufficient limit when it
      // is known.
      const int32_t Size = Children[0]->GetDataSize();
      if (Size != 0 || !IsStringFieldType(GetDataType())) return Size;
      // The length argument is evaluated here, when the size is asked for, and not only when rows
      // are read.
      return Children.size() > 2 ? Children[2]->GetDataValue().AsInteger() : DefaultSubstringSize;
    }
    case doLENGTH:
    case doPOS: return 0;
    default: return Children[0]->GetDataSize();
  }
}

// ---------------------------------------------------------- dates, times

TVDRExprNodeDateFunction::TVDRExprNodeDateFunction(TVDRDataOperator Op, const std::string& DateFormat)
    : TVDRExprNode(Op) {
  // Other operators leave DateFormater null, so it may be used only under these two.
  if (Op == doTODATE || Op == doTOSTRING) DateFormater = std::make_unique<TDateFormater>(DateFormat);
}

TVDRVariant& TVDRExprNodeDateFunction::GetDataValue() {
  switch (Operator) {
    case doSYSDATE: Value.Clear(bftDateTime); Value.SetAsTDateTime(Now()); break;
    case doCURRENT_DATE: Value.Clear(bftDate); Value.SetAsTDate(Date()); break;
    case doCURRENT_TIME: Value.Clear(bftTime); Value.SetAsTTime(Time()); break;
    case doTODATE: {
      // Clearing comes before the null test, so a null text leaves Value empty but typed.
      Value.Clear(bftDateTime);
      const TVDRVariant& Text = Children[0]->GetDataValue();
      if (Text.IsNull()) break;
      const TDateTime Result = DateFormater->ToDate(WideToUtf8(Text.AsWideString()));
      // The value decides the type: 0.5 has no day part and becomes a time, 45000.0 a date,
      // 45000.5 a full date and time. A result of exactly 0 counts as a time because this test
      // comes first.
      if (Int(Result) == 0) {
        Value.Clear(bftTime);
        Value.SetAsTTime(Result);
      } else if (Frac(Result) == 0) {
        Value.Clear(bftDate);
        Value.SetAsTDate(Result);
      } else {
        Value.SetAsTDateTime(Result);
      }
      break;
    }
    case doTOSTRING: {
      Value.Clear(bftVarchar);
      const TVDRVariant& Source = Children[0]->GetDataValue();
      if (Source.IsNull()) break;
      const TDateTime Moment = Source.AsTDateTime();
      // Only days of the years 1 to 9999 have names and numbers to write.
      if (!(Moment >= FirstDay && Moment < AfterLastDay))
        throw EVDRException(30513, "Date out of range in function '%s'", std::string("TOSTRING"));
      Value.SetAsAnsiString(WideToAnsi(Utf8ToWide(DateFormater->ToString(Moment))));
      break;
    }
    case doEXTRACT: {
      Value.Clear(bftUnsignedInt16);
      const TVDRVariant& Source = Children[0]->GetDataValue();
      if (Source.IsNull()) break;
      // ExtractDateTimeField indexes this array directly: year, month and day in 0 to 2, hour,
      // minute and second in 3 to 5. The enumerators must keep that order. 14:30:05 puts 14, 30
      // and 5 into slots 3 to 5; the milliseconds go to slot 0, which is not read for a time
      // field.
      Word Parts[6] = {};
      if (ExtractDateTimeField >= dtefHour)
        DecodeTime(Source.AsTTime(), Parts[3], Parts[4], Parts[5], Parts[0]);
      else
        DecodeDate(Source.AsTDate(), Parts[0], Parts[1], Parts[2]);
      Value.SetAsWord(Parts[ExtractDateTimeField]);
      break;
    }
    default: throw EVDRException(30130, "Unknown operator: '%s'", GetOperatorName(Operator));
  }
  return Value;
}

TVDRAdvancedFieldType TVDRExprNodeDateFunction::GetDataType() {
  switch (Operator) {
    case doSYSDATE: return aftDateTime;
    case doCURRENT_DATE: return aftDate;
    case doCURRENT_TIME: return aftTime;
    // Taken from the format, as no text has been parsed yet when the type is asked for.
    case doTODATE: return DateFormater->GetDataType();
    case doTOSTRING: return aftString;
    case doEXTRACT: return aftWord;
    default: throw EVDRException(30287, "Unknown operator: '%s'", GetOperatorName(Operator));
  }
}

int32_t TVDRExprNodeDateFunction::GetDataSize() {
  return Operator == doTOSTRING ? DateFormater->GetStringMaxSize() : 0;
}

// -------------------------------------------------------------- system

namespace vdr {
namespace {
autoinc_table_opener& AutoincTableOpener() {
  // A local static is constructed on first use, so an opener can be installed even while other
  // globals are being initialized.
  static autoinc_table_opener Opener;
  return Opener;
}
}  // namespace

// Affects only nodes built afterwards; those already built keep the table they opened.
void set_autoinc_table_opener(autoinc_table_opener Opener) { AutoincTableOpener() = std::move(Opener); }
}  // namespace vdr

TVDRExprNodeSystem::TVDRExprNodeSystem() : TVDRExprNode(doROWNUM) {}

TVDRExprNodeSystem::TVDRExprNodeSystem(const std::string& SessionName, const std::string& DatabaseName,
                                       const std::string& TableName, const std::string& ColumnName, bool InMemory)
    : TVDRExprNode(doLASTAUTOINC) {
  const auto& Opener = vdr::AutoincTableOpener();
  if (!Opener) throw EVDRException(30512, "Table '%s' cannot be opened here", TableName);
  FTable = Opener(SessionName, DatabaseName, TableName, InMemory);
  // The table is tested first, so FindField is not called on a null one. Resolving the column here
  // spares every later read the lookup.
  if (!FTable || !FTable->FindField(ColumnName, FField))
    throw EVDRException(30337, "Field '%s' not found", ColumnName);
}

TVDRVariant& TVDRExprNodeSystem::GetDataValue() {
  switch (Operator) {
    case doROWNUM:
      Value.Clear(bftSignedInt32);
      // Reading advances the counter, so two reads for the same row give two different numbers. A
      // caller that needs the number twice has to keep it.
      Value.SetAsInteger(static_cast<int32_t>(++FRowNumValue));
      break;
    case doLASTAUTOINC:
      Value.Clear(FField.BaseFieldType);
      // The table is asked on each read; only the field's description is kept from construction.
      Value.SetAsInt64(FTable->LastAutoincValue(FField.FieldNo));
      break;
    default: throw EVDRException(30338, "Unknown operator: '%s'", GetOperatorName(Operator));
  }
  return Value;
}

TVDRAdvancedFieldType TVDRExprNodeSystem::GetDataType() {
  switch (Operator) {
    case doROWNUM: return aftInteger;
    case doLASTAUTOINC: return FField.FieldType;
    default: throw EVDRException(30338, "Unknown operator: '%s'", GetOperatorName(Operator));
  }
}

// ---------------------------------------------------------------- BLOB

TVDRExprNodeBlob::TVDRExprNodeBlob(TVDRExprNodePtr Text) : TVDRExprNode(doMIMETOBIN) { AddChild(std::move(Text)); }

TVDRVariant& TVDRExprNodeBlob::GetDataValue() {
  const std::string Text = Children[0]->GetDataValue().AsAnsiString();
  const std::string Bytes = TStringFormat_MIME64().ToStr(Text.data(), static_cast<int64_t>(Text.size()));
  Value.Clear(bftBlob);
  // Empty decoded data leaves Value as a cleared BLOB. Otherwise the bytes are passed with an
  // explicit length, so zero bytes among them do not end the data.
  if (!Bytes.empty()) Value.SetData(Bytes.data(), static_cast<int32_t>(Bytes.size()), bftBlob, true);
  return Value;
}
