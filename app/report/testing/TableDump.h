#pragma once
// Rows of company tables as text, to compare what an operation stored with
// what was there before.

#include <map>
#include <string>
#include <vector>

namespace report_test {

// Every row of the table, each as "Field=value|…" in field order, sorted.
std::vector<std::string> table_rows(const std::string& table);

// The rows of several tables at one moment.
using table_state = std::map<std::string, std::vector<std::string>>;
table_state tables(const std::vector<std::string>& names);

// The tables a sales document writes to.
const std::vector<std::string>& sales_tables();

}  // namespace report_test
