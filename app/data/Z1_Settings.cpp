// The first rows of the settings tables. A converted database still holds
// its settings in the older version's tables: each section reads its table
// in a guard and carries the values over, or writes its defaults when the
// table cannot be read. The older tables are dropped only after every new
// row is written, so a failed carry-over loses nothing.

#include <cmath>
#include <iterator>
#include <optional>

#include "app/data/SchemaWriter.h"
#include "app/data/SettingsNumbers.h"
#include "app/data/WriteTransaction.h"
#include "app/data/Z1_.h"
#include "engine/access/VDRQuery.h"
#include "engine/access/VDRTable.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Rounding.h"
#include "platform/rtl/StringList.h"

namespace data {
namespace {

// Installation dates up to this day do not move the reference date.
const TDateTime earliest_own_reference_date = EncodeDate(1996, 1, 1);
// Counted from 1, as older_row counts. The same field is also carried over as the value of setting
// 38.
constexpr int betrieb_installation_date = 39;
// Smaller than the half-point steps that do occur: 0.05 to 0.055 differs by 0.005 and counts as a
// new rate, while rounding noise does not.
constexpr double rate_tolerance = 0.004;

// Working tables of the older version, dropped with its settings tables.
constexpr const char* older_working_tables[] = {"textschl", "tmp_bed",  "tmp_dinv", "tmp_dpn", "tmp_ek_l",
                                                "tmp_ek_r", "tmp_ek_z", "tmp_oa",   "tmp_oe",  "tmp_pl2",
                                                "tmp_pl",   "tmp_ret",  "tmp_sta"};

// A row waiting to be written. It is valid from the day in ab; an empty feld means the column is
// not set at all.
struct setting_row {
  int art;
  TDateTime ab;
  std::string wert;
  std::string inhalt;
  TVariant::Bytes feld;
};

// One row of an older table, its fields counted from 1 as the carry-over
// names them.
class older_row {
 public:
  // Copies every field, so the row stays usable after the query has moved on or closed. Each value
  // is kept as text and as variant, because number() falls back to the text.
  explicit older_row(const TDataSet& query) {
    for (int i = 0; i < query.Fields().Count(); ++i) {
      const TField& field = query.Fields()[i];
      texts_.push_back(field.IsNull() ? std::string() : field.AsString());
      values_.push_back(field.AsVariant());
    }
  }
  // n must be at least 1. A field beyond the last one reads as empty, so an older table with fewer
  // columns still carries over.
  std::string text(int n) const { return n <= count() ? texts_[n - 1] : std::string(); }
  // Null and absent fields count as 0. A value the variant cannot convert is parsed from its text,
  // which again gives 0 when it is no number.
  double number(int n) const {
    if (n > count() || values_[n - 1].IsNull()) return 0;
    try {
      return values_[n - 1].AsDouble();
    } catch (const std::exception&) {
      return str2float(texts_[n - 1]);
    }
  }
  int64_t integer(int n) const { return Round(number(n)); }
  // The time of day is cut off. An empty result makes add() use the reference date instead.
  std::optional<TDateTime> date(int n) const {
    if (n > count() || values_[n - 1].IsNull()) return std::nullopt;
    try {
      return DateOf(values_[n - 1].AsDateTime());
    } catch (const std::exception&) {
      return std::nullopt;
    }
  }
  TVariant::Bytes bytes(int n) const {
    if (n > count() || values_[n - 1].IsNull()) return {};
    try {
      return values_[n - 1].AsBytes();
    } catch (const std::exception&) {
      return {};
    }
  }

