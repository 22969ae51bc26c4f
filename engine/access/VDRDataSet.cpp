/*
 * Carries out the platform's dataset operations on an engine cursor. Opening takes database flag
 * 0, gets a cursor, and then builds definitions, fields and index information from it; closing
 * gives them up in the opposite order. Record access works through buffers lent to the cursor,
 * each carrying the ID of its record, by which the cursor is put back on it. A query can also park
 * its cursor between statements and keep the layouts of several result shapes aside, so that
 * reopening need not make them again.
 */
#include "engine/access/VDRDataSet.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <typeinfo>
#include <vector>

#include "engine/access/VDRBLOBStream.h"
#include "engine/access/VDREngineError.h"
#include "engine/access/VDRLocalEngine.h"
#include "engine/access/VDRLocalSession.h"
#include "engine/access/VDRMain.h"
#include "engine/access/VDRSession.h"
#include "engine/foundation/VDRArrays.h"
#include "engine/foundation/VDRError.h"
#include "engine/foundation/VDRMemoryManager.h"
#include "engine/foundation/VDRStream.h"
#include "engine/foundation/VDRVariant.h"
#include "engine/sql/expr/VDRCursorRows.h"
#include "engine/sql/ops/VDRAO.h"
#include "engine/sql/plan/VDRIndexScanConditions.h"
#include "engine/storage/tables/VDRCursor.h"
#include "engine/storage/tables/VDRTableData.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/ZeroedBuffer.h"

namespace {

constexpr int kRecordIDSize = 6;
// In a record buffer, bytes 0 to 5 from the bookmark offset hold the record ID and byte 6 holds
// the bookmark flag, 7 bytes in all. GetBookmarkData() hands out the 6 ID bytes alone.
constexpr int kBookmarkSize = kRecordIDSize + 1;
constexpr const char* kNilPointer = "Nil pointer occured";

bool is_memory_name(const std::string& Name) { return SameText(Name, "MEMORY"); }

// Saves the cursor's position and puts it back.
class saved_position {
 public:
  explicit saved_position(TVDRCursor& Cursor) : cursor_(Cursor), pos_(Cursor.SavePosition()) {}
  // Runs on an exception as well, so a failed read does not leave the cursor on another record.
  // The cursor must outlive this object.
  ~saved_position() { cursor_.RestorePosition(pos_); }
  saved_position(const saved_position&) = delete;
  saved_position& operator=(const saved_position&) = delete;

 private:
  TVDRCursor& cursor_;
  std::array<uint8_t, 8> pos_;
};

// One observer per thread: it hears of changes posted or deleted on the thread that set it, and of
// no others.
thread_local vdr::record_change_observer* change_observer = nullptr;

}  // namespace

// Keeps the bare pointer. The caller owns the observer and must set another one or nullptr before
// it goes away.
void vdr::set_record_change_observer(record_change_observer* Observer) { change_observer = Observer; }

vdr::record_change_observer* vdr::current_record_change_observer() { return change_observer; }

struct TVDRDataSet::key_buffers {
  // One slot for each TVDRKeyIndex. An empty slot stands for a cleared key; KeyBuffer() fills it
  // on first use.
  std::array<TVDRRecordBuffer, 6> Buffers;
};

// Held, the shared definitions stay alive: no later set can take their
// place in memory and pass for them.
struct TVDRDataSet::shown_definitions {
  TVDRFieldDefs Fields;
  TVDRConstraintDefs Constraints;
  // FieldDefs().Changes() once made from them.
  uint64_t Changes = 0;
  bool Made = false;
  // AdvFieldDefs were made from them too: the cursor showed all its stored
  // fields.
  bool AdvMade = false;
};

namespace {

// Shapes a query keeps besides the one it shows.
constexpr size_t kKeptLayouts = 3;

// A column named anew by the next statement of the shape is renamed by its
// result table: definitions that show one never come again.
bool names_a_column_anew(const TVDRFieldDefs& Fields) {
  for (int32_t i = 0; i < Fields.GetCount(); ++i)
    if (vdr::named_anew(Fields.GetFieldDef(i)->FName)) return true;
  return false;
}

// Whether FieldDefs made from these definitions serve the cursor's.
template <class Shown>
bool shows(const Shown& Definitions, const TVDRCursor& Cursor) {
  // The constraints have to match too, because FieldDefs are converted from both lists: the same
  // columns under other constraints need new FieldDefs.
  return Definitions.Made && Definitions.Fields.SharesAll(Cursor.FVisibleFieldDefs) &&
         Definitions.Constraints.SharesAll(Cursor.FConstraintDefs);
}

}  // namespace

// A shape a query showed, kept aside with all that opening made from it.
struct TVDRDataSet::kept_layout {
  std::unique_ptr<shown_definitions> Shown = std::make_unique<shown_definitions>();
  TDataSet::default_layout Fields;
  TVDRAdvFieldDefs Restructure;
  // Belongs to Restructure and is swapped together with it; apart from its list the flag would
  // vouch for the wrong definitions.
  bool RestructureIntact = false;
};

TVDRDataSet::TVDRDataSet()
    : FIndexDefs(this),
      FVDRFieldDefs(std::make_unique<TVDRFieldDefs>()),
      FVDRIndexDefs(std::make_unique<TVDRIndexDefs>()),
      FVDRConstraintDefs(std::make_unique<TVDRConstraintDefs>()),
      FAdvIndexDefs(this),
      FRestructureIndexDefs(this),
      FKeyBuffers(std::make_unique<key_buffers>()),
      FShown(std::make_unique<shown_definitions>()) {}

// Closes here because the base class destructor no longer reaches the overrides of this class. The
// last FreeEditCopy() takes care of a copy still left after Close() and does nothing when there is
// none.
TVDRDataSet::~TVDRDataSet() {
  Destroying();
  Quietly([this] { Close(); });
  FreeEditCopy();
}

// ---------------------------------------------------------------- binding

void TVDRDataSet::SetDatabaseName(const std::string& Value) {
  // Setting the same name again is allowed on an open dataset; a real change is not. FDatabase can
  // still be set on an inactive dataset, when a flag other than 0 holds the database, hence the
  // second check.
  if (Value != FDatabaseName) {
    CheckInactive();
    if (FDatabase != nullptr) DatabaseError("Cannot perform this operation on an open database", this);
    FDatabaseName = Value;
    FFoundDatabase = nullptr;
    DataEvent(dePropertyChange, 0);
  }
  FInMemory = is_memory_name(Value);
}

void TVDRDataSet::SetSessionName(const std::string& Value) {
  CheckInactive();
  FSessionName = Value;
  FFoundDatabase = nullptr;
  DataEvent(dePropertyChange, 0);
}

void TVDRDataSet::SetInMemory(bool Value) {
  CheckInactive();
  FInMemory = Value;
  if (Value) SetDatabaseName("MEMORY");
}

TVDRSession& TVDRDataSet::DBSession() const {
  // The session of the database in use goes before FSessionName; the name is looked up only when
  // no database is held.
  if (FDatabase != nullptr && FDatabase->Session() != nullptr) return *FDatabase->Session();
  if (TVDRSession* session = Sessions().FindSession(FSessionName)) return *session;
  return Sessions().GetSessionByName("");
}

TVDRDatabase& TVDRDataSet::OpenDatabase() {
  // Skips the search by name when the database found last time can be used again. ReopenDatabase()
  // gets the stamp kept with it, and a null result leads to the full look-up. FFoundDatabase is
  // cleared before that, so an exception there leaves no outdated pointer.
  if (FFoundDatabase != nullptr)
    if (TVDRDatabase* again = TVDRSession::ReopenDatabase(*FFoundDatabase, FFoundStamp)) return *again;
  FFoundDatabase = nullptr;
  const uint64_t stamp = vdr::database_names_stamp();
  FetchDatabaseOfSession();
  TVDRDatabase& database = Sessions().GetSessionByName(FSessionName).DoOpenDatabase(FDatabaseName, nullptr);
  // A look-up that made, moved or renamed a component is made again.
  if (stamp == vdr::database_names_stamp()) {
    FFoundDatabase = &database;
    FFoundStamp = stamp;
  }
  return database;
}

