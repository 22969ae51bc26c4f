// The delivery note: letterhead without a page footer, the delivery
// address, title and reference line, opening text, the position table
// whose font shrinks until it fits, the positions still to be delivered,
// closing text, stamp and attachment pages. No totals and no payment terms.
// The same pass decides what each position delivers.

#include <QSignalBlocker>
#include <algorithm>
#include <filesystem>

#include "app/data/B1_.h"
#include "app/data/C1_.h"
#include "app/data/D1_.h"
#include "app/data/Money.h"
#include "app/report/Brief_.h"
#include "app/report/DocumentOutput.h"
#include "app/report/DocumentPages.h"
#include "app/report/DocumentTable.h"
#include "app/sales/K1_.h"
#include "app/sales/Lieferauswahl.h"
#include "platform/os/ShellOpen.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Strings.h"

namespace {

constexpr const char* kSchrift = "Arial";
constexpr int kPdfAutolaunch = 96, kPdfAufloesung = 97, kFusszeile = 41;
constexpr int kWoerter = 3;
// Column codes shared by columns(), cell() and measure(); codes 1 to 4 appear there as plain
// numbers and must agree in all three.
constexpr int kBeschreibung = 5, kEinzelpreis = 7, kGesamtpreis = 8;
// Where a position row must end: lower with the price columns.
constexpr double kTabelleUnten = 25, kTabelleUntenPreise = 24;
constexpr double kNachlieferungUnten = 23, kNachlieferungUntenPreise = 24;
constexpr double kTextUnten = 26;

std::string setting(int number, TDateTime at) { return C1->geteinstellungstr(number, 0, at); }

// The position's total as the window's data module computes it.
double position_total(const sales::lieferposition& p) {
  // Moves the cursor of B1->VKPOS to the position; one that is not found counts as 0.
  TVDRTable& vkpos = B1->VKPOS;
  if (!vkpos.Locate("Nr;Index", TVariant::ArrayOf({TVariant(p.vg), TVariant(p.index)}), {})) return 0;
  return vkpos.FieldByName("GPreis").AsFloat();
}

}  // namespace

// Draws one note and is then discarded. It keeps references to the form, the writer and the
// tables, but reads number, date and return status once at construction, so these stay the same on
// every page.
class TK1::layout {
 public:
  explicit layout(TK1& form)
      : f_(form),
        rw_(form.RW),
        vk_(B1->VK),
        lief_(B1->VKLIEF),
        vg_(vk_.FieldByName("Nr").AsInteger()),
        retoure_(vk_.FieldByName("Retoure").AsInteger() >= 1),
        datum_(getdat(lief_.FieldByName("Datum").AsDateTime())),
        nummer_(IntToStr(lief_.FieldByName("Nr").AsInteger() + C1->getOffset(kArtLieferung)) + "/" +
                vk_.FieldByName("Auftrag").AsString()),
        preise_(form.CheckBox12.isChecked()),
        table_(columns()) {}

  void draw();

 private:
  std::string wort(int art, int unterart) const { return C1->getstring(f_.spr, art, unterart); }
  std::vector<report::table_column> columns() const;
  std::string cell(int code, const sales::gelieferte_position& g) const;
  void measure();
  void address_and_title();
  void reference_line();
  void opening_text();
  void np();
  void next_row(double h, double limit);
  std::pair<std::string, std::string> split(const std::string& bezeichnung);
  void positions(const sales::lieferung& l);
  void backorders(const sales::lieferung& l);
  void closing_text();
  void attachment();

