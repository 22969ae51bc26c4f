// The purchase order: letterhead, the supplier's address (or a fax block),
// head lines, opening text, the position table with group headings and
// subtotals, the totals with an optional VAT breakdown, shipping terms and
// payment text, closing text, stamp and the attachment page; and the
// order's text variables.

#include <algorithm>
#include <filesystem>

#include "app/data/B1_.h"
#include "app/data/C1_.h"
#include "app/data/D1_.h"
#include "app/data/Money.h"
#include "app/purchasing/Belegdruck.h"
#include "app/purchasing/Q1_.h"
#include "app/report/Brief_.h"
#include "app/report/DocumentOutput.h"
#include "app/report/DocumentPages.h"
#include "app/report/DocumentTable.h"
#include "app/report/DocumentText.h"
#include "app/report/TextVariables.h"
#include "app/report/TotalsBox.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Strings.h"

namespace {

constexpr const char* kSchrift = "Arial";
constexpr int kWoerter = 8;
constexpr int kEigenername = 32;
// Codes of the columns; the price column is the line total.
constexpr int kNummer = 1, kBezeichnung = 6, kEinzelpreis = 7, kPreis = 8;
// Rows end above these lines, the lower one without prices.
constexpr double kZeilenMitPreis = 24, kZeilenOhnePreis = 25;
// The VAT breakdown has to end at or above this line; otherwise breakdown() moves the whole block
// to a new page.
constexpr double kSummenGrenze = 25;

using purchasing::ek_position;

// The line total as printed, in whole cents of the currency of `datum`.
double gpreis(const ek_position& p, TDateTime datum) { return line_amount_at(p.epreis, p.anzahl, datum); }

std::string date_text(const TField& field) { return field.IsNull() ? std::string() : field.AsString(); }

// The shown number; a new order, which gets its number from the engine
// only when it is stored, shows the one it will get.
std::string order_number() {
  // The number is a forecast only while the row is in insert and has no Nr: with a last value of
  // 41 and an offset of 1000 the preview shows 1042. store_and_book() posts the row before the
  // output is drawn, so paper and mail carry the stored number.
  TVDRTable& best = B1->EKBEST;
  const bool neu = best.State() == dsInsert && best.FieldByName("Nr").IsNull();
  const int nr = neu ? static_cast<int>(best.LastAutoincValue("Nr")) + 1 : best.FieldByName("Nr").AsInteger();
  return IntToStr(nr + C1->getOffset(TQ1::kArtBestellung));
}

}  // namespace

// One drawing of one order. printbestellung() makes a fresh object for each drawing, so the sums
// and flags below start from their defaults. draw() calls the parts in page order, and they hand
// the current height on through y_.
class TQ1::layout {
 public:
  layout(TQ1& form, int numkopie)
      : f_(form),
        rw_(form.RW),
        ek_(B1->EK),
        vg_(ek_.FieldByName("Nr").AsInteger()),
        lieferant_(ek_.FieldByName("Lieferant").AsInteger()),
        datum_(ek_.FieldByName("Datum").AsDateTime()),
        // A new order has no date yet; its settings are today's.
        bestelldatum_(getdat(B1->EKBEST.FieldByName("Datum").AsDateTime())),
        nummer_(order_number() + "-" + purchasing::vorgangsnummer()),
        numkopie_(numkopie),
        table_(columns()) {}

  void draw();

 private:
  std::string tx(int n) const { return C1->getstring(f_.spr, kWoerter, n); }
  std::vector<report::table_column> columns() const;
  std::string cell_text(int code, const ek_position& p, const std::string& nummer) const;
  void head();
  void np();
  void rows();
  void subtotal();
  void totals();
  void breakdown();
  void shipping_and_payment();
  void closing();
  void attachment();

