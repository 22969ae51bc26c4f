/*
 * Keeps the lines of the voucher being edited in two work tables and reacts to what is typed into
 * them. The constructor defines the fields and hooks up the events, while oeffnen creates the
 * tables on disk and must run before lines can be entered. Typed text passes through
 * ArtikelSetText, which turns it into an article number, then through ArtikelValidate, which looks
 * the article up and lets setArtikelData fill in the price. Both tables share the same handlers;
 * the flag produced tells them apart. Prices are stored in a base currency and converted when
 * shown or typed.
 */
#include "app/purchasing/PLDataModule_.h"

#include "app/data/B1_.h"
#include "app/data/C1_.h"
#include "app/data/CompanyData.h"
#include "app/data/D1_.h"
#include "app/mainwindow/E1_.h"
#include "app/purchasing/PL_.h"
#include "platform/db/FieldTypes.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Format.h"
#include "platform/ui/Dialogs.h"

TPLDataModule* PLDataModule = nullptr;

namespace {

constexpr const char* kUnbekannt = "Dieser Artikel ist in der Datenbank nicht vorhanden!";
// The article of a line not typed into yet.
constexpr const char* kKeinArtikel = "0";
constexpr const char* kEanFrage =
    "Die Eingabe entspricht einem EAN Strichcode. dieser Code ist keinem Ihrer Artikel zugeordnet. Wollen Sie "
    "einen temporären Artikel verwenden?";

// The order of entry of the lines, in which the grids show them.
constexpr const char* kZeile = "Zeile";
constexpr const char* kZeilenfolge = "idxZeile";
// The article order, in which the lines are saved, booked and printed.
constexpr const char* kArtikelfolge = "idxPrimaryKey";

// The open stock-voucher form, or null.
TPL* form() { return dynamic_cast<TPL*>(PL); }

bool editing(const TDataSet& table) { return table.State() == dsEdit || table.State() == dsInsert; }

// The line's date; an empty one is today.
TDateTime line_date(const TDataSet& table) {
  const TField& datum = table.FieldByName("Datum");
  return datum.IsNull() ? Date() : datum.AsDateTime();
}

// The master is the part before the first star: "0*0000*0000" gives "0". A number without a star
// gives an empty master.
std::string master_of(const std::string& artikel) {
  const std::size_t star = artikel.find('*');
  return star == std::string::npos ? std::string() : artikel.substr(0, star);
}

}  // namespace

TPLDataModule::TPLDataModule() {
  TMP_PL.SetName("TMP_PL");
  TMP_PL.SetTableName("TMP_PL");
  TMP_PL2.SetName("TMP_PL2");
  TMP_PL2.SetTableName("TMP_PL2");
  // The fields must exist before install_events runs, because it looks them up by name.
  for (TVDRTable* table : {&TMP_PL, &TMP_PL2}) add_fields(*table);
  install_events(TMP_PL, false);
  install_events(TMP_PL2, true);
  TMP_PLsource.SetDataSet(&TMP_PL);
  TMP_PL2source.SetDataSet(&TMP_PL2);
  PLDataModule = this;
}

// An exception must not leave a destructor, so a failed cleanup is swallowed here.
TPLDataModule::~TPLDataModule() {
  try {
    DataModuleDestroy();
  } catch (...) {
    // The next session makes the tables afresh.
  }
  // The global is cleared only if it still points to this object, so a module made later keeps its
  // registration.
  if (PLDataModule == this) PLDataModule = nullptr;
}

void TPLDataModule::add_fields(TVDRTable& table) {
  table.AddField<TStringField>("Artikel", 30);
  table.AddField<TFloatField>("Anzahl");
  table.AddField<TFloatField>("Preis");
  table.AddField<TDateField>("Datum");
  // The calculated fields have no column in the table that oeffnen creates; CalcFields fills them.
  table.AddField<TStringField>("Bezeichnung", 100).SetFieldKind(fkCalculated);
  table.AddField<TStringField>("Einheit", 10).SetFieldKind(fkCalculated);
  table.AddField<TFloatField>("Gpreis").SetFieldKind(fkCalculated);
  table.AddField<TAutoIncField>(kZeile);
}

