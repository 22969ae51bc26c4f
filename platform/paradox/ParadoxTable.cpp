/*
 * Presents a Paradox table as a dataset held wholly in memory. Opening reads the header, the index
 * list and the records into rows_; navigation and bookmarks then work on row numbers, and field
 * access on copies of rows in buffers. A row is a byte block with one slot per field, a null flag
 * followed by the value, plus one string per field for blob contents. CreateTable makes a table
 * writable; inserted rows then collect in rows_, and closing writes the whole file anew.
 * descriptors_, FieldDefs() and offsets_ run parallel, so one field index serves all three.
 */
#include "platform/paradox/ParadoxTable.h"

#include "platform/paradox/Pxlib.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>

#include "platform/db/DBConsts.h"
#include "platform/db/RecordBlobStream.h"
#include "platform/db/DateTimeField.h"
#include "platform/db/FieldTypes.h"
#include "platform/paradox/BlobFile.h"
#include "platform/paradox/BlobWriter.h"
#include "platform/paradox/ParadoxError.h"
#include "platform/paradox/ParadoxFolder.h"
#include "platform/paradox/TableFile.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/Stream.h"

namespace fs = std::filesystem;

namespace {

constexpr double kMsPerDay = 86400000.0;
// Record bytes are followed by the row number and the bookmark flag.
constexpr int kTrailer = 5;
// A memo or blob field keeps this many bytes in the record before its
// contents go to the .MB file: the 10 bytes of the reference and a leader.
constexpr int kBlobFieldLength = 11;
constexpr int kMaxAlphaLength = 255;
constexpr int kWrittenCodePage = 1252;

// pxlib reports through this; the last error of a call becomes its message.
void on_px_error(pxdoc_t*, int type, const char* msg, void* data) {
  if (type == PX_Warning || data == nullptr || msg == nullptr) return;
  *static_cast<std::string*>(data) = msg;
}

// One pxlib document, closed and freed with the scope.
class PxDoc {
 public:
  // PX_boot runs once per process, even when several threads open tables. The address of error_
  // goes to pxlib as callback data, so the object must stay where it is, which the deleted copy
  // operations ensure.
  PxDoc() {
    static std::once_flag booted;
    std::call_once(booted, [] { PX_boot(); });
    doc_ = PX_new3(on_px_error, nullptr, nullptr, nullptr, &error_);
    if (doc_ == nullptr) throw paradox::ParadoxError("pxlib: kein Speicher");
  }
  ~PxDoc() {
    // PX_close follows only a successful open or create; the document itself is freed in either
    // case.
    if (open_) PX_close(doc_);
    PX_delete(doc_);
  }
  PxDoc(const PxDoc&) = delete;
  PxDoc& operator=(const PxDoc&) = delete;

  pxdoc_t* get() const { return doc_; }
  void open(const fs::path& file) {
    check(PX_open_file(doc_, file.c_str()), file);
    open_ = true;
    PX_set_parameter(doc_, "warning", "false");
  }
  // pxlib takes the field list and its names and frees them with the
  // document, so they come from its own allocator.
  void create(const std::vector<paradox::FieldDescriptor>& descriptors, const fs::path& file) {
    auto* fields = static_cast<pxfield_t*>(doc_->malloc(doc_, sizeof(pxfield_t) * descriptors.size(), "fields"));
    if (fields == nullptr) throw paradox::ParadoxError("pxlib: kein Speicher");
    for (size_t i = 0; i < descriptors.size(); ++i) {
      fields[i].px_fname = PX_strdup(doc_, descriptors[i].name.c_str());
      fields[i].px_ftype = static_cast<char>(descriptors[i].type);
      fields[i].px_flen = descriptors[i].length;
      fields[i].px_fdc = 0;
    }
    const int rc = PX_create_file(doc_, fields, static_cast<int>(descriptors.size()), file.c_str(), pxfFileTypNonIndexDB);
    if (rc < 0) {
      for (size_t i = 0; i < descriptors.size(); ++i) doc_->free(doc_, fields[i].px_fname);
      doc_->free(doc_, fields);
    }
    check(rc, file);
    open_ = true;
    // Names and text are converted to code page 1252 before they reach pxlib, so the header has to
    // name that page for a later read to decode them correctly.
    doc_->px_head->px_doscodepage = kWrittenCodePage;
  }
  void check(int rc, const fs::path& file) const {
    if (rc < 0) throw paradox::ParadoxError(file.string() + ": " + (error_.empty() ? "pxlib-Fehler" : error_));
  }
  const std::string& error() const { return error_; }

