// Services of the table component: field copies between datasets, dropping
// every index, the field count of a key, the corrections applied to
// definitions before a table is created, compressed BLOB sizes, text that
// the 8-bit string fields keep, and the repair of a table's counters.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/access/VDRBLOBStream.h"
#include "engine/access/VDREngineError.h"
#include "engine/access/VDRTable.h"
#include "engine/access/tests/engine_database.h"
#include "engine/foundation/VDRError.h"
#include "engine/foundation/VDRStream.h"
#include "engine/foundation/VDRVariant.h"
#include "engine/foundation/testing/NativeError.h"
#include "engine/storage/tables/VDRDiskTableData.h"
#include "platform/db/BlobField.h"
#include "platform/db/NumericField.h"
#include "platform/db/StringField.h"
#include "platform/rtl/Stream.h"

using engine_test::native_error_of;

namespace {

// Runs single services of the table component against small tables and checks both their results
// and the exact error each misuse raises. The helpers at the top turn an exception into a value
// that can be compared, and move whole BLOBs in and out of the active record. Most tests start
// from make_items, which leaves an open table whose contents follow from the record number, then
// select an index, change something and read it back. Some close and reopen the table first, so
// that the stored state is tested and not the one in memory. Counters kept in a file have a suite
// of their own.
std::string database_error_of(const std::function<void()>& Action) {
  try {
    Action();
  } catch (const EVDRException&) {
    // This handler comes first, so an engine exception yields a fixed text and cannot pass for one
    // of the dataset messages that the tests compare.
    return "engine error";
  } catch (const EDatabaseError& e) {
    return e.what();
  }
  return {};
}

// Returns 0 when nothing is thrown, so 0 cannot stand for an expected error. Exceptions of other
// types pass through and fail the test.
int engine_error_of(const std::function<void()>& Action) {
  try {
    Action();
  } catch (const EVDREngineError& e) {
    return e.ErrorCode();
  }
  return 0;
}

// Reads from the active record. An empty BLOB gives an empty string.
std::string read_blob(TVDRTable& Table, const std::string& Field) {
  std::unique_ptr<TStream> stream = Table.CreateBlobStream(Table.FieldByName(Field), bmRead);
  std::string text(static_cast<size_t>(stream->Size()), '\0');
  stream->ReadBuffer(text.data(), static_cast<int64_t>(text.size()));
  return text;
}

// The table has to be in edit or insert state. The stream closes on return, which hands the text
// to the record, so the call belongs before the Post.
void write_blob(TVDRTable& Table, const std::string& Field, const std::string& Text) {
  std::unique_ptr<TStream> stream = Table.CreateBlobStream(Table.FieldByName(Field), bmWrite);
  stream->WriteBuffer(Text.data(), static_cast<int64_t>(Text.size()));
}

class TableServices : public EngineDatabase {
 protected:
  // Nr, Name(20), Kurz(5), Preis, Notiz (memo) with the indexes ByNr and
  // ByGrpNr (Grp;Nr), holding Rows records.
  void make_items(TVDRTable& Table, const std::string& Name, int Rows) {
    bind(Table, Name);
    TVDRAdvFieldDefs& fields = Table.AdvFieldDefs();
    fields.Add("Nr", aftInteger, 0, false);
    fields.Add("Grp", aftInteger, 0, false);
    fields.Add("Name", aftString, 20, false);
    fields.Add("Kurz", aftString, 5, false);
    fields.Add("Preis", aftDouble, 0, false);
    fields.Add("Notiz", aftMemo, 0, false);
    Table.AdvIndexDefs().Add("ByNr", "Nr", 0);
    Table.AdvIndexDefs().Add("ByGrpNr", "Grp;Nr", 0);
    Table.CreateTable();
    Table.Open();
    // Numbers start at 1, so group 0 holds only nine records, 1 to 9, while group 3 holds 30 to
    // 39.
    for (int nr = 1; nr <= Rows; ++nr) {
      Table.Append();
      Table.FieldByName("Nr").SetAsInteger(nr);
      Table.FieldByName("Grp").SetAsInteger(nr / 10);
      Table.FieldByName("Name").SetAsString("Artikel " + std::to_string(nr));
      // Odd numbers leave Kurz null, which the copy test relies on.
      if (nr % 2 == 0) Table.FieldByName("Kurz").SetAsString("K" + std::to_string(nr));
      Table.FieldByName("Preis").SetAsFloat(nr * 2.5);
      write_blob(Table, "Notiz", "Notiz zu " + std::to_string(nr));
      Table.Post();
    }
  }
};

TEST_P(TableServices, CopyFieldValueCopiesBufferToBuffer) {
  TVDRTable source, dest;
  make_items(source, "Quelle", 4);
  bind(dest, "Ziel");
  TVDRAdvFieldDefs& fields = dest.AdvFieldDefs();
  fields.Add("Nummer", aftLargeint, 0, false);
  fields.Add("Text", aftString, 40, false);
  fields.Add("Kurz", aftString, 5, false);
  fields.Add("Betrag", aftDouble, 0, false);
  fields.Add("Memo", aftMemo, 0, false);
  dest.CreateTable();
  dest.Open();
  // FindKey searches on the selected index, so the source numbers below need ByNr.
  source.SetIndexName("ByNr");

  struct copy_case {
    int source_nr;
    const char* from;
    const char* to;
    const char* expected;  // nullptr: null
  };
  const std::vector<copy_case> cases = {
      {3, "Nr", "Nummer", "3"},                // another type: converted
      {3, "Name", "Text", "Artikel 3"},        // another size: converted
      {2, "Kurz", "Kurz", "K2"},               // same type and size: bytes
      {3, "Kurz", "Kurz", nullptr},            // null stays null
      {4, "Preis", "Betrag", "10"},
      {4, "Notiz", "Memo", "Notiz zu 4"},      // BLOB: stored bytes
  };
  for (const copy_case& c : cases) {
    SCOPED_TRACE(std::string(c.from) + " -> " + c.to);
    ASSERT_TRUE(source.FindKey({TVariant(c.source_nr)}));
    dest.Append();
    // Fills the field first, so that the null must really be copied over a value; otherwise an
    // untouched field would look the same.
    if (c.expected == nullptr) dest.FieldByName(c.to).SetAsString("vorher");
    source.CopyFieldValue(source.FieldByName(c.from).Index(), false, dest.FieldByName(c.to).Index(), &dest);
    dest.Post();
    // The target has no index selected, so its last record is the one just appended.
    dest.Last();
    if (c.expected == nullptr)
      EXPECT_TRUE(dest.FieldByName(c.to).IsNull());
    else if (std::string(c.to) == "Memo")
      EXPECT_EQ(read_blob(dest, c.to), c.expected);
    else
      EXPECT_EQ(dest.FieldByName(c.to).AsString(), c.expected);
  }

  // Puts the target in insert state, so that the three errors below come from the arguments: no
  // target, a source field out of range, a target field out of range.
  dest.Append();
  const int name = source.FieldByName("Name").Index();
  EXPECT_EQ(native_error_of([&] { source.CopyFieldValue(name, false, 0, nullptr); }), 10503);
  EXPECT_EQ(native_error_of([&] { source.CopyFieldValue(99, true, 0, &dest); }), 10501);
  EXPECT_EQ(native_error_of([&] { source.CopyFieldValue(name, false, 99, &dest); }), 10502);
  dest.Cancel();
  TVDRTable closed;
  bind(closed, "Ziel");
  // A closed target and a closed source are told apart by their error codes.
  EXPECT_EQ(native_error_of([&] { source.CopyFieldValue(name, false, 0, &closed); }), 10504);
  EXPECT_EQ(native_error_of([&] { closed.CopyFieldValue(0, false, 0, &dest); }), 10500);
}

TEST_P(TableServices, DeleteAllIndexesOfAnOpenOrClosedTable) {
  TVDRTable table;
  make_items(table, "Artikel", 30);
  table.Close();
  // Works without opening the table: the definitions are read from the stored table.
  table.UpdateIndexDefs();
  EXPECT_EQ(table.IndexDefs().Count(), 2) << "read from the closed table";
  EXPECT_EQ(table.RestructureIndexDefs().GetCount(), 2);
  table.DeleteAllIndexes();
  // One refresh is enough for all three lists; the two checked after it must be empty as well.
  table.AdvIndexDefs().Update();
  EXPECT_EQ(table.AdvIndexDefs().GetCount(), 0);
  EXPECT_EQ(table.IndexDefs().Count(), 0);
  EXPECT_EQ(table.RestructureIndexDefs().GetCount(), 0);
  table.Open();
  // Selecting an index that was dropped is an error, and the records stay untouched.
  EXPECT_EQ(native_error_of([&] { table.SetIndexName("ByNr"); }), 10325);
  EXPECT_EQ(table.RecordCount(), 30);

  table.AddIndex("ByName", "Name", 0);
  table.UpdateIndexDefs();
  ASSERT_EQ(table.IndexDefs().Count(), 1);
  // The same call on an open table, which must remain usable: the loop below still walks all 30
  // records.
  table.DeleteAllIndexes();
  table.UpdateIndexDefs();
  EXPECT_EQ(table.IndexDefs().Count(), 0);
  int rows = 0;
  for (table.First(); !table.Eof(); table.Next()) ++rows;
  EXPECT_EQ(rows, 30);

  // The rest needs a transaction on database_, which only the file engine has here.
  if (!on_file()) return;
  table.AddIndex("ByName", "Name", 0);
  database_->StartTransaction();
  // Dropping indexes inside a transaction is refused, and after the rollback the index is still
  // there.
  EXPECT_EQ(native_error_of([&] { table.DeleteAllIndexes(); }), 20178);
  database_->Rollback();
  table.UpdateIndexDefs();
  EXPECT_EQ(table.IndexDefs().Count(), 1);
}

TEST_P(TableServices, KeyFieldCountSearchesOnTheLeadingIndexFields) {
  TVDRTable table;
  make_items(table, "Artikel", 50);
  table.SetIndexName("ByGrpNr");
  ASSERT_EQ(table.GetIndexFieldCount(), 2);
  EXPECT_EQ(table.GetIndexField(0).FieldName(), "Grp");
  EXPECT_EQ(table.GetIndexField(1).FieldName(), "Nr");
  EXPECT_EQ(database_error_of([&] { table.GetIndexField(2); }), "Field index out of range");
  // In this state field values go into a search key, not into a record; Post ends the entry and
  // GotoKey then searches for it.
  table.SetKey();
  table.SetIndexField(0, TVariant(4));
  // Record 45 lies in group 45 / 10 = 4, so the key (4, 45) exists.
  table.SetIndexField(1, TVariant(45));
  table.Post();
  ASSERT_TRUE(table.GotoKey());
  EXPECT_EQ(table.FieldByName("Nr").AsInteger(), 45);

  EXPECT_EQ(database_error_of([&] { table.KeyFieldCount(); }), "Dataset not in edit or insert mode");
  table.SetKey();
  table.FieldByName("Grp").SetAsInteger(3);
  table.FieldByName("Nr").SetAsInteger(99);
  EXPECT_EQ(table.KeyFieldCount(), 0) << "a new key means all fields";
  // Now only Grp is compared and the 99 in Nr is ignored, so the search lands on 30, the first
  // record of group 3.
  table.SetKeyFieldCount(1);
  EXPECT_EQ(table.KeyFieldCount(), 1);
  table.Post();
  ASSERT_TRUE(table.GotoKey());
  EXPECT_EQ(table.FieldByName("Nr").AsInteger(), 30);
  // EditKey keeps the values entered before, where SetKey would start a new key. With both fields
  // counted the search is for (3, 99), which no record has.
  table.EditKey();
  table.SetKeyFieldCount(2);
  table.Post();
  EXPECT_FALSE(table.GotoKey()) << "no record 99 in group 3";
  table.Close();
  // On a closed table the engine error comes first, not the dataset message that the browsing
  // table gave above.
  EXPECT_EQ(native_error_of([&] { table.KeyFieldCount(); }), 10284);
  EXPECT_EQ(native_error_of([&] { table.SetKeyExclusive(true); }), 10283);
}

TEST_P(TableServices, DefinitionsAreCorrectedBeforeTheTableIsMade) {
  TVDRTable table;
  bind(table, "Korrektur");
  TVDRAdvFieldDefs& fields = table.AdvFieldDefs();
  fields.Add("Nr", aftInteger, 10, false);
  // A GUID in text form takes 38 characters: 32 hex digits, 4 hyphens and 2 braces. The size 5 has
  // to be replaced by that.
  fields.Add("Schluessel", aftGuid, 5, false);
  fields.Add("Menge", aftInteger, 0, false).FDefaultValue.SetAsAnsiString("42");
  fields.Add("Hinweis", aftString, 20, false);
  // The limit is given as text and must be stored in the field's own type, so that it is compared
  // as a number.
  fields.Add("Satz", aftInteger, 0, false).FMinValue.SetAsAnsiString("1");
  // Stays text in the definition because it is an expression, computed for each new record and not
  // once at creation.
  fields.Add("Tag", aftDate, 0, false).FDefaultValue.SetAsAnsiString("CURRENT_DATE");
  // Both indexes ask for 5 as the largest indexed size. The string index keeps it, while the
  // integer index gets 20 instead.
  table.AdvIndexDefs().Add("ByNr", "Nr", 0, false, "", "", "5");
  table.AdvIndexDefs().Add("ByHinweis", "Hinweis", 0, false, "", "", "5");
  table.CreateTable();
  EXPECT_EQ(table.AdvFieldDefs().Find("Nr")->FSize, 0) << "an integer keeps no size";
  EXPECT_EQ(table.AdvFieldDefs().Find("Schluessel")->FSize, 38);
  EXPECT_EQ(table.AdvFieldDefs().Find("Satz")->FMinValue.DataType(), bftSignedInt32);
  EXPECT_EQ(table.AdvFieldDefs().Find("Tag")->FDefaultValue.AsAnsiString(), "CURRENT_DATE");

  table.Open();
  EXPECT_EQ(table.FieldDefs().FieldDefByName("Schluessel").Size(), 38);
  table.UpdateIndexDefs();
  std::string sizes;
  for (int32_t i = 0; i < table.AdvIndexDefs().GetCount(); ++i)
    sizes += table.AdvIndexDefs().GetDef(i).FName + "=" + table.AdvIndexDefs().GetDef(i).FMaxIndexedSizes + " ";
  EXPECT_EQ(sizes, "ByNr=20 ByHinweis=5 ");

  table.Append();
  EXPECT_EQ(table.FieldByName("Menge").AsInteger(), 42) << "a text default converted to the field's type";
  EXPECT_FALSE(table.FieldByName("Tag").IsNull()) << "a computed default";
  EXPECT_GT(table.FieldByName("Tag").AsDateTime(), TDateTime(40000));
  table.FieldByName("Satz").SetAsInteger(0);
  // A refused Post leaves the record in insert state, so the value can be corrected and posted
  // without a new Append.
  EXPECT_EQ(engine_error_of([&] { table.Post(); }), -8) << "below the minimum";
  table.FieldByName("Satz").SetAsInteger(1000);
  table.Post();
}

TEST_P(TableServices, PersistentFieldsDefineANewTable) {
  TVDRTable table;
  bind(table, "Feste");
  // No field definitions are added here: CreateTable has to derive name, type, size and the
  // required flag from these field objects.
  table.AddField<TIntegerField>("Nr");
  table.AddField<TStringField>("Name", 12).SetRequired(true);
  table.AddField<TMemoField>("Notiz");
  table.CreateTable();
  ASSERT_EQ(table.AdvFieldDefs().GetCount(), 3);
  EXPECT_EQ(table.AdvFieldDefs().Find("Name")->FSize, 12);
  EXPECT_TRUE(table.AdvFieldDefs().Find("Name")->FRequired);
  EXPECT_EQ(table.AdvFieldDefs().Find("Notiz")->FDataType, aftMemo);
  table.Open();
  table.Append();
  table.FieldByName("Nr").SetAsInteger(1);
  table.FieldByName("Name").SetAsString("Erster");
  table.Post();
  EXPECT_EQ(table.RecordCount(), 1);
}

// Texts reach the 8-bit fields in Windows-1252: a size counts characters,
// and a character outside the code page is kept as "?".
TEST_P(TableServices, StringFieldsKeepWindows1252Text) {
  TVDRTable table;
  bind(table, "Texte");
  table.AdvFieldDefs().Add("Nr", aftInteger, 0, false);
  // Six characters have to fit even when their UTF-8 form is longer: "Müller" takes 7 bytes and
  // "Größe€" 10.
  table.AdvFieldDefs().Add("Name", aftString, 6, false);
  // The fixed-length type must give back "?mega", five characters in a field of six, without a
  // trailing blank.
  table.AdvFieldDefs().Add("Fest", aftChar, 6, false);
  table.CreateTable();
  table.Open();
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Müller", "Müller"}, {"Ωmega", "?mega"}, {"Größe€", "Größe€"}};
  int nr = 0;
  for (const auto& [written, read] : cases) {
    table.Append();
    table.FieldByName("Nr").SetAsInteger(++nr);
    table.FieldByName("Name").SetAsString(written);
    table.FieldByName("Fest").SetAsString(written);
    table.Post();
  }
  table.Close();
  table.Open();
  // From here on nr is an index into cases. With no index selected the records come in the order
  // they were appended.
  nr = 0;
  for (table.First(); !table.Eof(); table.Next(), ++nr) {
    SCOPED_TRACE(cases[static_cast<size_t>(nr)].first);
    EXPECT_EQ(table.FieldByName("Name").AsString(), cases[static_cast<size_t>(nr)].second);
    EXPECT_EQ(table.FieldByName("Fest").AsString(), cases[static_cast<size_t>(nr)].second);
  }
  // Guards against a loop that saw too few records and so checked too little.
  EXPECT_EQ(nr, 3);
}

TEST_P(TableServices, CompressedSizeOfAStoredBlob) {
  TVDRTable table;
  bind(table, "Blobs");
  table.AdvFieldDefs().Add("Nr", aftInteger, 0, false);
  table.AdvFieldDefs().Add("Gepackt", aftBlob, 0, false, TCompressionAlgorithm::caZLIB, 6);
  table.AdvFieldDefs().Add("Roh", aftBlob, 0, false);
  table.CreateTable();
  table.Open();
  // One repeated character packs extremely well, so the limit of 1000 below leaves much room.
  const std::string bytes(20000, 'x');
  table.Append();
  table.FieldByName("Nr").SetAsInteger(1);
  write_blob(table, "Gepackt", bytes);
  write_blob(table, "Roh", bytes);
  table.Post();
  // Reopened so that the streams work on the stored BLOBs.
  table.Close();
  table.Open();
  auto packed = table.CreateBlobStream(table.FieldByName("Gepackt"), bmRead);
  auto plain = table.CreateBlobStream(table.FieldByName("Roh"), bmRead);
  // A reference cast throws if the table hands out another kind of stream, so the test fails here
  // and not at a null pointer.
  auto& packed_blob = dynamic_cast<TVDRBLOBStream&>(*packed);
  auto& plain_blob = dynamic_cast<TVDRBLOBStream&>(*plain);
  // Size is the unpacked length; only GetCompressedSize tells what the stored form takes.
  EXPECT_EQ(packed_blob.Size(), 20000);
  EXPECT_GT(packed_blob.GetCompressedSize(), 0);
  EXPECT_LT(packed_blob.GetCompressedSize(), 1000);
  // A lower bound only, since the stored form of an unpacked BLOB may be longer than its data.
  EXPECT_GE(plain_blob.GetCompressedSize(), 20000);
  std::string back(20000, '\0');
  plain_blob.ReadBuffer(back.data(), 20000);
  EXPECT_EQ(back, bytes);
}

// The cursor's own BLOB streams: one writer per field, any number of readers.
TEST_P(TableServices, BlobThroughTheCursorsStream) {
  TVDRTable table;
  make_items(table, "Artikel", 1);
  // The handle belongs to the open table. After Close and Open it has to be fetched again, as done
  // for the readers below.
  TVDRCursor& cursor = *table.Handle();
  const int32_t note = table.FieldByName("Notiz").Index();
  const std::string text(5000, 'n');
  table.Edit();
  // The cursor's streams work on the record this pointer names, so it is set after Edit and before
  // the stream is made.
  cursor.FCurrentRecordBuffer = table.GetActiveRecordBuffer();
  // The cursor keeps the stream and ends it in InternalCloseBLOB, so the test must not delete it.
  TVDRStream* writer = cursor.InternalCreateBlobStream(false, true, note, bomWrite, false);
  ASSERT_NE(writer, nullptr);
  writer->SetSize(0);
  writer->WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
  EXPECT_EQ(native_error_of([&] { cursor.InternalCreateBlobStream(false, true, note, bomReadWrite, false); }),
            10115);
  // Closes the writer before the Post, so that the new text is part of the posted record.
  cursor.InternalCloseBLOB(note);
  table.Post();
  table.Close();
  table.Open();

  TVDRCursor& reader_cursor = *table.Handle();
  reader_cursor.FCurrentRecordBuffer = table.GetActiveRecordBuffer();
  TVDRStream* first = reader_cursor.InternalCreateBlobStream(false, false, note, bomRead, true);
  TVDRStream* second = reader_cursor.InternalCreateBlobStream(false, false, note, bomRead, true);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  // Each reader has a position of its own: the second still reads the full text after the first
  // has reached the end.
  for (TVDRStream* stream : {first, second}) {
    std::string back(static_cast<size_t>(stream->Size()), '\0');
    stream->ReadBuffer(back.data(), static_cast<int64_t>(back.size()));
    EXPECT_EQ(back, text);
  }
  EXPECT_EQ(native_error_of([&] { first->Write("x", 1); }), 10115);
  // One call closes both readers of the field.
  reader_cursor.InternalCloseBLOB(note);
  EXPECT_TRUE(reader_cursor.FBLOBStreams.empty());
  EXPECT_EQ(read_blob(table, "Notiz"), text);
}

// Only tables of a database file keep stored counters.
class FileTableServices : public TableServices {};

TEST_P(FileTableServices, RepairOpenRebuildsAWrongStoredCount) {
  TVDRTable table;
  make_items(table, "Artikel", 120);
  // The stored counter is reached through the disk form of the table data; the cast throws for a
  // table of another kind.
  auto& disk = dynamic_cast<TVDRDiskTableData&>(*table.Handle()->FTableData);
  disk.DiskRecords().FRecordCount = 7;
  // The wrong count has to be saved and applied before Close, otherwise it would not reach the
  // file.
  disk.SaveMostUpdated(table.Handle()->GetSessionID());
  disk.ApplyChanges(table.Handle()->GetSessionID(), false);
  table.Close();
  table.Open();
  // Opening takes over the stored count without counting the 120 records, which proves that the
  // wrong value was stored.
  EXPECT_EQ(table.RecordCount(), 7);
  table.Close();
  // Called on the closed table; the next Open then reads the rebuilt count.
  table.ValidateAndRepairMostUpdatedAndRecordPageIndex();
  table.Open();
  EXPECT_EQ(table.RecordCount(), 120);
}

INSTANTIATE_TEST_SUITE_P(Engines, TableServices, testing::Values(true, false), engine_name);
// Only the file engine is listed, because the cast to the disk table data needs it.
INSTANTIATE_TEST_SUITE_P(Engines, FileTableServices, testing::Values(true), engine_name);

}  // namespace
