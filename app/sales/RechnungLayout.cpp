// The invoice document: letterhead, address, head, opening text, the
// position table whose font shrinks until it fits, with delivery the list of
// positions still to be delivered, the totals by tax code, payment terms,
// closing text, stamp and attachment page. The same pass decides each
// position's quantity in this document and the totals the bookings use.

#include <algorithm>
#include <cmath>

#include "app/data/B1_.h"
#include "app/data/CompanyData.h"
#include "app/data/D1_.h"
#include "app/data/Money.h"
#include "app/data/WriteTransaction.h"
#include "app/mainwindow/A1_.h"
#include "app/report/Brief_.h"
#include "app/report/DocumentOutput.h"
#include "app/report/DocumentPages.h"
#include "app/report/DocumentTable.h"
#include "app/report/DocumentText.h"
#include "app/report/TotalsBox.h"
#include "app/sales/Belegformular.h"
#include "app/sales/Rechnungsformular.h"
#include "engine/access/VDRQuery.h"
#include "platform/os/ShellOpen.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Strings.h"
#include "platform/ui/Dialogs.h"

namespace {

constexpr const char* kSchrift = "Arial";
// The group of document words that tx() reads from; a changed number changes the wording of the
// whole document.
constexpr int kGruppe = 4;
constexpr int kStatus = 29;
constexpr int kNurRechnung = 100;
constexpr int kPdfAutolaunch = 96, kPdfSignieren = 110, kSignierprogramm = 111;
constexpr const char* kNichtLieferbar = "Achtung. Es sind nicht alle bestellten Artikel lieferbar!";
// Rows must end above this height, whereas the totals may start a little lower, up to
// kSummenGrenze.
constexpr double kTabelleUnten = 24;
constexpr double kSummenGrenze = 25;
// The column of an invoice's delivery-note numbers; the two price columns
// keep codes 7 and 8 in both documents.
constexpr int kLieferscheine = 6;

bool editing(const TDataSet& table) { return table.State() == dsEdit || table.State() == dsInsert; }

std::string setting(int number, TDateTime at) { return C1->geteinstellungstr(number, 0, at); }
bool setting_true(int number) { return setting(number, Date()) == "TRUE"; }
// A missing or non-numeric setting counts as 0, which the callers treat as switched off.
int setting_int(int number, TDateTime at) {
  int value = 0;
  return TryStrToInt(setting(number, at), value) ? value : 0;
}

// A copy of one VKPOS row, so drawing does not depend on the table's cursor. index finds the row
// again for storing; anzahl is the ordered quantity, aktanzahl the one an earlier rendering stored
// for its document.
struct vk_position {
  int index = 0;
  int uposnr = 0;
  std::string artikel, einheit, bezeichnung;
  double anzahl = 0, epreis = 0, aktanzahl = 0;
  int steuer = 0;
};

// The order by uposnr matters: position_rows starts a new group whenever the number changes, so
// rows of one group must follow each other.
std::vector<vk_position> read_positions(int vg) {
  std::vector<vk_position> out;
  const auto query = data::company_query("Select * FROM vkpos WHERE (nr=" + IntToStr(vg) + ") ORDER BY uposnr");
  for (query->Open(); !query->Eof(); query->Next()) {
    vk_position p;
    p.index = query->FieldByName("Index").AsInteger();
    p.uposnr = query->FieldByName("UPosNr").AsInteger();
    p.artikel = query->FieldByName("Artikel").AsString();
    p.einheit = query->FieldByName("Einheit").AsString();
    p.bezeichnung = query->FieldByName("Bezeichnung").AsString();
    p.anzahl = query->FieldByName("Anzahl").AsFloat();
    p.aktanzahl = query->FieldByName("AktAnzahl").AsFloat();
    p.epreis = query->FieldByName("EPreis").AsFloat();
    p.steuer = query->FieldByName("Steuer").AsInteger();
    out.push_back(std::move(p));
  }
  return out;
}

}  // namespace

// One rendering of the document. The parts share the cursor y_, which each part leaves where the
// next may start, so their order in draw() is fixed. An instance is used for a single draw():
// cursor, row flags and backorder list start fresh with it.
class TRechnungsformular::layout {
 public:
  // Members are initialised in the order of their declaration: positions_ needs vg_, and columns()
  // reads the form through f_, so table_ has to stay behind them.
  explicit layout(TRechnungsformular& form)
      : f_(form),
        rw_(form.RW),
        vk_(B1->VK),
        vg_(vk_.FieldByName("Nr").AsInteger()),
        kunde_(vk_.FieldByName("Kunde").AsInteger()),
        retoure_(vk_.FieldByName("Retoure").AsInteger() >= 1),
        datum_(getdat(B1->VKRECH.FieldByName("Datum").AsDateTime())),
        rechnung_(IntToStr(form.shown_invoice())),
        lieferung_(IntToStr(form.shown_delivery())),
        auftrag_(IntToStr(form.shown_operation())),
        positions_(read_positions(vg_)),
        table_(columns()) {}

