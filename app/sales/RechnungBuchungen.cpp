// "Drucken" and "EMail (PDF)": the options stored, for a new document its
// bookings (balance, invoiced and delivered quantities, delivered ones only
// with delivery, the offset of earlier overpayments and the immediate
// payment), then the document output. Everything a new document writes
// commits together or not at all.

#include <cmath>

#include "app/data/B1_.h"
#include "app/data/CompanyData.h"
#include "app/data/D1_.h"
#include "app/data/Sizes_.h"
#include "app/data/WriteTransaction.h"
#include "app/mainwindow/A1_.h"
#include "app/report/DocumentOutput.h"
#include "app/sales/Rechnungsformular.h"
#include "engine/access/VDRQuery.h"
#include "platform/print/SystemPrinter.h"
#include "platform/rtl/Format.h"

namespace {

constexpr int kPdfKopieAnDrucker = 98;
// Payment kinds of a receipt.
constexpr int kBar = 3, kScheck = 4, kEinzug = 5, kKarte = 7;
constexpr double kCent = 0.01;
constexpr double kRest = 0.001;

bool editing(const TDataSet& table) { return table.State() == dsEdit || table.State() == dsInsert; }
void edit(TDataSet& table) {
  if (!editing(table)) table.Edit();
}

// Takes the tables back to what is stored after a rolled-back output.
void reread(TDataSet& table) {
  try {
    if (editing(table)) table.Cancel();
    if (table.Active()) table.Refresh();
  } catch (...) {
    // The failure that rolled back is the one the user is shown.
  }
}

}  // namespace

void TRechnungsformular::store_options() {
  const bool neu = is_new();
  // An operation invoiced without an order date was ordered now.
  TVDRTable& vk = B1->VK;
  if (vk.FieldByName("BestDatum").IsNull() || !(vk.FieldByName("BestDatum").AsDateTime() > 0)) {
    edit(vk);
    vk.FieldByName("BestDatum").SetAsDateTime(Now());
    vk.Post();
  }
  TVDRTable& rech = B1->VKRECH;
  edit(rech);
  if (neu) rech.FieldByName("Datum").SetAsDateTime(Now());
  rech.FieldByName("Positionen").SetAsInteger(options());
  rech.FieldByName("Formular").SetAsInteger(mode() + spr * 256);
  if (neu) {
    rech.FieldByName("Forderung").SetAsFloat(gssp);
    rech.FieldByName("Faellig").SetAsDateTime(faelligsp);
  }
  rech.Post();
  C1->VKaddVKUST(rech.FieldByName("Nr").AsInteger(), totals_);
  // A reprint whose delivery note is not found keeps the rows as they are.
  TVDRTable& lief = B1->VKLIEF;
  if (!art_.lieferung || !editing(lief)) return;
  if (neu) lief.FieldByName("Datum").SetAsDateTime(Now());
  lief.FieldByName("Positionen").SetAsInteger(rech.FieldByName("Positionen").AsInteger());
  lief.FieldByName("Formular").SetAsInteger(mode() + spr * 256);
  lief.Post();
}

void TRechnungsformular::print_copies(int copies, bool dialog, bool required) {
  if (dialog) {
    PrintDialog1.Copies = copies;
    if (required) {
      report::choose_printer(PrintDialog1);
    } else if (!report::run_printer_dialog(PrintDialog1)) {
      return;
    }
    copies = PrintDialog1.Copies;
  }
  if (nureinekopie()) copies = 1;
  print::SystemPrinter::instance().set_copies(copies);
  render(dPrinter);
}

