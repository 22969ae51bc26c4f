#pragma once
// UTF-8 text to and from the UTF-16 code units wide fields keep.

#include <string>
#include <string_view>

namespace db {

std::u16string utf8_to_utf16(std::string_view text);
std::string utf16_to_utf8(std::u16string_view text);

}  // namespace db