  void draw();

 private:
  std::string tx(int n) const { return C1->getstring(f_.spr, kGruppe, n); }
  std::vector<report::table_column> columns() const;
  double getpreis(double preis, int steuer) const;
  std::string unit_price(const vk_position& p) const {
    return formfloatNKW(getpreis(p.epreis, p.steuer), datum_);
  }
  std::string cell_text(int code, const vk_position& p, const std::string& nummer, double q) const;
  void page_setup();
  void title();
  void customer_line();
  void opening_text();
  void np();
  std::string continuation(int page) const;
  void position_rows();
  double quantity(const vk_position& p, int g, int titles, bool& backorder, double& b);
  void row(double h, bool split_second, double& below);
  void backorder_list();
  void totals();
  void payment_terms();
  void closing_text();
  void attachment();

  TRechnungsformular& f_;
  TReportWorks& rw_;
  TVDRTable& vk_;
  const int vg_;
  const int kunde_;
  const bool retoure_;
  const TDateTime datum_;
  const std::string rechnung_, lieferung_, auftrag_;
  // Read before the renumbering and used for measuring the columns; position_rows reads its own,
  // newer copy.
  const std::vector<vk_position> positions_;
  report::position_table table_;
  // One tagged line per position still to be delivered, its parts in the order of the column
  // codes.
  std::vector<std::string> backorder_;
  // The lower limit for text on a page; draw() lowers it by the space the footer needs.
  double B_ = 27;
  // The current height on the page, growing downwards.
  double y_ = 0;
  double below_description_ = 0;
  // Set when the last row had a second description line, which makes the next row start 0.3 lower.
  bool previous_second_line_ = false;
  bool first_row_ = true;
  std::string payment_text_;
  std::string reference_block_;
};

// The check boxes choose the optional columns; unit price and amount always close the table. The
// code is the key that cell_text, the table and the backorder lines share, so it must mean the
// same in each of them.
std::vector<report::table_column> TRechnungsformular::layout::columns() const {
  std::vector<report::table_column> out;
  const bool lieferung = f_.art_.lieferung;
  const std::tuple<QCheckBox*, int, TJustify, int> optional[] = {{&f_.CheckBox1, 1, jRight, 12},
                                                                 {&f_.CheckBox2, 2, jLeft, 13},
                                                                 {&f_.CheckBox3, 3, jRight, 14},
                                                                 {&f_.CheckBox4, 4, lieferung ? jLeft : jRight, 15},
                                                                 {&f_.CheckBox5, 5, jLeft, 16},
                                                                 {&f_.CheckBox7, kLieferscheine, jLeft, 17}};
  // With delivery the column of delivery-note numbers is left out even when its box is ticked.
  for (const auto& [box, code, justify, caption] : optional)
    if (box->isChecked() && (code != kLieferscheine || !lieferung)) out.push_back({code, justify, tx(caption)});
  out.push_back({7, jRight, tx(18)});
  out.push_back({8, jRight, tx(19)});
  return out;
}

// Returns the stored price, or with CheckBox8 the price including tax: at a rate of 0.19, 100
// becomes 119. The rate depends on the customer's KSteuer and the position's own tax code.
double TRechnungsformular::layout::getpreis(double preis, int steuer) const {
  if (!f_.CheckBox8.isChecked()) return preis;
  int buschl = 0;
  const int code = C1->VKgetstschl(setting_int(kStatus, datum_), vk_.FieldByName("KSteuer").AsInteger(), steuer, buschl);
  return preis * (1 + C1->getUstSatz(Date(), code));
}

// Serves both the measuring and the printing, so a column is sized from the same formatting it
// later shows. The default branch is code 8, the line amount, which starts from getpreis and so
// follows CheckBox8 as the unit price does.
std::string TRechnungsformular::layout::cell_text(int code, const vk_position& p, const std::string& nummer, double q) const {
  switch (code) {
    case 1: return nummer;
    case 2: return C1->printart(p.artikel);
    case 3: return FloatToStr(q);
    case 4: return p.einheit;
    case 5: return p.bezeichnung;
    case kLieferscheine: return C1->VKgetLieferscheinNrn(p.artikel, p.uposnr, vg_);
    case 7: return unit_price(p);
    default: return formfloat(line_amount_at(getpreis(p.epreis, p.steuer), q, datum_), datum_);
  }
}

