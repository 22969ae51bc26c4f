// The text variables of the invoices.

#include "app/data/B1_.h"
#include "app/data/D1_.h"
#include "app/mainwindow/A1_.h"
#include "app/report/TextVariables.h"
#include "app/sales/Rechnungsformular.h"

namespace {

constexpr int kEigenername = 32;
constexpr int kWoerter = 3, kWortNummer = 1, kWortVom = 2;
constexpr size_t kDateinameVor = 9;  // "Rechnung "
constexpr size_t kEndung = 4;        // ".pdf"

// A null date gives an empty text, so the callers' leading blanks and words stay under their own
// control.
std::string date_text(const TField& field) { return field.IsNull() ? std::string() : field.AsString(); }

}  // namespace

// Runs fillinabsender first and then replaces the table's variables in its result. The values come
// from the current records of B1, while kunde serves ANREDE alone: the layout passes 0, the mail
// the real customer. ANHANG and RECHNUNG need myFilename, so dokument() sets it before it draws.
std::string TRechnungsformular::fillin(int kunde, const std::string& text) {
  TVDRTable& vk = B1->VK;
  TVDRTable& rech = B1->VKRECH;
  // Without a separator find_last_of gives npos, and npos + 1 wraps to 0, which keeps the whole
  // name.
  const std::string datei = myFilename.substr(myFilename.find_last_of("/\\") + 1);
  // Each result brings its own leading blank because the variable's name includes one. With
  // neither number nor date the blank goes too.
  const auto bestellung = [&, this] {
    const std::string nummer = vk.FieldByName("BestNummer").AsString();
    const bool datum = vk.FieldByName("BestDatum").AsDateTime() > 0;
    const std::string wort1 = C1->getstring(spr, kWoerter, kWortNummer);
    const std::string wort2 = C1->getstring(spr, kWoerter, kWortVom);
    const std::string bestdatum = date_text(vk.FieldByName("BestDatum"));
    if (!nummer.empty() && datum) return " " + wort1 + " " + nummer + " " + wort2 + " " + bestdatum;
    if (!nummer.empty()) return " " + wort1 + " " + nummer;
    if (datum) return " " + wort2 + " " + bestdatum;
    return std::string();
  };
  // A missing value still leaves one blank, so the words around the variable do not run together.
  const auto or_blank = [](const std::string& value, const std::string& filled) {
    return value.empty() ? std::string(" ") : filled;
  };
  const std::vector<report::text_variable> table = {
      {"EIGENERNAME", true,
       [&] { return C1->geteinstellungstr(kEigenername, 0, rech.FieldByName("Datum").AsDateTime()); }},
      {" BESTELLUNG", false, bestellung},
      {" BESTELLDATUM", false, [&] { return " " + date_text(vk.FieldByName("BestDatum")); }},
      {" BESTELLNR", false,
       [&] {
         const std::string nummer = vk.FieldByName("BestNummer").AsString();
         return or_blank(nummer, " Nr." + nummer);
       }},
      {" BESTELLER", false,
       [&] {
         const std::string besteller = vk.FieldByName("Besteller").AsString();
         return or_blank(besteller, " (" + besteller + ")");
       }},
      {"ANREDE", false, [&] { return C1->getBriefAnrede(kunde, 0); }},
      {"DATUM", true, [&] { return date_text(rech.FieldByName("Datum")); }},
      {"ANHANG", true, [&] { return datei; }},
      {"RECHNUNG", true,
       [&] {
         // "Rechnung 12-7.pdf" has 17 characters; less 9 in front and 4 behind, "12-7" remains.
         // The size check keeps the unsigned subtraction from wrapping on a short or empty name.
         return "Rechnung Nr. " +
                (datei.size() > kDateinameVor + kEndung ? datei.substr(kDateinameVor, datei.size() - kDateinameVor - kEndung)
                                                         : std::string());
       }},
      {" GEGENSTAND", true, [&] { return " " + (A1_form != nullptr ? A1_form->serienauftrag_name : std::string()); }},
  };
  return report::fill_in(fillinabsender(text), table);
}
