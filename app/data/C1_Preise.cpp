// VAT rates, the tax status of countries and of positions, shipping and
// packaging accounts, discounts of price levels, and the totals of a sales
// operation grouped by VAT rate.

#include <algorithm>
#include <memory>
#include <optional>

#include "app/data/C1_.h"
#include "app/data/CompanyData.h"
#include "app/data/Money.h"
#include "engine/access/VDRQuery.h"
#include "engine/sql/parse/VDRSQLQuote.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Rounding.h"
#include "platform/rtl/Strings.h"

namespace {

// Works out the VAT rate, accounts and discounts that apply to a sale or purchase, and adds up a
// sales operation by tax group. In VKgetGesamt a position's first delivery date picks the
// company's VAT status and the rate, the status tables turn that status with the party and article
// code into a VAT code, and add_position collects net amounts under it. add_shipping and
// data::settle_totals then round the groups and add freight. Groups 1 to 5 hold the codes at
// today's rate, 6 to 10 the same codes at a different rate, 11 taxed freight and 12 untaxed
// shipping. Lookups move table cursors that the methods share, so each table must stand on the
// right record before its fields are read.
constexpr int company_vat_status = 29;
// The price level is added to this number, so level 0 reads setting 65 and level 3 reads setting
// 68.
constexpr int first_discount_setting = 65;

// The rate of the group with the largest net among the codes' groups 0 to
// 10, the lower group on equal nets; group 0 is the untaxed one.
double main_rate_of(const Tgposarray& groups) {
  size_t main = 0;
  for (size_t i = 1; i <= 10; ++i)
    if (groups[i].g > groups[main].g) main = i;
  // Group 0 also wins when no group has a positive net, so an empty operation gets rate 0.
  return main == 0 ? 0 : groups[main].s;
}

// The text of an article key before its first "*": the article master.
std::string master_of(const std::string& artikel) { return artikel.substr(0, artikel.find('*')); }

// Ties a tax group to its account settings. A null shipping_field means that a shipping type
// cannot override the standard account for that group.
struct account_line {
  int group;
  const char* shipping_field;
  int shipping_account, shipping_tax, packaging_account, packaging_tax;
};

constexpr account_line account_lines[] = {
    {0, "F_VKinland", 31, 1031, 41, 1041},  {1, "F_VKegstpfl", 33, 1033, 43, 1043},
    {2, "F_VKegstfrei", 32, 1032, 42, 1042}, {3, "F_VKausland", 34, 1034, 44, 1044},
    {10, nullptr, 61, 1061, 61, 1061},       {11, nullptr, 61, 1061, 61, 1061},
    {12, nullptr, 62, 1062, 62, 1062},       {13, nullptr, 63, 1063, 63, 1063}};

// Returns null for a group without a row, such as 4 to 9; both callers turn that into account 0
// and tax account 0.
const account_line* account_line_of(int g) {
  for (const account_line& line : account_lines)
    if (line.group == g) return &line;
  return nullptr;
}

struct code_and_key {
  int code, key;
};

// Sales: company status 1 and 2, by party class (rows) and article code
// (columns 0 to 7); key -1 leaves code and key as they were.
constexpr code_and_key not_set{-1, -1};
constexpr code_and_key sales_status1[4][8] = {
    {{0, 32833}, {1, 1}, {2, 1}, {1, 1}, {2, 1}, {1, 1}, {1, 1}, {0, 32833}},
    {{0, 32833}, {1, 1}, {1, 1}, {1, 1}, {1, 1}, {1, 1}, {0, 36865}, {0, 32833}},
    {{0, 32897}, {0, 32897}, {0, 32897}, {0, 32897}, {0, 32897}, {0, 32897}, {0, 36865}, {0, 32897}},
    {{0, 32801}, {0, 32801}, {0, 32801}, {0, 32801}, {0, 32801}, {0, 32801}, {0, 32801}, {0, 32801}}};
// Rows 0 and 1 are identical because sales_row sends party 1 to row 0 under this status; keep them
// equal if either is changed.
constexpr code_and_key sales_status2[4][8] = {
    {{0, 32833}, {5, 1}, {5, 1}, {3, 1}, {4, 1}, {5, 1}, not_set, not_set},
    {{0, 32833}, {5, 1}, {5, 1}, {3, 1}, {4, 1}, {5, 1}, not_set, not_set},
    {{0, 32897}, {0, 32897}, {0, 32897}, {0, 32897}, {0, 32897}, {0, 32897}, {0, 36865}, not_set},
    {{0, 32801}, {0, 32801}, {0, 32801}, {0, 32801}, {0, 32801}, {0, 32801}, {0, 32801}, not_set}};

// Row of a party status in the sales tables: 4 and 5 count as 0.
int sales_row(int company_status, int party) {
  switch (party) {
    case 0: case 4: case 5: return 0;
    case 1: return company_status == 2 ? 0 : 1;
    case 2: case 6: return 2;
    case 3: return 3;
    default: return -1;
  }
}

// Purchase codes count 3, 5 and 6 as 1 and 4 as 2; -1 for a code the
// purchase tables do not know.
int purchase_code(int code) {
  switch (code) {
    case 0: case 1: case 2: return code;
    case 3: case 5: case 6: return 1;
    case 4: return 2;
    default: return -1;
  }
}

}  // namespace

