#pragma once
// Payment files replace their target only when complete: the bytes go to a
// draft beside it, which is then renamed over the target. A failure before
// the bookings the file stands for are committed leaves the older file as
// it was and no draft behind; once they are committed the draft stays until
// it is in place, and the next open of the run finishes it (entwurf_nachholen).
// A run's draft carries the run's number, so that runs aimed at the same
// target never take each other's draft.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace payments {

// A file written beside its target; einsetzen() renames it over the target,
// otherwise it is removed when the object goes, unless gebucht() said its
// bookings are committed. Creates the target's folder when missing; raises
// EFCreateError, or EWriteError also when the target is a folder.
class datei_entwurf {
 public:
  datei_entwurf(std::string pfad, std::string_view bytes, const std::string& lauf = {});
  ~datei_entwurf();
  datei_entwurf(const datei_entwurf&) = delete;
  datei_entwurf& operator=(const datei_entwurf&) = delete;

  // The bookings are committed: from now on the draft is kept even when
  // einsetzen() fails or is never reached.
  void gebucht() { gebucht_ = true; }
  void einsetzen();

 private:
  std::string pfad_;
  std::string entwurf_;
  bool eingesetzt_ = false;
  bool gebucht_ = false;
};

// The run's file after the bookings it stands for: the draft is written,
// buchen commits the bookings, then the draft goes into place. No end of the
// program between leaves a file in place whose bookings are not committed,
// nor committed bookings without their draft.
void nach_buchung_ablegen(const std::string& pfad, std::string_view bytes, const std::string& lauf,
                          const std::function<void()>& buchen);

inline void datei_ersetzen(const std::string& pfad, std::string_view bytes) {
  datei_entwurf(pfad, bytes).einsetzen();
}

struct entwurf {
  std::string ziel;  // the target's path
  std::string lauf;  // the run's number
};

// The runs' drafts in the folder, each beside its target; one pass over the
// folder, however many runs aim at it.
std::vector<entwurf> entwuerfe(const std::string& ordner);

// The draft the run left beside pfad: renamed into place when its bookings
// were committed, removed when not. Raises EWriteError when the rename fails.
void entwurf_nachholen(const std::string& pfad, const std::string& lauf, bool gebucht);

}  // namespace payments
