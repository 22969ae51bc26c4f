// The confirmation of a supplier's invoice or the credit note documented
// for it: letterhead with footer, the supplier's address, title, partner
// and operation line, the introduction, the printed lines in a measured
// table, the totals by rate with the extra costs, and the stamp; run once
// per copy.

#include "app/data/B1_.h"
#include "app/data/C1_.h"
#include "app/data/D1_.h"
#include "app/data/Money.h"
#include "app/purchasing/RechnungTexte.h"
#include "app/purchasing/U1_.h"
#include "app/report/Brief_.h"
#include "app/report/DocumentOutput.h"
#include "app/report/DocumentPages.h"
#include "app/report/DocumentTable.h"
#include "platform/os/ShellOpen.h"
#include "platform/rtl/Format.h"

namespace {

constexpr const char* kSchrift = "Arial";
constexpr int kPdfAutolaunch = 96, kPdfAufloesung = 97;
// Columns are known by these codes in the table, in the width measuring and in cell_text. Codes 2,
// 3 and 4 stand there as bare numbers, so renumbering has to touch each of these places.
constexpr int kNummer = 1, kBezeichnung = 5, kEinzelpreis = 6, kGesamtpreis = 7;
// The body ends this far down before the footer is taken off.
constexpr double kInhaltsende = 27.2;
// Totals that would start below this go to a new page.
constexpr double kSummenGrenze = 25;
constexpr double kStempelGrenze = 26;

}  // namespace

// One object draws one document. Date, number and lines are read once in the constructor, so a
// fresh object is needed after the form's data has changed. The private methods pass the writing
// height along in y_: each starts where the one before it stopped.
class TU1::layout {
 public:
  explicit layout(TU1& form)
      : f_(form),
        rw_(form.RW),
        ek_(B1->EK),
        datum_(getdat(B1->EKRECH.FieldByName("Datum").AsDateTime())),
        nummer_(IntToStr(form.shown_number())),
        lines_(form.lines()),
        table_({{kNummer, jRight, "Pos"},
                {2, jLeft, "Artikelnummer"},
                {3, jRight, "Anz."},
                {4, jRight, "Einh."},
                {kBezeichnung, jLeft, "Bezeichnung"},
                {kEinzelpreis, jRight, "Einzelpreis"},
                {kGesamtpreis, jRight, "Gesamtpreis"}}) {}

  void draw();

 private:
  // nummer is used for the position column alone; the other cells come from the line itself.
  std::string cell_text(int code, const line& l, const std::string& nummer) const;
  void heading();
  void np();
  void rows(int groups);
  void totals();

  TU1& f_;
  TReportWorks& rw_;
  TVDRTable& ek_;
  const TDateTime datum_;
  const std::string nummer_;
  const std::vector<line> lines_;
  report::position_table table_;
  // Lower limit of the body. The value given here holds until draw() takes the footer's reserve
  // off kInhaltsende.
  double B_ = 27;
  double y_ = 0;
};

std::string TU1::layout::cell_text(int code, const line& l, const std::string& nummer) const {
  switch (code) {
    case kNummer: return nummer;
    case 2: return l.artikel;
    case 3: return FloatToStr(l.anzahl);
    case 4: return l.einheit;
    case kEinzelpreis: return formfloat(f_.getpreis(l.preis), l.datum);
    case kGesamtpreis: return formfloat(line_amount_at(f_.getpreis(l.preis), l.anzahl, l.datum), l.datum);
    default: return l.bezeichnung;
  }
}