// The rate is a fraction, since add_position multiplies by 1 + rate: 19 percent has to be stored
// as 0.19. Code 0 and codes without a setting give 0. The date goes to the settings lookup, so one
// code can have different rates over time.
double TC1::getUstSatz(TDateTime ab, int art) {
  static constexpr std::pair<int, int> rate_settings[] = {{1, 51}, {6, 51}, {2, 52}, {3, 54}, {4, 55}, {5, 56}};
  for (const auto& [code, setting] : rate_settings)
    if (code == art) return StrToFloat(geteinstellungstr(setting, 0, ab));
  return 0;
}

// Status 1 in the country table becomes 2 and status 2 becomes 3. An unknown country gets the same
// 0 as one with another status.
int TC1::getSteuerStatus(const std::string& land) {
  if (!IL.FindKey({TVariant(land)})) return 0;
  switch (IL.FieldByName("Status").AsInteger()) {
    case 1: return 2;
    case 2: return 3;
    default: return 0;
  }
}

// A shipping type that is not in the table counts as taxed.
bool TC1::getVskUst(int art) { return !IVA.FindKey({TVariant(art)}) || IVA.FieldByName("USt-Berechnung").AsBoolean(); }

double TC1::getvskvorgabe(int art) {
  return IVA.FindKey({TVariant(art)}) ? IVA.FieldByName("Kostenvorgabe").AsFloat() : 0;
}

// The tax account in ka always comes from the standard settings; only the shipping account can be
// replaced by the shipping type's own, and there 0 means none is entered. For group 0 without an
// own account the result is setting 2031, with setting 1031 in ka.
int TC1::getVskKonto(int art, int g, int& ka) {
  const account_line* line = account_line_of(g);
  ka = line ? getstandardkonto(line->shipping_tax) : 0;
  if (!line) return 0;
  // The null test has to come first, because the field name is used as a string on the next line.
  if (line->shipping_field && IVA.FindKey({TVariant(art)})) {
    const int own = IVA.FieldByName(line->shipping_field).AsInteger();
    if (own != 0) return own;
  }
  return getstandardkonto(line->shipping_account);
}

int TC1::getVpKonto(int g, int& ka) {
  const account_line* line = account_line_of(g);
  ka = line ? getstandardkonto(line->packaging_tax) : 0;
  return line ? getstandardkonto(line->packaging_account) : 0;
}

