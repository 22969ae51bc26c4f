// TB1's rules of sales operations and their positions: numbering and
// defaults of a new operation, the customer's data, totals and status,
// article entry and the article's price with the price level's discount.

#include <string>

#include "app/data/ArticleNames.h"
#include "app/data/B1_.h"

#include "app/data/UserMessage.h"
#include "app/data/B1_Ereignisse.h"
#include "app/data/C1_.h"
#include "app/data/D1_.h"
#include "app/data/FieldCodes.h"
#include "app/data/MainWindowPort.h"
#include "app/data/Money.h"
#include "app/data/OperationRules.h"
#include "platform/db/Field.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Strings.h"
#include "platform/ui/Dialogs.h"

namespace {

using main_window = data::main_window_port;

// Stands in both name fields until a customer record is found, so an operation whose customer
// number matches nothing keeps it.
constexpr const char* cash_sale = "Barverkauf";
constexpr const char* no_direct_debit_message = "Für den Kunden ist Zahlung per Lastschrift nicht möglich!";
constexpr const char* unknown_barcode_question =
    "Die Eingabe entspricht einem EAN Strichcode. dieser Code ist keinem Ihrer Artikel zugeordnet. Wollen Sie "
    "einen temporären Artikel verwenden?";
// Kinds of TC1's addresses and document offsets.
constexpr int house_address = 0;
constexpr int delivery_address = 2;
// Added to an operation's Nr to give the number shown in Auftrag; the table itself stores Nr
// without it.
constexpr int order_offset = 75;
// "Erbringt das Unternehmen Bauleistungen gem. §13b 2,4".
constexpr int construction_setting = 57;
// Two separate numberings: the code goes into a position's Steuer, the status into the operation's
// KSteuer. Swapping them would store a valid-looking number with another meaning.
constexpr int reverse_charge_code = 7;
constexpr int reverse_charge_status = 6;
// getSteuerStatus answers with this status from the country alone; tax_status_from_country lowers
// it to the next one while the customer's tax id is empty.
constexpr int eu_delivery_status = 2;
constexpr int eu_without_id_status = 1;

// The customer's name and address fields with the delivery field a
// changed value is copied into while that one is empty.
constexpr const char* customer_lines[] = {"KName1", "KName2", "KStrasse", "KPlzOrt"};

// Per field, the display text and then the entry handler. The three progress marks are calculated
// and so have no entry handler; Artikel and Anzahl need only their entry interpreted.
const data::text_events sales_events[] = {
    {&TB1::VK, "KSteuer", &TB1::VKKSteuerGetText, &TB1::VKKSteuerSetText},
    {&TB1::VK, "KPreisstufe", &TB1::VKKPreisstufeGetText, &TB1::VKKPreisstufeSetText},
    {&TB1::VKPOS, "Steuer", &TB1::VKPOSSteuerGetText, &TB1::VKPOSSteuerSetText},
    {&TB1::VK, "bestellt", &TB1::VKbestelltGetText, nullptr},
    {&TB1::VK, "geliefert", &TB1::VKgeliefertGetText, nullptr},
    {&TB1::VK, "berechnet", &TB1::VKberechnetGetText, nullptr},
    {&TB1::VKPOS, "Artikel", nullptr, &TB1::VKPOSArtikelSetText},
    {&TB1::VKPOS, "Anzahl", nullptr, &TB1::VKPOSAnzahlSetText},
};

}  // namespace

