// The persistent fields of TB1's tables and the links between them.

#include <string_view>

#include "app/data/B1_.h"
#include "app/data/CompanySchema.h"
#include "platform/db/FieldTypes.h"

namespace {

// A field the module computes; its Part's calculated-fields event fills it.
struct calculated {
  // A pointer to member lets the list name a table without a module at hand; create_fields
  // resolves it against its own object.
  TVDRTable TB1::*table;
  const char* name;
  TFieldType type;
  // Only string fields use the size; add_field ignores it for the other types.
  int size = 0;
  // May be set only together with ftFloat, because create_fields then treats the field as a
  // TFloatField without checking.
  bool money = false;
};

// The names must be spelled as the calculating events write them: EKCalcFields, for example, looks
// up bestellt, geliefert and berechnet by name. The types must be among those add_field handles.
const calculated calculated_fields[] = {
    {&TB1::VK, "Langname", ftString, 60},
    {&TB1::VK, "Auftrag", ftInteger},
    {&TB1::VK, "Gesamtnetto", ftFloat, 0, true},
    {&TB1::VK, "GesamtUst", ftFloat, 0, true},
    {&TB1::VK, "Gesamtbrutto", ftFloat, 0, true},
    {&TB1::VK, "bestellt", ftSmallint},
    {&TB1::VK, "geliefert", ftSmallint},
    {&TB1::VK, "berechnet", ftSmallint},
    {&TB1::VK, "Lieferant", ftInteger},
    {&TB1::VKPOS, "GPreis", ftFloat, 0, true},
    {&TB1::VKPOS, "nL", ftFloat},
    {&TB1::AEI, "vkpreis", ftFloat},
    {&TB1::AEI, "varname", ftString, 160},
    {&TB1::AEI, "varkurzname", ftString, 50},
    {&TB1::AEI, "vorratswert", ftFloat},
    {&TB1::AEI, "realzuschlag", ftSmallint},
    {&TB1::KK, "Bezeichnung", ftString, 50},
    {&TB1::KK, "Adresse", ftString, 50},
    {&TB1::KK, "Telefon", ftString, 15},
    {&TB1::KK, "VKUmsatz", ftFloat},
    {&TB1::KK, "EKUmsatz", ftFloat},
    {&TB1::KADR, "Landname", ftString, 30},
    {&TB1::EK, "Langname", ftString, 60},
    {&TB1::EK, "Gesamtnetto", ftFloat, 0, true},
    {&TB1::EK, "GesamtUst", ftFloat, 0, true},
    {&TB1::EK, "Gesamtbrutto", ftFloat, 0, true},
    {&TB1::EK, "bestellt", ftSmallint},
    {&TB1::EK, "geliefert", ftSmallint},
    {&TB1::EK, "berechnet", ftSmallint},
    {&TB1::EK, "Kunde", ftInteger},
    {&TB1::EKPOS, "GPreis", ftFloat},
    {&TB1::EKLIEFER, "Name", ftString, 30},
    {&TB1::KLIEF, "Bezeichnung", ftString, 50},
    {&TB1::KLIEF, "Adresse", ftString, 50},
    {&TB1::KLIEF, "Telefon", ftString, 15},
    {&TB1::KLIEF, "VKUmsatz", ftFloat},
    {&TB1::KLIEF, "EKUmsatz", ftFloat},
    {&TB1::MAHN, "Kundenname", ftString, 50},
    {&TB1::MAHN, "Tage", ftSmallint},
    {&TB1::MAHN, "Mahnbetrag", ftFloat},
    {&TB1::MAHN, "Mahnart", ftSmallint},
    {&TB1::MAHN, "mahndatum", ftDate},
    {&TB1::DZL, "Empf", ftString, 30},
    {&TB1::DINV_ST, "lastinv", ftInteger},
    {&TB1::DINV_ST, "lastbuinv", ftInteger},
    {&TB1::DINV_ST, "lastinvdatum", ftDate},
    {&TB1::DINV, "GWert", ftFloat},
    {&TB1::DINV, "altbestand", ftFloat},
    {&TB1::DINV, "altewert", ftFloat},
    {&TB1::DINV, "altgwert", ftFloat},
    {&TB1::DINV, "diff", ftFloat},
    {&TB1::DINV, "bez", ftString, 60},
};

// Stored money fields whose display events decide the text.
const std::pair<TVDRTable TB1::*, const char*> money_fields[] = {
    {&TB1::VK, "Versandkosten"},    {&TB1::VK, "Verpackung"},      {&TB1::VKPOS, "LPreis"},
    {&TB1::VKPOS, "EPreis"},        {&TB1::EKLIEFER, "Preis"},     {&TB1::EKRECH, "Forderung"},
    {&TB1::EKRECH, "Bezahlt"}};

// A post fails while a required field has no value. KKNewRecord therefore meets the rule from the
// start by filling Name1 with a placeholder text.
const std::pair<TVDRTable TB1::*, const char*> required_fields[] = {{&TB1::KK, "Name1"}, {&TB1::KLIEF, "Name1"}};

// The width counts characters on display and does not limit the stored text: varname holds up to
// 160 characters but is shown 80 wide.
struct display_width {
  TVDRTable TB1::*table;
  const char* name;
  int width;
};

const display_width display_widths[] = {
    {&TB1::VKPOS, "UPos", 30}, {&TB1::VKPOS, "Artikel", 30}, {&TB1::AEI, "varname", 80}, {&TB1::ITXT, "Name", 25}};

// A variant number is at most four digits in an article number.
constexpr int variant_number_max = 9999;

// Creates the field class that fits the type and returns the new field, which belongs to the
// table. The size goes to string fields only.
TField& add_field(TVDRTable& table, const std::string& name, TFieldType type, int size) {
  switch (type) {
    case ftString: return table.AddField<TStringField>(name, size);
    case ftSmallint: return table.AddField<TSmallintField>(name);
    case ftInteger: return table.AddField<TIntegerField>(name);
    case ftAutoInc: return table.AddField<TAutoIncField>(name);
    case ftFloat: return table.AddField<TFloatField>(name);
    case ftBoolean: return table.AddField<TBooleanField>(name);
    case ftDate: return table.AddField<TDateField>(name);
    case ftDateTime: return table.AddField<TDateTimeField>(name);
    case ftMemo: return table.AddField<TMemoField>(name);
    case ftGraphic: return table.AddField<TGraphicField>(name);
    // DatabaseError raises an exception, so this branch never reaches the end of the function
    // without a return value.
    default: DatabaseError("No field class for the type of field " + name);
  }
}

}  // namespace

