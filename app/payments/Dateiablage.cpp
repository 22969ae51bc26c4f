#include "app/payments/Dateiablage.h"

#include <filesystem>
#include <fstream>

#include "platform/rtl/Exceptions.h"

namespace payments {

namespace fs = std::filesystem;

void datei_ersetzen(const std::string& pfad, std::string_view bytes) {
  const fs::path ziel(pfad);
  const fs::path neu = fs::path(pfad + ".neu");
  std::error_code fehler;
  if (ziel.has_parent_path()) fs::create_directories(ziel.parent_path(), fehler);
  {
    std::ofstream aus(neu, std::ios::binary | std::ios::trunc);
    if (!aus) throw EFCreateError("Die Datei " + pfad + " kann nicht angelegt werden.");
    aus.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    aus.close();
    if (!aus) {
      fs::remove(neu, fehler);
      throw EWriteError("Die Datei " + pfad + " kann nicht geschrieben werden.");
    }
  }
  fs::rename(neu, ziel, fehler);
  if (fehler) {
    fs::remove(neu, fehler);
    throw EWriteError("Die Datei " + pfad + " kann nicht ersetzt werden.");
  }
}

}  // namespace payments
