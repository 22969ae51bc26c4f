/*
 * Keeps order templates as a header in MU_STA and rows in MU_POS, whose Nr holds the header's
 * Index, and puts template rows into orders. A template is made by anlegen first, whose returned
 * index then goes into each zeile_anhaengen. A vorlagenzeile carries one position between the
 * tables: it is filled from an order or a template and written to either. The methods work on
 * shared table cursors, so a call can move the current row for other users of the same table.
 */
#include "app/mainwindow/Vorlagen.h"

#include "app/data/B1_.h"
#include "app/data/C1_.h"
#include "app/mainwindow/A1_.h"

namespace mainwindow {

namespace {

// Keeps a range on a table only while it lives.
class bereich {
 public:
  // The same key at both ends limits the table to the rows of that key. The destructor lifts the
  // range even when an exception leaves the block.
  bereich(TVDRTable& table, const TVariant& key) : table_(table) { table_.SetRange({key}, {key}); }
  ~bereich() { table_.CancelRange(); }
  bereich(const bereich&) = delete;
  bereich& operator=(const bereich&) = delete;

 private:
  TVDRTable& table_;
};

vorlagenkopf kopf_aus(const TDataSet& header) {
  return {header.FieldByName("Index").AsInteger(), header.FieldByName("Versandkosten").AsFloat(),
          header.FieldByName("Verpackungskosten").AsFloat()};
}

bool editing(const TDataSet& table) { return table.State() == dsEdit || table.State() == dsInsert; }

}  // namespace

int vorlagen::anlegen(const std::string& name, double versandkosten, double verpackungskosten) {
  TVDRTable& header = c1_.MU_STA;
  header.Append();
  header.FieldByName("Name").SetAsString(name);
  header.FieldByName("Versandkosten").SetAsFloat(versandkosten);
  header.FieldByName("Verpackungskosten").SetAsFloat(verpackungskosten);
  header.Post();
  // Index is not set above; it is read from the stored row after Post.
  return header.FieldByName("Index").AsInteger();
}

void vorlagen::zeile_anhaengen(int index, int pos, const vorlagenzeile& zeile) {
  TVDRTable& rows = c1_.MU_POS;
  rows.Append();
  rows.FieldByName("Nr").SetAsInteger(index);
  rows.FieldByName("Pos").SetAsInteger(pos);
  rows.FieldByName("UPos").SetAsString(zeile.upos);
  rows.FieldByName("Artikel").SetAsString(zeile.artikel);
  rows.FieldByName("Anzahl").SetAsFloat(zeile.anzahl);
  rows.FieldByName("Einheit").SetAsString(zeile.einheit);
  rows.FieldByName("Bezeichnung").SetAsString(zeile.bezeichnung);
  rows.FieldByName("LPreis").SetAsFloat(zeile.lpreis);
  rows.FieldByName("EPreis").SetAsFloat(zeile.epreis);
  // Rabatt stays null in a template, and zeilen does not read it back.
  rows.FieldByName("Rabatt").Clear();
  rows.FieldByName("Steuer").SetAsInteger(zeile.steuer);
  rows.Post();
}

std::optional<vorlagenkopf> vorlagen::finde(const std::string& name) const {
  TVDRTable& header = c1_.MU_STA;
  header.Refresh();
  // The table's key order is name, then index: the first row of the name
  // is the oldest template of it.
  if (!header.Locate("Name", TVariant(name), {})) return std::nullopt;
  return kopf_aus(header);
}

std::optional<vorlagenkopf> vorlagen::finde(const std::string& name, int index) const {
  TVDRTable& header = c1_.MU_STA;
  // Both parts must match, so a template whose name has changed is not found by its old name, even
  // with the right index.
  if (!header.FindKey({TVariant(name), TVariant(index)})) return std::nullopt;
  return kopf_aus(header);
}

std::vector<vorlagenzeile> vorlagen::zeilen(int index) const {
  TVDRTable& rows = c1_.MU_POS;
  std::vector<vorlagenzeile> result;
  // Never used by name, but it must live until the loop ends: a temporary would lift the range at
  // once and the loop would run over every template's rows.
  const bereich only(rows, TVariant(index));
  for (rows.First(); !rows.Eof(); rows.Next()) {
    vorlagenzeile zeile;
    zeile.upos = rows.FieldByName("UPos").AsString();
    zeile.artikel = rows.FieldByName("Artikel").AsString();
    zeile.anzahl = rows.FieldByName("Anzahl").AsFloat();
    zeile.einheit = rows.FieldByName("Einheit").AsString();
    zeile.bezeichnung = rows.FieldByName("Bezeichnung").AsString();
    zeile.lpreis = rows.FieldByName("LPreis").AsFloat();
    zeile.epreis = rows.FieldByName("EPreis").AsFloat();
    zeile.steuer = rows.FieldByName("Steuer").AsInteger();
    result.push_back(std::move(zeile));
  }
  return result;
}

std::vector<std::string> vorlagen::namen() const {
  TVDRTable& header = c1_.MU_STA;
  header.Refresh();
  std::vector<std::string> result;
  // Names come in the table's key order, and a name shared by several templates appears once for
  // each.
  for (header.First(); !header.Eof(); header.Next()) result.push_back(header.FieldByName("Name").AsString());
  return result;
}

bool vorlagen::leer() const {
  c1_.MU_STA.Refresh();
  return c1_.MU_STA.IsEmpty();
}

// Rows go before the header: if deleting a row fails, the header is still there and the template
// can be deleted again.
void vorlagen::loeschen(int index) {
  TVDRTable& rows = c1_.MU_POS;
  {
    const bereich only(rows, TVariant(index));
    // Goes back to the first row after each Delete and ends when the range is empty.
    for (rows.First(); !rows.IsEmpty(); rows.First()) rows.Delete();
  }
  // Found by its index alone: a header of another name never goes.
  TVDRTable& header = c1_.MU_STA;
  header.Refresh();
  if (header.Locate("Index", TVariant(index), {})) header.Delete();
}

// Compares addresses only, so a null or unknown sender, or a call before the main window exists,
// gives varianten.
vorlagenmodus modus_von(const QObject* sender) {
  if (A1_form != nullptr && sender == &A1_form->VKVorlageHin) return vorlagenmodus::verkauf;
  if (A1_form != nullptr && sender == &A1_form->VKVorlageZurueck) return vorlagenmodus::verkauf;
  if (A1_form != nullptr && sender == &A1_form->EKVorlageHin) return vorlagenmodus::einkauf;
  if (A1_form != nullptr && sender == &A1_form->EKVorlageZurueck) return vorlagenmodus::einkauf;
  return vorlagenmodus::varianten;
}

vorlagenzeile zeile_aus(const TDataSet& position) {
  vorlagenzeile zeile;
  zeile.upos = position.FieldByName("UPos").AsString();
  zeile.artikel = position.FieldByName("Artikel").AsString();
  zeile.anzahl = position.FieldByName("Anzahl").AsFloat();
  zeile.einheit = position.FieldByName("Einheit").AsString();
  zeile.bezeichnung = position.FieldByName("Bezeichnung").AsString();
  zeile.lpreis = position.FieldByName("LPreis").AsFloat();
  zeile.epreis = position.FieldByName("EPreis").AsFloat();
  zeile.steuer = position.FieldByName("Steuer").AsInteger();
  return zeile;
}

// Stores the row in the plain table of c1 first, merges it if possible, and then finishes it in
// the b1 table. If the first Post fails, the exception goes on to the caller and no later step
// runs.
void zeile_einfuegen(TC1& c1, TB1& b1, seite s, int vg, const vorlagenzeile& zeile, const std::string& upos,
                     const std::function<void(TDataSet&)>& fertig) {
  const bool verkauf = s == seite::verkauf;
  TVDRTable& plain = verkauf ? c1.VKPOS : c1.EKPOS;
  plain.Append();
  plain.FieldByName("Nr").SetAsInteger(vg);
  plain.FieldByName("UPos").SetAsString(upos);
  plain.FieldByName("Artikel").SetAsString(zeile.artikel);
  plain.FieldByName("Anzahl").SetAsFloat(zeile.anzahl);
  plain.FieldByName("Einheit").SetAsString(zeile.einheit);
  plain.FieldByName("Bezeichnung").SetAsString(zeile.bezeichnung);
  plain.FieldByName("Steuer").SetAsInteger(zeile.steuer);
  // The purchase copy leaves the list price to the finishing step.
  if (verkauf) plain.FieldByName("LPreis").SetAsFloat(zeile.lpreis);
  try {
    plain.Post();
  } catch (...) {
    // The row that could not be stored is not left pending for the next
    // post of the table.
    plain.Cancel();
    throw;
  }
  // Kept because the calls below may move the cursor; the row is found again by order and index.
  const int index = plain.FieldByName("Index").AsInteger();
  if (c1.IsArtikelInDatabase(zeile.artikel)) {
    const bool merged = verkauf ? c1.VKaddAnzahl(vg, index, upos, zeile.artikel, zeile.anzahl)
                                : c1.EKaddAnzahl(vg, index, upos, zeile.artikel, zeile.anzahl);
    // The quantity has gone to another position, so the row just added would count it twice.
    if (merged && plain.FindKey({TVariant(vg), TVariant(index)})) plain.Delete();
  }
  if (verkauf)
    c1.VKgetNumTitel(vg);
  else
    c1.EKgetNumTitel(vg);
  TVDRTable& shown = verkauf ? b1.VKPOS : b1.EKPOS;
  shown.Refresh();
  // Searched by article and UPos instead of the index, since after a merge the added row is gone.
  // Without a match fertig is not called.
  if (!shown.Locate("Artikel;UPos", TVariant::ArrayOf({TVariant(zeile.artikel), TVariant(upos)}), {})) return;
  // fertig gets the row open for editing and only sets fields; the Post follows here. An edit
  // already under way is kept.
  if (!editing(shown)) shown.Edit();
  fertig(shown);
  shown.Post();
}

}  // namespace mainwindow
