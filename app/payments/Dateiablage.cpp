/*
 * Writes bytes to a draft next to the target and moves it over the target by a rename.
 * datei_entwurf writes the draft when it is constructed and removes it when it is destroyed,
 * unless einsetzen() succeeded or gebucht() was called. nach_buchung_ablegen keeps the whole
 * order: draft, bookings, rename. If the program ends in between, entwuerfe finds the draft by its
 * name and entwurf_nachholen renames or removes it.
 */
#include "app/payments/Dateiablage.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "platform/rtl/Exceptions.h"

namespace payments {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kEntwurfEndung = ".neu";

// With pfad "a.dta" and lauf "12" this gives "a.dta.12.neu", without a run "a.dta.neu". entwuerfe
// takes the name apart again, so the two must change together.
std::string entwurf_von(const std::string& pfad, const std::string& lauf) {
  return pfad + (lauf.empty() ? "" : "." + lauf) + std::string(kEntwurfEndung);
}

// The system's reason, as the person at the screen can act on it.
std::string grund(int nummer) { return std::string(": ") + std::strerror(nummer) + "."; }

void umbenennen(const std::string& entwurf, const std::string& pfad) {
  std::error_code fehler;
  fs::rename(entwurf, pfad, fehler);
  if (fehler) throw EWriteError("Die Datei " + pfad + " kann nicht ersetzt werden" + grund(fehler.value()));
}

}  // namespace

datei_entwurf::datei_entwurf(std::string pfad, std::string_view bytes, const std::string& lauf)
    : pfad_(std::move(pfad)), entwurf_(entwurf_von(pfad_, lauf)) {
  const fs::path ziel(pfad_);
  std::error_code fehler;
  // Found before any booking: the rename after the commit must not fail
  // for a reason known now.
  if (fs::is_directory(ziel, fehler))
    throw EWriteError("Die Datei " + pfad_ + " kann nicht angelegt werden: an ihrer Stelle steht ein Ordner.");
  if (ziel.has_parent_path()) fs::create_directories(ziel.parent_path(), fehler);
  // Cleared so that the message below does not carry an error number left by an earlier call.
  errno = 0;
  std::ofstream aus(entwurf_, std::ios::binary | std::ios::trunc);
  if (!aus) throw EFCreateError("Die Datei " + pfad_ + " kann nicht angelegt werden" + grund(errno));
  aus.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes the buffer, so a write that fails late still shows in the stream's state
  // below.
  aus.close();
  if (!aus) {
    // Taken before the removal, which may change errno.
    const int nummer = errno;
    fs::remove(entwurf_, fehler);
    throw EWriteError("Die Datei " + pfad_ + " kann nicht geschrieben werden" + grund(nummer));
  }
}

datei_entwurf::~datei_entwurf() {
  if (eingesetzt_ || gebucht_) return;
  std::error_code fehler;
  fs::remove(entwurf_, fehler);
}

void datei_entwurf::einsetzen() {
  umbenennen(entwurf_, pfad_);
  eingesetzt_ = true;
}

void nach_buchung_ablegen(const std::string& pfad, std::string_view bytes, const std::string& lauf,
                          const std::function<void()>& buchen) {
  datei_entwurf datei(pfad, bytes, lauf);
  buchen();
  // Must come before einsetzen(): if the rename throws, the destructor then keeps the draft of the
  // committed bookings.
  datei.gebucht();
  datei.einsetzen();
}

std::vector<entwurf> entwuerfe(const std::string& ordner) {
  std::vector<entwurf> liste;
  std::error_code fehler;
  for (fs::directory_iterator it(ordner.empty() ? "." : ordner, fehler), ende; !fehler && it != ende;
       it.increment(fehler)) {
    std::string name = it->path().filename().string();
    if (!name.ends_with(kEntwurfEndung)) continue;
    // "a.dta.12.neu" becomes "a.dta.12", and the last dot parts target "a.dta" from run "12".
    // Names with nothing before or after that dot are passed over.
    name.resize(name.size() - kEntwurfEndung.size());
    const size_t punkt = name.rfind('.');
    if (punkt == std::string::npos || punkt == 0 || punkt + 1 == name.size()) continue;
    const std::string ziel = name.substr(0, punkt);
    liste.push_back({ordner.empty() ? ziel : (fs::path(ordner) / ziel).string(), name.substr(punkt + 1)});
  }
  return liste;
}

void entwurf_nachholen(const std::string& pfad, const std::string& lauf, bool gebucht) {
  const std::string entwurf = entwurf_von(pfad, lauf);
  std::error_code fehler;
  if (gebucht)
    umbenennen(entwurf, pfad);
  else
    fs::remove(entwurf, fehler);
}

}  // namespace payments
