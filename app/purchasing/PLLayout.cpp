// The printed stock voucher: letterhead without page footer, for a
// replacement delivery the customer's delivery address, title with cost
// centre or account, intro text, the lines in a measured table that stops
// above 23 cm with a continuation head on each new page, and per table a
// double-underlined total; a conversion prints its consumed and produced
// lines as two tables, a replacement delivery no values but the stamp.

#include <vector>

#include "app/data/B1_.h"
#include "app/data/C1_.h"
#include "app/data/D1_.h"
#include "app/purchasing/PLArten.h"
#include "app/purchasing/PLDataModule_.h"
#include "app/purchasing/PL_.h"
#include "app/report/Brief_.h"
#include "app/report/DocumentPages.h"
#include "app/report/DocumentTable.h"
#include "platform/rtl/Format.h"

namespace {

constexpr const char* kSchrift = "Arial";
// The codes tie a column from columns() to its text in cell_text; the order on paper comes from
// the list in columns(), not from these numbers.
constexpr int kPos = 1, kArtikel = 2, kAnzahl = 3, kEinheit = 4, kBezeichnung = 5, kEinzelwert = 6, kGesamtwert = 7;
constexpr double kZeilenEnde = 23;

// A copy of one table line, so that measuring and printing can go over the lines repeatedly
// without moving the table's cursor.
struct line {
  std::string artikel, einheit, bezeichnung;
  double anzahl = 0, preis = 0;
  TDateTime datum = 0;
};

// The controls are disabled so that the grid doesn't follow the walk, and the cursor is put back
// on the first line before they are enabled again. A line without a date counts as today's.
std::vector<line> read_lines(TVDRTable& table) {
  std::vector<line> result;
  table.DisableControls();
  for (table.First(); !table.Eof(); table.Next()) {
    const TField& datum = table.FieldByName("Datum");
    result.push_back({table.FieldByName("Artikel").AsString(), table.FieldByName("Einheit").AsString(),
                      table.FieldByName("Bezeichnung").AsString(), table.FieldByName("Anzahl").AsFloat(),
                      table.FieldByName("Preis").AsFloat(), datum.IsNull() ? Date() : datum.AsDateTime()});
  }
  table.First();
  table.EnableControls();
  return result;
}

// Without values the two price columns are missing altogether, so the others are measured without
// them.
std::vector<report::table_column> columns(bool values) {
  std::vector<report::table_column> result{{kPos, jRight, "Pos"},
                                           {kArtikel, jLeft, "Artikelnummer"},
                                           {kAnzahl, jRight, "Anz."},
                                           {kEinheit, jRight, "Einh."},
                                           {kBezeichnung, jLeft, "Bezeichnung"}};
  if (values) {
    result.push_back({kEinzelwert, jRight, "Einzelwert"});
    result.push_back({kGesamtwert, jRight, "Gesamtwert"});
  }
  return result;
}

}  // namespace

class TPL::layout {
 public:
  // Members are initialised in the order of their declaration: datum_ reads kopf_, so kopf_ must
  // stay declared before it. The lines are read here, which means the tables must already be in
  // article order.
  explicit layout(TPL& form)
      : f_(form),
        rw_(form.RW),
        art_(purchasing::lagerbeleg(form.art())),
        kopf_(form.kopf()),
        datum_(kopf_.FieldByName("Datum").AsDateTime()),
        nummer_(IntToStr(form.belegnummer())),
        verbraucht_(read_lines(PLDataModule->TMP_PL)),
        erzeugt_(form.umwandlung() ? read_lines(PLDataModule->TMP_PL2) : std::vector<line>{}),
        table_(columns(form.art() != TPL::kErsatz)) {}

  void draw();

 private:
  std::string cell_text(int code, const line& l, int nummer, bool stored_key) const;
  void np();
  void rows(const std::vector<line>& lines, bool stored_key);
  void total(const std::vector<line>& lines);
  void side_caption(const char* text);
  void title();

  TPL& f_;
  TReportWorks& rw_;
  const purchasing::lagerbeleg_art& art_;
  TVDRTable& kopf_;
  const TDateTime datum_;
  const std::string nummer_;
  const std::vector<line> verbraucht_, erzeugt_;
  report::position_table table_;
  // A starting value; draw replaces it once the space for the footer is known.
  double B_ = 27;
  double y_ = 0;
  // True until the first row below a table head or side caption is printed; that row gets a little
  // more space above it.
  bool first_ = true;
  // Set to 0 by rows and read by total, so each total must directly follow the rows it belongs to.
  double summe_ = 0;
};

