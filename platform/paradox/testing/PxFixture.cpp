/*
 * Creates a table file with pxlib, fills it row by row and closes it, giving tests input with
 * known contents. write_table creates the file first, then sets key count, code page and blob
 * file, and only then inserts records, as these settings govern how records are stored. The date
 * helpers compute the numbers to put into its cells.
 */
#include "platform/paradox/testing/PxFixture.h"

#include "platform/paradox/Pxlib.h"

#include <stdexcept>

namespace paradox::testing {

namespace {

bool blob(int type) {
  return type == pxfMemoBLOb || type == pxfFmtMemoBLOb || type == pxfBLOb || type == pxfOLE || type == pxfGraphic;
}

}  // namespace

// The subtraction makes 1 January of year 1 day 1; 1 January 1970 becomes 719163.
long px_date(int year, int month, int day) { return PX_GregorianToSdn(year, month, day) - 1721425; }

// Day 1 at 01:02:03.004 gives 86400000 + 3723 * 1000 + 4 = 90123004.
double px_timestamp(int year, int month, int day, int hour, int minute, int second, int ms) {
  return static_cast<double>(px_date(year, month, day)) * 86400000.0 + ((hour * 60.0 + minute) * 60.0 + second) * 1000.0 +
         ms;
}

void write_table(const std::filesystem::path& file, const std::vector<Column>& columns, const Rows& rows,
                 int code_page, int primary_key_fields) {
  PX_boot();
  pxdoc_t* doc = PX_new();
  // pxlib owns the field list and frees it with the document.
  auto* fields = static_cast<pxfield_t*>(doc->malloc(doc, sizeof(pxfield_t) * columns.size(), "fields"));
  bool blobs = false;
  for (size_t i = 0; i < columns.size(); ++i) {
    fields[i] = pxfield_t{PX_strdup(doc, columns[i].name.c_str()), static_cast<char>(columns[i].type), columns[i].length, 0};
    blobs = blobs || blob(columns[i].type);
  }
  const int type = primary_key_fields > 0 ? pxfFileTypIndexDB : pxfFileTypNonIndexDB;
  if (PX_create_file(doc, fields, static_cast<int>(columns.size()), file.c_str(), type) < 0)
    throw std::runtime_error("cannot create " + file.string());
  if (primary_key_fields > 0) PX_set_value(doc, "numprimkeys", static_cast<float>(primary_key_fields));
  doc->px_head->px_doscodepage = code_page;
  // The blob file lies beside the table under the same stem and is attached only when a column
  // needs it.
  if (blobs) PX_set_blob_file(doc, std::filesystem::path(file).replace_extension(".MB").c_str());
  for (const auto& row : rows) {
    // All three vectors get their full size up front, because pointers into values and texts must
    // stay valid until the record is inserted. Value-initialised entries start as not null.
    std::vector<pxval_t> values(columns.size());
    std::vector<pxval_t*> pointers(columns.size());
    std::vector<std::string> texts(columns.size());
    for (size_t i = 0; i < columns.size(); ++i) {
      pxval_t& v = values[i];
      pointers[i] = &v;
      v.type = columns[i].type;
      // A row shorter than the column list leaves its remaining fields NULL.
      const Cell& cell = i < row.size() ? row[i] : Cell{};
      if (std::holds_alternative<std::monostate>(cell)) {
        v.isnull = 1;
      } else if (const long* l = std::get_if<long>(&cell)) {
        v.value.lval = *l;
      } else if (const double* d = std::get_if<double>(&cell)) {
        v.value.dval = *d;
      } else {
        texts[i] = std::get<std::string>(cell);
        v.value.str.val = texts[i].data();
        v.value.str.len = static_cast<int>(texts[i].size());
      }
    }
    if (PX_insert_record(doc, pointers.data()) < 0) throw std::runtime_error("cannot write " + file.string());
  }
  // Closing has to come before deleting, which frees the document and its field list.
  PX_close(doc);
  PX_delete(doc);
}

}  // namespace paradox::testing
