/*
 * Handles one named table as a dataset: its structure, its order, key searches, ranges and the
 * link to a master. Apart from RenameField, which opens the dataset itself, work on a closed table
 * runs on a private cursor from NewCursor while a usage flag is set; an open table is reached
 * through Handle(). Searches, ranges and the master link write values through the dataset's fields
 * into key buffers, which are then handed to the cursor. Keys are laid out by the active index, so
 * an index must be chosen before a key is filled. The index lists are copies of the cursor's
 * definitions, and a stamp tells whether they are still current.
 */
#include "engine/access/VDRTable.h"

#include <cstring>

#include "engine/access/VDRLocalEngine.h"
#include "engine/access/VDRLocalSession.h"
#include "engine/access/VDRMain.h"
#include "engine/foundation/VDRError.h"
#include "engine/foundation/VDRSQLTypeTable.h"
#include "engine/foundation/VDRTypes.h"
#include "engine/storage/file/VDRTableLocks.h"
#include "engine/storage/tables/VDRTableData.h"
#include "engine/storage/tables/VDRSearchExpression.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Strings.h"

namespace {

constexpr const char* kInTransaction = "Cannot perform '%s' operation on a database in a transaction";
constexpr const char* kNilPointer = "Nil pointer occured";
// Passed to LockTable with the same delay: a shared lock gets 900 tries, an exclusive one gives up
// after 50.
constexpr int32_t kSharedLockTries = 900;
constexpr int32_t kExclusiveLockTries = 50;
constexpr int32_t kLockDelay = 100;

constexpr int32_t kDefaultMaxIndexedSize = 20;

}  // namespace

// The link's callbacks hold this object's address, so the table must stay where it was
// constructed.
TVDRTable::TVDRTable() : FMasterLink(*this) {
  FMasterLink.OnMasterChange = [this] { MasterChanged(); };
  FMasterLink.OnMasterDisable = [this] { MasterDisabled(); };
}

// Closing here, and not in a base destructor, happens while the members and overrides of this
// class still exist. It runs through Quietly because an exception leaving a destructor would end
// the program.
TVDRTable::~TVDRTable() {
  Destroying();
  Quietly([this] { Close(); });
}

// Setting the name it already has returns before the check, so that is allowed on an open table
// too.
void TVDRTable::SetTableName(const std::string& Value) {
  if (Value == FTableName) return;
  CheckInactive();
  FTableName = Value;
  DataEvent(dePropertyChange, 0);
}

// Turning the flag on also moves the table to the "TEMP" database; turning it off leaves the
// database name as it is.
void TVDRTable::SetTemporary(bool Value) {
  CheckInactive();
  FTemporary = Value;
  if (Value) SetDatabaseName("TEMP");
}

void TVDRTable::CheckBlankTableName() const {
  if (Trim(FTableName).empty()) DatabaseError("Missing TableName property", this);
}

// False also covers a database that could not be asked, since a standard exception is swallowed
// here. Without an attached database, flag 4 is set first: the next line dereferences FDatabase
// and relies on that call to provide it.
bool TVDRTable::Exists() {
  if (DatabaseName().empty()) return false;
  try {
    if (FDatabase != nullptr) return FDatabase->TableExists(FTableName);
    SetDBFlag(4, true);
    const bool exists = FDatabase->TableExists(FTableName);
    SetDBFlag(4, false);
    return exists;
  } catch (const std::exception&) {
    SetDBFlag(4, false);
    return false;
  }
}

// ---------------------------------------------------------------- cursors

std::unique_ptr<TVDRLocalCursor> TVDRTable::NewCursor(bool Exclusive) const {
  // FDatabase must be attached by now, so callers that work on a closed table set a usage flag
  // first. The cursor gets its settings here but is not opened.
  auto cursor = std::make_unique<TVDRLocalCursor>();
  cursor->FSession = FDatabase->Handle();
  cursor->FTableName = FTableName;
  cursor->FExclusive = Exclusive;
  cursor->FInMemory = InMemory();
  cursor->FTemporary = FTemporary;
  // In-memory tables do without temporary files in either case. Otherwise the table's own setting
  // counts in a temporary database, and the database's setting in another one.
  cursor->FDisableTempFiles =
      InMemory() || (FDatabase->Temporary() ? FDisableTempFiles : FDatabase->DisableTempFiles());
  cursor->FIsRepairing = FIsRepairing;
  return cursor;
}

// Gives no cursor when an external handle was supplied. Otherwise the order matters: the cursor is
// opened, the index lists are filled from it, and only then can the wanted index be looked up in
// them.
std::unique_ptr<TVDRCursor> TVDRTable::CreateHandle() {
  CheckBlankTableName();
  if (FExternalHandle != nullptr) return nullptr;
  std::unique_ptr<TVDRLocalCursor> cursor = NewCursor(FExclusive);
  cursor->FReadOnly = ReadOnly() || FDatabase->ReadOnly();
  cursor->OpenTableByFieldDefs(*FVDRFieldDefs, *FVDRIndexDefs, *FVDRConstraintDefs);
  // The table takes over the cursor's flag, so a table in a read-only database becomes read only
  // itself.
  SetReadOnly(cursor->FReadOnly);
  // A restructure or copy of the table starts from the indexes it has, as
  // the cursor took them from the table while it opened.
  FillIndexDefs(*cursor, cursor->FIndexDefs);
  // The cursor is not yet Handle(), so FillIndexDefs left the stamp at 0. IndexNamed therefore
  // reads the lists just filled, where ResolveIndex would fill them a second time.
  const std::string index = IndexNamed(*cursor, FIndexName, FFieldsIndex);
  if (!index.empty()) cursor->SetIndexName(index);
  return cursor;
}

