// What TB1's sales and purchase operations share: a new position and its
// entered article, the relation of list price, net price and discount,
// the operation's totals, the edit lock of a position, the temporary
// article of a position posted without a known article, merging equal
// positions, and deleting a position or a whole operation with what hangs
// off it.

#include <optional>
#include <string>

#include "app/data/ArticleNames.h"
#include "app/data/B1_.h"
#include "app/data/B1_Ereignisse.h"
#include "app/data/C1_.h"
#include "app/data/D1_.h"
#include "app/data/MainWindowPort.h"
#include "app/data/OperationRules.h"
#include "app/data/WriteTransaction.h"
#include "platform/db/Field.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Exceptions.h"
#include "platform/ui/Dialogs.h"

namespace {

using main_window = data::main_window_port;

constexpr const char* return_operation_message = "In Retouren dürfen die Positionen nicht verändert werden!";
constexpr const char* returned_position_message =
    "Diese Position darf wegen ihrer Beziehung zu einer Retoure nicht verändert werden! Löschen Sie zunächst den "
    "Vorgang ";
constexpr const char* unknown_article_question =
    "Die angegebene Artikelnummer ist in der Datenbank nicht vorhanden. Wollen Sie einen temporären Artikel "
    "anlegen?";
// The master of all temporary articles.
constexpr const char* temporary_master = "0";

// The tables, fields, main-window state and business rules of one side.
struct side_rules {
  TVDRTable TB1::*header;
  TVDRTable TB1::*positions;
  TDataSource TB1::*header_source;
  // The operation's document tables: order, delivery, invoice.
  TVDRTable TB1::*documents[3];
  // The other side's returns table, whose row an operation made from a
  // return refers to.
  TVDRTable TB1::*origin_returns;
  // The header TC1 looks returns up by.
  TVDRTable TC1::*returns_of;
  bool TB1::*keinvalidieren;
  double TB1::*altanzahl;
  bool TB1::*ignore_after_post;
  bool main_window::*sperreaufgehoben;
  // The title a new position takes: the one the main window used last.
  std::string main_window::*last_title;
  int main_window::*last_title_number;
  // Where the return operation is entered, and the offset of its number.
  const char* return_place;
  int return_offset;
  int (TC1::*check_documents)(int, int, const std::string&, double&, double&, double&);
  void (TC1::*correct_tracking)(int, int, const std::string&, double, double);
  void (TC1::*delete_tracking)(int, int, const std::string&, double);
  void (TC1::*clean_tracking)(int);
  void (TC1::*speichern)(int);
  bool (TC1::*add_quantity)(int, int, const std::string&, const std::string&, double);
  int (TC1::*number_titles)(int);
  void (main_window::*focus_after_delete)();
  bool (TB1::*set_article_data)(const std::string&);
  // Asked of the main window once an article is taken: the sales side has
  // the position posted, the purchase side its view read again.
  unsigned article_taken;
  // The operation's tax status, and the VAT codes of a position's list and
  // net price and of its discount at that status.
  const char* tax_status;
  int (*price_code)(int steuer, int status);
  int (*discount_code)(int steuer, int status);
  // Net prices below this are refused.
  double least_net_price;
  // The list price is refused while the discount is outside 0 to 1.
  bool list_price_needs_valid_discount;
  // Asked of the main window after a discount changed the net price.
  std::optional<unsigned> discount_taken;
};

const side_rules sales = {.header = &TB1::VK,
                          .positions = &TB1::VKPOS,
                          .header_source = &TB1::VKsource,
                          .documents = {&TB1::VKBEST, &TB1::VKLIEF, &TB1::VKRECH},
                          .origin_returns = &TB1::EKRET,
                          .returns_of = &TC1::VK,
                          .keinvalidieren = &TB1::VKkeinvalidieren,
                          .altanzahl = &TB1::VKaltanzahl,
                          .ignore_after_post = &TB1::ignoreVKPOSafterpost,
                          .sperreaufgehoben = &main_window::VKsperreaufgehoben,
                          .last_title = &main_window::VKlastupos,
                          .last_title_number = &main_window::VKlastuposnr,
                          .return_place = "(Eingang)",
                          .return_offset = 80,
                          .check_documents = &TC1::VKcheckForSchriftlich,
                          .correct_tracking = &TC1::korrVKART,
                          .delete_tracking = &TC1::deletefromVKART,
                          .clean_tracking = &TC1::bereinigeVKART,
                          .speichern = &TC1::VKspeichern,
                          .add_quantity = &TC1::VKaddAnzahl,
                          .number_titles = &TC1::VKgetNumTitel,
                          .focus_after_delete = &main_window::focusDBEdit1,
                          .set_article_data = &TB1::VKsetArtikelData,
                          .article_taken = main_window::WM_PostVKPOS,
                          .tax_status = "KSteuer",
                          .price_code = data::sales_price_code,
                          .discount_code = data::sales_price_code,
                          .least_net_price = -0.0001,
                          .list_price_needs_valid_discount = false,
                          .discount_taken = main_window::WM_PostVKPOS};

const side_rules purchase = {.header = &TB1::EK,
                             .positions = &TB1::EKPOS,
                             .header_source = &TB1::EKsource,
                             .documents = {&TB1::EKBEST, &TB1::EKLIEF, &TB1::EKRECH},
                             .origin_returns = &TB1::VKRET,
                             .returns_of = &TC1::EK,
                             .keinvalidieren = &TB1::EKkeinvalidieren,
                             .altanzahl = &TB1::EKaltanzahl,
                             .ignore_after_post = &TB1::ignoreEKPOSafterpost,
                             .sperreaufgehoben = &main_window::EKsperreaufgehoben,
                             .last_title = &main_window::EKlastupos,
                             .last_title_number = &main_window::EKlastuposnr,
                             .return_place = "(Ausgang)",
                             .return_offset = 75,
                             .check_documents = &TC1::EKcheckForSchriftlich,
                             .correct_tracking = &TC1::korrEKART,
                             .delete_tracking = &TC1::deletefromEKART,
                             .clean_tracking = &TC1::bereinigeEKART,
                             .speichern = &TC1::EKspeichern,
                             .add_quantity = &TC1::EKaddAnzahl,
                             .number_titles = &TC1::EKgetNumTitel,
                             .focus_after_delete = &main_window::focusDBEdit102,
                             .set_article_data = &TB1::EKsetArtikelData,
                             .article_taken = main_window::ZR_RefreshEK,
                             .tax_status = "LSteuer",
                             .price_code = data::purchase_price_code,
                             .discount_code = data::purchase_discount_code,
                             .least_net_price = 0,
                             .list_price_needs_valid_discount = true,
                             .discount_taken = std::nullopt};

const side_rules& rules_of(bool is_sales) { return is_sales ? sales : purchase; }

// The VAT code of the current position's prices (code picks the variant)
// at its operation's tax status.
int effective_code(const TB1& module, const side_rules& r, int (*code)(int, int)) {
  return code((module.*r.positions).FieldByName("Steuer").AsInteger(),
              (module.*r.header).FieldByName(r.tax_status).AsInteger());
}

bool valid_discount(double rabatt) { return rabatt >= 0 && rabatt <= 1; }

// Sets the main window's lock flag of a side while a cascade runs, and
// clears it however the cascade ends.
class lock_lifted {
 public:
  explicit lock_lifted(bool main_window::*flag) : flag_(flag) {
    if (A1) A1->*flag_ = true;
  }
  ~lock_lifted() {
    if (A1) A1->*flag_ = false;
  }
  lock_lifted(const lock_lifted&) = delete;
  lock_lifted& operator=(const lock_lifted&) = delete;