// A database component whose session did not exist yet when it was named
// waits in the default session; the first dataset of that session that
// asks for it moves it there.
void TVDRDataSet::FetchDatabaseOfSession() const {
  if (FSessionName.empty() || FDatabaseName.empty()) return;
  TVDRSession* session = Sessions().FindSession(FSessionName);
  // There is nothing to move when the session does not exist yet or already knows a database of
  // this name.
  if (session == nullptr || session->DoFindDatabase(FDatabaseName, nullptr) != nullptr) return;
  if (TVDRDatabase* waiting = VDRDefaultSession().DoFindDatabase(FDatabaseName, nullptr)) waiting->CheckSessionName(true);
}

void TVDRDataSet::CloseDatabase(TVDRDatabase* Database) {
  if (Database != nullptr && Database->Session() != nullptr) Database->Session()->CloseDatabase(*Database);
}

// FDBFlags is a set of reasons to hold the database: the first flag set opens it and registers the
// dataset, the last one cleared lets it go. With flags 0 and 3 set the value is 1 + 8 = 9;
// clearing flag 0 leaves 8 and the database stays in use, clearing flag 3 gives 0 and releases it.
// The set has 16 bits, so flags above 15 are ignored.
void TVDRDataSet::SetDBFlag(int Flag, bool Value) {
  if (Flag > 15) return;
  const auto bit = static_cast<uint16_t>(1u << Flag);
  if (Value) {
    if ((FDBFlags & bit) != 0) return;
    if (FDBFlags == 0) {
      FDatabase = &OpenDatabase();
      FDatabase->AddDataSet(*this);
    }
    // Set last: when opening the database throws, FDBFlags is still 0 and the next call tries
    // again.
    FDBFlags |= bit;
    return;
  }
  if ((FDBFlags & bit) == 0) return;
  FDBFlags &= static_cast<uint16_t>(~bit);
  if (FDBFlags != 0) return;
  TVDRDatabase* database = FDatabase;
  FDatabase = nullptr;
  // Held to the end of the function, so that leaving the database and closing it happen under one
  // hold of the session lock.
  vdr::session_lock guard(*database->Session());
  database->RemoveDataSet(*this);
  CloseDatabase(database);
}

// ---------------------------------------------------------------- open / close

void TVDRDataSet::NoCursor(int32_t NativeError) { throw EVDRException(NativeError, kNilPointer); }

// The cursor can leave a failure in FErrorCode instead of throwing. Callers that hold an edit copy
// decide what happens to it first and then call this, which raises the error.
void TVDRDataSet::CheckCursorError() const { Check(FHandle->FErrorCode, FHandle->FErrorMessage); }

// The database flag comes first because the cursor is made on an open database. On failure both
// steps are undone in the opposite order, so a failed open holds neither cursor nor database.
void TVDRDataSet::OpenCursor(bool InfoQuery) {
  if (FDatabaseName.empty()) DatabaseError("DatabaseName property is blank", this);
  SetDBFlag(0, true);
  try {
    if (FHandle == nullptr) {
      FOwnHandle = CreateHandle();
      FHandle = FOwnHandle.get();
      // Used but not owned: FOwnHandle stays empty, so DestroyHandle() will only forget this
      // cursor and not free it.
      if (FHandle == nullptr && FExternalHandle != nullptr) FHandle = FExternalHandle;
    }
    if (FHandle == nullptr) throw EVDRException(20001, "Error creating table handle");
    TDataSet::OpenCursor(InfoQuery);
  } catch (...) {
    DestroyHandle();
    SetDBFlag(0, false);
    throw;
  }
}

void TVDRDataSet::CloseCursor() {
  // The base part closes while the cursor still exists. The cursor goes next and the database flag
  // last, since clearing it may close the database the cursor works on.
  TDataSet::CloseCursor();
  if (FHandle != nullptr) DestroyHandle();
  SetDBFlag(0, false);
}

// Makes no cursor. A derived dataset overrides this; otherwise OpenCursor() needs an external
// handle or fails with 20001.
std::unique_ptr<TVDRCursor> TVDRDataSet::CreateHandle() { return nullptr; }

namespace {

// The dataset's own cursor when it is the local engine's: that class is
// final, so its exact type answers, without a search of the class tree on
// every park and resume.
TVDRLocalCursor* own_local_cursor(const std::unique_ptr<TVDRCursor>& Own) {
  // The test for an empty pointer must come first, as *Own may not be formed without an object.
  return Own && typeid(*Own) == typeid(TVDRLocalCursor) ? static_cast<TVDRLocalCursor*>(Own.get()) : nullptr;
}

}  // namespace

// Must hold before ParkCursor() is called, which casts the handle without checking it. FDBFlags
// has to be exactly 1, that is flag 0 alone: with flag 3 set as well it would be 9, and the
// database would stay in use after parking.
bool TVDRDataSet::MayPark() const {
  const TVDRLocalCursor* cursor = own_local_cursor(FOwnHandle);
  // Only the database use of the open cursor itself (flag 0) can be ended
  // here; a projected, filtered, distinct, exclusive or batched cursor is
  // closed as before.
  if (cursor == nullptr || FHandle != cursor || FExternalHandle != nullptr || State() != dsBrowse || FDBFlags != 1u ||
      FDatabase == nullptr || Filtered() || !DefaultFields() || CalcFieldsSize() != 0 || cursor->FSettingProjection ||
      cursor->FIsDesignMode || cursor->FExclusive || cursor->FBatchUpdate || cursor->FIsRepairing ||
      cursor->IsDistinctApplied() || !cursor->DefinitionsCurrent() ||
      cursor->FVisibleFieldDefs.GetCount() != cursor->FFieldDefs.GetCount())
    return false;
  // The record buffers of a table with BLOB fields refer to values its
  // table data keeps for them; only the table data can let go of those.
  for (int32_t i = 0; i < cursor->FFieldDefs.GetCount(); ++i)
    if (cursor->FFieldDefs.GetFieldDef(i)->IsBLOB()) return false;
  return true;
}

// Keeps the cursor object but gives up its hold on the database. The dataset stays in dsBrowse
// with FHandle set while FDBFlags is 0, and this is the state ResumeCursor() looks for.
void TVDRDataSet::ParkCursor() {
  auto* cursor = static_cast<TVDRLocalCursor*>(FOwnHandle.get());
  // The filter expression belongs to the statement that set it.
  cursor->SetSQLFilter(nullptr, nullptr, nullptr);
  // Freed only after the cursor has let go of it above, because the cursor was given a bare
  // pointer.
  FSQLFilter.reset();
  // The next statement makes the keys it sets afresh.
  for (TVDRRecordBuffer& key : FKeyBuffers->Buffers) key.reset();
  FKeyBuffer = nullptr;
  cursor->ResetRange();
  FreeEditCopy();
  // Detached while the database is still held; clearing the flag next may close it.
  cursor->Detach();
  SetDBFlag(0, false);
}

// Takes the database again and attaches the parked cursor to it. False means that the cursor
// cannot serve this statement; a flag taken here is given back first, and the caller has to open
// the dataset in the usual way.
bool TVDRDataSet::ResumeCursor(TVDRDatabase& Database) {
  TVDRLocalCursor* cursor = own_local_cursor(FOwnHandle);
  if (cursor == nullptr || FHandle != cursor || FDBFlags != 0 || State() != dsBrowse) return false;
  try {
    SetDBFlag(0, true);
  } catch (...) {
    return false;
  }
  // The name may lead to another database by now, or the database may have another session handle.
  // Reattach() is tried only when both still match the cursor.
  if (FDatabase != &Database || cursor->FSession != Database.Handle() || !cursor->Reattach()) {
    SetDBFlag(0, false);
    return false;
  }
  // The records the buffers hold are the last statement's.
  ClearBuffers();
  FFieldPlaces.clear();
  // No record is read here. GetRecord() clears the mark when the first step fetches one.
  FPositionPending = true;
  return true;
}

void TVDRDataSet::DestroyHandle() {
  if (FOwnHandle) {
    // The rows read the cursor that goes now.
    FSQLFilterRows.reset();
    FOwnHandle->FSettingProjection = false;
    FOwnHandle.reset();
  }
  // A cursor that came in as an external handle is only forgotten here; whoever passed it in still
  // keeps it.
  FHandle = nullptr;
  FExternalHandle = nullptr;
  // The places hold offsets into the records of this cursor and mean nothing for another one.
  FFieldPlaces.clear();
}

void TVDRDataSet::SetActive(bool Value) {
  // A change not yet posted is discarded, not saved. This has to happen while the cursor is open,
  // since the cursor must undo its part of the edit or insert.
  if (!Value && (State() == dsEdit || State() == dsInsert) && FHandle != nullptr) InternalCancel();
  TDataSet::SetActive(Value);
}