// Measures the columns before anything of the table is printed, then draws from top to bottom.
// Totals must follow the rows, which store the quantities, and the payment terms must follow the
// totals, whose amounts they quote.
void TRechnungsformular::layout::draw() {
  report::start_document(rw_);
  rw_.SetFont(kSchrift, 8);
  // Set before the letterhead, which receives this limit.
  B_ = 27 - report::footer_reserve(rw_, datum_);
  table_.measure(
      rw_,
      [&](int code) {
        // Row numbers and final quantities are not decided yet. The number column is therefore
        // measured with the position count, "12" for twelve positions, and the quantity and amount
        // columns with the full ordered quantity.
        std::vector<std::string> texts;
        for (const vk_position& p : positions_)
          texts.push_back(code == 1 ? IntToStr(static_cast<int>(positions_.size())) : cell_text(code, p, "", p.anzahl));
        return texts;
      },
      5);
  formbrief(rw_, f_.mode(), datum_, 0, 0, static_cast<float>(B_), f_.mode() != 1, f_.spr, true, true);
  rw_.SetFont(kSchrift, 10);
  rw_.FontRegular();
  report::print_address(rw_, vk_, {"KName1", "KName2", "KStrasse", "KPlzOrt"});
  title();
  customer_line();
  opening_text();
  table_.set_tabs(rw_);
  table_.print_head(rw_, y_);
  position_rows();
  // Once the document is booked, quantity() returns early and reports no backorder. The list found
  // by the rendering before the booking is kept in the form and printed instead.
  if (f_.gebucht_)
    backorder_ = f_.rueckstand_;
  else
    f_.rueckstand_ = backorder_;
  backorder_list();
  totals();
  payment_terms();
  closing_text();
  // The stamp is placed from y_, so it has to come after the closing text and before the
  // attachment moves to a new page.
  if (f_.CheckBox11.isChecked()) report::print_stamp(rw_, datum_, 1.8, y_, B_);
  attachment();
  // The first page's footer comes with the letterhead and every later page
  // left gets its own on the way out; another one here would print twice on
  // a single page, or over an attachment page's text.
  rw_.EndDoc();
}

// Prints one number or two. Invoice 12 of operation 7 with delivery note 12 gives a common word
// and "12/7"; with delivery note 5 it gives the invoice's "12/7" followed by the delivery's "5/7".
// Without delivery, with setting 100 on, or in a series run of kind 2 that is no return, the
// invoice stands alone.
void TRechnungsformular::layout::title() {
  rw_.SetFont(kSchrift, 10);
  rw_.FontBold();
  rw_.GoToXY(1.5, 9.5);
  const bool nur_rechnung = setting_int(kNurRechnung, Date()) != 0;
  const int word = retoure_ ? 20 : 21, both = retoure_ ? 43 : 45, lief = retoure_ ? 40 : 44;
  const std::string head = tx(word) + " " + rechnung_ + "/" + auftrag_;
  if (!f_.art_.lieferung || nur_rechnung || (!retoure_ && f_.serie_ == 2))
    rw_.Print(head);
  else if (rechnung_ == lieferung_)
    rw_.Print(tx(both) + " " + rechnung_ + "/" + auftrag_);
  else
    rw_.Print(head + " " + tx(lief) + " " + lieferung_ + "/" + auftrag_);
}

// Prints the customer number and the order data, or for a return its reference and reason, and
// leaves y_ where the opening text may begin.
void TRechnungsformular::layout::customer_line() {
  y_ = 10.2;
  rw_.GoToXY(1.5, y_);
  rw_.FontRegular();
  auto regular = [&](const std::string& s) { report::print_regular(rw_, s); };
  auto bold = [&](const std::string& s) { report::print_bold(rw_, s); };
  // Customers not kept in the database get no number on the document.
  if (C1->isInDatabase(kunde_)) {
    regular(tx(retoure_ ? 22 : 27) + ": ");
    bold(IntToStr(kunde_) + "    ");
  }
  // The invoice puts a blank after its labels, the one with delivery a colon.
  const std::string nach = f_.art_.lieferung ? ": " : " ";
  const std::string bestnummer = vk_.FieldByName("BestNummer").AsString();
  const TDateTime bestdatum = vk_.FieldByName("BestDatum").AsDateTime();
  // An order date follows the order number when there is one; without a number it gets its own
  // label, and without either the line ends here.
  if (!retoure_) {
    if (!bestnummer.empty()) {
      regular(tx(28) + nach);
      bold(bestnummer + " ");
      if (bestdatum > 0) {
        regular(" " + tx(2) + " ");
        bold(datetostring(bestdatum));
      }
    } else if (bestdatum > 0) {
      regular(tx(29) + " ");
      bold(datetostring(bestdatum));
    }
    y_ = 11.0;
  } else {
    if (!bestnummer.empty()) regular(tx(23) + nach);
    bold(bestnummer + " ");
    rw_.FontRegular();
    const std::string grund = C1->EKgetretgrund(vk_.FieldByName("Retoure").AsInteger());
    const std::string referenz = f_.Edit3.text().toStdString();
    // The reference typed into Edit3 goes first; when it is empty, the fixed words of tx(25) take
    // its place. The two variants differ in how they label the reason.
    const std::string block = !referenz.empty() || !f_.art_.lieferung
                                  ? tx(24) + ": " + (referenz.empty() ? tx(25) : referenz) + "\n" + tx(26) + ": " + grund
                                  : tx(24) + ": " + tx(25) + "\n" + "Begründung der Retoure: " + grund;
    double last = 10.7;
    // The block wraps over an unknown number of lines, so y_ is taken from the end it reports and
    // not from a fixed height.
    rw_.printwrapped(block, 1.5, 16, 10.7, 0.5, last, 27);
    y_ = last + 0.3;
  }
  // The tax number is printed for KSteuer 2 alone and takes a line of its own, hence the extra
  // 0.7.
  if (vk_.FieldByName("KSteuer").AsInteger() == 2) {
    rw_.GoToXY(1.5, y_);
    regular(tx(30) + nach);
    bold(vk_.FieldByName("KUstIdNr").AsString());
    rw_.FontRegular();
    y_ += 0.7;
  }
}