 private:
  pxdoc_t* doc_ = nullptr;
  bool open_ = false;
  std::string error_;
};

// Numbers other than 437 and 850, 1252 included, are read as Windows-1252 rather than refused.
rtl::code_page code_page_of(int dos_code_page) {
  switch (dos_code_page) {
    case 437: return rtl::code_page::cp437;
    case 850: return rtl::code_page::cp850;
    default: return rtl::code_page::windows_1252;
  }
}

// Tells free_record which values hold a pointer of their own in the value union. A numeric type
// listed here would have its bits freed as a pointer, and a string type left out would leak.
bool string_value(int type) {
  switch (type) {
    case pxfAlpha: case pxfMemoBLOb: case pxfBLOb: case pxfFmtMemoBLOb: case pxfOLE: case pxfGraphic:
    case pxfBCD: case pxfBytes:
      return true;
    default:
      return false;
  }
}

bool blob_type(int type) {
  return type == pxfMemoBLOb || type == pxfFmtMemoBLOb || type == pxfBLOb || type == pxfOLE || type == pxfGraphic;
}

bool text_type(int type) { return type == pxfAlpha || type == pxfMemoBLOb || type == pxfFmtMemoBLOb; }

// The dataset's form of a Paradox field.
TFieldType field_type_of(int type) {
  switch (type) {
    case pxfAlpha: return ftString;
    case pxfDate: return ftDate;
    case pxfShort: return ftSmallint;
    case pxfLong: return ftInteger;
    case pxfCurrency: return ftCurrency;
    // BCD arrives from pxlib as text and is parsed into a double by ReadRecords, so it shares the
    // dataset type of a plain number.
    case pxfNumber: case pxfBCD: return ftFloat;
    case pxfLogical: return ftBoolean;
    case pxfMemoBLOb: return ftMemo;
    case pxfFmtMemoBLOb: return ftFmtMemo;
    case pxfBLOb: case pxfOLE: return ftBlob;
    case pxfGraphic: return ftGraphic;
    case pxfTime: return ftTime;
    case pxfTimestamp: return ftDateTime;
    case pxfAutoInc: return ftAutoInc;
    case pxfBytes: return ftBytes;
    // ReadHeader refuses a table with such a field, so the code after it meets only the types
    // listed above.
    default: return ftUnknown;
  }
}

// The Paradox form of a dataset field definition.
paradox::FieldDescriptor px_field_of(const TFieldDef& def) {
  struct {
    int px_ftype = 0;
    int px_flen = 0;
  } field;
  switch (def.DataType()) {
    case ftString: case ftFixedChar: case ftWideString: case ftFixedWideChar: case ftGuid:
      field.px_ftype = pxfAlpha;
      // Sizes outside the range are fitted, not refused: 0 becomes 1 and 300 becomes 255.
      field.px_flen = std::clamp(def.Size(), 1, kMaxAlphaLength);
      break;
    case ftSmallint: case ftShortint: case ftByte:
      field.px_ftype = pxfShort; field.px_flen = 2; break;
    case ftInteger: case ftWord: case ftLargeint: case ftLongWord:
      field.px_ftype = pxfLong; field.px_flen = 4; break;
    case ftAutoInc: field.px_ftype = pxfAutoInc; field.px_flen = 4; break;
    case ftFloat: case ftBCD: case ftFMTBcd: case ftExtended: case ftSingle:
      field.px_ftype = pxfNumber; field.px_flen = 8; break;
    case ftCurrency: field.px_ftype = pxfCurrency; field.px_flen = 8; break;
    case ftBoolean: field.px_ftype = pxfLogical; field.px_flen = 1; break;
    case ftDate: field.px_ftype = pxfDate; field.px_flen = 4; break;
    case ftTime: field.px_ftype = pxfTime; field.px_flen = 4; break;
    case ftDateTime: case ftTimeStamp: field.px_ftype = pxfTimestamp; field.px_flen = 8; break;
    case ftMemo: case ftWideMemo: field.px_ftype = pxfMemoBLOb; field.px_flen = kBlobFieldLength; break;
    case ftFmtMemo: field.px_ftype = pxfFmtMemoBLOb; field.px_flen = kBlobFieldLength; break;
    case ftGraphic: field.px_ftype = pxfGraphic; field.px_flen = kBlobFieldLength; break;
    case ftBlob: case ftTypedBinary: case ftParadoxOle: case ftDBaseOle:
      field.px_ftype = pxfBLOb; field.px_flen = kBlobFieldLength; break;
    case ftBytes: case ftVarBytes:
      field.px_ftype = pxfBytes;
      field.px_flen = std::clamp(def.Size(), 1, kMaxAlphaLength);
      break;
    default:
      throw paradox::ParadoxError("Feld \"" + def.Name() + "\": Typ " + FieldTypeName(def.DataType()) +
                                  " hat keine Paradox-Form");
  }
  // The name goes out in code page 1252, the counterpart of the to_utf8 call in ReadHeader.
  return paradox::FieldDescriptor{rtl::utf8_to_cp1252(def.Name()), field.px_ftype, field.px_flen};
}

// Frees what PX_retrieve_record handed out.
void free_record(pxdoc_t* doc, pxval_t** values, int count) {
  if (values == nullptr) return;
  for (int i = 0; i < count; ++i) {
    pxval_t* v = values[i];
    if (v == nullptr) continue;
    if (string_value(v->type) && v->value.str.val != nullptr) doc->free(doc, v->value.str.val);
    doc->free(doc, v);
  }
  doc->free(doc, values);
}

// Fills a slot: byte 0 is the null flag, with 1 for a value present, and the value follows from
// byte 1. That address is usually unaligned, so the value is copied with memcpy instead of being
// assigned through a typed pointer.
template <class T>
void put(uint8_t* slot, T value) {
  slot[0] = 1;
  std::memcpy(slot + 1, &value, sizeof value);
}

template <class T>
T get(const uint8_t* slot) {
  T value;
  std::memcpy(&value, slot + 1, sizeof value);
  return value;
}

// Encodes one value of the dataset's record buffer into the Paradox record.
void put_value(pxdoc_t* doc, char* at, const paradox::FieldDescriptor& field, const uint8_t* value) {
  // value points behind the null flag. WriteRecords calls this only for fields that hold a value
  // and sends blob fields to the BlobWriter, so neither case is handled here.
  const int length = field.length;
  switch (field.type) {
    case pxfAlpha: {
      // The text ends at its first NUL or at the field's length, whichever comes first, so a
      // completely filled field needs no terminator. The copy also gives pxlib a writable pointer.
      std::string text(reinterpret_cast<const char*>(value), strnlen(reinterpret_cast<const char*>(value), static_cast<size_t>(length)));
      PX_put_data_alpha(doc, at, length, text.data());
      break;
    }
    case pxfBytes: {
      std::string bytes(reinterpret_cast<const char*>(value), static_cast<size_t>(length));
      PX_put_data_bytes(doc, at, length, bytes.data());
      break;
    }
    case pxfShort: {
      int16_t v;
      std::memcpy(&v, value, 2);
      PX_put_data_short(doc, at, length, v);
      break;
    }
    case pxfLogical: {
      // The dataset keeps a boolean in 16 bits and the record in one byte; any nonzero value
      // becomes 1.
      int16_t v;
      std::memcpy(&v, value, 2);
      PX_put_data_byte(doc, at, length, static_cast<char>(v != 0 ? 1 : 0));
      break;
    }
    case pxfLong: case pxfAutoInc: case pxfDate: case pxfTime: {
      int32_t v;
      std::memcpy(&v, value, 4);
      PX_put_data_long(doc, at, length, v);
      break;
    }
    case pxfNumber: case pxfCurrency: {
      double v;
      std::memcpy(&v, value, 8);
      PX_put_data_double(doc, at, length, v);
      break;
    }
    case pxfTimestamp: {
      db::engine_date_time v;
      std::memcpy(&v, value, sizeof v);
      // Day and time of day merge into one count of milliseconds: date 2 and time 3600000 give 2 *
      // 86400000 + 3600000 = 176400000. ReadRecords splits it again.
      PX_put_data_double(doc, at, length, static_cast<double>(v.date) * kMsPerDay + v.time);
      break;
    }
    default:
      break;
  }
}

}  // namespace

