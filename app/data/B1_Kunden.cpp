// TB1's rules of customers and suppliers and their phones, addresses,
// contacts, bank accounts, mandates and notes.

#include "app/data/B1_.h"
#include "app/data/B1_Ereignisse.h"
#include "app/data/C1_.h"
#include "app/data/CompanyData.h"
#include "app/data/FieldCodes.h"
#include "app/data/MainWindowPort.h"
#include "app/data/PartyFormPort.h"
#include "app/data/PartyRules.h"
#include "engine/access/VDRQuery.h"
#include "engine/sql/parse/VDRSQLQuote.h"
#include "platform/db/Field.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Exceptions.h"
#include "platform/ui/Controls.h"

namespace {

using data::party_form_port;

// Settings of a new party: days of grace and between dunning letters,
// late-payment interest.
constexpr int dunning_grace_setting = 33;
constexpr int dunning_interval_setting = 34;
constexpr int interest_setting = 35;
// The print defaults of notes.
constexpr int note_print_kind = 87;
constexpr double highest_interest = 1;
// The colour of a read-only edit.
constexpr TColor button_face = 0xF0F0F0;

// KKMahnkonditionGetText enables or disables these controls together, so a control added for
// dunning belongs in this list.
constexpr party_form_port::dunning_control dunning_controls[] = {
    party_form_port::dunning_control::Label65, party_form_port::dunning_control::Label66,
    party_form_port::dunning_control::Label67, party_form_port::dunning_control::Edit2,
    party_form_port::dunning_control::Edit3,   party_form_port::dunning_control::DBEdit70,
    party_form_port::dunning_control::UpDown1, party_form_port::dunning_control::UpDown2};
// The letterhead button of modes 1 to 3.
constexpr party_form_port::letterhead_button letterhead_buttons[] = {
    party_form_port::letterhead_button::SpeedButton3, party_form_port::letterhead_button::SpeedButton7,
    party_form_port::letterhead_button::SpeedButton8};
// KADRAfterPost removes an address in which all four are empty. Other columns, such as the
// country, do not keep it alive.
constexpr const char* address_fields[] = {"Name", "Strasse", "IntPlz", "Ort"};
// KANNewRecord sets these to false, so a new contact starts with a definite no in each of them and
// not with null.
constexpr const char* contact_flags[] = {"Gesetzlichervertreter", "PRIVATVERWENDEN", "DUZEN", "HAUPTANSPRECH",
                                         "MAILINGS"};

// Each coded field is shown and entered as text through its pair of handlers. The getters of
// Anrede and Mahnkondition also change controls of the party form, so merely displaying a record
// has an effect there.
const data::text_events party_events[] = {
    {&TB1::KK, "Art", &TB1::KKArtGetText, &TB1::KKArtSetText},
    {&TB1::KK, "Anrede", &TB1::KKAnredeGetText, &TB1::KKAnredeSetText},
    {&TB1::KK, "Preisstufe", &TB1::KKPreisstufeGetText, &TB1::KKPreisstufeSetText},
    {&TB1::KK, "Konditionen", &TB1::KKKonditionenGetText, &TB1::KKKonditionenSetText},
    {&TB1::KK, "Mahnkondition", &TB1::KKMahnkonditionGetText, &TB1::KKMahnkonditionSetText},
    {&TB1::KK, "Status", &TB1::KKStatusGetText, &TB1::KKStatusSetText},
    {&TB1::KADR, "Art", &TB1::KADRArtGetText, &TB1::KADRArtSetText},
    {&TB1::KMANDATE, "Art", &TB1::KMANDATEArtGetText, &TB1::KMANDATEArtSetText},
    {&TB1::KNOT, "Erledigt", &TB1::KNOTErledigtGetText, &TB1::KNOTErledigtSetText},
};

// The table's controls are not told of the defaults one by one.
class controls_disabled {
 public:
  // The destructor enables the controls again even if setting a default throws. Copying is ruled
  // out because a copy would enable them a second time.
  explicit controls_disabled(TDataSet& table) : table_(table) { table_.DisableControls(); }
  ~controls_disabled() { table_.EnableControls(); }
  controls_disabled(const controls_disabled&) = delete;
  controls_disabled& operator=(const controls_disabled&) = delete;

