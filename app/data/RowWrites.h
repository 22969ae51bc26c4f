#pragma once
// Rows of a company table written one by one through a table dataset
// instead of by an SQL statement: a memory-mode write_transaction's undo
// record holds these writes (it is told of each dataset write) and puts
// them back when its routine fails, which it cannot do for an UPDATE or
// DELETE statement's rows.

#include <string>
#include <utility>
#include <vector>

#include "platform/db/Variant.h"

namespace data {

// The rows that condition (an SQL search condition) selects, found again by
// their primary key, which names one row each.
void update_where(const std::string& table, const std::string& condition,
                  const std::vector<std::pair<std::string, TVariant>>& values);
void delete_where(const std::string& table, const std::string& condition);

}  // namespace data
