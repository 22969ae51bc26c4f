// TB1's rules of stock-voucher headers, returns, letters and the shipping
// and payment methods.

#include "app/data/B1_.h"
#include "app/data/C1_.h"
#include "app/data/MainWindowPort.h"
#include "app/data/StockVoucherFormPort.h"
#include "platform/db/Field.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/StringList.h"
#include "platform/ui/Dialogs.h"

namespace {

using entered_lines = data::stock_voucher_form_port::entered_lines;

// The main window sets the tag of the sales returns when it cancels a sale
// as a whole: the return then carries the shipping costs back too.
constexpr int whole_sale_cancelled_tag = 10;
// The print defaults of letters.
constexpr int letter_print_kind = 87;
constexpr const char* exported_voucher_message = "Beleg wurde bereits gebucht!";

// One kind of stock voucher: its header, the source its lines hang off,
// its numbering and the booking routine that takes its lines back.
struct voucher_kind {
  TVDRTable TB1::*header;
  TDataSource TB1::*lines;
  int (TC1::*next_number)();
  void (*take_back)(TC1& company, int nr);
  // A conversion has a second entry table, the lines it produces.
  bool produces;
};

const voucher_kind production_to_stock{&TB1::P_L, &TB1::P_Lsource, &TC1::GetNextP_LNr,
                                       [](TC1& c, int nr) { c.PLaktualisiereLager(nr, false, nullptr); }, false};
const voucher_kind stock_to_production{&TB1::L_P, &TB1::L_Psource, &TC1::GetNextL_PNr,
                                       [](TC1& c, int nr) { c.LPaktualisiereLager(nr, false); }, false};
const voucher_kind shrinkage{&TB1::L_S, &TB1::L_Ssource, &TC1::GetNextL_SNr,
                             [](TC1& c, int nr) { c.LSaktualisiereLager(nr, false); }, false};
const voucher_kind consumption{&TB1::L_V, &TB1::L_Vsource, &TC1::GetNextL_VNr,
                               [](TC1& c, int nr) { c.LVaktualisiereLager(nr, false); }, false};
const voucher_kind conversion{&TB1::UMW, &TB1::UMWsource, &TC1::GetNextUMWNr,
                              [](TC1& c, int nr) { c.UMWaktualisiereLager(nr, false); }, true};

void number_voucher(TB1& module, const voucher_kind& kind) {
  TVDRTable& header = module.*kind.header;
  header.FieldByName("Datum").SetAsDateTime(Now());
  header.FieldByName("Nr").SetAsInteger((C1->*kind.next_number)());
}

// The lines refer to the header, so it is stored before any is entered.
void post_at_once(TDataSet& header) {
  if (header.State() == dsEdit || header.State() == dsInsert) header.Post();
}

// Stock, stored lines and the header change together or not at all. The
// form's unsaved lines are emptied only once the voucher is gone, so that
// a failed deletion leaves the user's entries too.
void delete_voucher(TB1& module, data::cascade_deletes& cascades, const voucher_kind& kind) {
  TVDRTable& header = module.*kind.header;
  // A voucher handed to the bookkeeping in a booking list stays, as a
  // booked stock-taking does.
  if (const TField* pn = header.FindField("PN"); pn != nullptr && pn->AsInteger() > 0) {
    MessageDlg(exported_voucher_message, mtError, mbOK, 0);
    Abort();
  }
  cascades.begin(C1->transaction_database(), [produces = kind.produces] {
    if (!PL) return;
    PL->empty(entered_lines::TMP_PL);
    if (produces) PL->empty(entered_lines::TMP_PL2);
  });
  kind.take_back(*C1, header.FieldByName("Nr").AsInteger());
  module.deleteconnected(module.*kind.lines);
}

// The operation made for the return goes into VgNeu; without a returned
// quantity the row is dropped and the returns entry stays open for input.
void post_return(TVDRTable& returns, bool of_sale) {
  if (!A1) return;
  if (!A1->checktmp_ret()) {
    returns.Cancel();
    Abort();
  }
  TStringList lines;
  A1->getTMP_RETsl(lines);
  const int nr = returns.FieldByName("Nr").AsInteger();
  const int vorgang = returns.FieldByName("Vorgang").AsInteger();
  const std::string fremdnr = returns.FieldByName("Fremdnr").AsString();
  const TDateTime datum = returns.FieldByName("Datum").AsDateTime();
  const int neu = of_sale ? C1->addVKRET(nr, vorgang, fremdnr, returns.Tag() == whole_sale_cancelled_tag, datum, &lines)
                          : C1->addEKRET(nr, vorgang, fremdnr, datum, &lines);
  returns.FieldByName("VgNeu").SetAsInteger(neu);
}

}  // namespace

