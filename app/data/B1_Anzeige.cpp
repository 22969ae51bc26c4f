// TB1's display and entry events of money, percent, document numbers and
// text-block names.

#include "app/data/B1_.h"
#include "app/data/BankData.h"
#include "app/data/B1_Ereignisse.h"
#include "app/data/C1_.h"
#include "app/data/FieldConversions.h"
#include "app/data/RunFormPort.h"
#include "platform/db/Field.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Strings.h"

namespace data {

// Binds display and entry handlers to table fields, so that stored numbers appear as money,
// percentages, document numbers or text-block names and typed text is turned back into what is
// stored. install_display_events passes its tables of entries to connect_text_events, which wraps
// the handler pointers in lambdas on the fields. Money handlers take factor and currency name from
// the date of a document row, from today's date or from an open form; the two directions of a
// field use the same source, so text is read back as it was shown. The lambdas refer to the
// module, which must therefore outlive them.
void connect_text_events(TB1& module, std::span<const text_events> entries) {
  for (const text_events& entry : entries) {
    TField& field = (module.*entry.table).FieldByName(entry.field);
    // A null handler leaves that direction of the field as it was. The handler pointer is copied
    // into the lambda, because install_display_events passes entries that live for one loop pass
    // only; a captured reference to the entry would dangle.
    if (entry.get)
      field.OnGetText = [&module, get = entry.get](TField& f, std::string& t, bool d) { (module.*get)(f, t, d); };
    if (entry.set)
      field.OnSetText = [&module, set = entry.set](TField& f, const std::string& t) { (module.*set)(f, t); };
  }
}

}  // namespace data

