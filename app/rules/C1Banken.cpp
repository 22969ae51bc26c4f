// A party's bank connection and valid SEPA mandate, and the values read
// from them.

#include <memory>
#include <optional>
#include <vector>

#include "app/data/CompanyData.h"
#include "app/data/WriteTransaction.h"
#include "app/rules/C1Rules.h"
#include "engine/access/VDRQuery.h"
#include "engine/sql/parse/VDRSQLQuote.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Strings.h"

namespace {

// States of a mandate that allow a debit, in the basic and business scheme.
bool valid_state(int art) {
  switch (art) {
    case 1: case 3: case 4: case 5: case 11: case 13: case 14: return true;
    default: return false;
  }
}

// What a connection lacks while its box "liegt vor" (a signed mandate on
// file) is not ticked.
constexpr const char* kLiegtVor = "ein Mandat, das „liegt vor“";

bool valid_mandate(TVDRTable& mandates) {
  return valid_state(mandates.FieldByName("Art").AsInteger()) &&
         mandates.FieldByName("SignDate").AsDateTime() > EncodeDate(1950, 1, 1);
}

// The state of a mandate once a SEPA file has used it: one-off ones are
// done, first debits become recurring, carried-over authorisations too.
int next_mandate_state(int art) {
  switch (art) {
    case 1: return 2;
    case 3: case 5: return 4;
    case 11: return 12;
    case 13: return 14;
    default: return art;
  }
}

// A mandate reference keeps only letters A-Z, a-z and digits.
std::string letters_and_digits(const std::string& s) {
  std::string kept;
  for (char c : s)
    if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) kept += c;
  return kept;
}

// The first row of the mandate with that number, or none.
std::unique_ptr<TVDRQuery> mandate_row(int mandatnr) {
  auto query = data::company_query("SELECT * FROM kmandate WHERE (mnr=" + vdr::sql_integer_literal(mandatnr) + ")");
  query->Open();
  if (query->Eof()) return nullptr;
  return query;
}

// Walks the connections of one party in key order and calls take for each
// connection that replaces what was taken so far: while nothing is taken,
// every one; afterwards those with an authorisation on file.
template <typename Take>
void walk_connections(TVDRTable& kbk, int kunde, const bool& taken_any, Take take) {
  if (!kbk.FindKey({TVariant(kunde)})) return;
  for (; !kbk.Eof() && kbk.FieldByName("Ktonr").AsInteger() == kunde; kbk.Next())
    if (!taken_any || kbk.FieldByName("EEliegtvor").AsBoolean()) take();
}

}  // namespace

bool TC1Rules::valid_mandate_of(int connection, int* mandate) {
  bool any = false;
  if (!KMANDATE.FindKey({TVariant(connection)})) return false;
  for (; !KMANDATE.Eof() && KMANDATE.FieldByName("Nr").AsInteger() == connection; KMANDATE.Next())
    if (valid_mandate(KMANDATE)) {
      any = true;
      if (mandate) *mandate = KMANDATE.FieldByName("MNr").AsInteger();
    }
  return any;
}

int TC1Rules::getmandat(int kunde) {
  int result = 0;
  if (!isInDatabase(kunde)) return 0;
  bool taken_any = false;
  walk_connections(KBK, kunde, taken_any, [&] {
    valid_mandate_of(KBK.FieldByName("Nr").AsInteger(), &result);
    taken_any = result != 0;
  });
  return result;
}

std::string TC1Rules::bank_value(int kunde, const char* field, bool mandaterf) {
  std::string result;
  if (!isInDatabase(kunde)) return result;
  bool taken_any = false;
  walk_connections(KBK, kunde, taken_any, [&] {
    if (mandaterf && !valid_mandate_of(KBK.FieldByName("Nr").AsInteger(), nullptr)) return;
    result = KBK.FieldByName(field).AsString();
    taken_any = !result.empty();
  });
  return result;
}

std::string TC1Rules::getbankkonto(int kunde) { return bank_value(kunde, "Konto", false); }

std::string TC1Rules::getBankBLZ(int kunde) { return bank_value(kunde, "Blz", false); }

std::string TC1Rules::getbankiban(int kunde, bool mandaterf) { return bank_value(kunde, "IBAN", mandaterf); }

std::string TC1Rules::getbankbic(int kunde, bool mandaterf) { return bank_value(kunde, "Bic", mandaterf); }

std::string TC1Rules::getBankname(int kunde) {
  const std::string blz = getBankBLZ(kunde);
  if (blz.empty() || !IBK.FindKey({TVariant(blz)})) return std::string();
  return IBK.FieldByName("Bank").AsString();
}

std::string TC1Rules::getbankmandat(int mandatnr) {
  const auto row = mandate_row(mandatnr);
  return row ? letters_and_digits(row->FieldByName("Mandat").AsString()) : std::string();
}

int TC1Rules::getbankmandatart(int mandatnr) {
  const auto row = mandate_row(mandatnr);
  return row ? row->FieldByName("Art").AsInteger() : 0;
}

TDateTime TC1Rules::getbankmandatdatum(int mandatnr) {
  const auto row = mandate_row(mandatnr);
  return row ? row->FieldByName("SignDate").AsDateTime() : 0;
}

bool TC1Rules::EZmoeglich(int kunde, TDateTime datum) { return EZfehlt(kunde, datum).empty(); }

