// The dunning list and what the dunning letters ask for: text blocks of the
// stages, default interest, deadlines, and the account and mandate of a
// returned debit.

#include <algorithm>
#include <array>
#include <cmath>

#include "app/data/CompanyData.h"
#include "app/data/UserMessage.h"
#include "app/data/WriteTransaction.h"
#include "app/rules/C1Rules.h"
#include "engine/access/VDRQuery.h"
#include "engine/sql/parse/VDRSQLQuote.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/StringList.h"

namespace {

// Less than this left open counts as settled.
constexpr double settled_below = 0.5;
// A purchase invoice is open while more than this is left of its claim;
// the limit allows for the rounding noise of the difference.
constexpr double purchase_open = 0.004 + 1e-9;
// Kind of the receipt of an offsetting, and of the supplier payment.
constexpr int receipt_offsetting = 6;
constexpr int supplier_payment_offsetting = 5;
// Settings: the interest rule and the dated base interest rate.
constexpr int interest_rule = 35;
constexpr int base_rate = 49;
// Selects the number offset that getauftragfromrechnung adds to an operation.
constexpr int document_kind_invoice_operation = 75;
// Points above the base rate: for everyone, and further for businesses.
constexpr double points_everyone = 0.05;
// Rates are fractions: a business pays 0.05 + 0.03 = 0.08 above the base rate, a consumer 0.05.
constexpr double points_business = 0.03;
// The value of Status in KK that marks a consumer; other values are treated as a business.
constexpr int consumer = 1;
// Stored as the text of a block that getmahntext has to create, and returned in its place.
constexpr const char* empty_block = "(LEER)";

// The names of the two MAHN fields of one stage: the day its letter was sent and the amount it
// asks for.
struct dunning_stage {
  const char* date;
  const char* amount;
};
// The stages in order; a stage counts as sent when its date is above 0.
constexpr std::array<dunning_stage, 4> stages{
    {{"Edat", "Ebetr"}, {"1Mdat", "1Mbetr"}, {"2Mdat", "2Mbetr"}, {"MBdat", "MBbetr"}}};

// The record has to be in edit mode already, and the caller posts it afterwards.
void add_to(TVDRTable& table, const char* field, double amount) {
  table.FieldByName(field).SetAsFloat(table.FieldByName(field).AsFloat() + amount);
}

}  // namespace

// Gives number and remaining claim of the open invoices of one supplier, by operation and number.
// They are gathered into a list first, so offset_purchase_invoices can change the paid amounts
// while it goes through them.
std::vector<std::pair<int, double>> TC1Rules::open_purchase_invoices(int kunde) {
  std::vector<std::pair<int, double>> open;
  const auto query = data::company_query(
      "SELECT c.nr, c.forderung, c.bezahlt FROM ekrech c, ek b WHERE (b.nr=c.vorgang) AND (b.lieferant=" +
      vdr::sql_integer_literal(kunde) + ") ORDER BY c.vorgang, c.nr");
  for (query->Open(); !query->Eof(); query->Next()) {
    const double left = query->Fields()[1].AsFloat() - query->Fields()[2].AsFloat();
    if (left > purchase_open) open.emplace_back(query->Fields()[0].AsInteger(), left);
  }
  return open;
}

// Returns the index of the last line added, or -1 when nothing is open. Earlier content of the
// list is kept.
int TC1Rules::findopenEKRECH(int kunde, TStrings& list) {
  int last = -1;
  for (const auto& [nr, left] : open_purchase_invoices(kunde)) last = list.Add(IntToStr(nr) + " " + FloatToStr(left));
  return last;
}

