// Upgrades of older company data: fields the current version added to
// tables in place, the SEPA conversion of stored debit data, and the
// one-time upgrade of data just converted from the older version.

#include <algorithm>
#include <optional>
#include <vector>

#include "app/data/C1_.h"
#include "app/data/CompanyData.h"
#include "app/data/CompanySchema.h"
#include "app/data/D1_.h"
#include "app/data/SchemaWriter.h"
#include "app/data/SettingsNumbers.h"
#include "app/data/WriteTransaction.h"
#include "engine/access/VDRQuery.h"
#include "engine/sql/parse/VDRSQLQuote.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Format.h"

namespace {

constexpr int older_exported_size = 8;
constexpr int exported_size = 10;
constexpr int older_article_name_size = 30;
// Kinds of converted direct-debit authorisations: with and without a signed
// authorisation on file.
constexpr int mandate_carried_over = 5;
constexpr int mandate_expired = 6;

bool is_account_number(const std::string& s) { return !s.empty() && s.size() <= 10 && nurziffern(s) == s; }

bool company_table_exists(const std::string& name) { return data::company_table(name)->Exists(); }

// Restructures the closed table when change alters its definitions; the
// definitions are read from the table first.
template <class Change>
void restructure(TVDRTable& table, Change change) {
  table.Open();
  table.UpdateIndexDefs();
  table.Close();
  if (change(table.RestructureFieldDefs())) table.RestructureTable();
}

bool widen_exported(TVDRAdvFieldDefs& defs) {
  TVDRAdvFieldDef* exported = defs.Find("Exported");
  if (!exported || exported->FSize != older_exported_size) return false;
  exported->FSize = exported_size;
  return true;
}

struct column_addition {
  const char* table;
  std::vector<const char*> statements;
};

// Columns the older version lacked, added where the table exists. Columns
// of one statement go in together.
const column_addition converted_columns[] = {
    {"kk", {"ADD (IF NOT EXISTS Dreizehn BOOLEAN, IF NOT EXISTS Steuernummer CHAR(20), IF NOT EXISTS Status SMALLINT)"}},
    {"iza",
     {"ADD (IF NOT EXISTS T2_1 CHAR(255), IF NOT EXISTS T2_2 CHAR(255), IF NOT EXISTS T3_1 CHAR(255), "
      "IF NOT EXISTS T3_2 CHAR(255), IF NOT EXISTS T4_1 CHAR(255), IF NOT EXISTS T4_2 CHAR(255), "
      "IF NOT EXISTS T5_1 CHAR(255), IF NOT EXISTS T5_2 CHAR(255))"}},
    {"kadr", {"ADD (IF NOT EXISTS name CHAR(40))"}},
    {"itxt", {"ADD (IF NOT EXISTS T2 MEMO, IF NOT EXISTS T3 MEMO, IF NOT EXISTS T4 MEMO, IF NOT EXISTS T5 MEMO)"}},
    {"ibk", {"ADD (IF NOT EXISTS bic VARCHAR(11))"}},
    {"kbk",
     {"ADD (IF NOT EXISTS iban VARCHAR(22))", "ADD (IF NOT EXISTS bic VARCHAR(11))",
      "ADD (IF NOT EXISTS Kontoinh VARCHAR(40))"}},
    {"aei", {"ADD (IF NOT EXISTS StkLst MEMO)", "ADD (IF NOT EXISTS Liefermail MEMO)"}},
    {"ast", {"ADD (IF NOT EXISTS dreizehn BOOLEAN)", "ADD (IF NOT EXISTS lagerartikel BOOLEAN)"}},
};

// The converted sales operation keeps its 40-character names and has no
// customer-and-number index yet; the other five rebuilt tables take the
// schema's layout.
std::vector<data::field_layout> rebuilt_vk_fields() {
  const data::table_layout& vk = *data::find_table_layout("VK");
  std::vector<data::field_layout> fields(vk.fields.begin(), vk.fields.end());
  for (data::field_layout& field : fields)
    if (field.name == "KName1" || field.name == "KName2" || field.name == "LName1" || field.name == "LName2")
      field.size = 40;
  return fields;
}

// Rebuilds a converted table with the new layout: the rows are copied field
// by field into a new table, counted, and only then the old table is
// replaced, so a failure leaves it as it was.
void rebuild(const std::string& name, const data::table_layout& layout) {
  TVDRTable old;
  data::bind_to_company(old);
  old.SetTableName(name);
  if (!old.Exists()) return;
  old.Open();
  const int64_t rows = old.RecordCount();
  if (rows == 0) {
    old.Close();
    old.DeleteTable();
    return;
  }
  TVDRTable fresh;
  fresh.SetName(std::string(layout.name));
  data::bind_to_company(fresh);
  fresh.SetTableName(name + "_neu");
  if (fresh.Exists()) fresh.DeleteTable();
  data::create_table(fresh, layout);
  try {
    data::copy_rows_by_position(old, fresh);
    if (fresh.RecordCount() != rows)
      throw Exception(Format("Die Tabelle %s wurde beim Umbau nicht vollständig kopiert (%d von %d Zeilen).",
                             {name, static_cast<int64_t>(fresh.RecordCount()), rows}));
  } catch (...) {
    data::drop_table_quietly(fresh);
    throw;
  }
  fresh.Close();
  old.Close();
  old.DeleteTable();
  fresh.RenameTable(name);
}

}  // namespace

