/*
 * Keeps the counting sheet of a stock-taking in a work table that is created when needed, filled
 * from the stock records and deleted with the module. The constructor sets up fields and table,
 * opens it and calls makeTMP_DINV, which copies one row per record returned for the stock
 * articles. The article's designation is not stored but worked out per row from the master data
 * and variant names. Values are stored in the base unit and converted only for display and entry.
 * Conversion and designation both go through the global C1.
 */
#include "app/purchasing/A25DataModule_.h"

#include <memory>

#include "app/data/ArticleNames.h"
#include "app/data/C1_.h"
#include "app/data/CompanyData.h"
#include "app/data/FieldConversions.h"
#include "engine/access/VDRQuery.h"
#include "platform/db/FieldTypes.h"
#include "platform/db/IndexDefs.h"

TA25DataModule* A25DataModule = nullptr;

namespace {

constexpr const char* kArbeitstabelle = "TMP_DINV";

}  // namespace

TA25DataModule::TA25DataModule() {
  define_fields();
  data::bind_to_company(TMP_DINV);
  TMP_DINV.SetTableName(kArbeitstabelle);
  // A table left over from an earlier run is used as it is; its old rows go when the sheet is
  // filled. The definitions below must match those in define_fields, except for Bez, which is
  // calculated and has no column.
  if (!TMP_DINV.Exists()) {
    TMP_DINV.FieldDefs().Clear();
    TMP_DINV.FieldDefs().Add("Artikel", ftString, 30);
    TMP_DINV.FieldDefs().Add("Lagerstelle", ftString, 10);
    TMP_DINV.FieldDefs().Add("Barcode", ftString, 20);
    TMP_DINV.FieldDefs().Add("Barcodeart", ftSmallint);
    TMP_DINV.FieldDefs().Add("SollBestand", ftFloat);
    TMP_DINV.FieldDefs().Add("EWert", ftFloat);
    TMP_DINV.FieldDefs().Add("IstBestand", ftFloat);
    TMP_DINV.IndexDefs().Clear();
    // The article key is unique, so the sheet can hold an article only once.
    TMP_DINV.IndexDefs().Add("idxPrimaryKey", "Artikel", ixPrimary | ixUnique);
    TMP_DINV.IndexDefs().Add("LS", "Lagerstelle;Artikel", ixCaseInsensitive);
    TMP_DINV.IndexDefs().Add("BC", "Barcode", ixCaseInsensitive);
    TMP_DINV.CreateTable();
  }
  // Has to be set before Open, as the mode is taken when the table is opened.
  TMP_DINV.SetExclusive(true);
  TMP_DINV.Open();
  TMP_DINVsource.SetDataSet(&TMP_DINV);
  A25DataModule = this;
  // Comes last, since filling needs the open table and its fields.
  makeTMP_DINV();
}

TA25DataModule::~TA25DataModule() {
  // Cleared first, so that code testing the pointer, such as the list printout, no longer reaches
  // a module being taken down.
  A25DataModule = nullptr;
  TMP_DINVsource.SetDataSet(nullptr);
  // An exception leaving a destructor would end the program, so a failure to close or delete is
  // swallowed.
  try {
    TMP_DINV.Close();
    TMP_DINV.DeleteTable();
  } catch (...) {
    // The next stock-taking builds its sheet afresh.
  }
}