// Returns have no opening text. The check for a single blank is needed because fillin puts one in
// for a missing order number or orderer; such a text takes 0.5 of space and prints nothing.
void TRechnungsformular::layout::opening_text() {
  rw_.SetFont(kSchrift, 10);
  rw_.FontRegular();
  const std::string text =
      retoure_ ? std::string()
               : f_.fillin(0, C1->getTextInhalt(B1->VKRECH.FieldByName("Eroeffnung").AsInteger(), f_.spr));
  if (text.empty() || text == " ") {
    y_ += 0.5;
    return;
  }
  double last = y_;
  rw_.printwrapped(text, 1.5, 16, y_, 0.5, last, B_ - 1);
  y_ = last + 0.5;
}

// The heading line of a following page: page number, document numbers and date. It makes the same
// distinctions as title(), so a change to one usually needs the other.
std::string TRechnungsformular::layout::continuation(int page) const {
  const bool nur_rechnung = setting_int(kNurRechnung, Date()) != 0;
  const std::string nr = rechnung_ + "/" + auftrag_;
  std::string words;
  if (!f_.art_.lieferung) {
    words = tx(retoure_ ? 10 : 11) + " " + nr;
  } else if (!retoure_) {
    if (nur_rechnung || f_.serie_ == 2)
      words = tx(42) + " " + nr;
    else if (rechnung_ == lieferung_)
      words = tx(11) + " " + nr;
    else
      words = tx(11) + " " + nr + " / " + C1->getstring(f_.spr, 3, 17) + " " + lieferung_ + "/" + auftrag_;
  } else if (nur_rechnung) {
    words = tx(10) + " " + nr;
  } else if (rechnung_ == lieferung_) {
    words = tx(41) + " " + nr;
  } else {
    words = tx(10) + " " + nr + " " + tx(40) + " " + lieferung_ + "/" + auftrag_;
  }
  return tx(9) + " " + IntToStr(page) + " " + words + " " + tx(2) + " " + datetostring(datum_);
}

// Changes the page and takes y_ from the new one. It leaves the table's font set, so parts that
// print at size 10 must set their font again afterwards.
void TRechnungsformular::layout::np() {
  report::page_change how;
  how.mode = f_.mode();
  how.sprache = f_.spr;
  how.fussy = B_;
  how.datum = datum_;
  // The letterhead drew the first page's footer already.
  how.footer = rw_.PageNum() > 1;
  how.continuation = [this](int page) { return continuation(page); };
  y_ = report::change_page(rw_, how);
  rw_.SetFont(kSchrift, table_.font_size());
}

// Moves to the next table row of height h: on this page when it fits above
// the table's bottom, else on a new page under a repeated head.
void TRechnungsformular::layout::row(double h, bool split_second, double& below) {
  const int f10 = table_.f10();
  // With y_ at 23.2 a plain row of 0.7 ends at 23.9 and stays; one with a second description line
  // needs 1.05, reaches 24.25 and moves to the next page.
  if (y_ + h < kTabelleUnten) {
    y_ += 0.5 + (first_row_ ? 0.1 * f10 : 0);
  } else {
    np();
    table_.print_head(rw_, y_);
    y_ += 0.5 + 0.1 * f10;
  }
  first_row_ = false;
  if (previous_second_line_) y_ += 0.3;
  // below is where the previous row's long description ended; the new row may not start above it.
  // It is cleared so that it counts for one row only.
  if (below > 0) y_ = std::max(y_, below);
  below = 0;
  previous_second_line_ = split_second;
  rw_.SetFont(kSchrift, table_.font_size());
  rw_.FontRegular();
  rw_.GotoY(y_);
}