// Gets the cursor's definitions and makes three things from them: the engine's list, the
// platform's FieldDefs and AdvFieldDefs. The last two are converted again only when the
// definitions differ from those they were made from.
void TVDRDataSet::InternalInitFieldDefs() {
  TVDRCursor& cursor = Cursor(10050);
  FFieldPlaces.clear();
  try {
    cursor.InternalInitFieldDefs();
  } catch (...) {
    // A failed start leaves no definitions of an earlier table behind.
    FieldDefs().Clear();
    throw;
  }
  // The table's own definitions were checked for duplicate names as they
  // were made; a projection's names are checked here.
  if (cursor.FSettingProjection)
    FVDRFieldDefs->Assign(cursor.FVisibleFieldDefs);
  else
    FVDRFieldDefs->Share(cursor.FVisibleFieldDefs);
  // A query's kept result table shows the same shared definitions statement
  // after statement: FieldDefs made from them stand as long as nobody
  // changed them.
  TakeLayoutFor(cursor);
  // Taken only after TakeLayoutFor(), which may have put another object into FShown; an earlier
  // reference would lead to the layout just set aside.
  shown_definitions& shown = *FShown;
  const bool same = shown.Made && !cursor.FSettingProjection && FieldDefs().Changes() == shown.Changes &&
                    shown.Fields.SharesAll(cursor.FVisibleFieldDefs) && shown.Constraints.SharesAll(cursor.FConstraintDefs);
  if (!same) {
    // False while the definitions are being rebuilt, so an exception halfway does not leave
    // FieldDefs that pass for finished. A projection leaves it false, and its definitions are made
    // anew each time.
    shown.Made = false;
    FieldDefs().Clear();
    ConvertVDRFieldDefsToFieldDefs(*FVDRFieldDefs, cursor.FConstraintDefs, FieldDefs());
    if (!cursor.FSettingProjection) {
      shown.Fields.Share(cursor.FVisibleFieldDefs);
      shown.Constraints.Share(cursor.FConstraintDefs);
      // Read after the conversion, which itself changes FieldDefs; an earlier count would not
      // match at the next open.
      shown.Changes = FieldDefs().Changes();
      shown.Made = true;
    }
  }
  // Nobody changes a shared definition in place, so the same ones give the
  // same AdvFieldDefs again.
  const bool all_stored = !cursor.FSettingProjection && cursor.FVisibleFieldDefs.SharesAll(cursor.FFieldDefs);
  // InternalClose() moved the last AdvFieldDefs into FRestructureFieldDefs, so the swap brings
  // them back without a conversion.
  if (same && all_stored && shown.AdvMade && FRestructureFieldDefsIntact)
    FAdvFieldDefs.Swap(FRestructureFieldDefs);
  else
    ConvertVDRFieldDefsToAdvFieldDefs(*FVDRFieldDefs, cursor.FFieldDefs, cursor.FConstraintDefs, FAdvFieldDefs);
  shown.AdvMade = all_stored;
  FRestructureFieldDefsIntact = false;
  // Tells the next InternalClose() that FAdvFieldDefs holds a list to be moved over.
  FRestructureFieldDefsPending = true;
}

// A query whose statements take turns (a look-up of a name, then of a sum,
// row after row) shows each shape from a kept result table of its own: the
// layout made for a shape waits aside while the others are shown, and
// comes back when a cursor shares its definitions again. The layout shown
// goes aside when the cursor is of another shape; whether FieldDefs and
// the fields still serve is then told as for the shape shown before.
void TVDRDataSet::TakeLayoutFor(const TVDRCursor& Cursor) {
  // Layouts change places only while none is in use: no AdvFieldDefs waiting for a close and no
  // fields made. A cursor that fits the layout already shown needs no exchange.
  if (!is_query() || Cursor.FSettingProjection || FRestructureFieldDefsPending || FieldCount() != 0 ||
      shows(*FShown, Cursor))
    return;
  const auto kept = std::find_if(FKeptLayouts.begin(), FKeptLayouts.end(),
                                 [&](const auto& Layout) { return shows(*Layout->Shown, Cursor); });
  std::unique_ptr<kept_layout> layout;
  if (kept != FKeptLayouts.end()) {
    layout = std::move(*kept);
    FKeptLayouts.erase(kept);
  } else if (!FShown->Made) {
    // The layout shown is not worth keeping and none kept aside fits, so InternalInitFieldDefs()
    // simply makes a new one.
    return;
  } else if (FKeptLayouts.size() < kKeptLayouts) {
    layout = std::make_unique<kept_layout>();
  } else {
    // The oldest shape's layout takes the one shown, and what it held the
    // dataset makes over as for any other shape than the one shown before.
    layout = std::move(FKeptLayouts.front());
    // With A, B and C aside, D shown and a new shape E coming, A leaves the front, its holder
    // takes D, and the list becomes B, C, D. What A held is shown for the moment, does not match E
    // and is made over.
    FKeptLayouts.erase(FKeptLayouts.begin());
  }
  // Tried before the other swaps, so a refusal leaves the layout shown as it was. The layout taken
  // out of the list is then dropped with the local pointer.
  if (!SwapDefaultLayout(layout->Fields)) return;
  // These swaps and the one above belong together: the fields, the definitions they were made from
  // and the restructure list must describe the same shape.
  std::swap(FShown, layout->Shown);
  FRestructureFieldDefs.Swap(layout->Restructure);
  std::swap(FRestructureFieldDefsIntact, layout->RestructureIntact);
  FKeptLayouts.push_back(std::move(layout));
}

void TVDRDataSet::InternalOpen() {
  TVDRCursor& cursor = *FHandle;
  SetBookmarkSize(kBookmarkSize);
  // The order matters: definitions come from the cursor, fields are created from the corrected
  // definitions, and binding needs the fields. Fields that exist already are kept and only bound.
  InitFieldDefs();
  GetIndexInfo();
  FreeEditCopy();
  AutoCorrectFieldDefs();
  if (FieldCount() == 0) CreateFields();
  BindFields(true);
  cursor.Dataset = this;
  // Calculated fields lie behind the stored record, so this waits until the fields are bound. A
  // record of 120 bytes with 16 bytes of calculated fields needs a buffer of 136.
  cursor.FRecordBufferSize = cursor.FRecordSize + CalcFieldsSize();
  if (Filtered()) ActivateFilters();
  else DeactivateFilters();
  // The key buffers are made as something first sets or reads a key.
  for (TVDRRecordBuffer& key : FKeyBuffers->Buffers) key.reset();
  ResetCursorRange();
  PrepareCursor();
}

// The engine keeps a GUID as text of any size; its field always has 38
// characters.
void TVDRDataSet::AutoCorrectFieldDefs() {
  bool guid = false;
  for (const TFieldDef& def : FieldDefs()) guid = guid || def.DataType() == ftGuid;
  if (!guid) return;
  // A copy is needed because Clear() empties the list it is read from.
  const std::vector<TFieldDef> defs(FieldDefs().begin(), FieldDefs().end());
  FieldDefs().Clear();
  for (const TFieldDef& def : defs)
    FieldDefs().Add(def.Name(), def.DataType(), def.DataType() == ftGuid ? kGuidFieldSize : def.Size(), def.Required());
}

void TVDRDataSet::InternalClose() {
  if (FHandle != nullptr) {
    FreeEditCopy();
    for (TVDRRecordBuffer& key : FKeyBuffers->Buffers) key.reset();
    FKeyBuffer = nullptr;
  }
  BindFields(false);
  // Only fields the dataset made itself are destroyed; those set up by the program stay.
  if (DefaultFields()) DestroyFields();
  // Definitions that never come again are let go as the dataset closes:
  // held here, the result table would have to copy them to rename its
  // column for the next statement.
  shown_definitions& shown = *FShown;
  if (shown.Made && names_a_column_anew(shown.Fields)) {
    shown.Fields.Clear();
    shown.Constraints.Clear();
    shown.Made = false;
  }
  // Keeps AdvFieldDefs available after closing. The pending mark is cleared with the swap, so a
  // second close does not replace the saved list with the emptied one.
  if (FRestructureFieldDefsPending) {
    FRestructureFieldDefs.Swap(FAdvFieldDefs);
    FRestructureFieldDefsPending = false;
    FRestructureFieldDefsIntact = FShown->AdvMade;
  }
  FFieldPlaces.clear();
  // After the swap this empties the older list that came back, not the one just saved.
  FAdvFieldDefs.Clear();
  FVDRFieldDefs->Clear();
  FAdvIndexDefs.Clear();
  FVDRIndexDefs->Clear();
  FIndexFieldMap.clear();
  FIndexFieldCount = 0;
  FKeySize = 0;
}

