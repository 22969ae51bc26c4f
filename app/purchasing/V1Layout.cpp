// The credit note: letterhead, the supplier's address, the title with the
// credit-note and goods-receipt numbers, the supplier and operation line,
// opening text, the position table with this credit note's quantities,
// the totals by VAT code, closing text, stamp and attachment page; and the
// credit note's text variables.

#include <algorithm>

#include "app/data/B1_.h"
#include "app/data/C1_.h"
#include "app/data/D1_.h"
#include "app/data/Money.h"
#include "app/purchasing/Belegdruck.h"
#include "app/purchasing/RechnungTexte.h"
#include "app/purchasing/V1_.h"
#include "app/report/Brief_.h"
#include "app/report/DocumentOutput.h"
#include "app/report/DocumentPages.h"
#include "app/report/DocumentTable.h"
#include "app/report/DocumentText.h"
#include "app/report/TotalsBox.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Strings.h"

namespace {

constexpr const char* kSchrift = "Arial";
constexpr int kWoerter = 4;
constexpr int kNummer = 1, kBezeichnung = 5, kEinzelpreis = 7, kPreis = 8;
constexpr double kZeilenGrenze = 24, kSummenGrenze = 25;
// The content ends this far down before the footer is taken off.
constexpr double kInhaltsende = 27.2;

using purchasing::ek_position;

std::string credit_note_number() {
  return IntToStr(C1->VKGetNextNr("EKRechnung", B1->EKRECH.FieldByName("Nr").AsInteger()) +
                  C1->getOffset(TV1::kArtRechnung));
}
std::string receipt_number() {
  return IntToStr(C1->VKGetNextNr("EKLieferung", B1->EKLIEF.FieldByName("Nr").AsInteger()) +
                  C1->getOffset(TV1::kArtLieferung));
}
// Takes Nr from the current EKRECH row as it stands, without VKGetNextNr; the PDF's name is built
// from this number.
std::string stored_number() {
  return IntToStr(B1->EKRECH.FieldByName("Nr").AsInteger() + C1->getOffset(TV1::kArtRechnung));
}

// Switches the data module's own handling of position changes off while
// the quantities are written.
class quiet_positions {
 public:
  // The former value is restored rather than false, so a caller that had already switched the
  // handling off finds it still off, also after an exception.
  quiet_positions() : was_(B1->ignoreEKPOSafterpost) { B1->ignoreEKPOSafterpost = true; }
  ~quiet_positions() { B1->ignoreEKPOSafterpost = was_; }
  quiet_positions(const quiet_positions&) = delete;
  quiet_positions& operator=(const quiet_positions&) = delete;

 private:
  bool was_;
};

}  // namespace

// Draws one run of the document. The sections share three heights: y_ is where the next output
// goes, B_ is where the content must end, and lastY_ takes the end of a wrapped text, with 0
// meaning that there is none to continue from.
class TV1::layout {
 public:
  // Members are initialised in the order of their declaration: ek_ has to precede the values read
  // from it, and f_ has to precede table_, because columns() reads the form's check boxes and
  // language.
  explicit layout(TV1& form)
      : f_(form),
        rw_(form.RW),
        ek_(B1->EK),
        vg_(ek_.FieldByName("Nr").AsInteger()),
        lieferant_(ek_.FieldByName("Lieferant").AsInteger()),
        retoure_(ek_.FieldByName("Retoure").AsInteger() >= 1),
        // A new credit note has no date yet; its settings are today's.
        datum_(getdat(B1->EKRECH.FieldByName("Datum").AsDateTime())),
        gutschrift_(credit_note_number()),
        lieferung_(receipt_number()),
        vorgang_(purchasing::vorgangsnummer()),
        table_(columns()) {}

  void draw();

 private:
  std::string tx(int n) const { return C1->getstring(f_.spr, kWoerter, n); }
  bool equal_numbers() const { return gutschrift_ == lieferung_; }
  std::vector<report::table_column> columns() const;
  std::string cell_text(int code, const ek_position& p, double q, int v, int titles) const;
  double quantity(const ek_position& p) const;
  void head();
  void np();
  void rows(int titles);
  void totals();
  void closing();
  void attachment();

