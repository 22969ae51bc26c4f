#include "app/session/Sitzungsmodule.h"

#include <map>

#include "app/data/C1_.h"

namespace session {
namespace {

struct registry {
  std::map<std::string, modulfabrik> module;
  c1fabrik c1;
};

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

void registriere_c1(c1fabrik fabrik) { eintraege().c1 = std::move(fabrik); }

bool modul_registriert(const std::string& klasse) { return eintraege().module.contains(klasse); }

std::unique_ptr<sitzungsmodul> erzeuge_modul(const std::string& klasse) {
  const auto found = eintraege().module.find(klasse);
  return found == eintraege().module.end() ? nullptr : found->second();
}

std::unique_ptr<TC1> erzeuge_c1() { return eintraege().c1 ? eintraege().c1() : std::make_unique<TC1>(); }

registrierung_sichern::registrierung_sichern() : stand_(std::make_unique<stand>(stand{eintraege()})) {}

registrierung_sichern::~registrierung_sichern() { eintraege() = std::move(stand_->gesichert); }

}  // namespace session