// A bookmark is the row's index in rows_ as an int32, hence the 4 bytes that the bookmark methods
// copy and check for.
TParadoxTable::TParadoxTable() : index_defs_(this) { SetBookmarkSize(4); }

TParadoxTable::~TParadoxTable() {
  Destroying();
  // Closing has to happen here: once the base destructor runs, virtual calls no longer reach this
  // class's InternalClose. An exception leaving a destructor would end the program, so it stops
  // here.
  try {
    Close();
  } catch (const std::exception&) {
    // a table that cannot be written on the way out keeps its old state
  }
}

void TParadoxTable::SetFolder(fs::path folder) {
  CheckInactive();
  folder_ = std::move(folder);
}

void TParadoxTable::SetTableName(std::string name) {
  CheckInactive();
  table_name_ = std::move(name);
  // The permission belongs to the table that CreateTable made. If another name inherited it,
  // closing could write over that table's file.
  writable_ = false;
}

fs::path TParadoxTable::FileName() const { return paradox::table_file(folder_, table_name_); }

fs::path TParadoxTable::RequireFile() const {
  fs::path file = FileName();
  if (file.empty()) throw paradox::ParadoxError("Tabelle \"" + table_name_ + "\" nicht gefunden");
  return file;
}

// ---------------------------------------------------------------- structure

