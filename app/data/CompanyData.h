#pragma once
// Binding datasets to the open company's database, as every table and
// query of the company must be: its name, and memory mode.

#include <memory>
#include <string>

class TVDRDataSet;
class TVDRQuery;
class TVDRTable;

namespace data {

void bind_to_company(TVDRDataSet& dataset);
// A query of this text on the company database, made for one call.
std::unique_ptr<TVDRQuery> company_query(const std::string& sql);
// A closed table component of the company database.
std::unique_ptr<TVDRTable> company_table(const std::string& name);
// Appends every row of the open source to the open target, value i into
// field i as far as both have fields, in one transaction of the target's
// database.
void copy_rows_by_position(TVDRDataSet& source, TVDRTable& target);

}  // namespace data