// Sets open purchase invoices of the same party off against the sales invoice on which VKRECH
// stands, and returns what is still open of it. With 100 open and purchase invoices of 60 and 70,
// the first takes 60, the second 40, and 0 is returned. Each step writes a receipt, its assignment
// to the sales invoice and a supplier payment, so both sides show the same amount.
double TC1Rules::offset_purchase_invoices(int kunde, double open) {
  const int rechnung = VKRECH.FieldByName("Nr").AsInteger();
  double offset = 0;
  for (const auto& [ekre, left] : open_purchase_invoices(kunde)) {
    if (open <= 0) break;
    const double x = std::min(left, open);
    // Each offsetting has a receipt number of its own, which joins the header in VKZST to its line
    // in VKZ.
    const int receipt = VKgetNextZNr();
    VKZST.Append();
    VKZST.FieldByName("Nr").SetAsInteger(receipt);
    VKZST.FieldByName("Kunde").SetAsInteger(kunde);
    VKZST.FieldByName("Datum").SetAsDateTime(Now());
    VKZST.FieldByName("Art").SetAsInteger(receipt_offsetting);
    VKZST.FieldByName("Betrag").SetAsFloat(x);
    VKZST.FieldByName("Ueberzahlung").SetAsFloat(0);
    VKZST.Post();
    VKZ.Append();
    VKZ.FieldByName("Nr").SetAsInteger(receipt);
    VKZ.FieldByName("Rechnung").SetAsInteger(rechnung);
    VKZ.FieldByName("Betraggezahlt").SetAsFloat(x);
    VKZ.FieldByName("Betragskonto").SetAsFloat(0);
    VKZ.FieldByName("Betragangerechnet").SetAsFloat(x);
    VKZ.Post();
    EKZ.Append();
    EKZ.FieldByName("Rechnung").SetAsInteger(ekre);
    EKZ.FieldByName("Lieferant").SetAsInteger(kunde);
    EKZ.FieldByName("Forderung").SetAsFloat(x);
    EKZ.FieldByName("Skonto").SetAsFloat(0);
    EKZ.FieldByName("Zahlung").SetAsFloat(x);
    EKZ.FieldByName("Art").SetAsInteger(supplier_payment_offsetting);
    EKZ.FieldByName("Datum").SetAsDateTime(Now());
    EKZ.FieldByName("Faellig").SetAsDateTime(Now());
    EKZ.Post();
    // EKRECH is searched by operation and invoice number together, so the operation has to be
    // found first.
    const auto found = data::company_query("SELECT vorgang FROM ekrech WHERE nr=" + vdr::sql_integer_literal(ekre));
    found->Open();
    if (!found->Eof() && EKRECH.FindKey({TVariant(found->Fields()[0].AsInteger()), TVariant(ekre)})) {
      EKRECH.Edit();
      add_to(EKRECH, "Bezahlt", x);
      EKRECH.Post();
    }
    offset += x;
    open -= x;
  }
  // The sales invoice is changed once, by the sum of all steps, and not touched when nothing was
  // offset.
  if (offset > 0) {
    VKRECH.Edit();
    add_to(VKRECH, "Bezahlt", offset);
    VKRECH.Post();
  }
  return open;
}

// Brings the dunning row of the invoice on which VKRECH stands up to the date dat. Invoices not
// yet due or settled drop out first, then a possible offsetting lowers the open amount, then the
// customer's conditions decide, and only after that a row is changed or added.
void TC1Rules::dun_invoice(TDateTime dat) {
  const int re = VKRECH.FieldByName("Nr").AsInteger();
  const TDateTime faellig = VKRECH.FieldByName("Faellig").AsDateTime();
  // The paid amount is deducted whichever sign it is stored with.
  double open = VKRECH.FieldByName("Forderung").AsFloat() - std::fabs(VKRECH.FieldByName("Bezahlt").AsFloat());
  const bool listed = MAHN.FindKey({TVariant(re)});
  if (faellig > dat || open <= settled_below) {
    // A row stays once a reminder was sent: the letters refer to it.
    if (listed && MAHN.FieldByName("Edat").AsDateTime() < 1) MAHN.Delete();
    return;
  }
  if (!VK.FindKey({TVariant(VKRECH.FieldByName("Vorgang").AsInteger())})) return;
  const int kunde = VK.FieldByName("Kunde").AsInteger();
  if (!KK.FindKey({TVariant(kunde)})) return;
  // Only a balance below the open amount of this invoice leads to offsetting. KK is searched again
  // afterwards, so that the conditions below are read from this customer's record whatever the
  // postings did to it.
  if (KK.FieldByName("Saldo").AsFloat() < open) {
    open = offset_purchase_invoices(kunde, open);
    if (!KK.FindKey({TVariant(kunde)})) return;
  }
  // A Mahnkondition other than 0 keeps the customer out of dunning. Otherwise the days of grace
  // must have passed: due on the 1st with 7 days of grace, the invoice is dunned from the 8th on.
  if (KK.FieldByName("Mahnkondition").AsInteger() != 0 || dat - faellig < KK.FieldByName("Mahnkarenz").AsInteger())
    return;
  const double abstand = KK.FieldByName("Mahnabstand").AsInteger();
  if (MAHN.FindKey({TVariant(re)})) {
    MAHN.Edit();
    bool due = false;
    // An invoice the offsetting settled gets no further stage.
    if (open >= settled_below) {
      TDateTime previous = 0;
      // Looks for the first stage not yet sent, remembering the date of the one before it. The
      // first stage is due at once, a later one when more than Mahnabstand days have passed: sent
      // on the 1st with a distance of 14, the next is due on the 16th. When all four stages were
      // sent, none is due.
      for (size_t i = 0; i < stages.size(); ++i) {
        if (MAHN.FieldByName(stages[i].date).AsDateTime() > 0) {
          previous = MAHN.FieldByName(stages[i].date).AsDateTime();
          continue;
        }
        due = i == 0 || dat - previous > abstand;
        // Only the amount is entered here. The date stays empty, and the stage counts as not sent
        // until that date is set.
        if (due) MAHN.FieldByName(stages[i].amount).SetAsFloat(open);
        break;
      }
    }
    MAHN.FieldByName("Faellig").SetAsBoolean(due);
    MAHN.FieldByName("Erledigt").SetAsBoolean(open < settled_below);
    MAHN.Post();
  } else if (open > settled_below) {
    // A new row starts with the reminder due at once; Verzug keeps the due date of the invoice as
    // the start of the delay.
    MAHN.Append();
    MAHN.FieldByName("Re").SetAsInteger(re);
    MAHN.FieldByName("Kunde").SetAsInteger(kunde);
    MAHN.FieldByName("Verzug").SetAsDateTime(faellig);
    MAHN.FieldByName("Ebetr").SetAsFloat(open);
    MAHN.FieldByName("Erledigt").SetAsBoolean(false);
    MAHN.FieldByName("Faellig").SetAsBoolean(true);
    MAHN.Post();
  }
}