void TRechnungsformular::output(ausgabe sender) {
  const bool neu = is_new();
  const int serie = A1_form != nullptr ? A1_form->serienauftrag_art : 0;
  payment_form_wanted_ = false;
  try {
    data::write_transaction transaction(C1->transaction_database());
    report::output_guard guard(RW);
    store_options();
    // The document is booked before it goes out: a booking the company
    // refuses puts nothing on paper or in the mail, and what goes out is
    // what its number was booked for.
    struct booked_output {
      bool& gebucht;
      ~booked_output() { gebucht = false; }
    } booked{gebucht_};
    if (neu) {
      book_new_document();
      gebucht_ = true;
    }
    if (sender == ausgabe::email) {
      render(dFile);
      guard.check();
      // The mail is out: the copy on paper no longer decides the bookings.
      guard.release();
      if (C1->geteinstellungstr(kPdfKopieAnDrucker, 0, Date()) == "TRUE" && serie == 0)
        print_copies(UpDown1.value(), C1->drnf(), false);
    } else if (serie == 1) {
      print_copies(2, false);
    } else if (serie == 2) {
      print_copies(1, false);
    } else if (serie > 0) {
      print_copies(PrintDialog1.Copies, false);
    } else if (UpDown1.value() >= 1) {
      print_copies(UpDown1.value(), C1->drnf());
    }
    guard.check();
    RW.Destination = dPreview;
    transaction.commit();
  } catch (...) {
    RW.Destination = dPreview;
    after_failed_output();
    throw;
  }
  if (payment_form_wanted_) show_payment_form();
  SetModalResult(mrOk);
}

void TRechnungsformular::after_failed_output() {
  for (TDataSet* table : std::initializer_list<TDataSet*>{&B1->VKRECH, &B1->VKLIEF, &B1->VK, &B1->VKPOS, &B1->VKZST,
                                                          &B1->KK, &C1->VKRECH, &C1->VKZST, &C1->VKZ, &C1->KK,
                                                          &C1->VKUST, &C1->VKPOS, &C1->VKART, &C1->AEI})
    reread(*table);
  // The form offers the document afresh.
  try {
    ComboBox1Exit();
  } catch (...) {
    // The first failure is the one the user is shown.
  }
}

void TRechnungsformular::book_new_document() {
  const int kunde = B1->VK.FieldByName("Kunde").AsInteger();
  C1->addsaldo(kunde, -gssp);
  C1->VKaddRechnung(B1->VKRECH.FieldByName("Vorgang").AsInteger(), B1->VKRECH.FieldByName("Nr").AsInteger());
  if (art_.lieferung) C1->VKaddLieferung(B1->VKLIEF.FieldByName("Vorgang").AsInteger(), B1->VKLIEF.FieldByName("Nr").AsInteger());
  offset_overpayments();
  payment_form_wanted_ = immediate_payment();
}

namespace {

struct zahlungsweise {
  bool ezwm = false, scheck = false, kk = false, ez = false, bar = false, pnn = false, nn = false;
};

zahlungsweise read_method(int za) {
  zahlungsweise z;
  C1->VKgetzaparams(za, z.ezwm, z.scheck, z.kk, z.ez, z.bar, z.pnn, z.nn);
  return z;
}

void append_allocation(int receipt, int rechnung, double betrag, double angerechnet) {
  TVDRTable& vkz = C1->VKZ;
  vkz.Append();
  vkz.FieldByName("Nr").SetAsInteger(receipt);
  vkz.FieldByName("Rechnung").SetAsInteger(rechnung);
  vkz.FieldByName("Betraggezahlt").SetAsFloat(betrag);
  vkz.FieldByName("Betragskonto").SetAsFloat(0);
  vkz.FieldByName("Betragangerechnet").SetAsFloat(angerechnet);
  vkz.Post();
}

}  // namespace

