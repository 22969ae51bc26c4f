// TB1's rules of article masters, variant rows, stock records, supplier
// rows and stock-takings.

#include <optional>

#include "app/data/ArticleFormPort.h"
#include "app/data/ArticleNames.h"
#include "app/data/B1_.h"
#include "app/data/B1_Ereignisse.h"
#include "app/data/C1_.h"
#include "app/data/D1_.h"
#include "app/data/FieldCodes.h"
#include "platform/db/Field.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Exceptions.h"
#include "platform/ui/Dialogs.h"

namespace {

using data::delete_all;
using data::flag_scope;

// Applies the rules of article masters, variants, stock records, supplier rows and stock-takings
// through events that install_article_events attaches to their tables. They preset new rows,
// refuse bad values, fill calculated fields and delete dependent rows before the row they hang on.
// Calculated texts read the master AST stands on, so its position matters. Two flags steer
// deletion: automatik skips both question and cascade, and deleting_master_ keeps variant events
// from refreshing articles while their master goes. While openInProcess is set, the calculations
// return at once.
constexpr const char* master_delete_question =
    "Alle mit diesem Artikelstamm verbundenen Einzelartikel werden gelöscht.\rWollen Sie das?";
constexpr const char* booked_stock_taking_message = "Inventarliste wurde bereits gebucht!";
// The master of all temporary articles.
constexpr const char* temporary_master = "0";
constexpr int variant_separator_front = 39;
constexpr int variant_separator_back = 40;

// A new master's accounts: its field and the standard account position.
struct standard_account {
  const char* field;
  int position;
};
// The position is only the argument for C1->getstandardkonto, not an account number: BILANZKONTO
// receives whatever that returns for 1.
constexpr standard_account standard_accounts[] = {
    {"BILANZKONTO", 1},   {"EKKTO_VERAENDERUNGEN", 2}, {"EKKTO_INLAND", 11}, {"EKKTO_EU", 12},
    {"EKKTO_AUSLAND", 13}, {"VKKTO_INLAND", 21},        {"VKKTO_EU1", 22},    {"VKKTO_EU2", 23},
    {"VKKTO_AUSLAND", 24}};

// The variant text of a single article under the master AST stands on, and
// the surcharges of its variants; nothing when the key has no integer
// variant parts. While a stock record is inserted its variants are not read.
std::optional<std::string> variant_text_of(const TB1& module, const std::string& artikel, double& surcharges) {
  const std::string master = module.AST.FieldByName("ARTIKELNUMMER").AsString();
  std::string name1, name2;
  double surcharge1 = 0, surcharge2 = 0;
  // In insert state the names stay empty and both surcharges 0, and the text is built from the
  // master's fields alone.
  if (module.AEI.State() != dsInsert) {
    int first = 0, second = 0;
    // Returns before surcharges is written, so the caller's starting value stands.
    if (!data::variant_numbers(artikel, first, second)) return std::nullopt;
    // A second-level variant is looked up below its first-level one. With parts 3 and 5, level 1
    // is asked for variant 3 under 0, then level 2 for variant 5 under 3.
    C1->getVarData(1, master, 0, first, name1, surcharge1);
    C1->getVarData(2, master, first, second, name2, surcharge2);
  }
  surcharges = surcharge1 + surcharge2;
  return data::variant_text({module.AST.FieldByName("V1_NAME").AsString(), module.AST.FieldByName("V2_NAME").AsString(),
                             module.AST.FieldByName("TRENNER").AsString(), name1, name2});
}

// Both variant levels share the name handler; only BarcodeArt is translated in both directions.
const data::text_events article_events[] = {
    {&TB1::AST, "MATCHCODE", nullptr, &TB1::ASTMATCHCODESetText},
    {&TB1::AV1, "NAME", nullptr, &TB1::AV2NAMESetText},
    {&TB1::AV2, "NAME", nullptr, &TB1::AV2NAMESetText},
    {&TB1::AEI, "BarcodeArt", &TB1::AEIBarcodeArtGetText, &TB1::AEIBarcodeArtSetText},
};

}  // namespace