// Turns a list of article group numbers into a set. "3 7" gives groups 3 and 7, "OHNE 3 7" gives
// all but these two, and "ALLE" gives all and ignores any numbers beside it. Any non-digit
// separates numbers, so "3-7" means 3 and 7, not a range. Both words must be in capitals.
TWarengruppen TC1::interpretWG(const std::string& text) {
  TWarengruppen groups;
  if (text.empty()) return groups;
  if (text.find("ALLE") != std::string::npos) return groups.set();
  const bool without = text.find("OHNE") != std::string::npos;
  if (without) groups.set();
  for (size_t i = 0; i < text.size();) {
    if (text[i] < '0' || text[i] > '9') {
      ++i;
      continue;
    }
    size_t end = i;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
    // Eighteen digits always fit into 64 bits, so a long run of digits cannot overflow. The
    // default 256 fails the range test below and is dropped.
    const int64_t number = StrToInt64Def(text.substr(i, std::min<size_t>(end - i, 18)), 256);
    if (number <= 255) groups.set(static_cast<size_t>(number), !without);
    i = end;
  }
  return groups;
}

// The setting reads "percent|groups". With "5|1 2" groups 1 and 2 get 0.05 and any other gets 0.
// Without a bar the list is empty, so no group gets a discount.
double TC1::getRabatt(int ps, int wg) {
  const std::string value = geteinstellungstr(first_discount_setting + ps, 0, 0);
  const size_t bar = value.find('|');
  const std::string list = bar == std::string::npos ? std::string() : value.substr(bar + 1);
  // The range test must precede the lookup, since the set has no entry for a group outside 0 to
  // 255.
  if (wg < 0 || wg > 255 || !interpretWG(list).test(static_cast<size_t>(wg))) return 0;
  double percent = 0;
  return TryStrToFloat(value.substr(0, bar), percent) ? percent / 100 : 0;
}

double TC1::getRabatt2(int ps, const std::string& artikel) {
  if (!AST.FindKey({TVariant(master_of(artikel))})) return 0;
  return getRabatt(ps, AST.FieldByName("Warengruppe").AsInteger());
}

// Returns the delivery time only when stock falls short: 10 wanted with 4 in stock puts 6 into
// nichtlieferbar. An unknown article, or one not kept in stock, gives 0 for both.
int TC1::VKgetLieferfrist(const std::string& artikel, double anzahl, double& nichtlieferbar) {
  nichtlieferbar = 0;
  if (!AEI.FindKey({TVariant(master_of(artikel)), TVariant(artikel)}) || !AEI.FieldByName("Lagerartikel").AsBoolean())
    return 0;
  const double bestand = AEI.FieldByName("Bestand").AsFloat();
  if (anzahl <= bestand) return 0;
  nichtlieferbar = anzahl - bestand;
  return AEI.FieldByName("Lieferzeit").AsInteger();
}

// Answers true when the article is not found or the query fails, so only a stored false makes it a
// non-stock article.
bool TC1::lagerartikel(const std::string& s) {
  try {
    const auto query =
        data::company_query("SELECT lagerartikel FROM ast WHERE artikelnummer = " + vdr::sql_string_literal(s));
    query->Open();
    return query->Eof() || query->Fields()[0].AsBoolean();
  } catch (const std::exception&) {
    return true;
  }
}

// Kind 1 is looked up by A and C alone, without B; kind 2 needs all three. Without a match the
// name is "NN" and the surcharge 0.
void TC1::getVarData(int Art, const std::string& A, int B, int C, std::string& namevar, double& vk) {
  const bool found = (Art == 1 && AV1.FindKey({TVariant(A), TVariant(C)})) ||
                     (Art == 2 && AV2.FindKey({TVariant(A), TVariant(B), TVariant(C)}));
  TVDRTable& variants = Art == 1 ? AV1 : AV2;
  namevar = found ? variants.FieldByName("Name").AsString() : "NN";
  vk = found ? variants.FieldByName("VK_Zuschlag").AsFloat() : 0;
}

std::string TC1::getArtikelBeschreibung(const std::string& artikel) {
  return AST.FindKey({TVariant(master_of(artikel))}) ? AST.FieldByName("Beschreibung").AsString() : std::string();
}

// Numbers below 1000 are moved up by 2000, while the tax account numbers from 1000 on are used as
// they are: 31 reads setting 2031, 1031 reads setting 1031.
int TC1::getstandardkonto(int nr) { return geteinstellung(nr < 1000 ? 2000 + nr : nr, 0); }

