// Small lookups of parties and articles, the tax deviation entries of
// incoming invoices, and the names under which articles are printed and
// shown.

#include "app/data/ArticleNames.h"
#include "app/data/CompanyData.h"
#include "app/data/D1_.h"
#include "app/rules/C1Rules.h"
#include "engine/access/VDRQuery.h"
#include "engine/sql/parse/VDRSQLQuote.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Strings.h"

namespace {

// Number of the setting that EKgetsteuersatz hands on to the choice of the tax code.
constexpr int company_vat_status = 29;
// Numbers of the settings with the texts that display_name puts in front of and behind the variant
// text.
constexpr int variant_separator_front = 39;
constexpr int variant_separator_back = 40;
// Longer supplier names are cut to this many characters.
constexpr int supplier_name_length = 30;
// "00019=": the key of a tax deviation entry, always five digits.
constexpr size_t entry_key_length = 6;

// Pads with zeros so that a search for one key cannot hit the end of another: "19=" would be found
// in "119=", but "00019=" is not part of "00119=". The functions below rely on a key of at most
// five digits.
std::string entry_key(int schl) {
  std::string digits = IntToStr(schl);
  if (digits.size() < entry_key_length - 1) digits.insert(0, entry_key_length - 1 - digits.size(), '0');
  return digits + "=";
}

// The variant number of an article key, 0 when it is no number.
int variant_number(const std::string& part) {
  int number = 0;
  return TryStrToInt(part, number) ? number : 0;
}

}  // namespace

// An unknown purchase operation gives supplier 0.
int TC1Rules::getlieferant(int vg) {
  return EK.FindKey({TVariant(vg)}) ? EK.FieldByName("Lieferant").AsInteger() : 0;
}

std::string TC1Rules::getlieferantenname(int nr) {
  return KK.FindKey({TVariant(nr)}) ? Copy(KK.FieldByName("Name1").AsString(), 1, supplier_name_length)
                                    : std::string();
}

// Number 0 is a cash sale and needs no record; an unknown number gives an empty name.
std::string TC1Rules::getkundenname(int nr) {
  if (nr == 0) return "Barverkauf";
  if (!KK.FindKey({TVariant(nr)})) return std::string();
  const std::string name1 = KK.FieldByName("Name1").AsString();
  const std::string name2 = KK.FieldByName("Name2").AsString();
  // The form of address decides the order of the names. For 2 to 4 Name2 goes in front: "Muster"
  // and "Anna" give "Anna Muster". For 5 and 7 both fields hold a full name, and each is turned
  // round. For 6 Name2 holds two names that share Name1.
  switch (KK.FieldByName("Anrede").AsInteger()) {
    case 0: case 1: return name2.empty() ? name1 : name1 + " " + name2;
    case 2: case 3: case 4: return name2.empty() ? name1 : name2 + " " + name1;
    case 5: case 7: return umdrehen(name1) + " und " + umdrehen(name2);
    case 6: return getteil(name2, 1) + " und " + getteil(name2, 2) + " " + name1;
    default: return std::string();
  }
}

// Reads one value from a text such as "00007=3 00019=12": for 19 it is what stands between the "="
// and the next blank or the end of the text. The result is false when the key is absent or its
// value is no number.
bool TC1Rules::getsteuereintrag(const std::string& s, int schl, double& betrag) {
  const size_t at = s.find(entry_key(schl));
  if (s.size() < entry_key_length + 1 || at == std::string::npos) return false;
  const size_t start = at + entry_key_length;
  return TryStrToFloat(s.substr(start, s.find(' ', start) - start), betrag);
}

// Keeps one entry per key. A text too short to hold an entry is replaced, a new key is added at
// the end, and a changed entry is cut out and added at the end again. Setting 7 to 5 in "00007=3
// 00019=12" leaves 19 in front. The order of entries and extra blanks do not matter to
// getsteuereintrag, which searches by key.
void TC1Rules::setsteuereintrag(int schl, std::string& s, double betrag) {
  const std::string entry = entry_key(schl) + FloatToStr(betrag);
  if (s.size() < entry_key_length + 1) {
    s = entry;
    return;
  }
  const size_t at = s.find(entry_key(schl));
  if (at == std::string::npos) {
    s += " " + entry;
    return;
  }
  const size_t end = s.find(' ', at);
  s = end == std::string::npos ? s.substr(0, at) + entry : s.substr(0, at) + s.substr(end) + " " + entry;
}

// EK and EKPOS must stand on the operation and the position in question. The rate is the one valid
// today, not on the day of the invoice; key is needed for the call only.
double TC1Rules::EKgetsteuersatz() {
  int key = 0;
  const int code = EKgetstschl(EK.FieldByName("Retoure").AsInteger() >= 1, geteinstellung(company_vat_status, 0),
                               EK.FieldByName("LSteuer").AsInteger(), EKPOS.FieldByName("Steuer").AsInteger(), key);
  return getUstSatz(Now(), code);
}

// Switches AEI to the barcode index for one search. The article number is read before switching
// back, while the found record is current, and the usual order is restored in both cases, because
// other methods search AEI by master and article number.
std::string TC1Rules::findbarcode(const std::string& barcode) {
  if (barcode.empty()) return std::string();
  AEI.SetIndexName("Art_Barcode");
  const bool found = AEI.FindKey({TVariant(barcode)});
  const std::string artikel = found ? AEI.FieldByName("Artikelnummer").AsString() : std::string();
  AEI.SetIndexFieldNames("Artikelstamm;Artikelnummer");
  return artikel;
}