void TB1::install_article_events() {
  data::connect_text_events(*this, article_events);
  AST.OnNewRecord = [this](TDataSet& d) { ASTNewRecord(d); };
  AST.BeforePost = [this](TDataSet& d) { ASTBeforePost(d); };
  AST.AfterPost = [this](TDataSet& d) { ASTAfterPost(d); };
  AST.BeforeDelete = [this](TDataSet& d) { ASTBeforeDelete(d); };
  AV1.OnNewRecord = [this](TDataSet& d) { AV1NewRecord(d); };
  AV2.OnNewRecord = [this](TDataSet& d) { AV2NewRecord(d); };
  // Both levels get the same number check and the same refresh after posting and deleting.
  for (TVDRTable* level : {&AV1, &AV2}) {
    level->FieldByName("NUMMER").OnChange = [this](TField& f) { AV1NUMMERChange(f); };
    level->AfterPost = [this](TDataSet& d) { AV1AfterPost(d); };
    level->AfterDelete = [this](TDataSet& d) { AV1AfterDelete(d); };
  }
  AV2.FieldByName("NAME").OnChange = [this](TField& f) { AV2NAMEChange(f); };
  AEI.OnNewRecord = [this](TDataSet& d) { AEINewRecord(d); };
  AEI.OnCalcFields = [this](TDataSet& d) { AEICalcFields(d); };
  EKLIEFER.OnCalcFields = [this](TDataSet& d) { EKLIEFERCalcFields(d); };
  DINV_ST.OnCalcFields = [this](TDataSet& d) { DINV_STCalcFields(d); };
  DINV_ST.BeforeDelete = [this](TDataSet& d) { DINV_STBeforeDelete(d); };
  DINV.OnCalcFields = [this](TDataSet& d) { DINVCalcFields(d); };
}

// Fills in defaults only; the user can still change them before the row is posted.
void TB1::ASTNewRecord(TDataSet&) {
  AST.FieldByName("STEUERSATZ").SetAsInteger(1);
  for (const standard_account& account : standard_accounts)
    AST.FieldByName(account.field).SetAsInteger(C1->getstandardkonto(account.position));
  AST.FieldByName("Lagerartikel").SetAsBoolean(true);
  AST.FieldByName("Dreizehn").SetAsBoolean(false);
}

// Acts on typed text. Code that assigns the field directly has to supply capitals itself.
void TB1::ASTMATCHCODESetText(TField& Sender, const std::string& Text) { Sender.SetAsString(upstr(Text)); }

void TB1::ASTBeforePost(TDataSet&) {
  C1->ArtikelAktualisiere(AST.FieldByName("ARTIKELNUMMER").AsString());
  // The article form may be closed, in which case the pointer is null and there is no input to
  // lock.
  if (Artikelverwaltung) Artikelverwaltung->SetDBEdit88ReadOnly(true);
}

// Master "0" holds the temporary articles; a row of it (or without a
// number) made in the article form goes again at once, leaving the
// temporary articles' variants and stock records alone.
void TB1::ASTAfterPost(TDataSet&) {
  const std::string number = AST.FieldByName("ARTIKELNUMMER").AsString();
  if (!number.empty() && number != temporary_master) return;
  // With automatik set, ASTBeforeDelete returns at once. Without it the delete would ask the user
  // and then clear the variants and stock records as well.
  data::flag_scope system_deletes(automatik);
  AST.Delete();
}

