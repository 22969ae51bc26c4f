// The output buttons of the goods receipt and its booking: the receipt
// header, the confirmation and the booking into stock, the supplier's
// article record and the positions' tracking commit together or not at
// all. A receipt whose tracking would overflow is refused before anything
// is written or output.

#include <algorithm>
#include <map>

#include "app/data/B1_.h"
#include "app/data/C1_.h"
#include "app/data/D1_.h"
#include "app/data/Sizes_.h"
#include "app/data/UserMessage.h"
#include "app/data/WriteTransaction.h"
#include "app/purchasing/Eintraege.h"
#include "app/purchasing/S1_.h"
#include "app/purchasing/T1_.h"
#include "app/report/DocumentOutput.h"
#include "app/rules/Tracking.h"
#include "platform/print/SystemPrinter.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Strings.h"

namespace {

constexpr const char* kBegleittext = "12";
constexpr const char* kVollMeldung =
    "Der Wareneingang wurde nicht gebucht: Für den Artikel %s ist in der Positionsverfolgung kein Platz mehr für "
    "weitere Wareneingänge.";

bool editing(const TDataSet& table) { return table.State() == dsEdit || table.State() == dsInsert; }
void edit(TDataSet& table) {
  // A row being inserted stays in insert state; Edit is called only when no change is open.
  if (!editing(table)) table.Edit();
}

// The row must already be in edit state, and the caller posts it. A negative amount reduces the
// field.
void add_to(TVDRTable& table, const char* field, double amount) {
  table.FieldByName(field).SetAsFloat(table.FieldByName(field).AsFloat() + amount);
}

}  // namespace

// Copies the temporary table, so later loops do not depend on its cursor, which is left at the
// end. A row still being edited has to be posted before.
std::vector<TT1::line> TT1::lines() {
  std::vector<line> out;
  for (TMP_EK_L.First(); !TMP_EK_L.Eof(); TMP_EK_L.Next()) {
    line l;
    l.uposnr = TMP_EK_L.FieldByName("UPosNr").AsInteger();
    l.upos = TMP_EK_L.FieldByName("UPos").AsString();
    l.artikel = TMP_EK_L.FieldByName("Artikel").AsString();
    l.einheit = TMP_EK_L.FieldByName("Einheit").AsString();
    l.bezeichnung = TMP_EK_L.FieldByName("Bezeichnung").AsString();
    l.anzahl = TMP_EK_L.FieldByName("Anzahl").AsFloat();
    l.altanzahl = TMP_EK_L.FieldByName("Altanzahl").AsFloat();
    out.push_back(std::move(l));
  }
  return out;
}

// Plays the tracking entries through without writing them and ends by exception if one would not
// fit. It skips the same lines as EKaddLieferung, so both must keep the same conditions.
void TT1::check_tracking(int vg, int nr, const std::vector<line>& booked) const {
  TVDRTable& tracking = C1->EKART;
  const int size = tracking.FieldByName(rules::delivery_field).Size();
  // Holds the text each tracking row would have after the lines so far. If a field takes 100
  // characters and a first line brings it to 98, a second line for the same article and position
  // starts from 98, not from the stored text.
  std::map<std::pair<std::string, int>, std::string> planned;
  for (const line& l : booked) {
    if (l.anzahl == l.altanzahl || !C1->IsArtikelInDatabase(l.artikel)) continue;
    const auto key = std::make_pair(l.artikel, l.uposnr);
    auto at = planned.find(key);
    if (at == planned.end()) {
      // A line without a tracking row needs no room, as the booking writes no entry for it either.
      if (!rules::find_tracking_row(tracking, l.artikel, l.uposnr, vg)) continue;
      at = planned.emplace(key, tracking.FieldByName(rules::delivery_field).AsString()).first;
    }
    const purchasing::tracking_entries next = purchasing::entries_with(at->second, nr, l.anzahl);
    if (static_cast<int>(next.text.size()) > size || next.count > max_artausgang) {
      data::show_user_message(Format(kVollMeldung, {l.artikel}));
      // Leaves by exception after the message, so output() gets neither to printing nor to its
      // commit.
      Abort();
    }
    at->second = next.text;
  }
}