// Decides how much of a position this document carries and, through backorder and b, how much is
// listed as still to come. A stored document shows its recorded quantity; a new one takes the open
// quantity of the positions selected in the picker. Example with delivery: 10 ordered, 4
// delivered, 2 missing leaves 6 open; selected, the document carries 4 and lists 2, not selected
// it carries 0 and lists 6.
double TRechnungsformular::layout::quantity(const vk_position& p, int g, int titles, bool& backorder, double& b) {
  backorder = false;
  const bool neu = f_.is_new();
  // With a single entry that is not "neu" the whole ordered quantity is shown, without asking for
  // the recorded one.
  if (f_.ComboBox1.count() == 1 && !neu) return p.anzahl;
  if (!neu)
    return C1->VKistInRechnung(B1->VKRECH.FieldByName("Nr").AsInteger(), p.artikel, p.uposnr, vg_);
  double bestaetigt = 0, geliefert = 0, berechnet = 0;
  // Booked, the document's lines are no longer open: it shows what it booked.
  if (f_.gebucht_) return p.aktanzahl;
  C1->VKcheckForSchriftlich(vg_, p.uposnr, p.artikel, bestaetigt, geliefert, berechnet);
  const bool lieferung = f_.art_.lieferung;
  // The invoice bills what is not yet billed; with delivery it bills what
  // is delivered now, which stock may cut short.
  const double open = p.anzahl - (lieferung ? geliefert : berechnet);
  double missing = 0;
  if (lieferung) C1->VKgetLieferfrist(p.artikel, open, missing);
  // meldung keeps the message to one showing, as rendering is repeated and several positions may
  // be short.
  if (missing != 0 && B1->VKLIEF.State() == dsInsert && !f_.meldung) {
    f_.meldung = true;
    MessageDlg(kNichtLieferbar, mtInformation, mbOK);
  }
  int line = -1;
  bool selected = false;
  // Positions already billed in full are not looked up. They, like those without a picker, keep
  // line at -1 and get quantity 0.
  if (p.anzahl != 0 && p.anzahl != berechnet && f_.picker_) {
    // The text is compared with the picker's entry as a whole, so number, tabs and order of the
    // parts must stay as they are there; a mismatch would drop the position from the document.
    const std::string text = titles < 2 ? p.artikel + "\t" + p.bezeichnung
                                        : IntToStr(p.uposnr) + "." + IntToStr(g) + "\t" + p.artikel + "\t" +
                                              p.bezeichnung;
    QListWidget& list = f_.picker_->ListBox1;
    for (int i = 0; i < list.count() && line < 0; ++i)
      if (f_.picker_->items()[i] == text) line = i;
    selected = line >= 0 && list.item(line)->isSelected();
  }
  double q = 0;
  // Negative positions have nothing open in the usual sense: ordered -2 with none delivered gives
  // open -2, and the full -2 is used.
  if (selected) q = open <= 0 ? p.anzahl : open - missing;
  // Listed are positions short in stock and those offered in the picker but not selected. The test
  // on line keeps out positions the picker does not offer, unless stock is missing.
  if (lieferung && f_.CheckBox10.isChecked() && (missing > 0 || (line >= 0 && !selected))) {
    backorder = true;
    // A negative or zero position is listed with its own quantity, an unselected one with all that
    // is open, a selected one with the missing part.
    b = p.anzahl <= 0 ? p.anzahl : (!selected ? open : missing);
  }
  return q;
}

