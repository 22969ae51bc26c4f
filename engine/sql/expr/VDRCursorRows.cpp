/*
 * Lets field nodes read a storage cursor's records: it resolves names to positions in the record
 * buffer, exposes the current buffer and loads BLOB texts. FindField fills the description that
 * ReadTextBlob later takes, together with the buffer of the record wanted.
 */
#include "engine/sql/expr/VDRCursorRows.h"

#include <string>

#include "engine/foundation/VDRMemoryManager.h"
#include "engine/foundation/VDRStream.h"
#include "engine/foundation/VDRVariant.h"
#include "engine/storage/tables/VDRCursor.h"
#include "engine/storage/tables/VDRTableData.h"

namespace vdr {

bool cursor_rows::FindField(const std::string& FieldName, field_info& Field) const {
  int32_t FieldNo = FCursor.FFieldDefs.GetDefNumberByName(FieldName);
  if (FieldNo == -1) {
    // The full definitions win; a visible name is tried next and leads back to them by its
    // reference. A visible field that refers to number 5 yields definition 5.
    const int32_t Visible = FCursor.FVisibleFieldDefs.GetDefNumberByName(FieldName);
    if (Visible != -1) FieldNo = FCursor.FVisibleFieldDefs.GetFieldDef(Visible)->FFieldNoReference;
  }
  // Covers both lookups, including a name found in neither; Field is then left unchanged.
  if (FieldNo < 0 || FieldNo >= FCursor.FFieldDefs.GetCount()) return false;
  const TVDRFieldDef& Def = *FCursor.FFieldDefs.GetFieldDef(FieldNo);
  Field.FieldNo = FieldNo;
  Field.NameInSource = Def.FName;
  Field.OffsetInBuffer = Def.FMemoryOffset;
  Field.FieldType = Def.FAdvancedFieldType;
  Field.BaseFieldType = Def.FBaseFieldType;
  Field.Size = Def.FMemoryDataSize;
  Field.Precision = 0;
  return true;
}

const uint8_t* cursor_rows::CurrentRecordBuffer() const { return FCursor.FCurrentRecordBuffer; }

void cursor_rows::ReadTextBlob(const uint8_t* RecordBuffer, const field_info& Field, TVDRVariant& Value) {
  // The table data reads BLOBs of the cursor's current record: lend it the
  // node's buffer for the read.
  uint8_t* Buffer = const_cast<uint8_t*>(RecordBuffer);
  std::unique_ptr<vdr::engine_block> Bytes;
  int64_t Size = 0;
  {
    // Declared before the stream, so the stream is destroyed first, while the buffer is still
    // lent. Bytes lives outside this scope and outlasts both.
    const vdr::lent_record_buffer Lent(FCursor, Buffer);
    std::unique_ptr<TVDRStream> Stream =
        FCursor.FTableData->InternalCreateBlobStream(FCursor, false, Field.FieldNo, bomRead);
    Size = Stream->Size();
    Stream->Seek(0, soBeginning);
    if (Size > 0) {
      Bytes = std::make_unique<vdr::engine_block>(Size);
      Stream->ReadBuffer(Bytes->data(), Size);
    }
  }
  // The text is already in Bytes, so the BLOB cache in the lent buffer can be dropped.
  FCursor.FTableData->ClearBlobsCacheInRecordBuffer(Buffer);
  Value.Clear(Field.BaseFieldType);
  // An empty BLOB has no block to hand over and leaves Value just cleared to the field's type.
  if (Bytes) Value.TakeData(*Bytes, static_cast<int32_t>(Size), Field.BaseFieldType);
}

}  // namespace vdr
