#pragma once
// Forms of later folders the main window opens: made by class name through
// the session's module registry, so that this folder includes none of their
// headers. Each such folder registers its form at program start.

#include <memory>
#include <string>
#include <vector>

#include "app/session/Sitzungsmodule.h"

class QAbstractButton;
class QListWidget;
class TForm;
class TStrings;
class TVDRTable;

namespace mainwindow {

// The class names the sales page opens.
inline constexpr const char* kTI1 = "TI1";
inline constexpr const char* kTJ1 = "TJ1";
inline constexpr const char* kTK1 = "TK1";
inline constexpr const char* kTL1 = "TL1";
inline constexpr const char* kTN1 = "TN1";
inline constexpr const char* kTP1 = "TP1";
inline constexpr const char* kTZahlungseingang = "TZahlungseingang";
// The forms the purchase page opens.
inline constexpr const char* kTQ1 = "TQ1";
inline constexpr const char* kTT1 = "TT1";
inline constexpr const char* kTU1 = "TU1";
inline constexpr const char* kTV1 = "TV1";
inline constexpr const char* kTW1 = "TW1";
// Windows the main window keeps alive between uses: the operation pickers
// (made by the main window itself, which holds them) and the lists of open
// sales and purchase operations.
inline constexpr const char* kTO1 = "TO1";
inline constexpr const char* kTR1 = "TR1";
inline constexpr const char* kTA37 = "TA37";
inline constexpr const char* kTA38 = "TA38";

class formular : public session::sitzungsmodul {
 public:
  virtual TForm& fenster() = 0;
  // The form's text lists, one per usage the caller fills them with.
  virtual std::vector<TStrings*> textlisten() { return {}; }
  // A work table of the form's own that outlives its showing; the main
  // window closes and deletes it when it frees the form.
  virtual TVDRTable* arbeitstabelle() { return nullptr; }
  // The button of a kept window that the main window's series mode switches
  // off while it runs ("Aufsuchen" of the lists of open operations).
  virtual QAbstractButton* aktionsknopf() { return nullptr; }
};

// The payment-receipt form opens with a new payment of startkunde.
class zahlungseingang_formular : public formular {
 public:
  int startkunde = -1;
};

// The address-label form prints for the customer numbers selected in its
// multi-select list, which the caller fills.
class etiketten_formular : public formular {
 public:
  virtual QListWidget& ListBox1() = 0;
};

// Tells the user which window this program version lacks.
void melde_fehlendes_formular(const std::string& klasse);

// The form registered under klasse, as the kind of form the caller needs;
// without one (or with one of another kind) the user is told which window
// is missing and the result is null.
template <class T = formular>
std::unique_ptr<T> erzeuge_formular(const std::string& klasse) {
  std::unique_ptr<session::sitzungsmodul> modul = session::erzeuge_modul(klasse);
  if (auto* form = dynamic_cast<T*>(modul.get()); form != nullptr) {
    modul.release();
    return std::unique_ptr<T>(form);
  }
  melde_fehlendes_formular(klasse);
  return nullptr;
}

// The article-label form prints one label for each entry of its list,
// which the caller fills with article keys and selects; the caller also
// sets the sheet and label fields: 1 "Spalten", 2 "Zeilen", 3 "Oberer
// Rand" and 4 "Linker Rand" of the sheet, 5 "Breite", 6 "Höhe", 7 "Oberer
// Rand" and 8 "Linker Rand" of the label, 9 "Ab Etikett", 10 "Anzahl".
inline constexpr const char* kTA32 = "TA32";

class artikeletiketten_formular : public formular {
 public:
  virtual QListWidget& ListBox1() = 0;
  virtual void setze_feld(int n, const std::string& text) = 0;
};

// The serial-number form of a position's article.
inline constexpr const char* kTA41 = "TA41";

// The documents whose serial numbers the form lists: the operation's number
// in the slot of its kind, 0 in every other slot.
struct seriennummern_belege {
  int ek = 0, pl = 0, um = 0, lv = 0, ls = 0, lp = 0, vr = 0, vk = 0, er = 0;
};

class seriennummern_formular : public formular {
 public:
  virtual void setze(const std::string& artikel, const seriennummern_belege& belege) = 0;
};

}  // namespace mainwindow

namespace mainwindow {

// The stock-voucher form of the stock page.
inline constexpr const char* kTPL = "TPL";

// The stock-voucher form opens in one of its kinds: art is the Tag the
// stock page's button gives it (1 production into stock, 2 stock into
// production, 3 shrinkage, 4 consumption, 5 conversion, 8 replacement);
// it opens as a new voucher, not as one being reopened.
class lagerbeleg_formular : public formular {
 public:
  virtual void setze_art(int art) = 0;
};

// The forms the main menu opens.
inline constexpr const char* kTKundenLieferanten = "TKundenLieferanten";
inline constexpr const char* kTArtikelverwaltung = "TArtikelverwaltung";
inline constexpr const char* kTAbonnements = "TAbonnements";
inline constexpr const char* kTA30 = "TA30";
inline constexpr const char* kTA34 = "TA34";
inline constexpr const char* kTA39 = "TA39";
inline constexpr const char* kTA44 = "TA44";
inline constexpr const char* kTA48 = "TA48";
inline constexpr const char* kTA50 = "TA50";
inline constexpr const char* kTX1 = "TX1";
inline constexpr const char* kTSEPA = "TSEPA";
inline constexpr const char* kTBLZImport = "TBLZImport";
inline constexpr const char* kTA15 = "TA15";
inline constexpr const char* kTA17 = "TA17";
inline constexpr const char* kTA21 = "TA21";
inline constexpr const char* kTA24 = "TA24";
inline constexpr const char* kTA33 = "TA33";
inline constexpr const char* kTEinstell = "TEinstell";
inline constexpr const char* kTD_X6 = "TD_X6";
inline constexpr const char* kTA46 = "TA46";
inline constexpr const char* kTA25 = "TA25";
inline constexpr const char* kTA28 = "TA28";
inline constexpr const char* kTM1 = "TM1";
// The stocktaking form's data module, made before the form and freed after it.
inline constexpr const char* kTA25DataModule = "TA25DataModule";

// The export form writes to target ziel the kind exportart (0 address data,
// 1 the account file for the bookkeeping program).
class export_formular : public formular {
 public:
  int ziel = 1;
  int exportart = 0;
};

// The list of unfinished correspondence shows two lists its caller fills.
class schriftverkehr_formular : public formular {
 public:
  virtual QListWidget& ListBox1() = 0;
  virtual QListWidget& ListBox2() = 0;
};

}  // namespace mainwindow