void TVDRDataSet::FreeEditCopy() {
  if (FEditRecordBuffer == nullptr) return;
  // The cursor may hold the same buffer. Its pointer is cleared before the memory goes, but only
  // if it really is this copy.
  if (FHandle != nullptr && FHandle->FEditRecordBuffer == FEditRecordBuffer) FHandle->FEditRecordBuffer = nullptr;
  MemoryManager.FreeAndNillMem(FEditRecordBuffer);
}

// ---------------------------------------------------------------- index information

void TVDRDataSet::GetIndexInfo() {
  FIndexFieldMap.clear();
  FIndexFieldCount = 0;
  FKeySize = 0;
  TVDRCursor& cursor = *FHandle;
  // Without an index the field count stays 0, which SetFieldData() takes to mean that key values
  // are not limited to index fields.
  if (cursor.FIndexName.empty()) return;
  const TVDRIndexDef* index = cursor.GetIndexDefs().GetIndexDefByName(cursor.FIndexName);
  if (index == nullptr) throw EVDRException(10325, "Cannot find index %s", cursor.FIndexName);
  FIndexFieldCount = index->GetColumnCount();
  for (const TVDRIndexColumn& column : index->FIndexColumns) {
    const int32_t no = cursor.FFieldDefs.GetDefNumberByName(column.FFieldName);
    // Stored counting from one, to be compared with TField::FieldNo(). A column that is not found,
    // with no = -1, becomes 0, which GetIsIndexField() does not match, and adds nothing to the key
    // size.
    FIndexFieldMap.push_back(static_cast<int16_t>(no + 1));
    if (no >= 0) FKeySize += cursor.FFieldDefs.GetFieldDef(no)->FMemoryDataSize;
  }
}

void TVDRDataSet::SwitchToIndex(const std::string& IndexName) {
  // The range belongs to the old index and goes first. UpdateCursorPos() then puts the cursor on
  // the active record before the order changes, and the index information is read again last.
  ResetCursorRange();
  UpdateCursorPos();
  FHandle->SetIndexName(IndexName);
  GetIndexInfo();
}

bool TVDRDataSet::GetIsIndexField(const TField& Field) const {
  if (Field.FieldNo() <= 0) return false;
  for (const int16_t no : FIndexFieldMap)
    if (no == Field.FieldNo()) return true;
  return false;
}

// ---------------------------------------------------------------- key buffers

bool& TVDRDataSet::KeyModified(uint8_t* Buffer) const {
  // The key state starts at FKeyOffset: byte 0 tells whether the key was modified, byte 1 whether
  // it is exclusive, and bytes 2 to 5 hold the number of key fields.
  return *reinterpret_cast<bool*>(Buffer + FHandle->FKeyOffset);
}

bool& TVDRDataSet::KeyExclusiveFlag(uint8_t* Buffer) const {
  return *reinterpret_cast<bool*>(Buffer + FHandle->FKeyOffset + 1);
}

int32_t TVDRDataSet::KeyFieldCountOf(const uint8_t* Buffer) const {
  int32_t count = 0;
  // Copied byte by byte, since an offset of 2 need not be aligned for an int32_t.
  std::memcpy(&count, Buffer + FHandle->FKeyOffset + 2, sizeof count);
  return count;
}

void TVDRDataSet::SetKeyFieldCountOf(uint8_t* Buffer, int32_t Count) const {
  std::memcpy(Buffer + FHandle->FKeyOffset + 2, &Count, sizeof Count);
}

// Makes the buffer on first use and returns null when there is none yet and no cursor is open to
// make it.
uint8_t* TVDRDataSet::KeyBuffer(TVDRKeyIndex Index) {
  TVDRRecordBuffer& key = FKeyBuffers->Buffers[Index];
  if (!key && FHandle != nullptr) {
    key.reset(FHandle->AllocateKeyRecordBuffer());
    InitKeyBuffer(key.get());
  }
  return key.get();
}

void TVDRDataSet::InitKeyBuffer(uint8_t* Buffer) {
  TVDRCursor& cursor = Cursor(10280);
  cursor.InternalInitKeyBuffer(Buffer);
  // 6 = 1 + 1 + 4, the whole key state: not modified, not exclusive, no field count.
  std::memset(Buffer + cursor.FKeyOffset, 0, 6);
}

// Drops the range in the cursor either way. The result tells whether a start or end key had been
// set, so that a caller can know whether the visible records may have changed.
bool TVDRDataSet::ResetCursorRange() {
  TVDRCursor& cursor = Cursor(10287);
  // A key buffer not made yet holds a cleared key.
  uint8_t* start = FKeyBuffers->Buffers[kiCurRangeStart].get();
  uint8_t* end = FKeyBuffers->Buffers[kiCurRangeEnd].get();
  if ((start == nullptr || !KeyModified(start)) && (end == nullptr || !KeyModified(end))) {
    cursor.ResetRange();
    return false;
  }
  if (start != nullptr) InitKeyBuffer(start);
  if (end != nullptr) InitKeyBuffer(end);
  cursor.ResetRange();
  return true;
}

// ---------------------------------------------------------------- record buffers

TRecordBuffer TVDRDataSet::AllocRecordBuffer() { return Cursor(10052).AllocateRecordBuffer(); }

void TVDRDataSet::FreeRecordBuffer(TRecordBuffer& Buffer) {
  if (FHandle == nullptr) {
    // The buffer can outlive the cursor, and then the memory manager frees it directly. With a
    // cursor open, a pointer the cursor has to this buffer is cleared first.
    MemoryManager.FreeAndNillMem(Buffer);
    return;
  }
  if (FHandle->FCurrentRecordBuffer == Buffer) FHandle->FCurrentRecordBuffer = nullptr;
  FHandle->FreeRecordBuffer(Buffer);
}

// The cursor's record size includes the bookmark area: 107 bytes there are 100 bytes of record
// here.
int TVDRDataSet::GetRecordSize() const { return Cursor(10055).FRecordSize - kBookmarkSize; }

void TVDRDataSet::InternalInitRecord(TRecordBuffer Buffer) { Cursor(10054).InternalInitRecord(Buffer, true); }

void TVDRDataSet::InitRecord(TRecordBuffer Buffer) {
  TDataSet::InitRecord(Buffer);
  // Overwrites the ID with 0xFF bytes, so the new record does not carry the ID of a stored one.
  // The flag byte behind the ID is left as it is.
  std::memset(Buffer + FHandle->FBookmarkOffset, 0xFF, kRecordIDSize);
}

uint8_t* TVDRDataSet::CalcArea(TRecordBuffer Buffer) const { return Buffer + FHandle->FCalculatedFieldsOffset; }

void TVDRDataSet::ClearCalcFields(TRecordBuffer Buffer) {
  TVDRCursor& cursor = Cursor(10040);
  if (Buffer == nullptr) throw EVDRException(10039, kNilPointer);
  if (CalcFieldsSize() > 0) std::memset(Buffer + cursor.FCalculatedFieldsOffset, 0, static_cast<size_t>(CalcFieldsSize()));
}

// Has the cursor fill Buffer and then adds what the dataset needs: the record ID and flag for
// coming back to it, and the calculated fields. These come last because they are worked out from
// the stored values. Reaching either end is a normal result; DoCheck decides only whether other
// failures throw or return grError.
TGetResult TVDRDataSet::GetRecord(TRecordBuffer Buffer, TGetMode GetMode, bool DoCheck) {
  TVDRCursor& cursor = Cursor(10041);
  FPositionPending = false;
  const TVDRGetRecordMode mode = GetMode == gmNext ? grmNext : GetMode == gmPrior ? grmPrior : grmCurrent;
  cursor.FCurrentRecordBuffer = Buffer;
  switch (cursor.GetRecordBuffer(mode)) {
    case grrOK:
      cursor.SetBookmark(Buffer, cursor.CurrentRecordID);
      Buffer[cursor.FBookmarkOffset + kRecordIDSize] = bfCurrent;
      ClearCalcFields(Buffer);
      GetCalcFields(Buffer);
      return grOK;
    case grrBOF: return grBOF;
    case grrEOF: return grEOF;
    default:
      if (DoCheck) throw EVDRException(10026, "Cannot retrieve record");
      return grError;
  }
}