 private:
  TDataSet& table_;
};

// A number edit the user may type into, or one locked against it.
void set_number_edit(bool writable) {
  // The form may not exist, and then there is no edit to set. BitBtn47 is visible exactly while
  // the number is locked.
  if (!KundenLieferanten) return;
  KundenLieferanten->SetDBEdit73ReadOnly(!writable);
  KundenLieferanten->SetDBEdit73Color(writable ? clWhite : button_face);
  KundenLieferanten->SetBitBtn47Visible(!writable);
}

// Called after an account is deleted and after a mandate is stored or deleted, so the form can
// bring its mandate controls up to date.
void check_mandate_controls() {
  if (KundenLieferanten) KundenLieferanten->checkmandate();
}

// Without a code, as for a text that is not recognised, the field keeps its former value.
void set_code(TField& field, std::optional<int> code) {
  if (code) field.SetAsInteger(*code);
}

// The label of a coded field; a null field shows nothing.
std::string code_text(const TField& field, std::span<const data::code_label> list) {
  return field.IsNull() ? std::string() : data::label_of(list, field.AsInteger());
}

// Fills the list columns of the row the given table stands on. KK and KLIEF share it, each with
// its own current row.
void calculate_list_columns(TVDRTable& party) {
  const int nr = party.FieldByName("Nr").AsInteger();
  // If no list name results, Bezeichnung is not written.
  if (const auto name = data::party_list_name(party.FieldByName("Anrede").AsInteger(),
                                              party.FieldByName("Name1").AsString(),
                                              party.FieldByName("Name2").AsString()))
    party.FieldByName("Bezeichnung").SetAsString(*name);
  // The town comes before the street, as in "12345 Ort; Weg 1". The separator is written even if
  // one of the two is empty.
  party.FieldByName("Adresse").SetAsString(C1->getPlzOrt(nr, 0) + "; " + C1->getStrasse(nr, 0));
  party.FieldByName("Telefon").SetAsString(C1->getTelefon(nr));
}

// Whether a mandate other than mnr already has the reference.
bool reference_taken(const std::string& reference, int mnr) {
  // Both values pass through the literal helpers, so an apostrophe in a reference stays part of
  // the text and does not end the SQL string.
  const auto query = data::company_query("SELECT COUNT(*) FROM kmandate WHERE (mandat=" +
                                         vdr::sql_string_literal(reference) + ") AND (mnr<>" +
                                         vdr::sql_integer_literal(mnr) + ")");
  query->Open();
  // COUNT(*) returns one row even when nothing matches, so the first field can be read without
  // testing for an empty result.
  return query->Fields()[0].AsInteger() > 0;
}

// The company has one creditor identifier: under it a reference names one
// mandate, and carries only what the debit file writes.
void check_mandate_reference(TVDRTable& mandates) {
  // Returns silently if the reference may be stored and otherwise throws EDatabaseError with the
  // message for the user. The form of the reference is tested before the database is asked whether
  // it is taken.
  const TField& mandat = mandates.FieldByName("Mandat");
  const std::string reference = mandat.AsString();
  // A reference stored before stays usable while other fields change.
  const TVariant before = mandat.OldValue();
  // Only an edit can skip the tests, and only if the reference is unchanged; a new mandate is
  // tested in full. An old value of null counts as an empty text.
  if (mandates.State() == dsEdit && (before.IsNull() ? std::string() : before.AsString()) == reference) return;
  if (const std::string fault = data::mandate_reference_fault(reference); !fault.empty()) throw EDatabaseError(fault);
  // An empty reference is not compared with others. The mandate's own number is left out of the
  // search, so it does not collide with its own stored row.
  if (!reference.empty() && reference_taken(reference, mandates.FieldByName("MNr").AsInteger()))
    throw EDatabaseError("Die Mandatsreferenz " + reference + " ist schon für ein anderes Mandat vergeben.");
}

}  // namespace

