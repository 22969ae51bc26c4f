// TB1's rules of payments received, invoices, dunning rows, payment-file
// runs, booking lists and the coded fields of payments and countries.

#include <cmath>
#include <iterator>
#include <memory>
#include <set>
#include <string>

#include "app/data/B1_.h"
#include "app/data/B1_Ereignisse.h"
#include "app/data/C1_.h"
#include "app/data/CompanyData.h"
#include "app/data/PaymentCodes.h"
#include "engine/access/VDRQuery.h"
#include "platform/db/Field.h"
#include "platform/rtl/DateTime.h"

namespace {

// TC1::getDTAart of a run of direct debits: its items stand for payments
// received, those of the other runs for supplier payments.
constexpr int debit_run_kind = 5;

// A dunning row's stages, highest first: the kind shown, its amount and
// its date.
struct dunning_stage {
  int mahnart;
  const char* amount;
  const char* date;
};
constexpr dunning_stage dunning_stages_highest_first[] = {
    {4, "MBbetr", "MBdat"}, {3, "2Mbetr", "2Mdat"}, {2, "1Mbetr", "1Mdat"}, {1, "Ebetr", "Edat"}};

constexpr int smallint_max = 32767;

const data::text_events payment_events[] = {
    {&TB1::VKZST, "Art", &TB1::VKZSTArtGetText, &TB1::VKZSTArtSetText},
    {&TB1::MAHN, "Mahnart", &TB1::MAHNMahnartGetText, nullptr},
    {&TB1::DZL, "Art", &TB1::DZLArtGetText, nullptr},
    {&TB1::IL, "Status", &TB1::ILSTATUSGetText, &TB1::ILSTATUSSetText},
    {&TB1::ITXT, "Name", &TB1::ITXTNameGetText, &TB1::ITXTNameSetText},
};

std::string bank_name(int setting) { return C1->geteinstellungstr(setting, 0, Date()); }

// The tables of TC1 whose rows a booking-list line refers to, by the
// line's kind 1 to 7.
constexpr TVDRTable TC1::*booked_vouchers[] = {&TC1::VKRECH, &TC1::EKRECH, &TC1::VKZST,  &TC1::EKZ,
                                               &TC1::L_S,    &TC1::L_V,    &TC1::DINV_ST};

// Null for an unknown kind.
TVDRTable* booked_voucher_table(int art) {
  if (art < 1 || art > static_cast<int>(std::size(booked_vouchers))) return nullptr;
  return &(C1->*booked_vouchers[art - 1]);
}

// Invoices are found by their number alone, whatever operation they
// belong to, so no key index has to be switched. False when no row has
// that number.
bool edit_row_numbered(TVDRTable& table, int nr) {
  if (!table.Locate("Nr", TVariant(nr), {})) return false;
  table.Edit();
  return true;
}

// The payment can be exported in a new run. Only the run or list that
// flagged it frees it: a later run or list that paid it keeps its flag, or
// the payment would go to the bank a second time.
bool clear_exported(TVDRTable& payments, int nr, const std::string& run) {
  if (!payments.Locate("Nr", TVariant(nr), {})) return false;
  if (payments.FieldByName("Exported").AsString() != run) return false;
  payments.Edit();
  payments.FieldByName("Exported").Clear();
  payments.Post();
  return true;
}

}  // namespace

