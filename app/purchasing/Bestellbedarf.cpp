/*
 * Computes which stock articles to reorder, how many and from whom, and stores the result in the
 * company's BestellBedarf table. makeBestellbedarf empties the table and walks the stock records;
 * for each article bestellmenge decides on the quantity or drops the line, and lieferant_waehlen
 * picks from the collected offers. The table must have been bound with bestellbedarf_binden
 * before. Two guards put back the shared supplier table's order and the controls, also when an
 * exception leaves the function.
 */
#include "app/purchasing/Bestellbedarf.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "app/data/ArticleNames.h"
#include "app/data/C1_.h"
#include "app/data/CompanyData.h"
#include "app/data/WriteTransaction.h"
#include "platform/db/FieldDefs.h"
#include "engine/access/VDRQuery.h"
#include "engine/access/VDRTable.h"
#include "platform/db/IndexDefs.h"

namespace purchasing {

namespace {

constexpr const char* kTabelle = "BestellBedarf";
// A delivery time at or above this counts as not known.
constexpr double kUnbekannteLieferzeit = 99999;

}  // namespace

// No value means that the article gets no line. Demands of 5 and 8 give 8 under eines, 5 under
// mindestbestand, 8 under hochgerechnet and 5 under beide; with -2 and 3, eines still gives 3 but
// beide gives nothing.
std::optional<double> bestellmenge(double mbedarf, double zbedarf, bestellregel bp) {
  switch (bp) {
    case bestellregel::eines:
      if (mbedarf > 0 || zbedarf > 0) return std::max(mbedarf, zbedarf);
      break;
    case bestellregel::mindestbestand:
      if (mbedarf > 0) return mbedarf;
      break;
    case bestellregel::hochgerechnet:
      if (zbedarf > 0) return zbedarf;
      break;
    case bestellregel::beide:
      if (mbedarf > 0 && zbedarf > 0) return std::min(mbedarf, zbedarf);
      break;
  }
  return std::nullopt;
}

// Finds the cheapest and the fastest offer in one pass, then tries the preferred one, the other,
// and finally the last offer. Returns 0 without offers.
int lieferant_waehlen(const std::vector<lieferantenangebot>& angebote, lieferantenwahl lp) {
  if (angebote.empty()) return 0;
  int preis = 0, lieferzeit = 0;
  double bester_preis = 0, kuerzeste = kUnbekannteLieferzeit;
  bool erster = true;
  for (const lieferantenangebot& a : angebote) {
    // The discount is a fraction: 100 with 0.1 counts as 90 and beats 95 without discount. On
    // equal prices the earlier offer stays.
    const double effektiv = (1 - a.rabatt) * a.preis;
    if (erster || effektiv < bester_preis) {
      preis = a.nr;
      bester_preis = effektiv;
      erster = false;
    }
    // Offers without a positive Bezug or a known delivery time do not compete here; if none
    // qualifies, lieferzeit stays 0 and the price decides.
    if (a.bezug > 0 && a.lieferzeit < kuerzeste) {
      lieferzeit = a.nr;
      kuerzeste = a.lieferzeit;
    }
  }
  const int letzter = angebote.back().nr;
  const int zuerst = lp == lieferantenwahl::preis ? preis : lieferzeit;
  const int dann = lp == lieferantenwahl::preis ? lieferzeit : preis;
  if (zuerst > 0) return zuerst;
  if (dann > 0) return dann;
  return letzter;
}

void bestellbedarf_binden(TVDRTable& bedarf) {
  data::bind_to_company(bedarf);
  bedarf.SetTableName(kTabelle);
  // An existing table is kept with its lines; the definitions below serve only its first creation.
  if (bedarf.Exists()) return;
  bedarf.FieldDefs().Clear();
  bedarf.FieldDefs().Add("Artikel", ftString, 30);
  bedarf.FieldDefs().Add("VBestand", ftFloat);
  bedarf.FieldDefs().Add("MBedarf", ftFloat);
  bedarf.FieldDefs().Add("ZBedarf", ftFloat);
  bedarf.FieldDefs().Add("Lieferant", ftInteger);
  bedarf.FieldDefs().Add("Bestellen", ftFloat);
  bedarf.IndexDefs().Clear();
  // The unique key allows one line per article.
  bedarf.IndexDefs().Add("idxPrimaryKey", "Artikel", ixPrimary | ixUnique);
  bedarf.IndexDefs().Add("LIEF", "Lieferant", ixCaseInsensitive);
  bedarf.CreateTable();
}

void makeBestellbedarf(TVDRTable& bedarf, int tage, bestellregel bp, lieferantenwahl lp) {
  bedarf.Close();
  // Corrections the user made to earlier lines are lost with every recomputation.
  bedarf.EmptyTable();
  bedarf.Open();
  // The stock records are read by a query of their own: the names the
  // lines calculate move the company module's tables.
  const std::unique_ptr<TVDRQuery> aei = data::company_query(
      "SELECT artikelnummer, bestand, vkbestellt, ekbestellt, pbestellt, mindestbestand, lagerartikel FROM aei");
  aei->Open();
  if (aei->Eof()) return;
  TVDRTable& ekliefer = C1->EKLIEFER;
  // EKLIEFER is shared through C1, so its previous order, by field list or by index name, returns
  // when the function is left.
  struct restore_order {
    TVDRTable& table;
    std::string name = table.IndexName(), fields = table.IndexFieldNames();
    ~restore_order() {
      if (fields.empty())
        table.SetIndexName(name);
      else
        table.SetIndexFieldNames(fields);
    }
  } restore{ekliefer};
  // This order puts an article's offers side by side, so the search by article alone finds the
  // first and the loop can stop at the next article. It also makes the last offer the one with the
  // highest Nr.
  ekliefer.SetIndexFieldNames("Artikel;Nr");
  std::vector<lieferantenangebot> angebote;
  // One commit for all lines: row by row a company on disk syncs each one.
  data::write_transaction transaction(C1->transaction_database());
  bedarf.DisableControls();
  struct controls_on {
    TVDRTable& table;
    ~controls_on() { table.EnableControls(); }
  } on{bedarf};
  for (; !aei->Eof(); aei->Next()) {
    const TFields& f = aei->Fields();
    const std::string artikel = f[0].AsString();
    // Articles with master "0" and those not marked as lagerartikel are left out.
    if (data::article_master(artikel) == "0" || !f[6].AsBoolean()) continue;
    // Stock 10, vkbestellt 4, ekbestellt 3 and pbestellt 0 give j = 9. A minimum of 12 then makes
    // mbedarf 3, and a period demand of 15.5 makes zbedarf 6, as the fraction is cut off.
    const double j = f[1].AsFloat() - f[2].AsFloat() + f[3].AsFloat() + f[4].AsFloat();
    const double mbedarf = f[5].AsFloat() - j;
    const double z = C1->getzeitraumbedarf(artikel, tage);
    const double zbedarf = std::trunc(z - j);
    const std::optional<double> menge = bestellmenge(mbedarf, zbedarf, bp);
    if (!menge) continue;
    angebote.clear();
    if (ekliefer.FindKey({TVariant(artikel)}))
      for (; !ekliefer.Eof() && ekliefer.FieldByName("Artikel").AsString() == artikel; ekliefer.Next())
        angebote.push_back({ekliefer.FieldByName("Nr").AsInteger(), ekliefer.FieldByName("Preis").AsFloat(),
                            ekliefer.FieldByName("Rabatt").AsFloat(), ekliefer.FieldByName("Lieferzeit").AsFloat(),
                            ekliefer.FieldByName("Bezug").AsFloat()});
    bedarf.Append();
    bedarf.FieldByName("Artikel").SetAsString(artikel);
    bedarf.FieldByName("VBestand").SetAsFloat(j);
    bedarf.FieldByName("MBedarf").SetAsFloat(mbedarf);
    bedarf.FieldByName("ZBedarf").SetAsFloat(zbedarf);
    bedarf.FieldByName("Lieferant").SetAsInteger(lieferant_waehlen(angebote, lp));
    bedarf.FieldByName("Bestellen").SetAsFloat(*menge);
    bedarf.Post();
  }
  transaction.commit();
  // Runs while the controls are still disabled, so they come back already standing on the first
  // line.
  bedarf.First();
}

}  // namespace purchasing