void TParadoxTable::ReadHeader() {
  const fs::path file = RequireFile();
  // pxlib believes the header: its sizes and count are held against the
  // file's blocks first, so that a damaged table is refused, not read short
  // or endlessly.
  const paradox::table_file_facts facts = paradox::check_table_file(file);
  if (facts.header_records != facts.block_records)
    throw paradox::ParadoxError(file.string() + ": der Kopf zählt " + std::to_string(facts.header_records) +
                                " Datensätze, die Datenblöcke halten " + std::to_string(facts.block_records));
  PxDoc doc;
  doc.open(file);
  pxhead_t* head = doc.get()->px_head;
  const int count = PX_get_num_fields(doc.get());
  pxfield_t* fields = PX_get_fields(doc.get());
  if (head == nullptr || fields == nullptr || count <= 0) throw paradox::ParadoxError(file.string() + ": kein Kopf");
  descriptors_.clear();
  FieldDefs().Clear();
  for (int i = 0; i < count; ++i) {
    // The name is copied because pxlib's field list goes away with doc at the end of this method.
    // The descriptor keeps the name in the file's code page, while FieldDefs() gets it in UTF-8.
    paradox::FieldDescriptor d{fields[i].px_fname != nullptr ? fields[i].px_fname : "", fields[i].px_ftype,
                               fields[i].px_flen};
    const TFieldType type = field_type_of(d.type);
    if (type == ftUnknown)
      throw paradox::ParadoxError(file.string() + ": Feld \"" + d.name + "\" hat einen unbekannten Typ");
    FieldDefs().Add(rtl::to_utf8(d.name, code_page_of(head->px_doscodepage)), type,
                    type == ftString || type == ftBytes ? d.length : 0, false);
    descriptors_.push_back(std::move(d));
  }
  code_page_ = head->px_doscodepage;
  // Held to the number of fields so that UpdateIndexDefs can index FieldDefs() with it without
  // leaving the list.
  key_fields_ = std::clamp(head->px_primarykeyfields, 0, count);
  FieldDefs().SetUpdated(true);
}

void TParadoxTable::InternalInitFieldDefs() {
  ReadHeader();
  UpdateIndexDefs();
}

void TParadoxTable::UpdateIndexDefs() {
  index_defs_.Clear();
  // Lets the index list be asked for before the table is open; on the way through InternalOpen the
  // header has just been read and is not read again.
  if (descriptors_.empty()) ReadHeader();
  if (key_fields_ > 0) {
    std::string fields;
    // Key fields are the leading fields of the table, joined by semicolons: with two of them named
    // A and B the list is "A;B".
    for (int i = 0; i < key_fields_; ++i) fields += (i > 0 ? ";" : "") + FieldDefs()[i].Name();
    index_defs_.Add("", fields, ixPrimary | ixUnique);
  }
  // Secondary indexes: pxlib reads no key list of theirs, so they go on
  // by name without fields and the engine logs them as not imported.
  for (const fs::path& file : paradox::family_files(folder_, table_name_)) {
    std::string ext = file.extension().string();
    for (char& c : ext) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Of the secondary index files only the .X ones are listed, such as KUNDEN.X01 or KUNDEN.XG0;
    // their .Y companions are passed over. Find keeps a name from being added twice.
    if (ext.size() == 4 && (ext[1] == 'X') && index_defs_.Find(file.filename().string()) == nullptr)
      index_defs_.Add(file.filename().string(), "", 0);
  }
  index_defs_.SetUpdated(true);
}

void TParadoxTable::CreateTable() {
  CheckInactive();
  if (!paradox::plain_name(table_name_)) throw paradox::ParadoxError("Ungültiger Tabellenname \"" + table_name_ + "\"");
  std::vector<paradox::FieldDescriptor> fields;
  // The field definitions and the folder are checked before an existing table is deleted, so a
  // definition without a Paradox form leaves the old table in place.
  for (const TFieldDef& def : FieldDefs()) fields.push_back(px_field_of(def));
  if (fields.empty()) throw paradox::ParadoxError("Tabelle \"" + table_name_ + "\" hat keine Felder");
  std::error_code ec;
  if (folder_.empty() || !fs::is_directory(folder_, ec))
    throw paradox::ParadoxError("Ordner \"" + folder_.string() + "\" nicht vorhanden");
  if (Exists()) DeleteTable();
  {
    // The scope closes the new file before the table can be opened and read again.
    PxDoc doc;
    doc.create(fields, paradox::table_path(folder_, table_name_));
  }
  // Set after DeleteTable, which clears it.
  writable_ = true;
  // Marked dirty without any rows, so that closing writes the table, and its .MB file if it has
  // blob fields, even when nothing is inserted.
  dirty_ = true;
  rows_.clear();
}

void TParadoxTable::DeleteTable() {
  CheckInactive();
  paradox::delete_table(folder_, table_name_);
  writable_ = false;
}

// ---------------------------------------------------------------- records