// Adds one field for each column of the named layout. The layout must be one the company schema
// knows, as its field list is read directly.
void TB1::add_schema_fields(TVDRTable& table, std::string_view layout) {
  for (const data::field_layout& field : data::find_table_layout(layout)->fields)
    add_field(table, std::string(field.name), field.type, field.size);
}

// Runs after add_schema_fields has given the tables their stored fields, because the later loops
// look up stored fields by name. The calculated ones are added first, so that those loops find
// them as well.
void TB1::create_fields() {
  for (const calculated& field : calculated_fields) {
    TField& added = add_field(this->*field.table, field.name, field.type, field.size);
    // Marks the field as having no column in the table; its value comes from the calculated-fields
    // event.
    added.SetFieldKind(fkCalculated);
    if (field.money) static_cast<TFloatField&>(added).SetCurrency(true);
  }
  // The cast is not checked, so each entry of money_fields must be a float column in the schema.
  for (const auto& [table, name] : money_fields)
    static_cast<TFloatField&>((this->*table).FieldByName(name)).SetCurrency(true);
  for (const auto& [table, name] : required_fields) (this->*table).FieldByName(name).SetRequired(true);
  // Both variant levels accept numbers from 0 to 9999; 10000 would need a fifth digit and is out
  // of range.
  for (TVDRTable* table : {&AV1, &AV2}) {
    auto& number = static_cast<TIntegerField&>(table->FieldByName("Nummer"));
    number.SetMinValue(0);
    number.SetMaxValue(variant_number_max);
  }
  // Must follow the first loop, because varname is a calculated field and does not exist before
  // it.
  for (const display_width& entry : display_widths)
    (this->*entry.table).FieldByName(entry.name).SetDisplayWidth(entry.width);
}

