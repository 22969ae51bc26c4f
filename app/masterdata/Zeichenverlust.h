#pragma once
// Text the company tables cannot hold: their text fields keep Windows-1252,
// and a character outside it (Cyrillic, an emoji) is stored as "?". The
// imports list the records that lost characters (the note and the texts a
// record wrote, here); the party and article forms say so before a typed
// text is stored (Zeichenwarnung.h).

#include <string>
#include <string_view>

#include "app/data/D1_.h"

class TField;

namespace masterdata {

// Characters named at most in one note; more are cut off with "…".
using ::gezeigte_zeichen;

// "Zeichen, die nicht gespeichert werden können: " and those characters of
// text, each once; empty when every character can be stored.
std::string zeichenverlust(std::string_view text);

// Whether field keeps its text in the tables' code page.
bool zeichensatzfeld(const TField& field);

// The texts one record writes, for the note on what it lost: set each
// through it, then ask.
class geschriebene_texte {
 public:
  void setze(TField& field, std::string_view text);
  // The note of zeichenverlust on every text set; empty when none lost.
  std::string verlust() const { return zeichenverlust(texte_); }

 private:
  std::string texte_;
};

}  // namespace masterdata
