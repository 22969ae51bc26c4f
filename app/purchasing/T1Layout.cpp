// The goods-receipt confirmation to the supplier (or the confirmation of a
// customer's return): letterhead without page footer, address, title and
// partner line, intro, the received lines in a measured table that stops
// above 23 cm, and the stamp; and the text variables of its mail.

#include <filesystem>

#include "app/data/B1_.h"
#include "app/data/C1_.h"
#include "app/data/D1_.h"
#include "app/purchasing/T1_.h"
#include "app/report/Brief_.h"
#include "app/report/DocumentOutput.h"
#include "app/report/DocumentPages.h"
#include "app/report/DocumentTable.h"
#include "app/report/TextVariables.h"
#include "platform/os/ShellOpen.h"
#include "platform/rtl/Format.h"

namespace {

constexpr const char* kSchrift = "Arial";
constexpr int kEigenername = 32;
constexpr int kPdfAutolaunch = 96, kPdfAufloesung = 97;
constexpr int kNummer = 1, kBezeichnung = 5;
// Rows end above this line.
constexpr double kZeilenEnde = 23;

struct kind_texts {
  const char* titel;
  const char* fortsetzung;
  const char* partner;
  const char* einleitung;
};
// Chosen while the operation's Retoure field is below 1; from 1 upwards kRetoure replaces it.
constexpr kind_texts kEingang{"Lieferbestätigung Nr. ", " zur Lieferbestätigung Nr. ", "Ihre Lieferanten-Nr.: ",
                              "Wir bestätigen folgenden Wareneingang:"};
constexpr kind_texts kRetoure{"Retoureneinlieferung Nr. ", " zur Retoureneinlieferung Nr. ", "Ihre Kundennummer: ",
                              "Wir bestätigen folgende Retoureneinlieferung:"};

std::string date_text(const TField& field) { return field.IsNull() ? std::string() : field.AsString(); }

}  // namespace

// Draws one confirmation. The constructor takes the receipt's date, number and lines out of the
// tables, draw prints the letter around the table, and rows prints the lines, calling np when a
// page is full. These three share y_, the current print height.
class TT1::layout {
 public:
  // B1->EK and B1->EKLIEF must stand on the operation and the receipt to be printed. A receipt
  // shown as 1005 in operation 12 gets the number "1005/12".
  explicit layout(TT1& form)
      : f_(form),
        rw_(form.RW),
        ek_(B1->EK),
        texts_(ek_.FieldByName("Retoure").AsInteger() >= 1 ? kRetoure : kEingang),
        datum_(getdat(B1->EKLIEF.FieldByName("Datum").AsDateTime())),
        beleg_(IntToStr(form.shown_receipt()) + "/" + IntToStr(ek_.FieldByName("Nr").AsInteger())),
        lines_(form.lines()),
        table_({{kNummer, jRight, "Pos"},
                {2, jLeft, "Artikelnummer"},
                {3, jRight, "Anz."},
                {4, jRight, "Einh."},
                {kBezeichnung, jLeft, "Bezeichnung"}}) {}

  void draw();

 private:
  std::string cell_text(int code, const line& l, const std::string& nummer) const;
  void np();
  void rows(int groups);

  TT1& f_;
  TReportWorks& rw_;
  // Members are initialised in the order of their declaration, and texts_ and beleg_ are read from
  // ek_, so ek_ must stay above them.
  TVDRTable& ek_;
  const kind_texts& texts_;
  const TDateTime datum_;
  const std::string beleg_;
  const std::vector<line> lines_;
  report::position_table table_;
  // draw replaces this with 27 less the reserve for the page foot before the value is used.
  double B_ = 27;
  double y_ = 0;
};

// The position number comes from the caller, as a line does not know its place in the list.
std::string TT1::layout::cell_text(int code, const line& l, const std::string& nummer) const {
  switch (code) {
    case kNummer: return nummer;
    case 2: return l.artikel;
    case 3: return FloatToStr(l.anzahl);
    case 4: return l.einheit;
    default: return l.bezeichnung;
  }
}