// A table opened exclusively, under repair or tied to a master source is not parked; the base
// class may refuse for reasons of its own.
bool TVDRTable::MayPark() const {
  return Handle() != nullptr && !FExclusive && !FIsRepairing && FMasterLink.DataSource() == nullptr &&
         TVDRDataSet::MayPark();
}

bool TVDRTable::Park() {
  if (!MayPark()) return false;
  TVDRCursor* cursor = Handle();
  // The cursor is asked as well as FIndexName, because it can have an index applied while the name
  // here is empty. GetIndexInfo then brings the index field data in line with the natural order.
  if (!FIndexName.empty() || cursor->IsIndexApplied()) {
    cursor->SetIndexName({});
    FIndexName.clear();
    FFieldsIndex = false;
    GetIndexInfo();
  }
  ParkCursor();
  return true;
}

// The flag goes up before NewCursor, which needs the database's handle. The cursor lives inside
// the try block, so it is destroyed before the flag is cleared, whether Operation returns or
// throws.
void TVDRTable::WithTableCursor(bool Exclusive, const std::function<void(TVDRLocalCursor&)>& Operation) {
  SetDBFlag(3, true);
  try {
    std::unique_ptr<TVDRLocalCursor> cursor = NewCursor(Exclusive);
    Operation(*cursor);
  } catch (...) {
    SetDBFlag(3, false);
    throw;
  }
  SetDBFlag(3, false);
}

// Needs an attached database, so callers set a usage flag or open the table before asking.
void TVDRTable::CheckNotInTransaction(int32_t NativeError, const char* Operation) const {
  if (FDatabase->Handle()->FInTransaction) throw EVDRException(NativeError, kInTransaction, Operation);
}

// ---------------------------------------------------------------- structure

void TVDRTable::CheckAdvFieldDefs() const {
  // Stops at the first bad definition. Callers run the automatic corrections first, so what fails
  // here could not be corrected.
  for (int32_t i = 0; i < FAdvFieldDefs.GetCount(); ++i) {
    const TVDRAdvFieldDef& def = FAdvFieldDefs.GetDef(i);
    if (def.FName.empty()) throw EVDRException(30499, "Missing field name. FieldNo=%d, table '%s'", i, FTableName);
    // A type that takes a size is refused with size 0 or below; for other types the size is not
    // looked at.
    if (AdvancedFieldTypeHasSize(def.FDataType) && def.FSize <= 0) {
      throw EVDRException(30453, "Cannot create table '%s' with field: %s %s(%d)", FTableName, def.FName,
                          AdvancedFieldTypeSQLName(def.FDataType), def.FSize);
    }
    // The mode matters just for compressed BLOBs: with caNone a mode of 0 passes, with another
    // algorithm 0 and 10 both fail while 1 to 9 pass.
    if (IsAdvBLOBType(def.FDataType) && def.FBLOBCompressionAlgorithm != TCompressionAlgorithm::caNone &&
        (def.FBLOBCompressionMode == 0 || def.FBLOBCompressionMode > 9))
      throw EVDRException(20257,
                          "Invalid BlobCompressionMode (must be in 1..9 range) for blob field '%s'. Cannot create "
                          "table '%s'",
                          def.FName, FTableName);
  }
}

// Fields that are not data fields, such as calculated ones, have no column and are skipped. A
// definition already present under the same name is kept, which also makes a repeated call
// harmless.
void TVDRTable::AddFieldDefsOfPersistentFields() {
  for (int i = 0; i < FieldCount(); ++i) {
    const TField& field = Fields()[i];
    if (field.FieldKind() == fkData && FieldDefs().Find(field.FieldName()) == nullptr)
      FieldDefs().Add(field.FieldName(), field.DataType(), field.Size(), field.Required());
  }
}

void TVDRTable::AutoCorrectAdvFieldDefs() {
  for (int32_t i = 0; i < FAdvFieldDefs.GetCount(); ++i) AutoCorrectAdvFieldDef(FAdvFieldDefs.GetDef(i), kGuidFieldSize);
}

