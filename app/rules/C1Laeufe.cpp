// Payment-file runs: the entries of a SEPA, DTAUS, cheque or due-payment
// run collected from the payments not yet exported, the run numbers of a
// day, and the holder and mandate data the entries carry.

#include <cmath>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "app/data/CompanyData.h"
#include "app/data/D1_.h"
#include "app/data/UserMessage.h"
#include "app/data/WriteTransaction.h"
#include "app/rules/C1Rules.h"
#include "engine/access/VDRQuery.h"
#include "engine/sql/parse/VDRSQLQuote.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Strings.h"

namespace {

// Payment kinds of receipts and supplier payments.
constexpr int receipt_cheque = 4;
// makeDZL turns these four into its own kinds 1 to 4; other supplier payments stay out of a
// due-payment run.
constexpr int transfer_bank1 = 2, cheque_bank1 = 3, transfer_bank2 = 6, cheque_bank2 = 7;
// Kinds of run.
constexpr int run_core_debit = 5, run_business_debit = 15, run_transfer = 51;
// makeDSE tells the two apart by whether the bank text of the cheque passes isblz.
constexpr int run_cheque_domestic = 0, run_cheque_foreign = 1;
// Applies when the caller sets max90, and counts entries made, not payments looked at.
constexpr int entries_at_most = 90;
// A supplier's invoice number of this length is a payment reference that
// stands alone as the purpose.
constexpr size_t payment_reference_length = 13;
// What is added to stored invoice and operation numbers to get the numbers shown in a purpose.
constexpr int offset_invoice = 73, offset_operation = 75;
constexpr int setting_printer_dialog = 92;
constexpr const char* no_bank = "Bank eingeben!";
// Workstation settings of the folders.
constexpr int setting_pdf_folder = 45, setting_payment_folder = 44, setting_export_folder = 43;

std::string number(int value) { return vdr::sql_integer_literal(value); }

// Stores text cut to the field's width.
void set_text(TVDRTable& table, const char* field, const std::string& text) {
  // A size of 0 means no known limit, and the text goes in whole. Copy counts from 1, so the start
  // of the text is kept and its end is lost.
  TField& f = table.FieldByName(field);
  f.SetAsString(f.Size() > 0 && Length(text) > f.Size() ? Copy(text, 1, f.Size()) : text);
}

// Lets a run be made again under the same number without doubling its entries. The loop has no
// Next because Delete brings up the following row; a Next here would skip every second entry.
void remove_entries(TVDRTable& entries, const std::string& nummer) {
  if (!entries.FindKey({TVariant(nummer)})) return;
  while (!entries.Eof() && entries.FieldByName("Nummer").AsString() == nummer) entries.Delete();
}

// Exported holds the number of the run whose file took the payment, so a blank value means the
// payment is still open.
bool not_exported(TVDRTable& payments) { return payments.FieldByName("Exported").AsString().empty(); }

// The first bank working day from now on plus the days a mandate state
// needs before a debit; 0 for states that allow none.
int days_before_debit(int art) {
  // The -1 for other states is not a number of days: getmandatdata tests for it and then computes
  // the date from the payment date alone.
  switch (art) {
    case 1: case 3: case 5: return 6;
    case 4: return 3;
    case 11: case 13: case 14: return 2;
    default: return -1;
  }
}

// The runs whose entries hold payments until their file is written, and
// whether a run of a kind pays customer receipts or supplier payments.
struct holding_runs {
  // Table of the run headers, one row per run with its kind in art.
  const char* header;
  // Table of the entries; its referenz column holds a receipt number or a supplier payment number,
  // depending on the kind of the run.
  const char* entries;
  // False means supplier payments, as for a transfer run (51).
  bool (*pays_receipts)(int art);
};
constexpr holding_runs runs_holding_payments[] = {
    {"dta_st", "dta", [](int art) { return art == run_core_debit; }},
    {"sepa_st", "sepa_e", [](int art) { return art == run_core_debit || art == run_business_debit; }},
};

std::string number_list(const std::vector<int>& values) {
  std::string list;
  for (int value : values) list += (list.empty() ? "" : ", ") + number(value);
  return list;
}

// A stored run of the kind that pays these payments, whose file was not
// written (no payment carries its number). Entries without a header belong
// to a run being made or left by an ended session: they hold nothing.
bool stored_and_unwritten(const holding_runs& runs, const std::string& nummer, bool receipts) {
  // The kind is checked because referenz alone is ambiguous: receipt 12 and supplier payment 12
  // look the same in the entries. Without it, a debit run could take entries away from a transfer
  // run. The second query then looks for the run number in the payments themselves, where one
  // match is enough to show that the run no longer holds them back.
  const std::string run = vdr::sql_string_literal(nummer);
  const auto header = data::company_query(std::string("SELECT art FROM ") + runs.header + " WHERE (nummer=" + run + ")");
  header->Open();
  if (header->Eof() || runs.pays_receipts(header->Fields()[0].AsInteger()) != receipts) return false;
  const auto flagged = data::company_query(std::string("SELECT COUNT(*) FROM ") + (receipts ? "vkzst" : "ekz") +
                                           " WHERE (exported=" + run + ")");
  flagged->Open();
  return flagged->Eof() || flagged->Fields()[0].AsInteger() == 0;
}

// "20240105" for SEPA, "240105" for the others.
std::string day_prefix(bool four_digit_year) {
  Word year = 0, month = 0, day = 0;
  DecodeDate(Date(), year, month, day);
  // The short year is the last two characters: for "2024" Copy starts at position 3 and gives
  // "24".
  const std::string y = IntToStr(static_cast<int>(year));
  return (four_digit_year ? y : Copy(y, Length(y) - 1, 2)) + Format("%.2d%.2d", {static_cast<int>(month),
                                                                                  static_cast<int>(day)});
}

}  // namespace

