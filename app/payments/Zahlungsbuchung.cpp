/*
 * Turns a payment held in memory into changes to the company's tables. Head and allocation rows
 * are rewritten outright, while invoice paid amounts and the payer's balance are only moved by
 * differences, so the gebucht values handed in must match what is booked at that moment. Creating
 * a payment writes its rows without booking them; cancelling builds a negated payment and passes
 * it to the ordinary save. The writing routines open a transaction, commit and then refresh the
 * views. They share the table cursors of TC1, and a FindKey in one helper moves the record another
 * may have been reading.
 */
#include "app/payments/Zahlungsbuchung.h"

#include <cmath>
#include <optional>
#include <vector>

#include "app/data/C1_.h"
#include "app/data/CompanyData.h"
#include "app/data/WriteTransaction.h"
#include "engine/access/VDRQuery.h"
#include "engine/sql/parse/VDRSQLQuote.h"

namespace payments {

namespace {

// Amounts within this are equal.
constexpr double gleich_toleranz = 0.004;
// A partly paid invoice makes the payer's partly paid invoices listed only
// when one of them is open by more than this; each is then listed from
// listed_open on.
constexpr double partly_paid_open = 0.09;
constexpr double listed_open = 0.009;
// Allocation rows of less weight are not taken back.
constexpr double least_credit = 0.01;
// A dunning item counts as met when the credit reaches its demand less this.
constexpr double dunning_margin = 0.01;

std::string zahl(int value) { return vdr::sql_integer_literal(value); }
std::string betrag(double value) { return vdr::sql_float_literal(value); }
// The tolerance lies below half a hundredth: 10.00 and 10.003 are equal, 10.00 and 10.01 are not.
bool gleich(double a, double b) { return std::fabs(a - b) < gleich_toleranz; }

void ausfuehren(const std::string& sql) { data::company_query(sql)->ExecSQL(); }

// The operation of a stored invoice number, when exactly one holds it.
std::optional<int> vorgang_von(int rechnung) {
  // DISTINCT lets several rows of one number count once as long as they share the operation; a
  // second result row means two operations use the number, and the lookup gives up rather than
  // pick one.
  const auto query = data::company_query("SELECT DISTINCT vorgang FROM vkrech WHERE nr=" + zahl(rechnung));
  query->Open();
  if (query->Eof()) return std::nullopt;
  const int vorgang = query->Fields()[0].AsInteger();
  query->Next();
  if (!query->Eof()) return std::nullopt;
  return vorgang;
}

// Positions VKRECH on the invoice; false when it cannot be found.
bool rechnung_finden(TC1& c1, int rechnung) {
  // The VKRECH key is the pair of operation and number, so the operation has to be looked up
  // first. On success the cursor stays on the invoice, which the caller's Edit relies on.
  const std::optional<int> vorgang = vorgang_von(rechnung);
  return vorgang && c1.VKRECH.FindKey({TVariant(*vorgang), TVariant(rechnung)});
}

// Writes only when the invoice has a dunning item that is marked settled; with no item, or one
// still open, nothing is changed. FindKey must come first because the field is read from the
// record it finds.
void mahnung_offen(TC1& c1, int rechnung) {
  if (!c1.MAHN.FindKey({TVariant(rechnung)}) || !c1.MAHN.FieldByName("Erledigt").AsBoolean()) return;
  c1.MAHN.Edit();
  c1.MAHN.FieldByName("Erledigt").SetAsBoolean(false);
  c1.MAHN.Post();
}

// Moves the invoice's paid amount by delta; an invoice now short of its
// claim has its dunning item due again.
void bezahlt_aendern(TC1& c1, int rechnung, double delta) {
  if (!rechnung_finden(c1, rechnung)) return;
  c1.VKRECH.Edit();
  double bezahlt = c1.VKRECH.FieldByName("Bezahlt").AsFloat() + delta;
  const double forderung = c1.VKRECH.FieldByName("Forderung").AsFloat();
  // Snapping to the claim keeps rounding remainders from building up: with a claim of 100 and
  // 99.997 paid, exactly 100 is stored, and the dunning item is left alone below.
  if (gleich(bezahlt, forderung)) bezahlt = forderung;
  c1.VKRECH.FieldByName("Bezahlt").SetAsFloat(bezahlt);
  c1.VKRECH.Post();
  if (!gleich(forderung, bezahlt)) mahnung_offen(c1, rechnung);
}

// Only appends, so a caller replacing an allocation has to delete the payment's old rows first.
// The paid amounts and the balance are not touched here.
void zuordnung_anhaengen(TC1& c1, int nr, int rechnung, double gezahlt, double skonto, double angerechnet) {
  c1.VKZ.Append();
  c1.VKZ.FieldByName("Nr").SetAsInteger(nr);
  c1.VKZ.FieldByName("Rechnung").SetAsInteger(rechnung);
  c1.VKZ.FieldByName("Betraggezahlt").SetAsFloat(gezahlt);
  c1.VKZ.FieldByName("Betragskonto").SetAsFloat(skonto);
  c1.VKZ.FieldByName("Betragangerechnet").SetAsFloat(angerechnet);
  c1.VKZ.Post();
}

void kopf_schreiben(TC1& c1, const zahlung& z) {
  TVDRTable& t = c1.VKZST;
  // Number and customer are set only on a new head. Saving an existing payment with another
  // z.kunde therefore leaves the stored customer unchanged.
  if (t.FindKey({TVariant(z.nr)})) {
    t.Edit();
  } else {
    t.Append();
    t.FieldByName("Nr").SetAsInteger(z.nr);
    t.FieldByName("Kunde").SetAsInteger(z.kunde);
  }
  t.FieldByName("Datum").SetAsDateTime(z.datum);
  t.FieldByName("Art").SetAsInteger(z.art);
  const std::pair<const char*, const std::string*> texte[] = {{"Beleg", &z.beleg},   {"ZMnr", &z.zmnr},
                                                             {"ZMkto", &z.zmkto},   {"ZMbank", &z.zmbank},
                                                             {"zmIBAN", &z.zmiban}, {"zmBIC", &z.zmbic}};
  for (const auto& [feld, wert] : texte) t.FieldByName(feld).SetAsString(*wert);
  // Zero stands for no date given and is not written; on an existing head the earlier date stays.
  if (z.zmablauf != 0) t.FieldByName("ZMablauf").SetAsDateTime(z.zmablauf);
  const std::pair<const char*, double> betraege[] = {{"Betrag", z.betrag},         {"Kursdiff", z.kursdiff},
                                                    {"Ueberzahlung", z.ueberzahlung}, {"Geb_stpfl", z.geb_stpfl},
                                                    {"Geb_stfrei", z.geb_stfrei},   {"Zinsen", z.zinsen}};
  for (const auto& [feld, wert] : betraege) t.FieldByName(feld).SetAsFloat(wert);
  t.Post();
}

bool alles_null(const zahlung& z) {
  // Each amount is tested by itself, not their sum, so 50 and -50 do not make an empty payment.
  // The allocation rows are not looked at.
  for (const double v : {z.betrag, z.kursdiff, z.geb_stpfl, z.geb_stfrei, z.zinsen, z.ueberzahlung})
    if (!gleich(v, 0)) return false;
  return true;
}

// Takes back what the payment had booked and removes it.
void entfernen(TC1& c1, const zahlung& z) {
  // Works from the gebucht values in z and does not read the stored rows, which are deleted only
  // afterwards. Taking back a credit can also make the invoice's dunning item due again through
  // bezahlt_aendern. The caller supplies the transaction.
  for (const buchungszeile& zeile : z.zeilen) {
    bezahlt_aendern(c1, zeile.rechnung, -zeile.gebucht);
    c1.addsaldo(z.kunde, -zeile.gebucht);
  }
  c1.addsaldo(z.kunde, -z.ueberzahlung_gebucht);
  ausfuehren("DELETE FROM vkz WHERE nr=" + zahl(z.nr));
  ausfuehren("DELETE FROM vkzst WHERE nr=" + zahl(z.nr));
}

// On an empty table MAX yields null and numbering starts at 1; with 41 as the highest number the
// next is 42. Removing the highest payment frees its number for the next one.
int naechste_nummer() {
  const auto max = data::company_query("SELECT MAX(nr) FROM vkzst");
  max->Open();
  return max->Eof() || max->Fields()[0].IsNull() ? 1 : max->Fields()[0].AsInteger() + 1;
}

void nachher_zeigen(TC1& c1) {
  for (const char* tabelle : {"VKZST", "VKZ", "VKRECH", "MAHN", "KK"}) c1.refresh_view(tabelle);
}

}  // namespace

gespeichert zahlung_speichern(TC1& c1, const zahlung& z) {
  data::write_transaction transaction(c1.transaction_database());
  if (alles_null(z)) {
    entfernen(c1, z);
    transaction.commit();
    nachher_zeigen(c1);
    return gespeichert::entfernt;
  }
  kopf_schreiben(c1, z);
  // The old rows go before the loop writes the current ones, otherwise a second save would leave
  // both sets.
  ausfuehren("DELETE FROM vkz WHERE nr=" + zahl(z.nr));
  int vorige = 0;
  // Only neighbouring rows are compared, so rows of the same invoice must stand next to each other
  // to be recognised as one.
  for (const buchungszeile& zeile : z.zeilen) {
    // A row repeating the invoice of the row above is the same invoice.
    if (zeile.rechnung == vorige) continue;
    vorige = zeile.rechnung;
    if (!gleich(zeile.angerechnet, 0))
      zuordnung_anhaengen(c1, z.nr, zeile.rechnung, zeile.gezahlt, zeile.skonto, zeile.angerechnet);
    // With 40 booked earlier and 100 credited now, 60 is added to both the paid amount and the
    // balance. A row reduced to 0 gets no allocation row, yet its negative difference still takes
    // back the 40.
    const double delta = zeile.angerechnet - zeile.gebucht;
    // The invoice is looked up here as well as in bezahlt_aendern so that the balance does not
    // move for an invoice that cannot be found.
    if (gleich(delta, 0) || !rechnung_finden(c1, zeile.rechnung)) continue;
    bezahlt_aendern(c1, zeile.rechnung, delta);
    c1.addsaldo(z.kunde, delta);
  }
  if (!gleich(z.ueberzahlung, z.ueberzahlung_gebucht)) c1.addsaldo(z.kunde, z.ueberzahlung - z.ueberzahlung_gebucht);
  transaction.commit();
  nachher_zeigen(c1);
  return gespeichert::geschrieben;
}

void zahlung_loeschen(TC1& c1, const zahlung& z) {
  data::write_transaction transaction(c1.transaction_database());
  entfernen(c1, z);
  transaction.commit();
  nachher_zeigen(c1);
}

// The rows' credits are stored but neither Bezahlt nor the balance moves. A later
// zahlung_speichern with gebucht still 0 then books them in full.
int zahlung_anlegen(TC1& c1, int kunde, TDateTime datum, double betrag, const std::vector<buchungszeile>& zeilen) {
  const int nr = naechste_nummer();
  data::write_transaction transaction(c1.transaction_database());
  c1.VKZST.Append();
  c1.VKZST.FieldByName("Nr").SetAsInteger(nr);
  c1.VKZST.FieldByName("Kunde").SetAsInteger(kunde);
  c1.VKZST.FieldByName("Datum").SetAsDateTime(datum);
  c1.VKZST.FieldByName("Betrag").SetAsFloat(betrag);
  c1.VKZST.FieldByName("Art").SetAsInteger(1);
  c1.VKZST.Post();
  for (const buchungszeile& zeile : zeilen) {
    zuordnung_anhaengen(c1, nr, zeile.rechnung, zeile.gezahlt, zeile.skonto, zeile.angerechnet);
    if (!c1.MAHN.FindKey({TVariant(zeile.rechnung)})) continue;
    double forderung = 0;
    // The first positive amount in this order is the demand: with MBbetr 0, 2Mbetr 110 and 1Mbetr
    // 105 it is 110. If none is positive, the value of Ebetr read last remains.
    for (const char* feld : {"MBbetr", "2Mbetr", "1Mbetr", "Ebetr"}) {
      forderung = c1.MAHN.FieldByName(feld).AsFloat();
      if (forderung > 0) break;
    }
    c1.MAHN.Edit();
    // Writes the flag both ways: for a demand of 110, a credit of 109.995 settles the item, while
    // 90 marks it open even if it was settled before.
    c1.MAHN.FieldByName("Erledigt").SetAsBoolean(zeile.angerechnet >= forderung - dunning_margin);
    c1.MAHN.Post();
  }
  transaction.commit();
  nachher_zeigen(c1);
  return nr;
}

namespace {

// The amounts a counter-payment negates; the fee of a returned payment is
// in both the amount and the tax-free bank fees, so it drops out.
struct zahlungsbild {
  int nr = 0;
  std::string beleg;
  std::vector<double> betraege;
};

zahlungsbild bild(TVDRQuery& q) {
  const auto f = [&q](const char* name) { return q.FieldByName(name).AsFloat(); };
  // An amount of 103 with tax-free fees of 3 is compared as 100. The order of the list matters,
  // since gleiche_betraege compares position by position.
  return {q.FieldByName("Nr").AsInteger(), q.FieldByName("Beleg").AsString(),
          {f("Betrag") - f("Geb_stfrei"), f("Kursdiff"), f("Geb_stpfl"), f("Zinsen"), f("Ueberzahlung")}};
}

// vorzeichen is 1 to find a payment alike and -1 to find its negation; one differing amount is
// enough to fail.
bool gleiche_betraege(const zahlungsbild& a, const zahlungsbild& b, double vorzeichen) {
  for (size_t i = 0; i < a.betraege.size(); ++i)
    if (!gleich(a.betraege[i], vorzeichen * b.betraege[i])) return false;
  return true;
}

}  // namespace

bool hat_gegenzahlung(int nr) {
  const auto eigene = data::company_query("SELECT * FROM vkzst WHERE nr=" + zahl(nr));
  eigene->Open();
  if (eigene->Eof()) return false;
  const zahlungsbild n = bild(*eigene);
  const auto alle = data::company_query("SELECT * FROM vkzst WHERE kunde=" +
                                        zahl(eigene->FieldByName("Kunde").AsInteger()) + " ORDER BY nr");
  std::vector<int> offen;  // payments like nr not yet taken back, in number order
  for (alle->Open(); !alle->Eof(); alle->Next()) {
    const zahlungsbild z = bild(*alle);
    if (z.beleg != n.beleg) continue;
    // Likeness is tested first, so a payment with all amounts zero, which equals its own negation,
    // counts as a payment and not as a counter-payment. Payment nr matches itself here and so
    // enters the queue.
    if (gleiche_betraege(z, n, 1)) {
      offen.push_back(z.nr);
    } else if (gleiche_betraege(z, n, -1) && !offen.empty()) {
      // A counter-payment settles the oldest open payment. With 5 and 7 both over 100 and 9 over
      // -100, 9 belongs to 5: asked for 5 the answer is true, asked for 7 it is false until
      // another -100 follows.
      if (offen.front() == nr) return true;
      offen.erase(offen.begin());
    }
  }
  return false;
}

int gegenzahlung(TC1& c1, int nr, TDateTime datum) {
  TVDRTable& t = c1.VKZST;
  if (!t.FindKey({TVariant(nr)})) return 0;
  // Checked before anything is written. The check runs on queries of its own, so the cursor of t
  // stays on payment nr for the reads below.
  if (hat_gegenzahlung(nr)) throw EGegenzahlung(kSchonStorniert);
  zahlung gegen;
  gegen.kunde = t.FieldByName("Kunde").AsInteger();
  gegen.datum = datum;
  gegen.art = 1;
  gegen.beleg = t.FieldByName("Beleg").AsString();
  gegen.zmnr = t.FieldByName("ZMnr").AsString();
  gegen.zmkto = t.FieldByName("ZMkto").AsString();
  gegen.zmbank = t.FieldByName("ZMbank").AsString();
  gegen.zmablauf = t.FieldByName("ZMablauf").AsDateTime();
  gegen.betrag = -t.FieldByName("Betrag").AsFloat();
  gegen.kursdiff = -t.FieldByName("Kursdiff").AsFloat();
  gegen.geb_stpfl = -t.FieldByName("Geb_stpfl").AsFloat();
  gegen.geb_stfrei = -t.FieldByName("Geb_stfrei").AsFloat();
  gegen.zinsen = -t.FieldByName("Zinsen").AsFloat();
  // The counter-payment's negative rest is its overpayment: booked, it
  // takes back what the cancelled payment overpaid.
  gegen.ueberzahlung = -t.FieldByName("Ueberzahlung").AsFloat();
  // Has to be read now, because the save moves this cursor to the counter-payment's head.
  const std::string exported = t.FieldByName("Exported").AsString();
  const auto query =
      data::company_query("SELECT rechnung, betraggezahlt, betragskonto, betragangerechnet FROM vkz WHERE (nr=" +
                          zahl(nr) + ") AND ((betragangerechnet>" + betrag(least_credit) +
                          ") OR (betragangerechnet<" + betrag(-least_credit) + ")) ORDER BY rechnung");
  // gebucht is 0 in each row, so the save books the whole negated credit: a credit of 100 becomes
  // a difference of -100 on the invoice and the balance.
  for (query->Open(); !query->Eof(); query->Next())
    gegen.zeilen.push_back({query->Fields()[0].AsInteger(), -query->Fields()[1].AsFloat(),
                            -query->Fields()[2].AsFloat(), -query->Fields()[3].AsFloat(), 0});
  gegen.nr = naechste_nummer();

  data::write_transaction transaction(c1.transaction_database());
  zahlung_speichern(c1, gegen);
  // The save does not write Exported, so it is carried over afterwards. When all amounts are zero
  // the save removes instead of writing, and there is no head to find.
  if (t.FindKey({TVariant(gegen.nr)})) {
    t.Edit();
    t.FieldByName("Exported").SetAsString(exported);
    t.Post();
  }
  transaction.commit();
  nachher_zeigen(c1);
  return gegen.nr;
}

std::vector<offene_rechnung> offene_rechnungen(int kunde) {
  std::vector<offene_rechnung> liste;
  const std::string k = zahl(kunde);
  // The join with vkz admits only invoices having at least one allocation row, and the sum covers
  // the credits of all payments, not just one.
  const auto teilweise = data::company_query(
      "SELECT DISTINCT a.nr, b.kunde, a.datum, (a.forderung-SUM(c.betragangerechnet)) FROM vkrech a, vk b, vkz c "
      "WHERE (a.vorgang=b.nr) AND (c.rechnung=a.nr) AND (b.kunde=" + k + ") GROUP BY a.nr, b.kunde, a.datum, a.forderung");
  std::vector<offene_rechnung> angefangen;
  bool nennenswert = false;
  for (teilweise->Open(); !teilweise->Eof(); teilweise->Next()) {
    const double offen = teilweise->Fields()[3].AsFloat();
    nennenswert = nennenswert || offen > partly_paid_open;
    if (offen > listed_open)
      angefangen.push_back({teilweise->Fields()[0].AsInteger(), teilweise->Fields()[2].AsDateTime(), offen});
  }
  // Open rests of 0.05 and 0.02 alone list nothing; 0.05 beside 5.00 lists both.
  if (nennenswert) liste = angefangen;
  const auto neu = data::company_query(
      "SELECT DISTINCT a.nr, b.kunde, a.datum, a.forderung FROM vkrech a, vk b WHERE (a.vorgang=b.nr) AND "
      "(a.forderung>" + betrag(listed_open) + ") AND (a.nr NOT IN (SELECT rechnung FROM vkz)) AND (b.kunde=" + k + ")");
  for (neu->Open(); !neu->Eof(); neu->Next())
    liste.push_back({neu->Fields()[0].AsInteger(), neu->Fields()[2].AsDateTime(), neu->Fields()[3].AsFloat()});
  return liste;
}

std::vector<zugeordnete_rechnung> zuordnung_laden(int nr) {
  std::vector<zugeordnete_rechnung> zeilen;
  const auto query = data::company_query(
      "SELECT DISTINCT a.rechnung, a.betraggezahlt, a.betragskonto, a.betragangerechnet, b.datum, b.forderung "
      "FROM vkz a, vkrech b WHERE (a.nr=" + zahl(nr) + ") AND (a.rechnung=b.nr)");
  for (query->Open(); !query->Eof(); query->Next()) {
    const int rechnung = query->Fields()[0].AsInteger();
    const auto andere = data::company_query("SELECT sum(betragangerechnet) FROM vkz WHERE (rechnung=" +
                                            zahl(rechnung) + ") AND (nr<>" + zahl(nr) + ")");
    andere->Open();
    // The sum is null when no other payment touches the invoice. With a claim of 100, 30 credited
    // by others and 50 by this payment, 70 is reported as open, since this payment's own credit is
    // not deducted.
    const double bereits = andere->Eof() || andere->Fields()[0].IsNull() ? 0 : andere->Fields()[0].AsFloat();
    zeilen.push_back({rechnung, query->Fields()[4].AsDateTime(), query->Fields()[5].AsFloat() - bereits,
                      query->Fields()[1].AsFloat(), query->Fields()[2].AsFloat(), query->Fields()[3].AsFloat()});
  }
  return zeilen;
}

}  // namespace payments
