#include "app/payments/Dateiablage.h"

#include <filesystem>
#include <fstream>

#include "platform/rtl/Exceptions.h"

namespace payments {

namespace fs = std::filesystem;

datei_entwurf::datei_entwurf(std::string pfad, std::string_view bytes)
    : pfad_(std::move(pfad)), entwurf_(pfad_ + ".neu") {
  const fs::path ziel(pfad_);
  std::error_code fehler;
  if (ziel.has_parent_path()) fs::create_directories(ziel.parent_path(), fehler);
  std::ofstream aus(entwurf_, std::ios::binary | std::ios::trunc);
  if (!aus) throw EFCreateError("Die Datei " + pfad_ + " kann nicht angelegt werden.");
  aus.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  aus.close();
  if (!aus) {
    fs::remove(entwurf_, fehler);
    throw EWriteError("Die Datei " + pfad_ + " kann nicht geschrieben werden.");
  }
}

datei_entwurf::~datei_entwurf() {
  if (eingesetzt_) return;
  std::error_code fehler;
  fs::remove(entwurf_, fehler);
}

void datei_entwurf::einsetzen() {
  std::error_code fehler;
  fs::rename(entwurf_, pfad_, fehler);
  if (fehler) throw EWriteError("Die Datei " + pfad_ + " kann nicht ersetzt werden.");
  eingesetzt_ = true;
}

}  // namespace payments