  TK1& f_;
  TReportWorks& rw_;
  TVDRTable& vk_;
  TVDRTable& lief_;
  const int vg_;
  const bool retoure_;
  const TDateTime datum_;
  // "<note>/<operation>" as shown.
  const std::string nummer_;
  const bool preise_;
  // Declared after f_ and preise_ because its initialiser calls columns(), which reads both;
  // members are initialised in declaration order.
  report::position_table table_;
  // Vertical position of the current row or text block; np() resets it for a new page.
  double y_ = 0;
  // The line after the last wrapped text; 0 for none.
  double last_y_ = 0;
  // Where the footer area begins; draw() replaces this start value with one that follows from the
  // footer's height.
  double fussy_ = 27;
  // True until next_row() has placed a row; the first row below the head gets a little extra
  // space.
  bool first_row_ = true;
  // This flag and description_ describe the row printed last, so that the next row knows how much
  // room to leave.
  bool second_line_ = false;
  bool description_ = false;
};

// Column order on paper is the order of the entries pushed here. The last number of each tuple
// picks the caption from the word list in the note's language.
std::vector<report::table_column> TK1::layout::columns() const {
  std::vector<report::table_column> out;
  const std::tuple<const QCheckBox*, int, TJustify, int> optional[] = {
      {&f_.CheckBox1, 1, jRight, 9}, {&f_.CheckBox2, 2, jLeft, 10}, {&f_.CheckBox3, 3, jRight, 11},
      {&f_.CheckBox4, 4, jLeft, 12}, {&f_.CheckBox5, kBeschreibung, jLeft, 13}};
  for (const auto& [box, code, justify, caption] : optional)
    if (box->isChecked()) out.push_back({code, justify, wort(kWoerter, caption)});
  if (preise_) {
    out.push_back({kEinzelpreis, jRight, wort(kWoerter, 14)});
    out.push_back({kGesamtpreis, jRight, wort(kWoerter, 15)});
  }
  return out;
}

// Quantity and total come from what this note delivers, not from the ordered amount. The default
// branch serves the total column, so a new column code needs its own case.
std::string TK1::layout::cell(int code, const sales::gelieferte_position& g) const {
  const sales::lieferposition& p = g.position;
  switch (code) {
    case 1: return g.nummer;
    case 2: return C1->printart(p.artikel);
    case 3: return FloatToStr(g.menge);
    case 4: return p.einheit;
    case kBeschreibung: return p.bezeichnung;
    case kEinzelpreis: return formfloatNKW(p.epreis, datum_);
    default: return formfloat(line_amount_at(p.epreis, g.menge, datum_), datum_);
  }
}

// Runs before the delivered quantities are known, so it measures all positions of the operation
// with their full quantity.
void TK1::layout::measure() {
  const std::vector<sales::lieferposition> all = sales::lieferpositionen(vg_);
  table_.measure(
      rw_,
      [&](int code) {
        std::vector<std::string> texts;
        // The total column has no texts of its own, because the default case below measures unit
        // price and total joined as one text.
        if (code == kGesamtpreis) return texts;
        for (const sales::lieferposition& p : all) {
          switch (code) {
            // The number of positions stands in for each row number: with 12 positions, "12" is
            // measured every time.
            case 1: texts.push_back(IntToStr(static_cast<int>(all.size()))); break;
            case 2: texts.push_back(C1->printart(p.artikel)); break;
            case 3: texts.push_back(FloatToStr(p.anzahl)); break;
            case 4: texts.push_back(p.einheit); break;
            case kBeschreibung: texts.push_back(p.bezeichnung); break;
            default: texts.push_back(formfloatNKW(p.epreis, datum_) + formfloat(position_total(p), datum_)); break;
          }
        }
        return texts;
      },
      kBeschreibung);
}