// Gives the prefix plus one digit, or an empty string once nine is reached, so callers must check
// for that. Nothing is reserved: until a header with the number is stored, the next call gives the
// same one. With L1 and L2 stored for the day, the result ends in L3; a gap left by a deleted run
// is not filled unless it was the last.
std::string TC1Rules::next_run_number(TVDRTable& runs, const std::string& prefix) {
  int last = 0;
  const auto of_the_day = [&] { return !runs.Eof() && runs.FieldByName("Nummer").AsString().rfind(prefix, 0) == 0; };
  // Needs the table ordered by Nummer: the rows of one prefix then lie together and the last one
  // read has the highest digit. A character that is no digit counts as 0.
  for (runs.FindNearest({TVariant(prefix)}); of_the_day(); runs.Next())
    last = StrToIntDef(Copy(runs.FieldByName("Nummer").AsString(), Length(prefix) + 1, 1), 0);
  // One digit is read after the prefix, so a run 10 would be read as 1 and would sort before 2.
  // The count therefore ends at nine.
  if (last >= 9) {
    data::show_user_message("Heute wurden bereits neun Läufe dieser Art angelegt. Ein weiterer Lauf ist erst "
                            "morgen möglich.");
    return std::string();
  }
  return prefix + IntToStr(last + 1);
}

// The letters L, U and F keep three separate counts within the same table, each up to nine a day.
// Each result can be empty on its own, with its own message.
void TC1Rules::SEPAgetnextnrn(std::string& nextnr1, std::string& nextnr2, std::string& nextnr3) {
  const std::string prefix = day_prefix(true);
  nextnr1 = next_run_number(SEPA_ST, prefix + "L");
  nextnr2 = next_run_number(SEPA_ST, prefix + "U");
  nextnr3 = next_run_number(SEPA_ST, prefix + "F");
}

void TC1Rules::DTAgetnextnrn(std::string& nextnr1, std::string& nextnr2) {
  const std::string prefix = day_prefix(false);
  nextnr1 = next_run_number(DTA_ST, prefix + "L");
  nextnr2 = next_run_number(DTA_ST, prefix + "U");
}