// Binds the handlers to this object, so it has to outlive their use by the tables. Several fields
// share one handler, and some handlers write fields that have an OnChange of their own: a new
// KPlzOrt can run on through LPlzOrt and KLand to KSteuer.
void TB1::install_sales_events() {
  data::connect_text_events(*this, sales_events);
  VK.OnNewRecord = [this](TDataSet& d) { VKNewRecord(d); };
  VK.AfterInsert = [this](TDataSet& d) { VKAfterInsert(d); };
  VK.BeforePost = [this](TDataSet& d) { VKBeforePost(d); };
  VK.BeforeDelete = [this](TDataSet& d) { VKBeforeDelete(d); };
  VK.OnCalcFields = [this](TDataSet& d) { VKCalcFields(d); };
  VK.FieldByName("Kunde").OnChange = [this](TField& f) { VKKundeChange(f); };
  for (const char* line : customer_lines) VK.FieldByName(line).OnChange = [this](TField& f) { VKKName1Change(f); };
  VK.FieldByName("LPlzOrt").OnChange = [this](TField& f) { VKLPLZOrtChange(f); };
  for (const char* field : {"KUstIdNr", "KLand"})
    VK.FieldByName(field).OnChange = [this](TField& f) { VKKUStIDNRChange(f); };
  VK.FieldByName("Zahlungsart").OnChange = [this](TField& f) { VKZahlungsartChange(f); };
  VKPOS.OnNewRecord = [this](TDataSet& d) { VKPOSNewRecord(d); };
  VKPOS.OnCalcFields = [this](TDataSet& d) { VKPOSCalcFields(d); };
  VKPOS.BeforeEdit = [this](TDataSet& d) { VKPOSBeforeEdit(d); };
  VKPOS.AfterEdit = [this](TDataSet& d) { VKPOSAfterEdit(d); };
  VKPOS.BeforePost = [this](TDataSet& d) { VKPOSBeforePost(d); };
  VKPOS.AfterPost = [this](TDataSet& d) { VKPOSAfterPost(d); };
  VKPOS.BeforeDelete = [this](TDataSet& d) { VKPOSBeforeDelete(d); };
  VKPOS.AfterDelete = [this](TDataSet& d) { VKPOSAfterDelete(d); };
  VKPOS.FieldByName("Artikel").OnChange = [this](TField& f) { VKPOSArtikelChange(f); };
  VKPOS.FieldByName("Anzahl").OnChange = [this](TField& f) { VKPOSAnzahlChange(f); };
  VKPOS.FieldByName("LPreis").OnChange = [this](TField& f) { VKPOSLpreisChange(f); };
  VKPOS.FieldByName("EPreis").OnChange = [this](TField& f) { VKPOSEpreisChange(f); };
  for (const char* field : {"Rabatt", "Steuer"})
    VKPOS.FieldByName(field).OnChange = [this](TField& f) { VKPOSRabattChange(f); };
}

// Works with the date of VK's current record, so VK must stand on the operation that the cost is
// meant for.
double TB1::VKversandkostenvorgabe(int versandart) const {
  return cents_at(C1->getvskvorgabe(versandart), VK.FieldByName("Datum").AsDateTime());
}

void TB1::VKNewRecord(TDataSet&) {
  // The date first: the default shipping cost is stored in its currency.
  VK.FieldByName("Datum").SetAsDateTime(Now());
  // The same level that VKsetKundenData falls back to when it finds no customer.
  VK.FieldByName("KPreisstufe").SetAsInteger(1);
  const int versandart = C1->getfirstversandart();
  VK.FieldByName("Versandart").SetAsInteger(versandart);
  VK.FieldByName("Zahlungsart").SetAsInteger(C1->getfirstzahlungsart());
  VK.FieldByName("Versandkosten").SetAsFloat(VKversandkostenvorgabe(versandart));
  VK.FieldByName("Verpackung").SetAsFloat(0);
}

// Runs after VKNewRecord has filled the defaults. Posting at once stores the operation under its
// number before anything is entered, so VK is no longer in insert state afterwards and later
// changes have to open an edit first.
void TB1::VKAfterInsert(TDataSet&) {
  VK.FieldByName("Nr").SetAsInteger(C1->getNextVKNr());
  VK.Post();
}

// Clears the marks that VKsetKundenData may have set on the header edits. A1 can be null, and then
// there are no marks to clear.
void TB1::VKBeforePost(TDataSet&) {
  if (!A1) return;
  for (auto edit : {main_window::header_edit::DBEdit44, main_window::header_edit::DBEdit45,
                    main_window::header_edit::DBEdit46, main_window::header_edit::DBEdit47})
    A1->SetTag(edit, 0);
}

// Only a change made while the record is being edited or inserted pulls in the customer's data,
// since the fields can be written in no other state.
void TB1::VKKundeChange(TField& Sender) {
  if (VK.State() == dsEdit || VK.State() == dsInsert) VKsetKundenData(Sender.AsInteger());
}

