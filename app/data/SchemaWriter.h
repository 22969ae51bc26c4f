#pragma once
// Creating one table of the company schema through its table component.

#include <string_view>

class TVDRTable;

namespace data {

struct table_layout;

// Fills the component's definitions from the layout, creates the table
// under the component's TableName and opens it on its primary index.
void create_table(TVDRTable& table, const table_layout& layout);
// The same, leaving the table closed on its primary index.
void create_closed_table(TVDRTable& table, const table_layout& layout);
// The same for the schema table of this upper-case name (which must exist).
void create_table(TVDRTable& table, std::string_view upper_name);
// Drops the table a failed fill left half made; the first error stays the
// one reported, so a failure here is swallowed.
void drop_table_quietly(TVDRTable& table) noexcept;

}  // namespace data
