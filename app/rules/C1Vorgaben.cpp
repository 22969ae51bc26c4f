// What a company completes or upgrades as its tables open: the default
// text blocks, the direct-debit texts after the change-over to SEPA, and
// the index on party and number of the operation tables.

#include "app/data/CompanyData.h"
#include "app/data/WriteTransaction.h"
#include "app/rules/C1Rules.h"
#include "app/rules/DefaultTexts.h"
#include "engine/access/VDRQuery.h"
#include "engine/access/VDRTable.h"

namespace {

// The name leads the table's one key (name, number): the first block of
// that name is found by key instead of by reading the rows through.
bool find_block(TVDRTable& itxt, const std::string& name) { return itxt.FindKey({TVariant(name)}); }

// Adds the index by SQL only when the table lacks it: a statement bound to
// fail would take the table's lock and read its rows at every opening for
// nothing. Any failure leaves the table as it was, usable without the
// index.
void add_missing_index(const std::string& table, const std::string& index, const std::string& sql) {
  try {
    const std::unique_ptr<TVDRTable> existing = data::company_table(table);
    existing->UpdateIndexDefs();
    if (existing->IndexDefs().Find(index) != nullptr) return;
    data::company_query(sql)->ExecSQL();
  } catch (const std::exception&) {
  }
}

}  // namespace

void TC1Rules::add_missing_block(const std::string& name, const std::string& verwendung, const std::string& text) {
  if (find_block(ITXT, name)) return;
  ITXT.Append();
  ITXT.FieldByName("Name").SetAsString(name);
  ITXT.FieldByName("Verwendung").SetAsString(verwendung);
  ITXT.FieldByName("Text").SetAsString(text);
  ITXT.Post();
}

void TC1Rules::ITXTAfterOpen(TDataSet&) {
  data::write_transaction transaction(transaction_database());
  // Blocks 01 to 13 are one set: a database holding 01 has had the set, and
  // a block of it the user deleted stays deleted.
  if (!find_block(ITXT, rules::mail_block_name(rules::first_mail_block)))
    for (int n = rules::first_mail_block; n <= rules::last_mail_block_of_first_set; ++n) {
      const rules::default_block block = rules::mail_block(n);
      add_missing_block(block.name, block.verwendung, block.text);
    }
  for (const rules::default_block& block : {rules::mail_block(rules::last_mail_block), rules::withdrawal_block()})
    add_missing_block(block.name, block.verwendung, block.text);
  if (kbkneu && find_block(ITXT, rules::returned_debit_block_name)) {
    ITXT.Edit();
    ITXT.FieldByName("Text").SetAsString(rules::sepa_returned_debit_text);
    ITXT.Post();
  }
  transaction.commit();
}

void TC1Rules::IZAAfterOpen(TDataSet&) {
  if (!kbkneu) return;
  const bool exists = IZA.FindKey({TVariant(rules::sepa_payment_term)});
  if (exists) {
    IZA.Edit();
  } else {
    IZA.Append();
    IZA.FieldByName("Index").SetAsInteger(rules::sepa_payment_term);
    for (const char* field : {"Frist", "Skontofrist1", "Skontofrist2"}) IZA.FieldByName(field).SetAsInteger(0);
    for (const char* field : {"Skonto1", "Skonto2"}) IZA.FieldByName(field).SetAsFloat(0);
    for (const char* flag : {"EinzugWM", "Scheck", "Kreditkarte", "Bar", "PostNN", "NN"})
      IZA.FieldByName(flag).SetAsBoolean(false);
    IZA.FieldByName("Einzug").SetAsBoolean(true);
  }
  IZA.FieldByName("Name").SetAsString(rules::sepa_term_name);
  IZA.FieldByName("Text").SetAsString(rules::sepa_term_text);
  IZA.FieldByName("T2_1").SetAsString(rules::sepa_term_text);
  IZA.FieldByName("Text2").SetAsString(rules::sepa_term_text2);
  for (const char* field : {"T2_2", "T3_1", "T3_2", "T4_1", "T4_2", "T5_1", "T5_2"}) IZA.FieldByName(field).SetAsString("");
  IZA.Post();
}

void TC1Rules::VKBeforeOpen(TDataSet&) {
  add_missing_index("VK", "idxKundeNr", "ALTER TABLE vk ADD (INDEX idxKundeNr (Kunde, Nr))");
}

void TC1Rules::EKBeforeOpen(TDataSet&) {
  add_missing_index("EK", "idxLieferantNr", "ALTER TABLE ek ADD (INDEX idxLieferantNr (Lieferant, Nr))");
}