void TParadoxTable::Layout() {
  // Gives each field a slot of one flag byte plus its data size. Data sizes of 4 and 8 give
  // offsets 0 and 5 and a record_size_ of 14. Rows and buffers are sized by this, so it must run
  // after ReadHeader and before ReadRecords.
  offsets_.clear();
  record_size_ = 0;
  for (const TFieldDef& def : FieldDefs()) {
    offsets_.push_back(record_size_);
    record_size_ += 1 + CreateFieldForType(def.DataType(), def.Size())->DataSize();
  }
}

void TParadoxTable::ReadRecords() {
  rows_.clear();
  const fs::path file = RequireFile();
  PxDoc doc;
  doc.open(file);
  bool has_blobs = false;
  for (const auto& d : descriptors_) has_blobs = has_blobs || blob_type(d.type);
  // A table may have blob fields and no .MB file yet, as between CreateTable and the first close;
  // an empty BlobFile then stands in.
  const fs::path mb = has_blobs ? paradox::family_file(file, ".MB") : fs::path();
  const paradox::BlobFile blobs = mb.empty() ? paradox::BlobFile() : paradox::BlobFile(mb);
  std::vector<char> raw(static_cast<size_t>(std::max(PX_get_recordsize(doc.get()), 0)));
  std::vector<int> field_offsets;
  int at = 0;
  // These are offsets in the file's record, without flag bytes, and differ from offsets_: an alpha
  // field of length 20 followed by a long gives 0 and 20 here, but the second slot in a row starts
  // after the first one's flag as well.
  for (const auto& d : descriptors_) {
    field_offsets.push_back(at);
    at += d.length;
  }
  // Refuses lengths that add up to more than the record, since the loop below reads raw at these
  // offsets.
  if (at > static_cast<int>(raw.size())) throw paradox::ParadoxError(file.string() + ": Feldlängen passen nicht");
  const rtl::code_page cp = code_page_of(code_page_);
  const int count = PX_get_num_records(doc.get());
  const int fields = static_cast<int>(descriptors_.size());
  rows_.reserve(static_cast<size_t>(std::max(count, 0)));
  for (int r = 0; r < count; ++r) {
    // Each record is read twice: the decoded values serve the ordinary fields, and the raw bytes
    // serve the blob references and the test for empty fields.
    pxval_t** values = PX_retrieve_record(doc.get(), r);
    if (values == nullptr) throw paradox::ParadoxError(file.string() + ": Datensatz " + std::to_string(r + 1) + ": " + doc.error());
    Row row{std::vector<uint8_t>(static_cast<size_t>(record_size_), 0), std::vector<std::string>(static_cast<size_t>(fields))};
    if (PX_get_record(doc.get(), r, raw.data()) == nullptr)
      throw paradox::ParadoxError(file.string() + ": Datensatz " + std::to_string(r + 1) + ": " + doc.error());
    for (int i = 0; i < fields; ++i) {
      const pxval_t* v = values[i];
      uint8_t* slot = row.data.data() + offsets_[static_cast<size_t>(i)];
      const int type = descriptors_[static_cast<size_t>(i)].type;
      if (blob_type(type)) {
        // pxlib reads no .MB here: the record's own bytes lead to the contents.
        std::string bytes = blobs.read(std::string_view(raw.data() + field_offsets[static_cast<size_t>(i)],
                                                        static_cast<size_t>(descriptors_[static_cast<size_t>(i)].length)));
        // Text in memory is code page 1252 whatever the table uses, so it goes through UTF-8 on
        // the way. Binary blobs must skip this, as a conversion would change their bytes.
        if (text_type(type)) bytes = rtl::utf8_to_cp1252(rtl::to_utf8(bytes, cp));
        // For a blob the slot carries only the flag and the contents live in row.blobs; empty
        // contents count as null.
        slot[0] = bytes.empty() ? 0 : 1;
        row.blobs[static_cast<size_t>(i)] = std::move(bytes);
        continue;
      }
      // A field of zero bytes is empty, whatever pxlib makes of it.
      const char* field_bytes = raw.data() + field_offsets[static_cast<size_t>(i)];
      const int length = descriptors_[static_cast<size_t>(i)].length;
      // Skipping leaves the slot as the row was created, all zeros, which reads as null.
      if (v == nullptr || v->isnull || std::all_of(field_bytes, field_bytes + length, [](char c) { return c == 0; }))
        continue;
      switch (type) {
        case pxfAlpha: {
          std::string bytes = rtl::utf8_to_cp1252(rtl::to_utf8(std::string_view(v->value.str.val, std::strlen(v->value.str.val)), cp));
          const size_t room = static_cast<size_t>(FieldDefs()[i].Size());
          // Cut to the field's size so that the copy cannot run past the slot; the zeros of the
          // new row end a shorter text.
          if (bytes.size() > room) bytes.resize(room);
          slot[0] = 1;
          std::memcpy(slot + 1, bytes.data(), bytes.size());
          break;
        }
        case pxfBytes: {
          // Copies no more than pxlib delivered and no more than the field holds; a negative
          // length counts as 0, and the rest of the slot stays zero.
          const size_t n = std::min(static_cast<size_t>(std::max(v->value.str.len, 0)), static_cast<size_t>(FieldDefs()[i].Size()));
          slot[0] = 1;
          std::memcpy(slot + 1, v->value.str.val, n);
          break;
        }
        case pxfBCD: put(slot, std::strtod(v->value.str.val, nullptr)); break;
        case pxfShort: put(slot, static_cast<int16_t>(v->value.lval)); break;
        case pxfLong: case pxfAutoInc: case pxfDate: case pxfTime: put(slot, static_cast<int32_t>(v->value.lval)); break;
        case pxfLogical: put(slot, static_cast<int16_t>(v->value.lval != 0 ? 1 : 0)); break;
        case pxfNumber: case pxfCurrency: put(slot, v->value.dval); break;
        case pxfTimestamp: {
          // floor keeps the time of day from going negative before day 0: -3600000 ms becomes day
          // -1 and 82800000 ms, where truncation would give day 0 and a negative time.
          const double days = std::floor(v->value.dval / kMsPerDay);
          put(slot, db::engine_date_time{static_cast<int32_t>(days), static_cast<int32_t>(v->value.dval - days * kMsPerDay)});
          break;
        }
        default: break;
      }
    }
    free_record(doc.get(), values, fields);
    rows_.push_back(std::move(row));
  }
}