// Writes the cash sale defaults first and replaces them only if the customer exists, so nothing of
// a previous customer is left behind. The order matters because these writes fire the change
// handlers: the K lines come before the L lines, so that what VKKName1Change copies is overwritten
// by the real delivery address.
void TB1::VKsetKundenData(int kunde) {
  for (const char* field : {"KName1", "LName1"}) VK.FieldByName(field).SetAsString(cash_sale);
  for (const char* field : {"KName2", "KStrasse", "KPlzOrt", "KLand", "KUstIdNr", "LName2", "LStrasse", "LPlzOrt"})
    VK.FieldByName(field).SetAsString("");
  VK.FieldByName("KPreisstufe").SetAsInteger(1);
  VK.FieldByName("KSteuer").SetAsInteger(0);
  // An unknown number is no error: the operation stays a cash sale with empty address lines, price
  // level 1 and tax status 0.
  if (!C1->KK.FindKey({TVariant(kunde)})) return;
  const int preisstufe = C1->KK.FieldByName("Preisstufe").AsInteger();
  const std::string ustidnr = C1->KK.FieldByName("UStIdNr").AsString();
  const data::name_lines names = data::operation_name_lines(
      C1->KK.FieldByName("Anrede").AsInteger(), C1->KK.FieldByName("Name1").AsString(),
      C1->KK.FieldByName("Name2").AsString());
  VK.FieldByName("KName1").SetAsString(names.line1);
  VK.FieldByName("KName2").SetAsString(names.line2);
  VK.FieldByName("KStrasse").SetAsString(C1->getStrasse(kunde, house_address));
  VK.FieldByName("KPlzOrt").SetAsString(C1->getPlzOrt(kunde, house_address));
  VK.FieldByName("KLand").SetAsString(C1->getLand(kunde, delivery_address));
  VK.FieldByName("KUstIdNr").SetAsString(ustidnr);
  const std::string delivery_name = C1->getName(kunde, delivery_address);
  // Without a delivery name both invoice name lines are repeated. With one, it goes into the
  // second line and the first stays empty, so the customer's own name does not appear above it.
  VK.FieldByName("LName1").SetAsString(delivery_name.empty() ? names.line1 : "");
  VK.FieldByName("LName2").SetAsString(delivery_name.empty() ? names.line2 : delivery_name);
  VK.FieldByName("LStrasse").SetAsString(C1->getStrasse(kunde, delivery_address));
  // Fires VKLPLZOrtChange, which derives KLand again from this place; the country written above
  // therefore does not survive if the two differ.
  VK.FieldByName("LPlzOrt").SetAsString(C1->getPlzOrt(kunde, delivery_address));
  VK.FieldByName("KPreisstufe").SetAsInteger(preisstufe);
  tax_status_from_country(side::sales);
  if (!A1) return;
  A1->SetTag(main_window::header_edit::DBEdit44, 0);
  A1->SetTag(main_window::header_edit::DBEdit45, 0);
  // A tag of 1 marks a street or place that differs between invoice and delivery address. It lasts
  // until the next post, when VKBeforePost sets it back to 0.
  A1->SetTag(main_window::header_edit::DBEdit46,
             VK.FieldByName("KStrasse").AsString() != VK.FieldByName("LStrasse").AsString() ? 1 : 0);
  A1->SetTag(main_window::header_edit::DBEdit47,
             VK.FieldByName("KPlzOrt").AsString() != VK.FieldByName("LPlzOrt").AsString() ? 1 : 0);
}

// Derives the header's tax status from country and tax id, for sales from the K fields of VK,
// otherwise from the L fields of EK. If the country yields 2 and the id is empty, 1 is stored;
// once the id is entered, VKKUStIDNRChange runs this again and the status becomes 2.
void TB1::tax_status_from_country(side s) {
  TVDRTable& header = s == side::sales ? VK : EK;
  const char* land = s == side::sales ? "KLand" : "LLand";
  const char* ustidnr = s == side::sales ? "KUstIdNr" : "LUstIdNr";
  const char* status = s == side::sales ? "KSteuer" : "LSteuer";
  // Without a country nothing can be derived, so the present status stays, even one chosen by
  // hand.
  if (header.FieldByName(land).AsString().empty()) return;
  int steuer = C1->getSteuerStatus(header.FieldByName(land).AsString());
  if (steuer == eu_delivery_status && header.FieldByName(ustidnr).AsString().empty()) steuer = eu_without_id_status;
  header.FieldByName(status).SetAsInteger(steuer);
}