namespace {

using data::currency;

// Number offsets of the document kinds (print defaults).
constexpr int purchase_offset = 80;
constexpr int dunning_offset = 73;

// The document columns of the serial-number table and their kinds.
struct serial_column {
  // Compared without regard to case when NRNEKGetText looks up its sender.
  const char* field;
  int kind;
};
// The field name is the key here, not the kind: VR shares kind 80 with EK, and ER shares 75 with
// VK, so a search by kind would be ambiguous.
constexpr serial_column serial_columns[] = {{"EK", 80}, {"PL", 85}, {"UM", 84}, {"VK", 75}, {"LP", 81},
                                            {"LV", 82}, {"LS", 83}, {"VR", 80}, {"ER", 75}};

// One call to wf yields both parts: the factor as its result and the name through its second
// argument. Nothing is kept between calls, so each displayed or typed value asks again.
currency currency_at(TDateTime d) {
  currency c;
  c.factor = C1->wf(d, c.name);
  return c;
}

// Reads the date from the row the table stands on now, not from the sender's row. A position's
// money is therefore converted correctly only while the document table stands on the document it
// belongs to.
currency currency_of(const TVDRTable& table, const char* date_field) {
  return currency_at(table.FieldByName(date_field).AsDateTime());
}

// Takes the factor and name the form holds instead of looking them up by a date, so amounts follow
// what is set on that form.
currency run_currency(const data::run_form_port& form) { return {form.waehrungsfaktor, form.waehrung}; }

// Common entry path for most money fields. SEPA_E, DTA and DSE amounts bypass it and use
// money_value_rounded instead.
void set_money(TField& field, const std::string& text, const currency& c) {
  field.SetAsFloat(data::money_value(text, c));
}

// Each row names a table, a field and its display and entry handlers. Handlers are shared by
// fields that convert alike, so changing one changes every field listed with it; VKPOS Lpreis, for
// instance, has its own display handler but the entry handler of Versandkosten. A field must stand
// here once only, since a later row would replace the handlers of an earlier one.
const data::text_events display_events[] = {
    {&TB1::VK, "Versandkosten", &TB1::VKVersandkostenGetText, &TB1::VKVersandkostenSetText},
    {&TB1::VK, "Verpackung", &TB1::VKVersandkostenGetText, &TB1::VKVersandkostenSetText},
    {&TB1::VK, "Gesamtnetto", &TB1::VKVersandkostenGetText, &TB1::VKVersandkostenSetText},
    {&TB1::VK, "GesamtUst", &TB1::VKVersandkostenGetText, &TB1::VKVersandkostenSetText},
    {&TB1::VK, "Gesamtbrutto", &TB1::VKVersandkostenGetText, &TB1::VKVersandkostenSetText},
    {&TB1::VKPOS, "GPreis", &TB1::VKVersandkostenGetText, &TB1::VKVersandkostenSetText},
    {&TB1::IVA, "Kostenvorgabe", &TB1::VKVersandkostenGetText, &TB1::VKVersandkostenSetText},
    {&TB1::VKPOS, "Lpreis", &TB1::VKPOSLpreisGetText, &TB1::VKVersandkostenSetText},
    {&TB1::VKPOS, "Epreis", &TB1::VKPOSLpreisGetText, &TB1::VKVersandkostenSetText},
    {&TB1::VKRECH, "Forderung", &TB1::VKRECHForderungGetText, &TB1::VKRECHForderungSetText},
    {&TB1::VKRECH, "Bezahlt", &TB1::VKRECHForderungGetText, &TB1::VKRECHForderungSetText},
    {&TB1::EK, "VK", &TB1::EKVKGetText, &TB1::EKVKSetText},
    {&TB1::EK, "VPK", &TB1::EKVKGetText, &TB1::EKVKSetText},
    {&TB1::EK, "Gesamtnetto", &TB1::EKVKGetText, &TB1::EKVKSetText},
    {&TB1::EK, "GesamtUst", &TB1::EKVKGetText, &TB1::EKVKSetText},
    {&TB1::EK, "Gesamtbrutto", &TB1::EKVKGetText, &TB1::EKVKSetText},
    {&TB1::EKPOS, "LPreis", &TB1::EKVKGetText, &TB1::EKVKSetText},
    {&TB1::EKPOS, "EPreis", &TB1::EKVKGetText, &TB1::EKVKSetText},
    {&TB1::EKPOS, "GPreis", &TB1::EKVKGetText, &TB1::EKVKSetText},
    {&TB1::EKRECH, "Forderung", &TB1::EKRECHForderungGetText, &TB1::EKRECHForderungSetText},
    {&TB1::EKRECH, "Bezahlt", &TB1::EKRECHForderungGetText, &TB1::EKRECHForderungSetText},
    {&TB1::AST, "VKPREIS", &TB1::AV1VK_ZUSCHLAGGetText, &TB1::ASTVKPREISSetText},
    {&TB1::AEI, "EKMittel", &TB1::AV1VK_ZUSCHLAGGetText, &TB1::ASTVKPREISSetText},
    {&TB1::AEI, "VKMittel", &TB1::AV1VK_ZUSCHLAGGetText, &TB1::ASTVKPREISSetText},
    {&TB1::AEI, "PersStueckKosten", &TB1::AV1VK_ZUSCHLAGGetText, &TB1::ASTVKPREISSetText},
    {&TB1::AEI, "MatStueckKosten", &TB1::AV1VK_ZUSCHLAGGetText, &TB1::ASTVKPREISSetText},
    {&TB1::AEI, "Gemeinkostenanteil", &TB1::AV1VK_ZUSCHLAGGetText, &TB1::ASTVKPREISSetText},
    {&TB1::AEI, "vkpreis", &TB1::AV1VK_ZUSCHLAGGetText, &TB1::ASTVKPREISSetText},
    {&TB1::AEI, "vorratswert", &TB1::AV1VK_ZUSCHLAGGetText, &TB1::ASTVKPREISSetText},
    {&TB1::AEI, "Wert", &TB1::AV1VK_ZUSCHLAGGetText, &TB1::ASTVKPREISSetText},
    {&TB1::AV1, "VK_ZUSCHLAG", &TB1::AV1VK_ZUSCHLAGGetText, &TB1::ASTVKPREISSetText},
    {&TB1::AV2, "VK_ZUSCHLAG", &TB1::AV1VK_ZUSCHLAGGetText, &TB1::ASTVKPREISSetText},
    {&TB1::EKLIEFER, "Preis", &TB1::AV1VK_ZUSCHLAGGetText, &TB1::ASTVKPREISSetText},
    {&TB1::MAHN, "Mahnbetrag", &TB1::AV1VK_ZUSCHLAGGetText, &TB1::ASTVKPREISSetText},
    {&TB1::KK, "VKUmsatz", &TB1::KKVKUmsatzGetText, nullptr},
    {&TB1::KK, "EKUmsatz", &TB1::KKVKUmsatzGetText, nullptr},
    {&TB1::KK, "Saldo", &TB1::KKSaldoGetText, &TB1::KKSaldoSetText},
    {&TB1::DZL, "Betrag", &TB1::DZLBetragGetText, &TB1::DZLBetragSetText},
    {&TB1::DINV_ST, "GWert", &TB1::DINVEWertGetText, &TB1::DINVEWertSetText},
    {&TB1::DINV, "EWert", &TB1::DINVEWertGetText, &TB1::DINVEWertSetText},
    {&TB1::DINV, "GWert", &TB1::DINVEWertGetText, &TB1::DINVEWertSetText},
    {&TB1::SEPA_E, "Betrag", &TB1::SEPA_EbetragGetText, &TB1::SEPA_EbetragSetText},
    {&TB1::DTA, "Betrag", &TB1::DTABetragGetText, &TB1::DTABetragSetText},
    {&TB1::DSE, "Betrag", &TB1::DSEBetragGetText, &TB1::DSEBetragSetText},
    {&TB1::DPN, "BetragN", &TB1::DPNBetragNGetText, &TB1::DPNBetragNSetText},
    {&TB1::DPN, "BetragB", &TB1::DPNBetragNGetText, &TB1::DPNBetragNSetText},
    {&TB1::DPN, "UStBetrag", &TB1::DPNBetragNGetText, &TB1::DPNBetragNSetText},
    {&TB1::VKPOS, "Rabatt", &TB1::VKPOSRabattGetText, &TB1::VKPOSRabattSetText},
    {&TB1::EKPOS, "Rabatt", &TB1::VKPOSRabattGetText, &TB1::VKPOSRabattSetText},
    {&TB1::EKLIEFER, "Rabatt", &TB1::VKPOSRabattGetText, &TB1::VKPOSRabattSetText},
    {&TB1::KK, "Zinsen", &TB1::VKPOSRabattGetText, &TB1::VKPOSRabattSetText},
    {&TB1::IZA, "Skonto1", &TB1::VKPOSRabattGetText, &TB1::VKPOSRabattSetText},
    {&TB1::IZA, "Skonto2", &TB1::VKPOSRabattGetText, &TB1::VKPOSRabattSetText},
    {&TB1::DPN, "UstSatz", &TB1::DPNUstSatzGetText, &TB1::DPNUstSatzSetText},
    {&TB1::EK, "Nr", &TB1::EKNrGetText, nullptr},
    {&TB1::MAHN, "Re", &TB1::MAHNReGetText, nullptr},
    {&TB1::AEI, "realzuschlag", &TB1::AEIrealzuschlagGetText, nullptr},
    {&TB1::VKPOS, "nL", &TB1::VKPOSnLGetText, nullptr},
    {&TB1::EKLIEFER, "Lieferzeit", &TB1::EKLIEFERLieferzeitGetText, nullptr},
    {&TB1::VKANG, "Angeboteroeffnung", &TB1::VKANGAngeboteroeffnungGetText, &TB1::VKANGAngeboteroeffnungSetText},
    {&TB1::VKANG, "Angebotschluss", &TB1::VKANGAngeboteroeffnungGetText, &TB1::VKANGAngeboteroeffnungSetText},
    {&TB1::KMANDATE, "Mandat", &TB1::KMANDATEMandatGetText, &TB1::KMANDATEMandatSetText},
    {&TB1::SEPA_ST, "Zielpfad", &TB1::SEPA_EVerwendungGetText, &TB1::SEPA_EVerwendungSetText},
    {&TB1::SEPA_E, "Verwendung", &TB1::SEPA_EVerwendungGetText, &TB1::SEPA_EVerwendungSetText},
    {&TB1::SEPA_E, "MRef", &TB1::SEPA_EVerwendungGetText, &TB1::SEPA_EVerwendungSetText},
    {&TB1::SEPA_E, "IBAN", nullptr, &TB1::SEPA_EIBANSetText},
    {&TB1::SEPA_E, "BIC", nullptr, &TB1::SEPA_EBICSetText},
};

// The opening, closing and attachment text of the documents.
constexpr TVDRTable TB1::*text_block_tables[] = {&TB1::VKBEST, &TB1::VKLIEF, &TB1::VKRECH, &TB1::EKBEST,
                                                 &TB1::EKRECH};
// Combined with each of the five tables above, which gives fifteen fields that hold a text number
// and show a name.
constexpr const char* text_block_fields[] = {"Eroeffnung", "Schluss", "Anlage"};

}  // namespace

