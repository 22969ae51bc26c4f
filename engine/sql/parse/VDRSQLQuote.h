#pragma once
// Values as literals of the SQL dialect. SQL text that carries a value from
// a user or a file builds it with these and never splices the raw text: the
// lexer reads each literal back as exactly one value.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/rtl/DateTime.h"

namespace vdr {

// 'text' with every single quote doubled; anything else (double quotes,
// backslashes, line breaks, semicolons, any UTF-8) stands as it is.
std::string sql_string_literal(std::string_view Utf8Text);
std::string sql_integer_literal(int64_t Value);
// The shortest text that reads back to the same double; EConvertError for
// NaN and infinities, which the dialect cannot write.
std::string sql_float_literal(double Value);
std::string sql_boolean_literal(bool Value);
// DATE 'YYYY-MM-DD', TIME 'HH:MM:SS', TIMESTAMP 'YYYY-MM-DD HH:MM:SS': the
// dialect reads whole seconds, so milliseconds are dropped. EConvertError
// outside the years 1 to 9999.
std::string sql_date_literal(TDateTime Value);
std::string sql_time_literal(TDateTime Value);
std::string sql_timestamp_literal(TDateTime Value);

}  // namespace vdr
