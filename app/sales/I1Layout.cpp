// The printed offer: its columns (list price, discount, net price, total),
// prices net or gross, the grand total, closing text, greeting and stamp;
// and the text variables of its texts.

#include "app/data/B1_.h"
#include "app/data/C1_.h"
#include "app/data/D1_.h"
#include "app/data/Money.h"
#include "app/report/DocumentPages.h"
#include "app/report/TextVariables.h"
#include "app/sales/Brieflayout.h"
#include "app/sales/I1_.h"
#include "platform/rtl/Format.h"

namespace {

constexpr int kWoerter = 1;
constexpr int kStatus = 29;
constexpr int kEigenername = 32;
constexpr int kGesamtpreis = 10;
constexpr const char* kBegleittext = "05";
// These lengths must equal the prefixes that file_name() puts before the number; changing a word
// there without its length here cuts ANGEBOT in the wrong place.
constexpr size_t kAngebotVor = 8;             // "Angebot "
constexpr size_t kVoranschlagVor = 18;        // "Kostenvoranschlag "
constexpr size_t kEndung = 4;                 // ".pdf"

int setting_int(int number, TDateTime at) {
  int value = 0;
  // A setting that does not parse as a whole number counts as 0.
  return TryStrToInt(C1->geteinstellungstr(number, 0, at), value) ? value : 0;
}

// The offer's date, today while it has none.
TDateTime offer_date() {
  const TDateTime d = B1->VKANG.FieldByName("Angebotdatum").AsDateTime();
  return d > 0 ? d : Date();
}

// name without its first `from` characters and its extension.
std::string middle(const std::string& name, size_t from) {
  // "Angebot 12-34.pdf" has 17 characters; with from = 8 the middle is 17 - 8 - 4 = 5 long,
  // "12-34". The size is tested first because the unsigned subtraction would wrap on a shorter
  // name.
  return name.size() > from + kEndung ? name.substr(from, name.size() - from - kEndung) : std::string();
}

}  // namespace

class TI1::layout : public brieflayout {
 public:
  // The date is read once per layout, so prices, amounts and the page headings of one run agree
  // even if the day changes meanwhile.
  explicit layout(TI1& form) : brieflayout(form.RW, form.spr, kWoerter), f_(form), datum_(offer_date()) {}

 protected:
  TDateTime datum() const override { return datum_; }
  int mode() const override { return f_.mode(); }
  // A PDF is never addressed by fax.
  bool fax() const override { return f_.fax_down() && f_.RW.Destination != dFile; }
  bool beschreibung() const override { return f_.CheckBox6.isChecked(); }
  std::vector<report::table_column> columns() const override {
    // Each row holds the check box, the column code, the justification and the caption's word
    // number; row order is column order. CheckBox6 is left out because it switches the
    // description, not a column. Codes above 5 must have a case in cell().
    const std::tuple<const QCheckBox*, int, TJustify, int> all[] = {
        {&f_.CheckBox1, 1, jRight, 11}, {&f_.CheckBox2, 2, jLeft, 12},  {&f_.CheckBox3, 3, jRight, 13},
        {&f_.CheckBox4, 4, jRight, 14}, {&f_.CheckBox5, 5, jLeft, 15},  {&f_.CheckBox7, 7, jRight, 16},
        {&f_.CheckBox8, 8, jRight, 17}, {&f_.CheckBox9, 9, jRight, 18}, {&f_.CheckBox10, kGesamtpreis, jRight, 19}};
    std::vector<report::table_column> out;
    for (const auto& [box, code, justify, caption] : all)
      if (box->isChecked()) out.push_back({code, justify, tx(caption)});
    return out;
  }
  std::string cell(int code, const brief_position& p) const override {
    switch (code) {
      // The list price is printed as stored; the net/gross choice touches only the net price and
      // the total.
      case 7: return formfloatNKW(p.lpreis, datum_);
      // The discount is stored as a fraction: 0.15 prints as 15.
      case 8: return formfloat2(p.rabatt * 100);
      case 9: return formfloatNKW(price(p.epreis, p), datum_);
      default: return formfloat(amount(p), datum_);
    }
  }
  int total_code() const override { return f_.CheckBox10.isChecked() ? kGesamtpreis : 0; }
  double amount(const brief_position& p) const override {
    // The unit price is made gross before it is multiplied by the quantity, so the total belongs
    // to the unit price printed beside it.
    return line_amount_at(price(p.epreis, p), p.anzahl, datum_);
  }
  std::string title() const override {
    const int nr = C1->VKGetNextNr("Angebot", B1->VKANG.FieldByName("Nr").AsInteger()) + f_.offset(kArtAngebot);
    return tx(f_.angebot() ? 20 : 21) + " " + IntToStr(nr) + "/" + auftrag();
  }
  int kunde_wort() const override { return 22; }
  brief_bezug bezug() const override {
    // Filled by position: number, date, then the words before the number, before the date after a
    // number, and before a date standing alone.
    return {B1->VKANG.FieldByName("Anfragenummer").AsString(), B1->VKANG.FieldByName("Anfragedatum").AsDateTime(), 23, 4,
            24};
  }
  std::string eroeffnung() override {
    return f_.fillin(0, C1->getTextInhalt(B1->VKANG.FieldByName("Angeboteroeffnung").AsInteger(), spr_));
  }
  double eroeffnung_oben() const override { return 12.7; }
  double eroeffnung_grenze() const override { return 23; }
  double kopf_abstand() const override { return 0.3; }
  int weiter_wort() const override { return 7; }
  std::string continuation(int page) const override {
    return tx(8) + " " + IntToStr(page) + " " + tx(f_.angebot() ? 9 : 10) + " " + f_.shown_number() + "/" + auftrag() +
           " " + tx(4) + " " + datetostring(datum_);
  }
  void totals() override {
    // The column is looked up as well as its check box, since the sum is printed into that column
    // and needs its place in the table.
    if (total_code() == 0 || table_.column(total_code()) == nullptr || !f_.CheckBox12.isChecked()) return;
    // The gap above the rule grows with f10: 0.3 when it is 0, 0.5 when it is 1.
    y_ += 0.3 + 0.2 * table_.f10();
    total_rule();
    y_ += 0.2;
    rw_.FontBold();
    rw_.GoToXY(1.5, y_);
    rw_.Print(tx(26));
    in_total_column(formfloat(grand_total_, datum_));
    rw_.FontRegular();
  }
  void schluss() override {
    // closing_text() may change the page and leaves y_ below the text, so the greeting has to be
    // placed from y_ afterwards.
    closing_text(f_.fillin(0, C1->getTextInhalt(B1->VKANG.FieldByName("Angebotschluss").AsInteger(), spr_)));
    rw_.GoToXY(1.5, y_);
    rw_.Print(tx(25));
    y_ += 1;
    // The stamp is the last thing on the offer, so its result is not needed to move y_ on.
    if (f_.CheckBox11.isChecked()) report::print_stamp(rw_, datum_, 1.8, y_, footer_top_);
  }