void TT1::layout::draw() {
  // More than one group makes rows print two-part position numbers.
  const int groups = C1->EKgetNumTitel(ek_.FieldByName("Nr").AsInteger());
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
        for (const line& l : lines_)
          texts.push_back(code == kNummer ? IntToStr(static_cast<int>(lines_.size())) : cell_text(code, l, ""));
        return texts;
      },
      kBezeichnung);
  B_ = 27 - report::footer_reserve(rw_, datum_, false);
  formbrief(rw_, f_.mode(), datum_, 0, 0, static_cast<float>(B_), false, 0, false, true);
  rw_.SetFont(kSchrift, 10);
  rw_.FontRegular();
  const char* const address[] = {"LName1", "LName2", "LStrasse", "LPlzOrt"};
  for (int i = 0; i < 4; ++i) {
    // The lines stand at 4.7, 5.1, 5.5 and 5.9; an empty field leaves its line blank and does not
    // move the others up.
    rw_.GoToXY(1.5, 4.7 + 0.4 * i);
    rw_.Print(ek_.FieldByName(address[i]).AsString());
  }
  y_ = 9.5;
  rw_.FontBold();
  rw_.GoToXY(1.5, y_);
  rw_.Print(texts_.titel + beleg_);
  rw_.FontRegular();
  y_ += 0.7;
  rw_.GoToXY(1.5, y_);
  const int partner = ek_.FieldByName("Lieferant").AsInteger();
  // A partner without a record gets no number here, and the delivery note, printed at the same
  // height, then starts the line.
  if (C1->isInDatabase(partner)) {
    rw_.Print(texts_.partner);
    rw_.FontBold();
    rw_.Print(IntToStr(partner) + "    ");
    rw_.FontRegular();
  }
  const std::string lieferschein = B1->EKLIEF.FieldByName("Lieferschein").AsString();
  if (!lieferschein.empty()) {
    rw_.Print("Ihre Lieferschein Nr.: ");
    rw_.FontBold();
    rw_.Print(lieferschein + " ");
    rw_.FontRegular();
  }
  y_ += 0.7;
  double last = y_;
  rw_.printwrapped(texts_.einleitung, 1.5, 16, y_, 0.5, last, 27);
  table_.set_tabs(rw_);
  // The table head follows the wrapped intro: a last of 11.4 puts it at 11.9. Without a positive
  // last it goes 1 below the intro's start.
  y_ = last > 0 ? last + 0.5 : y_ + 1;
  table_.print_head(rw_, y_);
  rows(groups);
  // rows leaves the table's font size set, so the letter's size is restored for what follows.
  rw_.SetFont(kSchrift, 10);
  y_ += 1;
  if (f_.CheckBox11.isChecked()) report::print_stamp(rw_, datum_, 1.8, y_, B_);
  rw_.EndDoc();
}

// Changes the page and sets y_ to where printing goes on. The table head is left to rows, which
// prints it afterwards.
void TT1::layout::np() {
  report::page_change how;
  how.mode = f_.mode();
  how.datum = datum_;
  how.footer = false;
  how.more = [](int next) { return "Fortsetzung auf Seite " + IntToStr(next) + "..."; };
  how.continuation = [this](int page) {
    return "Seite " + IntToStr(page) + texts_.fortsetzung + beleg_ + " vom " + datetostring(getdat(datum_));
  };
  y_ = report::change_page(rw_, how);
}

