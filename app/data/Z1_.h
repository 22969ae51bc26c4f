#pragma once
// The company schema writer: creates a table the company database lacks,
// with its fields and indexes, and fills the reference tables from their
// text files and the settings tables with their first rows.

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/Exceptions.h"

class TStrings;
class TVDRTable;

namespace data {

// What the schema writer needs of the company being opened.
struct schema_context {
  // The company's working folder; reference files lie in its "reserve".
  std::filesystem::path working_folder;
  // The company database, through which older settings tables are read
  // and dropped, and whether the company runs in memory.
  std::string company_database;
  bool in_memory = false;
  // Shows a message to the user: a country row the database refused.
  std::function<void(const std::string&)> show_message;
  // Collects the reference files loaded into a database file that is not
  // yet in its place, for the caller to delete once it is: an opening that
  // never ends leaves them for the next one. Null: each is deleted once
  // loaded.
  std::vector<std::filesystem::path>* loaded_reference_files = nullptr;
  // Collects the tables made empty for a database file that is not yet in
  // its place, left closed for the caller to open while the file's sync
  // runs. Null: each is opened once made.
  std::vector<TVDRTable*>* opened_later = nullptr;
};

}  // namespace data

// Creates the table of the component's name (letters a to z upper-cased)
// and fills it where the schema says so; a name outside the schema does
// nothing. Errors of the engine propagate.
void erzeugen(TVDRTable& table, const data::schema_context& context);

// Creates and opens one reference table and loads it from
// "reserve/<name>.txt", which is deleted once loaded (or handed to the
// context's loaded_reference_files). A load that fails
// leaves no table behind and the file in place, so the next opening loads
// it again.
// The table's after-open event runs once the rows are in.
void hole(const std::string& name, TVDRTable& table, const data::schema_context& context);
// The fields of one reference-file line ("#" stands for "§", "ÿ" for a line
// break); empty for a line without ";".
void parsestr(TStrings& list, std::string_view line);
// 0 when the text is no integer or number.
int str2int(std::string_view text);
double str2float(std::string_view text);

// Create the settings tables and write their first rows: defaults, or the
// values of the older version's tables, which are dropped only once every
// new row is written.
void erzeugeEINSTELLUNGEN(TVDRTable& table, const data::schema_context& context);
void erzeugeEUD(TVDRTable& table, const data::schema_context& context);

namespace data {

// A reference file that could not be loaded: missing, a line with too few
// fields, or a row the table refused. The message names table and line.
class reference_load_error : public Exception {
 public:
  using Exception::Exception;
};

}  // namespace data
