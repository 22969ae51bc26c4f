#pragma once
// Payment files replace their target only when complete: the bytes go to a
// temporary file beside it, which is then renamed over the target. A failure
// leaves the older file as it was and no temporary file behind.

#include <string>
#include <string_view>

namespace payments {

// A file written beside its target; einsetzen() renames it over the target,
// otherwise it is removed when the object goes. Creates the target's folder
// when missing; raises EFCreateError or EWriteError.
class datei_entwurf {
 public:
  datei_entwurf(std::string pfad, std::string_view bytes);
  ~datei_entwurf();
  datei_entwurf(const datei_entwurf&) = delete;
  datei_entwurf& operator=(const datei_entwurf&) = delete;

  void einsetzen();

 private:
  std::string pfad_;
  std::string entwurf_;
  bool eingesetzt_ = false;
};

inline void datei_ersetzen(const std::string& pfad, std::string_view bytes) {
  datei_entwurf(pfad, bytes).einsetzen();
}

}  // namespace payments