// A column without an indexed size its type can use takes the default;
// the engine's definitions are made on the way, so that each index is read
// from its text once.
void TVDRTable::AutoCorrectAdvIndexDefs(TVDRIndexDefs& made) {
  for (int32_t i = 0; i < FAdvIndexDefs.GetCount(); ++i) {
    TVDRAdvIndexDef& index = FAdvIndexDefs.GetDef(i);
    // The list made owns the new definition; def only refers to it while it is filled and
    // corrected.
    TVDRIndexDef& def = *made.AddCreated();
    ConvertAdvIndexDefToVDRIndexDef(index, def, FieldDefs());
    bool changed = false;
    for (TVDRIndexColumn& column : def.FIndexColumns) {
      const TVDRAdvFieldDef* field = FAdvFieldDefs.Find(column.FFieldName);
      // A column whose field is not among the definitions counts as sized, so a positive size
      // given for it is kept.
      const bool sized = field == nullptr || IsAdvSizedType(field->FDataType);
      if (column.FMaxIndexedSize > 0 && sized) continue;
      // The index is written back only when a size really changes. A column with size 0 becomes 20
      // and counts as a change; one of an unsized type that already has 20 does not.
      changed = changed || column.FMaxIndexedSize != kDefaultMaxIndexedSize;
      column.FMaxIndexedSize = kDefaultMaxIndexedSize;
    }
    if (changed) ConvertVDRIndexDefToAdvIndexDef(def, index);
  }
}

// Brings three forms of the definitions into line before the file is made: the plain ones, the
// advanced ones and the engine's. Advanced definitions win where there are any; otherwise they are
// derived from the plain ones. Fields and indexes decide this separately, so advanced fields can
// go with plain indexes.
void TVDRTable::CreateTable() {
  CheckInactive();
  CheckBlankTableName();
  WithTableCursor(true, [this](TVDRLocalCursor& cursor) {
    AddFieldDefsOfPersistentFields();
    if (FAdvFieldDefs.GetCount() == 0) {
      AutoCorrectFieldDefs();
      ConvertFieldDefsToAdvFieldDefs(FieldDefs(), FAdvFieldDefs);
      CheckAdvFieldDefs();
    } else {
      AutoCorrectAdvFieldDefs();
      CheckAdvFieldDefs();
      ConvertAdvFieldDefsToFieldDefs(FAdvFieldDefs, FieldDefs());
    }
    if (FAdvIndexDefs.GetCount() == 0) ConvertIndexDefsToAdvIndexDefs(FIndexDefs, FAdvIndexDefs);
    else ConvertAdvIndexDefsToIndexDefs(FAdvIndexDefs, FIndexDefs);
    TVDRIndexDefs indexes;
    // Runs after both conversions above, since it reads the advanced indexes and looks their
    // columns up in FieldDefs().
    AutoCorrectAdvIndexDefs(indexes);
    FVDRIndexDefs->Clear();
    FVDRFieldDefs->Clear();
    FVDRConstraintDefs->Clear();
    // The corrected indexes go in before the fields are converted, because that conversion is
    // given the index and constraint lists along with the field list.
    FVDRIndexDefs->Share(indexes);
    ConvertAdvFieldDefsToVDRFieldDefs(FAdvFieldDefs, *FVDRFieldDefs, *FVDRIndexDefs, FTemporary, *FVDRConstraintDefs);
    // Tested inside the operation, where flag 3 is set and the database handle can be used. The
    // definitions have been converted by then, so they stay filled when this throws.
    CheckNotInTransaction(20182, "CreateTable");
    cursor.CreateTable(*FVDRFieldDefs, *FVDRIndexDefs, *FVDRConstraintDefs);
  });
}

// Closes an open table itself, unlike CreateTable, EmptyTable and RenameTable, which insist on a
// closed one.
void TVDRTable::DeleteTable() {
  if (Active()) Close();
  CheckBlankTableName();
  WithTableCursor(true, [this](TVDRLocalCursor& cursor) {
    CheckNotInTransaction(20183, "DeleteTable");
    cursor.DeleteTable();
  });
}

void TVDRTable::EmptyTable() {
  CheckInactive();
  CheckBlankTableName();
  WithTableCursor(true, [](TVDRLocalCursor& cursor) { cursor.EmptyTable(); });
}

void TVDRTable::RenameTable(const std::string& NewTableName) {
  CheckInactive();
  CheckBlankTableName();
  // A table renamed to a blank name could never be opened again.
  if (Trim(NewTableName).empty()) DatabaseError("Missing TableName property", this);
  WithTableCursor(true, [this, &NewTableName](TVDRLocalCursor& cursor) {
    CheckNotInTransaction(20181, "RenameTable");
    cursor.RenameTable(NewTableName);
  });
  // Reached only after the rename succeeded, so a failure keeps the old name. The member is set
  // directly, without the property event of SetTableName.
  FTableName = NewTableName;
}

void TVDRTable::RenameField(const std::string& FieldName, const std::string& NewFieldName) {
  CheckInactive();
  const bool exclusive = FExclusive;
  // CreateHandle passes FExclusive to the cursor, so it is raised just for this Open. The caller's
  // setting is put back after closing, on success and on failure.
  FExclusive = true;
  try {
    Open();
    CheckNotInTransaction(20179, "RenameField");
    Handle()->RenameField(FieldName, NewFieldName);
  } catch (...) {
    Close();
    FExclusive = exclusive;
    throw;
  }
  Close();
  FExclusive = exclusive;
}