void TT1::EKaddLieferung(int vg, int nr, TStrings& al) {
  if (TMP_EK_L.IsEmpty() || !C1->EK.FindKey({TVariant(vg)})) return;
  const bool retoure = C1->EK.FieldByName("Retoure").AsInteger() >= 1;
  const int lieferant = C1->EK.FieldByName("Lieferant").AsInteger();
  const TDateTime bestellt = C1->EK.FieldByName("Datum").AsDateTime();
  // The receipt's own date counts for the delivery time; today stands in only when the receipt is
  // not found.
  const TDateTime eingang =
      C1->EKLIEF.FindKey({TVariant(vg), TVariant(nr)}) ? C1->EKLIEF.FieldByName("Datum").AsDateTime() : Date();
  const std::vector<line> booked = lines();
  check_tracking(vg, nr, booked);
  data::write_transaction transaction(C1->transaction_database());
  for (const line& l : booked) {
    if (!C1->IsArtikelInDatabase(l.artikel)) continue;
    // Only the difference to the former quantity is booked: raising 3 to 5 adds 2, lowering 5 to 4
    // takes 1 back, and an unchanged line is skipped.
    const double d = l.anzahl - l.altanzahl;
    if (d == 0) continue;
    TVDRTable& aei = C1->AEI;
    const std::string master = rules::master_of(l.artikel);
    // An article without a master, or without its AEI row, changes no stock figures, but its
    // tracking below is still written.
    if (master != "0" && aei.FindKey({TVariant(master), TVariant(l.artikel)})) {
      if (al.IndexOf(l.artikel) < 0) al.Add(l.artikel);
      edit(aei);
      if (retoure) {
        add_to(aei, "VKGeliefert", -d);
      } else {
        // With d = 2, 10 ordered and 5 delivered become 8 and 7, and a stock of 4 becomes 6. A
        // return instead lowers VKGeliefert by d and leaves the purchase figures alone.
        add_to(aei, "EKbestellt", -d);
        add_to(aei, "EKgeliefert", d);
      }
      add_to(aei, "Bestand", d);
      aei.Post();
      TVDRTable& lieferer = C1->EKLIEFER;
      if (!retoure && lieferer.FindKey({TVariant(lieferant), TVariant(l.artikel)})) {
        const double bezug = lieferer.FieldByName("Bezug").AsFloat();
        const double lieferzeit = lieferer.FieldByName("Lieferzeit").AsFloat();
        // The casts drop the time of day, so the result is a number of whole calendar days.
        const double tage = static_cast<double>(static_cast<int>(eingang) - static_cast<int>(bestellt));
        edit(lieferer);
        lieferer.FieldByName("Bezug").SetAsFloat(bezug + d);
        // The average delivery time weighted by quantity: 10 pieces at 6 days and 5 new ones after
        // 12 days give (12 * 5 + 10 * 6) / 15 = 8 days. A correction that brings the total to 0
        // stores 0 and avoids the division.
        lieferer.FieldByName("Lieferzeit").SetAsFloat(bezug + d != 0 ? (tage * d + bezug * lieferzeit) / (bezug + d) : 0);
        lieferer.Post();
      }
    }
    TVDRTable& tracking = C1->EKART;
    if (rules::find_tracking_row(tracking, l.artikel, l.uposnr, vg)) {
      edit(tracking);
      TField& receipts = tracking.FieldByName(rules::delivery_field);
      // Takes the full quantity and not d, as check_tracking did, so that the text written is the
      // one that was checked.
      receipts.SetAsString(purchasing::entries_with(receipts.AsString(), nr, l.anzahl).text);
      tracking.Post();
    }
  }
  transaction.commit();
  // Emptied after the commit, so a second call finds no lines and returns at once.
  for (TMP_EK_L.First(); !TMP_EK_L.IsEmpty();) TMP_EK_L.Delete();
}

