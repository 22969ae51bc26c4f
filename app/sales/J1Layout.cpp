// The printed order confirmation: unit price, total and delivery-time
// columns, the sum or the VAT statement, closing text, greeting, stamp, the
// cancellation policy and the attachment page; and the text variables of
// its texts.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "app/data/B1_.h"
#include "app/data/C1_.h"
#include "app/data/D1_.h"
#include "app/data/Money.h"
#include "app/report/DocumentPages.h"
#include "app/report/TextVariables.h"
#include "app/report/TotalsBox.h"
#include "app/sales/Brieflayout.h"
#include "app/sales/J1_.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Strings.h"

namespace {

constexpr const char* kSchrift = "Arial";
// The second list serves only the BESTELLUNG variable; the words of the printed page come from the
// first.
constexpr int kWoerter = 2, kBestellWoerter = 3;
constexpr int kEigenername = 32;
// Codes above 5 are the ones the frame hands to cell(), so the document's own columns have to stay
// there.
constexpr int kGesamtpreis = 8, kLieferfrist = 9;
constexpr const char* kBegleittext = "06";
// The umlaut takes two bytes in UTF-8, so this word is 13 bytes long though it shows 12
// characters; its length is therefore measured, not written down.
constexpr const char* kDateiwort = "Bestätigung ";
constexpr size_t kEndung = 4;  // ".pdf"
constexpr double kSummenGrenze = 25;
constexpr double kWiderrufGrenze = 23, kTextGrenze = 26;

TDateTime confirmation_date() {
  // A confirmation without a date yet is printed with today's.
  const TDateTime d = B1->VKBEST.FieldByName("Datum").AsDateTime();
  return d > 0 ? d : Date();
}

}  // namespace

class TJ1::layout : public brieflayout {
 public:
  explicit layout(TJ1& form) : brieflayout(form.RW, form.spr, kWoerter), f_(form), datum_(confirmation_date()) {}

 protected:
  TDateTime datum() const override { return datum_; }
  int mode() const override { return f_.mode(); }
  bool fax() const override { return f_.fax_down() && pdf() == false; }
  bool beschreibung() const override { return f_.CheckBox6.isChecked(); }
  std::vector<report::table_column> columns() const override {
    // CheckBox12 stands in two rows: unit price and total appear or vanish together, and
    // total_code() relies on the same box.
    const std::tuple<const QCheckBox*, int, TJustify, int> all[] = {
        {&f_.CheckBox1, 1, jRight, 9},          {&f_.CheckBox2, 2, jLeft, 10},
        {&f_.CheckBox3, 3, jRight, 11},         {&f_.CheckBox4, 4, jRight, 12},
        {&f_.CheckBox5, 5, jLeft, 13},          {&f_.CheckBox12, 7, jRight, 14},
        {&f_.CheckBox12, kGesamtpreis, jRight, 15}, {&f_.CheckBox13, kLieferfrist, jLeft, 16}};
    std::vector<report::table_column> out;
    for (const auto& [box, code, justify, caption] : all)
      if (box->isChecked()) out.push_back({code, justify, tx(caption)});
    return out;
  }
  std::string cell(int code, const brief_position& p) const override {
    switch (code) {
      case 7: return formfloatNKW(p.epreis, datum_);
      case kGesamtpreis: return formfloat(amount(p), datum_);
      // Only the delivery time is left here, as columns() offers no other code above 5 than 7, 8
      // and 9.
      default: return f_.lieferfriststr(p.artikel, p.anzahl);
    }
  }
  int total_code() const override { return f_.CheckBox12.isChecked() ? kGesamtpreis : 0; }
  // Amounts are net throughout; tax enters only through the VAT statement.
  double amount(const brief_position& p) const override { return line_amount_at(p.epreis, p.anzahl, datum_); }
  std::string title() const override {
    const int nr =
        C1->VKGetNextNr("Bestätigung", B1->VKBEST.FieldByName("Nr").AsInteger()) + f_.offset(kArtBestaetigung);
    return tx(17) + " " + IntToStr(nr) + "/" + f_.shown_operation();
  }
  int kunde_wort() const override { return 18; }
  brief_bezug bezug() const override {
    return {B1->VK.FieldByName("BestNummer").AsString(), B1->VK.FieldByName("BestDatum").AsDateTime(), 19, 2, 20};
  }
  std::string eroeffnung() override {
    return f_.fillin(0, C1->getTextInhalt(B1->VKBEST.FieldByName("Eroeffnung").AsInteger(), spr_));
  }
  double eroeffnung_oben() const override { return 12.3; }
  // With a total column the opening text stops earlier, at the same limits as the frame's
  // page_limit().
  double eroeffnung_grenze() const override { return total_code() != 0 ? 23 : 25; }
  double kopf_abstand() const override { return 0.5; }
  int weiter_wort() const override { return 6; }
  std::string continuation(int page) const override {
    return tx(7) + " " + IntToStr(page) + " " + tx(8) + " " + tx(1) + " " + f_.shown_number() + "/" +
           f_.shown_operation() + " " + tx(2) + " " + datetostring(datum_);
  }
  void totals() override;
  void schluss() override;

