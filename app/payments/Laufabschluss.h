#pragma once
// A payment run commits its bookings first and puts its file in place after
// (Dateiablage.h); a run ended between the two is finished at the next open
// of its window, so that no file lies in place whose payments are open and
// no payments are flagged whose file is missing.

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/rtl/Exceptions.h"

namespace payments {

inline constexpr const char* kNichtsZuTun = "Es gibt nichts zu tun.";
inline constexpr const char* kSchonErzeugt =
    "Die Datei dieses Laufs wurde schon erzeugt. Soll sie noch einmal erzeugt werden?";
inline constexpr const char* kNichtsGebucht = "Es wurde keine Datei erzeugt und nichts gebucht.";
inline constexpr const char* kSchonAusgefuehrt =
    "Schon mit einem anderen Lauf ausgeführt oder gelöscht, nicht in diese Datei übernommen:";
inline constexpr const char* kZahlungGeloescht = "Zahlung gelöscht";
inline constexpr const char* kNichtUebernommen = "Nicht in die Datei übernommen (bleiben für einen späteren Lauf offen):";
inline constexpr const char* kZeichenAlsFragezeichen = "In diesen Einträgen stehen in der Datei Zeichen als \"?\":";

// Whether the run of that number was committed: only a committed run flags
// payments with its number.
bool lauf_gebucht(const std::string& nummer);

// A payment goes to the bank with one run only: a run finishes only with
// payments still open or flagged for itself, and not with none.
class ELaufVergeben : public Exception {
  using Exception::Exception;
};

// Of the payments referenzen in zahlungstabelle ("vkzst" or "ekz"), those
// flagged for a run other than nummer, with that run's number.
std::map<int, std::string> anderen_laeufen(const std::string& zahlungstabelle, const std::string& nummer,
                                           const std::vector<int>& referenzen);

// Of the payments referenzen, those a run nummer must not pay, each with
// its reason: "Lauf" and the number of the run that holds it, or
// kZahlungGeloescht for a payment deleted since the run was gathered (a
// stored run keeps its items, an invoice's deletion takes its payments).
std::map<int, std::string> nicht_frei(const std::string& zahlungstabelle, const std::string& nummer,
                                      const std::vector<int>& referenzen);

// Raises ELaufVergeben, saying why, when geschrieben is empty or holds a
// payment another run holds or one that is gone.
void nur_offene(const std::string& zahlungstabelle, const std::string& nummer, const std::vector<int>& geschrieben);

// Takes out of posten the payments another run's file holds and those that
// are gone; answers them, each with its reason.
template <class Ausgelassen, class Posten>
std::vector<Ausgelassen> vergebene_heraus(const std::string& zahlungstabelle, const std::string& nummer,
                                          std::vector<Posten>& posten) {
  std::vector<int> referenzen;
  for (const Posten& p : posten) referenzen.push_back(p.Referenz);
  const std::map<int, std::string> vergeben = nicht_frei(zahlungstabelle, nummer, referenzen);
  std::vector<Ausgelassen> heraus;
  std::erase_if(posten, [&vergeben, &heraus](const Posten& p) {
    const auto grund = vergeben.find(p.Referenz);
    if (grund == vergeben.end()) return false;
    heraus.push_back({p.Referenz, grund->second});
    return true;
  });
  return heraus;
}

// The entries of a payment list or cheque submission nummer: those it
// prints and flags (their payment open or flagged for it), and those
// another run or list holds, each with that one's number, which it neither
// prints nor flags.
template <class Eintrag>
struct auswahl {
  std::vector<Eintrag> frei;
  std::vector<std::pair<Eintrag, std::string>> vergeben;
};

template <class Eintrag>
auswahl<Eintrag> nach_vergabe(const std::string& zahlungstabelle, const std::string& nummer,
                              std::vector<Eintrag> eintraege) {
  std::vector<int> referenzen;
  for (const Eintrag& e : eintraege) referenzen.push_back(e.referenz);
  const std::map<int, std::string> anderen = anderen_laeufen(zahlungstabelle, nummer, referenzen);
  auswahl<Eintrag> a;
  for (Eintrag& e : eintraege) {
    const auto lauf = anderen.find(e.referenz);
    if (lauf == anderen.end())
      a.frei.push_back(std::move(e));
    else
      a.vergeben.emplace_back(std::move(e), lauf->second);
  }
  return a;
}

// kopf, then a line per payment: its holder, ": " and the reason.
template <class Posten>
std::string postenliste(std::string kopf, const std::vector<Posten>& posten, const std::map<int, std::string>& inhaber) {
  for (const Posten& p : posten) {
    const auto name = inhaber.find(p.Referenz);
    kopf += "\r\n" + (name != inhaber.end() ? name->second : std::string()) + ": " + p.grund;
  }
  return kopf;
}

// A failure message of a window and, on the next line, the reason the
// failure itself gives (the file's name and the system's word).
inline std::string mit_grund(const char* meldung, const std::exception& fehler) {
  return std::string(meldung) + "\r\n" + fehler.what();
}

// Every draft beside the Zielpfad of a run in kopftabelle or beside one of
// weitere_ziele: a committed run's goes into place, any other goes. Raises
// EWriteError when a file cannot be put in place.
void laeufe_nachholen(const std::string& kopftabelle, const std::vector<std::string>& weitere_ziele = {});
// The same for runs that tell by gebucht(number) whether they were committed.
void laeufe_nachholen(const std::string& kopftabelle, const std::function<bool(const std::string&)>& gebucht);

}  // namespace payments