// What the connection KBK stands on lacks for a debit on datum, in the
// order a person mends it: nothing when it qualifies.
std::vector<std::string> TC1Rules::debit_lacks(TDateTime datum) {
  std::vector<std::string> lacks;
  const bool present = KBK.FieldByName("EEliegtvor").AsBoolean();
  const TDateTime sepa_from = EncodeDate(2014, 2, 1);
  if (datum < sepa_from) {
    if (!present) lacks.emplace_back(kLiegtVor);
    if (KBK.FieldByName("Konto").AsString().empty() || KBK.FieldByName("Blz").AsString().empty())
      lacks.emplace_back("Kontonummer und Bankleitzahl");
    return lacks;
  }
  const std::string iban = KBK.FieldByName("IBAN").AsString();
  if (iban.empty()) lacks.emplace_back("eine IBAN");
  // A German IBAN needs no BIC; a foreign one does.
  else if (KBK.FieldByName("Bic").AsString().empty() && UpperCase(iban.substr(0, 2)) != "DE")
    lacks.emplace_back("eine BIC (die IBAN ist keine deutsche)");
  const std::optional<std::string> mandate = mandate_lacks(KBK.FieldByName("Nr").AsInteger(), datum);
  // Without a mandate to sign the box is no step of its own.
  if (mandate) lacks.push_back(*mandate);
  else if (!present) lacks.emplace_back(kLiegtVor);
  return lacks;
}

// What the mandates of a connection lack for a debit on datum; none when
// one of them serves.
std::optional<std::string> TC1Rules::mandate_lacks(int connection, TDateTime datum) {
  bool any = false, usable = false, signed_any = false, referenced = false;
  if (KMANDATE.FindKey({TVariant(connection)}))
    for (; !KMANDATE.Eof() && KMANDATE.FieldByName("Nr").AsInteger() == connection; KMANDATE.Next()) {
      any = true;
      if (!valid_mandate(KMANDATE)) {
        usable = usable || valid_state(KMANDATE.FieldByName("Art").AsInteger());
        continue;
      }
      usable = signed_any = true;
      if (KMANDATE.FieldByName("Mandat").AsString().empty()) continue;
      referenced = true;
      if (KMANDATE.FieldByName("SignDate").AsDateTime() <= datum) return std::nullopt;
    }
  if (!any) return "ein SEPA-Mandat";
  if (!usable) return "ein gültiges Mandat (nicht erledigt, erloschen oder gekündigt)";
  if (!signed_any) return "das Datum, an dem das Mandat unterschrieben wurde";
  if (!referenced) return "eine Mandatsreferenz";
  return "ein Mandat, das am " + DateToStr(datum) + " schon unterschrieben ist";
}

std::string TC1Rules::EZfehlt(int kunde, TDateTime datum) {
  if (!isInDatabase(kunde) || !KBK.FindKey({TVariant(kunde)})) return "eine Bankverbindung";
  // The connection that lacks least is the one to mend; the first of equals.
  std::optional<std::vector<std::string>> least;
  for (; !KBK.Eof() && KBK.FieldByName("Ktonr").AsInteger() == kunde; KBK.Next()) {
    std::vector<std::string> lacks = debit_lacks(datum);
    if (lacks.empty()) return {};
    if (!least || lacks.size() < least->size()) least = std::move(lacks);
  }
  std::string text;
  for (size_t i = 0; i < least->size(); ++i)
    text += (i == 0 ? "" : i + 1 == least->size() ? " und " : ", ") + (*least)[i];
  return text;
}

void TC1Rules::set_mandate_state(const std::string& reference, int art, bool advance) {
  const auto found =
      data::company_query("SELECT nr, mnr, art FROM kmandate WHERE (mandat=" + vdr::sql_string_literal(reference) + ")");
  found->Open();
  if (found->Eof()) return;
  const int connection = found->Fields()[0].AsInteger();
  const int mnr = found->Fields()[1].AsInteger();
  found->Next();
  // A reference that several mandates share names none of them.
  if (!found->Eof()) return;
  if (!KMANDATE.FindKey({TVariant(connection), TVariant(mnr)})) return;
  const int stored = KMANDATE.FieldByName("Art").AsInteger();
  const int state = advance ? next_mandate_state(stored) : art;
  if (state != stored) {
    KMANDATE.Edit();
    KMANDATE.FieldByName("Art").SetAsInteger(state);
    KMANDATE.Post();
  }
  // A cancelled file leaves the connection usable for the next run.
  const bool flag = advance ? valid_mandate_of(connection, nullptr) : true;
  const auto owner = data::company_query("SELECT ktonr, nr FROM kbk WHERE (nr=" +
                                         vdr::sql_integer_literal(connection) + ")");
  owner->Open();
  if (owner->Eof() || !KBK.FindKey({TVariant(owner->Fields()[0].AsInteger()), TVariant(connection)})) return;
  if (KBK.FieldByName("EEliegtvor").AsBoolean() == flag) return;
  KBK.Edit();
  KBK.FieldByName("EEliegtvor").SetAsBoolean(flag);
  KBK.Post();
}

void TC1Rules::setetof(const std::string& fuer) { walk_run_mandates(fuer, true); }

void TC1Rules::resetart(const std::string& fuer) { walk_run_mandates(fuer, false); }

void TC1Rules::walk_run_mandates(const std::string& fuer, bool advance) {
  data::write_transaction transaction(transaction_database());
  const auto entries =
      data::company_query("SELECT mref, mart FROM sepa_e WHERE (nummer=" + vdr::sql_string_literal(fuer) + ")");
  for (entries->Open(); !entries->Eof(); entries->Next())
    set_mandate_state(entries->Fields()[0].AsString(), entries->Fields()[1].AsInteger(), advance);
  transaction.commit();
  refresh_view("KBK");
  refresh_view("KMANDATE");
}