void TB1::install_party_events() {
  data::connect_text_events(*this, party_events);
  KK.OnNewRecord = [this](TDataSet& d) { KKNewRecord(d); };
  KK.AfterPost = [this](TDataSet& d) { KKAfterPost(d); };
  KK.BeforeDelete = [this](TDataSet& d) { KKBeforeDelete(d); };
  KK.FieldByName("Nr").OnChange = [this](TField& f) { KKNrChange(f); };
  KK.FieldByName("Zinsen").OnChange = [this](TField& f) { KKZinsenChange(f); };
  KK.OnCalcFields = [this](TDataSet& d) { KKCalcFields(d); };
  KLIEF.OnCalcFields = [this](TDataSet& d) { KLIEFCalcFields(d); };
  KADR.OnNewRecord = [this](TDataSet& d) { KADRNewRecord(d); };
  KADR.AfterPost = [this](TDataSet& d) { KADRAfterPost(d); };
  KADR.OnCalcFields = [this](TDataSet& d) { KADRCalcFields(d); };
  KAN.OnNewRecord = [this](TDataSet& d) { KANNewRecord(d); };
  KBK.OnNewRecord = [this](TDataSet& d) { KBKNewRecord(d); };
  KBK.BeforeDelete = [this](TDataSet& d) { KBKBeforeDelete(d); };
  KBK.AfterDelete = [this](TDataSet& d) { KBKAfterDelete(d); };
  KTEL.OnNewRecord = [this](TDataSet& d) { KTELNewRecord(d); };
  KMANDATE.OnNewRecord = [this](TDataSet& d) { KMANDATENewRecord(d); };
  // An exception thrown before the post stops it, so a refused reference is not stored and the row
  // stays open for correction.
  KMANDATE.BeforePost = [this](TDataSet&) { check_mandate_reference(KMANDATE); };
  KMANDATE.AfterPost = [this](TDataSet& d) { KMANDATEAfterPost(d); };
  KMANDATE.AfterDelete = [this](TDataSet& d) { KMANDATEAfterDelete(d); };
  KNOT.OnNewRecord = [this](TDataSet& d) { KNOTNewRecord(d); };
  KNOT.BeforePost = [this](TDataSet& d) { KNOTBeforePost(d); };
}

// Gives a new party its number and defaults, then opens the number edit so the user can type
// another number before the first post.
void TB1::KKNewRecord(TDataSet&) {
  {
    controls_disabled quiet(KK);
    // This assignment fires KKNrChange, which returns at once while the number edit is still
    // locked. The edit is therefore unlocked only after the defaults, and the check applies to
    // numbers the user types.
    KK.FieldByName("Nr").SetAsInteger(C1->nextFreeKK(true, 0));
    KK.FieldByName("Art").SetAsInteger(1);
    KK.FieldByName("Anrede").SetAsInteger(0);
    KK.FieldByName("Name1").SetAsString("neu");
    KK.FieldByName("Matchcode").SetAsString("NEU");
    KK.FieldByName("Steuerausweis").SetAsBoolean(true);
    KK.FieldByName("Mahnkarenz").SetAsInteger(C1->geteinstellung(dunning_grace_setting, Date()));
    KK.FieldByName("Mahnabstand").SetAsInteger(C1->geteinstellung(dunning_interval_setting, Date()));
    // The value passes through KKZinsenChange like a typed one, so a setting that gives more than
    // 1 aborts the new record.
    KK.FieldByName("Zinsen")
        .SetAsFloat(data::interest_from_setting(C1->geteinstellungstr(interest_setting, 0, Date())));
    KK.FieldByName("Preisstufe").SetAsInteger(1);
    KK.FieldByName("Abzugsverfahren").SetAsInteger(0);
    KK.FieldByName("P24_Ausweis").SetAsBoolean(false);
  }
  // Placed after the inner block, so the controls are enabled again before the edit is unlocked
  // and given the focus.
  set_number_edit(true);
  if (KundenLieferanten) KundenLieferanten->focusDBEdit73();
}

void TB1::KKAfterPost(TDataSet&) {
  C1->KundenLieferantenAenderung(KK.FieldByName("Nr").AsInteger());
  // Once the party is stored its number is locked; KKNewRecord unlocks it for the next new party.
  set_number_edit(false);
}

void TB1::KKBeforeDelete(TDataSet&) {
  // The cascade is begun before the dependent rows are deleted, so that they and the party go
  // together or not at all. KBKBeforeDelete works the same way for an account and its mandates.
  cascades_.begin(C1->transaction_database());
  deleteconnected(KKsource);
}

// A number typed into a new party that another party has already: the
// main window cancels the new one and shows that party.
void TB1::KKNrChange(TField& Sender) {
  // A locked edit means the number was not typed by the user, and without the form there is
  // nothing to check.
  if (!KundenLieferanten || KundenLieferanten->DBEdit73ReadOnly()) return;
  const int nr = Sender.AsInteger();
  if (!C1->isInDatabase(nr)) return;
  // Locked before the main window is told: if Nr changes again, this event returns at its first
  // line and does not post a second message.
  KundenLieferanten->SetDBEdit73ReadOnly(true);
  KundenLieferanten->SetDBEdit73Color(button_face);
  if (A1) A1->post(data::main_window_port::WMKundevorhanden, nr);
}

void TB1::KKZinsenChange(TField& Sender) {
  // Exactly 1 is accepted, 1.01 is not. Abort raises a silent exception, so the entry is refused
  // without a message.
  if (Sender.AsFloat() > highest_interest) Abort();
}