 private:
  std::string auftrag() const { return f_.shown_operation(); }
  double price(double amount, const brief_position& p) const {
    int buschl = 0;
    // The VAT code depends on the business status at the offer's date, the customer's KSteuer and
    // the position's own tax value. buschl only receives the call's second result and is dropped.
    const int code = C1->VKgetstschl(setting_int(kStatus, datum_), B1->VK.FieldByName("KSteuer").AsInteger(), p.steuer,
                                     buschl);
    return f_.getpreis(f_.RadioButton2.isChecked(), amount, code);
  }

  TI1& f_;
  const TDateTime datum_;
};

double TI1::getpreis(bool brutto, double preis, int code) const {
  // The rate is a fraction: 100 at 0.19 becomes 119. A net price comes back unchanged and no rate
  // is looked up.
  return brutto ? preis * (1 + C1->getUstSatz(Date(), code)) : preis;
}

void TI1::printangebot() {
  RW.Title = std::string(angebot() ? "Angebot " : "Voranschlag ") + shown_number();
  // A new layout is built for each drawing, so y_ and the running totals start from zero every
  // time. The second callback lets the frame fill the accompanying text with the same variables as
  // the document.
  output_frame(file_name(), kBegleittext, [this] { layout(*this).draw(); },
               [this](int kunde, const std::string& text) { return fillin(kunde, text); });
}

std::string TI1::fillin(int /*kunde*/, const std::string& text) {
  TVDRTable& ang = B1->VKANG;
  // Without a path separator find_last_of gives npos, and npos + 1 is 0, so the whole name is
  // kept.
  const std::string datei = myFilename.substr(myFilename.find_last_of("/\\") + 1);
  const std::string nummer = ang.FieldByName("Anfragenummer").AsString();
  const bool anfragedatum = ang.FieldByName("Anfragedatum").AsDateTime() != 0;
  // The value brings its own leading blank and the variable's name includes one too, so a missing
  // date leaves no double blank in the sentence.
  const auto vom = [&] { return anfragedatum ? " vom " + date_text(ang, "Anfragedatum") : std::string(); };
  // " ANFRAGENR" is the beginning of " ANFRAGENRDATUM", so the longer name has to be tested first.
  // The last branch needs no test: an entry the text does not hold has nothing to replace.
  std::vector<report::text_variable> table;
  // Of the three request variables only the first one the text holds counts.
  if (text.find(" ANFRAGENRDATUM") != std::string::npos)
    table.push_back({" ANFRAGENRDATUM", false, [&] { return nummer.empty() ? vom() : " Nr. " + nummer + vom(); }});
  else if (text.find(" ANFRAGEDATUM") != std::string::npos)
    table.push_back({" ANFRAGEDATUM", false, vom});
  else
    table.push_back({" ANFRAGENR", false, [&] { return nummer.empty() ? std::string() : " Nr. " + nummer; }});
  // These functions refer to locals of this method, so the table must not be kept beyond the call
  // to fill_in.
  const std::vector<report::text_variable> rest = {
      {" FREIBLEIBENDBIS", false,
       [&] {
         return ang.FieldByName("Freibleibend").AsDateTime() != 0
                    ? " freibleibend bis zum " + date_text(ang, "Freibleibend")
                    : std::string();
       }},
      {"INKLEXKL", false, [&] { return std::string(RadioButton1.isChecked() ? "zuzüglich" : "inklusive"); }},
      {"EIGENERNAME", true, [&] { return C1->geteinstellungstr(kEigenername, 0, offer_date()); }},
      {"ANREDE", false, [&] { return C1->getBriefAnrede(B1->VK.FieldByName("Kunde").AsInteger(), 0); }},
      {"DATUM", true, [&] { return date_text(ang, "Angebotdatum"); }},
      {"ANHANG", true, [&] { return datei; }},
      {"ANGEBOT", true,
       [&] {
         // The number is taken from the file name, not from the table: "Angebot 12-34.pdf" gives
         // "Angebot Nr. 12-34". The prefix length has to follow the same angebot() choice that
         // named the file.
         return angebot() ? "Angebot Nr. " + middle(datei, kAngebotVor)
                          : "Kostenvoranschlag Nr. " + middle(datei, kVoranschlagVor);
       }},
  };
  table.insert(table.end(), rest.begin(), rest.end());
  // The sender's variables are filled first; the table then works on that result.
  return report::fill_in(fillinabsender(text), table);
}