void TPLDataModule::install_events(TVDRTable& table, bool produced) {
  // The handlers hold this and a reference to a member table, so they are valid only as long as
  // the module, which can't be copied.
  table.OnNewRecord = [this, &table, produced](TDataSet&) { NewRecord(table, produced); };
  table.OnCalcFields = [this, &table, produced](TDataSet&) { CalcFields(table, produced); };
  // The calculation of the line being edited sums the lines as stored before
  // it; once the line is stored (or gone) the value shown includes it.
  const auto refresh = [](TDataSet&) {
    if (TPL* pl = form()) pl->werte_zeigen();
  };
  table.AfterPost = refresh;
  table.AfterDelete = refresh;
  TField& artikel = table.FieldByName("Artikel");
  artikel.OnValidate = [this, produced](TField& field) { ArtikelValidate(field, produced); };
  artikel.OnSetText = [this](TField& field, const std::string& text) { ArtikelSetText(field, text); };
  artikel.OnGetText = &TPLDataModule::ArtikelGetText;
  for (const char* name : {"Preis", "Gpreis"}) {
    table.FieldByName(name).OnGetText = &TPLDataModule::PreisGetText;
    table.FieldByName(name).OnSetText = &TPLDataModule::PreisSetText;
  }
}

void TPLDataModule::oeffnen() {
  for (TVDRTable* table : {&TMP_PL, &TMP_PL2}) {
    data::bind_to_company(*table);
    // Made afresh: a table left by a session that ended abnormally may lack
    // the order of entry, and it holds nothing worth keeping.
    if (table->Exists()) table->DeleteTable();
    // The definitions are cleared first so that a second call doesn't add each column and index
    // twice.
    table->FieldDefs().Clear();
    table->FieldDefs().Add("Artikel", ftString, 30);
    table->FieldDefs().Add("Anzahl", ftFloat);
    table->FieldDefs().Add("Preis", ftFloat);
    table->FieldDefs().Add("Datum", ftDate);
    table->FieldDefs().Add(kZeile, ftAutoInc);
    table->IndexDefs().Clear();
    // The unique key on the article allows an article one line per table.
    table->IndexDefs().Add(kArtikelfolge, "Artikel", ixPrimary | ixUnique);
    table->IndexDefs().Add(kZeilenfolge, kZeile, ixUnique);
    table->CreateTable();
    // Exclusive access and the index are set while the table is still closed.
    table->SetExclusive(true);
    table->SetIndexName(kZeilenfolge);
    table->Open();
  }
}

// Both steps are checked first, so a call after the tables are gone, as from the destructor, does
// nothing.
void TPLDataModule::DataModuleDestroy() {
  for (TVDRTable* table : {&TMP_PL2, &TMP_PL}) {
    if (table->Active()) table->Close();
    if (table->Exists()) table->DeleteTable();
  }
}

// These guards don't nest: the end of an inner one returns both tables to the order of entry while
// the outer one still lives.
TPLDataModule::artikelfolge::artikelfolge() {
  if (PLDataModule == nullptr) return;
  for (TVDRTable* table : {&PLDataModule->TMP_PL, &PLDataModule->TMP_PL2}) table->SetIndexName(kArtikelfolge);
}

TPLDataModule::artikelfolge::~artikelfolge() {
  if (PLDataModule == nullptr) return;
  for (TVDRTable* table : {&PLDataModule->TMP_PL, &PLDataModule->TMP_PL2}) {
    // Each table has its own try, so a failure on the first doesn't keep the second from being
    // switched back.
    try {
      table->SetIndexName(kZeilenfolge);
    } catch (...) {
      // A line the switch could not post stays pending; the grid shows the
      // lines in article order until the next switch.
    }
  }
}

void TPLDataModule::leeren(TVDRTable& table) {
  table.Close();
  table.EmptyTable();
  table.Open();
}

// A consumed line starts with the placeholder article, which ArtikelValidate lets through, and
// quantity 1. A produced line gets price 0 and the date of the form, but no article.
void TPLDataModule::NewRecord(TVDRTable& table, bool produced) {
  if (!produced) {
    table.FieldByName("Artikel").SetAsString(kKeinArtikel);
    table.FieldByName("Anzahl").SetAsFloat(1);
    return;
  }
  // A first produced line gives a conversion without header one.
  if (B1 != nullptr && B1->UMW.IsEmpty()) B1->UMW.Append();
  table.FieldByName("Anzahl").SetAsFloat(1);
  table.FieldByName("Preis").SetAsFloat(0);
  TPL* pl = form();
  const TDateTime datum = pl != nullptr ? pl->datumsfeld() : Now();
  table.FieldByName("Datum").SetAsDateTime(datum);
  if (pl != nullptr) pl->StaticText2.setText(QString::fromStdString(formfloat(pl->getsum("TMP_PL2", false), datum)));
}