void TA25DataModule::define_fields() {
  TMP_DINV.AddField<TStringField>("Artikel", 30).SetDisplayLabel("Artikel");
  TMP_DINV.AddField<TStringField>("Lagerstelle", 10).SetDisplayLabel("Lagerstelle");
  TMP_DINV.AddField<TStringField>("Barcode", 20).SetDisplayLabel("Barcode");
  TMP_DINV.AddField<TSmallintField>("Barcodeart");
  TMP_DINV.AddField<TFloatField>("SollBestand").SetDisplayLabel("Sollbestand");
  TField& wert = TMP_DINV.AddField<TFloatField>("EWert");
  wert.SetDisplayLabel("Wert / Einheit");
  // Shown and entered in today's currency, stored in the base unit.
  wert.OnGetText = [](TField& f, std::string& text, bool display) {
    std::string name;
    const double factor = C1->wf(Date(), name);
    text = data::money_text(f.AsFloat(), {factor, name}, display);
  };
  // The counterpart of the display handler. Both ask for the factor of the current day, so a value
  // typed as shown returns to the same base amount, apart from rounding.
  wert.OnSetText = [](TField& f, const std::string& text) {
    std::string name;
    const double factor = C1->wf(Date(), name);
    f.SetAsFloat(data::money_value(text, {factor, name}));
  };
  TMP_DINV.AddField<TFloatField>("IstBestand").SetDisplayLabel("Istbestand");
  TField& bez = TMP_DINV.AddField<TStringField>("Bez", 60);
  bez.SetFieldKind(fkCalculated);
  bez.SetDisplayLabel("Bezeichnung");
  // Capturing this is sound because the table is a member and does not outlive the module.
  TMP_DINV.OnCalcFields = [this](TDataSet& d) { TMP_DINVCalcFields(d); };
}

void TA25DataModule::makeTMP_DINV() {
  TMP_DINV.DisableControls();
  // There is no step to the next row: deleting moves the cursor on to a remaining one, and the
  // loop ends when the table is empty.
  for (TMP_DINV.First(); !TMP_DINV.IsEmpty();) TMP_DINV.Delete();
  const std::unique_ptr<TVDRQuery> query = data::company_query(
      "SELECT artikelnummer, lagerstelle, barcode, barcodeart, bestand, ekmittel, wert\n"
      "FROM aei WHERE (lagerartikel=true)");
  query->Open();
  for (; !query->Eof(); query->Next()) {
    const double bestand = query->FieldByName("bestand").AsFloat();
    const double wert = query->FieldByName("wert").AsFloat();
    TMP_DINV.Append();
    TMP_DINV.FieldByName("Artikel").SetAsString(query->FieldByName("artikelnummer").AsString());
    TMP_DINV.FieldByName("Lagerstelle").SetAsString(query->FieldByName("lagerstelle").AsString());
    TMP_DINV.FieldByName("Barcode").SetAsString(query->FieldByName("barcode").AsString());
    TMP_DINV.FieldByName("Barcodeart").SetAsInteger(query->FieldByName("barcodeart").AsInteger());
    TMP_DINV.FieldByName("SollBestand").SetAsFloat(bestand);
    // An article without a value of its own takes ekmittel instead: wert 0 and ekmittel 12.5 give
    // 12.5.
    TMP_DINV.FieldByName("EWert").SetAsFloat(wert != 0 ? wert : query->FieldByName("ekmittel").AsFloat());
    // The counted stock starts equal to the expected one, so a row nobody changes shows no
    // difference.
    TMP_DINV.FieldByName("IstBestand").SetAsFloat(bestand);
    TMP_DINV.Post();
  }
  TMP_DINV.First();
  TMP_DINV.EnableControls();
}

void TA25DataModule::TMP_DINVCalcFields(TDataSet&) {
  if (C1 == nullptr) return;
  const std::string artikel = TMP_DINV.FieldByName("Artikel").AsString();
  int first = 0, second = 0;
  // An article key that yields no variant numbers leaves the designation empty.
  if (!data::variant_numbers(artikel, first, second)) return;
  const std::string master = data::article_master(artikel);
  TVDRTable& ast = C1->AST;
  data::variant_names names;
  std::string kurz;
  // The search moves the current row of C1's own AST table, not of a copy. If the master article
  // is not found, the designation is built without short name, level names and separator.
  if (ast.FindKey({TVariant(master)})) {
    kurz = ast.FieldByName("Kurzbezeichnung").AsString();
    names.level1 = ast.FieldByName("V1_Name").AsString();
    names.level2 = ast.FieldByName("V2_Name").AsString();
    names.separator = ast.FieldByName("TRENNER").AsString();
  }
  double surcharge = 0;
  C1->getVarData(1, master, 0, first, names.name1, surcharge);
  // The second level is looked up beneath the first variant number, the first level beneath 0. The
  // surcharge is required by the call but not used here.
  C1->getVarData(2, master, first, second, names.name2, surcharge);
  TMP_DINV.FieldByName("Bez").SetAsString(kurz + " " + data::variant_text(names));
}
