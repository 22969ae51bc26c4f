/*
 * Sets up a temporary table of returned positions and the rules for editing it. The constructor
 * only names the components; DataModuleCreate binds the table to the company database, creates it
 * if absent, opens it and then hooks the field events. From then on entries pass through those
 * events: quantities are checked against Uranzahl, prices are converted through the factor C1
 * supplies, so C1 must exist whenever a price is shown or typed.
 */
#include "app/data/A1DataModule_.h"

#include "app/data/C1_.h"
#include "app/data/CompanyData.h"
#include "app/data/D1_.h"
#include "app/data/FieldConversions.h"
#include "app/data/UserMessage.h"

TA1DataModule* A1DataModule = nullptr;

namespace {

struct field {
  const char* name;
  TFieldType type;
  int size;
};

constexpr field tmp_ret_fields[] = {
    {"UPosNr", ftSmallint, 0},   {"Artikel", ftString, 30}, {"UPos", ftString, 30},   {"Bestell", ftString, 20},
    {"Anzahl", ftFloat, 0},      {"Einheit", ftString, 10}, {"Bezeichnung", ftString, 100},
    {"LPreis", ftFloat, 0},      {"EPreis", ftFloat, 0},    {"Steuer", ftSmallint, 0}, {"Nr", ftInteger, 0},
    {"Uranzahl", ftFloat, 0},    {"Datum", ftDate, 0}};

constexpr char too_many_returned[] = "Angabe darf nicht größer sein als die bereits gelieferte Anzahl";

}  // namespace

TA1DataModule::TA1DataModule() {
  TMP_RET.SetName("TMP_RET");
  TMP_RET.SetTableName("TMP_RET");
  TMP_RET.SetExclusive(true);
  TMP_RETsource.SetDataSet(&TMP_RET);
}

TA1DataModule::~TA1DataModule() {
  // Nothing to undo unless DataModuleCreate began. An exception must not leave a destructor, so a
  // failed close or delete is swallowed.
  if (!created_) return;
  try {
    DataModuleDestroy();
  } catch (...) {
  }
}

void TA1DataModule::DataModuleCreate() {
  A1DataModule = this;
  created_ = true;
  data::bind_to_company(TMP_RET);
  // A table already present is opened with the layout and rows it has.
  if (!TMP_RET.Exists()) {
    TMP_RET.FieldDefs().Clear();
    for (const field& f : tmp_ret_fields) TMP_RET.FieldDefs().Add(f.name, f.type, f.size, false);
    TMP_RET.IndexDefs().Clear();
    // An article may recur under another UPosNr, but each pair of the two occurs once.
    TMP_RET.IndexDefs().Add("idxPrimaryKey", "UPosNr;Artikel", ixPrimary | ixUnique);
    TMP_RET.CreateTable();
  }
  TMP_RET.SetIndexName("idxPrimaryKey");
  TMP_RET.Open();
  // Checked before the value is written, so that a refused quantity never
  // reaches the record and a later post.
  TMP_RET.FieldByName("Anzahl").OnValidate = [this](TField& sender) { TMP_RETAnzahlChange(sender); };
  // Both price fields share one pair of handlers, which work on Sender and so need not know which
  // field called.
  for (const char* price : {"LPreis", "EPreis"}) {
    TField& field = TMP_RET.FieldByName(price);
    field.OnGetText = [this](TField& sender, std::string& text, bool display) {
      TMP_RETEPreisGetText(sender, text, display);
    };
    field.OnSetText = [this](TField& sender, const std::string& text) { TMP_RETEPreisSetText(sender, text); };
  }
}

void TA1DataModule::DataModuleDestroy() {
  // Cleared first, so that the destructor does not repeat the teardown, even if closing or
  // deleting throws.
  created_ = false;
  TMP_RET.Close();
  TMP_RET.DeleteTable();
  if (A1DataModule == this) A1DataModule = nullptr;
}

void TA1DataModule::TMP_RETAnzahlChange(TField& Sender) {
  // With Uranzahl 5, an entry of 5 passes; 6 shows the notice, and Abort ends the assignment
  // without a further message.
  if (Sender.AsFloat() <= TMP_RET.FieldByName("Uranzahl").AsFloat()) return;
  data::show_user_notice(too_many_returned);
  Abort();
}

void TA1DataModule::TMP_RETEPreisGetText(TField& Sender, std::string& Text, bool DisplayText) {
  data::currency today;
  today.factor = C1->wf(0, today.name);
  Text = data::money_text(Sender.AsFloat(), today, DisplayText);
}

void TA1DataModule::TMP_RETEPreisSetText(TField& Sender, const std::string& Text) {
  data::currency today;
  today.factor = C1->wf(0, today.name);
  Sender.SetAsFloat(data::money_value(Text, today));
}
