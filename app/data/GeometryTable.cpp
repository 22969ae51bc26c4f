/*
 * Keeps one row per form key with its window position and size, in a table component that the
 * object owns and sets up itself. The constructor only names the table; open must run before find
 * or store, since it binds the database and creates a missing table. Both look a row up by the
 * same shortened key and then work on the row the lookup made current.
 */
#include "app/data/GeometryTable.h"

#include "engine/access/VDRTable.h"

namespace data {
namespace {

constexpr int form_name_size = 8;

// Forms whose names agree in the first eight characters share one row; a shorter name is taken
// whole.
std::string key_of(const std::string& form) { return form.substr(0, form_name_size); }

}  // namespace

geometry_table::geometry_table() : table_(std::make_unique<TVDRTable>()) {
  table_->SetName("SS");
  table_->SetTableName("SS");
}

geometry_table::~geometry_table() = default;

void geometry_table::open(const std::string& database, bool in_memory) {
  table_->Close();
  table_->SetDatabaseName(database);
  table_->SetInMemory(in_memory);
  if (!table_->Exists()) {
    table_->FieldDefs().Clear();
    table_->FieldDefs().Add("Formular", ftString, form_name_size, false);
    for (const char* field : {"L", "T", "W", "H"}) table_->FieldDefs().Add(field, ftInteger, 0, false);
    table_->IndexDefs().Clear();
    table_->IndexDefs().Add("idxPrimaryKey", "Formular", ixPrimary | ixUnique);
    table_->CreateTable();
  }
  // FindKey searches the active index, so the key index is selected before find or store relies on
  // it.
  table_->SetIndexName("idxPrimaryKey");
  table_->Open();
}

void geometry_table::close() { table_->Close(); }

std::optional<window_geometry> geometry_table::find(const std::string& form) {
  if (!table_->FindKey({TVariant(key_of(form))})) return std::nullopt;
  return window_geometry{table_->FieldByName("L").AsInteger(), table_->FieldByName("T").AsInteger(),
                         table_->FieldByName("W").AsInteger(), table_->FieldByName("H").AsInteger()};
}

void geometry_table::store(const std::string& form, const window_geometry& geometry) {
  if (table_->FindKey({TVariant(key_of(form))})) {
    table_->Edit();
  } else {
    table_->Append();
    table_->FieldByName("Formular").SetAsString(key_of(form));
  }
  table_->FieldByName("L").SetAsInteger(geometry.left);
  table_->FieldByName("T").SetAsInteger(geometry.top);
  table_->FieldByName("W").SetAsInteger(geometry.width);
  table_->FieldByName("H").SetAsInteger(geometry.height);
  table_->Post();
}

}  // namespace data