// Returns the VAT code and puts the booking key into buschl. Status 1, party 0 and article code 2
// give code 2 with key 1. For a combination outside the tables the result is 0 and buschl keeps
// the caller's value, so it must be initialised before the call.
int TC1::VKgetstschl(int status, int kunde, int artikel, int& buschl) {
  if (status == 0) {
    buschl = artikel == 6 ? 40961 : 0;
    return 0;
  }
  const int row = sales_row(status, kunde);
  if ((status != 1 && status != 2) || row < 0 || artikel < 0 || artikel > 7) return 0;
  const code_and_key cell = status == 1 ? sales_status1[row][artikel] : sales_status2[row][artikel];
  if (cell.key < 0) return 0;
  buschl = cell.key;
  return cell.code;
}

// The returned code depends on party, article code and ret, but not on the company status, which
// only decides buschl. In the cases not covered below buschl keeps the caller's value.
int TC1::EKgetstschl(bool ret, int status, int kunde, int artikel, int& buschl) {
  const int code = purchase_code(artikel);
  // Codes the tables do not list, and the reduced rates of a flat-rate
  // farmer's supply, set no VAT code.
  int result = 0;
  if (kunde == 0 && code >= 0) result = code;
  if (kunde == 5 && !ret && code == 1) result = 1;
  if (status == 0) {
    buschl = artikel == 6 ? 24577 : 0;
  } else if (status == 1 || status == 2) {
    if (kunde == 0 || kunde == 3 || kunde == 4 || (kunde == 5 && !ret)) {
      buschl = 1;
    } else if (kunde == 2 && code >= 0) {
      // Codes 0 and 6 are tested on the raw article code because purchase_code folds 6 into 1,
      // which would hide its separate key.
      buschl = artikel == 0 ? 16513 : artikel == 6 ? 20545 : code == 2 ? 20513 : 20497;
    } else if (kunde == 5 && ret) {
      if (artikel == 0) buschl = 32897;
      if (artikel == 6) buschl = 36865;
    }
  }
  return result;
}

// Takes the number before the first "(" in the tracking entry, so "3(2)" means document 3 of the
// operation, and returns that document's date. If any step fails the current time is returned, so
// an undelivered position is taxed at today's rate.
TDateTime TC1::first_delivery(TVDRTable& tracking, TVDRTable& documents, int vg, int uposnr,
                              const std::string& artikel) {
  if (!tracking.FindKey({TVariant(artikel), TVariant(uposnr), TVariant(vg)})) return Now();
  const std::string entries = tracking.FieldByName("Lieferung").AsString();
  int number = 0;
  if (!TryStrToInt(Trim(entries.substr(0, entries.find('('))), number) || number < 1) return Now();
  if (!documents.FindKey({TVariant(vg), TVariant(number)})) return Now();
  return documents.FieldByName("Datum").AsDateTime();
}

TDateTime TC1::VKgetLieferDatum(int vg, int uposnr, const std::string& artikel) {
  return first_delivery(VKART, VKLIEF, vg, uposnr, artikel);
}

TDateTime TC1::EKgetLieferDatum(int vg, int uposnr, const std::string& artikel) {
  return first_delivery(EKART, EKLIEF, vg, uposnr, artikel);
}

// Adds one net amount to the group of its code. If code 1 had 0.19 at delivery and has 0.16 today,
// the amount goes to group 6 instead of 1, which keeps old and current rates apart. Codes outside
// 0 to 5 are ignored.
void TC1::add_position(Tgposarray& gposarray, int code, double amount, double rate, double today_rate, bool untaxed) {
  if (code == 0) {
    gposarray[0].g += amount;
    return;
  }
  if (code < 1 || code > 5) return;
  Tgpos& group = gposarray[static_cast<size_t>(code + (rate != today_rate ? 5 : 0))];
  group.g += amount;
  if (untaxed) {
    group.s = 0;
    group.u = 0;
    return;
  }
  group.s = rate;
  // This tax is a running sum of unrounded amounts; settle_totals later replaces it with the tax
  // on the rounded group net.
  group.u += amount * (1 + rate) - amount;
}

