// The pain.008 document of 5,000 direct debits in three due-date blocks,
// built by the SEPA file's linear builder, beside the same elements inserted
// one by one into the whole text (the rebuild-per-insert reference). Prints
// the milliseconds of each.

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "app/payments/SepaDatei.h"
#include "app/payments/xmltools_.h"

namespace {

using clock_type = std::chrono::steady_clock;
constexpr int debits = 5000;
// Debits are dealt out by i % blocks, here and in transactions, so 5,000 of them fall into blocks
// of 1,667, 1,667 and 1,666.
constexpr int blocks = 3;

double ms_since(clock_type::time_point start) {
  return std::chrono::duration<double, std::milli>(clock_type::now() - start).count();
}

std::vector<payments::sepa_eintrag> entries() {
  std::vector<payments::sepa_eintrag> list;
  for (int i = 0; i < debits; ++i) {
    payments::sepa_eintrag e;
    e.Referenz = i + 1;
    e.Inhaber = "Kunde " + std::to_string(i);
    // Starting at 100000 keeps the last part at six digits, so each IBAN has the 22 characters of
    // a German one.
    e.IBAN = "DE02120300000000" + std::to_string(100000 + i);
    e.BIC = "COBADEFFXXX";
    e.Betrag = 10 + i % 100;
    e.Verwendung = "Re " + std::to_string(i);
    e.MRef = "M" + std::to_string(i);
    // Neighbouring debits fall due on 14, 15 and 16 December in turn, so the input is not sorted
    // by due date.
    e.Faellig = EncodeDate(2026, 12, 14 + i % blocks);
    e.SignDat = EncodeDate(2024, 1, 1);
    e.MArt = 4;
    list.push_back(e);
  }
  return list;
}

// The transactions' elements in the order the file writes them.
template <class Insert>
void transactions(Insert insert) {
  // Parents are passed by name alone, so the order of the calls is what ties a child to its debit.
  // Empty content marks an element that only holds others.
  insert("New", "Document", "");
  insert("Document", "CstmrDrctDbtInitn", "");
  for (int b = 0; b < blocks; ++b) {
    insert("CstmrDrctDbtInitn", "PmtInf", "");
    // Block 0 takes debits 0, 3, 6 and so on, so each debit is written once. At 14 inserts per
    // debit the whole run makes 70,005 inserts.
    for (int i = b; i < debits; i += blocks) {
      insert("PmtInf", "DrctDbtTxInf", "");
      insert("DrctDbtTxInf", "PmtId", "");
      insert("PmtId", "EndToEndId", "TID-" + std::to_string(i));
      insert("DrctDbtTxInf", "InstdAmt", "10.00");
      insert("DrctDbtTxInf", "DrctDbtTx", "");
      insert("DrctDbtTx", "MndtRltdInf", "");
      insert("MndtRltdInf", "MndtId", "M" + std::to_string(i));
      insert("DrctDbtTxInf", "Dbtr", "");
      insert("Dbtr", "Nm", "Kunde " + std::to_string(i));
      insert("DrctDbtTxInf", "DbtrAcct", "");
      insert("DbtrAcct", "Id", "");
      insert("Id", "IBAN", "DE02120300000000202051");
      insert("DrctDbtTxInf", "RmtInf", "");
      insert("RmtInf", "Ustrd", "Re " + std::to_string(i));
    }
  }
}

}  // namespace

int main() {
  // Built before the clock starts, so the first figure covers sepa_datei alone.
  const auto list = entries();
  payments::sepa_konto own{"Firma", "DE89370400440532013000", "", "NW", "DE98ZZZ09999999999"};
  const payments::sepa_zeit time{EncodeDateTime(2026, 12, 11, 10, 0, 0, 0), EncodeDateTime(2026, 12, 11, 9, 0, 0, 0)};

  auto start = clock_type::now();
  const auto file = payments::sepa_datei(payments::sepa_art::basislastschriften, list, own, {}, time);
  const double whole = ms_since(start);

  start = clock_type::now();
  payments::xml_aufbau linear(payments::xml_aufbau::art::sepa);
  transactions([&](const char* parent, const char* tag, const std::string& content) {
    linear.insert(parent, tag, "", content);
  });
  // Taking the text is part of the measured time, since the reference also ends with a finished
  // string.
  const std::string linear_text = linear.text();
  const double linear_ms = ms_since(start);

  start = clock_type::now();
  // Each insert works on this one growing string, so a later insert faces a longer text than an
  // earlier one.
  std::string reference;
  transactions([&](const char* parent, const char* tag, const std::string& content) {
    payments::insertsepatag(reference, parent, tag, "", content);
  });
  const double reference_ms = ms_since(start);

  std::printf("pain.008, %d debits in %d blocks: whole file %.1f ms (%lld transactions, %zu bytes)\n", debits,
              blocks, whole, static_cast<long long>(file.anzahl), file.text.size());
  std::printf("transaction elements: linear builder %.1f ms, rebuild-per-insert reference %.1f ms, %s\n",
              linear_ms, reference_ms, linear_text == reference ? "same text" : "TEXTS DIFFER");
  // Success needs equal texts from both ways of inserting and all 5,000 debits counted in the
  // whole file; the times are only printed.
  return linear_text == reference && file.anzahl == debits ? 0 : 1;
}