bool TVDRTable::IsRecordLocked() {
  if (Handle() == nullptr) return false;
  // The cursor is pointed at the dataset's active record first, as its own current buffer may be a
  // different one.
  Handle()->FCurrentRecordBuffer = GetActiveRecordBuffer();
  return Handle()->IsRecordLocked();
}

// Cursor(n) gives the open cursor, or fails with native error n when the table is closed; the same
// pattern serves the methods below.
int64_t TVDRTable::LastAutoincValue(int32_t FieldIndex) { return Cursor(10005).LastAutoincValue(FieldIndex); }

int64_t TVDRTable::LastAutoincValue(const std::string& FieldName) {
  return LastAutoincValue(FieldByName(FieldName).Index());
}

void TVDRTable::ValidateAndRepairMostUpdatedAndRecordPageIndex() {
  SetDBFlag(11, true);
  // Must be set before NewCursor, which copies it into the cursor. Opening that cursor is the
  // whole repair; it is destroyed at the end of the try block, before the flags are reset.
  FIsRepairing = true;
  try {
    CheckBlankTableName();
    std::unique_ptr<TVDRLocalCursor> cursor = NewCursor(FExclusive);
    cursor->OpenTableByFieldDefs(*FVDRFieldDefs, *FVDRIndexDefs, *FVDRConstraintDefs);
  } catch (...) {
    FIsRepairing = false;
    SetDBFlag(11, false);
    throw;
  }
  FIsRepairing = false;
  SetDBFlag(11, false);
}

// ---------------------------------------------------------------- order

void TVDRTable::FillIndexDefs(const TVDRCursor& From, const TVDRIndexDefs& Indexes) {
  // Zeroed first, so that a conversion that throws halfway leaves the lists marked as not current.
  FIndexDefsStamp = 0;
  FAdvIndexDefs.Clear();
  ConvertVDRIndexDefsToAdvIndexDefs(Indexes, FAdvIndexDefs);
  FIndexDefs.Clear();
  ConvertAdvIndexDefsToIndexDefs(FAdvIndexDefs, FIndexDefs);
  FRestructureIndexDefs.Assign(FAdvIndexDefs, false);
  FIndexDefs.SetUpdated(true);
  // A stamp is taken only for the dataset's own open cursor. Lists filled from a private cursor
  // keep 0 and are filled again at the next ResolveIndex.
  if (&From == Handle() && From.FTableData != nullptr) FIndexDefsStamp = From.FTableData->DefinitionsStamp();
}

bool TVDRTable::IndexDefsCurrent(const TVDRCursor& Cursor) const {
  return FIndexDefsStamp != 0 && &Cursor == Handle() && Cursor.FTableData != nullptr &&
         Cursor.FTableData->DefinitionsStamp() == FIndexDefsStamp;
}

// A closed table is opened on a cursor of its own for the question.
void TVDRTable::UpdateIndexDefs() {
  // The open cursor is asked through GetIndexDefs; a closed table uses the definitions its private
  // cursor loaded while opening.
  if (Handle() != nullptr) {
    FillIndexDefs(*Handle(), Handle()->GetIndexDefs());
    return;
  }
  CheckBlankTableName();
  SetDBFlag(5, true);
  try {
    std::unique_ptr<TVDRLocalCursor> cursor = NewCursor(FExclusive);
    cursor->OpenTableByFieldDefs(*FVDRFieldDefs, *FVDRIndexDefs, *FVDRConstraintDefs);
    FillIndexDefs(*cursor, cursor->FIndexDefs);
  } catch (...) {
    SetDBFlag(5, false);
    throw;
  }
  SetDBFlag(5, false);
}

int32_t TVDRTable::GetIndexFieldCount() const { return FIndexFieldCount; }

TField& TVDRTable::GetIndexField(int32_t Index) {
  if (Index < 0 || Index >= FIndexFieldCount) DatabaseError("Field index out of range", this);
  // The map holds field numbers, which start at 1, while Index starts at 0. With a map of 3, 1 an
  // Index of 0 means field number 3, whose definition is FieldDefs()[2]. The error below is for an
  // index column the dataset has no field for.
  const int16_t field_no = FIndexFieldMap[static_cast<size_t>(Index)];
  for (int i = 0; i < FieldCount(); ++i)
    if (Fields()[i].FieldNo() == field_no) return Fields()[i];
  DatabaseError(Format("Cannot access index field '%s'", {FieldDefs()[field_no - 1].Name()}), this);
}

void TVDRTable::SetIndexField(int32_t Index, const TVariant& Value) { GetIndexField(Index).SetValue(Value); }

std::string TVDRTable::ResolveIndex(TVDRCursor& Cursor, const std::string& Value, bool FieldsIndex) {
  if (Value.empty()) return {};
  // A table component the SQL engine takes from its pool picks an index in
  // every statement; copying the definitions each time was most of it.
  if (!IndexDefsCurrent(Cursor)) FillIndexDefs(Cursor, Cursor.GetIndexDefs());
  return IndexNamed(Cursor, Value, FieldsIndex);
}