  TV1& f_;
  TReportWorks& rw_;
  TVDRTable& ek_;
  const int vg_;
  const int lieferant_;
  const bool retoure_;
  const TDateTime datum_;
  const std::string gutschrift_, lieferung_, vorgang_;
  report::position_table table_;
  std::vector<ek_position> positions_;
  double B_ = kInhaltsende;
  double y_ = 0;
  double lastY_ = 0;
};

// The unit price and the line price are added whatever is ticked, and the line price comes last;
// totals() relies on that when it aligns its box with table_.last().
std::vector<report::table_column> TV1::layout::columns() const {
  std::vector<report::table_column> out;
  const std::tuple<QCheckBox*, int, TJustify, int> optional[] = {
      {&f_.CheckBox1, kNummer, jRight, 12}, {&f_.CheckBox2, 2, jLeft, 13},           {&f_.CheckBox3, 3, jRight, 14},
      {&f_.CheckBox4, 4, jRight, 15},       {&f_.CheckBox5, kBezeichnung, jLeft, 16}};
  for (const auto& [box, code, justify, caption] : optional)
    if (box->isChecked()) out.push_back({code, justify, tx(caption)});
  out.push_back({kEinzelpreis, jRight, tx(18)});
  out.push_back({kPreis, jRight, tx(19)});
  return out;
}

double TV1::layout::quantity(const ek_position& p) const {
  const std::string entry = f_.ComboBox1.currentText().toStdString();
  if (f_.ComboBox1.count() == 1 && entry != kNeu) return p.anzahl;
  if (entry != kNeu)
    return C1->EKistInRechnung(StrToIntDef(entry, 0) - C1->getOffset(kArtRechnung), p.artikel, p.uposnr, vg_);
  double bestellt = 0, R = 0, I = 0;
  C1->EKcheckForSchriftlich(vg_, p.uposnr, p.artikel, bestellt, R, I);
  if (R == I || (I > 0 && I < R)) return p.anzahl - R;
  if (R > 0 && R < I) return p.anzahl - I;
  return 0;
}

// The running number v is used only when there is at most one title; otherwise the position's own
// upos is shown. The line price is computed from q, the quantity on this credit note, not from the
// position's full quantity.
std::string TV1::layout::cell_text(int code, const ek_position& p, double q, int v, int titles) const {
  switch (code) {
    case kNummer: return titles > 1 ? p.upos : IntToStr(v);
    case 2: return C1->printart(p.artikel);
    case 3: return FloatToStr(q);
    case 4: return p.einheit;
    case kBezeichnung: return p.bezeichnung;
    case kEinzelpreis: return formfloat(f_.getpreis(p.epreis), datum_);
    default: return formfloat(line_amount_at(f_.getpreis(p.epreis), q, datum_), datum_);
  }
}

// The order matters: the positions are loaded before the columns are measured, the column widths
// exist before the tabs are set, and each section leaves in y_ the height at which the next one
// starts. B_ must be known before the letterhead, which receives it.
void TV1::layout::draw() {
  const int titles = C1->EKgetNumTitel(vg_);
  positions_ = purchasing::ek_positionen(vg_);
  report::start_document(rw_);
  B_ = kInhaltsende - report::footer_reserve(rw_, Date());
  // Widths are measured over every position, whatever its quantity here.
  table_.measure(
      rw_,
      [&](int code) {
        std::vector<std::string> texts;
        for (const ek_position& p : positions_) {
          B1->EKPOS.Locate("Index", TVariant(p.index), {});
          // The count of positions stands in for the running numbers, as none of them can be
          // larger: with 12 positions the column is measured for "12".
          if (code == kNummer && (titles <= 1 || p.upos.empty()))
            texts.push_back(IntToStr(static_cast<int>(positions_.size())));
          else
            texts.push_back(cell_text(code, p, p.anzahl, 0, titles));
        }
        return texts;
      },
      kBezeichnung);
  formbrief(rw_, f_.mode(), datum_, 0, 0, static_cast<float>(B_), f_.mode() != 1, f_.spr, true, true);
  head();
  table_.set_tabs(rw_);
  table_.print_head(rw_, y_);
  rows(titles);
  totals();
  closing();
  if (f_.CheckBox11.isChecked()) report::print_stamp(rw_, datum_, 1.8, y_, B_);
  attachment();
  rw_.EndDoc();
}