void TB1::install_payment_events() {
  data::connect_text_events(*this, payment_events);
  VKZST.OnNewRecord = [this](TDataSet& d) { VKZSTNewRecord(d); };
  VKZST.AfterPost = [this](TDataSet& d) { VKZSTAfterPost(d); };
  VKRECH.BeforeDelete = [this](TDataSet& d) { VKRECHBeforeDelete(d); };
  EKRECH.BeforeDelete = [this](TDataSet& d) { EKRECHBeforeDelete(d); };
  MAHN.OnCalcFields = [this](TDataSet& d) { MAHNCalcFields(d); };
  DTA_ST.BeforeDelete = [this](TDataSet& d) { DTA_STBeforeDelete(d); };
  DSE_ST.BeforeDelete = [this](TDataSet& d) { DSE_STBeforeDelete(d); };
  DZL_ST.BeforeDelete = [this](TDataSet& d) { DZL_STBeforeDelete(d); };
  DTA.BeforeDelete = [this](TDataSet& d) { DTABeforeDelete(d); };
  DSE.BeforeDelete = [this](TDataSet& d) { DSEBeforeDelete(d); };
  DZL.BeforeDelete = [this](TDataSet& d) { DZLBeforeDelete(d); };
  DZL.OnCalcFields = [this](TDataSet& d) { DZLCalcFields(d); };
  DPN_ST.BeforeDelete = [this](TDataSet& d) { DPN_STBeforeDelete(d); };
  DPN.BeforeDelete = [this](TDataSet& d) { DPNBeforeDelete(d); };
  DPN.AfterDelete = [this](TDataSet& d) { DPNAfterDelete(d); };
}

// The number follows the greatest stored one, whatever the table shows.
void TB1::VKZSTNewRecord(TDataSet&) {
  const auto query = data::company_query("SELECT MAX(Nr) FROM vkzst");
  query->Open();
  const bool none = query->Eof() || query->Fields()[0].IsNull();
  VKZST.FieldByName("Nr").SetAsInteger(none ? 1 : query->Fields()[0].AsInteger() + 1);
  VKZST.FieldByName("Datum").SetAsDateTime(Now());
}

void TB1::VKZSTAfterPost(TDataSet&) {
  if (VKZST.FieldByName("Betrag").AsFloat() == 0) VKZST.Delete();
}

void TB1::VKZSTArtGetText(TField& Sender, std::string& Text, bool) {
  Text = Sender.IsNull() ? std::string()
                         : data::payment_kind_text(Sender.AsInteger(), bank_name(data::first_bank_name_setting),
                                                   bank_name(data::second_bank_name_setting));
}

void TB1::VKZSTArtSetText(TField& Sender, const std::string& Text) {
  if (const auto code = data::payment_kind_entry(Text, bank_name(data::first_bank_name_setting),
                                                 bank_name(data::second_bank_name_setting)))
    Sender.SetAsInteger(*code);
}

void TB1::VKRECHBeforeDelete(TDataSet&) {
  cascades_.begin(C1->transaction_database());
  if (C1->VK.FindKey({TVariant(VKRECH.FieldByName("Vorgang").AsInteger())}))
    C1->addsaldo(C1->VK.FieldByName("Kunde").AsInteger(), VKRECH.FieldByName("Forderung").AsFloat());
  deleteconnected(VKRECHsource);
}

void TB1::EKRECHBeforeDelete(TDataSet&) {
  const int nr = EKRECH.FieldByName("Nr").AsInteger();
  cascades_.begin(C1->transaction_database());
  deleteconnected(EKRECHsource);
  C1->deleteekz(nr);
}

void TB1::MAHNCalcFields(TDataSet&) {
  if (openInProcess) return;
  MAHN.FieldByName("Kundenname").SetAsString(C1->getkundenname(MAHN.FieldByName("Kunde").AsInteger()));
  // A row without a valid overdue date shows 0 days rather than the days
  // since the calendar's day 0.
  const TField& verzug = MAHN.FieldByName("Verzug");
  const double tage = verzug.IsNull() ? 0 : std::floor(Date()) - std::floor(verzug.AsDateTime());
  MAHN.FieldByName("Tage").SetAsInteger(std::fabs(tage) > smallint_max ? 0 : static_cast<int>(tage));
  for (const dunning_stage& stage : dunning_stages_highest_first) {
    const double betrag = MAHN.FieldByName(stage.amount).AsFloat();
    if (betrag <= 0) continue;
    MAHN.FieldByName("Mahnart").SetAsInteger(stage.mahnart);
    MAHN.FieldByName("Mahnbetrag").SetAsFloat(betrag);
    const TDateTime datum = MAHN.FieldByName(stage.date).AsDateTime();
    MAHN.FieldByName("mahndatum").SetAsDateTime(datum > 0 ? datum : Now());
    return;
  }
}