// A field list is searched in FIndexDefs, which must have been filled before; a name is checked
// against the cursor's definitions and fails with 10325 when unknown. An empty value means natural
// order.
std::string TVDRTable::IndexNamed(const TVDRCursor& Cursor, const std::string& Value, bool FieldsIndex) {
  if (Value.empty()) return {};
  if (FieldsIndex) return FIndexDefs.FindIndexForFields(Value).Name();
  if (Cursor.FIndexDefs.GetIndexDefByName(Value) == nullptr) throw EVDRException(10325, "Cannot find index %s", Value);
  return Value;
}

// On an open table the index is resolved and switched before the names are stored, so an unknown
// index leaves the old setting. On a closed table the value is merely stored and gets checked in
// CreateHandle.
void TVDRTable::SetIndex(const std::string& Value, bool FieldsIndex) {
  if (Active()) CheckBrowseMode();
  if (Value == FIndexName && FieldsIndex == FFieldsIndex) return;
  if (Active()) {
    SwitchToIndex(ResolveIndex(*Handle(), Value, FieldsIndex));
    // The key fields differ under the new index, so a range from the master link has to be built
    // again for them.
    PrepareCursor();
  }
  FIndexName = Value;
  FFieldsIndex = FieldsIndex;
  if (Active()) Resync(0);
}

void TVDRTable::AddIndex(const std::string& Name, const std::string& Fields, TIndexOptions Options,
                         const std::string& DescFields, const std::string& CaseInsFields) {
  if (Name.empty()) throw EVDRException(20046, "Invalid index name '%s'", Name);
  if (Fields.empty()) throw EVDRException(20047, "Cannot find index field '%s'", Fields);
  const bool open = Handle() != nullptr;
  if (open) {
    CheckBrowseMode();
    CursorPosChanged();
  } else {
    // A closed table may not have its field definitions yet, and FillVDRIndexDef below needs them.
    InitFieldDefs();
  }
  SetDBFlag(5, true);
  try {
    // Owns the private cursor for a closed table and stays empty for an open one, where the
    // dataset's cursor is used. It ends with the try block, before flag 5 is cleared.
    std::unique_ptr<TVDRLocalCursor> own;
    TVDRCursor* cursor = Handle();
    if (!open) {
      own = NewCursor(false);
      own->OpenTableByFieldDefs(*FVDRFieldDefs, *FVDRIndexDefs, *FVDRConstraintDefs);
      cursor = own.get();
    }
    CheckNotInTransaction(20175, "AddIndex");
    TVDRIndexDef def;
    FillVDRIndexDef(def, Name, Fields, Options, false, DescFields, CaseInsFields, "", FieldDefs());
    cursor->InternalInitFieldDefs();
    // The cursor need not have been opened exclusively, so the table is locked for the change
    // itself. When 50 tries fail, this throws before the index is added.
    if (!cursor->LockTable(ltX, kExclusiveLockTries, kLockDelay, false))
      throw EVDRException(20228, "Cannot access table '%s' in exclusive mode. Table is open by another user",
                          FTableName);
    try {
      cursor->AddIndex(def);
    } catch (...) {
      // Released here and after success, so a failed AddIndex does not leave the table locked for
      // others.
      cursor->UnlockTable(ltX, true);
      throw;
    }
    cursor->UnlockTable(ltX, true);
  } catch (...) {
    SetDBFlag(5, false);
    throw;
  }
  SetDBFlag(5, false);
}

void TVDRTable::DeleteIndex(const std::string& Name) {
  DropIndexes(20177, "DeleteIndex", [&Name](TVDRCursor& cursor) { cursor.DeleteIndex(Name); });
}

void TVDRTable::DeleteAllIndexes() {
  DropIndexes(20178, "DeleteAllIndexes", [](TVDRCursor& cursor) { cursor.DeleteAllIndexes(); });
}

// Shared frame of both delete methods: Drop gets the open cursor, or a private one opened for a
// closed table. NativeError and Operation serve the refusal during a transaction.
void TVDRTable::DropIndexes(int32_t NativeError, const char* Operation,
                            const std::function<void(TVDRCursor&)>& Drop) {
  const bool open = Handle() != nullptr;
  if (open) {
    CheckBrowseMode();
    CursorPosChanged();
  }
  SetDBFlag(5, true);
  try {
    std::unique_ptr<TVDRLocalCursor> own;
    TVDRCursor* cursor = Handle();
    if (!open) {
      own = NewCursor(false);
      own->OpenTableByFieldDefs(*FVDRFieldDefs, *FVDRIndexDefs, *FVDRConstraintDefs);
      cursor = own.get();
    }
    CheckNotInTransaction(NativeError, Operation);
    cursor->InternalInitFieldDefs();
    Drop(*cursor);
  } catch (...) {
    SetDBFlag(5, false);
    throw;
  }
  SetDBFlag(5, false);
}

// ---------------------------------------------------------------- keys

std::vector<TField*> TVDRTable::IndexFields() {
  // Follows the order of the map, not that of the dataset. An index column without a dataset field
  // is left out, so the list can be shorter than FIndexFieldCount.
  std::vector<TField*> fields;
  for (const int16_t no : FIndexFieldMap)
    for (int i = 0; i < FieldCount(); ++i)
      if (Fields()[i].FieldNo() == no) fields.push_back(&Fields()[i]);
  return fields;
}