void TV1::layout::head() {
  rw_.SetFont(kSchrift, 10);
  rw_.FontRegular();
  auto line = [&](double y, const std::string& text) { report::print_at(rw_, 1.5, y, text); };
  // A supplier known to the database gets four address lines at 4.7, 5.1, 5.5 and 5.9; otherwise
  // the address is printed from the operation's row.
  if (C1->isInDatabase(lieferant_)) {
    for (int i = 0; i < 4; ++i) line(4.7 + 0.4 * i, C1->getAdressZeile(i + 1, lieferant_));
  } else {
    purchasing::ek_anschrift(rw_, ek_);
  }
  auto regular = [&](const std::string& s) { report::print_regular(rw_, s); };
  auto bold = [&](const std::string& s) { report::print_bold(rw_, s); };
  rw_.GoToXY(1.5, 9.5);
  // When both numbers are equal the title names the number once, under a caption of its own.
  bold(equal_numbers() ? tx(46) + " " + gutschrift_
                       : tx(8) + " " + gutschrift_ + " " + tx(6) + " " + lieferung_);
  rw_.GoToXY(1.5, 10.2);
  if (C1->KK.FindKey({TVariant(lieferant_)})) {
    regular(tx(retoure_ ? 27 : 22) + ": ");
    bold(IntToStr(lieferant_) + "    ");
  }
  regular(tx(47) + " ");
  bold(vorgang_ + " ");
  if (ek_.FieldByName("Datum").AsDateTime() > 0) {
    regular(tx(2) + " ");
    bold(datetostring(ek_.FieldByName("Datum").AsDateTime()));
  }
  rw_.FontRegular();
  y_ = 11;
  if (ek_.FieldByName("LSteuer").AsInteger() == 2) {
    rw_.GoToXY(1.5, y_);
    regular(tx(30) + " ");
    bold(ek_.FieldByName("LUStIdNr").AsString());
    rw_.FontRegular();
    y_ += 0.7;
  }
  lastY_ = 0;
  if (!retoure_) {
    const std::string opening = f_.fillin(C1->getTextInhalt(B1->EKRECH.FieldByName("Eroeffnung").AsInteger(), f_.spr));
    rw_.printwrapped(opening, 1.5, 16, y_, 0.5, lastY_, B_ - 1);
  }
  // Without a printed opening text lastY_ is still 0 and the table starts 1 further down, at 12
  // when y_ was 11. An opening that ends at 13 puts it at 13.5.
  y_ = lastY_ > 0 ? lastY_ + 0.5 : y_ + 1;
  // rows() would otherwise take the end of the opening text for the end of a long description and
  // move its first row there.
  lastY_ = 0;
}

// Sets y_ to the start of the new page and returns to the table's font. Callers that print in
// another size must set it again, and the table head is not repeated here; rows() does that
// itself.
void TV1::layout::np() {
  report::page_change how;
  how.mode = f_.mode();
  how.sprache = f_.spr;
  how.fussy = B_;
  how.datum = datum_;
  how.continuation = [this](int page) {
    const std::string numbers = equal_numbers()
                                    ? tx(7) + " " + gutschrift_ + "/" + vorgang_
                                    : tx(5) + " " + gutschrift_ + "/" + vorgang_ + " " + tx(6) + " " + lieferung_ +
                                          "/" + vorgang_;
    return tx(9) + " " + IntToStr(page) + " " + numbers + " " + tx(2) + " " + datetostring(datum_);
  };
  y_ = report::change_page(rw_, how);
  rw_.SetFont(kSchrift, table_.font_size());
}