// Reads the current VK record, so VK must stand on the operation. Packaging is taxed at the main
// rate in either case; shipping goes untaxed into group 12 when its type carries no VAT.
void TC1::add_shipping(Tgposarray& gposarray, double main_rate, double factor) {
  const double versand = VK.FieldByName("Versandkosten").AsFloat();
  const double verpackung = VK.FieldByName("Verpackung").AsFloat();
  // Must be set before settle_totals, which uses this rate to split the gross amount.
  gposarray[11].s = main_rate;
  if (getVskUst(VK.FieldByName("Versandart").AsInteger()))
    data::settle_totals(gposarray, factor, versand + verpackung, 0);
  else
    data::settle_totals(gposarray, factor, verpackung, versand);
}

double data::cent_exact(double base, double factor) { return rtl::round_money(base * factor) / factor; }

// The unit price is rounded in the document currency before it is multiplied. With factor 1 and
// two decimals, 3 at 1.234 become 3 times 1.23 = 3.69, not 3.70. The result is converted back to
// the base currency.
double data::line_total(double epreis, double anzahl, double factor, int price_decimals) {
  return rtl::round_money(anzahl * rtl::round_money(epreis * factor, price_decimals)) / factor;
}

// Rounding is done in the document currency and each result is divided back, so factor must not be
// 0. Positions hold net amounts and have tax added, whereas extra_gross already contains its tax.
void data::settle_totals(Tgposarray& groups, double factor, double extra_gross, double untaxed_shipping) {
  for (size_t i = 0; i <= 10; ++i) {
    Tgpos& group = groups[i];
    const double net = rtl::round_money(group.g * factor);
    group.g = net / factor;
    group.u = rtl::round_money(net * group.s) / factor;
  }
  Tgpos& extra = groups[11];
  const double gross = rtl::round_money(extra_gross * factor);
  const double net = rtl::round_money(gross / (1 + extra.s));
  extra.g = net / factor;
  // Tax is the remainder after the rounded net, so both add up to the gross: 10.00 at 0.19 gives
  // 8.40 net and 1.60 tax.
  extra.u = rtl::round_money(gross - net) / factor;
  groups[12].g = cent_exact(untaxed_shipping, factor);
  groups[12].u = 0;
}

