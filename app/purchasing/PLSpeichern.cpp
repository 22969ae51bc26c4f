// Saving, loading and the value of a stock voucher. A save posts the
// header and the pending lines, drops a voucher without lines, balances a
// conversion and then, in one transaction, takes back the voucher's stored
// booking, books its lines and rewrites its position rows so that they
// equal the lines.

#include <set>
#include <string>

#include "app/data/B1_.h"
#include "app/data/C1_.h"
#include "app/data/CompanyData.h"
#include "app/data/D1_.h"
#include "app/data/WriteTransaction.h"
#include "app/purchasing/PLArten.h"
#include "app/purchasing/PLDataModule_.h"
#include "app/purchasing/PL_.h"
#include "engine/access/VDRQuery.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/StringList.h"
#include "platform/ui/Dialogs.h"

namespace {

// The separator of the fields of a line handed to the production booking.
constexpr const char* kTrenner = "\xC3\xBF";

constexpr const char* kGleicherArtikel =
    "Der Artikel %s kann in einer Umwandlung nicht zugleich verbraucht und erzeugt werden.";
constexpr const char* kKeinAusgleich =
    "Die Umwandlung wurde nicht gespeichert: Keine erzeugte Position hat eine Anzahl, auf die der Wert "
    "verteilt werden kann.";

bool editing(const TDataSet& table) { return table.State() == dsEdit || table.State() == dsInsert; }

// Doesn't return: Abort raises an exception, so the caller's remaining steps are skipped.
void refuse(const std::string& text) {
  MessageDlg(text, mtError, mbOK, 0);
  Abort();
}

// The articles of the table's lines, in article order.
std::vector<std::string> articles(TVDRTable& table) {
  std::vector<std::string> result;
  for (table.First(); !table.Eof(); table.Next()) result.push_back(table.FieldByName("Artikel").AsString());
  return result;
}

}  // namespace

// A pending line with quantity 0 is dropped instead of stored, so a line that was merely begun
// doesn't become part of the voucher.
void TPL::settle(TVDRTable& table) {
  if (!editing(table)) return;
  if (table.FieldByName("Anzahl").AsFloat() != 0)
    table.Post();
  else
    table.Cancel();
}

// The query sees stored lines only. With Posten true a pending line is posted first and counts
// too; CalcFields passes false because it runs in the middle of an edit.
double TPL::getsum(const std::string& tabellenName, bool Posten) {
  if (PLDataModule == nullptr) return 0;
  TVDRTable& table = tabellenName == "TMP_PL2" ? PLDataModule->TMP_PL2 : PLDataModule->TMP_PL;
  if (Posten && editing(table)) table.Post();
  if (!table.Exists()) return 0;
  const auto query = data::company_query("SELECT SUM(anzahl * preis) FROM " + tabellenName);
  query->Open();
  return query->Eof() ? 0 : query->Fields()[0].AsFloat();
}

