/*
 * Moves field values between record buffers, dataset buffers and variants, and keeps a cursor's
 * view settings: chosen index, projection, range, filter and position. Callers give visible field
 * numbers; the cursor's methods turn each into a physical number through FFieldNoReference,
 * because null flags and memory offsets go by the physical definitions in FFieldDefs. The free
 * functions then work on physical numbers alone. Changing the projection or the range clears the
 * record bitmap, which was built for the view before.
 */
#include "engine/storage/tables/VDRCursor.h"

#include <cstring>
#include <optional>

#include "engine/foundation/VDRArrays.h"
#include "engine/foundation/VDRError.h"
#include "engine/foundation/VDRMemoryManager.h"
#include "engine/foundation/VDRStream.h"
#include "engine/storage/btree/VDRIndex.h"
#include "engine/storage/database/VDRBaseSession.h"
#include "engine/storage/tables/VDRSearchExpression.h"
#include "engine/storage/tables/VDRTableData.h"
#include "platform/rtl/StringList.h"

// Record and key buffers come from MemoryManager, so they have to go back to it; the default
// deleter of unique_ptr would hand them to another allocator.
void vdr_buffer_deleter::operator()(uint8_t* Buffer) const { MemoryManager.FreeAndNillMem(Buffer); }

namespace {

// Each caller passes its own error code with this one text, so the code tells which operation was
// given the bad number.
const char* const InvalidFieldNo = "Invalid field number - FieldNo = %d, FieldCount = %d";

[[noreturn]] void invalid_field_no(int32_t FieldNo, const TVDRFieldDefs& Defs, int32_t Code) {
  throw EVDRException(Code, InvalidFieldNo, FieldNo, Defs.GetCount());
}

// Asked for every value read or written: the check stays in the caller,
// the error's making out of it.
inline void check_field_no(int32_t FieldNo, const TVDRFieldDefs& Defs, int32_t Code) {
  // Valid numbers run from 0 to GetCount() - 1. With 5 fields, 4 passes while 5 and -1 throw; with
  // no fields every number throws.
  if (FieldNo < 0 || FieldNo >= Defs.GetCount()) invalid_field_no(FieldNo, Defs, Code);
}

// Terminating zero of an 8-bit or wide text field's memory form.
int32_t terminator_size(TVDRBaseFieldType Type) {
  if (Type == bftChar || Type == bftVarchar) return 1;
  if (Type == bftWideChar || Type == bftWideVarchar) return 2;
  // Zero stands for a type without a terminator, and the callers use it as the test for "not a
  // text field".
  return 0;
}

}  // namespace

// Works on physical numbers. A null field answers false and leaves Buffer untouched, so the caller
// must look at the result before it reads Buffer.
bool GetFieldData(int32_t FieldNo, const TVDRFieldDefs& FieldDefs, void* Buffer, const uint8_t* RecordBuffer) {
  check_field_no(FieldNo, FieldDefs, 10000);
  if (Buffer == nullptr) throw EVDRException(10001, "Nil pointer occured");
  if (RecordBuffer == nullptr) throw EVDRException(10003, "Nil pointer occured");
  if (CheckNullFlag(FieldNo, RecordBuffer)) return false;
  const TVDRFieldDef& def = *FieldDefs.GetFieldDef(FieldNo);
  // A BLOB field answers true with nothing written to Buffer: here the answer means only that the
  // field is not null.
  if (!def.IsBLOB()) ReadFieldValue(def.FAdvancedFieldType, def.FMemoryDataSize, RecordBuffer + def.FMemoryOffset, Buffer);
  return true;
}

void ReadWidenedFieldValue(TVDRAdvancedFieldType Type, const uint8_t* Data, void* Buffer) {
  switch (Type) {
    case aftShortint: {
      // The byte is read as signed before it is widened, so 0xFF becomes -1 and not 255.
      const int16_t wide = static_cast<int8_t>(Data[0]);
      std::memcpy(Buffer, &wide, sizeof wide);
      break;
    }
    case aftCardinal: {
      uint32_t narrow = 0;
      std::memcpy(&narrow, Data, sizeof narrow);
      // Widened from an unsigned value, so 0xFFFFFFFF becomes 4294967295 and not -1.
      const int64_t wide = narrow;
      std::memcpy(Buffer, &wide, sizeof wide);
      break;
    }
    case aftSingle: {
      float narrow = 0;
      std::memcpy(&narrow, Data, sizeof narrow);
      const double wide = narrow;
      std::memcpy(Buffer, &wide, sizeof wide);
      break;
    }
    case aftExtended: {
      long double extended = 0;
      // The record holds 10 bytes of the value, which can be fewer than a long double takes in
      // memory; the rest of the variable stays zero from its initialisation.
      std::memcpy(&extended, Data, 10);
      const double wide = static_cast<double>(extended);
      std::memcpy(Buffer, &wide, sizeof wide);
      break;
    }
    default:
      break;
  }
}

