// "Drucken", "EMail (PDF)" and the series run: the note's options stored,
// the note output, and a new note booked (stock down, delivered counters
// up), all in one transaction: a failure leaves no note and no stock change.

#include "app/data/B1_.h"
#include "app/data/C1_.h"
#include "app/data/D1_.h"
#include "app/data/WriteTransaction.h"
#include "app/mainwindow/A1_.h"
#include "app/report/DocumentOutput.h"
#include "app/sales/K1_.h"
#include "app/sales/Lieferauswahl.h"
#include "platform/print/SystemPrinter.h"
#include "platform/rtl/DateTime.h"

namespace {

bool editing(const TDataSet& table) { return table.State() == dsEdit || table.State() == dsInsert; }

int serie() { return A1_form != nullptr ? A1_form->serienauftrag_art : 0; }

}  // namespace

void TK1::BitBtn20Click() { output(ausgabe::drucken); }
void TK1::BitBtn1Click() { output(ausgabe::email); }
void TK1::drucke() { output(ausgabe::keine); }

void TK1::store_note() {
  TVDRTable& vk = B1->VK;
  if (vk.FieldByName("BestDatum").IsNull() || !(vk.FieldByName("BestDatum").AsDateTime() > 0)) {
    if (!editing(vk)) vk.Edit();
    vk.FieldByName("BestDatum").SetAsDateTime(Now());
    vk.Post();
  }
  TVDRTable& lief = B1->VKLIEF;
  if (!editing(lief)) lief.Edit();
  if (is_new()) lief.FieldByName("Datum").SetAsDateTime(Now());
  lief.FieldByName("Positionen").SetAsInteger(options());
  const int formular = mode() != 0 ? mode() : lief.FieldByName("Formular").AsInteger() % 256;
  lief.FieldByName("Formular").SetAsInteger(formular + 256 * spr);
  lief.Post();
}

void TK1::print_copies(int copies, bool dialog) {
  if (dialog) {
    PrintDialog1.Copies = copies;
    report::choose_printer(PrintDialog1);
    copies = PrintDialog1.Copies;
  }
  if (nureinekopie()) copies = 1;
  print::SystemPrinter::instance().set_copies(copies);
  render(dPrinter);
}

void TK1::output(ausgabe sender) {
  const bool neu = is_new();
  try {
    data::write_transaction transaction(C1->transaction_database());
    report::output_guard guard(RW);
    store_note();
    // A series run of kind 1 stores and books without output.
    if (sender == ausgabe::drucken && serie() != 1 && UpDown1.value() >= 1) print_copies(UpDown1.value(), C1->drnf());
    if (sender == ausgabe::email) render(dFile);
    guard.check();
    // The booking books the quantities the last rendering stored.
    if (neu) C1->VKaddLieferung(B1->VKLIEF.FieldByName("Vorgang").AsInteger(), B1->VKLIEF.FieldByName("Nr").AsInteger());
    transaction.commit();
  } catch (...) {
    RW.Destination = dPreview;
    after_failed_output();
    throw;
  }
  RW.Destination = dPreview;
  SetModalResult(mrOk);
}

void TK1::after_failed_output() {
  sales::lies_neu({&B1->VKLIEF, &B1->VK, &B1->VKPOS, &C1->VKLIEF, &C1->VKPOS, &C1->VKART, &C1->AEI});
  // The form offers the note afresh.
  try {
    ComboBox1Exit();
  } catch (...) {
    // The first failure is the one the user is shown.
  }
}