// The fields must already exist when this runs, because the handlers are attached to the field
// objects themselves.
void TB1::install_display_events() {
  data::connect_text_events(*this, display_events);
  for (TVDRTable TB1::*table : text_block_tables)
    for (const char* field : text_block_fields) {
      // The entry may be a local: connect_text_events takes the table, name and handlers out of it
      // before the loop pass ends.
      const data::text_events entry{table, field, &TB1::VKANGAngeboteroeffnungGetText,
                                    &TB1::VKANGAngeboteroeffnungSetText};
      data::connect_text_events(*this, {&entry, 1});
    }
  // All the serial-number columns share one display handler, which tells them apart by the field
  // name. They get no entry handler, so typed text is not converted back from the offset form
  // here.
  for (const serial_column& column : serial_columns) {
    const data::text_events entry{&TB1::NRN, column.field, &TB1::NRNEKGetText, nullptr};
    data::connect_text_events(*this, {&entry, 1});
  }
}

// Also serves VKPOS GPreis and IVA Kostenvorgabe, so those rows too are converted by the date of
// the current VK row.
void TB1::VKVersandkostenGetText(TField& Sender, std::string& Text, bool DisplayText) {
  Text = data::money_text(Sender.AsFloat(), currency_of(VK, "Datum"), DisplayText);
}

