/*
 * Replaces the variables in a mail text with values of a purchase invoice or credit note. The one
 * function pairs variable names with lambdas that read B1's EK, EKRECH and EKBEST, lets
 * fillinabsender treat the text first and hands the result to report::fill_in. It looks up no row
 * itself, so those three tables must already stand on records that belong together.
 */
#include "app/purchasing/RechnungTexte.h"

#include <filesystem>
#include <vector>

#include "app/data/B1_.h"
#include "app/data/C1_.h"
#include "app/data/D1_.h"
#include "app/report/TextVariables.h"
#include "platform/rtl/Format.h"

namespace purchasing {
namespace {

constexpr int kReferenzwoerter = 3;
constexpr int kEigenername = 32;
constexpr int kArtBestellung = 76, kArtRechnung = 78, kArtVorgang = 80;

std::string date_text(const TField& field) { return field.IsNull() ? std::string() : field.AsString(); }

}  // namespace

std::string rechnung_fillin(const std::string& text, const std::string& art, const std::string& pdf) {
  TVDRTable& rech = B1->EKRECH;
  TVDRTable& best = B1->EKBEST;
  const int lieferant = B1->EK.FieldByName("Lieferant").AsInteger();
  const std::string vorgang = IntToStr(B1->EK.FieldByName("Nr").AsInteger() + C1->getOffset(kArtVorgang));
  auto ref = [](int n) { return C1->getstring(0, kReferenzwoerter, n); };
  // The lambdas hold references to the locals above and to the parameters, so the table must not
  // outlive this call.
  const std::vector<report::text_variable> table = {
      {" RECHNUNGNRDATUM", false,
       [&] {
         // The variable's name includes its leading blank and each non-empty result brings the
         // blank back. With neither number nor date the result is empty and leaves no stray blank
         // in the sentence.
         const std::string rechnung = rech.FieldByName("Rechnung").AsString();
         const bool datiert = rech.FieldByName("Datum").AsDateTime() > 0;
         const std::string datum = date_text(rech.FieldByName("Datum"));
         if (!rechnung.empty() && datiert) return " " + ref(1) + " " + rechnung + " " + ref(2) + " " + datum;
         if (!rechnung.empty()) return " " + ref(1) + " " + rechnung;
         if (datiert) return " " + ref(2) + " " + datum;
         return std::string();
       }},
      {" GUTSCHRIFTNRDATUM", false,
       [&] {
         // Both numbers are shown with their offsets: Nr 5 with offset 100 and Vorgang 7 with
         // offset 200 give "105-207".
         return " " + ref(1) + " " + IntToStr(rech.FieldByName("Nr").AsInteger() + C1->getOffset(kArtRechnung)) +
                "-" + IntToStr(rech.FieldByName("Vorgang").AsInteger() + C1->getOffset(kArtVorgang)) + " " + ref(2) +
                " " + date_text(rech.FieldByName("Datum"));
       }},
      {" GUTSCHRBESTÄT", true, [&] { return art; }},
      {" BESTELLNRDATUM", true,
       [&] {
         return " Nr. " + IntToStr(best.FieldByName("Nr").AsInteger() + C1->getOffset(kArtBestellung)) + "-" +
                vorgang + " vom " + date_text(best.FieldByName("Datum"));
       }},
      {"EIGENERNAME", true,
       [&] { return C1->geteinstellungstr(kEigenername, 0, getdat(rech.FieldByName("Datum").AsDateTime())); }},
      {"ANREDE", false, [&] { return C1->getBriefAnrede(lieferant, 0); }},
      {"DATUM", true, [&] { return date_text(rech.FieldByName("Datum")); }},
      {"ANHANG", true, [&] { return std::filesystem::path(pdf).filename().string(); }},
  };
  return report::fill_in(fillinabsender(text), table);
}

}  // namespace purchasing