// Reads the stored state of the active record into Buffer, without changes not yet posted. False
// when there is no stored record to read, as during an insert.
bool TVDRDataSet::GetCurrentRecord(TRecordBuffer Buffer) {
  if (FHandle == nullptr || GetActiveRecordBuffer() == nullptr || State() == dsInsert ||
      GetBookmarkFlag(ActiveBuffer()) != bfCurrent)
    return false;
  UpdateCursorPos();
  vdr::lent_record_buffer guard(*FHandle, Buffer);
  return FHandle->GetRecordBuffer(grmCurrent) == grrOK;
}

void TVDRDataSet::InternalFirst() { Cursor(10044).InternalFirst(); }
void TVDRDataSet::InternalLast() { Cursor(10045).InternalLast(); }

void TVDRDataSet::InternalSetToRecord(TRecordBuffer Buffer) {
  Cursor(10046);
  if (Buffer == nullptr) throw EVDRException(10047, kNilPointer);
  InternalGotoBookmark(Buffer + FHandle->FBookmarkOffset);
}

void TVDRDataSet::InternalRefresh() {
  // What an OnFilterRecord handler accepts can change without the engine noticing, so the bitmap
  // of records is dropped and the handler is asked again.
  if (FHandle != nullptr && Filtered() && OnFilterRecord()) FHandle->FRecordBitmap.reset();
}

int64_t TVDRDataSet::GetRecordCount() {
  if (!Active()) return 0;
  return Cursor(10056).GetRecordCount();
}

// Puts the cursor on the record in the buffer just to ask for its number; the guard moves it back.
// The result is -1 during an insert and when there is no record.
int64_t TVDRDataSet::GetRecNo() {
  TVDRCursor& cursor = Cursor(10043);
  if (State() == dsInsert) return -1;
  TRecordBuffer buffer = State() == dsCalcFields ? CalcBuffer() : GetActiveRecordBuffer();
  if (buffer == nullptr) return -1;
  saved_position guard(cursor);
  cursor.FirstPosition = false;
  cursor.LastPosition = false;
  cursor.CurrentRecordID = cursor.GetBookmark(buffer);
  return cursor.GetRecNo();
}

void TVDRDataSet::SetRecNo(int64_t Value) {
  TVDRCursor& cursor = Cursor(10042);
  CheckBrowseMode();
  DoBeforeScroll();
  cursor.SetRecNo(Value);
  Resync(rmCenter);
  DoAfterScroll();
}

bool TVDRDataSet::GetCanModify() const { return TDataSet::GetCanModify() && !FReadOnly; }

TRecordBuffer TVDRDataSet::GetActiveRecordBuffer() const {
  // This choice decides where field reads and writes go: to the key being set, to the copy
  // InternalEdit() made of the old values, or to the active record. The result can be null, for
  // instance on an empty dataset.
  switch (State()) {
    case dsSetKey: return FKeyBuffer;
    case dsOldValue: return FEditRecordBuffer;
    // Nearly every field read asks while browsing: answered without a
    // further call.
    case dsBrowse: return IsEmpty() ? nullptr : ActiveBuffer();
    default: return TDataSet::GetActiveRecordBuffer();
  }
}

// ---------------------------------------------------------------- bookmarks

void TVDRDataSet::GetBookmarkData(TRecordBuffer Buffer, void* Data) {
  if (Buffer == nullptr) throw EVDRException(10034, kNilPointer);
  if (Data == nullptr) throw EVDRException(10035, kNilPointer);
  std::memcpy(Data, Buffer + Cursor(10036).FBookmarkOffset, kRecordIDSize);
}

void TVDRDataSet::SetBookmarkData(TRecordBuffer Buffer, const void* Data) {
  TVDRCursor& cursor = Cursor(10058);
  if (Buffer == nullptr) throw EVDRException(10061, kNilPointer);
  // Null data leaves the stored ID unchanged and is not an error.
  if (Data != nullptr) std::memcpy(Buffer + cursor.FBookmarkOffset, Data, kRecordIDSize);
}

TBookmarkFlag TVDRDataSet::GetBookmarkFlag(TRecordBuffer Buffer) {
  if (Buffer == nullptr) throw EVDRException(10059, kNilPointer);
  const uint8_t flag = Buffer[Cursor(10060).FBookmarkOffset + kRecordIDSize];
  // A flag byte beyond the known values is taken as bfCurrent.
  return flag <= bfInserted ? static_cast<TBookmarkFlag>(flag) : bfCurrent;
}

void TVDRDataSet::SetBookmarkFlag(TRecordBuffer Buffer, TBookmarkFlag Flag) {
  Buffer[Cursor(10057).FBookmarkOffset + kRecordIDSize] = static_cast<uint8_t>(Flag);
}

// Only sets the position. Whether the record still exists shows at the next read.
void TVDRDataSet::InternalGotoBookmark(const void* Bookmark) {
  TVDRCursor& cursor = Cursor(10038);
  if (Bookmark == nullptr) throw EVDRException(10037, kNilPointer);
  std::memcpy(&cursor.CurrentRecordID, Bookmark, kRecordIDSize);
  cursor.FirstPosition = false;
  cursor.LastPosition = false;
}

int TVDRDataSet::CompareBookmarks(const TBookmark& Bookmark1, const TBookmark& Bookmark2) {
  TVDRCursor& cursor = Cursor(10063);
  // An empty bookmark sorts behind every other, and two empty ones are equal.
  if (Bookmark1.empty() || Bookmark2.empty()) {
    if (Bookmark1.empty() && Bookmark2.empty()) return 0;
    return Bookmark2.empty() ? -1 : 1;
  }
  TVDRPageItemID id1{};
  TVDRPageItemID id2{};
  std::memcpy(&id1, Bookmark1.data(), kRecordIDSize);
  std::memcpy(&id2, Bookmark2.data(), kRecordIDSize);
  return cursor.CompareRecordsOrder(id1, id2);
}

// Tries to read the record into a scratch buffer. The guards end in reverse order: first the
// cursor gives the buffer back, then the buffer is freed, and the position is restored last.
bool TVDRDataSet::BookmarkValid(const TBookmark& Bookmark) {
  if (FHandle == nullptr || Bookmark.size() < kRecordIDSize) return false;
  CursorPosChanged();
  saved_position position(*FHandle);
  TVDRRecordBuffer scratch(FHandle->AllocateRecordBuffer());
  vdr::lent_record_buffer guard(*FHandle, scratch.get());
  std::memcpy(&FHandle->CurrentRecordID, Bookmark.data(), kRecordIDSize);
  FHandle->FirstPosition = false;
  FHandle->LastPosition = false;
  return FHandle->GetRecordBuffer(grmCurrent) == grrOK;
}

// ---------------------------------------------------------------- editing

void TVDRDataSet::InternalInsert() {
  if (!FReadOnly) Cursor(10065).InternalInsert();
}

void TVDRDataSet::InternalEdit() {
  if (FReadOnly) return;
  TVDRCursor& cursor = Cursor(10065);
  if (ActiveBuffer() == nullptr) throw EVDRException(10067, kNilPointer);
  FreeEditCopy();
  FEditRecordBuffer = cursor.AllocateRecordBuffer();
  // Keeps the old values for dsOldValue and for the cursor when posting. Only the stored record is
  // copied; calculated fields are left out.
  std::memcpy(FEditRecordBuffer, ActiveBuffer(), static_cast<size_t>(cursor.FRecordSize));
  cursor.FCurrentRecordBuffer = ActiveBuffer();
  cursor.FEditRecordBuffer = FEditRecordBuffer;
  cursor.InternalEdit();
  if (cursor.FErrorCode != 0) {
    // Freed before the error is raised, since no edit has begun.
    FreeEditCopy();
    CheckCursorError();
  }
}

void TVDRDataSet::InternalCancel() {
  TVDRCursor& cursor = Cursor(10066);
  FreeEditCopy();
  cursor.FCurrentRecordBuffer = ActiveBuffer();
  cursor.InternalCancel(State() == dsInsert);
  CheckCursorError();
}

