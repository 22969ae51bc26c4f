// Small facts about customers and suppliers, their addresses and phone
// numbers, and the text blocks. Nothing here changes data or fails on
// missing data; the shared table components move.

#include <memory>

#include "app/data/C1_.h"
#include "app/data/CompanyData.h"
#include "app/data/D1_.h"
#include "app/data/ListPort.h"
#include "app/data/PartyRules.h"
#include "engine/access/VDRQuery.h"
#include "engine/sql/parse/VDRSQLQuote.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/Strings.h"

namespace {

// Answers lookups by party number, text number or text name, mainly by placing a shared table
// component on a row and reading its fields. Party facts go through find_party and KK, addresses
// through find_address and KADR, phone numbers and notes through a walk over the party's rows in
// KTEL or KNOT. Address lines and letter salutations are assembled on top of these. A few lookups
// run their own query instead and leave the components where they stand. A missing row yields a
// neutral value such as an empty string, a blank, 0 or -1, and which one differs between methods.
constexpr char cash_sale[] = "Barverkauf";
constexpr char unknown_place[] = "n.n.";
constexpr int payables_account = 140;
constexpr int receivables_account = 130;
constexpr int letter_salutation_texts = 6;
constexpr int highest_usage = 34;

// The stars on both sides keep numbers apart in a search for part of a string: "*3*" is not found
// inside "*13*".
std::string usage_token(int art) { return "*" + IntToStr(art) + "*"; }

// The four texts of a party's address block: salutation line, name line,
// short name and what follows the short name.
struct address_names {
  std::string a, b, c, d;
};

// Chooses the layout by the form of address. With anrede 1, name1 "Muster" and name2 "GmbH" it
// gives a = "Firma Muster", b = "GmbH", c = "Muster" and d = " GmbH ", so c + d reads "Muster GmbH
// ". For persons (2 to 4), name2 goes before name1 and d is a single blank. An anrede outside 0 to
// 7 gives four empty strings.
address_names names_of(int anrede, const std::string& name1, const std::string& name2) {
  const std::string person = name2.empty() ? name1 : name2 + " " + name1;
  switch (anrede) {
    case 0:
      return name2.empty() ? address_names{"", name1, name1, " "} : address_names{name1, name2, name1, " " + name2 + " "};
    case 1:
      return name2.empty() ? address_names{"Firma", name1, name1, " "}
                           : address_names{"Firma " + name1, name2, name1, " " + name2 + " "};
    case 2:
      return {"", person, person, " "};
    case 3:
      return {"Herrn", person, person, " "};
    case 4:
      return {"Frau", person, person, " "};
    case 5: {
      const std::string a = umdrehen(name1), b = umdrehen(name2);
      return {a, b, a + "+" + b, " "};
    }
    case 6:
      // Both first parts come from name2, while name1 is shared and appears only in the second
      // line.
      return {"Frau " + getteil(name2, 1) + " und", "Herrn " + getteil(name2, 2) + " " + name1,
              getteil(name2, 1) + "+" + getteil(name2, 2) + " " + name1, " "};
    case 7:
      return {"Frau " + umdrehen(name1), "Herrn " + umdrehen(name2), umdrehen(name1) + "+" + umdrehen(name2), " "};
    default:
      return {};
  }
}

// Whether a row of another table still names the number: a number that
// documents or payments refer to is never given to a new party.
bool party_number_referenced(int nr) {
  for (const data::party_reference& r : data::party_references) {
    const auto query = data::company_query(std::string("SELECT COUNT(*) FROM ") + r.table + " WHERE " + r.field +
                                           "=" + vdr::sql_integer_literal(nr));
    // COUNT(*) returns one row even when nothing matches, so the field can be read without testing
    // for the end. The loop stops at the first table with a hit.
    query->Open();
    if (query->Fields()[0].AsInteger() > 0) return true;
  }
  return false;
}

}  // namespace

// On success KK stays on the party's row, and callers read its fields straight after. A caller
// that needs its own KK position must save it first.
bool TC1::find_party(int nr) { return KK.FindKey({TVariant(nr)}); }

bool TC1::isInDatabase(int nr) { return find_party(nr); }

std::string TC1::getEmail(int nr) {
  if (!find_party(nr)) return std::string();
  const std::string email = KK.FieldByName("Email").AsString();
  // A stored value without an "@" counts as no address.
  return email.find('@') != std::string::npos ? email : std::string();
}

