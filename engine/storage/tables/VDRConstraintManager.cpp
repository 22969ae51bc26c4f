/*
 * Checks a record buffer against a table's constraints and keeps the constraint definitions tied
 * to its fields and indexes. Definitions name their columns and index; LinkObjectId turns those
 * names into object ids, and CheckConstraints works from the ids alone, so linking has to come
 * first. Uniqueness is decided by the table data through the linked index, while null and range
 * rules are read straight from the record buffer. Constraints that come from an index are added
 * and deleted along with it.
 */
#include "engine/storage/tables/VDRConstraintManager.h"

#include <random>

#include "engine/foundation/VDRArrays.h"
#include "engine/foundation/VDRError.h"
#include "engine/foundation/VDRValueConvert.h"
#include "engine/storage/database/VDRDatabaseData.h"
#include "engine/storage/tables/VDRTableData.h"

namespace {

// A violation: raised, or reported as false.
bool violated(bool RaiseException, const EVDRException& Error) {
  if (RaiseException) throw Error;
  return false;
}

// The value of a CHECK bound as text for the message.
std::string bound_text(const TVDRVariant& Bound) {
  // The cast works on a copy, so the bound in the definition keeps its own type for later
  // comparisons.
  TVDRVariant text(bftVarchar);
  text.Assign(Bound, true);
  text.Cast(bftVarchar);
  return text.AsAnsiString();
}

}  // namespace

// Returns the error instead of throwing it, so that CheckConstraints can leave the choice between
// raising and reporting to violated.
EVDRException DuplicateKeyError(bool Primary, const std::string& ConstraintName) {
  if (Primary) return EVDRException(30319, "Primary Key constraint '%s' violated. Duplicate found.", ConstraintName);
  return EVDRException(30320, "Constraint unique '%s' violated. Duplicate found.", ConstraintName);
}

// Stops at the first violated constraint in definition order. RaiseException governs violations
// only: an unknown field id or constraint type throws even when the caller asked for a plain
// false.
bool TVDRBaseConstraintManager::CheckConstraints(int32_t SessionID, const uint8_t* NewRecordBuffer,
                                                 const uint8_t* OldRecordBuffer, bool ToInsert,
                                                 const TVDRPageItemID& CurrentRecordID, bool RaiseException,
                                                 bool CheckUniqueIndexes) {
  const TVDRFieldDefs& fields = FTableData->FFieldManager->FFieldDefs;
  for (int32_t i = 0; i < FConstraintDefs.GetCount(); ++i) {
    TVDRConstraintDef& base = *FConstraintDefs.GetConstraintDef(i);
    switch (base.FConstraintType) {
      case ctPK:
      case ctUnique: {
        // Skips the primary key's null test as well, not just the search for duplicates.
        if (!CheckUniqueIndexes) break;
        const auto& def = static_cast<const TVDRConstraintDefUnique&>(base);
        if (base.FConstraintType == ctPK) {
          // The key is refused here only if all its columns are null: for key (A, B), a null A
          // with B = 5 goes on to the duplicate check, while two nulls raise the error naming
          // 'A,B'. Starting from false for an empty column list keeps such a key from counting as
          // all null.
          bool all_null = !def.Columns.empty();
          std::string names;
          for (const TVDRConstraintColumn& column : def.Columns) {
            const int32_t field = fields.GetDefNumberByObjectId(column.ColumnObjectID);
            if (field == -1) throw EVDRException(30329, "Field #%d not found", column.ColumnObjectID);
            all_null = all_null && CheckNullFlag(field, NewRecordBuffer);
            names += (names.empty() ? "" : ",") + fields.GetDef(field)->FName;
          }
          if (all_null)
            return violated(RaiseException,
                            EVDRException(30330, "Constraint '%s' violated. Value in field '%s' cannot be null",
                                          def.FName, names));
        }
        if (FTableData->IsUniqueConstraintFailed(SessionID, def.FIndexObjectID, NewRecordBuffer, OldRecordBuffer,
                                                 ToInsert, CurrentRecordID))
          return violated(RaiseException, DuplicateKeyError(base.FConstraintType == ctPK, def.FName));
        break;
      }
      case ctNotNull: {
        const auto& def = static_cast<const TVDRConstraintDefNotNull&>(base);
        const int32_t field = fields.GetDefNumberByObjectId(def.FColumnObjectID);
        if (field == -1) throw EVDRException(30024, "Field #%d not found", def.FColumnObjectID);
        if (CheckNullFlag(field, NewRecordBuffer))
          return violated(RaiseException,
                          EVDRException(30026, "Constraint '%s' violated. Value in field '%s' cannot be null",
                                        def.FName, fields.GetDef(field)->FName));
        break;
      }
      case ctCheck: {
        const auto& def = static_cast<const TVDRConstraintDefCheck&>(base);
        const int32_t field = fields.GetDefNumberByObjectId(def.FColumnObjectID);
        if (field == -1) throw EVDRException(30028, "Field #%d not found", def.FColumnObjectID);
        // A null value passes a CHECK; forbidding it is left to a NOT NULL constraint.
        if (CheckNullFlag(field, NewRecordBuffer)) break;
        const TVDRFieldDef& fd = *fields.GetFieldDef(field);
        const uint8_t* value = NewRecordBuffer + fd.FMemoryOffset;
        // The bound is the left operand, so the result reads from the bound's side: cmprGreater
        // means the value lies below it.
        const auto compare = [&](const TVDRVariant& bound) {
          return CompareValueBuffers(bound.pData(), value, bound.DataType(), fd.FBaseFieldType, false, false, -1,
                                     false, bound.DataSize(), fd.FMemoryDataSize);
        };
        // Both bounds are inclusive and a null bound sets no limit. With a minimum of 10, the
        // value 7 gives cmprGreater and fails, while 10 itself passes.
        if (!def.FMinValue.IsNull() && compare(def.FMinValue) == cmprGreater)
          return violated(RaiseException,
                          EVDRException(30029, "Constraint '%s' violated. Value in field '%s' cannot be lower than '%s'",
                                        def.FName, fd.FName, bound_text(def.FMinValue)));
        if (!def.FMaxValue.IsNull() && compare(def.FMaxValue) == cmprLower)
          return violated(
              RaiseException,
              EVDRException(30030, "Constraint '%s' violated. Value in field '%s' cannot be greater than '%s'",
                            def.FName, fd.FName, bound_text(def.FMaxValue)));
        break;
      }
      default:
        throw EVDRException(30036, "Not implemented yet");
    }
  }
  return true;
}

