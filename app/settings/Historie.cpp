/*
 * Turns the stored rows of one settings group into editable grid rows and back. laden merges
 * database rows by date and decodes each value into cells; wert_der_zeile is the reverse step,
 * used by pruefen and again by speichern. The group table steers both directions: the kind picks
 * the encoding, the position in nummern picks the description and the missing flag. laden has to
 * fill zeilen before speichern runs, because saving deletes the group's stored rows first and an
 * empty list would leave none.
 */
#include "app/settings/Historie.h"

#include <algorithm>

#include "app/data/C1_.h"
#include "app/data/CompanyData.h"
#include "app/data/WriteTransaction.h"
#include "app/settings/Codecs.h"
#include "engine/access/VDRQuery.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Format.h"

namespace settings {
namespace {

// Decides whether the picture column is selected, read and written, so the three places stay in
// step.
bool mit_bild(historienart art) { return art == historienart::briefkopf || art == historienart::stempel; }

std::string zeilenfehler(size_t zeile, const std::string& text) {
  return "Zeile " + IntToStr(static_cast<int>(zeile)) + ": " + text;
}

}  // namespace

// The static table lives until the program ends, which historie relies on because it keeps only a
// reference to its group. nummern and beschreibungen must have equal length. For text groups
// spalten is exactly one longer, since each setting fills one cell; the other kinds unpack a
// single setting into one or more cells.
const std::vector<historiengruppe>& historiengruppen() {
  static const std::vector<historiengruppe> groups = {
      {"TEinstell01", "Namensänderung", {1, 2}, {"Name (1)", "Name (2)"}, {"Ab", "Name (1)", "Name (2)"}},
      {"TEinstell02",
       "Adressänderung",
       {3, 4, 5},
       {"Straße", "Postleitzahl", "Ort"},
       {"Ab", "Straße und Hausnummer", "Postleitzahl", "Ort"}},
      {"TEinstell03", "Absenderzeilenänderung", {6}, {"Absenderzeile"}, {"Ab", "Absenderzeile"}},
      {"TEinstell04",
       "Änderung der Handelsregistereintragungen",
       {62, 63, 64},
       {"HR Ort", "HR Abt./Nr.", "Gesetzliche Vertreter"},
       {"Ab", "Registergericht", "Abt. und Nummer", "Gesetzliche(r) Vertreter(in)"}},
      {"TEinstell05", "Steuernummernänderung", {25}, {"Steuernummer"}, {"Ab", "Steuernummer"}},
      {"TEinstell06",
       "Steuerstatusänderung",
       {29},
       {"Steuerstatus"},
       {"Ab", "Steuerstatus"},
       historienart::status},
      {"TEinstell07",
       "Änderung des Briefkopfes",
       {21},
       {"Briefkopf und seine Maße"},
       {"Ab", "Rand links mm", "Rand oben mm", "Breite mm", "Höhe mm", "Datum links mm", "Datum oben (mm)"},
       historienart::briefkopf},
      {"TEinstell08",
       "Änderung von Stempel/ Unterschrift",
       {22},
       {"Stempel und seine Maße"},
       {"Ab", "Breite mm", "Höhe mm"},
       historienart::stempel},
      {"TEinstell09", "Änderung der Fußzeile", {41}, {"Fußzeile"}, {"Ab", "Fußzeile"}, historienart::fusszeile},
  };
  return groups;
}

void historie::laden() {
  zeilen.clear();
  optionen = 7;
  std::string liste;
  // Each later number closes the bracket before it: 3, 4, 5 give "(art=3)OR(art=4)OR(art=5", and
  // the query text adds the last ")".
  for (int n : gruppe_.nummern) liste += (liste.empty() ? "(art=" : ")OR(art=") + IntToStr(n);
  const std::string sql = std::string("SELECT ab, wert, art") + (mit_bild(gruppe_.art) ? ", feld" : "") +
                          " FROM einstellungen WHERE " + liste + ") ORDER BY ab, art";
  auto q = data::company_query(sql);
  q->Open();
  TDateTime letztes = -1;
  for (q->First(); !q->Eof(); q->Next()) {
    const TDateTime ab = DateOf(q->Fields()[0].AsDateTime());
    const std::string wert = q->Fields()[1].AsString();
    const int art = q->Fields()[2].AsInteger();
    // Rows belong together by their date, whatever settings a date lacks.
    if (zeilen.empty() || ab != letztes) {
      // A new date starts with every setting marked missing; each database row found for that date
      // then clears its own mark.
      historienzeile z;
      z.ab = DateToStr(ab);
      z.zellen.assign(gruppe_.spalten.size() - 1, std::string());
      z.fehlt.assign(gruppe_.nummern.size(), true);
      zeilen.push_back(std::move(z));
      letztes = ab;
    }
    // Taken only after the possible push_back, which may move the rows and leave an older
    // reference dangling.
    historienzeile& z = zeilen.back();
    // Always found, since the query returns only numbers of this group.
    const auto nummer = std::find(gruppe_.nummern.begin(), gruppe_.nummern.end(), art);
    z.fehlt[nummer - gruppe_.nummern.begin()] = false;
    switch (gruppe_.art) {
      case historienart::text:
        z.zellen[nummer - gruppe_.nummern.begin()] = wert;
        break;
      case historienart::status:
        z.zellen[0] = steuerstatus_anzeigen(wert);
        break;
      case historienart::fusszeile:
        z.zellen[0] = fusszeile_anzeigen(wert);
        break;
      case historienart::briefkopf: {
        const briefkopf b = briefkopf_lesen(wert);
        std::copy(b.mm.begin(), b.mm.end(), z.zellen.begin());
        optionen = b.optionen;
        break;
      }
      case historienart::stempel: {
        const stempel s = stempel_lesen(wert);
        z.zellen = {s.breite_mm, s.hoehe_mm};
        break;
      }
    }
    // Column 3 exists only when the query asked for feld, so the kind has to be tested first.
    if (mit_bild(gruppe_.art) && !q->Fields()[3].IsNull()) z.bild = q->Fields()[3].AsBytes();
  }
}

// The text to store, or nullopt when the cells give no storable value. spalte matters for text
// groups only; the other kinds encode the whole row as one value.
std::optional<std::string> historie::wert_der_zeile(const historienzeile& z, size_t spalte) const {
  switch (gruppe_.art) {
    case historienart::text:
      return z.zellen.at(spalte);
    case historienart::status:
      return steuerstatus_speichern(z.zellen.at(0));
    case historienart::fusszeile:
      return fusszeile_speichern(z.zellen.at(0));
    case historienart::briefkopf: {
      std::array<std::string, 6> mm;
      // Needs at least six cells, which laden provides by sizing the row from the letterhead
      // headings without "Ab".
      std::copy_n(z.zellen.begin(), 6, mm.begin());
      return briefkopf_text(mm, optionen);
    }
    case historienart::stempel:
      return stempel_text(z.zellen.at(0), z.zellen.at(1));
  }
  return std::nullopt;
}

std::optional<std::string> historie::pruefen() const {
  size_t nr = 0;
  for (const historienzeile& z : zeilen) {
    // Counted before rows with an empty date are skipped, so the number in the message matches the
    // row's place in the grid.
    ++nr;
    if (z.ab.empty()) continue;  // an empty date removes the row
    TDateTime ab = 0;
    if (!TryStrToDate(z.ab, ab)) return zeilenfehler(nr, "\"" + z.ab + "\" ist kein gültiges Datum.");
    // Only measurements are refused here. A tax status without a value passes and is left out when
    // saving.
    if ((gruppe_.art == historienart::briefkopf || gruppe_.art == historienart::stempel) && !wert_der_zeile(z, 0))
      return zeilenfehler(nr, "Die Maße müssen Zahlen sein (mm).");
  }
  return std::nullopt;
}

std::optional<std::string> historie::speichern() {
  // Must come before the deletion; it also guarantees that StrToDate below gets only dates that
  // have already parsed.
  if (std::optional<std::string> f = pruefen()) return f;
  data::write_transaction transaction(C1->transaction_database());
  TVDRTable& table = C1->EINSTELLUNGEN;
  // Deletes by setting number alone, whatever the date. Otherwise a row whose date was changed or
  // emptied in the grid would survive under its old date.
  for (int n : gruppe_.nummern)
    while (table.FindKey({TVariant(n)})) table.Delete();
  for (const historienzeile& z : zeilen) {
    if (z.ab.empty()) continue;
    const TDateTime ab = StrToDate(z.ab);
    // An address row writes three settings, a letterhead row one that holds all six measurements.
    const size_t werte = gruppe_.art == historienart::text ? gruppe_.nummern.size() : 1;
    for (size_t i = 0; i < werte; ++i) {
      const std::optional<std::string> wert = wert_der_zeile(z, i);
      // A status never chosen writes nothing; an empty cell of a setting
      // the date never had adds no row that would hide an earlier value.
      const bool fehlte = i < z.fehlt.size() && z.fehlt[i];
      if (!wert || (fehlte && wert->empty())) continue;
      C1->seteinstellung(gruppe_.nummern[i], ab, *wert, gruppe_.beschreibungen[i]);
    }
    if (mit_bild(gruppe_.art)) C1->seteinstellungGraphic(gruppe_.nummern[0], ab, &z.bild, gruppe_.beschreibungen[0]);
  }
  // Reached only when every row has been written; an exception before this leaves the function
  // without a commit.
  transaction.commit();
  return std::nullopt;
}

}  // namespace settings
