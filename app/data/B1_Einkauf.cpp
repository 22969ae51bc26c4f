// TB1's rules of purchase operations and their positions: numbering and
// defaults of a new operation, the supplier's data and tax status, totals
// and status, and positions priced from the supplier's article row.

#include <string>

#include "app/data/ArticleNames.h"
#include "app/data/B1_.h"
#include "app/data/B1_Ereignisse.h"
#include "app/data/C1_.h"
#include "app/data/FieldCodes.h"
#include "app/data/MainWindowPort.h"
#include "app/data/Money.h"
#include "app/data/OperationRules.h"
#include "platform/db/Field.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Exceptions.h"

namespace {

using main_window = data::main_window_port;

// Passed with the supplier's number when street, town and country are fetched, so all three come
// from the same address.
constexpr int house_address = 0;
// The company's own VAT status.
constexpr int company_vat_setting = 29;
// A supplier in the home country that shows no VAT, or a flat-rate farmer.
constexpr int home_status = 0;
// Replaces the home status when the supplier's Steuerausweis is off; see EKsetLieferantenData for
// the order of the tests.
constexpr int small_business_status = 4;
constexpr int flat_rate_status = 5;
// Supplier rows for any supplier.
constexpr int any_supplier = 0;

// Reads the tax code of the current position, while purchase_status reads the supplier status of
// the operation. EKsetArtikelData hands both to EKgetstschl to find the VAT rate.
int purchase_steuer(const TB1& module) { return module.EKPOS.FieldByName("Steuer").AsInteger(); }
int purchase_status(const TB1& module) { return module.EK.FieldByName("LSteuer").AsInteger(); }

// A null getter leaves the display event of that field unset. Artikel and Anzahl use the entry
// handlers of the sales positions, so a change to those handlers changes purchase entry too.
const data::text_events purchase_events[] = {
    {&TB1::EK, "LSteuer", &TB1::EKLSteuerGetText, &TB1::EKLSteuerSetText},
    {&TB1::EKPOS, "Steuer", &TB1::EKPOSSteuerGetText, &TB1::EKPOSSteuerSetText},
    {&TB1::EKPOS, "Artikel", nullptr, &TB1::VKPOSArtikelSetText},
    {&TB1::EKPOS, "Anzahl", nullptr, &TB1::VKPOSAnzahlSetText},
};

}  // namespace

// The fields must exist before this runs, because the change handlers are attached to field
// objects looked up by name.
void TB1::install_purchase_events() {
  data::connect_text_events(*this, purchase_events);
  EK.OnNewRecord = [this](TDataSet& d) { EKNewRecord(d); };
  EK.AfterInsert = [this](TDataSet& d) { EKAfterInsert(d); };
  EK.BeforeDelete = [this](TDataSet& d) { EKBeforeDelete(d); };
  EK.OnCalcFields = [this](TDataSet& d) { EKCalcFields(d); };
  EK.FieldByName("Lieferant").OnChange = [this](TField& f) { EKLieferantChange(f); };
  EK.FieldByName("LLand").OnChange = [this](TField& f) { EKLLandChange(f); };
  EKPOS.OnNewRecord = [this](TDataSet& d) { EKPOSNewRecord(d); };
  EKPOS.OnCalcFields = [this](TDataSet& d) { EKPOSCalcFields(d); };
  EKPOS.BeforeEdit = [this](TDataSet& d) { EKPOSBeforeEdit(d); };
  EKPOS.AfterEdit = [this](TDataSet& d) { EKPOSAfterEdit(d); };
  EKPOS.BeforePost = [this](TDataSet& d) { EKPOSBeforePost(d); };
  EKPOS.AfterPost = [this](TDataSet& d) { EKPOSAfterPost(d); };
  EKPOS.BeforeDelete = [this](TDataSet& d) { EKPOSBeforeDelete(d); };
  EKPOS.AfterDelete = [this](TDataSet& d) { EKPOSAfterDelete(d); };
  EKPOS.FieldByName("Artikel").OnChange = [this](TField& f) { EKPOSArtikelChange(f); };
  EKPOS.FieldByName("LPreis").OnChange = [this](TField& f) { EKPOSLPreisChange(f); };
  EKPOS.FieldByName("EPreis").OnChange = [this](TField& f) { EKPOSEPreisChange(f); };
  // These three share one handler, which is not told which of them changed.
  for (const char* field : {"Rabatt", "Steuer", "GPreis"})
    EKPOS.FieldByName(field).OnChange = [this](TField& f) { EKPOSRabattChange(f); };
}

