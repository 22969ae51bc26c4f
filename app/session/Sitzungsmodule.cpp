/*
 * Keeps one process-wide table from class name to factory, which registering, asking and making
 * all share.
 */
#include "app/session/Sitzungsmodule.h"

#include <map>

namespace session {
namespace {

struct registry {
  std::map<std::string, modulfabrik> module;
};

// The function-local static is built on first use, so a registration during program start finds a
// constructed map.
registry& eintraege() {
  static registry r;
  return r;
}

}  // namespace

struct registrierung_sichern::stand {
  registry gesichert;
};

void registriere_modul(const std::string& klasse, modulfabrik fabrik) {
  if (fabrik)
    eintraege().module[klasse] = std::move(fabrik);
  else
    eintraege().module.erase(klasse);
}

bool modul_registriert(const std::string& klasse) { return eintraege().module.contains(klasse); }

std::unique_ptr<sitzungsmodul> erzeuge_modul(const std::string& klasse) {
  const auto found = eintraege().module.find(klasse);
  return found == eintraege().module.end() ? nullptr : found->second();
}

// Copies the whole table; the destructor moves it back, dropping registrations made in between.
registrierung_sichern::registrierung_sichern() : stand_(std::make_unique<stand>(stand{eintraege()})) {}

registrierung_sichern::~registrierung_sichern() { eintraege() = std::move(stand_->gesichert); }

}  // namespace session
