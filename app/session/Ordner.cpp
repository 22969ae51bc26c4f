/*
 * Works out which folder holds the user's files, makes it ready and keeps the folders of this run.
 * Arguments and an environment lookup go into datenordner, and datenordner_anlegen creates a
 * folder with its INI file. The result is shared through one static object that setze_ordner fills
 * and ordner() hands out by reference. Before setze_ordner has run, both paths are empty and ini()
 * is the bare relative name.
 */
#include "app/session/Ordner.h"

#include <string_view>

#include "platform/os/FileHandle.h"
#include "platform/os/FileSystem.h"
#include "platform/os/OsError.h"

namespace session {
namespace {

std::string wert(const Umgebung& env, const char* name) {
  const char* value = env ? env(name) : nullptr;
  return value != nullptr ? std::string(value) : std::string();
}

bool ist_option(std::string_view arg) { return arg.starts_with("--"); }

Ordner& laufende_ordner() {
  static Ordner folders;
  return folders;
}

}  // namespace

std::filesystem::path datenordner(const std::vector<std::string>& args, const Umgebung& env) {
  std::string chosen;
  const std::string_view option = daten_option;
  for (const std::string& arg : args) {
    // An option with nothing after the equals sign is skipped, so "--data=/a --data=" still yields
    // /a.
    if (arg.starts_with(option) && arg.size() > option.size()) chosen = arg.substr(option.size());
  }
  if (!chosen.empty()) return chosen;
  if (const std::string value = wert(env, "ZR45_DATA"); !value.empty()) return value;
  if (const std::string value = wert(env, "XDG_DATA_HOME"); !value.empty()) {
    return std::filesystem::path(value) / "zr45";
  }
  // With HOME unset too, the result is relative to the current directory.
  return std::filesystem::path(wert(env, "HOME")) / ".local" / "share" / "zr45";
}

std::vector<std::string> portparameter(const std::vector<std::string>& args) {
  std::vector<std::string> ports;
  for (const std::string& arg : args) {
    if (!ist_option(arg)) ports.push_back(arg);
  }
  return ports;
}

void datenordner_anlegen(const std::filesystem::path& folder) {
  os::create_folders(folder.string());
  const std::string ini = (folder / programm_ini).string();
  if (os::exists(ini)) return;
  // open_always: a second start racing this one keeps the file it made.
  os::FileHandle(ini, os::Access::read_write, os::Disposition::open_always).close();
}

std::filesystem::path programmordner() {
  std::error_code error;
  const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) os::throw_errno("readlink", "/proc/self/exe");
  return executable.parent_path();
}

const Ordner& ordner() { return laufende_ordner(); }

void setze_ordner(Ordner folders) { laufende_ordner() = std::move(folders); }

}  // namespace session