// Goes through all sales invoices and tells whether the list has a row that is not settled. VKRECH
// drives the loop, so dun_invoice and what it calls must leave it on the same invoice.
bool TC1Rules::makemahnliste(TDateTime dat) {
  // The whole list is one change: one durable commit for thousands of
  // invoices, and a failure leaves the list and every offsetting as before.
  data::write_transaction transaction(transaction_database());
  for (VKRECH.First(); !VKRECH.Eof(); VKRECH.Next()) dun_invoice(dat);
  transaction.commit();
  for (MAHN.First(); !MAHN.Eof(); MAHN.Next())
    if (!MAHN.FieldByName("Erledigt").AsBoolean()) return true;
  return false;
}

// Picks the text block by the stage art; ret, the kind of return, matters only for the first
// stage. Other combinations give an empty text without a message.
std::string TC1Rules::getmahntext(int art, int ret, int spr) {
  const char* name = nullptr;
  const char* usage = nullptr;
  if (art == 1 && ret == 0) name = "Erinnerung", usage = "*32*";
  else if (art == 1 && ret == 4) name = "Scheckretoure", usage = "*31*";
  else if (art == 1 && ret == 5) name = "Lastschriftretoure", usage = "*30*";
  else if (art == 2) name = "1.Mahnung", usage = "*33*";
  else if (art == 3) name = "2.Mahnung", usage = "*34*";
  else return std::string();
  if (ITXT.FindKey({TVariant(std::string(name))})) {
    static constexpr std::array<const char*, 5> languages{"Text", "T2", "T3", "T4", "T5"};
    // Languages 1 to 4 are in T2 to T5, so spr 2 reads T3. A number outside this range falls back
    // to the main text.
    return ITXT.FieldByName(languages[spr >= 1 && spr <= 4 ? spr : 0]).AsString();
  }
  data::show_user_error(std::string("Der Textbaustein für ") + name +
                        " ist nicht vorhanden. Bitte wählen Sie Einstellungen - Textbausteine und definieren einen "
                        "Text für " + name + "!");
  // The missing block is created with a placeholder, so that there is a row to fill in and later
  // calls find it.
  ITXT.Append();
  ITXT.FieldByName("Name").SetAsString(name);
  ITXT.FieldByName("Verwendung").SetAsString(usage);
  ITXT.FieldByName("Text").SetAsString(empty_block);
  ITXT.Post();
  return empty_block;
}