// Prints a row for each position with a quantity and stores the quantity of each one, printed or
// not. This is where a preview also writes to VKPOS.
void TRechnungsformular::layout::position_rows() {
  const int titles = C1->VKgetNumTitel(vg_);
  // The renumbering may have moved the positions' groups.
  const std::vector<vk_position> positions = read_positions(vg_);
  const report::table_column* description = table_.column(5);
  const int f8 = table_.f8(), f10 = table_.f10();
  // The destructor clears the flag on an exception as well. Being declared before the transaction,
  // it runs after the transaction has ended.
  struct suppress {
    ~suppress() { B1->ignoreVKPOSafterpost = false; }
  } after_loop;
  B1->ignoreVKPOSafterpost = true;
  // The rendered quantities of all positions are stored together.
  data::write_transaction transaction(C1->transaction_database());
  int r = 0, g = 0, group = -1;
  double below = 0;
  for (const vk_position& p : positions) {
    // Counted before the quantity is known, so a position that is left out still uses up its
    // number and the rest keep theirs.
    ++r;
    // With groups 1, 1, 2 the numbers are 1.1, 1.2 and 2.1. They are used when there are at least
    // two titles, otherwise the plain count is.
    g = p.uposnr != group ? 1 : g + 1;
    group = p.uposnr;
    const std::string nummer = titles >= 2 ? IntToStr(p.uposnr) + "." + IntToStr(g) : IntToStr(r);
    bool backorder = false;
    double b = 0;
    const double q = quantity(p, g, titles, backorder, b);
    // The parts stand in the order of the codes 1 to 8, because backorder_list fetches them by
    // column code. The empty sixth part holds the place of the delivery-note column.
    if (backorder)
      backorder_.push_back(report::tagged_line({nummer, C1->printart(p.artikel), FloatToStr(b), p.einheit,
                                                p.bezeichnung, "", unit_price(p),
                                                formfloat(line_amount_at(getpreis(p.epreis, p.steuer), b, datum_), datum_)}));
    if (q != 0) {
      // The height is summed up before printing, so that row() can change the page while nothing
      // of the row is on paper: 0.7, plus 0.35 for a second description line, plus the wrapped
      // long text.
      double h = 0.7;
      std::pair<std::string, std::string> parts{p.bezeichnung, ""};
      std::string long_text;
      if (description != nullptr) {
        rw_.SetFont(kSchrift, table_.font_size());
        if (table_.split()) parts = table_.splits()(rw_, p.bezeichnung, table_.splits().split_width);
        if (!parts.second.empty()) h += 0.35;
        if (f_.CheckBox6.isChecked()) long_text = C1->getArtikelBeschreibung(p.artikel);
        if (!long_text.empty()) {
          // Measured in size 8, the size it is printed in further down; the table's size would
          // give a wrong height.
          rw_.SetFont(kSchrift, 8);
          h += rw_.getwrappedheight(long_text, description->width - 0.3, 0.3);
        }
      }
      row(h, !parts.second.empty(), below);
      for (const report::table_column& c : table_.columns())
        table_.cell(rw_, c.code, c.code == 5 ? parts.first : cell_text(c.code, p, nummer, q));
      if (!parts.second.empty() && description != nullptr) {
        // Both offsets scale with the table's font factors, which keeps the second line close to
        // the first when the font shrinks.
        rw_.GotoY(y_ + 0.3 * f8 + 0.35 * f10);
        table_.cell(rw_, 5, parts.second);
      }
      if (!long_text.empty()) {
        rw_.SetFont(kSchrift, 8);
        const double top = y_ + 0.35 * f8 + 0.4 * f10 + (parts.second.empty() ? 0 : 0.3 * f8 + 0.35 * f10);
        // Starts under the last description line and reports its end in below, which places the
        // next row.
        rw_.printwrapped(long_text, description->x + 0.3, description->width - 0.3, top, 0.3, below, kTabelleUnten);
        rw_.SetFont(kSchrift, table_.font_size());
      }
    }
    // A quantity of 0 is stored too; otherwise the value of an earlier rendering would remain. The
    // row is looked up by its key because the loop runs over copies.
    if (B1->VKPOS.Locate("Nr;Index", TVariant::ArrayOf({TVariant(vg_), TVariant(p.index)}), {})) {
      B1->VKPOS.Edit();
      B1->VKPOS.FieldByName("AktAnzahl").SetAsFloat(q);
      B1->VKPOS.Post();
    }
  }
  // Reached when the loop has ended without an exception, and before totals() asks for the sums of
  // this operation.
  transaction.commit();
  // The last row has no successor to move down for its long text, so the parts after the table are
  // moved here.
  if (below > 0) y_ = std::max(y_, below);
}

// Prints the same columns as the main table through the same row(), so page changes and repeated
// heads work alike. An empty list leaves out the heading as well.
void TRechnungsformular::layout::backorder_list() {
  if (backorder_.empty()) return;
  y_ += 0.6;
  rw_.SetFont(kSchrift, table_.font_size());
  rw_.GoToXY(1.5, y_);
  rw_.Print(tx(31) + ":");
  double below = 0;
  for (const std::string& line : backorder_) {
    rw_.SetFont(kSchrift, table_.font_size());
    const std::string description = report::getteil(5, line);
    std::pair<std::string, std::string> parts{description, ""};
    if (table_.split()) parts = table_.splits()(rw_, description, table_.splits().split_width);
    row(parts.second.empty() ? 0.7 : 1.05, !parts.second.empty(), below);
    for (const report::table_column& c : table_.columns())
      table_.cell(rw_, c.code, c.code == 5 ? parts.first : report::getteil(c.code, line));
    if (!parts.second.empty() && table_.column(5) != nullptr) {
      rw_.GotoY(y_ + 0.3 * table_.f8() + 0.35 * table_.f10());
      table_.cell(rw_, 5, parts.second);
    }
  }
}

