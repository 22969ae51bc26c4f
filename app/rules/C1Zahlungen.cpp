// Payment and shipping methods, and the payment-terms texts of sales and
// purchase documents with their variables filled in.

#include <functional>

#include "app/data/D1_.h"
#include "app/rules/C1Rules.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Strings.h"

namespace {

constexpr int sepa_creditor_id_setting = 175;
constexpr int preferred_debit_method_setting = 178;
// Bank 1 and 2 of the firm: account number, bank code, bank name.
constexpr int bank1_settings[] = {10, 11, 12};
constexpr int bank2_settings[] = {15, 16, 17};
// The sentence pieces of offsetting in the language table.
constexpr int offset_phrases = 5;
// A debit for an invoice dated today is sent the same day until this hour.
constexpr int debit_cut_off_hour = 15;
// A smaller offset, such as 0.05, adds no sentence to the payment text.
constexpr double least_offset = 0.09;

// The flags that make a method something other than payment on invoice.
constexpr const char* payment_kind_flags[] = {"Scheck", "Kreditkarte", "Einzug", "Bar", "PostNN", "NN"};

bool paid_on_invoice(TVDRTable& iza) {
  for (const char* flag : payment_kind_flags)
    if (iza.FieldByName(flag).AsBoolean()) return false;
  return true;
}

// A method with both flags set does not count as plain; VKgetZAezwm finds that one.
bool plain_direct_debit(TVDRTable& iza) {
  return iza.FieldByName("Einzug").AsBoolean() && !iza.FieldByName("EinzugWM").AsBoolean();
}

// The Index of the first method in key order that matches; 0 when none.
int first_method(TVDRTable& iza, const std::function<bool(TVDRTable&)>& matches) {
  for (iza.First(); !iza.Eof(); iza.Next())
    if (matches(iza)) return iza.FieldByName("Index").AsInteger();
  return 0;
}

// Replaces every occurrence; the value is worked out only when the
// variable is there, as most of them read the customer's bank data.
void fill_all(std::string& s, const char* variable, const std::function<std::string()>& value) {
  if (s.find(variable) != std::string::npos) s = StringReplace(s, variable, value(), rfReplaceAll);
}

// Unlike fill_all this replaces only the first occurrence, and the value is worked out even if the
// variable is absent.
void fill_first(std::string& s, const char* variable, const std::string& value) {
  s = StringReplace(s, variable, value, 0);
}

// Discounts are stored as fractions: 0.02 prints as 2%.
std::string percent_text(double fraction) { return FloatToStr(fraction * 100) + "%"; }

// A mandate without a signing date prints nothing rather than the zero date.
std::string short_date_or_empty(TDateTime d) { return d < 1 ? std::string() : DateToStr(d); }

// The days of bank working days before the earliest debit, by mandate
// kind; -1 for a kind without a rule.
int debit_lead_days(int kind) {
  switch (kind) {
    case 1: case 3: case 5: return 6;
    case 4: return 3;
    case 11: case 13: case 14: return 2;
    default: return -1;
  }
}

// The name is the third setting but is printed before the bank code: for bank 1 the order in the
// text is setting 10, 12, 11.
std::string bank_line(TC1& c1, const int (&settings)[3]) {
  auto setting = [&](int art) { return c1.geteinstellungstr(art, 0, Now()); };
  return "Nr. " + setting(settings[0]) + " bei der " + setting(settings[2]) + " (BLZ " + setting(settings[1]) + ")";
}

}  // namespace

// spr selects both language and text: 1 to 5 read the first text, 11 to 15 the second, so 3 reads
// T3_1 and 13 reads T3_2. Any other value, an unknown method or an empty field gives a single
// blank, never an empty string.
std::string TC1Rules::getZATextInhalt(int za, int spr) {
  static constexpr const char* first_texts[] = {"Text", "T2_1", "T3_1", "T4_1", "T5_1"};
  static constexpr const char* second_texts[] = {"Text2", "T2_2", "T3_2", "T4_2", "T5_2"};
  const char* field = nullptr;
  if (spr >= 1 && spr <= 5) field = first_texts[spr - 1];
  if (spr >= 11 && spr <= 15) field = second_texts[spr - 11];
  if (!field || !IZA.FindKey({TVariant(za)})) return " ";
  const std::string text = IZA.FieldByName(field).AsString();
  return text.empty() ? " " : text;
}