std::string TC1Rules::DSEgetnextnr() { return next_run_number(DSE_ST, day_prefix(false) + "S"); }

std::string TC1Rules::DZLgetnextnr() { return next_run_number(DZL_ST, day_prefix(false) + "Z"); }

// An unknown run number gives 0, which is none of the debit or transfer kinds.
int TC1Rules::getDTAart(const std::string& nr) {
  return DTA_ST.FindKey({TVariant(nr)}) ? DTA_ST.FieldByName("Art").AsInteger() : 0;
}

// Returns true just when exactly one mandate has the number. On false, mdat and fdat are 0, while
// mref and mart keep what the caller put in.
bool TC1Rules::getmandatdata(int, int mnr, TDateTime zdat, const std::string& bula, std::string& mref,
                             TDateTime& mdat, TDateTime& fdat, int& mart) {
  mdat = 0;
  fdat = 0;
  const auto query = data::company_query("SELECT * FROM kmandate WHERE (mnr=" + number(mnr) + ")");
  query->Open();
  if (query->Eof()) return false;
  const std::string reference = query->FieldByName("Mandat").AsString();
  const TDateTime signed_on = query->FieldByName("SignDate").AsDateTime();
  const int state = query->FieldByName("Art").AsInteger();
  // The values were copied out before this step, since moving to the next row replaces them. A
  // second row makes the mandate ambiguous, and it is refused.
  query->Next();
  if (!query->Eof()) return false;
  mref = reference;
  mdat = signed_on;
  mart = state;
  const TDateTime now = Now();
  // A payment date in the past counts as now, so the debit date is never computed from a day that
  // has gone by.
  if (zdat < now) zdat = now;
  const int days = days_before_debit(state);
  // Two dates compete: the lead time counted from now, and the payment date itself. State 1 asks
  // for 6 days from now; if the payment date is later still, the next line computes from that date
  // with 0 days. For a state without lead time fdat is still 0 here, so the next line always
  // applies.
  if (days >= 0) fdat = folgebanktag(now, days, bula);
  if (fdat < zdat) fdat = folgebanktag(zdat, 0, bula);
  return true;
}

// Looks for the account holder in the bank rows of the party, taking the first whose field equals
// the value, and falls back to the party's name. Moves KBK and possibly KK, so a caller must not
// rely on their current row afterwards.
std::string TC1Rules::holder(int ku, const char* field, const std::string& value) {
  std::string found;
  if (KBK.FindKey({TVariant(ku)}))
    for (; !KBK.Eof() && KBK.FieldByName("Ktonr").AsInteger() == ku; KBK.Next())
      if (KBK.FieldByName(field).AsString() == value) {
        // The search ends at the first match even if its holder is blank; the name is then used.
        found = KBK.FieldByName("Kontoinh").AsString();
        break;
      }
  if (found.empty() && KK.FindKey({TVariant(ku)})) {
    const std::string name1 = KK.FieldByName("Name1").AsString(), name2 = KK.FieldByName("Name2").AsString();
    // The form of address decides how the names are joined: kind 1 gives "Name1 Name2", kind 2
    // gives "Name1, Name2". Kinds not listed leave the holder empty.
    switch (KK.FieldByName("Anrede").AsInteger()) {
      case 0: case 1: case 5: case 7: found = name1 + " " + name2; break;
      case 2: case 3: case 4: case 6: found = name1 + ", " + name2; break;
      default: break;
    }
  }
  // Applies to both sources, so no holder leaves here with a semicolon.
  return StringReplace(found, ";", ",", {rfReplaceAll});
}