// With stored_key the article number is printed as stored, otherwise in the form printart gives
// it. The consumed lines use the second form, the produced lines of a conversion the first.
std::string TPL::layout::cell_text(int code, const line& l, int nummer, bool stored_key) const {
  switch (code) {
    case kPos: return IntToStr(nummer);
    case kArtikel: return stored_key ? l.artikel : C1->printart(l.artikel);
    case kAnzahl: return FloatToStr(l.anzahl);
    case kEinheit: return l.einheit;
    case kEinzelwert: return formfloat(l.preis, l.datum);
    // The product is rounded to cents before formatting, just as rows does for the sum, so the
    // printed column adds up to the printed total.
    case kGesamtwert: return formfloat(cents_at(l.preis * l.anzahl, l.datum), l.datum);
    default: return l.bezeichnung;
  }
}

void TPL::layout::draw() {
  rw_.Title = art_.titel + nummer_;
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
        const auto add = [&](const std::vector<line>& lines, bool stored_key) {
          for (const line& l : lines)
            texts.push_back(cell_text(code, l, static_cast<int>(lines.size()), stored_key));
        };
        if (code == kPos) {
          // The produced lines are measured last, so their count decides.
          texts.push_back(IntToStr(static_cast<int>((erzeugt_.empty() ? verbraucht_ : erzeugt_).size())));
          return texts;
        }
        add(verbraucht_, false);
        add(erzeugt_, true);
        return texts;
      },
      kBezeichnung);
  // The reserve moves the lower limit up: a reserve of 2 makes it 25. The letterhead and the stamp
  // both use this limit.
  B_ = 27 - report::footer_reserve(rw_, Date(), false);
  formbrief(rw_, f_.mode(), datum_, 0, 0, static_cast<float>(B_), false, 0, false, false);
  rw_.SetFont(kSchrift, 10);
  rw_.FontRegular();
  if (f_.art() == TPL::kErsatz) {
    const int kunde = kopf_.FieldByName("Kunde").AsInteger();
    const std::string name = C1->getAdressZeile(8, kunde);
    if (!name.empty()) {
      rw_.GoToXY(1.5, 5.1);
      rw_.Print(name);
    } else {
      rw_.GoToXY(1.5, 4.7);
      rw_.Print(C1->getAdressZeile(1, kunde));
      rw_.GoToXY(1.5, 5.1);
      rw_.Print(C1->getAdressZeile(2, kunde));
    }
    rw_.GoToXY(1.5, 5.5);
    rw_.Print(C1->getAdressZeile(6, kunde));
    rw_.GoToXY(1.5, 5.9);
    rw_.Print(C1->getAdressZeile(7, kunde));
  }
  title();
  rw_.FontRegular();
  y_ += 1.4;
  // Starting from y_ keeps the position defined when there is no intro: the title at 9.5 plus 1.4
  // gives 10.9, and the table head then comes at 11.4.
  double last = y_;
  if (art_.einleitung != nullptr) rw_.printwrapped(art_.einleitung, 1.5, 16, y_, 0.5, last, kZeilenEnde);
  table_.set_tabs(rw_);
  y_ = last + 0.5;
  table_.print_head(rw_, y_);
  if (f_.umwandlung()) side_caption("(Ausgang)");
  rows(verbraucht_, false);
  if (f_.art() != TPL::kErsatz) total(verbraucht_);
  if (f_.umwandlung()) {
    // The second table starts under its own caption without a new head, so its first row needs the
    // extra space again.
    first_ = true;
    side_caption("(Eingang)");
    rows(erzeugt_, true);
    total(erzeugt_);
  }
  if (f_.art() == TPL::kErsatz) {
    y_ += 1;
    if (f_.CheckBox11.isChecked()) report::print_stamp(rw_, Date(), 1.8, y_, B_);
  }
  rw_.EndDoc();
}

// A voucher of kind Schwund with number 12, cost centre 4 and account 6000 gives "Schwundmeldung
// Nr. 12 - Kostenstelle: 4 - Konto Nr. 6000". An empty cost centre is left out together with its
// label.
void TPL::layout::title() {
  y_ = 9.5;
  rw_.SetFont(kSchrift, 10);
  rw_.FontBold();
  rw_.GoToXY(1.5, y_);
  std::string text = art_.titel + nummer_;
  const std::string ks = kopf_.FieldByName("KS").AsString();
  switch (f_.art()) {
    case TPL::kSchwund:
    case TPL::kVerbrauch:
      text += (ks.empty() ? "" : " - Kostenstelle: " + ks) + " - Konto Nr. " + kopf_.FieldByName("Konto").AsString();
      break;
    case TPL::kErsatz: break;
    default:
      if (!ks.empty()) text += " - Kostenstelle: " + ks;
  }
  rw_.Print(text);
}