// Sets the defaults of the unsaved row. The number is not drawn here but in EKAfterInsert, which
// runs after this event.
void TB1::EKNewRecord(TDataSet&) {
  EK.FieldByName("VA").SetAsInteger(C1->getfirstversandart());
  EK.FieldByName("ZA").SetAsInteger(C1->getfirstzahlungsart());
  EK.FieldByName("VK").SetAsFloat(0);
  EK.FieldByName("VPK").SetAsFloat(0);
  EK.FieldByName("Anlieferung").SetAsInteger(0);
}

void TB1::EKAfterInsert(TDataSet&) {
  EK.FieldByName("Nr").SetAsInteger(C1->getNextEKNr());
  // Stored at once, so the header row with its number exists before positions, which are linked to
  // it through Nr, are entered.
  EK.Post();
}

void TB1::EKLieferantChange(TField& Sender) {
  // Outside edit and insert the header cannot be written, so a change is then ignored.
  if (EK.State() == dsEdit || EK.State() == dsInsert) EKsetLieferantenData(Sender.AsInteger());
}

// Copies the supplier's name, address and VAT number into the operation and derives its tax
// status. Everything is cleared first, so a supplier that is not found leaves empty fields and the
// home status instead of the data of the supplier chosen before.
void TB1::EKsetLieferantenData(int lieferant) {
  for (const char* field : {"LName1", "LName2", "LStrasse", "LPlzOrt", "LLand", "LUstIdNr"})
    EK.FieldByName(field).SetAsString("");
  EK.FieldByName("LSteuer").SetAsInteger(home_status);
  if (!C1->KK.FindKey({TVariant(lieferant)})) return;
  // These columns are copied out while C1->KK stands on the supplier; the later calls take the
  // supplier's number and no longer need that position.
  const bool steuerausweis = C1->KK.FieldByName("Steuerausweis").AsBoolean();
  const bool pauschal = C1->KK.FieldByName("P24_Ausweis").AsBoolean();
  const std::string ustidnr = C1->KK.FieldByName("UStIdNr").AsString();
  const data::name_lines names = data::operation_name_lines(
      C1->KK.FieldByName("Anrede").AsInteger(), C1->KK.FieldByName("Name1").AsString(),
      C1->KK.FieldByName("Name2").AsString());
  EK.FieldByName("LName1").SetAsString(names.line1);
  EK.FieldByName("LName2").SetAsString(names.line2);
  EK.FieldByName("LStrasse").SetAsString(C1->getStrasse(lieferant, house_address));
  EK.FieldByName("LPlzOrt").SetAsString(C1->getPlzOrt(lieferant, house_address));
  EK.FieldByName("LUstIdNr").SetAsString(ustidnr);
  // The country is the last copied field because its change event already runs the tax rule
  // through EKLLandChange; by then the name, address and VAT number are in place.
  EK.FieldByName("LLand").SetAsString(C1->getLand(lieferant, house_address));
  tax_status_from_country(side::purchase);
  // A status that the country rule has moved away from home is kept. At home, Steuerausweis is
  // asked first: off gives 4 even if P24_Ausweis is set, on with P24_Ausweis gives 5, and on
  // without it leaves 0.
  if (EK.FieldByName("LSteuer").AsInteger() != home_status) return;
  if (!steuerausweis)
    EK.FieldByName("LSteuer").SetAsInteger(small_business_status);
  else if (pauschal)
    EK.FieldByName("LSteuer").SetAsInteger(flat_rate_status);
}