// The order of the steps matters: measuring fixes the columns before the head is printed, the
// opening text leaves the line where the table starts, and the delivery is decided before its rows
// are drawn. Each block then continues from the y_ the previous one left.
void TK1::layout::draw() {
  rw_.SetUnits(uMM);
  rw_.SetOrientation(poPortrait);
  rw_.SetTopMargin(1);
  rw_.SetBottomMargin(1);
  rw_.SetLeftMargin(1);
  rw_.SetRightMargin(1);
  rw_.StartDoc();
  measure();
  rw_.SetFont(kSchrift, 8);
  // Grows upwards with the footer text: a wrapped height of 1.2 gives 27 - (1.2 + 0.2) = 25.6.
  fussy_ = 27 - (rw_.getwrappedheight(setting(kFusszeile, datum_), 19, 0.4) + 0.2);
  // The note prints no page footer.
  formbrief(rw_, f_.mode(), datum_, 0, 0, static_cast<float>(fussy_), false, f_.spr, true, true);
  address_and_title();
  reference_line();
  opening_text();
  table_.set_tabs(rw_);
  y_ = last_y_ + 0.5;
  table_.print_head(rw_, y_);
  sales::lieferumfang umfang;
  umfang.vg = vg_;
  // A note not yet booked counts as new; an older one is told apart by whether it is the only
  // entry in the combo box.
  umfang.art = f_.is_new() ? sales::lieferumfang::beleg::neu
               : f_.ComboBox1.count() == 1 ? sales::lieferumfang::beleg::einziger
                                           : sales::lieferumfang::beleg::gespeichert;
  umfang.nr = lief_.FieldByName("Nr").AsInteger();
  umfang.picker = f_.alp_.get();
  umfang.nachliefern = f_.CheckBox10.isChecked();
  umfang.ungespeichert = lief_.State() == dsInsert;
  umfang.datum = datum_;
  const sales::lieferung l = sales::liefere(umfang, f_.meldung);
  // Still holds the end of the opening text, which positions() must not take for the end of an
  // article description.
  last_y_ = 0;
  positions(l);
  backorders(l);
  closing_text();
  if (f_.CheckBox11.isChecked()) report::print_stamp(rw_, datum_, 1.8, y_, fussy_);
  attachment();
  rw_.EndDoc();
}

void TK1::layout::address_and_title() {
  rw_.SetFont(kSchrift, 10);
  rw_.FontRegular();
  // A delivery back to a supplier goes to the party itself.
  const char* const lieferadresse[] = {"LName1", "LName2", "LStrasse", "LPLZOrt"};
  const char* const partei[] = {"KName1", "KName2", "KStrasse", "KPlzOrt"};
  for (int i = 0; i < 4; ++i) {
    // The four lines stand at 4.7, 5.1, 5.5 and 5.9; an empty field leaves its line blank rather
    // than moving the others up.
    rw_.GoToXY(1.5, 4.7 + 0.4 * i);
    rw_.Print(vk_.FieldByName(retoure_ ? partei[i] : lieferadresse[i]).AsString());
  }
  rw_.FontBold();
  rw_.GoToXY(1.5, 9.5);
  rw_.Print(wort(kWoerter, retoure_ ? 16 : 17) + " " + nummer_);
  rw_.FontRegular();
}

// Printed piece by piece from one starting point, labels regular and values bold. A return shows
// the order number without a date; otherwise the date follows the number, or stands alone under a
// label of its own when there is no number.
void TK1::layout::reference_line() {
  y_ = 10.2;
  rw_.GoToXY(1.5, y_);
  auto regular = [&](const std::string& s) {
    rw_.FontRegular();
    rw_.Print(s);
  };
  auto bold = [&](const std::string& s) {
    rw_.FontBold();
    rw_.Print(s);
  };
  const int kunde = vk_.FieldByName("Kunde").AsInteger();
  const std::string bestnummer = vk_.FieldByName("BestNummer").AsString();
  const TDateTime bestdatum = vk_.FieldByName("BestDatum").AsDateTime();
  if (C1->isInDatabase(kunde)) {
    regular(wort(kWoerter, retoure_ ? 18 : 23) + ": ");
    bold(IntToStr(kunde) + "    ");
  }
  if (retoure_) {
    if (!bestnummer.empty()) regular(wort(kWoerter, 19) + " ");
    bold(bestnummer + " ");
  } else if (!bestnummer.empty()) {
    regular(wort(kWoerter, 24) + " ");
    bold(bestnummer + " ");
    if (bestdatum > 0) {
      regular(wort(kWoerter, 2) + " ");
      bold(datetostring(bestdatum));
    }
  } else if (bestdatum > 0) {
    regular(wort(kWoerter, 25) + " ");
    bold(datetostring(bestdatum));
  }
  rw_.FontRegular();
}

