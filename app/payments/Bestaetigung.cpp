/*
 * Composes the payment confirmation as HTML in two steps. bestaetigung_html escapes the values and
 * writes the letter with placeholders for salutation and sender; fillin then puts in the texts
 * that depend on customer, settings and date. The placeholders are plain words found by text
 * search, so both steps must spell them alike.
 */
#include "app/payments/Bestaetigung.h"

#include "app/data/C1_.h"
#include "app/data/D1_.h"

namespace payments {

namespace {

constexpr int own_name_setting = 32;
constexpr const char* font = "<font face=\"Arial, Helvetica, sans-serif\">";
// Same order as bestaetigung::abzuege, whose index picks the reason. These are already HTML and go
// in unescaped.
const char* const deduction_reasons[] = {" wegen Kursdifferenzen", " wegen Mahngeb&uuml;hren",
                                         " wegen Bankgeb&uuml;hren", " wegen Verzugszinsen"};

// Inserts text as it stands, so callers escape values first; end_row also closes the table row.
std::string cell(const char* align, const std::string& text, bool end_row = false) {
  return std::string("<td><div align=\"") + align + "\">" + text + "</div></td>" + (end_row ? "</tr>" : "");
}

std::string heading(int width, const char* align, const char* text) {
  return "<th width=\"" + std::to_string(width) + "\" scope=\"col\"><div align=\"" + align + "\">" + text +
         "</div></th>";
}

// Text without the name comes back unchanged.
std::string replace_first(std::string text, const std::string& name, const std::string& value) {
  if (const size_t at = text.find(name); at != std::string::npos) text.replace(at, name.size(), value);
  return text;
}

}  // namespace

std::string bestaetigung_html(const bestaetigung& b) {
  const std::string w = " " + filterhtmlcontent(b.waehrung);
  std::string html =
      "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0 Transitional//EN\">"
      "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=UTF-8\"></head><body>";
  html += std::string("<p>") + font + "ANREDE</font></p>";
  html += std::string("<p>") + font + "Ihre Zahlung in H&ouml;he von " + filterhtmlcontent(b.gezahlt) + w +
          " wurde unserem Bankonto am " + filterhtmlcontent(b.datum) + " gutgeschrieben und";
  std::string items;
  // Deductions not set are skipped, and the comma goes only before a second or later one. With
  // 5,00 and 2,00 EUR in the first two places the sentence runs "und nach Abzug (- = Zurechnung)
  // von 5,00 EUR wegen Kursdifferenzen, 2,00 EUR wegen Mahngebühren wie folgt angerechnet:"; with
  // none it runs straight from "und" to "wie folgt".
  for (size_t i = 0; i < b.abzuege.size(); ++i) {
    if (!b.abzug_gesetzt[i]) continue;
    if (!items.empty()) items += ", ";
    items += filterhtmlcontent(b.abzuege[i]) + w + deduction_reasons[i];
  }
  if (!items.empty()) html += " nach Abzug (- = Zurechnung) von " + items;
  html += " wie folgt angerechnet:</font></p>";
  html += std::string("<table width=\"700\" border=\"1\">") + font;
  html += heading(115, "center", "Rechnung Nr.") + heading(115, "center", "Rechnungsdatum") +
          heading(94, "right", "Betrag") + heading(94, "right", "Bezahlt") + heading(94, "right", "Skonto") +
          heading(94, "right", "Noch offen");
  for (const bestaetigung::rechnung& r : b.rechnungen)
    html += "<tr>" + cell("center", filterhtmlcontent(r.nr)) + cell("center", filterhtmlcontent(r.datum)) +
            cell("right", filterhtmlcontent(r.offen)) + cell("right", filterhtmlcontent(r.gezahlt)) +
            cell("right", filterhtmlcontent(r.skonto)) + cell("right", filterhtmlcontent(r.noch_offen), true);
  // The overpayment row is written whatever its amount, dated with the payment's date and with the
  // sum under "Bezahlt"; empty cells keep the six columns aligned.
  html += "<tr>" + cell("center", "&Uuml;berzahlung") + cell("center", filterhtmlcontent(b.datum)) + cell("right", "") +
          cell("right", filterhtmlcontent(b.ueberzahlung)) + cell("right", "") + cell("right", "", true);
  html += std::string("</font></table><p>") + font + "Mit freundlichen Gr&uuml;&szlig;en</font></p>";
  html += std::string("<p>") + font + "ABSENDER</font></p></body></html>";
  return html;
}

std::string fillin(TC1& c1, int kunde, const std::string& text, TDateTime datum) {
  std::string out = fillinabsender(text);
  out = replace_first(out, "ANREDE", filterhtmlcontent(c1.getBriefAnrede(kunde, 0)));
  // Replaced last, so an EIGENERNAME brought in by the sender or salutation text is filled too.
  const std::string own = filterhtmlcontent(c1.geteinstellungstr(own_name_setting, 0, datum));
  // The search resumes behind the inserted name; otherwise a name containing the placeholder would
  // loop forever. 11 is the length of EIGENERNAME.
  for (size_t at = out.find("EIGENERNAME"); at != std::string::npos; at = out.find("EIGENERNAME", at + own.size()))
    out.replace(at, 11, own);
  return out;
}

}  // namespace payments