void TRechnungsformular::offset_overpayments() {
  if (verrechnungerfolgt) return;
  TVDRTable& rech = B1->VKRECH;
  verrechnungoriginal = std::min(verrechnungoriginal, rech.FieldByName("Forderung").AsFloat());
  const zahlungsweise z = read_method(B1->VK.FieldByName("Zahlungsart").AsInteger());
  if (!z.scheck && !z.bar && std::fabs(verrechnungoriginal) >= kCent) {
    gsumme -= verrechnungoriginal;
    double remaining = verrechnungoriginal;
    const auto query = data::company_query(
        "SELECT nr, ueberzahlung FROM vkzst WHERE ((ueberzahlung>=0.01)OR(ueberzahlung<-0.01))AND(kunde=" +
        IntToStr(B1->VK.FieldByName("Kunde").AsInteger()) + ")");
    bool first = true;
    for (query->Open(); !query->Eof() && (first || remaining >= kCent); query->Next()) {
      first = false;
      TVDRTable& receipt = C1->VKZST;
      if (!receipt.FindKey({TVariant(query->Fields()[0].AsInteger())})) continue;
      const double x = std::min(remaining, receipt.FieldByName("Ueberzahlung").AsFloat());
      remaining -= x;
      append_allocation(receipt.FieldByName("Nr").AsInteger(), rech.FieldByName("Nr").AsInteger(), x, x);
      receipt.Edit();
      receipt.FieldByName("Ueberzahlung").SetAsFloat(receipt.FieldByName("Ueberzahlung").AsFloat() - x);
      receipt.Post();
      edit(rech);
      rech.FieldByName("Bezahlt").SetAsFloat(rech.FieldByName("Bezahlt").AsFloat() + x);
      rech.Post();
    }
  }
  verrechnungerfolgt = true;
}

bool TRechnungsformular::immediate_payment() {
  if (!(gsumme > 0)) return false;
  const int kunde = B1->VK.FieldByName("Kunde").AsInteger();
  const zahlungsweise z = read_method(B1->VK.FieldByName("Zahlungsart").AsInteger());
  const bool lastschrift = z.ez || (z.ezwm && C1->EZmoeglich(kunde, Date()));
  int art = 0;
  if (z.scheck)
    art = kScheck;
  else if (z.kk)
    art = kKarte;
  else if (lastschrift && gsumme > kRest)
    art = kEinzug;
  else if (z.bar)
    art = kBar;
  // A direct debit of at most 0.001 begins no receipt at all.
  if (art == 0) return false;
  TVDRTable& receipt = B1->VKZST;
  receipt.Append();
  receipt.FieldByName("Kunde").SetAsInteger(kunde);
  receipt.FieldByName("Datum").SetAsDateTime(Date());
  receipt.FieldByName("Nr").SetAsInteger(C1->VKgetNextZNr());
  receipt.FieldByName("Art").SetAsInteger(art);
  receipt.FieldByName("Betrag").SetAsFloat(gsumme);
  bool complete = false;
  if (art == kEinzug) {
    receipt.FieldByName("ZMkto").SetAsString(C1->getbankkonto(kunde));
    receipt.FieldByName("ZMbank").SetAsString(C1->getBankBLZ(kunde));
    receipt.FieldByName("ZMiban").SetAsString(C1->getbankiban(kunde, true));
    receipt.FieldByName("ZMbic").SetAsString(C1->getbankbic(kunde, true));
    receipt.FieldByName("ZMMandat").SetAsInteger(C1->getmandat(kunde));
    complete = !receipt.FieldByName("ZMkto").AsString().empty() && !receipt.FieldByName("ZMbank").AsString().empty();
  }
  const int nr = receipt.FieldByName("Nr").AsInteger();
  receipt.Post();
  append_allocation(nr, B1->VKRECH.FieldByName("Nr").AsInteger(), gsumme, gsumme);
  // The receipt and its allocation are stored first, so that the balance and
  // the paid amounts follow from them.
  C1->VKaddZ(kunde);
  return art == kScheck || art == kKarte || (art == kEinzug && !complete);
}

void TRechnungsformular::show_payment_form() {
  std::unique_ptr<mainwindow::zahlungseingang_formular> form =
      mainwindow::erzeuge_formular<mainwindow::zahlungseingang_formular>(mainwindow::kTZahlungseingang);
  if (!form) return;
  TForm& window = form->fenster();
  if (Sizes != nullptr) Sizes->sset(window);
  window.ShowModal();
  if (Sizes != nullptr) Sizes->sstore(window);
}
