/*
 * Finds a purchase invoice by the supplier's own number and displays it with its payments. The
 * invoice row leads to the purchase operation, which gives the supplier, and its internal nr leads
 * to the payments in ekz. Purchase numbers are used as stored, without an offset.
 */
#include "app/mainwindow/R1_.h"

#include <algorithm>
#include <memory>

#include "app/data/B1_.h"
#include "app/data/C1_.h"
#include "app/data/CompanyData.h"
#include "app/mainwindow/R2_.h"
#include "engine/access/VDRQuery.h"
#include "engine/sql/parse/VDRSQLQuote.h"
#include "platform/rtl/Format.h"

namespace {

const mainwindow::vorgangsauswahl::seite kEinkauf{"R1",         false, "Bestellung", "Lieferant", "idxLieferantNr",
                                                  "Lieferant",  "Nr",  "Bestellung", "LName1",    "LName2"};

constexpr int kOkRightMargin = 8;
constexpr int kOkAfterSearch = 4;

}  // namespace

TR1::TR1() : vorgangsauswahl(kEinkauf, std::make_unique<TR2>()) {}

void TR1::FormShow() {
  // Rereads the operations at each showing; without B1 or with a closed table the dialog opens as
  // it is.
  if (B1 != nullptr && B1->EK.Active()) B1->EK.Refresh();
}

void TR1::layout_search_row() {
  vorgangsauswahl::layout_search_row();
  // "OK" keeps to the right edge, but never over the invoice search field.
  const int left = std::max(Panel1.width() - kOkRightMargin - OKButton.width(),
                            Edit2.geometry().right() + 1 + kOkAfterSearch);
  // With a panel of 500 and a button of 75, left is 417. If the search field's right() is 450, 450
  // + 1 + 4 = 455 wins; the 1 is there because right() names the last pixel inside.
  Panel2.setGeometry(left, 0, OKButton.width(), Panel1.height());
  OKButton.move(0, OKButton.y());
}

void TR1::rechnung_suchen(const std::string& text) {
  if (text.empty()) return;
  // The supplier's number is text and must match as a whole. Only the first row found is shown.
  const auto invoice = data::company_query(
      "SELECT vorgang, nr, datum, forderung, faellig, bezahlt, rechnung FROM EKRECH WHERE rechnung =" +
      vdr::sql_string_literal(text));
  invoice->Open();
  if (invoice->Eof()) return;
  const TFields& f = invoice->Fields();
  const int vorgang = f[0].AsInteger();
  const int nr = f[1].AsInteger();
  const TDateTime datum = f[2].AsDateTime();
  const int lieferant = C1->EK.FindKey({TVariant(vorgang)}) ? C1->EK.FieldByName("Lieferant").AsInteger() : 0;
  const mainwindow::rechnungsanzeige::zeilen rechnung{{f[2].DisplayText(), betrag(f[3].AsFloat(), datum), f[4].DisplayText(),
                                           betrag(f[5].AsFloat(), datum), std::to_string(lieferant),
                                           C1->getkundenname(lieferant)}};
  // Payments refer to the internal nr, not to the supplier's number that was typed.
  const auto payments = data::company_query("select datum, art, forderung, skonto, zahlung from ekz where (rechnung=" +
                                            vdr::sql_integer_literal(nr) + ")");
  payments->Open();
  mainwindow::rechnungsanzeige::zeilen zahlungen;
  for (; !payments->Eof(); payments->Next()) {
    const TFields& p = payments->Fields();
    const TDateTime am = p[0].AsDateTime();
    // The cells follow the titles of TR2, so zahlung, skonto and forderung fill the last three
    // columns in that order.
    zahlungen.push_back({p[0].DisplayText(), p[1].AsString(), betrag(p[4].AsFloat(), am), betrag(p[3].AsFloat(), am),
                         betrag(p[2].AsFloat(), am)});
  }
  zeige_rechnung(vorgang, "Rechnung Nr. " + text, rechnung, zahlungen);
}

int TR1::ok_nummer() const { return vorgaenge().FieldByName("Nr").AsInteger(); }