// Removes the taken payments from other runs that are stored but have no file yet, so that a
// payment does not end up in two files. Must be called inside the caller's transaction, after the
// new entries are posted. Returns the text for the user, or an empty string if nothing moved.
std::string TC1Rules::take_over_payments(const std::string& Nummer, bool receipts, const std::vector<int>& taken) {
  // An empty list would give "IN ()", which is not valid SQL.
  if (taken.empty()) return {};
  std::string told;
  for (const holding_runs& runs : runs_holding_payments) {
    std::map<std::string, std::vector<int>> held;
    // The run being made is left out, as its own new entries carry the same references.
    const auto entries = data::company_query(std::string("SELECT nummer, referenz FROM ") + runs.entries +
                                             " WHERE (nummer<>" + vdr::sql_string_literal(Nummer) +
                                             ") AND (referenz IN (" + number_list(taken) + "))");
    // The rows are gathered by run first and deleted afterwards, so the query is read to its end
    // before its table changes. The map also puts the runs in order for the message.
    for (entries->Open(); !entries->Eof(); entries->Next())
      held[entries->Fields()[0].AsString()].push_back(entries->Fields()[1].AsInteger());
    for (const auto& [run, payments] : held) {
      if (!stored_and_unwritten(runs, run, receipts)) continue;
      data::company_query(std::string("DELETE FROM ") + runs.entries + " WHERE (nummer=" +
                          vdr::sql_string_literal(run) + ") AND (referenz IN (" + number_list(payments) + "))")
          ->ExecSQL();
      // Payments 12 and 15 of one run give "Zahlungen 12, 15"; a single one gives "Zahlung 12".
      told += "\r\nLauf " + run + ": " + (payments.size() == 1 ? "Zahlung " : "Zahlungen ") + number_list(payments);
    }
  }
  if (told.empty()) return {};
  refresh_view("DTA");
  refresh_view("SEPA_E");
  return "Diese Zahlungen gehörten zu gespeicherten Läufen, deren Datei nicht erzeugt wurde, und gehören jetzt "
         "zum Lauf " + Nummer + ":" + told;
}

std::string TC1Rules::getinhaber(int ku, const std::string& bankkonto) { return holder(ku, "Konto", bankkonto); }

std::string TC1Rules::getinhabersepa(int ku, const std::string& iban) { return holder(ku, "IBAN", iban); }

// A missing party and a blank number both give "N.N.", so the purpose text has no hole after "Ku".
std::string TC1Rules::geteigkundennr(int ku) {
  const std::string own = KK.FindKey({TVariant(ku)}) ? KK.FieldByName("EigKundennummer").AsString() : std::string();
  return own.empty() ? "N.N." : own;
}

// Just the exact text TRUE counts, in capitals.
bool TC1Rules::drnf() { return geteinstellungstr(setting_printer_dialog, 0, Now()) == "TRUE"; }

// Builds the purpose from the invoices a receipt pays. VKZ can hold several rows with the same
// receipt number, one per invoice, and each adds its part. A receipt without rows yields just the
// "Ku" part with the customer number.
std::string TC1Rules::customer_purpose(int receipt, int kunde, purpose_style style) {
  std::string purpose = "Ku " + IntToStr(kunde) + " ";
  if (!VKZ.FindKey({TVariant(receipt)})) return purpose;
  for (; !VKZ.Eof() && VKZ.FieldByName("Nr").AsInteger() == receipt; VKZ.Next()) {
    const auto invoice = data::company_query("SELECT vorgang, datum FROM vkrech WHERE nr=" +
                                             number(VKZ.FieldByName("Rechnung").AsInteger()));
    invoice->Open();
    // An invoice that is not found is passed over; the others of the receipt still appear.
    if (invoice->Eof()) continue;
    // With invoice 12, operation 7 and offsets of 5000 and 300 the text is "5012-307".
    const std::string shown = IntToStr(VKZ.FieldByName("Rechnung").AsInteger() + getOffset(offset_invoice)) + "-" +
                              IntToStr(invoice->Fields()[0].AsInteger() + getOffset(offset_operation));
    const std::string dated = " v." + datetostring(invoice->Fields()[1].AsDateTime());
    // The styles differ in the spelling of "Re", in the blank that closes each invoice and, for
    // foreign cheques, in leaving out the date.
    switch (style) {
      case purpose_style::sepa: purpose += "Re " + shown + dated; break;
      case purpose_style::dtaus:
      case purpose_style::cheque_domestic: purpose += "RE " + shown + dated + " "; break;
      case purpose_style::cheque_foreign: purpose += "RE " + shown; break;
    }
  }
  return purpose;
}