// Lets the fields do the conversion: in state dsSetKey their values go to FKeyBuffer, which is
// pointed at Buffer for the time being. State and pointer are restored on both paths, so a key
// being edited is not disturbed.
void TVDRTable::SetKeyFieldsFrom(uint8_t* Buffer, const std::vector<TField*>& Fields,
                                 const std::vector<TVariant>& Values) {
  const TDataSetState saved = SetTempState(dsSetKey);
  uint8_t* edited = FKeyBuffer;
  FKeyBuffer = Buffer;
  try {
    InitKeyBuffer(Buffer);
    for (size_t i = 0; i < Values.size() && i < Fields.size(); ++i) Fields[i]->SetValue(Values[i]);
    // Surplus values are ignored. Two values on a three-field index store 2; an empty list stores
    // 0, which KeyFieldCountFor reads as the full index.
    SetKeyFieldCountOf(Buffer, static_cast<int32_t>(std::min(Values.size(), Fields.size())));
    KeyModified(Buffer) = Modified();
  } catch (...) {
    FKeyBuffer = edited;
    RestoreState(saved);
    throw;
  }
  FKeyBuffer = edited;
  RestoreState(saved);
}

void TVDRTable::SetKeyFields(TVDRKeyIndex Index, const std::vector<TVariant>& Values) {
  // Called just to fail on a closed table before the index fields are looked at.
  Cursor(10289);
  if (FIndexFieldCount == 0) DatabaseError("No index currently active", this);
  const std::vector<TField*> fields = IndexFields();
  SetKeyFieldsFrom(KeyBuffer(Index), fields, Values);
}

int32_t TVDRTable::KeyFieldCountFor(uint8_t* Buffer) const {
  const int32_t count = KeyFieldCountOf(Buffer);
  return count == 0 ? FIndexFieldCount : count;
}

void TVDRTable::SetKeyMode(TVDRKeyIndex Index, bool Clear) {
  TVDRCursor& cursor = Cursor(10286);
  CheckBrowseMode();
  FKeyBuffer = KeyBuffer(Index);
  // Saved before the buffer may be cleared, so Cancel can bring back even a key that SetKey
  // emptied.
  std::memcpy(KeyBuffer(kiSave), FKeyBuffer, static_cast<size_t>(cursor.FKeyBufferSize));
  if (Clear) InitKeyBuffer(FKeyBuffer);
  SetState(dsSetKey);
  DataEvent(deDataSetChange, 0);
}

// Commit keeps the edited buffer and notes whether it was modified; otherwise the copy SetKeyMode
// saved is put back. FKeyBuffer is null again afterwards, so it points to a key only while one is
// being edited.
void TVDRTable::EndKeyMode(bool Commit) {
  TVDRCursor& cursor = Cursor(10288);
  DataEvent(deCheckBrowseMode, 0);
  if (Commit) KeyModified(FKeyBuffer) = Modified();
  else std::memcpy(FKeyBuffer, KeyBuffer(kiSave), static_cast<size_t>(cursor.FKeyBufferSize));
  SetState(dsBrowse);
  FKeyBuffer = nullptr;
  DataEvent(deDataSetChange, 0);
}

// In key-setting state this ends the editing of the key and writes no record; Cancel is split the
// same way.
void TVDRTable::Post() {
  if (State() == dsSetKey) EndKeyMode(true);
  else TVDRDataSet::Post();
}

void TVDRTable::Cancel() {
  if (State() == dsSetKey) EndKeyMode(false);
  else TVDRDataSet::Cancel();
}

// FKeyBuffer is handed out only after the state check, because it is null outside key-setting
// state.
uint8_t* TVDRTable::EditedKey(int32_t NativeError) const {
  Cursor(NativeError);
  if (State() != dsSetKey) DatabaseError("Dataset not in edit or insert mode", this);
  return FKeyBuffer;
}

bool TVDRTable::KeyExclusive() const { return KeyExclusiveFlag(EditedKey(10282)); }

void TVDRTable::SetKeyExclusive(bool Value) { KeyExclusiveFlag(EditedKey(10283)) = Value; }

int32_t TVDRTable::KeyFieldCount() const { return KeyFieldCountOf(EditedKey(10284)); }

void TVDRTable::SetKeyFieldCount(int32_t Value) { SetKeyFieldCountOf(EditedKey(10285), Value); }

// The lock is a help, not a condition: when it cannot be had, the resync runs without it, and only
// a lock obtained here is released.
void TVDRTable::ResyncShared(TResyncModes Mode) {
  TVDRCursor& cursor = *Handle();
  const bool locked = cursor.LockTable(ltS, kSharedLockTries, kLockDelay, false);
  try {
    Resync(Mode);
  } catch (...) {
    if (locked) cursor.UnlockTable(ltS, true);
    throw;
  }
  if (locked) cursor.UnlockTable(ltS, true);
}

// The values go into the lookup buffer that GotoKey reads, the same one SetKey edits, so an
// earlier lookup key is overwritten.
bool TVDRTable::FindKey(const std::vector<TVariant>& KeyValues) {
  CheckBrowseMode();
  SetKeyFields(kiLookup, KeyValues);
  return GotoKey();
}

