// The six reference tables, loaded from the text files the company session
// puts into "reserve": Windows-1252, one row a line, fields split at ";".

#include <fstream>
#include <optional>
#include <utility>
#include <vector>

#include "app/data/CompanySchema.h"
#include "app/data/SchemaWriter.h"
#include "app/data/WriteTransaction.h"
#include "app/data/Z1_.h"
#include "engine/access/VDRTable.h"
#include "platform/os/FileSystem.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/Strings.h"

namespace data {
namespace {

constexpr char reference_folder[] = "reserve";
// Lines stored per transaction. The engine holds a transaction's pages in
// memory until the commit: a bank directory of millions of lines in one
// transaction would hold several times the file. A failed load drops the
// table whatever was committed, so the batches change no outcome.
constexpr int lines_per_transaction = 20000;
constexpr std::string_view paragraph_sign = "§";
// Byte 0xFF of the file, as it reads once decoded.
constexpr std::string_view line_break_mark = "ÿ";

std::filesystem::path reference_file(const schema_context& context, const std::string& name) {
  const std::filesystem::path folder = context.working_folder / reference_folder;
  const std::string file_name = name + ".txt";
  if (auto found = os::find_case_insensitive(folder.string(), file_name)) return folder / *found;
  return folder / file_name;
}

// The file line by line, decoded; a CR before the LF belongs to the line
// end. Read as a stream: a bank directory of millions of lines never sits
// in memory whole.
class reference_lines {
 public:
  reference_lines(const std::filesystem::path& file, const std::string& table) : file_(file), in_(file, std::ios::binary) {
    if (!in_)
      throw reference_load_error(Format("Die Referenzdatei %s der Tabelle %s fehlt oder ist nicht lesbar.",
                                        {file.string(), table}));
  }

  // False at the end of the file.
  bool next(std::string& line) {
    if (!std::getline(in_, raw_)) {
      if (in_.bad())
        throw reference_load_error(Format("Die Referenzdatei %s ist nicht lesbar.", {file_.string()}));
      return false;
    }
    if (!raw_.empty() && raw_.back() == '\r') raw_.pop_back();
    line = rtl::cp1252_to_utf8(raw_);
    return true;
  }

 private:
  std::filesystem::path file_;
  std::ifstream in_;
  std::string raw_;
};

bool is_true_word(const std::string& text) {
  const std::string folded = rtl::utf8_lower(text);
  return folded == "wahr" || folded == "true";
}

void set_field(TField& field, const std::string& text) {
  switch (field.DataType()) {
    case ftSmallint:
    case ftInteger:
    case ftAutoInc:
      field.SetAsInteger(str2int(text));
      break;
    case ftFloat:
      field.SetAsFloat(str2float(text));
      break;
    case ftBoolean:
      field.SetAsBoolean(is_true_word(text));
      break;
    default:
      field.SetAsString(text);
  }
}

// The line's first field, the key: a country without a code is stored
// under a single blank.
std::string first_key(const table_layout& layout, const TStringList& fields) {
  const std::string key = fields[0];
  return layout.name == "IL" && key.empty() ? std::string(" ") : key;
}

// The open table's fields in the layout's order: a file of many lines
// would look each one up by name on every line otherwise.
std::vector<TField*> layout_fields(const TVDRTable& table, const table_layout& layout) {
  std::vector<TField*> fields;
  fields.reserve(layout.fields.size());
  for (const field_layout& field : layout.fields) fields.push_back(&table.FieldByName(field.name));
  return fields;
}

class reference_loader {
 public:
  reference_loader(TVDRTable& table, const table_layout& layout, const schema_context& context)
      : table_(table), layout_(layout), context_(context), fields_(layout_fields(table, layout)) {}

  // Stores one line, skips it, or ends the load with the reason.
  void load_line(const std::string& line, int line_number) {
    TStringList fields;
    parsestr(fields, line);
    if (fields.Count() == 0) return;
    if (fields.Count() < static_cast<int>(layout_.fields.size()))
      throw reference_load_error(
          Format("Die Referenzdatei der Tabelle %s hat in Zeile %d nur %d von %d Feldern.",
                 {std::string(layout_.name), line_number, fields.Count(), static_cast<int>(layout_.fields.size())}));
    if (layout_.name == "ITXT" && table_.FindKey({TVariant(first_key(layout_, fields))})) return;
    if (layout_.name == "IL" && table_.FindKey({TVariant(first_key(layout_, fields))}))
      table_.Edit();
    else
      table_.Append();
    set_fields(fields);
    post(line_number);
  }

 private:
  // Fields of the line in the order of the table's fields.
  void set_fields(const TStringList& fields) const {
    for (size_t i = 0; i < fields_.size(); ++i)
      set_field(*fields_[i], i == 0 ? first_key(layout_, fields) : fields[static_cast<int>(i)]);
  }

  void post(int line_number) {
    try {
      table_.Post();
    } catch (const std::exception& error) {
      if (table_.State() != dsBrowse) table_.Cancel();
      if (layout_.name != "IL")
        throw reference_load_error(Format("Die Tabelle %s hat Zeile %d ihrer Referenzdatei abgewiesen:\r\n%s",
                                          {std::string(layout_.name), line_number, std::string(error.what())}));
      // A refused country is reported and the load goes on.
      if (context_.show_message) context_.show_message(table_.Name() + "\r\n" + error.what());
    }
  }

  TVDRTable& table_;
  const table_layout& layout_;
  const schema_context& context_;
  const std::vector<TField*> fields_;
};

}  // namespace
}  // namespace data

void parsestr(TStrings& list, std::string_view line) {
  list.Clear();
  if (line.find(';') == std::string_view::npos) return;
  std::string text = StringReplace(line, "#", data::paragraph_sign, rfReplaceAll);
  text = StringReplace(text, data::line_break_mark, "\r\n", rfReplaceAll);
  if (text.back() != ';') text += ';';
  size_t start = 0;
  for (size_t end = text.find(';'); end != std::string::npos; end = text.find(';', start)) {
    list.Add(text.substr(start, end - start));
    start = end + 1;
  }
}

int str2int(std::string_view text) {
  int value = 0;
  return TryStrToInt(text, value) ? value : 0;
}

double str2float(std::string_view text) {
  double value = 0;
  return TryStrToFloat(text, value) ? value : 0;
}

void hole(const std::string& name, TVDRTable& table, const data::schema_context& context) {
  const data::table_layout& layout = *data::find_table_layout(name);
  // The table's after-open event completes rows the table lacks, so it
  // runs once the reference data are in, not as the empty table opens.
  TDataSet::TDataSetNotifyEvent after_open = std::exchange(table.AfterOpen, nullptr);
  const std::filesystem::path file = data::reference_file(context, name);
  try {
    data::create_table(table, layout);
    try {
      data::reference_lines lines(file, name);
      data::reference_loader loader(table, layout, context);
      std::optional<data::write_transaction> transaction(std::in_place, table.Database());
      std::string line;
      for (int number = 1; lines.next(line); ++number) {
        loader.load_line(line, number);
        if (number % data::lines_per_transaction != 0) continue;
        transaction->commit();
        transaction.emplace(table.Database());
      }
      transaction->commit();
    } catch (...) {
      // No half-filled table: the next opening creates and loads it again.
      data::drop_table_quietly(table);
      throw;
    }
  } catch (...) {
    table.AfterOpen = std::move(after_open);
    throw;
  }
  table.AfterOpen = std::move(after_open);
  if (context.loaded_reference_files != nullptr) {
    context.loaded_reference_files->push_back(file);
  } else {
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
  }
  if (table.AfterOpen) table.AfterOpen(table);
}