 private:
  bool pdf() const { return f_.RW.Destination == dFile; }
  void vat_statement();
  void cancellation_policy();
  void attachment();

  TJ1& f_;
  const TDateTime datum_;
};

void TJ1::layout::totals() {
  if (total_code() == 0 || table_.column(total_code()) == nullptr) return;
  const int f8 = table_.f8(), f10 = table_.f10();
  const bool statement = f_.CheckBox14.isChecked();
  y_ += 0.35 + 0.15 * f10;
  // The statement draws its own rule above its last line, so one is drawn here only for the plain
  // sum.
  if (!statement) total_rule();
  y_ += 0.2 + 0.2 * f8;
  if (statement) {
    vat_statement();
    return;
  }
  rw_.FontBold();
  rw_.GoToXY(1.5, y_);
  rw_.Print(tx(21));
  in_total_column(formfloat(grand_total_, datum_));
  rw_.FontRegular();
}

void TJ1::layout::vat_statement() {
  // The array starts zeroed, so an entry the call does not fill is passed over by the tests for 0
  // below.
  Tgposarray su{};
  const int n = C1->VKgetGesamt(vg_, su, false, datum_);
  const int f10 = table_.f10();
  const double step = 0.35 + 0.15 * f10;
  // The height is estimated from the n entries before anything is drawn, because the box must not
  // be split. With n = 5 and f10 = 1 it needs 3: from 21.5 it ends at 24.5 and stays, from 22.5 it
  // would reach 25.5 and moves to a new page.
  if (y_ + n * (0.4 + 0.2 * f10) <= kSummenGrenze)
    y_ += 0.5;
  else
    np();
  // Taken after the possible page change, since the frame drawn at the end starts from this height
  // on the same page.
  const double top = y_ - 0.1;
  // A caption leaves y_ alone so that the first line of its group stands beside it; only line()
  // moves down.
  auto caption = [&](int word) {
    rw_.FontBold();
    rw_.GoToXY(1.8, y_);
    rw_.Print(tx(word));
    rw_.FontRegular();
  };
  rw_.FontRegular();
  double label_x = 0;
  // The labels start behind the longest of the words 21 to 28, whatever the language. Captions
  // begin at 1.8, so adding 3.7 leaves 1.9 between the longest one, as measured in the regular
  // face, and the labels.
  for (int word = 21; word <= 28; ++word) label_x = std::max(label_x, rw_.GetTextLength(tx(word)));
  label_x += 3.7;
  auto line = [&](const std::string& label, double amount) {
    rw_.GoToXY(label_x, y_);
    rw_.Print(label);
    in_total_column(formfloat(amount, datum_));
    y_ += step;
  };
  auto rate = [&](double satz) { return FloatToStr(satz * 100); };
  caption(22);
  // Entries 0 to 10 are net amounts by tax code, 0 being free of tax. Negative amounts are listed
  // too; only zero is skipped.
  for (int code = 0; code <= 10; ++code)
    if (su[code].g != 0) line(code == 0 ? "(steuerfrei)" : "(" + rate(su[code].s) + tx(26) + ")", su[code].g);
  // Entry 11 is kept out of the loop because it stands under a caption of its own.
  if (su[11].g != 0) {
    caption(24);
    line("(" + rate(su[11].s) + tx(26) + ")", su[11].g);
  }
  const std::vector<report::vat_line> vat = report::vat_lines(su);
  // Without a line to follow, this caption would stay on the row and the next one would be printed
  // over it.
  if (!vat.empty()) caption(23);
  for (const report::vat_line& l : vat) line("(" + rate(l.satz) + "%)", l.betrag);
  // Unlike the entries above, this one appears only when positive, and its label is a word instead
  // of a rate.
  if (su[12].g > 0) {
    caption(27);
    line(tx(25), su[12].g);
  }
  total_rule();
  y_ += 0.2;
  caption(28);
  double gross = 0;
  // The gross sum adds net and tax of all entries: 100 with 19 tax gives 119. It comes from the
  // statement's own figures, not from grand_total_, which is the frame's net sum.
  for (const Tgpos& entry : su) gross += entry.g + entry.u;
  rw_.FontBold();
  in_total_column(formfloat(gross, datum_));
  rw_.FontRegular();
  // The column exists here because totals(), the only caller, returns early without it.
  const report::table_column* total = table_.column(total_code());
  const double right = total->x + total->width;
  // The box runs clockwise from its top left corner back to it. Its lower edge is at y_ + 0.5 and
  // y_ stays put, so the closing text, starting at y_ + 1, clears it.
  rw_.GoToXY(1.5, top);
  rw_.LineTo(right, top);
  rw_.LineTo(right, y_ + 0.5);
  rw_.LineTo(1.5, y_ + 0.5);
  rw_.LineTo(1.5, top);
}

