/*
 * Draws a letter with a table of positions for the current row of B1->VK. draw() fixes the order:
 * the table is measured, then letterhead, address, title, reference line, opening text, rows,
 * totals and closing follow down the page. y_ is the height reached so far; the parts read it and
 * move it on, and np() sets it anew after a page change. rows() also gathers subtotal_ and
 * grand_total_ as it prints. What differs between documents comes from calls such as columns(),
 * title(), bezug(), cell() and amount().
 */
#include "app/sales/Brieflayout.h"

#include <algorithm>

#include "app/data/B1_.h"
#include "app/data/C1_.h"
#include "app/data/CompanyData.h"
#include "app/data/D1_.h"
#include "app/report/Brief_.h"
#include "app/report/DocumentPages.h"
#include "engine/access/VDRQuery.h"
#include "platform/rtl/Format.h"

namespace {

constexpr const char* kSchrift = "Arial";
constexpr int kBezeichnung = 5;
constexpr int kAdresse1 = 1, kAdresse2 = 2, kFaxnummer = 5;
constexpr double kSchlussGrenze = 26;

}  // namespace

// rows() finds a new title by comparing each line with the one before, so the lines of a title
// must arrive next to each other; the ORDER BY sees to that.
std::vector<brief_position> read_brief_positions(int vg) {
  std::vector<brief_position> out;
  const auto query = data::company_query("Select * FROM vkpos WHERE (nr=" + IntToStr(vg) + ") ORDER BY uposnr");
  for (query->Open(); !query->Eof(); query->Next()) {
    brief_position p;
    p.index = query->FieldByName("Index").AsInteger();
    p.uposnr = query->FieldByName("UPosNr").AsInteger();
    p.upos = query->FieldByName("UPos").AsString();
    p.artikel = query->FieldByName("Artikel").AsString();
    p.einheit = query->FieldByName("Einheit").AsString();
    p.bezeichnung = query->FieldByName("Bezeichnung").AsString();
    p.anzahl = query->FieldByName("Anzahl").AsFloat();
    p.lpreis = query->FieldByName("LPreis").AsFloat();
    p.epreis = query->FieldByName("EPreis").AsFloat();
    p.rabatt = query->FieldByName("Rabatt").AsFloat();
    p.steuer = query->FieldByName("Steuer").AsInteger();
    out.push_back(std::move(p));
  }
  return out;
}

// Number and customer are read once here, but address() reads B1->VK again while drawing, so the
// row must not move between construction and the end of draw(). The table stays empty until draw()
// builds it.
brieflayout::brieflayout(TReportWorks& rw, int sprache, int wortart)
    : rw_(rw),
      spr_(sprache),
      wortart_(wortart),
      vg_(B1->VK.FieldByName("Nr").AsInteger()),
      kunde_(B1->VK.FieldByName("Kunde").AsInteger()),
      table_({}) {}

std::string brieflayout::tx(int n) const { return C1->getstring(spr_, wortart_, n); }

void brieflayout::draw() {
  table_ = report::position_table(columns());
  const std::vector<brief_position> measured = read_brief_positions(vg_);
  rw_.SetUnits(uMM);
  rw_.SetOrientation(poPortrait);
  rw_.SetTopMargin(1);
  rw_.SetBottomMargin(1);
  rw_.SetLeftMargin(1);
  rw_.SetRightMargin(1);
  rw_.StartDoc();
  table_.measure(
      rw_,
      [&](int code) {
        std::vector<std::string> texts;
        for (const brief_position& p : measured)
          texts.push_back(code == 1 ? IntToStr(static_cast<int>(measured.size())) : frame_cell(code, p, ""));
        return texts;
      },
      kBezeichnung);
  // The footer is never drawn, so only its text takes room.
  footer_top_ = 27 - report::footer_reserve(rw_, datum(), false);
  formbrief(rw_, mode(), datum(), 0, 0, static_cast<float>(footer_top_), false, spr_, true, true);
  address();
  rw_.SetFont(kSchrift, 10);
  rw_.FontBold();
  rw_.GoToXY(1.5, 9.5);
  rw_.Print(title());
  rw_.FontRegular();
  customer_line();
  rw_.GoToXY(1.5, 11.5);
  rw_.Print(C1->getBriefAnrede(kunde_, spr_));
  opening_text();
  table_.set_tabs(rw_);
  table_.print_head(rw_, y_);
  // Counting the groups renumbers them, so the positions are read after.
  rows(read_brief_positions(vg_));
  totals();
  schluss();
  rw_.EndDoc();
}