  TQ1& f_;
  TReportWorks& rw_;
  TVDRTable& ek_;
  const int vg_;
  const int lieferant_;
  const TDateTime datum_;
  const TDateTime bestelldatum_;
  const std::string nummer_;
  const int numkopie_;
  // Built in the constructor from columns(), which reads f_ directly and through tx(). f_ must
  // stay declared before it, and columns() must not touch the members below, which are not
  // initialised at that point.
  report::position_table table_;
  std::vector<ek_position> positions_;
  double B_ = 27;
  double y_ = 0;
  // Where the payment text ended; 0 means that block was left out, and closing() then continues
  // from y_.
  double lastY_ = 0;
  // Set by the first position with price 0; the order then gets no total, and the payment text is
  // told so.
  bool ohnepreis_ = false;
  // Sum of the line totals until breakdown() replaces it with the gross total;
  // shipping_and_payment() passes on whichever stands here.
  double summe_ = 0;
  double gruppensumme_ = 0;
  int gruppe_positionen_ = 0;
  bool gruppe_begonnen_ = false;
  int titles_ = 0;
};

std::vector<report::table_column> TQ1::layout::columns() const {
  std::vector<report::table_column> out;
  const std::tuple<QCheckBox*, int, TJustify, int> optional[] = {
      {&f_.CheckBox1, kNummer, jRight, 5}, {&f_.CheckBox2, 2, jLeft, 7}, {&f_.CheckBox3, 3, jLeft, 6},
      {&f_.CheckBox4, 4, jRight, 8},       {&f_.CheckBox5, 5, jRight, 9}, {&f_.CheckBox6, kBezeichnung, jLeft, 10}};
  for (const auto& [box, code, justify, caption] : optional)
    if (box->isChecked()) out.push_back({code, justify, tx(caption)});
  // The two price columns come together or not at all, which is why the other methods ask only for
  // kPreis to learn whether prices are shown.
  if (f_.CheckBox12.isChecked()) {
    out.push_back({kEinzelpreis, jRight, tx(11)});
    out.push_back({kPreis, jRight, tx(12)});
  }
  return out;
}

// The caller supplies nummer because it depends on the grouping, which only rows() tracks. The
// default branch is the line total, kPreis.
std::string TQ1::layout::cell_text(int code, const ek_position& p, const std::string& nummer) const {
  switch (code) {
    case kNummer: return nummer;
    case 2: return C1->printart(p.artikel);
    case 3: return p.bestell;
    case 4: return FloatToStr(p.anzahl);
    case 5: return p.einheit;
    case kBezeichnung: return p.bezeichnung;
    case kEinzelpreis: return formfloat(p.epreis, datum_);
    default: return formfloat(gpreis(p, datum_), datum_);
  }
}

// The positions are read first because the columns are measured from their texts, and B_ is fixed
// before the letterhead and the page breaks use it. EndDoc comes last, since the stamp and the
// attachment still belong to the document.
void TQ1::layout::draw() {
  const int titles = C1->EKgetNumTitel(vg_);
  positions_ = purchasing::ek_positionen(vg_);
  report::start_document(rw_);
  B_ = 27 - report::footer_reserve(rw_, bestelldatum_);
  // For the number column the count of positions stands in for each row's number, which is not
  // known yet: 12 positions are measured as "12".
  table_.measure(
      rw_,
      [&](int code) {
        std::vector<std::string> texts;
        for (const ek_position& p : positions_)
          texts.push_back(code == kNummer ? IntToStr(static_cast<int>(positions_.size())) : cell_text(code, p, ""));
        return texts;
      },
      kBezeichnung);
  formbrief(rw_, f_.mode(), datum_, 0, 0, static_cast<float>(B_), f_.mode() != 1, f_.spr, true, true);
  head();
  table_.set_tabs(rw_);
  table_.print_head(rw_, y_);
  titles_ = titles;
  rows();
  totals();
  shipping_and_payment();
  closing();
  if (f_.CheckBox11.isChecked()) report::print_stamp(rw_, bestelldatum_, 1.8, y_, B_);
  attachment();
  rw_.EndDoc();
}