void TJ1::layout::schluss() {
  closing_text(f_.fillin(0, C1->getTextInhalt(B1->VKBEST.FieldByName("Schluss").AsInteger(), spr_)));
  rw_.GoToXY(1.5, y_);
  rw_.Print(tx(29));
  // In a PDF the stamp and the footer limit both move down by 0.5, and the shift is taken back
  // after the stamp. From 20, the stamp starts at 21 on paper and 21.5 in a PDF; without a stamp
  // both go on at 21.
  y_ += 1 + (pdf() ? 0.5 : 0);
  if (f_.CheckBox11.isChecked() &&
      report::print_stamp(rw_, datum_, 1.8, y_, footer_top_ + (pdf() ? 0.5 : 0)))
    y_ += report::stamp_height(datum_) + 1;
  if (pdf()) y_ -= 0.5;
  cancellation_policy();
  attachment();
}

void TJ1::layout::cancellation_policy() {
  if (!f_.CheckBox7.isChecked()) return;
  // Below 23 fewer than 3 would remain to the text limit of 26, so the policy starts on a new
  // page.
  if (y_ > kWiderrufGrenze) np();
  rw_.SetFont(kSchrift, 10);
  rw_.FontRegular();
  const std::string text = f_.fillin(0, C1->getTextInhalt(C1->getWiderrufindex(), spr_));
  const std::string rest = wrapped(text, kTextGrenze);
  // A second page is made only for a real remainder. If the whole text came back, nothing was
  // taken from it and another page would not help.
  if (Trim(rest).empty() || rest == text) return;
  np();
  // The font is set again after the page change, so the remainder does not depend on what np()
  // leaves selected.
  rw_.SetFont(kSchrift, 10);
  wrapped(rest, kTextGrenze);
}

void TJ1::layout::attachment() {
  const std::string text =
      Trim(f_.fillin(0, C1->getTextInhalt(B1->VKBEST.FieldByName("Anlage").AsInteger(), spr_)));
  // An attachment of blanks alone counts as none and costs no page.
  if (text.empty()) return;
  np();
  // Further pages of a long attachment are plain new pages: the callback uses NewPage() directly,
  // not the frame's np().
  report::print_attachment(rw_, text, y_, [&] { rw_.NewPage(); });
}