// The reverse of GetFieldData: the dataset's wider form is narrowed to the record's form. BLOB
// fields are not told apart here, so their default branch copies FMemoryDataSize bytes as for a
// plain field.
void SetFieldData(int32_t FieldNo, const TVDRFieldDefs& FieldDefs, const void* Buffer, uint8_t* RecordBuffer) {
  check_field_no(FieldNo, FieldDefs, 10004);
  if (RecordBuffer == nullptr) throw EVDRException(10003, "Nil pointer occured");
  const TVDRFieldDef& def = *FieldDefs.GetFieldDef(FieldNo);
  const auto* source = static_cast<const uint8_t*>(Buffer);
  const int32_t terminator = terminator_size(def.FBaseFieldType);
  // An empty text is stored as null, just as a null Buffer is. For wide text both bytes of the
  // first character must be zero: 0x41 0x00 is the letter A in little-endian order, not an empty
  // text.
  const bool empty_text = source != nullptr && terminator > 0 &&
                          (terminator == 1 ? source[0] == 0 : (source[0] == 0 && source[1] == 0));
  if (source == nullptr || empty_text) {
    SetNullFlag(true, FieldNo, RecordBuffer);
    return;
  }
  // The flag is cleared before the bytes are written, as a field that was null would otherwise go
  // on reading as null.
  SetNullFlag(false, FieldNo, RecordBuffer);
  uint8_t* data = RecordBuffer + def.FMemoryOffset;
  switch (def.FAdvancedFieldType) {
    case aftShortint: {
      int16_t wide = 0;
      std::memcpy(&wide, source, sizeof wide);
      // Only the low byte is kept, so the dataset's 16-bit value has to lie between -128 and 127
      // to come back unchanged.
      data[0] = static_cast<uint8_t>(static_cast<int8_t>(wide));
      break;
    }
    case aftCardinal: {
      int64_t wide = 0;
      std::memcpy(&wide, source, sizeof wide);
      const auto narrow = static_cast<uint32_t>(wide);
      std::memcpy(data, &narrow, sizeof narrow);
      break;
    }
    case aftSingle: {
      double wide = 0;
      std::memcpy(&wide, source, sizeof wide);
      const auto narrow = static_cast<float>(wide);
      std::memcpy(data, &narrow, sizeof narrow);
      break;
    }
    case aftExtended: {
      double wide = 0;
      std::memcpy(&wide, source, sizeof wide);
      const long double extended = wide;
      std::memcpy(data, &extended, 10);
      break;
    }
    default:
      // Copies the field's full memory size, so for text the source buffer must be that long even
      // when the text in it is shorter.
      std::memcpy(data, source, static_cast<size_t>(def.FMemoryDataSize));
  }
}

bool CompareRecordBuffers(const uint8_t* Buffer1, const uint8_t* Buffer2, int32_t Size) {
  if (Buffer1 == nullptr) throw EVDRException(10122, "Nil pointer occured");
  if (Buffer2 == nullptr) throw EVDRException(10123, "Nil pointer occured");
  // Compares bytes, not values: two records with equal texts but different bytes after the
  // terminators count as different. ClearStringFieldsGarbage zeroes those bytes.
  return std::memcmp(Buffer1, Buffer2, static_cast<size_t>(Size)) == 0;
}

TVDRCursor::TVDRCursor() = default;

// Defined here because the header only forward-declares types its unique_ptr members own, such as
// TVDRIndexPosition, and destroying them needs the full types.
TVDRCursor::~TVDRCursor() = default;

