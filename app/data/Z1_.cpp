/*
 * Builds company tables from their layouts and chooses by upper-cased table name who fills them.
 * erzeugen hands the reference tables to hole and the two settings tables to their own routines;
 * another table of the schema is made empty, and an unknown name does nothing. Those filling
 * routines come back here to create their table, and to drop it again when the load fails.
 */
#include "app/data/Z1_.h"

#include <cctype>

#include "app/data/CompanySchema.h"
#include "app/data/SchemaWriter.h"
#include "engine/access/VDRTable.h"
#include "platform/rtl/Strings.h"

namespace data {
namespace {

constexpr std::string_view reference_tables[] = {"IBK", "IL", "ITXT", "IVA", "IZA", "SPRACHE"};

bool is_reference_table(std::string_view name) {
  for (std::string_view reference : reference_tables)
    if (reference == name) return true;
  return false;
}

void add_definitions(TVDRTable& table, const table_layout& layout) {
  // Cleared first, so a component that already carries definitions does not get them twice.
  table.FieldDefs().Clear();
  table.FieldDefs().Reserve(static_cast<int>(layout.fields.size()));
  for (const field_layout& field : layout.fields)
    table.FieldDefs().Add(std::string(field.name), field.type, field.size, false);
  table.IndexDefs().Clear();
  for (const index_layout& index : layout.indexes) {
    if (!index.optional) {
      table.IndexDefs().Add(std::string(index.name), std::string(index.fields), index.options);
      continue;
    }
    try {
      table.IndexDefs().Add(std::string(index.name), std::string(index.fields), index.options);
    } catch (const std::exception&) {
      // The table is still made, only without this search index.
    }
  }
}

}  // namespace

void create_closed_table(TVDRTable& table, const table_layout& layout) {
  table.Close();
  add_definitions(table, layout);
  table.CreateTable();
  table.SetIndexName("idxPrimaryKey");
}

void create_table(TVDRTable& table, const table_layout& layout) {
  create_closed_table(table, layout);
  table.Open();
}

// The name must be upper-case and in the schema: the layout found is used without a check for
// null.
void create_table(TVDRTable& table, std::string_view upper_name) {
  create_table(table, *find_table_layout(upper_name));
}

// Called from catch blocks: it swallows its own errors so that the first one reaches the caller.
void drop_table_quietly(TVDRTable& table) noexcept {
  try {
    table.Close();
    if (table.Exists()) table.DeleteTable();
  } catch (...) {
  }
}

}  // namespace data

void erzeugen(TVDRTable& table, const data::schema_context& context) {
  const std::string name = UpperCase(table.Name());
  if (data::is_reference_table(name)) return hole(name, table, context);
  if (name == "EINSTELLUNGEN") return erzeugeEINSTELLUNGEN(table, context);
  if (name == "EUD") return erzeugeEUD(table, context);
  const data::table_layout* layout = data::find_table_layout(name);
  if (layout == nullptr) return;
  if (context.opened_later == nullptr) return data::create_table(table, *layout);
  // Left closed on purpose; whoever owns the opened_later list opens it.
  data::create_closed_table(table, *layout);
  context.opened_later->push_back(&table);
}
