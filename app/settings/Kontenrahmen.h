#pragma once
// The charts of accounts the page "Kontierung" offers, with the default
// account of each of the 45 standard-account keys.

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace settings {

// The keys k of the standard accounts (settings 2000 + k and 1000 + k), in
// the order of the charts' columns.
const std::array<int, 45>& standardkonto_schluessel();

struct kontenrahmen {
  const char* name;
  // The default account per key, in key order; none for "---", which
  // fills nothing.
  std::optional<std::array<int, 45>> konten;
};
// Indexed by setting 37.
const std::vector<kontenrahmen>& kontenrahmen_liste();

}  // namespace settings