// Uses the supplier's own invoice number, not ours. The caller passes the word before it with its
// blank. Without an invoice just the "Ku" part is returned.
std::string TC1Rules::supplier_purpose(int rechnung, int lieferant, const char* re) {
  std::string purpose = "Ku " + geteigkundennr(lieferant) + " ";
  const auto invoice = data::company_query("SELECT rechnung, datum FROM ekrech WHERE nr=" + number(rechnung));
  invoice->Open();
  if (invoice->Eof()) return purpose;
  const std::string theirs = invoice->Fields()[0].AsString();
  // The prefix built so far is dropped here: a 13-character number is returned with nothing around
  // it.
  if (Length(theirs) == static_cast<int>(payment_reference_length)) return theirs;
  return purpose + re + theirs + " v." + datetostring(invoice->Fields()[1].AsDateTime());
}

// Fills the entries of one run and returns how many were made. art chooses the table of payments,
// internart the payment kind within it. Any other art makes no entries but still clears those
// stored under Nummer. The payments are not marked as exported here, so making the run again finds
// them once more.
int TC1Rules::makeSEPA(const std::string& Nummer, int art, TDateTime bis, int internart, bool max90,
                       const std::string& bula, bool) {
  // Clearing the old entries, writing the new ones and taking payments from other runs belong
  // together and are committed as one.
  data::write_transaction transaction(transaction_database());
  remove_entries(SEPA_E, Nummer);
  int made = 0;
  std::vector<int> taken;
  const auto append = [&](int referenz, const std::string& inhaber, const std::string& iban, const std::string& bic,
                          double betrag, const std::string& verwendung, int fibu, const std::string& mref,
                          TDateTime faellig, TDateTime signdat, int mart) {
    SEPA_E.Append();
    SEPA_E.FieldByName("Nummer").SetAsString(Nummer);
    SEPA_E.FieldByName("Referenz").SetAsInteger(referenz);
    SEPA_E.FieldByName("PN").SetAsInteger(0);
    set_text(SEPA_E, "Inhaber", inhaber);
    set_text(SEPA_E, "IBAN", iban);
    set_text(SEPA_E, "BIC", bic);
    SEPA_E.FieldByName("Betrag").SetAsFloat(betrag);
    SEPA_E.FieldByName("Verwendung").SetAsString(verwendung);
    SEPA_E.FieldByName("FiBu").SetAsInteger(fibu);
    SEPA_E.FieldByName("MRef").SetAsString(mref);
    SEPA_E.FieldByName("Faellig").SetAsDateTime(faellig);
    // Transfers pass 0, and the field then stays unset instead of holding day zero of the
    // calendar.
    if (signdat > 0) SEPA_E.FieldByName("SignDat").SetAsDateTime(signdat);
    SEPA_E.FieldByName("MArt").SetAsInteger(mart);
    SEPA_E.Post();
    // The references are collected for take_over_payments, which needs them all at once.
    taken.push_back(referenz);
    ++made;
  };
  // Asked before each payment is looked at. Payments that are skipped do not use up the limit, and
  // what does not fit stays open for a later run.
  const auto full = [&] { return max90 && made >= entries_at_most; };
  if (art == run_core_debit || art == run_business_debit) {
    for (VKZST.First(); !VKZST.Eof() && !full(); VKZST.Next()) {
      // A payment dated exactly bis is still taken.
      if (!not_exported(VKZST) || VKZST.FieldByName("Art").AsInteger() != internart ||
          VKZST.FieldByName("Datum").AsDateTime() > bis)
        continue;
      // Declared inside the loop so that no mandate data of the previous payment can carry over.
      std::string mref;
      TDateTime mdat = 0, fdat = 0;
      int mart = 0;
      // A payment without a single mandate of that number stays for a
      // later run.
      if (!getmandatdata(0, VKZST.FieldByName("ZMMandat").AsInteger(), VKZST.FieldByName("Datum").AsDateTime(), bula,
                         mref, mdat, fdat, mart))
        continue;
      // States below 10 belong to core debits and states above 10 to business debits. State 3
      // passes in run 5 and is skipped in run 15; 11 is the reverse, and 10 fits neither.
      if (art == run_core_debit ? mart >= 10 : mart <= 10) continue;
      const int kunde = VKZST.FieldByName("Kunde").AsInteger();
      const std::string iban = VKZST.FieldByName("ZMiban").AsString();
      // IBAN and BIC are those stored with the payment, and the holder is looked up for that same
      // IBAN. The lookups move KBK, KK and VKZ but not VKZST, on which the loop depends.
      append(VKZST.FieldByName("Nr").AsInteger(), getinhabersepa(kunde, iban), iban,
             VKZST.FieldByName("ZMbic").AsString(), VKZST.FieldByName("Betrag").AsFloat(),
             customer_purpose(VKZST.FieldByName("Nr").AsInteger(), kunde, purpose_style::sepa), kunde, mref, fdat,
             mdat, mart);
    }
  } else if (art == run_transfer) {
    // Tomorrow at midnight: floor drops the time of day, so 45296.6 gives 45297.
    const TDateTime earliest = std::floor(Now() + 1);
    for (EKZ.First(); !EKZ.Eof() && !full(); EKZ.Next()) {
      if (!not_exported(EKZ) || EKZ.FieldByName("Art").AsInteger() != internart ||
          EKZ.FieldByName("Faellig").AsDateTime() > bis)
        continue;
      const int lieferant = EKZ.FieldByName("Lieferant").AsInteger();
      // Unlike a receipt, a supplier payment takes its bank data from the supplier, as they stand
      // when the run is made.
      const std::string iban = getbankiban(lieferant, false);
      const TDateTime faellig = EKZ.FieldByName("Faellig").AsDateTime();
      // A due date less than a full day ahead is raised to tomorrow; later ones stay. With now at
      // 45296.6, a date of 45290 becomes 45297 and 45299 is kept. The two zeros at the end say
      // that a transfer has no mandate.
      append(EKZ.FieldByName("Nr").AsInteger(), getinhabersepa(lieferant, iban), iban, getbankbic(lieferant, false),
             EKZ.FieldByName("Zahlung").AsFloat(),
             supplier_purpose(EKZ.FieldByName("Rechnung").AsInteger(), lieferant, "Re "), lieferant, std::string(),
             faellig < Now() + 1 ? earliest : faellig, 0, 0);
    }
  }
  // Before the commit, so that a payment's new entry and the loss of its old one are stored
  // together.
  const std::string moved = take_over_payments(Nummer, art != run_transfer, taken);
  transaction.commit();
  refresh_view("SEPA_E");
  // Shown after the commit, so that it reports moves already stored and no transaction stays open
  // while the user reads it.
  if (!moved.empty()) data::show_user_message(moved);
  return made;
}

