#pragma once
// Texts read from files of the bookkeeping program, which writes code page
// 437 but is read as Windows-1252: the characters restored, and the search
// key of an import field.

#include <string>
#include <string_view>

namespace qmbglob {

// upstr limited to 30 characters: an expansion pushes the text right only
// within the first 30.
std::string upstr(std::string_view s);
std::string oemtoansi(std::string_view s);

}  // namespace qmbglob