void TVDRCursor::RenameField(const std::string& FieldName, const std::string& NewFieldName) {
  const int32_t no = FFieldDefs.GetDefNumberByName(FieldName);
  if (no == -1) throw EVDRException(30345, "Field '%s' not found", FieldName);
  const int32_t taken = FFieldDefs.GetDefNumberByName(NewFieldName);
  // A new name that finds the field itself is let through; only another field's name is a
  // conflict.
  if (taken != -1 && taken != no)
    throw EVDRException(30346, "Cannot rename field '%s'. Field '%s' already exists", FieldName, NewFieldName);
  // Other cursors may share the definition.
  TVDRMetaObjectDef* def = FFieldDefs.IsShared(no) ? FFieldDefs.Unshare(no) : FFieldDefs.GetDef(no);
  def->FName = vdr::short_string(NewFieldName);
}

void TVDRCursor::SetIndexName(const std::string& Value) {
  FIndexName = Value;
  const TVDRMetaObjectDef* def = FIndexDefs.GetDefByName(Value);
  // An unknown name gives -1, which IsIndexApplied reads as no index, although FIndexName keeps
  // the name that was asked for.
  FIndexID = def == nullptr ? -1 : def->FObjectID;
}

bool TVDRCursor::GetFieldData(int32_t FieldNo, void* Buffer, const uint8_t* RecordBuffer) const {
  check_field_no(FieldNo, FVisibleFieldDefs, 10005);
  // FieldNo counts visible fields. After a projection to the physical fields 4 and 1, visible
  // field 0 reads physical field 4.
  return ::GetFieldData(FVisibleFieldDefs.GetFieldDef(FieldNo)->FFieldNoReference, FFieldDefs, Buffer, RecordBuffer);
}

void TVDRCursor::SetFieldData(int32_t FieldNo, const void* Buffer, uint8_t* RecordBuffer) const {
  check_field_no(FieldNo, FVisibleFieldDefs, 10006);
  ::SetFieldData(FVisibleFieldDefs.GetFieldDef(FieldNo)->FFieldNoReference, FFieldDefs, Buffer, RecordBuffer);
}

// Zeroes what lies behind the terminator of each text field, and the whole data of a null one. In
// an 8-bit field of 11 bytes holding "abc" the scan stops at 3, the terminator moves end to 4, and
// bytes 4 to 10 are cleared. A text without a terminator runs past the field size, so nothing is
// cleared.
void TVDRCursor::ClearStringFieldsGarbage(uint8_t* RecordBuffer) const {
  for (int32_t i = 0; i < FFieldDefs.GetCount(); ++i) {
    const TVDRFieldDef& def = *FFieldDefs.GetFieldDef(i);
    const int32_t unit = terminator_size(def.FBaseFieldType);
    if (unit == 0) continue;
    uint8_t* data = RecordBuffer + def.FMemoryOffset;
    int32_t end = 0;
    if (!CheckNullFlag(i, RecordBuffer)) {
      while (end + unit <= def.FMemoryDataSize && !(data[end] == 0 && (unit == 1 || data[end + 1] == 0))) end += unit;
      end += unit;
    }
    if (end < def.FMemoryDataSize) std::memset(data + end, 0, static_cast<size_t>(def.FMemoryDataSize - end));
  }
}

void TVDRCursor::GetFieldValue(TVDRVariant& Value, int32_t FieldNo, bool DirectAccess) const {
  int32_t physical = FieldNo;
  // DirectAccess means FieldNo is already physical, so the projection is passed by.
  if (DirectAccess) {
    check_field_no(FieldNo, FFieldDefs, 20191);
  } else {
    check_field_no(FieldNo, FVisibleFieldDefs, 10317);
    physical = FVisibleFieldDefs.GetFieldDef(FieldNo)->FFieldNoReference;
  }
  const TVDRFieldDef& def = *FFieldDefs.GetFieldDef(physical);
  if (CheckNullFlag(physical, FCurrentRecordBuffer)) {
    // The null value still gets the field's type, so a caller can ask the type of a null.
    Value.Clear(def.FBaseFieldType);
    return;
  }
  Value.SetData(FCurrentRecordBuffer + def.FMemoryOffset, def.FMemoryDataSize, def.FBaseFieldType, true);
}

