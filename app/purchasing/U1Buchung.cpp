// Saving and booking the incoming invoice: the document row with its claim,
// the supplier's balance, the VAT lines by rate slot, the stock figures
// with the mean price, the positions' tracking and the rate and price
// entries commit together before anything is printed or mailed. Documents
// the booking could not hold are refused before anything is written.

#include <algorithm>
#include <array>
#include <filesystem>
#include <map>

#include "app/data/B1_.h"
#include "app/data/C1_.h"
#include "app/data/D1_.h"
#include "app/data/Money.h"
#include "app/data/UserMessage.h"
#include "app/data/WriteTransaction.h"
#include "app/purchasing/Eintraege.h"
#include "app/purchasing/U1_.h"
#include "app/report/DocumentOutput.h"
#include "app/rules/Tracking.h"
#include "platform/print/SystemPrinter.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Strings.h"

namespace {

constexpr const char* kBegleittext = "13";
constexpr int kPdfKopie = 98;
// The rates with a slot of their own (1 … 10); slots 11 and 12 hold the
// shipping and packing costs, which an 11th rate would overwrite.
constexpr int kMaxSaetze = 10;
constexpr const char* kZuVieleSaetze =
    "Der Beleg wurde nicht gespeichert: Er enthält mehr als zehn verschiedene Steuersätze.";
constexpr const char* kVollMeldung =
    "Der Beleg wurde nicht gespeichert: Für den Artikel %s ist in der Positionsverfolgung kein Platz mehr für "
    "weitere Rechnungen.";

bool editing(const TDataSet& table) { return table.State() == dsEdit || table.State() == dsInsert; }
void edit(TDataSet& table) {
  if (!editing(table)) table.Edit();
}

bool read_date(const std::string& text, TDateTime& datum) { return !Trim(text).empty() && TryStrToDate(text, datum); }

// Takes quantity alt at price altpreis out of a mean price over a count and
// puts anzahl at preis in; sign -1 books a return on the sales side.
void book_mean(TVDRTable& aei, const char* count, const char* mean, double sign, const TU1::line& l) {
  double menge = aei.FieldByName(count).AsFloat();
  double mittel = aei.FieldByName(mean).AsFloat();
  double v = mittel * menge - sign * l.altanzahl * l.altpreis;
  menge -= sign * l.altanzahl;
  mittel = menge != 0 ? v / menge : 0;
  v = mittel * menge + sign * l.anzahl * l.preis;
  menge += sign * l.anzahl;
  mittel = menge != 0 ? v / menge : 0;
  aei.FieldByName(count).SetAsFloat(menge);
  aei.FieldByName(mean).SetAsFloat(mittel);
}

}  // namespace

void TU1::EKgetprintGesamt(Tgposarray& totals) {
  totals = Tgposarray{};
  std::array<double, 13> r{};
  int n = 0;
  const std::vector<line> all = lines();
  for (const line& l : all) {
    if (std::find(r.begin(), r.begin() + n + 1, l.steuer) != r.begin() + n + 1) continue;
    if (n < kMaxSaetze) ++n;
    r[static_cast<size_t>(n)] = l.steuer;
  }
  const TDateTime datum = getdat(B1->EKRECH.FieldByName("Datum").AsDateTime());
  for (const line& l : all) {
    const auto at = std::find(r.begin(), r.begin() + n + 1, l.steuer);
    Tgpos& slot = totals[static_cast<size_t>(at == r.begin() + n + 1 ? n : at - r.begin())];
    // Each line in whole cents as printed; a rate's VAT from their sum.
    const double a = line_amount_at(l.preis, l.anzahl, datum);
    slot.s = l.steuer;
    slot.u += a * l.steuer;
    if (l.artikel == kVersand || l.artikel == kVerpackung) {
      Tgpos& extra = totals[l.artikel == kVersand ? kSlotVersand : kSlotVerpackung];
      extra.s = l.steuer;
      extra.g = a;
    } else {
      slot.g += a;
    }
  }
  for (Tgpos& slot : totals) slot.u = cents_at(slot.u, datum);
}

double TU1::gesamt(const Tgposarray& totals) {
  double gross = 0;
  for (const Tgpos& entry : totals) gross += entry.g + entry.u;
  return cents_at(gross, getdat(B1->EKRECH.FieldByName("Datum").AsDateTime()));
}

void TU1::check_rates(const std::vector<line>& all) const {
  std::vector<double> rates;
  for (const line& l : all)
    if (l.steuer != 0 && std::find(rates.begin(), rates.end(), l.steuer) == rates.end()) rates.push_back(l.steuer);
  if (static_cast<int>(rates.size()) <= kMaxSaetze) return;
  data::show_user_message(kZuVieleSaetze);
  Abort();
}