void TB1::EKLLandChange(TField&) {
  // The header must be in edit before the tax rule may write the status to it.
  data::edit_if_needed(EK);
  tax_status_from_country(side::purchase);
}

void TB1::EKLSteuerGetText(TField& Sender, std::string& Text, bool) {
  Text = data::label_of(data::supplier_tax_states, Sender.AsInteger());
}

void TB1::EKLSteuerSetText(TField& Sender, const std::string& Text) {
  const auto code = data::code_of(data::supplier_tax_states, Text);
  if (!code) return;
  // Code 1 is not stored as entered but as supplier_tax_eu_entry. A text that matches no label has
  // already left the method, so the old status stays.
  Sender.SetAsInteger(*code == 1 ? data::supplier_tax_eu_entry : *code);
}

void TB1::EKCalcFields(TDataSet&) {
  // While openInProcess is set nothing is calculated, and the lookups below are not made.
  if (openInProcess) return;
  EK.FieldByName("Langname").SetAsString(EK.FieldByName("LName1").AsString() + " " +
                                         EK.FieldByName("LName2").AsString());
  const int nr = EK.FieldByName("Nr").AsInteger();
  // The number of the row EKRECH stands on, or 0 when that table is closed or empty.
  const int rechnung = EKRECH.Active() && !EKRECH.IsEmpty() ? EKRECH.FieldByName("Nr").AsInteger() : 0;
  Tgposarray groups;
  C1->EKgetGesamt(nr, rechnung, groups, false);
  data::show_operation_totals(EK, groups);
  if (EKLIEF.Active() && C1->EKLIEF.Active()) {
    // Each of the three states runs from 0 to 2: 0 without a row, 1 with one, 2 when the second
    // test succeeds as well. The second test is made only after the first: rows in EKBEST and
    // EKBESTAE give 2, a row in EKBESTAE alone gives 0.
    int bestellt = C1->EKBEST.FindKey({TVariant(nr)}) ? 1 : 0;
    if (bestellt == 1 && C1->EKBESTAE.FindKey({TVariant(nr)})) ++bestellt;
    int geliefert = C1->EKLIEF.FindKey({TVariant(nr)}) ? 1 : 0;
    if (geliefert == 1 && C1->EKneueVorhanden(nr, C1->EKLIEF)) ++geliefert;
    int berechnet = C1->EKRECH.FindKey({TVariant(nr)}) ? 1 : 0;
    if (berechnet == 1 && C1->EKneueVorhanden(nr, C1->EKRECH)) ++berechnet;
    EK.FieldByName("bestellt").SetAsInteger(bestellt);
    EK.FieldByName("geliefert").SetAsInteger(geliefert);
    EK.FieldByName("berechnet").SetAsInteger(berechnet);
  }
  // The main window may be absent, and its status is refreshed only while this page is in front.
  if (A1 && A1->ActivePage() == main_window::page::TabSheet2) A1->EKaktualisierestatus(false);
}

void TB1::EKBeforeDelete(TDataSet&) { operation_before_delete(side::purchase); }

// The position events hand over to routines that take the side as an argument; a change in those
// routines must suit every side that uses them.
void TB1::EKPOSNewRecord(TDataSet&) { position_new_record(side::purchase); }
void TB1::EKPOSArtikelChange(TField& Sender) { position_article_changed(side::purchase, Sender); }