void TB1::install_voucher_events() {
  P_L.OnNewRecord = [this](TDataSet& d) { P_LNewRecord(d); };
  L_P.OnNewRecord = [this](TDataSet& d) { L_PNewRecord(d); };
  L_S.OnNewRecord = [this](TDataSet& d) { L_SNewRecord(d); };
  L_V.OnNewRecord = [this](TDataSet& d) { L_VNewRecord(d); };
  UMW.OnNewRecord = [this](TDataSet& d) { UMWNewRecord(d); };
  P_L.AfterInsert = [this](TDataSet& d) { P_LAfterInsert(d); };
  L_P.AfterInsert = [this](TDataSet& d) { L_PAfterInsert(d); };
  L_S.AfterInsert = [this](TDataSet& d) { L_SAfterInsert(d); };
  L_V.AfterInsert = [this](TDataSet& d) { L_VAfterInsert(d); };
  UMW.AfterInsert = [this](TDataSet& d) { UMWAfterInsert(d); };
  P_L.BeforeDelete = [this](TDataSet& d) { P_LBeforeDelete(d); };
  L_P.BeforeDelete = [this](TDataSet& d) { L_PBeforeDelete(d); };
  L_S.BeforeDelete = [this](TDataSet& d) { L_SBeforeDelete(d); };
  L_V.BeforeDelete = [this](TDataSet& d) { L_VBeforeDelete(d); };
  UMW.BeforeDelete = [this](TDataSet& d) { UMWBeforeDelete(d); };
  VKRET.BeforePost = [this](TDataSet& d) { VKRETBeforePost(d); };
  EKRET.BeforePost = [this](TDataSet& d) { EKRETBeforePost(d); };
  SBR.OnNewRecord = [this](TDataSet& d) { SBRNewRecord(d); };
  IVA.OnNewRecord = [this](TDataSet& d) { IVANewRecord(d); };
  IZA.OnNewRecord = [this](TDataSet& d) { IZANewRecord(d); };
}

void TB1::P_LNewRecord(TDataSet&) { number_voucher(*this, production_to_stock); }
void TB1::L_PNewRecord(TDataSet&) { number_voucher(*this, stock_to_production); }
void TB1::L_VNewRecord(TDataSet&) { number_voucher(*this, consumption); }
void TB1::UMWNewRecord(TDataSet&) { number_voucher(*this, conversion); }

void TB1::L_SNewRecord(TDataSet&) {
  number_voucher(*this, shrinkage);
  L_S.FieldByName("Kunde").SetAsInteger(0);
}

void TB1::P_LAfterInsert(TDataSet& DataSet) { post_at_once(DataSet); }
void TB1::L_PAfterInsert(TDataSet& DataSet) { post_at_once(DataSet); }
void TB1::L_SAfterInsert(TDataSet& DataSet) { post_at_once(DataSet); }
void TB1::L_VAfterInsert(TDataSet& DataSet) { post_at_once(DataSet); }
void TB1::UMWAfterInsert(TDataSet& DataSet) { post_at_once(DataSet); }

void TB1::P_LBeforeDelete(TDataSet&) { delete_voucher(*this, cascades_, production_to_stock); }
void TB1::L_PBeforeDelete(TDataSet&) { delete_voucher(*this, cascades_, stock_to_production); }
void TB1::L_SBeforeDelete(TDataSet&) { delete_voucher(*this, cascades_, shrinkage); }
void TB1::L_VBeforeDelete(TDataSet&) { delete_voucher(*this, cascades_, consumption); }
void TB1::UMWBeforeDelete(TDataSet&) { delete_voucher(*this, cascades_, conversion); }

void TB1::VKRETBeforePost(TDataSet&) { post_return(VKRET, true); }
void TB1::EKRETBeforePost(TDataSet&) { post_return(EKRET, false); }

void TB1::SBRNewRecord(TDataSet&) {
  SBR.FieldByName("Datum").SetAsDateTime(Now());
  int eroeffnung = 0, schluss = 0, anlage = 0, positionen = 0, formular = 0, kopien = 0, offset = 0;
  C1->getStandard(letter_print_kind, eroeffnung, schluss, anlage, positionen, formular, kopien, offset);
  SBR.FieldByName("Positionen").SetAsInteger(positionen);
  SBR.FieldByName("Formular").SetAsInteger(formular);
}

void TB1::IVANewRecord(TDataSet&) { IVA.FieldByName("USt-Berechnung").SetAsBoolean(true); }

void TB1::IZANewRecord(TDataSet&) {
  for (const char* flag : {"EinzugWM", "Einzug", "Bar", "Scheck", "Kreditkarte"})
    IZA.FieldByName(flag).SetAsBoolean(false);
}