void TB1::ASTBeforeDelete(TDataSet&) {
  // Skips the cascade too, not just the question, so whoever sets automatik must deal with
  // dependent rows itself.
  if (automatik) return;
  // Abort throws, so any answer but yes ends the delete before a row has been touched.
  if (MessageDlg(master_delete_question, mtWarning, mbYesNo, 0) != mrYes) Abort();
  // The variant rows go with their master: keeping the variants complete
  // after each deleted row would make them anew.
  data::flag_scope cascade(deleting_master_);
  // Has to precede the first dependent delete, so that the whole cascade is covered.
  cascades_.begin(C1->transaction_database());
  data::delete_all(AEI);
  if (!AV1.IsEmpty()) {
    // One First is enough: each Delete removes the current row and leaves the cursor on a
    // remaining one, until the table is empty.
    AV1.First();
    while (!AV1.IsEmpty()) {
      // Repeated for each first-level row, so that its second-level rows are gone before it is.
      data::delete_all(AV2);
      AV1.Delete();
    }
  }
}

void TB1::AV1NewRecord(TDataSet& DataSet) { AV2NewRecord(DataSet); }

// The first variant of a level stands for "no variant".
void TB1::AV2NewRecord(TDataSet& DataSet) {
  // Only an empty level gets the default; further variants start without number and name.
  if (DataSet.RecordCount() > 0) return;
  DataSet.FieldByName("NUMMER").SetAsInteger(0);
  DataSet.FieldByName("NAME").SetAsString(std::string(data::no_variant_name));
}

void TB1::AV1NUMMERChange(TField& Sender) {
  const int number = Sender.AsInteger();
  // Accepts 0 to 9999 inclusive: 9999 passes, 10000 and -1 abort the change. The default 0 of a
  // first variant also comes through here.
  if (number < 0 || number > 9999) Abort();
}

// Replaces an empty entry before it reaches the field, for both levels.
void TB1::AV2NAMESetText(TField& Sender, const std::string& Text) {
  Sender.SetAsString(Text.empty() ? std::string(data::no_variant_name) : Text);
}

// Catches empty names assigned by code, which bypass the entry handler. The assignment fires this
// event again, which then ends because the name is filled; no_variant_name must therefore never be
// empty.
void TB1::AV2NAMEChange(TField& Sender) {
  if (Sender.AsString().empty()) Sender.SetAsString(std::string(data::no_variant_name));
}

// Refreshes the articles after each variant change, but not during a master's cascade.
void TB1::AV1AfterPost(TDataSet&) {
  if (!deleting_master_) C1->ArtikelAktualisiere(AST.FieldByName("ARTIKELNUMMER").AsString());
}

void TB1::AV1AfterDelete(TDataSet& DataSet) { AV1AfterPost(DataSet); }

void TB1::AEINewRecord(TDataSet&) { AEI.FieldByName("Lieferzeit").SetAsInteger(data::new_article_delivery_days); }

void TB1::AEICalcFields(TDataSet&) {
  // Closing leaves the master closed before its stock records.
  if (openInProcess || !AST.Active()) return;
  double surcharges = 0;
  const std::optional<std::string> text = variant_text_of(*this, AEI.FieldByName("Artikelnummer").AsString(), surcharges);
  // Without usable variant parts none of the calculated fields below is set.
  if (!text) return;
  AEI.FieldByName("varkurzname").SetAsString(*text);
  AEI.FieldByName("varname")
      .SetAsString(data::article_display_name(AST.FieldByName("KURZBEZEICHNUNG").AsString(), *text,
                                              C1->geteinstellungstr(variant_separator_front, 0, Date()),
                                              C1->geteinstellungstr(variant_separator_back, 0, Date())));
  // Both variant surcharges are added to the master's price: 100 with surcharges of 5 and 2.5
  // gives 107.5.
  AEI.FieldByName("vkpreis").SetAsFloat(AST.FieldByName("VKPREIS").AsFloat() + surcharges);
  const double ekmittel = AEI.FieldByName("EKMittel").AsFloat();
  // Stock times mean purchase price: 4 pieces at 2.5 give 10.
  AEI.FieldByName("vorratswert").SetAsFloat(AEI.FieldByName("Bestand").AsFloat() * ekmittel);
  AEI.FieldByName("realzuschlag")
      .SetAsInteger(data::realised_surcharge(ekmittel, AEI.FieldByName("VKMittel").AsFloat()));
}