 private:
  bool main_window::*flag_;
};

// Deletes the operation's rows of a document table keyed by (Vorgang, Nr)
// through a range, which is cancelled again however the deletion ends.
void delete_documents_of(TVDRTable& documents, int vorgang) {
  if (!documents.Active()) return;
  if (documents.MasterSource() != nullptr) {
    data::delete_all(documents);
    return;
  }
  documents.SetRange({TVariant(vorgang)}, {TVariant(vorgang)});
  try {
    data::delete_all(documents);
  } catch (...) {
    documents.CancelRange();
    throw;
  }
  documents.CancelRange();
}

// The operation's totals and status are computed again; its positions are
// read again too, as renumbering the titles rewrote them behind the view.
void refresh_operation(TVDRTable& header, TVDRTable& positions) {
  header.Refresh();
  if (positions.State() == dsBrowse) positions.Refresh();
}

}  // namespace

void data::show_operation_totals(TDataSet& header, const Tgposarray& groups) {
  double netto = 0, ust = 0;
  for (size_t i = 0; i < groups.size(); ++i) {
    netto += groups[i].g;
    if (i >= 1 && i <= 12) ust += groups[i].u;
  }
  header.FieldByName("Gesamtnetto").SetAsFloat(netto);
  header.FieldByName("GesamtUst").SetAsFloat(ust);
  header.FieldByName("Gesamtbrutto").SetAsFloat(netto + ust);
}