void TB1::MAHNMahnartGetText(TField& Sender, std::string& Text, bool) {
  Text = Sender.IsNull() ? std::string() : data::label_of(data::dunning_stages, Sender.AsInteger());
}

// What the item table shows goes: a DTAUS run's items, or the cheques and
// due payments the form has narrowed the table to.
void TB1::DTA_STBeforeDelete(TDataSet&) {
  cascades_.begin(C1->transaction_database());
  data::delete_all(DTA);
}

void TB1::DSE_STBeforeDelete(TDataSet&) {
  cascades_.begin(C1->transaction_database());
  data::delete_all(DSE);
}

void TB1::DZL_STBeforeDelete(TDataSet&) {
  cascades_.begin(C1->transaction_database());
  data::delete_all(DZL);
}

void TB1::DTABeforeDelete(TDataSet&) {
  const std::string run = DTA.FieldByName("Nummer").AsString();
  TVDRTable& payments = C1->getDTAart(run) == debit_run_kind ? C1->VKZST : C1->EKZ;
  if (clear_exported(payments, DTA.FieldByName("Referenz").AsInteger(), run)) refresh(payments.TableName());
}

void TB1::DSEBeforeDelete(TDataSet&) {
  if (clear_exported(C1->VKZST, DSE.FieldByName("Referenz").AsInteger(), DSE.FieldByName("Nummer").AsString()))
    refresh(C1->VKZST.TableName());
}

void TB1::DZLBeforeDelete(TDataSet&) {
  if (clear_exported(C1->EKZ, DZL.FieldByName("Referenz").AsInteger(), DZL.FieldByName("Nummer").AsString()))
    refresh(C1->EKZ.TableName());
}

void TB1::DZLCalcFields(TDataSet&) {
  DZL.FieldByName("Empf").SetAsString(
      C1->getinhaber(DZL.FieldByName("FiBu").AsInteger(), DZL.FieldByName("Konto").AsString()));
}

void TB1::DZLArtGetText(TField& Sender, std::string& Text, bool) {
  Text = Sender.IsNull() ? std::string()
                         : data::due_payment_kind_text(Sender.AsInteger(), bank_name(data::first_bank_name_setting),
                                                       bank_name(data::second_bank_name_setting));
}

// Every voucher the list booked can go into a later list; the list's
// lines go with it, and the tables showing those vouchers are refreshed
// once the list is gone.
void TB1::DPN_STBeforeDelete(TDataSet&) {
  auto changed = std::make_shared<std::set<std::string>>();
  cascades_.begin(C1->transaction_database(), [this, changed] {
    for (const std::string& table : *changed) refresh(table);
  });
  data::flag_scope system_deletes(automatik);
  while (!DPN.IsEmpty()) {
    DPN.First();
    TVDRTable* vouchers = booked_voucher_table(DPN.FieldByName("Art").AsInteger());
    if (vouchers && edit_row_numbered(*vouchers, DPN.FieldByName("Referenz").AsInteger())) {
      vouchers->FieldByName("PN").SetAsInteger(0);
      vouchers->Post();
      changed->insert(vouchers->TableName());
    }
    DPN.Delete();
  }
}

void TB1::DPNBeforeDelete(TDataSet&) {
  dpn_list_ = DPN.FieldByName("Nummer").AsInteger();
  if (!automatik) DPNgeloescht = DPN.FieldByName("Beleg").AsInteger();
}

void TB1::DPNAfterDelete(TDataSet&) { C1->DPNnumerieren(dpn_list_, DPNgeloescht); }

void TB1::ILSTATUSGetText(TField& Sender, std::string& Text, bool) {
  Text = Sender.IsNull() ? std::string() : data::label_of(data::country_states, Sender.AsInteger());
}

void TB1::ILSTATUSSetText(TField& Sender, const std::string& Text) {
  Sender.SetAsInteger(data::country_state_entry(Text));
}

void TB1::ITXTNameGetText(TField& Sender, std::string& Text, bool) { Text = data::mail_block_text(Sender.AsString()); }

void TB1::ITXTNameSetText(TField& Sender, const std::string& Text) { Sender.SetAsString(data::mail_block_entry(Text)); }