// The table file is written anew from the rows: pxlib encodes the values
// of each record, the blob fields and the .MB file are our own.
void TParadoxTable::WriteRecords() {
  const fs::path file = RequireFile();
  bool has_blobs = false;
  for (const auto& d : descriptors_) has_blobs = has_blobs || blob_type(d.type);
  PxDoc doc;
  // Creates the file from the descriptors read at opening, not from FieldDefs(), so names and
  // lengths go back in their file form.
  doc.create(descriptors_, file);
  std::optional<paradox::BlobWriter> blobs;
  // The optional is filled only when there is a blob field, and the loop dereferences it only for
  // blob types, which are the same condition.
  if (has_blobs) blobs.emplace(fs::path(file).replace_extension(".MB"));
  std::vector<char> record(static_cast<size_t>(std::max(PX_get_recordsize(doc.get()), 0)));
  for (const Row& row : rows_) {
    // Null fields are not encoded at all, so the record has to start as zeros; leftovers of the
    // previous row would otherwise appear as values. ReadRecords takes an all-zero field as empty.
    std::fill(record.begin(), record.end(), '\0');
    char* at = record.data();
    for (size_t i = 0; i < descriptors_.size(); ++i) {
      const int type = descriptors_[i].type;
      const int length = descriptors_[i].length;
      const uint8_t* slot = row.data.data() + offsets_[i];
      if (blob_type(type)) {
        blobs->put(at, length, row.blobs[i]);
      } else if (slot[0] != 0) {
        put_value(doc.get(), at, descriptors_[i], slot + 1);
      }
      at += length;
    }
    if (PX_put_record(doc.get(), record.data()) < 0)
      throw paradox::ParadoxError(file.string() + ": " + (doc.error().empty() ? "Datensatz nicht geschrieben" : doc.error()));
  }
  // Closed explicitly so that a failed write of the .MB file is reported as a ParadoxError.
  if (blobs) blobs->close();
}

void TParadoxTable::InternalOpen() {
  // The order matters: the header supplies the descriptors and field definitions, Layout turns
  // them into slot offsets, and ReadRecords fills rows by those offsets.
  ReadHeader();
  UpdateIndexDefs();
  Layout();
  ReadRecords();
  if (FieldCount() == 0) CreateFields();
  try {
    BindFields(true);
  } catch (...) {
    // A failed binding must not leave behind the fields created for this opening; fields the
    // dataset did not create itself are kept.
    if (DefaultFields()) DestroyFields();
    throw;
  }
  // Stands before the first row, so the first gmNext lands on row 0.
  pos_ = -1;
  open_ = true;
}

void TParadoxTable::InternalClose() {
  // Taken before the flags are reset below. The flags go first so that a throwing WriteRecords
  // leaves the table closed and no longer marked for writing.
  const bool write = writable_ && dirty_;
  BindFields(false);
  if (DefaultFields()) DestroyFields();
  open_ = false;
  writable_ = false;
  dirty_ = false;
  // Needs only descriptors_, offsets_ and rows_, so it can run after the fields are unbound, but
  // it must come before rows_ is cleared.
  if (write) WriteRecords();
  rows_.clear();
}