void TVDRCursor::SetFieldValue(const TVDRVariant& Value, int32_t FieldNo, bool DirectAccess, uint8_t* RecordBuffer) {
  // Without a buffer of the caller's the change goes into the cursor's current record.
  if (RecordBuffer == nullptr) RecordBuffer = FCurrentRecordBuffer;
  int32_t physical = FieldNo;
  if (DirectAccess) {
    check_field_no(FieldNo, FFieldDefs, 20192);
  } else {
    check_field_no(FieldNo, FVisibleFieldDefs, 20193);
    physical = FVisibleFieldDefs.GetFieldDef(FieldNo)->FFieldNoReference;
  }
  if (Value.IsNull()) {
    SetNullFlag(true, physical, RecordBuffer);
    return;
  }
  const TVDRFieldDef& def = *FFieldDefs.GetFieldDef(physical);
  // A value of the field's own type is copied as it stands: only a value of
  // another type gets a converted copy.
  std::optional<TVDRVariant> cast;
  const TVDRVariant* stored = &Value;
  if (Value.DataType() != def.FBaseFieldType) {
    // The conversion is finished before the record is touched: if the cast throws, the field keeps
    // its old value and null flag.
    cast.emplace(def.FBaseFieldType);
    cast->Assign(Value, true);
    cast->Cast(def.FBaseFieldType);
    stored = &*cast;
  }
  SetNullFlag(false, physical, RecordBuffer);
  uint8_t* data = RecordBuffer + def.FMemoryOffset;
  // Cleared first so that a value shorter than the field leaves no bytes of the former one behind
  // it.
  std::memset(data, 0, static_cast<size_t>(def.FMemoryDataSize));
  std::memcpy(data, stored->pData(), static_cast<size_t>(std::min(stored->DataSize(), def.FMemoryDataSize)));
  // A text longer than the field keeps its terminator.
  const int32_t unit = terminator_size(def.FBaseFieldType);
  if (unit > 0 && stored->DataSize() > def.FMemoryDataSize)
    std::memset(data + def.FMemoryDataSize - unit, 0, static_cast<size_t>(unit));
}

// The caller owns the returned block and must give it back to MemoryManager.
uint8_t* TVDRCursor::AllocateRecordBuffer() const {
  return static_cast<uint8_t*>(MemoryManager.AllocMem(FRecordBufferSize));
}

uint8_t* TVDRCursor::AllocateKeyRecordBuffer() const {
  return static_cast<uint8_t*>(MemoryManager.GetMem(FKeyBufferSize));
}

void TVDRCursor::InternalInitKeyBuffer(uint8_t* RecordBuffer) {
  std::memset(RecordBuffer, 0, static_cast<size_t>(FKeyBufferSize));
  InternalInitRecord(RecordBuffer, false);
}

// Bytes 0 and 1 hold the flags, 2 to 5 the page number and 6 to 7 the item number. The fields are
// copied one by one, so no padding of the id gets in; RestorePosition must keep the same layout.
std::array<uint8_t, 8> TVDRCursor::SavePosition() const {
  std::array<uint8_t, 8> pos{};
  pos[0] = FirstPosition ? 1 : 0;
  pos[1] = LastPosition ? 1 : 0;
  std::memcpy(pos.data() + 2, &CurrentRecordID.PageNo, 4);
  std::memcpy(pos.data() + 6, &CurrentRecordID.ItemNo, 2);
  return pos;
}

void TVDRCursor::RestorePosition(const std::array<uint8_t, 8>& Pos) {
  FirstPosition = Pos[0] != 0;
  LastPosition = Pos[1] != 0;
  std::memcpy(&CurrentRecordID.PageNo, Pos.data() + 2, 4);
  std::memcpy(&CurrentRecordID.ItemNo, Pos.data() + 6, 2);
}

void TVDRCursor::DisableRecordBitmap() {
  if (FRecordBitmap) FRecordBitmap->Clear();
}