void brieflayout::address() {
  rw_.SetFont(kSchrift, 10);
  rw_.FontRegular();
  // The fax address needs both the toggle and a stored customer, as it is read from the customer's
  // data. Otherwise the letter shows the address kept in the document row, its four lines at 4.7,
  // 5.1, 5.5 and 5.9.
  if (fax() && C1->isInDatabase(kunde_)) {
    rw_.GoToXY(1.5, 4.7);
    rw_.Print(C1->getAdressZeile(kAdresse1, kunde_));
    rw_.GoToXY(1.5, 5.1);
    rw_.Print(C1->getAdressZeile(kAdresse2, kunde_));
    rw_.FontBold();
    rw_.GoToXY(1.5, 5.7);
    rw_.Print("FAX " + C1->getAdressZeile(kFaxnummer, kunde_));
    rw_.FontRegular();
    return;
  }
  const char* const lines[] = {"KName1", "KName2", "KStrasse", "KPlzOrt"};
  for (int i = 0; i < 4; ++i) {
    rw_.GoToXY(1.5, 4.7 + 0.4 * i);
    rw_.Print(B1->VK.FieldByName(lines[i]).AsString());
  }
}

void brieflayout::customer_line() {
  rw_.GoToXY(1.5, 10.2);
  // Each piece sets its own weight, so pieces can be left out without upsetting the next one.
  auto regular = [&](const std::string& s) {
    rw_.FontRegular();
    rw_.Print(s);
  };
  auto bold = [&](const std::string& s) {
    rw_.FontBold();
    rw_.Print(s);
  };
  if (C1->isInDatabase(kunde_)) {
    regular(tx(kunde_wort()) + ": ");
    bold(IntToStr(kunde_) + "    ");
  }
  const brief_bezug b = bezug();
  // A number may be followed by its date; a date alone gets a different word, and with neither the
  // line ends after the customer number.
  if (!b.nummer.empty()) {
    regular(tx(b.wort_nummer) + " ");
    bold(b.nummer + " ");
    if (b.datum > 0) {
      regular(tx(b.wort_vom) + " ");
      bold(datetostring(b.datum));
    }
  } else if (b.datum > 0) {
    regular(tx(b.wort_nur_datum) + " ");
    bold(datetostring(b.datum));
  }
  rw_.FontRegular();
}

// y_ goes in as the top of the text and comes back as the height printwrapped() reports in last.
// The result is the text left over at limit.
std::string brieflayout::wrapped(const std::string& text, double limit) {
  double last = y_;
  const std::string rest = rw_.printwrapped(text, 1.5, 16, y_, 0.5, last, limit);
  y_ = last;
  return rest;
}

void brieflayout::opening_text() {
  rw_.SetFont(kSchrift, 10);
  rw_.FontRegular();
  y_ = eroeffnung_oben();
  wrapped(eroeffnung(), eroeffnung_grenze());
  y_ += kopf_abstand();
}

// Ends in the table's font, regular, so rows can go on at once; a caller printing other text has
// to set its font again.
void brieflayout::np() {
  report::page_change how;
  how.mode = mode();
  how.sprache = spr_;
  how.fussy = footer_top_;
  how.datum = datum();
  how.footer = false;
  // Builds the note that points to the next page: the document's word, then for page 2 " 2...".
  how.more = [this](int next) { return tx(weiter_wort()) + " " + IntToStr(next) + "..."; };
  how.continuation = [this](int page) { return continuation(page); };
  y_ = report::change_page(rw_, how);
  rw_.SetFont(kSchrift, table_.font_size());
  rw_.FontRegular();
}

// Codes 1 to 5 mean the same in every document, any other goes to cell(). columns() has to use the
// same codes.
std::string brieflayout::frame_cell(int code, const brief_position& p, const std::string& nummer) const {
  switch (code) {
    case 1: return nummer;
    case 2: return C1->printart(p.artikel);
    case 3: return FloatToStr(p.anzahl);
    case 4: return p.einheit;
    case kBezeichnung: return p.bezeichnung;
    default: return cell(code, p);
  }
}

// Like the two methods below, needs the column total_code() names to be in the table; rows()
// checks this through with_total before it calls subtotal().
void brieflayout::total_rule() {
  const report::table_column* total = table_.column(total_code());
  rw_.GoToXY(total->x, y_);
  rw_.LineTo(total->x + total->width, y_);
}

void brieflayout::in_total_column(const std::string& text) {
  rw_.GotoY(y_);
  rw_.PrintTab(table_.column(total_code())->tab, text);
}

void brieflayout::subtotal() {
  const report::table_column* total = table_.column(total_code());
  total_rule();
  y_ += 0.2;
  // The closing bracket is printed by itself at the column's right edge, apart from the amount,
  // which is placed by the column's tab.
  rw_.GoToXY(total->x + total->width, y_);
  rw_.Print(")");
  in_total_column("(" + formfloat(subtotal_, datum()));
  y_ += 0.6;
}

