/*
 * Runs each statement of a workload on the reference engine in order and appends it to the script
 * with the answer the engine gave. Setup comes before the queries, which read the tables it makes,
 * so the reference should start out empty. The first refusal ends the recording by an exception,
 * and no partial script is returned.
 */
#include "tests/differential/DiffScript.h"

#include "tests/conformance/SltRender.h"

namespace differential {
namespace {

using conformance::SltError;
using conformance::SltErrorCode;
using conformance::SortMode;

const char* sort_word(SortMode sort) {
  switch (sort) {
    case SortMode::Rows:
      return "rowsort";
    case SortMode::Values:
      return "valuesort";
    case SortMode::None:
      break;
  }
  return "nosort";
}

void refuse(const std::string& sql, const std::string& error) {
  throw SltError(SltErrorCode::Backend, "reference engine refused " + sql + ": " + error);
}

}  // namespace

std::string DiffScript::record(const Workload& workload, conformance::SltBackend& reference) {
  std::string script = "hash-threshold " + std::to_string(kHashThreshold) + "\n";
  for (const std::string& sql : workload.setup) {
    conformance::SltOutcome outcome = reference.execute(sql);
    if (outcome.error) refuse(sql, *outcome.error);
    script += "\nstatement ok\n" + sql + "\n";
  }
  for (const GeneratedQuery& query : workload.queries) {
    conformance::SltOutcome outcome = reference.query(query.sql);
    if (outcome.error) refuse(query.sql, *outcome.error);
    // Rendering sorts by the same mode that sort_word writes into the record, so the expected
    // values already stand in the order the script declares.
    auto values = conformance::render_result(outcome.rows, query.types, query.sort);
    script += "\nquery " + query.types + " " + sort_word(query.sort) + "\n" + query.sql + "\n----\n";
    // The limit counts values, not rows: 4 rows of 2 columns are 8 values and written out, 3 rows
    // of 3 are 9 and hashed.
    if (values.size() > static_cast<std::size_t>(kHashThreshold)) {
      script += std::to_string(values.size()) + " values hashing to " + conformance::result_hash(values) + "\n";
    } else {
      for (const std::string& value : values) script += value + "\n";
    }
  }
  return script;
}

}  // namespace differential