// Counterpart of both VK display handlers, the one with fixed and the one with configurable
// decimals.
void TB1::VKVersandkostenSetText(TField& Sender, const std::string& Text) {
  set_money(Sender, Text, currency_of(VK, "Datum"));
}

// Differs from VKVersandkostenGetText only in the number of decimals, which C1 supplies for the
// two price fields of a position.
void TB1::VKPOSLpreisGetText(TField& Sender, std::string& Text, bool DisplayText) {
  Text = data::money_text_decimals(Sender.AsFloat(), currency_of(VK, "Datum"), C1->nachkommastellen, DisplayText);
}

// Uses the date of VKRECH itself, which may give another factor than the VK row the invoice
// belongs to.
void TB1::VKRECHForderungGetText(TField& Sender, std::string& Text, bool DisplayText) {
  Text = data::money_text(Sender.AsFloat(), currency_of(VKRECH, "Datum"), DisplayText);
}

void TB1::VKRECHForderungSetText(TField& Sender, const std::string& Text) {
  set_money(Sender, Text, currency_of(VKRECH, "Datum"));
}

// Totals and position prices alike get the decimals from C1 here, while on the VK side only Lpreis
// and Epreis do.
void TB1::EKVKGetText(TField& Sender, std::string& Text, bool DisplayText) {
  Text = data::money_text_decimals(Sender.AsFloat(), currency_of(EK, "Datum"), C1->nachkommastellen, DisplayText);
}

void TB1::EKVKSetText(TField& Sender, const std::string& Text) { set_money(Sender, Text, currency_of(EK, "Datum")); }

// Works by EKRECH's own date and without the configurable decimals of the other EK amounts.
void TB1::EKRECHForderungGetText(TField& Sender, std::string& Text, bool DisplayText) {
  Text = data::money_text(Sender.AsFloat(), currency_of(EKRECH, "Datum"), DisplayText);
}

void TB1::EKRECHForderungSetText(TField& Sender, const std::string& Text) {
  set_money(Sender, Text, currency_of(EKRECH, "Datum"));
}

// The fields bound here are converted by today's date, not by one from their row. The same stored
// number can thus be shown differently on another day, without the row having changed.
void TB1::AV1VK_ZUSCHLAGGetText(TField& Sender, std::string& Text, bool DisplayText) {
  Text = data::money_text(Sender.AsFloat(), currency_at(Date()), DisplayText);
}

// Must stay on today's date as AV1VK_ZUSCHLAGGetText does; otherwise opening and leaving a field
// unchanged could alter its stored value.
void TB1::ASTVKPREISSetText(TField& Sender, const std::string& Text) { set_money(Sender, Text, currency_at(Date())); }

// Display only: both turnover fields are bound without an entry handler.
void TB1::KKVKUmsatzGetText(TField& Sender, std::string& Text, bool DisplayText) {
  Text = data::money_text(Sender.AsFloat(), currency_at(Date()), DisplayText);
}

// Goes through balance_text where the other amounts use money_text; the entry side is the ordinary
// set_money.
void TB1::KKSaldoGetText(TField& Sender, std::string& Text, bool DisplayText) {
  Text = data::balance_text(Sender.AsFloat(), currency_at(Date()), DisplayText);
}