// Works as makeSEPA does, but with account number and bank code in place of IBAN and BIC. It knows
// one kind of debit, asks for no mandate and stores no due date in the entries. An art other than
// debit or transfer leaves the run empty.
int TC1Rules::makeDTA(const std::string& Nummer, int art, TDateTime bis, int internart, bool max90) {
  data::write_transaction transaction(transaction_database());
  remove_entries(DTA, Nummer);
  int made = 0;
  std::vector<int> taken;
  const auto append = [&](int referenz, const std::string& inhaber, const std::string& konto, const std::string& blz,
                          double betrag, const std::string& verwendung, int fibu) {
    DTA.Append();
    DTA.FieldByName("Nummer").SetAsString(Nummer);
    DTA.FieldByName("Referenz").SetAsInteger(referenz);
    DTA.FieldByName("PN").SetAsInteger(0);
    // Holder and purpose are stored in capitals, whatever the spelling in the master data.
    set_text(DTA, "Inhaber", upstr(inhaber));
    set_text(DTA, "Konto", konto);
    set_text(DTA, "BLZ", blz);
    DTA.FieldByName("Betrag").SetAsFloat(betrag);
    set_text(DTA, "Verwendung", upstr(verwendung));
    DTA.FieldByName("FiBu").SetAsInteger(fibu);
    DTA.Post();
    taken.push_back(referenz);
    ++made;
  };
  const auto full = [&] { return max90 && made >= entries_at_most; };
  if (art == run_core_debit) {
    for (VKZST.First(); !VKZST.Eof() && !full(); VKZST.Next()) {
      if (!not_exported(VKZST) || VKZST.FieldByName("Art").AsInteger() != internart ||
          VKZST.FieldByName("Datum").AsDateTime() > bis)
        continue;
      const int kunde = VKZST.FieldByName("Kunde").AsInteger();
      const std::string konto = VKZST.FieldByName("ZMkto").AsString();
      // Account and bank code come from the receipt itself, and the holder is the one belonging to
      // that account.
      append(VKZST.FieldByName("Nr").AsInteger(), getinhaber(kunde, konto), konto,
             VKZST.FieldByName("ZMbank").AsString(), VKZST.FieldByName("Betrag").AsFloat(),
             customer_purpose(VKZST.FieldByName("Nr").AsInteger(), kunde, purpose_style::dtaus), kunde);
    }
  } else if (art == run_transfer) {
    for (EKZ.First(); !EKZ.Eof() && !full(); EKZ.Next()) {
      if (!not_exported(EKZ) || EKZ.FieldByName("Art").AsInteger() != internart ||
          EKZ.FieldByName("Faellig").AsDateTime() > bis)
        continue;
      const int lieferant = EKZ.FieldByName("Lieferant").AsInteger();
      const std::string konto = getbankkonto(lieferant);
      append(EKZ.FieldByName("Nr").AsInteger(), getinhaber(lieferant, konto), konto, getBankBLZ(lieferant),
             EKZ.FieldByName("Zahlung").AsFloat(),
             supplier_purpose(EKZ.FieldByName("Rechnung").AsInteger(), lieferant, "RE "), lieferant);
    }
  }
  // The flag can be this simple because for any other art but a transfer the list is empty and
  // nothing is looked up.
  const std::string moved = take_over_payments(Nummer, art == run_core_debit, taken);
  transaction.commit();
  refresh_view("DTA");
  if (!moved.empty()) data::show_user_message(moved);
  return made;
}