// Looks names up in the table's present field and index definitions, so those must be filled, with
// their object ids, before this runs. A name that is not found throws.
void TVDRBaseConstraintManager::LinkObjectId(TVDRConstraintDef& ConstraintDef) {
  const TVDRFieldDefs& fields = FTableData->FFieldManager->FFieldDefs;
  switch (ConstraintDef.FConstraintType) {
    case ctPK:
    case ctUnique: {
      auto& def = static_cast<TVDRConstraintDefUnique&>(ConstraintDef);
      const bool pk = def.FConstraintType == ctPK;
      const TVDRMetaObjectDef* index = FTableData->FIndexManager->FIndexDefs.GetDefByName(def.FIndexName);
      if (index == nullptr) throw EVDRException(pk ? 30325 : 30326, "Index '%s' not found", def.FIndexName);
      def.FIndexObjectID = index->FObjectID;
      for (TVDRConstraintColumn& column : def.Columns) {
        const TVDRMetaObjectDef* field = fields.GetDefByName(column.ColumnName);
        if (field == nullptr) throw EVDRException(pk ? 30331 : 30332, "Field '%s' not found", column.ColumnName);
        column.ColumnObjectID = field->FObjectID;
      }
      break;
    }
    case ctNotNull:
    case ctCheck: {
      // CHECK definitions are handled through the NOT NULL type too, which works only as long as
      // that type holds the column name and id for both.
      auto& def = static_cast<TVDRConstraintDefNotNull&>(ConstraintDef);
      const TVDRMetaObjectDef* field = fields.GetDefByName(def.FColumnName);
      if (field == nullptr) throw EVDRException(30027, "Field '%s' not found", def.FColumnName);
      def.FColumnObjectID = field->FObjectID;
      break;
    }
    default:
      throw EVDRException(30037, "Not implemented yet");
  }
}

void TVDRBaseConstraintManager::LinkObjectIds() {
  for (int32_t i = 0; i < FConstraintDefs.GetCount(); ++i) LinkObjectId(*FConstraintDefs.GetConstraintDef(i));
}

// Gives unnamed NOT NULL and CHECK constraints a name made of kind, table and column, such as
// $C_NotNull$T$A for column A of table T. An unnamed constraint of another type throws, and names
// given to those before it stay.
void TVDRBaseConstraintManager::FillConstraintAutoNames() {
  // Each thread seeds its own generator once, so no lock is needed around the draws.
  static thread_local std::minstd_rand random_numbers{std::random_device{}()};
  for (int32_t i = 0; i < FConstraintDefs.GetCount(); ++i) {
    TVDRConstraintDef& base = *FConstraintDefs.GetConstraintDef(i);
    if (!base.FName.empty()) continue;
    if (base.FConstraintType != ctNotNull && base.FConstraintType != ctCheck)
      throw EVDRException(30038, "Not implemented yet");
    const auto& def = static_cast<const TVDRConstraintDefNotNull&>(base);
    const std::string stem = std::string("$") + (base.FConstraintType == ctNotNull ? "C_NotNull" : "C_Check") + "$" +
                             def.FTableName + "$" + def.FColumnName;
    std::string name = vdr::short_string(stem);
    std::uniform_int_distribution<int> draw(0, 65534);
    // A taken name, for instance from a second CHECK on the same column, gets a random number
    // appended to the stem and is tried again until it is free. The definition's own name is still
    // empty here, so it cannot collide with itself.
    while (FConstraintDefs.GetDefNumberByName(name) != -1)
      name = vdr::short_string(stem + std::to_string(draw(random_numbers)));
    base.FName = name;
  }
}

void TVDRBaseConstraintManager::AddConstraintFromIndex(const TVDRIndexDef& IndexDef) {
  TVDRConstraintDef* def = AddConstraintForIndex(IndexDef, FConstraintDefs);
  // Null means no constraint was added for this index, so there is nothing to number or link.
  if (def == nullptr) return;
  // The constraint gets its own object id from the database; the index's id is stored apart, by
  // LinkObjectId, and is what DeleteConstraintForIndexID later searches for.
  def->FObjectID = FTableData->FDatabaseData->GetNewObjectId();
  LinkObjectId(*def);
}

void TVDRBaseConstraintManager::DeleteConstraintForIndexID(int32_t IndexObjectID) {
  for (int32_t i = 0; i < FConstraintDefs.GetCount(); ++i) {
    const TVDRConstraintDef& def = *FConstraintDefs.GetConstraintDef(i);
    // The type is tested before the cast because only these two kinds are read as
    // TVDRConstraintDefUnique.
    if ((def.FConstraintType == ctPK || def.FConstraintType == ctUnique) &&
        static_cast<const TVDRConstraintDefUnique&>(def).FIndexObjectID == IndexObjectID) {
      // def must not be used after the deletion, and the positions behind i may shift, so the loop
      // ends here. At most one constraint is removed per call; without a match nothing happens.
      FConstraintDefs.Delete(i);
      return;
    }
  }
}