// ---------------------------------------------------------------- buffers

TParadoxTable::Buffer& TParadoxTable::BufferOf(TRecordBuffer buffer) { return *buffers_.at(buffer); }

// The dataset sees only a raw byte pointer, which cannot carry the blob strings. The Buffer owning
// both is therefore kept in buffers_ under that pointer, and BufferOf throws for a pointer that
// was not allocated here. The bytes are the record plus the trailer of row index and flag: 14 + 5
// = 19 for a record_size_ of 14.
TRecordBuffer TParadoxTable::AllocRecordBuffer() {
  auto buffer = std::make_unique<Buffer>();
  const size_t size = static_cast<size_t>(record_size_ + kTrailer);
  buffer->bytes = std::make_unique<uint8_t[]>(size);
  std::memset(buffer->bytes.get(), 0, size);
  buffer->blobs.assign(offsets_.size(), std::string());
  // The pointer is taken before the move, which leaves buffer empty.
  TRecordBuffer key = buffer->bytes.get();
  buffers_[key] = std::move(buffer);
  return key;
}

void TParadoxTable::FreeRecordBuffer(TRecordBuffer& buffer) {
  buffers_.erase(buffer);
  buffer = nullptr;
}

void TParadoxTable::InternalInitRecord(TRecordBuffer buffer) {
  // Clears the record only; the bookmark index and flag behind it keep their values.
  std::memset(buffer, 0, static_cast<size_t>(record_size_));
  BufferOf(buffer).blobs.assign(offsets_.size(), std::string());
}

TGetResult TParadoxTable::GetRecord(TRecordBuffer buffer, TGetMode mode, bool) {
  const int n = static_cast<int>(rows_.size());
  // The position stops one step outside the rows at either end. With 3 rows, gmNext from row 2
  // gives 3 and grEOF, a further gmNext stays at 3, and gmPrior returns to row 2. Other modes
  // reread the current position.
  if (mode == gmNext) pos_ = std::min(pos_ + 1, n);
  if (mode == gmPrior) pos_ = std::max(pos_ - 1, -1);
  if (pos_ < 0) return grBOF;
  if (pos_ >= n) return grEOF;
  const Row& row = rows_[static_cast<size_t>(pos_)];
  std::memcpy(buffer, row.data.data(), row.data.size());
  const int32_t index = pos_;
  std::memcpy(buffer + record_size_, &index, 4);
  buffer[record_size_ + 4] = bfCurrent;
  // The blob strings are not in the bytes and have to be copied along, or the buffer would show
  // those of the row it held before.
  BufferOf(buffer).blobs = row.blobs;
  return grOK;
}

// The trailer starts with the row index in bookmark form, so it can be passed on as a bookmark.
void TParadoxTable::InternalSetToRecord(TRecordBuffer buffer) { InternalGotoBookmark(buffer + record_size_); }

int64_t TParadoxTable::GetRecNo() {
  TRecordBuffer b = ActiveBuffer();
  // A record being inserted, or a buffer not filled from a row, has no number yet. Otherwise the
  // number is the zero-based index plus 1.
  if (State() == dsInsert || b == nullptr || GetBookmarkFlag(b) != bfCurrent) return -1;
  int32_t index;
  std::memcpy(&index, b + record_size_, 4);
  return index + 1;
}

void TParadoxTable::SetRecNo(int64_t value) {
  CheckBrowseMode();
  DoBeforeScroll();
  const int n = static_cast<int>(rows_.size());
  // Numbers start at 1 and are held to the rows present: with 10 rows, 0 goes to index 0 and 99 to
  // index 9.
  pos_ = n == 0 ? 0 : static_cast<int>(std::clamp<int64_t>(value - 1, 0, n - 1));
  Resync(rmExact | rmCenter);
  DoAfterScroll();
}

// Returns false for null. A caller may pass no buffer to ask only whether there is a value; blob
// contents come through CreateBlobStream.
bool TParadoxTable::GetFieldData(TField& field, void* buffer) {
  TRecordBuffer b = GetActiveRecordBuffer();
  if (b == nullptr || field.FieldKind() != fkData) return false;
  const uint8_t* slot = b + Slot(field);
  if (slot[0] == 0) return false;
  if (buffer != nullptr) std::memcpy(buffer, slot + 1, static_cast<size_t>(field.DataSize()));
  return true;
}