// Prints the positions that have a quantity and writes the quantity of every position back to
// EKPOS, so drawing the document also changes data.
void TV1::layout::rows(int titles) {
  const report::table_column* description = table_.column(kBezeichnung);
  const int f8 = table_.f8(), f10 = table_.f10();
  TVDRTable& ekpos = B1->EKPOS;
  const quiet_positions quiet;
  int v = 0;
  bool first = true, second_line = false;
  f_.positionen_ = 0;
  for (const ek_position& p : positions_) {
    // Positions without a quantity are counted too, so the printed numbers can have gaps: if the
    // second of three has none, 1 and 3 appear.
    ++v;
    // The Edit at the end of the loop works on the current row, so the position has to be found
    // first.
    ekpos.Locate("Index", TVariant(p.index), {});
    const double q = quantity(p);
    if (q != 0) {
      ++f_.positionen_;
      rw_.SetFont(kSchrift, table_.font_size());
      rw_.FontRegular();
      std::pair<std::string, std::string> parts{p.bezeichnung, ""};
      if (table_.split() && description != nullptr)
        parts = table_.splits()(rw_, p.bezeichnung, table_.splits().split_width);
      // The long text is fetched only if the description column is shown, since it is printed
      // below that column; a text that is not empty therefore guarantees that description is not
      // null.
      const std::string lang =
          f_.CheckBox6.isChecked() && description != nullptr ? C1->getArtikelBeschreibung(p.artikel) : "";
      // A row needs its full height before the limit, as it is not split from its second line.
      // With a second line and no long text h is 1.05: at 22.9 it ends at 23.95 and stays, at 23.0
      // it would reach 24.05 and goes to a new page.
      double h = 0.7 + (parts.second.empty() ? 0 : 0.35);
      if (!lang.empty()) {
        rw_.SetFont(kSchrift, 8);
        h += rw_.getwrappedheight(lang, description->width - 0.3, 0.3);
        rw_.SetFont(kSchrift, table_.font_size());
      }
      if (y_ + h < kZeilenGrenze) {
        y_ += 0.5 + (first ? 0.1 * f10 : 0);
      } else {
        np();
        lastY_ = 0;
        table_.print_head(rw_, y_);
        y_ += 0.5 + 0.1 * f10;
      }
      first = false;
      if (second_line) y_ += 0.3;
      // After a long text its end replaces the computed height. It is then reset, so that a row
      // without such a text does not pass an old value on.
      if (lastY_ > 0) y_ = lastY_;
      lastY_ = 0;
      second_line = !parts.second.empty();
      rw_.GotoY(y_);
      for (const report::table_column& c : table_.columns())
        table_.cell(rw_, c.code, c.code == kBezeichnung ? parts.first : cell_text(c.code, p, q, v, titles));
      if (second_line) {
        rw_.GotoY(y_ + 0.3 * f8 + 0.35 * f10);
        table_.cell(rw_, kBezeichnung, parts.second);
      }
      if (!lang.empty()) {
        rw_.SetFont(kSchrift, 8);
        const double below = 0.35 * f8 + 0.4 * f10 + (second_line ? 0.3 * f8 + 0.35 * f10 : 0);
        rw_.printwrapped(lang, description->x + 0.3, description->width - 0.3, y_ + below, 0.3, lastY_,
                         kZeilenGrenze);
        rw_.SetFont(kSchrift, table_.font_size());
      }
    }
    // This also runs for a quantity of 0, so AktAnzahl does not keep the value of an earlier run.
    ekpos.Edit();
    ekpos.FieldByName("AktAnzahl").SetAsFloat(q);
    ekpos.Post();
  }
  // The last row has no successor to take over the end of its long text, so the totals get it
  // here.
  if (lastY_ > 0) y_ = lastY_;
}

