/*
 * Holds the invoice lines in a work table and derives line amounts, price texts and document
 * totals from them. The constructor makes or reopens the table, gives it fields and handlers and
 * fills stored_, a copy in memory of the lines' net amounts and rates by I1. From then on posting
 * and deleting keep stored_ in step, and the calculation handler adds it up with the line at hand
 * instead of walking the table. Price texts combine the currency of the line's date with the
 * form's factor, so SetForm has to run before prices show or take an entry.
 */
#include "app/purchasing/U1datenmodul.h"

#include <QLineEdit>

#include "app/data/B1_.h"
#include "app/data/C1_.h"
#include "app/data/CompanyData.h"
#include "app/data/D1_.h"
#include "app/data/FieldConversions.h"
#include "app/data/Money.h"
#include "platform/db/Field.h"
#include "platform/db/DateTimeField.h"
#include "platform/db/NumericField.h"
#include "platform/db/StringField.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Strings.h"

namespace {

struct stored_field {
  const char* name;
  TFieldType type;
  int size;
};
// One list serves both CreateTable and the field objects, so a column added here reaches both. A
// table that already exists skips the creation and keeps the columns it has.
constexpr stored_field kFelder[] = {
    {"I1", ftInteger, 0},        {"UPosNr", ftSmallint, 0}, {"UPos", ftString, 30},      {"Artikel", ftString, 30},
    {"Anzahl", ftFloat, 0},      {"Einheit", ftString, 10}, {"Bezeichnung", ftString, 100}, {"Altanzahl", ftFloat, 0},
    {"Preis", ftFloat, 0},       {"AltPreis", ftFloat, 0},  {"Steuer", ftFloat, 0},      {"AltSteuer", ftFloat, 0},
    {"Datum", ftDate, 0},        {"ArtSteuer", ftSmallint, 0}};
constexpr const char* kSummen[] = {"gpreis", "netto", "vorsteuer", "brutto", "zb"};

TField& add_field(TVDRTable& table, const stored_field& f) {
  switch (f.type) {
    case ftString: return table.AddField<TStringField>(f.name, f.size);
    case ftSmallint: return table.AddField<TSmallintField>(f.name);
    case ftInteger: return table.AddField<TIntegerField>(f.name);
    case ftDate: return table.AddField<TDateField>(f.name);
    default: return table.AddField<TFloatField>(f.name);
  }
}

// The currency follows the line's own date, so two lines of one document can have different
// factors. A factor of 0 counts as 1.
data::currency currency_of_line(const TField& field) {
  data::currency c;
  c.factor = C1->wf(field.DataSet()->FieldByName("Datum").AsDateTime(), c.name);
  if (c.factor == 0) c.factor = 1;
  return c;
}

}  // namespace

TU1datenmodul::TU1datenmodul() {
  data::bind_to_company(TMP_EK_R);
  TMP_EK_R.SetTableName(kTabelle);
  if (!TMP_EK_R.Exists()) {
    TMP_EK_R.FieldDefs().Clear();
    for (const stored_field& f : kFelder) TMP_EK_R.FieldDefs().Add(f.name, f.type, f.size);
    TMP_EK_R.IndexDefs().Clear();
    TMP_EK_R.IndexDefs().Add("idxPrimaryKey", "I1;UPosNr", ixPrimary | ixUnique);
    TMP_EK_R.CreateTable();
  }
  create_fields();
  TMP_EK_R.SetExclusive(true);
  TMP_EK_R.Open();
  TMP_EK_Rsource.SetDataSet(&TMP_EK_R);
  // Rows of a leftover table did not pass through AfterPost here, so this walk enters them into
  // stored_.
  for (TMP_EK_R.First(); !TMP_EK_R.Eof(); TMP_EK_R.Next()) remember_line(TMP_EK_R);
  TMP_EK_R.First();
}

TU1datenmodul::~TU1datenmodul() {
  TMP_EK_Rsource.SetDataSet(nullptr);
  // An exception leaving a destructor would end the program, so a failed close or drop stops here.
  try {
    TMP_EK_R.Close();
    TMP_EK_R.DeleteTable();
  } catch (...) {
    // The next module opens the leftover table and discards its rows.
  }
}

