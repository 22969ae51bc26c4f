/*
 * Provides the output steps of a purchase document: booking as one unit, printing with the copies
 * settled beforehand, and mailing the PDF. An exception from printing inside the booking function
 * reaches the handler in buchen, which brings the tables back to the stored state.
 */
#include "app/purchasing/Belegausgabe.h"

#include <filesystem>

#include "app/data/C1_.h"
#include "app/data/D1_.h"
#include "app/data/WriteTransaction.h"
#include "app/report/DocumentOutput.h"
#include "platform/print/SystemPrinter.h"
#include "platform/rtl/Strings.h"

namespace purchasing {

namespace {

constexpr int kPdfKopieAnDrucker = 98;

}  // namespace

void buchen(std::initializer_list<TVDRTable*> tables, const std::function<void()>& book,
            const std::function<void()>& afresh) {
  try {
    data::write_transaction transaction(C1->transaction_database());
    book();
    transaction.commit();
  } catch (...) {
    // The transaction object is already destroyed here, so the tables are re-read after it has
    // ended.
    for (TVDRTable* table : tables) {
      if (table->State() == dsEdit || table->State() == dsInsert) table->Cancel();
      table->Refresh();
    }
    afresh();
    throw;
  }
}

void kopien_drucken(TPrintDialog& dialog, int copies, const std::function<void()>& print, bool required) {
  if (C1->drnf()) {
    dialog.Copies = copies;
    if (required) {
      report::choose_printer(dialog);
    } else if (!report::run_printer_dialog(dialog)) {
      return;
    }
    copies = dialog.Copies;
  }
  // Comes after the dialog, so it overrides the number chosen there too.
  if (nureinekopie()) copies = 1;
  print::SystemPrinter::instance().set_copies(copies);
  print();
}

bool an_lieferant_mailen(int lieferant, const std::string& pdf, const std::function<std::string()>& body) {
  if (!std::filesystem::exists(pdf)) return false;
  report::document_mail mail;
  mail.address = C1->getEmail(lieferant);
  // TrimLeft drops the joining blank when the first address line is empty.
  mail.name = TrimLeft(C1->getAdressZeile(1, lieferant) + " " + C1->getAdressZeile(2, lieferant));
  mail.body = body();
  mail.attachment = pdf;
  mail.subject = std::filesystem::path(pdf).stem().string();
  report::send_document(mail);
  return C1->geteinstellungstr(kPdfKopieAnDrucker, 0, Date()) == "TRUE";
}

}  // namespace purchasing