void TV1::layout::totals() {
  Tgposarray& su = f_.totals;
  // The slots and sums live in the form and are cleared first, so a document without totals leaves
  // zeros there and not the figures of the run before.
  su = Tgposarray{};
  f_.gssp = f_.gsumme = 0;
  const int c = C1->EKgetGesamt(vg_, B1->EKRECH.FieldByName("Nr").AsInteger(), su, true, datum_);
  if (c == 0) return;
  const report::table_column& preis = table_.last();
  const int f8 = table_.f8(), f10 = table_.f10();
  rw_.SetFont(kSchrift, table_.font_size());
  y_ += 0.35 + 0.15 * f10;
  y_ += 0.2 + 0.2 * f8;
  // The box is kept together on one page, with its height estimated from c. With f10 at 0 and y_
  // at 22.9, five lines end at 24.9 and fit; six would reach 25.3 and change the page.
  if ((0.4 + 0.2 * f10) * c + y_ <= kSummenGrenze)
    y_ += 0.5;
  else
    np();
  // Bold is set before the labels are measured, and again after a page change, which puts back the
  // table's font.
  rw_.FontBold();
  report::totals_geometry geometry;
  geometry.label_x = report::widest_text(rw_, {tx(32), tx(33), tx(34), tx(35), tx(36), tx(37), tx(38)}) + 2;
  geometry.step = 0.35 + 0.15 * f10;
  report::totals_box box(rw_, preis, datum_, y_, geometry);
  auto net_label = [&](const Tgpos& g, bool untaxed) {
    return untaxed ? tx(34) : "(" + report::rate_text(g.s) + "% " + tx(35) + ")";
  };
  box.caption(tx(32));
  // Slot 0 holds the untaxed net and slots 1 to 10 the taxed ones. Slots 11 and 12, the extra
  // costs, follow with a caption each and count as untaxed when their rate is 0.
  for (int code = 0; code <= 10; ++code)
    if (su[code].g != 0) box.line(net_label(su[code], code == 0), su[code].g);
  for (int code = 11; code <= 12; ++code)
    if (su[code].g != 0) {
      box.caption(tx(33));
      box.line(net_label(su[code], su[code].s == 0), su[code].g);
    }
  report::vat_lines_with_shipping(box, su, tx(36));
  f_.gssp = f_.gsumme = report::gross_total(su);
  box.close(tx(38), f_.gssp, true);
  rw_.FontRegular();
}

void TV1::layout::closing() {
  rw_.SetFont(kSchrift, 10);
  rw_.FontRegular();
  y_ += 1;
  const std::string text = f_.fillin(C1->getTextInhalt(B1->EKRECH.FieldByName("Schluss").AsInteger(), f_.spr));
  if (y_ + rw_.getwrappedheight(text, 16, 0.5) > B_ - 1) np();
  if (retoure_) return;
  // A page change just before has switched to the table's font, so the letter size is set once
  // more.
  rw_.SetFont(kSchrift, 10);
  lastY_ = 0;
  rw_.printwrapped(text, 1.5, 16, y_, 0.5, lastY_, B_ - 1);
  if (lastY_ > 0) y_ = lastY_;
}

void TV1::layout::attachment() {
  if (retoure_) return;
  const std::string text = Trim(f_.fillin(C1->getTextInhalt(B1->EKRECH.FieldByName("Anlage").AsInteger(), f_.spr)));
  if (text.empty()) return;
  // The attachment starts on a page of its own, which is why an empty text has to return before
  // this point.
  np();
  // print_attachment starts 1 above y itself, as the invoice does.
  report::print_attachment(rw_, text, y_, [&] { rw_.NewPage(); });
}

void TV1::printrechlief() {
  RW.Title = "Gutschrift Nr." + credit_note_number();
  // The name must be set before drawing, because fillin() passes it on to the text variables while
  // the pages are made.
  myFilename =
      report::pdf_path(C1->getpdfpath(), "Gutschrift " + stored_number() + "-" + purchasing::vorgangsnummer()).string();
  // Every call of the drawing function builds a new layout, so numbers, positions and column
  // widths are read afresh and no height is carried over from an earlier run.
  render_pages_ = purchasing::beleg_zeichnen(RW, myFilename, BitBtn20, UpDown2, [&] { layout(*this).draw(); });
}

std::string TV1::fillin(const std::string& text) {
  return purchasing::rechnung_fillin(text, " Gutschrift", myFilename);
}