// Leaves the end of the text in last_y_, from which draw() places the table. A return prints
// reference and reason instead of the chosen text, with a fallback wording for each.
void TK1::layout::opening_text() {
  rw_.SetFont(kSchrift, 10);
  rw_.FontRegular();
  if (retoure_) {
    std::string grund = C1->EKgetretgrund(vk_.FieldByName("Retoure").AsInteger());
    if (grund.empty()) grund = "keine Angabe";
    const std::string referenz = f_.Edit3.text().toStdString();
    const std::string block = wort(kWoerter, 20) + ": " + (referenz.empty() ? wort(kWoerter, 21) : referenz) + "\n" +
                              wort(kWoerter, 22) + ": " + grund;
    rw_.printwrapped(block, 1.5, 16, 10.7, 0.5, last_y_, 27);
    return;
  }
  const std::string text = f_.fillin(vk_.FieldByName("Kunde").AsInteger(),
                                     C1->getTextInhalt(lief_.FieldByName("Eroeffnung").AsInteger(), f_.spr));
  // Preset so that the table has a sensible start even if wrapping reports no line: 10.9 + 0.5 =
  // 11.4.
  last_y_ = 10.9;
  rw_.printwrapped(text, 1.5, 16, 10.9, 0.5, last_y_, 27);
}

// Ends the page with a note about the next one, starts the new page with a continuation line and
// sets y_ below it. The table font is selected afterwards, so a caller that prints in another size
// must set its font again.
void TK1::layout::np() {
  report::page_change how;
  how.mode = 1;  // no page footer on a delivery note
  how.sprache = f_.spr;
  how.datum = datum_;
  how.more = [this](int next_page) { return wort(kWoerter, 5) + " " + IntToStr(next_page) + "..."; };
  how.continuation = [this](int page) {
    return wort(1, 6) + " " + IntToStr(page) + " " + wort(kWoerter, retoure_ ? 7 : 8) + " " + wort(kWoerter, 1) +
           " " + nummer_ + " " + wort(kWoerter, 2) + " " + datetostring(datum_);
  };
  y_ = report::change_page(rw_, how);
  rw_.SetFont(kSchrift, table_.font_size());
}

// Moves to the next row of height h: below the last one when it ends above
// limit, else at the top of a new page under a repeated head.
void TK1::layout::next_row(double h, double limit) {
  const double f10 = table_.f10();
  // With y_ at 24, a height of 0.7 and a limit of 25, the row ends at 24.7 and fits, so y_ moves
  // to 24.5; a height of 1.05 would reach 25.05 and force a new page.
  if (y_ + h < limit) {
    y_ += 0.5 + (first_row_ ? 0.1 * f10 : 0);
  } else {
    np();
    // Forgets where a description ended on the old page; otherwise positions() would put the next
    // row at that height on the new one.
    last_y_ = 0;
    table_.print_head(rw_, y_);
    y_ += 0.5 + 0.1 * f10;
  }
  first_row_ = false;
}

// The font is set first because the split depends on the text width in the table's current size.
// Without a split or a designation column the whole text comes back as the first part.
std::pair<std::string, std::string> TK1::layout::split(const std::string& bezeichnung) {
  rw_.SetFont(kSchrift, table_.font_size());
  if (!table_.split() || table_.column(kBeschreibung) == nullptr) return {bezeichnung, std::string()};
  return table_.splits()(rw_, bezeichnung, table_.splits().split_width);
}