void TQ1::layout::head() {
  rw_.SetFont(kSchrift, 10);
  rw_.FontRegular();
  auto line = [&](double y, const std::string& text) { report::print_at(rw_, 1.5, y, text); };
  // The fax block takes its lines and the fax number from the stored supplier, so it needs one in
  // the database; otherwise the address comes from the purchase record.
  if (f_.fax() && C1->isInDatabase(lieferant_)) {
    line(4.7, C1->getAdressZeile(1, lieferant_));
    line(5.1, C1->getAdressZeile(2, lieferant_));
    rw_.FontBold();
    line(5.7, "FAX " + C1->getAdressZeile(5, lieferant_));
    rw_.FontRegular();
  } else {
    purchasing::ek_anschrift(rw_, ek_);
  }
  auto regular = [&](const std::string& s) { report::print_regular(rw_, s); };
  auto bold = [&](const std::string& s) { report::print_bold(rw_, s); };
  rw_.GoToXY(1.5, 9.5);
  bold(tx(13) + " " + nummer_);
  const std::string besteller = ek_.FieldByName("Besteller").AsString();
  int ignored = 0;
  // A Besteller that is a plain number is left out: "17" prints nothing, a name is printed.
  if (!besteller.empty() && !TryStrToInt(besteller, ignored)) {
    regular("    " + tx(14) + " ");
    bold(besteller);
  }
  rw_.GoToXY(1.5, 10.2);
  const std::string eigene = C1->geteigkundennr(lieferant_);
  // "N.N." stands for no own customer number; the supplier's number is printed instead, provided
  // the supplier is in the database.
  if (eigene != "N.N.") {
    regular(tx(16) + ": ");
    bold(eigene + "    ");
  } else if (C1->isInDatabase(lieferant_)) {
    regular(tx(17) + ": ");
    bold(IntToStr(lieferant_) + "    ");
  }
  if (ek_.FieldByName("Angebot").AsDateTime() > 0) {
    regular(tx(18) + " ");
    bold(datetostring(ek_.FieldByName("Angebot").AsDateTime()));
  }
  rw_.FontRegular();
  line(11.5, C1->getBriefAnrede(lieferant_, f_.spr));
  const std::string opening = f_.fillin(C1->getTextInhalt(B1->EKBEST.FieldByName("Eroeffnung").AsInteger(), f_.spr));
  double last = 12.3;
  rw_.printwrapped(opening, 1.5, 16, 12.3, 0.5, last, 27);
  y_ = last + 0.5;
}

// Changes the page and sets y_ to where printing goes on. It leaves the table font selected, so a
// caller that prints in another size must set its font again afterwards.
void TQ1::layout::np() {
  report::page_change how;
  how.mode = f_.mode();
  how.sprache = f_.spr;
  how.fussy = B_;
  how.datum = datum_;
  how.more = [this](int next) { return tx(1) + " " + IntToStr(next) + "..."; };
  how.continuation = [this](int page) {
    return tx(2) + " " + IntToStr(page) + " " + tx(3) + " " + nummer_ + " " + tx(4) + " " + datetostring(getdat(datum_));
  };
  y_ = report::change_page(rw_, how);
  rw_.SetFont(kSchrift, table_.font_size());
}

void TQ1::layout::subtotal() {
  const report::table_column* preis = table_.column(kPreis);
  // A group with a single position gets no subtotal, as it would only repeat that line's total.
  if (preis == nullptr || !gruppe_begonnen_ || gruppe_positionen_ < 2) return;
  rw_.GoToXY(preis->x, y_);
  rw_.LineTo(preis->x + preis->width, y_);
  y_ += 0.2;
  // The closing bracket starts at the column's right edge and the amount goes to the tab without
  // it, so the digits line up with the prices above.
  rw_.GoToXY(preis->x + preis->width, y_);
  rw_.Print(")");
  rw_.GotoY(y_);
  rw_.PrintTab(preis->tab, "(" + formfloat(gruppensumme_, datum_));
  y_ += 0.6;
}