void TT1::print(int copies) {
  if (nureinekopie()) copies = 1;
  print::SystemPrinter::instance().set_copies(copies);
  RW.Destination = dPrinter;
  printlieferschein(B1->EKLIEF.FieldByName("Nr").AsInteger());
  RW.Destination = dPrinter;
}

void TT1::mail(int nr) {
  // The file is rendered first; attachment and subject are then taken from myFilename. A file
  // "LS-105.pdf" gives the subject "LS-105".
  RW.Destination = dFile;
  printlieferschein(nr);
  RW.Destination = dPrinter;
  const int lieferant = B1->EK.FieldByName("Lieferant").AsInteger();
  report::document_mail mail;
  mail.address = C1->getEmail(lieferant);
  // TrimLeft removes the joining blank when the first address line is empty.
  mail.name = TrimLeft(C1->getAdressZeile(1, lieferant) + " " + C1->getAdressZeile(2, lieferant));
  mail.body = fillin(lieferant, C1->getbegleitmail(kBegleittext, 0));
  mail.attachment = myFilename;
  mail.subject = std::filesystem::path(myFilename).stem().string();
  report::send_document(mail);
}

bool TT1::output(QPushButton& sender) {
  const int vg = B1->EK.FieldByName("Nr").AsInteger();
  TVDRTable& ek = B1->EK;
  TVDRTable& lief = B1->EKLIEF;
  // Both flags are read before the edits below, which set the date and end the insert state.
  const bool neu = lief.State() == dsInsert;
  const bool dated = lief.FieldByName("Datum").AsDateTime() > 0;
  data::write_transaction transaction(C1->transaction_database());
  if (!(ek.FieldByName("Datum").AsDateTime() > 0)) {
    edit(ek);
    ek.FieldByName("Datum").SetAsDateTime(dated ? lief.FieldByName("Datum").AsDateTime() : Now());
    ek.Post();
  }
  edit(lief);
  if (!dated) lief.FieldByName("Datum").SetAsDateTime(Now());
  lief.FieldByName("Positionen").SetAsInteger(CheckBox11.isChecked() ? kStempel : 0);
  // Without a pressed button the stored letterhead mode is kept.
  if (SpeedButton1.isChecked() || SpeedButton2.isChecked() || SpeedButton3.isChecked())
    lief.FieldByName("Formular").SetAsInteger(mode());
  lief.Post();
  // Posts a quantity still being typed, so that lines() reads it for the check and the booking.
  if (editing(TMP_EK_L)) TMP_EK_L.Post();
  const int nr = lief.FieldByName("Nr").AsInteger();
  // Checked before the output, so that no paper or mail goes out for a receipt that cannot be
  // booked.
  check_tracking(vg, nr, lines());
  report::output_guard guard(RW);
  if (&sender == &BitBtn20) {
    int copies = UpDown1.value();
    if (C1->drnf()) {
      PrintDialog1.Copies = copies;
      // A cancelled dialog books nothing; a receipt that was new is not kept.
      if (!report::run_printer_dialog(PrintDialog1)) {
        if (!neu) transaction.commit();
        return false;
      }
      copies = PrintDialog1.Copies;
    }
    // With 0 copies nothing is printed, but the receipt is still booked.
    if (copies >= 1) print(copies);
  } else if (&sender == &BitBtn1) {
    mail(nr);
  }
  // An output that failed books nothing either.
  guard.check();
  TStringList al;
  EKaddLieferung(vg, nr, al);
  transaction.commit();
  // Shown only after the commit, so the transaction is not held open while the user works in the
  // modal form.
  show_waiting_orders(al);
  return true;
}

void TT1::show_waiting_orders(const TStrings& al) {
  if (al.Count() == 0) return;
  const auto waiting = CreateForm<TS1>();
  waiting->SetTag(reinterpret_cast<std::intptr_t>(this));
  // Must be filled before ShowModal, because TS1 reads al when it is shown.
  for (int i = 0; i < al.Count(); ++i) waiting->al.Add(al[i]);
  if (Sizes != nullptr) Sizes->sset(*waiting);
  waiting->ShowModal();
  if (Sizes != nullptr) Sizes->sstore(*waiting);
}