// Computes and prints the sums and leaves them in the form. output() runs store_options before it
// renders, so the bookings work with totals_ and gssp as an earlier rendering left them.
void TRechnungsformular::layout::totals() {
  Tgposarray& su = f_.totals_;
  su = Tgposarray{};
  // A document without a positive total (a credit) must not carry the
  // amount of an earlier rendering into its bookings.
  f_.gssp = 0;
  f_.gsumme = 0;
  // Without a total nothing is printed, and the form keeps the zeros set above.
  if (C1->VKgetGesamt(vg_, su, true, datum_) == 0) return;
  const int f8 = table_.f8(), f10 = table_.f10();
  const double step = 0.35 + 0.15 * f10;
  y_ += step;
  y_ += 0.2 + 0.2 * f8;
  // With f10 at 1 the box needs 0.6: from y_ 24.3 it stays on the page, from 24.5 it moves to the
  // next.
  if (y_ + 0.4 + 0.2 * f10 <= kSummenGrenze)
    y_ += 0.5;
  else
    np();
  // Set again after a possible page change and before the captions are measured, since their width
  // depends on font and weight.
  rw_.SetFont(kSchrift, table_.font_size());
  rw_.FontBold();
  report::totals_geometry geometry;
  // Measures the captions used below, so that the amounts line up to the right of the longest; a
  // new caption belongs in this list.
  geometry.label_x = report::widest_text(rw_, {tx(32), tx(33), tx(34), tx(35), tx(36), tx(37), tx(38)}) + 1.9;
  geometry.step = step;
  report::totals_box box(rw_, table_.last(), datum_, y_, geometry);
  // A line without a rate is the untaxed one, whatever its code.
  report::net_lines(box, su, tx(32), tx(33), [&](int code) {
    return su[code].s != 0 ? "(" + report::rate_text(su[code].s) + "% " + tx(35) + ")" : tx(34);
  });
  report::vat_lines_with_shipping(box, su, tx(36));
  if (su[12].g > 0) {
    box.caption(tx(37));
    box.line(tx(34), su[12].g);
  }
  const double gross = report::gross_total(su);
  f_.gsumme = f_.gssp = gross;
  // No more can be offset than the invoice is worth: an overpayment of 150 against 119 counts as
  // 119. The payment terms quote the reduced amount.
  if (gross < f_.verrechnungoriginal) f_.verrechnungoriginal = gross;
  // Unlike the purchase documents, the invoice prints its gross amount in
  // the regular weight.
  box.close(tx(38), gross, false);
  rw_.FontRegular();
}

// Settles the payment method and builds its text from the amounts that totals() has just set.
void TRechnungsformular::layout::payment_terms() {
  bool ezwm = false, scheck = false, kk = false, ez = false, bar = false, pnn = false, nn = false;
  C1->VKgetzaparams(vk_.FieldByName("Zahlungsart").AsInteger(), ezwm, scheck, kk, ez, bar, pnn, nn);
  // When direct debit is possible for this customer, the operation's own payment method is
  // changed, not just the wording; the bookings read the changed field later. A record still being
  // inserted is changed but not posted here.
  if (ezwm && C1->EZmoeglich(kunde_, datum_)) {
    if (!editing(vk_)) vk_.Edit();
    vk_.FieldByName("Zahlungsart").SetAsInteger(C1->VKgetZAez());
    if (vk_.State() == dsEdit) vk_.Post();
  }
  // The payment text follows the choice in ComboBox2, not spr as the other texts do. The index
  // counts from 0, the stored texts from 1.
  const int language = f_.ComboBox2.currentIndex();
  // Built even if CheckBox9 keeps it off the paper; the call also receives faelligsp, the due date
  // that store_options saves.
  payment_text_ = C1->VKZWFillIn(true, C1->getZATextInhalt(vk_.FieldByName("Zahlungsart").AsInteger(), language + 1),
                                 vg_, datum_, f_.gssp, f_.faelligsp, f_.verrechnungoriginal, language);
  rw_.SetFont(kSchrift, 10);
  rw_.FontRegular();
  if (!f_.CheckBox9.isChecked()) {
    y_ += 1;
    return;
  }
  y_ += 1;
  // Unlike the closing text, this block is not split: if it does not fit above the margin, it
  // starts on a new page.
  if (y_ + rw_.getwrappedheight(payment_text_, 16, 0.5) > B_ - 1) np();
  double last = y_;
  rw_.SetFont(kSchrift, 10);
  rw_.printwrapped(payment_text_, 1.5, 16, y_, 0.5, last, B_ - 1);
  y_ = last + 0.5;
}