std::string TC1::getSteuernummer(int nr) {
  return find_party(nr) ? KK.FieldByName("Steuernummer").AsString() : std::string();
}

std::string TC1::getUStIdNr(int nr) { return find_party(nr) ? KK.FieldByName("UStIdNr").AsString() : std::string(); }

bool TC1::getDreizehn(int nr) { return find_party(nr) && KK.FieldByName("Dreizehn").AsBoolean(); }

// Reads the same field as getDreizehn, but through a separate query, so KK does not move. Any
// standard exception, also one from building the query, counts as false.
bool TC1::iskunde13b(int i) {
  try {
    const auto query = data::company_query("SELECT dreizehn FROM kk WHERE (nr=" + IntToStr(i) + ")");
    query->Open();
    return !query->Eof() && query->Fields()[0].AsBoolean();
  } catch (const std::exception&) {
    return false;
  }
}

// Leaves KK where it is and gives 0 for an unknown party or a failed open. getkundestatus moves KK
// and gives 1 for an unknown party, so the two cannot be swapped freely.
int TC1::getkundenstatus(int nr) {
  const auto query = data::company_query("SELECT status FROM kk WHERE nr=" + IntToStr(nr));
  try {
    query->Open();
  } catch (const std::exception&) {
    return 0;
  }
  return query->Eof() ? 0 : query->Fields()[0].AsInteger();
}

int TC1::getkundestatus(int nr) { return find_party(nr) ? KK.FieldByName("Status").AsInteger() : 1; }

// Joins the names with a comma for forms of address 2, 3, 4 and 6, and with a blank for 0, 1, 5
// and 7; other values give an empty string.
std::string TC1::getKKbez(int nr) {
  if (!find_party(nr)) return std::string();
  const std::string name1 = KK.FieldByName("Name1").AsString(), name2 = KK.FieldByName("Name2").AsString();
  switch (KK.FieldByName("Anrede").AsInteger()) {
    case 2: case 3: case 4: case 6: return name1 + ", " + name2;
    case 0: case 1: case 5: case 7: return name1 + " " + name2;
    default: return std::string();
  }
}

int TC1::kkgetfibukonto(int nr, int art) {
  if (nr == 0) return art == 1 ? payables_account : receivables_account;
  const int fibu = find_party(nr) ? KK.FieldByName("FiBu").AsInteger() : 0;
  // Without a positive account of its own, or without a row in KK, the party number itself serves
  // as the account: party 10001 with FiBu 0 gives 10001.
  return fibu > 0 ? fibu : nr;
}

// Walks one number at a time from start, or from the first KK row when start is 0, until a number
// is neither a party nor referenced elsewhere. If 100 and 101 are taken, going up from 100 gives
// 102. An empty KK with start 0 gives 1.
int TC1::nextFreeKK(bool up, int start) {
  int nr = start;
  if (start == 0) {
    KK.First();
    if (KK.Eof()) return 1;
    nr = KK.FieldByName("Nr").AsInteger();
  }
  while (nr > 0 && (find_party(nr) || party_number_referenced(nr))) nr += up ? 1 : -1;
  // A downward walk that reaches 0 without a free number returns start unchanged.
  return nr > 0 ? nr : start;
}

// Kind 0 falls back to 1 and 2, kind 2 to 0 and 1; kind 1 has none.
bool TC1::find_address(int kunde, int art) {
  // -1 pads the row of kind 1 and is skipped in the loop.
  static constexpr int fallbacks[3][3] = {{0, 1, 2}, {1, -1, -1}, {2, 0, 1}};
  // Other kinds must match exactly; this also keeps the index into the table within bounds.
  if (art < 0 || art > 2) return KADR.FindKey({TVariant(kunde), TVariant(art)});
  for (int kind : fallbacks[art])
    if (kind >= 0 && KADR.FindKey({TVariant(kunde), TVariant(kind)})) return true;
  return false;
}

std::string TC1::address_field(int kunde, int art, const char* field) {
  return find_address(kunde, art) ? KADR.FieldByName(field).AsString() : std::string();
}

