// The copy of the shown operation's positions into other operations of its
// page, through the temporary template "TEST THE WEST": the sales copy of
// "Dupl." and of a series run, the purchase copy of "Duplizieren".

#include <array>

#include "app/data/B1_.h"
#include "app/data/C1_.h"
#include "app/data/WriteTransaction.h"
#include "app/mainwindow/A1_.h"
#include "app/mainwindow/Anzeige.h"
#include "app/mainwindow/Vorlagen.h"

namespace {

bool editing(const TDataSet& table) { return table.State() == dsEdit || table.State() == dsInsert; }

// The header fields a copy carries over: terms, shipping cost, packing.
constexpr std::array<const char*, 3> kVerkaufKosten = {"Versandart", "Versandkosten", "Verpackung"};
constexpr std::array<const char*, 3> kEinkaufKosten = {"VA", "VK", "VPK"};

}  // namespace

void TA1::multiplicatepos() { kopiere_positionen(mainwindow::seite::verkauf); }

void TA1::EKmultiplicatepos() { kopiere_positionen(mainwindow::seite::einkauf); }

// One transaction: a failing target takes the others and the temporary
// template with it, and the next run copies again. The temporary template
// is found by name and index, so a user's template of that name is neither
// used nor deleted.
void TA1::kopiere_positionen(mainwindow::seite s) {
  const bool verkauf = s == mainwindow::seite::verkauf;
  bool& kopiert = verkauf ? ismultiplicated : EKismultiplicated;
  if (kopiert || B1 == nullptr || C1 == nullptr) return;
  kopiert = true;
  const int first = verkauf ? firstserienauftrag : EKfirstserienauftrag;
  const int last = verkauf ? lastserienauftrag : EKlastserienauftrag;
  const std::array<const char*, 3>& kosten = verkauf ? kVerkaufKosten : kEinkaufKosten;
  TVDRTable& header = verkauf ? B1->VK : B1->EK;
  TVDRTable& positions = verkauf ? B1->VKPOS : B1->EKPOS;
  mainwindow::vorlagen store(*C1);
  try {
    data::write_transaction transaction(C1->transaction_database());
    header.Refresh();
    const TVariant art = header.FieldByName(kosten[0]).Value();
    const double versandkosten = header.FieldByName(kosten[1]).AsFloat();
    const double verpackung = header.FieldByName(kosten[2]).AsFloat();
    const int t = store.anlegen(mainwindow::kKopievorlage, versandkosten, verpackung);
    {
      const mainwindow::anzeige_aus off(positions);
      int pos = 1;
      for (positions.First(); !positions.Eof(); positions.Next())
        store.zeile_anhaengen(t, pos++, mainwindow::zeile_aus(positions));
    }
    const std::vector<mainwindow::vorlagenzeile> rows = store.zeilen(t);
    for (int k = first + 1; k <= last; ++k) {
      if (!header.Locate("Nr", TVariant(k), {}) || !store.finde(mainwindow::kKopievorlage, t)) continue;
      if (!editing(header)) header.Edit();
      header.FieldByName(kosten[0]).SetValue(art);
      header.FieldByName(kosten[1]).SetAsFloat(versandkosten);
      header.FieldByName(kosten[2]).SetAsFloat(verpackung);
      header.Post();
      const int preisstufe = verkauf ? header.FieldByName("KPreisstufe").AsInteger() : 0;
      const int lieferant = verkauf ? 0 : header.FieldByName("Lieferant").AsInteger();
      const mainwindow::anzeige_aus off(positions);
      for (const mainwindow::vorlagenzeile& row : rows)
        mainwindow::zeile_einfuegen(*C1, *B1, s, k, row, row.upos, [&](TDataSet& p) {
          if (verkauf) {
            p.FieldByName("Rabatt").SetAsFloat(C1->getRabatt2(preisstufe, row.artikel));
            return;
          }
          p.FieldByName("LPreis").SetAsFloat(row.lpreis);
          if (C1->EKLIEFER.FindKey({TVariant(lieferant), TVariant(row.artikel)})) {
            p.FieldByName("Bestell").SetAsString(C1->EKLIEFER.FieldByName("Bestell").AsString());
            p.FieldByName("Rabatt").SetAsFloat(C1->EKLIEFER.FieldByName("Rabatt").AsFloat());
          }
        });
    }
    store.loeschen(t);
    transaction.commit();
  } catch (...) {
    kopiert = false;
    ansicht_auffrischen(header, positions);
    header.Locate("Nr", TVariant(first), {});
    throw;
  }
  header.Locate("Nr", TVariant(first), {});
}

void TA1::duplizieren(mainwindow::seite s) {
  if (B1 == nullptr || C1 == nullptr) return;
  const bool verkauf = s == mainwindow::seite::verkauf;
  TVDRTable& header = verkauf ? B1->VK : B1->EK;
  B1->postall();
  const int nr = header.FieldByName("Nr").AsInteger();
  if (nr < 1) return;
  int& first = verkauf ? firstserienauftrag : EKfirstserienauftrag;
  int& last = verkauf ? lastserienauftrag : EKlastserienauftrag;
  struct zurueck {
    int& first;
    int& last;
    ~zurueck() { first = last = 0; }
  } back{first, last};
  try {
    // The copy and its positions are stored together or not at all.
    data::write_transaction transaction(C1->transaction_database());
    const int n = verkauf ? C1->duplVK(nr) : C1->duplEK(nr);
    first = n - 1;
    last = n;
    kopiere_positionen(s);
    transaction.commit();
  } catch (...) {
    ansicht_auffrischen(header, verkauf ? B1->VKPOS : B1->EKPOS);
    throw;
  }
  header.Refresh();
  header.Last();
  (verkauf ? ismultiplicated : EKismultiplicated) = false;
}

// After a rolled-back copy the views read the stored rows again; their own
// failure is not the one the user is shown.
void TA1::ansicht_auffrischen(TDataSet& header, TDataSet& positions) {
  try {
    if (editing(positions)) positions.Cancel();
    if (editing(header)) header.Cancel();
    header.Refresh();
    positions.Refresh();
  } catch (...) {
  }
}