void TU1::layout::draw() {
  // More than one group switches rows() to two-part position numbers.
  const int groups = C1->EKgetNumTitel(ek_.FieldByName("Nr").AsInteger());
  rw_.SetUnits(uMM);
  rw_.SetOrientation(poPortrait);
  rw_.SetTopMargin(1);
  rw_.SetBottomMargin(1);
  rw_.SetLeftMargin(1);
  rw_.SetRightMargin(1);
  rw_.StartDoc();
  // Has to be set before the letterhead, the introduction and the rows, which take their lower
  // limit from it.
  B_ = kInhaltsende - report::footer_reserve(rw_, datum_);
  // Every line counts for the widths, also those not printed.
  table_.measure(
      rw_,
      [&](int code) {
        std::vector<std::string> texts;
        // The number column is measured with the count of lines: with 12 lines, "12" is the text
        // for each of them.
        for (const line& l : lines_)
          texts.push_back(code == kNummer ? IntToStr(static_cast<int>(lines_.size())) : cell_text(code, l, ""));
        return texts;
      },
      kBezeichnung);
  formbrief(rw_, f_.mode(), datum_, 0, 0, static_cast<float>(B_), f_.mode() != 1, 0, true, true);
  heading();
  table_.set_tabs(rw_);
  table_.print_head(rw_, y_);
  rows(groups);
  totals();
  rw_.SetFont(kSchrift, 10);
  rw_.FontRegular();
  y_ += 1;
  if (y_ > kStempelGrenze) np();
  if (f_.CheckBox11.isChecked()) report::print_stamp(rw_, datum_, 1.8, y_, B_);
  rw_.EndDoc();
}

void TU1::layout::heading() {
  rw_.SetFont(kSchrift, 10);
  rw_.FontRegular();
  const char* const address[] = {"LName1", "LName2", "LStrasse", "LPlzOrt"};
  for (int i = 0; i < 4; ++i) {
    // The four address lines stand at 4.7, 5.1, 5.5 and 5.9. An empty field keeps its place, so
    // the lines after it do not move up.
    rw_.GoToXY(1.5, 4.7 + 0.4 * i);
    rw_.Print(ek_.FieldByName(address[i]).AsString());
  }
  rw_.FontBold();
  rw_.GoToXY(1.5, 9.5);
  rw_.Print((f_.bestaetigung() ? "Rechnungsbestätigung Nr. " : "Gutschrift Nr. ") + nummer_);
  rw_.FontRegular();
  y_ = 10.2;
  rw_.GoToXY(1.5, y_);
  auto bold = [&](const std::string& text) {
    rw_.FontBold();
    rw_.Print(text);
    rw_.FontRegular();
  };
  const int partner = ek_.FieldByName("Lieferant").AsInteger();
  // A partner who is not in the database gets no number line; the operation number then starts at
  // the left edge.
  if (C1->isInDatabase(partner)) {
    rw_.Print(ek_.FieldByName("Retoure").AsInteger() >= 1 ? "Ihre Kundennummer: " : "Ihre Lieferanten-Nr.: ");
    bold(IntToStr(partner) + "    ");
  }
  rw_.Print("Unsere Vorgangsnr. ");
  bold(IntToStr(ek_.FieldByName("Nr").AsInteger()) + " ");
  const TDateTime vorgang = ek_.FieldByName("Datum").AsDateTime();
  // A date of zero counts as not set, and the "vom" is left out with it.
  if (vorgang > 0) {
    rw_.Print("vom ");
    bold(datetostring(vorgang));
  }
  y_ = 11.0;
  // The VAT number takes a line of its own and moves the introduction from 11.0 down to 11.7.
  if (ek_.FieldByName("LSteuer").AsInteger() == 2) {
    rw_.GoToXY(1.5, y_);
    rw_.Print("Ihre Umsatzsteuer-Id-Nr. ");
    bold(ek_.FieldByName("LUStIdNr").AsString());
    y_ = 11.7;
  }
  // last goes in as the starting height and is read back after the wrapped text, so the table head
  // follows the introduction however many lines it took.
  double last = y_;
  const char* const einleitung =
      f_.bestaetigung() ? "Wir bestätigen Ihre Rechnung wie folgt:" : "Wir schreiben Ihnen wie folgt gut:";
  rw_.printwrapped(einleitung, 1.5, 16, y_, 0.5, last, static_cast<float>(B_));
  y_ = last;
}

// Changes the page and sets y_ to the height at which writing goes on there. Callers set their
// font again afterwards, and rows() also repeats the table head.
void TU1::layout::np() {
  report::page_change how;
  how.mode = f_.mode();
  how.fussy = B_;
  how.datum = datum_;
  how.continuation = [this](int page) {
    return "Seite " + IntToStr(page) + " zur Rechnung Nr. " + nummer_ + " vom " + datetostring(datum_);
  };
  y_ = report::change_page(rw_, how);
}