void TVDRCursor::ApplyProjection(const TStringList& FieldNamesList, const TStringList& AliasList) {
  if (FieldNamesList.Count() != AliasList.Count())
    throw EVDRException(10321, "Error - different list lengths. L1 = %d, L2 = %d", FieldNamesList.Count(),
                        AliasList.Count());
  if (FieldNamesList.Count() == 0) throw EVDRException(10322, "No fields were specified while setting projection");
  // Built aside and copied to FVisibleFieldDefs only at the end, so an unknown field name leaves
  // the projection in force as it was.
  TVDRFieldDefs visible;
  for (int i = 0; i < FieldNamesList.Count(); ++i) {
    const int32_t physical = FFieldDefs.GetDefNumberByName(FieldNamesList[i]);
    if (physical == -1) throw EVDRException(10323, "Cannot find field %s", FieldNamesList[i]);
    TVDRFieldDef* def = visible.AddCreated();
    def->Assign(*FFieldDefs.GetFieldDef(physical));
    def->FFieldNoReference = physical;
    const std::string alias = AliasList[i];
    if (alias.empty()) continue;
    const auto taken = [&visible](const std::string& candidate) {
      // The last definition is the one being named, so it is left out. A repeated alias gets a
      // number: the second "Total" becomes "Total_1", the third "Total_2".
      for (int32_t j = 0; j + 1 < visible.GetCount(); ++j)
        if (vdr::same_name(visible.GetDef(j)->FName, candidate)) return true;
      return false;
    };
    std::string name = vdr::short_string(alias);
    for (int n = 1; taken(name); ++n) name = vdr::short_string(alias + "_" + std::to_string(n));
    def->FName = name;
  }
  FVisibleFieldDefs.Clear();
  for (int32_t i = 0; i < visible.GetCount(); ++i) FVisibleFieldDefs.AddCreated()->Assign(*visible.GetFieldDef(i));
  DisableRecordBitmap();
}

bool TVDRCursor::IsFilterApplied() const {
  return FFilterExpression != nullptr || FSQLFilterExpression != nullptr || static_cast<bool>(FilterRecord);
}

namespace {
TVDRRecordBuffer copy_key(const uint8_t* Source, int32_t Size) {
  // A null source stays null, which stands for an open end of the range.
  if (Source == nullptr) return nullptr;
  TVDRRecordBuffer copy(static_cast<uint8_t*>(MemoryManager.GetMem(Size)));
  std::memcpy(copy.get(), Source, static_cast<size_t>(Size));
  return copy;
}
}  // namespace

void TVDRCursor::ApplyRange(const uint8_t* StartBuffer, const uint8_t* EndBuffer, int32_t StartKeyFieldCount,
                            int32_t EndKeyFieldCount, bool StartExclusive, bool EndExclusive) {
  // The copies belong to the cursor, so the caller may free its buffers afterwards. Each buffer
  // passed must hold FKeyBufferSize bytes, whatever the field counts say.
  FRangeStartBuffer = copy_key(StartBuffer, FKeyBufferSize);
  FRangeEndBuffer = copy_key(EndBuffer, FKeyBufferSize);
  FRangeStartKeyFieldCount = StartKeyFieldCount;
  FRangeEndKeyFieldCount = EndKeyFieldCount;
  FRangeStartExclusive = StartExclusive;
  FRangeEndExclusive = EndExclusive;
  DisableRecordBitmap();
}

void TVDRCursor::ResetRange() {
  // Dropping the two buffers is enough: IsRangeApplied looks at them alone, and the field counts
  // and flags are set anew by the next ApplyRange.
  FRangeStartBuffer.reset();
  FRangeEndBuffer.reset();
  DisableRecordBitmap();
}

void TVDRCursor::SetSQLFilter(vdr::search_expression* FilterExpr, TVDRAO* ParentQueryAO, TVDRCursor* ParentCursor) {
  // The pointers are borrowed, unlike FFilterExpression which the cursor owns, so they must stay
  // valid until they are replaced.
  FSQLFilterExpression = FilterExpr;
  FSQLFilterParentQueryAO = ParentQueryAO;
  FSQLFilterParentCursor = ParentCursor;
}

// A cursor without a session answers -2, the number the disk table data uses for the engine's own
// work.
int32_t TVDRCursor::GetSessionID() const { return FSession != nullptr ? FSession->FSessionID : -2; }

TVDRPageItemID TVDRCursor::GetBookmark(const uint8_t* RecordBuffer) const {
  TVDRPageItemID id;
  // The id takes 6 bytes at FBookmarkOffset, 4 for the page and 2 for the item. They are copied
  // with memcpy because the offset need not be aligned for an integer.
  std::memcpy(&id.PageNo, RecordBuffer + FBookmarkOffset, 4);
  std::memcpy(&id.ItemNo, RecordBuffer + FBookmarkOffset + 4, 2);
  return id;
}

void TVDRCursor::SetBookmark(uint8_t* RecordBuffer, const TVDRPageItemID& RecordID) const {
  std::memcpy(RecordBuffer + FBookmarkOffset, &RecordID.PageNo, 4);
  std::memcpy(RecordBuffer + FBookmarkOffset + 4, &RecordID.ItemNo, 2);
}