void TB1::KKCalcFields(TDataSet&) {
  if (!openInProcess) calculate_list_columns(KK);
}

void TB1::KLIEFCalcFields(TDataSet&) {
  if (!openInProcess) calculate_list_columns(KLIEF);
}

// Works out the turnover of the current party on request. KKCalcFields leaves these two columns
// out, so they have no values until this is called.
void TB1::KKcalcfields2(TDataSet&) {
  double sales = 0, purchases = 0;
  C1->getUmsaetze(KK.FieldByName("Nr").AsInteger(), 0, 0, sales, purchases);
  // During a field calculation the columns can be written directly, and calling Edit would be
  // wrong there. In any other state outside edit and insert KK is put into edit, and it is still
  // in edit when the method returns.
  if (KK.State() != dsEdit && KK.State() != dsInsert && KK.State() != dsCalcFields) KK.Edit();
  KK.FieldByName("VKUmsatz").SetAsFloat(sales);
  KK.FieldByName("EKUmsatz").SetAsFloat(purchases);
}

void TB1::KKArtGetText(TField& Sender, std::string& Text, bool) { Text = code_text(Sender, data::party_kinds); }

void TB1::KKArtSetText(TField& Sender, const std::string& Text) { set_code(Sender, data::party_kind_entry(Text)); }

void TB1::KKAnredeGetText(TField& Sender, std::string& Text, bool) {
  Text = code_text(Sender, data::salutations);
  // The captions of the name fields follow the salutation being shown. A null field shows no text
  // but counts as salutation 0 here.
  aktanredefelder(Sender.AsInteger());
}

void TB1::KKAnredeSetText(TField& Sender, const std::string& Text) {
  // Every text yields a code here, so unlike the fields that go through set_code this one is
  // written on each entry.
  Sender.SetAsInteger(data::salutation_entry(Text));
}

void TB1::aktanredefelder(int anrede) {
  if (!KundenLieferanten) return;
  // A salutation without captions of its own leaves the present ones in place.
  if (const auto captions = data::name_captions_of(anrede)) {
    KundenLieferanten->SetName1labelCaption(std::string(captions->name1));
    KundenLieferanten->Setname2labelCaption(std::string(captions->name2));
  }
}

void TB1::KKPreisstufeGetText(TField& Sender, std::string& Text, bool) {
  Text = code_text(Sender, data::price_levels);
}

void TB1::KKPreisstufeSetText(TField& Sender, const std::string& Text) {
  set_code(Sender, data::code_of(data::price_levels, Text));
}

void TB1::KKKonditionenGetText(TField& Sender, std::string& Text, bool) {
  // For a null field Text stays as the caller passed it.
  if (!Sender.IsNull()) Text = data::conditions_text(Sender.AsInteger());
}

void TB1::KKKonditionenSetText(TField& Sender, const std::string& Text) {
  // The present code is passed along with the text, so the new code can depend on both. Without a
  // result the field is left alone.
  set_code(Sender, data::conditions_entry(Sender.AsInteger(), Text));
}

void TB1::KKMahnkonditionGetText(TField& Sender, std::string& Text, bool) {
  Text = code_text(Sender, data::dunning_conditions);
  if (!KundenLieferanten) return;
  // The controls follow the condition of the record on display: they are disabled for no_dunning
  // and enabled for any other code.
  const bool enabled = Sender.AsInteger() != data::no_dunning;
  for (const party_form_port::dunning_control control : dunning_controls)
    KundenLieferanten->SetEnabled(control, enabled);
}

void TB1::KKMahnkonditionSetText(TField& Sender, const std::string& Text) {
  set_code(Sender, data::code_of(data::dunning_conditions, Text));
}

void TB1::KKStatusGetText(TField& Sender, std::string& Text, bool) { Text = code_text(Sender, data::party_states); }

void TB1::KKStatusSetText(TField& Sender, const std::string& Text) {
  Sender.SetAsInteger(data::party_state_entry(Text));
}

void TB1::KADRNewRecord(TDataSet&) {
  KADR.FieldByName("Nr").SetAsInteger(KK.FieldByName("Nr").AsInteger());
  // The kind of the new address is the one selected in the form's radio group, or 0 without the
  // form.
  KADR.FieldByName("Art").SetAsInteger(KundenLieferanten ? KundenLieferanten->RadioGroup1ItemIndex() : 0);
}

// An address without name, street, postal code and town is none.
void TB1::KADRAfterPost(TDataSet&) {
  // The first field with text ends the check and keeps the row. The test comes after the post, so
  // an empty address is stored briefly and then deleted again.
  for (const char* field : address_fields)
    if (!KADR.FieldByName(field).AsString().empty()) return;
  KADR.Delete();
}

