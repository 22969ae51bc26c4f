#include "engine/storage/tables/VDRSearchExpression.h"

#include <mutex>

#include "engine/foundation/VDRVariant.h"
#include "engine/storage/tables/VDRScanCondition.h"

namespace vdr {

namespace {
std::mutex parser_lock;
default_value_parser& installed_parser() {
  static default_value_parser parser;
  return parser;
}
}  // namespace

bool search_expression::CanUseIndex(const TVDRIndexDefs& IndexDefs, int32_t SessionID) {
  TVDRScanSearchConditionArray Conditions;
  CreateIndexScanConditions(IndexDefs, Conditions, SessionID);
  return Conditions.Count() > 0;
}

void set_default_value_parser(default_value_parser Parser) {
  std::lock_guard<std::mutex> guard(parser_lock);
  installed_parser() = std::move(Parser);
}

std::unique_ptr<value_expression> parse_default_value(const TVDRVariant& DefaultValue) {
  // No value is a constant. Most fields have none, and every copy of a
  // table's definitions asks for each field.
  if (DefaultValue.IsNull()) return nullptr;
  default_value_parser parser;
  {
    std::lock_guard<std::mutex> guard(parser_lock);
    parser = installed_parser();
  }
  return parser ? parser(DefaultValue) : nullptr;
}

}  // namespace vdr
