#pragma once
// The program's version as the build stamps it into the executable.

#include <string>

// Four numbers joined by "." ("2.0.0.0"); "Keine Versionsinformationen"
// when the running executable carries no stamp.
std::string getversioninfo();

namespace session {

inline constexpr const char* keine_versionsinformationen = "Keine Versionsinformationen";

// The text getversioninfo gives for a stamp: "a.b.c.d" when it holds four
// decimal numbers, else the no-version text.
std::string versionstext(const char* stamp);

}  // namespace session