// Collects the open cheque receipts, domestic or foreign. There is no closing date and no limit on
// the number, and entries of other cheque runs are left as they are.
int TC1Rules::makeDSE(const std::string& Nummer, int art) {
  data::write_transaction transaction(transaction_database());
  remove_entries(DSE, Nummer);
  int made = 0;
  if (art == run_cheque_domestic || art == run_cheque_foreign) {
    for (VKZST.First(); !VKZST.Eof(); VKZST.Next()) {
      const std::string bank = VKZST.FieldByName("ZMbank").AsString();
      // Both sides are truth values: a domestic run wants isblz to be true, a foreign run wants it
      // false, so a cheque fits just one of them.
      if (!not_exported(VKZST) || VKZST.FieldByName("Art").AsInteger() != receipt_cheque ||
          isblz(bank) != (art == run_cheque_domestic))
        continue;
      const int nr = VKZST.FieldByName("Nr").AsInteger();
      const int kunde = VKZST.FieldByName("Kunde").AsInteger();
      DSE.Append();
      DSE.FieldByName("Nummer").SetAsString(Nummer);
      DSE.FieldByName("Referenz").SetAsInteger(nr);
      DSE.FieldByName("PN").SetAsInteger(0);
      set_text(DSE, "Bank", bank);
      set_text(DSE, "Konto", VKZST.FieldByName("ZMkto").AsString());
      DSE.FieldByName("Betrag").SetAsFloat(VKZST.FieldByName("Betrag").AsFloat());
      set_text(DSE, "Verwendung",
               upstr(customer_purpose(nr, kunde,
                                      art == run_cheque_domestic ? purpose_style::cheque_domestic
                                                                 : purpose_style::cheque_foreign)));
      DSE.FieldByName("FiBu").SetAsInteger(kunde);
      set_text(DSE, "SNr", VKZST.FieldByName("ZMnr").AsString());
      DSE.Post();
      ++made;
    }
  }
  transaction.commit();
  refresh_view("DSE");
  return made;
}