void TPLDataModule::CalcFields(TVDRTable& table, bool produced) {
  TPL* pl = form();
  // TMP_PL2 has a use only in a conversion, so for the kinds numbered below it nothing is looked
  // up.
  if (produced && (pl == nullptr || pl->art() < TPL::kUmwandlung)) return;
  const std::string artikel = table.FieldByName("Artikel").AsString();
  table.FieldByName("Einheit").SetAsString(C1->getliefereinheit(artikel));
  table.FieldByName("Bezeichnung").SetAsString(C1->getartikelbezeichnung(artikel));
  table.FieldByName("Gpreis").SetAsFloat(table.FieldByName("Anzahl").AsFloat() * table.FieldByName("Preis").AsFloat());
  if (pl == nullptr) return;
  // A conversion shows the consumed value in StaticText1 and the produced value in StaticText2;
  // every other kind shows its single sum in StaticText2.
  QLabel& display = !produced && pl->umwandlung() ? pl->StaticText1 : pl->StaticText2;
  display.setText(QString::fromStdString(formfloat(pl->getsum(produced ? "TMP_PL2" : "TMP_PL", false), line_date(table))));
}

// Abort raises an exception after the message, so an unknown article is not accepted into the
// field. The placeholder passes unchecked because a new line carries it before anything is typed.
void TPLDataModule::ArtikelValidate(TField& field, bool produced) {
  const std::string artikel = field.AsString();
  if (artikel == kKeinArtikel) return;
  TPL* pl = form();
  if (!produced && pl == nullptr) return;
  if (!setArtikelData(artikel, produced ? kErzeugt : pl->art())) {
    MessageDlg(kUnbekannt, mtError, mbOK, 0);
    Abort();
  }
  if (!produced) pl->werte_zeigen();
}

// The order of the tests matters: a known barcode wins, and only a text in EAN form that matched
// no article leads to the question about a temporary one. Other text is completed by
// makeartikelnummer.
void TPLDataModule::ArtikelSetText(TField& field, const std::string& text) {
  if (const std::string artikel = C1->findbarcode(text); !artikel.empty()) {
    field.SetAsString(artikel);
    return;
  }
  if (isEAN(text)) {
    if (MessageDlg(kEanFrage, mtConfirmation, mbYes | mbNo, 0) != mrYes) Abort();
    field.SetAsString(kTemporaer);
    return;
  }
  if (text == kTemporaer) return;
  field.SetAsString(makeartikelnummer(text));
}

// Finds the master first and then the article below it, which leaves AEI on the record whose costs
// are read. A replacement delivery needs only the lookup, so its line is neither put into edit
// mode nor priced.
bool TPLDataModule::setArtikelData(const std::string& artikel, int art) {
  TVDRTable& table = art == kErzeugt ? TMP_PL2 : TMP_PL;
  if (art != TPL::kErsatz && !editing(table)) table.Edit();
  const std::string master = master_of(artikel);
  if (!C1->AST.FindKey({TVariant(master)})) return false;
  if (!C1->AEI.FindKey({TVariant(master), TVariant(artikel)})) return false;
  if (art == TPL::kErsatz) return true;
  TField& preis = table.FieldByName("Preis");
  try {
    const auto cost = [](const char* name) { return C1->AEI.FieldByName(name).AsFloat(); };
    // Goods from production are valued at their own costs: 2 for labour, 5 for material and 1 for
    // overhead give 8. Other kinds take the mean purchase price.
    if (art == TPL::kProduktionLager || art == kErzeugt)
      preis.SetAsFloat(cost("PersStueckkosten") + cost("MatStueckKosten") + cost("Gemeinkostenanteil"));
    else
      preis.SetAsFloat(cost("EKMittel"));
  } catch (const EDatabaseError&) {
    // A cost that can't be read makes the price 0 but doesn't reject the article.
    preis.SetAsFloat(0);
  }
  return true;
}

// A new line's placeholder article "0" shows as nothing, so that what the
// user types to start the line is the whole key, not appended to "0".
void TPLDataModule::ArtikelGetText(TField& field, std::string& text, bool) {
  text = field.AsString() == kKeinArtikel ? std::string() : field.AsString();
}

// The factor belongs to the line's date: a stored 10 with factor 2 shows as 20. The currency is
// added for display only, not to the text being edited.
void TPLDataModule::PreisGetText(TField& field, std::string& text, bool display) {
  std::string waehrung;
  const double faktor = C1->wf(line_date(*field.DataSet()), waehrung);
  text = formfloatA(field.AsFloat() * faktor);
  if (display) text += " " + waehrung;
}

void TPLDataModule::PreisSetText(TField& field, const std::string& text) {
  std::string waehrung;
  const double faktor = C1->wf(line_date(*field.DataSet()), waehrung);
  double value = 0;
  // Text that is no number counts as 0.
  if (!TryStrToFloat(wbereinigt(text), value) || faktor == 0) value = 0;
  // Reverses PreisGetText, so 20 typed at factor 2 is stored as 10. The factor is tested again
  // because dividing 0 by 0 would not give 0.
  field.SetAsFloat(faktor == 0 ? 0 : value / faktor);
}
