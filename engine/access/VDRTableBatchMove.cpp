// The batch move of the table component: records of another dataset
// appended, updated, deleted, copied or synchronised into this table.

#include "engine/access/VDRTable.h"
#include "engine/foundation/VDRArrays.h"
#include "platform/rtl/Rounding.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/Strings.h"

namespace {

// An empty total counts as done, which also avoids dividing by zero. Otherwise the share is
// rounded to a whole percent: 1 of 3 gives 33, 2 of 3 gives 67.
int32_t percent_of(int64_t Counter, int64_t Total) {
  return Total > 0 ? static_cast<int32_t>(Round(static_cast<double>(Counter) / static_cast<double>(Total) * 100.0))
                   : 100;
}

// bmtAppendUpdate and bmtSynchronize are both here and in appends, so BatchMove picks between the
// two by whether the key was found. bmtDelete is in neither.
bool updates(TVDRBatchMoveType Type) { return Type == bmtAppendUpdate || Type == bmtUpdate || Type == bmtSynchronize; }

bool appends(TVDRBatchMoveType Type) {
  return Type == bmtAppend || Type == bmtAppendUpdate || Type == bmtCopy || Type == bmtSynchronize;
}

// The key values of the fields named in Fields, one or an array.
TVariant key_values(TDataSet& DataSet, const std::vector<std::string>& Fields) {
  if (Fields.size() == 1) return DataSet.FieldByName(Fields[0]).Value();
  TVariant::Array values;
  for (const std::string& name : Fields) values.push_back(DataSet.FieldByName(name).Value());
  return TVariant(std::move(values));
}

}  // namespace

// Fields are paired by name, not by position. A source field without a namesake here is skipped,
// and a field of this table that the source lacks keeps what Edit or Insert left in it.
void TVDRTable::CopyFieldsFrom(TDataSet& Source) {
  for (int i = 0; i < Source.FieldCount(); ++i)
    if (TField* field = FindField(Source.Fields()[i].FieldName())) field->Assign(Source.Fields()[i]);
}

// Tries the index sources from the most explicit to the least: the caller's, the one in use, the
// primary one, one over the shared fields, and last a new one. Created is filled only in that last
// case, which tells BatchMove what to delete afterwards.
void TVDRTable::ChooseBatchMoveIndex(TDataSet& Source, const std::string& Given, const std::string& Current,
                                     std::string& Created) {
  if (!Given.empty()) return SetIndexName(Given);
  if (!Current.empty()) return SetIndexName(Current);
  UpdateIndexDefs();
  for (const TIndexDef& index : FIndexDefs)
    if ((index.Options() & ixPrimary) != 0) return SetIndexName(index.Name());
  // Only names known to both sides go in: with source fields A, B, C and a table holding A and C,
  // the list is "A;C".
  std::string fields;
  for (int i = 0; i < Source.FieldCount(); ++i) {
    const std::string& name = Source.Fields()[i].FieldName();
    if (FindField(name) == nullptr) continue;
    fields += (fields.empty() ? "" : ";") + name;
  }
  if (const TIndexDef* index = FIndexDefs.GetIndexForFields(fields, false)) return SetIndexName(index->Name());
  // The name is stored before AddIndex runs, so the caller's cleanup also covers an index whose
  // creation failed midway.
  Created = GetTemporaryName("BatchMove");
  AddIndex(Created, fields, 0);
  SetIndexName(Created);
}

// Second pass of a synchronise: walks this table and drops the records whose key the source does
// not have. It relies on the index that BatchMove has selected, as the key fields come from
// IndexFields.
void TVDRTable::SynchronizeDeletes(TDataSet& Source, int64_t& Counter, bool& Continue) {
  std::vector<std::string> fields;
  for (const TField* field : IndexFields()) fields.push_back(field->FieldName());
  std::string names;
  for (const std::string& name : fields) names += (names.empty() ? "" : ";") + name;
  // Counter carries on from the first pass, so the total spans both sets: after 10 source records,
  // with 10 records here, the first report is 11 of 20, or 55 percent.
  const int64_t total = Source.RecordCount() + RecordCount();
  First();
  while (!Eof()) {
    InternalProgress(OnBatchMoveProgress, &Source, percent_of(Counter, total), Continue);
    if (!Continue) return;
    // Next is called only for a record that stays, because a delete already leaves the cursor on
    // the following one.
    if (Source.Locate(names, key_values(*this, fields), 0))
      Next();
    else
      Delete();
    ++Counter;
  }
}