void TC1::upgrade_in_place(TVDRTable& table) {
  if (&table == &VKZST) upgrade_payment_receipts(table);
  if (&table == &KBK) upgrade_bank_accounts(table);
  if (&table == &EKZ) upgrade_supplier_payments(table);
}

void TC1::upgrade_payment_receipts(TVDRTable& table) {
  restructure(table, [this](TVDRAdvFieldDefs& defs) {
    bool changed = widen_exported(defs);
    if (!defs.Find("zmIBAN")) {
      defs.Add("zmIBAN", aftString, 25, false);
      defs.Add("zmBIC", aftString, 11, false);
      defs.Add("zmMandat", aftInteger, 0, false);
      sepa_conversion_due_ = changed = true;
    }
    return changed;
  });
  table.Open();
}

void TC1::upgrade_bank_accounts(TVDRTable& table) {
  restructure(table, [this](TVDRAdvFieldDefs& defs) {
    if (defs.Find("Bankname")) return false;
    defs.Add("Bankname", aftString, 56, false);
    kbkneu = bank_names_due_ = true;
    return true;
  });
  table.Open();
}

void TC1::upgrade_supplier_payments(TVDRTable& table) {
  restructure(table, widen_exported);
  table.Open();
}

std::string TC1::getibanfromkonto(const std::string& blz, const std::string& konto) {
  const std::string code = nurziffern(blz);
  if (code.size() != 8 || code == "00000000") return std::string();
  const std::string account = auffuellen(konto);
  return "DE" + hugemodulo(code + account + "131400", 97) + code + account;
}

std::string TC1::getbicfromblz(const std::string& blz) {
  const std::string code = nurziffern(blz);
  if (code.size() != 8 || code == "00000000") return std::string();
  return IBK.FindKey({TVariant(code)}) ? IBK.FieldByName("BIC").AsString() : std::string();
}

std::string TC1::getBankFromBLZ(const std::string& blz) {
  if (blz.size() != 8 || blz == "00000000") return std::string();
  try {
    return IBK.FindKey({TVariant(blz)}) ? IBK.FieldByName("Bank").AsString() : std::string();
  } catch (const std::exception&) {
    return std::string();
  }
}

void TC1::sepaumstellungvkzst() {
  data::write_transaction transaction(transaction_database());
  for (KBK.First(); !KBK.Eof(); KBK.Next()) {
    const std::string blz = KBK.FieldByName("Blz").AsString();
    const std::string konto = KBK.FieldByName("Konto").AsString();
    if (!isblz(blz) || !is_account_number(konto)) continue;
    KBK.Edit();
    KBK.FieldByName("IBAN").SetAsString(getibanfromkonto(blz, konto));
    KBK.FieldByName("Bic").SetAsString(getbicfromblz(blz));
    KBK.FieldByName("Bankname").SetAsString(getBankFromBLZ(blz));
    KBK.Post();
  }
  for (VKZST.First(); !VKZST.Eof(); VKZST.Next()) {
    const int art = VKZST.FieldByName("Art").AsInteger();
    const std::string blz = VKZST.FieldByName("ZMbank").AsString();
    const std::string konto = VKZST.FieldByName("ZMkto").AsString();
    if ((art != 1 && art != 2 && art != 4 && art != 5) || !isblz(blz) || !is_account_number(konto)) continue;
    const int mandat = art == 5 ? getandsetumstellmref(blz, konto, VKZST.FieldByName("Datum").AsDateTime()) : 0;
    VKZST.Edit();
    VKZST.FieldByName("ZMiban").SetAsString(getibanfromkonto(blz, konto));
    VKZST.FieldByName("ZMbic").SetAsString(getbicfromblz(blz));
    VKZST.FieldByName("ZMMandat").SetAsInteger(mandat);
    VKZST.Post();
  }
  transaction.commit();
}