// Expects the lines sorted by group, because a changed label starts a new count: A, B, A would
// number the second A from 1 again.
void TT1::layout::rows(int groups) {
  const int f8 = table_.f8(), f10 = table_.f10();
  int nummer = 0, in_group = 0;
  std::string label;
  bool first = true, second_line = false;
  for (const line& l : lines_) {
    ++nummer;
    // A line taken down to 0 is not printed, but keeps its number.
    if (groups > 1) {
      // The labels A, A, B count 1, 2, 1, which with the group numbers 1, 1, 2 prints as 1.1, 1.2
      // and 2.1.
      in_group = l.upos != label || nummer == 1 ? 1 : in_group + 1;
      label = l.upos;
    }
    if (l.anzahl == 0) continue;
    rw_.SetFont(kSchrift, table_.font_size());
    std::pair<std::string, std::string> parts{l.bezeichnung, ""};
    if (table_.split()) parts = table_.splits()(rw_, l.bezeichnung, table_.splits().split_width);
    const double h = 0.7 + (parts.second.empty() ? 0 : 0.35);
    // At 22.2 a one-line row needs 0.7 and fits, ending at 22.9. With a second line it needs 1.05,
    // would reach 23.25 and moves to the next page.
    if (y_ + h < kZeilenEnde) {
      y_ += 0.5 + (first ? 0.1 * f10 : 0);
    } else {
      np();
      table_.print_head(rw_, y_);
      y_ += 0.5 + 0.1 * f10;
    }
    first = false;
    // Here second_line still tells of the row above, whose second line needs 0.3 more room; the
    // next statement sets it for this row.
    if (second_line) y_ += 0.3;
    second_line = !parts.second.empty();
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

// Prints the receipt on which B1->EKLIEF stands, whatever number is passed, to the destination the
// caller has set in RW.
void TT1::printlieferschein(int /*nr*/) {
  const std::string shown = IntToStr(shown_receipt());
  RW.Title = "Lieferbestätigung Nr. " + shown;
  // fillin takes the attachment's name from myFilename, so the document has to be printed before
  // the mail text is filled in.
  myFilename = report::pdf_path(C1->getpdfpath(), "Lieferbestätigung " + shown + "-" +
                                                      IntToStr(B1->EK.FieldByName("Nr").AsInteger() +
                                                               C1->getOffset(kArtVorgang)))
                   .string();
  // The PDF is opened at the end of this method instead, once write_pdf has reported success.
  RW.PDFautolaunch = false;
  int dpi = 0;
  // A setting that is empty, not a number or not positive leaves the resolution of RW as it was.
  if (TryStrToInt(C1->geteinstellungstr(kPdfAufloesung, 0, Date()), dpi) && dpi > 0) RW.PDFResolution = dpi;
  if (RW.Destination != dFile) {
    RW.SetFilename(myFilename);
    layout(*this).draw();
    return;
  }
  const bool written = report::write_pdf(myFilename, [&](const std::string& file) {
    RW.SetFilename(file);
    layout(*this).draw();
  });
  // The callback set the name write_pdf handed to it, so RW is given the document's own name
  // again.
  RW.SetFilename(myFilename);
  if (written && C1->geteinstellungstr(kPdfAutolaunch, 0, Date()) == "TRUE") os::shell_open(myFilename);
}

std::string TT1::fillin(int lieferant, const std::string& text) {
  TVDRTable& lief = B1->EKLIEF;
  TVDRTable& best = B1->EKBEST;
  const TDateTime datum = lief.FieldByName("Datum").AsDateTime();
  // The value brings its own leading space, as the variable's name includes one; with neither
  // number nor date the result is empty and no gap stays in the sentence.
  const auto lieferung = [&] {
    const std::string nummer = lief.FieldByName("Lieferschein").AsString();
    const std::string w1 = C1->getstring(0, 3, 1), w2 = C1->getstring(0, 3, 2);
    if (!nummer.empty() && datum > 0) return " " + w1 + " " + nummer + " " + w2 + " " + date_text(lief.FieldByName("Datum"));
    if (!nummer.empty() && datum == 0) return " " + w1 + " " + nummer;
    if (nummer.empty() && datum > 0) return " " + w2 + " " + date_text(lief.FieldByName("Datum"));
    return std::string();
  };
  // The functions refer to locals of this method, so the table must not outlive the call.
  const std::vector<report::text_variable> table = {
      {" LIEFERNRDATUM", false, lieferung},
      {" BESTELLNRDATUM", true,
       [&] {
         // Order 5 with offset 1000 and operation 12 with offset 2000 give " Nr. 1005-2012 vom "
         // and the order date.
         return " Nr. " + IntToStr(best.FieldByName("Nr").AsInteger() + C1->getOffset(kArtBestellung)) + "-" +
                IntToStr(B1->EK.FieldByName("Nr").AsInteger() + C1->getOffset(kArtVorgang)) + " vom " +
                date_text(best.FieldByName("Datum"));
       }},
      {"EIGENERNAME", true, [&] { return C1->geteinstellungstr(kEigenername, 0, datum); }},
      {"ANREDE", false, [&] { return C1->getBriefAnrede(lieferant, 0); }},
      {"DATUM", true, [&] { return date_text(lief.FieldByName("Datum")); }},
      {"ANHANG", true, [&] { return std::filesystem::path(myFilename).filename().string(); }},
  };
  return report::fill_in(fillinabsender(text), table);
}