void TB1::KADRCalcFields(TDataSet&) {
  if (!openInProcess) KADR.FieldByName("Landname").SetAsString(C1->getlandname(KADR.FieldByName("Land").AsString()));
}

void TB1::KADRArtGetText(TField& Sender, std::string& Text, bool) { Text = code_text(Sender, data::address_kinds); }

void TB1::KADRArtSetText(TField& Sender, const std::string& Text) {
  Sender.SetAsInteger(data::address_kind_entry(Text));
}

void TB1::KANNewRecord(TDataSet&) {
  for (const char* flag : contact_flags) KAN.FieldByName(flag).SetAsBoolean(false);
}

void TB1::KBKNewRecord(TDataSet&) { KBK.FieldByName("EEliegtvor").SetAsBoolean(false); }

void TB1::KBKBeforeDelete(TDataSet&) {
  cascades_.begin(C1->transaction_database());
  deleteconnected(KBKsource);
}

// Deleting the account has also removed its mandates, so the form has to look again.
void TB1::KBKAfterDelete(TDataSet&) { check_mandate_controls(); }

// The first phone row of a party is its phone, the second its fax.
void TB1::KTELNewRecord(TDataSet&) {
  // The number of rows the party has picks the label. If there is none for that number, TelBez is
  // not set.
  if (const auto label = data::phone_label(static_cast<int>(KTEL.RecordCount())))
    KTEL.FieldByName("TelBez").SetAsString(*label);
}

void TB1::KMANDATENewRecord(TDataSet&) {
  KMANDATE.FieldByName("Art").SetAsInteger(data::first_mandate_kind);
  const int nr = KBK.FieldByName("Nr").AsInteger();
  // Counts up until the reference made of date, number and n is free: if those for 1 and 2 are
  // taken, the mandate gets the one for 3. The mandate number 0 is passed because the new row has
  // none of its own to leave out. The reference is not reserved; check_mandate_reference tests it
  // again before the post.
  int n = 1;
  while (reference_taken(data::new_mandate_reference(Date(), nr, n), 0)) ++n;
  KMANDATE.FieldByName("Mandat").SetAsString(data::new_mandate_reference(Date(), nr, n));
}

void TB1::KMANDATEAfterPost(TDataSet&) { check_mandate_controls(); }

void TB1::KMANDATEAfterDelete(TDataSet&) { check_mandate_controls(); }

void TB1::KMANDATEArtGetText(TField& Sender, std::string& Text, bool) {
  if (!Sender.IsNull()) Text = data::label_of(data::mandate_kinds, Sender.AsInteger());
}

void TB1::KMANDATEArtSetText(TField& Sender, const std::string& Text) {
  set_code(Sender, data::mandate_kind_entry(Text));
}

void TB1::KNOTNewRecord(TDataSet&) {
  int eroeffnung = 0, schluss = 0, anlage = 0, positionen = 0, formular = 0, kopien = 0, offset = 0;
  // The defaults come back through the reference arguments. They start at 0, and only positionen
  // and formular are used for a note.
  C1->getStandard(note_print_kind, eroeffnung, schluss, anlage, positionen, formular, kopien, offset);
  KNOT.FieldByName("Positionen").SetAsInteger(positionen);
  KNOT.FieldByName("Formular").SetAsInteger(formular);
  KNOT.FieldByName("Erledigt").SetAsBoolean(false);
  // Forms 1 to 3 map to indexes 0 to 2, so form 2 presses SpeedButton7. The range check keeps
  // other values from reading past the array; they leave the buttons unchanged.
  if (KundenLieferanten && formular >= 1 && formular <= static_cast<int>(std::size(letterhead_buttons)))
    KundenLieferanten->SetDown(letterhead_buttons[formular - 1], true);
}

void TB1::KNOTBeforePost(TDataSet&) {
  // An empty date reads as 0, which is below 1, and is replaced by the present moment. A date the
  // user entered is kept.
  if (KNOT.FieldByName("Datum").AsDateTime() < 1) KNOT.FieldByName("Datum").SetAsDateTime(Now());
}

void TB1::KNOTErledigtGetText(TField& Sender, std::string& Text, bool) {
  if (!Sender.IsNull()) Text = std::string(Sender.AsBoolean() ? data::done_label : data::not_done_label);
}

void TB1::KNOTErledigtSetText(TField& Sender, const std::string& Text) { Sender.SetAsBoolean(data::done_entry(Text)); }
