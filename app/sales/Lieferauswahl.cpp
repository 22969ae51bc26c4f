/*
 * Settles how much of each position a delivery takes. liefere reads the positions in label order,
 * numbers them, picks the quantity by the kind of note and writes it to VKPOS where it differs,
 * all before one commit. For a new note the quantity comes from the open amount, the stock and the
 * picker, whose lines are matched by their text. A caller whose own transaction fails can use
 * lies_neu to bring its tables back to the stored rows.
 */
#include "app/sales/Lieferauswahl.h"

#include <QListWidget>

#include "app/data/B1_.h"
#include "app/data/C1_.h"
#include "app/data/CompanyData.h"
#include "app/data/D1_.h"
#include "app/data/Money.h"
#include "app/data/WriteTransaction.h"
#include "app/mainwindow/ALP_.h"
#include "app/report/DocumentTable.h"
#include "engine/access/VDRQuery.h"
#include "platform/rtl/Format.h"
#include "platform/ui/Dialogs.h"

namespace sales {

namespace {

// The picker's line of a position: the article and its designation, with
// two labels or more after the label number and the counter within it.
std::string picker_key(const lieferposition& p, int titel, int in_label) {
  const std::string line = p.artikel + "\t" + p.bezeichnung;
  if (titel < 2) return line;
  // find_in compares whole lines, so this must match the picker's text exactly. Label number 2,
  // first position, article A100 and designation Bolt give "2.1", "A100" and "Bolt", joined by
  // tabs.
  return IntToStr(p.uposnr) + "." + IntToStr(in_label) + "\t" + line;
}

// Two flags, because a position the picker does not list differs from one that is listed but not
// selected: only the second counts as deselected.
struct auswahl {
  bool vorhanden = false;
  bool gewaehlt = false;
};

auswahl find_in(const TPositionsauswahl* picker, const std::string& key) {
  auswahl a;
  if (picker == nullptr) return a;
  // The first line with this text decides, even if another equal one follows.
  for (int i = 0; i < picker->ListBox1.count() && !a.vorhanden; ++i) {
    if (picker->ListBox1.item(i)->text().toStdString() != key) continue;
    a.vorhanden = true;
    a.gewaehlt = picker->ListBox1.item(i)->isSelected();
  }
  return a;
}

// A new note: what is open, what stock lacks, what the picker chose.
double new_quantity(const lieferumfang& u, const gelieferte_position& g, int titel, int in_label, bool& meldung,
                    std::vector<std::string>& nachlieferung) {
  const lieferposition& p = g.position;
  double bestaetigt = 0, geliefert = 0, berechnet = 0;
  C1->VKcheckForSchriftlich(u.vg, p.uposnr, p.artikel, bestaetigt, geliefert, berechnet);
  double fehlt = 0;
  C1->VKgetLieferfrist(p.artikel, p.anzahl - geliefert, fehlt);
  // meldung belongs to the caller and stays set, so one long list of missing articles gives a
  // single notice.
  if (fehlt != 0 && u.ungespeichert && !meldung) {
    meldung = true;
    MessageDlg(kNichtLieferbar, mtInformation, mbOK);
  }
  // Ordered 10, delivered 4 and 1 not in stock leave 5 to deliver now.
  const double jetzt = p.anzahl - geliefert - fehlt;
  // Tells whether the picker can list the position. A negative quantity is listed while less than
  // it has been booked, without regard to stock.
  const bool liste = (p.anzahl > 0 && p.anzahl > geliefert && jetzt > 0) || (p.anzahl < 0 && p.anzahl < geliefert);
  const auswahl a = liste ? find_in(u.picker, picker_key(p, titel, in_label)) : auswahl{};
  const bool abgewaehlt = a.vorhanden && !a.gewaehlt;
  if ((fehlt > 0 || abgewaehlt) && u.nachliefern) {
    // With 10 ordered, 4 delivered and 1 lacking, a deselected position goes to back order with
    // all 6 open pieces, a selected one with just the 1 that is lacking.
    const double b = p.anzahl <= 0 ? p.anzahl : (abgewaehlt ? p.anzahl - geliefert : fehlt);
    // The empty sixth part keeps the unit price and the line amount at parts 7 and 8.
    nachlieferung.push_back(report::tagged_line({g.nummer, C1->printart(p.artikel), FloatToStr(b), p.einheit,
                                                 p.bezeichnung, "", formfloatNKW(p.epreis, u.datum),
                                                 formfloat(line_amount_at(p.epreis, b, u.datum), u.datum)}));
  }
  // This also covers positions the picker does not list and a call without a picker.
  if (!a.gewaehlt) return 0;
  return p.anzahl <= 0 ? p.anzahl : jetzt;
}

void store_quantity(int vg, const gelieferte_position& g) {
  TVDRTable& vkpos = B1->VKPOS;
  if (!vkpos.Locate("Nr;Index", TVariant::ArrayOf({TVariant(vg), TVariant(g.position.index)}), {})) return;
  // Unchanged rows are not written, so a mere redraw need not touch them.
  if (!ungleich(vkpos.FieldByName("AktAnzahl").AsFloat(), g.menge)) return;
  vkpos.Edit();
  vkpos.FieldByName("AktAnzahl").SetAsFloat(g.menge);
  vkpos.Post();
}

}  // namespace

std::vector<lieferposition> lieferpositionen(int vg) {
  std::vector<lieferposition> out;
  // The order matters: liefere restarts its counter when the label changes, so positions of one
  // label have to be adjacent.
  const auto query = data::company_query("Select * FROM vkpos WHERE (nr=" + IntToStr(vg) + ") ORDER BY uposnr");
  for (query->Open(); !query->Eof(); query->Next()) {
    lieferposition p;
    p.vg = vg;
    p.index = query->FieldByName("Index").AsInteger();
    p.uposnr = query->FieldByName("UPosNr").AsInteger();
    p.upos = query->FieldByName("UPos").AsString();
    p.artikel = query->FieldByName("Artikel").AsString();
    p.einheit = query->FieldByName("Einheit").AsString();
    p.bezeichnung = query->FieldByName("Bezeichnung").AsString();
    p.anzahl = query->FieldByName("Anzahl").AsFloat();
    p.epreis = query->FieldByName("EPreis").AsFloat();
    out.push_back(std::move(p));
  }
  return out;
}

void lies_neu(std::initializer_list<TDataSet*> tables) {
  for (TDataSet* table : tables) {
    // Caught per table, so that one failing refresh does not keep the following tables from being
    // read.
    try {
      if (table->State() == dsEdit || table->State() == dsInsert) table->Cancel();
      if (table->Active()) table->Refresh();
    } catch (...) {
      // The failure that rolled back is the one the user is shown.
    }
  }
}

lieferung liefere(const lieferumfang& u, bool& meldung) {
  lieferung out;
  // Renumbers the label numbers before the positions are read.
  out.titel = C1->VKgetNumTitel(u.vg);
  // The destructor resets the flag on exceptions too. Declared before the transaction, it is
  // destroyed after it, so the flag still holds while the transaction ends.
  struct after_post_off {
    after_post_off() { B1->ignoreVKPOSafterpost = true; }
    ~after_post_off() { B1->ignoreVKPOSafterpost = false; }
  } off;
  data::write_transaction transaction(C1->transaction_database());
  int laufend = 0, in_label = 0;
  std::string label = " ";
  for (const lieferposition& p : lieferpositionen(u.vg)) {
    ++laufend;
    // Labels A, A, B give 1, 2, 1. A first label equal to the initial blank still gets 1, from 0 +
    // 1.
    in_label = p.upos != label ? 1 : in_label + 1;
    label = p.upos;
    gelieferte_position g;
    g.position = p;
    g.nummer = out.titel >= 2 ? IntToStr(p.uposnr) + "." + IntToStr(in_label) : IntToStr(laufend);
    switch (u.art) {
      case lieferumfang::beleg::einziger:
        g.menge = p.anzahl;
        break;
      case lieferumfang::beleg::gespeichert:
        g.menge = C1->VKistInLieferung(u.nr, p.artikel, p.uposnr, u.vg);
        break;
      case lieferumfang::beleg::neu:
        g.menge = new_quantity(u, g, out.titel, in_label, meldung, out.nachlieferung);
        break;
    }
    store_quantity(u.vg, g);
    out.positionen.push_back(std::move(g));
  }
  // An exception in the loop skips this line, so quantities are not committed for only some of the
  // positions.
  transaction.commit();
  return out;
}

}  // namespace sales