void TQ1::layout::rows() {
  const report::table_column* description = table_.column(kBezeichnung);
  const bool prices = table_.column(kPreis) != nullptr;
  const int f8 = table_.f8(), f10 = table_.f10();
  const double limit = prices ? kZeilenMitPreis : kZeilenOhnePreis;
  lastY_ = 0;
  int v = 0, k = 0;
  bool first = true, second_line = false;
  std::string label;
  for (const ek_position& p : positions_) {
    ++v;
    rw_.SetFont(kSchrift, table_.font_size());
    std::pair<std::string, std::string> parts{p.bezeichnung, ""};
    if (table_.split() && description != nullptr)
      parts = table_.splits()(rw_, p.bezeichnung, table_.splits().split_width);
    // The height is known before the page check, so a row is never torn apart. With prices (limit
    // 24) and y_ at 23.2, a one-line row reaches 23.9 and stays; a two-line row would reach 24.25
    // and starts a new page.
    const double h = 0.7 + (parts.second.empty() ? 0 : 0.35);
    if (limit > y_ + h) {
      y_ += 0.5 + (first ? 0.1 * f10 : 0);
    } else {
      np();
      table_.print_head(rw_, y_);
      y_ += 0.5 + 0.1 * f10;
    }
    first = false;
    // Here second_line still describes the row before: the extra space makes room for its second
    // description line. Only then is the flag set for this row.
    if (second_line) y_ += 0.3;
    second_line = !parts.second.empty();
    if (titles_ > 1) {
      // A heading starts when upos differs from the row before, so the positions must arrive
      // ordered by group. subtotal() has to run before the reset because it prints the sum and
      // tests the count of the group just ended.
      if (!gruppe_begonnen_ || p.upos != label) {
        subtotal();
        gruppensumme_ = 0;
        gruppe_positionen_ = 0;
        gruppe_begonnen_ = true;
        label = p.upos;
        rw_.SetFont(kSchrift, 10);
        rw_.FontBold();
        rw_.GoToXY(1.5, y_);
        rw_.Print(IntToStr(p.uposnr) + ". " + p.upos);
        rw_.FontRegular();
        y_ += 0.5;
        k = 1;
      } else {
        ++k;
      }
      ++gruppe_positionen_;
    }
    // With several titles the third position of group 2 is "2.3"; otherwise the running count over
    // the whole order is used.
    const std::string nummer = titles_ > 1 ? IntToStr(p.uposnr) + "." + IntToStr(k) : IntToStr(v);
    rw_.SetFont(kSchrift, table_.font_size());
    rw_.FontRegular();
    rw_.GotoY(y_);
    for (const report::table_column& c : table_.columns()) {
      // A position without a price leaves both price cells blank instead of showing a zero amount.
      if ((c.code == kEinzelpreis || c.code == kPreis) && p.epreis == 0) continue;
      table_.cell(rw_, c.code, c.code == kBezeichnung ? parts.first : cell_text(c.code, p, nummer));
    }
    if (second_line) {
      rw_.GotoY(y_ + 0.3 * f8 + 0.35 * f10);
      table_.cell(rw_, kBezeichnung, parts.second);
    }
    if (p.epreis == 0) {
      ohnepreis_ = true;
    } else {
      // Adds the amounts already rounded to cents, so the printed lines add up exactly to the
      // printed sum.
      summe_ += gpreis(p, datum_);
      gruppensumme_ += gpreis(p, datum_);
    }
  }
  // The last group has no following heading to close it. The conditions are tested here as well so
  // that y_ moves down only when a subtotal is wanted.
  if (titles_ > 1 && prices && !ohnepreis_ && gruppe_begonnen_ && gruppe_positionen_ > 1) {
    y_ += 0.3 + 0.2 * f10;
    rw_.SetFont(kSchrift, table_.font_size());
    subtotal();
  }
}