// The cursor gets the active buffer and, for an edit, the copy of the old values; an insert passes
// null for it. An observer hears before_change for edits only, and after_change for both once the
// post has succeeded.
void TVDRDataSet::InternalPost() {
  TDataSet::InternalPost();
  TVDRCursor& cursor = Cursor(10048);
  if (State() != dsEdit && State() != dsInsert) throw EVDRException(10030, "Dataset is not in insert or edit mode");
  if (FReadOnly) throw EVDRException(10032, "Dataset is in read only mode");
  const bool editing = State() == dsEdit;
  // Read once, so that both calls reach the same observer even if another is set in between.
  vdr::record_change_observer* const observer = change_observer;
  if (editing && observer != nullptr) observer->before_change(*this, ActiveBookmark());
  cursor.FCurrentRecordBuffer = ActiveBuffer();
  cursor.FEditRecordBuffer = editing ? FEditRecordBuffer : nullptr;
  cursor.InternalPost(!editing);
  // After a failed post the copy stays, because the dataset is still in edit mode and the old
  // values are needed for the next attempt.
  if (editing && cursor.FErrorCode == 0) FreeEditCopy();
  CheckCursorError();
  if (observer != nullptr)
    observer->after_change(*this, ActiveBookmark(),
                           editing ? vdr::record_change_observer::change::updated
                                   : vdr::record_change_observer::change::inserted);
}

TBookmark TVDRDataSet::ActiveBookmark() {
  TBookmark bookmark(kRecordIDSize);
  GetBookmarkData(ActiveBuffer(), bookmark.data());
  return bookmark;
}

void TVDRDataSet::InternalDelete() {
  TVDRCursor& cursor = Cursor(10070);
  if (FReadOnly) throw EVDRException(10069, "Dataset is in read only mode");
  if (ActiveBuffer() == nullptr) throw EVDRException(10071, kNilPointer);
  vdr::record_change_observer* const observer = change_observer;
  // Taken beforehand, since after_change needs the ID when the record is already gone.
  const TBookmark deleted = observer != nullptr ? ActiveBookmark() : TBookmark();
  if (observer != nullptr) observer->before_change(*this, deleted);
  cursor.FCurrentRecordBuffer = ActiveBuffer();
  // The cursor may stand elsewhere, so it is first set to the record the dataset shows.
  cursor.CurrentRecordID = cursor.GetBookmark(ActiveBuffer());
  cursor.InternalDelete();
  CheckCursorError();
  if (observer != nullptr) observer->after_change(*this, deleted, vdr::record_change_observer::change::deleted);
}

// ---------------------------------------------------------------- field access

// Browsing, a field that read its place before takes its value without a
// further call: nearly every value a program reads comes this way.
bool TVDRDataSet::GetFieldData(TField& Field, void* Buffer) {
  // Unsigned on purpose: field number 0 gives -1 and so 4294967295, which fails the size test
  // below without a check of its own.
  const uint32_t no = static_cast<uint32_t>(Field.FieldNo() - 1);
  if (State() == dsBrowse && FHandle != nullptr && !IsEmpty() && no < FFieldPlaces.size() &&
      Field.FieldKind() == fkData) {
    const field_place& place = FFieldPlaces[no];
    const TRecordBuffer record = ActiveBuffer();
    // Another field object for the same column may have a different data size, so the short way is
    // open only to the field for which ReadsWhole was worked out.
    if (place.Reader == &Field && place.ReadsWhole && record != nullptr) {
      if (CheckNullFlag(place.Stored, record)) return false;
      // Without a buffer the caller only wants to know whether there is a value.
      if (Buffer != nullptr) ReadFieldValue(place.Type, place.Size, record + place.Offset, Buffer);
      return true;
    }
  }
  return ReadFieldData(Field, Buffer);
}

// The full way for every state: it picks the record buffer, sends other than data fields to the
// calculated area and prepares the place that lets GetFieldData() take its short way next time.
bool TVDRDataSet::ReadFieldData(TField& Field, void* Buffer) {
  TVDRCursor& cursor = Cursor(10050);
  TRecordBuffer record = GetActiveRecordBuffer();
  if (!Active() || record == nullptr) return false;
  if (Field.FieldKind() != fkData) return GetCalcFieldData(CalcArea(record), Field, Buffer);
  const int32_t no = Field.FieldNo() - 1;
  field_place* place = FieldPlace(cursor, no);
  if (place == nullptr) return Buffer != nullptr && cursor.GetFieldData(no, Buffer, record);
  if (place->Reader != &Field) {
    // A stored value may be read straight into the caller's buffer only if it fits: 10 stored
    // bytes for a field of 8 take the detour through ReadStagedFieldValue().
    place->ReadsWhole = !place->BLOB && place->Size <= Field.DataSize();
    place->Reader = &Field;
  }
  // A null value is told by its flag alone.
  if (CheckNullFlag(place->Stored, record)) return false;
  // For a BLOB the answer is only that there is a value; its contents come through a stream.
  if (Buffer == nullptr || place->BLOB) return true;
  const uint8_t* data = record + place->Offset;
  if (place->ReadsWhole)
    ReadFieldValue(place->Type, place->Size, data, Buffer);
  else
    ReadStagedFieldValue(*place, data, Buffer, Field.DataSize());
  return true;
}

// Kept out of GetFieldData: its room on the stack would be made and let go
// on every read.
void TVDRDataSet::ReadStagedFieldValue(const field_place& Place, const uint8_t* Data, void* Buffer, int32_t Size) {
  // Reads the whole value aside and hands over only its first Size bytes, so the caller's smaller
  // buffer is not overrun. Size must not exceed Place.Size.
  rtl::zeroed_buffer<uint8_t> staged(static_cast<size_t>(Place.Size));
  ReadFieldValue(Place.Type, Place.Size, Data, staged.data());
  std::memcpy(Buffer, staged.data(), static_cast<size_t>(Size));
}

// Place i serves field number i + 1. It refers to the stored column behind the visible one, which
// can have another number under a projection. The list must be empty before, as the places are
// appended.
void TVDRDataSet::MakeFieldPlaces(const TVDRCursor& Cursor) {
  const TVDRFieldDefs& visible = Cursor.FVisibleFieldDefs;
  FFieldPlaces.reserve(static_cast<size_t>(visible.GetCount()));
  for (int32_t i = 0; i < visible.GetCount(); ++i) {
    const int32_t stored = visible.GetFieldDef(i)->FFieldNoReference;
    const TVDRFieldDef& def = *Cursor.FFieldDefs.GetFieldDef(stored);
    FFieldPlaces.push_back({stored, def.FMemoryOffset, def.FMemoryDataSize, def.FAdvancedFieldType, def.IsBLOB()});
  }
}

int32_t TVDRDataSet::EngineDataSize(const TVDRCursor& Cursor, int32_t FieldNo) {
  // An unknown field number gives 0, which sends SetFieldData() down its direct path to the
  // cursor.
  if (FieldNo < 0 || FieldNo >= Cursor.FVisibleFieldDefs.GetCount()) return 0;
  const int32_t physical = Cursor.FVisibleFieldDefs.GetFieldDef(FieldNo)->FFieldNoReference;
  return Cursor.FFieldDefs.GetFieldDef(physical)->FMemoryDataSize;
}

void TVDRDataSet::SetFieldData(TField& Field, const void* Buffer) {
  TVDRCursor& cursor = Cursor(10051);
  switch (State()) {
    case dsEdit:
    case dsInsert:
    case dsSetKey:
    case dsCalcFields:
    case dsFilter:
    case dsNewValue:
    case dsInternalCalc: break;
    default: throw EVDRException(10007, "Dataset not in edit or insert mode");
  }
  // While a key is being set only fields of the current index may be given, unless no index is
  // active.
  if (State() == dsSetKey && (Field.FieldNo() < 0 || (FIndexFieldCount > 0 && !GetIsIndexField(Field))))
    throw EVDRException(20019, "Field %s is not in the current index", Field.DisplayName());
  TRecordBuffer record = GetActiveRecordBuffer();
  if (Field.FieldKind() != fkData) {
    SetCalcFieldData(CalcArea(record), Field, Buffer);
  } else {
    ValidateField(Field, Buffer);
    const int32_t no = Field.FieldNo() - 1, size = EngineDataSize(cursor, no);
    if (Buffer == nullptr || size <= Field.DataSize()) {
      cursor.SetFieldData(no, Buffer, record);
    } else {
      // The opposite of the staged read: the engine takes size bytes, more than the field
      // supplies. With 10 engine bytes and 8 from the field, the last 2 are zero instead of memory
      // behind Buffer.
      std::vector<uint8_t> staged(static_cast<size_t>(size), 0);
      std::memcpy(staged.data(), Buffer, static_cast<size_t>(Field.DataSize()));
      cursor.SetFieldData(no, staged.data(), record);
    }
  }
  NotifyFieldChange(Field);
}