// Fills the groups and returns how many have a net above 0, freight groups included. The array is
// cleared first, so an unknown number leaves zeros and returns 0. akt selects the quantities in
// hand instead of the full ones; a datum above 0 replaces the document date for the exchange rate
// only.
int TC1::VKgetGesamt(int nr, Tgposarray& gposarray, bool akt, TDateTime datum) {
  gposarray = Tgposarray{};
  if (nr < 1 || !VK.FindKey({TVariant(nr)})) return 0;
  const int retoure = VK.FieldByName("Retoure").AsInteger();
  const int ksteuer = VK.FieldByName("KSteuer").AsInteger();
  const TDateTime now = Now();
  std::string currency;
  const double factor = wf(datum > 0 ? datum : VK.FieldByName("Datum").AsDateTime(), currency);
  // A line is printed in whole cents; the groups add up what is printed.
  auto amount_of = [&](const char* quantity) {
    return data::line_total(VKPOS.FieldByName("EPreis").AsFloat(), VKPOS.FieldByName(quantity).AsFloat(), factor,
                            nachkommastellen);
  };
  const char* const quantity = akt ? "AktAnzahl" : "Anzahl";
  auto count = [&] {
    int groups = 0;
    for (const Tgpos& group : gposarray) groups += group.g > 0 ? 1 : 0;
    return groups;
  };
  if (retoure <= 0) {
    std::optional<TDateTime> first_date;
    // The whole operation's groups, for the main rate when the quantities
    // in hand leave every group empty.
    Tgposarray whole{};
    // Walks on from the first position until the number changes, which relies on positions of one
    // operation lying together in key order.
    for (VKPOS.FindKey({TVariant(nr)}); !VKPOS.Eof() && VKPOS.FieldByName("Nr").AsInteger() == nr; VKPOS.Next()) {
      const TDateTime date = VKgetLieferDatum(nr, VKPOS.FieldByName("UPosNr").AsInteger(),
                                              VKPOS.FieldByName("Artikel").AsString());
      if (!first_date) first_date = date;
      int key = 0;
      const int code = VKgetstschl(geteinstellung(company_vat_status, date), ksteuer,
                                   VKPOS.FieldByName("Steuer").AsInteger(), key);
      // Both rates are read for the same code, so they differ only if its setting changed between
      // delivery and today.
      const double rate = getUstSatz(date, code), today_rate = getUstSatz(now, code);
      add_position(gposarray, code, amount_of(quantity), rate, today_rate, false);
      add_position(whole, code, amount_of("Anzahl"), rate, today_rate, false);
    }
    // An invoice with no position chosen yet taxes its shipping and
    // packaging as the operation does, as it will once one is chosen.
    const bool none_in_hand =
        std::all_of(gposarray.begin(), gposarray.begin() + 11, [](const Tgpos& group) { return group.g == 0; });
    double main_rate = main_rate_of(none_in_hand ? whole : gposarray);
    // Status 0 on the first position's delivery date makes freight untaxed as well; without
    // positions today's status decides.
    if (geteinstellung(company_vat_status, first_date.value_or(now)) == 0) main_rate = 0;
    VK.FindKey({TVariant(nr)});
    add_shipping(gposarray, main_rate, factor);
    return count();
  }
  // A return to a supplier: the rates follow the purchase it returns.
  if (!EKRET.FindKey({TVariant(retoure)})) return 0;
  const int purchase = EKRET.FieldByName("Vorgang").AsInteger();
  if (!EK.FindKey({TVariant(purchase)})) return 0;
  const int lsteuer = EK.FieldByName("LSteuer").AsInteger();
  double main_rate = 0;
  // Freight on a return takes the rate of code 1 at the first purchased position's delivery, and
  // only for supplier status 0 or 5; otherwise it stays at 0.
  if (EKPOS.FindKey({TVariant(purchase)}) && (lsteuer == 0 || lsteuer == 5))
    main_rate = getUstSatz(EKgetLieferDatum(purchase, EKPOS.FieldByName("UPosNr").AsInteger(),
                                            EKPOS.FieldByName("Artikel").AsString()),
                           1);
  for (VKPOS.FindKey({TVariant(nr)}); !VKPOS.Eof() && VKPOS.FieldByName("Nr").AsInteger() == nr; VKPOS.Next()) {
    const std::string artikel = VKPOS.FieldByName("Artikel").AsString();
    const std::string upos = VKPOS.FieldByName("UPos").AsString();
    // These defaults stand when no purchase position matches: article code 0 leads to VAT code 0,
    // so the amount lands in the untaxed group.
    int steuer = 0;
    TDateTime date = now;
    // Finds the purchase position with the same article and UPos; the first match supplies the tax
    // code and the delivery date.
    for (EKPOS.FindKey({TVariant(purchase)}); !EKPOS.Eof() && EKPOS.FieldByName("Nr").AsInteger() == purchase;
         EKPOS.Next())
      if (EKPOS.FieldByName("Artikel").AsString() == artikel && EKPOS.FieldByName("UPos").AsString() == upos) {
        steuer = EKPOS.FieldByName("Steuer").AsInteger();
        date = EKgetLieferDatum(purchase, EKPOS.FieldByName("UPosNr").AsInteger(), artikel);
        break;
      }
    int key = 0;
    const int code = EKgetstschl(true, geteinstellung(company_vat_status, date), lsteuer, steuer, key);
    add_position(gposarray, code, amount_of(quantity), getUstSatz(date, code), getUstSatz(now, code), lsteuer == 2);
  }
  // add_shipping reads freight from the current VK record, so the cursor is put on this operation
  // first.
  VK.FindKey({TVariant(nr)});
  add_shipping(gposarray, main_rate, factor);
  return count();
}