void TQ1::layout::totals() {
  const report::table_column* preis = table_.column(kPreis);
  // With one price missing the sum would be incomplete, so none is shown.
  if (preis == nullptr || ohnepreis_) return;
  const int f8 = table_.f8(), f10 = table_.f10();
  rw_.SetFont(kSchrift, table_.font_size());
  y_ += 0.35 + 0.15 * f10;
  if (!f_.CheckBox14.isChecked()) {
    rw_.GoToXY(preis->x, y_);
    rw_.LineTo(preis->x + preis->width, y_);
  }
  y_ += 0.2 + 0.2 * f8;
  if (f_.CheckBox14.isChecked()) {
    breakdown();
  } else {
    rw_.FontBold();
    rw_.GoToXY(1.5, y_);
    rw_.Print(tx(19));
    rw_.GotoY(y_);
    rw_.PrintTab(preis->tab, formfloat(summe_, datum_));
  }
  rw_.FontRegular();
}

void TQ1::layout::breakdown() {
  // totals() has already returned if there is no price column, so the pointer is valid here.
  const report::table_column& preis = *table_.column(kPreis);
  const int f10 = table_.f10();
  Tgposarray su{};
  const int n = C1->EKgetGesamt(vg_, 0, su, false, datum_);
  // The lines are kept together. If f10 is 0, six lines need 2.4: from y_ 22 they end at 24.4 and
  // stay, from 23 they would reach 25.4 and move to a new page.
  if (y_ + n * (0.4 + 0.2 * f10) <= kSummenGrenze)
    y_ += 0.5;
  else
    np();
  rw_.SetFont(kSchrift, table_.font_size());
  rw_.FontBold();
  report::totals_geometry geometry;
  geometry.caption_x = 3.5;
  // The captions are measured in the bold font set just before; measuring earlier would give the
  // wrong width for the label column.
  geometry.label_x = 3.7 + report::widest_text(rw_, {tx(19), tx(20), tx(21), tx(22), tx(23), tx(24), tx(25), tx(26)});
  geometry.frame_left = 3.3;
  geometry.step = 0.35 + 0.15 * f10;
  report::totals_box box(rw_, preis, datum_, y_, geometry);
  // Code 0 is the untaxed one; extra costs always name their rate.
  report::net_lines(box, su, tx(20), tx(21), [&](int code) {
    return code == 0 ? tx(22) : "(" + report::rate_text(su[code].s) + "% " + tx(23) + ")";
  });
  report::vat_lines_with_shipping(box, su, tx(24));
  if (su[12].g > 0) {
    box.caption(tx(25));
    box.line(tx(22), su[12].g);
  }
  // From here on the sum includes tax and extra costs, so the payment text below works with the
  // same amount as the box.
  summe_ = report::gross_total(su);
  box.close(tx(26), summe_, true);
}

void TQ1::layout::shipping_and_payment() {
  if (!f_.CheckBox9.isChecked()) return;
  rw_.SetFont(kSchrift, 10);
  rw_.FontRegular();
  y_ += 1;
  if (y_ > 26) np();
  // Needed again because np() may just have switched to the table font.
  rw_.SetFont(kSchrift, 10);
  rw_.GoToXY(1.5, y_);
  rw_.Print(tx(27) + "Lieferungbedingung, INCOTERM: ");
  rw_.FontBold();
  rw_.Print(C1->getINCOTERM(ek_.FieldByName("VA").AsInteger()));
  rw_.FontRegular();
  y_ += 1;
  // Without price columns the payment text gets 0, so it cannot disclose a sum the table leaves
  // out.
  const double betrag = table_.column(kPreis) != nullptr ? summe_ : 0;
  const std::string text = C1->EKZWFillIn(C1->getZATextInhalt(ek_.FieldByName("ZA").AsInteger(), 11 + f_.spr), vg_,
                                          datum_, betrag, ohnepreis_, f_.spr);
  // The text moves as a whole if it would end below B_ - 1. With B_ 27 and y_ 22, a height of 3.5
  // ends at 25.5 and stays; 4.5 would reach 26.5 and goes to the next page.
  if (y_ + rw_.getwrappedheight(text, 16, 0.5) > B_ - 1) np();
  rw_.SetFont(kSchrift, 10);
  rw_.printwrapped(text, 1.5, 16, y_, 0.5, lastY_, B_ - 1);
}