// Fills the variables by plain text search, so a name contained in a longer one must be replaced
// after it. fae starts as the invoice date and moves only if the text mentions the term. An
// unknown operation or payment method returns the text unfilled.
std::string TC1Rules::VKZWFillIn(bool ausgang, std::string s, int vg, TDateTime RDat, double rbetrag, TDateTime& fae,
                                 double verrechnung, int spr) {
  const TDateTime now = Now();
  // An invoice dated today counts from today at 14:59 and from tomorrow at 15:00. Invoices of any
  // other date count from the day after.
  const TDateTime debit_base =
      DateOf(RDat) == DateOf(now) && HourOf(now) < debit_cut_off_hour ? RDat : RDat + 1;
  fae = RDat;
  if (!VK.FindKey({TVariant(vg)})) return s;
  const int kunde = VK.FieldByName("Kunde").AsInteger();
  if (!IZA.FindKey({TVariant(VK.FieldByName("Zahlungsart").AsInteger())})) return s;
  const int frist = IZA.FieldByName("Frist").AsInteger();
  const double skonto1 = IZA.FieldByName("Skonto1").AsFloat();
  const double skonto2 = IZA.FieldByName("Skonto2").AsFloat();
  const int skontofrist1 = IZA.FieldByName("Skontofrist1").AsInteger();
  const int skontofrist2 = IZA.FieldByName("Skontofrist2").AsInteger();

  if (verrechnung > least_offset) {
    auto phrase = [&](int n) { return getstring(spr, offset_phrases, n); };
    // The offset covers the whole amount, so nothing is left to pay: the payment text is dropped
    // for the offset sentence, and fae stays the invoice date.
    if (gleich(rbetrag, verrechnung)) return phrase(1) + " " + phrase(ausgang ? 2 : 5) + ". ";
    s = formfloat(verrechnung, RDat) + " " + phrase(ausgang ? 2 : 6) + ". " + s;
    // A missing phrase reads as a single blank; replacing blanks would
    // scatter phrase 4 through the text.
    const std::string from = phrase(3);
    if (!Trim(from).empty()) s = StringReplace(s, from, phrase(4), rfReplaceAll);
  }
  // Comes before the plain FRIST below, which would otherwise turn FRISTDAT into something like
  // 14DAT.
  if (s.find("FRISTDAT") != std::string::npos) {
    fae = RDat + frist;
    s = StringReplace(s, "FRISTDAT", datetostring(fae), rfReplaceAll);
  }
  const int mandat = getmandat(kunde);
  // Has to precede MANDAT, which would match the start of this name and leave DATUM behind.
  fill_all(s, "MANDATDATUM", [&] { return short_date_or_empty(getbankmandatdatum(mandat)); });
  fill_all(s, "MANDAT", [&] { return getbankmandat(mandat); });
  fill_all(s, "GLID", [&] { return geteinstellungstr(sepa_creditor_id_setting, 0, now); });
  const int lead_days = debit_lead_days(getbankmandatart(mandat));
  // For a mandate kind without a rule the lead time is -1 and SEPADATUM stays in the text as it
  // is.
  if (lead_days >= 0) fill_all(s, "SEPADATUM", [&] { return DateToStr(folgebanktag(debit_base, lead_days, "")); });
  fill_all(s, "KUNDEKONTO", [&] { return getbankkonto(kunde); });
  fill_all(s, "KUNDEIBAN", [&] { return getbankiban(kunde, true); });
  fill_all(s, "KUNDEBANK", [&] { return getBankname(kunde); });
  fill_all(s, "KUNDEBLZ", [&] { return getBankBLZ(kunde); });
  fill_all(s, "KUNDEBIC", [&] { return getbankbic(kunde, true); });
  fill_all(s, "SKONTO1", [&] { return percent_text(skonto1); });
  fill_all(s, "SKONTO2", [&] { return percent_text(skonto2); });
  // The order SFRIST1DAT, SFRIST1 and finally FRIST runs from the longest name to the shortest;
  // the same holds for the second discount.
  fill_all(s, "SFRIST1DAT", [&] { return datetostring(RDat + skontofrist1); });
  fill_all(s, "SFRIST1", [&] { return IntToStr(skontofrist1); });
  fill_all(s, "SFRIST2DAT", [&] { return datetostring(RDat + skontofrist2); });
  fill_all(s, "SFRIST2", [&] { return IntToStr(skontofrist2); });
  // Prints what is still to be paid: 100 with 30 offset gives 70.
  fill_all(s, "BETRAG", [&] { return formfloat(rbetrag - verrechnung, RDat); });
  // Last of all, since FRIST is also part of SFRIST1, SFRIST2 and their DAT forms. By now only the
  // variable itself should match. It sets the due date too, so a text that gives just the number
  // of days still yields fae.
  if (s.find("FRIST") != std::string::npos) {
    fae = RDat + frist;
    s = StringReplace(s, "FRIST", IntToStr(frist), rfReplaceAll);
  }
  return s;
}