void TU1::check_tracking(int vg, int nr, const std::vector<line>& all) const {
  TVDRTable& tracking = C1->EKART;
  std::map<std::pair<std::string, int>, std::string> planned;
  for (const line& l : all) {
    if (l.anzahl == l.altanzahl || !C1->IsArtikelInDatabase(l.artikel)) continue;
    const auto key = std::make_pair(l.artikel, l.uposnr);
    auto at = planned.find(key);
    if (at == planned.end()) {
      if (!rules::find_tracking_row(tracking, l.artikel, l.uposnr, vg)) continue;
      at = planned.emplace(key, tracking.FieldByName(rules::invoice_field).AsString()).first;
    }
    at->second = purchasing::entries_with(at->second, nr, l.anzahl).text;
    if (!rules::fits_field(tracking, rules::invoice_field, at->second)) {
      data::show_user_message(Format(kVollMeldung, {l.artikel}));
      Abort();
    }
  }
}

void TU1::EKaddRechnung(int vg, int nr) {
  if (!C1->EK.FindKey({TVariant(vg)}) || U1datenmodul.TMP_EK_R.IsEmpty()) return;
  const bool retoure = C1->EK.FieldByName("Retoure").AsInteger() > 0;
  TVDRTable& rech = C1->EKRECH;
  const bool found = rech.FindKey({TVariant(vg), TVariant(nr)});
  std::string stabw = found ? rech.FieldByName("StAbw").AsString() : std::string();
  if (!stabw.empty() && stabw.front() == ' ') stabw.erase(0, 1);
  const std::string before = stabw;
  data::write_transaction transaction(C1->transaction_database());
  for (const line& l : lines()) {
    if (!C1->IsArtikelInDatabase(l.artikel)) continue;
    // A price changed alone moves the mean price as a changed quantity does.
    const bool never_booked = l.anzahl == 0 && l.altanzahl == 0;
    if ((l.anzahl != l.altanzahl || l.preis != l.altpreis) && !never_booked) {
      TVDRTable& aei = C1->AEI;
      const std::string master = rules::master_of(l.artikel);
      if (master != "0" && aei.FindKey({TVariant(master), TVariant(l.artikel)})) {
        edit(aei);
        if (retoure)
          book_mean(aei, "VKBerechnet", "VKMittel", -1, l);
        else
          book_mean(aei, "EKberechnet", "EKMittel", 1, l);
        aei.Post();
      }
      C1->setsteuereintrag(kPreisSchluessel + l.i1, stabw, l.preis);
    }
    if (l.anzahl != l.altanzahl) {
      TVDRTable& tracking = C1->EKART;
      if (rules::find_tracking_row(tracking, l.artikel, l.uposnr, vg)) {
        edit(tracking);
        tracking.FieldByName(rules::invoice_field)
            .SetAsString(purchasing::entries_with(tracking.FieldByName(rules::invoice_field).AsString(), nr, l.anzahl)
                             .text);
        tracking.Post();
      }
    }
    if (l.steuer != l.altsteuer) C1->setsteuereintrag(l.i1, stabw, l.steuer);
  }
  if (found && stabw != before && rech.FindKey({TVariant(vg), TVariant(nr)})) {
    edit(rech);
    rech.FieldByName("StAbw").SetAsString(stabw);
    rech.Post();
  }
  transaction.commit();
}

void TU1::BitBtn20Click(QPushButton& sender) {
  // "EMail (PDF)" comes back only where the mail settings allowed it.
  struct enable_again {
    TU1& form;
    bool mail;
    ~enable_again() {
      form.BitBtn20.setEnabled(true);
      form.BitBtn2.setEnabled(true);
      form.BitBtn1.setEnabled(mail);
    }
  } again{*this, BitBtn1.isEnabled()};
  for (QPushButton* b : {&BitBtn20, &BitBtn1, &BitBtn2}) b->setEnabled(false);
  // A failed booking or output throws: nothing is booked and the form stays.
  store_and_book(sender);
  // Booked is booked: the lines go and the form closes, so that a second
  // press cannot book them again.
  try {
    U1datenmodul.leeren();
  } catch (...) {
    // The module drops the table when the form is freed.
  }
  SetModalResult(mrOk);
}

void TU1::store_and_book(QPushButton& sender) {
  TVDRTable& t = U1datenmodul.TMP_EK_R;
  if (editing(t)) t.Post();
  const int vg = B1->EK.FieldByName("Nr").AsInteger();
  TVDRTable& rech = B1->EKRECH;
  const std::vector<line> all = lines();
  check_rates(all);
  check_tracking(vg, C1->VKGetNextNr("EKRechnung", rech.FieldByName("Nr").AsInteger()), all);
  const entry typed = entry_of(rech);
  try {
    data::write_transaction transaction(C1->transaction_database());
    // The booking comes first, as the document's output prints what it
    // booked; an output that fails or is cancelled takes it back.
    report::output_guard guard(RW);
    TVDRTable& ek = B1->EK;
    TDateTime datum = 0;
    const bool dated = read_date(DBEdit2.text().toStdString(), datum);
    if (!(ek.FieldByName("Datum").AsDateTime() > 0)) {
      edit(ek);
      ek.FieldByName("Datum").SetAsDateTime(dated ? datum : Now());
      ek.Post();
    }
    edit(rech);
    if (!dated) rech.FieldByName("Datum").SetAsDateTime(Now());
    TDateTime faellig = 0;
    if (!read_date(DBEdit13.text().toStdString(), faellig)) rech.FieldByName("Faellig").SetAsDateTime(Now());
    EKgetprintGesamt(GPosArray);
    rech.FieldByName("Forderung").SetAsFloat(gesamt(GPosArray));
    rech.FieldByName("W").SetAsString(Edit3.text().toStdString());
    rech.FieldByName("Kurs").SetAsFloat(TU1datenmodul::faktor(Edit4.text().toStdString()));
    rech.FieldByName("Skonto").SetAsInteger(UpDown2.value());
    rech.FieldByName("Positionen").SetAsInteger((CheckBox11.isChecked() ? kStempel : 0) +
                                                (bestaetigung() ? kBestaetigung : 0));
    rech.FieldByName("Formular").SetAsInteger(mode());
    rech.Post();
    const int nr = rech.FieldByName("Nr").AsInteger();
    C1->addsaldo(ek.FieldByName("Lieferant").AsInteger(), rech.FieldByName("Forderung").AsFloat() - altford);
    C1->EKaddEKUST(nr, GPosArray);
    EKaddRechnung(vg, nr);
    output(sender, guard);
    guard.check();
    transaction.commit();
  } catch (const report::output_failed&) {
    after_failed_output(typed);
    throw;
  } catch (...) {
    after_failure();
    throw;
  }
  B1->EKRECH.Refresh();
}