void TQ1::layout::closing() {
  rw_.SetFont(kSchrift, 10);
  rw_.FontRegular();
  // shipping_and_payment() leaves y_ at the top of its text, so the end must come from lastY_; if
  // the block was skipped, y_ is still the end of the table or totals.
  y_ = lastY_ > 0 ? lastY_ + 0.5 : y_ + 1;
  const std::string text = f_.fillin(C1->getTextInhalt(B1->EKBEST.FieldByName("Schluss").AsInteger(), f_.spr));
  if (y_ + rw_.getwrappedheight(text, 16, 0.5) > B_ - 1) np();
  rw_.SetFont(kSchrift, 10);
  double last = y_;
  rw_.printwrapped(text, 1.5, 16, y_, 0.5, last, B_ - 1);
  y_ = last + 0.5;
  rw_.GoToXY(1.5, y_);
  rw_.Print(tx(28));
  y_ += 1;
}

void TQ1::layout::attachment() {
  // Only copy number 1 carries the attachment; the paper copy of a mailed order is drawn with 2
  // and goes without.
  if (numkopie_ != 1) return;
  const std::string text = f_.fillin(C1->getTextInhalt(B1->EKBEST.FieldByName("Anlage").AsInteger(), f_.spr));
  // Tested before the page change, so a blank text does not cost an empty page.
  if (Trim(text).empty()) return;
  np();
  report::print_attachment(rw_, text, y_, [&] { rw_.NewPage(); });
}

void TQ1::printbestellung(int numkopie) {
  RW.Title = "Bestellung Nr " + order_number();
  // Set before the drawing starts, because the ANHANG variable in the letter texts takes the file
  // name from it.
  myfilename =
      report::pdf_path(C1->getpdfpath(), "Bestellung " + order_number() + "-" + purchasing::vorgangsnummer()).string();
  render_pages_ =
      purchasing::beleg_zeichnen(RW, myfilename, BitBtn20, UpDown2, [&] { layout(*this, numkopie).draw(); });
}

std::string TQ1::fillin(const std::string& text) {
  TVDRTable& ek = B1->EK;
  TVDRTable& best = B1->EKBEST;
  const int lieferant = ek.FieldByName("Lieferant").AsInteger();
  const bool angebot = ek.FieldByName("Angebot").AsDateTime() > 0;
  // The leading blank is part of a variable's name, so the replacement supplies it again: "Angebot
  // ANGEBOTDATUM" becomes "Angebot vom" and the date, or just "Angebot " if there is no offer
  // date. DATUM is also the tail of the first three names, which stand before it.
  const std::vector<report::text_variable> table = {
      {" ANGEBOTSDATUM", true, [&] { return angebot ? " " + date_text(ek.FieldByName("Angebot")) : std::string(" "); }},
      {" ANGEBOTDATUM", true,
       [&] { return angebot ? " vom " + date_text(ek.FieldByName("Angebot")) : std::string(" "); }},
      {" BESTELLNRDATUM", true,
       [&] {
         return " Nr. " + order_number() + "-" + purchasing::vorgangsnummer() + " vom " +
                date_text(best.FieldByName("Datum"));
       }},
      {"EIGENERNAME", true,
       [&] { return C1->geteinstellungstr(kEigenername, 0, best.FieldByName("Datum").AsDateTime()); }},
      {"ANREDE", false, [&] { return C1->getBriefAnrede(lieferant, 0); }},
      {"DATUM", true, [&] { return date_text(best.FieldByName("Datum")); }},
      {"ANHANG", true, [&] { return std::filesystem::path(myfilename).filename().string(); }},
  };
  return report::fill_in(fillinabsender(text), table);
}
