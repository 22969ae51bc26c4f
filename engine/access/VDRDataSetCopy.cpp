// The record copy engine of the dataset: every record of one dataset into
// another, field by field, with a log of what could not be copied.

#include <algorithm>

#include "engine/access/VDRDataSet.h"
#include "engine/access/VDRTable.h"
#include "engine/foundation/VDRError.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Rounding.h"

namespace {

constexpr int32_t kUnsupportedFieldType = 10499;
// Caps the gap between two progress calls, so a long copy also gets a chance to stop at least this
// often in readable records.
constexpr int64_t kMaxProgressInterval = 30;

// Gives "unknown" for a dataset that is not a TVDRTable, so log texts can be built for either
// kind.
std::string table_name_of(const TDataSet& DataSet) {
  const auto* table = dynamic_cast<const TVDRTable*>(&DataSet);
  return table != nullptr ? table->TableName() : std::string("unknown");
}

std::string unsupported_field_text(const TDataSet& Source, const std::string& FieldName) {
  return "The field type is not supported by this version of the development tool. Please use a higher version "
         "or another data type. Table name: \"" +
         table_name_of(Source) + "\", field name: \"" + FieldName + "\"";
}

// The destination field of a restructure: the new structure's field that
// carries the source field's object id.
TField* field_by_object_id(TVDRTable& Source, const TField& SourceField, TDataSet& Dest) {
  // The lookup rests on positions running in parallel: the field's index picks its entry in
  // AdvFieldDefs, and position j in RestructureFieldDefs picks the field in Dest. If source field
  // 2 has object id 7 and the new structure lists id 7 first, the result is Dest.Fields()[0],
  // whatever either field is called.
  const int index = SourceField.Index();
  if (index < 0 || index >= Source.AdvFieldDefs().GetCount()) return nullptr;
  const int32_t id = Source.AdvFieldDefs().GetDef(index).FObjectID;
  if (id < 0) return nullptr;
  const TVDRAdvFieldDefs& target = Source.RestructureFieldDefs();
  for (int32_t j = 0; j < target.GetCount(); ++j)
    if (target.GetDef(j).FObjectID == id) return j < Dest.FieldCount() ? &Dest.Fields()[j] : nullptr;
  return nullptr;
}

// The id match comes first because it still finds a column whose name differs between the two
// structures. Without a match, or when either side is not a TVDRTable, the name decides; null
// means the column has no counterpart.
TField* destination_field(TDataSet& Source, const TField& SourceField, TDataSet& Dest, bool MapByObjectID) {
  if (MapByObjectID) {
    auto* source_table = dynamic_cast<TVDRTable*>(&Source);
    if (source_table != nullptr && dynamic_cast<TVDRTable*>(&Dest) != nullptr)
      if (TField* field = field_by_object_id(*source_table, SourceField, Dest)) return field;
  }
  return Dest.FindField(SourceField.FieldName());
}

// Returns the source to a bookmark; a failure here must not hide the
// copy's own error.
void return_to(TDataSet& Source, const TBookmark& Bookmark) {
  try {
    if (!Bookmark.empty() && Source.BookmarkValid(Bookmark)) Source.GotoBookmark(Bookmark);
  } catch (const std::exception&) {
  }
}

}  // namespace