void TVDRTable::FindNearest(const std::vector<TVariant>& KeyValues) {
  CheckBrowseMode();
  SetKeyFields(kiLookup, KeyValues);
  GotoNearest();
}

namespace {

// Hands a key buffer to the cursor's own lookup key.
void give_key(TVDRCursor& Cursor, const uint8_t* Key, int32_t FieldCount) {
  // The cursor keeps its key buffer between searches, allocated at the first one. Key must hold at
  // least FKeyBufferSize bytes, as that many are copied.
  if (!Cursor.FKeyBuffer) Cursor.FKeyBuffer.reset(Cursor.AllocateKeyRecordBuffer());
  std::memcpy(Cursor.FKeyBuffer.get(), Key, static_cast<size_t>(Cursor.FKeyBufferSize));
  Cursor.FKeyFieldCount = FieldCount;
}

}  // namespace

bool TVDRTable::GotoKey() {
  TVDRCursor& cursor = Cursor(10290);
  CheckBrowseMode();
  DoBeforeScroll();
  CursorPosChanged();
  uint8_t* key = KeyBuffer(kiLookup);
  give_key(cursor, key, KeyFieldCountFor(key));
  // On a miss the before-scroll step has already run, but there is no resync and no after-scroll
  // step.
  if (!cursor.FindKey(scEqual)) return false;
  ResyncShared(rmExact | rmCenter);
  DoAfterScroll();
  return true;
}

void TVDRTable::GotoNearest() {
  TVDRCursor& cursor = Cursor(10291);
  CheckBrowseMode();
  CursorPosChanged();
  uint8_t* key = KeyBuffer(kiLookup);
  give_key(cursor, key, KeyFieldCountFor(key));
  // With ascending keys 10, 20, 30, a lookup of 20 lands on 20, or on 30 when the key is marked
  // exclusive. A lookup of 35 finds nothing and goes to the last record.
  if (!cursor.FindKey(KeyExclusiveFlag(key) ? scGreater : scGreaterEqual)) {
    Last();
    return;
  }
  ResyncShared(rmCenter);
}

// ---------------------------------------------------------------- ranges

void TVDRTable::SetRange(const std::vector<TVariant>& StartValues, const std::vector<TVariant>& EndValues) {
  CheckBrowseMode();
  SetKeyFields(kiRangeStart, StartValues);
  SetKeyFields(kiRangeEnd, EndValues);
  ApplyRange();
}

void TVDRTable::ApplyRange() {
  CheckBrowseMode();
  // An unchanged range returns here, leaving the dataset on its present record; a new one moves it
  // to the first record of the range.
  if (!SetCursorRange()) return;
  TVDRCursor& cursor = *Handle();
  const bool locked = cursor.LockTable(ltS, kSharedLockTries, kLockDelay, false);
  try {
    First();
  } catch (...) {
    if (locked) cursor.UnlockTable(ltS, true);
    throw;
  }
  if (locked) cursor.UnlockTable(ltS, true);
}

bool TVDRTable::SetCursorRange() {
  TVDRCursor& cursor = Cursor(10296);
  uint8_t* start = KeyBuffer(kiRangeStart);
  uint8_t* end = KeyBuffer(kiRangeEnd);
  uint8_t* current_start = KeyBuffer(kiCurRangeStart);
  uint8_t* current_end = KeyBuffer(kiCurRangeEnd);
  // The comparison below works on raw bytes, so leftovers in string fields are cleared first; they
  // would make equal ranges look different.
  for (uint8_t* buffer : {start, end, current_start, current_end}) cursor.ClearStringFieldsGarbage(buffer);
  const auto size = static_cast<size_t>(cursor.FKeyBufferSize);
  if (std::memcmp(start, current_start, size) == 0 && std::memcmp(end, current_end, size) == 0) return false;
  cursor.ApplyRange(start, end, KeyFieldCountFor(start), KeyFieldCountFor(end), KeyExclusiveFlag(start),
                    KeyExclusiveFlag(end));
  // Noted after the cursor took the range. If ApplyRange throws, the current buffers still
  // describe the earlier range and the next attempt is not skipped as unchanged.
  std::memcpy(current_start, start, size);
  std::memcpy(current_end, end, size);
  return true;
}

void TVDRTable::CancelRange() {
  CheckBrowseMode();
  // Comes before the range is dropped, so that the resync starts from the dataset's current
  // record.
  UpdateCursorPos();
  if (ResetCursorRange()) ResyncShared(0);
}

// ---------------------------------------------------------------- master-detail

void TVDRTable::SetMasterSource(TDataSource* Value) {
  // Refuses a source that leads back to this table, which would make the two follow each other
  // without end.
  if (IsLinkedTo(Value)) DatabaseError("Circular datalinks are not allowed", this);
  FMasterLink.SetDataSource(Value);
}

