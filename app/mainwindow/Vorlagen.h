#pragma once
// Position templates in the company tables MU_STA (one header per
// template: name, shipping and packing costs) and MU_POS (its positions),
// and the step that puts one template position into an operation of the
// sales or purchase page. The named templates of the template dialogs and
// the temporary template of the duplicate and series copies share them.

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QObject;
class TC1;
class TB1;
class TDataSet;

namespace mainwindow {

// The page whose position tables a template is read from or written into.
enum class seite { verkauf, einkauf };

// What the template dialogs save or load, by the button that opened them:
// the main window's sales or purchase template buttons, or any other (the
// article manager's, for its variants).
enum class vorlagenmodus { verkauf, einkauf, varianten };
vorlagenmodus modus_von(const QObject* sender);

// The name of the temporary template the copies pass their positions
// through.
inline constexpr const char* kKopievorlage = "TEST THE WEST";

// A row of MU_POS.
struct vorlagenzeile {
  std::string upos, artikel, einheit, bezeichnung;
  double anzahl = 0, lpreis = 0, epreis = 0;
  int steuer = 0;
};

// A row of MU_STA.
struct vorlagenkopf {
  int index = 0;
  double versandkosten = 0, verpackungskosten = 0;
};

class vorlagen {
 public:
  explicit vorlagen(TC1& c1) : c1_(c1) {}

  // Appends a header; its Index.
  int anlegen(const std::string& name, double versandkosten, double verpackungskosten);
  void zeile_anhaengen(int index, int pos, const vorlagenzeile& zeile);
  // The first header of the name in key order; with an index, that header.
  std::optional<vorlagenkopf> finde(const std::string& name) const;
  std::optional<vorlagenkopf> finde(const std::string& name, int index) const;
  // The positions of header index in key order.
  std::vector<vorlagenzeile> zeilen(int index) const;
  // The name of every header in key order, repeated names repeatedly.
  std::vector<std::string> namen() const;
  bool leer() const;
  // Deletes the positions of header index, then the header.
  void loeschen(int index);

 private:
  TC1& c1_;
};

// The current position of VKPOS or EKPOS as a template row.
vorlagenzeile zeile_aus(const TDataSet& position);

// Puts one template row into operation vg under the group label upos: a
// plain position of TC1's table that is merged into an existing position
// of the same article and group when the article has a stock record, the
// groups renumbered, and then the first such position of the window data
// module's table (which must show vg) edited by fertig and posted, so that
// the position rules compute its prices.
void zeile_einfuegen(TC1& c1, TB1& b1, seite s, int vg, const vorlagenzeile& zeile, const std::string& upos,
                     const std::function<void(TDataSet&)>& fertig);

}  // namespace mainwindow
