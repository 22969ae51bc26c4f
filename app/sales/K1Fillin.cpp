// The text variables of the delivery note, on the kit's rule.

#include <filesystem>

#include "app/data/B1_.h"
#include "app/data/C1_.h"
#include "app/data/D1_.h"
#include "app/report/TextVariables.h"
#include "app/sales/K1_.h"

namespace {

constexpr int kEigenername = 32;
constexpr int kWoerter = 3, kWortNummer = 1, kWortVom = 2;
// Both lengths must match the file name that printlieferschein builds, or LIEFERUNG cuts out the
// wrong part.
constexpr size_t kDateinameVor = 10;  // "Lieferung "
constexpr size_t kEndung = 4;         // ".pdf"

std::string date_text(const TField& field) { return field.IsNull() ? std::string() : field.AsString(); }

bool contains(const std::string& text, const char* word) { return text.find(word) != std::string::npos; }

}  // namespace

// Sender variables are replaced first, and the result decides which order variable joins the
// table. The order variables begin with a blank that belongs to the name, so an empty value leaves
// no stray space in the sentence. The values are computed by callbacks from the current rows.
std::string TK1::fillin(int kunde, const std::string& text) {
  TVDRTable& vk = B1->VK;
  TVDRTable& lief = B1->VKLIEF;
  // printlieferschein sets myfilename before it draws, so the printed texts can already name the
  // file.
  const std::string datei = std::filesystem::path(myfilename).filename().string();
  const std::string nummer = vk.FieldByName("BestNummer").AsString();
  const bool bestdatum = vk.FieldByName("BestDatum").AsDateTime() > 0;
  const std::string absender = fillinabsender(text);
  std::vector<report::text_variable> table;
  if (contains(absender, " BESTELLUNG")) {
    table.push_back({" BESTELLUNG", false, [&, this] {
                       const std::string nr = " " + C1->getstring(spr, kWoerter, kWortNummer) + " " + nummer;
                       const std::string vom =
                           " " + C1->getstring(spr, kWoerter, kWortVom) + " " + date_text(vk.FieldByName("BestDatum"));
                       // Number and date are each optional: both give number then date, one alone
                       // gives just that part, neither gives an empty string.
                       if (!nummer.empty()) return bestdatum ? nr + vom : nr;
                       return bestdatum ? vom : std::string();
                     }});
  } else if (contains(absender, " BESTELLDATUM")) {
    table.push_back({" BESTELLDATUM", false, [&] {
                       return bestdatum ? " vom " + date_text(vk.FieldByName("BestDatum")) : std::string();
                     }});
  } else {
    table.push_back({" BESTELLNR", false, [&] { return nummer.empty() ? std::string() : " Nr. " + nummer; }});
  }
  const std::vector<report::text_variable> rest = {
      {" BESTELLER", false,
       [&] {
         const std::string besteller = vk.FieldByName("Besteller").AsString();
         return besteller.empty() ? std::string() : " (" + besteller + ")";
       }},
      {"EIGENERNAME", true,
       [&] { return C1->geteinstellungstr(kEigenername, 0, lief.FieldByName("Datum").AsDateTime()); }},
      {"ANREDE", false, [&] { return C1->getBriefAnrede(kunde, 0); }},
      {"DATUM", true, [&] { return date_text(lief.FieldByName("Datum")); }},
      {"ANHANG", true, [&] { return datei; }},
      {"LIEFERUNG", true,
       [&] {
         // Cuts the number out of the file name: "Lieferung 1234-567.pdf" has 22 characters, so 22
         // - 10 - 4 = 8 remain from position 10, "1234-567". A name too short to hold one, such as
         // an empty one, gives no number.
         return "Lieferschein/ Versandanzeige Nr. " +
                (datei.size() > kDateinameVor + kEndung ? datei.substr(kDateinameVor, datei.size() - kDateinameVor - kEndung)
                                                         : std::string());
       }},
  };
  table.insert(table.end(), rest.begin(), rest.end());
  return report::fill_in(absender, table);
}