void TRechnungsformular::layout::closing_text() {
  rw_.SetFont(kSchrift, 10);
  rw_.FontRegular();
  if (retoure_) return;
  std::string text = f_.fillin(0, C1->getTextInhalt(B1->VKRECH.FieldByName("Schluss").AsInteger(), f_.spr));
  if (text.empty() || text == " ") return;
  // Near the page's end a text that does not fit moves over as a whole; higher up it starts here
  // and is split. With B_ at 27, a text 3 high moves from y_ 24 but starts at 22.
  if (y_ > B_ - 4 && y_ + rw_.getwrappedheight(text, 16, 0.5) > B_ - 1) np();
  for (;;) {
    rw_.SetFont(kSchrift, 10);
    double last = y_;
    const std::string rest = rw_.printwrapped(text, 1.5, 16, y_, 0.5, last, B_ - 1);
    y_ = last;
    // printwrapped returns what did not fit. If that is the whole text, nothing was printed, and
    // going on would add pages without end.
    if (rest.empty() || rest == text) break;
    text = rest;
    np();
  }
}

void TRechnungsformular::layout::attachment() {
  // Returns get no attachment, nor does a call with a numkopie other than 1.
  if (retoure_ || f_.numkopie_ != 1) return;
  // Trimmed because an unfilled variable can leave a lone blank, which would otherwise produce an
  // empty page.
  std::string text = Trim(f_.fillin(0, C1->getTextInhalt(B1->VKRECH.FieldByName("Anlage").AsInteger(), f_.spr)));
  if (text.empty()) return;
  np();
  report::print_attachment(rw_, text, y_, [&] { rw_.NewPage(); });
}

// Renders to whatever RW.Destination says: the preview is just drawn, a file is written and then
// mailed, anything else goes to the printer. The title and myFilename are set before drawing, as
// the texts may quote the file name.
void TRechnungsformular::dokument(int numkopie) {
  numkopie_ = numkopie;
  const bool output = RW.Destination != dPreview;
  // An output locks both buttons so that a second click cannot start another one meanwhile; a
  // preview leaves them alone.
  if (output) {
    BitBtn20.setEnabled(false);
    BitBtn1.setEnabled(false);
  }
  // Read once here, so title and continuation lines of one document agree on the kind of series
  // run.
  serie_ = A1_form != nullptr ? A1_form->serienauftrag_art : 0;
  const std::string rechnung = IntToStr(shown_invoice());
  const std::string vorgang = IntToStr(B1->VKRECH.FieldByName("Vorgang").AsInteger() + offset(kArtVorgang));
  RW.Title = std::string(art_.lieferung ? "Rechnung Nr " : "Rechnung ") + rechnung + "-" + IntToStr(shown_operation()) + "-" +
             IntToStr(B1->VK.FieldByName("Kunde").AsInteger());
  myFilename = report::pdf_path(C1->getpdfpath(), "Rechnung " + rechnung + "-" + vorgang).string();
  RW.PDFautolaunch = false;
  if (RW.Destination == dFile) {
    // The layout is created inside the callback, after the file name is set, so its state belongs
    // to this one writing. Afterwards RW gets the final name back.
    const bool written = report::write_pdf(myFilename, [&](const std::string& file) {
      RW.SetFilename(file);
      layout(*this).draw();
    });
    RW.SetFilename(myFilename);
    // If the file was not written, nothing is opened, signed or mailed.
    if (written) {
      if (serie_ != 2 && setting_true(kPdfAutolaunch)) os::shell_open(myFilename);
      // Signing comes before the mail is put together, because the mail attaches this same file.
      if (setting_true(kPdfSignieren)) report::sign_pdf(setting(kSignierprogramm, Date()), myFilename);
      const int kunde = B1->VK.FieldByName("Kunde").AsInteger();
      report::document_mail mail;
      mail.address = C1->getEmail(kunde);
      mail.name = TrimLeft(C1->getAdressZeile(1, kunde) + " " + C1->getAdressZeile(2, kunde));
      // Passes the real customer, unlike the texts on paper, so that the salutation in the mail is
      // the customer's own.
      mail.body = fillin(kunde, C1->getbegleitmail(art_.begleittext, spr));
      mail.attachment = myFilename;
      // Takes off ".pdf" and the folders: a path ending in "/Rechnung 12-7.pdf" gives the subject
      // "Rechnung 12-7".
      mail.subject = myFilename.substr(0, myFilename.size() - 4).substr(myFilename.find_last_of('/') + 1);
      report::send_document(mail);
    }
  } else {
    layout(*this).draw();
  }
  if (output) {
    BitBtn20.setEnabled(true);
    sales::email_freigeben(BitBtn1, true);
  }
}