// Pairs master fields with index fields by position and uses one key for both ends. With one
// master field of value 7 and an index on two fields, the key holds one field, so the range is the
// records whose first index field equals 7.
void TVDRTable::SetLinkRanges() {
  Cursor(10299);
  uint8_t* start = KeyBuffer(kiRangeStart);
  const std::vector<TField*> fields = IndexFields();
  std::vector<TVariant> values;
  for (const TField* master : FMasterLink.Fields()) values.push_back(master->Value());
  SetKeyFieldsFrom(start, fields, values);
  KeyModified(start) = true;
  std::memcpy(KeyBuffer(kiRangeEnd), start, static_cast<size_t>(Handle()->FKeyBufferSize));
}

// Sets the range without moving to a record, which is left to the caller; SetIndex resyncs
// afterwards. MasterChanged uses ApplyRange instead and so goes to the first detail record.
void TVDRTable::PrepareCursor() {
  if (FMasterLink.Active() && !FMasterLink.Fields().empty()) {
    SetLinkRanges();
    SetCursorRange();
  }
}

void TVDRTable::MasterChanged() {
  CheckBrowseMode();
  SetLinkRanges();
  ApplyRange();
}

void TVDRTable::MasterDisabled() { CancelRange(); }

void TVDRTable::DoOnNewRecord() {
  // The new record gets the master's values in its leading index fields, which puts it inside the
  // linked range. This precedes the base class step, so code run there already finds them.
  if (FMasterLink.Active() && !FMasterLink.Fields().empty()) {
    const std::vector<TField*>& masters = FMasterLink.Fields();
    const std::vector<TField*> fields = IndexFields();
    for (size_t i = 0; i < masters.size() && i < fields.size(); ++i) fields[i]->SetValue(masters[i]->Value());
  }
  TVDRDataSet::DoOnNewRecord();
  SetDefaultBlobFieldsValues();
}

void TVDRTable::SetDefaultBlobFieldsValues() {
  const TVDRFieldDefs& defs = Handle()->FFieldDefs;
  // Definitions and dataset fields are paired by position, and the shorter list ends the loop.
  for (int32_t i = 0; i < defs.GetCount() && i < FieldCount(); ++i) {
    const TVDRFieldDef& def = *defs.GetFieldDef(i);
    if ((def.FBaseFieldType != bftBlob && def.FBaseFieldType != bftClob) || def.FDefaultValue.IsNull())
      continue;
    // Starts as the stored default and is replaced only once the expression has been evaluated and
    // converted.
    std::string text = def.FDefaultValue.AsAnsiString();
    if (def.FDefaultValueExpr) {
      try {
        TVDRVariant value;
        def.FDefaultValueExpr->Evaluate(Handle()->FSession, value);
        text = value.AsAnsiString();
      } catch (const std::exception&) {
        // The stored default stands in for an expression that fails now.
      }
    }
    std::unique_ptr<TStream> stream = CreateBlobStream(Fields()[i], bmWrite);
    stream->WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
    db::close_stream(*stream);
  }
}

// ---------------------------------------------------------------- SQL engine services

void TVDRTable::FindOrCreateIndex(const TStringList& FieldNamesList, const TStringList& AscDescList,
                                  std::string& IndexName, bool& IsCreated, const TStringList& CaseSensitivityList) {
  TVDRCursor& cursor = Cursor(10311);
  IndexName = cursor.FindOrCreateIndex(FieldNamesList, AscDescList, CaseSensitivityList, IsCreated);
}

bool TVDRTable::IndexExists(const TStringList& FieldNamesList, const TStringList& AscDescList,
                            const TStringList& CaseSensitivityList) {
  return Cursor(10514).IndexExists(FieldNamesList, AscDescList, CaseSensitivityList);
}

std::optional<std::string> TVDRTable::ExistingIndex(const TStringList& FieldNamesList, const TStringList& AscDescList,
                                                    const TStringList& CaseSensitivityList) {
  return Cursor(10514).ExistingIndex(FieldNamesList, AscDescList, CaseSensitivityList);
}

void TVDRTable::ApplyDistinct(const TStringList& FieldNamesList, const TStringList& AscDescList,
                              const TStringList& CaseSensitivityList) {
  TVDRCursor& cursor = Cursor(10319);
  CheckBrowseMode();
  cursor.ApplyDistinct(FieldNamesList, AscDescList, CaseSensitivityList);
  // The cursor has already moved to the index it found or made, so the name is copied without
  // going through SetIndex. GetIndexInfo then reads that index's fields for later key work.
  FIndexName = cursor.FIndexName;
  FFieldsIndex = false;
  GetIndexInfo();
  First();
}

void TVDRTable::ApplyDistinct(const TVDRDataSet& Dataset) {
  TVDRCursor& cursor = Cursor(10319);
  const TVDRCursor* other = Dataset.Handle();
  if (other == nullptr) throw EVDRException(10319, "Nil pointer occured");
  CheckBrowseMode();
  // The name comes from the other dataset unchecked against this table's lists, which relies on
  // both standing on the same table. The distinct count is copied after the switch, and First
  // restarts reading under the new restriction.
  SwitchToIndex(other->FIndexName);
  cursor.FDistinctFieldCount = other->FDistinctFieldCount;
  cursor.DisableRecordBitmap();
  FIndexName = other->FIndexName;
  FFieldsIndex = false;
  First();
}
