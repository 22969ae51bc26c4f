#pragma once
// "index.xml", the description of the tax-audit data files after the
// published GDPdU document type: the company, the parties, the articles,
// the tax keys and one incoming and one outgoing invoice table per year.

#include <filesystem>
#include <string>

namespace settings {

inline constexpr const char* kIndexDatei = "index.xml";
inline constexpr const char* kGdpduDtd = "gdpdu-01-08-2002.dtd";

// The description text for the years von to bis (none when bis < von),
// ASCII with character references, from today's settings 1, 2, 4, 5, 9.
std::string indexstring(int von, int bis);
// Writes it with CR LF after every line, under a temporary name.
void erzeugeindexfile(const std::filesystem::path& datei, int von, int bis);

}  // namespace settings