void TK1::layout::positions(const sales::lieferung& l) {
  const report::table_column* designation = table_.column(kBeschreibung);
  const double f8 = table_.f8(), f10 = table_.f10();
  const double limit = preise_ ? kTabelleUntenPreise : kTabelleUnten;
  for (const sales::gelieferte_position& g : l.positionen) {
    // Skipped before anything is placed, so an undelivered position leaves no gap in the table.
    if (g.menge == 0) continue;
    const std::pair<std::string, std::string> parts = split(g.position.bezeichnung);
    // Adds up what the row needs: 0.7 for the line, 0.35 for a second line and the wrapped
    // description. With a second line and a description of 0.9 that is 1.95.
    double h = 0.7;
    std::string text;
    if (designation != nullptr) {
      if (!parts.second.empty()) h += 0.35;
      if (f_.CheckBox6.isChecked()) text = C1->getArtikelBeschreibung(g.position.artikel);
      if (!text.empty()) {
        rw_.SetFont(kSchrift, 8);
        h += rw_.getwrappedheight(text, designation->width - 0.3, 0.3);
      }
    }
    next_row(h, limit);
    // Both flags still belong to the previous row at this point. Its second line pushes this row
    // down by 0.3, and the end of its description, where there is one, overrides the position
    // altogether. Only then are the flags set for the current row.
    if (second_line_) y_ += 0.3;
    if (description_ && last_y_ > 0) y_ = last_y_;
    second_line_ = !parts.second.empty();
    description_ = !text.empty();
    rw_.SetFont(kSchrift, table_.font_size());
    rw_.FontRegular();
    rw_.GotoY(y_);
    for (const report::table_column& c : table_.columns())
      table_.cell(rw_, c.code, c.code == kBeschreibung ? parts.first : cell(c.code, g));
    if (second_line_) {
      rw_.GotoY(y_ + 0.3 * f8 + 0.35 * f10);
      table_.cell(rw_, kBeschreibung, parts.second);
    }
    if (description_) {
      rw_.SetFont(kSchrift, 8);
      const double top = y_ + 0.35 * f8 + 0.4 * f10 + (second_line_ ? 0.3 * f8 + 0.35 * f10 : 0);
      // Indented by 0.3 within the designation column and narrowed by the same amount, matching
      // the width used for the height above. last_y_ receives the end for the next row.
      rw_.printwrapped(text, designation->x + 0.3, designation->width - 0.3, top, 0.3, last_y_, limit);
      rw_.SetFont(kSchrift, table_.font_size());
    }
  }
}

void TK1::layout::backorders(const sales::lieferung& l) {
  // Takes up the end of the last row's description, which no further row has used, even when there
  // is nothing left to deliver; the closing text continues from here.
  if (description_ && last_y_ > 0) y_ = last_y_;
  description_ = false;
  if (l.nachlieferung.empty()) return;
  y_ += 0.6;
  rw_.SetFont(kSchrift, table_.font_size());
  rw_.FontRegular();
  rw_.GoToXY(1.5, y_);
  rw_.Print(wort(kWoerter, 26) + ":");
  const double limit = preise_ ? kNachlieferungUntenPreise : kNachlieferungUnten;
  for (const std::string& line : l.nachlieferung) {
    // Each line carries its cells as parts, fetched by column code, so the list uses the same
    // columns as the table above.
    const std::pair<std::string, std::string> parts = split(report::getteil(kBeschreibung, line));
    // 1.05 is the single row of 0.7 plus 0.35 for the second line, as in positions().
    next_row(parts.second.empty() ? 0.7 : 1.05, limit);
    // The gap of a second line comes before the line here.
    if (!parts.second.empty()) y_ += 0.3;
    rw_.SetFont(kSchrift, table_.font_size());
    rw_.FontRegular();
    rw_.GotoY(y_);
    for (const report::table_column& c : table_.columns())
      table_.cell(rw_, c.code, c.code == kBeschreibung ? parts.first : report::getteil(c.code, line));
    if (!parts.second.empty()) {
      rw_.GotoY(y_ + 0.3 * table_.f8() + 0.35 * table_.f10());
      table_.cell(rw_, kBeschreibung, parts.second);
    }
  }
}