// Serves the four customer lines: K... is copied into the empty L... field.
void TB1::VKKName1Change(TField& Sender) {
  // Dropping the first letter and putting L before the rest gives the counterpart: KStrasse
  // becomes LStrasse. A delivery line that already holds text is never overwritten, even if that
  // text was itself copied earlier.
  TField& delivery = VK.FieldByName("L" + Sender.FieldName().substr(1));
  if (!delivery.AsString().empty()) return;
  data::edit_if_needed(VK);
  delivery.SetAsString(Sender.AsString());
}

// The country follows from the delivery place, not the invoice place. Writing KLand fires
// VKKUStIDNRChange, so the tax status is brought up to date as well.
void TB1::VKLPLZOrtChange(TField& Sender) {
  data::edit_if_needed(VK);
  VK.FieldByName("KLand").SetAsString(extractland(Sender.AsString()));
}

void TB1::VKKUStIDNRChange(TField&) {
  data::edit_if_needed(VK);
  tax_status_from_country(side::sales);
}

// Only a payment kind with the ez flag is checked against the customer and the operation's date.
// If it is not possible, the user is told what is missing and the window gets a message carrying
// VKgetZAre's value; the field is not changed here.
void TB1::VKZahlungsartChange(TField& Sender) {
  bool ezwm = false, scheck = false, kk = false, ez = false, bar = false, pnn = false, nn = false;
  C1->VKgetzaparams(Sender.AsInteger(), ezwm, scheck, kk, ez, bar, pnn, nn);
  if (!ez && !ezwm) return;
  const int kunde = VK.FieldByName("Kunde").AsInteger();
  const TDateTime datum = VK.FieldByName("Datum").AsDateTime();
  if (!ez || C1->EZmoeglich(kunde, datum)) return;
  MessageDlg(std::string(no_direct_debit_message) + "\nEs fehlt: " + C1->EZfehlt(kunde, datum) + ".", mtError, mbOK, 0);
  if (A1) A1->post(main_window::ZR_ChangeZA, C1->VKgetZAre());
}

// Does nothing while openall is opening the tables, because the lookups below need tables that may
// still be closed; openall refreshes VK afterwards to make up for it.
void TB1::VKCalcFields(TDataSet&) {
  if (openInProcess) return;
  VK.FieldByName("Langname").SetAsString(VK.FieldByName("KName1").AsString() + " " +
                                         VK.FieldByName("KName2").AsString());
  const int nr = VK.FieldByName("Nr").AsInteger();
  // A new record has no number until VKAfterInsert, so until then there is no Auftrag and there
  // are no totals.
  if (nr > 0) {
    try {
      // A failing offset lookup leaves Auftrag unset but must not stop the totals and marks that
      // follow.
      VK.FieldByName("Auftrag").SetAsInteger(nr + C1->getOffset(order_offset));
    } catch (const Exception&) {
    }
    Tgposarray groups;
    C1->VKgetGesamt(nr, groups, false);
    data::show_operation_totals(VK, groups);
  }
  if (VKLIEF.Active() && C1->VKLIEF.Active()) {
    bool to_confirm = false, to_deliver = false, to_invoice = false;
    bool asked = false;
    // Asks for the open quantities at most once per record, and only if a delivery or an invoice
    // exists; one call fills all the flags, so the second use costs no further query.
    const auto open_left = [&](bool& which) {
      if (!asked) C1->VKneueVorhanden(nr, to_confirm, to_deliver, to_invoice);
      asked = true;
      return which ? 1 : 0;
    };
    // 0 without an order date, 1 with one, 2 if a VKBEST record exists too. A VKBEST record
    // without a date still counts as 0.
    int bestellt = VK.FieldByName("BestDatum").AsFloat() > 0 ? 1 : 0;
    if (bestellt == 1 && C1->VKBEST.FindKey({TVariant(nr)})) ++bestellt;
    // 0 means no delivery, 1 delivered with nothing left, 2 delivered with something still open: a
    // first part delivery shows 2 and the last one brings it back to 1. The invoice mark counts
    // the same way.
    int geliefert = C1->VKLIEF.FindKey({TVariant(nr)}) ? 1 : 0;
    if (geliefert == 1) geliefert += open_left(to_deliver);
    int berechnet = C1->VKRECH.FindKey({TVariant(nr)}) ? 1 : 0;
    if (berechnet == 1) berechnet += open_left(to_invoice);
    VK.FieldByName("bestellt").SetAsInteger(bestellt);
    VK.FieldByName("geliefert").SetAsInteger(geliefert);
    VK.FieldByName("berechnet").SetAsInteger(berechnet);
  }
  // The status display is refreshed only while its page is in front, as this handler runs often.
  if (A1 && A1->ActivePage() == main_window::page::TabSheet1) A1->VKaktualisiereStatus(false);
}

