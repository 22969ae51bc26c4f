#pragma once
// 8-bit code pages to and from UTF-8, and UTF-8 text by character.
// A character a code page cannot hold becomes "?"; invalid UTF-8 input
// becomes "?" as well and never stops a conversion.

#include <cstdint>
#include <string>
#include <string_view>

namespace rtl {

enum class code_page { windows_1252, cp437, cp850 };

// Bytes in the code page -> UTF-8.
std::string to_utf8(std::string_view bytes, code_page cp);
// UTF-8 -> bytes in the code page.
std::string from_utf8(std::string_view text, code_page cp);

inline std::string cp1252_to_utf8(std::string_view b) { return to_utf8(b, code_page::windows_1252); }
inline std::string utf8_to_cp1252(std::string_view t) { return from_utf8(t, code_page::windows_1252); }

// True when text is ASCII only: the same bytes in UTF-8 and every code page.
bool all_ascii(std::string_view text);

// True when every character of text has a byte in the code page.
bool fits_code_page(std::string_view text, code_page cp);
// The characters of text the code page has no byte for (each once, in the
// order they first appear), as UTF-8; empty when text fits. An invalid
// UTF-8 sequence counts as U+FFFD.
std::string lacking_characters(std::string_view text, code_page cp);

// Decodes one character at `pos` and advances `pos`; returns U+FFFD and
// advances one byte for an invalid sequence.
char32_t utf8_next(std::string_view s, size_t& pos);
void utf8_append(std::string& out, char32_t c);
bool utf8_valid(std::string_view s);

// Number of characters.
size_t utf8_length(std::string_view s);
// Byte offset of the character with 0-based index `char_index` (s.size()
// when past the end).
size_t utf8_offset(std::string_view s, size_t char_index);
// Characters from the 1-based `index`, at most `count` of them.
std::string utf8_copy(std::string_view s, int64_t index, int64_t count);
// 1-based character position of sub at or after character `from`, 0 if absent.
int64_t utf8_pos(std::string_view sub, std::string_view s, int64_t from = 1);

// Unicode simple case mapping, character by character ("ß" stays "ß").
std::string utf8_upper(std::string_view s);
std::string utf8_lower(std::string_view s);
// Case folding for case-insensitive equality and lookup.
std::string utf8_fold(std::string_view s);
// utf8_fold(a) == utf8_fold(b), folding only from the first byte beyond ASCII.
bool utf8_fold_equal(std::string_view a, std::string_view b);

}  // namespace rtl