void TB1::KKSaldoSetText(TField& Sender, const std::string& Text) { set_money(Sender, Text, currency_at(Date())); }

// The date stands in DZL_ST, so DZL_ST must be on the run whose DZL rows are shown.
void TB1::DZLBetragGetText(TField& Sender, std::string& Text, bool DisplayText) {
  Text = data::money_text(Sender.AsFloat(), currency_of(DZL_ST, "Datum"), DisplayText);
}

void TB1::DZLBetragSetText(TField& Sender, const std::string& Text) {
  set_money(Sender, Text, currency_of(DZL_ST, "Datum"));
}

// Shared by the head total in DINV_ST and the line values in DINV, all converted by the head's
// date, so that lines and total agree in currency.
void TB1::DINVEWertGetText(TField& Sender, std::string& Text, bool DisplayText) {
  Text = data::money_text(Sender.AsFloat(), currency_of(DINV_ST, "Datum"), DisplayText);
}

void TB1::DINVEWertSetText(TField& Sender, const std::string& Text) {
  set_money(Sender, Text, currency_of(DINV_ST, "Datum"));
}

// Here the date is Faellig of the same row, so changing Faellig can change how the stored amount
// is shown.
void TB1::SEPA_EbetragGetText(TField& Sender, std::string& Text, bool DisplayText) {
  Text = data::money_text(Sender.AsFloat(), currency_of(SEPA_E, "Faellig"), DisplayText);
}

// Faellig has to be set before the amount is typed, because the factor is taken from its value at
// that moment.
void TB1::SEPA_EbetragSetText(TField& Sender, const std::string& Text) {
  Sender.SetAsFloat(data::money_value_rounded(Text, currency_of(SEPA_E, "Faellig")));
}

// Without the form there is no factor to convert with, and Text stays as it was passed in.
void TB1::DTABetragGetText(TField& Sender, std::string& Text, bool DisplayText) {
  if (const data::run_form_port* form = A15) Text = data::money_text(Sender.AsFloat(), run_currency(*form), DisplayText);
}

// Without the form the field is not touched: the typed text is dropped and the old amount stays.
void TB1::DTABetragSetText(TField& Sender, const std::string& Text) {
  if (const data::run_form_port* form = A15) Sender.SetAsFloat(data::money_value_rounded(Text, run_currency(*form)));
}

// Same scheme as DTABetragGetText, but the factor comes from A17.
void TB1::DSEBetragGetText(TField& Sender, std::string& Text, bool DisplayText) {
  if (const data::run_form_port* form = A17) Text = data::money_text(Sender.AsFloat(), run_currency(*form), DisplayText);
}

// Stores the rounded value, and nothing at all while A17 is null.
void TB1::DSEBetragSetText(TField& Sender, const std::string& Text) {
  if (const data::run_form_port* form = A17) Sender.SetAsFloat(data::money_value_rounded(Text, run_currency(*form)));
}

// Serves the net, gross and tax amounts of DPN, all with the factor held by A24.
void TB1::DPNBetragNGetText(TField& Sender, std::string& Text, bool DisplayText) {
  if (const data::run_form_port* form = A24) Text = data::money_text(Sender.AsFloat(), run_currency(*form), DisplayText);
}

// Depends on A24 like its display handler, but stores through set_money, not through the rounding
// variant the DTA and DSE amounts use.
void TB1::DPNBetragNSetText(TField& Sender, const std::string& Text) {
  if (const data::run_form_port* form = A24) set_money(Sender, Text, run_currency(*form));
}

// DisplayText is ignored, so the field shows the same text while it is edited as when it is only
// displayed. Discounts, interest and Skonto fields share it.
void TB1::VKPOSRabattGetText(TField& Sender, std::string& Text, bool) {
  Text = data::percent_text(Sender.AsFloat());
}

// Percentages need no currency, so no table position or form matters here.
void TB1::VKPOSRabattSetText(TField& Sender, const std::string& Text) {
  Sender.SetAsFloat(data::percent_value(Text));
}

// Only the display differs from the other percentages, with one decimal; entry goes through the
// same percent_value.
void TB1::DPNUstSatzGetText(TField& Sender, std::string& Text, bool) {
  Text = data::percent_text_one_decimal(Sender.AsFloat());
}

void TB1::DPNUstSatzSetText(TField& Sender, const std::string& Text) { Sender.SetAsFloat(data::percent_value(Text)); }