void TB1::VKKSteuerGetText(TField& Sender, std::string& Text, bool) {
  Text = data::label_of(data::customer_tax_states, Sender.AsInteger());
}

// A text that matches no label is ignored and the field keeps its old code.
void TB1::VKKSteuerSetText(TField& Sender, const std::string& Text) {
  if (const auto code = data::code_of(data::customer_tax_states, Text)) Sender.SetAsInteger(*code);
}

void TB1::VKKPreisstufeGetText(TField& Sender, std::string& Text, bool) {
  Text = data::label_of(data::price_levels, Sender.AsInteger());
}

void TB1::VKKPreisstufeSetText(TField& Sender, const std::string& Text) {
  if (const auto code = data::code_of(data::price_levels, Text)) Sender.SetAsInteger(*code);
}

void TB1::VKPOSSteuerGetText(TField& Sender, std::string& Text, bool) {
  Text = data::label_of(data::position_tax_codes, Sender.AsInteger());
  if (Text.empty()) Text = data::untaxed_label;
}

// Unlike the customer's tax status, an unknown text does not keep the old code here but stores 0.
void TB1::VKPOSSteuerSetText(TField& Sender, const std::string& Text) {
  Sender.SetAsInteger(data::code_of(data::position_tax_codes, Text).value_or(0));
}

void TB1::VKbestelltGetText(TField& Sender, std::string& Text, bool) {
  Text = data::label_of(data::ordered_marks, Sender.AsInteger());
}

void TB1::VKgeliefertGetText(TField& Sender, std::string& Text, bool) {
  Text = data::label_of(data::delivered_marks, Sender.AsInteger());
}

void TB1::VKberechnetGetText(TField& Sender, std::string& Text, bool) {
  Text = data::label_of(data::invoiced_marks, Sender.AsInteger());
}

void TB1::VKBeforeDelete(TDataSet&) { operation_before_delete(side::sales); }

void TB1::VKPOSNewRecord(TDataSet&) { position_new_record(side::sales); }

// A barcode of one's own articles wins over the general EAN test. An unknown EAN becomes
// no_article if the user agrees; otherwise Abort ends the entry without an error message and the
// field keeps its value. Any other text is turned into an article key, except no_article itself,
// which changes nothing.
void TB1::VKPOSArtikelSetText(TField& Sender, const std::string& Text) {
  fbc = C1->findbarcode(Text);
  if (fbc.empty() && isEAN(Text)) {
    if (MessageDlg(unknown_barcode_question, mtConfirmation, mbYesNo, 0) != mrYes) Abort();
    Sender.SetAsString(std::string(data::no_article));
  } else if (!fbc.empty()) {
    Sender.SetAsString(fbc);
  } else if (Text != data::no_article) {
    Sender.SetAsString(data::article_key_of_entry(Text));
  }
}

void TB1::VKPOSArtikelChange(TField& Sender) { position_article_changed(side::sales, Sender); }