bool TB1::temporary_article_wanted() {
  return MessageDlg(unknown_article_question, mtConfirmation, mbYesNo, 0) == mrYes;
}

TB1::position_article TB1::fill_position_article(side s, const std::string& a, double price) {
  TVDRTable& positions = this->*rules_of(s == side::sales).positions;
  const std::string master = data::article_master(a);
  // The article is looked up before anything is written: a temporary
  // article the user declines leaves the position as it stood.
  const bool master_known = C1->AST.FindKey({TVariant(master)});
  std::string varname;
  double vkpreis = 0, vorratswert = 0;
  const bool known = master_known && C1->AEICalculatedFields(a, varname, vkpreis, vorratswert);
  const bool asks = !known && (master_known || master != "0");
  if (asks && !temporary_article_wanted()) return {false, false, 0};
  data::edit_if_needed(positions);
  {
    data::flag_scope defaults(validiere);
    positions.FieldByName("Anzahl").SetAsFloat(1);
    positions.FieldByName("Rabatt").SetAsFloat(0);
    positions.FieldByName("Einheit").SetAsString("");
    positions.FieldByName("Bezeichnung").SetAsString(data::unknown_name);
    positions.FieldByName("LPreis").SetAsFloat(price);
    positions.FieldByName("EPreis").SetAsFloat(price);
    positions.FieldByName("Steuer").SetAsInteger(1);
    if (s == side::purchase) positions.FieldByName("Bestell").SetAsString("");
  }
  if (!known) return {false, true, 0};
  data::flag_scope article(validiere);
  positions.FieldByName("Einheit").SetAsString(C1->AST.FieldByName("Liefereinheit").AsString());
  positions.FieldByName("Bezeichnung").SetAsString(varname);
  positions.FieldByName("Steuer").SetAsInteger(C1->AST.FieldByName("Steuersatz").AsInteger());
  return {true, true, vkpreis};
}

void TB1::position_new_record(side s) {
  const side_rules& r = rules_of(s == side::sales);
  TVDRTable& positions = this->*r.positions;
  positions.FieldByName("UPos").SetAsString(A1 ? A1->*r.last_title : "");
  positions.FieldByName("UPosNr").SetAsInteger(A1 ? A1->*r.last_title_number : 0);
  positions.FieldByName("Artikel").SetAsString(std::string(data::no_article));
}

void TB1::position_article_changed(side s, TField& artikel) {
  const side_rules& r = rules_of(s == side::sales);
  if (this->*r.keinvalidieren) return;
  const std::string a = artikel.AsString();
  if (!(this->*r.set_article_data)(a)) Abort();
  if (a != data::no_article && A1) A1->post(r.article_taken);
}