// The unit belongs to the master, so the variant part is cut off first; a key without "*" is used
// whole.
std::string TC1Rules::getliefereinheit(const std::string& artikel) {
  return AST.FindKey({TVariant(artikel.substr(0, artikel.find('*')))}) ? AST.FieldByName("Liefereinheit").AsString()
                                                                       : std::string();
}

// Builds the name of an article from its master and its two variants. In "1234*0003*0012" the
// master is 1234, and the rest "0003*0012" gives 3 from characters 1 to 4 and 12 from characters 6
// to 9. Parts that are missing or no number count as variant 0.
std::string TC1Rules::display_name(const std::string& artikelnummer, double* surcharges) {
  const size_t star = artikelnummer.find('*');
  const std::string master = artikelnummer.substr(0, star);
  const std::string rest = star == std::string::npos ? std::string() : artikelnummer.substr(star + 1);
  const int v1 = variant_number(Copy(rest, 1, 4));
  const int v2 = variant_number(Copy(rest, 6, 4));
  std::string name1, name2;
  double vk1 = 0, vk2 = 0;
  getVarData(1, master, 0, v1, name1, vk1);
  // The second variant is looked up under the first, so v1 goes along with v2.
  getVarData(2, master, v1, v2, name2, vk2);
  // Filled before the master is looked up, so the caller gets the surcharges even when the name
  // comes back empty.
  if (surcharges) *surcharges = vk1 + vk2;
  if (!AST.FindKey({TVariant(master)})) return std::string();

  const std::string text =
      data::variant_text({AST.FieldByName("V1_Name").AsString(), AST.FieldByName("V2_Name").AsString(),
                          AST.FieldByName("TRENNER").AsString(), name1, name2});
  return data::article_display_name(AST.FieldByName("Kurzbezeichnung").AsString(), text,
                                    geteinstellungstr(variant_separator_front, 0, Now()),
                                    geteinstellungstr(variant_separator_back, 0, Now()));
}

// The article has to exist both as a master and as a stock record; display_name alone would also
// name a variant that has no stock record.
std::string TC1Rules::getartikelbezeichnung(const std::string& artikel) {
  const std::string master = artikel.substr(0, artikel.find('*'));
  if (!AST.FindKey({TVariant(master)}) || !AEI.FindKey({TVariant(master), TVariant(artikel)})) return std::string();
  return display_name(artikel, nullptr);
}

// Works out the values of a stock record that are not stored in it: name, sales price and stock
// value. When the article is unknown it returns false and leaves the three results as they were.
bool TC1Rules::AEICalculatedFields(const std::string& artikelnummer, std::string& varname, double& vkpreis,
                                   double& vorratswert) {
  const std::string master = artikelnummer.substr(0, artikelnummer.find('*'));
  if (!AEI.FindKey({TVariant(master), TVariant(artikelnummer)})) return false;
  // The stock value is the quantity at its average purchase price: 8 at 2.50 are 20.
  vorratswert = AEI.FieldByName("Bestand").AsFloat() * AEI.FieldByName("EKMittel").AsFloat();
  double surcharges = 0;
  varname = display_name(artikelnummer, &surcharges);
  // The sales price is the master's price plus the surcharges of both variants; a missing master
  // counts as price 0.
  vkpreis = (AST.FindKey({TVariant(master)}) ? AST.FieldByName("VKPreis").AsFloat() : 0) + surcharges;
  return true;
}

// Takes the master as given and uses it for the check in AEI only; the name itself comes from the
// article number.
std::string TC1Rules::artikelbezeichnung(const std::string& artikelstamm, const std::string& artikelnummer) {
  if (!AEI.FindKey({TVariant(artikelstamm), TVariant(artikelnummer)})) return std::string();
  return display_name(artikelnummer, nullptr);
}

void TC1Rules::AEIAfterPost(TDataSet&) { refresh_view("AEI"); }

// Adds the surcharges of both variants to a given base price. It is stricter than display_name: a
// key without "*", or with a variant part that is no number, gives 0 and not the base price.
double TC1Rules::getvk(const std::string& a, double basis) {
  const size_t star = a.find('*');
  if (star == std::string::npos) return 0;
  const std::string master = a.substr(0, star);
  const std::string rest = a.substr(star + 1);
  int v1 = 0, v2 = 0;
  if (!TryStrToInt(Copy(rest, 1, 4), v1) || !TryStrToInt(Copy(rest, 6, 4), v2)) return 0;
  std::string name;
  double vk1 = 0, vk2 = 0;
  getVarData(1, master, 0, v1, name, vk1);
  getVarData(2, master, v1, v2, name, vk2);
  return basis + vk1 + vk2;
}

// Searches by the article number alone. An unknown article and one without an address both give an
// empty text.
std::string TC1Rules::getLiefermail(const std::string& artikel) {
  const auto query = data::company_query("SELECT liefermail FROM aei WHERE (artikelnummer=" +
                                         vdr::sql_string_literal(artikel) + ")");
  query->Open();
  return query->Eof() ? std::string() : query->Fields()[0].AsString();
}

// The delivery address alone decides, so an unknown article counts as not delivered online.
bool TC1Rules::CheckForOnlineDelivery(const std::string& artikel) { return !getLiefermail(artikel).empty(); }