// True means no error was met and the user did not stop the copy; columns without a destination do
// not count. With IgnoreErrors the trouble goes to Log and turns the result false, without it the
// first field or post error is thrown after being logged. Continue must be true on entry, as it is
// tested even when no OnProgress is set.
bool TVDRDataSet::InternalCopyRecords(TDataSet& Source, TDataSet& Dest, std::string& Log, bool& Continue,
                                      bool IgnoreErrors, bool MapByObjectID, const TVDRProgressEvent& OnProgress,
                                      int32_t MinProgress, int32_t MaxProgress) {
  bool result = true;
  const std::string owner = table_name_of(*this);
  Source.CheckBrowseMode();
  int64_t counter = 1;
  const int64_t span = int64_t{MaxProgress} - MinProgress;
  // For 1000 records and a range of 0 to 100 the step is 1000 / 100 + 1 = 11; for 10000 it is 101,
  // which the next line cuts to 30. A zero span must not divide, and a negative one is raised to
  // an interval of 1.
  const int64_t step = span == 0 ? 1 : Source.RecordCount() / span + 1;
  const int64_t interval = std::max<int64_t>(1, std::min(step, kMaxProgressInterval));
  try {
    Source.Refresh();
  } catch (const std::exception&) {
    // A source that cannot refresh is copied as it stands.
  }
  // Taken after the refresh and before First moves the source, so both exits can return to this
  // position.
  const TBookmark bookmark = Source.GetBookmark();
  try {
    Source.First();
    while (!Source.Eof()) {
      Dest.Insert();
      const TFieldDefs& defs = Source.FieldDefs();
      for (int i = 0; i < defs.Count(); ++i) {
        // Equal counts allow a lookup by position; otherwise some definition has no field object,
        // positions no longer match and the name must be used.
        TField* source_field =
            Source.FieldCount() == defs.Count() ? &Source.Fields()[i] : Source.FindField(defs[i].Name());
        if (source_field == nullptr) {
          const std::string text = unsupported_field_text(Source, defs[i].Name());
          Log += text;
          if (!IgnoreErrors) throw EVDRException(kUnsupportedFieldType, text);
          result = false;
          continue;
        }
        TField* dest_field = destination_field(Source, *source_field, Dest, MapByObjectID);
        // A column left out of the destination is skipped without a log entry and leaves the
        // result true.
        if (dest_field == nullptr) continue;
        try {
          dest_field->Assign(*source_field);
        } catch (const std::exception& e) {
          Log += Format(
              "Error copying table \"%s\". Record #%d, field '%s' was copied with Null value due to "
              "error: %s\r\n",
              {owner, counter, source_field->FieldName(), std::string(e.what())});
          // Clearing may fail as well. Catching that here keeps the Assign error as the one
          // rethrown below.
          try {
            dest_field->Clear();
          } catch (const std::exception&) {
          }
          if (!IgnoreErrors) throw;
          result = false;
        }
      }
      try {
        Dest.Post();
      } catch (const std::exception& e) {
        Log += Format("Error copying table \"%s\". Record #%d was not imported due to error: %s\r\n",
                      {owner, counter, std::string(e.what())});
        Log += "\r\n";
        // Ends the failed insert, so the next record can begin with its own Insert.
        try {
          Dest.Cancel();
        } catch (const std::exception&) {
        }
        if (!IgnoreErrors) throw;
        result = false;
      }
      ++counter;
      if (!NextReadableRecord(Source, counter, Log)) {
        // Nothing further can be reached: records left behind count as a failure.
        if (Source.RecordCount() >= counter) result = false;
        break;
      }
      // The counter already names the next record, hence the 2: the first call comes after record
      // 1. With an interval of 11 the next follows record 12, when counter is 13, and for 1000
      // records in 0 to 100 it reports Round(1.2) = 1.
      if ((counter - 2) % interval == 0) {
        const int64_t count = Source.RecordCount();
        const int64_t percent =
            count > 0
                ? Round(static_cast<double>(counter - 1) * static_cast<double>(span) / static_cast<double>(count)) +
                      MinProgress
                : MinProgress;
        if (OnProgress) OnProgress(&Source, static_cast<int32_t>(percent), Continue);
        if (!Continue) {
          Log += "Terminated by User.\r\n";
          result = false;
          break;
        }
      }
    }
  } catch (...) {
    return_to(Source, bookmark);
    throw;
  }
  return_to(Source, bookmark);
  return result;
}

// Counter comes in as the number of the record to move to. It also advances past each record
// skipped here, which keeps the caller's log numbers and progress in step with the source. Running
// past the last record without an error returns true, and the caller's Eof test then ends the
// loop.
bool TVDRDataSet::NextReadableRecord(TDataSet& Source, int64_t& Counter, std::string& Log) {
  try {
    Source.Next();
    return true;
  } catch (const std::exception&) {
    // The record after is reached by its number, skipping unreadable ones.
  }
  while (Source.RecordCount() > Counter) {
    try {
      Source.SetRecNo(Counter);
    } catch (const std::exception&) {
      Log += "Record #" + std::to_string(Counter) + " corrupted and skipped.\r\n";
      ++Counter;
      continue;
    }
    // A dataset that cannot move by number would hand over the same record again.
    return Source.RecNo() == Counter;
  }
  return false;
}
