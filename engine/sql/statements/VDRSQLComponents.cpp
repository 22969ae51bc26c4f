/*
 * Default behaviour for the component interfaces, which an implementation may override: storing an
 * engine value in a field, and telling lock conflicts from other errors by their native code.
 */
#include "engine/sql/statements/VDRSQLComponents.h"

#include <algorithm>
#include <array>

#include "engine/foundation/VDRError.h"
#include "engine/sql/statements/VDRSQLFieldValue.h"

namespace vdr {

void sql_table::SetFieldValue(TField& Field, const TVDRVariant& Value) { SetVDRVariantIntoField(&Value, Field); }

bool sql_components::IsLockConflict(const std::exception& Error) const {
  // Table, record and database locks that could not be had.
  static constexpr std::array<int32_t, 11> Codes = {20203, 20205, 20209, 20210, 20213, 20220,
                                                    20225, 20230, 20231, 20232, 20236};
  // An exception of any other type gives null here and so counts as no conflict.
  const auto* Engine = dynamic_cast<const EVDRException*>(&Error);
  return Engine && std::find(Codes.begin(), Codes.end(), Engine->NativeError()) != Codes.end();
}

}  // namespace vdr