// The purchase side prices at today's rate, the sales side at the rate of
// the position's first delivery.
double TB1::position_rate(side s, int code) {
  if (s == side::purchase) return C1->getUstSatz(Now(), code);
  return C1->getUstSatz(C1->VKgetLieferDatum(VK.FieldByName("Nr").AsInteger(), VKPOS.FieldByName("UPosNr").AsInteger(),
                                             VKPOS.FieldByName("Artikel").AsString()),
                        code);
}

void TB1::position_list_price_changed(side s, TField& lpreis) {
  if (validiere) return;
  const side_rules& r = rules_of(s == side::sales);
  TVDRTable& positions = this->*r.positions;
  const double rabatt = positions.FieldByName("Rabatt").AsFloat();
  if (lpreis.AsFloat() <= 0 || (r.list_price_needs_valid_discount && !valid_discount(rabatt))) Abort();
  data::flag_scope busy(validiere);
  data::edit_if_needed(positions);
  const double rate = position_rate(s, effective_code(*this, r, r.price_code));
  positions.FieldByName("EPreis").SetAsFloat(lpreis.AsFloat() / (1 + rate) * (1 - rabatt));
}

// The discount follows a typed net price; one above the list price gives a
// negative discount. A new position's list price is only the placeholder
// least_price: a discount against it would be absurd, so the list price
// follows the net price as for a list price of 0.
void TB1::position_net_price_changed(side s, TField& epreis) {
  if (validiere) return;
  const side_rules& r = rules_of(s == side::sales);
  if (epreis.AsFloat() < r.least_net_price) Abort();
  TVDRTable& positions = this->*r.positions;
  data::flag_scope busy(validiere);
  data::edit_if_needed(positions);
  const double rate = position_rate(s, effective_code(*this, r, r.price_code));
  TField& lpreis = positions.FieldByName("LPreis");
  if (lpreis.AsFloat() <= data::least_price * (1 + 1e-9)) lpreis.SetAsFloat((1 + rate) * epreis.AsFloat());
  if (lpreis.AsFloat() != 0)
    positions.FieldByName("Rabatt").SetAsFloat(1 - (1 + rate) * epreis.AsFloat() / lpreis.AsFloat());
}

void TB1::position_discount_changed(side s) {
  if (validiere) return;
  const side_rules& r = rules_of(s == side::sales);
  TVDRTable& positions = this->*r.positions;
  const double rabatt = positions.FieldByName("Rabatt").AsFloat();
  if (!valid_discount(rabatt)) Abort();
  data::flag_scope busy(validiere);
  data::edit_if_needed(positions);
  const double lpreis = positions.FieldByName("LPreis").AsFloat();
  if (lpreis == 0) return;
  const double rate = position_rate(s, effective_code(*this, r, r.discount_code));
  positions.FieldByName("EPreis").SetAsFloat(lpreis / (1 + rate) * (1 - rabatt));
  if (r.discount_taken && A1) A1->post(*r.discount_taken);
}

bool TB1::position_may_change(side s) {
  const side_rules& r = rules_of(s == side::sales);
  TVDRTable& header = this->*r.header;
  TVDRTable& positions = this->*r.positions;
  if ((A1 && A1->*r.sperreaufgehoben) || positions.State() == dsInsert) return true;
  if (header.FieldByName("Retoure").AsInteger() >= 1) {
    MessageDlg(return_operation_message, mtInformation, mbOK, 0);
    return false;
  }
  const int nr = header.FieldByName("Nr").AsInteger();
  const std::string artikel = positions.FieldByName("Artikel").AsString();
  const std::string upos = positions.FieldByName("UPos").AsString();
  const TVDRTable& returns_of = C1->*r.returns_of;
  for (int made = C1->WarRetoure(returns_of, nr); made != 0; made = C1->nextretoure(returns_of, nr)) {
    if (C1->IsRetourniert(returns_of, made, upos, artikel) <= 0) continue;
    MessageDlg(std::string(returned_position_message) + r.return_place + " Nr." +
                   std::to_string(made + C1->getOffset(r.return_offset)) + ".",
               mtInformation, mbOK, 0);
    return false;
  }
  double confirmed = 0, delivered = 0, invoiced = 0;
  const int flags = (C1->*r.check_documents)(positions.FieldByName("Nr").AsInteger(),
                                             positions.FieldByName("UPosNr").AsInteger(), artikel, confirmed,
                                             delivered, invoiced);
  const auto question = data::lock_question(flags);
  return !question || MessageDlg(std::string(*question), mtInformation, mbYesNo, 0) == mrYes;
}