std::string TJ1::lieferfriststr(const std::string& artikel, double anzahl) const {
  double fehlt = 0;
  const int tage = C1->VKgetLieferfrist(artikel, anzahl, fehlt);
  const double lieferbar = anzahl - fehlt;
  // Weeks are rounded up: 7 days make 1, 8 days make 2. Dividing by 7.0 keeps the fraction that
  // ceil needs.
  const int wochen = static_cast<int>(std::ceil(tage / 7.0));
  const std::string einheit = " " + C1->getstring(spr, kWoerter, wochen == 1 ? 3 : 4);
  const std::string sofort = C1->getstring(spr, kWoerter, 5);
  // Nothing missing is tested first, so a quantity of 0 with nothing missing also reads as
  // available at once.
  if (fehlt == 0) return sofort;
  if (lieferbar == 0) return IntToStr(wochen) + einheit;
  // With 10 ordered, 4 missing and 10 days, the cell reads 6 with the word for at once, then 4
  // with 2 weeks.
  return FloatToStr(lieferbar) + " - " + sofort + "; " + FloatToStr(fehlt) + " - " + IntToStr(wochen) + einheit;
}

void TJ1::printbestaetigung() {
  RW.Title = "Auftragsbestätigung " + shown_number();
  // The file name begins with kDateiwort because fillin() later removes exactly that word to find
  // the number.
  output_frame(kDateiwort + shown_number() + "-" + shown_operation(), kBegleittext, [this] { layout(*this).draw(); },
               [this](int kunde, const std::string& text) { return fillin(kunde, text); });
}

std::string TJ1::fillin(int /*kunde*/, const std::string& text) {
  TVDRTable& vk = B1->VK;
  const std::string datei = myFilename.substr(myFilename.find_last_of("/\\") + 1);
  const std::string nummer = vk.FieldByName("BestNummer").AsString();
  // An empty date becomes 0, which the variables below treat as no date.
  const TDateTime bestdatum = vk.FieldByName("BestDatum").IsNull() ? 0 : vk.FieldByName("BestDatum").AsDateTime();
  const auto datum_text = [&] { return date_text(vk, "BestDatum"); };
  std::vector<report::text_variable> table;
  // Of the three order variables only the first one the text holds counts.
  if (text.find(" BESTELLUNG") != std::string::npos) {
    table.push_back({" BESTELLUNG", false, [&] {
                       const std::string wort1 = C1->getstring(spr, kBestellWoerter, 1);
                       const std::string wort2 = C1->getstring(spr, kBestellWoerter, 2);
                       // Number and date are each optional, giving four cases; with neither the
                       // value is empty and the leading blank goes too. The linking words follow
                       // the form's language here, while the other two variables use fixed German
                       // ones.
                       if (!nummer.empty() && bestdatum > 0)
                         return " " + wort1 + " " + nummer + " " + wort2 + " " + datum_text();
                       if (!nummer.empty() && bestdatum == 0) return " " + wort1 + " " + nummer;
                       if (nummer.empty() && bestdatum > 0) return " " + wort2 + " " + datum_text();
                       return std::string();
                     }});
  } else if (text.find(" BESTELLDATUM") != std::string::npos) {
    table.push_back({" BESTELLDATUM", false,
                     [&] { return bestdatum != 0 ? " vom " + datum_text() : std::string(); }});
  } else {
    table.push_back({" BESTELLNR", false, [&] { return nummer.empty() ? std::string() : " Nr. " + nummer; }});
  }
  const std::vector<report::text_variable> rest = {
      {" BESTELLER", false,
       [&] {
         const std::string besteller = vk.FieldByName("Besteller").AsString();
         return besteller.empty() ? std::string() : " (" + besteller + ")";
       }},
      {"EIGENERNAME", true, [&] { return C1->geteinstellungstr(kEigenername, 0, bestdatum); }},
      {"ANREDE", false, [&] { return C1->getBriefAnrede(vk.FieldByName("Kunde").AsInteger(), 0); }},
      {"DATUM", true, datum_text},
      {"ANHANG", true, [&] { return datei; }},
      {"BESTÄTIGUNG", true,
       [&] {
         // "Bestätigung 12-34.pdf" has 22 bytes; less 13 for the word and 4 for the extension, 5
         // remain: "12-34". A name too short for both gives an empty number.
         const size_t vor = std::strlen(kDateiwort);
         return "Auftragsbestätigung Nr. " +
                (datei.size() > vor + kEndung ? datei.substr(vor, datei.size() - vor - kEndung) : std::string());
       }},
  };
  table.insert(table.end(), rest.begin(), rest.end());
  return report::fill_in(fillinabsender(text), table);
}