void TB1::AEIBarcodeArtGetText(TField& Sender, std::string& Text, bool) {
  // A null kind has no label, and Text is left as passed in.
  if (!Sender.IsNull()) Text = data::label_of(data::barcode_kinds, Sender.AsInteger());
}

void TB1::AEIBarcodeArtSetText(TField& Sender, const std::string& Text) {
  // Text that matches no label leaves the stored code unchanged.
  if (const auto code = data::code_of(data::barcode_kinds, Text)) Sender.SetAsInteger(*code);
}

void TB1::EKLIEFERCalcFields(TDataSet&) {
  if (openInProcess) return;
  EKLIEFER.FieldByName("Name").SetAsString(C1->getlieferantenname(EKLIEFER.FieldByName("Nr").AsInteger()));
}

void TB1::DINV_STCalcFields(TDataSet&) {
  if (openInProcess) return;
  const int nr = DINV_ST.FieldByName("Nr").AsInteger();
  TDateTime datum = 0;
  // Both calls share datum, so their order matters: the call for lastinv comes last, and
  // lastinvdatum is meant to carry its date, not that of lastbuinv.
  DINV_ST.FieldByName("lastbuinv").SetAsInteger(C1->getlastinventur(nr, true, datum));
  DINV_ST.FieldByName("lastinv").SetAsInteger(C1->getlastinventur(nr, false, datum));
  DINV_ST.FieldByName("lastinvdatum").SetAsDateTime(datum);
}

void TB1::DINV_STBeforeDelete(TDataSet&) {
  if (DINV_ST.IsEmpty()) Abort();
  // A positive PN marks the list as booked, and it is refused before any line is deleted.
  if (DINV_ST.FieldByName("PN").AsInteger() > 0) {
    MessageDlg(booked_stock_taking_message, mtError, mbOK, 0);
    Abort();
  }
  // Begun only after the refusals above, so that an aborted delete starts no cascade.
  cascades_.begin(C1->transaction_database());
  data::delete_all(DINV);
}

void TB1::DINVCalcFields(TDataSet&) {
  // Closing leaves the masters and the run closed before the lines.
  if (openInProcess || !AST.Active() || !DINV_ST.Active()) return;
  // Counted stock times unit value, compared below with the previous stock-taking: 10 at 3 give
  // 30, against an old 8 at 2.5, which is 20, so diff is 10.
  const double gwert = DINV.FieldByName("Bestand").AsFloat() * DINV.FieldByName("EWert").AsFloat();
  DINV.FieldByName("GWert").SetAsFloat(gwert);
  const std::string artikel = DINV.FieldByName("Artikel").AsString();
  double altbestand = 0, altewert = 0;
  // Relies on lastinv, which DINV_STCalcFields fills. The zeros set before remain if no old values
  // are delivered, and diff then equals the whole new value.
  C1->getaltwerte(DINV_ST.FieldByName("lastinv").AsInteger(), artikel, altbestand, altewert);
  DINV.FieldByName("altewert").SetAsFloat(altewert);
  DINV.FieldByName("altbestand").SetAsFloat(altbestand);
  const double altgwert = altbestand * altewert;
  DINV.FieldByName("altgwert").SetAsFloat(altgwert);
  DINV.FieldByName("diff").SetAsFloat(gwert - altgwert);

  // The master's names are read where AST stands; the article tables follow.
  AST.FindKey({TVariant(data::article_master(artikel))});
  double surcharges = 0;
  // The surcharges are required by the call but not used here; bez stays unset when the article
  // has no integer variant parts.
  if (const std::optional<std::string> text = variant_text_of(*this, artikel, surcharges))
    DINV.FieldByName("bez").SetAsString(AST.FieldByName("KURZBEZEICHNUNG").AsString() + " " + *text);
}
