#pragma once
// Where the program finds its files at run time. The program folder (with
// the conversion tool) is read-only; ZR45.INI, "Arbeit" and the per-user
// files live in the data folder.

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace session {

inline constexpr const char* programm_ini = "ZR45.INI";
inline constexpr const char* daten_option = "--data=";

// Reads an environment variable; null when unset (std::getenv in the program).
using Umgebung = std::function<const char*(const char*)>;

// --data=<folder> (the last one given), else $ZR45_DATA, else
// $XDG_DATA_HOME/zr45, else $HOME/.local/share/zr45. Empty values count as
// unset.
std::filesystem::path datenordner(const std::vector<std::string>& args, const Umgebung& env);

// The command line without "--" options: what is left are the port
// parameters (Http, Ftp1 … Ftp4).
std::vector<std::string> portparameter(const std::vector<std::string>& args);

// Makes the data folder with an empty ZR45.INI on first start; a ZR45.INI
// that exists is left as it is. Throws os::OsError when the folder or the
// file cannot be made.
void datenordner_anlegen(const std::filesystem::path& folder);

// The folder of the running executable.
std::filesystem::path programmordner();

// The folders of this run, set once at start.
struct Ordner {
  std::filesystem::path daten;
  std::filesystem::path programm;
  std::filesystem::path ini() const { return daten / programm_ini; }
};
const Ordner& ordner();
void setze_ordner(Ordner folders);

}  // namespace session