// With DirectAccess, FieldNo counts stored columns and is traced back through the visible ones:
// stored column 4 shown as visible column 1 belongs to the field with FieldNo() 2. A column that a
// projection hides has no field and throws.
TField& TVDRDataSet::PlatformField(int32_t FieldNo, bool DirectAccess) {
  if (!DirectAccess) return Fields()[FieldNo];
  const TVDRFieldDefs& visible = FHandle->FVisibleFieldDefs;
  for (int32_t i = 0; i < visible.GetCount(); ++i)
    if (visible.GetFieldDef(i)->FFieldNoReference == FieldNo)
      for (int f = 0; f < FieldCount(); ++f)
        if (Fields()[f].FieldNo() == i + 1) return Fields()[f];
  throw EVDRException(10317, "Field number %d is not visible", FieldNo);
}

void TVDRDataSet::GetFieldValue(TVDRVariant& Value, int32_t FieldNo, bool DirectAccess) {
  TVDRCursor& cursor = Cursor(10315);
  cursor.FCurrentRecordBuffer = GetActiveRecordBuffer();
  const TVDRFieldDefs& defs = DirectAccess ? cursor.FFieldDefs : cursor.FVisibleFieldDefs;
  // Numbers out of range go to the cursor too, which deals with them as with any plain field.
  if (FieldNo < 0 || FieldNo >= defs.GetCount() || !defs.GetFieldDef(FieldNo)->IsBLOB()) {
    cursor.GetFieldValue(Value, FieldNo, DirectAccess);
    return;
  }
  const TVDRBaseFieldType type = defs.GetFieldDef(FieldNo)->FBaseFieldType;
  // Set to null first, so a BLOB of size 0 comes back as null of the right type.
  Value.SetNull(type);
  std::unique_ptr<TStream> stream = CreateBlobStream(PlatformField(FieldNo, DirectAccess), bmRead);
  const int64_t size = stream->Size();
  if (size == 0) return;
  // A stored value read whole is shared, not copied: nobody changes it, and
  // a change of the row stores a new one.
  std::shared_ptr<const void> owner;
  const uint8_t* shared = nullptr;
  if (auto* blob = dynamic_cast<TVDRBLOBStream*>(stream.get()); blob != nullptr && blob->SharedValue(owner, shared)) {
    Value.ShareData(std::move(owner), shared, static_cast<int32_t>(size), type);
    return;
  }
  vdr::engine_block bytes(size);
  stream->SetPosition(0);
  stream->ReadBuffer(bytes.data(), size);
  Value.TakeData(bytes, static_cast<int32_t>(size), type);
}

void TVDRDataSet::CopyFieldValue(int32_t SrcFieldNo, bool UseDirectFieldAccess, int32_t DestFieldNo,
                                 TVDRDataSet* DestDataset) {
  TVDRCursor& source = Cursor(10500);
  if (DestDataset == nullptr) throw EVDRException(10503, "Nil pointer occured");
  TVDRCursor& dest = DestDataset->Cursor(10504);
  const vdr::lent_record_buffer from(source, GetActiveRecordBuffer());
  const vdr::lent_record_buffer into(dest, DestDataset->GetActiveRecordBuffer());
  source.CopyFieldValue(SrcFieldNo, UseDirectFieldAccess, dest, DestFieldNo);
}

void TVDRDataSet::SetFieldValue(const TVDRVariant& Value, int32_t FieldNo, bool DirectAccess) {
  TVDRCursor& cursor = Cursor(10316);
  cursor.FCurrentRecordBuffer = GetActiveRecordBuffer();
  TField& field = Fields()[FieldNo];
  if (!field.IsBlob() || Value.IsNull()) {
    cursor.SetFieldValue(Value, FieldNo, DirectAccess);
    return;
  }
  // Tries to store the value by sharing its bytes instead of copying them, but only during an edit
  // or insert and while no BLOB stream is open on the cursor. When the table data declines, the
  // value is written through a stream below.
  if (Value.SharedOwner() && !FReadOnly && (State() == dsEdit || State() == dsInsert) && cursor.FBLOBStreams.empty() &&
      cursor.FTableData != nullptr) {
    const int32_t stored = cursor.FVisibleFieldDefs.GetFieldDef(field.FieldNo() - 1)->FFieldNoReference;
    if (cursor.FTableData->ShareBlobValue(cursor, stored, Value.SharedOwner(), Value.pData(), Value.DataSize())) {
      BlobChanged(field);
      return;
    }
  }
  std::unique_ptr<TStream> stream = CreateBlobStream(field, bmWrite);
  stream->WriteBuffer(Value.pData(), Value.DataSize());
  // Closed explicitly so that errors reach the caller; the stream's destructor would swallow them.
  db::close_stream(*stream);
}

std::unique_ptr<TStream> TVDRDataSet::CreateBlobStream(TField& Field, TBlobStreamMode Mode) {
  if (Mode != bmRead && FReadOnly) throw EVDRException(10107, "Dataset is in read only mode");
  auto stream = std::make_unique<TVDRBLOBStream>(Field, Mode);
  // Without an engine stream the dataset is refreshed once. FIsRefreshing keeps a stream asked for
  // during that refresh from starting another. The stream is returned even so and then reads as
  // empty.
  if (!stream->HasBLOB() && !FIsRefreshing) {
    FIsRefreshing = true;
    try {
      Refresh();
    } catch (...) {
      FIsRefreshing = false;
      throw;
    }
    FIsRefreshing = false;
  }
  return stream;
}

// The cursor keeps the stream that is returned, so the caller must not free it.
TVDRStream* TVDRDataSet::InternalCreateBlobStream(TField& Field, TBlobStreamMode Mode) {
  TVDRCursor& cursor = Cursor(10108);
  if (Mode != bmRead && State() != dsEdit && State() != dsInsert)
    throw EVDRException(10111, "Dataset not in edit or insert mode");
  const TVDRBLOBOpenMode mode = Mode == bmWrite ? bomWrite : Mode == bmReadWrite ? bomReadWrite : bomRead;
  TRecordBuffer record = GetActiveRecordBuffer();
  vdr::lent_record_buffer guard(cursor, record);
  const int32_t no = Field.FieldNo() - 1;
  if (record == nullptr) return cursor.InternalCreateBlobStream(true, false, no, mode, true);
  // The cursor has to stand on the active record while it opens the BLOB, and goes back to its
  // former position afterwards.
  saved_position position(cursor);
  cursor.CurrentRecordID = cursor.GetBookmark(record);
  return cursor.InternalCreateBlobStream(State() == dsInsert, State() == dsEdit, no, mode, true);
}

void TVDRDataSet::CloseBlob(TField& Field) {
  TVDRCursor& cursor = Cursor(10108);
  vdr::lent_record_buffer guard(cursor, GetActiveRecordBuffer());
  cursor.InternalCloseBLOB(Field.FieldNo() - 1);
}

// ---------------------------------------------------------------- filters and searching

void TVDRDataSet::ActivateFilters() {
  TVDRCursor& cursor = Cursor(10269);
  // The text filter and the OnFilterRecord handler are set up independently, so either or both can
  // be in force. The engine asks whether partial comparison is allowed, the opposite of
  // foNoPartialCompare.
  if (!Filter().empty())
    cursor.ActivateFilters(Filter(), (FilterOptions() & foCaseInsensitive) != 0,
                           (FilterOptions() & foNoPartialCompare) == 0);
  else
    cursor.DeactivateFilters();
  if (OnFilterRecord())
    cursor.FilterRecord = [](void* Dataset, const uint8_t* Buffer) {
      return static_cast<TVDRDataSet*>(Dataset)->InternalFilterRecord(const_cast<uint8_t*>(Buffer));
    };
  else
    cursor.FilterRecord = nullptr;
}

void TVDRDataSet::DeactivateFilters() { Cursor(10270).DeactivateFilters(); }

bool TVDRDataSet::InternalFilterRecord(TRecordBuffer Buffer) {
  if (!Filtered() || !OnFilterRecord()) return true;
  return DoFilterRecord(Buffer);
}

void TVDRDataSet::SetFilterData(const std::string& Text, TFilterOptions Options) {
  if (Active()) CheckBrowseMode();
  TDataSet::SetFilterText(Text);
  TDataSet::SetFilterOptions(Options);
  // The current record may not pass the new filter, so the dataset starts again from the first one
  // that does. On a closed dataset the settings are only stored.
  if (Active() && Filtered()) {
    ActivateFilters();
    First();
  }
}