// Sets the table's font again after the bold caption, since rows are printed in the measured size.
void TPL::layout::side_caption(const char* text) {
  y_ += 0.8;
  rw_.SetFont(kSchrift, 10);
  rw_.FontBold();
  rw_.GoToXY(table_.columns().front().x, y_);
  rw_.Print(text);
  rw_.SetFont(kSchrift, table_.font_size());
  rw_.FontRegular();
}

// Changes the page and takes over the new height; the caller must print the table head again. On
// page 2 the continuation line begins, for example, "Seite 2 zur Schwundmeldung Nr. 12 vom".
void TPL::layout::np() {
  report::page_change how;
  how.mode = f_.mode();
  how.datum = Date();
  how.footer = false;
  how.more = [](int next) { return "Fortsetzung auf Seite " + IntToStr(next) + "..."; };
  how.continuation = [this](int page) {
    return "Seite " + IntToStr(page) + art_.fortsetzung + nummer_ + " vom " + datetostring(datum_);
  };
  y_ = report::change_page(rw_, how);
}

void TPL::layout::rows(const std::vector<line>& lines, bool stored_key) {
  const int f8 = table_.f8(), f10 = table_.f10();
  int nummer = 0;
  bool second_line = false;
  summe_ = 0;
  for (const line& l : lines) {
    ++nummer;
    // A line of quantity 0 keeps its number but is not printed.
    if (l.anzahl == 0) continue;
    rw_.SetFont(kSchrift, table_.font_size());
    std::pair<std::string, std::string> parts{l.bezeichnung, ""};
    if (table_.split()) parts = table_.splits()(rw_, l.bezeichnung, table_.splits().split_width);
    // A row needs 0.7, or 1.05 when its description runs over two lines. At height 22.2 the first
    // still fits with 22.9, the second would reach 23.25 and goes to a new page.
    const double h = 0.7 + (parts.second.empty() ? 0 : 0.35);
    if (y_ + h < kZeilenEnde) {
      y_ += 0.6 + (first_ ? 0.1 * f10 : 0);
    } else {
      np();
      table_.print_head(rw_, y_);
      y_ += 0.6 + 0.1 * f10;
    }
    first_ = false;
    // Here second_line still describes the row before, whose second line needs the extra space;
    // only the next statement sets it for this row.
    if (second_line) y_ += 0.3;
    second_line = !parts.second.empty();
    rw_.SetFont(kSchrift, table_.font_size());
    rw_.FontRegular();
    rw_.GotoY(y_);
    for (const report::table_column& c : table_.columns())
      table_.cell(rw_, c.code, c.code == kBezeichnung ? parts.first : cell_text(c.code, l, nummer, stored_key));
    if (second_line) {
      rw_.GotoY(y_ + 0.3 * f8 + 0.35 * f10);
      table_.cell(rw_, kBezeichnung, parts.second);
    }
    // The sum adds up the lines as printed, in whole cents.
    summe_ += cents_at(l.preis * l.anzahl, l.datum);
  }
}

// The amount comes from summe_; the lines only supply the date for formatting it, that of the last
// line, or today if there are none.
void TPL::layout::total(const std::vector<line>& lines) {
  const double f10 = table_.f10();
  const report::table_column& pos = table_.columns().front();
  const report::table_column& wert = table_.last();
  rw_.SetFont(kSchrift, 10);
  y_ += 0.4 + 0.1 * f10;
  rw_.GoToXY(pos.x, y_);
  rw_.LineTo(wert.x + wert.width, y_);
  y_ += 0.1;
  rw_.FontBold();
  rw_.GoToXY(pos.x, y_);
  rw_.Print("Gesamt");
  rw_.PrintTab(wert.tab, formfloat(summe_, lines.empty() ? Date() : lines.back().datum));
  y_ += 0.4 + 0.1 * f10;
  // Draws the double underline; y_ moves down only between the two strokes and so ends on the
  // lower one.
  for (int i = 0; i < 2; ++i) {
    rw_.GoToXY(wert.x, y_);
    rw_.LineTo(wert.x + wert.width, y_);
    if (i == 0) y_ += 0.1;
  }
  rw_.FontRegular();
  rw_.SetFont(kSchrift, table_.font_size());
}

void TPL::printpl() {
  if (PLDataModule == nullptr || kopf().IsEmpty()) return;
  // Must come before the layout, whose constructor reads the lines; it lives until drawing is
  // done.
  const TPLDataModule::artikelfolge order;
  layout(*this).draw();
}