std::string TC1::getName(int kunde, int art) { return address_field(kunde, art, "Name"); }
std::string TC1::getStrasse(int kunde, int art) { return address_field(kunde, art, "Strasse"); }
std::string TC1::getPlz(int kunde, int art) { return address_field(kunde, art, "IntPlz"); }
std::string TC1::getOrt(int kunde, int art) { return address_field(kunde, art, "Ort"); }
std::string TC1::getLand(int kunde, int art) { return address_field(kunde, art, "Land"); }

std::string TC1::getPlzOrt(int kunde, int art) {
  if (!find_address(kunde, art)) return std::string(unknown_place) + "  " + unknown_place;
  std::string plz = KADR.FieldByName("IntPlz").AsString(), ort = KADR.FieldByName("Ort").AsString();
  const std::string land = KADR.FieldByName("Land").AsString();
  // Filling in the placeholder also guarantees that plz[0] exists in the test below.
  if (plz.empty()) plz = unknown_place;
  if (ort.empty()) ort = unknown_place;
  const std::string line = Trim(plz) + "  " + Trim(ort);
  // The country goes in front only when the postal code starts with a digit: "D", "12345" and
  // "Ulm" give "D  12345  Ulm". A code that starts with a letter, or the placeholder, gets no
  // country.
  if (!Trim(land).empty() && plz[0] >= '0' && plz[0] <= '9') return land + "  " + line;
  return line;
}

// art selects the piece: 1 and 2 the name lines, 3 and 4 street and place of address kind 0, 6 to
// 8 those and the name for kind 2, 9 to 12 forms of the short name. Number 0 gives the cash sale
// text for art 1 only.
std::string TC1::getAdressZeile(int art, int nr) {
  if (nr == 0 && art == 1) return cash_sale;
  if (!find_party(nr)) return std::string();
  const address_names names = names_of(KK.FieldByName("Anrede").AsInteger(), KK.FieldByName("Name1").AsString(),
                                       KK.FieldByName("Name2").AsString());
  switch (art) {
    case 1: return names.a;
    case 2: return names.b;
    case 3: return getStrasse(nr, 0);
    case 4: return getPlzOrt(nr, 0);
    case 5: return getTel(nr, "FAX");
    case 6: return getStrasse(nr, 2);
    case 7: return getPlzOrt(nr, 2);
    case 8: return getName(nr, 2);
    case 9: return names.c + names.d + "   " + getStrasse(nr, 0) + "    " + getPlzOrt(nr, 0);
    case 10: return names.c + names.d;
    case 11: return names.c;
    case 12: return Trim(names.d);
    default: return std::string();
  }
}

std::string TC1::getBriefAnrede(int nr, int spr) {
  // getstring moves SPRACHE and not KK, so the party's row stays current while the texts are
  // fetched. A missing text comes back as a blank.
  auto text = [&](int n) { return getstring(spr, letter_salutation_texts, n); };
  if (!find_party(nr)) return text(1) + ",";
  const std::string name1 = KK.FieldByName("Name1").AsString(), name2 = KK.FieldByName("Name2").AsString();
  switch (KK.FieldByName("Anrede").AsInteger()) {
    case 2: return text(2) + ",";
    case 3: return text(3) + " " + name1 + ",";
    case 4: return text(4) + " " + name1 + ",";
    case 6: return text(4) + " " + name1 + ", " + text(5) + " " + name1 + ",";
    // Each person has an own name field here, so part 1 is taken from name1 and from name2; form 6
    // above uses name1 for both.
    case 7: return text(4) + " " + getteil(name1, 1) + ", " + text(5) + " " + getteil(name2, 1) + ",";
    default: return text(1) + ",";
  }
}

std::string TC1::getTelefon(int kunde) {
  return KTEL.FindKey({TVariant(kunde)}) ? KTEL.FieldByName("Telefon").AsString() : std::string();
}

// Returns the first number whose upper-cased label contains ss, so ss must itself be in upper
// case: "FAX" finds "Telefax".
std::string TC1::getTel(int kunde, const std::string& ss) {
  if (!KTEL.FindKey({TVariant(kunde)})) return std::string();
  // The walk ends at the first row of another party, so it relies on the party's rows lying
  // together in the table's current order.
  for (; !KTEL.Eof() && KTEL.FieldByName("Ktonr").AsInteger() == kunde; KTEL.Next())
    if (upstr(KTEL.FieldByName("TelBez").AsString()).find(ss) != std::string::npos)
      return KTEL.FieldByName("Telefon").AsString();
  return std::string();
}

