#pragma once
// Text order of the engine: German word order (ICU collator), used by value
// comparison, LIKE and index keys. Index pages store keys in this order, so
// it must not change.

#include <optional>
#include <string>
#include <string_view>

// -1, 0 or 1. CaseInsensitive ignores case but not accents.
int VDRCompareWideText(std::u16string_view Left, std::u16string_view Right, bool CaseInsensitive);
// The same for 8-bit texts in the system code page (Windows-1252).
int VDRCompareAnsiText(std::string_view Left, std::string_view Right, bool CaseInsensitive);

// Windows-1252 bytes to UTF-16 and back; a character the code page cannot
// hold becomes "?".
std::u16string AnsiToWide(std::string_view Text);
std::string WideToAnsi(std::u16string_view Text);
// The code-page bytes of a UTF-8 text whose every character the code page
// holds as itself (the bytes widen back to the text), as WideToAnsi gives
// them for its UTF-16; nothing for any other text, and for one holding a
// NUL, which a reader of the wide text takes as its end.
std::optional<std::string> Utf8ToAnsiExactly(std::string_view Text);
// UTF-8 to and from UTF-16 (engine wide text at the interfaces).
std::u16string Utf8ToWide(std::string_view Text);
std::string WideToUtf8(std::u16string_view Text);
