// Article variants and their stock records, and small lookups of
// suppliers, countries and parties.

#include <utility>
#include <vector>

#include "app/data/ArticleNames.h"
#include "app/data/ListPort.h"
#include "app/data/WriteTransaction.h"
#include "app/rules/C1Rules.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/StringList.h"

namespace {

// Given to the variant numbered 0 that is added on either level when a master has none there.
constexpr const char* unnamed_variant = "ohne Namen";
constexpr size_t variant_digits = 4;

// Pads to four digits but never cuts: 7 gives "0007", 12345 stays "12345".
std::string variant_text(int nr) {
  std::string digits = IntToStr(nr);
  if (digits.size() < variant_digits) digits.insert(0, variant_digits - digits.size(), '0');
  return digits;
}

// x and y from the last two parts of the key. Read by position, a
// variant number of five digits would lose the record just made for it.
bool variant_parts(const std::string& key, int& x, int& y) {
  // Searching from the back keeps a '*' inside the master number harmless: "A*B*0003*0012" gives x
  // = 3 and y = 12. The test for 0 also keeps second - 1 from wrapping around.
  const size_t second = key.rfind('*');
  if (second == std::string::npos || second == 0) return false;
  const size_t first = key.rfind('*', second - 1);
  if (first == std::string::npos) return false;
  return TryStrToInt(key.substr(first + 1, second - first - 1), x) && TryStrToInt(key.substr(second + 1), y);
}

// The stock counters and prices a new stock record starts at 0 with;
// strings and memos start empty as they are.
bool is_counter(TFieldType type) {
  switch (type) {
    case ftSmallint: case ftInteger: case ftWord: case ftFloat: case ftCurrency: case ftBCD: case ftLargeint:
    case ftLongWord: case ftShortint: case ftByte: case ftExtended: case ftSingle:
      return true;
    default:
      return false;
  }
}

}  // namespace

// Brings the stock records in line with the variants: every pair of a first-level and a
// second-level variant has one AEI row, and rows without such a pair are deleted. Commit comes
// after both steps, so they take effect together. An empty master number changes nothing.
void TC1Rules::ArtikelAktualisiere(const std::string& artikelstamm) {
  if (artikelstamm.empty()) return;
  const TVariant master(artikelstamm);
  data::write_transaction transaction(transaction_database());
  // A master without variants still needs one stock record. Variant 0 on both levels supplies it:
  // master "M" gets the key "M*0000*0000".
  if (!AV1.FindKey({master})) {
    AV1.Append();
    AV1.FieldByName("Artikelnummer").SetAsString(artikelstamm);
    AV1.FieldByName("Nummer").SetAsInteger(0);
    AV1.FieldByName("Name").SetAsString(unnamed_variant);
    AV1.FieldByName("VK_Zuschlag").SetAsFloat(0);
    AV1.Post();
  }
  std::vector<int> first;
  for (AV1.FindKey({master}); !AV1.Eof() && AV1.FieldByName("Artikelnummer").AsString() == artikelstamm; AV1.Next())
    first.push_back(AV1.FieldByName("Nummer").AsInteger());
  const bool stocked = lagerartikel(artikelstamm);
  for (const int x : first) {
    if (!AV2.FindKey({master, TVariant(x)})) {
      AV2.Append();
      AV2.FieldByName("Artikelnummer").SetAsString(artikelstamm);
      AV2.FieldByName("Var1Nummer").SetAsInteger(x);
      AV2.FieldByName("Nummer").SetAsInteger(0);
      AV2.FieldByName("Name").SetAsString(unnamed_variant);
      AV2.FieldByName("VK_Zuschlag").SetAsFloat(0);
      AV2.Post();
    }
    std::vector<int> second;
    for (AV2.FindKey({master, TVariant(x)}); !AV2.Eof() && AV2.FieldByName("Artikelnummer").AsString() == artikelstamm &&
                                            AV2.FieldByName("Var1Nummer").AsInteger() == x;
         AV2.Next())
      second.push_back(AV2.FieldByName("Nummer").AsInteger());
    for (const int y : second) {
      const std::string key = artikelstamm + "*" + variant_text(x) + "*" + variant_text(y);
      // An existing record is left untouched, so its counters and prices survive repeated calls.
      if (AEI.FindKey({master, TVariant(key)})) continue;
      AEI.Append();
      // Has to run before the named fields are set, since it would reset a numeric Lieferzeit to
      // 0.
      for (int i = 0; i < AEI.FieldCount(); ++i)
        if (is_counter(AEI.Fields()[i].DataType())) AEI.Fields()[i].SetAsFloat(0);
      AEI.FieldByName("Artikelstamm").SetAsString(artikelstamm);
      AEI.FieldByName("Artikelnummer").SetAsString(key);
      AEI.FieldByName("Lieferzeit").SetAsInteger(data::new_article_delivery_days);
      AEI.FieldByName("Lagerartikel").SetAsBoolean(stocked);
      for (const char* flag : {"ELiefer", "EBestell", "ERech", "Preisliste"}) AEI.FieldByName(flag).SetAsBoolean(true);
      AEI.Post();
    }
  }
  // Keys are gathered first because deleting during the walk would move the AEI cursor that Next
  // depends on.
  std::vector<std::string> orphaned;
  for (AEI.FindKey({master}); !AEI.Eof() && AEI.FieldByName("Artikelstamm").AsString() == artikelstamm; AEI.Next()) {
    const std::string key = AEI.FieldByName("Artikelnummer").AsString();
    int x = 0, y = 0;
    // The comparison is by number, so the zero padding plays no part. A key that cannot be parsed
    // counts as orphaned, and its row goes together with its counters.
    const bool kept = variant_parts(key, x, y) && AV1.FindKey({master, TVariant(x)}) &&
                      AV2.FindKey({master, TVariant(x), TVariant(y)});
    if (!kept) orphaned.push_back(key);
  }
  for (const std::string& key : orphaned)
    if (AEI.FindKey({master, TVariant(key)})) AEI.Delete();
  transaction.commit();
  refresh_view("AEI");
}

// Walking one article's rows needs the index that starts with Artikel. Afterwards EKLIEFER is set
// to "Nr;Artikel", whichever index was active before.
void TC1Rules::makelieferantenliste(const std::string& a, TStrings& list) {
  list.Clear();
  if (a.empty()) return;
  EKLIEFER.SetIndexFieldNames("Artikel;Nr");
  for (EKLIEFER.FindKey({TVariant(a)}); !EKLIEFER.Eof() && EKLIEFER.FieldByName("Artikel").AsString() == a;
       EKLIEFER.Next())
    list.Add(EKLIEFER.FieldByName("Nr").AsString());
  EKLIEFER.SetIndexFieldNames("Nr;Artikel");
}

std::string TC1Rules::getlandname(const std::string& s) {
  return IL.FindKey({TVariant(s)}) ? IL.FieldByName("Land").AsString() : std::string();
}

// Only lines that are a bare number of a party found in KK are extended and selected. An extended
// line no longer parses as a number, so a second call leaves it alone.
void TC1Rules::addkundendata(data::list_port& liste) {
  TStrings& items = liste.items();
  for (int i = 0; i < items.Count(); ++i) {
    const std::string line = items.Get(i);
    int nr = 0;
    if (!TryStrToInt(line, nr) || !KK.FindKey({TVariant(nr)})) continue;
    items.Put(i, line + "  " + KK.FieldByName("Name1").AsString() + ", " + KK.FieldByName("Name2").AsString() + ", " +
                     getPlzOrt(nr, 0) + ", " + getStrasse(nr, 0));
    liste.set_selected(i, true);
  }
}