TU1::entry TU1::entry_of(TVDRTable& rech) {
  entry typed;
  typed.neu = rech.State() == dsInsert;
  typed.nr = rech.FieldByName("Nr").AsInteger();
  for (int i = 0; i < rech.FieldCount(); ++i) {
    const TField& f = rech.Fields()[i];
    if (f.FieldKind() == fkData && f.FieldName() != "Nr") typed.values.emplace_back(f.FieldName(), f.Value());
  }
  return typed;
}

void TU1::take_back() {
  for (TDataSet* table : std::initializer_list<TDataSet*>{&B1->EK, &B1->EKRECH, &C1->EK, &C1->EKRECH, &C1->EKART,
                                                          &C1->EKUST, &C1->AEI, &C1->KK}) {
    try {
      if (editing(*table)) table->Cancel();
      if (table->Active()) table->Refresh();
    } catch (...) {
      // The failure that rolled back is the one the user is shown.
    }
  }
}

void TU1::after_failed_output(const entry& typed) {
  take_back();
  // The entry stays as the person made it, for another try: the document
  // row as it was typed (the lines were stored before the booking began).
  try {
    TVDRTable& rech = B1->EKRECH;
    const int vg = B1->EK.FieldByName("Nr").AsInteger();
    if (typed.neu) {
      rech.Append();
    } else if (rech.Locate("Vorgang;Nr", TVariant::ArrayOf({TVariant(vg), TVariant(typed.nr)}), {})) {
      rech.Edit();
    } else {
      return;
    }
    for (const auto& [name, value] : typed.values) rech.FieldByName(name).SetValue(value);
    U1datenmodul.TMP_EK_R.Refresh();
  } catch (...) {
    after_failure();
  }
}

void TU1::after_failure() {
  take_back();
  try {
    fill_choice();
    ComboBox1Exit();
  } catch (...) {
    // The failure that rolled back is the one the user is shown.
  }
}

void TU1::output(QPushButton& sender, report::output_guard& guard) {
  if (&sender == &BitBtn20) {
    int copies = UpDown1.value();
    PrintDialog1.Copies = copies;
    if (C1->drnf() && copies > 0) {
      report::choose_printer(PrintDialog1);
      copies = PrintDialog1.Copies;
    }
    if (copies > 0) print_copies(copies);
  } else if (&sender == &BitBtn1) {
    mail();
    guard.check();
    // The document went out: its paper copy no longer decides the booking.
    guard.release();
    if (!bestaetigung() && C1->geteinstellungstr(kPdfKopie, 0, Date()) == "TRUE") {
      PrintDialog1.Copies = 1;
      if (!C1->drnf() || report::run_printer_dialog(PrintDialog1)) print_copies(1);
    }
  }
}

void TU1::print_copies(int copies) {
  // Each copy is a run of its own, so the printer prints each once.
  if (nureinekopie()) copies = 1;
  print::SystemPrinter::instance().set_copies(1);
  RW.Destination = dPrinter;
  for (int copy = 1; copy <= copies; ++copy) printrechnung(B1->EKRECH.FieldByName("Nr").AsInteger(), copy);
}

void TU1::mail() {
  RW.Destination = dFile;
  printrechnung(B1->EKRECH.FieldByName("Nr").AsInteger(), 1);
  RW.Destination = dPrinter;
  const int lieferant = B1->EK.FieldByName("Lieferant").AsInteger();
  report::document_mail mail;
  mail.address = C1->getEmail(lieferant);
  mail.name = TrimLeft(C1->getAdressZeile(1, lieferant) + " " + C1->getAdressZeile(2, lieferant));
  mail.body = fillin(lieferant, C1->getbegleitmail(kBegleittext, 0));
  mail.attachment = myFilename;
  mail.subject = std::filesystem::path(myFilename).stem().string();
  report::send_document(mail);
}