void TU1datenmodul::create_fields() {
  for (const stored_field& f : kFelder) add_field(TMP_EK_R, f);
  for (const char* name : kSummen) TMP_EK_R.AddField<TFloatField>(name).SetFieldKind(fkCalculated);
  TMP_EK_R.OnCalcFields = [this](TDataSet& d) { TMP_EK_RCalcFields(d); };
  // Only a completed post changes stored_, so a cancelled edit leaves it alone. A delete is
  // handled beforehand, while the row's I1 can still be read.
  TMP_EK_R.AfterPost = [this](TDataSet& d) { remember_line(d); };
  TMP_EK_R.BeforeDelete = [this](TDataSet& d) { forget_line(d); };

  // Rates are stored as fractions because sumtmp_ek_r multiplies the net by them: 0.19 turns
  // 100.00 net into 19.00 VAT.
  for (const char* name : {"Steuer", "AltSteuer"}) {
    TField& field = TMP_EK_R.FieldByName(name);
    field.OnGetText = [](TField& f, std::string& text, bool) { text = data::percent_text(f.AsFloat()); };
    field.OnSetText = [](TField& f, const std::string& text) { f.SetAsFloat(data::percent_value(text)); };
  }
  for (const char* name : {"Preis", "AltPreis"}) {
    TField& field = TMP_EK_R.FieldByName(name);
    field.OnGetText = [this](TField& f, std::string& text, bool display) {
      text.clear();
      if (faktor_ == nullptr) return;
      data::currency c = currency_of_line(f);
      // OnSetText below builds the same product of day factor and form factor. The two must change
      // together, or an entered price would be stored by another factor than it is shown with.
      c.factor *= factor_of_form();
      c.name = waehrung_ != nullptr ? waehrung_->text().toStdString() : std::string();
      text = data::money_text(f.AsFloat(), c, display);
    };
    field.OnSetText = [this](TField& f, const std::string& text) {
      if (faktor_ == nullptr) return;
      data::currency c = currency_of_line(f);
      c.factor *= factor_of_form();
      f.SetAsFloat(data::money_value(text, c));
    };
  }
  for (const char* name : kSummen) {
    TField& field = TMP_EK_R.FieldByName(name);
    field.OnGetText = [](TField& f, std::string& text, bool display) {
      text = data::money_text(f.AsFloat(), currency_of_line(f), display);
    };
    field.OnSetText = [](TField& f, const std::string& text) {
      f.SetAsFloat(data::money_value(text, currency_of_line(f)));
    };
  }
}

void TU1datenmodul::SetForm(const QLineEdit* umrechnungsfaktor, const QLineEdit* waehrung) {
  faktor_ = umrechnungsfaktor;
  waehrung_ = waehrung;
}

double TU1datenmodul::faktor(const std::string& text) {
  double k = 0;
  return TryStrToFloat(wbereinigt(text), k) && k > 0 ? k : 1;
}

double TU1datenmodul::factor_of_form() const {
  return faktor_ == nullptr ? 1 : faktor(faktor_->text().toStdString());
}

TU1datenmodul::line_amount TU1datenmodul::amount_of(TDataSet& d) {
  return {line_amount_at(d.FieldByName("Preis").AsFloat(), d.FieldByName("Anzahl").AsFloat(),
                         d.FieldByName("Datum").AsDateTime()),
          d.FieldByName("Steuer").AsFloat()};
}

void TU1datenmodul::remember_line(TDataSet& d) { stored_[d.FieldByName("I1").AsInteger()] = amount_of(d); }

void TU1datenmodul::forget_line(TDataSet& d) { stored_.erase(d.FieldByName("I1").AsInteger()); }

void TU1datenmodul::leeren() {
  TMP_EK_R.DisableControls();
  for (TMP_EK_R.First(); !TMP_EK_R.IsEmpty();) TMP_EK_R.Delete();
  stored_.clear();
  TMP_EK_R.EnableControls();
}

// The line being edited may differ from its stored copy, so own stands in for entry i1. VAT is
// rounded per rate, not per line: two lines of 0.13 at 0.19 give 0.26 * 0.19 = 0.0494, so 0.05,
// where rounding each line would give 0.02 twice.
TU1datenmodul::totals TU1datenmodul::sumtmp_ek_r(int i1, const line_amount& own, TDateTime d) const {
  std::map<double, double> net_by_rate{{own.rate, own.net}};
  for (const auto& [line, amount] : stored_)
    if (line != i1) net_by_rate[amount.rate] += amount.net;
  totals sum;
  for (const auto& [rate, net] : net_by_rate) {
    sum.net += net;
    sum.vat += cents_at(net * rate, d);
  }
  sum.net = cents_at(sum.net, d);
  sum.vat = cents_at(sum.vat, d);
  return sum;
}

void TU1datenmodul::TMP_EK_RCalcFields(TDataSet& d) {
  const line_amount own = amount_of(d);
  d.FieldByName("gpreis").SetAsFloat(own.net);
  const totals sum = sumtmp_ek_r(d.FieldByName("I1").AsInteger(), own, d.FieldByName("Datum").AsDateTime());
  const double brutto = cents_at(sum.net + sum.vat, d.FieldByName("Datum").AsDateTime());
  d.FieldByName("netto").SetAsFloat(sum.net);
  d.FieldByName("vorsteuer").SetAsFloat(sum.vat);
  d.FieldByName("brutto").SetAsFloat(brutto);
  // Without an open EKRECH the discount is 0. With brutto 119.00 and Skonto 2, zb becomes 119.00 -
  // 2.38 = 116.62.
  const int skonto = B1 != nullptr && B1->EKRECH.Active() ? B1->EKRECH.FieldByName("Skonto").AsInteger() : 0;
  d.FieldByName("zb").SetAsFloat(brutto - brutto * skonto / 100);
}