// The field keeps the bare number and the offset is applied in the text alone. Code that reads the
// field directly gets the number without it.
void TB1::EKNrGetText(TField& Sender, std::string& Text, bool DisplayText) {
  Text = data::offset_number_text(Sender.AsInteger(), C1->getOffset(purchase_offset), false, DisplayText);
}

// Like EKNrGetText, but with the offset of kind 73.
void TB1::MAHNReGetText(TField& Sender, std::string& Text, bool DisplayText) {
  Text = data::offset_number_text(Sender.AsInteger(), C1->getOffset(dunning_offset), false, DisplayText);
}

// Finds the offset kind by the sender's name: for PL the loop meets kind 85 and formats with
// getOffset(85). A field not in serial_columns would leave Text unchanged. Unlike the two handlers
// above, it passes true as the third argument of offset_number_text.
void TB1::NRNEKGetText(TField& Sender, std::string& Text, bool DisplayText) {
  for (const serial_column& column : serial_columns)
    if (SameText(Sender.FieldName(), column.field))
      Text = data::offset_number_text(Sender.AsInteger(), C1->getOffset(column.kind), true, DisplayText);
}

// Read as an integer because AEICalcFields stores the calculated surcharge as one.
void TB1::AEIrealzuschlagGetText(TField& Sender, std::string& Text, bool DisplayText) {
  Text = data::surcharge_text(Sender.AsInteger(), DisplayText);
}

void TB1::VKPOSnLGetText(TField& Sender, std::string& Text, bool DisplayText) {
  Text = data::missing_quantity_text(Sender.AsFloat(), DisplayText);
}

// The field is read as a float and reduced to whole days for the text only.
void TB1::EKLIEFERLieferzeitGetText(TField& Sender, std::string& Text, bool DisplayText) {
  Text = data::whole_days_text(Sender.AsFloat(), DisplayText);
}

// The field stores a number and C1 supplies the name for it, so a block renamed there shows its
// new name without the documents being changed.
void TB1::VKANGAngeboteroeffnungGetText(TField& Sender, std::string& Text, bool) {
  Text = C1->getTextText(Sender.AsInteger());
}

// Reverse lookup by name: the number found is stored, never the typed text.
void TB1::VKANGAngeboteroeffnungSetText(TField& Sender, const std::string& Text) {
  Sender.SetAsInteger(C1->getTextNr(Text));
}

// Passes the stored string through unchanged, for display and editing alike.
void TB1::KMANDATEMandatGetText(TField& Sender, std::string& Text, bool) { Text = Sender.AsString(); }

void TB1::KMANDATEMandatSetText(TField& Sender, const std::string& Text) { Sender.SetAsString(Text); }

// Shared by SEPA_E Verwendung and MRef and by SEPA_ST Zielpfad, none of which is checked or
// reformatted here.
void TB1::SEPA_EVerwendungGetText(TField& Sender, std::string& Text, bool) { Text = Sender.AsString(); }

void TB1::SEPA_EVerwendungSetText(TField& Sender, const std::string& Text) { Sender.SetAsString(Text); }

// What a bank would refuse is refused where it is typed, not first by the
// file writer; an empty value is left to the writer's list.
void TB1::SEPA_EIBANSetText(TField& Sender, const std::string& Text) {
  // Normalizing comes first, so that the check, the test for empty and the stored value all see
  // the same form.
  const std::string iban = data::normalized_bank_id(Text);
  // An empty IBAN serves as its own empty fault text and so skips the check. The field's size is
  // passed along, so that the check can take the column's capacity into account. The exception
  // leaves before the assignment, and the field keeps its previous value.
  if (const std::string fault = iban.empty() ? iban : data::iban_entry_fault(iban, static_cast<size_t>(Sender.Size()));
      !fault.empty())
    throw EDatabaseError(fault);
  // Stores the normalized form, which may differ from what was typed.
  Sender.SetAsString(iban);
}

void TB1::SEPA_EBICSetText(TField& Sender, const std::string& Text) {
  // Input that normalizes to nothing counts as empty and clears the field without a check.
  const std::string bic = data::normalized_bank_id(Text);
  // Works as for the IBAN, except that the check is not given the field's size.
  if (const std::string fault = bic.empty() ? bic : data::bic_entry_fault(bic); !fault.empty())
    throw EDatabaseError(fault);
  Sender.SetAsString(bic);
}