// A return gets only 1.5 of space and no text, which leaves y_ where the stamp goes. Otherwise the
// whole text moves to a new page when it would pass kTextUnten, rather than being split.
void TK1::layout::closing_text() {
  rw_.SetFont(kSchrift, 10);
  rw_.FontRegular();
  y_ += 1;
  if (retoure_) {
    y_ += 0.5;
    return;
  }
  const std::string text = f_.fillin(vk_.FieldByName("Kunde").AsInteger(),
                                     C1->getTextInhalt(lief_.FieldByName("Schluss").AsInteger(), f_.spr));
  if (rw_.getwrappedheight(text, 16, 0.5) + y_ > kTextUnten) {
    np();
    // np() has switched to the table's font size.
    rw_.SetFont(kSchrift, 10);
  }
  // Starts at y_, so a text without lines still leaves a valid position for the stamp.
  double last = y_;
  rw_.printwrapped(text, 1.5, 16, y_, 0.5, last, kTextUnten);
  y_ = last + 0.5;
}

void TK1::layout::attachment() {
  if (retoure_) return;
  // Trimmed after the variables are filled in, so a text that comes out as mere blanks adds no
  // page.
  const std::string text = Trim(f_.fillin(vk_.FieldByName("Kunde").AsInteger(),
                                          C1->getTextInhalt(lief_.FieldByName("Anlage").AsInteger(), f_.spr)));
  if (text.empty()) return;
  np();
  report::print_attachment(rw_, text, y_, [&] { rw_.NewPage(); });
}

// Renders to whatever destination RW is set to; only a file destination leads to a PDF and a mail.
// The output buttons stay disabled while it draws and are handed back by enable_buttons() at the
// end.
void TK1::printlieferschein() {
  BitBtn20.setEnabled(false);
  BitBtn1.setEnabled(false);
  TVDRTable& lief = B1->VKLIEF;
  const int nr = C1->VKGetNextNr("Lieferung", lief.FieldByName("Nr").AsInteger());
  RW.Title = "Lieferschein Nr. " + IntToStr(nr + C1->getOffset(kArtLieferung));
  // Set before any drawing because fillin() takes ANHANG and LIEFERUNG from this name.
  myfilename = report::pdf_path(C1->getpdfpath(),
                                "Lieferung " + IntToStr(lief.FieldByName("Nr").AsInteger() + C1->getOffset(kArtLieferung)) +
                                    "-" + IntToStr(lief.FieldByName("Vorgang").AsInteger() + C1->getOffset(kArtVorgang)))
                   .string();
  RW.PDFautolaunch = false;
  int aufloesung = 0;
  // A setting that is no number, or not above zero, leaves the resolution as it was.
  if (TryStrToInt(setting(kPdfAufloesung, Date()), aufloesung) && aufloesung > 0) RW.PDFResolution = aufloesung;
  if (RW.Destination == dFile) {
    // Draws under the file name handed to the callback, which is why the final name is set again
    // afterwards. When nothing was written, neither viewer nor mail is started.
    const bool written = report::write_pdf(myfilename, [&](const std::string& file) {
      RW.SetFilename(file);
      layout(*this).draw();
    });
    RW.SetFilename(myfilename);
    if (written) {
      // Opened only once complete, under its own name.
      if (setting(kPdfAutolaunch, Date()) == "TRUE") os::shell_open(myfilename);
      const int kunde = B1->VK.FieldByName("Kunde").AsInteger();
      report::document_mail mail;
      mail.address = C1->getEmail(kunde);
      mail.name = TrimLeft(C1->getAdressZeile(1, kunde) + " " + C1->getAdressZeile(2, kunde));
      mail.body = fillin(kunde, C1->getbegleitmail("08", spr));
      mail.attachment = myfilename;
      mail.subject = std::filesystem::path(myfilename).stem().string();
      report::send_document(mail);
    }
  } else {
    layout(*this).draw();
  }
  render_pages_ = RW.PageTotal();
  // Lowering the maximum can change the spin box's value, and without the blocker that signal
  // could start another rendering from within this one. The maximum stays at least 1 even if no
  // page was counted.
  const QSignalBlocker quiet(UpDown2);
  UpDown2.setMaximum(std::max(1, render_pages_));
  enable_buttons();
}