// Prints the goods lines and changes the page between rows, never inside one. nummer also counts
// the lines that are skipped: if the second of three has quantity 0, the printed numbers are 1 and
// 3.
void TU1::layout::rows(int groups) {
  const int f8 = table_.f8(), f10 = table_.f10();
  int nummer = 0, in_group = 0;
  std::string label;
  bool first = true, second_line = false, any = false;
  for (const line& l : lines_) {
    ++nummer;
    if (l.anzahl == 0 || l.extra_cost()) continue;
    // The group's count runs over its printed lines only.
    in_group = !any || l.upos != label ? 1 : in_group + 1;
    label = l.upos;
    any = true;
    rw_.SetFont(kSchrift, table_.font_size());
    // The second part stays empty unless the table splits its descriptions; an empty second part
    // means a row of one line.
    std::pair<std::string, std::string> parts{l.bezeichnung, ""};
    if (table_.split()) parts = table_.splits()(rw_, l.bezeichnung, table_.splits().split_width);
    // A row needs 0.7, or 1.05 with a second line. With B_ at 24 the limit is 22: at y_ = 21.2 a
    // single line still fits (21.9), a double one (22.25) goes to the next page.
    const double need = 0.7 + (parts.second.empty() ? 0 : 0.35);
    if (y_ + need < B_ - 2) {
      y_ += 0.5 + (first ? 0.1 * f10 : 0);
    } else {
      np();
      table_.print_head(rw_, y_);
      y_ += 0.5 + 0.1 * f10;
    }
    first = false;
    // second_line still speaks of the row before, whose lower half needs the extra space. It is
    // set for the present row just after, so these two statements must not change places.
    if (second_line) y_ += 0.3;
    second_line = !parts.second.empty();
    // With several groups the third printed line of group 2 becomes "2.3"; with one group the
    // plain running number is used.
    const std::string number = groups > 1 ? IntToStr(l.uposnr) + "." + IntToStr(in_group) : IntToStr(nummer);
    rw_.SetFont(kSchrift, table_.font_size());
    rw_.FontRegular();
    rw_.GotoY(y_);
    for (const report::table_column& c : table_.columns())
      table_.cell(rw_, c.code, c.code == kBezeichnung ? parts.first : cell_text(c.code, l, number));
    if (second_line) {
      rw_.GotoY(y_ + 0.3 * f8 + 0.35 * f10);
      table_.cell(rw_, kBezeichnung, parts.second);
    }
  }
}