void TC1::banknameeinfuegen() {
  data::write_transaction transaction(transaction_database());
  for (KBK.First(); !KBK.Eof(); KBK.Next()) {
    const std::string blz = KBK.FieldByName("Blz").AsString();
    if (!isblz(blz)) continue;
    KBK.Edit();
    KBK.FieldByName("Bankname").SetAsString(getBankFromBLZ(blz));
    KBK.Post();
  }
  transaction.commit();
}

// A company made before its set-up day was kept has no start of its data,
// which the purge and the demand projection need: it starts with its
// oldest operation, or today when it has none.
void TC1::installationsdatum_ergaenzen() {
  // The row an undated write keeps, whatever day it was written on.
  const int art = data::installation_date_setting;
  TDateTime start = 0;
  if (EINSTELLUNGEN.FindKey({TVariant(art)}) && TryStrToDate(EINSTELLUNGEN.FieldByName("Wert").AsString(), start))
    return;
  start = Date();
  for (const char* table : {"VK", "EK"}) {
    const auto query = data::company_query(std::string("SELECT MIN(Datum) FROM ") + table + " WHERE Datum IS NOT NULL");
    query->Open();
    const TField& oldest = query->Fields()[0];
    if (!oldest.IsNull() && oldest.AsDateTime() > 0) start = std::min(start, DateOf(oldest.AsDateTime()));
  }
  seteinstellung(art, 0, DateToStr(start), "Installationsdatum");
}

// The mandate of the one account with this bank code and number: the
// account's first mandate, or a new one made from the authorisation on
// file; 0 when not exactly one account matches.
int TC1::getandsetumstellmref(const std::string& blz, const std::string& ktonr, TDateTime datum) {
  const auto query = data::company_query("SELECT ktonr, nr, eeliegtvor FROM kbk WHERE blz = " + vdr::sql_string_literal(blz) +
                                   " AND konto = " + vdr::sql_string_literal(ktonr));
  query->Open();
  if (query->RecordCount() != 1) return 0;
  const int account = query->FieldByName("nr").AsInteger();
  const bool authorised = query->FieldByName("eeliegtvor").AsBoolean();
  if (!KMANDATE.FindKey({TVariant(account)})) {
    KMANDATE.Append();
    KMANDATE.FieldByName("Nr").SetAsInteger(account);
    KMANDATE.FieldByName("Art").SetAsInteger(authorised ? mandate_carried_over : mandate_expired);
    KMANDATE.FieldByName("Mandat").SetAsString(FormatDateTime("yyyymmdd", datum) + "X" + IntToStr(account));
    KMANDATE.FieldByName("SignDate").SetAsDateTime(DateOf(datum));
    KMANDATE.Post();
    KMANDATE.FindKey({TVariant(account)});
  }
  return KMANDATE.FieldByName("MNr").AsInteger();
}

void TC1::umstrukturieren() {
  add_converted_columns();
  rebuild_older_layouts();
}

void TC1::add_converted_columns() {
  for (const column_addition& addition : converted_columns) {
    if (!company_table_exists(addition.table)) continue;
    for (const char* statement : addition.statements)
      data::company_query(std::string("ALTER TABLE ") + addition.table + " " + statement)->ExecSQL();
  }
}

void TC1::rebuild_older_layouts() {
  if (!company_table_exists("AST")) return;
  {
    TVDRTable ast;
    data::bind_to_company(ast);
    ast.SetTableName("AST");
    ast.Open();
    if (ast.FieldDefs().Count() < 3 || ast.FieldDefs()[2].Size() != older_article_name_size) return;
  }
  static const std::vector<data::field_layout> vk_fields = rebuilt_vk_fields();
  const data::table_layout& vk = *data::find_table_layout("VK");
  const data::table_layout rebuilt_vk{vk.name, vk.stored_name, vk_fields, vk.indexes.first(3)};
  for (const char* name : {"ITXT", "AST", "AV1", "AV2", "VKPOS"}) rebuild(name, *data::find_table_layout(name));
  rebuild("VK", rebuilt_vk);
}