void TB1::position_before_edit(side s) {
  const side_rules& r = rules_of(s == side::sales);
  if (!position_may_change(s)) Abort();
  if (A1) A1->*r.sperreaufgehoben = true;
  this->*r.altanzahl = (this->*r.positions).FieldByName("Anzahl").AsFloat();
  (C1->*r.speichern)((this->*r.header).FieldByName("Nr").AsInteger());
}

// The quantity has not been typed yet when the edit starts; the same
// correction runs again once the edit is posted (position_after_post).
void TB1::position_after_edit(side s) { correct_tracked_quantity(s); }

void TB1::correct_tracked_quantity(side s) {
  const side_rules& r = rules_of(s == side::sales);
  TVDRTable& positions = this->*r.positions;
  const double anzahl = positions.FieldByName("Anzahl").AsFloat();
  if (anzahl == this->*r.altanzahl) return;
  (C1->*r.correct_tracking)(positions.FieldByName("Nr").AsInteger(), positions.FieldByName("UPosNr").AsInteger(),
                            positions.FieldByName("Artikel").AsString(), this->*r.altanzahl, anzahl);
  this->*r.altanzahl = anzahl;
}

// The number comes from GETTEMP's auto-increment; its stock record and the
// variant rows it needs are written with it in one transaction.
void TB1::position_before_post(side s) {
  const side_rules& r = rules_of(s == side::sales);
  TVDRTable& positions = this->*r.positions;
  bereitsgeloescht = false;
  posting_edit_ = positions.State() == dsEdit;
  if (C1->IsArtikelInDatabase(positions.FieldByName("Artikel").AsString())) return;
  data::write_transaction transaction(C1->transaction_database());
  GETTEMP.Append();
  GETTEMP.Post();
  const std::string number = data::temporary_article_key(GETTEMP.FieldByName("Index").AsInteger());
  if (!C1->IsArtikelInDatabase(number)) {
    TVDRTable& stock = C1->AEI;
    stock.Append();
    stock.FieldByName("Artikelstamm").SetAsString(temporary_master);
    stock.FieldByName("Artikelnummer").SetAsString(number);
    stock.FieldByName("Lagerartikel").SetAsBoolean(false);
    stock.FieldByName("Preisliste").SetAsBoolean(false);
    stock.Post();
    int first = 0, second = 0;
    data::variant_numbers(number, first, second);
    if (!C1->AV1.FindKey({TVariant(temporary_master), TVariant(first)})) {
      C1->AV1.Append();
      C1->AV1.FieldByName("Artikelnummer").SetAsString(temporary_master);
      C1->AV1.FieldByName("Nummer").SetAsInteger(first);
      C1->AV1.FieldByName("Name").SetAsString(std::string(data::no_variant_name));
      C1->AV1.FieldByName("VK_Zuschlag").SetAsFloat(0);
      C1->AV1.Post();
    }
    if (!C1->AV2.FindKey({TVariant(temporary_master), TVariant(first), TVariant(second)})) {
      C1->AV2.Append();
      C1->AV2.FieldByName("Artikelnummer").SetAsString(temporary_master);
      C1->AV2.FieldByName("Var1Nummer").SetAsInteger(first);
      C1->AV2.FieldByName("Nummer").SetAsInteger(second);
      C1->AV2.FieldByName("Name").SetAsString(std::string(data::no_variant_name));
      C1->AV2.FieldByName("VK_Zuschlag").SetAsFloat(0);
      C1->AV2.Post();
    }
  }
  transaction.commit();
  if (positions.State() != dsEdit && positions.State() != dsInsert) positions.Edit();
  data::flag_scope system_write(this->*r.keinvalidieren);
  positions.FieldByName("Artikel").SetAsString(number);
}

