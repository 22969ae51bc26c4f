#pragma once
// What a delivery delivers of each position of its operation, decided alike
// by the delivery note and the shipping notice: the whole ordered quantity
// when the operation's only note is shown, what a stored note holds, or for
// a new note what is still open, on stock and chosen in the picker. The
// positions that stay open become back-order lines. Each quantity is kept
// in VKPOS.AktAnzahl, which the delivery booking books.

#include <initializer_list>
#include <string>
#include <vector>

#include "platform/rtl/DateTime.h"

class TDataSet;
class TPositionsauswahl;

namespace sales {

struct lieferposition {
  int vg = 0;
  int index = 0;
  int uposnr = 0;
  std::string upos, artikel, einheit, bezeichnung;
  double anzahl = 0, epreis = 0;
};

// The operation's positions in the order of their label numbers.
std::vector<lieferposition> lieferpositionen(int vg);

struct lieferumfang {
  enum class beleg {
    // The operation's only note, nothing left to deliver.
    einziger,
    gespeichert,
    neu
  };
  int vg = 0;
  beleg art = beleg::neu;
  // The stored note's number.
  int nr = 0;
  // The picker of a new note; without one nothing is chosen.
  const TPositionsauswahl* picker = nullptr;
  // "nachzuliefernde Pos. aufführen".
  bool nachliefern = false;
  // The new note is not stored yet: only then is the notice due.
  bool ungespeichert = false;
  // The prices of the back-order lines are formatted at this date.
  TDateTime datum = 0;
};

struct gelieferte_position {
  lieferposition position;
  // "3", or with two labels or more "1.2".
  std::string nummer;
  double menge = 0;
};

struct lieferung {
  // Number of distinct position labels.
  int titel = 0;
  // Every position, also those this note does not deliver (menge 0).
  std::vector<gelieferte_position> positionen;
  // Tagged back-order lines (report::tagged_line, parts 1 … 8).
  std::vector<std::string> nachlieferung;
};

// Decides every position's quantity and stores each that changed by 0.004
// or more in AktAnzahl, all in one transaction. When stock does not cover a
// new unsaved note and meldung is false, the notice is shown and meldung set.
lieferung liefere(const lieferumfang& umfang, bool& meldung);

// After a rolled-back delivery: each table's pending edit cancelled and its
// rows read again, so that the forms show what is stored.
void lies_neu(std::initializer_list<TDataSet*> tables);

// The notice about undeliverable articles.
inline constexpr const char* kNichtLieferbar = "Achtung. Es sind nicht alle bestellten Artikel lieferbar!";

}  // namespace sales