void TPL::speichern() {
  if (PLDataModule == nullptr || B1 == nullptr) return;
  const TPLDataModule::artikelfolge order;
  TVDRTable& header = kopf();
  // The header is posted before the lines are handled, since its number is the key for the booking
  // and the position rows.
  if (editing(header)) header.Post();
  TVDRTable& pl = PLDataModule->TMP_PL;
  TVDRTable& pl2 = PLDataModule->TMP_PL2;
  settle(pl);
  if (umwandlung()) {
    settle(pl2);
    // A conversion that produces nothing is no voucher: its header goes, and DBEdit1Change is
    // called for the header that is current afterwards.
    if (pl2.IsEmpty()) {
      if (!header.IsEmpty()) {
        header.Delete();
        DBEdit1Change();
      }
      return;
    }
    // Both sides are stored under the same key of number and article and differ only in sign, so
    // an article on both sides would overwrite its own row.
    const std::vector<std::string> consumed = articles(pl);
    const std::set<std::string> produced_set = [&] {
      const std::vector<std::string> produced = articles(pl2);
      return std::set<std::string>(produced.begin(), produced.end());
    }();
    for (const std::string& artikel : consumed)
      if (produced_set.count(artikel) != 0) refuse(Format(kGleicherArtikel, {artikel}));
    // Consumed and produced value must be equal. With 100 consumed and 80 produced, d is 20; a
    // last line of quantity 4 at price 5 is raised by 20 / 4 to 10, which adds exactly the missing
    // 20.
    const double d = getsum("TMP_PL", true) - getsum("TMP_PL2", true);
    if (d != 0) {
      // The value goes onto the last produced line that has a quantity.
      pl2.Last();
      while (!pl2.Bof() && pl2.FieldByName("Anzahl").AsFloat() == 0) pl2.Prior();
      // The search has ended at the first line without finding a quantity, so there is nothing to
      // divide by.
      if (pl2.FieldByName("Anzahl").AsFloat() == 0) refuse(kKeinAusgleich);
      pl2.Edit();
      pl2.FieldByName("Preis").SetAsFloat(pl2.FieldByName("Preis").AsFloat() + d / pl2.FieldByName("Anzahl").AsFloat());
      pl2.Post();
    }
  }
  // Reached by a conversion too, which therefore needs consumed lines as well as produced ones.
  if (pl.IsEmpty()) {
    if (!header.IsEmpty()) {
      header.Delete();
      DBEdit1Change();
    }
    return;
  }
  const int nr = header.FieldByName("Nr").AsInteger();
  TVDRTable& positionen = C1->*purchasing::lagerbeleg(art()).positionen;
  try {
    // Booking and position rows belong together: an exception before commit undoes both.
    data::write_transaction transaction(C1->transaction_database());
    // The booking runs while the position rows still hold the state of the last save; they are
    // rewritten only afterwards.
    switch (art()) {
      case kProduktionLager: {
        TStringList liste;
        for (pl.First(); !pl.Eof(); pl.Next())
          liste.Add(pl.FieldByName("Artikel").AsString() + kTrenner + FloatToStr(pl.FieldByName("Anzahl").AsFloat()) +
                    kTrenner + FloatToStr(pl.FieldByName("Preis").AsFloat()));
        C1->PLaktualisiereLager(nr, true, &liste);
        break;
      }
      case kLagerProduktion: C1->LPaktualisiereLager(nr, true); break;
      case kVerbrauch: C1->LVaktualisiereLager(nr, true); break;
      case kUmwandlung: C1->UMWaktualisiereLager(nr, true); break;
      // Covers shrinkage and replacement deliveries, which share the same header and position
      // tables.
      default: C1->LSaktualisiereLager(nr, true); break;
    }
    std::set<std::string> written;
    // Updates the row of an article already stored and appends one for a new article. Consumed
    // lines of a conversion get the sign -1, so a quantity of 5 is stored as -5.
    const auto write = [&](TVDRTable& lines, double sign) {
      for (lines.First(); !lines.Eof(); lines.Next()) {
        const std::string artikel = lines.FieldByName("Artikel").AsString();
        if (artikel.empty()) continue;
        if (positionen.FindKey({TVariant(nr), TVariant(artikel)})) {
          positionen.Edit();
        } else {
          positionen.Append();
          positionen.FieldByName("Nr").SetAsInteger(nr);
        }
        positionen.FieldByName("Artikel").SetAsString(artikel);
        positionen.FieldByName("Anzahl").SetAsFloat(sign * lines.FieldByName("Anzahl").AsFloat());
        positionen.FieldByName("Preis").SetAsFloat(lines.FieldByName("Preis").AsFloat());
        positionen.Post();
        written.insert(artikel);
      }
    };
    write(pl, umwandlung() ? -1 : 1);
    if (umwandlung()) write(pl2, 1);
    // Rows of lines deleted or renamed since the last save go with it:
    // their booking was just taken back.
    for (positionen.FindKey({TVariant(nr)}); !positionen.Eof() && positionen.FieldByName("Nr").AsInteger() == nr;) {
      // Deleting already brings the following row under the cursor; a Next after it would skip
      // that row.
      if (written.count(positionen.FieldByName("Artikel").AsString()) == 0)
        positionen.Delete();
      else
        positionen.Next();
    }
    transaction.commit();
  } catch (...) {
    // Both tables may still hold an open edit or rows that were rolled back, so they are cancelled
    // and read again before the exception is passed on.
    for (TVDRTable* table : {&positionen, &C1->AEI}) {
      try {
        if (editing(*table)) table->Cancel();
        table->Refresh();
      } catch (...) {
        // The failure that rolled back is the one the user is shown.
      }
    }
    throw;
  }
}

// Loads the lines of the current header from its position rows, the reverse of what speichern
// writes: in a conversion a stored -5 becomes a consumed line of 5, a positive quantity a produced
// line.
void TPL::DBEdit1Change() {
  if (PLDataModule == nullptr || B1 == nullptr) return;
  TVDRTable& header = kopf();
  if (editing(header)) header.Post();
  int nr = 0;
  if (header.IsEmpty() || !TryStrToInt(header.FieldByName("Nr").AsString(), nr)) return;
  TVDRTable& pl = PLDataModule->TMP_PL;
  TVDRTable& pl2 = PLDataModule->TMP_PL2;
  // Both tables are emptied whatever the kind, so that no produced lines of an earlier conversion
  // stay behind.
  TPLDataModule::leeren(pl);
  TPLDataModule::leeren(pl2);
  const TDateTime datum = header.FieldByName("Datum").AsDateTime();
  TVDRTable& positionen = C1->*purchasing::lagerbeleg(art()).positionen;
  for (positionen.FindKey({TVariant(nr)}); !positionen.Eof() && positionen.FieldByName("Nr").AsInteger() == nr;
       positionen.Next()) {
    const std::string artikel = positionen.FieldByName("Artikel").AsString();
    const double anzahl = positionen.FieldByName("Anzahl").AsFloat();
    // In a conversion the sign chooses the table, so a quantity of 0 belongs to neither side.
    if (artikel.empty() || (umwandlung() && anzahl == 0)) continue;
    TVDRTable& lines = umwandlung() && anzahl > 0 ? pl2 : pl;
    lines.Append();
    // Setting the article runs ArtikelValidate, which can abort; the half-made line is cancelled
    // before the exception goes on.
    try {
      lines.FieldByName("Artikel").SetAsString(artikel);
    } catch (...) {
      lines.Cancel();
      throw;
    }
    // Must follow the article, because its validation enters the current stock price; the price
    // saved with the voucher then replaces it.
    lines.FieldByName("Preis").SetAsFloat(positionen.FieldByName("Preis").AsFloat());
    lines.FieldByName("Anzahl").SetAsFloat(umwandlung() && anzahl < 0 ? -anzahl : anzahl);
    lines.FieldByName("Datum").SetAsDateTime(datum);
    lines.Post();
  }
  pl.First();
  pl2.First();
  const TDateTime shown = datumsfeld();
  if (umwandlung()) {
    StaticText1.setText(QString::fromStdString(formfloat(getsum("TMP_PL", true), shown)));
    StaticText2.setText(QString::fromStdString(formfloat(getsum("TMP_PL2", true), shown)));
  } else {
    StaticText2.setText(QString::fromStdString(formfloat(getsum("TMP_PL", true), shown)));
  }
}