 private:
  int count() const { return static_cast<int>(texts_.size()); }
  std::vector<std::string> texts_;
  std::vector<TVariant> values_;
};

using older_rows = std::vector<older_row>;

// Every statement on the older tables gets its database and memory mode here, so reading and
// dropping reach the same company.
void bind_query(TVDRQuery& query, const schema_context& context, const std::string& sql) {
  query.SetDatabaseName(context.company_database);
  query.SetInMemory(context.in_memory);
  query.SQL().SetText(sql);
}

// A new company has none of the older tables: asking the table list is
// much cheaper than a statement refused for a missing table.
bool company_table_exists(const schema_context& context, const std::string& table) {
  TVDRTable probe;
  probe.SetDatabaseName(context.company_database);
  probe.SetInMemory(context.in_memory);
  probe.SetTableName(table);
  return probe.Exists();
}

// The rows of a statement on the company database that reads the table;
// nullopt when it cannot be read, above all because the table does not
// exist.
std::optional<older_rows> read_older(const schema_context& context, const std::string& table, const std::string& sql) {
  // Callers tell two cases apart: nullopt means there is nothing to carry over and defaults are
  // due, while an empty list means the table was read and held no rows.
  if (!company_table_exists(context, table)) return std::nullopt;
  try {
    TVDRQuery query;
    bind_query(query, context, sql);
    query.Open();
    older_rows rows;
    for (query.First(); !query.Eof(); query.Next()) rows.emplace_back(query);
    return rows;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// A failed drop is ignored: by then the new rows are written, and a leftover older table must not
// stop the opening.
void drop_quietly(const schema_context& context, const std::string& table) {
  if (!company_table_exists(context, table)) return;
  try {
    TVDRQuery query;
    bind_query(query, context, "DROP TABLE " + table);
    query.ExecSQL();
  } catch (const std::exception&) {
    // A table that is not there needs no dropping.
  }
}

// Empty both for a number without an entry and for an entry without a description.
std::string creation_description(int art) {
  const setting_number* entry = find_setting_number(art);
  return entry && entry->creation_description ? entry->creation_description : std::string();
}

std::string default_value(int art) {
  const setting_number* entry = find_setting_number(art);
  return entry && entry->default_value ? entry->default_value : std::string();
}

// Print-default lines: the two-digit document kind, then the tagged value.
int findndxinsl(const TStringList& lines, int code) {
  // Returns the first line whose leading two digits equal the code, or -1. A line that does not
  // start with a number parses as -1 and so matches no real kind.
  for (int i = 0; i < lines.Count(); ++i)
    if (StrToIntDef(lines[i].substr(0, 2), -1) == code) return i;
  return -1;
}

// Replaces what follows the first "O". With offset 12, "70Ö1S2A3P4F5K6O0E" becomes
// "70Ö1S2A3P4F5K6O12E"; the umlaut is a different character and does not match.
void addoffset(TStringList& lines, int position, const std::string& offset) {
  const std::string line = lines[position];
  lines.Put(position, line.substr(0, line.find('O') + 1) + offset + "E");
}

struct kind_code {
  const char* name;
  int code;
};

// The kinds as table isf spells them. ioff writes some differently ("Lieferschein" for
// "Lieferung", both 72) and knows other kinds, so the two lists cannot be merged by name.
constexpr kind_code isf_kinds[] = {
    {"Angebot", 70},     {"Bestätigung", 71},  {"Lieferung", 72},  {"Rechnung", 73}, {"RechLief", 74},
    {"EKBestellung", 76}, {"EKLieferung", 77}, {"EKRechnung", 78}, {"Gutschrift", 79}, {"LP", 81},
    {"LV", 82},          {"LS", 83},           {"UMW", 84},        {"PL", 85},       {"Mahnung", 87}};

constexpr kind_code ioff_kinds[] = {
    {"Angebot", 70},         {"Bestätigung", 71},   {"Lieferschein", 72}, {"Rechnung", 73},
    {"RechLief", 74},        {"Vorgang", 75},       {"EKBestellung", 76}, {"EKLieferschein", 77},
    {"EKRechnung", 78},      {"Gutschrift", 79},    {"EK", 80},           {"LP", 81},
    {"LV", 82},              {"LS", 83},            {"UMW", 84},          {"PL", 85}};

// The name must match exactly, including case. 0 stands for an unknown kind, whose row the callers
// skip.
template <size_t N>
int kind_of(const kind_code (&kinds)[N], const std::string& name) {
  for (const kind_code& kind : kinds)
    if (name == kind.name) return kind.code;
  return 0;
}

struct dated_default {
  int art;
  Word year, month, day;
  double rate;
};

constexpr dated_default default_rates[] = {
    {51, 1993, 1, 1, 0.15},  {51, 1998, 4, 1, 0.16},  {51, 2007, 1, 1, 0.19},  {52, 1993, 1, 1, 0.07},
    {54, 1993, 1, 1, 0.05},  {54, 2007, 1, 1, 0.055}, {55, 1993, 1, 1, 0.085}, {55, 1994, 1, 1, 0.09},
    {55, 1996, 4, 1, 0.095}, {55, 2007, 1, 1, 0.107}, {56, 1993, 1, 1, 0.15},  {56, 1998, 4, 1, 0.16},
    {56, 2007, 1, 1, 0.19}};

// The order is that of the rate columns in iu: the first entry belongs to field 2, the last to
// field 6.
constexpr int rate_settings[] = {51, 52, 54, 55, 56};

// The rows of EINSTELLUNGEN, section by section, and the older tables they
// were read from.
class settings_carry_over {
 public:
  // Only collects rows in memory and writes nothing. company_data() has to run first, since it may
  // move the reference date that the later sections give to rows without a date of their own.
  explicit settings_carry_over(const schema_context& context) : context_(context), reference_date_(Date()) {
    company_data();
    tax_number();
    currency();
    paths_and_article_options();
    vat_rates();
    price_level_discounts();
    print_defaults();
    accounts();
    add(92, "TRUE");
  }

  const std::vector<setting_row>& rows() const { return rows_; }
  const std::vector<std::string>& read_tables() const { return read_tables_; }

 private:
  // Remembers each table that could be read, because erzeugeEINSTELLUNGEN later drops exactly
  // these. One that exists but could not be read is not recorded and keeps its data.
  std::optional<older_rows> read(const std::string& table, const std::string& sql) {
    std::optional<older_rows> rows = read_older(context_, table, sql);
    if (rows) read_tables_.push_back(table);
    return rows;
  }
  std::optional<older_rows> read(const std::string& table) { return read(table, "SELECT * FROM " + table); }

  // Without a date the row starts at the reference date as it stands at this moment.
  void add(int art, std::string wert, std::optional<TDateTime> ab = std::nullopt, TVariant::Bytes feld = {}) {
    rows_.push_back({art, ab.value_or(reference_date_), std::move(wert), creation_description(art), std::move(feld)});
  }
  void add_default(int art) { add(art, default_value(art)); }

  void company_data() {
    const std::optional<older_rows> betrieb = read("betrieb");
    if (!betrieb) {
      // Setting 25 is left out here and in the loop below because tax_number() writes it;
      // otherwise it would appear twice.
      for (int art = 1; art <= 41; ++art) {
        if (art == installation_date_setting)
          add(art, DateToStr(reference_date_));
        else if (art != 25)
          add_default(art);
      }
      return;
    }
    if (betrieb->empty()) return;
    const older_row& row = betrieb->front();
    // An installation on 15 March 2003 makes that day the start of all undated rows; one on 1
    // January 1996 or earlier, or a missing date, leaves today.
    if (std::optional<TDateTime> installed = row.date(betrieb_installation_date);
        installed && *installed > earliest_own_reference_date)
      reference_date_ = *installed;
    // Pairs of setting and betrieb field. The numbers run apart after 12: setting 15 comes from
    // field 13, setting 41 from field 22.
    constexpr int plain[][2] = {{1, 1},   {2, 2},   {3, 3},   {4, 4},   {5, 5},   {6, 6},   {7, 7},
                                {8, 8},   {9, 9},   {10, 10}, {11, 11}, {12, 12}, {15, 13}, {16, 14},
                                {17, 15}, {23, 21}, {28, 29}, {29, 30}, {30, 31}, {31, 32}, {32, 33},
                                {33, 34}, {34, 35}, {35, 36}, {36, 37}, {37, 38}, {38, 39}, {39, 40},
                                {40, 41}, {41, 22}};
    // Each number gets a row even without a source: 13, 14, 18, 19 and 24 are neither in the list
    // nor handled below and are stored with an empty value.
    for (int art = 1; art <= 41; ++art) {
      if (art == 25) continue;
      std::string wert;
      TVariant::Bytes feld;
      for (const auto& [setting, field] : plain)
        if (setting == art) wert = row.text(field);
      if (art == 20) wert = "TRUE";
      // The comma keeps both assignments under the condition; as two statements the second would
      // run for every setting.
      if (art == 21) wert = default_value(21), feld = row.bytes(16);
      // Two fields joined into one tagged value: 120 in field 18 and 80 in field 19 give
      // "W120H80", with the bytes of field 17 beside it.
      if (art == 22) wert = "W" + row.text(18) + "H" + row.text(19), feld = row.bytes(17);
      if (art == 26) wert = row.text(23) + "[NR]" + row.text(24) + "[GUELTIG]" + row.text(25);
      if (art == 27) wert = row.text(26) + "[NR]" + row.text(27) + "[GUELTIG]" + row.text(28);
      add(art, wert, std::nullopt, feld);
    }
  }

  void tax_number() {
    const std::optional<older_rows> stnr = read("stnr");
    // A missing table still yields an empty setting 25; a table without rows yields none.
    if (!stnr) return add(25, "");
    if (!stnr->empty()) add(25, stnr->front().text(1));
  }

  void currency() {
    const std::optional<older_rows> sf = read("sf");
    if (!sf) {
      add(42, "DM|1", EncodeDate(1950, 1, 1));
      add(42, "Euro|0,511291881196218", EncodeDate(2002, 1, 1));
      return;
    }
    // Stored in the form of the defaults above, name before the bar and rate after it, although
    // the older table has the rate first.
    for (const older_row& row : *sf) add(42, row.text(3) + "|" + row.text(2), row.date(1));
  }

  void paths_and_article_options() {
    const std::optional<older_rows> sp = read("sp");
    if (!sp) {
      for (int art : {43, 44, 60, 61}) add_default(art);
      return;
    }
    // Rows with any other key are not carried over. A key that occurs twice gives two rows.
    constexpr std::pair<const char*, int> keys[] = {{"QM17", 43}, {"ZV", 44}, {"NK", 60}, {"KU", 61}};
    for (const older_row& row : *sp)
      for (const auto& [key, art] : keys)
        if (row.text(1) == key) add(art, row.text(2));
  }

  void vat_rates() {
    const std::optional<older_rows> iu = read("iu");
    if (!iu) {
      for (const dated_default& rate : default_rates)
        add(rate.art, FloatToStr(rate.rate), EncodeDate(rate.year, rate.month, rate.day));
      return;
    }
    // Starting from zero, a column whose first rates are 0 writes no row until a real rate
    // appears.
    double last[std::size(rate_settings)] = {};
    for (const older_row& row : *iu)
      for (size_t column = 0; column < std::size(rate_settings); ++column) {
        const double rate = row.number(static_cast<int>(column) + 2);
        // iu repeats all rates in each row, so only changes are kept: 0.15, 0.15, 0.16 gives two
        // rows, dated by the first and the third. The comparison is with the last rate written, so
        // small drifts add up until they pass the tolerance.
        if (std::abs(rate - last[column]) < rate_tolerance) continue;
        last[column] = rate;
        add(rate_settings[column], FloatToStr(rate), row.date(1));
      }
  }

  void price_level_discounts() {
    const std::optional<older_rows> ips = read("ips");
    if (!ips) {
      for (int art = 66; art <= 69; ++art) add_default(art);
      return;
    }
    for (const older_row& row : *ips) {
      const int64_t level = row.integer(1);
      // Only levels 1 to 4 have a setting, 66 to 69. Level 5 would land on 70, which is the print
      // default of "Angebot".
      if (level < 1 || level > 4) continue;
      // The fraction becomes a whole percentage: level 2 with 0.05 is stored under 67 as "5|" and
      // the text of field 4.
      add(65 + static_cast<int>(level), IntToStr(Round(row.number(3) * 100)) + "|" + row.text(4));
    }
  }

  void print_defaults() {
    const std::optional<older_rows> isf = read("isf");
    const std::optional<older_rows> ioff = read("ioff");
    // Defaults are written only when both tables are missing. With one of them present, its rows
    // alone make up the print defaults.
    if (!isf && !ioff) {
      for (const print_default& kind : new_company_print_defaults())
        rows_.push_back({kind.kind, reference_date_, std::string(kind.value), "", {}});
      return;
    }
    TStringList lines;
    if (isf)
      for (const older_row& row : *isf) {
        const int code = kind_of(isf_kinds, row.text(1));
        if (code == 0) continue;
        // Fields 2 to 7 follow their tags, as in "70Ö1S2A3P4F5K6O0E". The offset is 0 for now, so
        // that addoffset() finds its place when ioff has a row for the kind.
        lines.Add(IntToStr(code) + "Ö" + row.text(2) + "S" + row.text(3) + "A" + row.text(4) + "P" + row.text(5) +
                  "F" + row.text(6) + "K" + row.text(7) + "O0E");
      }
    if (ioff)
      for (const older_row& row : *ioff) {
        const int code = kind_of(ioff_kinds, row.text(1));
        if (code == 0) continue;
        // The offset joins the line isf made for the same kind. A kind found only in ioff, such as
        // "Vorgang", gets a line of its own with zeros for the rest.
        const int position = findndxinsl(lines, code);
        if (position >= 0)
          addoffset(lines, position, row.text(2));
        else
          lines.Add(IntToStr(code) + "Ö0S0A0P0F0K0O" + row.text(2) + "E");
      }
    // The two digits become the setting number and the remainder, from "Ö" on, the value. These
    // rows bypass add() and carry no description.
    for (int i = 0; i < lines.Count(); ++i)
      rows_.push_back({StrToInt(lines[i].substr(0, 2)), reference_date_, lines[i].substr(2), "", {}});
  }

  void accounts() {
    const std::optional<older_rows> low = read("konten", "SELECT * FROM konten WHERE nr<1000");
    // Read past read(), because the statement above has already put konten on the list of tables
    // to drop.
    const std::optional<older_rows> high = read_older(context_, "konten", "SELECT * FROM konten WHERE nr>=1000");
    if (!high) {
      // A new company gets two rows for each position, one per column base, both with the value
      // "0".
      for (const account_position& position : account_positions())
        for (int base : {account_second_column_base, account_base})
          rows_.push_back({base + position.position, reference_date_, "0", std::string(position.name), {}});
      return;
    }
    // Field 3 is the value and field 2 the name. Numbers below 1000 are moved up by account_base,
    // so 17 becomes account_base + 17; the others keep their number.
    auto carry = [&](const older_rows& rows, int offset) {
      for (const older_row& row : rows)
        rows_.push_back({static_cast<int>(row.integer(1)) + offset, reference_date_, row.text(3), row.text(2), {}});
    };
    if (low) carry(*low, account_base);
    carry(*high, 0);
  }

  const schema_context& context_;
  TDateTime reference_date_;
  std::vector<setting_row> rows_;
  std::vector<std::string> read_tables_;
};

void write_rows(TVDRTable& table, const std::vector<setting_row>& rows) {
  // Looked up once: the open table keeps its fields for every row.
  TField& art = table.FieldByName("Art");
  TField& ab = table.FieldByName("Ab");
  TField& wert = table.FieldByName("Wert");
  TField& feld = table.FieldByName("Feld");
  TField& inhalt = table.FieldByName("Inhalt");
  // One transaction for all rows: an exception before the commit leaves the scope and takes back
  // the rows already posted.
  write_transaction transaction(table.Database());
  for (const setting_row& row : rows) {
    table.Append();
    art.SetAsInteger(row.art);
    ab.SetAsDateTime(row.ab);
    wert.SetAsString(row.wert);
    // Without bytes the column is left untouched rather than set to an empty value.
    if (!row.feld.empty()) feld.SetAsBytes(row.feld);
    inhalt.SetAsString(row.inhalt);
    try {
      table.Post();
    } catch (...) {
      // Ends the pending append first, so the table is no longer in the middle of a record when
      // the transaction rolls back.
      table.Cancel();
      throw;
    }
  }
  transaction.commit();
}

// Creates the settings table and writes the rows; a refused row leaves no
// table, so the next opening starts again from the older tables.
void create_settings_table(TVDRTable& table, std::string_view name, const std::vector<setting_row>& rows) {
  create_table(table, name);
  try {
    write_rows(table, rows);
  } catch (...) {
    // The transaction in write_rows() has ended by now, so the drop does not run inside it.
    drop_table_quietly(table);
    throw;
  }
}

// The label sheet of the older version's label printing.
std::optional<setting_row> label_sheet(const schema_context& context) {
  // Reads past the carry-over class, so erzeugeEUD has to drop sdr itself.
  const std::optional<older_rows> sdr = read_older(context, "sdr", "SELECT DISTINCT * FROM sdr WHERE art=2");
  if (!sdr) return setting_row{93, Date(), default_value(93), creation_description(93), {}};
  // An existing sdr without such a row gives no setting 93 at all, not the default.
  if (sdr->empty()) return std::nullopt;
  const older_row& row = sdr->front();
  std::string wert = "A" + IntToStr(row.integer(3)) + "B" + IntToStr(row.integer(4));
  const char tags[] = "CDEFGH";
  // Fields 5 to 10 go under C to H as whole hundredths: 2.1 in field 5 becomes "C210". The loop
  // ends before the terminating zero of tags.
  for (int i = 0; i < 6; ++i) wert += std::string(1, tags[i]) + IntToStr(Round(row.number(5 + i) * 100));
  wert += "I" + IntToStr(row.integer(11)) + "J";
  return setting_row{93, Date(), wert, creation_description(93), {}};
}

// The folders the company settings carried over from the older version
// belong to the workstation, where the settings store reads them.
std::string carried_folder(const schema_context& context, int art) {
  // Sorted by start date so that the last row is the newest one. EINSTELLUNGEN must already be
  // filled, otherwise the folder comes back empty.
  const std::optional<older_rows> rows =
      read_older(context, "EINSTELLUNGEN", "SELECT Wert FROM EINSTELLUNGEN WHERE Art=" + IntToStr(art) + " ORDER BY Ab");
  return rows && !rows->empty() ? rows->back().text(1) : std::string();
}

}  // namespace
}  // namespace data

void erzeugeEINSTELLUNGEN(TVDRTable& table, const data::schema_context& context) {
  // All older tables are read here, before anything is created. An exception from the next line
  // leaves them in place, since the drops come after it.
  const data::settings_carry_over carry_over(context);
  data::create_settings_table(table, "EINSTELLUNGEN", carry_over.rows());
  for (const std::string& older : carry_over.read_tables()) data::drop_quietly(context, older);
  // These go whether or not they were read: nothing in them is carried over.
  for (const char* working : data::older_working_tables) data::drop_quietly(context, working);
}

// Gathers its rows before the table is created: the folders from EINSTELLUNGEN, the label sheet
// from sdr where there is one, and two empty settings.
void erzeugeEUD(TVDRTable& table, const data::schema_context& context) {
  using data::setting_row;
  const TDateTime today = Date();
  std::vector<setting_row> rows;
  for (int art : {43, 44})
    rows.push_back({art, today, data::carried_folder(context, art), data::creation_description(art), {}});
  if (std::optional<setting_row> labels = data::label_sheet(context)) rows.push_back(std::move(*labels));
  for (int art : {94, 95}) rows.push_back({art, today, "", data::creation_description(art), {}});
  data::create_settings_table(table, "EUD", rows);
  // Reached only once every row is committed; a failure above keeps sdr for the next opening.
  data::drop_quietly(context, "sdr");
}