void TC1Rules::VKgetzaparams(int za, bool& ezwm, bool& scheck, bool& kk, bool& ez, bool& bar, bool& pnn, bool& nn) {
  ezwm = false;
  EKgetzaparams(za, scheck, kk, ez, bar, pnn, nn);
  if (IZA.FindKey({TVariant(za)})) ezwm = IZA.FieldByName("EinzugWM").AsBoolean();
}

// The pointers are in the order of payment_kind_flags and are matched by index, so both lists must
// be changed together. An unknown method sets every flag to false.
void TC1Rules::EKgetzaparams(int za, bool& scheck, bool& kk, bool& ez, bool& bar, bool& pnn, bool& nn) {
  bool* const flags[] = {&scheck, &kk, &ez, &bar, &pnn, &nn};
  const bool found = IZA.FindKey({TVariant(za)});
  for (size_t i = 0; i < std::size(flags); ++i)
    *flags[i] = found && IZA.FieldByName(payment_kind_flags[i]).AsBoolean();
}

int TC1Rules::VKgetZAre() { return first_method(IZA, paid_on_invoice); }

int TC1Rules::VKgetZAezwm() {
  return first_method(IZA, [](TVDRTable& iza) { return iza.FieldByName("EinzugWM").AsBoolean(); });
}

// The method named in the settings wins only if it is itself a plain direct debit. A name that is
// missing or does not match falls back to the first plain one, and to 0 if there is none.
int TC1Rules::VKgetZAez() {
  const std::string name = geteinstellungstr(preferred_debit_method_setting, 0, Now());
  if (!name.empty()) {
    const int named = first_method(IZA, [&](TVDRTable& iza) {
      return plain_direct_debit(iza) && iza.FieldByName("Name").AsString() == name;
    });
    if (named != 0) return named;
  }
  return first_method(IZA, plain_direct_debit);
}

int TC1Rules::getfirstzahlungsart() {
  IZA.First();
  if (IZA.Eof()) return -1;
  // Read before the search, which moves the table. It is the fallback when no method is paid on
  // invoice; an empty table has already returned -1.
  const int first = IZA.FieldByName("Index").AsInteger();
  const int on_invoice = first_method(IZA, paid_on_invoice);
  return on_invoice != 0 ? on_invoice : first;
}

int TC1Rules::getfirstversandart() {
  IVA.First();
  return IVA.Eof() ? -1 : IVA.FieldByName("Index").AsInteger();
}

// The purchase counterpart of VKZWFillIn, with fewer variables and no due date. Each variable is
// filled once, so a second mention stays as text. The last parameter is not used.
std::string TC1Rules::EKZWFillIn(std::string s, int vg, TDateTime datum, double betrag, bool ohnebetrag, int) {
  if (!EK.FindKey({TVariant(vg)}) || !IZA.FindKey({TVariant(EK.FieldByName("ZA").AsInteger())})) return s;
  fill_first(s, "SKONTO1", percent_text(IZA.FieldByName("Skonto1").AsFloat()));
  fill_first(s, "SKONTO2", percent_text(IZA.FieldByName("Skonto2").AsFloat()));
  fill_first(s, "SFRIST1", IntToStr(IZA.FieldByName("Skontofrist1").AsInteger()));
  fill_first(s, "SFRIST2", IntToStr(IZA.FieldByName("Skontofrist2").AsInteger()));
  // With ohnebetrag the variable is removed rather than left visible in the text.
  fill_first(s, "BETRAG", ohnebetrag ? std::string() : formfloat(betrag, datum));
  // Must follow SFRIST1 and SFRIST2: as only the first match is replaced, an earlier turn could
  // hit the FRIST inside one of those names.
  fill_first(s, "FRIST", IntToStr(IZA.FieldByName("Frist").AsInteger()));
  fill_first(s, "BANK1", bank_line(*this, bank1_settings));
  fill_first(s, "BANK2", bank_line(*this, bank2_settings));
  return s;
}

std::string TC1Rules::getINCOTERM(int va) {
  return IVA.FindKey({TVariant(va)}) ? IVA.FieldByName("Name").AsString() : std::string();
}