// Fills the current position from an article and prices it. For an article that is not known it
// returns the verdict of fill_position_article and sets no price; otherwise it returns true,
// unless an event of a written field raises an exception.
bool TB1::EKsetArtikelData(const std::string& a) {
  const position_article article = fill_position_article(side::purchase, a, 0);
  if (!article.known) return article.accepted;
  int buchungsschluessel = 0;
  // The key follows from the company's VAT setting as of now, the supplier's status and the
  // position's tax code. The rate behind it is looked up further down, for the delivery date.
  const int code = C1->EKgetstschl(false, C1->geteinstellung(company_vat_setting, Now()), purchase_status(*this),
                                   purchase_steuer(*this), buchungsschluessel);
  TVDRTable& rows = C1->EKLIEFER;
  // The operation's own supplier is tried first and the row for any supplier only if that fails,
  // so the cursor ends on the more specific row, from which the values below are read.
  const bool found = rows.FindKey({TVariant(EK.FieldByName("Lieferant").AsInteger()), TVariant(a)}) ||
                     rows.FindKey({TVariant(any_supplier), TVariant(a)});
  if (!found) {
    // An article without a supplier row gets the price 0. If the change event of the list price
    // refuses that with EAbort, the least price of 0.0001 is stored instead and the article is
    // still accepted.
    try {
      EKPOS.FieldByName("LPreis").SetAsFloat(0);
    } catch (const EAbort&) {
      EKPOS.FieldByName("LPreis").SetAsFloat(data::least_price);
    }
    EKPOS.FieldByName("Rabatt").SetAsFloat(0);
    return true;
  }
  const double preis = rows.FieldByName("Preis").AsFloat();
  const double rabatt = rows.FieldByName("Rabatt").AsFloat();
  {
    // validiere is set only while the order number is written. It has its former value again
    // before the price is set, even if this assignment throws.
    data::flag_scope article(validiere);
    EKPOS.FieldByName("Bestell").SetAsString(rows.FieldByName("Bestell").AsString());
  }
  // This date decides which VAT rate is added to the supplier's price: 10.00 at a rate of 0.19
  // becomes 10.00 * 1.19 = 11.90 in LPreis.
  const TDateTime d = C1->EKgetLieferDatum(EK.FieldByName("Nr").AsInteger(), EKPOS.FieldByName("UPosNr").AsInteger(), a);
  // A supplier row priced 0 refuses the list price, and with it the article.
  EKPOS.FieldByName("LPreis").SetAsFloat(preis * (1 + C1->getUstSatz(d, code)));
  // The discount follows the list price, so its change event already finds the new price in the
  // position.
  EKPOS.FieldByName("Rabatt").SetAsFloat(rabatt);
  return true;
}

void TB1::EKPOSLPreisChange(TField& Sender) { position_list_price_changed(side::purchase, Sender); }
void TB1::EKPOSEPreisChange(TField& Sender) { position_net_price_changed(side::purchase, Sender); }
void TB1::EKPOSRabattChange(TField&) { position_discount_changed(side::purchase); }

// Uses the sales handler with the purchase field as Sender, so both sides change together.
void TB1::EKPOSSteuerGetText(TField& Sender, std::string& Text, bool DisplayText) {
  VKPOSSteuerGetText(Sender, Text, DisplayText);
}

void TB1::EKPOSSteuerSetText(TField& Sender, const std::string& Text) { VKPOSSteuerSetText(Sender, Text); }

void TB1::EKPOSCalcFields(TDataSet&) {
  double gpreis = 0;
  // The amount is worked out from price, quantity and the operation's date. If that raises an
  // exception, it stays inside the event and the row shows 0.
  try {
    gpreis = line_amount_at(EKPOS.FieldByName("EPreis").AsFloat(), EKPOS.FieldByName("Anzahl").AsFloat(),
                            EK.FieldByName("Datum").AsDateTime());
  } catch (const Exception&) {
  }
  EKPOS.FieldByName("GPreis").SetAsFloat(gpreis);
}

bool TB1::EKPOSaendernerlaubt() { return position_may_change(side::purchase); }
void TB1::EKPOSBeforeEdit(TDataSet&) { position_before_edit(side::purchase); }
void TB1::EKPOSAfterEdit(TDataSet&) { position_after_edit(side::purchase); }
void TB1::EKPOSBeforePost(TDataSet&) { position_before_post(side::purchase); }
void TB1::EKPOSAfterPost(TDataSet&) { position_after_post(side::purchase); }
void TB1::EKPOSBeforeDelete(TDataSet&) { position_before_delete(side::purchase); }
void TB1::EKPOSAfterDelete(TDataSet&) { position_after_delete(side::purchase); }