void TVDRTable::BatchMove(TVDRDataSet& SourceTableOrQuery, TVDRBatchMoveType MoveType,
                          const std::string& DstTableIndexNameToIdentifyEqualRecords) {
  TVDRDataSet& source = SourceTableOrQuery;
  source.DisableControls();
  DisableControls();
  const TBookmark source_bookmark = source.Active() ? source.GetBookmark() : TBookmark();
  const TBookmark bookmark = Active() ? GetBookmark() : TBookmark();
  const std::string index_field_names = IndexFieldNames();
  const std::string index_name = IndexName();
  TDataSource* master = MasterSource();
  std::string created;
  bool before_fired = false;
  // Also after a failure the table gets its order, link and controls back.
  auto restore = [&] {
    // The closing event is sent only if the opening one went through, so handlers see them in
    // pairs.
    if (before_fired) InternalAfter(AfterBatchMove, &source);
    if (Active()) {
      if (!index_field_names.empty())
        SetIndexFieldNames(index_field_names);
      else
        SetIndexName(index_name);
    }
    SetMasterSource(master);
    try {
      // Comes after the old order is back, so that the temporary index is no longer the selected
      // one.
      if (!created.empty()) DeleteIndex(created);
    } catch (const std::exception&) {
      // The move's records stay; an index left over does no harm.
    }
    source.EnableControls();
    EnableControls();
    if (!source_bookmark.empty() && source.Active() && source.BookmarkValid(source_bookmark))
      source.GotoBookmark(source_bookmark);
    if (!bookmark.empty() && Active() && BookmarkValid(bookmark)) GotoBookmark(bookmark);
  };
  try {
    // A master link would narrow the table to the detail records of one master, and key searches
    // would miss the rest.
    SetMasterSource(nullptr);
    SetIndexFieldNames("");
    source.Open();
    // A missing table is built from the source's definitions whatever the move type, while bmtCopy
    // also replaces an existing one.
    if (!Exists() || MoveType == bmtCopy) {
      Close();
      if (Exists()) DeleteTable();
      FAdvFieldDefs.Clear();
      FAdvIndexDefs.Clear();
      FieldDefs().Clear();
      for (const TFieldDef& def : source.FieldDefs())
        FieldDefs().Add(def.Name(), def.DataType(), def.Size(), def.Required());
      FIndexDefs.Assign(source.IndexDefs());
      CreateTable();
    }
    Open();
    source.First();
    if (MoveType != bmtCopy) ChooseBatchMoveIndex(source, DstTableIndexNameToIdentifyEqualRecords, index_name, created);
    const int64_t total = source.RecordCount() + (MoveType == bmtSynchronize ? RecordCount() : 0);
    // Starting at 1 makes the last record report the full share: four records give 25, 50, 75 and
    // 100.
    int64_t counter = 1;
    bool proceed = true;
    InternalBefore(BeforeBatchMove, &source, "Batch Moving...");
    before_fired = true;
    while (!source.Eof()) {
      InternalProgress(OnBatchMoveProgress, &source, percent_of(counter, total), proceed);
      if (!proceed) break;
      bool found = false;
      if (MoveType != bmtCopy) {
        // The search key is filled from the source fields that bear the names of the index fields.
        SetKey();
        for (TField* key : IndexFields())
          if (TField* value = source.FindField(key->FieldName())) key->Assign(*value);
        found = GotoKey();
      }
      // Combinations not listed pass without a change: a found record under bmtAppend, or a
      // missing one under bmtUpdate or bmtDelete.
      if (found && updates(MoveType)) {
        Edit();
        CopyFieldsFrom(source);
        Post();
      } else if (found && MoveType == bmtDelete) {
        Delete();
      } else if (!found && appends(MoveType)) {
        // A record that cannot be inserted is cancelled and left out, and the move goes on. Errors
        // from the update and delete branches end the move.
        try {
          Insert();
          CopyFieldsFrom(source);
          Post();
        } catch (const std::exception&) {
          Cancel();
        }
      }
      source.Next();
      ++counter;
    }
    // A stopped move skips this pass, so no record is deleted after the user has cancelled.
    if (MoveType == bmtSynchronize && proceed) SynchronizeDeletes(source, counter, proceed);
  } catch (...) {
    try {
      restore();
    } catch (const std::exception&) {
      // The move's own error is the one to report.
    }
    throw;
  }
  restore();
}
