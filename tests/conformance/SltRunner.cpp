/*
 * Drives one script through a backend and tallies the outcome. run walks the records in order,
 * because halt, the hash threshold and the labels seen so far all affect later records. Each
 * statement or query goes through check, which returns a message for a difference and an empty
 * string for a match; run then files that message as a deviation or a failure. Engine errors
 * arrive as data in the outcome, so an expected error can count as a pass.
 */
#include "tests/conformance/SltRunner.h"

#include "tests/conformance/SltRender.h"

namespace conformance {
namespace {

// Results longer than this are shown by their hash in messages when the
// script sets no threshold of its own.
constexpr std::size_t kShownValues = 8;

}  // namespace

// Every condition must hold. On "sqlite", "skipif sqlite" compares true with only_if false and
// rules the record out; "onlyif sqlite" compares true with true and lets it run.
bool SltRunner::applies(const Record& record) const {
  for (const Condition& condition : record.conditions)
    if ((condition.engine == backend_.name()) != condition.only_if) return false;
  return true;
}

SltFileResult SltRunner::run(const std::string& script_path, const std::vector<Record>& records) {
  SltFileResult result;
  // Threshold and labels belong to one script; clearing them lets a runner be used for several.
  hash_threshold_ = 0;
  labels_.clear();
  bool halted = false;
  for (const Record& record : records) {
    bool countable = record.kind == RecordKind::Statement || record.kind == RecordKind::Query;
    // Conditions are tested before the kind of record, so a halt or hash-threshold guarded for
    // another engine has no effect. After a halt the loop goes on only to count what is skipped.
    if (halted || !applies(record)) {
      if (countable) ++result.skipped;
      continue;
    }
    if (record.kind == RecordKind::Halt) {
      halted = true;
      continue;
    }
    if (record.kind == RecordKind::HashThreshold) {
      hash_threshold_ = record.hash_threshold;
      continue;
    }
    std::string problem = check(record);
    if (problem.empty()) {
      ++result.passed;
    } else if (const Deviation* deviation = deviations_ ? deviations_->find(script_path, record) : nullptr) {
      // The list is consulted only after a mismatch: a listed record that matches still counts as
      // passed.
      ++result.skipped;
      result.deviations.push_back({record.line, std::move(problem), deviation->reason});
    } else {
      ++result.failed;
      result.failures.push_back({record.line, std::move(problem), {}});
    }
  }
  return result;
}

std::string SltRunner::check(const Record& record) {
  if (record.kind == RecordKind::Query) return check_query(record);
  SltOutcome outcome = backend_.execute(record.sql);
  if (record.expect_error && !outcome.error) return "statement succeeded but should have failed";
  if (!record.expect_error && outcome.error) return "statement failed: " + *outcome.error;
  return {};
}

std::string SltRunner::check_query(const Record& record) {
  SltOutcome outcome = backend_.query(record.sql);
  if (outcome.error) return "query failed: " + *outcome.error;
  if (outcome.column_count != record.types.size())
    return "expected " + std::to_string(record.types.size()) + " columns, got " +
           std::to_string(outcome.column_count);
  std::vector<std::string> values = render_result(outcome.rows, record.types, record.sort);
  if (record.expect_hash) {
    if (values.size() != record.hashed_count || result_hash(values) != record.hash)
      return "expected " + std::to_string(record.hashed_count) + " values hashing to " + record.hash + ", got " +
             std::to_string(values.size()) + " values hashing to " + result_hash(values);
  } else if (values != record.expected) {
    return "expected " + describe(record.expected) + ", got " + describe(values);
  }
  // Reached only when the query met its own expectation, so a result that failed there is never
  // stored as the reference for its label.
  return check_label(record, values);
}

// Queries sharing a label must give the same result.
std::string SltRunner::check_label(const Record& record, const std::vector<std::string>& values) {
  if (record.label.empty()) return {};
  std::string hash = result_hash(values);
  // try_emplace keeps an existing entry, so later queries are compared with the first one that
  // used the label.
  auto [it, first] = labels_.try_emplace(record.label, LabelledResult{record.line, hash});
  if (first || it->second.hash == hash) return {};
  return "result differs from that of line " + std::to_string(it->second.line) + " with the same label " +
         record.label;
}

std::string SltRunner::describe(const std::vector<std::string>& values) const {
  // Affects messages only, not the comparison. Without a threshold, 8 values are listed in full
  // and 9 are shown as a count and hash.
  std::size_t limit = hash_threshold_ > 0 ? static_cast<std::size_t>(hash_threshold_) : kShownValues;
  if (values.size() > limit)
    return std::to_string(values.size()) + " values hashing to " + result_hash(values);
  std::string text = std::to_string(values.size()) + " values [";
  for (std::size_t i = 0; i < values.size(); ++i) text += (i ? ", " : "") + values[i];
  return text + "]";
}

}  // namespace conformance