// Simple interest on Betrag for a number of days, with zinssatz set to the yearly rate as a
// fraction. The setting chooses the rule: 0 means no interest, 1 the base rate plus points, 2 the
// customer's own rate, and another value is itself the rate. At 0.08, 1000 for 73 days gives 73 *
// 1000 * 0.08 / 365 = 16.
double TC1Rules::getzinsen(int kunde, int tage, double Betrag, double& zinssatz) {
  zinssatz = 0;
  const double rule = StrToFloat(geteinstellungstr(interest_rule, 0, Now()));
  // The setting is a decimal number, so it is compared within a tolerance and not for equality.
  if (std::fabs(rule) < 0.004) return 0;
  if (std::fabs(rule - 2) < 0.004) {
    if (!KK.FindKey({TVariant(kunde)})) return 0;
    zinssatz = KK.FieldByName("Zinsen").AsFloat();
    return tage * Betrag * zinssatz / 365;
  }
  if (std::fabs(rule - 1) >= 0.004) {
    zinssatz = rule;
    return tage * Betrag * rule / 365;
  }
  if (!KK.FindKey({TVariant(kunde)})) return 0;
  const double points = points_everyone + (KK.FieldByName("Status").AsInteger() != consumer ? points_business : 0);
  const auto rate_on = [&](TDateTime d) { return StrToFloat(geteinstellungstr(base_rate, 0, d)) + points; };
  const TDateTime now = Now();
  const int this_year = YearOf(now);
  double interest = 0;
  // Days still to be charged. It caps the length of a slice and ends the loop; with tage at 0 or
  // below no slice is counted and the interest is 0.
  int rest = tage;
  // Half-year slices back from today, each at the base rate valid at its
  // start; whole days are counted off with halves rounded to even.
  for (int count = 0; rest > 0; ++count) {
    const TDateTime july = EncodeDate(this_year - count, 7, 1);
    const TDateTime january = EncodeDate(this_year - count, 1, 1);
    double d = now - july + 1;
    if (d > 0) {
      d = std::min(d, static_cast<double>(rest));
      interest += d * Betrag * rate_on(july) / 365;
      rest -= static_cast<int>(std::lrint(d));
    }
    if (rest > 0) {
      d = std::min(july - january, static_cast<double>(rest));
      interest += d * Betrag * rate_on(january) / 365;
      rest -= static_cast<int>(std::lrint(d));
    }
  }
  // Several rates may have been used, so the one reported is worked back from the result: 20
  // interest on 1000 for 73 days is 20 * 365 / 1000 / 73 = 0.10. The test keeps zero days or a
  // zero amount out of the division.
  if (tage != 0 && Betrag != 0) zinssatz = interest * 365 / Betrag / tage;
  return interest;
}

// The deadline is dat plus the customer's dunning distance in days; for an unknown customer it is
// the present moment, without regard to dat.
TDateTime TC1Rules::getletztefrist(int kunde, TDateTime dat) {
  return KK.FindKey({TVariant(kunde)}) ? dat + KK.FieldByName("Mahnabstand").AsInteger() : Now();
}

// An unknown invoice gives the present moment, so the result alone does not tell whether it was
// found.
TDateTime TC1Rules::getredat(int nr) {
  const auto query = data::company_query("SELECT datum FROM vkrech WHERE nr=" + vdr::sql_integer_literal(nr));
  query->Open();
  return query->Eof() ? Now() : query->Fields()[0].AsDateTime();
}

// The operation number is shifted by the offset of its document kind. An unknown invoice gives a
// plain 0, without the offset.
int TC1Rules::getauftragfromrechnung(int re) {
  const auto query = data::company_query("SELECT vorgang FROM vkrech WHERE nr=" + vdr::sql_integer_literal(re));
  query->Open();
  return query->Eof() ? 0 : query->Fields()[0].AsInteger() + getOffset(document_kind_invoice_operation);
}

// Here and in the two methods below, nr is the number of a payment receipt in VKZST, not of an
// invoice. An unknown receipt gives an empty text without the word IBAN.
std::string TC1Rules::mahngetkundebank(int nr) {
  return VKZST.FindKey({TVariant(nr)}) ? "IBAN " + VKZST.FieldByName("ZMiban").AsString() : std::string();
}

std::string TC1Rules::mahngetkundemandat(int nr) {
  return VKZST.FindKey({TVariant(nr)}) ? getbankmandat(VKZST.FieldByName("ZMMandat").AsInteger()) : std::string();
}

std::string TC1Rules::mahngetkundemandatdatum(int nr) {
  if (!VKZST.FindKey({TVariant(nr)})) return std::string();
  return DateToStr(getbankmandatdatum(VKZST.FieldByName("ZMMandat").AsInteger()));
}