// Prints the sums that EKgetprintGesamt puts into the form's GPosArray: g is the net amount, u the
// tax and s the rate as a fraction. The gross sum is also left in the form's gssp and gsumme, so
// printing changes the form.
void TU1::layout::totals() {
  Tgposarray& su = f_.GPosArray;
  f_.EKgetprintGesamt(su);
  const report::table_column& preis = table_.last();
  const int f8 = table_.f8(), f10 = table_.f10();
  const TDateTime datum = getdat(B1->EKRECH.FieldByName("Datum").AsDateTime());
  rw_.SetFont(kSchrift, table_.font_size());
  y_ += 0.35 + 0.15 * f10;
  y_ += 0.2 + 0.2 * f8;
  if (y_ > kSummenGrenze)
    np();
  else
    y_ += 0.5;
  rw_.SetFont(kSchrift, table_.font_size());
  // Taken after the page decision, so that the frame drawn at the end starts on the page the
  // totals stand on.
  const double top = y_ - 0.1;
  const double step = 0.35 + 0.15 * f10;
  // Does not move y_, so a caption shares its height with the amount line printed next; line()
  // does the advancing.
  auto caption = [&](const char* text) {
    rw_.FontBold();
    rw_.GoToXY(1.8, y_);
    rw_.Print(text);
    rw_.FontRegular();
  };
  rw_.FontBold();
  // Measured in bold because captions are printed bold. This is the longest of them and starts at
  // 1.8, which leaves a gap of 0.2 before the labels.
  const double x = rw_.GetTextLength("Versand, Verpackung") + 2;
  auto line = [&](const std::string& label, double amount) {
    rw_.FontRegular();
    rw_.GoToXY(x, y_);
    rw_.Print(label);
    rw_.GotoY(y_);
    rw_.PrintTab(preis.tab, formfloat(amount, datum));
    y_ += step;
  };
  auto rate = [](double s) { return FloatToStr(s * 100); };
  caption("Netto-Warenwert");
  for (int slot = 0; slot <= 10; ++slot)
    if (su[slot].g > 0) line(slot == 0 ? "(steuerfrei)" : "(" + rate(su[slot].s) + "% Umsatzsteuer)", su[slot].g);
  // These slots are fixed by the kind of cost, so tax-free is told by the rate and not by the slot
  // number as above. Each slot repeats the caption on its own line.
  for (int slot = kSlotVersand; slot <= kSlotVerpackung; ++slot)
    if (su[slot].g > 0) {
      caption("Versand, Verpackung");
      line(su[slot].s == 0 ? "(steuerfrei)" : "(" + rate(su[slot].s) + "% Umsatzsteuer)", su[slot].g);
    }
  bool first = true;
  for (int slot = 0; slot <= 10; ++slot) {
    if (!(su[slot].u > 0)) continue;
    // The caption waits for the first slot that has tax, so a document without tax shows no empty
    // heading.
    if (first) caption("Umsatzsteuer");
    first = false;
    line("(" + rate(su[slot].s) + "%)", su[slot].u);
  }
  rw_.GoToXY(preis.x, y_);
  rw_.LineTo(preis.x + preis.width, y_);
  y_ += 0.2;
  caption("Gesamt");
  const double gross = TU1::gesamt(su);
  rw_.FontBold();
  rw_.GotoY(y_);
  rw_.PrintTab(preis.tab, formfloat(gross, datum));
  rw_.FontRegular();
  f_.gssp = f_.gsumme = gross;
  // The frame goes round the totals already printed: drawn hollow.
  rw_.SetBrush(Qt::white, Qt::NoBrush);
  rw_.Rectangle(1.5, top, preis.x + preis.width, y_ + 0.5);
  // Puts the brush back, so that the stamp drawn after the totals does not inherit the hollow one.
  rw_.SetBrushDefault();
}

// Names the file, then draws to the printer or preview directly, or through write_pdf for a file.
// The path is set in either case because fillin() passes it on.
void TU1::printrechnung(int /*nr*/, int /*copy*/) {
  RW.Title = "Eingangsrechnung Nr. " + IntToStr(shown_number());
  myFilename = report::pdf_path(C1->getpdfpath(),
                                (bestaetigung() ? "Rechnungseingangsbestätigung " : "Gutschrift ") +
                                    IntToStr(B1->EKRECH.FieldByName("Nr").AsInteger() + C1->getOffset(kArtRechnung)) +
                                    "-" + IntToStr(B1->EK.FieldByName("Nr").AsInteger() + C1->getOffset(kArtVorgang)))
                   .string();
  // Opening the finished file is left to the end of this method, where it depends on the setting
  // and on the file having been written.
  RW.PDFautolaunch = false;
  int dpi = 0;
  // A setting that is empty, not a number or not positive leaves the resolution as it is.
  if (TryStrToInt(C1->geteinstellungstr(kPdfAufloesung, 0, Date()), dpi) && dpi > 0) RW.PDFResolution = dpi;
  if (RW.Destination != dFile) {
    layout(*this).draw();
    return;
  }
  const bool written = report::write_pdf(myFilename, [&](const std::string& file) {
    RW.SetFilename(file);
    layout(*this).draw();
  });
  // The drawing went to the name write_pdf handed in, which need not be myFilename, so RW is
  // pointed back to the final path.
  RW.SetFilename(myFilename);
  if (written && C1->geteinstellungstr(kPdfAutolaunch, 0, Date()) == "TRUE") os::shell_open(myFilename);
}

std::string TU1::fillin(int /*lieferant*/, const std::string& text) {
  return purchasing::rechnung_fillin(text, bestaetigung() ? " Rechnungseingangsbestätigung" : " Gutschrift",
                                     myFilename);
}