void brieflayout::rows(const std::vector<brief_position>& positions) {
  // With a single title there are no headings or subtotals, and lines are numbered straight
  // through.
  const bool titled = C1->VKgetNumTitel(vg_) > 1;
  const report::table_column* description = table_.column(kBezeichnung);
  const bool with_total = total_code() != 0 && table_.column(total_code()) != nullptr;
  const int f8 = table_.f8(), f10 = table_.f10();
  // Distance from the first to the second line of a split description: 0.3 with f8 1 and f10 0,
  // 0.35 the other way round.
  const double first_offset = 0.3 * f8 + 0.35 * f10;
  int n = 0, titles = 0, in_title = 0;
  std::string group;
  bool second_line = false;
  double below = 0;
  for (const brief_position& p : positions) {
    ++n;
    rw_.SetFont(kSchrift, table_.font_size());
    std::pair<std::string, std::string> parts{p.bezeichnung, ""};
    if (description != nullptr && table_.split())
      parts = table_.splits()(rw_, p.bezeichnung, table_.splits().split_width);
    std::string long_text;
    if (description != nullptr && beschreibung()) long_text = C1->getArtikelBeschreibung(p.artikel);
    // Room the line needs: 0.7, or 1.05 with a split description, plus the height of the long text
    // in its smaller font.
    double h = 0.7 + (parts.second.empty() ? 0 : 0.35);
    if (!long_text.empty()) {
      rw_.SetFont(kSchrift, 8);
      h += rw_.getwrappedheight(long_text, description->width - 0.3, 0.3);
    }
    if (page_limit() > y_ + h) {
      y_ += 0.5 + (n == 1 ? 0.1 * f10 : 0);
    } else {
      np();
      table_.print_head(rw_, y_);
      y_ += 0.5 + 0.1 * f10;
    }
    if (second_line) y_ += 0.3;
    if (below > 0) y_ = below;
    second_line = false;
    below = 0;
    if (titled && p.upos != group) {
      // in_title still counts the title just finished, so this comes before the resets. A title
      // with one line gets no subtotal, as it would only repeat that line.
      if (with_total && titles > 0 && in_title > 1) subtotal();
      subtotal_ = 0;
      ++titles;
      rw_.SetFont(kSchrift, 10);
      rw_.FontBold();
      rw_.GoToXY(1.5, y_);
      rw_.Print(IntToStr(p.uposnr) + ". " + p.upos);
      rw_.FontRegular();
      y_ += 0.5;
      in_title = 1;
    } else {
      ++in_title;
    }
    group = p.upos;
    rw_.SetFont(kSchrift, table_.font_size());
    rw_.FontRegular();
    rw_.GotoY(y_);
    // The third line of title 2 is "2.3"; without titles the seventh line is "7".
    const std::string nummer = titled ? IntToStr(p.uposnr) + "." + IntToStr(in_title) : IntToStr(n);
    for (const report::table_column& c : table_.columns())
      table_.cell(rw_, c.code, c.code == kBezeichnung ? parts.first : frame_cell(c.code, p, nummer));
    if (with_total) {
      // The sums add up the lines as printed, in whole cents.
      const double line = cents_at(amount(p), datum());
      grand_total_ += line;
      subtotal_ += line;
    }
    if (!parts.second.empty()) {
      rw_.GotoY(y_ + first_offset);
      table_.cell(rw_, kBezeichnung, parts.second);
      second_line = true;
    }
    if (!long_text.empty()) {
      rw_.SetFont(kSchrift, 8);
      // Starts beneath the description: with f10 1 and f8 0 that is 0.4 below y_, or 0.75 when
      // there is a second line.
      const double top = y_ + 0.35 * f8 + 0.4 * f10 + (second_line ? first_offset : 0);
      rw_.printwrapped(long_text, description->x + 0.3, description->width - 0.3, top, 0.3, below, page_limit());
      rw_.SetFont(kSchrift, table_.font_size());
    }
  }
  // No further line follows to move y_ beneath the last long text, so it is done here.
  if (below > 0) y_ = below;
  // Inside the loop a subtotal is set off by the next title; the last title has none after it.
  if (with_total && titled && in_title > 1) {
    y_ += 0.3 + 0.2 * f10;
    subtotal();
  }
}

void brieflayout::closing_text(const std::string& text) {
  rw_.SetFont(kSchrift, 10);
  rw_.FontRegular();
  y_ += 1;
  // A text that does not fit moves to the next page as a whole: from y_ 22 it would start at 23,
  // and with a height of 4 it would reach 27, beyond 26.
  if (rw_.getwrappedheight(text, 16, 0.5) + y_ > kSchlussGrenze) np();
  // np() leaves the table's font behind.
  rw_.SetFont(kSchrift, 10);
  wrapped(text, kSchlussGrenze);
  y_ += 0.5;
}
