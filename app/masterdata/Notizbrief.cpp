/*
 * Lays out a correspondence note as a letter of one or more pages and fills the variables into its
 * text. The first page gets letterhead, address and subject; the body then prints until no text is
 * left, starting a fresh page for each remainder, and the stamp follows below the last line. The
 * running height and the footer's top edge are shared by these steps, so the footer has to be
 * known before the letterhead or text is printed.
 */
#include "app/masterdata/Notizbrief.h"

#include <filesystem>
#include <vector>

#include "app/data/C1_.h"
#include "app/data/D1_.h"
#include "app/report/Brief_.h"
#include "app/report/DocumentPages.h"
#include "app/report/RptWorks.h"
#include "app/report/TextVariables.h"
#include "platform/rtl/Format.h"

namespace masterdata {
namespace {

constexpr const char* kSchrift = "Arial";
constexpr int kFirmenname = 1, kFirmenzeile2 = 2;
constexpr double kLinks = 1.5, kBreite = 16;
constexpr double kAdresseOben = 4.7, kBetreffY = 9.5, kFolgeseiteOben = 3.4;
// The stamp sits a little right of the text's left edge.
constexpr double kStempelX = 1.8;

std::string setting(int number, TDateTime at) { return C1->geteinstellungstr(number, 0, at); }

// Holds references to the report and the letter, so both must outlive it; drucke_notizbrief
// creates one per print.
class layout {
 public:
  layout(TReportWorks& rw, const notiz_brief& brief) : rw_(rw), b_(brief) {}

  void draw() {
    rw_.Title = b_.titel.empty() ? b_.betreff : b_.titel;
    report::start_document(rw_);
    fussy_ = 27 - report::footer_reserve(rw_, b_.datum);
    formbrief(rw_, b_.formular, b_.datum, 0, 0, static_cast<float>(fussy_), b_.formular != 1, 0, b_.bankverbindung,
              b_.steuernummern);
    rw_.SetFont(kSchrift, 10);
    rw_.FontRegular();
    for (int line = 1; line <= 4; ++line) {
      rw_.GoToXY(kLinks, kAdresseOben + 0.4 * (line - 1));
      rw_.Print(C1->getAdressZeile(line, b_.kunde));
    }
    rw_.FontBold();
    rw_.GoToXY(kLinks, kBetreffY);
    rw_.Print(b_.betreff);
    rw_.FontRegular();
    body();
    // Has to follow body(), which leaves in y_ the end of the text on the last page.
    if (b_.stempel) report::print_stamp(rw_, b_.datum, kStempelX, y_ + b_.stempel_abstand, fussy_ + b_.stempel_spielraum);
    rw_.EndDoc();
  }

 private:
  void body() {
    std::string text = b_.text;
    y_ = b_.text_oben;
    for (;;) {
      rw_.SetFont(kSchrift, 10);
      rw_.FontRegular();
      double last = y_;
      const std::string rest = rw_.printwrapped(text, kLinks, kBreite, y_, b_.zeilenabstand, last, fussy_ - 2);
      y_ = last;
      // An unchanged rest means that not even one line fitted. Going on would add pages forever.
      if (rest.empty() || rest == text) return;
      text = rest;
      // Also resets y_ to the top of the following page, where the next pass starts.
      np();
    }
  }

  // The page ends with the number of the next; the next begins with the
  // company's name and the line that says which letter it continues.
  void np() {
    rw_.SetFont(kSchrift, 10);
    rw_.FontRegular();
    rw_.ClearTabs();
    // Adding 1 turns the result of SetTab into the tab number that PrintTab takes.
    const int tab = rw_.SetTab(18, jRight) + 1;
    rw_.GotoY(fussy_ - 0.8);
    // Printed before NewPage, so the coming page is the current number plus 1.
    rw_.PrintTab(tab, "/... " + std::to_string(rw_.PageNum() + 1));
    rw_.ClearTabs();
    rw_.NewPage();
    rw_.FontBold();
    rw_.GoToXY(kLinks, 0);
    rw_.Print(setting(kFirmenname, b_.datum));
    rw_.GoToXY(kLinks, 0.5);
    rw_.Print(setting(kFirmenzeile2, b_.datum));
    rw_.FontRegular();
    rw_.GoToXY(kLinks, 1.4);
    rw_.Print("Seite " + std::to_string(rw_.PageNum()) + " zum Schreiben vom " + datetostring(b_.datum));
    y_ = kFolgeseiteOben;
  }

  TReportWorks& rw_;
  const notiz_brief& b_;
  double fussy_ = 27;
  double y_ = 0;
};

}  // namespace

std::string brief_fillin(int nr, const std::string& text, TDateTime datum, const std::string& anhang) {
  constexpr int kEigenerName = 32;
  std::vector<report::text_variable> table = {
      {"DATUM", true, [datum] { return DateToStr(datum); }},
      {"ANREDE", false, [nr] { return C1->getBriefAnrede(nr, 0); }},
      {"EIGENERNAME", true, [datum] { return C1->geteinstellungstr(kEigenerName, 0, datum); }},
  };
  // Without an attachment ANHANG is not a variable at all and no value is put in for it.
  if (!anhang.empty())
    table.push_back({"ANHANG", true, [anhang] { return std::filesystem::path(anhang).filename().string(); }});
  // The sender block goes in first, so variables inside it are filled as well.
  return report::fill_in(fillinabsender(text), table);
}

void drucke_notizbrief(TReportWorks& rw, const notiz_brief& brief) { layout(rw, brief).draw(); }

}  // namespace masterdata