namespace {

// Several master fields are separated by semicolons. AV2 uses this: its rows must match both the
// article number and the number of the current AV1 row.
struct master_link {
  TVDRTable TB1::*detail;
  TDataSource TB1::*master;
  const char* master_fields;
};

// The detail's index leads with the fields matched against the master's.
const master_link links[] = {
    {&TB1::VKPOS, &TB1::VKsource, "Nr"},
    {&TB1::VKANG, &TB1::VKsource, "Nr"},
    {&TB1::VKBEST, &TB1::VKsource, "Nr"},
    {&TB1::AEI, &TB1::ASTsource, "Artikelnummer"},
    {&TB1::AV1, &TB1::ASTsource, "Artikelnummer"},
    {&TB1::AV2, &TB1::AV1source, "Artikelnummer;Nummer"},
    {&TB1::KTEL, &TB1::KKsource, "Nr"},
    {&TB1::KAN, &TB1::KKsource, "Nr"},
    {&TB1::KBK, &TB1::KKsource, "Nr"},
    {&TB1::KNOT, &TB1::KKsource, "Nr"},
    {&TB1::KADR, &TB1::KKsource, "Nr"},
    {&TB1::KMANDATE, &TB1::KBKsource, "Nr"},
    {&TB1::EKPOS, &TB1::EKsource, "Nr"},
    {&TB1::EKBEST, &TB1::EKsource, "Nr"},
    {&TB1::EKLIEF, &TB1::EKsource, "Nr"},
    {&TB1::EKRECH, &TB1::EKsource, "Nr"},
    {&TB1::EKBESTAE, &TB1::EKsource, "Nr"},
    {&TB1::EKLIEFER, &TB1::AEIsource, "Artikelnummer"},
    {&TB1::EKUST, &TB1::EKRECHsource, "Nr"},
    {&TB1::P_LPOS, &TB1::P_Lsource, "Nr"},
    {&TB1::L_PPOS, &TB1::L_Psource, "Nr"},
    {&TB1::L_SPOS, &TB1::L_Ssource, "Nr"},
    {&TB1::L_VPOS, &TB1::L_Vsource, "Nr"},
    {&TB1::UMWPOS, &TB1::UMWsource, "Nr"},
    {&TB1::DTA, &TB1::DTA_STsource, "Nummer"},
    {&TB1::DPN, &TB1::DPN_STsource, "Nummer"},
    {&TB1::DINV, &TB1::DINV_STsource, "Nr"},
    {&TB1::SEPA_E, &TB1::SEPA_STsource, "Nummer"},
};

}  // namespace

// Ties the detail tables to their masters and sets the fixed filters. The index of EKLIEFER is
// chosen before the loop, since its link to AEI matches on the article number that index has to
// lead with.
void TB1::link_tables() {
  // All supplier rows of the current stock article, whatever supplier.
  EKLIEFER.SetIndexName("ART");
  for (const master_link& entry : links) {
    TVDRTable& detail = this->*entry.detail;
    // From here on the detail shows only rows that match the master's current row. Links can form
    // a chain: moving KK changes the accounts in KBK, and the new account in turn changes the
    // mandates in KMANDATE.
    detail.SetMasterSource(&(this->*entry.master));
    detail.SetMasterFields(entry.master_fields);
  }
  // The text alone hides nothing; the filter works once SetFiltered switches it on.
  KLIEF.SetFilterText("ART=2");
  KLIEF.SetFiltered(true);
  // Only the text is set here. Unlike KLIEF, the table is not switched to filtered in this method.
  MAHN.SetFilterText("FAELLIG AND NOT ERLEDIGT");
}