void TParadoxTable::SetFieldData(TField& field, const void* buffer) {
  if (State() != dsEdit && State() != dsInsert) DatabaseError(db::msg::kNotEditing, this);
  if (field.FieldKind() != fkData) return;
  TRecordBuffer b = GetActiveRecordBuffer();
  // Runs before the slot is touched, so a value refused with an exception leaves the record
  // unchanged.
  ValidateField(field, buffer);
  uint8_t* slot = b + Slot(field);
  slot[0] = buffer != nullptr ? 1 : 0;
  // The old value is wiped even when null is set, so no remains of it stay behind a cleared flag.
  std::memset(slot + 1, 0, static_cast<size_t>(field.DataSize()));
  if (buffer != nullptr) std::memcpy(slot + 1, buffer, static_cast<size_t>(field.DataSize()));
  // Keeps contents and flag in step: a null blob must not keep its old string.
  if (buffer == nullptr && field.IsBlob()) BufferOf(b).blobs[static_cast<size_t>(field.FieldNo() - 1)].clear();
  NotifyFieldChange(field);
}

std::unique_ptr<TStream> TParadoxTable::CreateBlobStream(TField& field, TBlobStreamMode mode) {
  const bool writable = mode != bmRead;
  if (writable && State() != dsEdit && State() != dsInsert) DatabaseError(db::msg::kNotEditing, this);
  TRecordBuffer b = GetActiveRecordBuffer();
  if (b == nullptr) return std::make_unique<TMemoryStream>();
  const auto index = static_cast<size_t>(field.FieldNo() - 1);
  // The stream hands its bytes back through the callback, which stores them in the buffer and sets
  // the null flag to match. It looks the string up again through b, so both the buffer and the
  // field must outlive the stream's last write-back.
  auto stream = std::make_unique<db::record_blob_stream>(
      BufferOf(b).blobs[index], writable, [this, &field, b, index](const std::string& bytes) {
        BufferOf(b).blobs[index] = bytes;
        b[Slot(field)] = bytes.empty() ? 0 : 1;
        NotifyFieldChange(field);
      });
  // bmWrite replaces the contents, so the stream starts empty; the other writable mode starts from
  // the present contents.
  if (mode == bmWrite) stream->SetSize(0);
  return stream;
}

void TParadoxTable::InternalPost() {
  TDataSet::InternalPost();
  // Only inserts into a table made by CreateTable are taken; edits of existing rows are refused
  // even there.
  if (!writable_ || State() != dsInsert) DatabaseError("Tabelle \"" + table_name_ + "\" ist schreibgeschützt", this);
  TRecordBuffer b = ActiveBuffer();
  // The trailer is left out of the row, since a row's index is its place in rows_. New rows go to
  // the end wherever the cursor stood.
  rows_.push_back(Row{std::vector<uint8_t>(b, b + record_size_), BufferOf(b).blobs});
  pos_ = static_cast<int>(rows_.size()) - 1;
  dirty_ = true;
}

// Refused for writable tables too. Rows are thus only appended while the table is open, which
// keeps the row indexes held in bookmarks pointing at the same records.
void TParadoxTable::InternalDelete() { DatabaseError("Tabelle \"" + table_name_ + "\" ist schreibgeschützt", this); }

// ---------------------------------------------------------------- bookmarks

void TParadoxTable::GetBookmarkData(TRecordBuffer buffer, void* data) { std::memcpy(data, buffer + record_size_, 4); }

void TParadoxTable::SetBookmarkData(TRecordBuffer buffer, const void* data) {
  std::memcpy(buffer + record_size_, data, 4);
}

TBookmarkFlag TParadoxTable::GetBookmarkFlag(TRecordBuffer buffer) {
  return static_cast<TBookmarkFlag>(buffer[record_size_ + 4]);
}

void TParadoxTable::SetBookmarkFlag(TRecordBuffer buffer, TBookmarkFlag flag) {
  buffer[record_size_ + 4] = static_cast<uint8_t>(flag);
}

void TParadoxTable::InternalGotoBookmark(const void* bookmark) {
  int32_t index;
  std::memcpy(&index, bookmark, 4);
  // The upper bound is one past the last row: an index too large ends there and GetRecord answers
  // grEOF instead of reading outside rows_.
  pos_ = std::clamp(index, 0, static_cast<int>(rows_.size()));
}

bool TParadoxTable::BookmarkValid(const TBookmark& bookmark) {
  if (bookmark.size() != 4 || !open_) return false;
  int32_t index;
  std::memcpy(&index, bookmark.data(), 4);
  // Stricter than InternalGotoBookmark, which accepts the position after the last row; here an
  // existing row is required.
  return index >= 0 && index < static_cast<int>(rows_.size());
}

int TParadoxTable::CompareBookmarks(const TBookmark& a, const TBookmark& b) {
  // Bookmarks of another size, such as empty ones, hold no row index and are left to the base
  // class.
  if (a.size() != 4 || b.size() != 4) return TDataSet::CompareBookmarks(a, b);
  int32_t ia, ib;
  std::memcpy(&ia, a.data(), 4);
  std::memcpy(&ib, b.data(), 4);
  return ia < ib ? -1 : (ia > ib ? 1 : 0);
}