void TB1::position_after_post(side s) {
  const side_rules& r = rules_of(s == side::sales);
  if (this->*r.ignore_after_post) return;
  if (posting_edit_) correct_tracked_quantity(s);
  posting_edit_ = false;
  TVDRTable& header = this->*r.header;
  TVDRTable& positions = this->*r.positions;
  const int nr = header.FieldByName("Nr").AsInteger();
  const std::string artikel = positions.FieldByName("Artikel").AsString();
  if (C1->IsArtikelInDatabase(artikel) &&
      (C1->*r.add_quantity)(nr, positions.FieldByName("Index").AsInteger(), positions.FieldByName("UPos").AsString(),
                            artikel, positions.FieldByName("Anzahl").AsFloat())) {
    positions.Delete();
    bereitsgeloescht = true;
  } else {
    (C1->*r.number_titles)(nr);
  }
  refresh_operation(header, positions);
}

// The tracking clean-up, the row itself and what follows it (the titles
// of the positions left renumbered, or the last one's documents) go in one
// transaction; the window hears of it once that is committed.
void TB1::position_before_delete(side s) {
  const side_rules& r = rules_of(s == side::sales);
  TVDRTable& positions = this->*r.positions;
  if (positions.IsEmpty()) Abort();
  if (bereitsgeloescht) {
    bereitsgeloescht = false;
    Abort();
  }
  if (positions.State() == dsInsert) {
    positions.Cancel();
    if (A1) (A1->*r.focus_after_delete)();
    Abort();
  }
  if (!position_may_change(s)) Abort();
  if (A1) A1->*r.sperreaufgehoben = true;
  const int nr = (this->*r.header).FieldByName("Nr").AsInteger();
  cascades_.begin(C1->transaction_database());
  (C1->*r.delete_tracking)(positions.FieldByName("Nr").AsInteger(), positions.FieldByName("UPosNr").AsInteger(),
                           positions.FieldByName("Artikel").AsString(), positions.FieldByName("Anzahl").AsFloat());
  (C1->*r.speichern)(nr);
  cascades_.once_gone([this, &r, nr] {
    if (!(this->*r.positions).IsEmpty()) {
      (C1->*r.number_titles)(nr);
      return;
    }
    for (TVDRTable TB1::*documents : r.documents) delete_documents_of(this->*documents, nr);
  });
}

void TB1::position_after_delete(side s) {
  const side_rules& r = rules_of(s == side::sales);
  refresh_operation(this->*r.header, this->*r.positions);
  if (A1) (A1->*r.focus_after_delete)();
}

// The whole cascade and the header's own delete run in one transaction: a
// failure part-way leaves the operation, its positions, documents, tracking
// and return row as they were.
void TB1::operation_before_delete(side s) {
  const side_rules& r = rules_of(s == side::sales);
  TVDRTable& header = this->*r.header;
  const int nr = header.FieldByName("Nr").AsInteger();
  const int retoure = header.FieldByName("Retoure").AsInteger();
  cascades_.begin(C1->transaction_database());
  (C1->*r.clean_tracking)(nr);
  {
    lock_lifted no_questions(r.sperreaufgehoben);
    deleteconnected(this->*r.header_source);
    for (TVDRTable TB1::*documents : r.documents) delete_documents_of(this->*documents, nr);
  }
  TVDRTable& origin = this->*r.origin_returns;
  if (retoure >= 1 && origin.Active() && origin.FindKey({TVariant(retoure)})) origin.Delete();
}