void TVDRDataSet::SetFilterText(const std::string& Text) { SetFilterData(Text, FilterOptions()); }
void TVDRDataSet::SetFilterOptions(TFilterOptions Value) { SetFilterData(Filter(), Value); }

void TVDRDataSet::SetFiltered(bool Value) {
  if (!Active()) {
    TDataSet::SetFiltered(Value);
    return;
  }
  CheckBrowseMode();
  if (Value != Filtered()) {
    TDataSet::SetFiltered(Value);
    if (Value) ActivateFilters();
    else DeactivateFilters();
  }
  // Turning the filter on goes to the first record, even if it was on before; turning it off
  // refreshes.
  if (Value) First();
  else Refresh();
}

void TVDRDataSet::SetOnFilterRecord(TFilterRecordEvent Value) {
  if (!Active()) {
    TDataSet::SetOnFilterRecord(std::move(Value));
    return;
  }
  CheckBrowseMode();
  const bool had = static_cast<bool>(OnFilterRecord());
  const bool has = static_cast<bool>(Value);
  TDataSet::SetOnFilterRecord(std::move(Value));
  // The installed callback looks up the current handler at each call, so replacing one handler
  // with another needs no new set-up. Only gaining or losing a handler does.
  if (had != has) {
    if (Filtered()) ActivateFilters();
    else DeactivateFilters();
  }
  if (Filtered()) First();
}

bool TVDRDataSet::FindRecord(bool Restart, bool GoForward) {
  TVDRCursor& cursor = Cursor(10268);
  CheckBrowseMode();
  DoBeforeScroll();
  SetFound(false);
  UpdateCursorPos();
  CursorPosChanged();
  // The search follows the filter even when Filtered is off, so it is switched on for the search
  // and off again below.
  if (!Filtered()) ActivateFilters();
  bool found = false;
  {
    TVDRRecordBuffer scratch(cursor.AllocateRecordBuffer());
    if (Restart) {
      if (GoForward) InternalFirst();
      else InternalLast();
    }
    found = GetRecord(scratch.get(), GoForward ? gmNext : gmPrior, true) == grOK;
    // The scratch buffer ends with this block, so the cursor must not keep pointing to it.
    cursor.FCurrentRecordBuffer = nullptr;
  }
  if (!Filtered()) DeactivateFilters();
  if (found) {
    Resync(rmExact | rmCenter);
    SetFound(true);
    DoAfterScroll();
  }
  return found;
}

// Moves only the cursor and fills the temporary buffer; the dataset's own record buffers stay as
// they are. Locate() follows up with Resync(), while Lookup() reads its values straight from the
// temporary buffer. The state is restored on an exception too.
bool TVDRDataSet::LocateRecord(const std::string& KeyFields, const TVariant& KeyValues, TLocateOptions Options) {
  if (FHandle == nullptr) throw EVDRException(10271, "Cannot perform LOCATE on a closed dataset");
  CheckBrowseMode();
  CursorPosChanged();
  const TDataSetState saved = SetTempState(dsFilter);
  SetFilterBuffer(TempBuffer());
  FHandle->FCurrentRecordBuffer = TempBuffer();
  bool found = false;
  try {
    found = FHandle->Locate(KeyFields, KeyValues, (Options & loCaseInsensitive) != 0, (Options & loPartialKey) != 0);
  } catch (...) {
    RestoreState(saved);
    throw;
  }
  RestoreState(saved);
  if (found) {
    // Gives the buffer the ID and flag that GetRecord() would have given it.
    FHandle->SetBookmark(TempBuffer(), FHandle->CurrentRecordID);
    TempBuffer()[FHandle->FBookmarkOffset + kRecordIDSize] = bfCurrent;
  }
  return found;
}

bool TVDRDataSet::Locate(const std::string& KeyFields, const TVariant& KeyValues, TLocateOptions Options) {
  DoBeforeScroll();
  const bool found = LocateRecord(KeyFields, KeyValues, Options);
  if (found) {
    Resync(rmExact | rmCenter);
    DoAfterScroll();
  }
  return found;
}

TVariant TVDRDataSet::Lookup(const std::string& KeyFields, const TVariant& KeyValues,
                             const std::string& ResultFields) {
  TVariant result;
  // Returns an empty variant when no record matches.
  if (!LocateRecord(KeyFields, KeyValues, 0)) return result;
  // In dsCalcFields state the fields read from this buffer, so the values come from the record
  // found while the active record stays where it is.
  SetCalcBuffer(TempBuffer());
  const TDataSetState saved = SetTempState(dsCalcFields);
  try {
    GetCalcFields(TempBuffer());
    const std::vector<TField*> fields = GetFieldList(ResultFields);
    // One result field gives its plain value, several give an array in the order of ResultFields.
    if (fields.size() == 1) {
      result = fields[0]->Value();
    } else {
      std::vector<TVariant> values;
      for (TField* field : fields) values.push_back(field->Value());
      result = TVariant(TVariant::Array(values.begin(), values.end()));
    }
  } catch (...) {
    RestoreState(saved);
    throw;
  }
  RestoreState(saved);
  return result;
}

bool TVDRDataSet::IsIndexApplied() const { return Cursor(10381).IsIndexApplied(); }
bool TVDRDataSet::IsDistinctApplied() const { return Cursor(10326).IsDistinctApplied(); }

void TVDRDataSet::SetSQLFilter(TVDRExpression* FilterExpr, vdr::column_source* ParentQueryAO,
                               TVDRCursor* ParentCursor) {
  TVDRCursor& cursor = Cursor(10300);
  CheckBrowseMode();
  // The cursor lets go of the old filter before the filter is destroyed in the next line.
  cursor.SetSQLFilter(nullptr, nullptr, nullptr);
  FSQLFilter.reset();
  if (FilterExpr != nullptr) {
    // The rows of the cursor keep no state of their own: the next filter on
    // the same cursor reads through them again.
    if (!FSQLFilterRows || &FSQLFilterRows->Cursor() != &cursor)
      FSQLFilterRows = std::make_unique<vdr::cursor_rows>(cursor);
    FilterExpr->AssignCursor(FSQLFilterRows.get(), ParentQueryAO, nullptr);
    FSQLFilter = std::make_unique<vdr::sql_search_expression>(*FilterExpr, cursor);
    cursor.SetSQLFilter(FSQLFilter.get(), dynamic_cast<TVDRAO*>(ParentQueryAO), ParentCursor);
  }
  cursor.DisableRecordBitmap();
  // No record is read: the dataset waits before its first visible record
  // (PositionPending()) for the statement's first step, which would
  // otherwise search once more for the record read here.
  ClearBuffers();
  FPositionPending = true;
}

// Changes the visible columns by closing the dataset and opening it again on the same cursor, so
// that fields and definitions are built anew from the projection.
void TVDRDataSet::ApplyProjection(const TStringList& FieldNamesList, const TStringList& AliasList) {
  TVDRCursor& cursor = Cursor(10320);
  cursor.ApplyProjection(FieldNamesList, AliasList);
  // Closing must not free the cursor: it is handed back to the reopening
  // dataset as an external one and owned again afterwards.
  std::unique_ptr<TVDRCursor> kept = std::move(FOwnHandle);
  // InternalInitFieldDefs() then copies the visible definitions, which checks their names, and
  // does not remember them for a later open.
  cursor.FSettingProjection = true;
  const auto reopen = [&] {
    FExternalHandle = &cursor;
    Open();
  };
  struct own_again {
    TVDRDataSet& dataset;
    std::unique_ptr<TVDRCursor>& kept;
    // Runs on every way out, before kept is destroyed. If the dataset shows the cursor again it
    // becomes the owner; if not, kept frees the cursor.
    ~own_again() {
      if (dataset.FHandle == kept.get() && kept) dataset.FOwnHandle = std::move(kept);
      dataset.FExternalHandle = nullptr;
      if (dataset.FOwnHandle) dataset.FOwnHandle->FSettingProjection = false;
    }
  } after{*this, kept};
  // FOwnHandle is empty now, so closing forgets the cursor without freeing it.
  Close();
  try {
    reopen();
  } catch (...) {
    // When opening with the projection fails, the dataset is opened once more without the
    // projection mark, and the first error is passed on.
    Close();
    cursor.FSettingProjection = false;
    reopen();
    throw;
  }
  // Closing gave up the database and opening took it again, so the cursor gets the session handle
  // now in use.
  if (FDatabase != nullptr) cursor.FSession = FDatabase->Handle();
}