// One run takes transfers and cheques of both banks together and keeps them apart by the Art of
// the entry.
int TC1Rules::makeDZL(const std::string& Nummer, TDateTime bis) {
  data::write_transaction transaction(transaction_database());
  remove_entries(DZL, Nummer);
  int made = 0;
  for (EKZ.First(); !EKZ.Eof(); EKZ.Next()) {
    const int kind = EKZ.FieldByName("Art").AsInteger();
    int dzl_art = 0;
    switch (kind) {
      case transfer_bank1: dzl_art = 1; break;
      case cheque_bank1: dzl_art = 2; break;
      case transfer_bank2: dzl_art = 3; break;
      case cheque_bank2: dzl_art = 4; break;
      // Inside the switch, continue goes on with the for loop: the next payment is read and no
      // entry is made.
      default: continue;
    }
    if (!not_exported(EKZ) || EKZ.FieldByName("Faellig").AsDateTime() > bis) continue;
    const int lieferant = EKZ.FieldByName("Lieferant").AsInteger();
    DZL.Append();
    DZL.FieldByName("Nummer").SetAsString(Nummer);
    DZL.FieldByName("Art").SetAsInteger(dzl_art);
    DZL.FieldByName("Referenz").SetAsInteger(EKZ.FieldByName("Nr").AsInteger());
    DZL.FieldByName("PN").SetAsInteger(0);
    // Cheque entries leave Bank and Konto unset, as the supplier's account plays no part in them.
    if (kind == transfer_bank1 || kind == transfer_bank2) {
      const std::string blz = getBankBLZ(lieferant);
      // A missing bank code does not drop the payment: the entry is made with a request to the
      // user in its place.
      set_text(DZL, "Bank", blz.empty() ? no_bank : blz);
      set_text(DZL, "Konto", getbankkonto(lieferant));
    }
    DZL.FieldByName("Betrag").SetAsFloat(EKZ.FieldByName("Zahlung").AsFloat());
    set_text(DZL, "Verwendung", upstr(supplier_purpose(EKZ.FieldByName("Rechnung").AsInteger(), lieferant, "Re ")));
    DZL.FieldByName("FiBu").SetAsInteger(lieferant);
    DZL.Post();
    ++made;
  }
  transaction.commit();
  refresh_view("DZL");
  return made;
}

// Returns the configured folder plus the two-digit company slot, without a closing slash.
// "D:/out/" with slot 3 gives "D:/out/03". A setting of just "/" is stripped to nothing and so
// counts as not set.
std::string TC1Rules::company_folder(int setting) {
  std::string folder = geteinstellungstr(setting, 0, Now());
  while (!folder.empty() && (folder.back() == '/' || folder.back() == '\\')) folder.pop_back();
  // No folder set would put the files at the root of the file system: they
  // go beside the company's working files instead.
  if (folder.empty()) folder = getaliaspath();
  folder += "/" + Format("%.2d", {company_slot()});
  // Made here without changing the working directory, which the helper
  // that makes folders for the dialogs does.
  std::error_code failed;
  // With the error code passed in, a failure does not throw. The path is returned all the same, so
  // the caller must expect that the folder may be missing when it writes there.
  std::filesystem::create_directories(folder, failed);
  return folder;
}

std::string TC1Rules::getpdfpath() { return company_folder(setting_pdf_folder); }

std::string TC1Rules::getzvpath() { return company_folder(setting_payment_folder); }

std::string TC1Rules::getqm17path() { return company_folder(setting_export_folder); }
