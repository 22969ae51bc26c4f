/*
 * Finds a sales invoice by its shown number, displays it with its payments, and opens the payment
 * receipt for the current operation's customer. A typed number loses its offset before the query;
 * the operation number gains its own offset when it is shown or handed back. The invoice row leads
 * to the operation, which gives the customer, and the invoice's nr leads to the payments; all of
 * it goes to zeige_rechnung as text.
 */
#include "app/mainwindow/O1_.h"

#include <memory>

#include "app/data/B1_.h"
#include "app/data/C1_.h"
#include "app/data/CompanyData.h"
#include "app/mainwindow/Formulare.h"
#include "app/mainwindow/O2_.h"
#include "engine/access/VDRQuery.h"
#include "engine/sql/parse/VDRSQLQuote.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Format.h"

namespace {

// Shown operation numbers carry this offset, shown invoice numbers the
// other one.
constexpr int kOperationOffset = 75;
constexpr int kInvoiceOffset = 73;
// The settings that name the two banks of the payment kinds 1 and 2.
constexpr int kBank1Setting = 12;
constexpr int kBank2Setting = 17;

const mainwindow::vorgangsauswahl::seite kVerkauf{"O1",         true,      "Vorgang", "Kunde", "idxKundeNr",
                                                  "Kunde",      "Auftrag", "",        "KName1", "KName2"};

// The bank names are asked for with today's date, not the payment's. A kind outside 1 to 7 gives
// an empty cell.
std::string zahlungsart(int art) {
  switch (art) {
    case 1: return C1->geteinstellungstr(kBank1Setting, 0, Date());
    case 2: return C1->geteinstellungstr(kBank2Setting, 0, Date());
    case 3: return "Kasse";
    case 4: return "Scheck";
    case 5: return "Lastschrift";
    case 6: return "Verrechnung";
    case 7: return "Kreditkarte";
    default: return "";
  }
}

}  // namespace

// The button is both a member here and a child of the base's Panel1. Members are destroyed before
// the base, so the button has left the panel before the panel deletes its children.
TO1::TO1() : vorgangsauswahl(kVerkauf, std::make_unique<TO2>()), Zahlungseingang(&Panel1) {
  Zahlungseingang.setText("Zahlungseingang");
  connect(&Zahlungseingang, &QPushButton::clicked, this, [this] { ui::guarded([this] { ZahlungseingangClick(); }); });
}

void TO1::layout_search_row() {
  // The base places Edit2 first, because the button's position is measured from it.
  vorgangsauswahl::layout_search_row();
  Zahlungseingang.setGeometry(Edit2.geometry().right() + 8, 4, 110, 24);
}

void TO1::rechnung_suchen(const std::string& text) {
  int shown = 0;
  if (!TryStrToInt(text, shown)) return;
  // With an invoice offset of 1000, a typed 1042 looks for nr 42.
  const auto invoice = data::company_query("SELECT vorgang, nr, datum, forderung, faellig, bezahlt FROM VKRECH WHERE nr=" +
                                           vdr::sql_integer_literal(shown - C1->getOffset(kInvoiceOffset)));
  invoice->Open();
  if (invoice->Eof()) return;
  const TFields& f = invoice->Fields();
  const int vorgang = f[0].AsInteger();
  const int nr = f[1].AsInteger();
  const TDateTime datum = f[2].AsDateTime();
  // FindKey moves the shared table C1->VK to the invoice's operation. If there is none, customer 0
  // is shown.
  const int kunde = C1->VK.FindKey({TVariant(vorgang)}) ? C1->VK.FieldByName("Kunde").AsInteger() : 0;
  const mainwindow::rechnungsanzeige::zeilen rechnung{{f[2].DisplayText(), betrag(f[3].AsFloat(), datum), f[4].DisplayText(),
                                           betrag(f[5].AsFloat(), datum), std::to_string(kunde),
                                           C1->getkundenname(kunde)}};
  const auto payments = data::company_query(
      "select a.betraggezahlt, a.betragskonto, a.betragangerechnet, b.datum, b.art, b.beleg from vkz a, vkzst b "
      "where ((a.rechnung=" +
      vdr::sql_integer_literal(nr) + ") and (a.nr=b.nr))");
  payments->Open();
  mainwindow::rechnungsanzeige::zeilen zahlungen;
  for (; !payments->Eof(); payments->Next()) {
    const TFields& p = payments->Fields();
    const TDateTime am = p[3].AsDateTime();
    // The cells follow the column titles of TO2, not the order of the select. The three amounts go
    // to betrag with the payment's own date, while the invoice amounts use the invoice date.
    zahlungen.push_back({p[3].DisplayText(), zahlungsart(p[4].AsInteger()), p[5].AsString(), betrag(p[0].AsFloat(), am),
                         betrag(p[1].AsFloat(), am), betrag(p[2].AsFloat(), am)});
  }
  zeige_rechnung(vorgang, "Rechnung Nr. " + std::to_string(shown) + "/" + std::to_string(vorgang + C1->getOffset(kOperationOffset)),
                 rechnung, zahlungen);
}

int TO1::ok_nummer() const { return vorgaenge().FieldByName("Nr").AsInteger() + C1->getOffset(kOperationOffset); }

void TO1::ZahlungseingangClick() {
  const TVDRTable& table = vorgaenge();
  if (table.FieldByName("Nr").AsInteger() < 1) return;
  std::unique_ptr<mainwindow::zahlungseingang_formular> form =
      mainwindow::erzeuge_formular<mainwindow::zahlungseingang_formular>(mainwindow::kTZahlungseingang);
  if (!form) return;
  // The customer must be set before ShowModal, which returns only when the form is closed.
  form->startkunde = table.FieldByName("Kunde").AsInteger();
  form->fenster().ShowModal();
}
