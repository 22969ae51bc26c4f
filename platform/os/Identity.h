#pragma once

#include <string>

namespace os {

// The login name of the user running the program.
std::string user_name();

// The machine's host name as the system reports it, unchanged in case and
// not cut at a dot; names built from it (INI sections, server folders) use
// it as it is.
std::string computer_name();

}  // namespace os
