/*
 * Builds the XML description that tells an audit program how to read the exported text files, and
 * writes it to disk. A list of table records is made first, for the fixed files and for the
 * invoice files of the years, and each record is then turned into elements of one growing string.
 * Parents are named by tag alone, so the calls create a parent directly before its children. File
 * names and column order are a second copy of what the data writers produce, and the two must
 * change together.
 */
#include "app/settings/PruefIndex.h"

#include <string_view>
#include <vector>

#include "app/data/C1_.h"
#include "app/payments/xmltools_.h"
#include "app/settings/PruefFelder.h"
#include "platform/rtl/CodePage.h"

namespace settings {
namespace {

// The document type name is repeated here as text and has to stay equal to kGdpduDtd in the
// header.
constexpr std::string_view kKopf =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><!DOCTYPE DataSet SYSTEM \"gdpdu-01-08-2002.dtd\">";

// A column type: AlphaNumeric, Numeric (accuracy < 0: none), Date.
enum class typ { alpha, zahl, datum };
struct spalte {
  const char* name;
  typ art;
  int genauigkeit = -1;
};
struct verweis {
  const char* spalte;
  const char* tabelle;
};
struct tabelle {
  std::string url, name, beschreibung;
  bool dezimal;
  std::vector<spalte> schluessel;  // none or one
  std::vector<spalte> spalten;
  std::vector<verweis> verweise;
};

// The three key tables differ only in file and table name; the key number is the primary key that
// the foreign keys of other tables point at.
tabelle steuerkeys(const char* url, const char* name) {
  return {url, name, "Steuerschluessel", true, {{"Steuerschl", typ::zahl}}, {{"Bezeichnung", typ::alpha}}, {}};
}

// The columns follow the order of rechnungskopf and rechnungszeile: the heading line is skipped on
// reading, so position alone ties a field to its description. For 2023 and eingang the record
// names rechnungseingang2023.txt and Rechnungseingang2023. The key list is empty because an
// invoice number repeats on each of its lines.
tabelle rechnungen(bool eingang, int jahr) {
  const std::string y = std::to_string(jahr);
  return {(eingang ? "rechnungseingang" : "rechnungsausgang") + y + ".txt",
          (eingang ? "Rechnungseingang" : "Rechnungsausgang") + y,
          eingang ? "Eingangsrechnungen und selbst veranlasste Retouren"
                  : "Ausgangsrechnungen und fremdveranlasste Retouren",
          true,
          {},
          {{"Nummer", typ::alpha},
           {"Datum", typ::datum},
           {"Pos", typ::alpha},
           {"Anzahl", typ::zahl, 5},
           {"Artikelnummer", typ::alpha},
           {"Einzelpreis", typ::zahl, 2},
           {"Preis", typ::zahl, 2},
           {eingang ? "ErhalteneSkonti" : "GewaehrteSkonti", typ::zahl, 2},
           {"Endpreis", typ::zahl, 2},
           {"KundeLieferant", typ::zahl},
           {"Steuerschl", typ::zahl},
           {"Lieferschein", typ::zahl},
           {"Lieferdatum", typ::datum}},
          {{"Artikelnummer", "Artikel"},
           {"KundeLieferant", "KundenLieferanten"},
           {"Steuerschl", eingang ? "EingangSteuerKeys" : "AusgangSteuerKeys"}}};
}

// Six tables are fixed and each year adds two, so 2022 to 2023 gives ten; with bis below von only
// the six remain.
std::vector<tabelle> tabellen(int von, int bis) {
  const auto alpha = [](const std::vector<const char*>& namen) {
    std::vector<spalte> s;
    for (const char* n : namen) s.push_back({n, typ::alpha});
    return s;
  };
  std::vector<tabelle> t = {
      {kFirmaDatei, "Firma", "Firmenstammblatt", false, {},
       alpha({"Name", "Land", "Plz", "Ort", "Strasse", "Telefon", "EMail", "Steuernummer",
              "Steueridentifikationsnummer", "UStIdNr", "UnternehmenImSinneP13b"}),
       {}},
      {"kundenlieferanten.txt", "KundenLieferanten", "Kunden und Lieferanten", false,
       {{"KundeLieferant", typ::zahl}},
       alpha({"Name", "Land", "Plz", "Ort", "(Umsatz)Steuer(identifikations)nummer", "UnternehmenImSinneP13b"}),
       {}},
      {"artikel.txt", "Artikel", "Artikelliste", true, {{"Artikelnummer", typ::alpha}},
       {{"Bezeichnung", typ::alpha}, {"Steuerschl", typ::zahl}, {"ImSinneP13b", typ::alpha}},
       {{"Steuerschl", "ArtikelSteuerKeys"}}},
      steuerkeys("artikelsteuerkeys.txt", "ArtikelSteuerKeys"),
      steuerkeys("eingangsteuerkeys.txt", "EingangSteuerKeys"),
  };
  for (int jahr = von; jahr <= bis; ++jahr) t.push_back(rechnungen(true, jahr));
  t.push_back(steuerkeys("ausgangsteuerkeys.txt", "AusgangSteuerKeys"));
  for (int jahr = von; jahr <= bis; ++jahr) t.push_back(rechnungen(false, jahr));
  return t;
}

// The builder works on Windows-1252 text.
void element(std::string& doc, std::string_view parent, std::string_view tag, const std::string& inhalt = "") {
  // An empty inhalt makes an element that serves as a parent or a bare marker. The conversion
  // matters for umlauts, as in the supplier comment.
  payments::inserttag(doc, parent, tag, "", rtl::utf8_to_cp1252(inhalt));
}

// Einzelpreis with accuracy 2 becomes Numeric holding Accuracy 2, while Steuerschl with -1 becomes
// a bare Numeric.
void typ_element(std::string& doc, std::string_view parent, const spalte& s) {
  switch (s.art) {
    case typ::alpha: element(doc, parent, "AlphaNumeric"); break;
    case typ::zahl:
      element(doc, parent, "Numeric");
      if (s.genauigkeit >= 0) element(doc, "Numeric", "Accuracy", std::to_string(s.genauigkeit));
      break;
    case typ::datum:
      element(doc, parent, "Date");
      element(doc, "Date", "Format", "YYYYMMDD");
      break;
  }
}

void tabelle_einfuegen(std::string& doc, const tabelle& t) {
  element(doc, "Media", "Table");
  element(doc, "Table", "URL", t.url);
  element(doc, "Table", "Name", t.name);
  element(doc, "Table", "Description", t.beschreibung);
  // The document type wants the symbols before the range.
  if (t.dezimal) {
    element(doc, "Table", "DecimalSymbol", ",");
    element(doc, "Table", "DigitGroupingSymbol", ".");
  }
  element(doc, "Table", "Range");
  element(doc, "Range", "From", "2");
  element(doc, "Table", "VariableLength");
  element(doc, "VariableLength", "ColumnDelimiter", ";");
  element(doc, "VariableLength", "TextEncapsulator", std::string(1, kTextbegrenzer));
  // Keys are described ahead of the other columns, so a key has to be the first field of its file,
  // as Artikelnummer is in artikel.txt.
  for (const spalte& s : t.schluessel) {
    element(doc, "VariableLength", "VariablePrimaryKey");
    element(doc, "VariablePrimaryKey", "Name", s.name);
    typ_element(doc, "VariablePrimaryKey", s);
  }
  for (const spalte& s : t.spalten) {
    element(doc, "VariableLength", "VariableColumn");
    element(doc, "VariableColumn", "Name", s.name);
    typ_element(doc, "VariableColumn", s);
  }
  for (const verweis& v : t.verweise) {
    element(doc, "VariableLength", "ForeignKey");
    element(doc, "ForeignKey", "Name", v.spalte);
    element(doc, "ForeignKey", "References", v.tabelle);
  }
}

std::string einstellung(int art) { return C1->geteinstellungstr(art, 0, 0); }

}  // namespace

std::string indexstring(int von, int bis) {
  std::string doc(kKopf);
  element(doc, payments::kNeu, "DataSet");
  element(doc, "DataSet", "Version", "1.0");
  element(doc, "DataSet", "DataSupplier");
  const std::string name2 = einstellung(2);
  // Without setting 2 the name reads "A; C", otherwise "A B; C"; the test avoids a stray blank
  // before the semicolon.
  element(doc, "DataSupplier", "Name",
          (name2.empty() ? einstellung(1) : einstellung(1) + " " + name2) + "; " + einstellung(9));
  element(doc, "DataSupplier", "Location", einstellung(4) + " " + einstellung(5));
  element(doc, "DataSupplier", "Comment", "Datenträgerüberlassung nach GDPdU");
  element(doc, "DataSet", "Media");
  element(doc, "Media", "Name", "CD Nummer 1");
  for (const tabelle& t : tabellen(von, bis)) tabelle_einfuegen(doc, t);
  return doc;
}

void erzeugeindexfile(const std::filesystem::path& datei, int von, int bis) {
  // Every carriage return of the text ends a line; the lines are ASCII,
  // so the Windows-1252 writer passes them through unchanged.
  std::vector<std::string> zeilen(1);
  for (const char c : indexstring(von, bis)) {
    // "a\rb" becomes the two entries "a" and "b"; the return itself is dropped because the writer
    // ends each line on its own.
    if (c == '\r')
      zeilen.emplace_back();
    else
      zeilen.back() += c;
  }
  schreibe_pruefdatei(datei, zeilen);
}

}  // namespace settings