bool TC1::TelMatch(const std::string& s, int nr) {
  if (!KTEL.FindKey({TVariant(nr)})) return false;
  for (; !KTEL.Eof() && KTEL.FieldByName("Ktonr").AsInteger() == nr; KTEL.Next())
    if (matching(s, KTEL.FieldByName("Telefon").AsString())) return true;
  return false;
}

// Notes are upper-cased before the comparison, unlike the phone numbers in TelMatch, so s has to
// be given in upper case.
bool TC1::NotizMatch(const std::string& s, int nr) {
  if (!KNOT.FindKey({TVariant(nr)})) return false;
  for (; !KNOT.Eof() && KNOT.FieldByName("Ktonr").AsInteger() == nr; KNOT.Next())
    if (matching(s, upstr(KNOT.FieldByName("Notiz").AsString()))) return true;
  return false;
}

int TC1::getTextNr(const std::string& s) {
  return ITXT.FindKey({TVariant(s)}) ? ITXT.FieldByName("Nr").AsInteger() : -1;
}

std::string TC1::getTextText(int nr) {
  // The key lookup on ITXT goes by text name, so a search by number has to scan from the first
  // row.
  for (ITXT.First(); !ITXT.Eof(); ITXT.Next())
    if (ITXT.FieldByName("Nr").AsInteger() == nr) return ITXT.FieldByName("Name").AsString();
  return std::string();
}

std::string TC1::getTextInhalt(int nr, int spr) {
  for (ITXT.First(); !ITXT.Eof(); ITXT.Next()) {
    if (ITXT.FieldByName("Nr").AsInteger() != nr) continue;
    // Languages 0 to 4 are read by position, fields 3 to 7, so the column order of ITXT matters.
    // Another language gives a blank.
    const std::string text = spr >= 0 && spr <= 4 ? ITXT.Fields()[3 + spr].AsString() : std::string();
    return text.empty() ? " " : text;
  }
  return " ";
}

int TC1::getWiderrufindex() {
  const int nr = getTextNr("Widerrufsbelehrung");
  // Turns the -1 for a missing text into 0.
  return nr < 0 ? 0 : nr;
}

// Finds the text by a name built from art. Unlike getTextInhalt, it returns an empty string and
// not a blank when there is no text.
std::string TC1::getbegleitmail(const std::string& art, int sprache) {
  if (!ITXT.FindKey({TVariant("ZR45V2(" + art + ")")})) return std::string();
  return sprache >= 0 && sprache <= 4 ? ITXT.Fields()[3 + sprache].AsString() : std::string();
}

void TC1::maketextitems(data::list_port& cb, int art, int wert) {
  const auto query = data::company_query("SELECT * FROM itxt WHERE verwendung LIKE " +
                                   vdr::sql_string_literal("%" + usage_token(art) + "%"));
  query->Open();
  cb.items().Clear();
  // The list is reset before the test for rows, so an empty result leaves no entry and no
  // selection.
  cb.set_item_index(-1);
  cb.set_text("");
  if (query->Eof()) return;
  int selected = -1;
  for (int row = 0; !query->Eof(); query->Next(), ++row) {
    cb.items().Add(query->FieldByName("Name").AsString());
    // The first row with number wert wins; a negative wert selects nothing here, and the first
    // entry is then taken below.
    if (wert >= 0 && selected < 0 && query->FieldByName("Nr").AsInteger() == wert) selected = row;
  }
  cb.set_item_index(selected < 0 ? 0 : selected);
  cb.set_text(cb.items()[cb.item_index()]);
}

void TC1::MakeTextItemsDB(TStrings& list, int art) {
  list.Clear();
  if (art < 1 || art > highest_usage) return;
  for (ITXT.First(); !ITXT.Eof(); ITXT.Next())
    if (ITXT.FieldByName("Verwendung").AsString().find(usage_token(art)) != std::string::npos)
      list.Add(ITXT.FieldByName("Name").AsString());
}

std::string TC1::getstring(int spr, int art, int uart) {
  if (spr < 0 || spr > 4 || !SPRACHE.FindKey({TVariant(art), TVariant(uart)})) return " ";
  // Languages count from 0 but the columns from 1: spr 0 reads T1 and spr 4 reads T5.
  const std::string text = SPRACHE.FieldByName("T" + IntToStr(spr + 1)).AsString();
  return text.empty() ? " " : text;
}