// Adds the sales rules to the shared article data. The tax code must be settled before the list
// price, because the price includes the tax, and the discount is written last.
bool TB1::VKsetArtikelData(const std::string& a) {
  const position_article article = fill_position_article(side::sales, a, data::least_price);
  if (!article.known) return article.accepted;
  const double vkpreis = article.vkpreis;
  {
    data::flag_scope reverse_charge(validiere);
    // All three must hold: the company's setting as of now, the article's flag and the customer's.
    // The flag is read from AST's current record, so nothing may move AST before this test.
    if (C1->geteinstellungstr(construction_setting, 0, Now()) == "TRUE" &&
        C1->AST.FieldByName("Dreizehn").AsBoolean() && C1->iskunde13b(VK.FieldByName("Kunde").AsInteger())) {
      VKPOS.FieldByName("Steuer").SetAsInteger(reverse_charge_code);
      data::edit_if_needed(VK);
      // One such article changes the tax status of the whole operation, not just of its own
      // position.
      VK.FieldByName("KSteuer").SetAsInteger(reverse_charge_status);
      // Posting the operation posts its pending position too; the rest of
      // the article's data goes into it as an edit.
      VK.Post();
      data::edit_if_needed(VKPOS);
    }
  }
  try {
    const TDateTime d = C1->VKgetLieferDatum(VK.FieldByName("Nr").AsInteger(),
                                             VKPOS.FieldByName("UPosNr").AsInteger(), a);
    // Adds the tax to the net price: 100.00 at a rate of 0.19 gives 119.00. The rate is that of
    // the delivery date, not of the operation's date.
    VKPOS.FieldByName("LPreis").SetAsFloat((1 + C1->getUstSatz(d, VKPOS.FieldByName("Steuer").AsInteger())) * vkpreis);
  } catch (const Exception&) {
    // If the date or the rate cannot be found, the position still gets a price, so the article
    // entry goes through.
    VKPOS.FieldByName("LPreis").SetAsFloat(data::least_price);
  }
  // The level comes from the operation, not from the customer's record, so a level changed by hand
  // in the header counts.
  VKPOS.FieldByName("Rabatt").SetAsFloat(C1->getRabatt2(VK.FieldByName("KPreisstufe").AsInteger(), a));
  return true;
}

// A scanned barcode counts one piece. Text that is no number would count
// as 0 and be refused without a word; it is refused as no number, so that
// the control tells the user what to type.
void TB1::VKPOSAnzahlSetText(TField& Sender, const std::string& Text) {
  double anzahl = 0;
  if (!isEAN(Text) && !Trim(Text).empty() && !TryStrToFloat(Text, anzahl))
    throw EConvertError("„" + Text + "“ ist keine gültige Zahl für das Feld „Anzahl“.");
  // Blank text passes the check above and becomes 0, which VKPOSAnzahlChange then refuses.
  Sender.SetAsFloat(isEAN(Text) ? 1 : StrToFloatDef(Text, 0));
}

// Refuses zero and negative quantities silently, and does so for values set by code as well as
// typed ones.
void TB1::VKPOSAnzahlChange(TField& Sender) {
  if (Sender.AsFloat() <= 0) Abort();
}

void TB1::VKPOSLpreisChange(TField& Sender) { position_list_price_changed(side::sales, Sender); }
void TB1::VKPOSEpreisChange(TField& Sender) { position_net_price_changed(side::sales, Sender); }
void TB1::VKPOSRabattChange(TField&) { position_discount_changed(side::sales); }

// Each value is worked out under its own guard, so a failure leaves 0 in that one and does not
// spoil the other. The amount uses the date of VK's current record, so VK must stand on the
// position's operation.
void TB1::VKPOSCalcFields(TDataSet&) {
  if (openInProcess) return;
  double gpreis = 0, nl = 0;
  try {
    // The line as the documents print it: the shown unit price times the
    // quantity, in whole cents.
    gpreis = line_amount_at(VKPOS.FieldByName("EPreis").AsFloat(), VKPOS.FieldByName("Anzahl").AsFloat(),
                            VK.FieldByName("Datum").AsDateTime());
  } catch (const Exception&) {
  }
  try {
    nl = C1->getnl(VKPOS.FieldByName("Artikel").AsString(), 0);
  } catch (const Exception&) {
  }
  VKPOS.FieldByName("GPreis").SetAsFloat(gpreis);
  VKPOS.FieldByName("nL").SetAsFloat(nl);
}

bool TB1::VKPOSaendernerlaubt() { return position_may_change(side::sales); }
// An edit passes through BeforeEdit, AfterEdit, BeforePost and AfterPost in this order, a deletion
// through BeforeDelete and AfterDelete; an Abort in a Before handler stops the action.
void TB1::VKPOSBeforeEdit(TDataSet&) { position_before_edit(side::sales); }
void TB1::VKPOSAfterEdit(TDataSet&) { position_after_edit(side::sales); }
void TB1::VKPOSBeforePost(TDataSet&) { position_before_post(side::sales); }
void TB1::VKPOSAfterPost(TDataSet&) { position_after_post(side::sales); }
void TB1::VKPOSBeforeDelete(TDataSet&) { position_before_delete(side::sales); }
void TB1::VKPOSAfterDelete(TDataSet&) { position_after_delete(side::sales); }
